/*
 * Runs the first three screens of a run as a chain: SeqBoot picks the next screen on its first
 * update, SeqOpening plays the configured opening movie and hands over to the title when it ends
 * or is skipped, and SeqTitle shows the title menu and starts the chosen screen or scenario. A
 * skip goes through an invisible widget, m_pCaller, and only senders equal to it are accepted by
 * OnClick and OnUIEvent2. SeqBoot and SeqTitle both reset the adventure state and input on entry,
 * so each arrival at the title starts clean.
 */
#include "screens/seq_boot.h"

#include "avg/user_data.h"
#include "avg/user_data_perman.h"
#include "base/core_remainder.h"
#include "config/config.h"
#include "content/file.h"
#include "input/input.h"
#include "input/input_state.h"
#include "movie/movie.h"
#include "task/seq_system.h"
#include "task/task_layer.h"
#include "ui/ui_base.h"
#include "ui/ui_layout.h"
#include "ui/ui_manage.h"

namespace {

// True when either key code is down; false while no input object exists.
bool KeyHeld(int left, int right) {
  const GxInput* in = GxInput::Get();
  return in && (in->IsKeyDown(left) || in->IsKeyDown(right));
}

}  // namespace

// --- SeqBoot ------------------------------------------------------------------------------------

SeqBoot::SeqBoot(GxTaskManage* tm, GxTaskBase* parent, GxCoreServices* core) : GxSeqScreen(tm, parent, kName, core) {}

// Clearing m_Decided on each entry makes a boot screen that is entered again choose its successor
// again.
void SeqBoot::OnEnter() {
  m_Decided = false;
  ResetAdventureState(false);
  ResetInput();
  if (m_pCore) m_pCore->RemainderOnNewGame();
}

// The base update always runs and its result is passed on; the choice is made once per entry, and
// holding either Control key at that moment sends the player straight to the title.
int SeqBoot::Update(int step, int64_t delta) {
  const int r = GxSeqScreen::Update(step, delta);
  if (m_Decided) return r;
  m_Decided = true;
  const bool control = KeyHeld(KC_KEYB_LCONTROL, KC_KEYB_RCONTROL);
  if (!SystemConfig().GetMovNameOpening().empty() && !control) ChangeSequenceByName(SeqOpening::kName);
  else ChangeSequenceByName(SeqTitle::kName);
  return r;
}

// --- SeqOpening ---------------------------------------------------------------------------------

SeqOpening::SeqOpening(GxTaskManage* tm, GxTaskBase* parent, GxCoreServices* core)
    : GxSeqScreen(tm, parent, kName, core, false) {
  // Invisible widget that carries skip requests; Skip reports event codes on it, and only events
  // from it end the opening.
  m_pCaller = GxCreateUIByType(UITYPE_NULL, m_pUI, u"null_eventcaller", -1);
}

void SeqOpening::OnEnter() {
  // Restarting the count makes the first counted Update after each entry apply the movie volume
  // and reset the frame timer.
  m_Updates = 0;
  const GxString& name = SystemConfig().GetMovNameOpening();
  const GxString file = SystemConfig().GetFolder(kFolderMovies) + name;
  // With an empty name or an absent file no movie is set, so the second counted Update finds
  // nothing playing and moves on to the title.
  if (!name.empty() && FileExists(file))
    m_pBGLayer->SetContentMovie(file, 1024, 768, 1, 0.0, UserConfig().GetMovieAttenuation(), true, 0);
}

int SeqOpening::Update(int step, int64_t delta) {
  const int r = GxSeqScreen::Update(step, delta);
  // While the slot reports a pending change nothing is counted.
  if (GetSlot() && GetSlot()->m_Pending) return r;
  if (++m_Updates == 1) {
    // opening the movie took time the next frame must not try to catch up
    MovieApplyVolume();
    if (m_pCore) m_pCore->ResetFrameTimer();
  } else if (!m_pBGLayer->IsMoviePlaying()) {
    ChangeSequenceByName(SeqTitle::kName);
  }
  return r;
}

// Playback stops whether the screen is left by a skip or by the movie's end.
void SeqOpening::OnLeave() { m_pBGLayer->StopMovie(); }

int SeqOpening::Skip(int32_t code) {
  // Returns 0 without reporting when the caller or manager is missing, a modal layer is open, or
  // the caller may not operate, so a skip never fires behind a dialog.
  if (!m_pCaller || !GetManager() || GetManager()->UIState().m_ModalLevel != 0 || !m_pCaller->CanOperate()) return 0;
  m_pCaller->ReportEventCode(code);
  return 1;
}

int SeqOpening::OnLButtonDown(float, float, uint32_t, int) { return Skip(1); }
int SeqOpening::OnRButtonDown(float, float, uint32_t, int) { return Skip(2); }

int SeqOpening::OnKeyAction(const GxKeyActionState& state, int, int64_t) {
  // the keys and the pad skip it as the buttons do
  const GxUINavActions& nav = GxUIManage::Get().GetNavActions();
  // A negative action index means the action is unbound and is not tested.
  if (nav.m_Decide >= 0 && state.IsTriggered(nav.m_Decide)) return Skip(1);
  if (nav.m_Cancel >= 0 && state.IsTriggered(nav.m_Cancel)) return Skip(2);
  return 0;
}

int SeqOpening::OnClick(GxTaskUIBase* sender, const GxString&, const GxUIEvent&) {
  if (sender != m_pCaller) return 0;
  ChangeSequenceByName(SeqTitle::kName);
  return 1;
}

int SeqOpening::OnUIEvent2(GxTaskBase* sender, const GxUIEvent&) {
  if (sender != m_pCaller) return 0;
  ChangeSequenceByName(SeqTitle::kName);
  return 1;
}

// --- SeqTitle -----------------------------------------------------------------------------------

SeqTitle::SeqTitle(GxTaskManage* tm, GxTaskBase* parent, GxCoreServices* core) : GxSeqScreen(tm, parent, kName, core) {}

// Clearing the notice queue and hiding its tip keeps notices from the last game off the title.
void SeqTitle::OnEnter() {
  ShowBackground(u"bg_title.png");
  AddImageSet(u"ui_title.gis");
  if (GxUserData* d = UserData()) d->m_UserNoticeQueue.clear();
  if (SeqSystem* sys = System())
    if (GxSystemPanel* tip = sys->GetPart(u"tip_usernotice")) tip->Hide();
  ResetAdventureState(false);
  ResetInput();
  if (m_pCore) m_pCore->RemainderOnNewGame();
  PlayScreenMusic(SystemConfig().GetBgmNameTitle(), SystemConfig().GetBgmLoopTitle());
  // The button is enabled only when permanent data exists and its extra option 10 is set.
  if (GxTaskUIBase* extra = Widget(u"btn_title_extra")) {
    const GxUserDataPerman* perman = Perman();
    extra->SetEnabled(perman && perman->GetExtraOption(10));
  }
  const GxString& from = GetPreviousName();
  if (from == SeqBoot::kName || from == SeqOpening::kName || GetEnterParam2() == SCREEN_ENTER_TO_TITLE)
    PlaySystemSound(-1, 1);  // the title call
}

int SeqTitle::OnClick(GxTaskUIBase*, const GxString& name, const GxUIEvent&) {
  // An unknown name returns 0 so the click is left to others; a handled one returns 1.
  if (name == u"btn_title_start") {
    // In debug mode, holding Shift while starting opens the debug screen instead of a new game.
    if (SystemConfig().IsDebugMode() && KeyHeld(KC_KEYB_LSHIFT, KC_KEYB_RSHIFT)) {
      ChangeSequenceByName(u"SeqDebug");
    } else {
      StartAdventure(u"MAIN", 1000, 0, SCREEN_ENTER_NEWGAME);
    }
  } else if (name == u"btn_title_load") {
    ChangeSequenceByName(u"SeqLoad");
  } else if (name == u"btn_title_visual") {
    ChangeSequenceByName(u"SeqCGMode");
  } else if (name == u"btn_title_event") {
    ChangeSequenceByName(u"SeqRPMode");
  } else if (name == u"btn_title_music") {
    ChangeSequenceByName(u"SeqBGMMode");
  } else if (name == u"btn_title_config") {
    ChangeSequenceByName(u"SeqConfig");
  } else if (name == u"btn_title_extra") {
    // The extra scenario starts from a fresh adventure state at the label the system config names.
    ResetAdventureState(false);
    StartAdventure(SystemConfig().GetLabelNameExtra(), 1000, 0, 0);
  } else if (name == u"btn_title_exit") {
    if (SeqSystem* sys = System()) sys->OnClose();
  } else {
    return 0;
  }
  return 1;
}
