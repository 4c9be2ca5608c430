/*
 * Opens files only when they are regular files. It also writes files atomically: the data goes to
 * a temporary file in the same folder, which is synced and then renamed over the target. A failed
 * atomic write leaves the target untouched and keeps a message per thread for
 * GxLastFileWriteError.
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/log.h"

namespace {

thread_local std::string t_LastWriteError;

// Maps an fopen-style mode to open flags. "rb" gives read-only, and "w+" gives read-write with
// create plus a truncate request. An unknown first letter gives -1.
int FlagsOf(const char* mode, bool& truncate) {
  truncate = false;
  const bool plus = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r': return plus ? O_RDWR : O_RDONLY;
    case 'w': truncate = true; return (plus ? O_RDWR : O_WRONLY) | O_CREAT;
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
  }
}

// "save/a.dat" gives "save", "a.dat" gives "." and "/a.dat" gives "/".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

FILE* GxOpenRegularFile(const std::string& path, const char* mode) {
  bool truncate = false;
  const int flags = mode ? FlagsOf(mode, truncate) : -1;
  if (flags < 0 || path.empty()) {
    errno = EINVAL;
    return nullptr;
  }
  // O_NONBLOCK keeps the open from waiting on a FIFO or device before the regular-file check, and
  // without O_TRUNC nothing is cut before that check.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = errno;
    ::close(fd);
    errno = S_ISREG(st.st_mode) ? err : EINVAL;
    return nullptr;
  }
  // a regular file: blocking reads and writes from here on
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Truncation for "w" modes happens only here, once the file is known to be regular.
  if (truncate && ::ftruncate(fd, 0) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return nullptr;
  }
  FILE* f = ::fdopen(fd, mode);
  if (!f) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
}

FILE* GxOpenRegularFile(const GxString& path, const char* mode) { return GxOpenRegularFile(GxUtf16ToUtf8(path), mode); }

const std::string& GxLastFileWriteError() { return t_LastWriteError; }

bool GxWriteFileAtomic(const GxString& path, const std::function<bool(FILE*)>& writer) {
  const std::string target = GxUtf16ToUtf8(path);
  t_LastWriteError.clear();
  auto fail = [&](const char* step, int err) {
    t_LastWriteError = std::string(step) + (err ? std::string(": ") + std::strerror(err) : std::string());
    LogError(u"Error/GxFile ファイルを保存できませんでした(%s: %s)\n", target, t_LastWriteError);
    return false;
  };
  if (target.empty()) return fail("no file name", EINVAL);
  // the temporary file lives in the target's folder, so the rename stays on
  // one file system and is atomic
  std::string temp = target + ".tmp-XXXXXX";
  // mkostemp replaces the six X characters with a unique suffix and creates the file.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot create a temporary file", errno);
  FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return fail("cannot open the temporary file", err);
  }
  // A null writer writes nothing and counts as success.
  bool ok = writer ? writer(f) : true;
  int err = 0;
  const char* step = "the contents could not be written";
  // The first failing step names the error; fclose still runs after an earlier failure, so the
  // descriptor is released either way.
  if (ok && std::fflush(f) != 0) ok = false, err = errno, step = "flush failed";
  if (ok && ::fsync(::fileno(f)) != 0) ok = false, err = errno, step = "sync failed";
  if (std::ferror(f) && ok) ok = false, err = EIO, step = "write failed";
  if (std::fclose(f) != 0 && ok) ok = false, err = errno, step = "close failed";
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false, err = errno, step = "rename failed";
  // On failure the temporary file is removed and the target keeps its old contents.
  if (!ok) {
    ::unlink(temp.c_str());
    return fail(step, err);
  }
  // make the rename itself durable
  const int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}
