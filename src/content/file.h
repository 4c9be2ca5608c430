// The file layer: game files by relative path, loose or inside registered
// pack archives, with a cache of small files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "content/bin_buffer.h"
#include "base/gxstring.h"

class GxPackFileHeaderCache;
struct GxPackEntry;

// One open file, loose or inside a pack. Used by one thread at a time.
class GxFileHandle {
 public:
  GxFileHandle() = default;
  virtual ~GxFileHandle();
  GxFileHandle(const GxFileHandle&) = delete;
  GxFileHandle& operator=(const GxFileHandle&) = delete;

  bool IsOpen() const { return m_Open; }
  bool IsEof() const { return m_Eof; }
  uint32_t GetSize() const { return m_Size; }
  uint64_t GetPosition() const { return m_Position; }
  uint64_t GetFileTime() const { return m_FileTime; }
  bool IsInPack() const { return m_pPack != nullptr; }

 private:
  friend bool OpenFile(GxFileHandle&, const GxString&);
  friend uint32_t FileRead(void*, uint32_t, GxFileHandle&);
  friend bool FileSeek(GxFileHandle&, int64_t, int);
  friend void CloseFile(GxFileHandle&);

  uint32_t m_Size = 0;
  FILE* m_pFile = nullptr;
  bool m_Open = false;
  bool m_Eof = false;
  uint64_t m_FileTime = 0;
  uint64_t m_Position = 0;
  uint64_t m_Base = 0;  // position of the entry's first byte inside the pack
  GxPackFileHeaderCache* m_pPack = nullptr;
  const GxPackEntry* m_pEntry = nullptr;
};

bool AddPackFile(const GxString& path);
// 1: a loose file exists; 2: a registered pack holds it; 0: nowhere.
int FileExists(const GxString& path);
// The native path of the loose file that OpenFile would open (the exact
// name, else each part matched without regard to letter case); empty when
// there is no such regular file.
std::string GxResolveLooseFile(const GxString& path);
bool OpenFile(GxFileHandle& handle, const GxString& path);
uint32_t FileRead(void* buffer, uint32_t count, GxFileHandle& handle);
// origin 0: from the start, 1: from the current position, 2: from the end.
bool FileSeek(GxFileHandle& handle, int64_t offset, int origin);
void CloseFile(GxFileHandle& handle);
uint32_t FileSizeOf(const GxString& path);
bool LoadFile(GxBinBuffer& buffer, const GxString& path, bool useCache, bool quiet);
// The buffer is two bytes longer than the file; both extra bytes are 0.
bool LoadTextFile(GxBinBuffer& buffer, const GxString& path, bool quiet);

void SetFileCacheCapacity(uint32_t bytes);
void SetFileCacheFileLimit(uint32_t bytes);
void EnableFileCache(bool enable);
void ClearFileCache();
void ReleasePackFiles();
// The native paths of the registered packs, in registration order.
std::vector<GxString> GetPackFileNames();
