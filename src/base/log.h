// Process-wide diagnostics: five log functions writing UTF-16LE files in the
// save folder, one optional listener (the debug console), an error count and
// a modal message box for start-up failures.
//
// The format strings carry their own prefixes and line ends ("Error/GxAudio
// ...\n"); nothing is added. Every function may be called from any thread.
#pragma once

#include <functional>
#include <vector>

#include "base/gxstring.h"

enum GxLogLevel { kLogWarning = 0, kLogError = 1, kLogDebug = 2 };

class GxDebugListenerBase {
 public:
  virtual ~GxDebugListenerBase() = default;
  // text is at most 1023 characters; called with the log lock held, so it
  // must not log itself.
  virtual void OnLogText(const char16_t* text, int level) = 0;
};

enum class GxLogKind { Error, Warning, Debug, Device };

// The writers behind the formatting front ends below.
void GxLogWrite(GxLogKind kind, const GxString& text);
void GxShowMessageText(const GxString& caption, const GxString& text);

template <typename... Args>
void LogError(const char16_t* fmt, const Args&... args) { GxLogWrite(GxLogKind::Error, GxFormat(fmt, args...)); }
template <typename... Args>
void LogWarning(const char16_t* fmt, const Args&... args) { GxLogWrite(GxLogKind::Warning, GxFormat(fmt, args...)); }
template <typename... Args>
void LogDebug(const char16_t* fmt, const Args&... args) { GxLogWrite(GxLogKind::Debug, GxFormat(fmt, args...)); }
template <typename... Args>
void LogDevice(const char16_t* fmt, const Args&... args) { GxLogWrite(GxLogKind::Device, GxFormat(fmt, args...)); }

// Narrow text in code page 932 (older callers and C library messages).
void GxLogErrorNarrow(const std::string& sjisText);
// The narrow format and narrow string arguments are code page 932; wide
// arguments are engine text and stay as they are (they are never squeezed
// through a narrow encoding). At most 1023 bytes of code page 932 are kept.
void GxLogErrorNarrowFormat(const char* fmt, const gx_detail::FmtArg* args, size_t count);
template <typename... Args>
void LogErrorA(const char* fmt, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    GxLogErrorNarrowFormat(fmt, nullptr, 0);
  } else {
    const gx_detail::FmtArg a[] = {gx_detail::MakeArg(args)...};
    GxLogErrorNarrowFormat(fmt, a, sizeof...(Args));
  }
}

// A modal information box (stderr when headless). Not logged.
template <typename... Args>
void ShowMessage(const GxString& caption, const char16_t* fmt, const Args&... args) {
  GxShowMessageText(caption, GxFormat(fmt, args...));
}

// Holds back what one thread logs and the message boxes it would show, so
// that work moved to another thread (the start-up steps that run beside the
// graphics device) still leaves its lines where its step stands in the
// order: the worker captures, the main thread replays at the step's place.
class GxLogCapture {
 public:
  // Writes everything captured, in order, from the calling thread (lines to
  // their logs and listener, boxes through the box handler), and forgets it.
  void Replay();
  bool Empty() const { return m_Entries.empty(); }

 private:
  friend class GxLogCaptureScope;
  friend void GxLogWrite(GxLogKind kind, const GxString& text);
  friend void GxShowMessageText(const GxString& caption, const GxString& text);
  struct Entry {
    bool box;
    GxLogKind kind;
    GxString caption, text;
  };
  std::vector<Entry> m_Entries;
};

// While it lives, what this thread logs goes into the capture instead.
class GxLogCaptureScope {
 public:
  explicit GxLogCaptureScope(GxLogCapture& capture);
  ~GxLogCaptureScope();
  GxLogCaptureScope(const GxLogCaptureScope&) = delete;
  GxLogCaptureScope& operator=(const GxLogCaptureScope&) = delete;

 private:
  GxLogCapture* m_Previous;
};

void SetErrorLogPath(const GxString& path);
void SetDebugLogPath(const GxString& path);
void SetDeviceLogPath(const GxString& path);
GxString GetErrorLogPath();
GxString GetDebugLogPath();
GxString GetDeviceLogPath();
void DeleteErrorLog();
void DeleteDebugLog();
void DeleteDeviceLog();
void ResetErrorCount();
int GetErrorCount();
void SetListener(GxDebugListenerBase* listener);
GxDebugListenerBase* GetListener();
void SetSuppressSlightErrors(bool suppress);
bool GetSuppressSlightErrors();

// Also echo every written line to stderr in UTF-8 (--log-stderr).
void SetLogEcho(bool echo);

// Where message boxes go. The platform layer installs its own; the default
// prints "caption: text" to stderr.
using GxMessageBoxHandler = std::function<void(const GxString& caption, const GxString& text)>;
void SetMessageBoxHandler(GxMessageBoxHandler handler);
