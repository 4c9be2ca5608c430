/*
 * Sets up the drawing tests' shared world and the checks they use on what was drawn. A googletest
 * global environment writes small generated PNGs into a temporary game folder and makes that
 * folder the working directory. It then opens a window, the graphics device and 1024 x 768 global
 * targets, and its teardown releases them in reverse. Picture helpers read the back buffer,
 * average the channels of a rectangle and compare a picture with a golden file. Scene owns a task
 * manager whose slot 0 runs one sequence from construction on, and Frame is always Step followed
 * by Draw.
 */
#include <gtest/gtest.h>

#include "picture_env.h"

#include <cmath>
#include <filesystem>
#include <memory>

#include "content/file.h"
#include "graphics/draw2d.h"
#include "graphics/global_targets.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "platform/window.h"

namespace pic_test {
namespace {

// The three globals span the whole test program: SetUp creates them and TearDown resets them.
std::unique_ptr<GxWindowSystem> gWindow;
std::unique_ptr<tess_test::TempDir> gGame;
std::unique_ptr<tess_test::ScopedCwd> gCwd;

// Fills a row-major buffer with color(x, y) and writes it as a PNG under the game folder, creating
// missing folders. It needs gGame to exist, and a failed ASSERT_TRUE returns only from this
// function.
void WritePicture(const std::string& relative, uint32_t w, uint32_t h, uint32_t (*color)(int, int)) {
  // The cast comes before the multiplication, so w * h is computed in size_t.
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) px[y * w + x] = color(static_cast<int>(x), static_cast<int>(y));
  const std::filesystem::path p = gGame->path() / relative;
  std::filesystem::create_directories(p.parent_path());
  ASSERT_TRUE(PngWriteFile(GxUtf8ToUtf16(p.string()), w, h, px.data()));
}

class Env : public ::testing::Environment {
 public:
  void SetUp() override {
    gGame = std::make_unique<tess_test::TempDir>();
    // The lambdas capture nothing, so they convert to the plain function pointer WritePicture
    // takes.
    WritePicture("cg/a.png", 64, 64, [](int x, int y) { return PictureA(x, y); });
    WritePicture("cg/b.png", 64, 64, [](int x, int y) { return PictureB(x, y); });
    WritePicture("cg/mask.png", 64, 64, [](int x, int) {
      // The grey level grows linearly with x: x = 0 gives 0, x = 32 gives 8160 / 63 = 129 after
      // integer division, and x = 63 gives 255.
      const uint32_t m = static_cast<uint32_t>(x * 255 / 63);
      return 0xFF000000u | (m << 16) | (m << 8) | m;
    });
    // The picture is a checker of 16-pixel squares that alternates two colours on the parity of x
    // / 16 + y / 16.
    WritePicture("cg/error.png", 128, 96, [](int x, int y) { return ((x / 16 + y / 16) & 1) ? 0xFF802080u : 0xFF401040u; });
    WritePicture("stand/base.png", 48, 64, [](int, int y) { return y < 32 ? 0xFF30A030u : 0xFF206020u; });
    // the face covers the middle of the base and is clear elsewhere
    WritePicture("stand/face.png", 48, 64, [](int x, int y) {
      // The face is opaque only for x in 12..35 and y in 8..23, and fully transparent zero
      // elsewhere.
      return (x >= 12 && x < 36 && y >= 8 && y < 24) ? 0xFFF0C080u : 0x00000000u;
    });
    WritePicture("stand/sub.png", 16, 16, [](int, int) { return 0xFFFFFF00u; });
    // The working directory changes only after every picture is written, so relative paths such as
    // cg/error.png resolve inside the game folder while tests run.
    gCwd = std::make_unique<tess_test::ScopedCwd>(gGame->path());
    // The order matters: the window exists before graphics initialise with it, and the global
    // targets come after the graphics.
    gWindow = GxCreateSdlWindowSystem(true);
    ASSERT_NE(gWindow, nullptr);
    GxWindowDesc desc;
    desc.title = u"tess task pictures";
    ASSERT_TRUE(gWindow->CreateMainWindow(desc));
    ASSERT_TRUE(GxGraphics::Initialize(gWindow.get()));
    ASSERT_TRUE(GxGlobalTargets::Create(1024, 768));
  }
  void TearDown() override {
    // Teardown mirrors SetUp: targets and texture caches go before the graphics are finalised, and
    // the window goes after them.
    GxGlobalTargets::Release();
    GxTextureFactory::Instance().Clear();
    GxTextureFlexFactory::Instance().Clear();
    GxGraphics::Finalize();
    gWindow.reset();
    // The working-directory guard is dropped before the temporary folder it points into.
    gCwd.reset();
    gGame.reset();
  }
};

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new Env);

// Extracts one byte of a 0xAARRGGBB colour: shift 16 is red, 8 green, 0 blue. For example,
// 0xFF102030 with shift 8 gives 0x20 = 32.
int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

}  // namespace

// Red is 64 + 3x, which stays within a byte for x up to 63 (253 at most), and green is 2y. At (10,
// 5) this gives red 94 and green 10.
uint32_t PictureA(int x, int y) {
  // red rising to the right, a little green rising downwards
  return 0xFF000000u | (static_cast<uint32_t>(64 + x * 3) << 16) | (static_cast<uint32_t>(y * 2) << 8) | 0x20u;
}

// The first colour is chosen where x / 8 + y / 8 is odd; for example, (8, 0) gives 1 and so the
// first colour.
uint32_t PictureB(int x, int y) {
  // a blue and cyan checker of 8 pixels
  return ((x / 8 + y / 8) & 1) ? 0xFF20C0E0u : 0xFF2020C0u;
}

const std::string& GameFolder() {
  // The static is set on the first call only; a call before SetUp fixes it as an empty string for
  // the rest of the run.
  static const std::string s = gGame ? gGame->str() : std::string();
  return s;
}

// Copies a cw x ch block starting at (x, y) and forces alpha to 0xFF. The block must lie inside
// the picture, since at indexes px without checks.
Picture Picture::Crop(int x, int y, int cw, int ch) const {
  Picture c;
  c.w = static_cast<uint32_t>(cw);
  c.h = static_cast<uint32_t>(ch);
  c.px.resize(static_cast<size_t>(cw) * static_cast<size_t>(ch));
  for (int j = 0; j < ch; ++j)
    for (int i = 0; i < cw; ++i) c.px[static_cast<size_t>(j) * c.w + static_cast<size_t>(i)] = at(x + i, y + j) | 0xFF000000u;
  return c;
}

Picture ReadScreen() {
  Picture p;
  GxGraphics::ReadPixels(nullptr, p.px, p.w, p.h);
  return p;
}

// The rectangle is half-open, [x0, x1) x [y0, y1). An empty one leaves all means 0 because of the
// n > 0 guard. Two pixels with red 10 and 20 give m.r = 15.
Mean MeanOf(const Picture& p, int x0, int y0, int x1, int y1) {
  Mean m;
  double n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint32_t c = p.at(x, y);
      m.r += Channel(c, 16);
      m.g += Channel(c, 8);
      m.b += Channel(c, 0);
      ++n;
    }
  if (n > 0) {
    m.r /= n;
    m.g /= n;
    m.b /= n;
  }
  return m;
}

::testing::AssertionResult RegionIs(const Picture& p, int x0, int y0, int x1, int y1, uint32_t rgb, double tol) {
  const Mean m = MeanOf(p, x0, y0, x1, y1);
  const double r = Channel(rgb, 16), g = Channel(rgb, 8), b = Channel(rgb, 0);
  // Each channel is checked on its own. With the default tolerance of 6, a mean red of 105.9 still
  // matches a wanted red of 100.
  if (std::abs(m.r - r) <= tol && std::abs(m.g - g) <= tol && std::abs(m.b - b) <= tol)
    return ::testing::AssertionSuccess();
  // snprintf truncates the message to fit the 160-byte buffer.
  char buf[160];
  std::snprintf(buf, sizeof buf, "region (%d,%d)-(%d,%d) has mean %.1f,%.1f,%.1f, wanted %.0f,%.0f,%.0f", x0, y0, x1, y1,
                m.r, m.g, m.b, r, g, b);
  return ::testing::AssertionFailure() << buf;
}

::testing::AssertionResult LikeGolden(const Picture& p, const std::string& name) {
  std::filesystem::create_directories(TESS_TASK_PICTURES);
  // The result is written before any comparison, so it can be looked at even when the golden
  // picture is missing or differs.
  PngWriteFile(GxUtf8ToUtf16(std::string(TESS_TASK_PICTURES) + "/" + name), p.w, p.h, p.px.data());
  const std::string bytes = tess_test::ReadFile(std::filesystem::path(TESS_TASK_GOLDEN) / name);
  std::vector<uint32_t> g;
  uint32_t gw = 0, gh = 0;
  // An unreadable or empty golden file fails to decode and is reported as missing.
  if (!PngDecodeMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), g, gw, gh))
    return ::testing::AssertionFailure() << "missing golden picture " << name;
  // The size check has to come first, because the loop indexes p.px with the golden picture's
  // indices.
  if (gw != p.w || gh != p.h) return ::testing::AssertionFailure() << name << ": size differs";
  size_t bad = 0;
  // A pixel counts once, at its first channel off by more than 24. Shifts stop below 24, so alpha
  // is never compared.
  for (size_t i = 0; i < g.size(); ++i)
    for (int s = 0; s < 24; s += 8)
      if (std::abs(Channel(g[i], s) - Channel(p.px[i], s)) > 24) {
        ++bad;
        break;
      }
  // The limit uses integer division: a 64 x 64 picture allows 4096 / 200 = 20 bad pixels, so 21
  // fails.
  if (bad > g.size() / 200) return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ";
  return ::testing::AssertionSuccess();
}

// --- the scene --------------------------------------------------------------------------------

Scene::Scene() : m_pRoot(new GxTaskFolder(&m_Tm, nullptr)), m_pSeq(new GxSeqBase(&m_Tm, m_pRoot, u"SeqScene")) {
  // The error picture path is relative, so it resolves against the game folder that is the working
  // directory.
  m_Tm.Settings().m_ErrorPicture = u"cg/error.png";
  // Applying the switch at once puts the sequence in slot 0 before the first Step, so the first
  // update is its start step.
  m_Tm.ChangeSequence(m_pSeq, 0, 0, 0);
  m_Tm.ApplySequenceChanges();
}

Scene::~Scene() = default;

GxTaskLayer* Scene::AddLayer(const char16_t* name, float x, float y, float order) {
  auto* l = new GxTaskLayer(&m_Tm, m_pSeq, name);
  l->SetPosition(GxVector3{x, y, 0});
  l->SetOrderZ(order);
  return l;
}

void Scene::Step(int64_t delta) {
  // Lists are cleared first so they hold only this step's entries, which post-update adds. Step
  // index 0 makes each call the first step of a frame, carrying delta.
  m_Tm.ClearRenderLists(m_Tm.GetRenderBank());
  m_Tm.MaintenancePass();
  m_Tm.UpdateTasks(0, delta);
  m_Tm.PostUpdateTasks(0, delta);
}

Picture Scene::Draw() {
  // Target 0 is set to nullptr for the back buffer, and ReadScreen runs after EndScene so it sees
  // the finished frame.
  GxGraphics::SetRenderTarget(0, nullptr);
  GxGraphics::BeginScene();
  m_Tm.DrawRenderLists();
  GxGraphics::EndScene();
  return ReadScreen();
}

Picture Scene::Frame(int64_t delta) {
  Step(delta);
  return Draw();
}

}  // namespace pic_test
