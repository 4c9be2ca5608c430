// Characters: bitmap fonts from grids and ".fmp" files, glyph maps with their
// pages, metrics and fallback faces, text textures, and text on screen.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "base/log.h"
#include "gfx_test_env.h"
#include "graphics/draw2d.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "platform/freetype/glyph_raster.h"
#include "test_support.h"

using namespace gfx_test;

namespace {

struct Folder {
  Folder() : cwd(dir.path()) {}
  void Png(const std::string& name, uint32_t w, uint32_t h, uint32_t (*f)(uint32_t, uint32_t)) const {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) px[y * w + x] = f(x, y);
    ASSERT_TRUE(PngWriteFile(GxUtf8ToUtf16((dir.path() / name).string()), w, h, px.data()));
  }
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd;
};

// Cell colours of a grid font picture: one solid colour per 8 x 16 cell.
uint32_t CellColour(uint32_t x, uint32_t y) { return 0xFF000000u | ((x / 8) * 40 + 20) << 16 | ((y / 16) * 60 + 30) << 8 | 0x80; }

std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string Le16(uint16_t v) { return std::string{char(v), char(v >> 8)}; }

}  // namespace

TEST(Font, GridFontRangeAdvancesAndStretchedPicture) {
  Folder f;
  f.Png("FONT8NUM.png", 56, 64, CellColour);  // 7 columns, codes 32-57; not a power of two
  GxFontData font;
  ASSERT_TRUE(font.CreateFromGrid(u"FONT8NUM", u"FONT8NUM.png", 32, 57, 8, 16, 7));
  EXPECT_FALSE(font.HasGlyph(58));
  EXPECT_EQ(font.GetAdvance(58), 8u);
  EXPECT_TRUE(font.HasGlyph(57));
  GxGfxFRect uv;
  EXPECT_FALSE(font.GetGlyphUV(uv, 58));
  EXPECT_EQ(uv.right, 0.0f);
  GxGfxRect r;
  ASSERT_TRUE(font.GetGlyphRect(r, 41));  // index 9: column 2, row 1
  EXPECT_EQ(r.left, 16);
  EXPECT_EQ(r.top, 16);
  EXPECT_EQ(font.GetTextWidth(u"12:"), 24u);
  EXPECT_EQ(font.GetTexture()->GetWidth(), 64u);
  // the picture was stretched over the texture, and the glyphs still show
  // their own cells
  Fresh();
  GxDraw2D::DrawFontText(u"!)", &font, 200, 100, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{}, 0xFFFFFFFFu, 0, 1);
  Picture p = Read();
  const uint32_t bang = p.at(204, 108), paren = p.at(212, 108);
  EXPECT_NEAR(static_cast<int>((bang >> 16) & 0xFF), (1 * 40 + 20), 8);  // '!' = index 1, column 1
  EXPECT_NEAR(static_cast<int>((paren >> 16) & 0xFF), (2 * 40 + 20), 8);  // ')' = index 9, column 2
  EXPECT_NEAR(static_cast<int>((paren >> 8) & 0xFF), (1 * 60 + 30), 8);   // row 1
}

TEST(Font, FmpFontDrawsItsGlyphRectangles) {
  Folder f;
  f.Png("fmp.png", 32, 16, [](uint32_t x, uint32_t) {
    return x < 8 ? 0xFFFF0000u : x < 18 ? 0xFF00FF00u : x < 24 ? 0xFF0000FFu : 0xFFFFFFFFu;
  });
  std::string fmp(16, '\0');
  fmp += Le32('A') + Le32('C') + std::string(16, '\0') + Le32(10) + Le32(12) + Le32(0) + Le32(32) + Le32(16) + Le32(0);
  std::u16string name = u"TESTFONT";
  for (int i = 0; i < 15; ++i) fmp += Le16(i < static_cast<int>(name.size()) ? name[i] : 0);
  fmp += Le16(0);
  fmp += Le16(0) + Le16(0) + Le16(8) + Le16(0);    // A
  fmp += Le16(8) + Le16(0) + Le16(10) + Le16(0);   // B
  fmp += Le16(18) + Le16(0) + Le16(6) + Le16(0);   // C
  f.dir.Write("test.fmp", fmp);
  f.dir.Write("short.fmp", fmp.substr(0, 100));
  GxFontData font;
  ASSERT_TRUE(font.CreateFromFile(u"test.fmp", u"fmp.png"));
  EXPECT_EQ(font.GetCellHeight(), 12u);
  EXPECT_EQ(font.GetTextWidth(u"ABCD"), 8u + 10 + 6 + 10);
  EXPECT_EQ(std::u16string(font.GetHeader().m_Name, 8), u"TESTFONT");
  Fresh();
  GxDraw2D::DrawFontText(u"CAB", &font, 10, 10, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{}, 0xFFFFFFFFu, 0, 1);
  GxDraw2D::DrawFontText(u"", &font, 10, 40, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{}, 0xFFFFFFFFu, 0, 1);
  Picture p = Read();
  Save(p, "fmp_text.png");
  for (int y = 10; y < 22; ++y) {
    EXPECT_EQ(p.at(10, y), 0xFF0000FFu);  // C: 6 wide
    EXPECT_EQ(p.at(15, y), 0xFF0000FFu);
    EXPECT_EQ(p.at(16, y), 0xFFFF0000u);  // A: 8 wide
    EXPECT_EQ(p.at(23, y), 0xFFFF0000u);
    EXPECT_EQ(p.at(24, y), 0xFF00FF00u);  // B: 10 wide
    EXPECT_EQ(p.at(33, y), 0xFF00FF00u);
    EXPECT_EQ(p.at(34, y) & 0xFFFFFF, 0u);
  }
  EXPECT_EQ(p.at(10, 22) & 0xFFFFFF, 0u);  // cell height 12
  EXPECT_EQ(Ink(p, 0, 30, 100, 60), 0);    // the empty text drew nothing

  tess_test::TempDir logs;
  SetErrorLogPath(GxUtf8ToUtf16((logs.path() / "error.log").string()));
  GxFontData broken;
  EXPECT_FALSE(broken.CreateFromFile(u"short.fmp", u"fmp.png"));
  EXPECT_FALSE(broken.CreateFromFile(u"test.fmp", u"nothere.png"));
  SetErrorLogPath(u"");
  const std::string err = tess_test::ReadUtf16File(logs.path() / "error.log");
  EXPECT_NE(err.find("Error/GxFontData CreateFromFile Failed(Name:\"short.fmp\")"), std::string::npos);
  EXPECT_NE(err.find("Error/GxFontData CreateFromFile Failed(Name:\"test.fmp\")"), std::string::npos);
}

TEST(Font, LevelTableAndHalfWidthClasses) {
  EXPECT_EQ(GxGlyphLevelAlpha(0), 0);
  EXPECT_EQ(GxGlyphLevelAlpha(1), 4);
  EXPECT_EQ(GxGlyphLevelAlpha(26), 127);
  EXPECT_EQ(GxGlyphLevelAlpha(52), 255);
  EXPECT_EQ(GxGlyphLevelAlpha(64), 255);
  struct Case {
    char16_t c;
    bool half;
  } const cases[] = {{u'A', true}, {u' ', true}, {u'é', true}, {u'ｱ', true}, {u'ﾟ', true},
                     {u'あ', false}, {u'漢', false}, {u'、', false}, {u'Ａ', false}, {0x3000, false}};
  for (const auto& c : cases) EXPECT_EQ(GxIsHalfWidthChar(c.c), c.half) << static_cast<int>(c.c);
}

TEST(Font, GlyphMapPagesAndPrivateUseCells) {
  GxGDIFontMap small, large;
  ASSERT_TRUE(small.Create(17));
  ASSERT_TRUE(large.Create(18));
  EXPECT_EQ(small.GetFaceName(), u"IPAGothic");
  GxGlyphRecord a = small.GetGlyph(u'A');
  GxGlyphRecord b = large.GetGlyph(u'漢');
  ASSERT_NE(a.m_pTexture, nullptr);
  ASSERT_NE(b.m_pTexture, nullptr);
  EXPECT_EQ(a.m_pTexture->GetWidth(), 256u);
  EXPECT_EQ(b.m_pTexture->GetWidth(), 512u);
  EXPECT_EQ(a.kind, 1);
  EXPECT_EQ(a.height, 17);
  EXPECT_EQ(small.GetGlyph(u'A').x, a.x);  // cached
  EXPECT_EQ(small.GetGlyphCount(), 1u);
  EXPECT_EQ(small.GetGlyph(u'\n').kind, 0);
  EXPECT_EQ(small.GetGlyph(0x85).kind, 0);
  // a page fills up line by line before the next one is made
  for (char16_t c = 0x4E00; c < 0x4E00 + 300; ++c) small.GetGlyph(c);
  EXPECT_EQ(small.GetPageCount(), 2u);  // 15 lines of 15 glyphs a page

  GxTexture icons;
  ASSERT_TRUE(icons.CreateTexture(u"icons", 384, 96, 0, 1));
  GxGDIFontMap map;
  ASSERT_TRUE(map.Create(24));
  EXPECT_EQ(map.GetGlyph(0xE005).kind, 0);  // no picture yet
  map.SetPrivateImage(&icons, 16);
  GxGlyphRecord e = map.GetGlyph(0xE005);
  EXPECT_EQ(e.kind, 2);
  EXPECT_EQ(e.x, 120);
  EXPECT_EQ(e.y, 0);
  EXPECT_EQ(e.width, 24);
  EXPECT_FLOAT_EQ(e.left, 120.0f / 512);
  EXPECT_EQ(map.GetGlyph(0xE011).y, 24);
  map.Release();
  icons.ReleaseAll();
}

TEST(Font, GlyphMetricsFollowTheCellOfTheSize) {
  auto font = GxOpenGlyphFont("IPAGothic", 32);
  ASSERT_NE(font, nullptr);
  EXPECT_FALSE(font->GetFacePath().empty());
  EXPECT_EQ(font->GetAscent() + font->GetDescent(), 32);
  GxGlyphBitmap g;
  ASSERT_TRUE(font->RenderGlyph(U'口', g));
  EXPECT_GT(g.blackBoxX, 20u);
  EXPECT_LE(g.blackBoxX, 32u);
  EXPECT_EQ(g.pitch % 4, 0u);
  EXPECT_EQ(*std::max_element(g.levels.begin(), g.levels.end()), 64);
  EXPECT_GT(g.originY, 20);
  EXPECT_LE(g.originY, font->GetAscent());
  // the em is a little smaller than the cell, as with a font made by height
  EXPECT_GE(g.advance, 28);
  EXPECT_LE(g.advance, 32);
  const int32_t full = g.advance;
  ASSERT_TRUE(font->RenderGlyph(U'A', g));
  EXPECT_EQ(g.advance * 2, full);
  // a character IPAGothic lacks comes from another face, not a blank
  ASSERT_TRUE(font->RenderGlyph(U'\u05D0', g));
  EXPECT_GT(g.blackBoxX, 0u);
  EXPECT_FALSE(font->RenderGlyph(U'\u0E01', g));  // no face has Thai here
  // Windows face names reach the Japanese face
  auto mapped = GxOpenGlyphFont("ＭＳ ゴシック", 16);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(mapped->GetFacePath(), font->GetFacePath());
}

TEST(Font, GlyphTextOnScreen) {
  GxGDIFontMap map;
  ASSERT_TRUE(map.Create(24));
  Fresh();
  const GxString text = u"漢字かなカナ、。ABC gy\nＡ１！ｱｲ";
  GxDraw2D::DrawGlyphText(&map, text, 20, 30, GxGfxVec2{1, 1}, 0xFFFFFFFFu, 0, 2);
  GxDraw2D::DrawGlyphText(&map, u"", 20, 200, GxGfxVec2{1, 1}, 0xFFFFFFFFu, 0, 2);
  Picture p = Read();
  // pen positions: full-width 24, half-width 12; the line feed goes 24 down
  int x = 20;
  for (char16_t c : GxString(u"漢字かなカナ、。ABC gy")) {
    const int adv = GxIsHalfWidthChar(c) ? 12 : 24;
    const int ink = Ink(p, x, 30, x + adv, 54);
    if (c == u' ') EXPECT_EQ(ink, 0);
    else EXPECT_GT(ink, 4) << "no ink for " << static_cast<int>(c);
    x += adv;
  }
  EXPECT_EQ(Ink(p, x, 30, x + 200, 54), 0);
  EXPECT_GT(Ink(p, 20, 54, 44, 78), 4);      // Ａ on the second line
  EXPECT_GT(Ink(p, 92, 54, 104, 78), 4);     // ｱ: half-width
  EXPECT_EQ(Ink(p, 0, 190, 300, 240), 0);    // the empty text
  // punctuation sits low in its cell, "g" and "y" descend below the baseline
  EXPECT_EQ(Ink(p, 20 + 6 * 24, 30, 20 + 7 * 24, 40), 0);
  ExpectLikeGolden(p, 0, 20, 400, 64, TESS_GFX_GOLDEN, "glyph_text.png");
}

TEST(Font, GlyphTextInRectangleBreaksAndCentres) {
  GxGDIFontMap map;
  ASSERT_TRUE(map.Create(16));
  Fresh();
  GxGfxRect box{100, 100, 180, 200};  // 80 wide: four full-width characters reach it
  GxGfxRect used = GxDraw2D::DrawGlyphTextInRect(&map, u"ああああああ", box, 0xFFFFFFFFu, 0, 2, u'\n',
                                                 TEXTALIGN_LEFT);
  EXPECT_EQ(used.top, 100);
  EXPECT_EQ(used.bottom, 132);  // two lines: 64 + 16 reaches 80 after four characters
  EXPECT_EQ(used.right, 164);
  GxGfxRect centred = GxDraw2D::DrawGlyphTextInRect(&map, u"AB\nあ", GxGfxRect{300, 100, 400, 200}, 0xFFFFFFFFu, 0,
                                                    2, u'\n', TEXTALIGN_CENTER_VCENTER);
  EXPECT_EQ(centred.top, 134);
  EXPECT_EQ(centred.bottom, 166);
  EXPECT_EQ(centred.left, 342);  // "AB" and "あ" are both 16 wide
  EXPECT_EQ(centred.right, 358);
  Picture p = Read();
  EXPECT_GT(Ink(p, 342, 134, 358, 150), 4);
  EXPECT_GT(Ink(p, 342, 150, 358, 166), 4);
}

TEST(Font, TextTextureDrawsCapsSizeAndWraps) {
  GxTextureText a, b, w;
  ASSERT_TRUE(a.CreateTexture(u"text_a", 128, 128, GXFMT_A8R8G8B8, 1));
  ASSERT_TRUE(b.CreateTexture(u"text_b", 128, 128, GXFMT_A8R8G8B8, 1));
  ASSERT_TRUE(w.CreateTexture(u"text_w", 128, 128, GXFMT_A8R8G8B8, 1));
  a.SetFaceName(u"IPAGothic");
  b.SetFaceName(u"IPAGothic");
  int32_t ax = 0, ay = 0, bx = 0, by = 0;
  ASSERT_TRUE(a.DrawText(u"W字", 0, 0, 80, 0xFF00FF00u, &ax, &ay));
  ASSERT_TRUE(b.DrawText(u"W字", 0, 0, 64, 0xFF00FF00u, &bx, &by));
  EXPECT_EQ(ax, 32 + 64);
  EXPECT_EQ(ax, bx);
  uint8_t *pa = nullptr, *pb = nullptr;
  uint32_t pitch = 0;
  ASSERT_TRUE(a.LockRect(nullptr, &pa, &pitch, nullptr, nullptr, nullptr, true));
  ASSERT_TRUE(b.LockRect(nullptr, &pb, nullptr, nullptr, nullptr, nullptr, true));
  EXPECT_EQ(std::memcmp(pa, pb, pitch * 128), 0);
  int opaque = 0;
  for (uint32_t i = 0; i < 128 * 128; ++i) {
    uint32_t v;
    std::memcpy(&v, pa + i * 4, 4);
    if ((v >> 24) == 255) {
      ++opaque;
      EXPECT_EQ(v & 0xFFFFFF, 0x00FF00u);
    }
  }
  EXPECT_GT(opaque, 50);
  a.UnlockRect();
  b.UnlockRect();
  int32_t wx = 0, wy = 0;
  ASSERT_TRUE(w.DrawTextWrap(u"AB|CD", 4, 2, 4, 16, 40, 0xFFFFFFFFu, 1, 3, &wx, &wy, u'|'));
  EXPECT_EQ(wy, 2 + 16 + 3);
  EXPECT_EQ(wx, 4 + 2 * (1 + 8));
  ASSERT_TRUE(w.DrawTextWrap(u"ああああ", 0, 60, 0, 16, 4, 0xFFFFFFFFu, 0, 0, &wx, &wy, u'|'));
  EXPECT_EQ(wy, 60 + 16);  // the column limit starts a new line before the third
  EXPECT_EQ(wx, 32);
  // an odd limit: the count reaches it only after the full-width character,
  // which stays on the line of the four half-width ones
  ASSERT_TRUE(w.DrawTextWrap(u"AAAAあい", 0, 90, 0, 16, 5, 0xFFFFFFFFu, 0, 0, &wx, &wy, u'|'));
  EXPECT_EQ(wy, 90 + 16);
  EXPECT_EQ(wx, 16);
  ASSERT_TRUE(w.DrawTextWrap(u"AAAあ", 0, 90, 0, 16, 5, 0xFFFFFFFFu, 0, 0, &wx, &wy, u'|'));
  EXPECT_EQ(wy, 90);
  EXPECT_EQ(wx, 40);
  a.ReleaseAll();
  b.ReleaseAll();
  w.ReleaseAll();
}

TEST(Font, TextExStepsCharacterByCharacter) {
  GxTextureTextEx t;
  ASSERT_TRUE(t.CreateTexture(u"text_ex", 256, 64, GXFMT_A8R8G8B8, 1));
  t.SetText(u"AあB");
  t.SetAdvanceSource(GxTextureTextEx::ADVANCE_GDI, 20);
  std::vector<int> xs;
  t.SetCallback([&](GxTextureTextEx&, char16_t, int32_t x, int32_t) { xs.push_back(x); });
  EXPECT_EQ(t.Step(2), 2);
  EXPECT_EQ(t.Step(5), 1);
  EXPECT_EQ(t.Step(1), 0);
  EXPECT_EQ(xs, (std::vector<int>{0, 10, 30}));
  EXPECT_EQ(t.GetPosX(), 40);
  // the column limit of DrawTextWrap: with 5 columns "AAAAあ" stays on one
  // line and the next character starts the second
  t.SetText(u"AAAAあい");
  t.SetSpacing(0, 2, 5);
  xs.clear();
  std::vector<int> ys;
  t.SetCallback([&](GxTextureTextEx&, char16_t, int32_t x, int32_t y) {
    xs.push_back(x);
    ys.push_back(y);
  });
  EXPECT_EQ(t.Step(10), 6);
  EXPECT_EQ(xs, (std::vector<int>{0, 10, 20, 30, 40, 0}));
  EXPECT_EQ(ys, (std::vector<int>{0, 0, 0, 0, 0, 22}));
  t.ReleaseAll();
}

TEST(Font, GlyphMapTextIntoATexture) {
  GxGDIFontMap map;
  ASSERT_TRUE(map.Create(16));
  GxTextureText t;
  ASSERT_TRUE(t.CreateTexture(u"text_map", 64, 32, GXFMT_A8R8G8B8, 1));
  int32_t x = 0, y = 0;
  ASSERT_TRUE(t.DrawFontMapText(&map, u"漢A", 2, 4, 0xFF00FF00u, &x, &y));
  EXPECT_EQ(x, 2 + 16 + 8);
  EXPECT_EQ(y, 4);
  uint8_t* bits = nullptr;
  uint32_t pitch = 0;
  ASSERT_TRUE(t.LockRect(nullptr, &bits, &pitch, nullptr, nullptr, nullptr, true));
  int inkKanji = 0, inkLatin = 0, outside = 0;
  for (int ty = 0; ty < 32; ++ty)
    for (int tx = 0; tx < 64; ++tx) {
      uint32_t v;
      std::memcpy(&v, bits + ty * pitch + tx * 4, 4);
      if ((v >> 24) == 0) continue;
      EXPECT_EQ(v & 0xFFFFFF, 0x00FF00u);
      if (ty < 4 || ty >= 20 || tx >= 26) ++outside;
      else if (tx < 18) ++inkKanji;
      else ++inkLatin;
    }
  t.UnlockRect();
  EXPECT_GT(inkKanji, 20);
  EXPECT_GT(inkLatin, 5);
  EXPECT_EQ(outside, 0);
  // the glyphs were the map's: nothing new was rendered for a second draw
  const uint32_t glyphs = map.GetGlyphCount();
  ASSERT_TRUE(t.DrawFontMapText(&map, u"A漢", 0, 0, 0xFFFFFFFFu, nullptr, nullptr));
  EXPECT_EQ(map.GetGlyphCount(), glyphs);
  EXPECT_FALSE(t.DrawFontMapText(nullptr, u"A", 0, 0, 0xFFFFFFFFu, nullptr, nullptr));
  t.ReleaseAll();
  // stepping a text measured with the glyph map draws the map's glyphs
  GxTextureTextEx ex;
  ASSERT_TRUE(ex.CreateTexture(u"text_ex_map", 64, 32, GXFMT_A8R8G8B8, 1));
  ex.SetText(u"字字");
  ex.SetAdvanceSource(GxTextureTextEx::ADVANCE_FONTMAP, 0, nullptr, &map);
  EXPECT_EQ(ex.Step(1), 1);
  EXPECT_EQ(ex.GetPosX(), 16);
  ASSERT_TRUE(ex.LockRect(nullptr, &bits, &pitch, nullptr, nullptr, nullptr, true));
  int first = 0, second = 0;
  for (int ty = 0; ty < 16; ++ty)
    for (int tx = 0; tx < 32; ++tx) {
      uint32_t v;
      std::memcpy(&v, bits + ty * pitch + tx * 4, 4);
      if ((v >> 24) != 0) ++(tx < 16 ? first : second);
    }
  ex.UnlockRect();
  EXPECT_GT(first, 20);
  EXPECT_EQ(second, 0);  // not yet shown
  ex.ReleaseAll();
}

TEST(Font, GlyphMapCacheKeepsOneMapPerSize) {
  GxGlyphMapCache cache;
  GxGDIFontMap* a = cache.Get(23);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetSize(), 23);
  EXPECT_EQ(cache.Get(23), a);
  EXPECT_NE(cache.Get(38), a);
  EXPECT_EQ(cache.Get(0), nullptr);
  EXPECT_EQ(cache.Get(100000), nullptr);
  EXPECT_EQ(cache.GetMapCount(), 2u);
  // glyphs of a size are rendered at that size, not scaled from another
  const GxGlyphRecord small = cache.Get(11)->GetGlyph(u'漢');
  const GxGlyphRecord large = cache.Get(38)->GetGlyph(u'漢');
  EXPECT_EQ(small.height, 11);
  EXPECT_EQ(large.height, 38);
  EXPECT_GE(large.width, 38);
}

TEST(Font, GlyphOutlineSurroundsTheGlyph) {
  GxGDIFontMap map;
  ASSERT_TRUE(map.Create(32));
  Fresh();
  const GxGlyphRecord g = map.GetGlyph(u'口');
  GxGDIFontMap::DrawGlyphOutline(g, 40, 40, GxGfxVec2{1, 1}, 0xFF0000FFu, 2);
  GxGDIFontMap::DrawGlyph(g, 40, 40, GxGfxVec2{1, 1}, 0xFFFFFFFFu, 2);
  Picture p = Read();
  int white = 0, blue = 0;
  for (int y = 30; y < 84; ++y)
    for (int x = 30; x < 84; ++x) {
      const uint32_t v = p.at(x, y) & 0xFFFFFF;
      if (v == 0xFFFFFF) ++white;
      if ((v & 0xFF) > 0x80 && ((v >> 16) & 0xFF) < 0x40) ++blue;
    }
  EXPECT_GT(white, 50);
  EXPECT_GT(blue, 50);  // the outline shows around the strokes
  // the outer edge of the square's left stroke is blue one pixel out
  int row = 56, left = -1;
  for (int x = 30; x < 84 && left < 0; ++x)
    if ((p.at(x, row) & 0xFFFFFF) != 0) left = x;
  ASSERT_GE(left, 0);
  EXPECT_GT(p.at(left, row) & 0xFF, 0x80u);
  EXPECT_LT((p.at(left, row) >> 16) & 0xFF, 0x40u);
}

// Kana, kanji, Latin capitals and a character from a fallback face stand on
// one baseline; descenders go below it.
TEST(Font, MixedScriptsShareOneBaseline) {
  GxGDIFontMap map;
  ASSERT_TRUE(map.Create(32));
  Fresh();
  const GxString text = u"AHxあ漢\u05D0g";
  GxDraw2D::DrawGlyphText(&map, text, 20, 100, GxGfxVec2{1, 1}, 0xFFFFFFFFu, 0, 2);
  Picture p = Read();
  std::vector<int> bottoms;
  int x = 20;
  for (char16_t c : text) {
    const int adv = GxIsHalfWidthChar(c) ? 16 : 32;
    int bottom = -1;
    for (int y = 100; y < 132; ++y)
      if (Ink(p, x, y, x + adv, y + 1) > 0) bottom = y;
    bottoms.push_back(bottom);
    x += adv;
  }
  const int base = bottoms[0];
  ASSERT_GT(base, 110);
  EXPECT_NEAR(bottoms[1], base, 1);  // H
  EXPECT_NEAR(bottoms[2], base, 1);  // x
  // kana and kanji fill the ideographic em box, whose bottom lies a little
  // below the Latin baseline
  EXPECT_GE(bottoms[3], base - 1);  // あ
  EXPECT_LE(bottoms[3], base + 6);
  EXPECT_GE(bottoms[4], base);  // 漢
  EXPECT_LE(bottoms[4], base + 6);
  EXPECT_NEAR(bottoms[5], base, 2);  // alef, from another face
  EXPECT_GT(bottoms[6], base + 4);   // g descends
}
