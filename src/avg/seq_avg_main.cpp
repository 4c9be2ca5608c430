// The playing screen: its tree, the update that steps the script, the
// permission queries, the player's input and the resets. The message flow,
// choices, holds and the background transition are in seq_avg_main_flow.cpp.
#include "avg/seq_avg_main.h"

#include <algorithm>

#include "avg/avg_scene_parts.h"
#include "avg/avg_sound.h"
#include "avg/avg_ui_defaults.h"
#include "avg/user_data.h"
#include "avg/user_data_perman.h"
#include "base/core_remainder.h"
#include "base/log.h"
#include "config/config.h"
#include "content/db_table.h"
#include "input/input.h"
#include "movie/movie.h"
#include "script/qor.h"
#include "script/script_context.h"
#include "task/seq_system.h"
#include "task/task_layer.h"
#include "task/task_manage.h"
#include "ui/ui_layout.h"
#include "ui/ui_manage.h"
#include "ui/ui_text_widgets.h"

namespace {

// Virtual-key codes that OnKeyDown compares its vk against.
constexpr uint32_t kVkReturn = 0x0D, kVkSpace = 0x20, kVkRight = 0x27, kVkDown = 0x28, kVkF9 = 0x78;

// The widgets of the message window that the replay flag swaps.
constexpr const char16_t* kSaveButtons[] = {u"btn_save", u"btn_load", u"btn_qsave", u"btn_qload"};

// A function-local static, so one writer is shared by every SeqAvgMain for the life of the
// process. It stays empty until SetQuickSaveWriter is called, and QuickSave checks for that.
SeqAvgMain::GameWriter& QuickSaveWriter() {
  static SeqAvgMain::GameWriter writer;
  return writer;
}

GxTaskLayer* NewLayer(GxTaskManage* tm, GxTaskBase* parent, GxStringView name, float order, int32_t blend) {
  auto* l = new GxTaskLayer(tm, parent, name);
  l->SetOrderZ(order);
  l->SetBlendMode(blend);
  return l;
}

GxUIManage& UI() { return GxUIManage::Get(); }

}  // namespace

// The whole tree is built in the constructor, so every layer and window exists before the first
// OnSequenceEnter.
SeqAvgMain::SeqAvgMain(GxTaskManage* manager, GxTaskBase* parent, GxCoreServices* core)
    : GxSeqTransitBase(manager, parent, kName), m_pCore(core) {
  SetAcceptUIEvent(true);
  SetInstantUIEvent(false);
  UI().SetModeToggleRoot(kName);
  BuildTree();
}

SeqAvgMain::~SeqAvgMain() = default;

SeqAvgMain* SeqAvgMain::Find(GxTaskManage* manager) {
  return manager ? dynamic_cast<SeqAvgMain*>(manager->FindTask(kName)) : nullptr;
}

void SeqAvgMain::SetQuickSaveWriter(GameWriter writer) { QuickSaveWriter() = std::move(writer); }

// These dereference the core's objects without a null check: the core must supply all five before
// any of them is called.
GxUserData& SeqAvgMain::UserData() const { return *m_pCore->GetUserData(); }
GxUserDataPerman& SeqAvgMain::Perman() const { return *m_pCore->GetUserDataPerman(); }
const GxSystemConfig& SeqAvgMain::SystemConfig() const { return *m_pCore->GetSystemConfig(); }
const GxUserConfig& SeqAvgMain::UserConfig() const { return *m_pCore->GetUserConfig(); }
const GxDBTables& SeqAvgMain::Tables() const { return *m_pCore->GetTables(); }

// --- the tree ---------------------------------------------------------------------------------------

void SeqAvgMain::BuildTree() {
  GxTaskManage* tm = GetManager();
  m_pRoot = new GxTaskFolder(tm, this, u"$ROOT:SeqAvgMain");
  m_pVisual = new GxTaskLayer(tm, m_pRoot, u"$VISUAL:SeqAvgMain");
  // The background sits at -100 and its BGW child at -10, with the BGW child hidden. The movie
  // layer is at -20. The flash and fade layers sit at 10000 and 10001 and start at alpha 0.
  // ResetVisual restores exactly these values.
  m_pBGLayer = NewLayer(tm, m_pVisual, u"$BGLAYER:SeqAvgMain", -100, 2);
  m_pBGWLayer = NewLayer(tm, m_pBGLayer, u"$BGWLAYER:SeqAvgMain", -10, 2);
  m_pBGWLayer->Hide();
  m_pMovieLayer = NewLayer(tm, m_pVisual, u"$MOVIELAYER:SeqAvgMain", -20, 2);
  m_pMovieLayer->SetMovieAutoDisappearTime(SystemConfig().GetDefaultDuration(0));
  m_pFlashLayer = NewLayer(tm, m_pVisual, u"$GLOBALFLASH:SeqAvgMain", 10000, 3);
  m_pFlashLayer->SetContentColor(0xFFFFFFFFu, 0);
  m_pFlashLayer->SetAlpha(0);
  m_pFadeLayer = NewLayer(tm, m_pVisual, u"$GLOBALFADE:SeqAvgMain", 10001, 2);
  m_pFadeLayer->SetContentColor(0xFF000000u, 0);
  m_pFadeLayer->SetAlpha(0);

  // one layer per character row, found by the character's name
  m_pStand = new GxTaskFolder(tm, m_pVisual, u"$STAND:SeqAvgMain");
  const DBAvgChar& chars = Tables().avgChar;
  // IDs run from 0 to the highest ID. Rows that are missing, unnamed or named "*" are skipped. A
  // repeated name is logged and skipped, so each name finds one layer. Each layer gets one hidden
  // sub-layer, which CaptureThumbnail and the F9 debug key show.
  for (int id = 0; id <= chars.GetHighestID(); ++id) {
    const DBAvgCharRow* row = chars.GetRow(id);
    if (!row || row->m_CharName.empty() || row->m_CharName == u"*") continue;
    if (m_pStand->FindLocalTask(row->m_CharName, 0)) {
      LogError(u"立ち絵レイヤー名 [%s] は既に使用されているため作成できません\n", row->m_CharName);
      continue;
    }
    auto* layer = new GxTaskLayer(tm, m_pStand, {}, row->m_CharName, 0);
    layer->SetOrderZ(5000);
    layer->SetBlendMode(2);
    layer->SetSubLayerCount(1);
    layer->HideSubLayer(0);
    m_Characters.push_back(layer);
  }

  m_pUI = new GxTaskFolder(tm, m_pRoot, u"$UI:SeqAvgMain");
  BuildWindows();
  m_pSelect = new GxTaskFolder(tm, m_pUI, u"$SELECT:SeqAvgMain");
  BuildSelectButtons();

  // Order 20000 puts the transition layer above the flash and fade layers. It stays hidden until a
  // transition runs.
  m_pBgTransit = new AvgBackgroundTransitLayer(tm, m_pRoot, u"$BGTRANSIT:SeqAvgMain");
  m_pBgTransit->SetOrderZ(20000);
  m_pBgTransit->Hide();
  m_pProxy = new AvgTaskProxyMain(tm, m_pRoot, u"$PROXY:SeqAvgMain");
}

void SeqAvgMain::BuildWindows() {
  GxTaskManage* tm = GetManager();
  const GxUILayoutBuilder builder = GxUILayoutBuilder::FromUIManage();
  // A window from its layout row; a game without one gets the engine's
  // built-in window, so that its text still shows (and holds the script).
  auto make = [&](const char16_t* taskName) -> GxTaskUIBase* {
    GxTaskUIBase* w = nullptr;
    if (const DBUILayoutRow* row = builder.FindLayoutRow(taskName, kName))
      w = builder.CreateWidgetFromLayout(m_pUI, *row, taskName, row->m_TaskIndex == -1 ? 0 : row->m_TaskIndex);
    if (w && w->GetName() != taskName) w->SetName(taskName);
    return w;
  };
  GxTaskUIBase* meswin = make(u"$MESWIN:SeqAvgMain");
  m_pMessageWindow = dynamic_cast<GxTaskUIMessageWindowFx*>(meswin);
  // A layout widget of the wrong class is logged and killed, then replaced by the built-in window,
  // just like a missing one.
  if (meswin && !m_pMessageWindow) {
    LogError(u"UIモジュールデータ[%s]が見つかりません:%s\n", u"$MESWIN:SeqAvgMain", kName);
    meswin->Kill();
  }
  if (!m_pMessageWindow) m_pMessageWindow = AvgMakeDefaultMessageWindow(tm, m_pUI, u"$MESWIN:SeqAvgMain");
  // The window's children are built from the layout for whichever window ended up in place,
  // built-in or not.
  builder.BuildUIFromLayout(m_pMessageWindow, u"$MESWIN:SeqAvgMain");

  GxTaskUIBase* namewin = make(u"$NAMEWIN:SeqAvgMain");
  m_pNameWindow = dynamic_cast<GxTaskUITextPanelFx*>(namewin);
  if (namewin && !m_pNameWindow) {
    LogError(u"UIモジュールデータ[%s]が見つかりません:%s\n", u"$NAMEWIN:SeqAvgMain", kName);
    namewin->Kill();
  }
  if (!m_pNameWindow) m_pNameWindow = AvgMakeDefaultNameWindow(tm, m_pUI, u"$NAMEWIN:SeqAvgMain");
  builder.BuildUIFromLayout(m_pNameWindow, u"$NAMEWIN:SeqAvgMain");
  m_pNameWindow->Hide();
  m_pNameImage = new AvgNameImageLayer(tm, m_pNameWindow, u"$NAMEIMAGE:SeqAvgMain");
  m_pNameImage->Hide();
  // This runs after both windows exist, because it places the name picture one order above the
  // name window.
  ApplyWindowSettings();
}

void SeqAvgMain::BuildSelectButtons() {
  const GxUILayoutBuilder builder = GxUILayoutBuilder::FromUIManage();
  // A missing module is logged once, and every button then comes from the built-in maker.
  const DBUIModuleRow* module = builder.FindModule(u"btn_select0");
  if (!module) LogError(u"UIモジュールデータ[%s]が見つかりません:%s\n", u"btn_select0", kName);
  const int n = SystemConfig().GetChoiceCount();
  // Buttons are numbered 1 .. n under the local name "btn_select", and m_SelectButtons[k-1] holds
  // button k. GetSelectButton relies on that.
  for (int k = 1; k <= n; ++k) {
    GxTaskUIBase* b = module ? builder.CreateWidgetFromModule(m_pSelect, *module, u"btn_select", k)
                             : AvgMakeDefaultSelectButton(GetManager(), m_pSelect, k);
    // A module that fails to create a widget also falls back to the built-in button, so each slot
    // holds a button.
    if (!b) b = AvgMakeDefaultSelectButton(GetManager(), m_pSelect, k);
    b->SetOrderZ(16000);
    b->Hide();
    m_SelectButtons.push_back(b);
  }
}

void SeqAvgMain::ApplyWindowSettings() {
  // The user's opacity applies to both windows. The letter margin, from the system config, applies
  // only to the message window.
  const int32_t opacity = UserConfig().m_TextWindowOpacity;
  if (m_pMessageWindow) {
    m_pMessageWindow->SetImageAlpha(opacity);
    m_pMessageWindow->SetLetterMargin(SystemConfig().GetMeswinLetterMarginWidth());
  }
  if (m_pNameWindow) m_pNameWindow->SetImageAlpha(opacity);
  if (m_pNameImage && m_pNameWindow) m_pNameImage->SetOrderZ(m_pNameWindow->GetOrderZ() + 1);
}

GxTaskLayer* SeqAvgMain::GetBgTransitLayer() const { return m_pBgTransit; }

GxTaskLayer* SeqAvgMain::GetCharacterLayer(const GxString& name) const {
  if (name.empty() || !m_pStand) return nullptr;
  return dynamic_cast<GxTaskLayer*>(m_pStand->FindLocalTask(name, 0));
}

GxTaskUIBase* SeqAvgMain::GetSelectButton(int32_t k) const {
  // For example, with 10 buttons, 0 and 11 both give null.
  if (k < 1 || static_cast<size_t>(k) > m_SelectButtons.size()) return nullptr;
  return m_SelectButtons[static_cast<size_t>(k - 1)];
}

GxTaskUIBase* SeqAvgMain::FindWindowWidget(const char16_t* name) const {
  return m_pMessageWindow ? GxFindWidget(m_pMessageWindow, name) : nullptr;
}

// --- entering and leaving ------------------------------------------------------------------------

void SeqAvgMain::OnSequenceEnter(int slot) {
  GxSeqTransitBase::OnSequenceEnter(slot);
  // Any transition left from before is dropped. The screen is recorded as the restore sequence, so
  // a save made now resumes here.
  m_BgTransit = GxTransitParam();
  UserData().m_RestoreSequence = kName;
  ShowReplayButtons();
  m_pProxy->ProxySequenceEnter();
}

void SeqAvgMain::ShowReplayButtons() {
  const bool replay = UserData().m_ReplayFlag;
  for (const char16_t* n : kSaveButtons)
    if (GxTaskUIBase* b = FindWindowWidget(n)) replay ? b->Hide() : b->Show();
  if (GxTaskUIBase* b = FindWindowWidget(u"btn_rend")) replay ? b->Show() : b->Hide();
}

void SeqAvgMain::OnSequenceLeave(int slot) {
  // The background transition is cancelled and the choice buttons' actions finished before the
  // proxy and the base leave. The player's hiding is cleared, so the next screen is not entered
  // hidden.
  CancelBackgroundTransit();
  for (GxTaskBase* c = m_pSelect->GetFirstChild(); c; c = c->GetNext()) FinishActionsInTree(c);
  m_pProxy->ProxySequenceLeave();
  GxSeqTransitBase::OnSequenceLeave(slot);
  UI().SetHiddenByPlayer(false);
}

// --- one update step ------------------------------------------------------------------------------

int SeqAvgMain::Update(int, int64_t delta) {
  // 1. skip: Ctrl held in the active window, or skip mode
  bool ctrl = false;
  // Without an input object, ctrl stays false and only skip mode skips.
  if (GxInput* in = GxInput::Get()) ctrl = in->IsKeyDown(KC_KEYB_LCONTROL) || in->IsKeyDown(KC_KEYB_RCONTROL);
  // Every step of the frame skips, and a step that passed something asks
  // for another: skip mode goes through several pages in a frame, drawn
  // once, instead of one page a frame.
  if (((m_pCore->IsActive() && ctrl) || UI().IsSkipMode()) && SkipStep() && GetManager())
    GetManager()->RequestMoreSteps();
  // 2. auto
  if (UI().IsAutoMode()) AutoStep(static_cast<int32_t>(std::clamp<int64_t>(delta / 1000, 0, INT32_MAX)));
  // 3. the background transition
  if (m_BgTransit.m_Transit) {
    // The time left is clamped at INT32_MIN so the subtraction cannot wrap. For example, 500 left
    // with a delta of 16667 becomes 484, since delta/1000 is 16.
    m_BgTransit.m_TransitTimeLeft =
        static_cast<int32_t>(std::max<int64_t>(INT32_MIN, m_BgTransit.m_TransitTimeLeft - delta / 1000));
    // Once the time reaches zero or less, the transition ends and its layer hides. Otherwise only
    // the progress is passed on.
    if (m_BgTransit.m_TransitTimeLeft <= 0) {
      m_BgTransit.m_TransitTimeLeft = 0;
      m_BgTransit.m_Transit = false;
      m_pBgTransit->Hide();
    } else {
      m_pBgTransit->SetProgress(m_BgTransit.GetProgress());
    }
  }
  // 4. holds
  UpdateHolds(delta);
  // 5. the click-wait mark
  if (GxTaskUIBase* icon = FindWindowWidget(u"icon_wait")) {
    // The mark is shown or hidden only when its state differs from the window's wait.
    const bool waiting = m_pMessageWindow && m_pMessageWindow->IsClickWaiting();
    if (waiting != icon->IsVisible()) waiting ? icon->Show() : icon->Hide();
  }
  // 6. a replayed scene that ended goes back to the replay gallery
  GxQorWorkerEx* worker = GxScript().m_pMainWorker;
  // A missing or finished worker during replay goes back to the gallery. Window hiding and the
  // update count still run, but the script is not stepped.
  if ((!worker || !worker->IsRunning()) && UserData().m_ReplayFlag) {
    ApplyWindowHiding();
    SwitchTo(u"SeqRPMode");
    CountUpdate();
    return 0;
  }
  // 7. the widgets' events; only a step without one runs the script
  const int handled = ProcessUIEvents(nullptr);
  // The stop flag is asked before every statement: a worker that was stopped
  // (a command failed inside an expression, say) still has its stack and
  // reports that it may go on, which would spin here for ever.
  GxQorEx* qor = GxScript().m_pQor;
  // Reads the stop flag anew at each call, because it can change during a step.
  auto stopped = [qor] { return qor && qor->IsStopped(); };
  // Steps repeat until the worker stops or a permission closes (a click wait, a hold, a choice, a
  // transition). A run of statements without waits therefore finishes in one update.
  if (handled == 0 && worker && !stopped() && CanRunScript()) {
    GxQorFunctionBinder* binder = GxScript().m_pFunctionBinder;
    while (worker->Step(binder) && !stopped() && CanRunScript()) {
    }
  }
  // Applied after the script so that a hide or show command from this step takes effect before the
  // windows update.
  ApplyWindowHiding();
  CountUpdate();
  return 0;
}

void SeqAvgMain::ApplyWindowHiding() {
  // A window the player or the script hid is paused: the update, input and
  // drawing walks pass over it and everything under it (its buttons, the
  // wait mark, the name picture), and it goes on as it was when shown again.
  // This runs before the walk reaches the windows, so a message put in this
  // step shows in this frame.
  const bool hidden = UI().IsHiddenByPlayer() || UserData().m_HideWindowByCommandFlag;
  // The name window follows the message window, so both pause and resume together.
  for (GxTaskBase* w : {static_cast<GxTaskBase*>(m_pMessageWindow), static_cast<GxTaskBase*>(m_pNameWindow)}) {
    if (!w) continue;
    if (hidden) w->Pause();
    else w->Resume();
  }
}

int SeqAvgMain::Render(int param, int list) { return GxSeqTransitBase::Render(param, list); }

// --- permissions --------------------------------------------------------------------------------------

bool SeqAvgMain::IsBlockedByPlayer() const {
  // hidden by the player, a modal dialog, a pending switch, a stopped slot,
  // a cross-fade or a background change
  GxTaskManage* tm = GetManager();
  // Any modal level, not only the top one, blocks.
  if (UI().IsHiddenByPlayer() || UI().GetModalLevel() != 0) return true;
  // A switch pending in any work slot blocks, not only in this screen's slot.
  for (int s = 0; s < GxTaskManage::kWorkSlots; ++s)
    if (tm->GetWorkSlot(s).m_Pending) return true;
  if (!IsSlotRunning()) return true;
  return IsTransiting() || m_BgTransit.m_Transit;
}

bool SeqAvgMain::CanRunScript() {
  if (IsBlockedByPlayer()) return false;
  const GxUserData& d = UserData();
  // An open choice, or choice buttons still running actions, keeps the script waiting.
  if (d.m_IsSelecting || HasActionsInTree(m_pSelect)) return false;
  if (!m_pFadeLayer->HasNoActions()) return false;
  // The message window holds the script while it waits for a click, while it waits, or while text
  // is still being shown.
  if (m_pMessageWindow &&
      (m_pMessageWindow->IsClickWaiting() || m_pMessageWindow->IsWaiting() || m_pMessageWindow->GetRemaining() > 0))
    return false;
  // Every hold counter must be zero. Any one of them holds the script.
  return d.m_Hold_WaitClick == 0 && d.m_Hold_WaitTime == 0 && d.m_Hold_EndOfMovie == 0 &&
         d.m_Hold_EndOfLayerActionAll == 0 && d.m_Hold_EndOfLayerActionSeparate == 0 && d.m_Hold_EndOfBGM == 0 &&
         d.m_Hold_EndOfBGV == 0 && d.m_Hold_EndOfSE == 0 && d.m_Hold_EndOfVoice == 0;
}

bool SeqAvgMain::IsUIEnabled(GxTaskActor* widget) {
  if (UI().IsHiddenByPlayer()) return false;
  // While the script hides the windows, only the windows themselves and widgets whose parent is
  // one of them are disabled.
  if (UserData().m_HideWindowByCommandFlag && widget) {
    const GxTaskBase* windows[] = {m_pMessageWindow, m_pNameWindow};
    for (const GxTaskBase* w : windows)
      if (w && (widget == w || widget->GetParent() == w)) return false;
  }
  if (m_BgTransit.m_Transit) return false;
  return GxSeqTransitBase::IsUIEnabled(widget);
}

bool SeqAvgMain::IsPermission1() {
  // The three permission levels share one extra gate: the player blocks, or a time hold is
  // running.
  if (IsBlockedByPlayer() || UserData().m_Hold_WaitTime != 0) return false;
  return GxSeqTransitBase::IsPermission1();
}
bool SeqAvgMain::IsPermission2() {
  if (IsBlockedByPlayer() || UserData().m_Hold_WaitTime != 0) return false;
  return GxSeqTransitBase::IsPermission2();
}
bool SeqAvgMain::IsPermission3() {
  if (IsBlockedByPlayer() || UserData().m_Hold_WaitTime != 0) return false;
  return GxSeqTransitBase::IsPermission3();
}

// --- the player's input -----------------------------------------------------------------------------

int SeqAvgMain::LeftClick() {
  // Each step consumes the click and stops there: a released hold, then unhiding, then stopping
  // skip, then stopping auto. Only a click none of these take advances the message.
  if (ReleaseHold(0x2)) return 1;
  if (UI().IsHiddenByPlayer()) {
    UI().SetHiddenByPlayer(false);
    return 1;
  }
  if (UI().IsSkipMode()) {
    UI().SetSkipMode(false);
    return 1;
  }
  if (UI().IsAutoMode()) {
    UI().SetAutoMode(false);
    return 1;
  }
  // The click advances the message only when no modal is open. It is then reported as not
  // consumed.
  if (UI().GetModalLevel() == 0 && m_pMessageWindow && m_pMessageWindow->Advance()) OnMessageFinished(true);
  return 0;
}

int SeqAvgMain::OnLButtonDown(float, float, uint32_t, int) { return LeftClick(); }

int SeqAvgMain::OnMouseWheel(float x, float y, int delta, uint32_t keyState) {
  // While the window is hidden, any notch only unhides. Otherwise a notch down acts as a left
  // click and a notch up presses the log button if it may operate.
  const int n = delta / 120;
  if (UI().IsHiddenByPlayer()) {
    if (n == 0) return 0;
    UI().SetHiddenByPlayer(false);
    return 1;
  }
  if (n < 0) return OnLButtonDown(x, y, keyState, 0);
  if (n > 0) {
    if (GxTaskUIBase* log = FindWindowWidget(u"btn_log"); log && CanOperateUI(log, 0)) {
      log->ReportEventCode(UIEVENT_PRESS);
      return 1;
    }
  }
  return 0;
}

// The right click is always consumed, even when nothing happens.
int SeqAvgMain::OnRButtonDown(float, float, uint32_t, int) {
  if (UI().IsHiddenByPlayer()) {
    UI().SetHiddenByPlayer(false);
  } else if (GxTaskUIBase* hide = FindWindowWidget(u"btn_hide"); hide && CanOperateUI(hide, 0)) {
    hide->ReportEventCode(UIEVENT_PRESS);
  } else if (!FindWindowWidget(u"btn_hide") && CanOperateUI(m_pMessageWindow, 0)) {
    // a window without a hide button: the right click still hides it
    UI().SetHiddenByPlayer(true);
  }
  return 1;
}

int SeqAvgMain::OnKeyDown(uint32_t vk, uint32_t) {
  // F9 shows the debug sub-layers only in debug mode. In other modes the key falls through and
  // returns 0.
  if (vk == kVkF9 && SystemConfig().IsDebugMode()) {
    ShowCharacterSubLayers();
    ShowBGWLayer();
    return 1;
  }
  // Return, Right and Down first unhide. If the window is not hidden, they act as a left click.
  if (vk == kVkReturn || vk == kVkRight || vk == kVkDown) {
    if (UI().IsHiddenByPlayer()) UI().SetHiddenByPlayer(false);
    else OnLButtonDown(-1, -1, 0, 0);
    return 1;
  }
  if (vk == kVkSpace) {
    if (UI().IsHiddenByPlayer()) {
      UI().SetHiddenByPlayer(false);
    } else {
      // Space hides the window unless the system sequence has its shutdown dialog open. Without
      // such a system sequence, it hides.
      auto* sys = dynamic_cast<SeqSystem*>(GetManager()->GetSystemSequence());
      if (!sys || !sys->IsShutdownDialogOpen()) UI().SetHiddenByPlayer(true);
    }
    return 1;
  }
  return 0;
}

void SeqAvgMain::SwitchTo(const char16_t* sequence) {
  // A negative work index becomes slot 0.
  GetManager()->ChangeSequenceByName(sequence, GetWorkIndex() < 0 ? 0 : GetWorkIndex(), 0, 0);
}

int SeqAvgMain::OnUIEvent1(GxTaskBase* sender, const GxUIEvent&) {
  auto* w = dynamic_cast<GxTaskUIBase*>(sender);
  if (!w) return 0;
  if (w->GetClassFlags() & TASKCLASS_CLICK_SOUND) GetManager()->PlaySystemSound(0, w->GetSystemSoundID());
  const GxString& name = w->GetLocalName();
  GxUserData& d = UserData();
  if (name == u"btn_rend") {
    SwitchTo(u"SeqRPMode");
  } else if (name == u"btn_auto") {
    // Turning auto on restarts its countdown from the user's wait time.
    if (w->GetValueFlag()) {
      UI().SetAutoMode(true);
      UI().SetAutoCountdown(UserConfig().m_AutoWaitTime);
    } else {
      UI().SetAutoMode(false);
    }
  } else if (name == u"btn_skip") {
    UI().SetSkipMode(w->GetValueFlag());
  } else if (name == u"btn_log") {
    SwitchTo(u"SeqAvgLog");
  } else if (name == u"btn_voice") {
    // Does nothing when no voice has been recorded.
    if (d.HasVoiceRecord()) AvgSound::ReplayVoices(d, Tables().avgChar);
  } else if (name == u"btn_qsave") {
    QuickSave();
  } else if (name == u"btn_qload") {
    // Quick load opens only when the quick save file exists.
    if (FileExists(m_pCore->GetSaveFolder() + SystemConfig().GetQuickSaveFileName())) SwitchTo(u"SeqQuickLoad");
  } else if (name == u"btn_save") {
    // The capture is made before the switch, while this screen is still shown.
    CaptureThumbnail();
    SwitchTo(u"SeqSave");
  } else if (name == u"btn_load") {
    SwitchTo(u"SeqLoad");
  } else if (name == u"btn_config") {
    SwitchTo(u"SeqConfig");
  } else if (name == u"btn_hide") {
    UI().SetHiddenByPlayer(true);
  } else if (name == u"btn_select") {
    DecideSelect(w->GetLocalIndex());
  } else {
    // An unknown widget name returns 0, so the event is not consumed.
    return 0;
  }
  return 1;
}

// --- resets, fades, saving -------------------------------------------------------------------------

void SeqAvgMain::FadeFromBlack(int32_t ms) {
  m_pFadeLayer->ClearActions();
  // A time of zero or less sets the alpha at once. Otherwise a fade over ms is queued, after any
  // earlier fade action is cleared.
  if (ms <= 0) m_pFadeLayer->SetAlpha(0);
  else m_pFadeLayer->AddFadeOut(0, ms);
}

void SeqAvgMain::FadeToBlack(int32_t ms) {
  m_pFadeLayer->ClearActions();
  if (ms <= 0) m_pFadeLayer->SetAlpha(255);
  else m_pFadeLayer->AddFadeIn(0, ms);
}

namespace {

// Actions cleared and the visual record back to its defaults, the layer's
// contents emptied, at the order given.
void ResetSceneLayer(GxTaskLayer* l, float order, bool visible) {
  // Clears actions and contents, then sets every visual value back to the defaults.
  l->ClearActions();
  l->ResetLayer();
  const GxActorVisualParam defaults;
  l->SetPosition(defaults.m_Pos);
  l->SetScaleValue(defaults.m_Scale);
  l->SetRotationValue(defaults.m_Rot);
  l->SetCenter(defaults.m_CenterPos);
  l->SetColor0(1, 1, 1, 1);
  l->SetColor1(0, 0, 0, 0);
  l->SetAlpha(255);
  l->SetBlendMode(defaults.m_BlendMode);
  l->SetOrderZ(order);
  visible ? l->Show() : l->Hide();
}

}  // namespace

void SeqAvgMain::ResetVisual(bool stopAuto, bool stopSkip) {
  // Movies and shake stop. The layers return to the orders BuildTree gave them, with the BGW layer
  // hidden. Flash and fade return to alpha 0, and characters return to 5000 with their sub-layers
  // hidden.
  MovieStopAll();
  m_pVisual->StopShake();
  ResetSceneLayer(m_pVisual, GxActorVisualParam().m_OrderZ, true);
  ResetSceneLayer(m_pBGLayer, -100, true);
  ResetSceneLayer(m_pBGWLayer, -10, false);
  ResetSceneLayer(m_pMovieLayer, -20, true);
  m_pMovieLayer->SetMovieAutoDisappearTime(SystemConfig().GetDefaultDuration(0));
  m_pFlashLayer->ClearActions();
  m_pFlashLayer->SetOrderZ(10000);
  m_pFlashLayer->SetAlpha(0);
  m_pFlashLayer->Show();
  m_pFadeLayer->ClearActions();
  m_pFadeLayer->SetOrderZ(10001);
  m_pFadeLayer->SetAlpha(0);
  m_pFadeLayer->Show();
  CancelBackgroundTransit();
  for (GxTaskLayer* c : m_Characters) ResetSceneLayer(c, 5000, true);
  HideCharacterSubLayers();
  // Auto and skip are stopped only when the caller asks.
  if (stopAuto && UI().IsAutoMode()) UI().SetAutoMode(false);
  if (stopSkip && UI().IsSkipMode()) UI().SetSkipMode(false);
  if (m_pMessageWindow) m_pMessageWindow->ClearMessage();
}

void SeqAvgMain::ResetScreen() {
  // After the visual reset, both windows take their module and layout rows again, so changes the
  // script made to them are undone. ApplyWindowSettings then puts the user's opacity back.
  ResetVisual(true, true);
  const GxUILayoutBuilder builder = GxUILayoutBuilder::FromUIManage();
  auto reapply = [&](GxTaskUIBase* w, const char16_t* module, const char16_t* row) {
    if (!w) return;
    w->ClearActions();
    if (const DBUIModuleRow* m = builder.FindModule(module)) w->ApplyModule(*m);
    if (const DBUILayoutRow* r = builder.FindLayoutRow(row, kName)) w->ApplyLayout(*r);
  };
  if (m_pMessageWindow) m_pMessageWindow->ClearMessage();
  reapply(m_pMessageWindow, u"tip_msgwindow", u"$MESWIN:SeqAvgMain");
  reapply(m_pNameWindow, u"tip_namewindow", u"$NAMEWIN:SeqAvgMain");
  if (m_pNameImage) m_pNameImage->ClearActions();
  ApplyWindowSettings();
  ClearSpeakerName();
  // The choice buttons return to the state BuildSelectButtons left them in: hidden at order 16000.
  for (GxTaskUIBase* b : m_SelectButtons) {
    b->ClearActions();
    b->SetOrderZ(16000);
    b->Hide();
  }
  m_pProxy->Clear();
}

void SeqAvgMain::ResetAdventureState(bool stopMusic) {
  GxUserData& d = UserData();
  // Sounds stop before the user data reset. The worker's stacks are cleared before NewGame. The
  // run ends with the windows hidden by command and the fade fully opaque, so nothing shows until
  // the script reveals it.
  AvgSound::StopAll(d, stopMusic);
  d.ResetUserData();
  ResetScreen();
  if (GxQorWorkerEx* w = GxScript().m_pMainWorker) {
    w->ClearStacks();
    w->NewGame();
  }
  if (GxQorEx* q = GxScript().m_pQor) q->ResetSessionVariables();
  d.m_HideWindowByCommandFlag = true;
  m_pFadeLayer->ClearActions();
  m_pFadeLayer->SetAlpha(255);
}

void SeqAvgMain::QuickSave() {
  // The quick save file sits in the core's save folder, named by the system config. QuickSave and
  // the quick-load check use the same path.
  const GxString path = m_pCore->GetSaveFolder() + SystemConfig().GetQuickSaveFileName();
  // the saved-game file is the save system's; without it there is nothing to write
  if (QuickSaveWriter()) QuickSaveWriter()(path);
  else LogError(u"クイックセーブできません(%s)\n", path);
}

void SeqAvgMain::ShowCharacterSubLayers() {
  for (GxTaskLayer* c : m_Characters)
    if (c->GetSubLayerCount() > 0) c->ShowSubLayer(0);
}

void SeqAvgMain::HideCharacterSubLayers() {
  for (GxTaskLayer* c : m_Characters)
    if (c->GetSubLayerCount() > 0) c->HideSubLayer(0);
}

void SeqAvgMain::ShowBGWLayer() { m_pBGWLayer->Show(); }
void SeqAvgMain::HideBGWLayer() { m_pBGWLayer->Hide(); }

void SeqAvgMain::CaptureThumbnail() {
  // The BGW layer and character sub-layers are shown only around the capture and hidden again
  // right after, so they appear in the capture but not on screen.
  ShowBGWLayer();
  ShowCharacterSubLayers();
  CaptureScreen();
  HideBGWLayer();
  HideCharacterSubLayers();
  // the save system reduces the capture to the 128 x 96 thumbnail (ReadCapture)
}

bool SeqAvgMain::StartScenario(const GxString& label, int slot) {
  // The default background and the fade from black start before the label is checked. A missing
  // label logs, returns false and does not switch, but both are already started.
  m_pBGLayer->SetContentPicture(SystemConfig().GetFileCGBGDefault(), 0);
  FadeFromBlack(1000);
  GxQorWorkerEx* worker = GxScript().m_pMainWorker;
  GxQorEx* qor = GxScript().m_pQor;
  if (qor) qor->ResetFlags();
  if (!worker || !qor || !worker->ClearAndGoto(label, nullptr)) {
    LogError(u"スクリプトにラベル %s が存在しないため実行できません\n", label);
    return false;
  }
  // Switches into this screen in the given slot only after the worker has moved to the label.
  GetManager()->ChangeSequenceByName(kName, slot, 0, 0);
  return true;
}
