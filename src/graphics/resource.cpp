/*
 * Names device objects, counts references to them, and keeps a process-wide registry of the ones
 * that are live. GxObjTypeName and GxResourceName give a readable kind and a lower-cased name.
 * Each resource guards its count, name and failure flag with its own mutex. Activate joins the
 * registry and takes the first reference. When Release brings the count to zero, ResetToEmpty
 * frees the derived objects and leaves the registry. The registry holds raw pointers in a set
 * under its own lock and broadcasts lost and reset device events to them. It also sums their
 * memory and counts them, and after Close it logs any resource that remains and ignores Unregister
 * until Reopen.
 */
#include "graphics/resource.h"

#include <vector>

#include "base/log.h"

namespace {
const char16_t* const kObjTypeNames[] = {
    u"OBJTYPE_NONE", u"OBJTYPE_TEXTURE", u"OBJTYPE_FLEXTEXTURE", u"OBJTYPE_BUFFEREDTEXTURE",
    u"OBJTYPE_RENDERTARGET", u"OBJTYPE_DEPTHSTENCIL", u"OBJTYPE_SURFACE", u"OBJTYPE_SWAPCHAIN",
    u"OBJTYPE_MESH", u"OBJTYPE_SHADEREFFECT", u"OBJTYPE_MODEL", u"OBJTYPE_RESERVED_2",
    u"OBJTYPE_RESERVED_3", u"OBJTYPE_IMAGEDATA",
};
}  // namespace

const char16_t* GxObjTypeName(int32_t type) {
  // Only 0..13 index the 14-entry table; -1 or 14, for example, give the unknown name instead of
  // reading outside the array.
  if (type < 0 || type > OBJTYPE_IMAGEDATA) return u"OBJTYPE_UNKNOWN";
  return kObjTypeNames[type];
}

GxString GxResourceName(GxStringView name) {
  GxString s(name);
  // Only ASCII A..Z are folded, so "Tex/A.fx" becomes "tex/a.fx" while other characters keep their
  // case.
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

GxD3DResourceBase::~GxD3DResourceBase() {
  // Erasing a pointer that ResetToEmpty already removed finds nothing and has no effect, so a
  // resource may leave the registry twice.
  GxD3DResourceManage::Instance().Unregister(this);
}

void GxD3DResourceBase::ClearRefCount() {
  GxMutexScopedLock l(m_Mutex);
  m_RefCount = 0;
  m_Failed = 0;
}
void GxD3DResourceBase::AddRef() {
  GxMutexScopedLock l(m_Mutex);
  ++m_RefCount;
}
void GxD3DResourceBase::DecRef() {
  GxMutexScopedLock l(m_Mutex);
  // Unlike Release, this stops at zero and never frees anything, even when it takes the last
  // reference.
  if (m_RefCount > 0) --m_RefCount;
}
int32_t GxD3DResourceBase::GetRefCount() {
  GxMutexScopedLock l(m_Mutex);
  return m_RefCount;
}
void GxD3DResourceBase::Release() {
  GxMutexScopedLock l(m_Mutex);
  if (m_RefCount > 0) --m_RefCount;
  // A call at count zero also resets, because the count stays 0 and the test still holds.
  if (m_RefCount == 0) ResetToEmpty();
}
void GxD3DResourceBase::ReleaseAll() {
  GxMutexScopedLock l(m_Mutex);
  while (m_RefCount > 0) Release();
  // The loop resets on the last reference and sets the type to NONE, so this second reset runs
  // only when the count was already 0 but the object still holds a type.
  if (m_ObjType != OBJTYPE_NONE) ResetToEmpty();
}
// This takes no lock of its own; Release and ReleaseAll call it with m_Mutex held. The derived
// FreeResource runs first, while its fields still describe the objects it must free.
void GxD3DResourceBase::ResetToEmpty() {
  FreeResource();
  m_ObjType = OBJTYPE_NONE;
  m_Name.clear();
  ResetJob();
  m_Failed = 0;
  GxD3DResourceManage::Instance().Unregister(this);
}
GxString GxD3DResourceBase::GetName() {
  GxMutexScopedLock l(m_Mutex);
  return m_Name;
}
void GxD3DResourceBase::SetName(GxStringView name) {
  GxMutexScopedLock l(m_Mutex);
  m_Name = GxResourceName(name);
}
bool GxD3DResourceBase::IsFailed() {
  GxMutexScopedLock l(m_Mutex);
  return m_Failed != 0;
}
void GxD3DResourceBase::SetFailed(bool failed) {
  GxMutexScopedLock l(m_Mutex);
  m_Failed = failed ? 1 : 0;
}
void GxD3DResourceBase::Activate() {
  GxD3DResourceManage::Instance().Register(this);
  AddRef();
}

GxD3DResourceManage& GxD3DResourceManage::Instance() {
  static GxD3DResourceManage instance;
  return instance;
}

void GxD3DResourceManage::Register(GxD3DResourceBase* resource) {
  GxMutexScopedLock l(m_Mutex);
  if (resource) m_Resources.insert(resource);
}

bool GxD3DResourceManage::Unregister(GxD3DResourceBase* resource) {
  GxMutexScopedLock l(m_Mutex);
  // After Close the set is already empty, so false here means either closed or not registered.
  if (m_Closed) return false;
  return m_Resources.erase(resource) != 0;
}

void GxD3DResourceManage::OnLostDevice() {
  // walked without the lock (main thread, during a reset); a copy keeps the
  // walk safe if a resource leaves the set meanwhile
  std::vector<GxD3DResourceBase*> list(m_Resources.begin(), m_Resources.end());
  for (auto* r : list) r->OnLostDevice();
}

void GxD3DResourceManage::OnResetDevice() {
  std::vector<GxD3DResourceBase*> list(m_Resources.begin(), m_Resources.end());
  for (auto* r : list) r->OnResetDevice();
}

uint64_t GxD3DResourceManage::GetUsedMemory() {
  GxMutexScopedLock l(m_Mutex);
  uint64_t sum = 0;
  // Each resource reports its own size; the base returns 0.
  for (auto* r : m_Resources) sum += r->GetUsedMemory();
  return sum;
}

void GxD3DResourceManage::Close() {
  GxMutexScopedLock l(m_Mutex);
  for (auto* r : m_Resources) {
    LogWarning(u"Warning/未解放のまま終了したリソースがあります 0x%x [%s:%s]\n",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(r)),
               GxObjTypeName(r->GetObjType()), r->GetName());
  }
  // The set is cleared after the warnings, so later walks, counts and sums see no resources.
  m_Closed = true;
  m_Resources.clear();
}

void GxD3DResourceManage::Reopen() {
  GxMutexScopedLock l(m_Mutex);
  m_Closed = false;
}

size_t GxD3DResourceManage::GetCount() {
  GxMutexScopedLock l(m_Mutex);
  return m_Resources.size();
}

size_t GxD3DResourceManage::GetCount(int32_t objType) {
  GxMutexScopedLock l(m_Mutex);
  size_t n = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (auto* r : m_Resources) n += r->GetObjType() == objType;
  return n;
}

bool GxD3DResourceManage::IsRegistered(GxD3DResourceBase* resource) {
  GxMutexScopedLock l(m_Mutex);
  return m_Resources.count(resource) != 0;
}
