// Helpers shared by the test programs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/gxstring.h"

namespace tess_test {

// A fresh folder under the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_Path; }
  std::string str() const { return m_Path.string(); }
  GxString wstr() const { return GxUtf8ToUtf16(m_Path.string()); }
  // Writes a file (creating folders) relative to the folder; returns its path.
  std::filesystem::path Write(const std::string& relative, const std::string& bytes) const;

 private:
  std::filesystem::path m_Path;
};

// Changes the working directory for the lifetime of the object.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();

 private:
  std::filesystem::path m_Old;
};

std::string ReadFile(const std::filesystem::path& path);
// Decodes a UTF-16LE file with byte-order mark to UTF-8 (empty if missing).
std::string ReadUtf16File(const std::filesystem::path& path);
std::filesystem::path SourceDir();  // the repository root

}  // namespace tess_test
