// Small operating-system services: process start, folders, single instance.
#pragma once

#include <string>
#include <vector>

#include "base/gxstring.h"

// Starts a program with an argument vector (argv[0] is looked up in PATH; no
// shell). The program inherits no file descriptor beyond 0, 1 and 2. With
// wait set, returns its exit status (-1 when it could not start or did not
// exit normally); without, returns 0 once it started, and a thread of its
// own reaps it when it ends.
int GxSpawnProcess(const std::vector<std::string>& argv, bool wait, const std::string& workingDir = std::string());

// The user's documents folder with '/' separators and no trailing '/', or
// empty when it cannot be determined: $XDG_DOCUMENTS_DIR, else
// $HOME/Documents.
GxString GxDocumentsFolder();

// The current working directory (UTF-16, '/' separators, no trailing '/').
GxString GxCurrentDirectory();

// The folder that holds the running executable ('/' at the end), or empty.
std::string GxExecutableDir();

bool GxFolderExists(const GxString& path);
bool GxCreateFolder(const GxString& path);  // also creates missing parents
bool GxFileExistsNative(const GxString& path);
std::string GxNativePath(const GxString& path);  // UTF-8 for the C library

// Sanitizer builds only: keeps the GL drivers loaded for the life of the
// process. SDL unloads them when video shuts down, and the leak checker
// cannot name the library of a leak inside an unloaded driver; kept loaded,
// scripts/lsan.supp matches them. Does nothing in other builds.
void GxKeepDriversLoadedForLeakChecks();

// True when a display can be reached: DISPLAY or WAYLAND_DISPLAY is set, or
// a video driver was chosen on purpose (SDL_VIDEODRIVER, e.g. kmsdrm).
bool GxHasDisplay();

// One running instance per key: an abstract Unix socket named after the key.
class GxSingleInstance {
 public:
  GxSingleInstance() = default;
  ~GxSingleInstance();
  GxSingleInstance(const GxSingleInstance&) = delete;
  GxSingleInstance& operator=(const GxSingleInstance&) = delete;
  // True when this process now holds the key; false when another holds it.
  bool Acquire(const GxString& key);
  void Release();
  bool Held() const { return m_Fd >= 0; }

 private:
  int m_Fd = -1;
};
