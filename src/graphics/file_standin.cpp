// Loose-file implementation of the file-layer calls graphics uses, built only
// while the real file layer (tess_content) is not part of the build.
#include <cstdio>
#include <sys/stat.h>

#include "content/file.h"

GxFileHandle::~GxFileHandle() { CloseFile(*this); }

uint8_t* GxBinBuffer::Allocate(uint32_t size) {
  Free();
  if (size == 0) return nullptr;
  m_pData = new (std::nothrow) uint8_t[size]();
  if (!m_pData) return nullptr;
  m_Size = size;
  m_RefCount = 1;
  return m_pData;
}
void GxBinBuffer::Release() {
  if (m_RefCount <= 0) return;
  if (--m_RefCount == 0) Free();
}
void GxBinBuffer::Free() {
  delete[] m_pData;
  m_pData = nullptr;
  m_Size = 0;
  m_RefCount = 0;
}

int FileExists(const GxString& path) {
  struct stat st {};
  return stat(GxUtf16ToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

bool OpenFile(GxFileHandle& h, const GxString& path) {
  CloseFile(h);
  FILE* f = std::fopen(GxUtf16ToUtf8(path).c_str(), "rb");
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  h.m_pFile = f;
  h.m_Size = size > 0 ? static_cast<uint32_t>(size) : 0;
  h.m_Open = true;
  h.m_Eof = false;
  h.m_Position = 0;
  return true;
}

uint32_t FileRead(void* buffer, uint32_t count, GxFileHandle& h) {
  if (!h.m_Open || !h.m_pFile) return 0;
  size_t n = std::fread(buffer, 1, count, h.m_pFile);
  h.m_Position += n;
  if (n < count) h.m_Eof = true;
  return static_cast<uint32_t>(n);
}

bool FileSeek(GxFileHandle& h, int64_t offset, int origin) {
  if (!h.m_Open) return false;
  return std::fseek(h.m_pFile, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END) == 0;
}

void CloseFile(GxFileHandle& h) {
  if (h.m_pFile) std::fclose(h.m_pFile);
  h.m_pFile = nullptr;
  h.m_Open = false;
}

uint32_t FileSizeOf(const GxString& path) {
  struct stat st {};
  return stat(GxUtf16ToUtf8(path).c_str(), &st) == 0 ? static_cast<uint32_t>(st.st_size) : 0;
}

bool LoadFile(GxBinBuffer& buffer, const GxString& path, bool, bool) {
  GxFileHandle h;
  if (!OpenFile(h, path)) return false;
  const uint32_t size = h.GetSize();
  if (size == 0) return false;
  uint8_t* p = buffer.Allocate(size);
  bool ok = p && FileRead(p, size, h) == size;
  CloseFile(h);
  return ok;
}
