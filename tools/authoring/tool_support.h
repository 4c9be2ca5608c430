// Shared by the authoring tools (gisbuild, gncbuild, fontbake): diagnostics
// in the compiler style ("file:line:col: error: message"), whole-file reads,
// and writes that go through a temporary file and a rename, so that an
// interrupted tool never leaves half a file where the game looks for it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class GxContentWriterBase;

namespace tool {

// Counts and prints diagnostics. line 0 leaves out line and column.
class Diag {
 public:
  void Error(const std::string& file, int line, int col, const std::string& message);
  void Warning(const std::string& file, int line, int col, const std::string& message);
  void Error(const std::string& file, const std::string& message) { Error(file, 0, 0, message); }
  void Warning(const std::string& file, const std::string& message) { Warning(file, 0, 0, message); }
  int Errors() const { return m_Errors; }
  int Warnings() const { return m_Warnings; }

 private:
  int m_Errors = 0;
  int m_Warnings = 0;
};

bool ReadFile(const std::string& path, std::string& out);
// Writes path.tmp, then renames it over path. False with a reason.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size, std::string& why);
inline bool WriteFileAtomic(const std::string& path, const std::string& bytes, std::string& why) {
  return WriteFileAtomic(path, bytes.data(), bytes.size(), why);
}
// A PNG of 0xAARRGGBB pixels, written the same way.
bool WritePngAtomic(const std::string& path, uint32_t width, uint32_t height, const uint32_t* pixels,
                    std::string& why);
// The bytes of a content stream in form 'T', 'B' or 'Z': the header with the
// magic adjusted to the form, then whatever body writes.
std::string ContentBytes(char form, const std::string& magic, uint32_t version,
                         const std::function<bool(GxContentWriterBase&)>& body, bool* ok = nullptr);

// Exit statuses shared by the tools: 0 success, 1 errors in the input,
// 2 bad usage or files that cannot be read or written.
enum : int { kExitOk = 0, kExitInput = 1, kExitUsage = 2 };

}  // namespace tool
