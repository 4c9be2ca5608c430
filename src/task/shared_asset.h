// The shared-asset manager: assets that several screens share (pictures,
// textures) kept in scopes tied to sets of sequence names, and loaded in the
// background through its job manager (two workers). When the primary
// sequence changes, every scope from index 1 on whose names lack the new
// sequence is emptied. See docs/tasks.md.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "base/gxstring.h"
#include "thread/async_job.h"

class GxTexture;
class GxTextureFlex;

// One shared object of a scope; the scope owns it.
class GxSharedObject {
 public:
  virtual ~GxSharedObject() = default;
  // The per-frame call of the objects of the fourth and fifth maps: a
  // background load is taken over here once its job is done.
  virtual void Service() {}
  // false while a background load runs
  virtual bool IsReady() const { return true; }
};

// The five maps of a scope.
enum GxSharedMap : int {
  SHARED_TEXTURE = 0,      // textures loaded at once
  SHARED_FLEXTEXTURE = 1,  // flexible (tiled) textures loaded at once
  SHARED_OBJECT = 2,       // other objects
  SHARED_LOADING = 3,      // background loads (serviced every step)
  SHARED_SERVICED = 4,     // other objects that want the per-step call
};

// A texture of the texture factory, released when the object goes.
class GxSharedTexture : public GxSharedObject {
 public:
  explicit GxSharedTexture(GxTexture* texture) : m_pTexture(texture) {}
  ~GxSharedTexture() override;
  GxTexture* Get() const { return m_pTexture; }

 protected:
  GxTexture* m_pTexture;
};

class GxSharedFlexTexture : public GxSharedObject {
 public:
  explicit GxSharedFlexTexture(GxTextureFlex* texture) : m_pTexture(texture) {}
  ~GxSharedFlexTexture() override;
  GxTextureFlex* Get() const { return m_pTexture; }

 private:
  GxTextureFlex* m_pTexture;
};

// A texture read from its file by a job worker; the device object is made
// on the main thread when the job is done (Service).
class GxSharedTextureLoad : public GxSharedTexture {
 public:
  GxSharedTextureLoad(GxTexture* prepared, GxAsyncJobManage& jobs);
  void Service() override;
  bool IsReady() const override { return m_Ready; }
  // true once the job finished without loading the picture
  bool IsFailed() const { return m_Failed; }

 private:
  bool m_Ready = false;
  bool m_Failed = false;
};

class GxSharedScope {
 public:
  static constexpr int kMaps = 5;
  void RegisterSequenceName(const GxString& name) { m_SequenceNames.insert(name); }
  bool HasSequenceName(const GxString& name) const { return m_SequenceNames.count(name) != 0; }
  const std::set<GxString>& GetSequenceNames() const { return m_SequenceNames; }
  // Takes the object; a name already in the map keeps its object (the new
  // one is dropped) and that one is returned.
  GxSharedObject* Add(int map, const GxString& name, std::unique_ptr<GxSharedObject> object);
  GxSharedObject* Find(int map, const GxString& name) const;
  size_t GetCount(int map) const;
  // Deletes the objects of all five maps; the name set stays.
  void ReleaseObjects();
  void Service();

 private:
  std::set<GxString> m_SequenceNames;
  std::array<std::map<GxString, std::unique_ptr<GxSharedObject>>, kMaps> m_Maps;
};

class GxSharedAssetManage {
 public:
  GxSharedAssetManage();
  ~GxSharedAssetManage();

  void StartWorkers(int count);
  GxAsyncJobManage& Jobs() { return m_Jobs; }
  bool IsBusy() { return m_Jobs.IsBusy(); }

  // The scope at the index, or null.
  GxSharedScope* GetScope(int index);
  // A new empty scope at the index (replacing any scope there; the vector
  // grows as needed).
  GxSharedScope* CreateScope(int index);
  void RegisterSequenceName(int scope, const GxString& name);
  // Cancels the queued jobs, waits for the running ones, then empties every
  // scope from index 1 on whose names lack `sequenceName`.
  void ReleaseScopesExcept(const GxString& sequenceName);
  // Cancels, waits, and empties every scope (scope 0 too).
  void ReleaseAll();
  // Once per update step: the per-step call of the fourth and fifth maps.
  void ServiceScopes();
  // Stops the workers after ReleaseAll (exit).
  void Shutdown();

  // Helpers for the common assets. The texture is loaded now (null when it
  // cannot be) or in the background; a name already in the scope is reused.
  GxTexture* LoadTexture(int scope, const GxString& file);
  GxSharedTextureLoad* LoadTextureInBackground(int scope, const GxString& file);
  GxTexture* FindTexture(int scope, const GxString& file) const;

 private:
  GxAsyncJobManage m_Jobs;
  std::vector<std::unique_ptr<GxSharedScope>> m_Scopes;
};
