/*
 * Implements the headless event queue and message boxes. PeekEvent pops injected events in the
 * order they were posted and copies their cursor and resize data into the state the getters
 * report. ShowMessageBox records each box and echoes it to stderr unless quieted.
 */
#include "platform/headless/headless_window.h"

#include <cstdio>

bool GxHeadlessWindowSystem::CreateMainWindow(const GxWindowDesc& desc) {
  if (m_FailCreate) return false;
  m_Desc = desc;
  m_Title = desc.title;
  m_ClientW = desc.clientWidth;
  m_ClientH = desc.clientHeight;
  m_HasWindow = true;
  return true;
}

bool GxHeadlessWindowSystem::PeekEvent(GxWindowEvent& event) {
  if (m_Queue.empty()) return false;
  event = m_Queue.front();
  m_Queue.pop_front();
  // Cursor and client size change only as queued events are consumed, not when they are posted.
  if (event.type == GxWindowEventType::MouseMove || event.type == GxWindowEventType::ButtonDown ||
      event.type == GxWindowEventType::ButtonUp) {
    m_CursorX = event.x;
    m_CursorY = event.y;
  }
  if (event.type == GxWindowEventType::Resized) {
    m_ClientW = event.clientWidth;
    m_ClientH = event.clientHeight;
  }
  return true;
}

void GxHeadlessWindowSystem::ShowMessageBox(const GxString& caption, const GxString& text) {
  m_Boxes.push_back({caption, text});
  if (m_QuietBoxes) return;
  std::string line = GxUtf16ToUtf8(caption) + ": " + GxUtf16ToUtf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::unique_ptr<GxWindowSystem> GxCreateHeadlessWindowSystem() {
  return std::make_unique<GxHeadlessWindowSystem>();
}
