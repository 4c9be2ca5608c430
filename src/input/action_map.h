// The key map: which key codes drive which actions, and which device
// sticks feed the action set's sticks. Filled from the key-map table
// (data/db_keymap.txt) and the player's key configuration; evaluated once
// per frame into the action set.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/gxstring.h"
#include "input/input_state.h"
#include "input/key_codes.h"

class GxActionMap {
 public:
  static constexpr int kSlots = 8;        // actions per code
  static constexpr int kStickAssignments = 4;
  static constexpr int kMaxAction = 255;  // action numbers 0..255 = action set bits

  GxActionMap() { ClearKeyMap(); ClearStickAssignments(); }

  // Every slot of every code empty.
  void ClearKeyMap();
  // Put action (0..255) into slot (0..7) of code (0..607); action -1 empties
  // the slot. False (nothing changed) for values out of range.
  bool MapKey(int code, int action, int slot);
  // Bind code to action in the code's first free slot (or where the action
  // already is). False when the code or action is out of range or all eight
  // slots hold other actions.
  bool BindKey(int code, int action);
  // Action in slot of code, or -1 when empty.
  int GetAction(int code, int slot) const;

  void ClearStickAssignments();
  // Stick j (0..3) of the action set copies stick `stick` (0..3) of device
  // set `set` (0..3); set -1 unassigns.
  bool AssignStick(int j, int set, int stick);
  int GetStickSet(int j) const { return m_Sticks[static_cast<size_t>(j & 3)].set; }
  int GetStickIndex(int j) const { return m_Sticks[static_cast<size_t>(j & 3)].stick; }

  // The frame's action set from the four device sets: cleared, every action
  // whose code is down in its set goes down, assigned sticks copied, then
  // the counter and edge pass.
  void Evaluate(const GxInputDeviceState* const sets[kInputDeviceSets], GxKeyActionState& out) const;

 private:
  // 0 = empty, otherwise action + 1
  std::array<std::array<uint16_t, kSlots>, kInputMappedCodes> m_Map;
  struct StickRef { int set = -1, stick = -1; };
  std::array<StickRef, kStickAssignments> m_Sticks;
};

// The player's key bindings: for each action 0..63 up to six key codes
// (0 = none), plus the two pad settings handed over with them.
struct GxKeyBindings {
  static constexpr int kActions = 64;
  static constexpr int kKeysPerAction = 6;
  int32_t codes[kActions][kKeysPerAction] = {};
  int32_t padType = 0;      // how pad 1's second stick is read (0 or 1)
  int32_t padStick = -1;    // pad 1 stick (0..3) feeding action stick 0; -1 none

  // (They are built from the key-map table by the user configuration,
  // GxUserConfig::BuildKeyBindings, through the input layer's hooks.)
  void Clear();
  // Rebuild the input layer's key map from these bindings: cleared, every
  // non-zero code bound to its action, pad type set on pad 1's set and
  // action stick 0 assigned to pad 1's configured stick (the other stick
  // assignments are left alone).
  void Apply(GxActionMap& map, GxInputDeviceState& pad1) const;
};
