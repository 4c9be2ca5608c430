// Hands the input layer's key-action state and the moved sticks of each input
// set to a key-action listener, once per update step.
#pragma once

#include <cstdint>

class GxInput;
class GxTaskKeyActionListenerBase;

// The key-action dispatch of one update step: when any action is active,
// the action set goes to OnKeyAction; then for every device set 0..4
// (keyboard, mouse, pad 1, pad 2, actions) and each of its four sticks
// whose moved flag is set, the stick's record goes to OnDeviceAction with
// the set and stick index. Returns the number of calls made.
int GxDispatchInputActions(const GxInput& input, GxTaskKeyActionListenerBase& target, int step, int64_t delta);
