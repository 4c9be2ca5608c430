/*
 * Keeps shared textures and other objects in numbered scopes, each holding five name-keyed maps
 * that own their objects. Textures load either at once through the texture factory or in the
 * background through the manager's job queue. A background load is enqueued when it is constructed
 * and is finished on the main thread by its Service call, which the manager reaches through
 * ServiceScopes. Releasing scopes, replacing a scope and shutting down first cancel queued jobs
 * and wait for running ones, so no worker is still using a texture while it is released.
 */
#include "task/shared_asset.h"

#include "graphics/texture.h"

// The factory reference is given back only when a texture was set, because a background load may
// be built with a null texture.
GxSharedTexture::~GxSharedTexture() {
  if (m_pTexture) GxTextureFactory::Instance().Release(m_pTexture);
}

GxSharedFlexTexture::~GxSharedFlexTexture() {
  if (m_pTexture) GxTextureFlexFactory::Instance().Release(m_pTexture);
}

// With no texture, or when the job queue refuses it, the load is ready at once. It counts as
// failed only when the texture is null, so a refused enqueue with a texture is ready and not
// failed.
GxSharedTextureLoad::GxSharedTextureLoad(GxTexture* prepared, GxAsyncJobManage& jobs) : GxSharedTexture(prepared) {
  if (!m_pTexture || !jobs.Enqueue(m_pTexture)) {
    m_Ready = true;
    m_Failed = m_pTexture == nullptr;
  }
}

// Does nothing until the worker reports the job finished. After that it runs only once, since
// m_Ready stays true, and it records a failure for a cancel, a load error or a GL texture name of
// 0.
void GxSharedTextureLoad::Service() {
  if (m_Ready || !m_pTexture) return;
  if (!m_pTexture->IsFinished()) return;
  m_Ready = true;
  // the device object is made here, on the main thread
  m_Failed = m_pTexture->IsCanceled() || m_pTexture->IsFailed() || m_pTexture->GetGLTexture() == 0;
}

GxSharedObject* GxSharedScope::Add(int map, const GxString& name, std::unique_ptr<GxSharedObject> object) {
  if (map < 0 || map >= kMaps || !object) return nullptr;
  // try_emplace makes an empty slot only for a new name, and only then is the object moved in. For
  // a name already present, the passed object is destroyed on return and the stored one is
  // returned.
  auto [it, inserted] = m_Maps[static_cast<size_t>(map)].try_emplace(name);
  if (inserted) it->second = std::move(object);
  return it->second.get();
}

GxSharedObject* GxSharedScope::Find(int map, const GxString& name) const {
  if (map < 0 || map >= kMaps) return nullptr;
  const auto& m = m_Maps[static_cast<size_t>(map)];
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second.get();
}

size_t GxSharedScope::GetCount(int map) const {
  return map < 0 || map >= kMaps ? 0 : m_Maps[static_cast<size_t>(map)].size();
}

void GxSharedScope::ReleaseObjects() {
  for (auto& m : m_Maps) m.clear();
}

// Only the loading and serviced maps get the per-step call.
void GxSharedScope::Service() {
  for (int map : {SHARED_LOADING, SHARED_SERVICED})
    for (auto& [name, object] : m_Maps[static_cast<size_t>(map)]) object->Service();
}

// Starts with five null slots, so GetScope returns null until CreateScope fills a slot.
GxSharedAssetManage::GxSharedAssetManage() { m_Scopes.resize(5); }

GxSharedAssetManage::~GxSharedAssetManage() { Shutdown(); }

void GxSharedAssetManage::StartWorkers(int count) { m_Jobs.CreateThread(count, false); }

GxSharedScope* GxSharedAssetManage::GetScope(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_Scopes.size()) return nullptr;
  return m_Scopes[static_cast<size_t>(index)].get();
}

// CreateScope(7) on the initial five slots grows the vector to eight, leaving 5 and 6 null.
// Replacing a scope cancels and waits on every job, not only on that scope's jobs.
GxSharedScope* GxSharedAssetManage::CreateScope(int index) {
  if (index < 0) return nullptr;
  if (static_cast<size_t>(index) >= m_Scopes.size()) m_Scopes.resize(static_cast<size_t>(index) + 1);
  auto& slot = m_Scopes[static_cast<size_t>(index)];
  if (slot) {
    // a scope being replaced may still have loads in flight
    m_Jobs.CancelAll();
    m_Jobs.WaitIdle();
  }
  slot = std::make_unique<GxSharedScope>();
  return slot.get();
}

void GxSharedAssetManage::RegisterSequenceName(int scope, const GxString& name) {
  if (GxSharedScope* s = GetScope(scope)) s->RegisterSequenceName(name);
}

void GxSharedAssetManage::ReleaseScopesExcept(const GxString& sequenceName) {
  m_Jobs.CancelAll();
  m_Jobs.WaitIdle();
  // Starting at 1 keeps scope 0 across every sequence change. A scope keeps its name set even when
  // its objects are emptied.
  for (size_t i = 1; i < m_Scopes.size(); ++i) {
    GxSharedScope* s = m_Scopes[i].get();
    if (s && !s->HasSequenceName(sequenceName)) s->ReleaseObjects();
  }
}

void GxSharedAssetManage::ReleaseAll() {
  m_Jobs.CancelAll();
  m_Jobs.WaitIdle();
  for (auto& s : m_Scopes)
    if (s) s->ReleaseObjects();
}

void GxSharedAssetManage::ServiceScopes() {
  for (auto& s : m_Scopes)
    if (s) s->Service();
}

void GxSharedAssetManage::Shutdown() {
  ReleaseAll();
  m_Jobs.Shutdown();
}

GxTexture* GxSharedAssetManage::LoadTexture(int scope, const GxString& file) {
  GxSharedScope* s = GetScope(scope);
  if (!s) return nullptr;
  if (auto* o = static_cast<GxSharedTexture*>(s->Find(SHARED_TEXTURE, file))) return o->Get();
  GxTexture* t = GxTextureFactory::Instance().Create(file, TEXTYPE_FILE);
  if (!t) return nullptr;
  return static_cast<GxSharedTexture*>(s->Add(SHARED_TEXTURE, file, std::make_unique<GxSharedTexture>(t)))->Get();
}

GxSharedTextureLoad* GxSharedAssetManage::LoadTextureInBackground(int scope, const GxString& file) {
  GxSharedScope* s = GetScope(scope);
  if (!s) return nullptr;
  // An existing load of the file is returned whether it is pending, done or failed. If
  // CreateDeferred gives null, the load is still stored, ready and failed, so later calls get the
  // same failed entry.
  if (auto* o = s->Find(SHARED_LOADING, file)) return static_cast<GxSharedTextureLoad*>(o);
  GxTexture* t = GxTextureFactory::Instance().CreateDeferred(file, TEXTYPE_FILE);
  return static_cast<GxSharedTextureLoad*>(
      s->Add(SHARED_LOADING, file, std::make_unique<GxSharedTextureLoad>(t, m_Jobs)));
}

GxTexture* GxSharedAssetManage::FindTexture(int scope, const GxString& file) const {
  if (scope < 0 || static_cast<size_t>(scope) >= m_Scopes.size() || !m_Scopes[static_cast<size_t>(scope)]) return nullptr;
  const GxSharedScope* s = m_Scopes[static_cast<size_t>(scope)].get();
  // The map of textures loaded at once is checked first. A background load yields its texture only
  // once it is ready and not failed, so a pending load gives null.
  if (auto* o = static_cast<GxSharedTexture*>(s->Find(SHARED_TEXTURE, file))) return o->Get();
  auto* l = static_cast<GxSharedTextureLoad*>(s->Find(SHARED_LOADING, file));
  return l && l->IsReady() && !l->IsFailed() ? l->Get() : nullptr;
}
