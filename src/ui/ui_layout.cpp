#include "ui/ui_layout.h"

#include <map>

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
  return new T(nullptr, parent, GxStringView{}, local, index);
}

GxString SequenceNameOf(const GxTaskBase* t) {
  const GxSeqBase* seq = t ? t->GetOwningSequence() : nullptr;
  return seq ? seq->GetName() : GxString();
}

// Sizes below 0 would make hit tests and drawing meaningless.
bool ModuleLooksSound(const DBUIModuleRow& row) {
  return row.m_Width >= 0 && row.m_Height >= 0 && row.m_ClientWidth >= 0 && row.m_ClientHeight >= 0;
}

}  // namespace

// Every UI type and the widget class it makes.
#define TESS_UI_TYPES(X) \
  X(UITYPE_NULL, GxTaskUINull) \
  X(UITYPE_PANEL_FX, GxTaskUIPanelFx) \
  X(UITYPE_MESSAGE_WINDOW_FX, GxTaskUIMessageWindowFx) \
  X(UITYPE_TEXT_WINDOW_FX, GxTaskUITextWindowFx) \
  X(UITYPE_TEXT_PANEL_FX, GxTaskUITextPanelFx) \
  X(UITYPE_AUTOHIDE_PANEL_FX, GxTaskUIAutoHidePanelFx) \
  X(UITYPE_NOTICE_PANEL_FX, GxTaskUINoticePanelFx) \
  X(UITYPE_PANEL_IS, GxTaskUIPanelIs) \
  X(UITYPE_ANIME_PANEL_IS, GxTaskUIAnimePanelIs) \
  X(UITYPE_TEXT_PANEL_IS, GxTaskUITextPanelIs) \
  X(UITYPE_BUTTON_IS, GxTaskUIButtonIs) \
  X(UITYPE_TOGGLE_BUTTON_IS, GxTaskUIToggleButtonIs) \
  X(UITYPE_RADIO_BUTTON_IS, GxTaskUIRadioButtonIs) \
  X(UITYPE_TEXT_BUTTON_IS, GxTaskUITextButtonIs) \
  X(UITYPE_PRESS_BUTTON_IS, GxTaskUIPressButtonIs) \
  X(UITYPE_TIMER_BUTTON_IS, GxTaskUITimerButtonIs) \
  X(UITYPE_SPIN_BUTTON_IS, GxTaskUISpinButtonIs) \
  X(UITYPE_HSLIDER_IS, GxTaskUIHSliderIs) \
  X(UITYPE_VSLIDER_IS, GxTaskUIVSliderIs) \
  X(UITYPE_MENU_IS, GxTaskUIMenuIs) \
  X(UITYPE_HBAR_IS, GxTaskUIHBarIs) \
  X(UITYPE_TIP_HELP_IS, GxTaskUITipHelpIs) \
  X(UITYPE_DROP_MENU_ITEM_IS, GxTaskUIDropMenuItemIs) \
  X(UITYPE_DROP_MENU_IS, GxTaskUIDropMenuIs) \
  X(UITYPE_LIST_BOX_FX, GxTaskUIListBoxFx) \
  X(UITYPE_TEXT_LOG_FX, GxTaskUITextLogFx)

bool GxIsUIType(int32_t type) {
  switch (type) {
#define TESS_KNOWN_UI(type, Class) case type:
    TESS_UI_TYPES(TESS_KNOWN_UI)
#undef TESS_KNOWN_UI
      return true;
    default:
      return false;
  }
}

const char* GxUITypeClassName(int32_t type) {
  switch (type) {
#define TESS_UI_CLASS_NAME(type, Class) \
  case type: return #Class;
    TESS_UI_TYPES(TESS_UI_CLASS_NAME)
#undef TESS_UI_CLASS_NAME
    default:
      return nullptr;
  }
}

GxTaskUIBase* GxCreateUIByType(int32_t type, GxTaskBase* parent, GxStringView name, int32_t index) {
  // index -1: a local name only; otherwise the task name too
  const int32_t localIndex = index == -1 ? 0 : index;
  GxTaskUIBase* w = nullptr;
  switch (type) {
#define TESS_MAKE_UI(type, Class) \
  case type: w = Make<Class>(parent, name, localIndex); break;
    TESS_UI_TYPES(TESS_MAKE_UI)
#undef TESS_MAKE_UI
    default: return nullptr;
  }
  if (index != -1 && !name.empty()) {
    // a family of indexed widgets ("btn_select" 0, 1, 2 ...) shares one
    // task name: the first keeps it, the others are found by index (and a
    // family of the same name on another screen by its folder)
    GxTaskManage* tm = w->GetManager();
    if (!tm || !tm->FindTask(name)) w->SetName(name);
  }
  return w;
}

GxUILayoutBuilder GxUILayoutBuilder::FromUIManage() {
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
  w->ApplyModule(module);
  return w;
}

GxTaskUIBase* GxUILayoutBuilder::CreateWidgetFromLayout(GxTaskBase* parent, const DBUILayoutRow& row,
                                                        GxStringView name, int32_t index) const {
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

void GxUILayoutBuilder::CheckRows(
    const std::function<void(int32_t id, bool error, const std::string& message)>& report) const {
  // the widgets the rows make, by task name
  std::map<GxString, int32_t> made;
  for (int32_t id = 0; id <= m_Layouts->GetHighestID(); ++id) {
    const DBUILayoutRow* row = m_Layouts->GetRow(id);
    if (row && row->m_Create != 0 && !row->m_TaskName.empty()) made.emplace(row->m_TaskName, id);
  }
  for (int32_t id = 0; id <= m_Layouts->GetHighestID(); ++id) {
    const DBUILayoutRow* row = m_Layouts->GetRow(id);
    if (!row || row->m_Create == 0) continue;
    const std::string task = GxUtf16ToUtf8(row->m_TaskName);
    const DBUIModuleRow* module = FindModule(row->m_ModuleName);
    if (!module) {
      report(id, true, "layout " + task + ": module '" + GxUtf16ToUtf8(row->m_ModuleName) + "' does not exist");
    } else if (!ModuleLooksSound(*module)) {
      report(id, true, "layout " + task + ": module '" + GxUtf16ToUtf8(row->m_ModuleName) + "' has a negative size");
    } else if (!GxIsUIType(module->m_UIType)) {
      report(id, true, "layout " + task + ": module '" + GxUtf16ToUtf8(row->m_ModuleName) + "' has the UI type " +
                     std::to_string(module->m_UIType) + ", which makes no widget");
    }
    // a folder a screen makes ("$UI:SeqConfig", "$UI_SOUND:SeqConfig"), a
    // dialog the engine makes ("dlg_shutdown") or the widget of another row
    const GxString& parent = row->m_ParentName;
    const size_t colon = parent.find(u':');
    if (!parent.empty() && parent[0] == u'$' && colon != GxString::npos && colon > 1 && colon + 1 < parent.size())
      continue;
    if (parent.rfind(u"dlg_", 0) == 0 || made.count(parent)) continue;
    if (parent.empty()) {
      report(id, true, "layout " + task + ": the row names no parent");
    } else {
      // rows under another name are built only when some code asks for it
      report(id, false, "layout " + task + ": the parent '" + GxUtf16ToUtf8(parent) +
                            "' is no screen's folder ($NAME:Seq...), no dialog (dlg_...) and no widget another row makes");
    }
  }
}

int GxUILayoutBuilder::BuildUIFromLayout(GxTaskBase* parent, GxStringView parentName) const {
  if (!parent || parentName.empty()) return 0;
  int made = 0;
  for (int32_t id = 0; id <= m_Layouts->GetHighestID(); ++id) {
    const DBUILayoutRow* row = m_Layouts->GetRow(id);
    if (!row || row->m_Create == 0 || row->m_ParentName != parentName) continue;
    if (CreateWidgetFromLayout(parent, *row, row->m_TaskName, row->m_TaskIndex)) ++made;
  }
  return made;
}
