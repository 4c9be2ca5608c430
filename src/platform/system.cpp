/*
 * Linux services for the engine, built on POSIX and std::filesystem. GxSpawnProcess starts a
 * program through posix_spawnp, then waits for it or leaves a detached thread to reap it. The
 * folder and file helpers convert UTF-16 paths to UTF-8 and pass an error_code, so filesystem
 * errors give empty results or false instead of exceptions. GxSingleInstance holds an abstract
 * Unix socket while its descriptor is open; the name is freed once the descriptor closes, through
 * Release, the destructor or process exit.
 */
#include "platform/system.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

// The current environment, passed unchanged to the started program.
extern char** environ;

namespace fs = std::filesystem;

int GxSpawnProcess(const std::vector<std::string>& argv, bool wait, const std::string& workingDir) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  // The pointers point into argv's strings, so argv must outlive the spawn call. posix_spawnp
  // takes non-const pointers but does not write through them.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
  // With an older or non-glibc C library, the working directory is not applied.
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
#endif
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // the program inherits no open file of the engine (an editor left open
  // must not hold the single-instance socket or a pack)
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  pid_t pid = 0;
  // posix_spawnp returns an error number rather than setting errno; any nonzero result is reported
  // as -1.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  if (!wait) {
    // reaped when it ends, so a started editor never lingers as a zombie
    std::thread([pid] {
      int status = 0;
      // The wait is retried only when a signal interrupted it.
      while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
      }
    }).detach();
    return 0;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) == -1) {
    if (errno != EINTR) return -1;
  }
  // A program killed by a signal yields -1, the same as a failed start.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

GxString GxDocumentsFolder() {
  const char* xdg = std::getenv("XDG_DOCUMENTS_DIR");
  std::string base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return GxString();
    base = std::string(home) + "/Documents";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return GxUtf8ToUtf16(base);
}

GxString GxCurrentDirectory() {
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  if (ec) return GxString();
  return GxSlashes(GxUtf8ToUtf16(p.string()));
}

std::string GxExecutableDir() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::string();
  // The executable's link target "/opt/game/bin/game" gives "/opt/game/bin/".
  return p.parent_path().string() + "/";
}

std::string GxNativePath(const GxString& path) { return GxUtf16ToUtf8(path); }

bool GxFolderExists(const GxString& path) {
  std::error_code ec;
  return fs::is_directory(fs::path(GxNativePath(path)), ec);
}

bool GxCreateFolder(const GxString& path) {
  std::error_code ec;
  fs::create_directories(fs::path(GxNativePath(path)), ec);
  // create_directories reports no error when the folder already exists, so an existing folder
  // gives true. The final check makes a path that exists as a file give false.
  return !ec && GxFolderExists(path);
}

bool GxFileExistsNative(const GxString& path) {
  std::error_code ec;
  return fs::exists(fs::path(GxNativePath(path)), ec);
}

GxSingleInstance::~GxSingleInstance() { Release(); }

bool GxSingleInstance::Acquire(const GxString& key) {
  Release();
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;  // no sockets: nothing can tell, let it run
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // abstract name: a leading 0 byte, then the key (per user)
  std::string name = "tessaloom/" + std::to_string(getuid()) + "/" + GxUtf16ToUtf8(key);
  // The name is cut to fit in sun_path after the leading zero byte.
  size_t n = std::min(name.size(), sizeof(addr.sun_path) - 1);
  std::memcpy(addr.sun_path + 1, name.data(), n);
  // The length counts exactly the bytes in use, because abstract names are not zero-terminated and
  // any extra bytes would become part of the name.
  socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    int err = errno;
    close(fd);
    // Only EADDRINUSE means another process holds the key; any other bind failure lets this
    // process run.
    return err != EADDRINUSE;
  }
  m_Fd = fd;
  return true;
}

void GxSingleInstance::Release() {
  if (m_Fd >= 0) close(m_Fd);
  m_Fd = -1;
}

void GxKeepDriversLoadedForLeakChecks() {
#if defined(__SANITIZE_ADDRESS__)
  // dlopen results are not checked, so a library missing on this system is skipped.
  for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "libGLX_mesa.so.0", "libgallium_dri.so",
                          "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libLLVM-15.so.1"})
    dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
#endif
}

bool GxHasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* v = std::getenv(name);
    // Any one non-empty variable is enough.
    if (v && *v) return true;
  }
  return false;
}
