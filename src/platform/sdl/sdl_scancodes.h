// SDL scan codes and the keyboard codes of the input layer (set 1 scan
// codes, 0x80 marking the extended keys). Implemented next to the virtual-key
// table in platform/sdl/sdl_keys.cpp.
#pragma once

#include <SDL.h>

#include <cstdint>

// Keyboard code (1..237) of an SDL scan code, 0 for keys without one.
int GxSdlScancodeToKeyCode(SDL_Scancode scancode);
// SDL scan code of a keyboard code, SDL_SCANCODE_UNKNOWN when none.
SDL_Scancode GxKeyCodeToSdlScancode(int keyCode);
