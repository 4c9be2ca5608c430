/*
 * Helpers the authoring tools share. Diag prints each diagnostic through one formatter and counts
 * it, and ReadFile loads a whole file. The write helpers build the complete bytes first, then
 * write a side file and rename it into place. ContentBytes runs a content writer over an in-memory
 * stream and returns its bytes, so the result can go straight to WriteFileAtomic.
 */
#include "tool_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "content/content.h"
#include "graphics/image.h"

namespace tool {

namespace {

void Print(const char* kind, const std::string& file, int line, int col, const std::string& message) {
  if (line > 0)
    std::fprintf(stderr, "%s:%d:%d: %s: %s\n", file.c_str(), line, col > 0 ? col : 1, kind, message.c_str());
  else
    std::fprintf(stderr, "%s: %s: %s\n", file.c_str(), kind, message.c_str());
}

}  // namespace

void Diag::Error(const std::string& file, int line, int col, const std::string& message) {
  Print("error", file, line, col, message);
  ++m_Errors;
}

void Diag::Warning(const std::string& file, int line, int col, const std::string& message) {
  Print("warning", file, line, col, message);
  ++m_Warnings;
}

bool ReadFile(const std::string& path, std::string& out) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  // Only a bad stream counts as a failure; reaching the end of the file does not.
  return !f.bad();
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size, std::string& why) {
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    why = "cannot create " + tmp;
    return false;
  }
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // The call stands left of && so the flush and the close always run, even after a short write.
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(tmp, ec);
    why = "cannot write " + path;
    return false;
  }
  return true;
}

bool WritePngAtomic(const std::string& path, uint32_t width, uint32_t height, const uint32_t* pixels,
                    std::string& why) {
  std::vector<uint8_t> png;
  if (!PngEncodeMemory(width, height, pixels, png)) {
    why = "cannot encode the picture";
    return false;
  }
  return WriteFileAtomic(path, png.data(), png.size(), why);
}

std::string ContentBytes(char form, const std::string& magic, uint32_t version,
                         const std::function<bool(GxContentWriterBase&)>& body, bool* ok) {
  char* mem = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&mem, &size);
  bool good = f != nullptr;
  if (f) {
    {
      // The writer has its own scope so that it is destroyed before fclose, which fixes mem and
      // size.
      auto w = GxCreateContentWriter(form, f);
      good = w && w->WriteHeader(GxContentMagicForForm(magic, form).c_str(), version);
      good = good && body(*w);
      good = w && w->Flush() && good;
    }
    std::fclose(f);
  }
  std::string out = mem ? std::string(mem, size) : std::string();
  std::free(mem);
  if (ok) *ok = good;
  return out;
}

}  // namespace tool
