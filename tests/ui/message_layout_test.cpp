// The message layout: every control sequence (well-formed and malformed),
// ruby groups, the line-breaking rules, timing frame by frame, clicks, and
// the saved state of a half-revealed message.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "content/content.h"
#include "ui/message_layout.h"
#include "ui/text_rules.h"

namespace {

// Default sizes: text 23, ruby 11, letter margin 4, so a full-width letter
// advances 27, a half-width one 15, and a line 23 + 11 + 1 = 35.
constexpr int kFull = 27, kHalf = 15, kLine = 35;
// Colour every letter has while no %a sequence is in force; L takes it as its default.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// One expected letter: its code unit, its offset inside the text region, its colour, and whether a
// colour sequence set that colour (m_ChangeColorFlag).
struct L {
  char16_t c;
  int x, y;
  uint32_t color = kWhite;
  bool changed = false;
};
// One expected ruby: its text, the width of its letters at ruby size (かんじ = 3 × 11 = 33), the
// width of its base letters at text size without margin (漢字 = 2 × 23 = 46), and its offset.
struct R {
  GxString text;
  int rubyWidth, baseWidth, x, y;
};

// Failure messages print UTF-8, so strings are converted before they are compared.
std::string Utf8(GxStringView s) { return GxUtf16ToUtf8(s); }

// ASSERT on the count returns from this helper before the loop could index past the shorter list.
// Each mismatch is traced with the case name and letter index, and every letter must lie at depth
// z = 0.
void ExpectLetters(const GxTextLayout& m, const std::vector<L>& want, const std::string& what) {
  const auto& got = m.GetLetters();
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(what + " letter " + std::to_string(i));
    EXPECT_EQ(got[i].m_Char, want[i].c);
    EXPECT_EQ(got[i].m_OffsetPos.x, want[i].x);
    EXPECT_EQ(got[i].m_OffsetPos.y, want[i].y);
    EXPECT_EQ(got[i].m_OffsetPos.z, 0.0f);
    EXPECT_EQ(got[i].m_Color, want[i].color);
    EXPECT_EQ(got[i].m_ChangeColorFlag, want[i].changed);
  }
}

// Same check for rubies; texts are compared as UTF-8 so a failure shows readable text.
void ExpectRubies(const GxTextLayout& m, const std::vector<R>& want, const std::string& what) {
  const auto& got = m.GetRubies();
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(what + " ruby " + std::to_string(i));
    EXPECT_EQ(Utf8(got[i].m_Text), Utf8(want[i].text));
    EXPECT_EQ(got[i].m_RubyCharWidth, want[i].rubyWidth);
    EXPECT_EQ(got[i].m_RubyUnderCharWidth, want[i].baseWidth);
    EXPECT_EQ(got[i].m_OffsetPos.x, want[i].x);
    EXPECT_EQ(got[i].m_OffsetPos.y, want[i].y);
  }
}

// A row of n letters c from x = 0.
std::vector<L> Row(char16_t c, int n, int y = 0, int step = kFull) {
  // With the default step, Row(u'あ', 3) gives x = 0, 27 and 54 on line y.
  std::vector<L> v;
  for (int i = 0; i < n; ++i) v.push_back({c, i * step, y});
  return v;
}
// The left list is taken by value and appended to, so Row(...) + {...} builds a new expected list
// without touching either operand.
std::vector<L> operator+(std::vector<L> a, const std::vector<L>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// With no time per letter, ProcessOne and Update stop only at click waits, %w waits and the end of
// the text, so the cases do not depend on frame length.
GxTextSettings NoLetterTime() {
  GxTextSettings s;
  s.m_TextWaitTime = 0;
  return s;
}

}  // namespace

// Every control sequence, run up to the first stop with no time per letter.
TEST(MessageLayout, ControlSequences) {
  // wait is the expected GetWaitTimeLeft in milliseconds after the first stop; clickWaiting says
  // whether that stop is a %c.
  struct Case {
    const char* name;
    GxString text;
    std::vector<L> letters;
    std::vector<R> rubies = {};
    int wait = 0;
    bool clickWaiting = false;
  };
  // %a forces the alpha byte to FF, so 0xFF0000 becomes this value; a case below expects the same
  // for 0x200000FF.
  const uint32_t red = 0xFFFF0000u;
  // Widths follow kFull and kHalf: in the first case A starts at 27, 漢 at 27 + 15 = 42 and b at 2
  // × 27 + 15 = 69. A %w number is parsed unsigned and then reported as a signed wait, so -20
  // stays -20 and a saturated 0xFFFFFFFF shows as -1. A bare %w takes the 480 ms long wait. In the
  // base %r≪, the half-width % and r measure 11 each and the full-width ≪ measures 23, which gives
  // the base width 45.
  const std::vector<Case> cases = {
      {"plain letters, full and half width", u"あA漢b", {{u'あ', 0, 0}, {u'A', kFull, 0}, {u'漢', kFull + kHalf, 0},
                                                          {u'b', 2 * kFull + kHalf, 0}}},
      {"%r starts a line", u"あ%rい", {{u'あ', 0, 0}, {u'い', 0, kLine}}},
      {"%r twice", u"%r%rA", {{u'A', 0, 2 * kLine}}},
      {"%p clears the page", u"あい%pう", {{u'う', 0, 0}}},
      {"%c stops at a click wait", u"あ%cい", {{u'あ', 0, 0}}, {}, 0, true},
      {"%w with a number", u"%w(500)あ", {{u'あ', 0, 0}}, {}, 500},
      {"%w alone waits the long wait", u"%wあ", {{u'あ', 0, 0}}, {}, 480},
      {"%w with empty parentheses waits nothing", u"%w()あ", {{u'あ', 0, 0}}},
      {"%w with hexadecimal", u"%w(0x10)あ", {{u'あ', 0, 0}}, {}, 16},
      {"%w without the closing parenthesis", u"%w(500あ", {{u'あ', 0, 0}}, {}, 500},
      {"%w with letters instead of a number", u"%w(ab)", {{u'a', 0, 0}, {u'b', kHalf, 0}, {u')', 2 * kHalf, 0}}},
      {"%w with a negative number", u"%w(-20)あ", {{u'あ', 0, 0}}, {}, -20},
      {"%w beyond 32 bits saturates", u"%w(99999999999)あ", {{u'あ', 0, 0}}, {}, -1},
      {"%a sets an opaque colour", u"%a(0xFF0000)あ%aい", {{u'あ', 0, 0, red, true}, {u'い', kFull, 0}}},
      {"%a with alpha given is still opaque", u"%a(0x200000FF)あ", {{u'あ', 0, 0, 0xFF0000FFu, true}}},
      {"%a with decimal and octal", u"%a(255)あ%a(010)い",
       {{u'あ', 0, 0, 0xFF0000FFu, true}, {u'い', kFull, 0, 0xFF000008u, true}}},
      {"%a with empty parentheses keeps the colour", u"%a(0xFF0000)%a()あ", {{u'あ', 0, 0, red, true}}},
      {"%a with letters shows them", u"%a(zz)あ", {{u'z', 0, 0}, {u'z', kHalf, 0}, {u')', 2 * kHalf, 0},
                                                    {u'あ', 3 * kHalf, 0}}},
      {"%a at the very end", u"あ%a(0xFF0000)", {{u'あ', 0, 0}}},
      {"%% shows one %", u"%%あ", {{u'%', 0, 0}, {u'あ', kHalf, 0}}},
      {"% before another letter shows the letter", u"%xあ", {{u'x', 0, 0}, {u'あ', kHalf, 0}}},
      {"% at the very end is dropped", u"あ%", {{u'あ', 0, 0}}},
      {"a zero code unit ends the text", GxString(u"あ\0い", 3), {{u'あ', 0, 0}}},
      {"ruby group", u"≪漢字／かんじ≫です",
       {{u'漢', 0, 0}, {u'字', kFull, 0}, {u'で', 2 * kFull, 0}, {u'す', 3 * kFull, 0}},
       {{u"かんじ", 33, 46, 0, 0}}},
      {"ruby after a letter", u"あ≪漢／かん≫", {{u'あ', 0, 0}, {u'漢', kFull, 0}}, {{u"かん", 22, 23, kFull - 11, 0}}},
      {"ruby on the second line", u"%r≪A／x≫", {{u'A', 0, kLine}}, {{u"x", 5, 11, 0, kLine}}},
      {"ruby opener without separator shows the base", u"≪漢字", {{u'漢', 0, 0}, {u'字', kFull, 0}}},
      {"ruby without separator shows the closer", u"≪漢≫", {{u'漢', 0, 0}, {u'≫', kFull, 0}}},
      {"ruby without closer takes the rest as ruby", u"≪漢／かん", {{u'漢', 0, 0}}, {{u"かん", 22, 23, 0, 0}}},
      {"ruby over no base shows no letters", u"≪／かん≫あ", {{u'あ', 0, 0}}, {{u"かん", 22, 0, 0, 0}}},
      {"no sequence inside the base", u"≪%r≪／x≫", {{u'%', 0, 0}, {u'r', kHalf, 0}, {u'≪', 2 * kHalf, 0}},
       {{u"x", 5, 11 + 11 + 23, 0, 0}}},
      {"sequences right after a ruby", u"≪漢／かん≫%rい", {{u'漢', 0, 0}, {u'い', 0, kLine}}, {{u"かん", 22, 23, 0, 0}}},
      {"two rubies", u"≪A／x≫≪B／yy≫", {{u'A', 0, 0}, {u'B', kHalf, 0}},
       {{u"x", 5, 11, 0, 0}, {u"yy", 10, 11, kHalf - 11, 0}}},
      {"colour over a ruby base", u"%a(0xFF0000)≪漢／かん≫",
       {{u'漢', 0, 0, red, true}}, {{u"かん", 22, 23, 0, 0}}},
  };
  // One shared settings object; each case builds a fresh layout, so no colour, cursor or ruby
  // state carries over.
  const GxTextSettings settings = NoLetterTime();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GxMessageLayout m(&settings);
    m.SetMessage(c.text, false, false, false, false);
    // ProcessOne returns true at the first stop; the 100-step bound turns a layout that never
    // stops into a failure instead of a hang.
    for (int steps = 0; !m.ProcessOne(); ++steps) ASSERT_LT(steps, 100);
    ExpectLetters(m, c.letters, c.name);
    ExpectRubies(m, c.rubies, c.name);
    EXPECT_EQ(m.GetWaitTimeLeft(), c.wait);
    EXPECT_EQ(m.IsClickWaiting(), c.clickWaiting);
    // After any stop, ruby mode must be closed again, even in the cases with an unfinished ruby
    // group.
    EXPECT_FALSE(m.IsRubyMode());
    // A %c stop leaves the text after it unread, so only the other cases must have consumed
    // everything.
    if (!c.clickWaiting) {
      EXPECT_EQ(m.GetRemaining(), 0);
    }
  }
}

TEST(MessageLayout, ProcessOnePlacesOneLetterAStep) {
  const GxTextSettings settings = NoLetterTime();
  GxMessageLayout m(&settings);
  // Steps: %a together with あ, then %r, then い, then %c. A colour sequence shares its step with
  // the letter after it, while %r costs a step that places nothing.
  m.SetMessage(u"%a(0x00FF00)あ%rい%c", false, false, false, false);
  EXPECT_FALSE(m.ProcessOne());  // the colour change and あ in one step
  EXPECT_EQ(m.GetShownCount(), 1);
  EXPECT_FALSE(m.ProcessOne());  // %r places nothing
  EXPECT_EQ(m.GetShownCount(), 1);
  EXPECT_EQ(m.GetCursorY(), kLine);
  EXPECT_FALSE(m.ProcessOne());
  EXPECT_TRUE(m.ProcessOne());  // the click wait
  EXPECT_TRUE(m.IsClickWaiting());
  EXPECT_EQ(m.GetRemaining(), 0);
  EXPECT_TRUE(m.ProcessOne());  // past the end: still a stop
}

// The automatic click wait is entered wherever the text ends, also behind
// a control sequence.
TEST(MessageLayout, EndOfTextAlwaysEndsInTheClickWait) {
  const GxTextSettings settings = NoLetterTime();
  // Each text ends differently: a letter, %r, %p, %w, %a, a closed ruby group, a lone ruby opener,
  // and a lone %. The second SetMessage argument turns the automatic click wait on.
  for (const GxString text : {u"あ", u"あ%r", u"あ%p", u"あ%w(0)", u"あ%a(1)", u"≪漢／かん≫", u"あ≪", u"あ%"}) {
    SCOPED_TRACE(Utf8(text));
    GxMessageLayout m(&settings);
    m.SetMessage(text, true, false, false, false);
    // 16 ms is enough because no letter costs time; Update returns true once it has stopped at the
    // click wait.
    EXPECT_TRUE(m.Update(16000));
    EXPECT_TRUE(m.IsClickWaiting());
    // Advance from that wait returns true, meaning the message is finished.
    EXPECT_TRUE(m.Advance());
  }
}

TEST(MessageLayout, LineBreakingRules) {
  struct Case {
    const char* name;
    GxString text;
    bool ignoreKinsoku, noAutoNewline;
    std::vector<L> letters;
  };
  // 29 × 27 = 783 fits in the width of 800; a thirtieth full-width letter would end at 810, so it
  // starts the next line unless a kinsoku rule keeps or moves it.
  const GxString full29(29, u'あ');
  // In the last case the automatic break after the 29th letter and the %r each start a line, so 。
  // lands at 2 × 35 = 70. Half-width letters fit 52 × 15 = 780 to a line.
  const std::vector<Case> cases = {
      {"29 full-width letters fill a line of 800", full29 + u"い", false, false,
       Row(u'あ', 29) + std::vector<L>{{u'い', 0, kLine}}},
      {"a closing mark hangs at the line end", full29 + u"。い", false, false,
       Row(u'あ', 29) + std::vector<L>{{u'。', 29 * kFull, 0}, {u'い', 0, kLine}}},
      {"two closing marks: the second goes down", full29 + u"」。", false, false,
       Row(u'あ', 29) + std::vector<L>{{u'」', 29 * kFull, 0}, {u'。', 0, kLine}}},
      {"ignoring kinsoku the closing mark goes down", full29 + u"。", true, false,
       Row(u'あ', 29) + std::vector<L>{{u'。', 0, kLine}}},
      {"an opening mark is pushed to the next line", GxString(28, u'あ') + u"「い", false, false,
       Row(u'あ', 28) + std::vector<L>{{u'「', 0, kLine}, {u'い', kFull, kLine}}},
      {"an opening mark one letter earlier stays", GxString(27, u'あ') + u"「いう", false, false,
       Row(u'あ', 27) + std::vector<L>{{u'「', 27 * kFull, 0}, {u'い', 28 * kFull, 0}, {u'う', 0, kLine}}},
      {"ignoring kinsoku the opening mark stays", GxString(28, u'あ') + u"「", true, false,
       Row(u'あ', 28) + std::vector<L>{{u'「', 28 * kFull, 0}}},
      {"no automatic newline at all", GxString(31, u'あ'), false, true, Row(u'あ', 31)},
      {"no automatic newline keeps %r", u"あ%rい", false, true, {{u'あ', 0, 0}, {u'い', 0, kLine}}},
      {"half-width letters: 52 on a line", GxString(53, u'a'), false, false,
       Row(u'a', 52, 0, kHalf) + std::vector<L>{{u'a', 0, kLine}}},
      {"a control sequence is not a closing mark", full29 + u"%r。", false, false,
       Row(u'あ', 29) + std::vector<L>{{u'。', 0, 2 * kLine}}},
  };
  const GxTextSettings settings = NoLetterTime();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GxMessageLayout m(&settings);
    // The fourth and fifth SetMessage arguments are each case's kinsoku and automatic-newline
    // switches.
    m.SetMessage(c.text, false, false, c.ignoreKinsoku, c.noAutoNewline);
    // ShowAll lays out the whole text at once; these texts hold no click wait or timed wait, so
    // the result is the final layout.
    m.ShowAll(true, false);
    ExpectLetters(m, c.letters, c.name);
  }
}

TEST(MessageLayout, RegionFontsAndMargins) {
  const GxTextSettings settings = NoLetterTime();
  GxMessageLayout m(&settings);
  // The comment below reads the third value as the width of 100. Letter offsets stay relative to
  // the region, so あ is still at 0, 0.
  m.SetTextRegion(10, 20, 100, 50);
  m.SetTextFont(5);  // 38
  // With no letter margin, a letter advances exactly the font size, 38.
  m.SetLetterMargin(0);
  EXPECT_EQ(m.GetTextFontSize(), 38);
  // the line advance and ruby margin stay those of construction
  EXPECT_EQ(m.GetTextTotalHeight(), kLine);
  EXPECT_EQ(m.GetRubyMarginHeight(), 11);
  m.SetMessage(u"あいう", false, false, false, false);
  m.ShowAll(true, false);
  // 76 + 38 >= 100 after the second letter breaks the line
  ExpectLetters(m, {{u'あ', 0, 0}, {u'い', 38, 0}, {u'う', 0, kLine}}, "size 38 in 100");
  // Font indexes map to sizes: ruby index 1 gives 15, and text index 5 gives 38.
  m.SetRubyFont(1);
  EXPECT_EQ(m.GetRubyFontSize(), 15);
  m.SetTextFont(9);  // no such index: the size of index 0
  EXPECT_EQ(m.GetTextFontSize(), 11);
}

TEST(MessageLayout, RevealsLetterByLetterAtTheTextSpeed) {
  GxTextSettings settings;  // 60 ms a letter
  GxMessageLayout m(&settings);
  m.SetMessage(u"あいうえお", true, false, false, false);
  // 16 ms frames: a letter whenever the wait has run out
  const std::vector<int> shown = {1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 5};
  // Whole milliseconds: frame 1 places あ and leaves 60 − 16 = 44, and frames 2 and 3 leave 28 and
  // 12. Frame 4 overshoots to −4 and places い with 56 left. The overshoot carries on, so the gaps
  // are 3, 4, 4 and 4 frames. Frame 15 reaches exactly 0, which also places a letter and reaches
  // the click wait.
  for (size_t f = 0; f < shown.size(); ++f) {
    const bool stop = m.Update(16667);
    EXPECT_EQ(m.GetShownCount(), shown[f]) << "frame " << f + 1;
    // Update returns true only on the frame that reaches the stop.
    EXPECT_EQ(stop, f + 1 == shown.size()) << "frame " << f + 1;
  }
  EXPECT_TRUE(m.IsClickWaiting());
  // While a click wait holds, time passes without placing anything.
  m.Update(100000);
  EXPECT_EQ(m.GetShownCount(), 5);
  EXPECT_TRUE(m.Advance());
  // a long frame places several letters
  m.SetMessage(u"あいうえお", true, false, false, false);
  // 130 ms: あ goes at −130, い at −130 + 60 = −70, う at −10, and 50 ms are left, so three letters.
  m.Update(130000);
  EXPECT_EQ(m.GetShownCount(), 3);
}

TEST(MessageLayout, WaitsPauseTheReveal) {
  GxTextSettings settings;
  GxMessageLayout m(&settings);
  m.SetMessage(u"あ%w(500)い", true, false, false, false);
  // frame 1 places あ (44 ms left), frame 4 reads the wait (496 ms left),
  // and い comes 31 frames of 16 ms later
  for (int f = 1; f <= 34; ++f) {
    m.Update(16000);
    ASSERT_EQ(m.GetShownCount(), 1) << "frame " << f;
  }
  // IsWaiting reports the %w pause still running after frame 34.
  EXPECT_TRUE(m.IsWaiting());
  m.Update(16000);
  EXPECT_EQ(m.GetShownCount(), 2);
  // the long wait of "%w" follows the player's setting
  settings.m_TextLongWaitTime = 100;
  m.SetMessage(u"あ%wい", true, false, false, false);
  m.Update(60000);  // あ, then the wait
  EXPECT_EQ(m.GetShownCount(), 1);
  // The long wait of 100 starts just as あ's 60 ms run out, so this frame leaves 40 and the next 40
  // ms reach 0 and place い.
  m.Update(60000);
  EXPECT_EQ(m.GetShownCount(), 1);
  m.Update(40000);
  EXPECT_EQ(m.GetShownCount(), 2);
}

TEST(MessageLayout, ClickCompletesThenAdvances) {
  GxTextSettings settings;
  GxMessageLayout m(&settings);
  m.SetMessage(u"あいうえお%cかきく", true, false, false, false);
  m.Update(16000);
  EXPECT_EQ(m.GetShownCount(), 1);
  EXPECT_FALSE(m.Advance());  // completes up to the click wait at once
  EXPECT_EQ(m.GetShownCount(), 5);
  EXPECT_TRUE(m.IsClickWaiting());
  // Completing the text also drops any letter wait that was running.
  EXPECT_EQ(m.GetWaitTimeLeft(), 0);
  EXPECT_FALSE(m.Advance());  // the click wait ends; text remains
  EXPECT_FALSE(m.IsClickWaiting());
  m.Update(16000);
  EXPECT_EQ(m.GetShownCount(), 6);  // revealing resumes
  EXPECT_FALSE(m.Advance());        // completes the rest
  EXPECT_EQ(m.GetShownCount(), 8);
  EXPECT_TRUE(m.IsClickWaiting());
  EXPECT_TRUE(m.Advance());  // the second click finishes the message
  // waits do not hold a click back
  m.SetMessage(u"あ%w(10000)い", true, false, false, false);
  m.Update(16000);
  // A click completes the text through a %w wait as well, even one of ten seconds.
  EXPECT_FALSE(m.Advance());
  EXPECT_EQ(m.GetShownCount(), 2);
  EXPECT_TRUE(m.Advance());
  // a finished message without the automatic click wait takes the click
  m.SetMessage(u"あ", false, false, false, false);
  m.Update(16000);
  EXPECT_FALSE(m.IsClickWaiting());
  // Without the automatic click wait, the finished message is not waiting, so the first click ends
  // it.
  EXPECT_TRUE(m.Advance());
}

TEST(MessageLayout, InstantTextShowsEverythingInTheFirstUpdate) {
  GxTextSettings settings;
  settings.m_TextWaitTime = 0;  // text speed at its maximum
  GxMessageLayout m(&settings);
  // 33 letters: 8 on the first line (吾輩 counts as two), 8 on the second and 17 on the third. The
  // ruby group yields one ruby.
  const GxString text = u"≪吾輩／わがはい≫は猫である。%r名前はまだ無い。%rどこで生れたかとんと見当がつかぬ。";
  m.SetMessage(text, true, false, false, false);
  EXPECT_TRUE(m.Update(16667));
  EXPECT_EQ(m.GetRemaining(), 0);
  EXPECT_EQ(m.GetShownCount(), 33);
  EXPECT_EQ(m.GetRubies().size(), 1u);
  EXPECT_TRUE(m.IsClickWaiting());
  // up to the next click wait only
  m.SetMessage(u"あい%cう", true, false, false, false);
  m.Update(16667);
  EXPECT_EQ(m.GetShownCount(), 2);
  EXPECT_TRUE(m.IsClickWaiting());
}

TEST(MessageLayout, ReadMessagesAppearCompleteWhenThePlayerWantsIt) {
  GxTextSettings settings;
  GxMessageLayout m(&settings);
  // The second and third arguments are the automatic click wait and the read flag. With
  // m_FastShowReadedText at its default, a read message is laid out to its end at once, through %c
  // and %p, leaving only the last page and the final click wait.
  m.SetMessage(u"あい%cう%pえお", true, true, false, false);
  EXPECT_TRUE(m.IsRead());
  EXPECT_EQ(m.GetRemaining(), 0);
  ExpectLetters(m, {{u'え', 0, 0}, {u'お', kFull, 0}}, "last page");
  EXPECT_TRUE(m.IsClickWaiting());
  EXPECT_TRUE(m.Advance());
  settings.m_FastShowReadedText = false;
  // With that setting off, a read message starts empty and reveals as usual.
  m.SetMessage(u"あい", true, true, false, false);
  EXPECT_EQ(m.GetShownCount(), 0);
  // ShowAll only if read
  m.SetMessage(u"あい", true, false, false, false);
  // With its second argument true, ShowAll refuses an unread message and places nothing.
  EXPECT_FALSE(m.ShowAll(true, true));
  EXPECT_EQ(m.GetShownCount(), 0);
}

TEST(MessageLayout, ClearAndPositions) {
  GxMessageLayout m;
  m.SetMessage(u"あい%cう", true, false, false, false);
  m.ShowAll(false, false);
  // The length counts UTF-16 code units of the raw text, sequences included: あ, い, %, c and う.
  EXPECT_EQ(m.GetTextLength(), 5);
  // ShowAll(false, false) stopped just after %c, leaving only う.
  EXPECT_EQ(m.GetProcessPos(), 4);
  EXPECT_EQ(m.GetRemaining(), 1);
  int32_t x = 0, y = 0;
  // The end of the text is where the next letter would go: two letters of 27 give 54.
  m.GetEndOfText(x, y);
  EXPECT_EQ(x, 2 * kFull);
  EXPECT_EQ(y, 0);
  // SetProcessPos clamps its argument into the range from 0 to the text length.
  m.SetProcessPos(100);
  EXPECT_EQ(m.GetProcessPos(), 5);
  m.SetProcessPos(-3);
  EXPECT_EQ(m.GetProcessPos(), 0);
  m.ClearMessage();
  EXPECT_EQ(m.GetTextLength(), 0);
  EXPECT_EQ(m.GetShownCount(), 0);
  EXPECT_FALSE(m.IsClickWaiting());
  EXPECT_FALSE(m.IsAutoClickWait());
  EXPECT_EQ(m.GetCursorX(), 0);
}

TEST(TextWindowLayout, WholeTextAtOnceWithoutWaitsOrMargins) {
  // The text window lays out the whole text within SetMessage; %c and %w place nothing, and there
  // is no letter margin.
  GxTextWindowLayout t;
  t.SetMessage(u"あ%cい%w(500)う%wえ%a(0xFF0000)お%aか", false, false);
  EXPECT_EQ(t.GetRemaining(), 0);
  const uint32_t red = 0xFFFF0000u;
  // no letter margin: full-width letters advance 23; no colour-changed flag
  ExpectLetters(t, {{u'あ', 0, 0}, {u'い', 23, 0}, {u'う', 46, 0}, {u'え', 69, 0}, {u'お', 92, 0, red, false},
                    {u'か', 115, 0}},
                "text window");
  // the line is text size + 1 taller by the ruby size while the ruby line is on
  t.SetMessage(u"あ%rい", false, false);
  // 24 is text size 23 + 1, plus the 11 of the ruby line while that line is shown.
  EXPECT_EQ(t.GetLetters()[1].m_OffsetPos.y, 24 + 11);
  t.HideRubyLine();
  t.SetMessage(u"あ%rい", false, false);
  EXPECT_EQ(t.GetLetters()[1].m_OffsetPos.y, 24);
  // the break tests use 2 x s and s: 34 letters of 23 in 800
  t.SetMessage(GxString(35, u'あ'), false, false);
  // Index 33 still fits on the first line; index 34 starts the second line at 24 because the ruby
  // line is hidden.
  EXPECT_EQ(t.GetLetters()[33].m_OffsetPos.y, 0);
  EXPECT_EQ(t.GetLetters()[34].m_OffsetPos.y, 24);
  // "%a" without a number restores the system colour
  GxTextSettings settings;
  // A bare %a must bring back this value, not the colour set by %a(1).
  settings.m_SystemTextColor0 = 0xFF123456u;
  GxTextWindowLayout s(&settings);
  s.SetMessage(u"%a(1)あ%aい", false, false);
  EXPECT_EQ(s.GetLetters()[0].m_Color, 0xFF000001u);
  EXPECT_EQ(s.GetLetters()[1].m_Color, 0xFF123456u);
}

TEST(TextRules, NumbersOfControlSequences) {
  struct Case {
    GxString text;
    size_t used;
    uint32_t value;
  } const cases[] = {
      {u"500)", 3, 500},         {u"0x1F)", 4, 31},        {u"0X1f", 4, 31},         {u"017", 3, 15},
      {u"019", 2, 1},            {u"-1", 2, 0xFFFFFFFFu}, {u"+7", 2, 7},            {u" 42", 3, 42},
      {u"0x", 1, 0},             {u"0xg", 1, 0},           {u")", 0, 0},             {u"", 0, 0},
      {u"-", 0, 0},              {u"4294967295", 10, 0xFFFFFFFFu}, {u"4294967296", 10, 0xFFFFFFFFu},
      {u"-4294967296", 11, 0xFFFFFFFFu}, {u"１２", 0, 0},
  };
  // GxParseTextNumber returns how many code units it consumed. It skips leading spaces, takes a
  // sign, reads 0x or 0X as hexadecimal and a leading 0 as octal (019 stops after 01), and wraps a
  // negative into unsigned (-1 → 0xFFFFFFFF). It saturates beyond 32 bits and treats full-width
  // digits as no number; a bare 0x consumes only the 0.
  for (const auto& c : cases) {
    // Seeded with a non-zero value so each case shows that the parser writes the value, even when
    // it consumes nothing.
    uint32_t v = 12345;
    EXPECT_EQ(GxParseTextNumber(c.text, 0, v), c.used) << Utf8(c.text);
    EXPECT_EQ(v, c.value) << Utf8(c.text);
  }
  // Width class 1 is half width, half-width katakana included; class 2 is full width.
  EXPECT_EQ(GxTextWidthClass(u'A'), 1);
  EXPECT_EQ(GxTextWidthClass(u'ｱ'), 1);
  EXPECT_EQ(GxTextWidthClass(u'あ'), 2);
  // A half-width letter advances half the size, rounded down: 23 → 11.
  EXPECT_EQ(GxTextAdvance(23, u'あ'), 23);
  EXPECT_EQ(GxTextAdvance(23, u'A'), 11);
  EXPECT_EQ(GxDefaultLineStartProhibited().size(), 47u);
  EXPECT_EQ(GxDefaultLineEndProhibited().size(), 12u);
  const GxTextSettings& d = GxTextSettings::Defaults();
  EXPECT_TRUE(d.IsLineStartProhibited(u'。'));
  EXPECT_TRUE(d.IsLineEndProhibited(u'「'));
  // Code unit 0 is in neither prohibited set.
  EXPECT_FALSE(d.IsLineStartProhibited(0));
}

TEST(TextRules, PlainTextFollowsTheLayoutsRules) {
  struct Case {
    const char16_t* text;
    const char16_t* plain;
  } const cases[] = {
      {u"あ%rい%pう", u"あ\nい\nう"},  // (the layout keeps only the last page)
      {u"あ%rい", u"あ\nい"},
      {u"≪汐見／しおみ≫の町", u"汐見《しおみ》の町"},
      {u"≪／かな≫だけ", u"だけ"},             // a ruby over no base shows nothing of it
      {u"≪開いたまま", u"開いたまま"},         // no separator: the opener is dropped
      {u"≪漢／かん", u"漢《かん》"},           // no closer: the ruby runs to the end
      {u"≪%r／る≫", u"%r《る》"},              // inside a base nothing is a sequence
      {u"%a(0xFFD080)金%a色", u"金色"},
      {u"待って%w(400)……%w。", u"待って……。"},
      {u"前%c後", u"前後"},
      {u"100%%と%xと%", u"100%とxと"},          // "%%", "%x", a "%" at the end
      {u"%w(", u""},
  };
  const GxTextSettings settings = NoLetterTime();
  for (const Case& c : cases) {
    // Going by the cases: %r and %p become newlines, and a ruby group becomes base《ruby》. %a, %w
    // and %c are dropped, and the letter after a lone % is kept.
    const std::string plain = Utf8(GxMessagePlainText(c.text, settings));
    EXPECT_EQ(plain, Utf8(c.plain)) << Utf8(c.text);
    // the letters are those the message window places, in order
    if (GxStringView(c.text).find(u"%p") != GxStringView::npos) continue;
    GxMessageLayout m(&settings);
    // The last argument turns automatic newlines off, so only %r breaks lines, matching the
    // newlines of the plain text.
    m.SetMessage(c.text, false, false, false, true);
    // Clicks through every %c on the way; 200 steps bound the loop.
    for (int steps = 0; steps < 200 && !m.ProcessOne(); ++steps) {
      if (m.IsClickWaiting()) m.Advance();
    }
    // The text may stop on a last click wait; after that click, the second loop places whatever
    // follows.
    if (m.IsClickWaiting()) m.Advance();
    for (int steps = 0; steps < 200 && !m.ProcessOne(); ++steps) {
    }
    GxString placed;
    for (const auto& l : m.GetLetters()) placed += l.m_Char;
    GxString letters;
    // The expected letters are the plain text without the ruby parts between 《 and 》 and without
    // newlines.
    bool inRuby = false;
    for (char16_t ch : GxString(c.plain)) {
      if (ch == u'《') inRuby = true;
      else if (ch == u'》') inRuby = false;
      else if (!inRuby && ch != u'\n') letters += ch;
    }
    EXPECT_EQ(Utf8(placed), Utf8(letters)) << Utf8(c.text);
  }
}

// ---- saving -------------------------------------------------------------------------------

namespace {

// open_memstream gives a FILE whose buffer grows as the writer writes. form picks the content form
// ('T', 'B' or 'Z' below), and the header carries a magic built from TMSGTEST and that form, with
// version 100.
std::string SaveToBytes(const GxMessageLayout& m, char form) {
  char* mem = nullptr;
  size_t size = 0;
  FILE* fp = open_memstream(&mem, &size);
  {
    // The writer lives in its own block so it is destroyed before fclose.
    auto w = GxCreateContentWriter(form, fp);
    EXPECT_TRUE(w->WriteHeader(GxContentMagicForForm("TMSGTEST", form).c_str(), 100));
    EXPECT_TRUE(m.Save(*w));
    w->Flush();
  }
  // Under POSIX, mem and size are final only after fclose; the buffer is then copied into the
  // string and freed.
  std::fclose(fp);
  std::string bytes(mem, size);
  std::free(mem);
  return bytes;
}

bool LoadFromBytes(GxMessageLayout& m, const std::string& bytes, char form) {
  auto r = GxCreateContentReader(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                                 false);
  uint32_t version = 0;
  // A header with another magic, such as one written for a different form, makes loading fail
  // before Load runs.
  if (!r->ReadHeader(GxContentMagicForForm("TMSGTEST", form).c_str(), version)) return false;
  return m.Load(*r);
}

void ExpectSameState(const GxMessageLayout& a, const GxMessageLayout& b) {
  EXPECT_EQ(a.GetText(), b.GetText());
  EXPECT_EQ(a.GetLetters(), b.GetLetters());
  EXPECT_EQ(a.GetRubies(), b.GetRubies());
  // Ruby base position and letter count are compared field by field too. The bound on both sizes
  // avoids indexing past the shorter list when the size check above has already failed.
  for (size_t i = 0; i < a.GetRubies().size() && i < b.GetRubies().size(); ++i) {
    EXPECT_EQ(a.GetRubies()[i].m_BaseX, b.GetRubies()[i].m_BaseX);
    EXPECT_EQ(a.GetRubies()[i].m_BaseLetters, b.GetRubies()[i].m_BaseLetters);
  }
  EXPECT_EQ(a.GetProcessPos(), b.GetProcessPos());
  EXPECT_EQ(a.GetCursorX(), b.GetCursorX());
  EXPECT_EQ(a.GetCursorY(), b.GetCursorY());
  EXPECT_EQ(a.GetWaitTimeLeft(), b.GetWaitTimeLeft());
  EXPECT_EQ(a.IsClickWaiting(), b.IsClickWaiting());
  EXPECT_EQ(a.IsRubyMode(), b.IsRubyMode());
  EXPECT_EQ(a.GetTextColor(), b.GetTextColor());
  EXPECT_EQ(a.IsColorChanged(), b.IsColorChanged());
  EXPECT_EQ(a.GetTextRegionWidth(), b.GetTextRegionWidth());
  EXPECT_EQ(a.GetLetterMargin(), b.GetLetterMargin());
  EXPECT_EQ(a.GetTextFontSize(), b.GetTextFontSize());
}

}  // namespace

TEST(MessageLayout, SaveAndLoadAHalfRevealedMessage) {
  GxTextSettings settings;
  const GxString text =
      u"%a(0x40C0FF)≪吾輩／わがはい≫%aは猫である。%w(200)名前はまだ無い。%cどこで≪生／うま≫れたか%p"
      u"とんと見当がつかぬ。";
  for (char form : {'T', 'B', 'Z'}) {
    SCOPED_TRACE(std::string(1, form));
    GxMessageLayout a(&settings);
    // A 400-wide region makes the long text break lines, so cursor and line state are part of what
    // is saved.
    a.SetTextRegion(30, 40, 400, 200);
    a.SetMessage(text, true, false, false, false);
    // Nine frames reveal only part of the text; the assertions below make sure the save falls
    // inside the message.
    for (int f = 0; f < 9; ++f) a.Update(16667);
    ASSERT_GT(a.GetShownCount(), 2);
    ASSERT_TRUE(a.IsRubyMode() || a.GetRemaining() > 0);
    const std::string bytes = SaveToBytes(a, form);
    GxMessageLayout b(&settings);
    // b first holds another, fully shown message, so the load must replace all of it.
    b.SetMessage(u"something else%r", true, false, false, false);
    b.ShowAll(true, false);
    ASSERT_TRUE(LoadFromBytes(b, bytes, form));
    EXPECT_TRUE(b.IsRead());  // a loaded message counts as read
    ExpectSameState(a, b);
    // the same next frames, through the click wait and the page break
    for (int f = 0; f < 200; ++f) {
      // Both layouts get the same frames and, at frame 100, the same click; any state the save
      // lost would make their letters or stops differ.
      const bool sa = a.Update(16667), sb = b.Update(16667);
      ASSERT_EQ(sa, sb) << "frame " << f;
      ASSERT_EQ(a.GetLetters(), b.GetLetters()) << "frame " << f;
      if (f == 100) {
        EXPECT_EQ(a.Advance(), b.Advance());
      }
    }
    ExpectSameState(a, b);
  }
}

TEST(MessageLayout, BrokenSavesAreRefusedWithoutHarm) {
  GxMessageLayout a;
  a.SetMessage(u"≪漢字／かんじ≫あいうえお", true, false, false, false);
  a.Update(200000);
  const std::string bytes = SaveToBytes(a, 'B');
  // Cuts at a quarter, at half, and three bytes short of the end; each must fail.
  for (size_t cut : {bytes.size() / 4, bytes.size() / 2, bytes.size() - 3}) {
    GxMessageLayout b;
    EXPECT_FALSE(LoadFromBytes(b, bytes.substr(0, cut), 'B')) << cut;
    EXPECT_EQ(b.GetTextLength(), 0);  // an empty message, not half of one
    EXPECT_EQ(b.GetShownCount(), 0);
    // A refused load leaves an empty message that still takes updates and clicks.
    b.Update(1000000);  // still usable
    b.Advance();
  }
  // values out of range are brought back into it
  std::string text = SaveToBytes(a, 'T');
  // The text form stores one field per line as name, tab, value, so that line is swapped for an
  // out-of-range position.
  const auto at = text.find("m_ProcessPos");
  ASSERT_NE(at, std::string::npos);
  const auto eol = text.find('\n', at);
  text.replace(at, eol - at, "m_ProcessPos\t99999");
  GxMessageLayout c;
  ASSERT_TRUE(LoadFromBytes(c, text, 'T'));
  // On load, the position is clamped to the text length.
  EXPECT_EQ(c.GetProcessPos(), c.GetTextLength());
}
