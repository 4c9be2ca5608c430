/*
 * Tests the input script, a text format of "FRAME EVENT ARGS" lines. GxInputScript parses it into
 * events sorted by frame plus one error per bad line. Files are loaded only when they are regular
 * and within a size limit. GxInputScriptPlayer replays the events. The last test runs the whole
 * core under a manual clock with the player installed as the pass hook. It feeds the headless or
 * the SDL window system and GxInput, then compares what a listener task, the screenshot callback
 * and the input devices saw at each frame.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/core_remainder.h"
#include "core/core.h"
#include "base/log.h"
#include "input/input.h"
#include "input/input_script.h"
#include "platform/clock.h"
#include "platform/headless/headless_window.h"
#include "platform/sdl/sdl_window.h"
#include "task/seq_base.h"
#include "task/task_base.h"
#include "task/task_manage.h"
#include "test_support.h"

namespace {

TEST(InputScript, BadLinesAreReportedWithTheirLineNumbers) {
  // Only the comment, the blank line, the frame 0 move and the "3 key return" line are free of
  // errors. The key name is accepted in lower case without its prefix. The last frame number is
  // too large and is refused.
  const std::string text =
      "# scripted input\n"
      "\n"
      "0 move 10 20\n"
      "x click 1 2\n"
      "5 jump 1 2\n"
      "5 click 1\n"
      "5 click 1024 3\n"
      "5 key KC_KEYB_NOPE\n"
      "5 down 1 2 thumb\n"
      "5 wheel 0\n"
      "5 quit now\n"
      "-1 move 1 2\n"
      "5 key KC_MOUSE_LEFT\n"
      "5 move 1.5 2\n"
      "5\n"
      "5 screenshot\n"
      "3 key return\n"
      "9223372036854775807 key A\n";
  GxInputScript s;
  EXPECT_FALSE(s.Parse(text, "play.txt"));
  const std::vector<std::pair<int, std::string>> expected = {
      {4, "frame number"}, {5, "unknown event 'jump'"}, {6, "expects X Y"}, {7, "outside the 1024 x 768"},
      {8, "unknown key name 'KC_KEYB_NOPE'"}, {9, "unknown mouse button 'thumb'"}, {10, "non-zero"},
      {11, "expects no arguments"}, {12, "frame number"}, {13, "unknown key name"}, {14, "whole-number"},
      {15, "event name"}, {16, "file name"}, {18, "frame number"},
  };
  ASSERT_EQ(s.Errors().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string& e = s.Errors()[i];
    // An rfind at position 0 that returns 0 checks that the error begins with "play.txt:N: error:
    // ".
    EXPECT_EQ(e.rfind("play.txt:" + std::to_string(expected[i].first) + ": error: ", 0), 0u) << e;
    EXPECT_NE(e.find(expected[i].second), std::string::npos) << e;
  }
  // the good lines are kept, in frame order
  ASSERT_EQ(s.Events().size(), 2u);
  EXPECT_EQ(s.Events()[0].kind, GxInputScriptEvent::Move);
  EXPECT_EQ(s.Events()[1].kind, GxInputScriptEvent::Key);
  EXPECT_EQ(s.Events()[1].keyCode, KC_KEYB_RETURN);
  // Each event keeps the line it came from.
  EXPECT_EQ(s.Events()[1].line, 17);
}

TEST(InputScript, EveryEventKind) {
  GxInputScript s;
  // The text starts with a UTF-8 byte order mark and a CRLF line ending, and both are accepted.
  // Events are sorted by frame, so the quit on the first line ends up last. Events within one
  // frame keep their file order.
  ASSERT_TRUE(s.Parse("\xEF\xBB\xBF" "7 quit\r\n"
                      "1 down 5 6 middle\n"
                      "1 up 5 6 8\n"
                      "2 wheel -3\n"
                      "2\tkeydown\tKC_KEYB_NUMPADENTER\n"
                      "2 keyup f1\n"
                      "4 screenshot shots/frame 4.png  \n"
                      "0 click 1023 767\n"))
      << (s.Errors().empty() ? "" : s.Errors()[0]);
  const auto& e = s.Events();
  ASSERT_EQ(e.size(), 8u);
  EXPECT_EQ(e[0].kind, GxInputScriptEvent::Click);
  EXPECT_EQ(e[0].x, 1023);
  EXPECT_EQ(e[0].y, 767);
  EXPECT_EQ(e[1].kind, GxInputScriptEvent::Down);
  // "middle" names button 3, while a bare number is taken as the button itself.
  EXPECT_EQ(e[1].button, 3);
  EXPECT_EQ(e[2].button, 8);
  EXPECT_EQ(e[3].delta, -3);
  EXPECT_EQ(e[4].keyCode, KC_KEYB_NUMPADENTER);
  EXPECT_EQ(e[5].keyCode, KC_KEYB_F1);
  EXPECT_EQ(GxUtf16ToUtf8(e[6].file), "shots/frame 4.png");
  EXPECT_EQ(e[7].kind, GxInputScriptEvent::Quit);
  EXPECT_EQ(e[7].frame, 7);
}

TEST(InputScript, PadEvents) {
  GxInputScript s;
  // Pad buttons run from 1 to 16, and hat names are matched regardless of case. "downleft" becomes
  // SDL_HAT_LEFTDOWN, axis x is 0 and RZ is 5, and axis values run from -1000 to 1000.
  ASSERT_TRUE(s.Parse("5 pad 1\n"
                      "5 paddown 16\n"
                      "6 padup 16\n"
                      "7 padhat Up\n"
                      "7 padhat downleft\n"
                      "7 padhat centre\n"
                      "8 padaxis x -1000\n"
                      "8 padaxis RZ 1000\n"))
      << (s.Errors().empty() ? "" : s.Errors()[0]);
  const auto& e = s.Events();
  ASSERT_EQ(e.size(), 8u);
  EXPECT_EQ(e[0].kind, GxInputScriptEvent::Pad);
  EXPECT_EQ(e[0].padButton, 1);
  EXPECT_EQ(e[1].kind, GxInputScriptEvent::PadDown);
  EXPECT_EQ(e[1].padButton, 16);
  EXPECT_EQ(e[2].kind, GxInputScriptEvent::PadUp);
  EXPECT_EQ(e[3].kind, GxInputScriptEvent::PadHat);
  EXPECT_EQ(e[3].padHat, SDL_HAT_UP);
  EXPECT_EQ(e[4].padHat, SDL_HAT_LEFTDOWN);
  EXPECT_EQ(e[5].padHat, SDL_HAT_CENTERED);
  EXPECT_EQ(e[6].kind, GxInputScriptEvent::PadAxis);
  EXPECT_EQ(e[6].padAxis, 0);
  EXPECT_EQ(e[6].padValue, -1000);
  EXPECT_EQ(e[7].padAxis, 5);
  EXPECT_EQ(e[7].padValue, 1000);

  // bad pad lines, each reported with its line
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"1 pad 0", "unknown pad button '0'"},       {"1 pad 17", "unknown pad button '17'"},
      {"1 paddown A", "unknown pad button 'A'"},   {"1 padup", "expects a pad button number"},
      {"1 padhat north", "unknown hat direction"}, {"1 padhat", "expects a direction"},
      {"1 padaxis w 3", "unknown pad axis 'w'"},   {"1 padaxis x 1001", "from -1000 to 1000"},
      {"1 padaxis x", "expects AXIS VALUE"},       {"1 padaxis y 0.5", "from -1000 to 1000"},
  };
  for (const auto& [line, message] : bad) {
    GxInputScript b;
    EXPECT_FALSE(b.Parse(line + "\n", "pad.txt")) << line;
    ASSERT_EQ(b.Errors().size(), 1u) << line;
    EXPECT_EQ(b.Errors()[0].rfind("pad.txt:1: error: ", 0), 0u) << b.Errors()[0];
    EXPECT_NE(b.Errors()[0].find(message), std::string::npos) << b.Errors()[0];
    EXPECT_TRUE(b.Events().empty()) << line;
  }
}

TEST(InputScript, ArbitraryTextNeverBreaksTheParser) {
  // lines glued from event words, numbers and junk: every line is either an
  // event or one error naming that line
  const char* const pieces[] = {"0", "12", "-3", "99999999999999999999", "click", "move", "down", "up", "wheel",
                                "key", "keydown", "keyup", "screenshot", "quit", "left", "x2", "9", "RETURN",
                                "pad", "paddown", "padup", "padhat", "padaxis", "rz", "upleft", "-1000",
                                "KC_KEYB_A", "#", "\t", " ", "\xff\xfe", "\r", "1023", "768", "", "a.png"};
  // A fixed seed makes the generated text, and any failure, the same on every run.
  std::mt19937 rng(1234);
  std::string text;
  const int lines = 3000;
  for (int i = 0; i < lines; ++i) {
    // From zero to five pieces per line, so empty lines occur too.
    const int n = static_cast<int>(rng() % 6);
    for (int k = 0; k < n; ++k) {
      text += pieces[rng() % std::size(pieces)];
      // One piece in four is glued to the next, which forms unexpected words and numbers.
      if (rng() % 4) text += ' ';
    }
    text += '\n';
  }
  GxInputScript s;
  s.Parse(text, "fuzz");
  std::vector<int> errorLines;
  for (const std::string& e : s.Errors()) {
    ASSERT_EQ(e.rfind("fuzz:", 0), 0u) << e;
    // std::stoi reads the line number that follows "fuzz:".
    errorLines.push_back(std::stoi(e.substr(5)));
  }
  for (const GxInputScriptEvent& e : s.Events()) {
    // No line may yield both an event and an error.
    EXPECT_EQ(std::count(errorLines.begin(), errorLines.end(), e.line), 0) << e.line;
    EXPECT_GE(e.frame, 0);
  }
  // Strictly rising error lines mean each bad line reports exactly once, in file order.
  for (size_t i = 1; i < errorLines.size(); ++i) EXPECT_LT(errorLines[i - 1], errorLines[i]);
  EXPECT_GT(s.Events().size(), 0u);
  EXPECT_GT(s.Errors().size(), 0u);
  // and the player takes whatever was parsed
  GxInputScriptPlayer player;
  // SetScript takes the parsed events even though Parse reported errors.
  player.SetScript(s);
  player.Feed(1000000000000LL + 2);
  EXPECT_TRUE(player.Done());
}

TEST(InputScript, MissingFileIsAnError) {
  GxInputScript s;
  EXPECT_FALSE(s.LoadFile("/nonexistent/input.txt"));
  ASSERT_EQ(s.Errors().size(), 1u);
  EXPECT_NE(s.Errors()[0].find("/nonexistent/input.txt"), std::string::npos);
}

// What is not a regular file of a sane size is refused with one line, never
// read without end (a folder, /dev/zero, a FIFO, a file past the limit).
TEST(InputScript, OnlyRegularFilesOfBoundedSizeAreRead) {
  tess_test::TempDir dir;
  // A FIFO with no writer would block a read, so it has to be refused by its file type before any
  // read.
  ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  // One byte over kMaxFileBytes is enough to be refused.
  dir.Write("big.txt", std::string(GxInputScript::kMaxFileBytes + 1, ' '));
  dir.Write("ok.txt", "1 click 10 20\n");
  struct Case {
    std::string path;
    const char* message;
  } cases[] = {
      {dir.path().string(), "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {(dir.path() / "pipe").string(), "not a regular file"},
      {(dir.path() / "big.txt").string(), "larger than 16 MiB"},
  };
  for (const Case& c : cases) {
    GxInputScript s;
    EXPECT_FALSE(s.LoadFile(c.path)) << c.path;
    ASSERT_EQ(s.Errors().size(), 1u) << c.path;
    EXPECT_NE(s.Errors()[0].find(c.message), std::string::npos) << s.Errors()[0];
    EXPECT_NE(s.Errors()[0].find(c.path), std::string::npos);
  }
  GxInputScript s;
  EXPECT_TRUE(s.LoadFile((dir.path() / "ok.txt").string()));
  EXPECT_EQ(s.Events().size(), 1u);
}

// The engine's input devices as the application wires them.
struct InputDevices : GxCoreDevices {
  GxInput input;
  GxCore* core = nullptr;
  std::vector<std::string> actions;
  bool StartInput(GxWindowSystem* w) override { return input.Initialize(w); }
  void PollInput() override {
    input.Update();
    const GxKeyActionState& a = input.GetActionState();
    // The frame counter is one ahead while input is polled. Subtracting one lines these entries up
    // with the listener's frame numbers in the expected logs.
    const std::string f = std::to_string(core->GetFrameCounter() - 1);
    for (int id : {0, 1}) {
      if (a.IsTriggered(id)) actions.push_back(f + " press " + std::to_string(id));
      if (a.IsReleased(id)) actions.push_back(f + " release " + std::to_string(id));
    }
  }
  bool AnyKeyActionActive() override { return input.IsAnyActionActive(); }
  void InputActivate(bool a) override { input.SetAcquire(a); }
  void StopInput() override { input.Finalize(); }
};

// A task under the system sequence: it is offered every event first.
// A still boot sequence in place of the screens' own: entering the title
// clears the input state, and this test follows every action of its script.
struct StillBoot : GxCoreRemainder {
  void CreateSequences(GxTaskFolder* root) override { new GxSeqBase(root->GetManager(), root, u"SeqBoot"); }
};

struct Listener : GxTaskBase {
  // The task is attached under the core's system sequence.
  explicit Listener(GxCore& core) : GxTaskBase(core.GetTaskManage(), core.GetTaskManage()->GetSystemSequence()) {}
  GxCore* core = nullptr;
  std::vector<std::string> log;
  void Add(const std::string& s) { log.push_back(std::to_string(core->GetFrameCounter()) + " " + s); }
  // Positions are rounded to whole numbers, so the logs compare as plain text.
  static std::string Pos(float x, float y) {
    char b[64];
    std::snprintf(b, sizeof b, "%.0f,%.0f", x, y);
    return b;
  }
  int OnMouseMove(float x, float y, uint32_t) override { Add("move " + Pos(x, y)); return 0; }
  int OnMouseWheel(float x, float y, int d, uint32_t) override { Add("wheel " + Pos(x, y) + " " + std::to_string(d)); return 0; }
  int OnLButtonDown(float x, float y, uint32_t, int) override { Add("ldown " + Pos(x, y)); return 0; }
  int OnLButtonUp(float x, float y, uint32_t) override { Add("lup " + Pos(x, y)); return 0; }
  int OnRButtonDown(float x, float y, uint32_t, int) override { Add("rdown " + Pos(x, y)); return 0; }
  int OnRButtonUp(float x, float y, uint32_t) override { Add("rup " + Pos(x, y)); return 0; }
  int OnKeyDown(uint32_t vk, uint32_t) override { Add("keydown " + std::to_string(vk)); return 0; }
  int OnKeyUp(uint32_t vk, uint32_t) override { Add("keyup " + std::to_string(vk)); return 0; }
};

// A scripted run of the whole core, with the headless or the SDL offscreen
// window system: the events reach the listeners at their frames and at
// logical coordinates, and the input devices see them as key actions.
class ScriptedCoreTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::random_device rd;
    // Two random_device draws make each run's title differ.
    const std::string title = "InputScript" + std::to_string(rd()) + std::to_string(rd());
    game.Write("system/sysconf.ini", "APP_TITLE = \"" + title + "\"\nAPP_SAVEDIR = \"SAVE\"\n");
  }
  // These log paths and handlers are global, so they are reset for later tests.
  void TearDown() override {
    SetErrorLogPath(u"");
    SetDebugLogPath(u"");
    SetDeviceLogPath(u"");
    SetMessageBoxHandler(nullptr);
    SetSuppressSlightErrors(false);
  }
  tess_test::TempDir game, save;
};

TEST_P(ScriptedCoreTest, EventsReachTheListenersAtTheirFramesAndLogicalPositions) {
  const bool sdl = GetParam();
  tess_test::ScopedCwd cwd(game.path());
  GxHeadlessWindowSystem headless;
  headless.SetQuietBoxes(true);
  GxSdlWindowSystem sdlWindows(true);
  if (sdl) {
    ASSERT_TRUE(sdlWindows.Init());
  }
  GxWindowSystem* windows = sdl ? static_cast<GxWindowSystem*>(&sdlWindows) : &headless;
  GxManualClock clock{10000, 1};
  InputDevices devices;
  StillBoot boot;  // outlives the core
  GxCore core;
  devices.core = &core;
  core.SetWindowSystem(windows);
  core.SetDevices(&devices);
  core.SetClock(&clock);
  core.SetRemainder(1, &boot);
  GxCoreOptions o;
  o.saveDirOverride = save.wstr();
  // maxFrames is only a ceiling. The script's quit ends the run long before it, at frame 12.
  o.fixedStep = true;
  o.maxFrames = 40;
  core.SetOptions(o);
  ASSERT_TRUE(core.Initialize(nullptr));
  Listener& l = *new Listener(core);  // the task tree owns it
  l.core = &core;
  // Action 0 is bound to Return in slot 0, and action 1 to the left mouse button in slot 2.
  devices.input.RegisterKeyBinding(0, 0, KC_KEYB_RETURN);
  devices.input.RegisterKeyBinding(1, 2, KC_MOUSE_LEFT);

  // a client area of another size than the logical screen
  if (sdl) {
    SDL_SetWindowSize(static_cast<SDL_Window*>(sdlWindows.GetNativeWindow()), 512, 384);
  } else {
    GxWindowEvent resize;
    resize.type = GxWindowEventType::Resized;
    resize.clientWidth = 2048;
    resize.clientHeight = 1536;
    headless.PostEvent(resize);
  }

  GxInputScript script;
  ASSERT_TRUE(script.Parse("# a short play\n"
                           "2 click 100 200\n"
                           "3 key RETURN\n"
                           "4 wheel -1\n"
                           "5 move 1022 766\n"
                           "6 down 512 384 right\n"
                           "7 up 512 384 right\n"
                           "8 keydown KC_KEYB_ESCAPE\n"
                           "9 keyup escape\n"
                           "9 screenshot shot 1.png\n"
                           "10 quit\n"));
  GxInputScriptPlayer player(windows, &devices.input);
  player.SetScript(script);
  std::vector<std::string> shots;
  player.SetScreenshotCallback([&](const GxString& f) {
    shots.push_back(std::to_string(core.GetFrameCounter()) + " " + GxUtf16ToUtf8(f));
  });
  // The player is fed on every pass of the core through this hook.
  core.SetPassHook(&GxInputScriptPlayer::PassHook, &player);

  EXPECT_FALSE(core.Run());
  // quit at frame 10: the engine closes on the following pass
  EXPECT_EQ(core.GetFrameCounter(), 12);
  EXPECT_TRUE(player.Done());
  // A click gives a move and a button down at its frame, then the up one frame later. A key press
  // does the same with keydown and keyup. The wheel's -1 arrives as -120 at the last mouse
  // position. The right-button down first moves the pointer to its position.
  const std::vector<std::string> expected = {
      "2 move 100,200", "2 ldown 100,200", "3 lup 100,200", "3 keydown 13", "4 keyup 13",
      "4 wheel 100,200 -120", "5 move 1022,766", "6 move 512,384", "6 rdown 512,384", "7 rup 512,384",
      "8 keydown 27", "9 keyup 27",
  };
  EXPECT_EQ(l.log, expected);
  EXPECT_EQ(shots, std::vector<std::string>{"9 shot 1.png"});
  // The click holds action 1 from frame 2 to 3 and the Return key holds action 0 from 3 to 4.
  // Escape and the right button are bound to nothing.
  EXPECT_EQ(devices.actions, (std::vector<std::string>{"2 press 1", "3 press 0", "3 release 1", "4 release 0"}));
  core.Exit();
}

// Each value runs the test once, named Headless for false and Sdl for true.
INSTANTIATE_TEST_SUITE_P(WindowSystems, ScriptedCoreTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Sdl" : "Headless"; });

}  // namespace
