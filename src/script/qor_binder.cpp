/*
 * Keeps the table of built-in functions, mapping each name to a delegate. AddFunction stores each
 * delegate under its ASCII-lowered name and owns it from then on. RemoveFunction and Clear drop
 * entries, and every successful change raises the generation counter so cached lookups can tell
 * the table changed. CallFunction forwards a call to the delegate it finds, and GxQorArg and
 * GxQorArgCount read the arguments of a call from its Array value.
 */
#include "script/qor_binder.h"

#include "base/log.h"

bool GxQorFunctionBinder::CallFunction(const GxString& name, int32_t index, GxQorVariable& args, GxQorWorker* worker,
                                       GxQorScriptEntity* entity, GxQorExecStack& stack, GxQorVariable& result) {
  GxQorDelegateBase* d = FindFunction(name);
  if (!d) return false;
  return d->Invoke(name, index, args, worker, entity, stack, result);
}

bool GxQorFunctionBinder::AddFunction(const GxString& name, GxQorDelegateBase* delegate) {
  // The delegate is wrapped before the duplicate check, so the early return destroys it and the
  // caller never keeps a dangling pointer.
  std::unique_ptr<GxQorDelegateBase> owned(delegate);
  GxString key = GxToLowerAscii(name);
  if (m_Functions.count(key)) {
    LogError(u"GxQorFunctionBinder::AddFunction/同名関数が既に登録されています (%s)\n", name);
    return false;
  }
  m_Functions.emplace(std::move(key), std::move(owned));
  ++m_Generation;
  return true;
}

bool GxQorFunctionBinder::RemoveFunction(const GxString& name) {
  auto it = m_Functions.find(GxToLowerAscii(name));
  if (it == m_Functions.end()) return false;
  m_Functions.erase(it);
  ++m_Generation;
  return true;
}

GxQorDelegateBase* GxQorFunctionBinder::FindFunction(const GxString& name) const {
  auto it = m_Functions.find(name);
  return it == m_Functions.end() ? nullptr : it->second.get();
}

void GxQorFunctionBinder::Clear() {
  m_Functions.clear();
  ++m_Generation;
}

GxQorVariable& GxQorArg(GxQorVariable& args, int k) {
  // A non-array args is made into an array first, so the GetArray result below is used without a
  // null check.
  if (!args.IsArray()) args.MakeArray(0);
  GxQorArray* a = args.GetArray();
  if (a->size() < static_cast<size_t>(k) + 1) a->resize(static_cast<size_t>(k) + 1);
  return (*a)[static_cast<size_t>(k)];
}

int GxQorArgCount(const GxQorVariable& args) {
  const GxQorArray* a = args.GetArray();
  return a ? static_cast<int>(a->size()) : 0;
}
