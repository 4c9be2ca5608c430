// Scripted input (--input FILE): one event a line, "<frame> <event> <args>",
// injected at its frame into the same path as real input, so a run can be
// driven as a player would drive it.
//
//   <frame> click X Y          move to (X, Y), left button down; up one frame later
//   <frame> move X Y           move the pointer
//   <frame> down X Y BUTTON    move, then press BUTTON (left, right, middle,
//                              x1, x2 or 1..8 as the mouse's button number)
//   <frame> up X Y BUTTON      move, then release BUTTON
//   <frame> wheel DELTA        turn the wheel DELTA notches (positive = up)
//   <frame> key NAME           key down; up again one frame later
//   <frame> keydown NAME       key down
//   <frame> keyup NAME         key up
//   <frame> screenshot FILE    ask for a picture of the screen (callback)
//   <frame> quit               close the engine after this frame's events
//   <frame> pad BUTTON         pad button 1..16 down; up again one frame later
//   <frame> paddown BUTTON     pad button down
//   <frame> padup BUTTON       pad button up
//   <frame> padhat DIR         pad hat switch 1: up, down, left, right,
//                              upleft, upright, downleft, downright, centre
//   <frame> padaxis AXIS VALUE pad axis x, y, z, rx, ry or rz to VALUE
//                              (-1000 .. 1000, the pads' range)
//
// The first pad event plugs in one virtual game pad (SDL's virtual
// joystick: 6 axes, 16 buttons, 2 hat switches), which the input devices
// find and read like any pad; it is unplugged when the player goes.
//
// Frames count from 0: events of frame N are delivered before the (N+1)-th
// frame runs. X and Y are in the 1024 x 768 logical screen. NAME is a
// keyboard key's symbol (KC_KEYB_RETURN) or the part after KC_KEYB_
// (RETURN, A, F1), in any letter case. Empty lines and lines starting with
// '#' are skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/gxstring.h"

class GxCore;
class GxInput;
class GxWindowSystem;

struct GxInputScriptEvent {
  enum Kind { Click, Move, Down, Up, Wheel, Key, KeyDown, KeyUp, Screenshot, Quit, Pad, PadDown, PadUp, PadHat, PadAxis };
  int64_t frame = 0;
  int line = 0;
  Kind kind = Move;
  int x = 0, y = 0;    // logical coordinates
  int button = 1;      // mouse button number 1..8 (1 left, 2 right, 3 middle)
  int delta = 0;       // wheel notches
  int keyCode = 0;     // keyboard key code (1..237)
  int padButton = 0;   // pad button 1..16
  int padAxis = 0;     // pad axis 0..5 (x, y, z, rx, ry, rz)
  int padValue = 0;    // axis value -1000..1000
  int padHat = 0;      // hat position, SDL_HAT_* bits
  GxString file;       // screenshot
};

class GxInputScript {
 public:
  // Parses text; every bad line is reported as "SOURCE:LINE: error: ...".
  // False when any line was bad (the good lines are kept).
  bool Parse(std::string_view text, const std::string& source = "input");
  // A regular file of at most kMaxFileBytes; anything else is refused with
  // one error line.
  bool LoadFile(const std::string& path);
  static constexpr size_t kMaxFileBytes = 16u * 1024 * 1024;
  const std::vector<GxInputScriptEvent>& Events() const { return m_Events; }
  const std::vector<std::string>& Errors() const { return m_Errors; }

 private:
  std::vector<GxInputScriptEvent> m_Events;
  std::vector<std::string> m_Errors;
};

// Plays a script: Feed(frame) at the start of every main-loop pass injects
// everything due by that frame. With the SDL window system the events are
// pushed into SDL's queue (the pointer is warped), so the window events and
// the input devices see them as real input; with the headless window system
// they are posted as window events and handed to the input devices
// directly.
class GxInputScriptPlayer {
 public:
  GxInputScriptPlayer() = default;
  GxInputScriptPlayer(GxWindowSystem* windows, GxInput* input) : m_pWindows(windows), m_pInput(input) {}
  ~GxInputScriptPlayer();
  GxInputScriptPlayer(const GxInputScriptPlayer&) = delete;
  GxInputScriptPlayer& operator=(const GxInputScriptPlayer&) = delete;
  void SetTargets(GxWindowSystem* windows, GxInput* input) { m_pWindows = windows; m_pInput = input; }
  void SetScript(const GxInputScript& script);
  // Called for "screenshot FILE" with the file name.
  void SetScreenshotCallback(std::function<void(const GxString& file)> callback) { m_Screenshot = std::move(callback); }

  void Feed(int64_t frame);
  bool Done() const { return m_Next >= m_Actions.size(); }
  // Whether the virtual pad is plugged in (after the first pad event).
  bool HasPad() const { return m_Pad != nullptr; }

  // For GxCore::SetPassHook(&GxInputScriptPlayer::PassHook, &player).
  static void PassHook(GxCore& core, int64_t frame, void* player);

 private:
  struct Action {
    int64_t frame;
    enum Kind { Move, Down, Up, Wheel, KeyDown, KeyUp, Screenshot, Quit, PadButton, PadHat, PadAxis } kind;
    int x = 0, y = 0, button = 1, delta = 0, keyCode = 0;
    int padButton = 0, padAxis = 0, padValue = 0, padHat = 0;
    bool padDown = false;
    GxString file;
  };
  void Run(const Action& a);
  void MoveTo(int lx, int ly);
  void Button(int button, bool down);
  void Key(int code, bool down);
  // The virtual pad, plugged in on first use; false when SDL has none.
  bool EnsurePad();
  void UnplugPad();

  GxWindowSystem* m_pWindows = nullptr;
  GxInput* m_pInput = nullptr;
  std::vector<Action> m_Actions;
  size_t m_Next = 0;
  std::function<void(const GxString&)> m_Screenshot;
  int m_ClientX = 0, m_ClientY = 0;  // last pointer position (client)
  bool m_HasPosition = false;
  uint32_t m_Buttons = 0;            // bit n-1 = button n held
  struct _SDL_Joystick* m_Pad = nullptr;  // our handle on the virtual pad
  int m_PadId = -1;                       // its SDL instance ID
  bool m_PadFailed = false;
};
