/*
 * Keeps one window and graphics device alive for the whole test program through a gtest global
 * environment. It also gives the tests helpers that reset the back buffer, read it back, count
 * changed pixels and compare crops with stored pictures. StartDevice makes the window only once
 * and initializes graphics only when it is not yet up, so a test that calls StopDevice can bring
 * the device back. The environment's TearDown finalizes graphics before it drops the window the
 * device was made on.
 */
#include "gfx_test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "graphics/draw2d.h"
#include "graphics/image.h"
#include "platform/window.h"

namespace gfx_test {
namespace {
// Owned here; Window() returns the raw pointer, which stays valid until the environment's TearDown
// resets it.
std::unique_ptr<GxWindowSystem> gWindow;
}

GxWindowSystem* Window() { return gWindow.get(); }

bool StartDevice() {
  if (!gWindow) {
    gWindow = GxCreateSdlWindowSystem(true);
    if (!gWindow) return false;
    GxWindowDesc desc;
    desc.title = u"tess graphics test";
    if (!gWindow->CreateMainWindow(desc)) return false;
  }
  if (GxGraphics::IsInitialized()) return true;
  return GxGraphics::Initialize(gWindow.get());
}

void StopDevice() { GxGraphics::Finalize(); }

Picture Read(GxSurfaceBase* target) {
  Picture p;
  GxGraphics::ReadPixels(target, p.px, p.w, p.h);
  return p;
}

std::string PicturePath(const std::string& name) {
  std::filesystem::create_directories(TESS_GFX_PICTURES);
  return std::string(TESS_GFX_PICTURES) + "/" + name;
}

void Save(const Picture& p, const std::string& name) {
  std::vector<uint32_t> opaque = p.px;
  // Alpha is forced to 0xFF on a copy, so the saved picture shows its colours even where the
  // read-back alpha is 0; the caller's picture is untouched.
  for (auto& v : opaque) v |= 0xFF000000u;
  PngWriteFile(GxUtf8ToUtf16(PicturePath(name)), p.w, p.h, opaque.data());
}

void Fresh(uint32_t color) {
  while (GxGraphics::GetRenderTargetDepth(0) > 0) GxGraphics::PopRenderTarget(0);
  // The targets pushed on slot 0 are popped first, so the default back buffer is bound and the
  // clear covers all of it.
  GxGraphics::SetRenderTarget(0, nullptr);
  GxGraphics::SetDepthStencil(nullptr);
  GxGraphics::Clear(GXCLEAR_TARGET, color);
  GxDraw2D::ResetStatesFor2D();
  GxGraphics::SetTextureFilter(GXTEXF_POINT);
}

int Ink(const Picture& p, int x0, int y0, int x1, int y1, uint32_t background) {
  int n = 0;
  // The box is half-open and clipped to the picture; alpha is masked off, so 0x00FFFFFF on
  // background 0xFFFFFFFF is not ink.
  for (int y = std::max(0, y0); y < std::min<int>(p.h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min<int>(p.w, x1); ++x)
      n += ((p.at(x, y) ^ background) & 0xFFFFFF) != 0;
  return n;
}

void ExpectLikeGolden(const Picture& p, int x0, int y0, int w, int h, const std::string& goldenDir,
                      const std::string& name) {
  std::vector<uint32_t> crop(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) crop[y * w + x] = p.at(x0 + x, y0 + y) | 0xFF000000u;
  Picture c{crop, static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
  Save(c, name);
  const std::filesystem::path golden = std::filesystem::path(goldenDir) / name;
  const char* update = std::getenv("TESS_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::filesystem::copy_file(PicturePath(name), golden, std::filesystem::copy_options::overwrite_existing);
    return;
  }
  std::ifstream in(golden, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint32_t> g;
  uint32_t gw = 0, gh = 0;
  ASSERT_TRUE(PngDecodeMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), g,
                              gw, gh)) << "missing golden picture " << golden;
  ASSERT_EQ(gw, static_cast<uint32_t>(w));
  ASSERT_EQ(gh, static_cast<uint32_t>(h));
  int bad = 0;
  // A pixel counts once if any colour channel differs by more than 24; alpha is not compared. A
  // 100×100 crop passes with up to 50 such pixels.
  for (size_t i = 0; i < g.size(); ++i)
    for (int s = 0; s < 24; s += 8)
      if (std::abs(static_cast<int>((g[i] >> s) & 0xFF) - static_cast<int>((crop[i] >> s) & 0xFF)) > 24) {
        ++bad;
        break;
      }
  EXPECT_LE(bad, static_cast<int>(g.size() / 200)) << name << ": " << bad << " pixels differ";
}

class Env : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(StartDevice()); }
  void TearDown() override {
    StopDevice();
    gWindow.reset();
  }
};

static ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new Env);

}  // namespace gfx_test
