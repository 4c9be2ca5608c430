// Image sets: the registry and its path rules, the stored form and broken
// files, textures, the pool, and texel-exact drawing of patterns whole,
// turned and clipped.
#include <gtest/gtest.h>

#include <cmath>

#include "content/file.h"
#include "gfx_test_env.h"
#include "graphics/texture.h"
#include "log_capture.h"
#include "motion/image_set.h"
#include "motion_fixtures.h"
#include "test_support.h"

using namespace motion_test;
using gfx_test::Picture;

namespace {

// A set of two pages: patterns of several sizes, packed offsets and one
// that starts at the page's corner.
std::unique_ptr<GxNcCrammedImageSet> TwoPageSet(const GxString& pagePrefix) {
  // Builds the set in memory: two 128 x 64 pages, a.png with three patterns over both pages, and
  // b.png with one small pattern that has a fractional anchor.
  auto owned = std::make_unique<GxNcCrammedImageSet>();
  GxNcCrammedImageSet& set = *owned;
  for (int i = 0; i < 2; ++i) {
    GxNcCrammedImage& page = set.m_CrammedImageArray.emplace_back();
    page.m_FileName = pagePrefix + (i == 0 ? u"_0.png" : u"_1.png");
    page.m_ImageWidth = 128;
    page.m_ImageHeight = 64;
  }
  GxNcOriginImage& a = set.m_OriginImageArray.emplace_back();
  a.m_FileName = u"a.png";
  a.m_PatternArray = {Pattern(0, 0, 0, 17, 9), Pattern(0, 20, 3, 31, 40, 5, 2), Pattern(1, 60, 10, 64, 50)};
  GxNcOriginImage& b = set.m_OriginImageArray.emplace_back();
  b.m_FileName = u"b.png";
  b.m_PatternArray = {Pattern(1, 1, 1, 3, 3, 0, 0, 1.5f, 1.5f)};
  // Fills in each pattern's UV rectangle from its place on a page. For example, a 31 x 40 pattern
  // at (20, 3) gets (20/128, 3/64, 51/128, 43/64).
  for (auto& o : set.m_OriginImageArray)
    for (auto& p : o.m_PatternArray)
      p.m_CrammedRawUV = GxFRect{p.m_CrammedLeft / 128.0f, p.m_CrammedTop / 64.0f,
                                 (p.m_CrammedLeft + p.m_CrammedWidth) / 128.0f,
                                 (p.m_CrammedTop + p.m_CrammedHeight) / 64.0f};
  return owned;
}

struct Folder {
  tess_test::TempDir dir;
  // Declared after dir, so the working directory changes only once the folder exists and is
  // restored before the folder is removed.
  tess_test::ScopedCwd cwd{dir.path()};
  // ui/title.gis with its two pages
  void WriteTitle(char form = 'B') {
    // The last argument of WritePage selects which page's texels are written. TexelColour
    // reproduces them by page index in the draw tests.
    WriteBytes(dir.path() / "ui/title.gis", GisBytes(*TwoPageSet(u"title"), form));
    WritePage(dir.path() / "ui/title_0.png", 128, 64, 0);
    WritePage(dir.path() / "ui/title_1.png", 128, 64, 1);
  }
  // Empties the pool and then the factory, so sets and textures from one test never satisfy
  // lookups in the next. It runs before cwd and dir are destroyed.
  ~Folder() {
    GxNcImageSetPool::Instance().Clear();
    GxNcCrammedImageSetFactory::Instance().ReleaseAll();
  }
};

// The factory is a process-wide singleton, which is why Folder clears it after each test.
GxNcCrammedImageSetFactory& Factory() { return GxNcCrammedImageSetFactory::Instance(); }

}  // namespace

TEST(ImageSet, RegistrySharesByLowerCasedNameAndCountsReferences) {
  Folder f;
  f.WriteTitle();
  // The name differs from the file on disk in case, and true asks for the pages to be loaded at
  // once.
  GxNcCrammedImageSet* a = Factory().GetCrammedImageSet(u"UI/Title.GIS", true);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->m_FileName, u"UI/Title.gis");  // the caller's case; the extension replaced
  EXPECT_EQ(a->m_Folder, u"ui/");
  // The second lookup by a lower-case name finds the same set and adds a reference rather than
  // loading again.
  GxNcCrammedImageSet* b = Factory().GetCrammedImageSet(u"ui/title.gis", true);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->GetRefCount(), 2);
  GxString probe = u"UI/TITLE.GIS";
  EXPECT_EQ(Factory().FindImageSet(probe), a);
  EXPECT_EQ(probe, u"ui/title.gis");  // lower-cased in place
  ASSERT_TRUE(a->m_CrammedImageArray[1].m_pTexture);
  // The set is not in economy mode, so its pages are 8-8-8-8.
  EXPECT_EQ(a->m_CrammedImageArray[1].m_pTexture->GetFormat(), static_cast<uint32_t>(GXFMT_A8R8G8B8));
  // The set name given to FindOriginImage is matched regardless of case.
  EXPECT_EQ(Factory().FindOriginImage(u"UI/title.gis", u"b.png")->m_PatternArray[0].m_CrammedWidth, 3);
  EXPECT_EQ(Factory().FindOriginImage(u"ui/title.gis", u"B.png"), nullptr);  // origin names are exact
  const int32_t textures = GxTextureFactory::Instance().GetCount();
  // Two references need two releases, by pointer or by a name in any case, before the set and its
  // two page textures go away.
  Factory().Release(a);
  EXPECT_EQ(Factory().GetCount(), 1);
  Factory().Release(u"Ui/Title.gis");
  EXPECT_EQ(Factory().GetCount(), 0);
  EXPECT_EQ(GxTextureFactory::Instance().GetCount(), textures - 2);  // pages given back
  LogCapture log;
  // A third release finds no set and only logs a warning.
  Factory().Release(u"ui/title.gis");
  EXPECT_TRUE(log.Has("Warning/GxNcCrammedImageSetFactory You tried to release the object does not exist(ui/title.gis)"));
}

TEST(ImageSet, NameWithoutExtensionReadsTheGisFileAndKeepsItsKey) {
  Folder f;
  f.WriteTitle();
  // Without an extension, the stored file name gains .gis, but the registry key stays the
  // lower-cased name without it. So only ui/title finds the set.
  GxNcCrammedImageSet* s = Factory().GetCrammedImageSet(u"ui/Title", false);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->m_FileName, u"ui/Title.gis");
  EXPECT_EQ(Factory().FindImageSet(GxStringView(u"ui/title")), s);
  EXPECT_EQ(Factory().FindImageSet(GxStringView(u"ui/title.gis")), nullptr);
  // without load-now the pages wait
  EXPECT_EQ(Factory().PendingCount(), 1);
  EXPECT_FALSE(s->m_CrammedImageArray[0].m_pTexture);
  // One call is enough for the first page to get its texture and for the set to report all its
  // textures present.
  EXPECT_EQ(Factory().LoadOnePending(), 0);
  EXPECT_TRUE(s->m_CrammedImageArray[0].m_pTexture);
  EXPECT_TRUE(s->HasTextures());
}

TEST(ImageSet, TextFormWithAndWithoutTextureCoordinates) {
  Folder f;
  // An older file: the first pattern has no m_CrammedRawUV; the reader sees
  // the next value's type and goes on with m_NoCutoffFlag.
  const std::string text =
      "TGIMGSET\t100\n0b\tm_EconomyMode\t1\n"
      "20\tm_CrammedImageArray\t\t1\t{\n1a\tm_FileName\t6\t\"p0.png\"\n05\tm_ImageWidth\t16\n05\tm_ImageHeight\t16\n"
      "05\tm_Count\t2\n06\tm_PreserveFlag\t0\n21\t}\n"
      "20\tm_OriginImageArray\t\t1\t{\n1a\tm_FileName\t5\t\"x.png\"\n05\tm_PatternCount\t9\n05\tm_ImageWidth\t8\n"
      "05\tm_ImageHeight\t8\n06\tm_PreserveFlag\t0\n20\tm_PatternArray\t\t2\t{\n"
      "05\tm_Left\t0\n05\tm_Top\t0\n05\tm_Width\t4\n05\tm_Height\t4\n05\tm_CrammedImageIndex\t0\n"
      "05\tm_CrammedOffsetLeft\t0\n05\tm_CrammedOffsetTop\t0\n05\tm_CrammedLeft\t0\n05\tm_CrammedTop\t0\n"
      "05\tm_CrammedWidth\t4\n05\tm_CrammedHeight\t4\n09\tm_CenterPosX\t2.000000\n09\tm_CenterPosY\t2.000000\n"
      "06\tm_NoCutoffFlag\t1\n06\tm_Selected\t0\n"
      "05\tm_Left\t4\n05\tm_Top\t0\n05\tm_Width\t4\n05\tm_Height\t4\n05\tm_CrammedImageIndex\t0\n"
      "05\tm_CrammedOffsetLeft\t0\n05\tm_CrammedOffsetTop\t0\n05\tm_CrammedLeft\t4\n05\tm_CrammedTop\t0\n"
      "05\tm_CrammedWidth\t4\n05\tm_CrammedHeight\t4\n09\tm_CenterPosX\t0.000000\n09\tm_CenterPosY\t0.000000\n"
      "13\tm_CrammedRawUV\t0.250000\t0.000000\t0.500000\t0.250000\n06\tm_NoCutoffFlag\t0\n06\tm_Selected\t0\n"
      "21\t}\n21\t}\n";
  f.dir.Write("old.gis", text);
  WriteSolid(f.dir.path() / "p0.png", 16, 16, 0xFF00FF00u);
  // Loaded at once, so the page texture exists for the format check below.
  GxNcCrammedImageSet* s = Factory().GetCrammedImageSet(u"old.gis", true);
  ASSERT_TRUE(s);
  const GxNcOriginImage* x = s->FindOriginImage(u"x.png");
  ASSERT_TRUE(x);
  ASSERT_EQ(x->GetPatternCount(), 2);  // the list count, not m_PatternCount
  // The first pattern had no UV line, so it keeps an empty rectangle.
  EXPECT_EQ(x->m_PatternArray[0].m_CrammedRawUV, GxFRect{});
  EXPECT_EQ(x->m_PatternArray[0].m_NoCutoffFlag, 1u);
  EXPECT_EQ(x->m_PatternArray[1].m_CrammedRawUV, (GxFRect{0.25f, 0, 0.5f, 0.25f}));
  EXPECT_EQ(x->m_PatternArray[1].m_CrammedLeft, 4);
  // economy mode asks for 4-4-4-4 pages
  EXPECT_EQ(s->m_CrammedImageArray[0].m_pTexture->GetFormat(), static_cast<uint32_t>(GXFMT_A4R4G4B4));
  // and the same set written by the engine's writer in both forms reads back equal
  for (char form : {'T', 'B'}) {
    GxNcCrammedImageSet again;
    const std::string bytes = GisBytes(*s, form);
    ASSERT_EQ(GxNcParseImageSet(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), again),
              GxNcParseResult::Ok);
    EXPECT_TRUE(GisBytes(again, form) == bytes) << form;
  }
}

TEST(ImageSet, PatternOnAMissingPageIsReportedAndNeverDrawn) {
  Folder f;
  auto owned = TwoPageSet(u"title");
  GxNcCrammedImageSet& set = *owned;
  // Index 2 is one past the last page, and -1 is below the first. Each is reported with its
  // pattern, image and index.
  set.m_OriginImageArray[1].m_PatternArray[0].m_CrammedImageIndex = 2;  // = page count
  set.m_OriginImageArray[0].m_PatternArray[0].m_CrammedImageIndex = -1;
  WriteBytes(f.dir.path() / "ui/title.gis", GisBytes(set));
  WritePage(f.dir.path() / "ui/title_0.png", 128, 64, 0);
  WritePage(f.dir.path() / "ui/title_1.png", 128, 64, 1);
  LogCapture log;
  GxNcCrammedImageSet* s = Factory().GetCrammedImageSet(u"ui/title.gis", true);
  ASSERT_TRUE(s);
  EXPECT_TRUE(log.Has("画像が存在しません Pattern:0 Image:b.png CrammedImageIndex:2"));
  EXPECT_TRUE(log.Has("画像が存在しません Pattern:0 Image:a.png CrammedImageIndex:-1"));
  EXPECT_FALSE(s->m_OriginImageArray[1].m_PatternArray[0].m_pCrammedImage);
  gfx_test::Fresh();
  // All three calls must draw nothing: a pattern without a page, a pattern index past a.png's
  // three, and no origin image at all.
  DrawPatternAt(0, s->FindOriginImage(u"b.png"), 10, 10, 1, GxFColor{}, 1);
  DrawPatternAt(5, s->FindOriginImage(u"a.png"), 10, 10, 1, GxFColor{}, 1);  // no pattern 5
  DrawPatternAt(0, nullptr, 10, 10, 1, GxFColor{}, 1);
  const Picture p = gfx_test::Read();
  // RGB only is checked over the top-left 40 x 40, which covers every draw point used above.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(p.at(x, y) & 0xFFFFFF, 0u);
}

TEST(ImageSet, BrokenFilesAreRefusedWithAMessage) {
  Folder f;
  const std::string good = GisBytes(*TwoPageSet(u"p"), 'B');
  const std::string goodText = GisBytes(*TwoPageSet(u"p"), 'T');
  WritePage(f.dir.path() / "p_0.png", 128, 64, 0);
  WritePage(f.dir.path() / "p_1.png", 128, 64, 1);
  struct Case {
    const char* what;
    std::string bytes;
    // Set only when no Load Failed message is expected: a first byte naming no known form fails
    // without one.
    bool silent;
  };
  std::vector<Case> cases = {
      {"empty", "", false},
      {"unknown form", "X" + good.substr(1), true},
      {"wrong magic", "BGIMGSEX" + good.substr(8), false},
      {"text with the binary magic", "TGIMGSEX" + goodText.substr(8), false},
  };
  // every cut of the binary and of the text form
  for (size_t n = 1; n < good.size(); n += 3) cases.push_back({"binary cut short", good.substr(0, n), false});
  for (size_t n = 1; n + 1 < goodText.size(); n += 40) cases.push_back({"text cut short", goodText.substr(0, n), false});
  // wrong counts: the page list claims more pages than follow, and fewer
  std::string more = good, fewer = good;
  // 16 + 4 + 2 + 1 = 23 bytes come before the page count. Writing its fourth byte makes the list
  // claim three or one pages while two follow.
  const size_t countAt = 16 + 4 + 2 + 1;  // header, version, bool, list code
  more[countAt + 3] = 3;
  fewer[countAt + 3] = 1;
  cases.push_back({"page count too high", more, false});
  cases.push_back({"page count too low", fewer, false});
  int i = 0;
  for (const Case& c : cases) {
    // Each case gets its own file name, so a set registered under an earlier name can never answer
    // a later case.
    const std::string name = "broken" + std::to_string(i++) + ".gis";
    f.dir.Write(name, c.bytes);
    LogCapture log;
    EXPECT_EQ(Factory().GetCrammedImageSet(GxW(name), false), nullptr) << c.what << " " << c.bytes.size();
    EXPECT_EQ(log.Has("GetCrammedImageSet:Load Failed:" + name), !c.silent) << c.what << "\n" << log.All();
    // A refused file leaves nothing registered in the factory.
    EXPECT_EQ(Factory().GetCount(), 0) << c.what;
  }
  // a page whose picture is missing refuses the whole set
  f.dir.Write("nopage.gis", GisBytes(*TwoPageSet(u"absent"), 'B'));
  LogCapture log;
  EXPECT_EQ(Factory().GetCrammedImageSet(u"nopage.gis", true), nullptr);
  EXPECT_TRUE(log.Has("LoadAttachedTexture:Load Failed:absent_0.png"));
  EXPECT_TRUE(log.Has("GetCrammedImageSet:Load Failed:nopage.gis"));
  EXPECT_EQ(Factory().GetCount(), 0);
}

TEST(ImageSet, PoolKeepsOneReferencePerName) {
  Folder f;
  f.WriteTitle();
  GxNcImageSetPool& pool = GxNcImageSetPool::Instance();
  GxNcCrammedImageSet* s = pool.Add(u"ui/title.gis");
  ASSERT_TRUE(s);
  EXPECT_EQ(pool.Add(u"ui/title.gis"), s);
  // Adding the same pool name again returns the set without taking another factory reference.
  EXPECT_EQ(s->GetRefCount(), 1);
  // The factory matches names regardless of case, but the pool does not, so this name counts as
  // new and takes a second reference to the same set.
  EXPECT_EQ(pool.Add(u"UI/title.gis"), s);  // another pool name, the same set
  EXPECT_EQ(s->GetRefCount(), 2);
  EXPECT_EQ(pool.Find(u"ui/title.gis"), s);
  EXPECT_EQ(pool.FindOriginImage(u"ui/title.gis", u"a.png"), s->FindOriginImage(u"a.png"));
  EXPECT_EQ(pool.Find(u"ui/TITLE.gis"), nullptr);  // pool names are as given
  LogCapture log;
  EXPECT_EQ(pool.Add(u"ui/none.gis"), nullptr);
  EXPECT_TRUE(log.Has("GxNcImageSetPool::Add イメージセット読み込み失敗[ui/none.gis]"));
  EXPECT_FALSE(pool.Release(u"ui/none.gis"));
  EXPECT_TRUE(log.Has("GxNcImageSetPool::Release 解放するイメージセットが見つからない[ui/none.gis]"));
  // Releasing one pool name gives back only that name's reference. Clear then gives back the rest,
  // leaving the factory empty.
  EXPECT_TRUE(pool.Release(u"ui/title.gis"));
  EXPECT_EQ(s->GetRefCount(), 1);
  pool.Clear();
  EXPECT_EQ(Factory().GetCount(), 0);
}

namespace {

// Every drawn pixel equals the page texel it shows; everything around stays
// black. map(x, y) gives the page texel for screen pixel (x, y), or false
// outside the drawn area.
template <class Map>
void ExpectTexels(const Picture& p, int x0, int y0, int x1, int y1, uint32_t page, Map map, const std::string& what) {
  // Scans the area plus a two-pixel margin, clamped at 0 on the low side, comparing RGB only. The
  // first four mismatches are reported one by one, and the total is checked at the end.
  int bad = 0;
  for (int y = std::max(0, y0 - 2); y < y1 + 2; ++y)
    for (int x = std::max(0, x0 - 2); x < x1 + 2; ++x) {
      int tx = 0, ty = 0;
      const uint32_t want = map(x, y, tx, ty) ? TexelColour(page, tx, ty) & 0xFFFFFF : 0;
      if ((p.at(x, y) & 0xFFFFFF) != want && ++bad < 5)
        ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex << p.at(x, y) << " want " << want;
    }
  EXPECT_EQ(bad, 0) << what;
}

}  // namespace

TEST(ImageSet, EveryPatternDrawsTexelExactAtOneToOne) {
  Folder f;
  f.WriteTitle();
  GxNcCrammedImageSet* s = Factory().GetCrammedImageSet(u"ui/title.gis", true);
  ASSERT_TRUE(s);
  for (const GxNcOriginImage& o : s->m_OriginImageArray)
    for (int32_t i = 0; i < o.GetPatternCount(); ++i) {
      const GxNcPattern& pt = o.m_PatternArray[static_cast<size_t>(i)];
      // Quarter turns only, so that every texel lands on exactly one screen pixel.
      for (int turn = 0; turn < 4; ++turn) {  // 0, 90, 180 and 270 degrees
        gfx_test::Fresh();
        const float x = 200, y = 150;
        GxMatrix m = GxNcTranslation(x, y, 0);
        if (turn) {
          const float a = turn * 1.5707963f;
          GxMatrix r;
          // Rounding cos and sin gives exact 0 and ±1, so the turned matrix carries no float error
          // that could shift a texel.
          r.m[0] = std::round(std::cos(a));
          r.m[1] = std::round(std::sin(a));
          r.m[4] = -r.m[1];
          r.m[5] = r.m[0];
          m = GxNcMatMul(r, m);
        }
        DrawPattern(i, &o, m, 1.0f, GxFColor{}, GxFColor{0, 0, 0, 0}, 2);
        const Picture p = gfx_test::Read();
        const int ox = pt.m_CrammedOffsetLeft, oy = pt.m_CrammedOffsetTop, w = pt.m_CrammedWidth, h = pt.m_CrammedHeight;
        // Inverts the turn about the draw point (200, 150). A pixel at offset d covers [d, d+1),
        // and negation maps it to [-d-1, -d), hence the -1 terms. For example, with turn 2 the
        // pixel at dx = 0 reads u = -1.
        auto map = [&](int px, int py, int& tx, int& ty) {
          // screen pixel centre back into pattern space
          const float dx = px - x, dy = py - y;
          float u = dx, v = dy;
          if (turn == 1) u = dy, v = -dx - 1;
          if (turn == 2) u = -dx - 1, v = -dy - 1;
          if (turn == 3) u = -dy - 1, v = dx;
          // Outside the pattern's offset rectangle the pixel must stay black.
          if (u < ox || v < oy || u >= ox + w || v >= oy + h) return false;
          tx = pt.m_CrammedLeft + static_cast<int>(u) - ox;
          ty = pt.m_CrammedTop + static_cast<int>(v) - oy;
          return true;
        };
        // Large enough to contain the pattern under any of the four turns, plus the margin.
        const int r = std::max(ox + w, oy + h) + 2;
        ExpectTexels(p, static_cast<int>(x) - r, static_cast<int>(y) - r, static_cast<int>(x) + r,
                     static_cast<int>(y) + r, static_cast<uint32_t>(pt.m_CrammedImageIndex), map,
                     GxUtf16ToUtf8(o.m_FileName) + " pattern " + std::to_string(i) + " turn " + std::to_string(turn));
      }
    }
}

TEST(ImageSet, ClippedPatternsKeepTheirAnchorAndShowTheRightTexels) {
  Folder f;
  f.WriteTitle();
  GxNcCrammedImageSet* s = Factory().GetCrammedImageSet(u"ui/title.gis", true);
  ASSERT_TRUE(s);
  const GxNcOriginImage* a = s->FindOriginImage(u"a.png");
  // The clip is given in the same space as the offset. So a clip starting at (12, 4) skips 12 - 5
  // = 7 columns and 4 - 2 = 2 rows and keeps 20 - 12 = 8 by 14 - 4 = 10.
  const GxNcPattern& pt = a->m_PatternArray[1];  // 31 x 40 at (20, 3), offset (5, 2)
  struct Case {
    GxRect clip;
    int skipX, skipY, w, h;
  } cases[] = {
      {{0, 0, 100, 100}, 0, 0, 31, 40},     // the whole pattern
      {{0, 0, 20, 10}, 0, 0, 20, 10},       // a prefix
      {{10, 7, 100, 100}, 5, 5, 26, 35},    // starts inside: the rest moves to the offset
      {{12, 4, 20, 14}, 7, 2, 8, 10},
      {{-50, -50, -40, -45}, 0, 0, 10, 5},  // entirely left and above: clip width from the anchor
      {{60, 0, 100, 100}, 0, 0, 0, 0},      // beyond the right edge: nothing
      {{20, 0, 10, 40}, 0, 0, 0, 0},        // turned inside out: nothing
  };
  for (const Case& c : cases) {
    gfx_test::Fresh();
    const int x = 100, y = 80;
    // The last pattern argument selects pattern 1 of a.png, which lies on page 0. That is why
    // ExpectTexels below reads page 0.
    DrawPatternClipped(1, a, c.clip, GxNcTranslation(x, y, 0), 1.0f, GxFColor{}, GxFColor{0, 0, 0, 0}, 1);
    const Picture p = gfx_test::Read();
    auto map = [&](int px, int py, int& tx, int& ty) {
      // Drawn texels always start at the pattern's offset from the draw point, wherever the clip
      // starts.
      const int u = px - x - pt.m_CrammedOffsetLeft, v = py - y - pt.m_CrammedOffsetTop;
      if (u < 0 || v < 0 || u >= c.w || v >= c.h) return false;
      tx = pt.m_CrammedLeft + c.skipX + u;
      ty = pt.m_CrammedTop + c.skipY + v;
      return true;
    };
    ExpectTexels(p, x, y, x + 45, y + 50, 0, map,
                 "clip " + std::to_string(c.clip.left) + "," + std::to_string(c.clip.top) + "," +
                     std::to_string(c.clip.right) + "," + std::to_string(c.clip.bottom));
  }
}

TEST(ImageSet, ColourOpacityAndSecondColourReachTheVertices) {
  Folder f;
  WriteBytes(f.dir.path() / "w.gis", GisBytes(*TwoPageSet(u"w")));
  // White pages make every drawn pixel equal to the vertex colour, so the arithmetic can be
  // checked directly.
  WriteSolid(f.dir.path() / "w_0.png", 128, 64, 0xFFFFFFFFu);
  WriteSolid(f.dir.path() / "w_1.png", 128, 64, 0xFFFFFFFFu);
  GxNcCrammedImageSet* s = Factory().GetCrammedImageSet(u"w.gis", true);
  ASSERT_TRUE(s);
  gfx_test::Fresh(0xFF000000u);
  // white texels x (1, 0.5, 0, a = 0.8 * 0.5) over black, plus a blue second colour
  DrawPatternAt(0, s->FindOriginImage(u"a.png"), 10, 10, 0.5f, GxFColor{1, 0.5f, 0, 0.8f}, 2);
  // An opaque black colour with a blue second colour must show pure blue. The second colour is
  // added to the texel result, not multiplied.
  DrawPattern(0, s->FindOriginImage(u"a.png"), GxNcTranslation(40, 10, 0), 1, GxFColor{0, 0, 0, 1},
              GxFColor{0, 0, 1, 0}, 2);
  const Picture p = gfx_test::Read();
  const uint32_t c = p.at(15, 15);
  EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 102, 2);  // 255 * 0.4
  EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 51, 2);
  EXPECT_EQ(c & 0xFF, 0u);
  // Pixel (45, 15) lies inside the 17 x 9 pattern drawn at (40, 10).
  EXPECT_EQ(p.at(45, 15) & 0xFFFFFF, 0x0000FFu);
}
