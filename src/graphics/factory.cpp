#include <algorithm>

#include "core/log.h"
#include "graphics/font.h"
#include "graphics/texture.h"

namespace {
template <typename T>
T* FindIn(std::list<T*>& list, GxStringView name) {
  const GxString key = GxResourceName(name);
  for (T* t : list)
    if (t->GetName() == key) return t;
  return nullptr;
}
}  // namespace

GxTextureFactory& GxTextureFactory::Instance() {
  static GxTextureFactory f;
  return f;
}

GxTexture* GxTextureFactory::CreateImpl(GxStringView name, uint32_t type, uint32_t w, uint32_t h, uint32_t mip,
                                        uint32_t format, uint32_t stretch, bool deferred) {
  GxMutexScopedLock l(m_Mutex);
  if (GxTexture* t = FindIn(m_List, name)) {
    t->AddRef();
    return t;
  }
  GxTexture* t = nullptr;
  bool ok = false;
  switch (type) {
    case TEXTYPE_FILE:
      t = new GxTexture();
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
      if (m_MovieMaker) t = m_MovieMaker(name, w, h);
      ok = t != nullptr;
      break;
    default:
      return nullptr;
  }
  if (!ok) {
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
  auto it = std::find(m_List.begin(), m_List.end(), texture);
  if (it == m_List.end()) {
    LogWarning(u"Warning/GxTextureFactory You tried to release the texture does not exist(0x%x)\n",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(texture)));
    return;
  }
  texture->Release();
  if (texture->GetRefCount() > 0) return;
  m_List.erase(it);
  delete texture;
}

void GxTextureFactory::Release(GxStringView name) {
  GxMutexScopedLock l(m_Mutex);
  GxTexture* t = FindIn(m_List, name);
  if (!t) {
    LogWarning(u"Warning/GxTextureFactory You tried to release the texture does not exist(%s)\n", GxString(name));
    return;
  }
  t->Release();
  if (t->GetRefCount() > 0) return;
  m_List.remove(t);
  delete t;
}

int32_t GxTextureFactory::GetCount() {
  GxMutexScopedLock l(m_Mutex);
  return static_cast<int32_t>(m_List.size());
}

void GxTextureFactory::Clear() {
  GxMutexScopedLock l(m_Mutex);
  for (GxTexture* t : m_List) {
    t->ReleaseAll();
    delete t;
  }
  m_List.clear();
}

void GxTextureFactory::Dump() {
  GxMutexScopedLock l(m_Mutex);
  LogDebug(u"---GxTextureFactory dump start---\n");
  LogDebug(u"total %d textures\n", static_cast<int32_t>(m_List.size()));
  for (GxTexture* t : m_List) LogDebug(u"%s\n", t->GetName());
  LogDebug(u"---GxTextureFactory dump end---\n");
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
  auto it = std::find(m_List.begin(), m_List.end(), texture);
  if (it == m_List.end()) {
    LogWarning(u"Warning/GxTextureFlexFactory You tried to release the texture does not exist(0x%x)\n",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(texture)));
    return;
  }
  texture->Release();
  if (texture->GetRefCount() > 0) return;
  m_List.erase(it);
  delete texture;
}

void GxTextureFlexFactory::Release(GxStringView name) {
  GxMutexScopedLock l(m_Mutex);
  GxTextureFlex* t = FindIn(m_List, name);
  if (!t) {
    LogWarning(u"Warning/GxTextureFlexFactory You tried to release the texture does not exist(%s)\n", GxString(name));
    return;
  }
  t->Release();
  if (t->GetRefCount() > 0) return;
  m_List.remove(t);
  delete t;
}

int32_t GxTextureFlexFactory::GetCount() {
  GxMutexScopedLock l(m_Mutex);
  return static_cast<int32_t>(m_List.size());
}

void GxTextureFlexFactory::Clear() {
  GxMutexScopedLock l(m_Mutex);
  for (GxTextureFlex* t : m_List) {
    t->ReleaseAll();
    delete t;
  }
  m_List.clear();
}

void GxTextureFlexFactory::Dump() {
  GxMutexScopedLock l(m_Mutex);
  LogDebug(u"---GxTextureFlexFactory dump start---\n");
  LogDebug(u"total %d textures\n", static_cast<int32_t>(m_List.size()));
  for (GxTextureFlex* t : m_List) LogDebug(u"%s\n", t->GetName());
  LogDebug(u"---GxTextureFlexFactory dump end---\n");
}
