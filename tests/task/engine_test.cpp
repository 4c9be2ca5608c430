// The task system inside the engine: the real engine boots its own
// "SeqBoot" into the title and draws the title's picture; and the core
// with the real devices skips the frames in which nothing changed, keeping
// screenshots, changes and device loss right.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "app/engine_devices.h"
#include "core/core.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "input/input_script.h"
#include "platform/headless/headless_window.h"
#include "platform/window.h"
#include "task/seq_system.h"
#include "task/task_manage.h"
#include "task/seq_base.h"
#include "task/task_layer.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

struct Shot {
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + static_cast<size_t>(x)] & 0xFFFFFFu; }
};

bool ReadShot(const fs::path& file, Shot& s) {
  const std::string bytes = tess_test::ReadFile(file);
  return PngDecodeMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), s.px,
                         s.w, s.h);
}

// Each channel of the pixel is the colour's times `alpha` (within 3).
::testing::AssertionResult Scaled(uint32_t pixel, uint32_t color, double alpha) {
  for (int s = 0; s < 24; s += 8) {
    const double want = static_cast<double>((color >> s) & 0xFF) * alpha;
    if (std::abs(static_cast<double>((pixel >> s) & 0xFF) - want) > 3)
      return ::testing::AssertionFailure() << std::hex << pixel << " is not " << color << " x " << alpha;
  }
  return ::testing::AssertionSuccess();
}

std::string UniqueTitle(const char* base) {
  std::random_device rd;
  return base + std::to_string(rd()) + std::to_string(rd());
}

// cg/boot.png: orange on the left half, green on the right (96 x 64).
void WriteBootPicture(const fs::path& game) {
  std::vector<uint32_t> px(96 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) px[static_cast<size_t>(y * 96 + x)] = x < 48 ? 0xFFE08020u : 0xFF20A040u;
  fs::create_directories(game / "cg");
  ASSERT_TRUE(PngWriteFile(GxUtf8ToUtf16((game / "cg/boot.png").string()), 96, 64, px.data()));
}

}  // namespace

TEST(EngineBoot, TheRealBootSequenceLeadsToTheTitle) {
  // the engine's own SeqBoot (no opening movie configured) switches to
  // SeqTitle, whose background layer shows cg/ui/bg_title.png at (0, 0)
  tess_test::TempDir dir;
  const fs::path game = dir.path() / "game";
  dir.Write("game/system/sysconf.ini", "APP_TITLE = " + UniqueTitle("EngineBoot") + "\nAPP_SAVEDIR = SAVE\n");
  WriteBootPicture(game);
  fs::create_directories(game / "cg/ui");
  fs::copy_file(game / "cg/boot.png", game / "cg/ui/bg_title.png");
  const fs::path shot = dir.path() / "shot.png";
  const fs::path save = dir.path() / "save";
  const std::string cmd = "HOME='" + dir.str() + "' SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" + TESS_ENGINE +
                          "' --game '" + game.string() + "' --headless --fixed-step --frames 60 --save-dir '" +
                          save.string() + "' --screenshot '" + shot.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  Shot s;
  ASSERT_TRUE(ReadShot(shot, s));
  ASSERT_EQ(s.w, 1024u);
  EXPECT_TRUE(Scaled(s.at(10, 10), 0xE08020, 1.0));
  EXPECT_TRUE(Scaled(s.at(47, 63), 0xE08020, 1.0));
  EXPECT_TRUE(Scaled(s.at(50, 10), 0x20A040, 1.0));
  EXPECT_TRUE(Scaled(s.at(95, 63), 0x20A040, 1.0));
  EXPECT_EQ(s.at(96, 10), 0u);
  EXPECT_EQ(s.at(10, 64), 0u);
  // the boot sequence is found: the start-up has nothing to say about it
  EXPECT_EQ(tess_test::ReadUtf16File(save / "error.log").find("SeqBoot"), std::string::npos);
}

namespace {

// A sequence with one picture layer, made by an extension module.
struct SceneModule : GxCoreRemainder {
  GxTaskLayer* layer = nullptr;
  void CreateSequences(GxTaskFolder* root) override {
    auto* boot = new GxSeqTransitBase(root->GetManager(), root, u"SeqBoot");
    layer = new GxTaskLayer(root->GetManager(), boot, u"$BGLAYER:SeqBoot");
    layer->SetContentPicture(u"cg/boot.png", 0);
    layer->SetPosition(GxVector3{200, 150, 0});
  }
};

}  // namespace

TEST(EngineFrames, OnlyFramesThatChangedAreDrawnAndPresented) {
  tess_test::TempDir dir;
  dir.Write("system/sysconf.ini", "APP_TITLE = " + UniqueTitle("EngineFrames") + "\nAPP_SAVEDIR = SAVE\n");
  WriteBootPicture(dir.path());
  tess_test::ScopedCwd cwd(dir.path());
  std::unique_ptr<GxWindowSystem> windows = GxCreateSdlWindowSystem(true);
  ASSERT_NE(windows, nullptr);
  GxEngineDeviceOptions options;
  options.audioOnClock = true;
  GxEngineDevices devices(options);
  SceneModule module;
  GxCore core;
  core.SetWindowSystem(windows.get());
  core.SetDevices(&devices);
  core.SetRemainder(1, &module);
  GxCoreOptions o;
  o.saveDirOverride = (dir.path() / "save").u16string();
  o.fixedStep = true;
  core.SetOptions(o);
  ASSERT_TRUE(core.Initialize(nullptr));
  for (int i = 0; i < 3; ++i) core.RunPass();

  auto shot = [&](const char* name) {
    const fs::path f = dir.path() / name;
    GxGraphics::RequestScreenshot(GxUtf8ToUtf16(f.string()));
    const uint64_t draws = GxGraphics::GetDrawCallCount();
    core.RunPass();
    Shot s;
    EXPECT_TRUE(ReadShot(f, s)) << name;
    return std::make_pair(s, GxGraphics::GetDrawCallCount() - draws);
  };
  // nothing changes: nothing is drawn, and the screenshot is the frame on screen
  auto [still, stillDraws] = shot("still.png");
  EXPECT_EQ(stillDraws, 0u);
  ASSERT_EQ(still.w, 1024u);
  EXPECT_EQ(still.at(200, 150), 0xE08020u);
  EXPECT_EQ(still.at(199, 150), 0u);
  auto [again, againDraws] = shot("again.png");
  EXPECT_EQ(againDraws, 0u);
  EXPECT_EQ(again.px, still.px);

  // a layer moved one pixel is drawn and presented in that frame
  module.layer->SetPosition(GxVector3{201, 150, 0});
  auto [moved, movedDraws] = shot("moved.png");
  EXPECT_GT(movedDraws, 0u);
  EXPECT_EQ(moved.at(200, 150), 0u);
  EXPECT_EQ(moved.at(201, 150), 0xE08020u);
  EXPECT_EQ(moved.at(296, 150), 0x20A040u);
  EXPECT_NE(moved.px, still.px);
  auto [after, afterDraws] = shot("after.png");
  EXPECT_EQ(afterDraws, 0u);
  EXPECT_EQ(after.px, moved.px);

  // a lost device: the frame that finds it is dropped and rebuilt, the next
  // one is drawn whole although the scene did not change
  GxGraphics::SimulateDeviceLost();
  core.RunPass();
  auto [rebuilt, rebuiltDraws] = shot("rebuilt.png");
  EXPECT_GT(rebuiltDraws, 0u);
  EXPECT_EQ(rebuilt.px, moved.px);
  core.Exit();
  core.SetRemainder(1, nullptr);
}

namespace {

// The centre of a button of a system dialog, in the logical screen.
std::pair<int, int> ButtonCentre(SeqSystem& sys, const char16_t* dialog, const char16_t* button) {
  GxSystemPanel* d = sys.GetPart(dialog);
  auto* b = d ? dynamic_cast<GxTaskActor*>(d->FindLocalTask(button, 0)) : nullptr;
  if (!b) return {-1, -1};
  const GxVector3 p = b->GetWorldPosition();
  return {static_cast<int>(p.x) + 20, static_cast<int>(p.y) + 20};
}

}  // namespace

TEST(EngineDialogs, ScriptedClicksAnswerTheSystemDialogs) {
  tess_test::TempDir dir;
  dir.Write("system/sysconf.ini", "APP_TITLE = " + UniqueTitle("EngineDialogs") + "\nAPP_SAVEDIR = SAVE\n");
  tess_test::ScopedCwd cwd(dir.path());
  GxHeadlessWindowSystem windows;
  windows.SetQuietBoxes(true);
  GxCore core;
  core.SetWindowSystem(&windows);
  GxCoreOptions o;
  o.saveDirOverride = (dir.path() / "save").u16string();
  o.fixedStep = true;
  o.maxFrames = 200;
  core.SetOptions(o);
  ASSERT_TRUE(core.Initialize(nullptr));
  auto* sys = dynamic_cast<SeqSystem*>(core.GetTaskManage()->GetSystemSequence());
  ASSERT_NE(sys, nullptr);
  std::vector<int> answers;
  ASSERT_TRUE(sys->OpenUserDialog(u"SeqAvgMain_USERDIALOG", u"この先へ進みますか？", USERDIALOG_YESNO,
                                  [&](int r) { answers.push_back(r); }));
  const auto [noX, noY] = ButtonCentre(*sys, u"dlg_user", u"btn_dlguser_no");
  const auto [yesX, yesY] = ButtonCentre(*sys, u"dlg_shutdown", u"btn_dlgshutdown_yes");
  ASSERT_GE(noX, 0);
  ASSERT_GE(yesX, 0);
  // frame 3: "no" in the user dialog; frame 5: the window's close button
  // (posted by the test) opens the quit dialog; frame 8: its "yes" quits
  GxInputScript script;
  ASSERT_TRUE(script.Parse("3 click " + std::to_string(noX) + " " + std::to_string(noY) + "\n" +
                           "8 click " + std::to_string(yesX) + " " + std::to_string(yesY) + "\n"));
  GxInputScriptPlayer player(&windows, nullptr);
  player.SetScript(script);
  struct Hook {
    GxInputScriptPlayer* player;
    GxHeadlessWindowSystem* windows;
    static void Pass(GxCore& core, int64_t frame, void* user) {
      auto* h = static_cast<Hook*>(user);
      if (frame == 5) {
        GxWindowEvent e;
        e.type = GxWindowEventType::Close;
        h->windows->PostEvent(e);
      }
      GxInputScriptPlayer::PassHook(core, frame, h->player);
    }
  } hook{&player, &windows};
  core.SetPassHook(&Hook::Pass, &hook);
  for (int i = 0; i < 7; ++i) core.RunPass();
  EXPECT_EQ(answers, std::vector<int>{0});
  EXPECT_FALSE(sys->IsUserDialogOpen());
  EXPECT_TRUE(sys->IsShutdownDialogOpen());
  EXPECT_FALSE(core.IsQuit());
  core.Run();  // the "yes" click posts a close that the open dialog lets through
  EXPECT_TRUE(core.IsQuit());
  EXPECT_LT(core.GetFrameCounter(), 20);
  core.Exit();
}
