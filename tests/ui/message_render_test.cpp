// Laid-out text on the real device (SDL offscreen, llvmpipe): rubies,
// colours, sizes, kinsoku at line ends, edge and shadow, a message that
// fills its region, the read colour, the bitmap message font, the wait
// mark, the text window, the text log and the text panel. Each picture is
// compared with a golden one and checked for ink where each glyph and ruby
// must be, so a dropped ruby or a missing glyph fails.
#include <gtest/gtest.h>

#include <vector>

#include "gfx_test_env.h"
#include "graphics/draw2d.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "test_support.h"
#include "ui/message_render.h"
#include "ui/text_log.h"
#include "ui/text_panel.h"

using namespace gfx_test;

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

struct Fonts {
  Fonts() { fonts.m_pCache = &cache; }
  GxGlyphMapCache cache;
  GxTextFonts fonts;
};

GxTextSettings Instant() {
  GxTextSettings s;
  s.m_TextWaitTime = 0;
  return s;
}

// The letter's glyph cell on screen.
struct Cell {
  int x0, y0, x1, y1;
};
Cell LetterCell(const GxTextLayout& m, const GxMessageLetter& l, float ox, float oy, int rubyMargin) {
  const int x = static_cast<int>(ox) + m.GetTextRegionLeft() + static_cast<int>(l.m_OffsetPos.x);
  const int y = static_cast<int>(oy) + m.GetTextRegionTop() + static_cast<int>(l.m_OffsetPos.y) + rubyMargin;
  return {x, y, x + GxTextAdvance(m.GetTextFontSize(), l.m_Char), y + m.GetTextFontSize()};
}

// Every letter that is not a space has ink in its cell.
void ExpectInkInEveryCell(const Picture& p, const GxTextLayout& m, float ox, float oy, int rubyMargin,
                          uint32_t background = kBlack) {
  for (const GxMessageLetter& l : m.GetLetters()) {
    if (l.m_Char == u' ' || l.m_Char == 0x3000) continue;
    const Cell c = LetterCell(m, l, ox, oy, rubyMargin);
    EXPECT_GT(Ink(p, c.x0, c.y0, c.x1, c.y1, background), 4)
        << "no ink for " << GxUtf16ToUtf8(GxString(1, l.m_Char)) << " at " << c.x0 << "," << c.y0;
  }
}

// Pixels in a box whose colour is near the given one.
int Near(const Picture& p, int x0, int y0, int x1, int y1, uint32_t rgb, int tolerance = 48) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min<int>(p.h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min<int>(p.w, x1); ++x) {
      const uint32_t v = p.at(x, y);
      bool ok = true;
      for (int s = 0; s < 24; s += 8)
        ok = ok && std::abs(static_cast<int>((v >> s) & 0xFF) - static_cast<int>((rgb >> s) & 0xFF)) <= tolerance;
      n += ok;
    }
  return n;
}

}  // namespace

TEST(MessageRender, RubyColourAndSize) {
  Fonts f;
  const GxTextSettings settings = Instant();
  GxMessageLayout m(&settings);
  m.SetTextRegion(10, 6, 560, 120);
  m.SetMessage(u"≪吾輩／わがはい≫は%a(0xFF4040)猫%aである。%r名は≪東京／とうきょう≫のAbc。", false, false, false, false);
  m.Update(16667);
  ASSERT_EQ(m.GetRemaining(), 0);
  Fresh();
  GxTextDrawParams params;
  params.x = 20;
  params.y = 10;
  GxDrawMessageLayout(m, f.fonts, params);
  // the same text at another size (font index 5) below
  GxMessageLayout big(&settings);
  big.SetTextFont(5);
  big.SetTextRegion(10, 0, 560, 120);
  big.SetMessage(u"大きな≪字／じ≫", false, false, false, false);
  big.Update(16667);
  GxTextDrawParams bigParams = params;
  bigParams.y = 90;
  GxDrawMessageLayout(big, f.fonts, bigParams);
  Picture p = Read();
  ExpectInkInEveryCell(p, m, params.x, params.y, m.GetRubyMarginHeight());
  ExpectInkInEveryCell(p, big, bigParams.x, bigParams.y, big.GetRubyMarginHeight());
  // the ruby band above each base word has ink, centred over it
  for (const GxTextLayout* layout : {static_cast<const GxTextLayout*>(&m), static_cast<const GxTextLayout*>(&big)}) {
    const float oy = layout == &m ? params.y : bigParams.y;
    for (const GxMessageRuby& r : layout->GetRubies()) {
      const int x0 = static_cast<int>(params.x) + layout->GetTextRegionLeft() + r.m_BaseX;
      const int baseW = r.m_RubyUnderCharWidth + layout->GetLetterMargin() * (r.m_BaseLetters - 1);
      const int y0 = static_cast<int>(oy) + layout->GetTextRegionTop() + static_cast<int>(r.m_OffsetPos.y);
      const int y1 = y0 + layout->GetRubyFontSize();
      EXPECT_GT(Ink(p, x0, y0, x0 + baseW, y1), 10) << GxUtf16ToUtf8(r.m_Text);
      // as much ink left of the base's centre as right of it, roughly
      const int left = Ink(p, x0 - 20, y0, x0 + baseW / 2, y1), right = Ink(p, x0 + baseW / 2, y0, x0 + baseW + 20, y1);
      EXPECT_GT(left, right / 2) << GxUtf16ToUtf8(r.m_Text);
      EXPECT_GT(right, left / 2) << GxUtf16ToUtf8(r.m_Text);
    }
  }
  // 猫 is red, its neighbours are not
  const Cell cat = LetterCell(m, m.GetLetters()[3], params.x, params.y, m.GetRubyMarginHeight());
  const Cell ha = LetterCell(m, m.GetLetters()[2], params.x, params.y, m.GetRubyMarginHeight());
  EXPECT_GT(Near(p, cat.x0, cat.y0, cat.x1, cat.y1, 0xFF4040), 10);
  EXPECT_EQ(Near(p, ha.x0, ha.y0, ha.x1, ha.y1, 0xFF4040), 0);
  // glyphs of index 5 are rendered at 38 pixels, not scaled up
  const Cell ookii = LetterCell(big, big.GetLetters()[0], bigParams.x, bigParams.y, big.GetRubyMarginHeight());
  EXPECT_GT(Ink(p, ookii.x0, ookii.y0 + 28, ookii.x1, ookii.y1), 4);
  EXPECT_EQ(f.cache.Get(38)->GetSize(), 38);
  ExpectLikeGolden(p, 20, 10, 600, 140, TESS_UI_GOLDEN, "message_ruby_colour_size.png");
}

TEST(MessageRender, KinsokuAtLineEnds) {
  Fonts f;
  const GxTextSettings settings = Instant();
  GxMessageLayout m(&settings);
  // 300 wide: eleven letters of 27 a line
  m.SetTextRegion(0, 0, 300, 200);
  m.SetMessage(GxString(11, u'あ') + u"。" + GxString(10, u'い') + u"「う」", false, false, false, false);
  m.Update(16667);
  const auto& ls = m.GetLetters();
  ASSERT_EQ(ls.size(), 25u);
  // the closing mark is pulled back onto the full line, hanging past 297
  EXPECT_EQ(ls[11].m_Char, u'。');
  EXPECT_EQ(ls[11].m_OffsetPos.x, 297);
  EXPECT_EQ(ls[11].m_OffsetPos.y, 0);
  // the opening mark is pushed down to start the third line
  EXPECT_EQ(ls[22].m_Char, u'「');
  EXPECT_EQ(ls[22].m_OffsetPos.x, 0);
  EXPECT_EQ(ls[22].m_OffsetPos.y, 70);
  Fresh();
  GxTextDrawParams params;
  params.x = 10;
  params.y = 10;
  GxDrawMessageLayout(m, f.fonts, params);
  Picture p = Read();
  ExpectInkInEveryCell(p, m, params.x, params.y, m.GetRubyMarginHeight());
  // nothing after the ten letters of the second line
  const int line2 = 10 + 35 + 11;
  EXPECT_EQ(Ink(p, 10 + 270 + 6, line2, 10 + 330, line2 + 23), 0);
  ExpectLikeGolden(p, 10, 10, 340, 110, TESS_UI_GOLDEN, "message_kinsoku.png");
}

TEST(MessageRender, EdgeAndShadow) {
  Fonts f;
  GxTextSettings settings = Instant();
  settings.m_MeswinEdgeColor = 0xFF2040FFu;
  settings.m_MeswinShadowColor = 0xFF00C000u;
  GxMessageLayout m(&settings);
  m.SetTextFont(5);
  m.SetMessage(u"縁と影Ag", false, false, false, false);
  m.Update(16667);
  const uint32_t grey = 0xFF606060u;
  Fresh(grey);
  GxTextDrawParams params;
  params.x = 10;
  params.y = 10;
  GxDrawMessageLayout(m, f.fonts, params);
  Picture p = Read();
  ExpectInkInEveryCell(p, m, params.x, params.y, m.GetRubyMarginHeight(), grey);
  const Cell all{10, 10 + 11, 10 + 5 * 42, 10 + 11 + 44};
  EXPECT_GT(Near(p, all.x0, all.y0, all.x1, all.y1, 0xFFFFFF, 16), 100);   // the glyphs
  EXPECT_GT(Near(p, all.x0, all.y0, all.x1, all.y1, 0x2040FF, 40), 100);   // their edge
  EXPECT_GT(Near(p, all.x0, all.y0, all.x1, all.y1, 0x00C000, 40), 40);    // the shadow, 3 pixels down right
  // without the shadow no green remains; without the edge colour the shadow
  // moves 2 pixels and no blue remains
  m.SetUseShadow(false);
  Fresh(grey);
  GxDrawMessageLayout(m, f.fonts, params);
  Picture noShadow = Read();
  EXPECT_EQ(Near(noShadow, all.x0, all.y0, all.x1, all.y1, 0x00C000, 40), 0);
  ExpectLikeGolden(p, 10, 10, 260, 64, TESS_UI_GOLDEN, "message_edge_shadow.png");
  // a fading window fades its edge and shadow too
  m.SetUseShadow(true);
  params.alpha = 0;
  Fresh(grey);
  GxDrawMessageLayout(m, f.fonts, params);
  EXPECT_EQ(Ink(Read(), 0, 0, 300, 100, grey), 0);
}

TEST(MessageRender, LongMessageFillsTheRegion) {
  Fonts f;
  const GxTextSettings settings = Instant();
  GxMessageLayout m(&settings);
  m.SetTextRegion(16, 12, 700, 150);
  GxString text;
  const GxString sentence = u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。Tessaloom, 1.0!";
  while (text.size() < 96) text += sentence;
  text.resize(96);
  m.SetMessage(text, true, false, false, false);
  m.Update(16667);
  ASSERT_TRUE(m.IsClickWaiting());
  int lines = 0;
  for (const auto& l : m.GetLetters()) lines = std::max(lines, static_cast<int>(l.m_OffsetPos.y) / 35 + 1);
  EXPECT_EQ(lines, 4);
  struct Icon : GxWaitIconDrawer {
    void DrawWaitIcon(float x, float y, float cell, int32_t alpha, int64_t waited) override {
      calls++;
      at = {x, y};
      const GxColor c[5] = {0xFFFFD000u, 0xFFFFD000u, 0xFFFFD000u, 0xFFFFD000u, 0xFFFFD000u};
      const GxColor s[5] = {};
      GxDraw2D::DrawColorRect(GxGfxFRect{x + 4, y + cell / 2 - 4, x + 12, y + cell / 2 + 4}, c, s, 2);
    }
    int calls = 0;
    GxGfxVec2 at;
  } icon;
  Fresh();
  GxTextDrawParams params;
  params.x = 0;
  params.y = 0;
  GxDrawMessageLayout(m, f.fonts, params, &icon);
  Picture p = Read();
  ExpectInkInEveryCell(p, m, 0, 0, m.GetRubyMarginHeight());
  // the wait mark sits right after the last letter
  ASSERT_EQ(icon.calls, 1);
  const GxMessageLetter& last = m.GetLetters().back();
  EXPECT_EQ(icon.at.x, 16 + last.m_OffsetPos.x + GxTextAdvance(23, last.m_Char) + 4);
  EXPECT_EQ(icon.at.y, 12 + last.m_OffsetPos.y + 11);
  EXPECT_GT(Near(p, static_cast<int>(icon.at.x), static_cast<int>(icon.at.y), static_cast<int>(icon.at.x) + 16,
                 static_cast<int>(icon.at.y) + 23, 0xFFD000, 8),
            30);
  ExpectLikeGolden(p, 0, 0, 740, 160, TESS_UI_GOLDEN, "message_full_region.png");
}

TEST(MessageRender, ReadTextInTheSecondColour) {
  Fonts f;
  GxTextSettings settings = Instant();
  GxMessageLayout m(&settings);
  m.SetMessage(u"既読%a(0xFF4040)赤", true, true, false, false);
  ASSERT_EQ(m.GetShownCount(), 3);
  Fresh();
  GxTextDrawParams params;
  GxDrawMessageLayout(m, f.fonts, params);
  Picture p = Read();
  EXPECT_GT(Near(p, 0, 11, 54, 34, 0xAAEEFF, 16), 20);  // MESWIN_TEXT_COLOR1
  EXPECT_EQ(Near(p, 0, 11, 54, 34, 0xFFFFFF, 8), 0);
  EXPECT_GT(Near(p, 54, 11, 80, 34, 0xFF4040, 16), 10);  // a colour sequence wins
  settings.m_ChangeColorReadedText = false;
  Fresh();
  GxDrawMessageLayout(m, f.fonts, params);
  EXPECT_GT(Near(Read(), 0, 11, 54, 34, 0xFFFFFF, 8), 20);
  // hidden text draws nothing
  m.HideText();
  Fresh();
  GxDrawMessageLayout(m, f.fonts, params);
  EXPECT_EQ(Ink(Read(), 0, 0, 200, 60), 0);
}

TEST(MessageRender, BitmapMessageFontCentresItsGlyphs) {
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd(dir.path());
  // a 10 x 16 grid of solid cells for "A" to "Z"
  std::vector<uint32_t> px(260 * 16, 0xFFFFFFFFu);
  ASSERT_TRUE(PngWriteFile(GxUtf8ToUtf16((dir.path() / "mesfont.png").string()), 260, 16, px.data()));
  GxFontData font;
  ASSERT_TRUE(font.CreateFromGrid(u"MESFONT", u"mesfont.png", 'A', 'Z', 10, 16, 26));
  Fonts f;
  f.fonts.m_pMessageFont = &font;
  GxTextSettings settings = Instant();
  settings.m_MeswinEdgeColor = 0;  // no edge: the shadow moves 2 pixels
  GxMessageLayout m(&settings);
  m.SetMessage(u"AB?", false, false, false, false);
  m.Update(16667);
  Fresh();
  GxTextDrawParams params;
  params.x = 100;
  params.y = 50;
  GxDrawMessageLayout(m, f.fonts, params);
  Picture p = Read();
  // "A" in a cell of 11 + 4: x = trunc(0 + (11.5 - 10) / 2) = 0; "B" at 15
  EXPECT_EQ(p.at(100, 61) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(p.at(109, 61) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(p.at(115, 61) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(Ink(p, 130, 50, 160, 90), 0);  // "?" has no glyph in the font
}

TEST(MessageRender, TextWindowLogAndPanel) {
  Fonts f;
  GxTextWindowLayout t;
  t.SetTextRegion(0, 0, 300, 100);
  t.SetMessage(u"≪文章／ぶんしょう≫の窓%r二行目", false, false);
  Fresh();
  GxTextDrawParams params;
  params.x = 10;
  params.y = 10;
  GxDrawTextWindowLayout(t, f.fonts, params);
  Picture p = Read();
  ExpectInkInEveryCell(p, t, params.x, params.y, t.GetRubyMarginHeight());
  EXPECT_GT(Ink(p, 10, 10, 60, 21), 10);  // the ruby line
  t.HideRubyLine();
  Fresh();
  GxDrawTextWindowLayout(t, f.fonts, params);
  p = Read();
  EXPECT_EQ(Ink(p, 10, 0, 80, 10), 0);
  EXPECT_GT(Ink(p, 10, 10, 33, 33), 10);  // letters at the top of the region

  GxTextLog log;
  for (int i = 0; i < 20; ++i) log.AddLine(GxFormat(u"行%d", i), u"", 0);
  Fresh();
  GxDrawTextLog(log, f.fonts, nullptr, GxGfxRect{400, 10, 600, 400}, 255);
  p = Read();
  // lines 4 to 19, 15 pixels apart
  for (int row = 0; row < 16; ++row) EXPECT_GT(Ink(p, 400, 10 + row * 15, 450, 25 + row * 15), 4) << row;
  EXPECT_EQ(Ink(p, 400, 10 + 16 * 15, 600, 400), 0);

  GxTextPanelText panel;
  panel.SetAutoAlign(2);
  Fresh();
  const GxGfxRect used = GxDrawTextPanel(panel, u"上|下", f.fonts, GxGfxRect{100, 100, 300, 200}, 255);
  EXPECT_EQ(used.top, 100 + (100 - 46) / 2);
  EXPECT_EQ(used.bottom, used.top + 46);
  EXPECT_EQ(used.left, 100 + (200 - 23) / 2);
  p = Read();
  EXPECT_GT(Ink(p, used.left, used.top, used.left + 23, used.top + 23), 10);
  EXPECT_GT(Ink(p, used.left, used.top + 23, used.left + 23, used.top + 46), 10);
}
