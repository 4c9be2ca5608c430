/*
 * Checks GxCore's start-up, main loop and exit against a headless window system, fake devices that
 * record their calls, and a manual clock, reading back the logs, message boxes and save files that
 * result. The fixture tests write a system/sysconf.ini with a unique title into a temporary game
 * folder, change into it, and start the core through Start, which fixes the save folder and the
 * frame step. Events posted to the headless window are only handled by the next RunPass, and a
 * Listener task under the system sequence records which of them reach the tasks. Modules plugged
 * into slots with SetRemainder are cleared before they go out of scope. Log paths, the message box
 * handler and slight-error suppression are process-wide, so each test resets them afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "avg/user_data_perman.h"
#include "content/file.h"
#include "content/pack.h"
#include "base/context.h"
#include "core/core.h"
#include "base/log.h"
#include "platform/clock.h"
#include "platform/headless/headless_window.h"
#include "task/seq_base.h"
#include "task/seq_system.h"
#include "task/task_base.h"
#include "task/task_manage.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Restores an environment variable when the test ends.
class ScopedEnv {
 public:
  // Keeps the old value before changing it; a null value unsets the variable, so a test can run as
  // if it had never been set.
  ScopedEnv(const char* name, const char* value) : m_Name(name) {
    const char* old = std::getenv(name);
    m_Had = old != nullptr;
    if (old) m_Old = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  // Puts back the saved value, or unsets the variable when it was absent before, so later tests
  // see the environment as it was.
  ~ScopedEnv() {
    if (m_Had) setenv(m_Name.c_str(), m_Old.c_str(), 1);
    else unsetenv(m_Name.c_str());
  }

 private:
  std::string m_Name, m_Old;
  // Tells "was unset" apart from "was set to an empty string", which m_Old alone cannot do.
  bool m_Had = false;
};

// Two random_device draws give each test its own title; the title also names the single-instance
// lock, so a shared title could make one core refuse to start because of another.
std::string UniqueTitle() {
  std::random_device rd;
  return "CoreTest" + std::to_string(rd()) + std::to_string(rd());
}

// Devices that record the order of the calls the core makes.
struct RecordingDevices : GxCoreDevices {
  // Start, stop, present and audio calls in the order the core made them; screen mode changes go
  // to screenModes instead.
  std::vector<std::string> calls;
  // Set to false to make StartGraphics fail while the other steps still succeed.
  bool graphicsOk = true;
  // Set to false to make every ChangeScreenMode call fail, as a full-screen switch that cannot be
  // made.
  bool screenModeOk = true;
  std::vector<int> screenModes;
  bool ChangeScreenMode(int mode) override { screenModes.push_back(mode); return screenModeOk; }
  bool StartGraphics(GxWindowSystem*) override { calls.push_back("StartGraphics"); return graphicsOk; }
  void CreateDefaultShader() override { calls.push_back("CreateDefaultShader"); }
  bool StartInput(GxWindowSystem*) override { calls.push_back("StartInput"); return true; }
  bool StartXAudio2() override { calls.push_back("StartXAudio2"); return true; }
  bool StartDirectSound(GxWindowSystem*) override { calls.push_back("StartDirectSound"); return true; }
  bool StartMovie() override { calls.push_back("StartMovie"); return true; }
  void ServiceAudio() override { calls.push_back("ServiceAudio"); }
  void Present() override { calls.push_back("Present"); }
  // Logged as Acquire or Unacquire, so activation can be counted by name.
  void InputActivate(bool a) override { calls.push_back(a ? "Acquire" : "Unacquire"); }
  void StopDirectSound() override { calls.push_back("StopDirectSound"); }
  void StopXAudio2() override { calls.push_back("StopXAudio2"); }
  void StopMovie() override { calls.push_back("StopMovie"); }
  void StopInput() override { calls.push_back("StopInput"); }
  void ReleaseShaders() override { calls.push_back("ReleaseShaders"); }
  void StopGraphics() override { calls.push_back("StopGraphics"); }
  // Counts the entries equal to name, e.g. how many frames were presented.
  int Count(const std::string& name) const { return static_cast<int>(std::count(calls.begin(), calls.end(), name)); }
};

// A task under the system sequence: it is offered every event first.
struct Listener : GxTaskBase {
  // Parented to the system sequence rather than the root, which is what puts it first in line for
  // events.
  explicit Listener(GxCore& core) : GxTaskBase(core.GetTaskManage(), core.GetTaskManage()->GetSystemSequence()) {}
  // Returned from OnClose; any nonzero value refuses the close.
  int refuseClose = 0;
  int closes = 0;
  std::vector<std::string> log;
  int OnClose() override { ++closes; return refuseClose; }
  int OnActivate() override { log.push_back("activate"); return 0; }
  int OnMouseMove(float x, float y, uint32_t) override { log.push_back("move " + Pos(x, y)); return 0; }
  int OnMouseWheel(float x, float y, int d, uint32_t) override { log.push_back("wheel " + Pos(x, y) + " " + std::to_string(d)); return 0; }
  int OnLButtonDown(float x, float y, uint32_t, int) override { log.push_back("ldown " + Pos(x, y)); return 0; }
  int OnLButtonUp(float x, float y, uint32_t) override { log.push_back("lup " + Pos(x, y)); return 0; }
  int OnRButtonDown(float x, float y, uint32_t, int) override { log.push_back("rdown " + Pos(x, y)); return 0; }
  int OnKeyDown(uint32_t vk, uint32_t) override { log.push_back("key " + std::to_string(vk)); return 0; }
  // Two decimals, so a mapped 1023 is logged as "1023.00" and the logs can be compared as exact
  // strings.
  static std::string Pos(float x, float y) {
    char b[64];
    std::snprintf(b, sizeof b, "%.2f,%.2f", x, y);
    return b;
  }
};

class CoreTest : public ::testing::Test {
 protected:
  // Runs before the test changes directory: the config is written into the game folder, and the
  // core gets the fixture's window system, devices and clock before any Start.
  void SetUp() override {
    title = UniqueTitle();
    game.Write("system/sysconf.ini", "APP_TITLE = " + title + "\nAPP_SAVEDIR = SAVE\n");
    windows.SetQuietBoxes(true);
    core.SetWindowSystem(&windows);
    core.SetDevices(&devices);
    core.SetClock(&clock);
  }
  // Initialize installs these process-wide hooks; clearing them keeps the next test from logging
  // into this test's folders or through its box handler.
  void TearDown() override {
    SetErrorLogPath(u"");
    SetDebugLogPath(u"");
    SetDeviceLogPath(u"");
    SetMessageBoxHandler(nullptr);
    SetSuppressSlightErrors(false);
  }
  // Writes setting.ini only when settings are given, then starts with fixed steps and the
  // temporary save folder; a core that has been exited can be started again this way.
  bool Start(const std::string& settings = "") {
    if (!settings.empty()) game.Write("setting.ini", settings);
    GxCoreOptions o;
    o.saveDirOverride = save.wstr();
    o.fixedStep = true;
    core.SetOptions(o);
    return core.Initialize(nullptr);
  }
  // Queues the event on the headless window; the core sees it only during the next RunPass.
  void Post(GxWindowEventType type, int x = 0, int y = 0, int button = 0) {
    GxWindowEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.button = button;
    windows.PostEvent(e);
  }
  // Returns an empty string when fewer boxes were shown, so a text check fails instead of reading
  // past the end.
  std::string BoxText(size_t i = 0) const {
    return i < windows.Boxes().size() ? GxUtf16ToUtf8(windows.Boxes()[i].text) : std::string();
  }

  std::string title;
  tess_test::TempDir game, save;
  GxHeadlessWindowSystem windows;
  RecordingDevices devices;
  // One clock shared by the fixture's core and the extra cores some tests build.
  GxManualClock clock{10000, 1};
  GxCore core;
};

}  // namespace

namespace {
// A module that adds one sequence under the root.
struct SequenceModule : GxCoreRemainder {
  // Name of the sequence to create; tests use it to stand in for the boot or title sequence.
  GxString name;
  GxSeqBase* made = nullptr;
  // Creates the sequence under the root with the root's manager, and keeps the pointer only so
  // tests can compare it with what a slot holds.
  void CreateSequences(GxTaskFolder* root) override { made = new GxSeqBase(root->GetManager(), root, name); }
};
}  // namespace

TEST_F(CoreTest, StartsRunsAndExitsInOrder) {
  tess_test::ScopedCwd cwd(game.path());
  // a still boot sequence stands in for the screens' (which would go on to
  // the title with a cross-fade)
  SequenceModule still;
  // A boot sequence that never switches by itself keeps the screen still, which the frame counts
  // below rely on.
  still.name = u"SeqBoot";
  core.SetRemainder(1, &still);
  ASSERT_TRUE(Start());
  EXPECT_TRUE(core.IsRunning());
  EXPECT_TRUE(core.IsWindowCreated());
  EXPECT_EQ(GxUtf16ToUtf8(core.GetTitle()), title);
  EXPECT_EQ(GxUtf16ToUtf8(windows.LastDesc().title), title);
  EXPECT_EQ(windows.LastDesc().clientWidth, 1024);
  EXPECT_EQ(GxContext().m_pCore, &core);
  // the devices start in this order
  std::vector<std::string> start(devices.calls.begin(), devices.calls.begin() + 6);
  EXPECT_EQ(start, (std::vector<std::string>{"StartGraphics", "CreateDefaultShader", "StartInput", "StartXAudio2",
                                             "StartDirectSound", "StartMovie"}));
  // device.log is fresh and names the chosen sound engine
  EXPECT_EQ(tess_test::ReadUtf16File(save.path() / "device.log"), "サウンドエンジンにXAudio2が選択されました\n");

  GxCoreOptions o;
  // Run returns after nine frames instead of waiting for a quit.
  o.maxFrames = 9;
  o.saveDirOverride = save.wstr();
  core.SetOptions(o);
  EXPECT_FALSE(core.Run());
  EXPECT_EQ(core.GetFrameCounter(), 9);
  // nothing on screen changes after the first frame, so only that one is presented
  EXPECT_EQ(devices.Count("Present"), 1);
  EXPECT_EQ(devices.Count("ServiceAudio"), 3);  // passes 0, 4 and 8

  // Cleared so the comparison below sees only the calls Exit makes.
  devices.calls.clear();
  core.Exit();
  EXPECT_FALSE(core.IsRunning());
  EXPECT_EQ(devices.calls, (std::vector<std::string>{"StopDirectSound", "StopXAudio2", "StopMovie", "StopInput",
                                                     "ReleaseShaders", "StopGraphics"}));
  EXPECT_EQ(GxContext().m_pCore, nullptr);
  // The module dies with this test while the fixture's core outlives it, so the slot must not keep
  // its pointer.
  core.SetRemainder(1, nullptr);
}

TEST_F(CoreTest, WorkingDirectoryLengthLimit) {
  // cwd plus the appended '/' may be 244 characters, not 245
  fs::path base = fs::temp_directory_path() / ("tess_len_" + std::to_string(std::random_device{}()));
  // Builds a path whose length plus one is total: with a 30-character base and total 244, room is
  // 212, then 111, then 10, giving segments of 100, 100 and 11 characters and a length of 243.
  auto deep = [&](size_t total) {
    std::string p = base.string();
    while (p.size() + 1 < total) {
      size_t room = total - 1 - p.size() - 1;  // minus '/' separator and the final '/'
      p += "/" + std::string(std::min<size_t>(room, 100), 'd');
    }
    return fs::path(p);
  };
  // 244 is the largest length accepted and 245 the first refused, so both sides of the limit are
  // tried.
  for (size_t total : {size_t(244), size_t(245)}) {
    fs::path dir = deep(total);
    ASSERT_EQ(dir.string().size() + 1, total);
    fs::create_directories(dir / "system");
    // The total is appended to the title so the two starts use different single-instance locks.
    std::ofstream(dir / "system" / "sysconf.ini") << "APP_TITLE = " << title << total << "\n";
    GxHeadlessWindowSystem w;
    w.SetQuietBoxes(true);
    GxCore c;
    c.SetWindowSystem(&w);
    c.SetClock(&clock);
    GxCoreOptions o;
    o.saveDirOverride = save.wstr();
    c.SetOptions(o);
    tess_test::ScopedCwd cwd(dir);
    bool ok = c.Initialize(nullptr);
    // The 244 start succeeds and must be exited; the 245 start fails with exactly one box naming
    // the maximum length.
    if (total == 244) {
      EXPECT_TRUE(ok);
      c.Exit();
    } else {
      EXPECT_FALSE(ok);
      ASSERT_EQ(w.Boxes().size(), 1u);
      EXPECT_NE(GxUtf16ToUtf8(w.Boxes()[0].text).find("最大長は245文字です"), std::string::npos);
    }
  }
  fs::remove_all(base);
}

TEST_F(CoreTest, MissingSystemConfigFailsWithoutWritingAnything) {
  // An empty folder has no system/sysconf.ini, so the start fails at its first read.
  tess_test::TempDir empty;
  tess_test::ScopedCwd cwd(empty.path());
  EXPECT_FALSE(Start());
  EXPECT_NE(BoxText().find("システム設定ファイルの読み込みに失敗しました"), std::string::npos);
  EXPECT_EQ(GxUtf16ToUtf8(windows.Boxes()[0].caption), "Tessaloom");
  // The failure comes before any save folder file is written or any device is started.
  EXPECT_TRUE(fs::is_empty(save.path()));
  EXPECT_TRUE(devices.calls.empty());
}

TEST_F(CoreTest, SecondInstanceIsRefusedBeforeAnyFileIsWritten) {
  GxSingleInstance first;
  // Holding the lock under the same title makes the core's start the second instance.
  ASSERT_TRUE(first.Acquire(GxUtf8ToUtf16(title)));
  tess_test::ScopedCwd cwd(game.path());
  EXPECT_FALSE(Start());
  EXPECT_EQ(BoxText(), "既に起動中です");
  EXPECT_TRUE(fs::is_empty(save.path()));
  // After the release a new acquire succeeds, which shows the refused start did not take or keep
  // the lock.
  first.Release();
  GxSingleInstance again;
  EXPECT_TRUE(again.Acquire(GxUtf8ToUtf16(title)));
}

TEST_F(CoreTest, SaveFolderInDocuments) {
  tess_test::TempDir home;
  // With HOME set and XDG_DOCUMENTS_DIR unset, the save folder goes under HOME/Documents.
  ScopedEnv h("HOME", home.str().c_str());
  ScopedEnv x("XDG_DOCUMENTS_DIR", nullptr);
  tess_test::ScopedCwd cwd(game.path());
  // Default options have no save folder override, so the core works the folder out itself.
  core.SetOptions(GxCoreOptions{});
  ASSERT_TRUE(core.Initialize(nullptr));
  std::string expect = home.str() + "/Documents/SAVE";
  EXPECT_EQ(GxUtf16ToUtf8(core.GetSaveFolder()), expect + "/");
  EXPECT_TRUE(fs::is_directory(expect));
  EXPECT_EQ(BoxText(), "ドキュメントにセーブフォルダ[" + expect + "]を作成しました。");
  core.Exit();

  // a second start finds the folder and shows nothing
  GxHeadlessWindowSystem w2;
  w2.SetQuietBoxes(true);
  // A second core with default options and no devices; finding the folder already there, it shows
  // no box.
  GxCore again;
  again.SetWindowSystem(&w2);
  again.SetClock(&clock);
  ASSERT_TRUE(again.Initialize(nullptr));
  EXPECT_TRUE(w2.Boxes().empty());
  again.Exit();
}

TEST_F(CoreTest, SaveFolderWithoutDocumentsIsRelativeToTheGame) {
  // With neither variable set there is no documents folder, and the save folder is the relative
  // "SAVE/" under the game.
  ScopedEnv h("HOME", nullptr);
  ScopedEnv x("XDG_DOCUMENTS_DIR", nullptr);
  tess_test::ScopedCwd cwd(game.path());
  core.SetOptions(GxCoreOptions{});
  ASSERT_TRUE(core.Initialize(nullptr));
  EXPECT_EQ(GxUtf16ToUtf8(core.GetSaveFolder()), "SAVE/");
  EXPECT_TRUE(fs::is_directory(game.path() / "SAVE"));
  EXPECT_TRUE(fs::exists(game.path() / "SAVE" / "device.log"));
  core.Exit();
}

TEST_F(CoreTest, SaveFolderInTheInstallationFolder) {
  // SaveToMyDocuments = 0 puts the folder under the working directory, given as an absolute path
  // in the box.
  game.Write("setting.ini", "SaveToMyDocuments = 0\n");
  tess_test::ScopedCwd cwd(game.path());
  core.SetOptions(GxCoreOptions{});
  ASSERT_TRUE(core.Initialize(nullptr));
  std::string expect = GxUtf16ToUtf8(GxCurrentDirectory()) + "/SAVE";
  EXPECT_EQ(GxUtf16ToUtf8(core.GetSaveFolder()), expect + "/");
  EXPECT_EQ(BoxText(), "インストールフォルダにセーブフォルダ[" + expect + "]を作成しました。");
  core.Exit();
}

TEST_F(CoreTest, SaveFolderThatCannotBeCreatedFallsBackToTheWorkingDirectory) {
  tess_test::TempDir home;
  // A file named Documents blocks the folder, so the save folder ends up empty and device.log is
  // written into the working directory.
  home.Write("Documents", "a file, not a folder");
  ScopedEnv h("HOME", home.str().c_str());
  ScopedEnv x("XDG_DOCUMENTS_DIR", nullptr);
  tess_test::ScopedCwd cwd(game.path());
  core.SetOptions(GxCoreOptions{});
  ASSERT_TRUE(core.Initialize(nullptr));
  EXPECT_EQ(BoxText(), "セーブフォルダの作成に失敗しました。");
  EXPECT_EQ(core.GetSaveFolder(), u"");
  EXPECT_TRUE(fs::exists(game.path() / "device.log"));
  core.Exit();
}

// A save folder named on the command line is what the caller wants: when
// it cannot be made the start fails with the message (no quiet fallback to
// the game folder, which only the default folder has).
TEST_F(CoreTest, ExplicitSaveFolderThatCannotBeCreatedFailsTheStart) {
  // A file where a parent folder should be makes the override path impossible to create.
  save.Write("blocker", "a file where a folder should go");
  tess_test::ScopedCwd cwd(game.path());
  GxCoreOptions o;
  o.saveDirOverride = save.wstr() + u"/blocker/saves";
  core.SetOptions(o);
  EXPECT_FALSE(core.Initialize(nullptr));
  EXPECT_EQ(BoxText(), "セーブフォルダの作成に失敗しました。\n[" + save.str() + "/blocker/saves]");
  // Nothing is written to the game folder because this start fails before any log is opened.
  EXPECT_FALSE(fs::exists(game.path() / "device.log"));
  EXPECT_FALSE(core.IsRunning());
}

TEST_F(CoreTest, LogsAreKeptAcrossRunsUnlessCleanErrorLogIsSet) {
  tess_test::ScopedCwd cwd(game.path());
  // Two full runs into the same save folder, each with its own core and window system.
  for (int run = 0; run < 2; ++run) {
    GxHeadlessWindowSystem w;
    w.SetQuietBoxes(true);
    GxCore c;
    c.SetWindowSystem(&w);
    c.SetClock(&clock);
    GxCoreOptions o;
    o.saveDirOverride = save.wstr();
    c.SetOptions(o);
    ASSERT_TRUE(c.Initialize(nullptr));
    LogError(u"run %d\n", run);
    LogDevice(u"device %d\n", run);
    c.Exit();
  }
  std::string errors = tess_test::ReadUtf16File(save.path() / "error.log");
  // error.log is appended across runs, so run 0's line comes before run 1's, while device.log
  // starts over on each start.
  EXPECT_LT(errors.find("run 0"), errors.find("run 1"));
  EXPECT_EQ(tess_test::ReadUtf16File(save.path() / "device.log").find("device 0"), std::string::npos);

  // With CleanErrorLog the error log begins empty, so the earlier runs' lines are gone.
  ASSERT_TRUE(Start("CleanErrorLog = 1\n"));
  EXPECT_EQ(tess_test::ReadUtf16File(save.path() / "error.log").find("run 0"), std::string::npos);
  core.Exit();
}

TEST_F(CoreTest, SlightErrorsAreSuppressedByDefault) {
  tess_test::ScopedCwd cwd(game.path());
  ASSERT_TRUE(Start());
  int before = GetErrorCount();
  // A warning logged while slight errors are suppressed does not change the error count.
  LogWarning(u"Warning/GxTest hidden\n");
  EXPECT_EQ(GetErrorCount(), before);
  core.Exit();
  // Suppression is process-wide and would outlive the exit, so it is cleared to let the second
  // start's SkipSlightError = 0 decide.
  SetSuppressSlightErrors(false);
  ASSERT_TRUE(Start("SkipSlightError = 0\n"));
  before = GetErrorCount();
  LogWarning(u"Warning/GxTest shown\n");
  EXPECT_EQ(GetErrorCount(), before + 1);
  core.Exit();
}

TEST_F(CoreTest, MouseEventsMapToTheLogicalScreen) {
  tess_test::ScopedCwd cwd(game.path());
  ASSERT_TRUE(Start());
  Listener& l = *new Listener(core);  // the task tree owns it
  // The client area becomes 2048 by 1536 while the logical screen stays 1024 wide, so every
  // position is halved: 2048,1536 maps to 1024,768 and 2046,1534 to 1023,767.
  GxWindowEvent resize;
  resize.type = GxWindowEventType::Resized;
  resize.clientWidth = 2048;
  resize.clientHeight = 1536;
  core.HandleWindowEvent(resize);

  Post(GxWindowEventType::MouseMove, 2048, 1536);
  Post(GxWindowEventType::ButtonDown, 1024, 768, 0);
  Post(GxWindowEventType::ButtonUp, 2046, 1534, 0);
  Post(GxWindowEventType::ButtonUp, 10, 10, 0);  // no capture any more: ignored
  GxWindowEvent wheel;
  wheel.type = GxWindowEventType::Wheel;
  wheel.wheelDelta = -120;
  Post(GxWindowEventType::MouseMove, 1000, 500);  // the wheel takes the cursor position
  windows.PostEvent(wheel);
  core.RunPass();
  EXPECT_EQ(l.log, (std::vector<std::string>{"move 1024.00,768.00", "ldown 512.00,384.00", "lup 1023.00,767.00",
                                             "move 500.00,250.00", "wheel 500.00,250.00 -120"}));
  // The button-up ended the capture taken at button-down.
  EXPECT_FALSE(windows.HasCapture());
  core.Exit();
}

TEST_F(CoreTest, ClientCoordinatesAreSigned16Bit) {
  tess_test::ScopedCwd cwd(game.path());
  ASSERT_TRUE(Start());
  float x, y;
  // 0xFFFF read as a signed 16-bit value is -1; at the start-up window size the scale is one, so x
  // is -1.0.
  core.ClientToLogical(0xFFFF, 10, x, y);  // -1 from a window that lost the mouse
  EXPECT_FLOAT_EQ(x, -1.0f);
  core.Exit();
}

TEST_F(CoreTest, CloseIsRefusedWhileAListenerSaysSo) {
  tess_test::ScopedCwd cwd(game.path());
  ASSERT_TRUE(Start());
  Listener& l = *new Listener(core);  // the task tree owns it
  // The listener refuses every close until told otherwise.
  l.refuseClose = 1;
  Post(GxWindowEventType::Close);
  core.RunPass();
  // A second pass with no new event does not ask again: the refused close is not retried.
  core.RunPass();
  EXPECT_FALSE(core.IsQuit());
  EXPECT_EQ(l.closes, 1);

  // when the listener lets it through, the system sequence asks first:
  // that close opens the quit dialog and is refused, the next one goes
  l.refuseClose = 0;
  Post(GxWindowEventType::Close);
  core.RunPass();
  EXPECT_FALSE(core.IsQuit());
  // The system sequence created at start-up is a SeqSystem, which owns the quit dialog.
  auto* system = dynamic_cast<SeqSystem*>(core.GetTaskManage()->GetSystemSequence());
  ASSERT_NE(system, nullptr);
  EXPECT_TRUE(system->IsShutdownDialogOpen());
  Post(GxWindowEventType::Close);
  int64_t frames = core.GetFrameCounter();
  core.RunPass();
  EXPECT_TRUE(core.IsQuit());
  EXPECT_EQ(core.GetFrameCounter(), frames + 1);  // the pass still runs its frame
  core.Exit();
}

TEST_F(CoreTest, NothingIsFetchedAfterTheQuitMessage) {
  tess_test::ScopedCwd cwd(game.path());
  ASSERT_TRUE(Start());
  Listener& l = *new Listener(core);  // the task tree owns it
  // The key press queued after the quit is never fetched, so the listener logs nothing.
  Post(GxWindowEventType::Quit);
  Post(GxWindowEventType::KeyDown);
  core.RunPass();
  EXPECT_TRUE(core.IsQuit());
  EXPECT_TRUE(l.log.empty());
  core.Exit();
}

TEST_F(CoreTest, QuitRequestedDuringStartUpEndsTheLoopOnItsFirstPass) {
  tess_test::ScopedCwd cwd(game.path());
  // Graphics fails to start, yet Initialize still returns true and the later steps run.
  devices.graphicsOk = false;
  ASSERT_TRUE(Start());
  EXPECT_EQ(devices.Count("StartMovie"), 1);  // the remaining steps still ran
  core.Run();
  // The quit asked for during start-up ends Run after exactly one frame.
  EXPECT_EQ(core.GetFrameCounter(), 1);
  core.Exit();
}

TEST_F(CoreTest, WindowMoveResetsTheFrameTimer) {
  tess_test::ScopedCwd cwd(game.path());
  GxCoreOptions o;
  o.saveDirOverride = save.wstr();
  core.SetOptions(o);  // real pacing on the manual clock
  ASSERT_TRUE(core.Initialize(nullptr));
  core.RunPass();
  // Two thousand clock units pass before the window reports the move.
  clock.Advance(2000);  // the drag took two seconds
  Post(GxWindowEventType::Moved);
  core.RunPass();
  // The move resets the frame timer, so the pass takes one step instead of catching up on the time
  // lost.
  EXPECT_EQ(core.GetFrameTimer().GetSteps(), 1);
  core.Exit();
}

TEST_F(CoreTest, ActivationReachesInputAndListeners) {
  tess_test::ScopedCwd cwd(game.path());
  ASSERT_TRUE(Start());
  Listener& l = *new Listener(core);  // the task tree owns it
  Post(GxWindowEventType::Activate);
  core.RunPass();
  EXPECT_TRUE(core.IsActive());
  // Activation both acquires input through the devices and reaches the listener's OnActivate.
  EXPECT_EQ(devices.Count("Acquire"), 1);
  EXPECT_EQ(l.log, std::vector<std::string>{"activate"});
  core.Exit();
}

TEST_F(CoreTest, FpsTitleOnlyInDebugMode) {
  tess_test::ScopedCwd cwd(game.path());
  ASSERT_TRUE(Start());
  // Without debug mode the window title never changes, however many frames run.
  for (int i = 0; i < 300; ++i) core.RunPass();
  EXPECT_EQ(windows.TitleChanges(), 0);
  core.Exit();
  ASSERT_TRUE(Start("DebugModeFlag = 1\n"));
  for (int i = 0; i < 300; ++i) core.RunPass();  // five seconds of fixed steps: two windows
  EXPECT_EQ(windows.TitleChanges(), 2);
  // The title shows the measured and target frame rates after the game title.
  EXPECT_EQ(GxUtf16ToUtf8(windows.Title()), title + " FPS 60.00/60");
  core.Exit();
}

namespace {
// A module that logs each hook it receives, prefixed with its name, into a list shared by all
// modules.
struct Module : GxCoreRemainder {
  std::vector<std::string>* log;
  std::string name;
  int afterLoad = 0;
  Module(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
  void Initialize(GxCoreServices*) override { log->push_back(name + ".Initialize"); }
  void OnSystemReady() override { log->push_back(name + ".OnSystemReady"); }
  void Terminate() override { log->push_back(name + ".Terminate"); }
  void OnBeforeTerminate() override { log->push_back(name + ".OnBeforeTerminate"); }
  // Only module A reports a failed write, so the combined result can be checked.
  bool WritePermanent(GxContentWriterBase*) override { log->push_back(name + ".WritePermanent"); return name != "A"; }
  int OnAfterLoadGame() override { log->push_back(name + ".OnAfterLoadGame"); return afterLoad; }
};
}  // namespace

TEST_F(CoreTest, ModulesAreCalledInSlotOrderAndResultsCombine) {
  std::vector<std::string> log;
  Module a(&log, "A"), b(&log, "B");
  // Slots 0 and 2 are filled and slot 1 left empty; the empty slot is skipped and order follows
  // the slot numbers.
  core.SetRemainder(0, &a);
  core.SetRemainder(2, &b);
  tess_test::ScopedCwd cwd(game.path());
  ASSERT_TRUE(Start());
  // Every module is initialized before any of them is told the system is ready.
  EXPECT_EQ(log, (std::vector<std::string>{"A.Initialize", "B.Initialize", "A.OnSystemReady", "B.OnSystemReady"}));
  log.clear();
  // a failing module does not stop the others, and the result is their AND
  EXPECT_FALSE(core.RemainderWritePermanent(nullptr));
  EXPECT_EQ(log, (std::vector<std::string>{"A.WritePermanent", "B.WritePermanent"}));
  log.clear();
  // A nonzero result from A is returned at once and B's hook is never called.
  a.afterLoad = 3;
  EXPECT_EQ(core.RemainderOnAfterLoadGame(), 3);
  EXPECT_EQ(log, std::vector<std::string>{"A.OnAfterLoadGame"});
  log.clear();
  a.afterLoad = 0;
  // Exit writes the permanent data first, then gives every module OnBeforeTerminate before any
  // Terminate.
  core.Exit();
  // permanent.dat is written at exit, with each module's part
  EXPECT_EQ(log, (std::vector<std::string>{"A.WritePermanent", "B.WritePermanent", "A.OnBeforeTerminate",
                                           "B.OnBeforeTerminate", "A.Terminate", "B.Terminate"}));
}

// permanent.dat is read at start-up and written at exit, whole (the exit
// waits for the writer); a temporary file a crash left is cleared.
TEST_F(CoreTest, PermanentDataPersistsAcrossRuns) {
  tess_test::ScopedCwd cwd(game.path());
  // A leftover temporary file in the save folder is removed when the core starts.
  save.Write("permanent.dat.tmp-abcdef", "half a file");
  ASSERT_TRUE(Start());
  EXPECT_FALSE(std::filesystem::exists(save.path() / "permanent.dat.tmp-abcdef"));
  ASSERT_NE(core.GetUserDataPerman(), nullptr);
  EXPECT_TRUE(core.GetUserDataPerman()->m_ReadedMessageFlags.empty());
  // Marks one message line and one image as seen so a second run can find them in permanent.dat.
  core.GetUserDataPerman()->MarkMessageRead(u"main", 40);
  core.GetUserDataPerman()->MarkCGSeen(u"ev01");
  core.Exit();
  ASSERT_TRUE(std::filesystem::exists(save.path() / "permanent.dat"));

  // A fresh core on the same window system, devices and clock, which reads the same save folder.
  GxCore again;
  again.SetWindowSystem(&windows);
  again.SetDevices(&devices);
  again.SetClock(&clock);
  GxCoreOptions o;
  o.saveDirOverride = save.wstr();
  o.fixedStep = true;
  again.SetOptions(o);
  ASSERT_TRUE(again.Initialize(nullptr));
  EXPECT_TRUE(again.GetUserDataPerman()->IsMessageRead(u"main", 40));
  EXPECT_TRUE(again.GetUserDataPerman()->IsCGSeen(u"ev01"));
  again.Exit();
}

TEST_F(CoreTest, BootsWithTheSystemConfigurationFromAPack) {
  tess_test::TempDir packGame;
  std::string err;
  std::vector<GxPackInput> in(1);
  in[0].name = u"system/sysconf.ini";
  in[0].data = "APP_TITLE = " + title + "Pack\nAPP_SAVEDIR = SAVE\n";
  GxPackBuildOptions opt;
  // Scrambled contents, so the config must come through the pack reader and not as plain text.
  opt.scramble = true;
  ASSERT_TRUE(GxWritePack((packGame.path() / "syschs.gxp").string(), in, opt, err)) << err;
  tess_test::ScopedCwd cwd(packGame.path());
  // The pack is registered from the working directory before start-up reads system/sysconf.ini.
  ASSERT_TRUE(AddPackFile(u"syschs.gxp"));
  bool ok = Start();
  // Released before the assert so the process-wide pack list is emptied even when the start fails.
  ReleasePackFiles();
  ASSERT_TRUE(ok);
  EXPECT_EQ(GxUtf16ToUtf8(core.GetTitle()), title + "Pack");
  core.Exit();
}

TEST_F(CoreTest, PlayerSettingsAreWrittenAtExitAndChooseEngineAndScreenMode) {
  tess_test::ScopedCwd cwd(game.path());
  ASSERT_TRUE(Start());
  // The default screen mode asks for no mode change at all.
  EXPECT_TRUE(devices.screenModes.empty());
  core.Exit();
  ASSERT_TRUE(fs::exists(save.path() / "userconf.dat"));

  // the player chose the ring-buffer engine and full screen, which fails here
  GxUserConfig uc;
  // Edits the userconf.dat the first exit wrote, as a player's saved choices.
  ASSERT_TRUE(uc.LoadFromFile(save.wstr() + u"/userconf.dat", nullptr));
  uc.m_SoundEngineMode = 1;
  uc.m_ScreenMode = 1;
  ASSERT_TRUE(uc.SaveToFile(save.wstr() + u"/userconf.dat", nullptr));
  devices.screenModeOk = false;
  ASSERT_TRUE(Start());
  // Stored mode 1 leads to one ChangeScreenMode(2) call; because it fails, the config falls back
  // to mode 0.
  EXPECT_EQ(devices.screenModes, std::vector<int>{2});
  EXPECT_EQ(core.GetUserConfig()->m_ScreenMode, 0);
  EXPECT_EQ(core.GetUserConfig()->m_SoundEngineMode, 1);
  // Sound engine mode 1 turns the XAudio2 choice off, and device.log names the other engine
  // instead.
  EXPECT_FALSE(core.GetSystemConfig()->IsSoundEngineXAudio2());
  EXPECT_EQ(tess_test::ReadUtf16File(save.path() / "device.log"), "サウンドエンジンにDirectSoundが選択されました\n");
  core.Exit();
}

TEST_F(CoreTest, TablesAreLoadedAtStartUp) {
  // An empty voice volume table is enough for the tables object to be created.
  game.Write("data/db_voicevolume.txt", "");
  tess_test::ScopedCwd cwd(game.path());
  ASSERT_TRUE(Start());
  ASSERT_NE(core.GetTables(), nullptr);
  core.Exit();
}

TEST_F(CoreTest, StartUpBuildsTheTreeAndSwitchesToTheBootSequence) {
  tess_test::ScopedCwd cwd(game.path());
  // the screens bring the boot sequence: slot 0 is on its way to it
  ASSERT_TRUE(Start());
  GxTaskManage* tm = core.GetTaskManage();
  ASSERT_NE(tm->GetRoot(), nullptr);
  EXPECT_EQ(tm->GetSystemSequence(), tm->FindTask(u"SeqSystem"));
  EXPECT_NE(dynamic_cast<SeqSystem*>(tm->GetSystemSequence()), nullptr);
  // (this bare game folder lacks its tables and scripts, which are logged too)
  const std::string errors = tess_test::ReadUtf16File(save.path() / "error.log");
  EXPECT_EQ(errors.find("遷移先のシーケンスが見つかりません(SeqBoot)"), std::string::npos) << errors;
  // Slot 0 is waiting to switch to the task the tree finds under the name SeqBoot.
  EXPECT_EQ(tm->GetWorkSlot(0).m_pPending, tm->FindTask(u"SeqBoot"));
  core.Exit();

  SequenceModule boot;
  boot.name = u"SeqBoot";
  core.SetRemainder(1, &boot);
  // Removed so the read below covers only the second start.
  std::filesystem::remove(save.path() / "error.log");
  ASSERT_TRUE(Start());
  EXPECT_EQ(tess_test::ReadUtf16File(save.path() / "error.log").find("SeqBoot"), std::string::npos);
  // The switch is only pending after start-up; the next pass makes it current and running.
  EXPECT_TRUE(core.GetTaskManage()->GetWorkSlot(0).m_Pending);
  core.RunPass();
  EXPECT_EQ(core.GetTaskManage()->GetWorkSlot(0).m_pCurrent, boot.made);
  EXPECT_TRUE(core.GetTaskManage()->GetWorkSlot(0).m_Running);
  core.Exit();
  core.SetRemainder(1, nullptr);
}

TEST_F(CoreTest, AfterALoadTheSavedSequenceComesBack) {
  SequenceModule title;
  title.name = u"SeqTitle";
  core.SetRemainder(1, &title);
  tess_test::ScopedCwd cwd(game.path());
  ASSERT_TRUE(Start());
  GxTaskManage* tm = core.GetTaskManage();
  // the start-up's switches (to the screens' SeqBoot, which goes on to the
  // title) are done before the loads are tried
  for (int i = 0; i < 3 && tm->GetWorkSlot(0).m_Pending; ++i) core.RunPass();
  ASSERT_FALSE(tm->GetWorkSlot(0).m_Pending);
  struct Case {
    GxString saved;
    bool switches;
    const char* message;
  };
  // An empty name and an unknown name each log their own error and leave slot 0 alone; a known
  // name switches it with no error.
  const std::vector<Case> cases = {
      {u"", false, "名前のないタスクは遷移先のシーケンスに指定できません"},
      {u"SeqNowhere", false, "遷移先のシーケンスが見つかりません(SeqNowhere)"},
      {u"SeqTitle", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GxUtf16ToUtf8(c.saved));
    std::filesystem::remove(save.path() / "error.log");
    // The saved name is read by RemainderOnAfterLoadGame, which asks for the switch and still
    // returns 0 in every case.
    core.SetSavedSequenceName(c.saved);
    EXPECT_EQ(core.RemainderOnAfterLoadGame(), 0);
    const std::string errors = tess_test::ReadUtf16File(save.path() / "error.log");
    if (c.message) EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    else EXPECT_EQ(errors, "");
    EXPECT_EQ(tm->GetWorkSlot(0).m_Pending, c.switches);
  }
  // The last case leaves slot 0 pending on the title sequence the module created, with the
  // parameters that load switch passes.
  EXPECT_EQ(tm->GetWorkSlot(0).m_pPending, title.made);
  EXPECT_EQ(tm->GetWorkSlot(0).m_PendingParam1, 0);
  EXPECT_EQ(tm->GetWorkSlot(0).m_PendingParam2, 2);
  core.Exit();
  core.SetRemainder(1, nullptr);
}

TEST_F(CoreTest, FramesAreOnlyPresentedWhenSomethingChanged) {
  tess_test::ScopedCwd cwd(game.path());
  SequenceModule still;  // (as above: no screen switches on its own)
  still.name = u"SeqBoot";
  core.SetRemainder(1, &still);
  ASSERT_TRUE(Start());
  // The first pass presents the initial frame; clearing afterwards counts only the later passes.
  core.RunPass();
  devices.calls.clear();
  for (int i = 0; i < 5; ++i) core.RunPass();
  EXPECT_EQ(devices.Count("Present"), 0);
  // a task asking for a redraw, or the window asking for paint, draws the next frame
  core.GetTaskManage()->GetSystemSequence()->RequestRedraw();
  core.RunPass();
  EXPECT_EQ(devices.Count("Present"), 1);
  Post(GxWindowEventType::Paint);
  core.RunPass();
  EXPECT_EQ(devices.Count("Present"), 2);
  // A paint request draws one frame only; the pass after it presents nothing.
  core.RunPass();
  EXPECT_EQ(devices.Count("Present"), 2);
  core.Exit();
  core.SetRemainder(1, nullptr);
}

namespace {
// Devices whose start-up steps log, may fail, and (like the real ones) let
// the sound engines start on a job worker beside graphics. The calls are
// recorded under a lock: the sound engines run on another thread.
struct BesideDevices : GxCoreDevices {
  bool graphicsOk = true;
  // When false, the sound engines fail, logging a warning or a silent-output note.
  bool soundOk = true;
  std::mutex lock;
  std::vector<std::string> calls;
  // Thread that ran StartXAudio2, compared with the test's thread to tell where the sound engines
  // started.
  std::thread::id soundThread;
  // Sound engine calls may come from a worker thread, so every push onto calls is made under the
  // lock.
  void Call(const std::string& name) {
    std::lock_guard<std::mutex> l(lock);
    calls.push_back(name);
  }
  // Tells the core to start the sound engines on a worker beside the graphics device.
  bool StartsSoundBesideGraphics() const override { return true; }
  bool StartGraphics(GxWindowSystem*) override {
    Call("StartGraphics");
    LogDevice(u"graphics starts\n");
    // A failed graphics start shows a box, which both runs must show the same way.
    if (!graphicsOk) ShowMessage(u"Tessaloom", u"no graphics device");
    return graphicsOk;
  }
  bool StartInput(GxWindowSystem*) override {
    Call("StartInput");
    LogDevice(u"input starts\n");
    return true;
  }
  bool StartXAudio2() override {
    Call("StartXAudio2");
    soundThread = std::this_thread::get_id();
    LogDevice(u"queued-buffer engine starts\n");
    if (!soundOk) LogWarning(u"Error/GxAudio XAudio2の生成に失敗しました\n");
    return soundOk;
  }
  bool StartDirectSound(GxWindowSystem*) override {
    Call("StartDirectSound");
    if (!soundOk) LogDevice(u"出力デバイスが無いため、サウンドは無音で進行します\n");
    return soundOk;
  }
  bool StartMovie() override {
    Call("StartMovie");
    return true;
  }
  // Every run logs this font error, giving a fixed line to compare the code file's errors against.
  void CreateFonts(const GxFontSetup&) override { LogError(u"fonts: broken FONT16SYS.png\n"); }
};

// What one start-up leaves behind, gathered so a serial run and a run beside graphics can be
// compared field by field.
struct StartRecord {
  bool started = false;
  bool quitAfterFirstPass = false;
  std::string errorLog, debugLog, deviceLog;
  std::vector<std::string> boxes;
  std::vector<std::string> calls;
  // True when the sound engines started on a thread other than the test's.
  bool soundBesideMain = false;
};
}  // namespace

// The steps that run beside the graphics device (the code file, the tables,
// the sound engines) fail exactly as they do one after the other: the same
// lines in the same order in every log, the same boxes, the same device
// calls, the start completes and a failed graphics start still ends the loop
// on its first pass.
TEST(CoreStartUp, StepsBesideGraphicsFailAsInTurn) {
  struct Case {
    const char* name;
    bool brokenFiles;
    bool graphicsOk;
    bool soundOk;
  };
  const Case cases[] = {
      {"code file and a table are broken", true, true, true},
      {"graphics cannot start", true, false, true},
      {"no sound device", false, true, false},
      {"everything fails", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tess_test::TempDir game;
    const std::string title = UniqueTitle();
    game.Write("system/sysconf.ini", "APP_TITLE = " + title + "\nAPP_SAVEDIR = SAVE\n");
    if (c.brokenFiles) {
      // A file that is not valid code, and a character table with an ID out of range, make the
      // steps beside graphics log errors.
      game.Write("bincode/qorcode.mwb", "X this is no code file");
      game.Write("data/db_avgchar.txt", "99999999\tbroken\n");  // an ID out of range
      game.Write("data/db_uilayout.txt", "");
    }
    tess_test::ScopedCwd cwd(game.path());
    // One full start, a single pass and an exit in fresh folders and objects; serial makes every
    // step run in turn on this thread.
    auto run = [&](bool serial) {
      StartRecord r;
      tess_test::TempDir save;
      GxHeadlessWindowSystem windows;
      windows.SetQuietBoxes(true);
      BesideDevices devices;
      devices.graphicsOk = c.graphicsOk;
      devices.soundOk = c.soundOk;
      GxManualClock clock{10000, 1};
      GxCore core;
      core.SetWindowSystem(&windows);
      core.SetDevices(&devices);
      core.SetClock(&clock);
      GxCoreOptions o;
      o.saveDirOverride = save.wstr();
      o.fixedStep = true;
      o.serialStart = serial;
      core.SetOptions(o);
      r.started = core.Initialize(nullptr);
      if (r.started) {
        // One pass is enough to see whether the quit asked for by a failed graphics start ends the
        // loop.
        core.RunPass();
        r.quitAfterFirstPass = core.IsQuit();
        core.Exit();
      }
      r.errorLog = tess_test::ReadUtf16File(save.path() / "error.log");
      r.debugLog = tess_test::ReadUtf16File(save.path() / "debug.log");
      r.deviceLog = tess_test::ReadUtf16File(save.path() / "device.log");
      for (const auto& b : windows.Boxes()) r.boxes.push_back(GxUtf16ToUtf8(b.text));
      r.calls = devices.calls;
      r.soundBesideMain = devices.soundThread != std::this_thread::get_id();
      // The logs and handlers are process-wide, so they are reset before the second run opens its
      // own.
      SetErrorLogPath(u"");
      SetDebugLogPath(u"");
      SetDeviceLogPath(u"");
      SetMessageBoxHandler(nullptr);
      SetSuppressSlightErrors(false);
      return r;
    };
    // Both runs share the same game folder and case, so any difference comes only from the start
    // order.
    const StartRecord serial = run(true);
    const StartRecord beside = run(false);
    EXPECT_TRUE(serial.started);
    EXPECT_TRUE(beside.started);
    // A serial run starts sound on this thread and a run beside graphics on another, which shows
    // both paths were really taken.
    EXPECT_FALSE(serial.soundBesideMain);
    EXPECT_TRUE(beside.soundBesideMain);
    EXPECT_EQ(beside.quitAfterFirstPass, !c.graphicsOk);
    EXPECT_EQ(serial.quitAfterFirstPass, beside.quitAfterFirstPass);
    EXPECT_EQ(beside.errorLog, serial.errorLog);
    EXPECT_EQ(beside.debugLog, serial.debugLog);
    EXPECT_EQ(beside.deviceLog, serial.deviceLog);
    EXPECT_EQ(beside.boxes, serial.boxes);
    // the device start order seen from outside, and the failures told
    const std::vector<std::string> order{"StartGraphics", "StartInput", "StartXAudio2", "StartDirectSound",
                                         "StartMovie"};
    // Only the serial run's calls are checked against the fixed order, since the beside run's
    // calls may interleave across threads.
    EXPECT_EQ(serial.calls, order);
    EXPECT_LT(serial.deviceLog.find("graphics starts"), serial.deviceLog.find("input starts"));
    EXPECT_LT(serial.deviceLog.find("input starts"), serial.deviceLog.find("queued-buffer engine starts"));
    EXPECT_NE(beside.errorLog.find("fonts: broken FONT16SYS.png"), std::string::npos);
    // The broken files leave their errors in the beside run's error log, the code file's after the
    // fonts'.
    if (c.brokenFiles) {
      EXPECT_NE(beside.errorLog.find("BINCODEが古いバージョンです"), std::string::npos);
      EXPECT_NE(beside.errorLog.find("ID out of range[data/db_avgchar.txt"), std::string::npos);
      // the code file's lines come after the fonts', as in the start order
      EXPECT_LT(beside.errorLog.find("fonts: broken"), beside.errorLog.find("BINCODE"));
    }
    if (!c.soundOk) {
      EXPECT_NE(beside.errorLog.find("XAudio2の生成に失敗しました"), std::string::npos);
    }
    // With graphics failing, its box is the only one shown.
    if (!c.graphicsOk) {
      EXPECT_EQ(beside.boxes, std::vector<std::string>{"no graphics device"});
    }
  }
}
