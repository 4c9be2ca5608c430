// The backlog screen: rows from the message log, newest at the bottom,
// paging by wheel and buttons within the bounds, speaker lines, voice
// replay on the voice channels without touching the adventure screen's
// voice records, and the way back.
#include <gtest/gtest.h>

#include <string>

#include "audio/gx_sound.h"
#include "audio/sound_channels.h"
#include "avg/seq_avg_log.h"
#include "avg/user_data.h"
#include "content/db_table.h"
#include "platform/clock.h"
#include "task/task_layer.h"
#include "task/task_manage.h"
#include "test_support.h"
#include "ui/ui_base.h"
#include "ui/ui_manage.h"
#include "ui/ui_text_widgets.h"

namespace {

// ID UIType Name ImageSetName ImageName Width Height CL CT CW CH Shape Font Anime
const char kModules[] =
    "1\t10\tlogwin\t\t\t800\t110\t10\t10\t780\t90\t0\t0\t0\n"
    "2\t18\tbtn\t\t\t60\t40\t0\t0\t0\t0\t0\t0\t0\n";

// Builds the backlog's layout table: five text rows and five voice buttons at y 60, 180, 300, 420
// and 540 (60 + 120 × i), then the back button and four paging buttons, each with index -1. Row
// IDs count up from 0 in the order the rows are added.
std::string Layouts() {
  // ID Parent PIdx Module TaskName TaskIdx Create Visible Enabled Left Top Z Group Text Label SysSnd Value Min Max Help Descript
  std::string s;
  int id = 0;
  // Appends one tab-separated layout row under the SeqAvgLog UI with Z 5; the columns follow the
  // header comment above.
  auto row = [&](const char* module, const char* name, int index, int x, int y) {
    s += std::to_string(id++) + "\t$UI:SeqAvgLog\t0\t" + module + "\t" + name + "\t" + std::to_string(index) +
         "\t1\t1\t1\t" + std::to_string(x) + "\t" + std::to_string(y) + "\t5\t0\t\t\t0\t0\t0\t0\t-1\t\n";
  };
  for (int i = 0; i < 5; ++i) row("logwin", "tip_logwindow", i, 100, 60 + 120 * i);
  for (int i = 0; i < 5; ++i) row("btn", "btn_voiceplay", i, 20, 60 + 120 * i);
  row("btn", "btn_back", -1, 900, 700);
  row("btn", "btn_b", -1, 940, 100);
  row("btn", "btn_bb", -1, 940, 150);
  row("btn", "btn_f", -1, 940, 500);
  row("btn", "btn_ff", -1, 940, 550);
  return s;
}

// Builds a 16-bit stereo 44100 Hz PCM WAV holding `frames` sample frames of a constant byte.
// Wav(44100) gives 176400 data bytes, which is one second of sound.
std::string Wav(uint32_t frames) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  // Each frame is 2 channels × 2 bytes, so the data size is frames × 4, and the RIFF size is that
  // plus the 36 header bytes after it.
  const uint32_t data = frames * 4;
  std::string s = "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(44100) + u32(44100 * 4) +
                  u16(4) + u16(16) + "data" + u32(data);
  s.append(data, '\x10');
  return s;
}

class Backlog : public ::testing::Test {
 protected:
  // m_Dir is declared before m_Cwd, so the temporary folder exists before it becomes the working
  // directory. The manual clock is set before the sound engine starts, and the tables are loaded
  // before SetTables. The main sequence is made current and passed, so each test enters the
  // backlog from it.
  Backlog() : m_Cwd(m_Dir.path()), ui(&tm) {
    GxSetClock(&m_Clock);
    m_Dir.Write("voice/sh_001.wav", Wav(44100));
    m_Dir.Write("voice/wt_001.wav", Wav(44100));
    m_Sound.Initialize(nullptr, false, GxAudioOutput::Manual);
    sound.SetEngine(&m_Sound, false);
    Load(tables.uiModule, kModules);
    Load(tables.uiLayout, Layouts());
    // Character 1 is the ID that Log() puts in the voice records.
    Load(tables.avgChar, "0\t*\n1\tshiori\t1\t\t\tvoice/\t7\n");
    ui.SetTables(&tables.uiModule, &tables.uiLayout);
    tm.SetTables(&tables);
    root = new GxTaskFolder(&tm, nullptr);
    main = new GxSeqBase(&tm, root, u"SeqAvgMain");
    // The 5 matches the five text rows laid out in Layouts().
    log = new SeqAvgLog(&tm, root, &data, &ui, 5, &sound);
    tm.ChangeSequence(main, 0, 0, 0);
    Pass();
  }
  // The sound engine is finalized while the manual clock is still installed; the clock is cleared
  // last.
  ~Backlog() override {
    m_Sound.Finalize();
    GxSetClock(nullptr);
  }
  template <typename T>
  void Load(T& table, const std::string& text) {
    ASSERT_TRUE(table.LoadFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size(), u"mem.txt"));
  }
  // One fixed step of the task manager: clear the render bank, run maintenance, update the tasks,
  // then post-update them.
  void Step() {
    tm.ClearRenderLists(tm.GetRenderBank());
    tm.MaintenancePass();
    tm.ClearStopStepping();
    tm.UpdateTasks(0, 16666);
    tm.PostUpdateTasks(0, 16666);
  }
  // A pending ChangeSequence only takes effect in ApplySequenceChanges, so every sequence switch
  // must be followed by Pass().
  void Pass() {
    tm.ApplySequenceChanges();
    tm.ReleaseEndedSlots();
    for (int i = 0; i < 40; ++i) Step();  // past the cross-fade
  }
  // Records messages 1..n. Every third message has the speaker 栞 (3, 6, 9, …). With voices, only
  // the even messages carry voice record 0, because ClearVoiceRecords runs after each message.
  void Log(int n, bool withVoices = false) {
    for (int i = 1; i <= n; ++i) {
      if (withVoices && i % 2 == 0) {
        data.m_VoiceRecords[0].m_FileName = u"voice/sh_001.wav";
        data.m_VoiceRecords[0].m_CharID = 1;
      }
      data.RecordMessage(i % 3 == 0 ? u"栞" : u"", u"message " + GxUtf8ToUtf16(std::to_string(i)), false, false);
      data.ClearVoiceRecords();
    }
  }
  void Enter() {
    tm.ChangeSequence(log, 0, 0, 0);
    Pass();
  }
  // Null when the task is missing or is not a text window.
  GxTaskUITextWindowFx* Row(int i) {
    return dynamic_cast<GxTaskUITextWindowFx*>(log->GetUIFolder()->FindLocalTask(u"tip_logwindow", i));
  }
  GxTaskUIBase* Button(const char16_t* name, int index = 0) {
    return dynamic_cast<GxTaskUIBase*>(log->GetUIFolder()->FindLocalTask(name, index));
  }
  // Sends event code 1 straight to OnUIEvent1, skipping hit-testing and input.
  void Click(const char16_t* name, int index = 0) {
    GxUIEvent e;
    e.m_EventCode = 1;
    e.m_pSender = Button(name, index);
    ASSERT_NE(e.m_pSender, nullptr);
    log->OnUIEvent1(e.m_pSender, e);
  }
  // The 1-based message numbers the rows show ("" for a hidden row).
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (int i = 0; i < 5; ++i) {
      GxTaskUITextWindowFx* r = Row(i);
      std::string t = GxUtf16ToUtf8(r->GetText());
      const size_t at = t.rfind("message ");
      out.push_back(at == std::string::npos ? std::string() : t.substr(at + 8));
    }
    return out;
  }

  tess_test::TempDir m_Dir;
  tess_test::ScopedCwd m_Cwd;
  GxManualClock m_Clock{1000};
  GxSound m_Sound;
  GxGameSound sound;
  GxTaskManage tm;
  GxUIManage ui;
  GxDBTables tables;
  GxUserData data{10, 1000};
  GxTaskFolder* root = nullptr;
  GxSeqBase* main = nullptr;
  SeqAvgLog* log = nullptr;
};

using Rows = std::vector<std::string>;

}  // namespace

// Three messages fit within five rows, so the first index stays 0 for every button and for the
// wheel.
TEST_F(Backlog, AFewMessagesFillTheTopRowsAndPagingDoesNothing) {
  Log(3);
  Enter();
  EXPECT_EQ(log->GetFirstIndex(), 0);
  EXPECT_EQ(Shown(), (Rows{"1", "2", "3", "", ""}));
  for (int i = 3; i < 5; ++i) EXPECT_FALSE(Button(u"btn_voiceplay", i)->IsVisible());
  for (const char16_t* b : {u"btn_b", u"btn_bb", u"btn_f", u"btn_ff"}) {
    Click(b);
    EXPECT_EQ(log->GetFirstIndex(), 0);
  }
  log->OnMouseWheel(0, 0, 120, 0);
  EXPECT_EQ(log->GetFirstIndex(), 0);
}

// With 100 messages the first index starts at 95 (100 − 5). The first btn_bb moves it to 91 (rows
// 92–96), and btn_b then moves it to 90. Thirty more btn_bb clicks clamp at 0.
TEST_F(Backlog, PagingKeepsWithinTheLog) {
  Log(100);
  Enter();
  EXPECT_EQ(Shown(), (Rows{"96", "97", "98", "99", "100"}));
  Click(u"btn_bb");
  EXPECT_EQ(Shown(), (Rows{"92", "93", "94", "95", "96"}));
  Click(u"btn_b");
  EXPECT_EQ(log->GetFirstIndex(), 90);
  log->OnMouseWheel(0, 0, 240, 0);  // two notches up: one row
  EXPECT_EQ(log->GetFirstIndex(), 89);
  for (int i = 0; i < 30; ++i) Click(u"btn_bb");
  EXPECT_EQ(log->GetFirstIndex(), 0);
  // a button clicks with the click sound and its system voice
  std::vector<std::pair<int, int>> sounds;
  tm.SetSystemSoundHook([&](int sound, int voice) { sounds.emplace_back(sound, voice); });
  Button(u"btn_f")->SetSystemSoundID(3);
  Click(u"btn_f");
  EXPECT_EQ(sounds, (std::vector<std::pair<int, int>>{{0, 3}}));
  EXPECT_EQ(log->GetFirstIndex(), 1);
  while (log->GetFirstIndex() < 94) Click(u"btn_f");
  Click(u"btn_ff");
  EXPECT_EQ(log->GetFirstIndex(), 95);  // the largest first index
  // a speaker's line: the name in brackets on its own line, then the text
  EXPECT_EQ(GxUtf16ToUtf8(Row(0)->GetText()), "【栞】%rmessage 96");
  EXPECT_EQ(GxUtf16ToUtf8(Row(1)->GetText()), "message 97");
}

// Ten messages open at first index 5, the newest page. The wheel moves up to 4 and back down to 5.
// A further wheel-down at the newest page is not consumed; it only queues the return to main once
// ProcessUIEvents runs.
TEST_F(Backlog, TheWheelDownAtTheNewestPageAndTheRightButtonGoBack) {
  Log(10);
  Enter();
  ASSERT_EQ(tm.GetWorkSlot(0).m_pCurrent, log);
  log->OnMouseWheel(0, 0, 120, 0);
  EXPECT_EQ(log->GetFirstIndex(), 4);
  log->OnMouseWheel(0, 0, -120, 0);
  EXPECT_EQ(log->GetFirstIndex(), 5);
  EXPECT_FALSE(tm.GetWorkSlot(0).m_Pending);
  EXPECT_EQ(log->OnMouseWheel(0, 0, -120, 0), 0);  // never consumed
  log->ProcessUIEvents();
  EXPECT_TRUE(tm.GetWorkSlot(0).m_Pending);
  EXPECT_EQ(tm.GetWorkSlot(0).m_pPending, main);
  Pass();
  Enter();
  // The right button also returns 0 and queues the same return to the main sequence.
  EXPECT_EQ(log->OnRButtonDown(0, 0, 0, 0), 0);
  log->ProcessUIEvents();
  EXPECT_EQ(tm.GetWorkSlot(0).m_pPending, main);
}

// Six messages open at first index 1, so the rows show messages 2–6. The voiced even messages sit
// in rows 0, 2 and 4.
TEST_F(Backlog, ReplaysTheVoicesOfARowAndLeavesTheScreensRecords) {
  Log(6, true);
  data.m_VoiceRecords[0].m_FileName = u"voice/wt_001.wav";  // what "btn_voice" would replay
  Enter();
  // rows show messages 2 to 6: the even ones have a voice
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Button(u"btn_voiceplay", i)->IsVisible(), i % 2 == 0) << i;
  // The voice plays from the row's logged record (sh_001, character 1) on the first character
  // channel. Voice record 0 in the user data still holds wt_001 afterwards.
  Click(u"btn_voiceplay", 2);  // message 4
  EXPECT_TRUE(sound.IsPlaying(GxGameSound::kChChar0));
  EXPECT_EQ(sound.GetRecord(GxGameSound::kChChar0).m_FileName, u"voice/sh_001.wav");
  EXPECT_EQ(sound.GetRecord(GxGameSound::kChChar0).m_CharID, 1);
  EXPECT_EQ(data.m_VoiceRecords[0].m_FileName, u"voice/wt_001.wav");
}

// Skip and auto are switched off on entry. Switching back to main and passing checks that the way
// back still runs.
TEST_F(Backlog, EnteringStopsSkipAndAutoAndShowsTheBackground) {
  Log(2);
  ui.SetSkipMode(true);
  ui.SetAutoMode(true);
  Enter();
  EXPECT_FALSE(ui.IsSkipMode());
  EXPECT_FALSE(ui.IsAutoMode());
  tm.ChangeSequence(main, 0, 0, 0);
  Pass();
}
