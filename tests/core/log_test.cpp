/*
 * Tests the global log: each function writes its own file, set by a path, as UTF-16 with a
 * byte-order mark, and LogError and LogWarning share error.log and raise the error count. A
 * listener hears every line except device lines. Paths, listener, warning suppression and error
 * count are process-wide, so the fixture clears them around each test, and a test must set paths
 * before it logs.
 */
#include <gtest/gtest.h>

#include "base/log.h"
#include "test_support.h"

namespace {

// Keeps each line the listener is handed, with its level, in arrival order, so tests can check
// levels and the cut length.
struct Recorder : GxDebugListenerBase {
  std::vector<std::pair<GxString, int>> lines;
  void OnLogText(const char16_t* text, int level) override { lines.emplace_back(text, level); }
};

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetErrorLogPath(u"");
    SetDebugLogPath(u"");
    SetDeviceLogPath(u"");
    SetListener(nullptr);
    SetSuppressSlightErrors(false);
    ResetErrorCount();
  }
  // Calling SetUp again on teardown leaves no path into the deleted temp folder and no pointer to
  // a Recorder that lives on the stack.
  void TearDown() override { SetUp(); }
  // Both error and warning lines go to error.log; nothing is written until these paths are set.
  void UsePaths() {
    SetErrorLogPath(dir.wstr() + u"/error.log");
    SetDebugLogPath(dir.wstr() + u"/debug.log");
    SetDeviceLogPath(dir.wstr() + u"/device.log");
  }
  tess_test::TempDir dir;
};

}  // namespace

TEST_F(LogTest, EachFunctionWritesItsOwnFileAsUtf16WithByteOrderMark) {
  UsePaths();
  Recorder rec;
  SetListener(&rec);
  LogError(u"Error/GxTest %s\n", u"壊れた");
  LogWarning(u"Warning/GxTest %d\n", 7);
  LogDebug(u"debug line\n");
  LogDevice(u"device line\n");
  EXPECT_EQ(tess_test::ReadUtf16File(dir.path() / "error.log"), "Error/GxTest 壊れた\nWarning/GxTest 7\n");
  EXPECT_EQ(tess_test::ReadUtf16File(dir.path() / "debug.log"), "debug line\n");
  EXPECT_EQ(tess_test::ReadUtf16File(dir.path() / "device.log"), "device line\n");
  // One error and one warning count as two; debug and device lines are not counted.
  EXPECT_EQ(GetErrorCount(), 2);
  // the listener hears everything but device lines, with levels 1, 0, 2
  ASSERT_EQ(rec.lines.size(), 3u);
  EXPECT_EQ(rec.lines[0].second, kLogError);
  EXPECT_EQ(rec.lines[1].second, kLogWarning);
  EXPECT_EQ(rec.lines[2].second, kLogDebug);
  // appending a second line does not write a second byte-order mark
  std::string raw = tess_test::ReadFile(dir.path() / "debug.log");
  LogDebug(u"x");
  // The one UTF-16 code unit adds two bytes; a second byte-order mark would add two more.
  EXPECT_EQ(tess_test::ReadFile(dir.path() / "debug.log").size(), raw.size() + 2);
}

TEST_F(LogTest, SuppressedWarningDoesNothingAtAll) {
  UsePaths();
  Recorder rec;
  SetListener(&rec);
  SetSuppressSlightErrors(true);
  LogWarning(u"Warning/GxTest dropped\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "error.log"));
  EXPECT_EQ(GetErrorCount(), 0);
  EXPECT_TRUE(rec.lines.empty());
}

TEST_F(LogTest, LinesBeforeThePathsAreSetAreLost) {
  LogError(u"too early\n");
  UsePaths();
  LogError(u"in time\n");
  EXPECT_EQ(tess_test::ReadUtf16File(dir.path() / "error.log"), "in time\n");
}

TEST_F(LogTest, LongLinesAreWrittenWholeButCutForTheListener) {
  UsePaths();
  Recorder rec;
  SetListener(&rec);
  // 1500 characters are more than the listener's 1023-unit cut, but the file gets them all.
  GxString longText(1500, u'あ');
  LogError(u"%s", longText);
  EXPECT_EQ(GxUtf8ToUtf16(tess_test::ReadUtf16File(dir.path() / "error.log")), longText);
  ASSERT_EQ(rec.lines.size(), 1u);
  EXPECT_EQ(rec.lines[0].first.size(), 1023u);
}

TEST_F(LogTest, NarrowErrorIsConvertedFromCodePage932) {
  UsePaths();
  LogErrorA("Error/%s \x82\xA0\n", "GxTest");
  EXPECT_EQ(tess_test::ReadUtf16File(dir.path() / "error.log"), "Error/GxTest あ\n");
  EXPECT_EQ(GetErrorCount(), 1);
}

// Wide arguments of the narrow function are engine text: they arrive whole,
// also characters that code page 932 lacks; narrow arguments are code page
// 932 like the format.
TEST_F(LogTest, NarrowErrorKeepsWideArgumentsWhole) {
  UsePaths();
  LogErrorA("Error/GxTest %s [%s] %d\n", u"壊れたファイル é😀", "\x83\x5C", 7);
  EXPECT_EQ(tess_test::ReadUtf16File(dir.path() / "error.log"), "Error/GxTest 壊れたファイル é😀 [ソ] 7\n");
  // the narrow buffer: 1023 bytes of code page 932, two for each kana
  LogErrorA("%s", GxString(600, u'あ'));
  const GxString all = GxUtf8ToUtf16(tess_test::ReadUtf16File(dir.path() / "error.log"));
  // 600 kana need 1200 bytes, but only 511 whole kana (1022 bytes) fit in the 1023-byte buffer, so
  // the rest are dropped.
  EXPECT_EQ(all.substr(all.find(u'\n') + 1), GxString(511, u'あ'));
}

TEST_F(LogTest, DeleteRemovesOnlyThatLog) {
  UsePaths();
  LogError(u"e\n");
  LogDevice(u"d\n");
  DeleteDeviceLog();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "device.log"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "error.log"));
}

TEST_F(LogTest, MessageBoxTextIsCutTo521Characters) {
  GxString got;
  SetMessageBoxHandler([&](const GxString&, const GxString& text) { got = text; });
  ShowMessage(u"caption", u"%s", GxString(600, u'x'));
  // The handler captures a local by reference, so it is cleared before the test returns.
  SetMessageBoxHandler(nullptr);
  EXPECT_EQ(got.size(), 521u);
}
