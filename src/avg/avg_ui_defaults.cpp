/*
 * Builds the playing screen's fallback message window, name window and choice buttons from a
 * three-row module table that is parsed from text once and kept. Each maker looks up its row by
 * module name through a layout builder that has an empty layout table, then creates the widget
 * under the given parent. The two window makers also place the widget and set its draw order, and
 * a choice button gets its index k.
 */
#include "avg/avg_ui_defaults.h"

#include <string>

#include "content/db_table.h"
#include "task/task_manage.h"
#include "ui/ui_layout.h"
#include "ui/ui_text_widgets.h"

namespace {

// The built-in modules, in the module table's own text form: ID, UIType,
// Name, ImageSetName, ImageName, Width, Height, ClientLeft, ClientTop,
// ClientWidth, ClientHeight, ShapeType, FontIndex, AnimeSpeed.
const char kModules[] =
    "1\t9\t$builtin_meswin\t\t\t1000\t200\t48\t40\t904\t140\t0\t2\t0\n"
    "2\t11\t$builtin_namewin\t\t\t240\t44\t12\t8\t216\t28\t0\t2\t0\n"
    "3\t11\t$builtin_select\t\t\t620\t54\t16\t12\t588\t30\t0\t2\t0\n";

const DBUIModule& Modules() {
  // The table is parsed on first use and kept for the rest of the run. The size minus one leaves
  // the terminating NUL out of the parsed bytes.
  static const DBUIModule table = [] {
    DBUIModule t;
    t.LoadFromMemory(reinterpret_cast<const uint8_t*>(kModules), sizeof(kModules) - 1, u"$builtin");
    return t;
  }();
  return table;
}

GxTaskUIBase* Make(GxTaskBase* parent, const char16_t* module, GxStringView name, int32_t index) {
  // An empty layout table, so only module rows feed the builder. It is built once and shared by
  // every call.
  static const DBUILayout noLayout;
  const GxUILayoutBuilder builder(Modules(), noLayout);
  const DBUIModuleRow* row = builder.FindModule(module);
  // Null when the module name has no row in the table.
  return row ? builder.CreateWidgetFromModule(parent, *row, name, index) : nullptr;
}

}  // namespace

GxTaskUIMessageWindowFx* AvgMakeDefaultMessageWindow(GxTaskManage*, GxTaskBase* parent, GxStringView name) {
  auto* w = static_cast<GxTaskUIMessageWindowFx*>(Make(parent, u"$builtin_meswin", name, 0));
  w->SetPosition(GxVector3{12, 556, 0});
  w->SetOrderZ(15000);
  return w;
}

GxTaskUITextPanelFx* AvgMakeDefaultNameWindow(GxTaskManage*, GxTaskBase* parent, GxStringView name) {
  auto* w = static_cast<GxTaskUITextPanelFx*>(Make(parent, u"$builtin_namewin", name, 0));
  w->SetPosition(GxVector3{24, 512, 0});
  w->SetOrderZ(15001);
  return w;
}

GxTaskUIBase* AvgMakeDefaultSelectButton(GxTaskManage*, GxTaskBase* parent, int32_t k) {
  return Make(parent, u"$builtin_select", u"btn_select", k);
}
