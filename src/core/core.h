// GxCore: the process-wide core. It owns the configuration, the managers
// and the extension modules, creates the main window, starts the devices,
// runs the main loop with its frame pacing, turns window events into task
// manager calls and tears everything down in a fixed order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "config/config.h"
#include "base/core_remainder.h"
#include "core/devices.h"
#include "core/frame_timer.h"
#include "core/startup_profile.h"
#include "base/gxstring.h"
#include "platform/system.h"
#include "platform/window.h"
#include "ui/text_rules.h"

struct GxDBTables;
class GxDebugTools;
class GxTaskManage;
class GxSharedAssetManage;
class GxUIManage;
class GxUserData;
class GxUserDataPerman;
class AvgCore;
class GxStartupJob;
struct GxTextSettings;

// Choices made on the command line (none of them is needed: with the
// defaults the engine behaves as a plain start in the game folder).
struct GxCoreOptions {
  GxString saveDirOverride;   // --save-dir
  bool fixedStep = false;     // --fixed-step
  int64_t maxFrames = -1;     // --frames (negative: no limit)
  bool hasSeed = false;       // --seed
  uint32_t seed = 0;
  // The branch explorer plays beside a running copy of the game (its saves
  // go to a folder of its own), so it does not take the single instance.
  bool singleInstance = true;
  // Frames are run but not drawn (the explorer looks at the game's state,
  // never at its picture).
  bool draw = true;
  // --serial-start: every start-up step in turn on the main thread, none
  // beside the graphics device (to compare against; docs/startup.md)
  bool serialStart = false;
};

class GxCore : public GxCoreServices {
 public:
  GxCore();
  ~GxCore() override;
  GxCore(const GxCore&) = delete;
  GxCore& operator=(const GxCore&) = delete;

  // The single core of the process, constructed on first use.
  static GxCore& Instance();

  // Platform pieces, set before Initialize (not owned). Without a window
  // system the core makes a headless one; without devices it uses stubs.
  void SetWindowSystem(GxWindowSystem* windows) { m_pWindows = windows; }
  void SetDevices(GxCoreDevices* devices) { m_pDevices = devices; }
  void SetClock(GxClock* clock) { m_FrameTimer.SetClock(clock); }
  void SetOptions(const GxCoreOptions& options) { m_Options = options; }
  // Called at the start of every main-loop pass with the number of frames
  // run so far, before the message pump (scripted input feeds events here).
  using PassHook = void (*)(GxCore& core, int64_t frame, void* user);
  void SetPassHook(PassHook hook, void* user) { m_PassHook = hook; m_PassHookUser = user; }
  // Install an extension module in slot 0..2 (not owned).
  void SetRemainder(int slot, GxCoreRemainder* module);

  bool Initialize(void* instance);
  bool Run();
  void Exit();
  void RequestQuit();

  const GxString& GetTitle() const { return m_Title; }
  const GxString& GetSaveFolder() const override { return m_SaveFolder; }
  void GetCursorPosition(int& x, int& y) const;

  GxTaskManage* GetTaskManage() const override { return m_pTaskManage.get(); }
  GxUIManage* GetUIManage() const override { return m_pUIManage.get(); }
  GxSystemConfig* GetSystemConfig() const override { return m_pSystemConfig.get(); }
  GxUserConfig* GetUserConfig() const override { return m_pUserConfig.get(); }
  GxDBTables* GetTables() const override { return m_pTables.get(); }
  GxUserData* GetUserData() const override { return m_pUserData.get(); }
  GxUserDataPerman* GetUserDataPerman() const override { return m_pUserDataPerman.get(); }
  // Fills the text widgets' settings again from the configuration (after
  // the player changed the text speed, fonts or colours).
  void RefreshTextSettings() override;
  // What the screens ask of the core (GxCoreServices).
  void ResetFrameTimer() override { m_FrameTimer.Reset(); }
  void SetFrameCatchUp(bool on) override { m_FrameTimer.SetCatchUp(on); }
  bool ChangeScreenMode(int mode) override;
  bool SaveUserConfig() override;
  bool SavePermanent() override;
  GxSharedAssetManage* GetSharedAssetManage() const { return m_pSharedAsset.get(); }
  // The debug console, overlay and keys (made at game initialization).
  GxDebugTools* GetDebugTools() const { return m_pDebugTools.get(); }
  GxWindowSystem* GetWindowSystem() const { return m_pWindows; }
  GxCoreDevices* GetDevices() const { return m_pDevices; }
  GxFrameTimer& GetFrameTimer() { return m_FrameTimer; }
  // When each step of the last Initialize ran (docs/startup.md).
  const GxStartupProfile& GetStartupProfile() const { return m_StartupProfile; }
  bool IsRunning() const { return m_Running; }
  bool IsActive() const override { return m_Active; }
  bool IsQuit() const { return m_Quit; }
  bool IsWindowCreated() const { return m_WindowCreated; }
  int GetPassCounter() const { return m_PassCounter; }
  int64_t GetFrameCounter() const { return m_FramesRun; }

  // Broadcasts to the extension modules, slots 0, 1, 2 in order; results
  // are combined with AND and a failing module does not stop the others.
  void RemainderInitialize();
  void RemainderTerminate();
  void RemainderOnSystemReady();
  void RemainderOnBeforeTerminate();
  void RemainderBindBuiltins(GxQorFunctionBinder* binder);
  void RemainderCreateSequences(GxTaskFolder* root);
  void RemainderOnNewGame() override;
  void RemainderOnBeforeLoadGame() override;
  int RemainderOnAfterLoadGame() override;  // first non-zero code, else 0 and the saved sequence is restored
  // The name of the sequence a saved game was written in: the user data's
  // m_RestoreSequence (a load reads it there); RemainderOnAfterLoadGame
  // switches work slot 0 to it. Without user data the core keeps it.
  void SetSavedSequenceName(const GxString& name);
  void RemainderOnConfigToScreen(GxConfigScreen* screen) override;
  void RemainderOnConfigFromScreen(GxConfigScreen* screen) override;
  void RemainderOnConfigDefault() override;
  bool RemainderWriteGameData(GxContentWriterBase* writer, GxSaveContext* context) override;
  bool RemainderReadGameData(GxContentReaderBase* reader, GxSaveContext* context) override;
  bool RemainderWritePermanent(GxContentWriterBase* writer) override;
  bool RemainderReadPermanent(GxContentReaderBase* reader) override;
  bool RemainderWriteUserConfig(GxContentWriterBase* writer);
  bool RemainderReadUserConfig(GxContentReaderBase* reader);

  // Window coordinates to the 1024 x 768 logical screen.
  void ClientToLogical(int cx, int cy, float& lx, float& ly) const;
  // Handle one window event (the message pump's dispatch).
  void HandleWindowEvent(const GxWindowEvent& event);
  // One main-loop pass (exposed for tests).
  void RunPass();

  static constexpr int kLogicalWidth = 1024;
  static constexpr int kLogicalHeight = 768;
  static constexpr int kMaxInstallPath = 244;

 private:
  bool ChooseSaveFolder(const GxString& cwd);
  void GameInitialize();
  void GameTerminate();
  void AttachDebugTools();
  void ApplyTaskSettings();
  bool CreateMainWindow();
  void RunFrame();

  GxCoreOptions m_Options;
  void* m_hInstance = nullptr;
  GxWindowSystem* m_pWindows = nullptr;
  std::unique_ptr<GxWindowSystem> m_OwnWindows;
  GxCoreDevices* m_pDevices = nullptr;
  GxCoreDevices m_StubDevices;
  bool m_WindowCreated = false;
  bool m_Active = false;
  bool m_Running = false;
  bool m_Quit = false;
  GxFrameTimer m_FrameTimer;
  GxStartupProfile m_StartupProfile;
  // (the two banks of render lists live in the task manager)
  std::unique_ptr<GxTaskManage> m_pTaskManage;
  std::unique_ptr<GxUIManage> m_pUIManage;
  // fonts, colours and text speed of the text widgets, filled from the
  // configuration; RefreshTextSettings fills it again after the player's
  // settings changed
  GxTextSettings m_TextSettings;
  std::unique_ptr<GxSystemConfig> m_pSystemConfig;
  std::unique_ptr<GxUserConfig> m_pUserConfig;
  std::unique_ptr<GxDBTables> m_pTables;
  std::unique_ptr<GxUserData> m_pUserData;
  std::unique_ptr<GxUserDataPerman> m_pUserDataPerman;
  std::unique_ptr<AvgCore> m_pAvgCore;
  std::unique_ptr<GxSharedAssetManage> m_pSharedAsset;
  std::unique_ptr<GxDebugTools> m_pDebugTools;
  // the start-up steps read on the job workers, between steps 11 and g
  std::unique_ptr<GxStartupJob> m_CodeFileJob;
  std::unique_ptr<GxStartupJob> m_TablesJob;
  std::array<GxCoreRemainder*, 3> m_Remainders{};
  GxString m_Title = u"Tessaloom";
  GxString m_SaveFolder;
  GxString m_SavedSequenceName;
  int m_PassCounter = 0;
  int m_ScreenModeNow = 0;  // the display mode the devices were last switched to
  int64_t m_FramesRun = 0;
  int m_ClientWidth = kLogicalWidth;
  int m_ClientHeight = kLogicalHeight;
  GxSingleInstance m_SingleInstance;
  PassHook m_PassHook = nullptr;
  void* m_PassHookUser = nullptr;
};
