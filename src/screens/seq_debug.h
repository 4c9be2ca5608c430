// SeqDebug: the writers' screen for starting the scenario at any label and
// for opening a label's source line in the text editor. It lists the
// script files of the loaded code, and for the chosen file its labels in
// line order. Reached from the title with Shift held on "start" when the
// developer switch DebugModeFlag is on. See docs/screens.md.
#pragma once

#include <vector>

#include "screens/screen_base.h"

class GxTaskUIListBoxFx;
struct GxQorLabelDefinition;

class SeqDebug : public GxSeqScreen {
 public:
  static constexpr const char16_t* kName = u"SeqDebug";
  SeqDebug(GxTaskManage* manager, GxTaskBase* parent, GxCoreServices* core);

  int OnUIEvent15(GxTaskBase* sender, const GxUIEvent& event) override;

  // Fills the label list with the labels of script file `index` (in the
  // code's file order), sorted by line.
  void ChooseScript(int32_t index);
  // The label of the label list's selection, or null.
  const GxQorLabelDefinition* GetSelectedLabel() const;
  bool RunSelectedLabel();
  GxTaskUIListBoxFx* GetScriptList() const { return m_pScripts; }
  GxTaskUIListBoxFx* GetLabelList() const { return m_pLabels; }

 protected:
  void OnEnter() override;
  int OnClick(GxTaskUIBase* sender, const GxString& name, const GxUIEvent& event) override;

 private:
  void FillScripts();
  void UpdateButtons();
  GxTaskUIListBoxFx* m_pScripts = nullptr;
  GxTaskUIListBoxFx* m_pLabels = nullptr;
  std::vector<const GxQorLabelDefinition*> m_LabelDefs;
  size_t m_ScriptsFilled = 0;
};
