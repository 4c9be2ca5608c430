// The window system seen by the core: one main window, a message queue of
// window events (the core's message pump), message boxes and the cursor.
#pragma once

#include <cstdint>
#include <memory>

#include "base/gxstring.h"

enum class GxWindowEventType : uint8_t {
  Quit,         // ends the main loop
  Destroy,      // the window is going away: the core posts Quit
  Activate,
  Deactivate,
  Paint,
  Close,        // close request (title-bar button, window manager)
  SetCursor,
  Moved,        // window position changed
  Resized,      // client size changed (clientWidth, clientHeight)
  KeyDown,
  KeyUp,
  SysCommand,
  MouseMove,
  ButtonDown,   // button: 0 left, 1 right, 2 middle
  ButtonUp,
  DoubleClick,
  Wheel,        // wheelDelta: multiples of 120, negative when turned down
};

// Mouse key-state flags carried by mouse events.
enum : uint32_t {
  kMkLButton = 0x0001,
  kMkRButton = 0x0002,
  kMkShift = 0x0004,
  kMkControl = 0x0008,
  kMkMButton = 0x0010,
};

// System commands the core looks at.
enum : int { kScOther = 0, kScScreenSave = 1, kScMonitorPower = 2 };

struct GxWindowEvent {
  GxWindowEventType type = GxWindowEventType::Paint;
  int x = 0, y = 0;            // client coordinates (signed 16-bit range)
  int button = 0;
  int wheelDelta = 0;
  uint32_t keyState = 0;       // kMk* flags
  uint32_t virtualKey = 0;     // key events: virtual-key code
  uint32_t keyData = 0;        // key events: raw key data (repeat count, scan code, flags)
  int sysCommand = kScOther;
  int clientWidth = 0, clientHeight = 0;
};

struct GxWindowDesc {
  GxString title;
  int clientWidth = 1024;
  int clientHeight = 768;
  bool popup = false;       // a plain pop-up of the mode's size (full-screen modes)
  bool fullscreen = false;
};

class GxWindowSystem {
 public:
  virtual ~GxWindowSystem() = default;

  virtual bool CreateMainWindow(const GxWindowDesc& desc) = 0;
  virtual void DestroyMainWindow() = 0;
  virtual bool HasWindow() const = 0;
  // The backend's own window object (SDL_Window*), or null.
  virtual void* GetNativeWindow() const = 0;
  virtual void SetTitle(const GxString& title) = 0;

  // Fetch one waiting event; false when none is waiting.
  virtual bool PeekEvent(GxWindowEvent& event) = 0;
  // Append an event to the queue (quit and destroy requests).
  virtual void PostEvent(const GxWindowEvent& event) = 0;

  virtual void ShowMessageBox(const GxString& caption, const GxString& text) = 0;

  virtual void SetCapture() = 0;
  virtual void ReleaseCapture() = 0;
  virtual bool HasCapture() const = 0;
  // Cursor position in client coordinates.
  virtual void GetCursorPos(int& x, int& y) const = 0;
  virtual void GetClientSize(int& w, int& h) const = 0;
  virtual void GetScreenSize(int& w, int& h) const = 0;
  virtual void SetArrowCursor() = 0;
  virtual bool IsHeadless() const = 0;
};

// A window system without a display: events come only from PostEvent (tests
// and scripted input), message boxes go to stderr and are remembered.
std::unique_ptr<GxWindowSystem> GxCreateHeadlessWindowSystem();

// SDL2. Returns null when SDL's video cannot start. With headless set, the
// offscreen video driver is used and message boxes go to stderr.
std::unique_ptr<GxWindowSystem> GxCreateSdlWindowSystem(bool headless);
