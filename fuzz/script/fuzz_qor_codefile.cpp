/*
 * Copies the input to the heap and loads it as compiled script code into the shared engine. It
 * then jumps to each of the first eight global labels the code defines and runs each one for up to
 * 200 steps, starting from cleared stacks and flags.
 */
#include <cstring>
#include <vector>

#include "fuzz_qor_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::vector<uint8_t> copy(data, data + size);  // exactly the input's bytes on the heap
  FuzzMachine& m = FuzzMachine::Get();
  m.Start();
  if (!m.qor.LoadScriptCodeFromMemory(copy.empty() ? nullptr : copy.data(), static_cast<uint32_t>(copy.size())))
    return 0;
  int labels = 0;
  for (const GxQorLabelDefinition& label : m.qor.GetGlobalLabels().All()) {
    if (labels++ >= 8) break;
    m.worker.ClearStacks();
    m.qor.ResetFlags();
    if (m.worker.Goto(label.m_Name, nullptr)) FuzzRun(m.qor, m.worker, m.binder, 200);
  }
  return 0;
}
