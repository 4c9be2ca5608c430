// Test fixture: an engine that records what it reports, a game worker, the
// default built-ins and a binder, plus helpers to load and run programs
// written in the notation of qor_asm.h.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor_asm.h"
#include "script/qor.h"
#include "script/qor_binder.h"
#include "script/qor_builtin.h"
#include "script/qor_worker.h"

namespace qor_test {

class RecordingQor : public GxQor {
 public:
  std::vector<std::string> texts, warnings, errors;  // "line:message" (line 1-based)
  void OnText(const GxString& text) override {
    GxQor::OnText(text);
    texts.push_back(GxUtf16ToUtf8(text));
  }
  void OnWarning(const GxString& script, int32_t line, const GxString& message) override {
    GxQor::OnWarning(script, line, message);
    warnings.push_back(std::to_string(line + 1) + ":" + GxUtf16ToUtf8(message));
  }
  void OnError(const GxString& script, int32_t line, const GxString& message) override {
    GxQor::OnError(script, line, message);
    errors.push_back(std::to_string(line + 1) + ":" + GxUtf16ToUtf8(message));
  }
};

struct Rig {
  RecordingQor qor;
  GxQorWorkerEx worker{&qor};
  GxQorBuiltinDefault builtins;
  GxQorFunctionBinder binder;

  Rig() {
    qor.SetMainWorker(&worker);
    builtins.RegisterFunctions(&binder);
  }

  // Assembles the program, creates the EXTERN variables and resets the worker.
  std::string Load(const std::string& source) {
    qor.Clear();
    qor.ResetFlags();
    std::string error = Assemble(qor, source);
    qor.CreateExternVariables();
    worker.Reset();
    return error;
  }

  // Steps from the label until the worker stops; the number of steps.
  int Run(const std::string& label = "MAIN", int maxSteps = 100000) {
    if (!worker.Goto(GxW(label), nullptr)) return -1;
    int steps = 0;
    while (worker.IsRunning() && !qor.IsStopped() && steps < maxSteps) {
      worker.Step(&binder);
      ++steps;
    }
    return steps;
  }

  // Loads "*MAIN" and one expression line and evaluates the expression
  // (strict mode off unless asked).
  GxQorVariable Eval(const std::string& expr, bool strict = false) {
    std::string error = Load("*MAIN\nEXPR " + expr);
    EXPECT_EQ(error, "") << expr;
    GxQorVariable r;
    if (!worker.Goto(u"MAIN", nullptr)) {
      ADD_FAILURE() << "no MAIN";
      return r;
    }
    worker.Eval_Token(GxQorRunPos{1, 1}, &r, strict, &binder);
    return r;
  }

  const GxQorVariable* Global(const char* name) {
    GxQorVariableSet* v = worker.FindGlobalVariable(GxW(name));
    return v ? &v->m_Value : nullptr;
  }
};

using Lines = std::vector<std::string>;

inline std::string Text(const GxQorVariable& v) { return GxUtf16ToUtf8(v.ToText()); }

}  // namespace qor_test
