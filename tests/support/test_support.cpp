/*
 * Provides the shared test helpers: a uniquely named temporary folder that removes itself, a
 * scoped change of the working directory, whole-file readers and the lookup of the source root.
 * Both classes undo their effect in the destructor and pass error codes there, so teardown does
 * not throw. A static initializer sets headless SDL drivers when the test program loads.
 */
#include "test_support.h"

#include "platform/system.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// No display and no sound card are needed: unless the caller chose other
// drivers, SDL runs offscreen and silent.
const bool g_HeadlessDrivers = [] {
  // The last argument 0 keeps any value the caller already set.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  GxKeepDriversLoadedForLeakChecks();
  return true;
}();

}  // namespace

namespace tess_test {

TempDir::TempDir() {
  std::random_device rd;
  fs::path base = fs::temp_directory_path();
  // create_directory fails for an existing name, so a folder in use is never shared; only after
  // 100 failed random names is the fixed fallback folder used.
  for (int i = 0; i < 100; ++i) {
    fs::path p = base / ("tess_test_" + std::to_string(getpid()) + "_" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      m_Path = p;
      return;
    }
  }
  m_Path = base / "tess_test_fallback";
  fs::create_directories(m_Path);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(m_Path, ec);
}

fs::path TempDir::Write(const std::string& relative, const std::string& bytes) const {
  fs::path p = m_Path / fs::u8path(relative);
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

ScopedCwd::ScopedCwd(const fs::path& dir) : m_Old(fs::current_path()) { fs::current_path(dir); }
ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  fs::current_path(m_Old, ec);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string ReadUtf16File(const fs::path& path) {
  std::string raw = ReadFile(path);
  // Without the FF FE byte-order mark the result is empty, which is also what a missing file
  // gives.
  if (raw.size() < 2 || static_cast<unsigned char>(raw[0]) != 0xFF || static_cast<unsigned char>(raw[1]) != 0xFE)
    return std::string();
  GxString w;
  // Pairs are read low byte first; an odd last byte is dropped because i + 1 must still be inside
  // the data.
  for (size_t i = 2; i + 1 < raw.size(); i += 2)
    w.push_back(static_cast<char16_t>(static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8)));
  return GxUtf16ToUtf8(w);
}

fs::path SourceDir() {
  const char* s = std::getenv("TESS_SOURCE_DIR");
  // The environment variable overrides the path fixed at build time.
  return s ? fs::path(s) : fs::path(TESS_SOURCE_DIR);
}

}  // namespace tess_test
