// A saved game played on in a new process life: the real core plays into
// the middle of a scene, saves, quits, starts again, loads, and goes on;
// what it then shows and plays must be what an uninterrupted run shows and
// plays from the same line on.
#include <gtest/gtest.h>

#include <algorithm>

#include "avg/avg_sound.h"
#include "avg_test_env.h"
#include "core/core.h"
#include "thread/player_files.h"

using namespace avg_test;

namespace {

const char kMain[] =
    "*start\n"
    "#BG(\"room.png\", 0)\n"
    "#BGM(\"theme.wav\", 0, 0)\n"
    "一行目の地の文。\n"
    "#SE(\"door.wav\")\n"
    "#VO(\"a001\")\n"
    "葵「二行目、扉が開きます」\n"
    "三行目。ここでセーブします。\n"
    "#BG(\"street.png\", 0)\n"
    "#SE(\"door.wav\")\n"
    "#VO(\"a002\")\n"
    "葵「四行目、外に出ました」\n"
    "#BGV(\"wind.wav\", 0, 0)\n"
    "五行目。風が吹いています。\n"
    "#BGM()\n"
    "六行目。音楽が止まりました。\n"
    "#EXIT\n";

constexpr int kSavedLine = 3;  // the click-wait of the third message
constexpr int kLines = 6;

// What the player sees and hears at one click-wait.
struct Moment {
  std::vector<uint32_t> picture;
  std::vector<std::string> message;  // the messages shown so far since the save point
  std::vector<std::string> sounds;   // the sound changes since the previous moment
  bool bgm = false, bgv = false, voice = false;
  std::string bgmFile, bgvFile;
};

std::vector<std::string> SoundLines(LogCapture& log) {
  std::vector<std::string> out;
  for (const std::string& l : log.lines)
    if (l.rfind("sound: ", 0) == 0) out.push_back(l);
  log.lines.clear();
  return out;
}

Moment Capture(AvgEngine& e, LogCapture& log) {
  // the click-wait icon has settled (it appears a frame after the wait)
  e.Frames(10);
  Moment m;
  EXPECT_TRUE(e.Screenshot(m.picture));
  m.sounds = SoundLines(log);
  m.bgm = AvgSound::IsBGMPlaying();
  m.bgv = AvgSound::IsBGVPlaying();
  m.voice = AvgSound::IsVoicePlaying();
  m.bgmFile = GxUtf16ToUtf8(e.Data().m_BGMRecord.m_FileName);
  m.bgvFile = GxUtf16ToUtf8(e.Data().m_BGVRecord.m_FileName);
  return m;
}

// From the current click-wait to the end: a moment at every click-wait.
std::vector<Moment> PlayOn(AvgEngine& e, LogCapture& log, int moments) {
  std::vector<Moment> out;
  for (int i = 0; i < moments; ++i) {
    EXPECT_TRUE(e.UntilClickWait()) << "moment " << i;
    out.push_back(Capture(e, log));
    e.Click();
  }
  return out;
}

// Read messages keep the unread colour: a loaded message counts as read,
// which would otherwise change its colour on the first screen after the load.
bool StartPlain(AvgEngine& e) {
  if (!e.Start()) return false;
  e.Core().GetUserConfig()->m_ChangeColorReadedText = false;
  e.Core().RefreshTextSettings();
  return true;
}

// Clicks until the n-th message (1-based) waits for a click.
void PlayToLine(AvgEngine& e, int line) {
  for (int i = 1; i <= line; ++i) {
    ASSERT_TRUE(e.UntilClickWait()) << "line " << i;
    if (i < line) e.Click();
  }
}

}  // namespace

TEST(SaveResume, ALoadedGamePlaysOnAsTheUninterruptedRun) {
  tess_test::TempDir game, saves;
  std::string errors;
  ASSERT_TRUE(WriteTestGame(game.path(), {{"main", kMain}}, "DebugModeFlag = 1\n", &errors)) << errors;
  const int moments = kLines - kSavedLine + 1;

  // the uninterrupted run
  std::vector<Moment> straight;
  std::vector<std::string> straightLines;
  {
    AvgEngine e(game.path());
    ASSERT_TRUE(StartPlain(e));
    LogCapture log;
    ASSERT_TRUE(e.Play("start"));
    PlayToLine(e, kSavedLine);
    SoundLines(log);
    straight = PlayOn(e, log, moments);
    straightLines = e.recorder.lines;
  }

  // play to the same line, save, quit
  const GxString path = GxUtf8ToUtf16((saves.path() / "gamedata001.gd").string());
  {
    AvgEngine e(game.path());
    ASSERT_TRUE(StartPlain(e));
    ASSERT_TRUE(e.Play("start"));
    PlayToLine(e, kSavedLine);
    ASSERT_TRUE(e.Data().SaveGameData(path, true));
    GxPlayerFileWriter::Instance().Flush();
  }

  // start again, load, play on
  std::vector<Moment> resumed;
  {
    AvgEngine e(game.path());
    ASSERT_TRUE(StartPlain(e));
    LogCapture log;
    e.Screen().ResetAdventureState(true);
    ASSERT_TRUE(e.Data().LoadGameData(path, true));
    ASSERT_EQ(e.Core().RemainderOnAfterLoadGame(), 0);
    e.Frames(2);
    const std::vector<std::string> restarted = SoundLines(log);
    EXPECT_EQ(e.Data().m_RestoreSequence, u"SeqAvgMain");
    EXPECT_TRUE(e.Screen().IsSlotRunning());
    resumed = PlayOn(e, log, moments);
    // (the reset before the load stops every channel; the load starts the
    // saved music again directly, which the checks of moment 0 see)
    for (const std::string& l : restarted) EXPECT_NE(l.find(" stop"), std::string::npos) << l;
    // the messages shown after the load are the uninterrupted run's from the saved line on
    ASSERT_GE(straightLines.size(), static_cast<size_t>(kLines));
    std::vector<std::string> tail(straightLines.begin() + kSavedLine, straightLines.end());
    std::vector<std::string> after = e.recorder.lines;
    EXPECT_EQ(after, tail);
  }

  ASSERT_EQ(resumed.size(), straight.size());
  for (size_t i = 0; i < straight.size(); ++i) {
    SCOPED_TRACE("moment " + std::to_string(i) + " (message " + std::to_string(kSavedLine + i) + ")");
    EXPECT_TRUE(resumed[i].picture == straight[i].picture);
    EXPECT_EQ(resumed[i].sounds, straight[i].sounds);
    EXPECT_EQ(resumed[i].bgm, straight[i].bgm);
    EXPECT_EQ(resumed[i].bgv, straight[i].bgv);
    EXPECT_EQ(resumed[i].voice, straight[i].voice);
    EXPECT_EQ(resumed[i].bgmFile, straight[i].bgmFile);
    EXPECT_EQ(resumed[i].bgvFile, straight[i].bgvFile);
  }
}
