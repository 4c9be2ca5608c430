/*
 * Keeps two singleton registries of named textures, each a list of owned pointers guarded by its
 * factory's mutex. Create returns an existing texture with its reference count raised when the
 * normalised name matches. Otherwise it builds the texture, loads it and appends it; a texture
 * that fails to build is deleted and null is returned. Release lowers the count and unlists and
 * deletes the texture at zero, while Clear deletes every texture at once. The deferred variants
 * call PrepareFromFile instead of CreateFromFile and count that as success. The shared templates
 * below expect the caller to hold the lock.
 */
#include <algorithm>

#include "base/log.h"
#include "graphics/font.h"
#include "graphics/texture.h"

namespace {
// The name is normalised with GxResourceName and compared with each stored GetName in order; the
// first match wins.
template <typename T>
T* FindIn(std::list<T*>& list, GxStringView name) {
  const GxString key = GxResourceName(name);
  for (T* t : list)
    if (t->GetName() == key) return t;
  return nullptr;
}

// The list operations both texture factories share; the caller holds the
// factory lock. owner is the factory's class name for the messages.
template <typename T>
void ReleaseIn(std::list<T*>& list, T* texture, const char16_t* owner) {
  // A pointer that is not in this list only logs a warning and releases nothing.
  auto it = std::find(list.begin(), list.end(), texture);
  if (it == list.end()) {
    LogWarning(u"Warning/%s You tried to release the texture does not exist(0x%x)\n", owner,
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(texture)));
    return;
  }
  texture->Release();
  // The texture is deleted only when its count reaches zero, and it is taken out of the list
  // before deletion.
  if (texture->GetRefCount() > 0) return;
  list.erase(it);
  delete texture;
}

template <typename T>
void ReleaseIn(std::list<T*>& list, GxStringView name, const char16_t* owner) {
  // The name is looked up just as Create does, so any spelling that GxResourceName maps to the
  // same key releases the same texture.
  T* t = FindIn(list, name);
  if (!t) {
    LogWarning(u"Warning/%s You tried to release the texture does not exist(%s)\n", owner, GxString(name));
    return;
  }
  t->Release();
  if (t->GetRefCount() > 0) return;
  list.remove(t);
  delete t;
}

template <typename T>
void ClearIn(std::list<T*>& list) {
  // Every texture is deleted here whatever its reference count.
  for (T* t : list) {
    t->ReleaseAll();
    delete t;
  }
  list.clear();
}

template <typename T>
void DumpIn(const std::list<T*>& list, const char16_t* owner) {
  // Logs the count and then one name per line between start and end markers.
  LogDebug(u"---%s dump start---\n", owner);
  LogDebug(u"total %d textures\n", static_cast<int32_t>(list.size()));
  for (T* t : list) LogDebug(u"%s\n", t->GetName());
  LogDebug(u"---%s dump end---\n", owner);
}
}  // namespace

GxTextureFactory& GxTextureFactory::Instance() {
  // The instance is a function-local static, built on the first call.
  static GxTextureFactory f;
  return f;
}

GxTexture* GxTextureFactory::CreateImpl(GxStringView name, uint32_t type, uint32_t w, uint32_t h, uint32_t mip,
                                        uint32_t format, uint32_t stretch, bool deferred) {
  GxMutexScopedLock l(m_Mutex);
  // A matching name returns the existing texture whatever type, size or format is asked for this
  // time.
  if (GxTexture* t = FindIn(m_List, name)) {
    t->AddRef();
    return t;
  }
  GxTexture* t = nullptr;
  bool ok = false;
  switch (type) {
    case TEXTYPE_FILE:
      t = new GxTexture();
      // A deferred file texture is only prepared, and that counts as success without loading.
      if (deferred) {
        t->PrepareFromFile(name, format, mip, 0, stretch);
        ok = true;
      } else {
        ok = t->CreateFromFile(name, format, mip, 0, stretch);
      }
      break;
    case TEXTYPE_TEXTURE:
      t = new GxTexture();
      ok = t->CreateTexture(name, w, h, format, mip);
      break;
    case TEXTYPE_RENDERTARGET:
      t = new GxTexture();
      ok = t->CreateRenderTarget(name, w, h, format);
      break;
    case TEXTYPE_TEXT:
      t = new GxTextureText();
      ok = t->CreateTexture(name, w, h, format, mip);
      break;
    case TEXTYPE_TEXTEX:
      t = new GxTextureTextEx();
      ok = t->CreateTexture(name, w, h, format, mip);
      break;
    case TEXTYPE_MOVIE:
      // A movie texture comes from m_MovieMaker; when none is set, t stays null and creation
      // fails.
      if (m_MovieMaker) t = m_MovieMaker(name, w, h);
      ok = t != nullptr;
      break;
    default:
      // An unknown type returns null before anything is allocated.
      return nullptr;
  }
  if (!ok) {
    // Only textures that were built successfully are ever listed.
    delete t;
    return nullptr;
  }
  m_List.push_back(t);
  return t;
}

GxTexture* GxTextureFactory::Create(GxStringView name, uint32_t type, uint32_t w, uint32_t h, uint32_t mip,
                                    uint32_t format, uint32_t stretch) {
  return CreateImpl(name, type, w, h, mip, format, stretch, false);
}
GxTexture* GxTextureFactory::CreateDeferred(GxStringView name, uint32_t type, uint32_t w, uint32_t h, uint32_t mip,
                                            uint32_t format, uint32_t stretch) {
  return CreateImpl(name, type, w, h, mip, format, stretch, true);
}

GxTexture* GxTextureFactory::Find(GxStringView name) {
  GxMutexScopedLock l(m_Mutex);
  return FindIn(m_List, name);
}

void GxTextureFactory::Release(GxTexture* texture) {
  GxMutexScopedLock l(m_Mutex);
  ReleaseIn(m_List, texture, u"GxTextureFactory");
}

void GxTextureFactory::Release(GxStringView name) {
  GxMutexScopedLock l(m_Mutex);
  ReleaseIn(m_List, name, u"GxTextureFactory");
}

int32_t GxTextureFactory::GetCount() {
  GxMutexScopedLock l(m_Mutex);
  return static_cast<int32_t>(m_List.size());
}

void GxTextureFactory::Clear() {
  GxMutexScopedLock l(m_Mutex);
  ClearIn(m_List);
}

void GxTextureFactory::Dump() {
  GxMutexScopedLock l(m_Mutex);
  DumpIn(m_List, u"GxTextureFactory");
}

GxTextureFlexFactory& GxTextureFlexFactory::Instance() {
  static GxTextureFlexFactory f;
  return f;
}

GxTextureFlex* GxTextureFlexFactory::CreateImpl(GxStringView name, uint32_t type, uint32_t w, uint32_t h,
                                                uint32_t format, uint32_t option, bool deferred) {
  GxMutexScopedLock l(m_Mutex);
  if (GxTextureFlex* t = FindIn(m_List, name)) {
    t->AddRef();
    return t;
  }
  // The flex factory builds only file and plain textures; any other type leaves ok false, so the
  // object is deleted and null is returned.
  auto* t = new GxTextureFlex();
  bool ok = false;
  if (type == TEXTYPE_FILE) {
    if (deferred) {
      t->PrepareFromFile(name, format, option);
      ok = true;
    } else {
      ok = t->CreateFromFile(name, format, option);
    }
  } else if (type == TEXTYPE_TEXTURE) {
    ok = t->CreateTexture(name, w, h, format);
  }
  if (!ok) {
    delete t;
    return nullptr;
  }
  m_List.push_back(t);
  return t;
}

// The fifth parameter is unnamed and ignored, and stretch is passed on as the option.
GxTextureFlex* GxTextureFlexFactory::Create(GxStringView name, uint32_t type, uint32_t w, uint32_t h, uint32_t,
                                            uint32_t format, uint32_t stretch) {
  return CreateImpl(name, type, w, h, format, stretch, false);
}
GxTextureFlex* GxTextureFlexFactory::CreateDeferred(GxStringView name, uint32_t type, uint32_t w, uint32_t h, uint32_t,
                                                    uint32_t format, uint32_t stretch) {
  return CreateImpl(name, type, w, h, format, stretch, true);
}

GxTextureFlex* GxTextureFlexFactory::Find(GxStringView name) {
  GxMutexScopedLock l(m_Mutex);
  return FindIn(m_List, name);
}

void GxTextureFlexFactory::Release(GxTextureFlex* texture) {
  GxMutexScopedLock l(m_Mutex);
  ReleaseIn(m_List, texture, u"GxTextureFlexFactory");
}

void GxTextureFlexFactory::Release(GxStringView name) {
  GxMutexScopedLock l(m_Mutex);
  ReleaseIn(m_List, name, u"GxTextureFlexFactory");
}

int32_t GxTextureFlexFactory::GetCount() {
  GxMutexScopedLock l(m_Mutex);
  return static_cast<int32_t>(m_List.size());
}

void GxTextureFlexFactory::Clear() {
  GxMutexScopedLock l(m_Mutex);
  ClearIn(m_List);
}

void GxTextureFlexFactory::Dump() {
  GxMutexScopedLock l(m_Mutex);
  DumpIn(m_List, u"GxTextureFlexFactory");
}
