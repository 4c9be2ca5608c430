// The memory cache of small, frequently loaded files (pictures, fonts,
// sounds): a byte budget, a per-file limit and least-recently-used eviction.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "content/bin_buffer.h"
#include "base/gxstring.h"
#include "base/mutex.h"

class GxFileCacheBuffer : public GxBinBuffer {
 public:
  uint32_t m_LastUse = 0;   // milliseconds of the engine clock
  uint64_t m_FileTime = 0;  // last-write time of the file cached
};

class GxFileCache {
 public:
  virtual ~GxFileCache() = default;

  // The cached buffer when enabled, present and of the same file time (the
  // time of last use is refreshed). The pointer is only safe while no other
  // thread changes the cache; LoadFile uses CopyOut instead.
  GxFileCacheBuffer* Lookup(const GxString& key, uint64_t fileTime);
  // Lookup and copy into out under the cache lock.
  bool CopyOut(const GxString& key, uint64_t fileTime, GxBinBuffer& out);
  bool Add(const GxString& key, const GxBinBuffer& buffer, uint64_t fileTime);
  bool Remove(const GxString& key);
  // Frees at least max(bytes, capacity / 4), oldest use first.
  void Evict(uint32_t bytes);
  void Clear();

  void SetCapacity(uint32_t bytes);
  void SetFileLimit(uint32_t bytes);
  void Enable(bool enable);
  bool IsEnabled() const { return m_Enabled; }
  uint32_t GetCapacity() const { return m_Capacity; }
  uint64_t GetTotal() const { return m_Total; }
  size_t GetCount() const { return m_Map.size(); }

  // The cache key: ASCII capitals turned small, nothing else changed.
  static GxString Key(GxStringView path) { return GxToLowerAscii(path); }

 private:
  void RemoveLocked(const GxString& key);
  void EvictLocked(uint32_t bytes);

  std::map<GxString, std::unique_ptr<GxFileCacheBuffer>> m_Map;
  uint32_t m_Capacity = 0;
  uint64_t m_Total = 0;
  uint32_t m_FileLimit = 0;
  bool m_Enabled = false;
  GxMutex m_Mutex;
};

// The process-wide file cache.
GxFileCache& GetFileCache();
