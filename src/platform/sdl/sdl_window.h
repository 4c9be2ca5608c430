// SDL2 window system: the main window and SDL's event queue turned into the
// core's window events.
#pragma once

#include <SDL.h>

#include <deque>

#include "platform/window.h"

class GxSdlWindowSystem : public GxWindowSystem {
 public:
  explicit GxSdlWindowSystem(bool headless) : m_Headless(headless) {}
  ~GxSdlWindowSystem() override;
  bool Init();

  bool CreateMainWindow(const GxWindowDesc& desc) override;
  void DestroyMainWindow() override;
  bool HasWindow() const override { return m_pWindow != nullptr; }
  void* GetNativeWindow() const override { return m_pWindow; }
  void SetTitle(const GxString& title) override;
  bool PeekEvent(GxWindowEvent& event) override;
  void PostEvent(const GxWindowEvent& event) override { m_Posted.push_back(event); }
  void ShowMessageBox(const GxString& caption, const GxString& text) override;
  void SetCapture() override;
  void ReleaseCapture() override;
  bool HasCapture() const override { return m_Capture; }
  void GetCursorPos(int& x, int& y) const override;
  void GetClientSize(int& w, int& h) const override;
  void GetScreenSize(int& w, int& h) const override;
  void SetArrowCursor() override;
  bool IsHeadless() const override { return m_Headless; }

  // Hook for the input layer: every raw SDL event is offered here first.
  using RawEventHook = void (*)(const SDL_Event& event, void* user);
  void SetRawEventHook(RawEventHook hook, void* user) { m_Hook = hook; m_HookUser = user; }

 private:
  bool Translate(const SDL_Event& e, GxWindowEvent& out);

  bool m_Headless;
  bool m_Inited = false;
  SDL_Window* m_pWindow = nullptr;
  SDL_Cursor* m_pArrow = nullptr;
  bool m_Capture = false;
  std::deque<GxWindowEvent> m_Posted;
  RawEventHook m_Hook = nullptr;
  void* m_HookUser = nullptr;
};

// Virtual-key code and raw key data for an SDL key event.
uint32_t GxSdlVirtualKey(const SDL_Keysym& key);
uint32_t GxSdlKeyData(const SDL_Keysym& key, bool down, bool repeat);
