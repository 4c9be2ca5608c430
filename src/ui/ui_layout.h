// Screens built from tables: the UI module table (data/db_uimodule.txt: what
// a kind of widget is — class, images, size, hit rectangle) and the UI
// layout table (data/db_uilayout.txt: named instances of modules under named
// parents, with their initial state). A screen makes a folder "$UI:" + its
// name and asks the builder for every row under that name. See docs/ui.md.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/gxstring.h"

class GxTaskBase;
class GxTaskUIBase;
class DBUIModule;
class DBUILayout;
struct DBUIModuleRow;
struct DBUILayoutRow;

// The widget class of a UI type, named by the layout rule: index -1 makes
// `name` the local name (index 0) in the nearest folder; any other index
// makes it the task name and the local name with that index. Null for an
// unknown type.
GxTaskUIBase* GxCreateUIByType(int32_t uiType, GxTaskBase* parent, GxStringView name, int32_t index);

// True when the UI type makes a widget (GxCreateUIByType knows it).
bool GxIsUIType(int32_t uiType);
// The widget class a UI type makes ("GxTaskUIButtonIs"), or null. Classes
// ending in "Is" draw from an image set (uigis/<ImageSetName>.gis), those
// ending in "Fx" a picture (<ImageSetName>/<ImageName>.png).
const char* GxUITypeClassName(int32_t uiType);

class GxUILayoutBuilder {
 public:
  GxUILayoutBuilder(const DBUIModule& modules, const DBUILayout& layouts)
      : m_Modules(&modules), m_Layouts(&layouts) {}
  // Over the tables the UI manager was given (empty tables when none).
  static GxUILayoutBuilder FromUIManage();

  // Creates, in row order, every row whose Create is not 0 and whose
  // ParentName is parentName, as children of parent. Rows are not nested:
  // a widget's own rows need another call with it and its name. Returns
  // the number of widgets made; bad rows are logged and skipped.
  int BuildUIFromLayout(GxTaskBase* parent, GxStringView parentName) const;
  // One layout row: its module is looked up (missing: logged, null), the
  // class made, then ApplyLayout (row) and ApplyModule (module).
  GxTaskUIBase* CreateWidgetFromLayout(GxTaskBase* parent, const DBUILayoutRow& row, GxStringView name,
                                       int32_t index) const;
  // The same from a module row alone (ApplyModule only).
  GxTaskUIBase* CreateWidgetFromModule(GxTaskBase* parent, const DBUIModuleRow& row, GxStringView name,
                                       int32_t index) const;
  // The rules a layout row meets to build, checked without making anything
  // (the data check): for every row that is created, its module exists, has
  // a sound size and a type that makes a widget (errors), and its parent is
  // a folder a screen makes ("$NAME:Seq..."), a dialog ("dlg_...") or the
  // widget of another created row (a warning: code may still build rows
  // under another name). report(row ID, error, message) for each problem.
  void CheckRows(const std::function<void(int32_t id, bool error, const std::string& message)>& report) const;
  // The module of that name, or null (a module needs an ID of 1 or more).
  const DBUIModuleRow* FindModule(GxStringView name) const;
  // The first layout row with that task name; logged with `where` (the
  // sequence name) when there is none.
  const DBUILayoutRow* FindLayoutRow(GxStringView taskName, GxStringView where = u"SeqAvgMain") const;

 private:
  const DBUIModule* m_Modules;
  const DBUILayout* m_Layouts;
};
