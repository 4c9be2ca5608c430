#include "debug/var_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/log.h"
#include "platform/system.h"
#include "script/qor.h"
#include "script/qor_worker.h"
#include "script/script_context.h"

GxString GxDumpVariablesText(GxDumpWhich which, const GxQor* qor, const GxQorWorker* worker, std::time_t now) {
  std::tm t{};
  localtime_r(&now, &t);
  GxString text = GxFormat(u"%04d/%02d/%02d %02d:%02d:%02d\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                           t.tm_min, t.tm_sec);
  // the worker's part reads as in the DumpVarToFile built-in, one level in
  if (which == DUMP_EXTERN && qor) qor->Dump(text);
  if (which == DUMP_ORDINARY && worker) worker->DumpExecStack(text, 1);
  return text;
}

bool GxWriteUtf16FileAtomic(const GxString& path, const GxString& text) {
  std::string bytes;
  bytes.reserve(text.size() * 2 + 2);
  auto put = [&bytes](char16_t c) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  };
  put(0xFEFF);
  for (char16_t c : text) put(c);

  const std::string target = GxNativePath(path);
  // a fresh name beside the target (same file system, so the rename is one
  // step); the mode follows the umask like any file the engine writes
  static std::atomic<unsigned> serial{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
    temp = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  // the new file is whole on disk before it takes the old one's name
  if (ok && fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

bool DumpVariables(const GxString& folder, const GxString& fileName, GxDumpWhich which) {
  const GxScriptContext& s = GxScript();
  const GxQorWorker* worker = s.m_pMainWorker;
  const GxString path = folder + fileName;
  const GxString text = GxDumpVariablesText(which, s.m_pQor, worker, std::time(nullptr));
  if (!GxWriteUtf16FileAtomic(path, text)) {
    LogError(u"Error/GxDebug 変数のダンプを書き込めませんでした(%s)\n", path);
    return false;
  }
  LogDebug(which == DUMP_ORDINARY ? u"%sに通常変数をダンプしました\n" : u"%sに永続&広域変数をダンプしました\n", path);
  return true;
}
