// Helpers of the save tests: a compiled scenario with a worker that plays
// it to a message, and the adventure screen's scene tree (the layers,
// character layers, windows and choice buttons a saved game holds) built
// from the real task classes in a task manager of its own.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avg/save_file.h"
#include "avg/user_data.h"
#include "avg/user_data_perman.h"
#include "content/db_table.h"
#include "script/qor.h"
#include "script/qor_binder.h"
#include "script/qor_builtin.h"
#include "script/qor_worker.h"
#include "task/seq_base.h"
#include "task/task_folder.h"
#include "task/task_layer.h"
#include "task/task_manage.h"
#include "test_support.h"

namespace save_test {

using Files = std::vector<std::pair<std::string, std::string>>;

struct Texts : GxQorTextHandler {
  std::vector<GxString> shown;
  void OnScenarioText(GxQorWorker&, const GxString& text) override { shown.push_back(text); }
};

// A scenario compiled by qorc, with its engine, worker and binder.
class Scenario {
 public:
  explicit Scenario(const Files& files);
  bool Built() const { return m_Built; }
  // Steps from the label until the text is shown.
  bool PlayTo(const std::string& label, const std::u16string& text);
  // The next text shown ("" when the script ends first).
  GxString NextText();
  GxQor& Qor() { return m_Qor; }
  GxQorWorkerEx& Worker() { return m_Worker; }

 private:
  tess_test::TempDir m_Dir;
  GxQor m_Qor;
  GxQorWorkerEx m_Worker{&m_Qor};
  GxQorBuiltinDefault m_Builtins;
  GxQorFunctionBinder m_Binder;
  Texts m_Texts;
  bool m_Built = false;
};

// The scene tree of the adventure screen with n choice buttons and the
// characters of a small table.
class AdventureScene {
 public:
  explicit AdventureScene(int choices = 10);
  GxTaskManage& Manager() { return m_Tm; }
  GxTaskLayer* Layer(const char16_t* globalName);
  GxTaskLayer* Character(const GxString& name);
  GxTaskLayer* Button(int k);
  // One update step and the post-update pass.
  void Step(int64_t delta = 16666);
  // The context a save or load in this scene uses.
  GxSaveContext Context(GxQor* qor, GxQorWorker* worker);

 private:
  GxTaskManage m_Tm;
  GxDBTables m_Tables;
  GxTaskFolder* m_pRoot;
  GxSeqBase* m_pSeq;
  int m_Choices;
};

}  // namespace save_test
