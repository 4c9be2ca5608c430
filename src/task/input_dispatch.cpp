/*
 * Sends the active key-action set, and each moved stick of every input set, to one listener and
 * counts the calls.
 */
#include "task/input_dispatch.h"

#include "input/input.h"
#include "task/listeners.h"

int GxDispatchInputActions(const GxInput& input, GxTaskKeyActionListenerBase& target, int step, int64_t delta) {
  int calls = 0;
  if (input.IsAnyActionActive()) {
    target.OnKeyAction(input.GetActionState(), step, delta);
    ++calls;
  }
  for (int set = 0; set < kInputSetCount; ++set) {
    const GxInputDeviceState& s = input.GetDeviceState(set);
    for (int slot = 0; slot < 4; ++slot) {
      if (!s.analog.moved[slot]) continue;
      // Each stick gets a fresh record with only the stick value and the moved flag filled in.
      GxDeviceActionRecord r;
      r.stick = s.analog.sticks[slot];
      r.moved = 1;
      target.OnDeviceAction(r, set, slot, step, delta);
      ++calls;
    }
  }
  return calls;
}
