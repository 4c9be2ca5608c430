/*
 * Keeps the newest log lines, at most kMaxLines, in a deque under one mutex; each append or clear
 * bumps a revision so readers can tell the lines changed.
 */
#include "debug/debug_console.h"

void GxDebugConsoleOutputEx::OnLogText(const char16_t* text, int) {
  GxMutexScopedLock lock(m_Mutex);
  m_Lines.emplace_back(text ? text : u"");
  while (m_Lines.size() > kMaxLines) m_Lines.pop_front();
  ++m_Revision;
}

std::vector<GxString> GxDebugConsoleOutputEx::GetLines() const {
  GxMutexScopedLock lock(m_Mutex);
  return std::vector<GxString>(m_Lines.begin(), m_Lines.end());
}

uint64_t GxDebugConsoleOutputEx::GetRevision() const {
  GxMutexScopedLock lock(m_Mutex);
  return m_Revision;
}

void GxDebugConsoleOutputEx::Clear() {
  GxMutexScopedLock lock(m_Mutex);
  m_Lines.clear();
  ++m_Revision;
}
