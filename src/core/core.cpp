#include "core/core.h"

#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>

#include "avg/avg_core.h"
#include "avg/user_data.h"
#include "avg/save_file.h"
#include "avg/user_data_perman.h"
#include "base/context.h"
#include "content/db_table.h"
#include "content/file.h"
#include "thread/player_files.h"
#include "base/log.h"
#include "core/startup_profile.h"
#include "core/text_settings.h"
#include "debug/debug_tools.h"
#include "motion/image_set.h"
#include "motion/nc_project.h"
#include "platform/clock.h"
#include "script/script_context.h"
#include "screens/screens.h"
#include "task/seq_base.h"
#include "task/seq_system.h"
#include "task/shared_asset.h"
#include "task/task_manage.h"
#include "thread/async_job.h"
#include "ui/ui_manage.h"

namespace {

const char16_t kMsgPathTooLong[] =
    u"インストール先のパスが長すぎます。\nお手数ですがもっと階層の浅いフォルダにインストールしてみてください。\n"
    u"(インストール可能なパス最大長は%d文字です)";
const char16_t kMsgSysconf[] =
    u"システム設定ファイルの読み込みに失敗しました。考えられる原因は以下の通りです。\n"
    u"・ウイルス対策ソフトによって動作がブロックされている。\n・インストールが正しく行われていない。\n"
    u"・実行ファイルの作業ディレクトリが正しく無い。";
const char16_t kMsgRunning[] = u"既に起動中です";

bool EndsWithSlash(const GxString& s) { return !s.empty() && (s.back() == u'/' || s.back() == u'\\'); }

}  // namespace

// A step of the start that needs neither the window nor the graphics device,
// run by a job worker while the main thread starts them. What it logs (and
// any message box) is held back until Finish, which the main thread calls
// where the step stands in the start order: the logs read as if the steps
// had run one after the other.
class GxStartupJob : public GxAsyncJobBase {
 public:
  GxStartupJob(GxStartupProfile& profile, const char* name, std::function<void()> work)
      : m_Profile(profile), m_Name(name), m_Work(std::move(work)) {}

  void Execute(GxThread*, GxAsyncJobManage*) override {
    GxLogCaptureScope capture(m_Log);
    GxStartupTimer timer(m_Profile, m_Name, true);
    m_Work();
  }
  void OnCompleted(GxAsyncJobManage* manager) override {
    GxAsyncJobBase::OnCompleted(manager);
    Settle(true);
  }
  void OnCanceled(GxAsyncJobManage* manager) override {
    GxAsyncJobBase::OnCanceled(manager);
    Settle(false);
  }
  // Runs the work on the calling thread when no worker is there to take it.
  void StartOn(GxAsyncJobManage* jobs) {
    if (!jobs || jobs->GetThreadNum() == 0 || !jobs->Enqueue(this)) Settle(false);
  }
  // Waits until the worker is done with it (at once when none took it).
  void Wait(const char* waitName) {
    std::unique_lock<std::mutex> lock(m_Lock);
    if (m_Settled) return;
    const uint64_t begin = GxTimeUs();
    m_Cv.wait(lock, [this] { return m_Settled; });
    m_Profile.Add(waitName, false, begin, GxTimeUs());
  }
  // Waits, runs the work here when no worker ran it, then writes the
  // held-back log lines: from here on the step is done, as if it had run
  // in this place.
  void Finish(const char* waitName) {
    if (m_Finished) return;
    Wait(waitName);
    m_Finished = true;
    bool ran;
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      ran = m_Ran;
    }
    if (!ran) {
      GxStartupTimer timer(m_Profile, m_Name);
      m_Work();
    }
    m_Log.Replay();
  }

 private:
  void Settle(bool ran) {
    // notified under the lock: the main thread may free the job as soon as
    // it sees m_Settled, so the worker must be done with it by then
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Settled = true;
    m_Ran = ran;
    m_Cv.notify_all();
  }

  GxStartupProfile& m_Profile;
  const char* m_Name;
  std::function<void()> m_Work;
  GxLogCapture m_Log;
  std::mutex m_Lock;
  std::condition_variable m_Cv;
  bool m_Settled = false;
  bool m_Ran = false;
  bool m_Finished = false;  // main thread only
};

GxCore::GxCore() = default;

GxCore::~GxCore() {
  // the message boxes went through this core's window system
  if (m_pWindows) SetMessageBoxHandler(nullptr);
}

GxCore& GxCore::Instance() {
  static GxCore core;
  return core;
}

void GxCore::SetRemainder(int slot, GxCoreRemainder* module) {
  if (slot >= 0 && slot < 3) m_Remainders[static_cast<size_t>(slot)] = module;
}

bool GxCore::Initialize(void* instance) {
  // Until the window system exists, message boxes go through the log layer's
  // handler; make the chosen window system the one that shows them.
  if (!m_pWindows) {
    m_OwnWindows = GxCreateHeadlessWindowSystem();
    m_pWindows = m_OwnWindows.get();
  }
  if (!m_pDevices) m_pDevices = &m_StubDevices;
  GxWindowSystem* windows = m_pWindows;
  SetMessageBoxHandler([windows](const GxString& caption, const GxString& text) {
    windows->ShowMessageBox(caption, text);
  });
  m_FrameTimer.SetFixedStep(m_Options.fixedStep);
  m_StartupProfile.Clear();
  GxStartupTimer whole(m_StartupProfile, "initialize");

  // 1. the working directory
  GxString cwd = GxSlashes(GxCurrentDirectory());
  if (!EndsWithSlash(cwd)) cwd += u'/';
  if (cwd.size() > static_cast<size_t>(kMaxInstallPath)) {
    ShowMessage(m_Title, kMsgPathTooLong, kMaxInstallPath + 1);
    return false;
  }

  // 2. system configuration
  {
    GxStartupTimer t(m_StartupProfile, "system configuration");
    m_pSystemConfig = std::make_unique<GxSystemConfig>();
    if (!m_pSystemConfig->LoadSystemIni()) {
      ShowMessage(m_Title, kMsgSysconf);
      return false;
    }
    // 3. developer switches
    m_pSystemConfig->LoadSettingIni();
  }

  // 4. single instance, keyed by the title
  if (m_Options.singleInstance && !m_SingleInstance.Acquire(m_pSystemConfig->GetAppTitle())) {
    ShowMessage(m_pSystemConfig->GetAppTitle(), kMsgRunning);
    return false;
  }

  // 5. user configuration with defaults; window state
  m_pUserConfig = std::make_unique<GxUserConfig>();
  m_hInstance = instance;
  m_WindowCreated = false;
  m_Active = false;
  m_Title = m_pSystemConfig->GetAppTitle();

  // 6. shared-asset manager
  m_pSharedAsset = std::make_unique<GxSharedAssetManage>();

  // 7. save folder; a folder named on the command line that cannot be made
  // ends the start (the fallback to the game folder is for the default)
  if (!ChooseSaveFolder(cwd) && !m_Options.saveDirOverride.empty()) return false;

  // 8. logs
  ResetErrorCount();
  SetErrorLogPath(m_SaveFolder + u"error.log");
  SetDebugLogPath(m_SaveFolder + u"debug.log");
  SetDeviceLogPath(m_SaveFolder + u"device.log");

  // 9. old logs; display defaults
  DeleteDeviceLog();
  if (m_pSystemConfig->IsCleanErrorLog()) {
    DeleteDebugLog();
    DeleteErrorLog();
  }
  m_ClientWidth = kLogicalWidth;
  m_ClientHeight = kLogicalHeight;
  m_FrameTimer.SetTargetFps(60);
  m_FrameTimer.SetUpdateRate(60);

  // 10. task manager and UI manager
  m_pTaskManage = std::make_unique<GxTaskManage>(this);
  m_pTaskManage->SetSharedAssetManage(m_pSharedAsset.get());
  ApplyTaskSettings();
  m_pUIManage = std::make_unique<GxUIManage>(m_pTaskManage.get());
  m_pUIManage->SetImageSetFolder(m_pSystemConfig->GetFolder(kFolderUIImageSet));

  // 11. user data and permanent data (their files are the save system's)
  m_pUserData = std::make_unique<GxUserData>(m_pSystemConfig->GetChoiceCount(), m_pSystemConfig->GetBacklogCapacity());
  m_pUserDataPerman = std::make_unique<GxUserDataPerman>();
  // what the saved games reach: the scene by name, and the extensions
  {
    GxSaveContext& save = GxGetSaveContext();
    save.m_pTaskManage = m_pTaskManage.get();
    save.m_ChoiceCount = m_pSystemConfig->GetChoiceCount();
    save.m_WriteExtensions = [this](GxContentWriterBase& w) { return RemainderWriteGameData(&w, &GxGetSaveContext()); };
    save.m_ReadExtensions = [this](GxContentReaderBase& r) { return RemainderReadGameData(&r, &GxGetSaveContext()); };
    save.m_WritePermanentExtensions = [this](GxContentWriterBase& w) { return RemainderWritePermanent(&w); };
    save.m_ReadPermanentExtensions = [this](GxContentReaderBase& r) { return RemainderReadPermanent(&r); };
  }
  // temporary files of a write that a crash interrupted
  GxRemoveStaleTemporaries(m_SaveFolder);

  // The code file and the tables need neither the window nor the graphics
  // device: the job workers (started here rather than in step h) read them
  // while the main thread opens those, and the sound engines follow once
  // the window exists. Each is finished where it stands in the order.
  const bool soundBeside = !m_Options.serialStart && m_pDevices->StartsSoundBesideGraphics();
  if (soundBeside) m_pDevices->PrepareSoundStart();
  GxAsyncJobManage* jobs = nullptr;
  if (!m_Options.serialStart) {
    m_pSharedAsset->StartWorkers(2);
    jobs = &m_pSharedAsset->Jobs();
  }
  const bool autoCompile = m_pSystemConfig->IsAutoCompile();
  m_CodeFileJob = std::make_unique<GxStartupJob>(m_StartupProfile, "code file", [this, autoCompile] {
    // b, f. the script engine (program, main worker, default built-ins,
    // function binder), then the code file, compiled first when AutoCompile
    // is set
    GxScriptEngineCreate(this);
    GxScriptEngineLoad(autoCompile);
  });
  m_TablesJob = std::make_unique<GxStartupJob>(m_StartupProfile, "tables", [this] {
    m_pTables = std::make_unique<GxDBTables>();
    m_pTables->LoadAll();
  });
  m_CodeFileJob->StartOn(jobs);
  m_TablesJob->StartOn(jobs);

  // 12. main window
  {
    GxStartupTimer t(m_StartupProfile, "main window");
    if (!CreateMainWindow()) RequestQuit();
  }
  GxStartupJob sound(m_StartupProfile, "sound engines", [this] {
    m_pDevices->StartXAudio2();
    m_pDevices->StartDirectSound(m_pWindows);
  });
  sound.StartOn(soundBeside ? jobs : nullptr);

  // 13. graphics (it shows its own message boxes)
  {
    GxStartupTimer t(m_StartupProfile, "graphics");
    if (!m_pDevices->StartGraphics(m_pWindows)) RequestQuit();
  }

  // 14. default shader
  {
    GxStartupTimer t(m_StartupProfile, "default shader");
    m_pDevices->CreateDefaultShader();
  }

  // 15. input, both sound engines, movies: failures are logged by the
  // devices. The sound engines are done before input starts (both start
  // subsystems of the same platform library); their lines follow input's.
  sound.Wait("wait: sound engines");
  {
    GxStartupTimer t(m_StartupProfile, "input");
    m_pDevices->StartInput(m_pWindows);
  }
  sound.Finish("wait: sound engines");
  {
    GxStartupTimer t(m_StartupProfile, "movie");
    m_pDevices->StartMovie();
  }

  // 16. the game
  GameInitialize();

  // 17.
  m_Running = true;
  return true;
}

bool GxCore::ChooseSaveFolder(const GxString& cwd) {
  if (!m_Options.saveDirOverride.empty()) {
    GxString folder = GxSlashes(m_Options.saveDirOverride);
    if (!GxFolderExists(folder) && !GxCreateFolder(folder)) {
      ShowMessage(m_Title, u"セーブフォルダの作成に失敗しました。\n[%s]", folder);
      m_SaveFolder.clear();
      return false;
    }
    if (!EndsWithSlash(folder)) folder += u'/';
    m_SaveFolder = folder;
    return true;
  }
  const bool documents = m_pSystemConfig->IsSaveToMyDocuments();
  GxString base = documents ? GxSlashes(GxDocumentsFolder()) : cwd;
  GxString folder = base;
  if (!folder.empty() && !EndsWithSlash(folder)) folder += u'/';
  folder += m_pSystemConfig->GetAppSaveDir();
  bool ok = true;
  if (!GxFolderExists(folder)) {
    if (GxCreateFolder(folder)) {
      ShowMessage(m_Title,
                  documents ? u"ドキュメントにセーブフォルダ[%s]を作成しました。"
                            : u"インストールフォルダにセーブフォルダ[%s]を作成しました。",
                  folder);
    } else {
      ShowMessage(m_Title, u"セーブフォルダの作成に失敗しました。");
      folder.clear();
      ok = false;
    }
  }
  if (!folder.empty() && !EndsWithSlash(folder)) folder += u'/';
  m_SaveFolder = folder;
  return ok;
}

bool GxCore::CreateMainWindow() {
  GxWindowDesc desc;
  desc.title = m_Title;
  desc.clientWidth = kLogicalWidth;
  desc.clientHeight = kLogicalHeight;
  desc.popup = false;
  if (!m_pWindows->CreateMainWindow(desc)) return false;
  m_pWindows->GetClientSize(m_ClientWidth, m_ClientHeight);
  if (m_ClientWidth <= 0 || m_ClientHeight <= 0) {
    m_ClientWidth = kLogicalWidth;
    m_ClientHeight = kLogicalHeight;
  }
  m_WindowCreated = true;
  return true;
}

void GxCore::GameInitialize() {
  // a. slight errors; the debug console listens to the log
  if (m_pSystemConfig->IsSkipSlightError()) SetSuppressSlightErrors(true);
  AttachDebugTools();


  // c. cursor, global render targets and the thumbnail capture buffer
  m_pWindows->SetArrowCursor();
  {
    GxStartupTimer t(m_StartupProfile, "render targets");
    m_pDevices->CreateGlobalRenderTargets(kLogicalWidth, kLogicalHeight);
  }

  // d. engine context
  GxContext().m_pCore = this;
  GxContext().m_BgmRestraint = 100;

  // e. fonts
  m_pDevices->ReleaseFonts();
  GxFontSetup fonts;
  for (int i = 0; i < GxSystemConfig::kFontCount; ++i) fonts.sizes[static_cast<size_t>(i)] = m_pSystemConfig->GetFontSize(i);
  fonts.messageFont = m_pSystemConfig->GetMeswinTextBuiltinFontName();
  {
    GxStartupTimer t(m_StartupProfile, "fonts");
    m_pDevices->CreateFonts(fonts);
  }

  // b, f. the script engine and the code file (read on a job worker since
  // step 11)
  m_CodeFileJob->Finish("wait: code file");

  // g. the table files (read beside it); then the key bindings and the
  // system-voice switches
  m_TablesJob->Finish("wait: tables");
  m_CodeFileJob.reset();
  m_TablesJob.reset();
  // their queue entries are settled too before any frame asks whether the
  // workers are busy (the loading icon)
  m_pSharedAsset->Jobs().WaitIdle();
  m_pTaskManage->SetTables(m_pTables.get());
  m_pUIManage->SetTables(&m_pTables->uiModule, &m_pTables->uiLayout);
  m_pUIManage->SetNavActionsFromKeyMap(m_pTables->keyMap);
  m_pUserConfig->BuildKeyBindings(m_pTables->keyMap);
  m_pUserConfig->ResetSystemVoiceSwitches(m_pTables->voiceVolume);

  // h. background job workers; shared scopes 0 to 2, scope 2 for the system screens
  if (m_pSharedAsset->Jobs().GetThreadNum() == 0) m_pSharedAsset->StartWorkers(2);
  for (int i = 0; i < 3; ++i) m_pSharedAsset->CreateScope(i);
  for (const char16_t* name : {u"SeqBoot", u"SeqTitle", u"SeqOpening", u"SeqConfig", u"SeqSave", u"SeqLoad",
                               u"SeqCGMode", u"SeqCGModeView", u"SeqRPMode", u"SeqBGMMode", u"SeqDebug"})
    m_pSharedAsset->RegisterSequenceName(2, name);

  // i. extension modules: the adventure layer in slot 1 (unless a module was
  // put there from outside, as tests do)
  if (!m_Remainders[1]) {
    m_pAvgCore = std::make_unique<AvgCore>();
    m_Remainders[1] = m_pAvgCore.get();
  }
  {
    GxStartupTimer t(m_StartupProfile, "modules");
    RemainderInitialize();

    // j. the common UI image sets (those the game has), then the modules
    // learn the system is ready
    for (const char16_t* set : {u"ui_common.gis", u"ui_avgmain.gis", u"ui_iconpool.gis"}) {
      const GxString path = m_pUIManage->GetImageSetFolder() + set;
      if (FileExists(path)) GxNcImageSetPool::Instance().Add(path);
    }
    RemainderOnSystemReady();
    RemainderBindBuiltins(GxScript().m_pFunctionBinder);
  }

  // k. the permanent data, then the player's settings
  {
    GxStartupTimer t(m_StartupProfile, "permanent data and settings");
    m_pUserDataPerman->LoadPermanent(m_SaveFolder + u"permanent.dat");
    m_pUserConfig->Load(this);
  }
  m_pUserConfig->ApplyKeyBindings();
  RefreshTextSettings();

  // l. sound engine
  const int mode = m_pUserConfig->m_SoundEngineMode;
  const bool xaudio2 = mode != 1;  // 0 (automatic) and 2 choose the queued-buffer engine
  m_pSystemConfig->SetSoundEngineXAudio2(xaudio2);
  m_pDevices->SetUserConfig(m_pUserConfig.get());
  LogDevice(xaudio2 ? u"サウンドエンジンにXAudio2が選択されました\n" : u"サウンドエンジンにDirectSoundが選択されました\n");
  m_pDevices->SelectSoundEngine(xaudio2);

  // m. full screen
  if (m_pUserConfig->m_ScreenMode == 1) {
    if (m_pDevices->ChangeScreenMode(2)) m_ScreenModeNow = 2;
    else m_pUserConfig->m_ScreenMode = 0;
  }

  // n. the task tree: the root, the system sequence (found again by its
  // name), then the screens and the modules' sequences
  GxStartupTimer tree(m_StartupProfile, "task tree");
  GxTaskManage* tm = m_pTaskManage.get();
  auto* root = new GxTaskFolder(tm, nullptr);
  // the screens' system sounds and dialog parts, before the system sequence
  GxScreensPrepare(tm, this);
  new SeqSystem(tm, root);
  auto* system = dynamic_cast<SeqSystem*>(tm->FindTask(u"SeqSystem"));
  tm->SetSystemSequence(system);
  if (system) {
    // the quit dialog's "yes" posts a new close request, which the open dialog lets through
    system->SetCloseRequester([this] {
      GxWindowEvent e;
      e.type = GxWindowEventType::Close;
      m_pWindows->PostEvent(e);
    });
    // the overlay and the debug keys
    system->SetDebugOverlay(m_pDebugTools.get());
  }
  // the modules' sequences, then the screens SeqBoot ... SeqDebug (a
  // module's sequence of a screen's name stands in for that screen)
  RemainderCreateSequences(root);
  GxCreateScreens(root, this);
  // o. work slot 0 goes to "SeqBoot"
  if (GxTaskBase* boot = m_pTaskManage->FindTask(u"SeqBoot")) m_pTaskManage->ChangeSequence(boot, 0, 0, 0);
  else LogError(u"遷移先のシーケンスが見つかりません(%s)\n", u"SeqBoot");

  // p. random generators
  uint32_t seed = m_Options.hasSeed ? m_Options.seed
                                    : GxTimeMs() + static_cast<uint32_t>(std::time(nullptr));
  std::srand(seed);
  GxScriptSeedRandom(seed);

  // q. from now on small files stay in memory
  EnableFileCache(true);
}

void GxCore::AttachDebugTools() {
  m_pDebugTools = std::make_unique<GxDebugTools>();
  m_pDebugTools->AttachConsole();
  GxDebugSettings settings;
  settings.m_DebugMode = m_pSystemConfig->IsDebugMode();
  settings.m_SaveFolder = m_SaveFolder;
  settings.m_ScriptsFolder = GxSlashes(GxCurrentDirectory()) + u"/" + m_pSystemConfig->GetFolder(kFolderScripts);
  settings.m_TextEditorCommand = m_pSystemConfig->GetTextEditorCommand();
  m_pDebugTools->SetSettings(settings);
  GxDebugHooks hooks;
  hooks.setTargetFps = [this](int fps) { m_FrameTimer.SetTargetFps(fps); };
  hooks.isWindowedMode = [this] { return m_pDevices->IsWindowedMode(); };
  hooks.changeScreenMode = [this](int mode) { return ChangeScreenMode(mode); };
  hooks.setUserScreenMode = [this](int mode) {
    if (m_pUserConfig) m_pUserConfig->m_ScreenMode = mode;
  };
  m_pDebugTools->SetHooks(std::move(hooks));
  m_pDebugTools->SetTaskManage(m_pTaskManage.get());
}

void GxCore::ApplyTaskSettings() {
  GxTaskSettings& t = m_pTaskManage->Settings();
  t.m_ScreenWidth = kLogicalWidth;
  t.m_ScreenHeight = kLogicalHeight;
  t.m_ScreenClearColor = m_pSystemConfig->GetScreenClearColor();
  t.m_TransitionTime = m_pSystemConfig->GetDefaultDuration(2);
  t.m_ErrorPicture = m_pSystemConfig->GetFileCGError();
  for (size_t i = 0; i < t.m_SystemSounds.size(); ++i) t.m_SystemSounds[i] = m_pSystemConfig->GetSystemSound(static_cast<int>(i));
  t.m_DebugConsole = m_pSystemConfig->IsDebugConsole();
  t.m_SkipSlightError = m_pSystemConfig->IsSkipSlightError();
}

void GxCore::RefreshTextSettings() {
  if (!m_pSystemConfig || !m_pUserConfig) return;
  GxFillTextSettings(m_TextSettings, *m_pSystemConfig, *m_pUserConfig);
  if (m_pUIManage) m_pUIManage->SetTextSettings(&m_TextSettings);
}

bool GxCore::ChangeScreenMode(int mode) {
  if (!m_pDevices->ChangeScreenMode(mode)) return false;
  const int old = m_ScreenModeNow;
  m_ScreenModeNow = mode;
  if (m_pTaskManage && old != mode) m_pTaskManage->OnScreenModeChange(old, mode);
  return true;
}

bool GxCore::SaveUserConfig() { return m_pUserConfig && m_pUserConfig->Save(this); }

bool GxCore::SavePermanent() {
  return m_pUserDataPerman && m_pUserDataPerman->SavePermanent(m_SaveFolder + u"permanent.dat", true);
}

void GxCore::RequestQuit() {
  GxWindowEvent e;
  e.type = GxWindowEventType::Destroy;
  m_pWindows->PostEvent(e);
}

void GxCore::ClientToLogical(int cx, int cy, float& lx, float& ly) const {
  // client coordinates arrive as signed 16-bit values
  cx = static_cast<int16_t>(cx);
  cy = static_cast<int16_t>(cy);
  if (m_pDevices && m_pDevices->MapToLogical(cx, cy, lx, ly)) return;
  int w = m_ClientWidth > 0 ? m_ClientWidth : kLogicalWidth;
  int h = m_ClientHeight > 0 ? m_ClientHeight : kLogicalHeight;
  lx = static_cast<float>(cx) * static_cast<float>(kLogicalWidth) / static_cast<float>(w);
  ly = static_cast<float>(cy) * static_cast<float>(kLogicalHeight) / static_cast<float>(h);
}

void GxCore::GetCursorPosition(int& x, int& y) const {
  int cx = 0, cy = 0;
  if (m_pWindows) m_pWindows->GetCursorPos(cx, cy);
  float lx, ly;
  ClientToLogical(cx, cy, lx, ly);
  x = static_cast<int>(lx);
  y = static_cast<int>(ly);
}

void GxCore::HandleWindowEvent(const GxWindowEvent& e) {
  GxTaskManage* tm = m_pTaskManage.get();
  float lx = 0, ly = 0;
  switch (e.type) {
    case GxWindowEventType::Quit:
      m_Quit = true;
      break;
    case GxWindowEventType::Destroy: {
      GxWindowEvent q;
      q.type = GxWindowEventType::Quit;
      m_pWindows->PostEvent(q);
      break;
    }
    case GxWindowEventType::Activate:
    case GxWindowEventType::Deactivate: {
      bool active = e.type == GxWindowEventType::Activate;
      m_pDevices->InputActivate(active);
      m_Active = active;
      if (tm) active ? tm->OnActivate() : tm->OnDeactivate();
      break;
    }
    case GxWindowEventType::Paint:
      // nothing is drawn outside the frame; the next one is drawn whole
      if (tm) tm->RequestRedraw();
      break;
    case GxWindowEventType::Close:
      if (!tm || tm->OnClose() == 0) RequestQuit();
      break;
    case GxWindowEventType::SetCursor:
      m_pWindows->SetArrowCursor();
      break;
    case GxWindowEventType::Moved:
      m_FrameTimer.Reset();
      break;
    case GxWindowEventType::Resized:
      if (e.clientWidth > 0 && e.clientHeight > 0) {
        m_ClientWidth = e.clientWidth;
        m_ClientHeight = e.clientHeight;
        m_pDevices->ClientResized(e.clientWidth, e.clientHeight);
        if (tm) tm->RequestRedraw();
      }
      break;
    case GxWindowEventType::KeyDown:
      if (tm) tm->OnKeyDown(e.virtualKey, e.keyData);
      break;
    case GxWindowEventType::KeyUp:
      if (tm) tm->OnKeyUp(e.virtualKey, e.keyData);
      break;
    case GxWindowEventType::SysCommand:
      break;  // the screen saver and monitor power-off are swallowed; others need nothing
    case GxWindowEventType::MouseMove:
      ClientToLogical(e.x, e.y, lx, ly);
      if (tm) tm->OnMouseMove(lx, ly, e.keyState);
      break;
    case GxWindowEventType::ButtonDown:
      m_pWindows->SetCapture();
      ClientToLogical(e.x, e.y, lx, ly);
      if (!tm) break;
      if (e.button == 0) tm->OnLButtonDown(lx, ly, e.keyState, 0);
      else if (e.button == 1) tm->OnRButtonDown(lx, ly, e.keyState, 0);
      else tm->OnMButtonDown(lx, ly, e.keyState, 0);
      break;
    case GxWindowEventType::ButtonUp:
      if (!m_pWindows->HasCapture()) break;
      ClientToLogical(e.x, e.y, lx, ly);
      if (tm) {
        if (e.button == 0) tm->OnLButtonUp(lx, ly, e.keyState);
        else if (e.button == 1) tm->OnRButtonUp(lx, ly, e.keyState);
        else tm->OnMButtonUp(lx, ly, e.keyState);
      }
      m_pWindows->ReleaseCapture();
      break;
    case GxWindowEventType::DoubleClick:
      ClientToLogical(e.x, e.y, lx, ly);
      if (!tm) break;
      if (e.button == 0) tm->OnLButtonDown(lx, ly, e.keyState, 1);
      else if (e.button == 1) tm->OnRButtonDown(lx, ly, e.keyState, 1);
      else tm->OnMButtonDown(lx, ly, e.keyState, 1);
      break;
    case GxWindowEventType::Wheel: {
      int x = 0, y = 0;
      GetCursorPosition(x, y);
      if (tm) tm->OnMouseWheel(static_cast<float>(x), static_cast<float>(y), static_cast<int16_t>(e.wheelDelta), e.keyState);
      break;
    }
  }
}

void GxCore::RunPass() {
  if (m_PassHook) m_PassHook(*this, m_FramesRun, m_PassHookUser);
  // 1. sequence switches
  m_pTaskManage->ApplySequenceChanges();
  m_pTaskManage->ReleaseEndedSlots();
  // 2. the message pump; nothing is fetched after the quit message
  GxWindowEvent e;
  while (!m_Quit && m_pWindows->PeekEvent(e)) HandleWindowEvent(e);
  // 3. audio every fourth pass
  if (m_PassCounter % 4 == 0) m_pDevices->ServiceAudio();
  ++m_PassCounter;
  // 4. movies
  m_pDevices->ServiceMovie(m_FrameTimer.GetDelta());
  // 5.
  RunFrame();
}

bool GxCore::Run() {
  while (!m_Quit) {
    RunPass();
    if (m_Options.maxFrames >= 0 && m_FramesRun >= m_Options.maxFrames) m_Quit = true;
  }
  return false;
}

void GxCore::RunFrame() {
  const int64_t delta = m_FrameTimer.Tick();
  ++m_FramesRun;
  if (m_pSystemConfig && m_pSystemConfig->IsDebugMode() && m_pDevices->IsWindowedMode() &&
      m_FrameTimer.WindowJustFinished()) {
    m_pWindows->SetTitle(GxFormat(u"%s FPS %2.2f/%d", m_Title, m_FrameTimer.GetMeasuredFps(), m_FrameTimer.GetTargetFps()));
  }
  const int steps = m_FrameTimer.GetSteps();
  const int maxSteps = std::max(steps, m_FrameTimer.GetMaxSteps());
  for (int i = 0; i < maxSteps; ++i) {
    const int64_t d = i == 0 ? delta : 0;
    // the render lists of the bank are refilled by the post-update pass
    m_pTaskManage->ClearRenderLists(m_pTaskManage->GetRenderBank());
    m_pTaskManage->MaintenancePass();
    m_pTaskManage->ClearStopStepping();
    m_pSharedAsset->ServiceScopes();
    m_pDevices->PollInput();
    m_pDevices->DispatchKeyActions(*m_pTaskManage, i, d);
    m_pTaskManage->UpdateTasks(i, d);
    m_pTaskManage->PostUpdateTasks(i, d);
    if (m_pTaskManage->IsSwitchPendingOrEndRequested()) break;
    // past the timer's steps, only a task that asked for more keeps going
    // (skip mode passes several pages in a frame that is drawn once)
    if (m_pTaskManage->IsMoreStepsWanted()) continue;
    if (m_pTaskManage->IsStopStepping() || i + 1 >= steps) break;
  }
  // a frame in which nothing on screen changed is neither drawn nor presented
  if (m_Options.draw && (m_pTaskManage->NeedsDraw() || m_pDevices->NeedsRedraw())) {
    m_pDevices->BeginDraw();
    m_pTaskManage->DrawRenderLists();
    m_pDevices->Present();
  } else {
    m_pDevices->PresentUnchanged();
  }
}

void GxCore::GameTerminate() {
  RemainderOnBeforeTerminate();
  if (m_pDebugTools) m_pDebugTools->DetachConsole();
  if (m_pSharedAsset) m_pSharedAsset->ReleaseAll();
  m_pDevices->ReleaseFonts();
  GxScriptEngineRelease();
  m_pDevices->ReleaseGlobalRenderTargets();
  GxContext().m_BgmRestraint = 100;
  RemainderTerminate();
  if (m_pAvgCore && m_Remainders[1] == m_pAvgCore.get()) m_Remainders[1] = nullptr;
  m_pAvgCore.reset();
}

void GxCore::Exit() {
  // 1.
  m_Running = false;
  // 2. shared assets
  if (m_pSharedAsset) m_pSharedAsset->ReleaseAll();
  // 3. both work slots
  if (m_pTaskManage) m_pTaskManage->EndAllSequences();
  // 4. the player's settings and the permanent data, on disk before going on
  if (m_pUserConfig) m_pUserConfig->Save(this);
  if (m_pUserDataPerman) m_pUserDataPerman->SavePermanent(m_SaveFolder + u"permanent.dat", true);
  GxPlayerFileWriter::Instance().Flush();
  // 5. UI manager; black back buffer
  m_pUIManage.reset();
  m_pDevices->ClearBackBuffer();
  // 6. task manager and the task tree
  if (m_pDebugTools) m_pDebugTools->SetTaskManage(nullptr);
  GxGetSaveContext().m_pTaskManage = nullptr;
  m_pTaskManage.reset();
  // 7. the game
  GameTerminate();
  // 8. configuration and data objects
  m_pDevices->SetUserConfig(nullptr);
  m_pSystemConfig.reset();
  m_pUserConfig.reset();
  if (m_pTaskManage) m_pTaskManage->SetTables(nullptr);
  m_pTables.reset();
  m_pUserData.reset();
  m_pUserDataPerman.reset();
  // 9. motion projects and image sets (before the device goes: they hold
  // textures); what a screen forgot to give back is reported first
  GxNcProjectFactory::Instance().ReportUnreleased();
  GxNcProjectFactory::Instance().ReleaseAll();
  GxNcImageSetPool::Instance().Clear();
  GxNcCrammedImageSetFactory::Instance().ReportUnreleased();
  GxNcCrammedImageSetFactory::Instance().ReleaseAll();
  // 10. shared-asset manager
  m_pSharedAsset.reset();
  // 11. devices
  m_pDevices->StopDirectSound();
  m_pDevices->StopXAudio2();
  m_pDevices->StopMovie();
  m_pDevices->StopInput();
  m_pDevices->ReleaseShaders();
  m_pDevices->StopGraphics();
  GxContext().m_pCore = nullptr;
  m_SingleInstance.Release();
  SetMessageBoxHandler(nullptr);
}

#define TESS_FOR_EACH_REMAINDER(call) \
  for (GxCoreRemainder* m : m_Remainders) \
    if (m) m->call;

void GxCore::RemainderInitialize() { TESS_FOR_EACH_REMAINDER(Initialize(this)) }
void GxCore::RemainderTerminate() { TESS_FOR_EACH_REMAINDER(Terminate()) }
void GxCore::RemainderOnSystemReady() { TESS_FOR_EACH_REMAINDER(OnSystemReady()) }
void GxCore::RemainderOnBeforeTerminate() { TESS_FOR_EACH_REMAINDER(OnBeforeTerminate()) }
void GxCore::RemainderBindBuiltins(GxQorFunctionBinder* b) { TESS_FOR_EACH_REMAINDER(BindBuiltins(b)) }
void GxCore::RemainderCreateSequences(GxTaskFolder* root) { TESS_FOR_EACH_REMAINDER(CreateSequences(root)) }
void GxCore::RemainderOnNewGame() { TESS_FOR_EACH_REMAINDER(OnNewGame()) }
void GxCore::RemainderOnBeforeLoadGame() { TESS_FOR_EACH_REMAINDER(OnBeforeLoadGame()) }
void GxCore::RemainderOnConfigToScreen(GxConfigScreen* s) { TESS_FOR_EACH_REMAINDER(OnConfigToScreen(s)) }
void GxCore::RemainderOnConfigFromScreen(GxConfigScreen* s) { TESS_FOR_EACH_REMAINDER(OnConfigFromScreen(s)) }
void GxCore::RemainderOnConfigDefault() { TESS_FOR_EACH_REMAINDER(OnConfigDefault()) }
#undef TESS_FOR_EACH_REMAINDER

#define TESS_ALL_REMAINDERS(call)           \
  bool ok = true;                           \
  for (GxCoreRemainder* m : m_Remainders)   \
    if (m && !m->call) ok = false;          \
  return ok;

bool GxCore::RemainderWriteGameData(GxContentWriterBase* w, GxSaveContext* c) { TESS_ALL_REMAINDERS(WriteGameData(w, c)) }
bool GxCore::RemainderReadGameData(GxContentReaderBase* r, GxSaveContext* c) { TESS_ALL_REMAINDERS(ReadGameData(r, c)) }
bool GxCore::RemainderWritePermanent(GxContentWriterBase* w) { TESS_ALL_REMAINDERS(WritePermanent(w)) }
bool GxCore::RemainderReadPermanent(GxContentReaderBase* r) { TESS_ALL_REMAINDERS(ReadPermanent(r)) }
bool GxCore::RemainderWriteUserConfig(GxContentWriterBase* w) { TESS_ALL_REMAINDERS(WriteUserConfig(w)) }
bool GxCore::RemainderReadUserConfig(GxContentReaderBase* r) { TESS_ALL_REMAINDERS(ReadUserConfig(r)) }
#undef TESS_ALL_REMAINDERS

void GxCore::SetSavedSequenceName(const GxString& name) {
  if (m_pUserData) m_pUserData->m_RestoreSequence = name;
  else m_SavedSequenceName = name;
}

int GxCore::RemainderOnAfterLoadGame() {
  for (GxCoreRemainder* m : m_Remainders) {
    if (!m) continue;
    int code = m->OnAfterLoadGame();
    if (code != 0) return code;
  }
  // back to the sequence the game was saved in, with switch parameters 0
  // and 2; an empty or unknown name is logged and nothing switches
  const GxString& name = m_pUserData ? m_pUserData->m_RestoreSequence : m_SavedSequenceName;
  if (m_pTaskManage) m_pTaskManage->ChangeSequenceByName(name, 0, 2);
  return 0;
}
