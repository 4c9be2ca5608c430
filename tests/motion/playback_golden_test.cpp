// The documented title example, built with gisbuild and gncbuild, played
// headless: frames at several times are compared with checked-in pictures,
// as a whole with a small tolerance and region by region (one region per
// drawn layer, taken from the snapshot), so that a layer that goes missing
// fails even where it is small. Set TESS_UPDATE_GOLDEN=1 to write the
// pictures anew (and look at them before checking them in).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "gfx_test_env.h"
#include "graphics/image.h"
#include "motion/image_set.h"
#include "motion/motion_player.h"
#include "motion_fixtures.h"
#include "test_support.h"
#include "tool_runner.h"

namespace fs = std::filesystem;
using namespace motion_test;
using gfx_test::Picture;

namespace {

const std::string kGis = TESS_GISBUILD, kGnc = TESS_GNCBUILD;
constexpr int kW = 320, kH = 240;                // the crop compared
constexpr int kLeft = 352, kTop = 264;           // its place on the back buffer
constexpr float kCentreX = 512, kCentreY = 384;  // where the motion's origin is drawn
constexpr uint32_t kBackground = 0xFF283028u;

struct Region {
  std::string name;
  int l, t, r, b;  // in the crop
};

// The screen rectangle of every layer that draws, down into sub-motions.
void Regions(const GxNcMotionSnapShotEx& s, std::vector<Region>& out, const std::string& prefix) {
  if (!s.m_pMotion) return;
  for (size_t i = 0; i < s.m_pMotion->m_LayerList.size(); ++i) {
    const GxNcLayerSnapShotEx& l = s.m_LayerSnapShots[i];
    const std::string name = prefix + GxUtf16ToUtf8(l.m_pLayer->m_LayerName);
    if (l.m_pChild) {
      Regions(*l.m_pChild, out, name + "/");
      continue;
    }
    if (!l.m_pImageKey->m_pOriginImage) continue;
    float alpha = 0;
    for (const GxFColor& c : l.m_Colors) alpha = std::max(alpha, c.a);
    if (alpha < 0.1f) continue;  // (nearly) transparent: nothing to look for
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const GxVector4& v : l.m_Vertices) {
      x0 = std::min(x0, v.x);
      y0 = std::min(y0, v.y);
      x1 = std::max(x1, v.x);
      y1 = std::max(y1, v.y);
    }
    Region r{name, static_cast<int>(x0) - kLeft, static_cast<int>(y0) - kTop, static_cast<int>(x1) - kLeft,
             static_cast<int>(y1) - kTop};
    r.l = std::clamp(r.l, 0, kW);
    r.r = std::clamp(r.r, 0, kW);
    r.t = std::clamp(r.t, 0, kH);
    r.b = std::clamp(r.b, 0, kH);
    if (r.r - r.l >= 4 && r.b - r.t >= 4) out.push_back(r);
  }
}

bool Differs(uint32_t a, uint32_t b, int limit = 24) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > limit) return true;
  return false;
}

void ExpectLikeGolden(const std::vector<uint32_t>& crop, const std::vector<Region>& regions, const std::string& name) {
  const fs::path golden = fs::path(TESS_MOTION_GOLDEN) / name;
  gfx_test::Save(Picture{crop, kW, kH}, name);
  if (std::getenv("TESS_UPDATE_GOLDEN")) {
    fs::create_directories(golden.parent_path());
    ASSERT_TRUE(PngWriteFile(GxUtf8ToUtf16(golden.string()), kW, kH, crop.data()));
  }
  uint32_t gw = 0, gh = 0;
  const std::vector<uint32_t> g = ReadPng(golden, gw, gh);
  ASSERT_EQ(gw, static_cast<uint32_t>(kW)) << "missing golden picture " << golden;
  ASSERT_EQ(gh, static_cast<uint32_t>(kH));
  int bad = 0;
  for (size_t i = 0; i < g.size(); ++i) bad += Differs(g[i], crop[i]);
  EXPECT_LE(bad, kW * kH / 200) << name << ": " << bad << " pixels differ";
  for (const Region& r : regions) {
    int regionBad = 0, ink = 0;
    const int area = (r.r - r.l) * (r.b - r.t);
    for (int y = r.t; y < r.b; ++y)
      for (int x = r.l; x < r.r; ++x) {
        regionBad += Differs(g[static_cast<size_t>(y) * kW + x], crop[static_cast<size_t>(y) * kW + x]);
        ink += Differs(g[static_cast<size_t>(y) * kW + x], kBackground, 8);
      }
    EXPECT_LE(regionBad, area / 50) << name << ": layer " << r.name << " differs in " << regionBad << " of " << area;
    EXPECT_GT(ink, area / 10) << name << ": the golden picture shows nothing of layer " << r.name;
  }
}

struct Keys : GxNcKeyListener {
  std::vector<std::string> seen;
  void OnSoundKey(const GxNcMotionSnapShotEx& m, int32_t, int32_t, const GxNcSoundKey& k) override {
    seen.push_back(std::to_string(m.m_Time) + " sound " + GxUtf16ToUtf8(k.m_SoundName));
  }
  void OnEventKey(const GxNcMotionSnapShotEx& m, int32_t, int32_t t, const GxNcEventKey& k) override {
    seen.push_back(std::to_string(m.m_Time) + " event " + std::to_string(k.m_EventID) + " " + GxUtf16ToUtf8(k.m_Param));
  }
};

// The frame jumped to (its keys are not reported again).
std::vector<uint32_t> Frame(GxNcMotionPlayer& player, int64_t frame, GxNcKeyListener* listener = nullptr) {
  gfx_test::Fresh(kBackground);
  player.SetListener(nullptr);
  player.Evaluate(frame, GxNcTranslation(kCentreX, kCentreY, 0));
  player.SetListener(listener);
  player.Draw();
  const Picture p = gfx_test::Read();
  std::vector<uint32_t> crop(static_cast<size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) crop[static_cast<size_t>(y) * kW + x] = p.at(kLeft + x, kTop + y) | 0xFF000000u;
  return crop;
}

}  // namespace

TEST(MotionGolden, TitleExamplePlaysLikeItsPictures) {
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd(dir.path());
  WriteTitlePictures(dir.path() / "pictures");
  WriteBytes(dir.path() / "title.json", DocExample());
  std::string log;
  ASSERT_EQ(RunTool(kGis + " --quiet --anchor center pictures gnc/gis/title.gis", &log), 0) << log;
  ASSERT_EQ(RunTool(kGnc + " title.json gnc/title.gnc", &log), 0) << log;
  {
    GxNcMotionPlayer player;
    ASSERT_TRUE(player.Open(u"gnc/title.gnc", u"gnc/gis/"));
    ASSERT_TRUE(player.SetMotion(u"title", u"main"));
    ASSERT_EQ(player.GetLoopLength(), 120);
    Keys keys;
    player.SetListener(&keys);
    // times: the start (panel still transparent, above), the slide, the
    // panel in place, and later frames of the loops (star, glow, lamp)
    const int64_t times[] = {0, 15, 30, 57, 103};
    int64_t played = -1;
    for (int64_t t : times) {
      while (played < t) player.Evaluate(++played);  // every frame, as a layer plays it
      const std::vector<uint32_t> crop = Frame(player, t, &keys);
      std::vector<Region> regions;
      Regions(player.GetSnapShot(), regions, "");
      ExpectLikeGolden(crop, regions, "title_" + std::to_string(t) + ".png");
    }
    EXPECT_EQ(keys.seen, (std::vector<std::string>{"30 sound se/title_in.ogg"}));
    keys.seen.clear();
    while (played < 125) player.Evaluate(++played);
    EXPECT_EQ(keys.seen, (std::vector<std::string>{"119 event 1 loop"}));
    player.SetListener(nullptr);
    // the motion loops: frame 120 + t looks like frame t
    for (int64_t t : {15, 57}) EXPECT_TRUE(Frame(player, t) == Frame(player, 120 + t)) << t;
  }
  EXPECT_EQ(GxNcProjectFactory::Instance().GetCount(), 0);
  EXPECT_EQ(GxNcCrammedImageSetFactory::Instance().GetCount(), 0);
}

TEST(MotionGolden, AMissingLayerFailsItsRegion) {
  // the check itself: a frame without the lamp layer must not pass as the golden
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd(dir.path());
  WriteTitlePictures(dir.path() / "pictures");
  std::string json = DocExample();
  const size_t at = json.find("\"name\": \"lamp\"");
  ASSERT_NE(at, std::string::npos);
  json.replace(at, 14, "\"name\": \"lamp\", \"visible\": false");
  WriteBytes(dir.path() / "title.json", json);
  std::string log;
  ASSERT_EQ(RunTool(kGis + " --quiet --anchor center pictures gnc/gis/title.gis", &log), 0) << log;
  ASSERT_EQ(RunTool(kGnc + " title.json gnc/title.gnc", &log), 0) << log;
  GxNcMotionPlayer player;
  ASSERT_TRUE(player.Open(u"gnc/title.gnc", u"gnc/gis/"));
  ASSERT_TRUE(player.SetMotion(u"title", u"main"));
  const std::vector<uint32_t> crop = Frame(player, 57);
  uint32_t gw = 0, gh = 0;
  const std::vector<uint32_t> g = ReadPng(fs::path(TESS_MOTION_GOLDEN) / "title_57.png", gw, gh);
  ASSERT_EQ(g.size(), crop.size());
  int whole = 0;
  for (size_t i = 0; i < g.size(); ++i) whole += Differs(g[i], crop[i]);
  EXPECT_LE(whole, kW * kH / 200);  // the whole picture alone would let it pass...
  std::vector<Region> regions;
  Regions(player.GetSnapShot(), regions, "");
  const auto lamp = std::find_if(regions.begin(), regions.end(), [](const Region& r) { return r.name == "lamp"; });
  ASSERT_NE(lamp, regions.end());
  int bad = 0;
  for (int y = lamp->t; y < lamp->b; ++y)
    for (int x = lamp->l; x < lamp->r; ++x)
      bad += Differs(g[static_cast<size_t>(y) * kW + x], crop[static_cast<size_t>(y) * kW + x]);
  EXPECT_GT(bad, (lamp->r - lamp->l) * (lamp->b - lamp->t) / 50);  // ...its region does not
}
