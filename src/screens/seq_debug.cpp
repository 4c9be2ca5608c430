/*
 * Runs the writers' label-jump screen. The constructor links each list box to its slider, sets the
 * column widths and fills the script list from the loaded code. A script chosen in the script list
 * (OnUIEvent15) rebuilds m_LabelDefs, pointers into the code's global label table sorted by line,
 * and the label list is filled from it in the same order, so a label-list selection index maps
 * straight into m_LabelDefs. Run and edit both act on GetSelectedLabel; run may first reset the
 * adventure state, then sends the main worker to the label and switches to the adventure sequence.
 */
#include "screens/seq_debug.h"

#include <algorithm>

#include "avg/seq_avg_main.h"
#include "base/log.h"
#include "config/config.h"
#include "debug/debug_tools.h"
#include "debug/editor_jump.h"
#include "script/qor.h"
#include "script/qor_worker.h"
#include "script/script_context.h"
#include "ui/ui_buttons.h"
#include "ui/ui_lists.h"
#include "ui/ui_sliders.h"

SeqDebug::SeqDebug(GxTaskManage* tm, GxTaskBase* parent, GxCoreServices* core) : GxSeqScreen(tm, parent, kName, core) {
  // Widget lookups may yield null; every later use of these members checks for that.
  m_pScripts = dynamic_cast<GxTaskUIListBoxFx*>(Widget(u"lbox_scriptselect"));
  m_pLabels = dynamic_cast<GxTaskUIListBoxFx*>(Widget(u"lbox_labelselect"));
  // each list scrolls its slider and the slider scrolls the list
  auto link = [this](GxTaskUIListBoxFx* list, const char16_t* sliderName) {
    auto* slider = dynamic_cast<GxTaskUISliderIs*>(Widget(sliderName));
    if (!list || !slider) return;
    list->SetLinkedSlider(slider);
    slider->SetLinkedWidget(list);
  };
  link(m_pScripts, u"vsld_scriptselect");
  link(m_pLabels, u"vsld_labelselect");
  // The script list has one column; the label list has the line-number column, then the name.
  if (m_pScripts) m_pScripts->SetColumnWidths({432});
  if (m_pLabels) m_pLabels->SetColumnWidths({72, 360});
  // Auto-toggle lets a click flip the button's value flag, which RunSelectedLabel reads.
  if (auto* fin = dynamic_cast<GxTaskUIToggleButtonIs*>(Widget(u"btn_callfin"))) fin->SetAutoToggle(true);
  FillScripts();
}

void SeqDebug::FillScripts() {
  const GxQorEx* qor = GxScript().m_pQor;
  const size_t count = qor ? qor->GetScripts().size() : 0;
  // Skips the refill when both the script count and the list's item count still match the last
  // fill, so re-entering keeps the current selection and label list.
  if (!m_pScripts || (count == m_ScriptsFilled && m_pScripts->GetItemCount() == static_cast<int32_t>(count))) return;
  m_pScripts->ClearItems();
  if (qor)
    for (const auto& s : qor->GetScripts()) m_pScripts->AddItem(s->m_ScriptName);
  m_ScriptsFilled = count;
  // Labels belong to a script chosen in the old list, so they are dropped with it.
  if (m_pLabels) m_pLabels->ClearItems();
  m_LabelDefs.clear();
}

void SeqDebug::OnEnter() {
  AddImageSet(u"ui_debug.gis");
  FillScripts();
  UpdateButtons();
}

void SeqDebug::ChooseScript(int32_t index) {
  if (!m_pLabels) return;
  m_pLabels->ClearItems();
  m_LabelDefs.clear();
  const GxQorEx* qor = GxScript().m_pQor;
  // An index out of range, such as -1, leaves both the label list and m_LabelDefs empty.
  if (!qor || index < 0 || static_cast<size_t>(index) >= qor->GetScripts().size()) return;
  const GxString& script = qor->GetScripts()[static_cast<size_t>(index)]->m_ScriptName;
  for (const GxQorLabelDefinition& l : qor->GetGlobalLabels().All())
    if (l.m_ScriptName == script) m_LabelDefs.push_back(&l);
  // A stable sort keeps the label table's order for labels on the same line.
  std::stable_sort(m_LabelDefs.begin(), m_LabelDefs.end(),
                   [](const GxQorLabelDefinition* a, const GxQorLabelDefinition* b) { return a->m_Line < b->m_Line; });
  // Lines are shown 1-based and zero-padded; m_Line 41 shows as "00000042:".
  for (const GxQorLabelDefinition* l : m_LabelDefs) m_pLabels->AddItemColumns({GxFormat(u"%08d:", l->m_Line + 1), l->m_Name});
  UpdateButtons();
}

const GxQorLabelDefinition* SeqDebug::GetSelectedLabel() const {
  if (!m_pLabels) return nullptr;
  const int32_t s = m_pLabels->GetSelection();
  // Valid because the rows were added in m_LabelDefs order.
  return s >= 0 && static_cast<size_t>(s) < m_LabelDefs.size() ? m_LabelDefs[static_cast<size_t>(s)] : nullptr;
}

void SeqDebug::UpdateButtons() {
  const bool selected = GetSelectedLabel() != nullptr;
  if (GxTaskUIBase* b = Widget(u"btn_runlabel")) b->SetEnabled(selected);
  if (GxTaskUIBase* b = Widget(u"btn_editlabel")) b->SetEnabled(selected);
}

int SeqDebug::OnUIEvent15(GxTaskBase* sender, const GxUIEvent& event) {
  // The event parameter is taken as the script index; events from other senders only refresh the
  // buttons.
  if (sender == m_pScripts) ChooseScript(event.m_Param);
  UpdateButtons();
  return 1;
}

bool SeqDebug::RunSelectedLabel() {
  const GxQorLabelDefinition* label = GetSelectedLabel();
  SeqAvgMain* avg = Adventure();
  if (!label) return false;
  if (!avg) {
    LogError(u"遷移先のシーケンスが見つかりません(%s)\n", SeqAvgMain::kName);
    return false;
  }
  GxTaskUIBase* fin = Widget(u"btn_callfin");
  if (fin && fin->GetValueFlag()) {
    ResetAdventureState(true);
    avg->FadeFromBlack(0);
  }
  GxQorWorkerEx* worker = GxScript().m_pMainWorker;
  // A failed jump leaves the screen where it is and returns false.
  if (!worker || !worker->ClearAndGoto(label->m_Name, nullptr)) return false;
  return ChangeSequenceByName(SeqAvgMain::kName, 0, SCREEN_ENTER_RESTORED);
}

int SeqDebug::OnClick(GxTaskUIBase*, const GxString& name, const GxUIEvent&) {
  // Runs before dispatch, so the buttons follow the selection even for names this screen does not
  // handle.
  UpdateButtons();
  if (name == u"btn_runlabel") {
    RunSelectedLabel();
  } else if (name == u"btn_editlabel") {
    if (const GxQorLabelDefinition* l = GetSelectedLabel()) {
      if (GxDebugTools* tools = GxDebugTools::Current()) {
        // Both paths take the 1-based line; the configured editor command is used only when no
        // debug tools are present.
        tools->OpenScriptLine(l->m_ScriptName, l->m_Line + 1);
      } else {
        const GxString folder = SystemConfig().GetFolder(kFolderScripts);
        GxOpenScriptLine(SystemConfig().GetTextEditorCommand(), GxScriptSourcePath(folder, l->m_ScriptName),
                         l->m_Line + 1);
      }
    }
  } else if (name == u"btn_back") {
    ReturnToPrevious(0);
  } else {
    return 0;
  }
  return 1;
}
