// The file layer: loose files first, then the registered packs in order of
// registration; a cache of small files on top.
#include "content/file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/file_io.h"
#include "content/file_cache.h"
#include "content/pack.h"
#include "base/log.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "base/mutex.h"

namespace {

// A folder listing for case-insensitive lookups, refreshed when the
// folder's modification time changes.
struct FolderListing {
  // Both are -1 until the first scan, so the first ListFolder call on a folder always reads it,
  // and any later change in either part of the modification time triggers a rescan.
  int64_t mtimeSec = -1, mtimeNsec = -1;
  std::unordered_map<GxString, std::string> names;  // upper-cased -> actual
};

// Process-wide state behind one mutex: packs in registration order, searched front to back, and
// folder listings keyed by native folder path. Each public function that reads packs or folders
// takes the mutex first.
struct FileLayer {
  GxMutex mutex;
  std::vector<std::unique_ptr<GxPackFileHeaderCache>> packs;
  std::unordered_map<std::string, FolderListing> folders;
};

FileLayer& Layer() {
  static FileLayer* layer = new FileLayer;  // lives until exit; handles may outlive statics
  return *layer;
}

// True only for an existing regular file; directories, devices and FIFOs give false. The stat
// result is copied out only on success.
bool StatRegular(const std::string& p, struct stat* st = nullptr) {
  struct stat s {};
  if (stat(p.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return false;
  if (st) *st = s;
  return true;
}

// Returns the listing of dir, rescanning it only when its modification time differs from the
// stored one; null when dir is not a directory. Entries are never erased, so the returned pointer
// stays valid while the lock is held.
const FolderListing* ListFolder(FileLayer& L, const std::string& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  // operator[] creates an empty listing with time -1 on first use, which forces the scan below.
  FolderListing& f = L.folders[dir];
  if (f.mtimeSec == st.st_mtim.tv_sec && f.mtimeNsec == st.st_mtim.tv_nsec) return &f;
  f.names.clear();
  f.mtimeSec = st.st_mtim.tv_sec;
  f.mtimeNsec = st.st_mtim.tv_nsec;
  // If opendir fails, the listing stays empty but the new time is stored, so the folder is not
  // scanned again until it changes.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
      // Keys are upper-cased with the pack rules so lookups ignore case; when two names differ
      // only in case, emplace keeps the one readdir returned first.
      f.names.emplace(GxPackUpper(GxUtf8ToUtf16(e->d_name)), e->d_name);
    }
    closedir(d);
  }
  return &f;
}

// The native path of a loose file: exact first, then component by component
// without regard to case. Empty when there is no such regular file. Called
// with the file lock held.
std::string ResolveLoose(FileLayer& L, const GxString& path) {
  if (path.empty()) return std::string();
  GxString slashed = GxSlashes(path);
  std::string exact = GxNativePath(slashed);
  // The exact path is tried first, so a correctly cased path costs one stat and no folder scan.
  if (StatRegular(exact)) return exact;
  // Relative paths are walked from the working directory; an absolute path starts from an empty
  // prefix so that the first join yields "/name".
  std::string cur = slashed[0] == u'/' ? "" : ".";
  size_t i = 0;
  // Walks the '/'-separated components; i ends at size + 1 after the last one. Empty and "."
  // components, as in "a//b" or a trailing slash, are skipped. Example: "Data/Pic.png" stored as
  // "data/pic.PNG": "./Data" fails stat and the listing of "." maps "DATA" to "data";
  // "./data/Pic.png" fails, and the listing of "./data" maps "PIC.PNG" to "pic.PNG", giving
  // "./data/pic.PNG".
  while (i <= slashed.size()) {
    size_t j = slashed.find(u'/', i);
    if (j == GxString::npos) j = slashed.size();
    GxString comp = slashed.substr(i, j - i);
    i = j + 1;
    if (comp.empty() || comp == u".") continue;
    std::string compN = GxUtf16ToUtf8(comp);
    std::string next = cur + "/" + compN;
    struct stat st {};
    // A component that exists as written is kept without a scan; ".." is always kept as written
    // and left to the final stat.
    if (comp != u".." && stat(next.c_str(), &st) != 0) {
      const FolderListing* f = ListFolder(L, cur.empty() ? "/" : cur);
      if (!f) return std::string();
      auto it = f->names.find(GxPackUpper(comp));
      // A name missing from the listing ends the walk with an empty result.
      if (it == f->names.end()) return std::string();
      next = cur + "/" + it->second;
    }
    cur = next;
  }
  // The last component must be a regular file; a path that ends on a folder still gives empty.
  return StatRegular(cur) ? cur : std::string();
}

// Searches packs in registration order, so the first pack holding the key wins; the key uses the
// same upper-casing and backslash rule as the pack's name index. pack and entry are written only
// on success, and entry points into that pack's entry list.
bool FindInPacks(FileLayer& L, const GxString& path, GxPackFileHeaderCache*& pack, const GxPackEntry*& entry) {
  if (L.packs.empty()) return false;
  GxString key = GxPackKey(path);
  for (auto& p : L.packs) {
    if (const GxPackEntry* e = p->Find(key)) {
      pack = p.get();
      entry = e;
      return true;
    }
  }
  return false;
}

}  // namespace

GxFileHandle::~GxFileHandle() {
  if (m_pFile) std::fclose(m_pFile);
}

// Resolves the pack's own file by the loose rules under the lock, loads it without the lock so
// disk reads do not hold up other lookups, and appends it under the lock again. The path is made
// canonical with realpath when that succeeds, otherwise kept as resolved.
bool AddPackFile(const GxString& path) {
  FileLayer& L = Layer();
  std::string native;
  {
    GxMutexScopedLock lock(L.mutex);
    native = ResolveLoose(L, path);
  }
  if (native.empty()) return false;
  char* real = realpath(native.c_str(), nullptr);
  if (real) {
    native = real;
    std::free(real);
  }
  auto pack = std::make_unique<GxPackFileHeaderCache>();
  std::string error;
  if (!pack->Load(native, error)) {
    // A pack that cannot be opened is silently skipped; a broken one is
    // reported.
    if (error != "cannot open")
      LogError(u"GxPackFile/Broken pack %s (%s)\n", path, error);
    return false;
  }
  GxMutexScopedLock lock(L.mutex);
  L.packs.push_back(std::move(pack));
  return true;
}

// A loose file wins over pack contents, so 1 is returned even when a pack also holds the path.
int FileExists(const GxString& path) {
  FileLayer& L = Layer();
  GxMutexScopedLock lock(L.mutex);
  if (!ResolveLoose(L, path).empty()) return 1;
  GxPackFileHeaderCache* pack = nullptr;
  const GxPackEntry* entry = nullptr;
  return FindInPacks(L, path, pack, entry) ? 2 : 0;
}

std::string GxResolveLooseFile(const GxString& path) {
  FileLayer& L = Layer();
  GxMutexScopedLock lock(L.mutex);
  return ResolveLoose(L, path);
}

// Loose files shadow pack entries of the same path. An already open handle is closed only once a
// target is found, so a failed lookup leaves it untouched; a failure after that point leaves it
// closed.
bool OpenFile(GxFileHandle& h, const GxString& path) {
  FileLayer& L = Layer();
  GxMutexScopedLock lock(L.mutex);
  std::string native = ResolveLoose(L, path);
  GxPackFileHeaderCache* pack = nullptr;
  const GxPackEntry* entry = nullptr;
  if (native.empty() && !FindInPacks(L, path, pack, entry)) return false;
  if (h.m_Open) CloseFile(h);
  if (!native.empty()) {
    // a regular file, opened without blocking (a FIFO would hang here)
    FILE* f = GxOpenRegularFile(native, "rb");
    if (!f) return false;
    struct stat st {};
    if (fstat(fileno(f), &st) != 0) {
      std::fclose(f);
      return false;
    }
    h.m_pFile = f;
    // The size is narrowed to 32 bits, the width every size in this layer uses.
    h.m_Size = static_cast<uint32_t>(st.st_size);
    h.m_FileTime = GxUnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    // Base 0 makes handle positions equal to file offsets for loose files.
    h.m_Base = 0;
    h.m_pPack = nullptr;
    h.m_pEntry = nullptr;
  } else {
    // Each pack handle gets its own FILE, so handles never share a file position. The data starts
    // at the pack's base plus the entry offset, both checked against the pack size when the
    // directory was parsed.
    FILE* f = GxOpenRegularFile(pack->NativePath(), "rb");
    if (!f) return false;
    uint64_t base = pack->Header().base + entry->offset;
    if (fseeko(f, static_cast<off_t>(base), SEEK_SET) != 0) {
      std::fclose(f);
      return false;
    }
    h.m_pFile = f;
    h.m_Size = entry->size;
    h.m_FileTime = entry->fileTime;
    // m_Base lets FileSeek turn entry positions into pack offsets.
    h.m_Base = base;
    h.m_pPack = pack;
    h.m_pEntry = entry;
  }
  h.m_Position = 0;
  h.m_Eof = false;
  h.m_Open = true;
  return true;
}

// Reads at most the bytes left in the entry, so reading from a pack never runs into the next
// entry. Example: size 10, position 8, count 5: left is 2, two bytes are read, the position
// becomes 10 and Eof is set. Scrambled data is unscrambled in place using the position within the
// entry, matching GxWritePack, which scrambles each entry from position 0.
uint32_t FileRead(void* buffer, uint32_t count, GxFileHandle& h) {
  if (!h.m_Open || h.m_Eof || !h.m_pFile) return 0;
  uint64_t left = h.m_Position < h.m_Size ? h.m_Size - h.m_Position : 0;
  if (count > left) count = static_cast<uint32_t>(left);
  if (count == 0) {
    // a request for nothing is no sign of the end (the Ogg decoder asks for
    // 0 bytes at times); only a position at the size is
    if (left == 0) h.m_Eof = true;
    return 0;
  }
  uint32_t got = static_cast<uint32_t>(fread_unlocked(buffer, 1, count, h.m_pFile));
  if (h.m_pPack && h.m_pPack->IsScrambled()) GxPackScramble(static_cast<uint8_t*>(buffer), got, h.m_Position);
  h.m_Position += got;
  // Eof is set only when the position reaches the size; a short read before that leaves it clear.
  if (h.m_Position >= h.m_Size) h.m_Eof = true;
  return got;
}

// The target is clamped to 0..size, so a seek past either end lands on that end instead of
// failing. Example: size 100, origin 2, offset -4 gives 96; offset +10 gives 100 and sets Eof. The
// position is read back with ftello and made relative to m_Base, so it follows where the stream
// actually stands.
bool FileSeek(GxFileHandle& h, int64_t offset, int origin) {
  if (!h.m_Open || !h.m_pFile) return false;
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = static_cast<int64_t>(h.m_Position) + offset; break;
    case 2: target = static_cast<int64_t>(h.m_Size) + offset; break;
    default: return false;
  }
  if (target < 0) target = 0;
  if (target > static_cast<int64_t>(h.m_Size)) target = h.m_Size;
  if (fseeko(h.m_pFile, static_cast<off_t>(h.m_Base + static_cast<uint64_t>(target)), SEEK_SET) != 0) return false;
  off_t now = ftello(h.m_pFile);
  if (now < 0) return false;
  h.m_Position = static_cast<uint64_t>(now) - h.m_Base;
  h.m_Eof = h.m_Position >= h.m_Size;
  return true;
}

// Resets every field so the handle can be passed to OpenFile again; on a closed handle it only
// resets the fields.
void CloseFile(GxFileHandle& h) {
  GxMutexScopedLock lock(Layer().mutex);
  if (h.m_pFile) std::fclose(h.m_pFile);
  h.m_pFile = nullptr;
  h.m_Open = false;
  h.m_Eof = false;
  h.m_Size = 0;
  h.m_Position = 0;
  h.m_Base = 0;
  h.m_FileTime = 0;
  h.m_pPack = nullptr;
  h.m_pEntry = nullptr;
}

// Loose files first, then packs; 0 stands both for a missing file and for an empty one.
uint32_t FileSizeOf(const GxString& path) {
  FileLayer& L = Layer();
  GxMutexScopedLock lock(L.mutex);
  std::string native = ResolveLoose(L, path);
  struct stat st {};
  if (!native.empty() && StatRegular(native, &st)) return static_cast<uint32_t>(st.st_size);
  GxPackFileHeaderCache* pack = nullptr;
  const GxPackEntry* entry = nullptr;
  return FindInPacks(L, path, pack, entry) ? entry->size : 0;
}

// The file is opened before the cache is asked, so a cached copy is used only while the file still
// exists and only when the handle's time, the file's modification time or the pack entry's stored
// time, equals the cached one; a rewritten loose file therefore misses and is read afresh. Cache
// keys lower-case ASCII only.
bool LoadFile(GxBinBuffer& buffer, const GxString& path, bool useCache, bool quiet) {
  GxString key = GxFileCache::Key(path);
  GxFileHandle h;
  if (!OpenFile(h, path)) {
    if (!quiet) LogError(u"File open error or not exist:%s\n", path);
    return false;
  }
  GxFileCache& cache = GetFileCache();
  if (useCache && cache.CopyOut(key, h.GetFileTime(), buffer)) {
    CloseFile(h);
    return true;
  }
  uint32_t size = h.GetSize();
  uint8_t* data = buffer.Allocate(size);
  // A null data pointer counts as a failure only when there is something to read.
  if (size != 0) {
    if (!data || FileRead(data, size, h) != size) {
      if (!quiet) LogError(u"File read error:%s\n", path);
      CloseFile(h);
      return false;
    }
  }
  // Add replaces any older entry and refuses, without error, files over the per-file limit or
  // capacity or a disabled cache; the load still succeeds.
  if (useCache) cache.Add(key, buffer, h.GetFileTime());
  CloseFile(h);
  return true;
}

bool LoadTextFile(GxBinBuffer& buffer, const GxString& path, bool quiet) {
  GxFileHandle h;
  if (!OpenFile(h, path)) {
    if (!quiet) LogError(u"File open error:%s\n", path);
    return false;
  }
  uint32_t size = h.GetSize();
  // Guards size + 2 against wrapping: 0xFFFFFFFE or 0xFFFFFFFF would wrap to 0 or 1.
  if (size > 0xFFFFFFFFu - 2) {
    if (!quiet) LogError(u"File read error:%s\n", path);
    CloseFile(h);
    return false;
  }
  // Two bytes beyond the data are allocated; FileRead fills only the first size bytes.
  uint8_t* data = buffer.Allocate(size + 2);
  if (!data || (size != 0 && FileRead(data, size, h) != size)) {
    if (!quiet) LogError(u"File read error:%s\n", path);
    CloseFile(h);
    return false;
  }
  CloseFile(h);
  return true;
}

void SetFileCacheCapacity(uint32_t bytes) {
  GxMutexScopedLock lock(Layer().mutex);
  GetFileCache().SetCapacity(bytes);
}
void SetFileCacheFileLimit(uint32_t bytes) {
  GxMutexScopedLock lock(Layer().mutex);
  GetFileCache().SetFileLimit(bytes);
}
void EnableFileCache(bool enable) {
  GxMutexScopedLock lock(Layer().mutex);
  GetFileCache().Enable(enable);
}
void ClearFileCache() {
  GxMutexScopedLock lock(Layer().mutex);
  GetFileCache().Clear();
}
// Destroys every registered pack; later lookups see loose files only.
void ReleasePackFiles() {
  FileLayer& L = Layer();
  GxMutexScopedLock lock(L.mutex);
  L.packs.clear();
}

// Returns the canonical paths stored at registration, converted to UTF-16.
std::vector<GxString> GetPackFileNames() {
  FileLayer& L = Layer();
  GxMutexScopedLock lock(L.mutex);
  std::vector<GxString> out;
  for (auto& p : L.packs) out.push_back(GxUtf8ToUtf16(p->NativePath()));
  return out;
}

// ---------------------------------------------------------------------------
// Cache

GxFileCache& GetFileCache() {
  // Allocated once and never freed, so no destructor runs for it at exit.
  static GxFileCache* cache = new GxFileCache;
  return *cache;
}

// Returns null when the cache is disabled, the key is absent or the file time differs; a stale
// entry stays in place until the next Add of its key replaces it.
GxFileCacheBuffer* GxFileCache::Lookup(const GxString& key, uint64_t fileTime) {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_Enabled) return nullptr;
  auto it = m_Map.find(key);
  if (it == m_Map.end() || it->second->m_FileTime != fileTime) return nullptr;
  it->second->m_LastUse = GxTimeMs();
  return it->second.get();
}

// The copy happens under the cache lock, so an eviction on another thread cannot free the buffer
// mid-copy. A zero-size entry yields an empty out and true.
bool GxFileCache::CopyOut(const GxString& key, uint64_t fileTime, GxBinBuffer& out) {
  GxMutexScopedLock lock(m_Mutex);
  GxFileCacheBuffer* b = Lookup(key, fileTime);
  if (!b) return false;
  uint8_t* d = out.Allocate(b->GetSize());
  if (b->GetSize() && !d) return false;
  if (b->GetSize()) std::memcpy(d, b->GetData(), b->GetSize());
  return true;
}

// The caller holds m_Mutex. Keeps m_Total equal to the sum of the cached sizes.
void GxFileCache::RemoveLocked(const GxString& key) {
  auto it = m_Map.find(key);
  if (it == m_Map.end()) return;
  m_Total -= it->second->GetSize();
  m_Map.erase(it);
}

// Any older entry for the key is dropped first, so a refused Add never leaves stale data. Files
// larger than the per-file limit or the whole capacity are never cached. Example: capacity 1000,
// total 900, size 200: 1100 exceeds the capacity, so EvictLocked(200) frees at least 250 bytes
// before insertion.
bool GxFileCache::Add(const GxString& key, const GxBinBuffer& buffer, uint64_t fileTime) {
  GxMutexScopedLock lock(m_Mutex);
  RemoveLocked(key);
  uint32_t size = buffer.GetSize();
  if (!m_Enabled || size > m_FileLimit || size > m_Capacity) return false;
  if (m_Total + size > m_Capacity) EvictLocked(size);
  auto b = std::make_unique<GxFileCacheBuffer>();
  uint8_t* d = b->Allocate(size);
  if (size && !d) return false;
  if (size) std::memcpy(d, buffer.GetData(), size);
  b->m_LastUse = GxTimeMs();
  b->m_FileTime = fileTime;
  m_Total += size;
  m_Map[key] = std::move(b);
  return true;
}

bool GxFileCache::Remove(const GxString& key) {
  GxMutexScopedLock lock(m_Mutex);
  auto it = m_Map.find(key);
  if (it == m_Map.end()) return false;
  RemoveLocked(key);
  return true;
}

void GxFileCache::Evict(uint32_t bytes) {
  GxMutexScopedLock lock(m_Mutex);
  EvictLocked(bytes);
}

// Frees whole entries, oldest last use first, until at least max(bytes, capacity / 4) is freed or
// the map is empty, so a run of Adds does not evict on each one. Keys are gathered first and
// removed afterwards because erasing during the walk would leave key pointers in order dangling.
void GxFileCache::EvictLocked(uint32_t bytes) {
  uint64_t target = std::max<uint64_t>(bytes, m_Capacity / 4);
  std::vector<std::pair<uint32_t, const GxString*>> order;
  order.reserve(m_Map.size());
  for (auto& [k, b] : m_Map) order.emplace_back(b->m_LastUse, &k);
  // The stable sort keeps map key order among entries with equal last-use times.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  uint64_t freed = 0;
  std::vector<GxString> victims;
  for (auto& [t, k] : order) {
    if (freed >= target) break;
    freed += m_Map[*k]->GetSize();
    victims.push_back(*k);
  }
  for (auto& k : victims) RemoveLocked(k);
}

// m_Total is reset with the map so the budget starts from zero.
void GxFileCache::Clear() {
  GxMutexScopedLock lock(m_Mutex);
  m_Map.clear();
  m_Total = 0;
}

// A smaller capacity does not evict by itself; it takes effect at the next Add.
void GxFileCache::SetCapacity(uint32_t bytes) {
  GxMutexScopedLock lock(m_Mutex);
  m_Capacity = bytes;
}
void GxFileCache::SetFileLimit(uint32_t bytes) {
  GxMutexScopedLock lock(m_Mutex);
  m_FileLimit = bytes;
}
void GxFileCache::Enable(bool enable) {
  GxMutexScopedLock lock(m_Mutex);
  m_Enabled = enable;
}
