// GxDebugConsoleOutputEx: the debug console, the last 20 log lines kept in
// memory for the overlay. One instance is the log's listener; the log calls
// it from any thread with its own lock held, the overlay reads it on the
// main thread. See docs/debug.md.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "base/log.h"
#include "base/mutex.h"

class GxDebugConsoleOutputEx : public GxDebugListenerBase {
 public:
  static constexpr size_t kMaxLines = 20;

  // Appends the text as the newest line; past 20 lines the oldest goes. The
  // level is not used.
  void OnLogText(const char16_t* text, int level) override;

  // The lines, oldest first (a copy: the log may add one at any time).
  std::vector<GxString> GetLines() const;
  // Grows with every line taken, so a reader sees that something changed.
  uint64_t GetRevision() const;
  void Clear();

 private:
  mutable GxMutex m_Mutex;
  std::deque<GxString> m_Lines;
  uint64_t m_Revision = 0;
};
