// The image set registry and the pool of the screens' sets.
#include <algorithm>

#include "base/log.h"
#include "content/file.h"
#include "motion/image_set.h"

GxNcCrammedImageSetFactory& GxNcCrammedImageSetFactory::Instance() {
  static GxNcCrammedImageSetFactory factory;
  return factory;
}

GxNcCrammedImageSetFactory::~GxNcCrammedImageSetFactory() { ReleaseAll(); }

// Returns the registered set for name with one more reference, or else loads, parses and registers
// a new one, whose initial reference goes to the caller. The key is the lower-cased name, and the
// file is the name with its extension swapped, case kept: "Gnc/Hero.png" gives key "gnc/hero.png",
// file "Gnc/Hero.gis" and folder "gnc/". Returns null on a missing or empty file, on a parse
// failure or, with loadNow, on a texture that fails to load.
GxNcCrammedImageSet* GxNcCrammedImageSetFactory::GetCrammedImageSet(GxStringView name, bool loadNow) {
  GxMutexScopedLock lock(m_Mutex);
  GxString key = GxNcLowerPath(name);
  const GxString file = GxNcReplaceExtension(name, u".gis");
  if (GxNcCrammedImageSet* found = FindImageSet(key)) {
    found->AddRef();
    return found;
  }
  GxBinBuffer buffer;
  // An empty file is refused like a missing one.
  if (!LoadFile(buffer, file, false, false) || buffer.GetSize() == 0) {
    LogError(u"GetCrammedImageSet:Load Failed:%s\n", file);
    return nullptr;
  }
  auto set = std::make_unique<GxNcCrammedImageSet>();
  switch (GxNcParseImageSet(buffer.GetData(), buffer.GetSize(), *set)) {
    case GxNcParseResult::Ok:
      break;
    // An unrecognised form is refused without a log line.
    case GxNcParseResult::UnknownForm:
      return nullptr;
    case GxNcParseResult::BadHeader:
    case GxNcParseResult::BrokenBody:
      // A body the reader could not follow is refused as a whole, like every
      // other content file: half a set would draw the wrong pieces.
      LogError(u"GetCrammedImageSet:Load Failed:%s\n", file);
      return nullptr;
  }
  set->m_FileName = file;
  set->m_Folder = GxNcWithSlash(GxNcFolderOf(key));
  GxNcCrammedImageSet* raw = set.get();
  // The iterator is kept so that a failed texture load can take the entry back out of the map.
  auto it = m_Map.emplace(key, std::move(set)).first;
  raw->LinkPatterns();
  if (loadNow) {
    if (!raw->LoadAttachedTexture(raw->m_Folder)) {
      LogError(u"GetCrammedImageSet:Load Failed:%s\n", file);
      raw->ReleaseAll();
      m_Map.erase(it);
      return nullptr;
    }
  } else {
    // Without loadNow the texture waits in m_Pending until LoadOnePending or LoadAllPending
    // reaches it, but the set is returned now.
    m_Pending.push_back(raw);
  }
  return raw;
}

// The argument is rewritten to its lower-cased form, so the caller sees the key that was searched.
// No reference is added.
GxNcCrammedImageSet* GxNcCrammedImageSetFactory::FindImageSet(GxString& name) {
  GxMutexScopedLock lock(m_Mutex);
  name = GxNcLowerPath(name);
  auto it = m_Map.find(name);
  return it == m_Map.end() ? nullptr : it->second.get();
}

// The set leaves m_Pending before the map entry is erased, because m_Pending holds raw pointers
// that would otherwise outlive the unique_ptr owning the set.
void GxNcCrammedImageSetFactory::Destroy(std::map<GxString, std::unique_ptr<GxNcCrammedImageSet>>::iterator it) {
  m_Pending.remove(it->second.get());
  it->second->ReleaseAll();
  m_Map.erase(it);
}

// Drops one reference, and at zero the set is emptied and destroyed. A pointer that is not in the
// map only logs a warning, with an empty name for null.
void GxNcCrammedImageSetFactory::Release(GxNcCrammedImageSet* set) {
  GxMutexScopedLock lock(m_Mutex);
  auto it = std::find_if(m_Map.begin(), m_Map.end(), [&](const auto& e) { return e.second.get() == set; });
  if (it == m_Map.end()) {
    LogWarning(u"Warning/GxNcCrammedImageSetFactory You tried to release the object does not exist(%s)\n",
               set ? set->m_FileName : GxString());
    return;
  }
  set->Release();
  if (set->GetRefCount() == 0) Destroy(it);
}

// The same by name, looked up lower-cased as GetCrammedImageSet stores it.
void GxNcCrammedImageSetFactory::Release(GxStringView name) {
  GxMutexScopedLock lock(m_Mutex);
  auto it = m_Map.find(GxNcLowerPath(name));
  if (it == m_Map.end()) {
    LogWarning(u"Warning/GxNcCrammedImageSetFactory You tried to release the object does not exist(%s)\n", name);
    return;
  }
  it->second->Release();
  if (it->second->GetRefCount() == 0) Destroy(it);
}

// Destroys every set whatever its count. m_Pending is cleared too, since its pointers went with
// the map.
void GxNcCrammedImageSetFactory::ReleaseAll() {
  GxMutexScopedLock lock(m_Mutex);
  for (auto& [key, set] : m_Map) set->ReleaseAll();
  m_Map.clear();
  m_Pending.clear();
}

int32_t GxNcCrammedImageSetFactory::PendingCount() {
  GxMutexScopedLock lock(m_Mutex);
  return static_cast<int32_t>(m_Pending.size());
}

// Loads the texture of the oldest queued set and returns how many remain queued (0 on an empty
// queue).
int32_t GxNcCrammedImageSetFactory::LoadOnePending() {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_Pending.empty()) {
    GxNcCrammedImageSet* set = m_Pending.front();
    m_Pending.pop_front();
    set->LoadAttachedTexture(set->m_Folder);
  }
  return static_cast<int32_t>(m_Pending.size());
}

int32_t GxNcCrammedImageSetFactory::LoadAllPending() {
  GxMutexScopedLock lock(m_Mutex);
  while (LoadOnePending() > 0) {
  }
  return 0;
}

const GxNcOriginImage* GxNcCrammedImageSetFactory::FindOriginImage(GxStringView setName, GxStringView originName) {
  GxMutexScopedLock lock(m_Mutex);
  GxNcCrammedImageSet* set = FindImageSet(setName);
  return set ? set->FindOriginImage(originName) : nullptr;
}

void GxNcCrammedImageSetFactory::ReportUnreleased() {
  GxMutexScopedLock lock(m_Mutex);
  for (const auto& [key, set] : m_Map) LogError(u"Warning/GxNcCrammedImageSetFactory Object Not Released(%s)\n", key);
}

int32_t GxNcCrammedImageSetFactory::GetCount() {
  GxMutexScopedLock lock(m_Mutex);
  return static_cast<int32_t>(m_Map.size());
}

// --- pool ------------------------------------------------------------------------------

GxNcImageSetPool& GxNcImageSetPool::Instance() {
  static GxNcImageSetPool pool;
  return pool;
}

// The pool holds one factory reference per name, so a name already present returns its set without
// adding another. Names are matched as given, not lower-cased, and new sets load their textures at
// once.
GxNcCrammedImageSet* GxNcImageSetPool::Add(const GxString& name) {
  auto it = m_Map.find(name);
  if (it != m_Map.end()) return it->second;
  GxNcCrammedImageSet* set = GxNcCrammedImageSetFactory::Instance().GetCrammedImageSet(name, true);
  if (!set) {
    LogError(u"GxNcImageSetPool::Add イメージセット読み込み失敗[%s]\n", name);
    return nullptr;
  }
  m_Map.emplace(name, set);
  return set;
}

// The name is forgotten before its single reference goes back.
bool GxNcImageSetPool::Release(const GxString& name) {
  auto it = m_Map.find(name);
  if (it == m_Map.end()) {
    LogError(u"GxNcImageSetPool::Release 解放するイメージセットが見つからない[%s]\n", name);
    return false;
  }
  GxNcCrammedImageSet* set = it->second;
  m_Map.erase(it);
  GxNcCrammedImageSetFactory::Instance().Release(set);
  return true;
}

GxNcCrammedImageSet* GxNcImageSetPool::Find(const GxString& name) const {
  auto it = m_Map.find(name);
  return it == m_Map.end() ? nullptr : it->second;
}

const GxNcOriginImage* GxNcImageSetPool::FindOriginImage(const GxString& setName, GxStringView originName) const {
  GxNcCrammedImageSet* set = Find(setName);
  return set ? set->FindOriginImage(originName) : nullptr;
}

void GxNcImageSetPool::Clear() {
  // The map is moved out and m_Map cleared (a moved-from map is only valid, not surely empty)
  // before the references go back to the factory.
  auto map = std::move(m_Map);
  m_Map.clear();
  for (auto& [name, set] : map) GxNcCrammedImageSetFactory::Instance().Release(set);
}
