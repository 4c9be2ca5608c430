// The debug console as the log's listener and the overlay's rows: the error
// notice with device memory and wait states, the script call stack with the
// lines a writer means, and the console lines with their bands.
#include <gtest/gtest.h>

#include <thread>

#include "base/log.h"
#include "debug/debug_console.h"
#include "debug/debug_overlay.h"
#include "debug/debug_tools.h"
#include "script_rig.h"
#include "test_support.h"

using qor_test::Rig;

namespace {

std::vector<std::string> Texts(const std::vector<GxDebugOverlayRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(GxUtf16ToUtf8(r.m_Text));
  return out;
}

// Restores the log's state that a test changes.
struct LogGuard {
  LogGuard() {
    ResetErrorCount();
    SetSuppressSlightErrors(false);
  }
  ~LogGuard() {
    SetListener(nullptr);
    ResetErrorCount();
    SetSuppressSlightErrors(false);
  }
};

}  // namespace

TEST(DebugConsole, ReceivesEveryLogLineButDeviceLines) {
  LogGuard guard;
  GxDebugTools tools;
  tools.AttachConsole();
  EXPECT_EQ(GetListener(), &tools.Console());
  EXPECT_EQ(GxDebugTools::Current(), &tools);
  LogError(u"Error/GxTest 一%d\n", 1);
  LogWarning(u"Warning/GxTest 二\n");
  LogDebug(u"三\n");
  LogDevice(u"device only\n");
  LogErrorA("Error/narrow %s\n", "four");
  SetSuppressSlightErrors(true);
  LogWarning(u"suppressed\n");  // a suppressed warning does nothing at all
  EXPECT_EQ(tools.Console().GetLines(),
            (std::vector<GxString>{u"Error/GxTest 一1\n", u"Warning/GxTest 二\n", u"三\n", u"Error/narrow four\n"}));
  // a long line is cut at 1023 characters as the log hands it over
  LogDebug(u"%s", GxString(1500, u'x'));
  EXPECT_EQ(tools.Console().GetLines().back(), GxString(1023, u'x'));
  tools.DetachConsole();
  EXPECT_EQ(GetListener(), nullptr);
  EXPECT_EQ(GxDebugTools::Current(), nullptr);
  LogDebug(u"after\n");
  EXPECT_EQ(tools.Console().GetLines().size(), 5u);
}

TEST(DebugConsole, KeepsTheLastTwentyLines) {
  GxDebugConsoleOutputEx console;
  for (int i = 1; i <= 25; ++i) console.OnLogText(GxFormat(u"line %d\n", i).c_str(), kLogDebug);
  const std::vector<GxString> lines = console.GetLines();
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines.front(), u"line 6\n");
  EXPECT_EQ(lines.back(), u"line 25\n");
  EXPECT_EQ(console.GetRevision(), 25u);
}

TEST(DebugConsole, LinesFromManyThreadsWhileTheOverlayReads) {
  LogGuard guard;
  GxDebugTools tools;
  tools.AttachConsole();
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < 300; ++i) LogDebug(u"thread %d line %d\n", t, i);
    });
  size_t most = 0;
  for (int i = 0; i < 200; ++i) most = std::max(most, tools.Console().GetLines().size());
  for (auto& w : writers) w.join();
  EXPECT_LE(most, 20u);
  EXPECT_EQ(tools.Console().GetLines().size(), 20u);
  EXPECT_EQ(tools.Console().GetRevision(), 1200u);
}

// --- the rows -------------------------------------------------------------------------------------

TEST(DebugOverlayRows, FirstLineShowsErrorStateMemoryAndWaits) {
  GxDebugOverlayInput in;
  in.usedMemory = 10ull * 1024 * 1024;  // 10 MiB of device memory shows as 16.0
  in.waits.m_Hold_WaitClick = 1;
  in.waits.m_Hold_EndOfLayerActionSeparate = 1;
  in.waits.m_Hold_EndOfLayerActionSeparate_LayerName = u"$CHARLAYER0";
  in.waits.m_Hold_EndOfVoice = 1;
  std::vector<GxDebugOverlayRow> rows = BuildDebugOverlayRows(in, 15);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(GxUtf16ToUtf8(rows[0].m_Text),
            "※エラー無し/VRAM 16.0MB/Clk(1) Time(0) Mov(0) AA(0) AS(1:$CHARLAYER0) BGM(0) BGV(0) SE(0) VO(1)");
  EXPECT_EQ(rows[0].m_Color, 0xFFFFFFFFu);
  EXPECT_EQ(rows[0].m_BandWidth, 800.0f);
  // no script: the band is 12 line heights wide
  EXPECT_EQ(rows[1], (GxDebugOverlayRow{u"Script:実行していません", 0xFFFFFFFFu, 180.0f}));

  in.usedMemory = 0;
  EXPECT_EQ(Texts(BuildDebugOverlayRows(in, 15))[0].find("※エラー無し/VRAM 6.0MB/Clk(1)"), 0u);
  in.errorCount = 3;
  rows = BuildDebugOverlayRows(in, 15);
  EXPECT_EQ(rows[0], (GxDebugOverlayRow{u"※エラー発生。error.logを確認してください", 0xFFFFFF00u, 800.0f}));
}

TEST(DebugOverlayRows, ConsoleLinesGetBandsOfTheirWidth) {
  GxDebugOverlayInput in;
  in.console = {u"short\n", GxString(60, u'a') + u"\n", GxString(40, u'あ'), u"two\nlines\n", u""};
  const std::vector<GxDebugOverlayRow> rows = BuildDebugOverlayRows(in, 16);
  ASSERT_EQ(rows.size(), 2u + 5u);
  const struct {
    const char16_t* text;
    float band;
  } want[] = {
      {u"short", 24 * 16},  // at least 24 line heights
      {nullptr, 60 * 16 / 2.0f},
      {nullptr, 80 * 16 / 2.0f},  // full-width characters count twice
      {u"two", 24 * 16},          // a log text's own line feeds make rows of their own
      {u"lines", 24 * 16},
  };
  for (size_t i = 0; i < 5; ++i) {
    if (want[i].text) {
      EXPECT_EQ(rows[2 + i].m_Text, want[i].text) << i;
    }
    EXPECT_EQ(rows[2 + i].m_BandWidth, want[i].band) << i;
  }
  EXPECT_EQ(GxDebugHalfWidthUnits(u"aｱあ。"), 1 + 1 + 2 + 2);
}

// The script's frames: a caller line for every frame under the innermost,
// then where the script stands, with the lines a writer means.
TEST(DebugOverlayRows, CallStackNamesScriptLinesAndBlockKinds) {
  Rig rig;
  ASSERT_EQ(rig.Load(".script story\n"
                     "*MAIN\n"                       // 1
                     "$a = 1\n"                      // 2
                     "GOSUB ( \"SUB\" , 7 )\n"       // 3
                     "*SUB\n"                        // 4
                     "GOSUB ( \"@deeper\" )\n"       // 5
                     "*@deeper\n"                    // 6
                     "> 健太「ここです」\n"          // 7
                     "\n"                            // 8
                     "GOSUB ( \"NOWHERE\" )\n"),      // 9
            "");
  ASSERT_TRUE(rig.worker.Goto(u"MAIN", nullptr));
  while (rig.qor.texts.empty() && rig.worker.Step(&rig.binder)) {
  }
  ASSERT_EQ(rig.qor.texts.size(), 1u);
  GxDebugOverlayInput in;
  in.worker = &rig.worker;
  const std::vector<GxDebugOverlayRow> rows = BuildDebugOverlayRows(in, 15);
  const std::vector<std::string> texts = Texts(rows);
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.end()),
            (std::vector<std::string>{"呼出し元:story/Line=3/通常ブロック", "呼出し元:story/Line=5/通常ブロック",
                                      "実行位置:story/Line=7/通常ブロック"}));
  EXPECT_EQ(rows[1].m_BandWidth, 24 * 15.0f);
  EXPECT_EQ(rows[3].m_BandWidth, 15.0f * GxDebugHalfWidthUnits(rows[3].m_Text) / 2);
  // on to a jump that fails: the script stops on that line
  while (!rig.qor.IsStopped() && rig.worker.Step(&rig.binder)) {
  }
  in.scriptStopped = rig.qor.IsStopped();
  EXPECT_EQ(Texts(BuildDebugOverlayRows(in, 15)).back(), "実行位置:story/Line=9/通常ブロック/エラー停止中");
}

// The line a writer means at each stop of the worker: after a statement the
// worker stands at the end of its line or at the start of the next one, and
// blank lines and labels in between do not move what is shown.
TEST(DebugOverlayRows, FrameLineIsTheStatementJustRun) {
  Rig rig;
  ASSERT_EQ(rig.Load("*MAIN\n"            // 1
                     "> one\n"            // 2
                     "\n"                 // 3
                     "\n"                 // 4
                     "> two\n"            // 5
                     "$x = 1\n"           // 6
                     "BP\n"               // 7
                     "\n"                 // 8
                     "GO ( \"NEXT\" )\n"  // 9
                     "> skipped\n"        // 10
                     "*NEXT\n"            // 11
                     "> three\n"),        // 12
            "");
  ASSERT_TRUE(rig.worker.Goto(u"MAIN", nullptr));
  auto line = [&] { return GxDebugFrameLine(rig.worker, rig.worker.GetExecStack().back()); };
  EXPECT_EQ(line(), 1);  // on the label, nothing run yet
  const int want[] = {2, 5, 6, 7, 11, 12};
  for (int w : want) {
    ASSERT_TRUE(rig.worker.Step(&rig.binder));
    EXPECT_EQ(line(), w) << "after " << rig.qor.texts.size() << " texts";
  }
  // a worker stopped on an error stands on the failing line, at its start
  // (an expression that does not compile) or inside it (one that fails to run)
  for (const char* failing : {"$y = 1 /", "GOSUB ( \"NOWHERE\" )"}) {
    Rig bad;
    ASSERT_EQ(bad.Load(std::string("*MAIN\n$x = 1\n\n") + failing + "\n> never\n"), "");
    bad.Run();
    ASSERT_TRUE(bad.qor.IsStopped()) << failing;
    ASSERT_TRUE(bad.worker.IsRunning()) << failing;
    EXPECT_EQ(GxDebugFrameLine(bad.worker, bad.worker.GetExecStack().back(), true), 4) << failing;
  }
}

// Which keys the system sequence takes (a key it leaves goes on to the
// screens): Escape and F4 always, the other debug keys only in debug mode,
// never F9, F10 or anything else.
TEST(DebugKeysTaken, OnlyTheirOwnKeysAndDebugKeysOnlyInDebugMode) {
  LogGuard guard;
  tess_test::TempDir save;
  const struct {
    uint32_t vk;
    int normal, debug;
  } cases[] = {
      {DEBUGKEY_ESCAPE, 1, 1}, {DEBUGKEY_F1, 0, 1}, {DEBUGKEY_F2, 0, 1}, {DEBUGKEY_F3, 0, 1},
      {DEBUGKEY_F4, 1, 1},     {DEBUGKEY_F5, 0, 1}, {DEBUGKEY_F6, 0, 1}, {DEBUGKEY_F7, 0, 1},
      {DEBUGKEY_F8, 0, 1},     {DEBUGKEY_F9, 0, 0}, {DEBUGKEY_F10, 0, 0}, {DEBUGKEY_F11, 0, 1},
      {0x7B /* F12 */, 0, 0},  {'A', 0, 0},         {0x0D /* Return */, 0, 0},
  };
  for (bool debug : {false, true}) {
    GxDebugTools tools;
    GxDebugSettings settings;
    settings.m_DebugMode = debug;
    settings.m_SaveFolder = save.wstr() + u"/";
    tools.SetSettings(settings);
    for (const auto& c : cases) {
      EXPECT_EQ(tools.OnKeyDown(c.vk, 1), debug ? c.debug : c.normal) << c.vk << " debug " << debug;
      // a held key repeats: taken the same way, done once
      EXPECT_EQ(tools.OnKeyDown(c.vk, 1u | 1u << 30), debug ? c.debug : c.normal) << c.vk;
    }
  }
  EXPECT_TRUE(std::filesystem::exists(save.path() / "vardump.txt"));
}
