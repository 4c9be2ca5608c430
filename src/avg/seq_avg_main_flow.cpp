// The playing screen's message flow (text lines, speakers, the message
// window), the choice menu, skip and auto mode, the holds, the masked
// background transition and the walks over the scene tree.
#include <algorithm>
#include <cmath>

#include "avg/avg_scene_parts.h"
#include "avg/avg_sound.h"
#include "avg/seq_avg_main.h"
#include "avg/user_data.h"
#include "avg/user_data_perman.h"
#include "base/core_remainder.h"
#include "base/log.h"
#include "config/config.h"
#include "content/db_table.h"
#include "content/file.h"
#include "graphics/graphics.h"
#include "graphics/texture.h"
#include "script/qor.h"
#include "script/script_context.h"
#include "task/action.h"
#include "task/task_layer.h"
#include "task/task_manage.h"
#include "ui/ui_buttons.h"
#include "ui/ui_manage.h"
#include "ui/ui_text_widgets.h"

namespace {

GxUIManage& UI() { return GxUIManage::Get(); }

// Turns a task into an actor only when its class flags say it is one, so the static_cast never
// runs on another kind of task; otherwise it returns null.
GxTaskActor* AsActor(GxTaskBase* t) {
  return (t->GetClassFlags() & TASKCLASS_ACTOR) ? static_cast<GxTaskActor*>(t) : nullptr;
}
GxTaskLayer* AsLayer(GxTaskBase* t) {
  return (t->GetClassFlags() & TASKCLASS_LAYER) ? static_cast<GxTaskLayer*>(t) : nullptr;
}

// Visits the task first, then each child subtree in sibling order (a pre-order walk); a null start
// visits nothing.
template <typename Fn>
void Walk(GxTaskBase* t, const Fn& fn) {
  if (!t) return;
  fn(t);
  for (GxTaskBase* c = t->GetFirstChild(); c; c = c->GetNext()) Walk(c, fn);
}

// Runs the same pre-order as Walk but stops at the first task for which fn is true; a null start
// gives false.
template <typename Fn>
bool Any(const GxTaskBase* t, const Fn& fn) {
  if (!t) return false;
  if (fn(t)) return true;
  for (const GxTaskBase* c = t->GetFirstChild(); c; c = c->GetNext())
    if (Any(c, fn)) return true;
  return false;
}

}  // namespace

// --- walks over the scene tree ------------------------------------------------------------------------

void SeqAvgMain::ResetLayersInTree(GxTaskBase* task, int32_t layerType) {
  // A layerType of 0 resets every layer in the subtree; any other value resets only the layers of
  // exactly that type.
  Walk(task, [layerType](GxTaskBase* t) {
    if (GxTaskLayer* l = AsLayer(t); l && (layerType == 0 || l->GetLayerType() == layerType)) l->ResetLayer();
  });
}

// The same type filter as ResetLayersInTree; ms is handed to each matching layer's ClearContent as
// its transition length.
void SeqAvgMain::ClearContentInTree(GxTaskBase* task, int32_t ms, int32_t layerType) {
  Walk(task, [ms, layerType](GxTaskBase* t) {
    if (GxTaskLayer* l = AsLayer(t); l && (layerType == 0 || l->GetLayerType() == layerType)) l->ClearContent(ms);
  });
}

// Only tasks flagged as actors are touched, so folders and other plain tasks in the subtree are
// passed over.
void SeqAvgMain::FinishActionsInTree(GxTaskBase* task) {
  Walk(task, [](GxTaskBase* t) {
    if (GxTaskActor* a = AsActor(t)) a->FinishActions();
  });
}

// Unlike the reset and clear walks there is no type filter: every layer in the subtree has its
// local transition cancelled.
void SeqAvgMain::CancelLocalTransitsInTree(GxTaskBase* task) {
  Walk(task, [](GxTaskBase* t) {
    if (GxTaskLayer* l = AsLayer(t)) l->CancelLocalTransit();
  });
}

// True as soon as any actor in the subtree, the start task included, still has actions queued.
bool SeqAvgMain::HasActionsInTree(const GxTaskBase* task) {
  return Any(task, [](const GxTaskBase* t) {
    return (t->GetClassFlags() & TASKCLASS_ACTOR) && !static_cast<const GxTaskActor*>(t)->HasNoActions();
  });
}

bool SeqAvgMain::IsLocalTransitingInTree(const GxTaskBase* task) {
  return Any(task, [](const GxTaskBase* t) {
    return (t->GetClassFlags() & TASKCLASS_LAYER) && static_cast<const GxTaskLayer*>(t)->IsLocalTransiting();
  });
}

// --- messages ------------------------------------------------------------------------------------

void SeqAvgMain::PutMessage(const GxString& text, bool read, bool ignoreKinsoku, bool noAutoNewline) {
  // The command-hide flag is cleared even when there is no message window, so a new message always
  // undoes a script's window hiding.
  UserData().m_HideWindowByCommandFlag = false;
  if (!m_pMessageWindow) return;
  m_pMessageWindow->SetMessage(text, true, read, ignoreKinsoku, noAutoNewline);
  // every message ends in a click wait, an empty one as well (it has no end
  // of text to reach, so it waits at once)
  if (m_pMessageWindow->GetTextLength() == 0) m_pMessageWindow->WaitForClick();
}

void SeqAvgMain::ClearMessageWindow() {
  if (m_pMessageWindow) m_pMessageWindow->ClearMessage();
  ClearSpeakerName();
}

// Looks for the plain name first and the .png form second under the name folder; for a speaker
// "Rin" it tries folder + "Rin", then folder + "Rin.png". An empty name skips both lookups.
GxString SeqAvgMain::FindNamePicture(const GxString& name) const {
  if (name.empty()) return GxString();
  const GxString base = SystemConfig().GetFolder(kFolderName) + name;
  if (FileExists(base)) return base;
  // scenario names carry no extension; the plates are pictures
  if (FileExists(base + u".png")) return base + u".png";
  return GxString();
}

void SeqAvgMain::ClearSpeakerName() {
  if (m_pNameWindow) {
    m_pNameWindow->SetText(u"");
    m_pNameWindow->Hide();
  }
  if (m_pNameImage) {
    m_pNameImage->ResetLayer();
    m_pNameImage->Hide();
  }
}

// Mode 0 or an empty name clears the speaker. Mode 1 shows the name as text, mode 2 shows only a
// picture (no picture clears the speaker), and mode 3 uses the picture when there is one and the
// text otherwise. Any other mode returns without changing what is shown.
void SeqAvgMain::SetSpeakerName(const GxString& name, int32_t mode) {
  if (name.empty() || mode == 0) {
    ClearSpeakerName();
    return;
  }
  if (mode != 1 && mode != 2 && mode != 3) return;
  const GxString picture = mode == 1 ? GxString() : FindNamePicture(name);
  // With a picture, the name window is still shown but with empty text, next to the picture layer.
  if (!picture.empty()) {
    if (m_pNameWindow) {
      m_pNameWindow->SetText(u"");
      m_pNameWindow->Show();
    }
    if (m_pNameImage) {
      m_pNameImage->SetContentTexture(picture, 0);
      m_pNameImage->Show();
    }
  } else if (mode == 2) {
    ClearSpeakerName();
  } else {
    if (m_pNameWindow) {
      m_pNameWindow->SetText(name);
      m_pNameWindow->Show();
    }
    if (m_pNameImage) {
      m_pNameImage->ResetLayer();
      m_pNameImage->Hide();
    }
  }
}

// Splits a scenario line at the first speech-opener character. The opener stays with the message:
// for "Rin「Hello」", name is "Rin" and message is "「Hello」". The read flag is looked up by script
// name and 1-based line before the line is marked read, so a first showing reports unread.
void SeqAvgMain::OnScenarioText(GxQorWorker& worker, const GxString& text) {
  GxUserData& d = UserData();
  GxUserDataPerman& p = Perman();
  const GxString script = worker.GetScriptName();
  const int32_t line = worker.GetLineIndex() + 1;
  const bool read = p.IsMessageRead(script, line);
  const size_t opener = text.find_first_of(SystemConfig().GetSpeechOpeners());
  const int32_t mode = d.m_NameIdentifyMode;
  GxString name, message = text;
  bool shown = true;
  if (opener == GxString::npos || mode == 0) {
    ClearSpeakerName();
    PutMessage(text, read, d.m_IgnoreKinsoku, false);
  } else {
    name = text.substr(0, opener);
    message = text.substr(opener);
    // In mode 2 a speaker without a name picture is treated as no speaker, so the whole line, name
    // included, becomes the message.
    if (mode == 2 && FindNamePicture(name).empty()) {
      // no name plate: the line has no speaker after all
      name.clear();
      message = text;
    }
    // A name identify mode outside 0..3 puts nothing in the window, but the line is still marked
    // read and logged. The observer is not told.
    if (mode >= 1 && mode <= 3) {
      SetSpeakerName(name, mode);
      PutMessage(message, read, d.m_IgnoreKinsoku, false);
    } else {
      shown = false;
    }
  }
  // Marking happens after the read check above; doing it first would make every line look already
  // read.
  p.MarkMessageRead(script, line);
  d.RecordMessage(name, message, d.m_IgnoreKinsoku, false);
  if (shown && m_pObserver) m_pObserver->OnMessage(name, message, read);
}

// Always uses mode 3 for a speaker, so a missing name picture falls back to the name as text. The
// log and observer get an empty name when hasSpeaker is false, even if name holds text.
void SeqAvgMain::ShowScenarioMessage(const GxString& script, int32_t line, const GxString& name, bool hasSpeaker,
                                     const GxString& text, bool ignoreKinsoku, bool noAutoNewline) {
  GxUserDataPerman& p = Perman();
  const bool read = p.IsMessageRead(script, line);
  if (hasSpeaker) SetSpeakerName(name, 3);
  else ClearSpeakerName();
  PutMessage(text, read, ignoreKinsoku, noAutoNewline);
  p.MarkMessageRead(script, line);
  const GxString recorded = hasSpeaker ? name : GxString();
  UserData().RecordMessage(recorded, text, ignoreKinsoku, noAutoNewline);
  if (m_pObserver) m_pObserver->OnMessage(recorded, text, read);
}

// --- the player's modes ----------------------------------------------------------------------------

bool SeqAvgMain::SkipStep() {
  // Nothing is skipped while the window is minimized or the player has hidden the UI, and false
  // tells the caller nothing was passed.
  if (m_pCore->IsMinimized() || UI().IsHiddenByPlayer()) return false;
  GxUserData& d = UserData();
  const bool allowUnread = UserConfig().m_AllowSkipUnreadText;
  bool passed = false;
  if (GxTaskUIMessageWindowFx* w = m_pMessageWindow) {
    // Unread text stops skipping unless the user config allows skipping unread text. The early
    // returns below also leave holds and transitions untouched, so skip halts completely at the
    // first unread page.
    const bool read = w->IsRead() || allowUnread;
    // A click wait inside a message ("%c") is passed like the one at its
    // end; revealing first would stop at it and never get past.
    if (w->GetRemaining() > 0 && !w->IsClickWaiting()) {
      if (!read) return false;
      w->ShowAll(false, false);
      passed = true;
    } else if (w->IsClickWaiting()) {
      if (!read) return false;
      // Voice records are cleared only when Advance reports that the message finished, not when it
      // turns an inner page.
      if (w->Advance()) d.ClearVoiceRecords();
      passed = true;
    }
  }
  while (ReleaseHold(0x8)) passed = true;
  // Layer actions are finished and local transitions cancelled only when no layer-action hold is
  // pending.
  if (d.m_Hold_EndOfLayerActionAll == 0 && d.m_Hold_EndOfLayerActionSeparate == 0) {
    CancelLocalTransitsInTree(m_pRoot);
    FinishActionsInTree(m_pVisual);
  }
  // A running background transition counts as passed before the cancel below ends it.
  if (m_BgTransit.m_Transit) passed = true;
  CancelBackgroundTransit();
  return passed;
}

// The countdown restarts at the configured wait whenever the window is missing or not waiting for
// a click, so auto mode times each page from the moment its click wait begins.
void SeqAvgMain::AutoStep(int32_t elapsedMs) {
  if (UI().IsHiddenByPlayer()) return;
  const int32_t wait = UserConfig().m_AutoWaitTime;
  if (!m_pMessageWindow || !m_pMessageWindow->IsClickWaiting()) {
    UI().SetAutoCountdown(wait);
    return;
  }
  // Assuming CountDown subtracts the elapsed time, a wait of 2000 ms at 16 ms per step turns the
  // page after about 125 steps of click waiting.
  if (UI().CountDown(elapsedMs) > 0) return;
  if (AvgSound::IsVoicePlaying() && UserConfig().m_WaitVoiceEndOnAutoMode) {
    UI().SetAutoCountdown(0);  // the page turns in the first step after the voice
    return;
  }
  UI().SetAutoCountdown(wait);
  if (m_pMessageWindow->Advance()) OnMessageFinished(true);
}

// Voices are stopped here only when the voice-stop-timing setting is off; the voice records are
// cleared either way.
void SeqAvgMain::OnMessageFinished(bool stopVoices) {
  GxUserData& d = UserData();
  if (stopVoices && !UserConfig().m_VoiceStopTiming) AvgSound::StopVoices(d);
  d.ClearVoiceRecords();
}

// --- choices ------------------------------------------------------------------------------------------

void SeqAvgMain::SetSelectTextColor(int32_t k) {
  const GxUserData& d = UserData();
  // The second text color is used only when the user config asks to mark chosen items and this
  // menu's hash records item k as taken before.
  const bool taken = UserConfig().m_ChangeColorSelectedMenu && Perman().IsChoiceTaken(d.m_SelectHash, k);
  const uint32_t color = taken ? SystemConfig().GetSelectTextColor1() : SystemConfig().GetSelectTextColor0();
  // the choice plate is a text button, or a text panel in games that use one
  GxTaskUIBase* b = GetSelectButton(k);
  if (auto* button = dynamic_cast<GxTaskUITextButtonIs*>(b)) button->SetTextColor(color);
  else if (auto* panel = dynamic_cast<GxTaskUITextPanelFx*>(b)) panel->SetTextColor(color);
  else if (auto* panelIs = dynamic_cast<GxTaskUITextPanelIs*>(b)) panelIs->SetTextColor(color);
}

void SeqAvgMain::OpenSelectMenu() {
  GxUserData& d = UserData();
  // Only items that have a button can show, so the count stops at the number of built buttons.
  const int n = static_cast<int>(m_SelectButtons.size());
  int visible = 0;
  for (int k = 1; k <= n; ++k)
    if (const GxSelectMenuItem* item = d.GetSelectItem(k); item && item->m_Visible) ++visible;
  // With no visible item the menu does not open: m_IsSelecting is left as it was and the observer
  // is not told.
  if (visible == 0) {
    d.m_LastSelectNum = 0;
    return;
  }
  const GxTaskUIBase* first = GetSelectButton(1);
  // The block is centred in the space above the message window (768 without one). With window y
  // 568, three visible items and buttons 40 high, h is 50 and y starts at (568 - 150) / 2 = 209.
  const int32_t h = (first ? first->GetHeight() : 0) + 10;
  const float windowY = m_pMessageWindow ? m_pMessageWindow->GetPosition().y : 768.0f;
  int32_t y = static_cast<int32_t>((windowY - static_cast<float>(visible * h)) * 0.5f);
  int32_t delay = 0;
  for (int k = 1; k <= n; ++k) {
    GxTaskUIBase* b = GetSelectButton(k);
    const GxSelectMenuItem* item = d.GetSelectItem(k);
    if (!b || !item) continue;
    if (!item->m_Visible) {
      b->Hide();
      continue;
    }
    b->ResetUIState();
    b->SetText(item->m_Text);
    b->SetEnabled(item->m_Enable);
    b->Show();
    b->ClearActions();
    // Each button starts 32 pixels left of centre, fades in on track 0 and slides 32 pixels right
    // on track 1, both over 200 ms. It ends horizontally centred.
    b->SetPosition(GxVector3{static_cast<float>((1024 - b->GetWidth()) / 2 - 32), static_cast<float>(y), 0});
    b->SetAlpha(0);
    b->AddWait(0, delay);
    b->AddFadeIn(0, 200);
    b->AddWait(1, delay);
    b->AddAction(1, GxMakeAction(ACTION_MOVE_BY, 200, GxVector3{32, 0, 0}));
    SetSelectTextColor(k);
    y += h;
    // Only visible buttons advance y and the delay, so shown items stack without gaps and start 50
    // ms apart.
    delay += 50;
  }
  d.m_LastSelectNum = 0;
  d.m_IsSelecting = true;
  if (m_pObserver) m_pObserver->OnSelectOpened();
}

void SeqAvgMain::DecideSelect(int32_t k) {
  GxUserData& d = UserData();
  // Ignored unless a menu is open and item k (1-based) exists, so a second click after deciding
  // does nothing.
  if (!d.m_IsSelecting || !d.GetSelectItem(k)) return;
  if (!UserConfig().m_KeepAutoModeAfterSelect) UI().SetAutoMode(false);
  if (!UserConfig().m_KeepSkipModeAfterSelect) UI().SetSkipMode(false);
  for (size_t i = 0; i < m_SelectButtons.size(); ++i) {
    GxTaskUIBase* b = m_SelectButtons[i];
    if (!b->IsVisible()) continue;
    b->ClearActions();
    // The chosen button waits 400 ms and then fades out in place; the others fade and slide away
    // at once. All are hidden after their actions.
    if (static_cast<int32_t>(i) + 1 == k) {
      b->AddWait(0, 400);
      b->AddFadeOut(0, 200);
    } else {
      b->AddFadeOut(0, 200);
      b->AddAction(1, GxMakeAction(ACTION_MOVE_BY, 200, GxVector3{32, 0, 0}));
    }
    b->AddHide();
  }
  d.m_LastSelectNum = k;
  d.m_IsSelecting = false;
  Perman().MarkChoiceTaken(d.m_SelectHash, k);
  // The item is copied by value, so its label and gosub flag stay in a local while the worker
  // jumps and ResetSelectState runs.
  const GxSelectMenuItem item = *d.GetSelectItem(k);
  if (!item.m_Label.empty()) {
    GxQorWorkerEx* worker = GxScript().m_pMainWorker;
    const bool ok = worker && (item.m_UseGosub ? worker->Gosub(item.m_Label, nullptr)
                                               : worker->Goto(item.m_Label, nullptr));
    // A failed jump or a missing main worker logs the choice number and label, then stops the
    // script engine when there is one.
    if (!ok) {
      LogError(u"選択肢[%d]番のラベル [%s] が見つかりません\n", k, item.m_Label);
      if (GxQorEx* q = GxScript().m_pQor) q->SetStop();
    }
  }
  d.ResetSelectState();
}

// --- holds ---------------------------------------------------------------------------------------------

GxTaskLayer* SeqAvgMain::FindHoldLayer(const GxString& name) const {
  // A name starting with '$' is looked up among all tasks and gives null unless that task is a
  // layer; any other name must be a character layer.
  if (name.empty()) return nullptr;
  if (name[0] == u'$') return dynamic_cast<GxTaskLayer*>(GetManager()->FindTask(name));
  return GetCharacterLayer(name);
}

// The table fixes the release order: click wait, time wait, movie, all layer actions, one layer's
// actions, BGM, BGV, SE, voice. Each entry's release action ends the thing being waited on before
// the value is zeroed.
bool SeqAvgMain::ReleaseHold(int32_t mask) {
  GxUserData& d = UserData();
  struct Hold {
    int32_t* value;
    void (*release)(SeqAvgMain&, GxUserData&);
  };
  const Hold holds[] = {
      {&d.m_Hold_WaitClick, [](SeqAvgMain&, GxUserData&) {}},
      {&d.m_Hold_WaitTime, [](SeqAvgMain&, GxUserData& u) { u.m_Hold_WaitTime_TimeLeft = 0; }},
      {&d.m_Hold_EndOfMovie, [](SeqAvgMain& s, GxUserData&) { s.GetMovieLayer()->StopMovie(); }},
      {&d.m_Hold_EndOfLayerActionAll,
       [](SeqAvgMain& s, GxUserData&) {
         FinishActionsInTree(s.GetVisualLayer());
         CancelLocalTransitsInTree(s.GetVisualLayer());
       }},
      {&d.m_Hold_EndOfLayerActionSeparate,
       [](SeqAvgMain& s, GxUserData& u) {
         if (GxTaskLayer* l = s.FindHoldLayer(u.m_Hold_EndOfLayerActionSeparate_LayerName)) {
           l->FinishActions();
           l->CancelLocalTransit();
         }
         u.m_Hold_EndOfLayerActionSeparate_LayerName.clear();
       }},
      {&d.m_Hold_EndOfBGM, [](SeqAvgMain&, GxUserData& u) { AvgSound::StopBGM(u, 0); }},
      {&d.m_Hold_EndOfBGV, [](SeqAvgMain&, GxUserData& u) { AvgSound::StopBGV(u, 0); }},
      {&d.m_Hold_EndOfSE, [](SeqAvgMain&, GxUserData& u) { AvgSound::StopAllSE(u); }},
      {&d.m_Hold_EndOfVoice, [](SeqAvgMain&, GxUserData& u) { AvgSound::StopVoices(u); }},
  };
  // Only the first matching hold is released per call, and true is returned at once.
  for (const Hold& h : holds) {
    if ((*h.value & mask) == 0) continue;
    h.release(*this, d);
    *h.value = 0;
    return true;
  }
  return false;
}

// Drops each hold as soon as what it waits on has ended. Holds stay in force while their condition
// lasts.
void SeqAvgMain::UpdateHolds(int64_t delta) {
  GxUserData& d = UserData();
  if (d.m_Hold_WaitTime) {
    // delta is divided by 1000 before it is subtracted: 500 left with a delta of 16000 leaves 484.
    // Any result at or below zero ends the wait and stores 0, never a negative value.
    const int64_t left = static_cast<int64_t>(d.m_Hold_WaitTime_TimeLeft) - delta / 1000;
    if (left <= 0) {
      d.m_Hold_WaitTime_TimeLeft = 0;
      d.m_Hold_WaitTime = 0;
    } else {
      d.m_Hold_WaitTime_TimeLeft = static_cast<int32_t>(left);
    }
  }
  if (d.m_Hold_EndOfMovie && !m_pMovieLayer->IsMoviePlaying()) d.m_Hold_EndOfMovie = 0;
  if (d.m_Hold_EndOfLayerActionAll && !HasActionsInTree(m_pVisual) && !IsLocalTransitingInTree(m_pVisual))
    d.m_Hold_EndOfLayerActionAll = 0;
  if (d.m_Hold_EndOfLayerActionSeparate) {
    GxTaskLayer* l = FindHoldLayer(d.m_Hold_EndOfLayerActionSeparate_LayerName);
    // A layer name that no longer resolves also ends the hold, so a removed layer cannot hold the
    // script forever.
    if (!l || (l->HasNoActions() && !l->IsLocalTransiting())) {
      d.m_Hold_EndOfLayerActionSeparate = 0;
      d.m_Hold_EndOfLayerActionSeparate_LayerName.clear();
    }
  }
  if (d.m_Hold_EndOfBGM && !AvgSound::IsBGMPlaying()) d.m_Hold_EndOfBGM = 0;
  if (d.m_Hold_EndOfBGV && !AvgSound::IsBGVPlaying()) d.m_Hold_EndOfBGV = 0;
  if (d.m_Hold_EndOfSE && !AvgSound::IsSEPlaying()) d.m_Hold_EndOfSE = 0;
  if (d.m_Hold_EndOfVoice && !AvgSound::IsVoicePlaying()) d.m_Hold_EndOfVoice = 0;
}

// --- the background transition --------------------------------------------------------------------

bool SeqAvgMain::CaptureScreen() {
  // Without a capture target nothing is drawn, yet true is still returned.
  GxTexture* target = m_pBgTransit->GetTarget();
  if (!target) return true;
  // the layer itself stays out of the picture it is given
  const bool shown = m_pBgTransit->IsVisible();
  if (shown) m_pBgTransit->Hide();
  GetManager()->CaptureScreen(target);
  if (shown) m_pBgTransit->Show();
  return true;
}

bool SeqAvgMain::ReadCapture(std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height) {
  // Reads the layer's current draw texture, which is not necessarily the target that CaptureScreen
  // wrote into.
  GxTexture* target = m_pBgTransit->GetCurrentContent().GetDrawTexture();
  return target && GxGraphics::ReadPixels(target, pixels, width, height);
}

bool SeqAvgMain::StartBackgroundTransit(const GxString& picture, const GxString& mask, int32_t lengthMs,
                                        bool clearCharacters) {
  // Time left and total start equal at lengthMs, and progress starts at 0. The transit layer is
  // shown before the background layer gets the new picture.
  m_pBgTransit->SetMask(mask);
  m_BgTransit.m_Transit = true;
  m_BgTransit.m_TransitTimeLeft = lengthMs;
  m_BgTransit.m_TransitTimeTotal = lengthMs;
  if (clearCharacters) ResetLayersInTree(m_pStand, 0);
  m_pBgTransit->SetProgress(0);
  m_pBgTransit->Show();
  m_pBGLayer->SetContentPicture(picture, 0);
  return true;
}

// Returns false when no transition is running; otherwise it zeroes the time left and hides the
// layer without finishing any progress.
bool SeqAvgMain::CancelBackgroundTransit() {
  if (!m_BgTransit.m_Transit) return false;
  m_BgTransit.m_TransitTimeLeft = 0;
  m_BgTransit.m_Transit = false;
  m_pBgTransit->Hide();
  return true;
}
