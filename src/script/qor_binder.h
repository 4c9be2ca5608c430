// Binding of built-in functions: delegates over member functions of
// built-in set objects, registered by name in the function binder.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "base/gxstring.h"
#include "script/qor_variable.h"
#include "script/qor_worker.h"

// The calling convention of a built-in function: the name as called, the
// built-in index from the compiled code, the arguments (an Array value, one
// element per argument), the calling worker, the calling frame's script
// instance, the worker's exec stack and the result (Null on entry).
class GxQorDelegateBase {
 public:
  virtual ~GxQorDelegateBase() = default;
  virtual bool Invoke(const GxString& name, int32_t index, GxQorVariable& args, GxQorWorker* worker,
                      GxQorScriptEntity* entity, GxQorExecStack& stack, GxQorVariable& result) = 0;
};

template <class T>
class GxQorDelegate : public GxQorDelegateBase {
 public:
  using Method = bool (T::*)(const GxString&, int32_t, GxQorVariable&, GxQorWorker*, GxQorScriptEntity*,
                             GxQorExecStack&, GxQorVariable&);
  GxQorDelegate() = default;
  GxQorDelegate(T* object, Method method) : m_pObject(object), m_pMethod(method) {}
  bool Invoke(const GxString& name, int32_t index, GxQorVariable& args, GxQorWorker* worker,
              GxQorScriptEntity* entity, GxQorExecStack& stack, GxQorVariable& result) override {
    if (!m_pObject || !m_pMethod) return false;
    return (m_pObject->*m_pMethod)(name, index, args, worker, entity, stack, result);
  }
  virtual void Bind(T* object, Method method) {
    m_pObject = object;
    m_pMethod = method;
  }

 private:
  T* m_pObject = nullptr;
  Method m_pMethod = nullptr;
};

class GxQorFunctionBinder {
 public:
  GxQorFunctionBinder() = default;
  virtual ~GxQorFunctionBinder() { Clear(); }
  GxQorFunctionBinder(const GxQorFunctionBinder&) = delete;
  GxQorFunctionBinder& operator=(const GxQorFunctionBinder&) = delete;

  // FindFunction, then the delegate's Invoke; false when the name is not
  // registered or the function fails.
  virtual bool CallFunction(const GxString& name, int32_t index, GxQorVariable& args, GxQorWorker* worker,
                            GxQorScriptEntity* entity, GxQorExecStack& stack, GxQorVariable& result);
  // Takes ownership of the delegate. The key is the name with A..Z lowered;
  // a taken key logs "GxQorFunctionBinder::AddFunction/同名関数が既に登録されています (%s)\n",
  // destroys the delegate and gives false.
  virtual bool AddFunction(const GxString& name, GxQorDelegateBase* delegate);
  virtual bool RemoveFunction(const GxString& name);
  // Looks the name up unchanged (no case conversion).
  virtual GxQorDelegateBase* FindFunction(const GxString& name) const;
  virtual void Clear();

  const std::map<GxString, std::unique_ptr<GxQorDelegateBase>>& GetFunctions() const { return m_Functions; }
  // Raised by every registration change (callers may cache lookups by it).
  uint64_t GetGeneration() const { return m_Generation; }

 private:
  std::map<GxString, std::unique_ptr<GxQorDelegateBase>> m_Functions;
  uint64_t m_Generation = 0;
};

// Argument k of a call: extends the argument array to k + 1 elements first,
// so a missing argument reads as Null.
GxQorVariable& GxQorArg(GxQorVariable& args, int k);
// The number of arguments given.
int GxQorArgCount(const GxQorVariable& args);
