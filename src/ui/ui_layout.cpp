/*
 * Widgets are built from two tables. A layout row names a module and a parent, and the module row
 * gives the UI type that picks the class. GxCreateUIByType maps a type to a newly allocated widget
 * and names it. The builder looks up the module, rejects negative sizes and unknown types with a
 * log entry, and applies the layout row before the module row. BuildUIFromLayout walks every
 * layout row once and builds those marked for creation under the given parent name.
 */
#include "ui/ui_layout.h"

#include "base/log.h"
#include "content/db_table.h"
#include "task/seq_base.h"
#include "task/task_manage.h"
#include "ui/ui_buttons.h"
#include "ui/ui_lists.h"
#include "ui/ui_manage.h"
#include "ui/ui_panels.h"
#include "ui/ui_sliders.h"
#include "ui/ui_text_widgets.h"

namespace {

template <typename T>
GxTaskUIBase* Make(GxTaskBase* parent, GxStringView local, int32_t index) {
  // The widget is constructed with a null manager and an empty task name. The task name is set
  // afterwards by GxCreateUIByType.
  return new T(nullptr, parent, GxStringView{}, local, index);
}

GxString SequenceNameOf(const GxTaskBase* t) {
  const GxSeqBase* seq = t ? t->GetOwningSequence() : nullptr;
  // A null task, or one without an owning sequence, gives an empty name for the log messages.
  return seq ? seq->GetName() : GxString();
}

// Sizes below 0 would make hit tests and drawing meaningless.
bool ModuleLooksSound(const DBUIModuleRow& row) {
  return row.m_Width >= 0 && row.m_Height >= 0 && row.m_ClientWidth >= 0 && row.m_ClientHeight >= 0;
}

}  // namespace

GxTaskUIBase* GxCreateUIByType(int32_t type, GxTaskBase* parent, GxStringView name, int32_t index) {
  // index -1: a local name only; otherwise the task name too
  const int32_t localIndex = index == -1 ? 0 : index;
  GxTaskUIBase* w = nullptr;
  switch (type) {
    case UITYPE_NULL: w = Make<GxTaskUINull>(parent, name, localIndex); break;
    case UITYPE_PANEL_FX: w = Make<GxTaskUIPanelFx>(parent, name, localIndex); break;
    case UITYPE_MESSAGE_WINDOW_FX: w = Make<GxTaskUIMessageWindowFx>(parent, name, localIndex); break;
    case UITYPE_TEXT_WINDOW_FX: w = Make<GxTaskUITextWindowFx>(parent, name, localIndex); break;
    case UITYPE_TEXT_PANEL_FX: w = Make<GxTaskUITextPanelFx>(parent, name, localIndex); break;
    case UITYPE_AUTOHIDE_PANEL_FX: w = Make<GxTaskUIAutoHidePanelFx>(parent, name, localIndex); break;
    case UITYPE_NOTICE_PANEL_FX: w = Make<GxTaskUINoticePanelFx>(parent, name, localIndex); break;
    case UITYPE_PANEL_IS: w = Make<GxTaskUIPanelIs>(parent, name, localIndex); break;
    case UITYPE_ANIME_PANEL_IS: w = Make<GxTaskUIAnimePanelIs>(parent, name, localIndex); break;
    case UITYPE_TEXT_PANEL_IS: w = Make<GxTaskUITextPanelIs>(parent, name, localIndex); break;
    case UITYPE_BUTTON_IS: w = Make<GxTaskUIButtonIs>(parent, name, localIndex); break;
    case UITYPE_TOGGLE_BUTTON_IS: w = Make<GxTaskUIToggleButtonIs>(parent, name, localIndex); break;
    case UITYPE_RADIO_BUTTON_IS: w = Make<GxTaskUIRadioButtonIs>(parent, name, localIndex); break;
    case UITYPE_TEXT_BUTTON_IS: w = Make<GxTaskUITextButtonIs>(parent, name, localIndex); break;
    case UITYPE_PRESS_BUTTON_IS: w = Make<GxTaskUIPressButtonIs>(parent, name, localIndex); break;
    case UITYPE_TIMER_BUTTON_IS: w = Make<GxTaskUITimerButtonIs>(parent, name, localIndex); break;
    case UITYPE_SPIN_BUTTON_IS: w = Make<GxTaskUISpinButtonIs>(parent, name, localIndex); break;
    case UITYPE_HSLIDER_IS: w = Make<GxTaskUIHSliderIs>(parent, name, localIndex); break;
    case UITYPE_VSLIDER_IS: w = Make<GxTaskUIVSliderIs>(parent, name, localIndex); break;
    case UITYPE_MENU_IS: w = Make<GxTaskUIMenuIs>(parent, name, localIndex); break;
    case UITYPE_HBAR_IS: w = Make<GxTaskUIHBarIs>(parent, name, localIndex); break;
    case UITYPE_TIP_HELP_IS: w = Make<GxTaskUITipHelpIs>(parent, name, localIndex); break;
    case UITYPE_DROP_MENU_ITEM_IS: w = Make<GxTaskUIDropMenuItemIs>(parent, name, localIndex); break;
    case UITYPE_DROP_MENU_IS: w = Make<GxTaskUIDropMenuIs>(parent, name, localIndex); break;
    case UITYPE_LIST_BOX_FX: w = Make<GxTaskUIListBoxFx>(parent, name, localIndex); break;
    case UITYPE_TEXT_LOG_FX: w = Make<GxTaskUITextLogFx>(parent, name, localIndex); break;
    // An unknown type returns before anything is allocated, so there is nothing to free.
    default: return nullptr;
  }
  if (index != -1 && !name.empty()) {
    // a family of indexed widgets ("btn_select" 0, 1, 2 ...) shares one
    // task name: the first keeps it, the others are found by index (and a
    // family of the same name on another screen by its folder)
    GxTaskManage* tm = w->GetManager();
    // When the widget has no manager, the name is always set, because there is nothing to check
    // for a clash.
    if (!tm || !tm->FindTask(name)) w->SetName(name);
  }
  return w;
}

GxUILayoutBuilder GxUILayoutBuilder::FromUIManage() {
  // Static empty tables stand in for missing ones, so the builder's pointers are never null and
  // stay valid for the program's lifetime.
  static const DBUIModule kNoModules;
  static const DBUILayout kNoLayouts;
  const GxUIManage& ui = GxUIManage::Get();
  return GxUILayoutBuilder(ui.GetModuleTable() ? *ui.GetModuleTable() : kNoModules,
                           ui.GetLayoutTable() ? *ui.GetLayoutTable() : kNoLayouts);
}

const DBUIModuleRow* GxUILayoutBuilder::FindModule(GxStringView name) const {
  // ID 0 is what a missing name gives, so a module needs an ID of 1 or more
  const int32_t id = m_Modules->FindID(GxString(name), 0);
  if (id <= 0) return nullptr;
  return m_Modules->GetRow(id);
}

const DBUILayoutRow* GxUILayoutBuilder::FindLayoutRow(GxStringView taskName, GxStringView where) const {
  if (!taskName.empty()) {
    // This is a linear scan over every ID up to the highest, skipping gaps, and the lowest
    // matching ID wins. An empty task name skips the scan and is logged like any miss.
    for (int32_t id = 0; id <= m_Layouts->GetHighestID(); ++id) {
      const DBUILayoutRow* row = m_Layouts->GetRow(id);
      if (row && row->m_TaskName == taskName) return row;
    }
  }
  LogError(u"UIレイアウトデータ[%s]が見つかりません:%s\n", GxString(taskName), GxString(where));
  return nullptr;
}

GxTaskUIBase* GxUILayoutBuilder::CreateWidgetFromModule(GxTaskBase* parent, const DBUIModuleRow& module,
                                                        GxStringView name, int32_t index) const {
  // The size check runs before construction, so a rejected module allocates no widget.
  if (!ModuleLooksSound(module)) {
    LogWarning(u"Warning/GxUILayout モジュールの大きさが負です (Module:%s/ID=%d):%s\n", module.m_Name, module.m_ID,
               SequenceNameOf(parent));
    return nullptr;
  }
  GxTaskUIBase* w = GxCreateUIByType(module.m_UIType, parent, name, index);
  if (!w) {
    LogWarning(u"Warning/GxUILayout UIタイプ %d は作成できません (Module:%s):%s\n", module.m_UIType, module.m_Name,
               SequenceNameOf(parent));
    return nullptr;
  }
  // Only the module row is applied here; no layout row takes part.
  w->ApplyModule(module);
  return w;
}

GxTaskUIBase* GxUILayoutBuilder::CreateWidgetFromLayout(GxTaskBase* parent, const DBUILayoutRow& row,
                                                        GxStringView name, int32_t index) const {
  // A layout row whose module name is unknown is logged with the owning sequence's name and builds
  // nothing.
  const DBUIModuleRow* module = FindModule(row.m_ModuleName);
  if (!module) {
    LogError(u"UIモジュールデータ[%s]が見つかりません:%s\n", row.m_ModuleName, SequenceNameOf(parent));
    return nullptr;
  }
  if (!ModuleLooksSound(*module)) {
    LogWarning(u"Warning/GxUILayout モジュールの大きさが負です (Module:%s/ID=%d):%s\n", module->m_Name,
               module->m_ID, SequenceNameOf(parent));
    return nullptr;
  }
  GxTaskUIBase* w = GxCreateUIByType(module->m_UIType, parent, name, index);
  if (!w) {
    LogWarning(u"Warning/GxUILayout UIタイプ %d は作成できません (Module:%s):%s\n", module->m_UIType,
               module->m_Name, SequenceNameOf(parent));
    return nullptr;
  }
  // the layout first, so that the module's size and hit rectangle are final
  w->ApplyLayout(row);
  w->ApplyModule(*module);
  return w;
}

int GxUILayoutBuilder::BuildUIFromLayout(GxTaskBase* parent, GxStringView parentName) const {
  // Without a parent or a name to match, nothing is built and 0 is returned.
  if (!parent || parentName.empty()) return 0;
  int made = 0;
  for (int32_t id = 0; id <= m_Layouts->GetHighestID(); ++id) {
    const DBUILayoutRow* row = m_Layouts->GetRow(id);
    if (!row || row->m_Create == 0 || row->m_ParentName != parentName) continue;
    // Each widget is created from its row's own task name and index. Only widgets that were
    // actually created are counted, so the result can be lower than the number of matching rows.
    if (CreateWidgetFromLayout(parent, *row, row->m_TaskName, row->m_TaskIndex)) ++made;
  }
  return made;
}
