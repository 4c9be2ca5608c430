// Motions on screen: layers drawn texel-exact at 1:1, drawing order, the
// layers that are skipped, draw hooks and overrides, and the player that
// layers and widgets hold.
#include <gtest/gtest.h>

#include "gfx_test_env.h"
#include "motion/image_set.h"
#include "motion/motion_player.h"
#include "motion_fixtures.h"
#include "test_support.h"

using namespace motion_test;
using gfx_test::Picture;

namespace {

// gnc/gis/parts.gis: one 64 x 64 page; "a.png" is 20 x 10 at (0, 0) with its
// anchor at (10, 5); "b.png" is 30 x 30 at (20, 0).
struct Folder {
  tess_test::TempDir dir;
  // Declared after dir, so the temporary folder exists before it becomes the working directory;
  // the relative paths the tests open resolve inside it.
  tess_test::ScopedCwd cwd{dir.path()};
  Folder() {
    GxNcCrammedImageSet set;
    set.m_CrammedImageArray.emplace_back().m_FileName = u"parts_0.png";
    GxNcOriginImage& a = set.m_OriginImageArray.emplace_back();
    a.m_FileName = u"a.png";
    // The anchor (10, 5) is subtracted from the layer position, so at (100, 100) layer a's
    // top-left lands on (90, 95), which is what TexelOfA assumes.
    a.m_PatternArray = {Pattern(0, 0, 0, 20, 10, 0, 0, 10, 5)};
    GxNcOriginImage& b = set.m_OriginImageArray.emplace_back();
    b.m_FileName = u"b.png";
    b.m_PatternArray = {Pattern(0, 20, 0, 30, 30)};
    // UVs are the crammed rectangle over the 64-pixel page; for b that is 20/64 = 0.3125 to 50/64
    // = 0.78125 across.
    for (auto& o : set.m_OriginImageArray)
      for (auto& p : o.m_PatternArray)
        p.m_CrammedRawUV = {p.m_CrammedLeft / 64.0f, p.m_CrammedTop / 64.0f,
                            (p.m_CrammedLeft + p.m_CrammedWidth) / 64.0f, (p.m_CrammedTop + p.m_CrammedHeight) / 64.0f};
    WriteBytes(dir.path() / "gnc/gis/parts.gis", GisBytes(set));
    // Page 0 is filled with TexelColour(0, x, y), so each drawn pixel can be checked against the
    // page texel it should come from.
    WritePage(dir.path() / "gnc/gis/parts_0.png", 64, 64, 0);
  }
  ~Folder() {
    GxNcProjectFactory::Instance().ReleaseAll();
    GxNcCrammedImageSetFactory::Instance().ReleaseAll();
  }
  // A project with motion main/m: layer "a" at (100, 100), layer "b" at (95, 90).
  void WriteProject(void (*tweak)(GxNcMotion&) = nullptr) {
    GxNcProject p;
    GxNcMotion& m = AddMotion(p, u"main", u"m", 10);
    m.m_LayerList.push_back(VisibleLayer(u"a"));
    m.m_LayerList[0].m_ImageTrack = {ImageKey(0, u"parts.gis", u"a.png")};
    m.m_LayerList[0].m_PositionTrack = {V4(0, 100, 100)};
    m.m_LayerList.push_back(VisibleLayer(u"b"));
    m.m_LayerList[1].m_ImageTrack = {ImageKey(0, u"parts.gis", u"b.png")};
    m.m_LayerList[1].m_PositionTrack = {V4(0, 95, 90)};
    FlatTree(m);
    // The tweak runs after FlatTree, so it may change a layer's fields while the tree still names
    // both layers as roots.
    if (tweak) tweak(m);
    WriteBytes(dir.path() / "gnc/p.gnc", GncBytes(p, {u"parts.gis"}));
  }
};

// Layer a's texel for a screen pixel, or false outside it.
bool TexelOfA(int x, int y, uint32_t& c) {
  // Screen (90, 95) is texel (0, 0) of a; for example (95, 97) maps to (5, 2).
  const int u = x - 90, v = y - 95;
  if (u < 0 || v < 0 || u >= 20 || v >= 10) return false;
  // Alpha is masked off because the comparisons use only the RGB of the read-back picture.
  c = TexelColour(0, u, v) & 0xFFFFFF;
  return true;
}
bool TexelOfB(int x, int y, uint32_t& c) {
  const int u = x - 95, v = y - 90;
  if (u < 0 || v < 0 || u >= 30 || v >= 30) return false;
  // b's pattern starts at page column 20 and has no anchor, so its top-left is its position (95,
  // 90) and u is shifted by 20 into the page.
  c = TexelColour(0, 20 + u, v) & 0xFFFFFF;
  return true;
}

Picture Play(GxNcMotionPlayer& player, const GxMatrix& view = GxMatrix{}, GxNcDrawHook* hook = nullptr) {
  gfx_test::Fresh();
  player.Evaluate(0);
  player.Draw(view, 1.0f, GxFColor{}, GxFColor{0, 0, 0, 0}, 0, 0, hook);
  return gfx_test::Read();
}

}  // namespace

TEST(MotionDraw, LayersAreTexelExactAndTheFirstLayerIsOnTop) {
  Folder f;
  f.WriteProject();
  GxNcMotionPlayer player;
  ASSERT_TRUE(player.Open(u"gnc/p.gnc", u"gnc/gis/"));
  ASSERT_TRUE(player.SetMotion(u"", u"m"));  // empty group: the first
  EXPECT_EQ(player.GetLoopLength(), 10);
  const Picture p = Play(player);
  gfx_test::Save(p, "motion_order.png");
  int bad = 0;
  // The window covers a (x 90-109, y 95-104), b (x 95-124, y 90-119) and a border that must stay
  // black.
  for (int y = 85; y < 125; ++y)
    for (int x = 85; x < 130; ++x) {
      uint32_t want = 0;
      // a is asked first, so where the two overlap a's texel is expected and the first layer in
      // the list must be on top; outside both, want stays 0, and since no texel is black any stray
      // pixel counts.
      if (!TexelOfA(x, y, want)) TexelOfB(x, y, want);
      bad += (p.at(x, y) & 0xFFFFFF) != want;
    }
  EXPECT_EQ(bad, 0);
}

TEST(MotionDraw, HiddenLayersAreSkipped) {
  struct Case {
    const char* what;
    void (*tweak)(GxNcMotion&);
  } cases[] = {
      {"edit visible off", [](GxNcMotion& m) { m.m_LayerList[0].m_EditVisible = 0; }},
      {"layer type 1", [](GxNcMotion& m) { m.m_LayerList[0].m_LayerType = 1; }},
      {"layer type 2", [](GxNcMotion& m) { m.m_LayerList[0].m_LayerType = 2; }},
      {"visibility key 0", [](GxNcMotion& m) { m.m_LayerList[0].m_VisibilityTrack = {GxNcUIntKey{0, 0u}}; }},
      {"no image", [](GxNcMotion& m) { m.m_LayerList[0].m_ImageTrack.clear(); }},
      {"missing image", [](GxNcMotion& m) { m.m_LayerList[0].m_ImageTrack[0].m_ImageFileName = u"zz.png"; }},
  };
  for (const Case& c : cases) {
    Folder f;
    f.WriteProject(c.tweak);
    GxNcMotionPlayer player;
    ASSERT_TRUE(player.Open(u"gnc/p.gnc", u"gnc/gis/"));
    ASSERT_TRUE(player.SetMotion(u"main", u"m"));
    const Picture p = Play(player);
    int shown = 0, b = 0;
    for (int y = 85; y < 125; ++y)
      for (int x = 85; x < 130; ++x) {
        uint32_t want = 0;
        // Counts pixels covered only by a that show a's texel; because of the short-circuit,
        // TexelOfB overwrites want only after the comparison.
        shown += TexelOfA(x, y, want) && (p.at(x, y) & 0xFFFFFF) == want && !TexelOfB(x, y, want);
        b += TexelOfB(x, y, want) && (p.at(x, y) & 0xFFFFFF) == want;
      }
    EXPECT_EQ(shown, 0) << c.what;
    EXPECT_EQ(b, 900) << c.what;  // the layer below shows whole
  }
}

TEST(MotionDraw, HookViewAndOverridesApply) {
  Folder f;
  f.WriteProject();
  GxNcMotionPlayer player;
  ASSERT_TRUE(player.Open(u"gnc/p.gnc", u"gnc/gis/"));
  ASSERT_TRUE(player.SetMotion(u"main", u"m"));
  struct SkipA : GxNcDrawHook {
    int asked = 0;
    bool DrawLayer(const GxNcMotionSnapShotEx&, const GxNcLayerSnapShotEx& l, const GxMatrix&, float, const GxFColor&,
                   const GxFColor&, int32_t) override {
      ++asked;
      // Returning true for a tells the player the hook has drawn that layer, so the player draws
      // nothing for it; b gets false and is drawn as usual.
      return l.m_pLayer->m_LayerName == u"a";
    }
  } hook;
  // The view moves everything 200 pixels right, so b's texel for (100, 96) appears at (300, 96).
  Picture p = Play(player, GxNcTranslation(200, 0, 0), &hook);
  EXPECT_EQ(hook.asked, 2);
  uint32_t want = 0;
  ASSERT_TRUE(TexelOfB(100, 96, want));
  EXPECT_EQ(p.at(300, 96) & 0xFFFFFF, want);  // b moved by the view; a (drawn by the hook) is not there
  EXPECT_EQ(p.at(100, 96) & 0xFFFFFF, 0u);
  // additive blend override over a grey background, half opacity
  gfx_test::Fresh(0xFF404040u);
  player.Evaluate(0);
  player.Draw(GxMatrix{}, 0.5f, GxFColor{}, GxFColor{0, 0, 0, 0}, 3, 0, nullptr);
  p = gfx_test::Read();
  // (120, 110) lies in b only (a ends at x 109), so this pixel is b blended over the grey.
  ASSERT_TRUE(TexelOfB(120, 110, want));
  for (int s = 0; s < 24; s += 8) {
    // Each channel is the background 0x40 plus half the texel channel, rounded and capped at 255;
    // a texel channel of 200 gives 64 + 100 = 164.
    const int expect = std::min(255, 0x40 + static_cast<int>(((want >> s) & 0xFF) * 0.5 + 0.5));
    EXPECT_NEAR(static_cast<int>((p.at(120, 110) >> s) & 0xFF), expect, 2);
  }
}

TEST(MotionDraw, PlayerHoldsOneProjectReference) {
  Folder f;
  f.WriteProject();
  {
    GxNcMotionPlayer a, b;
    ASSERT_TRUE(a.Open(u"gnc/p.gnc", u"gnc/gis/"));
    // An upper-case path gives the same project, so the registry matches paths without regard to
    // case, and the count of 2 shows one reference per player.
    ASSERT_TRUE(b.Open(u"GNC/P.gnc", u"gnc/gis/"));
    EXPECT_EQ(a.GetProject(), b.GetProject());
    EXPECT_EQ(a.GetProject()->GetRefCount(), 2);
    EXPECT_FALSE(a.SetMotion(u"main", u"none"));
    // a never got a motion and reports a loop length of 1, with which -3 wraps to 0.
    EXPECT_EQ(a.GetLoopLength(), 1);
    EXPECT_EQ(a.WrapTime(-3), 0);
    ASSERT_TRUE(b.SetMotion(u"main", u"m"));
    // With the loop length of 10, -3 wraps to 7 and 23 to 3.
    EXPECT_EQ(b.WrapTime(-3), 7);
    EXPECT_EQ(b.WrapTime(23), 3);
  }
  // Both players have left scope, and nothing of the project or its image set stays registered.
  EXPECT_EQ(GxNcProjectFactory::Instance().GetCount(), 0);
  EXPECT_EQ(GxNcCrammedImageSetFactory::Instance().GetCount(), 0);
  GxNcMotionPlayer missing;
  EXPECT_FALSE(missing.Open(u"gnc/none.gnc", u"gnc/gis/"));
  EXPECT_FALSE(missing.SetMotion(u"", u"m"));
  missing.Evaluate(5);
  missing.Draw();  // nothing, no crash
}
