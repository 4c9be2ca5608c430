// Key codes of the input layer and their names.
//
// A key code is a 16-bit value whose high byte selects the device state set
// and whose low byte is the bit within it:
//   keyboard  1-237    the keyboard scan code (set 1 codes, 0x80 marks the
//                      extended keys);
//   mouse     256 + 1-8 buttons, 256 + 33 / 34 wheel up / down;
//   pad       512 + 1-16 buttons, +33-36 stick 1 up/down/left/right,
//             +49-52 stick 2, +65-68 hat switch 1, +81-84 hat switch 2.
// The symbols (KC_...) are the names the key-map table and the player's key
// configuration use.
#pragma once

#include <cstdint>

#include "base/gxstring.h"

enum GxKeyCode : uint16_t {
#define TESS_KEY(code, name, display) name = code,
#include "input/key_codes.inc"
#undef TESS_KEY
};

// Device state sets addressed by code / 256.
enum : int {
  kInputSetKeyboard = 0,
  kInputSetMouse = 1,
  kInputSetPad1 = 2,
  kInputSetPad2 = 3,
  kInputDeviceSets = 4,
  kInputSetAction = 4,   // the action set follows the four device sets
  kInputSetCount = 5,
};

// Number of codes the key map covers (keyboard, mouse, pad).
constexpr int kInputMappedCodes = 608;

inline int GxKeyCodeSet(int code) { return code >> 8; }
inline int GxKeyCodeBit(int code) { return code & 255; }

// Code of a symbol ("KC_KEYB_T" -> 20); exact comparison; 0 (KC_NONE) for a
// name not in the table.
uint16_t GxLookupKeyCode(GxStringView name);
// Symbol of a code ("KC_KEYB_T"), or null for a code without one.
const char16_t* GxKeyCodeName(int code);
// What the configuration screen shows for a code ("T", "ENTER", "左ボタン");
// empty for a code without a name.
GxString GxGetKeyDisplayName(int code);
// Whether the code has a symbol.
bool GxIsKnownKeyCode(int code);
