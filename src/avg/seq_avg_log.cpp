/*
 * Runs the backlog screen. The constructor builds a root folder holding the UI widgets from the
 * layout and a background layer. m_First is the log index shown in the top row: Page moves it
 * within 0 .. GetLastFirstIndex, and RefreshRows redraws every row from it. Entering the sequence
 * jumps to the newest entries and turns skip and auto off. The wheel, the right click and the
 * widget events all end in Page, PlayVoices or Back, and Back switches to the sequence the work
 * slot recorded as previous.
 */
#include "avg/seq_avg_log.h"

#include <algorithm>

#include "audio/audio_system.h"
#include "audio/sound_channels.h"
#include "avg/user_data.h"
#include "content/db_table.h"
#include "task/task_layer.h"
#include "task/task_manage.h"
#include "ui/text_panel.h"
#include "ui/ui_base.h"
#include "ui/ui_layout.h"
#include "ui/ui_manage.h"
#include "ui/ui_text_widgets.h"

SeqAvgLog::SeqAvgLog(GxTaskManage* manager, GxTaskBase* parent, GxUserData* data, GxUIManage* ui, int rows,
                     GxGameSound* sound)
    : GxSeqTransitBase(manager, parent, u"SeqAvgLog"),
      m_pData(data),
      m_pUIManage(ui ? ui : &GxUIManage::Get()),
      m_pSound(sound),
      m_Rows(rows > 0 ? rows : 5) {
  SetAcceptUIEvent(true);
  m_pRoot = new GxTaskFolder(manager, this, u"$ROOT:SeqAvgLog");
  m_pUI = new GxTaskFolder(manager, m_pRoot, u"$UI:SeqAvgLog");
  m_pBackground = new GxTaskLayer(manager, m_pRoot, u"$BGLAYER:SeqAvgLog");
  m_pBackground->SetOrderZ(-10);
  GxUILayoutBuilder::FromUIManage().BuildUIFromLayout(m_pUI, u"$UI:SeqAvgLog");
}

GxTaskBase* SeqAvgLog::Widget(const char16_t* name, int32_t index) const { return m_pUI->FindLocalTask(name, index); }

GxTaskUITextWindowFx* SeqAvgLog::Row(int i) const {
  return dynamic_cast<GxTaskUITextWindowFx*>(Widget(u"tip_logwindow", i));
}

int32_t SeqAvgLog::GetLastFirstIndex() const {
  const int32_t count = m_pData ? static_cast<int32_t>(m_pData->m_MessageLog.size()) : 0;
  // For example, 12 entries with 5 rows give 7, so the last page shows entries 7 to 11. Three
  // entries give 0.
  return std::max(count - m_Rows, 0);
}

void SeqAvgLog::RefreshRows() {
  const int32_t count = m_pData ? static_cast<int32_t>(m_pData->m_MessageLog.size()) : 0;
  for (int i = 0; i < m_Rows; ++i) {
    GxTaskUITextWindowFx* row = Row(i);
    auto* voice = dynamic_cast<GxTaskActor*>(Widget(u"btn_voiceplay", i));
    // Every row is cleared first, so a row past the end of the log keeps no text from the previous
    // page.
    if (row) row->ClearMessage();
    const int32_t e = m_First + i;
    if (e >= count) {
      if (row) row->HideText();
      if (voice) voice->Hide();
      continue;
    }
    const GxMessageLogElement& entry = m_pData->m_MessageLog[static_cast<size_t>(e)];
    // the speaker in brackets on a line of its own, the message below
    const GxString text = entry.m_Name.empty() ? entry.m_Message : u"【" + entry.m_Name + u"】%r" + entry.m_Message;
    if (row) {
      row->SetMessage(text, entry.m_IgnoreKinsoku, entry.m_DisenableAutoNewline);
      row->ShowText();
    }
    bool hasVoice = false;
    // The voice button shows when any of the entry's voice slots names a file, not only the first.
    for (const GxMessageLogElement::Voice& v : entry.m_Voices) hasVoice = hasVoice || !v.m_VoiceFileName.empty();
    if (voice) {
      if (hasVoice) voice->Show();
      else voice->Hide();
    }
  }
}

bool SeqAvgLog::Page(int32_t by) {
  const int32_t last = GetLastFirstIndex();
  // Paging moves by entries, not whole pages. For example, m_First 2 with by -4 clamps to 0. When
  // the index is already at the limit, nothing is redrawn and the result is false.
  const int32_t next = std::clamp(m_First + by, 0, last);
  if (next == m_First) return false;
  m_First = next;
  RefreshRows();
  return true;
}

void SeqAvgLog::OnSequenceEnter(int slot) {
  GxSeqTransitBase::OnSequenceEnter(slot);
  // Each entry into the screen starts at the newest entries, whatever was shown last time.
  m_First = GetLastFirstIndex();
  RefreshRows();
  // reading the backlog stops skipping and the automatic mode
  if (m_pUIManage) {
    // Finds the main screen's message window by task name and sets the named toggle to 0, so the
    // button's state matches the mode just turned off. A missing window or button is skipped.
    auto untoggle = [&](const char16_t* name) {
      GxTaskManage* tm = GetManager();
      auto* window = tm ? dynamic_cast<GxTaskFolder*>(tm->FindTask(u"$MESWIN:SeqAvgMain")) : nullptr;
      if (auto* button = window ? dynamic_cast<GxTaskUIBase*>(window->FindLocalTask(name, 0)) : nullptr)
        button->SetValue(0);
    };
    if (m_pUIManage->IsSkipMode()) {
      m_pUIManage->SetSkipMode(false);
      untoggle(u"btn_skip");
    }
    if (m_pUIManage->IsAutoMode()) {
      m_pUIManage->SetAutoMode(false);
      untoggle(u"btn_auto");
    }
  }
  // The background picture is set on every entry and cleared on leave, so it is held only while
  // the backlog is shown.
  m_pBackground->SetContentPicture(m_PictureFolder + u"bg_avglog.png", 0);
}

void SeqAvgLog::OnSequenceLeave(int slot) {
  GxSeqTransitBase::OnSequenceLeave(slot);
  m_pBackground->ResetLayer();
}

void SeqAvgLog::ClickBack() {
  auto* back = dynamic_cast<GxTaskActor*>(Widget(u"btn_back", 0));
  // Goes through the back button's own permission check and OnUIEvent, so the wheel and right
  // click take the same path as a real click, click sound included.
  if (!back || !CanOperateUI(back, 0)) return;
  GxUIEvent e;
  e.m_pSender = back;
  e.m_EventCode = 1;
  OnUIEvent(back, e);
}

int SeqAvgLog::OnMouseWheel(float, float, int delta, uint32_t) {
  if (!IsSlotRunning()) return 0;
  // One notch is 120. A delta smaller than that in either direction gives 0 and does nothing.
  const int notches = delta / 120;
  if (notches > 0) {
    Page(-1);
  } else if (notches < 0) {
    // at the newest page the wheel turned down leaves the backlog
    if (m_First < GetLastFirstIndex()) Page(1);
    else ClickBack();
  }
  return 0;
}

int SeqAvgLog::OnRButtonDown(float, float, uint32_t, int) {
  if (IsSlotRunning()) ClickBack();
  return 0;
}

void SeqAvgLog::PlayVoices(int row) {
  if (!m_pData) return;
  const int32_t e = m_First + row;
  if (e < 0 || e >= static_cast<int32_t>(m_pData->m_MessageLog.size())) return;
  // row is counted from the top of the current page, so it is offset by m_First. An index outside
  // the log does nothing.
  GxGameSound* sound = m_pSound ? m_pSound : &GxGetAudioSystem().GetChannels();
  const GxDBTables* tables = GetManager() ? GetManager()->GetTables() : nullptr;
  const GxMessageLogElement& entry = m_pData->m_MessageLog[static_cast<size_t>(e)];
  for (int j = 0; j < GxMessageLogElement::kVoices; ++j) {
    const GxMessageLogElement::Voice& v = entry.m_Voices[static_cast<size_t>(j)];
    if (v.m_VoiceFileName.empty()) continue;
    const DBAvgCharRow* c = tables ? tables->avgChar.GetRow(v.m_VoiceCharID) : nullptr;
    // The volume group comes from the character's table row. With no tables, or an ID without a
    // row, group 0 is used.
    const int group = c ? c->m_VoiceVolumeID : 0;
    // channel 10 + j; the adventure screen's voice records stay as they are
    sound->PlayCharSound(j, v.m_VoiceFileName, group, v.m_VoiceCharID, 1, 0, 0, 0);
  }
}

void SeqAvgLog::Back() {
  const GxSeqWorkSlot* slot = GetSlot();
  // Without a recorded previous sequence nothing switches, but pending UI events are still
  // cleared.
  if (slot && !slot->m_PreviousName.empty() && GetManager())
    GetManager()->ChangeSequenceByName(slot->m_PreviousName, GetWorkIndex(), 0);
  ClearUIEvents();
}

int SeqAvgLog::OnUIEvent1(GxTaskBase* sender, const GxUIEvent&) {
  if (!sender) return 0;
  // the click sound, with the widget's system voice
  if ((sender->GetClassFlags() & TASKCLASS_CLICK_SOUND) && GetManager()) {
    auto* widget = dynamic_cast<GxTaskUIBase*>(sender);
    GetManager()->PlaySystemSound(0, widget ? widget->GetSystemSoundID() : -1);
  }
  const GxString& name = sender->GetLocalName();
  const int32_t index = sender->GetLocalIndex();
  if (name == u"btn_back") {
    Back();
    // Only the back button reports the event as consumed. The paging and voice buttons return 0.
    return 1;
  }
  if (name == u"btn_voiceplay") {
    PlayVoices(index);
  } else if (name == u"btn_b") {
    Page(-1);
  } else if (name == u"btn_bb") {
    // The double buttons move four entries, and only when not already at that end.
    if (m_First > 0) Page(-4);
  } else if (name == u"btn_f") {
    Page(1);
  } else if (name == u"btn_ff") {
    if (m_First < GetLastFirstIndex()) Page(4);
  }
  return 0;
}
