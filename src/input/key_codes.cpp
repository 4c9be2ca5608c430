/*
 * Maps key codes to their symbols and display names through one table built from key_codes.inc. A
 * compile-time check keeps the codes strictly ascending, so code lookups can binary-search, while
 * the name lookup scans every entry in order.
 */
#include "input/key_codes.h"

#include <algorithm>
#include <iterator>

namespace {

struct KeyEntry {
  uint16_t code;
  const char16_t* name;
  const char16_t* display;
};

constexpr KeyEntry kKeys[] = {
#define TESS_KEY(code, name, display) {code, u## #name, display},
#include "input/key_codes.inc"
#undef TESS_KEY
};

constexpr bool Ascending() {
  for (size_t i = 1; i < std::size(kKeys); ++i)
    if (kKeys[i - 1].code >= kKeys[i].code) return false;
  return true;
}
static_assert(Ascending(), "key codes must be listed in ascending order");

const KeyEntry* Find(int code) {
  auto it = std::lower_bound(std::begin(kKeys), std::end(kKeys), code,
                             [](const KeyEntry& e, int c) { return e.code < c; });
  // lower_bound gives the first entry not below the code; only an exact match counts, so a code in
  // a gap of the table gives null.
  return it != std::end(kKeys) && it->code == code ? &*it : nullptr;
}

}  // namespace

uint16_t GxLookupKeyCode(GxStringView name) {
  for (const KeyEntry& e : kKeys)
    if (name == e.name) return e.code;
  return KC_NONE;
}

const char16_t* GxKeyCodeName(int code) {
  const KeyEntry* e = Find(code);
  return e ? e->name : nullptr;
}

GxString GxGetKeyDisplayName(int code) {
  const KeyEntry* e = Find(code);
  return e ? GxString(e->display) : GxString();
}

bool GxIsKnownKeyCode(int code) { return Find(code) != nullptr; }
