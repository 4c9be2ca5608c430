/*
 * Drives SDL's video and event subsystems for the core. Init must succeed before anything else;
 * GxCreateSdlWindowSystem calls it and returns null when it fails. CreateMainWindow replaces any
 * current window, and the destructor releases the window, the cursor and then the subsystems.
 * PeekEvent is the message pump: events queued by PostEvent come out first, then SDL's queue is
 * polled. Each polled event goes to the raw hook and then through Translate, and an event
 * Translate rejects is skipped without ending the pump.
 */
#include "platform/sdl/sdl_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

GxSdlWindowSystem::~GxSdlWindowSystem() {
  DestroyMainWindow();
  if (m_pArrow) SDL_FreeCursor(m_pArrow);
  // Quits the subsystems only if Init brought them up, so an object whose Init failed tears down
  // nothing it did not start.
  if (m_Inited) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool GxSdlWindowSystem::Init() {
  // The last argument 0 keeps a driver already chosen in the environment; only an unset
  // SDL_VIDEODRIVER becomes offscreen.
  if (m_Headless) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  // closing the window is a close request the game may refuse, not a quit
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  m_Inited = true;
  return true;
}

bool GxSdlWindowSystem::CreateMainWindow(const GxWindowDesc& desc) {
  // Any window already open is destroyed first, so an earlier window is never left behind when
  // m_pWindow is overwritten.
  DestroyMainWindow();
  // GL attributes apply to windows created after they are set, so they must come before
  // SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The window is created hidden and shown only once creation has succeeded.
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (desc.popup) flags |= SDL_WINDOW_BORDERLESS;
  if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  int sw = 0, sh = 0;
  GetScreenSize(sw, sh);
  // Centers the window on the desktop size. A 1920-wide screen and a 1024-wide client give x =
  // 448, a client wider than the screen is clamped to 0, and an unknown screen size (0) leaves the
  // centering to SDL.
  int x = sw > 0 ? std::max(0, (sw - desc.clientWidth) / 2) : SDL_WINDOWPOS_CENTERED;
  int y = sh > 0 ? std::max(0, (sh - desc.clientHeight) / 2) : SDL_WINDOWPOS_CENTERED;
  std::string title = GxUtf16ToUtf8(desc.title);
  m_pWindow = SDL_CreateWindow(title.c_str(), x, y, desc.clientWidth, desc.clientHeight, flags | SDL_WINDOW_OPENGL);
  // If a window with OpenGL cannot be made, the same window is tried again without that flag.
  if (!m_pWindow) m_pWindow = SDL_CreateWindow(title.c_str(), x, y, desc.clientWidth, desc.clientHeight, flags);
  if (!m_pWindow) return false;
  SDL_ShowWindow(m_pWindow);
  return true;
}

void GxSdlWindowSystem::DestroyMainWindow() {
  if (m_pWindow) SDL_DestroyWindow(m_pWindow);
  m_pWindow = nullptr;
}

void GxSdlWindowSystem::SetTitle(const GxString& title) {
  if (m_pWindow) SDL_SetWindowTitle(m_pWindow, GxUtf16ToUtf8(title).c_str());
}

namespace {

uint32_t KeyStateFlags() {
  uint32_t s = 0;
  Uint32 b = SDL_GetMouseState(nullptr, nullptr);
  if (b & SDL_BUTTON(SDL_BUTTON_LEFT)) s |= kMkLButton;
  if (b & SDL_BUTTON(SDL_BUTTON_RIGHT)) s |= kMkRButton;
  if (b & SDL_BUTTON(SDL_BUTTON_MIDDLE)) s |= kMkMButton;
  SDL_Keymod m = SDL_GetModState();
  if (m & KMOD_SHIFT) s |= kMkShift;
  if (m & KMOD_CTRL) s |= kMkControl;
  return s;
}

}  // namespace

bool GxSdlWindowSystem::Translate(const SDL_Event& e, GxWindowEvent& out) {
  // Every field is reset, so values from an earlier event never carry over into this one.
  out = GxWindowEvent{};
  switch (e.type) {
    case SDL_QUIT:
      // a termination signal (closing the window is the window event
      // below): the engine ends without asking, as after a destroy
      out.type = GxWindowEventType::Destroy;
      return true;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: out.type = GxWindowEventType::Close; return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.type = GxWindowEventType::Activate; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.type = GxWindowEventType::Deactivate; return true;
        case SDL_WINDOWEVENT_MOVED: out.type = GxWindowEventType::Moved; return true;
        case SDL_WINDOWEVENT_EXPOSED: out.type = GxWindowEventType::Paint; return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          out.type = GxWindowEventType::Resized;
          out.clientWidth = e.window.data1;
          out.clientHeight = e.window.data2;
          return true;
        // Other window events are rejected, and PeekEvent goes on to the next event.
        default: return false;
      }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = e.type == SDL_KEYDOWN;
      out.type = down ? GxWindowEventType::KeyDown : GxWindowEventType::KeyUp;
      out.virtualKey = GxSdlVirtualKey(e.key.keysym);
      out.keyData = GxSdlKeyData(e.key.keysym, down, e.key.repeat != 0);
      // A key whose virtual key is 0 is rejected even though out has been filled.
      return out.virtualKey != 0;
    }
    case SDL_MOUSEMOTION:
      // Mouse motion that SDL synthesizes from touch input is ignored.
      if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
      out.type = GxWindowEventType::MouseMove;
      out.x = e.motion.x;
      out.y = e.motion.y;
      out.keyState = KeyStateFlags();
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
              : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
      // Buttons other than left, right and middle are dropped.
      if (b < 0) return false;
      out.type = e.type == SDL_MOUSEBUTTONDOWN ? GxWindowEventType::ButtonDown : GxWindowEventType::ButtonUp;
      out.button = b;
      out.x = e.button.x;
      out.y = e.button.y;
      out.keyState = KeyStateFlags();
      return true;
    }
    case SDL_MOUSEWHEEL: {
      int dy = e.wheel.y;
      // A flipped wheel reports reversed values; negating them keeps a downward turn negative, as
      // the core expects.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
      // A purely horizontal scroll has dy 0 and is not reported.
      if (dy == 0) return false;
      out.type = GxWindowEventType::Wheel;
      // Each notch counts 120, so two notches down (dy = -2) give -240.
      out.wheelDelta = dy * 120;
      out.keyState = KeyStateFlags();
      return true;
    }
    default:
      return false;
  }
}

bool GxSdlWindowSystem::PeekEvent(GxWindowEvent& event) {
  for (;;) {
    // Posted events are returned before anything still waiting in SDL's queue.
    if (!m_Posted.empty()) {
      event = m_Posted.front();
      m_Posted.pop_front();
      return true;
    }
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return false;
    // The hook sees every polled event, including the ones Translate rejects.
    if (m_Hook) m_Hook(e, m_HookUser);
    if (Translate(e, event)) return true;
  }
}

void GxSdlWindowSystem::ShowMessageBox(const GxString& caption, const GxString& text) {
  std::string c = GxUtf16ToUtf8(caption), t = GxUtf16ToUtf8(text);
  // In headless mode, or when SDL cannot show the box, the message goes to stderr as "caption:
  // text".
  if (m_Headless || SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, c.c_str(), t.c_str(), m_pWindow) != 0) {
    std::string line = c + ": " + t + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
}

void GxSdlWindowSystem::SetCapture() {
  SDL_CaptureMouse(SDL_TRUE);
  m_Capture = true;
}

void GxSdlWindowSystem::ReleaseCapture() {
  SDL_CaptureMouse(SDL_FALSE);
  m_Capture = false;
}

void GxSdlWindowSystem::GetCursorPos(int& x, int& y) const {
  x = y = 0;
  SDL_GetMouseState(&x, &y);
}

void GxSdlWindowSystem::GetClientSize(int& w, int& h) const {
  // Reports 1024 by 768 while there is no window, the same size GxWindowDesc defaults to.
  w = 1024;
  h = 768;
  if (m_pWindow) SDL_GetWindowSize(m_pWindow, &w, &h);
}

void GxSdlWindowSystem::GetScreenSize(int& w, int& h) const {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    w = mode.w;
    h = mode.h;
  } else {
    // Reports 0 by 0 on failure, which CreateMainWindow reads as an unknown screen size.
    w = h = 0;
  }
}

void GxSdlWindowSystem::SetArrowCursor() {
  // The arrow cursor is created once and reused, and the destructor frees it.
  if (!m_pArrow) m_pArrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  if (m_pArrow) SDL_SetCursor(m_pArrow);
}

std::unique_ptr<GxWindowSystem> GxCreateSdlWindowSystem(bool headless) {
  auto ws = std::make_unique<GxSdlWindowSystem>(headless);
  // On failure the object is destroyed here with m_Inited still false.
  if (!ws->Init()) return nullptr;
  return ws;
}
