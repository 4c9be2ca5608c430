/*
 * Checks how GxINIFile turns key=value text into strings, numbers and booleans, and how the table
 * classes load tab-separated rows into typed columns, from bytes in memory and through the file
 * layer. ParseIni hands raw bytes straight to Parse, and LoadTable passes bytes to LoadFromMemory
 * with a path that appears in the logged errors, so most tests need no file on disk. LogCapture
 * collects the engine's log output where a test checks for a reported error.
 */
#include <gtest/gtest.h>

#include "content/db_table.h"
#include "content/file.h"
#include "content/ini_file.h"
#include "log_capture.h"
#include "test_support.h"

using tess_test::ScopedCwd;
using tess_test::TempDir;

namespace {

GxINIFile ParseIni(const std::string& text) {
  GxINIFile ini;
  ini.Parse(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return ini;
}

template <typename T>
bool LoadTable(T& table, const std::string& text, const GxString& path = u"data/test.txt") {
  return table.LoadFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size(), path);
}

}  // namespace

TEST(IniFile, KeysValuesAndNumbers) {
  GxINIFile ini = ParseIni(
      "[Section]\r\n"
      "  FONTSIZE_0   =   11  \r\n"
      "HEX=0x20\n"
      "OCT=010\n"
      "BIN=0b101\n"
      "NEG=-12abc\n"
      "FULLNEG=\xEF\xBC\x8D" "5\n"  // U+FF0D in UTF-8 is not Shift-JIS: stays text
      "DUP=first\n"
      "DUP=second\n"
      "EQ=a=b\n"
      "; comment = counted\n"
      "B1=1\nB0=0\nBX=x1\nBHEX=0x1\n"
      "COLOR=0xFFAAEEFF\n"
      "TITLE=\x93\xfa\x96\x7b\n");  // 日本 in Shift-JIS
  // Spaces around both key and value are trimmed.
  EXPECT_EQ(ini.GetString(u"FONTSIZE_0", u""), u"11");
  EXPECT_EQ(ini.GetInt(u"FONTSIZE_0", 0), 11);
  EXPECT_EQ(ini.GetInt(u"HEX", 0), 32);
  // A leading 0 makes the value octal, so "010" is 8.
  EXPECT_EQ(ini.GetInt(u"OCT", 0), 10);
  EXPECT_EQ(ini.GetInt(u"BIN", 0), 5);
  // Parsing stops at the first non-digit, so "-12abc" gives -12.
  EXPECT_EQ(ini.GetInt(u"NEG", 0), -12);
  // Of two lines with the same key, the first value is kept.
  EXPECT_EQ(ini.GetString(u"DUP", u""), u"first");
  // Only the first '=' splits key from value.
  EXPECT_EQ(ini.GetString(u"EQ", u""), u"a=b");
  // A line starting with ';' is still stored as a key, trimmed to "; comment".
  EXPECT_TRUE(ini.Has(u"; comment"));
  // Section headers are not stored as keys.
  EXPECT_FALSE(ini.Has(u"[Section]"));
  EXPECT_EQ(ini.GetString(u"missing", u"def"), u"def");
  EXPECT_EQ(ini.GetInt(u"missing", 7), 7);
  EXPECT_TRUE(ini.GetBool(u"B1", false));
  EXPECT_FALSE(ini.GetBool(u"B0", true));
  // "x1" has no leading number, so it reads as false.
  EXPECT_FALSE(ini.GetBool(u"BX", true));
  EXPECT_FALSE(ini.GetBool(u"BHEX", true));  // leading decimal number is 0
  EXPECT_TRUE(ini.GetBool(u"missing", true));
  // 0xFFAAEEFF does not fit a signed 32-bit int, so GetInt64 is used and the result cut back to 32
  // bits.
  EXPECT_EQ(static_cast<uint32_t>(ini.GetInt64(u"COLOR", 0)), 0xFFAAEEFFu);
  EXPECT_EQ(ini.GetString(u"TITLE", u""), u"日本");
  // ParseNumber accepts full-width minus and plus signs; an empty string gives 0.
  EXPECT_EQ(GxINIFile::ParseNumber(u"\uFF0D7"), -7);
  EXPECT_EQ(GxINIFile::ParseNumber(u"\uFF0B7"), 7);
  EXPECT_EQ(GxINIFile::ParseNumber(u""), 0);
}

TEST(IniFile, Utf8WithByteOrderMarkAndLoadThroughFileLayer) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  dir.Write("system/sysconf.ini", "\xEF\xBB\xBF" "APP_TITLE=日本のゲーム\n");
  GxINIFile ini;
  ASSERT_TRUE(ini.Load(u"system/sysconf.ini", false));
  EXPECT_EQ(ini.GetString(u"APP_TITLE", u""), u"日本のゲーム");
  LogCapture log;
  EXPECT_FALSE(ini.Load(u"missing.ini", false));
  EXPECT_TRUE(log.Has("File open error:missing.ini\n"));
  EXPECT_TRUE(ini.Map().empty());
}

TEST(Table, IdsQuotesAndNumbers) {
  DBBGMMode t;
  // '*' takes the ID after the highest so far, 0 first and 6 after the explicit 5; fields past the
  // fifth column are ignored, and a line with an empty ID field is skipped.
  ASSERT_TRUE(LoadTable(t,
                        "# comment\n"
                        "*\tfirst\tbgm01.ogg\t0x10\t1\n"
                        "\n"
                        "5\t\"a\\\"b\"\tx\t010\t2\r\n"
                        "*\t'q'tail\ty\t12abc\t3\textra\tfields\n"
                        "\tskipped\n"));
  EXPECT_EQ(t.GetHighestID(), 6);
  EXPECT_EQ(t.GetRow(0)->m_LoopPosTime, 16u);
  // Double quotes are removed but the backslash is kept, so the name is a\"b.
  EXPECT_EQ(t.GetRow(5)->m_Name, u"a\\\"b");
  EXPECT_EQ(t.GetRow(5)->m_LoopPosTime, 8u);
  // Single quotes are removed and the text after the closing quote is dropped.
  EXPECT_EQ(t.GetRow(6)->m_Name, u"q");
  EXPECT_EQ(t.GetRow(6)->m_LoopPosTime, 12u);
  EXPECT_EQ(t.GetRow(6)->m_ID, 6);
  EXPECT_EQ(t.FindID(u"first", -1), 0);
  EXPECT_EQ(t.FindID("q", -1), 6);
  // An empty name is never found, so the given default comes back.
  EXPECT_EQ(t.FindID(u"", -1), -1);
  EXPECT_EQ(t.GetRow(60), nullptr);
  EXPECT_EQ(t.GetRow(-1), nullptr);
  EXPECT_EQ(t.GetColumnCount(), 5);
  EXPECT_EQ(t.GetColumnIndex("LoopPosTime"), 3);
  EXPECT_EQ(t.GetColumnType("LoopPosTime"), kDBUInt);
  EXPECT_EQ(t.GetColumnType("Name"), kDBString);
  // Column names are matched with case.
  EXPECT_EQ(t.GetColumnType("name"), 0);  // case-sensitive
  EXPECT_EQ(t.GetCell(0, "Nope"), nullptr);
  EXPECT_EQ(t.GetCellString(5, "FileName"), u"x");
  EXPECT_EQ(t.GetCellInt(6, "ButtonIndex"), 3);
}

TEST(Table, IntegerParsing) {
  // "09" gives 0 because the leading 0 starts an octal number and 9 is no octal digit;
  // "0x123456789" gives 0x12345678, so only the first eight hex digits count.
  const std::pair<const char16_t*, int64_t> cases[] = {
      {u"010", 8}, {u"0x1F", 31}, {u"0b101", 5}, {u"  -7", -7}, {u"\uFF0D3", -3}, {u"+4", 4},
      {u"12abc", 12}, {u"abc", 0}, {u"0", 0}, {u"09", 0}, {u"0xFFFFFFFF", 0xFFFFFFFF}, {u"0x123456789", 0x12345678},
  };
  for (auto [text, want] : cases) EXPECT_EQ(GxDBBase::ParseInteger(text), want) << GxUtf16ToUtf8(text);
}

TEST(Table, ShortRowsArraysAndDuplicates) {
  LogCapture log;
  DBKeyMap keys;
  // Row 0 stops after three fields, row 1 fills the six-slot KeyCodeStr array with empty fields in
  // between, and row 2 repeats the name Decide.
  ASSERT_TRUE(LoadTable(keys, "0\tDecide\t\x8c\x88\x92\xe8\n1\tCancel\tx\t1\t2\t3\t4\tEscape\t\t\t\t\tBackSpace\thelp\n2\tDecide\ty\n"));
  EXPECT_EQ(keys.GetRow(0)->m_ShowName, u"決定");
  // Fields missing from a short row keep their defaults.
  EXPECT_EQ(keys.GetRow(0)->m_Essential, 0);
  EXPECT_EQ(keys.GetRow(0)->m_Help, u"");
  EXPECT_EQ(keys.GetRow(1)->m_KeyCodeStr[0], u"Escape");
  EXPECT_EQ(keys.GetRow(1)->m_KeyCodeStr[5], u"BackSpace");
  EXPECT_EQ(keys.GetRow(1)->m_Help, u"help");
  EXPECT_EQ(keys.GetRow(1)->m_AllowDevice, 4);
  EXPECT_EQ(keys.GetColumnCount(), 9);
  EXPECT_EQ(keys.GetColumnArraySize("KeyCodeStr"), 6);
  // The duplicate row is stored; its name keeps the first ID.
  EXPECT_EQ(keys.GetRow(2)->m_ShowName, u"y");
  EXPECT_EQ(keys.FindID(u"Decide", -1), 0);
  // The duplicate is reported through HasError and through a log line naming the file, the name
  // and the ID.
  EXPECT_TRUE(keys.HasError());
  EXPECT_TRUE(log.Has("GxDBBase::AddNameMap/同じ名前キーがあるようです。テーブルを確認してください (File:data/test.txt/Name:Decide/ID=2)\n"))
      << log.All();

  DBSystemVoice sv;
  std::string line = "0\tc\tvoices/sys/";
  for (int i = 1; i <= 23; ++i) line += "\tv" + std::to_string(i);
  ASSERT_TRUE(LoadTable(sv, line + "\n"));
  // The 23 values land at indices 1 to 23 of m_VoiceFileName, while index 0 stays empty.
  EXPECT_EQ(sv.GetRow(0)->m_VoiceFileName[0], u"");
  EXPECT_EQ(sv.GetRow(0)->m_VoiceFileName[1], u"v1");
  EXPECT_EQ(sv.GetRow(0)->m_VoiceFileName[23], u"v23");
  EXPECT_EQ(sv.GetColumnCount(), 4);

  DBUILayout layout;
  // Float columns accept fractions and negative values.
  ASSERT_TRUE(LoadTable(layout, "3\tparent\t1\tmod\ttask\t2\t1\t1\t1\t10.5\t-2.25\t0.5\t0\ttext\n"));
  EXPECT_FLOAT_EQ(layout.GetRow(3)->m_Left, 10.5f);
  EXPECT_FLOAT_EQ(layout.GetRow(3)->m_Top, -2.25f);
  EXPECT_EQ(layout.GetRow(3)->m_Text, u"text");
  EXPECT_EQ(layout.GetColumnType("OrderZ"), kDBFloat);
}

TEST(Table, OutOfRangeIdsStopLoadingAndKeepEarlierRows) {
  LogCapture log;
  DBUILayout layout;
  // IDs up to 1023 are taken; 1024 stops the load, so row 5 after it is never read and keeps its
  // empty default, and the load returns false.
  EXPECT_FALSE(LoadTable(layout, "0\ta\n1023\tb\n1024\tc\n5\td\n", u"data/db_uilayout.txt"));
  EXPECT_EQ(layout.GetRow(1023)->m_ParentName, u"b");
  EXPECT_EQ(layout.GetRow(5)->m_ParentName, u"");
  EXPECT_TRUE(log.Has("DBUILayout/ID out of range[data/db_uilayout.txt/1024]\n"));
  DBAvgChar chars;
  // A negative ID is refused the same way.
  EXPECT_FALSE(LoadTable(chars, "-1\tx\n"));
  EXPECT_TRUE(log.Has("DBAvgChar/ID out of range[data/test.txt/-1]\n"));
}

TEST(Table, Encodings) {
  DBRPMode a, b, c, d;
  ASSERT_TRUE(LoadTable(a, "\xEF\xBB\xBF" "0\t1\tサムネ\n"));
  EXPECT_EQ(a.GetRow(0)->m_Thumbnail, u"サムネ");
  std::string utf16 = "\xFF\xFE";
  // Each UTF-16 unit is stored low byte first after the FF FE mark, giving little-endian UTF-16.
  for (char16_t ch : GxString(u"0\t1\t画像\n")) {
    utf16.push_back(static_cast<char>(ch & 0xFF));
    utf16.push_back(static_cast<char>(ch >> 8));
  }
  ASSERT_TRUE(LoadTable(b, utf16));
  EXPECT_EQ(b.GetRow(0)->m_Thumbnail, u"画像");
  ASSERT_TRUE(LoadTable(c, "0\t1\t\x89\xe6\x91\x9c\n"));  // Shift-JIS
  EXPECT_EQ(c.GetRow(0)->m_Thumbnail, u"画像");
  LogCapture log;
  // Input with a big-endian FE FF mark is refused without any log line.
  EXPECT_FALSE(LoadTable(d, "\xFE\xFF\x00\x30"));
  EXPECT_TRUE(log.lines.empty());
}

TEST(Table, MissingFileKeepsDefaults) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  LogCapture log;
  DBCGMode cg;
  // Without the file, Load fails and logs it, the table stays empty with highest ID -1, and the
  // file name is still recorded.
  EXPECT_FALSE(cg.Load(u"data/db_cgmode.txt"));
  EXPECT_TRUE(log.Has("File open error or not exist:data/db_cgmode.txt\n"));
  EXPECT_EQ(cg.GetHighestID(), -1);
  EXPECT_EQ(cg.GetFileName(), u"data/db_cgmode.txt");
}
