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

inline void FuzzRun(GxQor& qor, GxQorWorker& worker, GxQorFunctionBinder& binder, int maxSteps) {
  for (int i = 0; i < maxSteps && worker.IsRunning(); ++i) {
    if (qor.IsStopped()) qor.ResetFlags();  // go on after errors too
    worker.Step(&binder);
  }
}
