// The text log's model (line limit, scrolling, timed removal, the linked
// slider, saving) and the text panel's saved fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "content/content.h"
#include "ui/text_log.h"
#include "ui/text_panel.h"

namespace {

// Test double for the slider linked to a log. It keeps the last max and value it was given, and
// both start at -1 so a pushed 0 can be told apart from no call at all.
struct Slider : GxTextLogSlider {
  void SetSliderMax(double m) override { max = m; }
  void SetSliderValue(double v) override { value = v; }
  double max = -1, value = -1;
};

// Saves any object with a Save(writer) method into memory behind a "TLOGTEST" header. The writer
// lives in its own block so it is gone before fclose, and open_memstream only makes mem and size
// final after the stream is flushed or closed, so the string is copied after fclose.
template <typename T>
std::string SaveToBytes(const T& object) {
  char* mem = nullptr;
  size_t size = 0;
  FILE* fp = open_memstream(&mem, &size);
  {
    GxContentTextWriter w(fp);
    w.WriteHeader("TLOGTEST", 1);
    EXPECT_TRUE(object.Save(w));
  }
  std::fclose(fp);
  std::string bytes(mem, size);
  std::free(mem);
  return bytes;
}

// The object's Load runs only if the header reads back, because && stops at a failed ReadHeader.
template <typename T>
bool LoadFromBytes(T& object, const std::string& bytes) {
  GxContentTextReader r(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), false);
  uint32_t version = 0;
  return r.ReadHeader("TLOGTEST", version) && object.Load(r);
}

}  // namespace

TEST(TextLog, LineLimitAndAutomaticScrolling) {
  GxTextLog log;
  EXPECT_EQ(log.GetTextFontSize(), 15);
  Slider slider;
  log.SetLinkedSlider(&slider);
  for (int i = 1; i <= 20; ++i) log.AddLine(GxFormat(u"line %d", i), u">", 0xFF00FF00u);
  EXPECT_EQ(log.GetLineCount(), 20);
  // The slider's max follows the last line's index (20 lines give 19, and 2 lines give 1 further
  // down), while its value follows the log's scroll value.
  EXPECT_EQ(log.GetValue(), 4);  // 20 lines, 16 shown
  EXPECT_EQ(slider.max, 19);
  EXPECT_EQ(slider.value, 4);
  EXPECT_EQ(log.GetLines().front().m_Link, u"");
  EXPECT_EQ(log.GetLines().front().m_TextColor, 0xFF00FF00u);
  for (int i = 21; i <= 101; ++i) log.AddLine(GxFormat(u"line %d", i), u"", 0);
  EXPECT_EQ(log.GetLineCount(), 100);  // the 101st dropped the oldest
  EXPECT_EQ(log.GetLines().front().m_Text, u"line 2");
  log.SetAutoScroll(false);
  // With automatic scrolling off, a new line keeps the value the caller set.
  log.SetValue(7);
  log.AddLine(u"more", u"", 0);
  EXPECT_EQ(log.GetValue(), 7);
  log.TrimLines(0);  // nothing
  EXPECT_EQ(log.GetLineCount(), 100);
  // Trimming keeps the newest lines: the three left end with "more".
  log.TrimLines(3);
  EXPECT_EQ(log.GetLineCount(), 3);
  EXPECT_EQ(log.GetLines().back().m_Text, u"more");
  log.SetMaxLine(0);  // no limit
  for (int i = 0; i < 150; ++i) log.AddLine(u"x", u"", 0);
  // 3 kept lines plus 150 new ones, with no limit.
  EXPECT_EQ(log.GetLineCount(), 153);
  log.ClearLines();
  EXPECT_EQ(log.GetLineCount(), 0);
  EXPECT_EQ(slider.max, 0);
}

TEST(TextLog, OldestLineIsCrossedOutInTime) {
  GxTextLog log;
  Slider slider;
  log.SetLinkedSlider(&slider);
  log.SetAutoCrossout(true);
  // An empty log does not add time to the count, so the 5000000 here is not carried over to the
  // lines added next.
  log.Update(5000000);  // no lines: nothing counts
  EXPECT_EQ(log.GetCrossoutCount(), 0);
  log.AddLine(u"a", u"", 0);
  log.AddLine(u"b", u"", 0);
  log.AddLine(u"c", u"", 0);
  // 2999000 + 1000 = 3000000 is the point at which the oldest line goes. Removal happens only on
  // the update that reaches it.
  log.Update(2999000);
  EXPECT_EQ(log.GetLineCount(), 3);
  log.Update(1000);
  EXPECT_EQ(log.GetLineCount(), 2);
  EXPECT_EQ(log.GetLines().front().m_Text, u"b");
  EXPECT_EQ(slider.max, 1);
  log.Update(7000000);  // one line an update at most
  EXPECT_EQ(log.GetLineCount(), 1);
  // 7000000 removes one line and keeps the rest: 7000000 - 3000000 = 4000000, read back as 4000.
  // That remainder already passes the limit, so Update(0) below removes the last line.
  EXPECT_EQ(log.GetCrossoutCount(), 4000);
  log.Update(0);
  EXPECT_EQ(log.GetLineCount(), 0);
  log.AddLine(u"d", u"", 0);  // the first line of an empty log starts the count again
  EXPECT_EQ(log.GetCrossoutCount(), 0);
}

TEST(TextLog, SavedFieldsComeBack) {
  GxTextLog a;
  a.SetTextFont(3);
  a.SetTextColor(0xFF102030u);
  a.SetMaxView(4);
  a.SetAutoCrossout(true);
  a.AddLine(u"あいう", u"*", 0xFF0000FFu);
  a.AddLine(u"second", u"", 0);
  // The crossout count is part of the saved state: 1000000 of update time reads back as 1000 in
  // the loaded copy.
  a.Update(1000000);
  GxTextLog b;
  ASSERT_TRUE(LoadFromBytes(b, SaveToBytes(a)));
  EXPECT_EQ(b.GetTextFontIndex(), 3);
  // Font index 3 gives size 24, where a new log has 15.
  EXPECT_EQ(b.GetTextFontSize(), 24);
  EXPECT_EQ(b.GetTextColor(), 0xFF102030u);
  EXPECT_EQ(b.GetMaxView(), 4);
  EXPECT_TRUE(b.GetAutoCrossout());
  EXPECT_EQ(b.GetCrossoutCount(), 1000);
  ASSERT_EQ(b.GetLineCount(), 2);
  EXPECT_EQ(b.GetLines()[0].m_Text, u"あいう");
  EXPECT_EQ(b.GetLines()[0].m_Icon, u"*");
  EXPECT_EQ(b.GetLines()[0].m_TextColor, 0xFF0000FFu);
  const std::string bytes = SaveToBytes(a);
  GxTextLog c;
  // A save cut in half must fail to load rather than give a partial log.
  EXPECT_FALSE(LoadFromBytes(c, bytes.substr(0, bytes.size() / 2)));
}

TEST(TextPanel, SavedFieldsAndFont) {
  GxTextPanelText a;
  // A new text panel uses font size 23 and alignment 1. Font 0 gives size 11 after loading.
  EXPECT_EQ(a.GetTextFontSize(), 23);
  EXPECT_EQ(a.GetAutoAlign(), 1);
  a.SetTextFont(0);
  a.SetAutoAlign(2);
  a.SetEdgeColor(0xFF00FF00u);
  GxTextPanelText b;
  ASSERT_TRUE(LoadFromBytes(b, SaveToBytes(a)));
  EXPECT_EQ(b.GetTextFontSize(), 11);
  EXPECT_EQ(b.GetAutoAlign(), 2);
  EXPECT_EQ(b.GetEdgeColor(), 0xFF00FF00u);
  // Setting an edge colour also turns the edge on, and that flag survives saving.
  EXPECT_TRUE(b.IsUseEdge());
}
