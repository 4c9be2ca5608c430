/*
 * Keeps, for each key code, eight slots of actions stored as action + 1 so that zero means empty,
 * plus four stick assignments. Evaluate turns the four device sets into the frame's action set.
 * GxKeyBindings::Apply rebuilds the map from the player's bindings.
 */
#include "input/action_map.h"

#include "base/log.h"

void GxActionMap::ClearKeyMap() {
  for (auto& slots : m_Map) slots.fill(0);
}

bool GxActionMap::MapKey(int code, int action, int slot) {
  if (code < 0 || code >= kInputMappedCodes || slot < 0 || slot >= kSlots) return false;
  if (action < -1 || action > kMaxAction) return false;
  // Storing action + 1 lets action -1 write 0, which empties the slot.
  m_Map[static_cast<size_t>(code)][static_cast<size_t>(slot)] = static_cast<uint16_t>(action + 1);
  return true;
}

bool GxActionMap::BindKey(int code, int action) {
  // Code 0 is refused here because the bindings use 0 to mean no key.
  if (code <= 0 || code >= kInputMappedCodes || action < 0 || action > kMaxAction) return false;
  auto& slots = m_Map[static_cast<size_t>(code)];
  // If the action is already bound to this code, the call succeeds without taking a second slot.
  for (uint16_t v : slots)
    if (v == action + 1) return true;
  for (auto& v : slots) {
    if (v == 0) {
      v = static_cast<uint16_t>(action + 1);
      return true;
    }
  }
  // All eight slots hold other actions. Apply logs an error for this case.
  return false;
}

int GxActionMap::GetAction(int code, int slot) const {
  if (code < 0 || code >= kInputMappedCodes || slot < 0 || slot >= kSlots) return -1;
  return static_cast<int>(m_Map[static_cast<size_t>(code)][static_cast<size_t>(slot)]) - 1;
}

void GxActionMap::ClearStickAssignments() { m_Sticks.fill(StickRef{}); }

bool GxActionMap::AssignStick(int j, int set, int stick) {
  if (j < 0 || j >= kStickAssignments) return false;
  // Any negative set or stick clears the assignment instead of failing.
  if (set < 0 || stick < 0) {
    m_Sticks[static_cast<size_t>(j)] = StickRef{};
    return true;
  }
  if (set >= kInputDeviceSets || stick > 3) return false;
  m_Sticks[static_cast<size_t>(j)] = StickRef{set, stick};
  return true;
}

void GxActionMap::Evaluate(const GxInputDeviceState* const sets[kInputDeviceSets], GxKeyActionState& out) const {
  out.BeginFrame();
  for (int code = 0; code < kInputMappedCodes; ++code) {
    const auto& slots = m_Map[static_cast<size_t>(code)];
    const GxInputDeviceState* set = sets[GxKeyCodeSet(code)];
    // A missing device set, or a code that is not down, adds no actions.
    if (!set || !set->IsDown(GxKeyCodeBit(code))) continue;
    for (uint16_t v : slots)
      if (v != 0) out.SetDown(v - 1);
  }
  for (int j = 0; j < kStickAssignments; ++j) {
    const StickRef& r = m_Sticks[static_cast<size_t>(j)];
    // Unassigned entries and null sets leave that action stick as BeginFrame left it.
    if (r.set < 0 || !sets[r.set]) continue;
    out.analog.sticks[j] = sets[r.set]->analog.sticks[r.stick];
    out.analog.moved[j] = sets[r.set]->analog.moved[r.stick];
  }
  out.FinishFrame();
}

void GxKeyBindings::Clear() {
  for (auto& row : codes)
    for (auto& c : row) c = 0;
}

void GxKeyBindings::Apply(GxActionMap& map, GxInputDeviceState& pad1) const {
  map.ClearKeyMap();
  for (int a = 0; a < kActions; ++a) {
    for (int p = 0; p < kKeysPerAction; ++p) {
      const int code = codes[a][p];
      if (code == 0) continue;
      if (!map.BindKey(code, a))
        LogError(u"Error/GxInput キーに割り当てられる動作が多すぎます(%d)\n", code);
    }
  }
  // A padStick of -1 passes set -1, which unassigns action stick 0.
  map.AssignStick(0, padStick >= 0 ? kInputSetPad1 : -1, padStick);
  // Any pad type other than 1 is stored as 0.
  pad1.padType = padType == 1 ? 1 : 0;
}
