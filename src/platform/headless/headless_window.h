// The display-less window system: tests and scripted runs inject events.
#pragma once

#include <deque>
#include <vector>

#include "platform/window.h"

// A window system whose whole state lives in fields: the getters report what the setters,
// CreateMainWindow and consumed events stored. The test controls let a test force a creation
// failure and read back titles, descriptors and message boxes.
class GxHeadlessWindowSystem : public GxWindowSystem {
 public:
  bool CreateMainWindow(const GxWindowDesc& desc) override;
  void DestroyMainWindow() override { m_HasWindow = false; }
  bool HasWindow() const override { return m_HasWindow; }
  void* GetNativeWindow() const override { return nullptr; }
  void SetTitle(const GxString& title) override { m_Title = title; ++m_TitleChanges; }
  bool PeekEvent(GxWindowEvent& event) override;
  void PostEvent(const GxWindowEvent& event) override { m_Queue.push_back(event); }
  void ShowMessageBox(const GxString& caption, const GxString& text) override;
  void SetCapture() override { m_Capture = true; }
  void ReleaseCapture() override { m_Capture = false; }
  bool HasCapture() const override { return m_Capture; }
  void GetCursorPos(int& x, int& y) const override { x = m_CursorX; y = m_CursorY; }
  void GetClientSize(int& w, int& h) const override { w = m_ClientW; h = m_ClientH; }
  // Fixed at 1920×1080; no setter changes it.
  void GetScreenSize(int& w, int& h) const override { w = m_ScreenW; h = m_ScreenH; }
  void SetArrowCursor() override {}
  bool IsHeadless() const override { return true; }

  // test controls
  void SetClientSize(int w, int h) { m_ClientW = w; m_ClientH = h; }
  void SetCursorPos(int x, int y) { m_CursorX = x; m_CursorY = y; }
  // While set, CreateMainWindow returns false and leaves the stored descriptor, title and size
  // unchanged.
  void SetFailCreate(bool fail) { m_FailCreate = fail; }
  void SetQuietBoxes(bool quiet) { m_QuietBoxes = quiet; }
  const GxString& Title() const { return m_Title; }
  int TitleChanges() const { return m_TitleChanges; }
  const GxWindowDesc& LastDesc() const { return m_Desc; }
  // Recorded in call order, including boxes shown while quiet.
  struct Box { GxString caption, text; };
  const std::vector<Box>& Boxes() const { return m_Boxes; }

 private:
  std::deque<GxWindowEvent> m_Queue;
  std::vector<Box> m_Boxes;
  GxWindowDesc m_Desc;
  GxString m_Title;
  int m_TitleChanges = 0;
  bool m_HasWindow = false;
  bool m_Capture = false;
  bool m_FailCreate = false;
  bool m_QuietBoxes = false;
  int m_CursorX = 0, m_CursorY = 0;
  // Reported until CreateMainWindow, SetClientSize or a consumed resize event replaces them.
  int m_ClientW = 1024, m_ClientH = 768;
  int m_ScreenW = 1920, m_ScreenH = 1080;
};
