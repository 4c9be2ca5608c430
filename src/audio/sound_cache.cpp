/*
 * Keeps decoded sounds in an insertion-ordered list under one mutex, looked up by lower-cased
 * name. Acquire adds a reference or loads the file, Release only drops a reference, and Purge
 * deletes entries without references that are not resident, so a released sound stays cached until
 * the next purge.
 */
#include "audio/sound_cache.h"

GxWavData* GxSoundCache::Find(const GxString& lowerName) {
  for (GxWavData* d : m_List) {
    // The match is exact, so callers pass the lower-cased name.
    if (d->GetName() == lowerName) return d;
  }
  return nullptr;
}

GxWavData* GxSoundCache::Acquire(const GxString& name) {
  GxMutexScopedLock lock(m_Mutex);
  if (GxWavData* d = Find(GxToLowerAscii(name))) {
    d->AddRef();
    d->Touch();
    return d;
  }
  auto* data = new GxWavData;
  if (!data->CreateFromFile(name)) {
    delete data;
    return nullptr;
  }
  // The sum is widened to 64 bits so it cannot wrap. The new sound is added after the purge
  // whatever it freed.
  if (uint64_t(m_TotalBytes) + data->GetSizeBytes() > kMaxBytes || m_List.size() >= kMaxCount) Purge();
  m_List.push_back(data);
  m_TotalBytes += data->GetSizeBytes();
  return data;
}

bool GxSoundCache::Release(const GxString& name) {
  GxMutexScopedLock lock(m_Mutex);
  GxWavData* d = Find(GxToLowerAscii(name));
  if (!d) return false;
  d->DecRef();
  return true;
}

bool GxSoundCache::Preload(const GxString& name, bool resident) {
  GxMutexScopedLock lock(m_Mutex);
  GxWavData* d = Acquire(name);
  if (!d) return false;
  if (resident) d->SetResident(true);
  // Hands back the reference Acquire took, leaving the sound cached; the resident flag keeps Purge
  // from removing it.
  d->DecRef();
  return true;
}

bool GxSoundCache::SetResident(const GxString& name, bool resident) {
  GxMutexScopedLock lock(m_Mutex);
  GxWavData* d = Find(GxToLowerAscii(name));
  if (!d) return false;
  d->SetResident(resident);
  return true;
}

bool GxSoundCache::Contains(const GxString& name) {
  GxMutexScopedLock lock(m_Mutex);
  return Find(GxToLowerAscii(name)) != nullptr;
}

bool GxSoundCache::Purge() {
  GxMutexScopedLock lock(m_Mutex);
  bool removed = false;
  for (auto it = m_List.begin(); it != m_List.end();) {
    GxWavData* d = *it;
    if (d->GetRefCount() <= 0 && !d->IsResident()) {
      m_TotalBytes -= d->GetSizeBytes();
      delete d;
      it = m_List.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  return removed;
}

void GxSoundCache::Clear() {
  GxMutexScopedLock lock(m_Mutex);
  // Deletes every entry whatever its references or resident flag.
  for (GxWavData* d : m_List) delete d;
  m_List.clear();
  m_TotalBytes = 0;
}

uint32_t GxSoundCache::GetTotalBytes() {
  GxMutexScopedLock lock(m_Mutex);
  return m_TotalBytes;
}

uint32_t GxSoundCache::GetCount() {
  GxMutexScopedLock lock(m_Mutex);
  return uint32_t(m_List.size());
}

uint32_t GxSoundCache::GetLastUse(const GxString& name) {
  GxMutexScopedLock lock(m_Mutex);
  GxWavData* d = Find(GxToLowerAscii(name));
  // 0 when not cached, which PlayOneShot reads as never used.
  return d ? d->GetLastUse() : 0;
}
