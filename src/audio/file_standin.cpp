// Loose-file stand-in for the file layer, used only while the content
// library is not part of the build (see CMakeLists.txt).
#include <sys/stat.h>

#include "content/file.h"

// The destructor closes through CloseFile, so a handle dropped while open releases its FILE.
GxFileHandle::~GxFileHandle() { CloseFile(*this); }

bool OpenFile(GxFileHandle& handle, const GxString& path) {
  // Any file the handle already holds is closed first, so a failed open leaves the handle closed.
  CloseFile(handle);
  const std::string p = GxUtf16ToUtf8(GxSlashes(path));
  FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return false;
  struct stat st {};
  // A path that opens but is not a regular file, such as a directory, is closed again and reported
  // as failure.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    return false;
  }
  handle.m_pFile = f;
  handle.m_Size = uint32_t(st.st_size);
  handle.m_Open = true;
  handle.m_Eof = false;
  handle.m_Position = 0;
  return true;
}

uint32_t FileRead(void* buffer, uint32_t count, GxFileHandle& handle) {
  if (!handle.m_Open || !handle.m_pFile) return 0;
  size_t n = std::fread(buffer, 1, count, handle.m_pFile);
  handle.m_Position += n;
  // A short read marks end of file; the position still advances by the bytes actually read.
  if (n < count) handle.m_Eof = true;
  return uint32_t(n);
}

bool FileSeek(GxFileHandle& handle, int64_t offset, int origin) {
  if (!handle.m_Open || !handle.m_pFile) return false;
  // origin follows fseek: 0 start, 1 current, 2 end. Example: size 100, position 40, offset -10,
  // origin 1 gives 30; a target below 0 or past 100 is refused without moving.
  int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(handle.m_Position) : int64_t(handle.m_Size);
  int64_t target = base + offset;
  if (origin < 0 || origin > 2 || target < 0 || target > int64_t(handle.m_Size)) return false;
  if (std::fseek(handle.m_pFile, long(target), SEEK_SET) != 0) return false;
  handle.m_Position = uint64_t(target);
  handle.m_Eof = false;
  return true;
}

void CloseFile(GxFileHandle& handle) {
  if (handle.m_pFile) std::fclose(handle.m_pFile);
  handle.m_pFile = nullptr;
  handle.m_Open = false;
  handle.m_Size = 0;
  handle.m_Position = 0;
  handle.m_Eof = false;
}

int FileExists(const GxString& path) {
  struct stat st {};
  // Returns 1 only for an existing regular file; directories and missing paths give 0.
  return stat(GxUtf16ToUtf8(GxSlashes(path)).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}
