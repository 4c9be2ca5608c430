// SDL key events as the window events carry them: the virtual-key code and
// the raw key data (repeat count, scan code, extended flag, previous state,
// transition), and the scan-code table shared with the input devices.
#include <iterator>

#include "platform/sdl/sdl_scancodes.h"
#include "platform/sdl/sdl_window.h"

namespace {

// One row of the scan-code table: an SDL scan code and the keyboard code it maps to. GxSdlKeyData
// splits code into its low seven bits and the 0x80 bit, so 0x9C ends up as scan code 0x1C with the
// extended flag set.
struct ScanEntry {
  SDL_Scancode sdl;
  uint8_t code;  // set 1 scan code, 0x80 = extended (E0 prefix)
};

// In order of preference for the reverse lookup: the first entry of a code
// is the key it injects.
constexpr ScanEntry kScan[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    // Japanese keys: katakana/hiragana, ro, henkan, muhenkan, yen, hankaku/zenkaku
    {SDL_SCANCODE_INTERNATIONAL2, 0x70}, {SDL_SCANCODE_LANG3, 0x70}, {SDL_SCANCODE_LANG4, 0x70},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73}, {SDL_SCANCODE_INTERNATIONAL4, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B}, {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
    {SDL_SCANCODE_KP_EQUALS, 0x8D}, {SDL_SCANCODE_AUDIOPREV, 0x90}, {SDL_SCANCODE_LANG5, 0x94},
    {SDL_SCANCODE_STOP, 0x95}, {SDL_SCANCODE_AUDIONEXT, 0x99}, {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_AUDIOMUTE, 0xA0}, {SDL_SCANCODE_MUTE, 0xA0},
    {SDL_SCANCODE_CALCULATOR, 0xA1}, {SDL_SCANCODE_AUDIOPLAY, 0xA2}, {SDL_SCANCODE_AUDIOSTOP, 0xA4},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE}, {SDL_SCANCODE_VOLUMEUP, 0xB0}, {SDL_SCANCODE_AC_HOME, 0xB2},
    {SDL_SCANCODE_KP_COMMA, 0xB3}, {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_SYSREQ, 0xB7}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_MENU, 0xDD}, {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_SLEEP, 0xDF}, {SDL_SCANCODE_AC_SEARCH, 0xE5}, {SDL_SCANCODE_AC_BOOKMARKS, 0xE6},
    {SDL_SCANCODE_AC_REFRESH, 0xE7}, {SDL_SCANCODE_AC_STOP, 0xE8}, {SDL_SCANCODE_AC_FORWARD, 0xE9},
    {SDL_SCANCODE_AC_BACK, 0xEA}, {SDL_SCANCODE_COMPUTER, 0xEB}, {SDL_SCANCODE_MAIL, 0xEC},
    {SDL_SCANCODE_MEDIASELECT, 0xED},
};

// Both directions of kScan, built in one pass over it. toCode is indexed by SDL scan code and
// toSdl by keyboard code. Slots that no entry names stay zero, which reads as keyboard code 0 and
// as SDL_SCANCODE_UNKNOWN.
struct Tables {
  uint8_t toCode[SDL_NUM_SCANCODES] = {};
  SDL_Scancode toSdl[256] = {};
  Tables() {
    for (const ScanEntry& e : kScan) {
      // Each SDL scan code's forward slot is written by its entry, so several SDL codes can share
      // one keyboard code: INTERNATIONAL2, LANG3 and LANG4 all give 0x70.
      toCode[e.sdl] = e.code;
      // Only the first entry for a keyboard code is kept, which is why the table's order matters.
      // 0x70 goes back to INTERNATIONAL2, 0xA0 to AUDIOMUTE and 0x2B to BACKSLASH.
      if (toSdl[e.code] == SDL_SCANCODE_UNKNOWN) toSdl[e.code] = e.sdl;
    }
  }
};

// A function-local static, so the tables are built once, on the first lookup. C++ runs that
// construction only once even when several threads make the first call together, and every call
// returns the same object.
const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

// Virtual-key codes by key position, for keys whose code does not depend on
// the keyboard layout.
uint32_t VirtualKeyOfScancode(SDL_Scancode s) {
  // SDL numbers these keys in unbroken runs, so the offset from the first key gives the code:
  // SDL_SCANCODE_C is two past A and yields 'C'.
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return 'A' + static_cast<uint32_t>(s - SDL_SCANCODE_A);
  // Only 1 to 9 form a run here; SDL places 0 after 9, so 0 is handled in the switch below.
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return '1' + static_cast<uint32_t>(s - SDL_SCANCODE_1);
  // F1 gives 0x70 and F12 gives 0x7B. F13 to F24 continue from 0x7C on the next line, so F15 gives
  // 0x7E.
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return 0x70u + static_cast<uint32_t>(s - SDL_SCANCODE_F1);
  if (s >= SDL_SCANCODE_F13 && s <= SDL_SCANCODE_F24) return 0x7Cu + static_cast<uint32_t>(s - SDL_SCANCODE_F13);
  // Keypad 1 to 9 give 0x61 to 0x69, so KP_4 gives 0x64. Keypad 0 sits after 9 in SDL's order and
  // is its own case.
  if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) return 0x61u + static_cast<uint32_t>(s - SDL_SCANCODE_KP_1);
  switch (s) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_BACKSPACE: return 0x08;
    case SDL_SCANCODE_TAB: return 0x09;
    case SDL_SCANCODE_CLEAR: return 0x0C;
    // Both Enter keys and RETURN2 share one virtual key; the extended flag from GxSdlKeyData is
    // what still tells the keypad Enter apart.
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: case SDL_SCANCODE_RETURN2: return 0x0D;
    // Left and right modifiers collapse to one code each, and only the scan code in the key data
    // keeps the side.
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return 0x10;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return 0x11;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return 0x12;
    case SDL_SCANCODE_PAUSE: return 0x13;
    case SDL_SCANCODE_CAPSLOCK: return 0x14;
    // All three SDL codes of the kana key share one virtual key, the same value LANG1 gets.
    case SDL_SCANCODE_INTERNATIONAL2: case SDL_SCANCODE_LANG3: case SDL_SCANCODE_LANG4: return 0x15;  // kana
    case SDL_SCANCODE_LANG1: return 0x15;
    case SDL_SCANCODE_LANG2: return 0x19;
    case SDL_SCANCODE_LANG5: return 0x19;            // hankaku/zenkaku (kanji)
    case SDL_SCANCODE_INTERNATIONAL4: return 0x1C;   // henkan (convert)
    case SDL_SCANCODE_INTERNATIONAL5: return 0x1D;   // muhenkan (non-convert)
    case SDL_SCANCODE_ESCAPE: return 0x1B;
    case SDL_SCANCODE_SPACE: return 0x20;
    case SDL_SCANCODE_PAGEUP: return 0x21;
    case SDL_SCANCODE_PAGEDOWN: return 0x22;
    case SDL_SCANCODE_END: return 0x23;
    case SDL_SCANCODE_HOME: return 0x24;
    case SDL_SCANCODE_LEFT: return 0x25;
    case SDL_SCANCODE_UP: return 0x26;
    case SDL_SCANCODE_RIGHT: return 0x27;
    case SDL_SCANCODE_DOWN: return 0x28;
    case SDL_SCANCODE_SELECT: return 0x29;
    case SDL_SCANCODE_EXECUTE: return 0x2B;
    // Print Screen and SysRq are one key to the core, just as they share keyboard code 0xB7 in
    // kScan.
    case SDL_SCANCODE_PRINTSCREEN: case SDL_SCANCODE_SYSREQ: return 0x2C;
    case SDL_SCANCODE_INSERT: return 0x2D;
    case SDL_SCANCODE_DELETE: return 0x2E;
    case SDL_SCANCODE_HELP: return 0x2F;
    case SDL_SCANCODE_LGUI: return 0x5B;
    case SDL_SCANCODE_RGUI: return 0x5C;
    case SDL_SCANCODE_APPLICATION: case SDL_SCANCODE_MENU: return 0x5D;
    case SDL_SCANCODE_SLEEP: return 0x5F;
    case SDL_SCANCODE_KP_0: return 0x60;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
    case SDL_SCANCODE_KP_PLUS: return 0x6B;
    case SDL_SCANCODE_KP_COMMA: return 0x6C;
    case SDL_SCANCODE_KP_MINUS: return 0x6D;
    case SDL_SCANCODE_KP_PERIOD: return 0x6E;
    case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x90;
    case SDL_SCANCODE_SCROLLLOCK: return 0x91;
    case SDL_SCANCODE_KP_EQUALS: return 0x92;
    case SDL_SCANCODE_AC_BACK: return 0xA6;
    case SDL_SCANCODE_AC_FORWARD: return 0xA7;
    case SDL_SCANCODE_AC_REFRESH: return 0xA8;
    case SDL_SCANCODE_AC_STOP: return 0xA9;
    case SDL_SCANCODE_AC_SEARCH: return 0xAA;
    case SDL_SCANCODE_AC_BOOKMARKS: return 0xAB;
    case SDL_SCANCODE_AC_HOME: return 0xAC;
    case SDL_SCANCODE_AUDIOMUTE: case SDL_SCANCODE_MUTE: return 0xAD;
    case SDL_SCANCODE_VOLUMEDOWN: return 0xAE;
    case SDL_SCANCODE_VOLUMEUP: return 0xAF;
    case SDL_SCANCODE_AUDIONEXT: return 0xB0;
    case SDL_SCANCODE_AUDIOPREV: return 0xB1;
    case SDL_SCANCODE_AUDIOSTOP: return 0xB2;
    case SDL_SCANCODE_AUDIOPLAY: return 0xB3;
    case SDL_SCANCODE_MAIL: return 0xB4;
    case SDL_SCANCODE_MEDIASELECT: return 0xB5;
    case SDL_SCANCODE_CALCULATOR: return 0xB7;
    case SDL_SCANCODE_SEMICOLON: return 0xBA;
    case SDL_SCANCODE_EQUALS: return 0xBB;
    case SDL_SCANCODE_COMMA: return 0xBC;
    case SDL_SCANCODE_MINUS: return 0xBD;
    case SDL_SCANCODE_PERIOD: return 0xBE;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_GRAVE: return 0xC0;
    case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
    // The non-US hash key takes the backslash's virtual key, matching the keyboard code 0x2B the
    // two share in kScan.
    case SDL_SCANCODE_BACKSLASH: case SDL_SCANCODE_NONUSHASH: return 0xDC;
    case SDL_SCANCODE_INTERNATIONAL3: return 0xDC;   // yen, where the backslash is on US boards
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
    case SDL_SCANCODE_APOSTROPHE: return 0xDE;
    case SDL_SCANCODE_NONUSBACKSLASH: case SDL_SCANCODE_INTERNATIONAL1: return 0xE2;  // OEM 102 / ro
    // Keys with no virtual key yield 0. Translate rejects key events whose virtual key is 0, so
    // such keys never reach the core as key events.
    default: return 0;
  }
}

}  // namespace

// Anything at or below SDL_SCANCODE_UNKNOWN, or past the end of the table, yields 0 without
// indexing. An in-range key that kScan does not list also yields 0, from its zeroed slot.
int GxSdlScancodeToKeyCode(SDL_Scancode scancode) {
  if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return 0;
  return GetTables().toCode[scancode];
}

SDL_Scancode GxKeyCodeToSdlScancode(int keyCode) {
  // Accepts 1 to 255, so extended codes such as 0x9C are looked up too. Zero, negative and larger
  // values give SDL_SCANCODE_UNKNOWN, as do codes kScan never names.
  if (keyCode <= 0 || keyCode > 255) return SDL_SCANCODE_UNKNOWN;
  return GetTables().toSdl[keyCode];
}

uint32_t GxSdlVirtualKey(const SDL_Keysym& key) {
  // Letters follow the layout (as the window system's own virtual keys do);
  // everything else is taken by position.
  SDL_Keycode k = key.sym;
  // Letters come from the key symbol, so on a layout that moves letters the virtual key follows
  // the letter the key produces. A letter position whose symbol is not a to z, as on a non-Latin
  // layout, falls through and gets its letter by position from VirtualKeyOfScancode.
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<uint32_t>('A' + (k - SDLK_a));
  return VirtualKeyOfScancode(key.scancode);
}

uint32_t GxSdlKeyData(const SDL_Keysym& key, bool down, bool repeat) {
  // bits 0-15 repeat count (1), 16-23 scan code, 24 extended key,
  // 29 context (Alt held), 30 previous state (held), 31 transition (release)
  int code = GxSdlScancodeToKeyCode(key.scancode);
  // A key that kScan lacks gives scan code 0 and no extended flag.
  uint32_t scan = static_cast<uint32_t>(code & 0x7F);
  bool extended = (code & 0x80) != 0;
  // kScan lists Pause as 0xC5, which would read as an extended 0x45; it is reported as a plain
  // 0x45 instead.
  if (key.scancode == SDL_SCANCODE_PAUSE) {
    scan = 0x45;  // sent with the E1 prefix, not as an extended key
    extended = false;
  } else if (key.scancode == SDL_SCANCODE_NUMLOCKCLEAR) {
    // Num Lock's code 0x45 has no 0x80 bit, yet it is reported as extended, the reverse of Pause.
    extended = true;
  }
  // The repeat count is always 1, even for auto-repeat, which shows only in the previous-state
  // bit. Example: keypad Enter pressed gives 1 | 0x1C<<16 | 1<<24 = 0x011C0001; its release adds
  // bits 30 and 31 for 0xC11C0001.
  uint32_t data = 1u | (scan << 16);
  if (extended) data |= 1u << 24;
  if (key.mod & KMOD_ALT) data |= 1u << 29;
  // The previous-state bit is set on a release and on an auto-repeat, and clear on a first press.
  if (!down || repeat) data |= 1u << 30;
  if (!down) data |= 1u << 31;
  return data;
}
