// Shared by the script fuzz targets: an engine that reports nothing, the
// default built-ins, and a bounded run.
#pragma once

#include "base/log.h"
#include "script/qor.h"
#include "script/qor_binder.h"
#include "script/qor_builtin.h"
#include "script/qor_worker.h"

class FuzzQor : public GxQor {};

// Calls of names the default set lacks succeed with Null, so more of the
// program runs; DumpVarToFile and the file built-ins are left out.
class FuzzBinder : public GxQorFunctionBinder {
 public:
  bool CallFunction(const GxString& name, int32_t index, GxQorVariable& args, GxQorWorker* worker,
                    GxQorScriptEntity* entity, GxQorExecStack& stack, GxQorVariable& result) override {
    if (name == u"dumpvartofile" || name == u"isfileexist" || name == u"getfilesize") return true;
    if (!FindFunction(name)) return true;
    return GxQorFunctionBinder::CallFunction(name, index, args, worker, entity, stack, result);
  }
};

// One engine, worker and binder for the whole run (setting them up for every
// input would cost more than the input itself); each input starts from an
// empty program (Start).
struct FuzzMachine {
  FuzzQor qor;
  GxQorWorkerEx worker{&qor};
  GxQorBuiltinDefault builtins;
  FuzzBinder binder;

  FuzzMachine() {
    qor.SetMainWorker(&worker);
    builtins.RegisterFunctions(&binder);
  }
  static FuzzMachine& Get() {
    static FuzzMachine* m = new FuzzMachine;  // never destroyed: libFuzzer exits without unwinding
    return *m;
  }
  void Start() {
    qor.Clear();
    qor.ResetFlags();
    qor.CreateExternVariables();
    worker.Reset();
  }
};

inline void FuzzRun(GxQor& qor, GxQorWorker& worker, GxQorFunctionBinder& binder, int maxSteps) {
  for (int i = 0; i < maxSteps && worker.IsRunning(); ++i) {
    if (qor.IsStopped()) qor.ResetFlags();  // go on after errors too
    worker.Step(&binder);
  }
}
