// Decoded sounds shared by name for one-shot effects, within a size budget.
// Each audio back end has its own cache.
#pragma once

#include <cstdint>
#include <list>

#include "audio/sound_loader.h"
#include "base/mutex.h"

class GxSoundCache {
 public:
  static constexpr uint32_t kMaxBytes = 20971520;  // 20 MiB
  static constexpr uint32_t kMaxCount = 1024;

  GxSoundCache() = default;
  ~GxSoundCache() { Clear(); }
  GxSoundCache(const GxSoundCache&) = delete;
  GxSoundCache& operator=(const GxSoundCache&) = delete;

  // A cached sound gains a reference; otherwise it is loaded with one.
  GxWavData* Acquire(const GxString& name);
  bool Release(const GxString& name);
  bool Preload(const GxString& name, bool resident);
  bool SetResident(const GxString& name, bool resident);
  bool Contains(const GxString& name);
  // Removes every sound without references that is not resident.
  bool Purge();
  void Clear();
  uint32_t GetTotalBytes();
  uint32_t GetCount();
  uint32_t GetLastUse(const GxString& name);
  uint32_t GetLastUse(const char* name) { return GetLastUse(GxUtf8ToUtf16(name)); }

 private:
  GxWavData* Find(const GxString& lowerName);

  GxMutex m_Mutex;
  std::list<GxWavData*> m_List;  // insertion order
  uint32_t m_TotalBytes = 0;
};
