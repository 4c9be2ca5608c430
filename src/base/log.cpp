/*
 * Routes log lines to one UTF-16LE file per kind, an optional stderr echo and the listener, all
 * under one process-wide mutex. That mutex also guards the paths, error count, flags and
 * message-box handler. A thread-local capture pointer set by GxLogCaptureScope diverts a thread's
 * lines and boxes before any lock or file is touched; Replay later feeds them back through the
 * same writers. Code page 932 input is decoded to UTF-16 before it reaches GxLogWrite.
 */
#include "base/log.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/file_io.h"
#include "base/mutex.h"

namespace {

struct LogState {
  GxMutex mutex;
  GxString errorPath, debugPath, devicePath;
  int errorCount = 0;
  GxDebugListenerBase* listener = nullptr;
  bool suppress = false;
  bool echo = false;
  GxMessageBoxHandler boxHandler;
};

LogState& State() {
  static LogState* s = new LogState;  // never destroyed: logging works during static teardown
  return *s;
}

// Each line opens, appends and closes the file, so a deleted log is recreated by the next line; an
// empty path disables that log. A file found empty gets the FF FE byte-order mark first, then each
// unit is written low byte first.
void AppendUtf16(const GxString& path, const GxString& text) {
  if (path.empty()) return;
  // only a regular file, opened without blocking: a FIFO named like a log
  // would otherwise hang every thread that logs (the log lock is held here)
  FILE* f = GxOpenRegularFile(GxUtf16ToUtf8(path), "ab");
  if (!f) return;
  std::string bytes;
  bytes.reserve(text.size() * 2 + 2);
  std::fseek(f, 0, SEEK_END);
  if (std::ftell(f) == 0) {
    bytes.push_back(static_cast<char>(0xFF));
    bytes.push_back(static_cast<char>(0xFE));
  }
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void ToListener(LogState& s, const GxString& text, int level) {
  if (!s.listener) return;
  // The cut to 1023 units keeps the limit log.h promises the listener.
  GxString cut = text.substr(0, 1023);
  s.listener->OnLogText(cut.c_str(), level);
}

void Echo(LogState& s, const GxString& text) {
  if (!s.echo) return;
  std::string u8 = GxUtf16ToUtf8(text);
  std::fwrite(u8.data(), 1, u8.size(), stderr);
  std::fflush(stderr);
}

void DeleteFile(const GxString& path) {
  if (path.empty()) return;
  std::error_code ec;
  // The error_code overload makes a missing file or failed removal a no-op instead of an
  // exception.
  std::filesystem::remove(std::filesystem::path(GxUtf16ToUtf8(path)), ec);
}

// Scopes nest because each saves the previous pointer and restores it when it ends.
thread_local GxLogCapture* t_Capture = nullptr;

}  // namespace

GxLogCaptureScope::GxLogCaptureScope(GxLogCapture& capture) : m_Previous(t_Capture) { t_Capture = &capture; }
GxLogCaptureScope::~GxLogCaptureScope() { t_Capture = m_Previous; }

void GxLogCapture::Replay() {
  std::vector<Entry> entries;
  // Swapping first empties the capture, so if this thread is capturing into the same object,
  // replayed lines go to a fresh list, not the one being walked.
  entries.swap(m_Entries);
  for (const Entry& e : entries) {
    if (e.box) GxShowMessageText(e.caption, e.text);
    else GxLogWrite(e.kind, e.text);
  }
}

void GxLogWrite(GxLogKind kind, const GxString& text) {
  if (GxLogCapture* capture = t_Capture) {
    // Captured lines bypass the lock, files, listener and error count; they are counted only when
    // replayed.
    capture->m_Entries.push_back({false, kind, GxString(), text});
    return;
  }
  LogState& s = State();
  GxMutexScopedLock lock(s.mutex);
  switch (kind) {
    case GxLogKind::Error:
      ++s.errorCount;
      AppendUtf16(s.errorPath, text);
      Echo(s, text);
      ToListener(s, text, kLogError);
      break;
    case GxLogKind::Warning:
      if (s.suppress) return;  // a suppressed warning does nothing at all
      // Warnings raise the same count as errors.
      ++s.errorCount;
      AppendUtf16(s.errorPath, text);
      Echo(s, text);
      ToListener(s, text, kLogWarning);
      break;
    case GxLogKind::Debug:
      AppendUtf16(s.debugPath, text);
      Echo(s, text);
      ToListener(s, text, kLogDebug);
      break;
    case GxLogKind::Device:
      AppendUtf16(s.devicePath, text);
      Echo(s, text);
      break;
  }
}

void GxLogErrorNarrow(const std::string& sjisText) {
  // the narrow buffer holds 1023 bytes
  GxLogWrite(GxLogKind::Error, GxSjisToUtf16(std::string_view(sjisText).substr(0, 1023)));
}

namespace {
// The text as far as it fits in 1023 bytes of code page 932 (one byte for
// ASCII and half-width katakana, two for everything else).
GxString CutToNarrowBuffer(const GxString& text) {
  size_t bytes = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const size_t n = (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F)) ? 1 : 2;
    // 1022 ASCII characters followed by a kanji give 1022 + 2 > 1023, so the text ends before the
    // kanji.
    if (bytes + n > 1023) return text.substr(0, i);
    bytes += n;
  }
  return text;
}
}  // namespace

void GxLogErrorNarrowFormat(const char* fmt, const gx_detail::FmtArg* args, size_t count) {
  // Decode the narrow pieces first and format in UTF-16: formatting narrow
  // would turn wide arguments into UTF-8, which the code page 932 decoder
  // then garbles.
  const GxString wideFormat = GxSjisToUtf16(fmt ? std::string_view(fmt) : std::string_view());
  std::vector<gx_detail::FmtArg> wide(args, args + count);
  std::vector<GxString> decoded;
  // Without it a push_back could reallocate and move earlier strings, leaving their arguments
  // pointing at freed memory; count bounds the pushes.
  decoded.reserve(count);  // the arguments point into these strings
  for (gx_detail::FmtArg& a : wide) {
    if (a.kind != gx_detail::FmtArg::NStr) continue;
    decoded.push_back(GxSjisToUtf16(std::string_view(static_cast<const char*>(a.p), a.len)));
    a.kind = gx_detail::FmtArg::WStr;
    a.p = decoded.back().data();
    a.len = decoded.back().size();
  }
  GxLogWrite(GxLogKind::Error, CutToNarrowBuffer(gx_detail::FormatW(wideFormat.c_str(), wide.data(), count)));
}

void GxShowMessageText(const GxString& caption, const GxString& text) {
  if (GxLogCapture* capture = t_Capture) {
    capture->m_Entries.push_back({true, GxLogKind::Debug, caption, text});
    return;
  }
  GxString cut = text.substr(0, 521);
  GxMessageBoxHandler handler;
  {
    LogState& s = State();
    GxMutexScopedLock lock(s.mutex);
    // The handler is copied under the lock and called after it is released, so a handler that logs
    // or blocks does not hold the log lock.
    handler = s.boxHandler;
  }
  if (handler) {
    handler(caption, cut);
    return;
  }
  std::string line = GxUtf16ToUtf8(caption) + ": " + GxUtf16ToUtf8(cut) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Holding the mutex in Delete keeps a removal from overlapping an append to the same file.
#define TESS_LOG_PATH_ACCESSORS(Name, member)            \
  void Set##Name##LogPath(const GxString& path) {        \
    GxMutexScopedLock lock(State().mutex);               \
    State().member = path;                               \
  }                                                      \
  GxString Get##Name##LogPath() {                        \
    GxMutexScopedLock lock(State().mutex);               \
    return State().member;                               \
  }                                                      \
  void Delete##Name##Log() {                             \
    GxMutexScopedLock lock(State().mutex);               \
    DeleteFile(State().member);                          \
  }
TESS_LOG_PATH_ACCESSORS(Error, errorPath)
TESS_LOG_PATH_ACCESSORS(Debug, debugPath)
TESS_LOG_PATH_ACCESSORS(Device, devicePath)
#undef TESS_LOG_PATH_ACCESSORS

void ResetErrorCount() {
  GxMutexScopedLock lock(State().mutex);
  State().errorCount = 0;
}
int GetErrorCount() {
  GxMutexScopedLock lock(State().mutex);
  return State().errorCount;
}
void SetListener(GxDebugListenerBase* listener) {
  GxMutexScopedLock lock(State().mutex);
  State().listener = listener;
}
GxDebugListenerBase* GetListener() {
  GxMutexScopedLock lock(State().mutex);
  return State().listener;
}
void SetSuppressSlightErrors(bool suppress) {
  GxMutexScopedLock lock(State().mutex);
  State().suppress = suppress;
}
bool GetSuppressSlightErrors() {
  GxMutexScopedLock lock(State().mutex);
  return State().suppress;
}
void SetLogEcho(bool echo) {
  GxMutexScopedLock lock(State().mutex);
  State().echo = echo;
}
void SetMessageBoxHandler(GxMessageBoxHandler handler) {
  GxMutexScopedLock lock(State().mutex);
  State().boxHandler = std::move(handler);
}
