// Helpers of the debug tool tests: a stub editor that writes down the
// arguments it was started with, and environment variables set for one test.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace debug_test {

// Sets (or with null unsets) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_Name(name) {
    const char* old = std::getenv(name);
    m_Had = old != nullptr;
    if (old) m_Old = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_Had) setenv(m_Name.c_str(), m_Old.c_str(), 1);
    else unsetenv(m_Name.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_Name, m_Old;
  bool m_Had = false;
};

// Writes an executable shell script at `path` that writes each of its
// arguments on a line of `out`, whole (through a temporary file and mv).
inline void WriteStubEditor(const std::filesystem::path& path, const std::filesystem::path& out) {
  std::ofstream f(path);
  f << "#!/bin/sh\n"
    << "out='" << out.string() << "'\n"
    << "printf '%s\\n' \"$@\" > \"$out.part\" && mv \"$out.part\" \"$out\"\n";
  f.close();
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// The lines the stub editor wrote, once it has written them: the editor is
// started without waiting, so this waits for its file (at most 20 s).
inline std::vector<std::string> WaitForEditorArgs(const std::filesystem::path& out) {
  for (int i = 0; i < 2000 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::vector<std::string> lines;
  std::ifstream f(out);
  for (std::string line; std::getline(f, line);) lines.push_back(line);
  return lines;
}

}  // namespace debug_test
