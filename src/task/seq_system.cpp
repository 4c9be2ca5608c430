/*
 * Runs the system sequence, which owns the shutdown and user dialogs, the notice panels, the help
 * tip and the loading icon that a parts maker or the default set creates at construction. Each
 * update's first step steps the music restraint toward 0 or 100, draws one random number and
 * tracks the overlay. Every step shows the next queued notice when none is on screen and shows the
 * loading icon while shared assets load. The permission queries are answered by the current
 * sequence of work slot 0. Showing a modal dialog raises the UI state's modal level and hiding any
 * dialog lowers it. Closing the window goes through the shutdown dialog: the first close opens it,
 * and its yes button requests the close again.
 */
#include "task/seq_system.h"

#include <algorithm>

#include "audio/audio_system.h"
#include "base/context.h"
#include "base/log.h"
#include "script/qor.h"
#include "script/script_context.h"
#include "task/shared_asset.h"
#include "task/task_manage.h"

namespace {

SeqSystem::PartsMaker& Maker() {
  // A function-local static, built on first use, so SetPartsMaker may run before or after other
  // static initialisation.
  static SeqSystem::PartsMaker maker;
  return maker;
}

// The orders handed to the panels; dialogs get the highest value, then notices, then the help tip.
constexpr float kDialogOrder = 19000, kNoticeOrder = 18000, kTipOrder = 17000;

// A dialog panel centred on the screen.
GxSystemPanel* Dialog(SeqSystem& s, const char16_t* name, float w, float h) {
  const GxTaskSettings& set = s.GetManager()->Settings();
  auto* d = new GxSystemPanel(s.GetManager(), &s, name, w, h, kDialogOrder);
  d->SetModal(true);
  // Centred in whole pixels: a 480-wide dialog on a 1024-wide screen sits at x 272.
  d->SetPosition(GxVector3{static_cast<float>((set.m_ScreenWidth - static_cast<int>(w)) / 2),
                           static_cast<float>((set.m_ScreenHeight - static_cast<int>(h)) / 2), 0});
  return d;
}

}  // namespace

void SeqSystem::SetPartsMaker(PartsMaker maker) { Maker() = std::move(maker); }

void SeqSystem::MakeDefaultParts(SeqSystem& s) {
  GxTaskManage* tm = s.GetManager();
  GxSystemPanel* quit = Dialog(s, u"dlg_shutdown", 480, 200);
  quit->SetText(u"ゲームを終了しますか？");
  // These local names are what OnUIEvent1 and GetPart look up.
  new GxSystemButton(tm, quit, u"btn_dlgshutdown_yes", u"はい", 70, 130, 150, 44, &s);
  new GxSystemButton(tm, quit, u"btn_dlgshutdown_no", u"いいえ", 260, 130, 150, 44, &s);
  GxSystemPanel* user = Dialog(s, u"dlg_user", 520, 220);
  new GxSystemButton(tm, user, u"btn_dlguser_yes", u"はい", 80, 150, 160, 44, &s);
  new GxSystemButton(tm, user, u"btn_dlguser_no", u"いいえ", 280, 150, 160, 44, &s);
  // OK shares the yes position and cancel shares the no position; OpenUserDialog shows only one
  // pair at a time.
  new GxSystemButton(tm, user, u"btn_dlguser_ok", u"OK", 80, 150, 160, 44, &s);
  new GxSystemButton(tm, user, u"btn_dlguser_cancel", u"キャンセル", 280, 150, 160, 44, &s);
  new GxSystemPanel(tm, &s, u"tip_help", 240, 40, kTipOrder);
  new GxSystemPanel(tm, &s, u"tip_sysnotice", 320, 64, kNoticeOrder);
  new GxSystemPanel(tm, &s, u"tip_usernotice", 320, 64, kNoticeOrder);
  new GxSystemLoadingIcon(tm, &s, u"icon_asload");
}

SeqSystem::SeqSystem(GxTaskManage* manager, GxTaskBase* parent) : GxSeqBase(manager, parent, u"SeqSystem") {
  SetAcceptUIEvent(true);
  // A maker installed with SetPartsMaker replaces the default parts entirely. Any part it does not
  // make is null to GetPart, and the code using it then skips that part.
  if (Maker()) Maker()(*this);
  else MakeDefaultParts(*this);
}

GxSystemPanel* SeqSystem::GetPart(const char16_t* localName) {
  return dynamic_cast<GxSystemPanel*>(FindLocalTask(localName, 0));
}

GxSeqBase* SeqSystem::SlotZero() const {
  return GetManager() ? GetManager()->GetWorkSlot(0).m_pCurrent : nullptr;
}

// --- per frame -----------------------------------------------------------------------

int SeqSystem::Update(int step, int64_t delta) {
  GxTaskManage* tm = GetManager();
  if (step == 0) {
    // the music gives way while a voice plays
    GxGameSound& sound = GxGetAudioSystem().GetChannels();
    int& restraint = GxContext().m_BgmRestraint;
    // Example with a step of 10: a restraint of 100 drops to 90 on the first frame a voice plays
    // and climbs back by steps afterwards. It always stays within 0 to 100.
    const int next = sound.IsVoicePlaying() ? std::max(0, restraint - GxGameSound::kRestraintStep)
                                            : std::min(100, restraint + GxGameSound::kRestraintStep);
    restraint = next;
    sound.ReapplyVolumes();
    // one draw per frame keeps the generator's sequence tied to frames
    GxScript().m_Random();
    const bool shown = IsOverlayShown();
    // A redraw is requested when the overlay appears or disappears, or when a shown overlay's own
    // Update reports a change.
    if (shown != m_OverlayShown || (shown && m_pOverlay->Update())) RequestRedraw();
    m_OverlayShown = shown;
  }
  GxSystemPanel* sys = GetPart(u"tip_sysnotice");
  GxSystemPanel* usr = GetPart(u"tip_usernotice");
  // Only one notice is on screen at a time. A new one is taken only when both notice panels are
  // hidden, with system notices before user notices, and user notices not while they are held.
  if (!(sys && sys->IsVisible()) && !(usr && usr->IsVisible())) {
    if (sys && !m_SystemNotices.empty()) {
      const GxNoticeParam n = m_SystemNotices.front();
      m_SystemNotices.pop_front();
      sys->ShowNotice(n);
      // A negative sound ID plays no sound.
      if (n.m_UISoundID >= 0) tm->PlaySystemSound(n.m_UISoundID);
    } else if (usr && m_pUserNotices && !m_pUserNotices->empty() && !m_HoldUserNotices) {
      const GxNoticeParam n = m_pUserNotices->front();
      m_pUserNotices->pop_front();
      usr->ShowNotice(n);
      if (n.m_UISoundID >= 0) tm->PlaySystemSound(n.m_UISoundID);
    }
  }
  if (auto* icon = dynamic_cast<GxTaskActor*>(FindLocalTask(u"icon_asload", 0))) {
    GxSharedAssetManage* shared = tm->GetSharedAssetManage();
    // The loading icon follows the shared asset manager's busy state on every step.
    if (shared && shared->IsBusy()) icon->Show();
    else icon->Hide();
  }
  const int r = GxSeqBase::Update(step, delta);  // the UI event queue
  ++m_FrameCount;
  return r;
}

int SeqSystem::PostUpdate(int, int64_t) {
  // Unlike the base class, no clear entry is added to list 0. The system sequence draws only its
  // overlay, in list 9 with parameter -1.
  if (GetManager()) GetManager()->GetRenderList(9).Add(RENDERMODE_DEFAULT, this, 0.0f, -1);
  return 0;
}

bool SeqSystem::IsOverlayShown() const {
  if (!m_pOverlay || !GetManager()) return false;
  if (GetManager()->Settings().m_DebugConsole) return true;
  const bool stopped = GxScript().m_pQor && GxScript().m_pQor->IsStopped();
  // With the debug console on, the overlay is always shown. Otherwise it is shown only when errors
  // exist and slight errors are either not suppressed or the script has stopped.
  return GetErrorCount() > 0 && (!GetSuppressSlightErrors() || stopped);
}

int SeqSystem::Render(int param, int) {
  if (param == -1 && IsOverlayShown()) m_pOverlay->Draw(0, 0);
  return 0;
}

// --- questions answered by the primary sequence ------------------------------------------------

bool SeqSystem::CanOperateUI(GxTaskActor* w, uint32_t bits) {
  // With nothing in work slot 0 every query answers yes. Otherwise the current sequence of slot 0
  // decides, so widgets of the system sequence follow the rules of the screen in front.
  GxSeqBase* s = SlotZero();
  return !s || s->CanOperateUI(w, bits);
}
bool SeqSystem::IsUIEnabled(GxTaskActor* w) {
  GxSeqBase* s = SlotZero();
  return !s || s->IsUIEnabled(w);
}
bool SeqSystem::CanRunScript() {
  GxSeqBase* s = SlotZero();
  return !s || s->CanRunScript();
}
bool SeqSystem::IsPermission1() {
  GxSeqBase* s = SlotZero();
  return !s || s->IsPermission1();
}
bool SeqSystem::IsPermission2() {
  GxSeqBase* s = SlotZero();
  return !s || s->IsPermission2();
}
bool SeqSystem::IsPermission3() {
  GxSeqBase* s = SlotZero();
  return !s || s->IsPermission3();
}

// --- dialogs -------------------------------------------------------------------------------------

void SeqSystem::ShowDialog(GxSystemPanel* dialog, bool modal) {
  // A dialog that is already visible is left as it is, so the modal level rises only once per
  // showing.
  if (!dialog || dialog->IsVisible()) return;
  dialog->ClearActions();
  dialog->SetAlpha(255);
  dialog->Show();
  if (modal) ++GetManager()->UIState().m_ModalLevel;
}

void SeqSystem::HideDialog(GxSystemPanel* dialog, bool sound) {
  if (!dialog || !dialog->IsVisible()) return;
  dialog->Hide();
  int& level = GetManager()->UIState().m_ModalLevel;
  // Clamped at 0, so hiding can never push the level below zero.
  level = std::max(0, level - 1);
  if (sound) GetManager()->PlaySystemSound(3);
}

bool SeqSystem::IsShutdownDialogOpen() {
  GxSystemPanel* d = GetPart(u"dlg_shutdown");
  return d && d->IsVisible();
}

void SeqSystem::CloseShutdownDialog(bool sound) { HideDialog(GetPart(u"dlg_shutdown"), sound); }

int SeqSystem::OnClose() {
  // The first close shows the dialog and returns 1, which refuses the close. A close that arrives
  // while the dialog is open returns 0 and goes through.
  if (IsShutdownDialogOpen()) return 0;  // the second close goes through
  GxSystemPanel* d = GetPart(u"dlg_shutdown");
  if (!d) return 0;
  GetManager()->PlaySystemSound(-1, 12);
  ShowDialog(d, true);
  return 1;
}

int SeqSystem::OnKeyDown(uint32_t virtualKey, uint32_t keyData) {
  return m_pOverlay ? m_pOverlay->OnKeyDown(virtualKey, keyData) : 0;
}

bool SeqSystem::IsUserDialogOpen() {
  GxSystemPanel* d = GetPart(u"dlg_user");
  return d && d->IsVisible();
}

bool SeqSystem::OpenUserDialog(const GxString& owner, const GxString& text, int32_t kind, DialogCallback callback) {
  GxSystemPanel* d = GetPart(u"dlg_user");
  if (!d) return false;
  // The replaced dialog's callback is overwritten without being called.
  if (d->IsVisible()) HideDialog(d, false);  // a new dialog replaces an open one, without a result
  m_UserDialogOwner = owner;
  m_UserDialogCallback = std::move(callback);
  d->SetText(text);
  auto show = [d](const char16_t* name, bool on) {
    if (auto* b = dynamic_cast<GxTaskActor*>(d->FindLocalTask(name, 0))) on ? b->Show() : b->Hide();
  };
  // OKCANCEL shows OK and cancel, OK shows OK alone, and any other kind shows yes and no.
  show(u"btn_dlguser_ok", kind == USERDIALOG_OKCANCEL || kind == USERDIALOG_OK);
  show(u"btn_dlguser_cancel", kind == USERDIALOG_OKCANCEL);
  show(u"btn_dlguser_yes", kind != USERDIALOG_OKCANCEL && kind != USERDIALOG_OK);
  show(u"btn_dlguser_no", kind != USERDIALOG_OKCANCEL && kind != USERDIALOG_OK);
  if (kind == USERDIALOG_OK) {
    if (auto* ok = dynamic_cast<GxTaskActor*>(d->FindLocalTask(u"btn_dlguser_ok", 0)))
      ok->SetPosition(GxVector3{(d->GetContentWidth() - 160) / 2.0f, ok->GetPosition().y, 0});
  } else if (auto* ok = dynamic_cast<GxTaskActor*>(d->FindLocalTask(u"btn_dlguser_ok", 0))) {
    ok->SetPosition(GxVector3{80, ok->GetPosition().y, 0});
  }
  ShowDialog(d, true);
  GetManager()->PlaySystemSound(2);
  return true;
}

void SeqSystem::CloseUserDialog(bool sound) {
  m_UserDialogOwner.clear();
  m_UserDialogCallback = nullptr;
  HideDialog(GetPart(u"dlg_user"), sound);
}

void SeqSystem::OnOtherSequenceLeft(GxSeqBase* seq) {
  if (GxSystemPanel* tip = GetPart(u"tip_help")) tip->Hide();
  if (IsShutdownDialogOpen()) CloseShutdownDialog(false);
  // The user dialog closes only when the leaving sequence is the one that opened it, matched by
  // name.
  if (IsUserDialogOpen() && seq && seq->GetName() == m_UserDialogOwner) CloseUserDialog(false);
}

int SeqSystem::OnUIEvent1(GxTaskBase* sender, const GxUIEvent&) {
  if (!sender) return 0;
  const GxString& name = sender->GetLocalName();
  if (name == u"btn_dlgshutdown_yes") {
    // The close requested here arrives while the shutdown dialog is still open, so OnClose lets it
    // pass.
    if (m_CloseRequester) m_CloseRequester();  // the open dialog lets the new close through
    return 1;
  }
  if (name == u"btn_dlgshutdown_no") {
    GetManager()->PlaySystemSound(0);
    CloseShutdownDialog(true);
    return 1;
  }
  int result = -1;
  if (name == u"btn_dlguser_yes" || name == u"btn_dlguser_ok") result = 1;
  if (name == u"btn_dlguser_no" || name == u"btn_dlguser_cancel") result = 0;
  // Presses from any other sender return 0 and stay unhandled here.
  if (result < 0) return 0;
  // The callback is moved out first because CloseUserDialog clears the stored one. It is called
  // after the dialog is hidden, so it may open a new dialog.
  DialogCallback callback = std::move(m_UserDialogCallback);
  CloseUserDialog(true);
  if (callback) callback(result);
  return 1;
}
