// The screens with the engine running inside the test, on the screens
// tests' own game: what the configuration screen changes (the playing
// music's volume at once, the next message's letter speed) and that it is
// still there after a restart; the debug screen's start at a chosen label;
// a scene replayed from the replay gallery. Everything is driven by the
// engine's scripted input (the --input format, through the real input
// path); the engine's state is looked at directly.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/engine_devices.h"
#include "audio/audio_system.h"
#include "avg/seq_avg_main.h"
#include "avg/user_data.h"
#include "avg/user_data_perman.h"
#include "config/config.h"
#include "core/core.h"
#include "graphics/graphics.h"
#include "input/input_script.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "screens/seq_config.h"
#include "screens/seq_debug.h"
#include "screens/seq_gallery.h"
#include "screens_test_game.h"
#include "task/seq_system.h"
#include "input/input.h"
#include "task/task_manage.h"
#include "test_support.h"
#include "ui/ui_lists.h"
#include "ui/ui_text_widgets.h"

namespace fs = std::filesystem;
using namespace screens_test;

namespace {

// What the playing screen puts into its message window.
class Recorder : public AvgSceneObserver {
 public:
  void OnMessage(const GxString&, const GxString& text, bool) override { lines.push_back(GxUtf16ToUtf8(text)); }
  std::vector<std::string> lines;
};

// The real core on the test game, headless (SDL offscreen video, sounds on
// the engine clock, fixed steps), its save folder the game's.
class Engine {
 public:
  explicit Engine(const Game& g) : m_Game(g) {}
  ~Engine() {
    if (m_Started) {
      if (SeqAvgMain* avg = SeqAvgMain::Find(m_Core->GetTaskManage())) avg->SetObserver(nullptr);
      m_Core->Exit();
    }
    m_Input.reset();
    m_Core.reset();
    m_Devices.reset();
    m_Windows.reset();
    GxUserConfig::SetKeyBindingHooks({});
    GxSetClock(nullptr);
  }

  bool Start() {
    GxSetClock(&m_Clock);
    m_Cwd = std::make_unique<tess_test::ScopedCwd>(m_Game.dir);
    m_Windows = GxCreateSdlWindowSystem(true);
    if (!m_Windows) return false;
    GxEngineDeviceOptions options;
    options.audioOnClock = true;
    m_Devices = std::make_unique<GxEngineDevices>(options);
    m_Core = std::make_unique<GxCore>();
    m_Core->SetPassHook(&Engine::Pass, this);
    m_Core->SetWindowSystem(m_Windows.get());
    m_Core->SetDevices(m_Devices.get());
    GxCoreOptions o;
    o.saveDirOverride = m_Game.save.u16string();
    o.fixedStep = true;
    o.hasSeed = true;
    o.seed = 1;
    m_Core->SetOptions(o);
    // the key map reaches the input devices as in the engine's program
    GxUserConfig::SetKeyBindingHooks(
        {&GxInputKeyNameToCode, &GxInputRegisterKey, &GxInputClearKeys, &GxInputSetPadSettings});
    if (!m_Core->Initialize(nullptr)) return false;
    m_Started = true;
    if (SeqAvgMain* avg = SeqAvgMain::Find(m_Core->GetTaskManage())) avg->SetObserver(&recorder);
    return UntilScreen(u"SeqTitle");
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) m_Core->RunPass();
  }
  bool Until(const std::function<bool()>& done, int limit = 600) {
    for (int i = 0; i < limit && !done(); ++i) m_Core->RunPass();
    return done();
  }
  // The scripted input lines, from the next pass on, played to their end;
  // then `after` more frames.
  void Play(const std::string& lines, int after = 10) {
    GxInputScript script;
    ASSERT_TRUE(script.Parse(lines, "input")) << script.Errors()[0];
    m_Input = std::make_unique<GxInputScriptPlayer>(m_Windows.get(), &m_Devices->Input());
    m_Input->SetScript(script);
    m_InputBase = m_Core->GetFrameCounter();
    ASSERT_TRUE(Until([this] { return m_Input->Done(); }, 2000));
    Frames(after);
  }
  const GxString& Current() const { return m_Core->GetTaskManage()->GetWorkSlot(0).m_CurrentName; }
  const GxSeqWorkSlot& Slot() const { return m_Core->GetTaskManage()->GetWorkSlot(0); }
  bool UntilScreen(const char16_t* name, int limit = 600) {
    return Until([&] { return Current() == name && Slot().m_Running && !Slot().m_Pending; }, limit);
  }
  GxCore& Core() { return *m_Core; }
  GxUserConfig& Config() { return *m_Core->GetUserConfig(); }
  GxUserData& Data() { return *m_Core->GetUserData(); }
  GxUserDataPerman& Perman() { return *m_Core->GetUserDataPerman(); }
  SeqAvgMain& Adventure() { return *SeqAvgMain::Find(m_Core->GetTaskManage()); }
  int32_t LettersShown() { return Adventure().GetMessageWindow()->GetShownCount(); }
  bool UntilClickWait(int limit = 600) {
    return Until([this] { return Adventure().GetMessageWindow()->IsClickWaiting(); }, limit);
  }
  // The volume of the channel that plays the music (engine units), or -1
  // when none plays.
  double MusicVolume() {
    GxSoundEngineBase* engine = GxGetAudioSystem().GetChannels().GetEngine();
    double v = -1;
    for (int ch : {GxGameSound::kChBgm0, GxGameSound::kChBgm1})
      if (engine && engine->IsChannelPlaying(ch) && engine->GetChannelVolume(ch, &v)) return v;
    return -1;
  }

  Recorder recorder;

 private:
  static void Pass(GxCore&, int64_t frame, void* self) {
    auto* e = static_cast<Engine*>(self);
    e->m_Clock.Advance(static_cast<uint32_t>((frame + 1) * 1000 / 60 - frame * 1000 / 60));
    if (e->m_Input) e->m_Input->Feed(frame - e->m_InputBase);
  }

  Game m_Game;
  GxManualClock m_Clock{1000};
  std::unique_ptr<GxInputScriptPlayer> m_Input;
  int64_t m_InputBase = 0;
  std::unique_ptr<tess_test::ScopedCwd> m_Cwd;
  std::unique_ptr<GxWindowSystem> m_Windows;
  std::unique_ptr<GxEngineDevices> m_Devices;
  std::unique_ptr<GxCore> m_Core;
  bool m_Started = false;
};

std::string Click(const std::string& at, int frame = 0) { return std::to_string(frame) + " click " + at + "\n"; }
std::string Click(int x, int y, int frame = 0) { return Click(std::to_string(x) + " " + std::to_string(y), frame); }

// Places on the test game's screens.
constexpr int kSystemTab[2] = {105, 60}, kSoundTab[2] = {250, 60}, kConfigBack[2] = {940, 724}, kConfigButton[2] = {830, 736};
constexpr int kSliderX = 200, kSliderY = 216;  // hsld_textspeed, hsld_vol_bgm: 320 wide, knob 20

}  // namespace

// --- the configuration: at once, in the next message, and after a restart -------------------------

TEST(ScreensFlow, ConfigurationChangesMusicVolumeAtOnceTextSpeedNextAndBothPersist) {
  tess_test::TempDir dir;
  Game g;
  GameOptions options;
  options.titleMusic = true;
  MakeGame(dir.path(), g, options);
  if (HasFatalFailure()) return;
  int32_t setVolume = 0, setWait = 0;
  {
    Engine e(g);
    ASSERT_TRUE(e.Start());
    e.Frames(90);  // the title music has faded in
    GxGameSound& sound = GxGetAudioSystem().GetChannels();
    const double before = e.MusicVolume();
    ASSERT_GE(before, 0) << "the title music plays";
    EXPECT_DOUBLE_EQ(before, sound.BgmVolume());

    // the music volume: the configuration from the title, its sound tab,
    // the slider about a third of the way; the music follows in the same frame
    e.Play(Click(TitleClick(5)), 0);
    ASSERT_TRUE(e.UntilScreen(u"SeqConfig"));
    e.Play(Click(kSoundTab[0], kSoundTab[1]));
    e.Play(Click(kSliderX + 100, kSliderY), 1);
    setVolume = e.Config().m_Volume_BGM;
    EXPECT_GT(setVolume, 20);
    EXPECT_LT(setVolume, 45);
    const double during = e.MusicVolume();
    EXPECT_DOUBLE_EQ(during, sound.BgmVolume());
    EXPECT_LT(during, before);
    if (GxGetAudioSystem().GetChannels().GetEngine()->VolumeToGain(0.5) == 0.5) {  // linear volumes
      EXPECT_NEAR(during, setVolume / 100.0, 1e-6);
    }
    e.Play(Click(kConfigBack[0], kConfigBack[1]), 0);
    ASSERT_TRUE(e.UntilScreen(u"SeqTitle"));
    EXPECT_DOUBLE_EQ(e.MusicVolume(), during) << "the title music goes on at the new volume";

    // the text speed: letters of the first message after 24 frames at the
    // default speed; then the configuration from the game, the slowest
    // speed, and the letters of the next message after as many frames
    const int kFrames = 24;
    auto letters = [&](size_t message) {
      EXPECT_TRUE(e.Until([&] { return e.recorder.lines.size() > message && e.LettersShown() > 0; }));
      e.Frames(kFrames);
      return e.LettersShown();
    };
    e.Play(Click(TitleClick(0)), 0);
    ASSERT_TRUE(e.UntilScreen(u"SeqAvgMain"));
    const int32_t normal = letters(0);
    ASSERT_TRUE(e.UntilClickWait());
    e.Play(Click(kConfigButton[0], kConfigButton[1]), 0);
    ASSERT_TRUE(e.UntilScreen(u"SeqConfig"));
    // the sound tab is still open (the open tab is kept): the effects test
    // sound (three seconds) plays there
    auto effectPlaying = [] {
      GxSoundEngineBase* engine = GxGetAudioSystem().GetChannels().GetEngine();
      for (int ch = GxGameSound::kChSe0; ch <= GxGameSound::kChSystemSound; ++ch)
        if (engine->IsChannelPlaying(ch)) return true;
      return false;
    };
    e.Play(Click(670, 216), 2);  // btn_test_se
    EXPECT_TRUE(effectPlaying());
    // then the system tab, its text speed at the slow end
    e.Play(Click(kSystemTab[0], kSystemTab[1]));
    e.Play(Click(kSliderX + 10, kSliderY));
    EXPECT_EQ(e.Config().m_TextWaitTime, 60) << "stored when the screen is left";
    e.Play(Click(kConfigBack[0], kConfigBack[1]), 0);
    ASSERT_TRUE(e.UntilScreen(u"SeqAvgMain"));
    // the test sound ended with the screen, and the scene's sound effects
    // (saved with the game) know nothing of it
    EXPECT_FALSE(effectPlaying()) << "the test sound ends when the screen is left";
    for (int ch = GxGameSound::kChSe0; ch < GxGameSound::kChSe0 + 4; ++ch)
      EXPECT_TRUE(GxGetAudioSystem().GetChannels().GetRecord(ch).m_FileName.empty()) << ch;
    setWait = e.Config().m_TextWaitTime;
    EXPECT_GE(setWait, 90);
    EXPECT_EQ(e.Config().m_TextLongWaitTime, setWait * 8);
    e.Play(Click(512, 300), 0);
    const int32_t slow = letters(1);
    ASSERT_GE(e.recorder.lines.size(), 2u);
    EXPECT_EQ(e.recorder.lines[1], "ふたつめのメッセージです。");
    // 400 ms: 60 ms a letter shows 6 or 7, about 100 ms a letter 4 or 5
    EXPECT_GE(normal, 6);
    EXPECT_LE(normal, 8);
    EXPECT_GE(slow, 3);
    EXPECT_LE(slow, 5);
  }
  EXPECT_TRUE(fs::exists(g.save / "userconf.dat"));

  // a restart reads userconf.dat: the title music starts at the set volume
  {
    Engine e(g);
    ASSERT_TRUE(e.Start());
    e.Frames(90);
    EXPECT_EQ(e.Config().m_Volume_BGM, setVolume);
    EXPECT_EQ(e.Config().m_TextWaitTime, setWait);
    const double volume = e.MusicVolume();
    EXPECT_DOUBLE_EQ(volume, GxGetAudioSystem().GetChannels().BgmVolume());
    if (GxGetAudioSystem().GetChannels().GetEngine()->VolumeToGain(0.5) == 0.5) {
      EXPECT_NEAR(volume, setVolume / 100.0, 1e-6);
    }
  }
  EXPECT_EQ(Errors(g), "");
}

// --- resetting the settings --------------------------------------------------------------------

TEST(ScreensFlow, ResetGoesBackToTheDefaultsButKeepsTheScreenMode) {
  tess_test::TempDir dir;
  Game g;
  GameOptions options;
  options.titleMusic = true;
  MakeGame(dir.path(), g, options);
  if (HasFatalFailure()) return;
  Engine e(g);
  ASSERT_TRUE(e.Start());
  e.Frames(90);
  const double music = e.MusicVolume();
  auto* config = dynamic_cast<SeqConfig*>(e.Core().GetTaskManage()->FindTask(u"SeqConfig"));
  ASSERT_NE(config, nullptr);
  e.Play(Click(TitleClick(5)), 0);
  ASSERT_TRUE(e.UntilScreen(u"SeqConfig"));
  // full screen, the slowest text, the quietest music
  e.Play(Click(410, 320));  // btn_fullscreen
  const int32_t mode = e.Config().m_ScreenMode;
  EXPECT_TRUE(config->FindControl(GxConfigScreen::kTabSystem, u"btn_fullscreen", 1)->GetValueFlag() == (mode == 1));
  e.Play(Click(kSliderX + 10, kSliderY));
  e.Play(Click(kSoundTab[0], kSoundTab[1]));
  e.Play(Click(kSliderX + 10, kSliderY), 1);
  EXPECT_LT(e.Config().m_Volume_BGM, 10);
  EXPECT_LT(e.MusicVolume(), music);
  // reset, confirmed
  e.Play(Click(270, 724));  // btn_init
  EXPECT_EQ(config->GetOpenDialogKey(), u"SeqConfig_INITCONF");
  e.Play("30 key RETURN\n40 key RETURN\n", 1);  // yes, once the dialog has opened
  EXPECT_EQ(config->GetOpenDialogKey(), u"");
  EXPECT_EQ(e.Config().m_Volume_BGM, 80);
  EXPECT_EQ(config->FindControl(GxConfigScreen::kTabSound, u"hsld_vol_bgm")->GetValueRounded(), 80);
  EXPECT_DOUBLE_EQ(e.MusicVolume(), music) << "the default volume at once";
  EXPECT_EQ(config->FindControl(GxConfigScreen::kTabSystem, u"hsld_textspeed")->GetValueRounded(), -60);
  EXPECT_EQ(e.Config().m_ScreenMode, mode) << "the screen mode is kept";
  EXPECT_EQ(config->FindControl(GxConfigScreen::kTabSystem, u"btn_fullscreen", 1)->GetValueFlag(), mode == 1);
  e.Play(Click(kConfigBack[0], kConfigBack[1]), 0);
  ASSERT_TRUE(e.UntilScreen(u"SeqTitle"));
  EXPECT_EQ(e.Config().m_TextWaitTime, 60);
  EXPECT_EQ(e.Config().m_TextLongWaitTime, 480);
  EXPECT_EQ(e.Config().m_ScreenMode, mode);
  EXPECT_EQ(Errors(g), "");
}

// --- the screen mode changed from outside ------------------------------------------------------

TEST(ScreensFlow, ScreenModeKeyWhileTheConfigurationIsOpenShowsTheNewMode) {
  tess_test::TempDir dir;
  Game g;
  MakeGame(dir.path(), g);
  if (HasFatalFailure()) return;
  Engine e(g);
  ASSERT_TRUE(e.Start());
  auto* config = dynamic_cast<SeqConfig*>(e.Core().GetTaskManage()->FindTask(u"SeqConfig"));
  ASSERT_NE(config, nullptr);
  e.Play(Click(TitleClick(5)), 0);
  ASSERT_TRUE(e.UntilScreen(u"SeqConfig"));
  auto button = [&](const char16_t* name) {
    return config->FindControl(GxConfigScreen::kTabSystem, name, 1)->GetValueFlag();
  };
  ASSERT_EQ(e.Config().m_ScreenMode, 0);
  EXPECT_TRUE(button(u"btn_window"));
  // F4 (the debug tools' key, without the developer switch): full screen and back
  for (const int32_t expected : {1, 0}) {
    SCOPED_TRACE(expected);
    e.Play("0 key F4\n", 3);
    ASSERT_EQ(e.Config().m_ScreenMode, expected) << "the display took the mode";
    EXPECT_EQ(button(u"btn_fullscreen"), expected == 1);
    EXPECT_EQ(button(u"btn_window"), expected == 0);
  }
  EXPECT_EQ(Errors(g), "");
}

// --- the debug screen starts the game at the chosen label ---------------------------------------

TEST(ScreensFlow, DebugScreenStartsTheGameAtTheChosenLabel) {
  tess_test::TempDir dir;
  Game g;
  GameOptions options;
  options.debugMode = true;
  // the editor: a stand-in that writes down what it was given
  const fs::path editor = dir.path() / "editor.sh", opened = dir.path() / "opened.txt";
  std::ofstream(editor) << "#!/bin/sh\necho \"$@\" > '" << opened.string() << ".part' && mv '" << opened.string()
                        << ".part' '" << opened.string() << "'\n";
  fs::permissions(editor, fs::perms::owner_all);
  options.settingIni = "TextEditorCommand = '" + editor.string() + "' %file %line\n";
  MakeGame(dir.path(), g, options);
  if (HasFatalFailure()) return;
  // with and without resetting the game first (btn_callfin)
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "btn_callfin on" : "btn_callfin off");
    Engine e(g);
    ASSERT_TRUE(e.Start());
    // Shift held while start is clicked
    e.Play("0 keydown LSHIFT\n2 click " + TitleClick(0) + "\n6 keyup LSHIFT\n", 0);
    ASSERT_TRUE(e.UntilScreen(u"SeqDebug"));
    auto* debug = dynamic_cast<SeqDebug*>(e.Core().GetTaskManage()->FindTask(u"SeqDebug"));
    ASSERT_NE(debug, nullptr);
    GxTaskUIListBoxFx* scripts = debug->GetScriptList();
    GxTaskUIListBoxFx* labels = debug->GetLabelList();
    ASSERT_NE(scripts, nullptr);
    ASSERT_NE(labels, nullptr);
    int32_t chapter = -1;
    for (int32_t i = 0; i < scripts->GetItemCount(); ++i)
      if (scripts->GetItem(i)->m_Text == u"chapter2") chapter = i;
    ASSERT_GE(chapter, 0) << "the script list names chapter2";
    EXPECT_EQ(scripts->GetItemCount(), 2);
    const int row = scripts->GetRowHeight();
    e.Play(Click(kDebugScriptsX + 60, kDebugListY + chapter * row + row / 2));
    // its labels in line order, numbered from 1
    ASSERT_EQ(labels->GetItemCount(), 3);
    const char16_t* expected[3][2] = {
        {u"00000001:", u"CH2_START"}, {u"00000003:", u"CH2_MIDDLE"}, {u"00000006:", u"RP_TWO"}};
    for (int32_t i = 0; i < 3; ++i) {
      const GxUIListItem* item = labels->GetItem(i);
      EXPECT_EQ(GxUtf16ToUtf8(item->m_Text), GxUtf16ToUtf8(expected[i][0]));
      ASSERT_EQ(item->m_Columns.size(), 1u);  // the second column
      EXPECT_EQ(GxUtf16ToUtf8(item->m_Columns[0]), GxUtf16ToUtf8(expected[i][1]));
    }
    // nothing chosen yet: run and edit are off
    EXPECT_FALSE(debug->Widget(u"btn_runlabel")->IsEnabled());
    EXPECT_FALSE(debug->Widget(u"btn_editlabel")->IsEnabled());
    e.Play(Click(kDebugLabelsX + 60, kDebugListY + 1 * row + row / 2));
    ASSERT_EQ(labels->GetSelection(), 1);
    EXPECT_TRUE(debug->Widget(u"btn_runlabel")->IsEnabled());
    if (!reset) {
      // edit opens the label's file at its line (counted from 1) in the editor
      e.Play(Click(270, 624));  // btn_editlabel
      ASSERT_TRUE(e.Until([&] { return fs::exists(opened); }, 300)) << "the editor ran";
      EXPECT_EQ(tess_test::ReadFile(opened), (fs::weakly_canonical(g.dir) / "scripts/chapter2.qor").string() + " 3\n");
      EXPECT_EQ(e.Current(), u"SeqDebug");
    }
    if (reset) e.Play(Click(430, 624));  // btn_callfin
    EXPECT_EQ(debug->Widget(u"btn_callfin")->GetValueFlag(), reset);
    e.Play(Click(110, 624), 0);  // btn_runlabel
    ASSERT_TRUE(e.UntilScreen(u"SeqAvgMain"));
    EXPECT_EQ(e.Slot().m_CurrentParam2, 2);
    ASSERT_TRUE(e.UntilClickWait());
    ASSERT_FALSE(e.recorder.lines.empty());
    EXPECT_EQ(e.recorder.lines[0], "第二章のなかほどです。");
    // the message is on screen, not under a fade
    e.Frames(2);
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(GxGraphics::ReadLastFrame(px, w, h));
    Shot s;
    s.px = px;
    s.w = w;
    s.h = h;
    EXPECT_TRUE(HasContent(s, 10, 566, 300, 24, 0xFF000000, "the message's letters"));
  }
  EXPECT_EQ(Errors(g), "");
}

// --- a replayed scene from the replay gallery --------------------------------------------------

TEST(ScreensFlow, ReplayPlaysTheSceneAndReturnsToTheGallery) {
  tess_test::TempDir dir;
  Game g;
  MakeGame(dir.path(), g);
  if (HasFatalFailure()) return;
  Engine e(g);
  ASSERT_TRUE(e.Start());
  e.Perman().MarkReplayLabel(u"RP_ONE");
  e.Perman().MarkReplayLabel(u"RP_TWO");
  e.Play(Click(TitleClick(3)), 0);
  ASSERT_TRUE(e.UntilScreen(u"SeqRPMode"));
  struct Case {
    int x;  // the thumbnail button
    std::vector<std::string> messages;
    const char* end;
  };
  const Case cases[] = {
      {165, {"リプレイの場面です。", "リプレイのつづきです。"}, "RP.END"},
      {335, {"ふたつめのリプレイです。"}, "the end of its file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    e.recorder.lines.clear();
    EXPECT_FALSE(e.Data().m_ReplayFlag);
    e.Play(Click(c.x, 170), 0);
    ASSERT_TRUE(e.UntilScreen(u"SeqAvgMain"));
    EXPECT_EQ(e.Slot().m_CurrentParam1, 1) << "a replay";
    for (size_t i = 0; i < c.messages.size(); ++i) {
      ASSERT_TRUE(e.UntilClickWait());
      ASSERT_EQ(e.recorder.lines.size(), i + 1);
      EXPECT_EQ(e.recorder.lines[i], c.messages[i]);
      EXPECT_TRUE(e.Data().m_ReplayFlag) << "while the scene plays";
      e.Play(Click(512, 300), 0);
    }
    ASSERT_TRUE(e.UntilScreen(u"SeqRPMode"));
    EXPECT_EQ(e.recorder.lines.size(), c.messages.size()) << "nothing after the scene";
    EXPECT_FALSE(e.Data().m_ReplayFlag) << "after the scene";
  }
  // back to the title, then a new game is an ordinary one
  e.Play(Click(940, 724), 0);
  ASSERT_TRUE(e.UntilScreen(u"SeqTitle"));
  EXPECT_FALSE(e.Data().m_ReplayFlag);
  e.Play(Click(TitleClick(0)), 0);
  ASSERT_TRUE(e.UntilScreen(u"SeqAvgMain"));
  EXPECT_FALSE(e.Data().m_ReplayFlag);
  ASSERT_TRUE(e.UntilClickWait());
  EXPECT_EQ(e.recorder.lines.back(), "はじめのメッセージです。");
  EXPECT_EQ(Errors(g), "");
}

// --- the music room -------------------------------------------------------------------------------

TEST(ScreensFlow, MusicRoomPlaysStepsOverUnreachableTracksWrapsAndStops) {
  tess_test::TempDir dir;
  Game g;
  MakeGame(dir.path(), g);
  if (HasFatalFailure()) return;
  Engine e(g);
  ASSERT_TRUE(e.Start());
  auto* room = dynamic_cast<SeqBGMMode*>(e.Core().GetTaskManage()->FindTask(u"SeqBGMMode"));
  ASSERT_NE(room, nullptr);
  GxGameSound& sound = GxGetAudioSystem().GetChannels();
  // what plays: the track number of the music record while music plays, 0 when none
  auto playing = [&]() -> int {
    if (!sound.IsPlaying(GxGameSound::kChBgm0) && !sound.IsPlaying(GxGameSound::kChBgm1)) return 0;
    const std::string file = GxUtf16ToUtf8(sound.GetBgmRecord().m_FileName);
    for (int n = 1; n <= 3; ++n)
      if (file == "bgms/track" + std::to_string(n) + ".wav") return n;
    return -1;
  };
  auto value = [&](const char16_t* name, int index = 0) { return room->Widget(name, index)->GetValueFlag(); };
  const std::string play = "240 620", stop = "340 620", prev = "440 620", next = "540 620";

  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit == 0 ? "first visit" : "second visit");
    e.Play(Click(TitleClick(4)), 0);
    ASSERT_TRUE(e.UntilScreen(u"SeqBGMMode"));
    // on entering: no track, stop selected, no marker
    EXPECT_EQ(room->GetTrackCount(), 3);
    EXPECT_EQ(room->GetCurrentTrack(), 0);
    EXPECT_TRUE(value(u"btn_bgmstop"));
    EXPECT_FALSE(value(u"btn_bgmplay"));
    EXPECT_FALSE(room->Widget(u"tip_playing")->IsVisible());
    for (int n = 1; n <= 3; ++n) EXPECT_FALSE(value(u"btn_bgmselect", n)) << n;

    struct Step {
      std::string click;
      int track;  // then current and playing
    };
    const Step steps[] = {
        {play, 1},                // the first reachable track
        {next, 3},                // track 2 cannot be reached with next
        {next, 1},                // wraps to the first
        {prev, 3},                // and back
        {"350 234", 2},           // chosen directly it plays
        {prev, 1},                // from 2 the previous reachable one
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.click);
      e.Play(Click(s.click), 2);
      EXPECT_EQ(room->GetCurrentTrack(), s.track);
      EXPECT_EQ(playing(), s.track);
      EXPECT_TRUE(value(u"btn_bgmplay"));
      EXPECT_FALSE(value(u"btn_bgmstop"));
      EXPECT_TRUE(value(u"btn_bgmselect", s.track));
      // the marker 37 pixels left of the track's button
      GxTaskUIBase* tip = room->Widget(u"tip_playing");
      EXPECT_TRUE(tip->IsVisible());
      EXPECT_EQ(tip->GetPosition().x, 200 - 37);
      EXPECT_EQ(tip->GetPosition().y, 90 + s.track * 60);
    }
    e.Play(Click(stop), 70);  // fades out over a second
    EXPECT_EQ(playing(), 0);
    EXPECT_TRUE(value(u"btn_bgmstop"));
    EXPECT_FALSE(room->Widget(u"tip_playing")->IsVisible());
    // play again: the current track, from the start
    e.Play(Click(play), 2);
    EXPECT_EQ(playing(), 1);
    e.Play(Click(940, 724), 0);
    ASSERT_TRUE(e.UntilScreen(u"SeqTitle"));
  }
  EXPECT_EQ(Errors(g), "");
}

// --- the configuration's voice panel ------------------------------------------------------------

TEST(ScreensFlow, VoicePanelScrollsItsNineRowsAndEachPlateEditsItsOwnVoice) {
  tess_test::TempDir dir;
  Game g;
  MakeGame(dir.path(), g);
  if (HasFatalFailure()) return;
  Engine e(g);
  ASSERT_TRUE(e.Start());
  auto* config = dynamic_cast<SeqConfig*>(e.Core().GetTaskManage()->FindTask(u"SeqConfig"));
  ASSERT_NE(config, nullptr);
  e.Play(Click(TitleClick(5)), 0);
  ASSERT_TRUE(e.UntilScreen(u"SeqConfig"));
  e.Play(Click(385, 60));  // the voice tab
  ASSERT_EQ(config->GetOpenTab(), GxConfigScreen::kTabVoice);
  ASSERT_EQ(config->GetVoiceEntries().size(), 9u);
  EXPECT_EQ(config->GetMaxVoiceScroll(), 2);

  auto control = [&](const char16_t* name, int i = 0) { return config->FindControl(GxConfigScreen::kTabVoice, name, i); };
  // plates by scroll row: the voice IDs shown (-1 none), whether up and down can be pressed
  struct Row {
    const char* how;
    std::string input;
    int32_t scroll;
    int32_t ids[6];
  };
  const Row rows[] = {
      {"entered", "", 0, {2, 4, 6, 7, 3, 9}},
      {"down", Click(990, 480), 1, {6, 7, 3, 9, 1, 8}},
      {"down", Click(990, 480), 2, {3, 9, 1, 8, 5, -1}},
      {"down at the end", Click(990, 480), 2, {3, 9, 1, 8, 5, -1}},
      {"wheel up", "0 move 512 650\n1 wheel 1\n", 1, {6, 7, 3, 9, 1, 8}},
      {"up", Click(990, 120), 0, {2, 4, 6, 7, 3, 9}},
      {"wheel down twice", "0 move 512 650\n1 wheel -1\n5 wheel -1\n", 2, {3, 9, 1, 8, 5, -1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.how);
    if (!r.input.empty()) e.Play(r.input, 3);
    EXPECT_EQ(config->GetVoiceScroll(), r.scroll);
    EXPECT_EQ(control(u"btn_scrollup_voice")->IsEnabled(), r.scroll != 0);
    EXPECT_EQ(control(u"btn_scrolldown_voice")->IsEnabled(), r.scroll < 2);
    for (int i = 0; i < 6; ++i) {
      const int32_t id = r.ids[i];
      EXPECT_EQ(config->GetPlateVoiceID(i), id) << "plate " << i;
      for (const char16_t* part : {u"tip_voiceplate", u"hsld_vol_voice", u"btn_test_voice", u"btn_systemvoice"})
        EXPECT_EQ(control(part, i)->IsVisible(), id >= 0) << "plate " << i;
      if (id < 0) continue;
      // a test file: IDs 1, 3, 6; a system voice: IDs 1, 4, 6
      EXPECT_EQ(control(u"btn_test_voice", i)->IsEnabled(), id == 1 || id == 3 || id == 6) << "plate " << i;
      EXPECT_EQ(control(u"btn_systemvoice", i)->IsEnabled(), id == 1 || id == 4 || id == 6) << "plate " << i;
      EXPECT_EQ(control(u"hsld_vol_voice", i)->GetValueRounded(), e.Config().m_Volume_Voice[static_cast<size_t>(id)])
          << "plate " << i;
    }
  }
  // at scroll 2 plate 0 is voice 3: its slider to about a quarter edits
  // voice 3 alone, and the plate shows that voice again after scrolling
  const std::vector<int32_t> before(e.Config().m_Volume_Voice.begin(), e.Config().m_Volume_Voice.end());
  e.Play(Click(VoicePlateX(0) + 100 + 80, VoicePlateY(0) + 36));
  const int32_t set = e.Config().m_Volume_Voice[3];
  EXPECT_LT(set, 40);
  for (size_t id = 0; id < before.size(); ++id)
    if (id != 3) {
      EXPECT_EQ(e.Config().m_Volume_Voice[id], before[id]) << id;
    }
  e.Play(Click(990, 120), 3);  // up: plate 0 is voice 6, plate 2 voice 3
  EXPECT_EQ(control(u"hsld_vol_voice", 0)->GetValueRounded(), before[6]);
  EXPECT_EQ(control(u"hsld_vol_voice", 2)->GetValueRounded(), set);
  e.Play(Click(kConfigBack[0], kConfigBack[1]), 0);
  ASSERT_TRUE(e.UntilScreen(u"SeqTitle"));
  EXPECT_EQ(e.Config().m_Volume_Voice[3], set);
  EXPECT_EQ(e.Config().m_Volume_Voice[6], before[6]);
  EXPECT_EQ(Errors(g), "");
}

// --- the system's dialogs from the game's layout answer the mouse ------------------------------

TEST(ScreensFlow, DialogButtonsTakeClicksOverTheirFrame) {
  tess_test::TempDir dir;
  Game g;
  MakeGame(dir.path(), g);
  if (HasFatalFailure()) return;
  Engine e(g);
  ASSERT_TRUE(e.Start());
  auto* system = dynamic_cast<SeqSystem*>(e.Core().GetTaskManage()->GetSystemSequence());
  ASSERT_NE(system, nullptr);
  // the dialogs (520 x 220, centred) put their two buttons side by side
  const std::string yes = "398 456", no = "625 456";
  // the quit confirmation: no closes it
  e.Play(Click(TitleClick(7)), 30);
  ASSERT_TRUE(system->IsShutdownDialogOpen());
  e.Play(Click(no), 5);
  EXPECT_FALSE(system->IsShutdownDialogOpen());
  EXPECT_EQ(e.Current(), u"SeqTitle");
  // a click on the frame beside the buttons does nothing, not even below it
  e.Play(Click(TitleClick(5)), 0);
  ASSERT_TRUE(e.UntilScreen(u"SeqConfig"));
  e.Play(Click(110, 724), 30);  // btn_title
  ASSERT_TRUE(system->IsUserDialogOpen());
  e.Play(Click(512, 300), 5);
  EXPECT_TRUE(system->IsUserDialogOpen());
  EXPECT_EQ(e.Current(), u"SeqConfig");
  // yes: back to the title
  e.Play(Click(yes), 0);
  ASSERT_TRUE(e.UntilScreen(u"SeqTitle"));
  EXPECT_FALSE(system->IsUserDialogOpen());
  EXPECT_EQ(e.Slot().m_CurrentParam2, 6);
  EXPECT_EQ(Errors(g), "");
}
