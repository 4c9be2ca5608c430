// The debug keys through the engine's input path: key events posted to the
// window system reach the core's message pump, the task manager's key
// listener and the system sequence, whose key handler is the debug tools'.
// The scenario is real Qor source compiled by the compiler library; the
// dumps are compared with the known state of its variables.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>
#include <utility>

#include "base/log.h"
#include "core/core.h"
#include "debug/debug_tools.h"
#include "debug_test_util.h"
#include "platform/clock.h"
#include "graphics/image.h"
#include "platform/headless/headless_window.h"
#include "platform/system.h"
#include "qorc.h"
#include "script/qor.h"
#include "script/qor_worker.h"
#include "script/script_context.h"
#include "base/core_remainder.h"
#include "task/seq_base.h"
#include "task/seq_system.h"
#include "task/task_manage.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Line numbers matter: the editor jump names them.
const char kScenario[] =
    "// the debug tools' scenario\n"                                 // 1
    "#GLOBAL $g_int = 5, $g_flt = 1.5\n"                             // 2
    "#GLOBAL PERMAN $g_perm = \"永続\"\n"                            // 3
    "#GLOBAL NOSAVE $g_arr[2]\n"                                     // 4
    "#STATIC $s_str = \"静的\"\n"                                    // 5
    "#EXTERN $e_int = -7\n"                                          // 6
    "#EXTERN PERMAN $e_arr[] = ARRAY(1, \"x\", 2.25)\n"              // 7
    "#EXTERN NOSAVE $e_null = NULL\n"                                // 8
    "\n"                                                             // 9
    "*MAIN\n"                                                        // 10
    "#$g_int = 42\n"                                                 // 11
    "#$loc = ARRAY(1, 2.5, \"文字\", ARRAY(3, ARRAY(\"y\")), NULL)\n"  // 12
    "#GOSUB(\"SUB\", 7)\n"                                           // 13
    "#Print(\"not reached\")\n"                                      // 14
    "\n"                                                             // 15
    "*SUB\n"                                                         // 16
    "#$inner = $_ + 1\n"                                             // 17
    "\n"                                                             // 18
    "健太「ここで止まる」\n"                                         // 19
    "#Print(\"after\")\n";                                           // 20

// What the adventure layer does with a text line: the step ends there and
// the line waits for a click.
struct TextStop : GxQorTextHandler {
  std::vector<GxString> texts;
  void OnScenarioText(GxQorWorker&, const GxString& text) override { texts.push_back(text); }
};

struct Devices : GxCoreDevices {
  bool windowed = true;
  bool refuse = false;  // the display refuses the next mode
  std::vector<int> modes;
  bool ChangeScreenMode(int mode) override {
    modes.push_back(mode);
    if (std::exchange(refuse, false)) return false;
    windowed = mode == 0;
    return true;
  }
  bool IsWindowedMode() const override { return windowed; }
};

// Compiles the scenario into the game's bincode/qorcode.mwb.
void CompileScenario(const fs::path& game) {
  std::filesystem::create_directories(game / "scripts");
  std::ofstream(game / "scripts" / "Story.qor") << kScenario;
  qorc::BuildOptions o;
  o.scriptDir = (game / "scripts").string();
  o.output = (game / "bincode" / "qorcode.mwb").string();
  o.form = 'B';
  fs::create_directories(game / "bincode");
  const qorc::BuildResult r = qorc::Build(o);
  ASSERT_EQ(r.errors, 0);
  ASSERT_TRUE(r.written);
}

// A still boot sequence in place of the screens' own: these tests drive the
// scenario's worker by hand, and the title screen would stop it.
struct StillBoot : GxCoreRemainder {
  void CreateSequences(GxTaskFolder* root) override { new GxSeqBase(root->GetManager(), root, u"SeqBoot"); }
};

// A task under the system sequence: it hears the screen-mode changes and
// what the player's setting says when it does.
struct ModeListener : GxTaskBase {
  ModeListener(GxTaskManage* tm, const GxUserConfig* config)
      : GxTaskBase(tm, tm->GetSystemSequence()), config(config) {}
  const GxUserConfig* config;
  std::vector<std::pair<int, int>> changes;
  std::vector<int32_t> settings;
  int OnScreenModeChange(int from, int to) override {
    changes.emplace_back(from, to);
    settings.push_back(config->m_ScreenMode);
    return 0;
  }
};

std::string UniqueTitle() {
  std::random_device rd;
  return "DebugKeys" + std::to_string(rd()) + std::to_string(rd());
}

class DebugKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    game.Write("system/sysconf.ini", "APP_TITLE = " + UniqueTitle() + "\n");
    CompileScenario(game.path());
    debug_test::WriteStubEditor(game.path() / "stub-editor", editorOut);
    windows.SetQuietBoxes(true);
    core.SetWindowSystem(&windows);
    core.SetDevices(&devices);
    core.SetClock(&clock);
    core.SetRemainder(1, &boot);
  }
  void TearDown() override {
    if (started) core.Exit();
    SetErrorLogPath(u"");
    SetDebugLogPath(u"");
    SetDeviceLogPath(u"");
    SetMessageBoxHandler(nullptr);
    SetSuppressSlightErrors(false);
  }
  void Start(const std::string& settings) {
    game.Write("setting.ini", settings);
    GxCoreOptions o;
    o.saveDirOverride = save.wstr();
    o.fixedStep = true;
    core.SetOptions(o);
    ASSERT_TRUE(core.Initialize(nullptr));
    started = true;
    core.RunPass();
  }
  // Runs the scenario until its text line waits, as the adventure screen would.
  void RunToText() {
    GxQorWorkerEx* worker = GxScript().m_pMainWorker;
    ASSERT_NE(worker, nullptr);
    worker->SetTextHandler(&text);
    ASSERT_TRUE(worker->Goto(u"MAIN", nullptr));
    for (int i = 0; i < 100 && text.texts.empty(); ++i) ASSERT_TRUE(worker->Step(GxScript().m_pFunctionBinder));
    ASSERT_EQ(text.texts, std::vector<GxString>{u"健太「ここで止まる」"});
  }
  // A key pressed (or held: an auto-repeat) and one main-loop pass.
  void Key(uint32_t vk, bool repeat = false) {
    GxWindowEvent e;
    e.type = GxWindowEventType::KeyDown;
    e.virtualKey = vk;
    e.keyData = 1u | (repeat ? 1u << 30 : 0u);
    windows.PostEvent(e);
    core.RunPass();
  }
  std::string Dump(const char* name) const { return tess_test::ReadUtf16File(save.path() / name); }
  SeqSystem* System() { return dynamic_cast<SeqSystem*>(core.GetTaskManage()->GetSystemSequence()); }

  tess_test::TempDir game, save;
  tess_test::ScopedCwd cwd{game.path()};
  fs::path editorOut = game.path() / "editor-args.txt";
  GxHeadlessWindowSystem windows;
  Devices devices;
  GxManualClock clock{10000, 1};
  StillBoot boot;  // outlives the core
  GxCore core;
  TextStop text;
  bool started = false;
};

// The first line of a dump is the local time.
std::string WithoutTime(const std::string& dump) {
  static const std::regex time(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\n)");
  EXPECT_TRUE(std::regex_search(dump, time)) << dump.substr(0, 40);
  return std::regex_replace(dump, time, "", std::regex_constants::format_first_only);
}

}  // namespace

TEST_F(DebugKeys, F1AndF2DumpTheVariablesIntoTheSaveFolder) {
  Start("DebugModeFlag = 1\n");
  RunToText();
  Key(DEBUGKEY_F1);
  Key(DEBUGKEY_F2);
  // every kind of value and every place a variable lives
  EXPECT_EQ(WithoutTime(Dump("vardump.txt")),
            "----Worker:MAIN_WORKER\n"
            "Scope:GLOBAL_INGAME\n"
            "  $g_int=42(Int)\n"
            "Scope:GLOBAL_INGAME\n"
            "  $g_flt=1.500000(Float)\n"
            "Scope:GLOBAL_PERMAN\n"
            "  $g_perm=\"永続\"(Str)\n"
            "Scope:GLOBAL_NOSAVE\n"
            "  $g_arr[2]=(Array)\n"
            "    $[0]=Null\n"
            "    $[1]=Null\n"
            "------Script:story\n"
            "Scope:STATIC_INGAME\n"
            "    $s_str=\"静的\"(Str)\n"
            "------ExecStack:0\n"
            "Scope:LOCAL\n"
            "    $loc[5]=(Array)\n"
            "      $[0]=1(Int)\n"
            "      $[1]=2.500000(Float)\n"
            "      $[2]=\"文字\"(Str)\n"
            "      $[3][2]=(Array)\n"
            "        $[0]=3(Int)\n"
            "        $[1][1]=(Array)\n"
            "          $[0]=\"y\"(Str)\n"
            "      $[4]=Null\n"
            "------ExecStack:1\n"
            "Scope:LOCAL\n"
            "    $_=7(Int)\n"
            "Scope:LOCAL\n"
            "    $inner=8(Int)\n");
  EXPECT_EQ(WithoutTime(Dump("vardump_extern.txt")),
            "--QorInstance:\n"
            "Scope:EXTERN_INGAME\n"
            "$e_int=-7(Int)\n"
            "Scope:EXTERN_PERMAN\n"
            "$e_arr[3]=(Array)\n"
            "  $[0]=1(Int)\n"
            "  $[1]=\"x\"(Str)\n"
            "  $[2]=2.250000(Float)\n"
            "Scope:EXTERN_NOSAVE\n"
            "$e_null=Null\n");
  const std::string debugLog = tess_test::ReadUtf16File(save.path() / "debug.log");
  const std::string folder = GxUtf16ToUtf8(core.GetSaveFolder());
  EXPECT_NE(debugLog.find(folder + "vardump.txtに通常変数をダンプしました\n"), std::string::npos);
  EXPECT_NE(debugLog.find(folder + "vardump_extern.txtに永続&広域変数をダンプしました\n"), std::string::npos);
  // no temporary file is left beside them
  for (const auto& e : fs::directory_iterator(save.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

  // a later dump replaces the file whole
  GxScript().m_pMainWorker->FindGlobalVariable(u"g_int")->m_Value.SetInt(1);
  Key(DEBUGKEY_F1);
  EXPECT_NE(Dump("vardump.txt").find("  $g_int=1(Int)\n"), std::string::npos);
}

TEST_F(DebugKeys, WithoutDebugModeOnlyTheScreenModeAndEscapeWork) {
  Start("");
  RunToText();
  GxTaskManage* tm = core.GetTaskManage();
  for (uint32_t vk : {DEBUGKEY_F1, DEBUGKEY_F2, DEBUGKEY_F3, DEBUGKEY_F6, DEBUGKEY_F8, DEBUGKEY_F11}) Key(vk);
  EXPECT_FALSE(fs::exists(save.path() / "vardump.txt"));
  EXPECT_FALSE(fs::exists(save.path() / "vardump_extern.txt"));
  EXPECT_EQ(core.GetFrameTimer().GetTargetFps(), 60);
  EXPECT_FALSE(tm->Settings().m_DebugConsole);
  EXPECT_EQ(tess_test::ReadUtf16File(save.path() / "debug.log").find("GxTextureFactory"), std::string::npos);
  // F4 works without it: window -> full screen -> window, and the tasks hear of it
  auto& modes = *new ModeListener(tm, core.GetUserConfig());  // the task tree owns it
  Key(DEBUGKEY_F4);
  EXPECT_EQ(devices.modes, std::vector<int>{2});
  EXPECT_EQ(core.GetUserConfig()->m_ScreenMode, 1);
  Key(DEBUGKEY_F4);
  EXPECT_EQ(devices.modes, (std::vector<int>{2, 0}));
  EXPECT_EQ(core.GetUserConfig()->m_ScreenMode, 0);
  EXPECT_EQ(modes.changes, (std::vector<std::pair<int, int>>{{0, 2}, {2, 0}}));
  // the tasks told of a change already read the new setting
  EXPECT_EQ(modes.settings, (std::vector<int32_t>{1, 0}));
  // a mode the display refuses changes nothing
  devices.refuse = true;
  Key(DEBUGKEY_F4);
  EXPECT_EQ(devices.modes, (std::vector<int>{2, 0, 2}));
  EXPECT_EQ(core.GetUserConfig()->m_ScreenMode, 0);
  EXPECT_EQ(modes.changes.size(), 2u);
  // Escape opens the quit confirmation and closes it again
  Key(DEBUGKEY_ESCAPE);
  EXPECT_TRUE(System()->IsShutdownDialogOpen());
  EXPECT_EQ(tm->UIState().m_ModalLevel, 1);
  Key(DEBUGKEY_ESCAPE, true);  // a held key does not close it again
  EXPECT_TRUE(System()->IsShutdownDialogOpen());
  Key(DEBUGKEY_ESCAPE);
  EXPECT_FALSE(System()->IsShutdownDialogOpen());
  EXPECT_EQ(tm->UIState().m_ModalLevel, 0);
  EXPECT_FALSE(core.IsQuit());
}

TEST_F(DebugKeys, FrameRateOverlayAndTextureKeys) {
  Start("DebugModeFlag = 1\n");
  const struct {
    uint32_t vk;
    int fps;
  } rates[] = {{DEBUGKEY_F6, 30}, {DEBUGKEY_F7, 10}, {DEBUGKEY_F5, 60}, {DEBUGKEY_F7, 10}};
  for (const auto& r : rates) {
    Key(r.vk);
    EXPECT_EQ(core.GetFrameTimer().GetTargetFps(), r.fps) << r.vk;
  }
  GxTaskManage* tm = core.GetTaskManage();
  EXPECT_FALSE(System()->IsOverlayShown());
  Key(DEBUGKEY_F8);
  EXPECT_TRUE(tm->Settings().m_DebugConsole);
  EXPECT_TRUE(System()->IsOverlayShown());
  Key(DEBUGKEY_F8, true);  // held: nothing flickers
  EXPECT_TRUE(tm->Settings().m_DebugConsole);
  Key(DEBUGKEY_F8);
  EXPECT_FALSE(tm->Settings().m_DebugConsole);
  Key(DEBUGKEY_F3);
  const std::string debugLog = tess_test::ReadUtf16File(save.path() / "debug.log");
  EXPECT_NE(debugLog.find("---GxTextureFactory dump start---\n"), std::string::npos);
  EXPECT_NE(debugLog.find("---GxTextureFlexFactory dump end---\n"), std::string::npos);
  // the console got the same lines
  bool seen = false;
  for (const GxString& l : core.GetDebugTools()->Console().GetLines()) seen = seen || l == u"---GxTextureFlexFactory dump end---\n";
  EXPECT_TRUE(seen);
}

TEST_F(DebugKeys, F11OpensTheWaitingLineInTheConfiguredEditor) {
  Start("DebugModeFlag = 1\nTextEditorCommand = '" + (game.path() / "stub-editor").string() +
        "' --goto %file:%line:%pos\n");
  RunToText();
  Key(DEBUGKEY_F11);
  // the script's file as it lies in the scripts folder (its name is lower case in the code)
  const std::string file = (fs::path(GxUtf16ToUtf8(GxCurrentDirectory())) / "scripts" / "Story.qor").string();
  EXPECT_EQ(debug_test::WaitForEditorArgs(editorOut), (std::vector<std::string>{"--goto", file + ":19:0"}));
}

TEST_F(DebugKeys, F11FallsBackToTheEditorVariable) {
  debug_test::ScopedEnv visual("VISUAL", nullptr);
  debug_test::ScopedEnv editor("EDITOR", (game.path() / "stub-editor").string().c_str());
  Start("DebugModeFlag = 1\n");
  // nothing runs yet: logged, no editor
  Key(DEBUGKEY_F11);
  EXPECT_FALSE(fs::exists(editorOut));
  RunToText();
  Key(DEBUGKEY_F11);
  const std::string file = (fs::path(GxUtf16ToUtf8(GxCurrentDirectory())) / "scripts" / "Story.qor").string();
  EXPECT_EQ(debug_test::WaitForEditorArgs(editorOut), (std::vector<std::string>{"+19", file}));
}

TEST_F(DebugKeys, MissingEditorIsLoggedAndTheGameGoesOn) {
  Start("DebugModeFlag = 1\nTextEditorCommand = tessaloom-missing-editor %file\n");
  RunToText();
  Key(DEBUGKEY_F11);
  Key(DEBUGKEY_F1);
  EXPECT_NE(tess_test::ReadUtf16File(save.path() / "error.log").find("Error/GxDebug エディタを起動できませんでした(tessaloom-missing-editor "),
            std::string::npos);
  EXPECT_TRUE(fs::exists(save.path() / "vardump.txt"));
  EXPECT_TRUE(core.IsRunning());
}

TEST_F(DebugKeys, DumpIntoAnUnwritableFolderIsLogged) {
  Start("DebugModeFlag = 1\n");
  // the save folder went away under the running game
  const fs::path folder = save.path();
  fs::remove_all(folder);
  Key(DEBUGKEY_F2);
  bool logged = false;
  for (const GxString& l : core.GetDebugTools()->Console().GetLines())
    logged = logged || GxUtf16ToUtf8(l).find("Error/GxDebug 変数のダンプを書き込めませんでした(") == 0;
  EXPECT_TRUE(logged);
  fs::create_directories(folder);
}

#ifdef TESS_ENGINE
// The real engine: SDL key events from scripted input (--input) reach the
// debug tools; F8 shows the overlay in the screenshot.
TEST(DebugEngine, ScriptedKeysReachTheDebugTools) {
  tess_test::TempDir dir;
  const fs::path game = dir.path() / "game", save = dir.path() / "save", shot = dir.path() / "shot.png";
  dir.Write("game/system/sysconf.ini", "APP_TITLE = " + UniqueTitle() + "\n");
  dir.Write("game/setting.ini", "DebugModeFlag = 1\n");
  CompileScenario(game);
  const fs::path input = dir.Write("input.txt", "2 key F2\n3 key F8\n6 screenshot " + shot.string() + "\n");
  const std::string cmd = "HOME='" + dir.str() + "' SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" +
                          std::string(TESS_ENGINE) + "' --game '" + game.string() +
                          "' --headless --fixed-step --frames 8 --save-dir '" + save.string() + "' --input '" +
                          input.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_NE(tess_test::ReadUtf16File(save / "vardump_extern.txt").find("--QorInstance:\nScope:EXTERN_INGAME\n$e_int=-7(Int)\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(save / "vardump.txt"));
  const std::string bytes = tess_test::ReadFile(shot);
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(PngDecodeMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), px, w, h));
  ASSERT_EQ(w, 1024u);
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + static_cast<size_t>(x)] & 0xFFFFFFu; };
  // the first row's dark blue band runs to x = 800 over the black screen
  EXPECT_EQ(at(790, 7), 0x000028u);
  EXPECT_EQ(at(810, 7), 0u);
  // and its text is drawn at the left
  bool text = false;
  for (int x = 0; x < 200 && !text; ++x)
    for (int y = 0; y < 15 && !text; ++y) text = ((at(x, y) >> 8) & 0xFF) > 128;
  EXPECT_TRUE(text);
}
#endif
