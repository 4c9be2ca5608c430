/*
 * Translates record numbers to the motion description's names and back. Each lookup is a linear
 * scan that takes the first match. ToName gives an empty string for a number without a name, so
 * callers can fall back to writing the number itself.
 */
#include "gnc_names.h"

namespace gnc {

bool NameTable::ToNumber(const std::string& name, uint32_t& out) const {
  for (const Entry& e : m_Entries)
    if (name == e.name) {
      out = e.number;
      return true;
    }
  return false;
}

std::string NameTable::ToName(uint32_t number) const {
  for (const Entry& e : m_Entries)
    if (e.number == number) return e.name;
  return std::string();
}

// Joins all names with ", ", so FilterNames gives "point, linear".
std::string NameTable::List() const {
  std::string s;
  for (const Entry& e : m_Entries) {
    if (!s.empty()) s += ", ";
    s += e.name;
  }
  return s;
}

// The renderer's blend modes (docs/graphics.md); 0 takes the parent's.
const NameTable& BlendNames() {
  // Built on the first call and shared afterwards. Numbers missing from the table, such as 8, have
  // no name and go out as numbers.
  static const NameTable t({{0, "inherit"},
                            {1, "opaque"},
                            {2, "alpha"},
                            {3, "add"},
                            {4, "alpha2x"},
                            {5, "subtract"},
                            {6, "multiply"},
                            {7, "exclusion"},
                            {9, "screen"},
                            {10, "reverseSubtract"}});
  return t;
}

const NameTable& FilterNames() {
  static const NameTable t({{1, "point"}, {2, "linear"}});
  return t;
}

// 0 plays once, 1 loops over the motion's length, 2 over the layer's loopLength.
const NameTable& LoopNames() {
  static const NameTable t({{0, "none"}, {1, "motion"}, {2, "layer"}});
  return t;
}

const NameTable& InterpNames() {
  static const NameTable t({{0, "hold"}, {1, "linear"}, {2, "power"}, {3, "sine"}, {4, "wave"}});
  return t;
}

}  // namespace gnc
