// Device resources: the reference-counted, named base of every texture,
// surface, swap chain and effect, and the registry that every live resource
// joins so that a device reset can release and rebuild them.
#pragma once

#include <cstdint>
#include <set>

#include "base/gxstring.h"
#include "thread/async_job.h"
#include "base/mutex.h"

enum GxObjType : int32_t {
  OBJTYPE_NONE = 0,
  OBJTYPE_TEXTURE = 1,
  OBJTYPE_FLEXTEXTURE = 2,
  OBJTYPE_BUFFEREDTEXTURE = 3,
  OBJTYPE_RENDERTARGET = 4,
  OBJTYPE_DEPTHSTENCIL = 5,
  OBJTYPE_SURFACE = 6,
  OBJTYPE_SWAPCHAIN = 7,
  OBJTYPE_MESH = 8,
  OBJTYPE_SHADEREFFECT = 9,
  OBJTYPE_MODEL = 10,
  OBJTYPE_RESERVED_2 = 11,
  OBJTYPE_RESERVED_3 = 12,
  OBJTYPE_IMAGEDATA = 13,
};
const char16_t* GxObjTypeName(int32_t type);

// "A".."Z" become lower case; every other character stays.
GxString GxResourceName(GxStringView name);

// GxAsyncJobBase is itself not copyable; its mutex is the resource's lock.
class GxD3DResourceBase : public GxAsyncJobBase {
 public:
  GxD3DResourceBase() = default;
  ~GxD3DResourceBase() override;

  virtual void ClearRefCount();
  virtual void AddRef();
  virtual void DecRef();
  virtual int32_t GetRefCount();
  virtual void Release();
  virtual void ReleaseAll();
  virtual void OnLostDevice() {}
  virtual void OnResetDevice() {}
  virtual uint64_t GetUsedMemory() { return 0; }
  virtual GxString GetName();
  virtual void SetName(GxStringView name);
  virtual bool IsFailed();
  virtual void SetFailed(bool failed);

  GxString GetJobName() override { return GetName(); }
  void Execute(GxThread*, GxAsyncJobManage*) override {}
  int32_t GetObjType() const { return m_ObjType; }

 protected:
  // Frees the device objects and clears the fields of the derived class.
  virtual void FreeResource() {}
  // Joins the registry and takes the first reference (every successful create).
  void Activate();
  void ResetToEmpty();

  int32_t m_ObjType = OBJTYPE_NONE;
  GxString m_Name;
  int32_t m_RefCount = 0;
  uint8_t m_Failed = 0;
};

class GxD3DResourceManage {
 public:
  static GxD3DResourceManage& Instance();

  void Register(GxD3DResourceBase* resource);
  bool Unregister(GxD3DResourceBase* resource);
  void OnLostDevice();
  void OnResetDevice();
  uint64_t GetUsedMemory();
  // Warns about every resource still registered, then refuses further work.
  void Close();
  // Makes the registry usable again after Close (tests, a second start-up).
  void Reopen();
  size_t GetCount();
  // Number of registered resources of one kind.
  size_t GetCount(int32_t objType);
  bool IsRegistered(GxD3DResourceBase* resource);

 private:
  GxMutex m_Mutex;
  bool m_Closed = false;
  std::set<GxD3DResourceBase*> m_Resources;
};
