// Collects the engine's log lines while alive.
#pragma once

#include <string>
#include <vector>

#include "base/log.h"

// Installs itself as the log listener on construction and puts the previous one back on
// destruction, so captures can nest; Has matches any part of a captured line.
class LogCapture : public GxDebugListenerBase {
 public:
  LogCapture() : m_Old(GetListener()) { SetListener(this); }
  ~LogCapture() override { SetListener(m_Old); }
  void OnLogText(const char16_t* text, int) override { lines.push_back(GxUtf16ToUtf8(text)); }
  bool Has(const std::string& text) const {
    for (auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::string All() const {
    std::string s;
    for (auto& l : lines) s += l;
    return s;
  }
  std::vector<std::string> lines;

 private:
  GxDebugListenerBase* m_Old;
};
