// Textures, surfaces, swap chains, flex textures and the two texture
// factories. Managed textures keep a system copy and survive a device reset;
// default-pool objects (render targets, plain surfaces, swap chains) lose
// their device object at OnLostDevice and get a fresh one at OnResetDevice.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <memory>
#include <vector>

#include "base/gxstring.h"
#include "graphics/gfx_defs.h"
#include "graphics/graphics.h"
#include "graphics/resource.h"

// One device texture (level 0 only on this device; mip levels are counted).
struct GxDeviceTexture {
  uint32_t m_GL = 0;  // texture name
  uint32_t m_Width = 0, m_Height = 0;
  uint32_t m_Format = GXFMT_UNKNOWN;
  uint32_t m_Pool = GXPOOL_MANAGED;
  uint32_t m_Levels = 1;
  std::vector<uint8_t> m_Shadow;  // system copy of managed textures (pitch = width * bpp)
  bool m_Pending = false;         // made on a worker thread: the device object follows on first use
  bool m_Dirty = false;           // changed on a worker thread: uploaded on first use
  ~GxDeviceTexture();
  // The texture name, creating the device object first when it is pending
  // and this is the device's thread.
  uint32_t GL();
  uint32_t Pitch() const { return m_Width * GxBytesPerTexel(m_Format); }
};

// A system-memory texture (render targets' readback copy).
struct GxMemoryTexture {
  uint32_t m_Width = 0, m_Height = 0;
  uint32_t m_Format = GXFMT_UNKNOWN;
  std::vector<uint8_t> m_Bits;
  uint32_t Pitch() const { return m_Width * GxBytesPerTexel(m_Format); }
};

// GL upload description of a format: internal format, pixel format, type
// and whether alpha reads as one. False for formats this device lacks.
struct GxGLFormat {
  uint32_t internalFormat, format, type;
  bool opaque;
};
bool GxGetGLFormat(uint32_t format, GxGLFormat& out);

// Creates a device texture; GX_OK or a result code. Pixels (pitch = width *
// bpp) may be null. Managed textures keep them as their system copy.
uint32_t GxCreateDeviceTexture(std::unique_ptr<GxDeviceTexture>& out, uint32_t width, uint32_t height,
                               uint32_t format, uint32_t pool, uint32_t levels, const uint8_t* pixels);
// Uploads a rectangle of the system copy to the device.
void GxUploadDeviceTexture(GxDeviceTexture& tex, const GxGfxRect* rect);
bool GxFormatSupported(uint32_t format, bool renderTarget);

class GxSurface;

class GxSurfaceBase : public GxD3DResourceBase {
 public:
  virtual bool SetToRenderTarget(int slot) = 0;
  virtual uint32_t GetWidth() = 0;
  virtual uint32_t GetHeight() = 0;
  virtual uint32_t GetFormat() = 0;
  // The GL texture holding the pixels (0 when none).
  virtual uint32_t GetGLTexture() = 0;
};

class GxTextureBase : public GxSurfaceBase {
 public:
  virtual uint32_t GetImageWidth() = 0;
  virtual uint32_t GetImageHeight() = 0;
  // Pixels changed by another thread (movie textures) are uploaded here.
  virtual void PrepareDraw() {}
};

class GxTexture : public GxTextureBase {
 public:
  GxTexture() = default;
  ~GxTexture() override;

  bool SetToRenderTarget(int slot) override;
  uint32_t GetFormat() override { return m_Format; }
  uint32_t GetPool() { return m_Pool; }
  uint32_t GetWidth() override { return m_Width; }
  uint32_t GetHeight() override { return m_Height; }
  uint32_t GetImageWidth() override { return m_ImageWidth; }
  uint32_t GetImageHeight() override { return m_ImageHeight; }
  bool IsLocked() { return m_Locked != 0; }
  GxDeviceTexture* GetTexture() { return m_pTexture.get(); }
  // Under the resource lock (a loading job may be replacing the texture);
  // 0 while a load on another thread holds it.
  uint32_t GetGLTexture() override;
  void PrepareDraw() override;
  float ToU(float x) { return m_Width ? x / static_cast<float>(m_Width) : 0.0f; }
  float ToV(float y) { return m_Height ? y / static_cast<float>(m_Height) : 0.0f; }
  uint32_t GetMipLevels() { return m_MipLevels; }
  GxColor GetColorKey() { return m_ColorKey; }
  uint32_t GetStretch() { return m_Stretch; }

  virtual bool CreateTexture(GxStringView name, uint32_t width, uint32_t height, uint32_t format = 0,
                             uint32_t mipLevels = 1);
  virtual bool CreateRenderTarget(GxStringView name, uint32_t width, uint32_t height, uint32_t format = 0);
  virtual bool CreateBufferedTexture(GxStringView name, uint32_t width, uint32_t height, uint32_t format = 0);
  virtual bool CreateFromFile(GxStringView name, uint32_t format = 0, uint32_t mipLevels = 1,
                              GxColor colorKey = 0, uint32_t stretch = 0);
  virtual bool ReloadFromFile();
  // Image bytes held in memory stand in for an embedded module resource.
  virtual bool CreateFromResource(GxStringView name, const uint8_t* bytes, uint32_t size, uint32_t format = 0,
                                  uint32_t mipLevels = 1, uint32_t stretch = 0);
  virtual bool CreateFromFileMultiBlend(GxStringView name, const std::vector<GxString>& files,
                                        uint32_t format = 0, uint32_t mipLevels = 1);
  virtual bool Fill(GxColor color);
  virtual bool FillRect(const GxGfxRect& rect, GxColor color);
  virtual bool FillRectUV(const GxGfxFRect& rect, GxColor color);
  // Fills the first count texels (row by row) with the colour.
  virtual bool FillCount(uint32_t count, GxColor color);
  virtual bool StretchRectFrom(const GxGfxRect* dst, GxTexture* src, const GxGfxRect* srcRect, uint32_t filter);
  virtual bool LockRect(const GxGfxRect* rect, uint8_t** bits, uint32_t* pitch, uint32_t* width,
                        uint32_t* height, uint32_t* format, bool readOnly);
  virtual bool UnlockRect();
  virtual bool TransferRenderTargetToMemory();
  virtual bool UpdateTexture();
  // Level 0 of the texture as a surface (its GL texture and, for managed
  // textures, its system copy), and for render targets level 0 of the memory
  // texture. The view is the caller's; it shares the texture's storage and
  // must not outlive it. Null when there is no such level.
  virtual std::unique_ptr<GxSurface> GetSurface();
  virtual std::unique_ptr<GxSurface> GetMemorySurface();
  // The device texture and the memory texture, each with one more reference
  // on this resource (the caller releases the resource once per call).
  virtual GxDeviceTexture* GetTextureRef();
  virtual GxMemoryTexture* GetMemoryTextureRef();
  // Runs a device call on level 0 of the texture or of the memory texture;
  // afterwards changes made to the memory arrive on the device (the system
  // copy is uploaded, the memory texture copied with UpdateTexture).
  virtual bool ApplyToSurface(const std::function<bool(GxSurface& surface)>& call);
  virtual bool ApplyToMemorySurface(const std::function<bool(GxSurface& surface)>& call);
  virtual bool SaveToFile(const GxString& path);
  virtual bool SaveToFile(const std::string& path);
  virtual bool GetPixel(uint32_t x, uint32_t y, GxColor* color);
  virtual bool CopyFrom(GxTexture* src, const GxGfxRect* srcRect, int32_t x, int32_t y);
  virtual void PrepareFromFile(GxStringView name, uint32_t format = 0, uint32_t mipLevels = 1,
                               GxColor colorKey = 0, uint32_t stretch = 0);
  bool HasName();

  void OnLostDevice() override;
  void OnResetDevice() override;
  uint64_t GetUsedMemory() override;
  void Execute(GxThread*, GxAsyncJobManage*) override;

 protected:
  void FreeResource() override;
  bool LoadImageInto(bool reload);
  uint32_t CreateLevels(uint32_t width, uint32_t height, uint32_t format, uint32_t pool, uint32_t levels,
                        const uint8_t* pixels);
  void ComputeSize(uint32_t imageW, uint32_t imageH);
  bool WriteArgb(const std::vector<uint32_t>& argb, uint32_t w, uint32_t h);

  std::unique_ptr<GxDeviceTexture> m_pTexture;
  std::unique_ptr<GxMemoryTexture> m_pMemoryTexture;
  uint32_t m_Format = GXFMT_UNKNOWN;
  uint32_t m_Pool = GXPOOL_MANAGED;
  uint32_t m_Width = 0, m_Height = 0;
  uint32_t m_ImageWidth = 0, m_ImageHeight = 0;
  uint32_t m_MipLevels = 1;
  uint8_t m_Locked = 0;
  GxColor m_ColorKey = 0;
  uint32_t m_Stretch = 0;
  GxGfxRect m_LockRect;
  bool m_LockReadOnly = false;
};

// Texture sizes: a power of two at least the size (0 above 2^31).
uint32_t GxTextureSizeFor(uint32_t size);

class GxSurface : public GxSurfaceBase {
 public:
  ~GxSurface() override;
  bool SetToRenderTarget(int slot) override;
  uint32_t GetWidth() override { return m_Width; }
  uint32_t GetHeight() override { return m_Height; }
  uint32_t GetFormat() override { return m_Format; }
  uint32_t GetPool() { return m_Pool; }
  uint32_t GetGLTexture() override { return m_GLTexture; }
  uint32_t GetGLRenderbuffer() { return m_GLRenderbuffer; }
  // The texels of a scratch or system-memory surface (pitch = width x bpp);
  // for a view of a texture, the texture's own system copy.
  std::vector<uint8_t>& GetMemory() { return m_pViewMemory ? *m_pViewMemory : m_Memory; }
  // A view: level 0 of a texture, sharing its GL name and system copy (made
  // by GxTexture::GetSurface / GetMemorySurface; it owns neither).
  bool IsView() const { return m_View; }

  bool CreateSurface(GxStringView name, uint32_t width, uint32_t height, uint32_t format);
  bool CreateScratch(GxStringView name, uint32_t width, uint32_t height, uint32_t format);
  bool CreateSystemMemory(GxStringView name, uint32_t width, uint32_t height, uint32_t format);
  bool CreateDepthStencil(GxStringView name, uint32_t width, uint32_t height, uint32_t format,
                          uint32_t msType = 0, uint32_t msQuality = 0);
  bool CreateRenderTarget(GxStringView name, uint32_t width, uint32_t height, uint32_t format,
                          uint32_t msType = 0, uint32_t msQuality = 0);
  bool CreateScratchFromFile(GxStringView name, uint32_t format, uint32_t filter);
  bool SaveToFile(const GxString& path);
  // The same with narrow (UTF-8) names.
  bool CreateSurface(const std::string& name, uint32_t width, uint32_t height, uint32_t format);
  bool CreateScratch(const std::string& name, uint32_t width, uint32_t height, uint32_t format);
  bool CreateSystemMemory(const std::string& name, uint32_t width, uint32_t height, uint32_t format);
  bool CreateDepthStencil(const std::string& name, uint32_t width, uint32_t height, uint32_t format,
                          uint32_t msType = 0, uint32_t msQuality = 0);
  bool CreateRenderTarget(const std::string& name, uint32_t width, uint32_t height, uint32_t format,
                          uint32_t msType = 0, uint32_t msQuality = 0);
  bool CreateScratchFromFile(const std::string& name, uint32_t format, uint32_t filter);
  bool SaveToFile(const std::string& path);
  // Copies a rectangle of another surface into a rectangle of this one,
  // scaled (filter GXTEXF_POINT or GXTEXF_LINEAR); null rectangles are the
  // whole surfaces. Between two device surfaces the device blits; with a
  // memory surface on either side the copy runs through memory.
  bool StretchRectFrom(const GxGfxRect* dst, GxSurface* src, const GxGfxRect* srcRect, uint32_t filter);
  // Adds a reference and returns this surface (the caller releases it).
  GxSurface* GetSurfaceRef();

  void OnLostDevice() override;
  void OnResetDevice() override;
  uint64_t GetUsedMemory() override;

 protected:
  void FreeResource() override;
  friend class GxSwapChain;
  bool Make(GxStringView name, uint32_t w, uint32_t h, uint32_t format, uint32_t pool, int32_t kind,
            const char16_t* failMessage, bool registered = true);
  uint32_t CreateDevice();
  void FreeDevice();

  uint32_t m_GLTexture = 0;
  uint32_t m_GLRenderbuffer = 0;
  std::vector<uint8_t> m_Memory;  // scratch and system-memory surfaces
  uint32_t m_Format = GXFMT_UNKNOWN;
  uint32_t m_Pool = GXPOOL_DEFAULT;
  uint32_t m_Width = 0, m_Height = 0;
  uint32_t m_MultiSampleType = 0, m_MultiSampleQuality = 0;
  uint32_t m_Flags = 0;
  bool m_View = false;
  std::vector<uint8_t>* m_pViewMemory = nullptr;
  friend class GxTexture;
};

class GxSwapChain : public GxD3DResourceBase {
 public:
  ~GxSwapChain() override;
  GxSurface* GetBackBuffer() { return &m_BackBuffer; }
  // Multisampled chains draw into a renderbuffer and resolve into this texture.
  GxSurface* GetResolveBuffer() { return &m_Resolve; }
  bool IsMultiSampled() const { return m_PresentParam.MultiSampleType >= 2; }
  GxSurface* GetDepthStencil() { return &m_DepthStencil; }
  const GxGfxRect& GetViewport() { return m_Viewport; }
  void SetViewport(const GxGfxRect& rect) { m_Viewport = rect; }
  const GxPresentParam& GetPresentParam() { return m_PresentParam; }
  bool IsDefault() const { return m_Default; }

  // Wraps the device's own back buffer with the present parameters.
  bool CreateDefault(const GxPresentParam& pp);
  // Only the main window exists on this platform: always refused.
  bool CreateAdditionalSwapChain(GxStringView name, void* window, uint32_t width, uint32_t height);
  void SetPresentParam(const GxPresentParam& pp) { m_PresentParam = pp; }
  void OnLostDevice() override;
  void OnResetDevice() override;

 protected:
  void FreeResource() override;
  bool MakeBuffers();

  GxSurface m_BackBuffer;
  GxSurface m_DepthStencil;
  GxSurface m_Resolve;
  GxPresentParam m_PresentParam;
  GxGfxRect m_Viewport;  // left, top, right margin, bottom margin
  bool m_Default = false;
};

class GxTextureFlex : public GxD3DResourceBase {
 public:
  static constexpr uint32_t kTileSize = 128;
  ~GxTextureFlex() override;
  uint32_t GetWidth() { return m_Width; }
  uint32_t GetHeight() { return m_Height; }
  uint32_t GetImageWidth() { return m_ImageWidth; }
  uint32_t GetImageHeight() { return m_ImageHeight; }
  uint32_t GetTilesX() { return m_TilesX; }
  uint32_t GetTilesY() { return m_TilesY; }
  uint32_t GetTileWidth() { return m_TileWidth; }
  uint32_t GetTileHeight() { return m_TileHeight; }
  uint32_t GetFormat() { return m_Format; }
  GxDeviceTexture* GetTile(uint32_t x, uint32_t y);
  uint32_t GetOption() { return m_Option; }

  bool CreateTexture(GxStringView name, uint32_t width, uint32_t height, uint32_t format = 0);
  bool CreateFromFile(GxStringView name, uint32_t format = 0, uint32_t option = 0);
  bool CopyFromSurface(GxSurface* scratch);
  void PrepareFromFile(GxStringView name, uint32_t format = 0, uint32_t option = 0);
  bool HasName();
  uint64_t GetUsedMemory() override;
  void Execute(GxThread*, GxAsyncJobManage*) override;

 protected:
  void FreeResource() override;

  std::vector<std::unique_ptr<GxDeviceTexture>> m_Tiles;
  uint32_t m_Format = GXFMT_UNKNOWN;
  uint32_t m_Pool = GXPOOL_MANAGED;
  uint32_t m_Width = 0, m_Height = 0;
  uint32_t m_ImageWidth = 0, m_ImageHeight = 0;
  uint32_t m_TilesX = 0, m_TilesY = 0;
  uint32_t m_TileWidth = kTileSize, m_TileHeight = kTileSize;
  uint32_t m_TileLevels = 1;
  uint32_t m_Option = 0;
};

// Factory types of GxTextureFactory::Create.
enum : uint32_t {
  TEXTYPE_FILE = 1, TEXTYPE_TEXTURE = 2, TEXTYPE_RENDERTARGET = 3,
  TEXTYPE_TEXT = 5, TEXTYPE_TEXTEX = 6, TEXTYPE_MOVIE = 7,
};

class GxTextureFactory {
 public:
  static GxTextureFactory& Instance();
  GxTexture* Create(GxStringView name, uint32_t type, uint32_t width = 0, uint32_t height = 0,
                    uint32_t mipLevels = 1, uint32_t format = 0, uint32_t stretch = 0);
  GxTexture* CreateDeferred(GxStringView name, uint32_t type, uint32_t width = 0, uint32_t height = 0,
                            uint32_t mipLevels = 1, uint32_t format = 0, uint32_t stretch = 0);
  GxTexture* Find(GxStringView name);
  void Release(GxTexture* texture);
  void Release(GxStringView name);
  int32_t GetCount();
  void Clear();
  void Dump();
  // The movie subsystem supplies the texture of type 7.
  using MovieMaker = GxTexture* (*)(GxStringView name, uint32_t width, uint32_t height);
  void SetMovieMaker(MovieMaker maker) { m_MovieMaker = maker; }

 private:
  GxTexture* CreateImpl(GxStringView name, uint32_t type, uint32_t width, uint32_t height, uint32_t mip,
                        uint32_t format, uint32_t stretch, bool deferred);
  GxMutex m_Mutex;
  std::list<GxTexture*> m_List;
  MovieMaker m_MovieMaker = nullptr;
};

class GxTextureFlexFactory {
 public:
  static GxTextureFlexFactory& Instance();
  GxTextureFlex* Create(GxStringView name, uint32_t type, uint32_t width = 0, uint32_t height = 0,
                        uint32_t mipLevels = 1, uint32_t format = 0, uint32_t stretch = 0);
  GxTextureFlex* CreateDeferred(GxStringView name, uint32_t type, uint32_t width = 0, uint32_t height = 0,
                                uint32_t mipLevels = 1, uint32_t format = 0, uint32_t stretch = 0);
  GxTextureFlex* Find(GxStringView name);
  void Release(GxTextureFlex* texture);
  void Release(GxStringView name);
  int32_t GetCount();
  void Clear();
  void Dump();

 private:
  GxTextureFlex* CreateImpl(GxStringView name, uint32_t type, uint32_t width, uint32_t height,
                            uint32_t format, uint32_t option, bool deferred);
  GxMutex m_Mutex;
  std::list<GxTextureFlex*> m_List;
};
