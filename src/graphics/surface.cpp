// Surfaces and swap chains (the texture classes are in texture.cpp).
#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "content/file.h"
#include "graphics/image.h"
#include "graphics/texel_internal.h"
#include "graphics/texture.h"
#include "platform/gl/gl_api.h"

// ---- GxSurface ----------------------------------------------------------------------------

GxSurface::~GxSurface() { FreeResource(); }

// Drops only the GL objects and keeps the size, format, type and system memory, so OnLostDevice
// can call it and OnResetDevice can rebuild the same surface from what is left.
void GxSurface::FreeDevice() {
  // at once on the device thread, else queued for it; a view owns nothing
  if (!m_View) {
    GxGraphics::DeleteTextureName(m_GLTexture);
    GxGraphics::DeleteRenderbufferName(m_GLRenderbuffer);
  }
  m_GLTexture = m_GLRenderbuffer = 0;
}

// Also drops the system memory, view pointer and size; m_View is cleared only after FreeDevice,
// which reads it to decide whether the GL names belong to this surface.
void GxSurface::FreeResource() {
  FreeDevice();
  m_Memory.clear();
  m_pViewMemory = nullptr;
  m_View = false;
  m_Width = m_Height = 0;
}

// Allocates storage for the fields Make has set. System-memory and scratch pools only get a zeroed
// buffer of width × height × bytes per texel, e.g. 64 × 32 × 4 = 8192 bytes, and never touch the
// device; other pools need the device thread and a size from 1 up to the device maximum.
uint32_t GxSurface::CreateDevice() {
  if (m_Pool == GXPOOL_SYSTEMMEM || m_Pool == GXPOOL_SCRATCH) {
    m_Memory.assign(static_cast<size_t>(m_Width) * m_Height * GxBytesPerTexel(m_Format), 0);
    return GX_OK;
  }
  if (!GxGraphics::IsDeviceThread()) return GXERR_INVALIDCALL;
  if (m_Width == 0 || m_Height == 0 || m_Width > GxGraphics::GetMaxTextureWidth() ||
      m_Height > GxGraphics::GetMaxTextureHeight())
    return GXERR_INVALIDCALL;
  // Drains errors left by earlier GL calls so the check after allocation sees only this
  // allocation's errors.
  while (gGL.GetError() != GL_NO_ERROR) {
  }
  // A multisample type of 0 or 1 means single-sampled; 2 or more is passed on as the sample count.
  const bool multi = m_MultiSampleType >= 2;
  // Depth-stencil surfaces and multisampled render targets become a renderbuffer, as
  // GL_DEPTH24_STENCIL8 or GL_RGBA8 whatever m_Format says; every other case becomes a one-level
  // texture.
  if (m_ObjType == OBJTYPE_DEPTHSTENCIL || (multi && m_ObjType == OBJTYPE_RENDERTARGET)) {
    const GLenum fmt = m_ObjType == OBJTYPE_DEPTHSTENCIL ? GL_DEPTH24_STENCIL8 : GL_RGBA8;
    GLuint rb = 0;
    gGL.GenRenderbuffers(1, &rb);
    gGL.BindRenderbuffer(GL_RENDERBUFFER, rb);
    if (multi) gGL.RenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(m_MultiSampleType), fmt, m_Width, m_Height);
    else gGL.RenderbufferStorage(GL_RENDERBUFFER, fmt, m_Width, m_Height);
    // Any GL error here is reported as GXERR_OUTOFVIDEOMEMORY, and the renderbuffer is deleted so
    // no name is left behind.
    if (gGL.GetError() != GL_NO_ERROR) {
      gGL.DeleteRenderbuffers(1, &rb);
      return GXERR_OUTOFVIDEOMEMORY;
    }
    m_GLRenderbuffer = rb;
    return GX_OK;
  }
  // The default pool keeps no system copy; the name is taken out of the temporary because its
  // destructor deletes whatever m_GL still holds.
  std::unique_ptr<GxDeviceTexture> t;
  uint32_t hr = GxCreateDeviceTexture(t, m_Width, m_Height, m_Format, GXPOOL_DEFAULT, 1, nullptr);
  if (hr != GX_OK) return hr;
  m_GLTexture = t->m_GL;
  t->m_GL = 0;  // the surface owns the name now
  return GX_OK;
}

// Shared by every Create method and the swap chain's buffers: under the mutex it empties the
// object, records size, format, pool and type, then calls CreateDevice. A zero format picks the
// depth-stencil default for depth surfaces and the alpha texture format otherwise. On failure it
// logs failMessage, sets m_Failed and puts the type back to none; on success a registered surface
// is activated, an unregistered one only gains a reference.
bool GxSurface::Make(GxStringView name, uint32_t w, uint32_t h, uint32_t format, uint32_t pool, int32_t kind,
                     const char16_t* failMessage, bool registered) {
  GxMutexScopedLock l(m_Mutex);
  if (m_ObjType != OBJTYPE_NONE) ReleaseAll();
  FreeResource();
  m_Width = w;
  m_Height = h;
  m_Format = format ? format : (kind == OBJTYPE_DEPTHSTENCIL ? GxGraphics::GetDepthStencilFormat()
                                                             : GxGraphics::GetAlphaTextureFormat());
  m_Pool = pool;
  m_ObjType = kind;
  SetName(name);
  uint32_t hr = CreateDevice();
  if (hr != GX_OK) {
    LogError(failMessage, m_Name, w, h, GxResultText(hr));
    m_Failed = 1;
    m_ObjType = OBJTYPE_NONE;
    return false;
  }
  if (registered) Activate();
  else AddRef();
  return true;
}

bool GxSurface::CreateSurface(GxStringView n, uint32_t w, uint32_t h, uint32_t f) {
  return Make(n, w, h, f, GXPOOL_DEFAULT, OBJTYPE_SURFACE, u"Error/Surface CreateSurface Failed(Name:\"%s\" Size:%d,%d %s)\n");
}
bool GxSurface::CreateScratch(GxStringView n, uint32_t w, uint32_t h, uint32_t f) {
  return Make(n, w, h, f, GXPOOL_SCRATCH, OBJTYPE_SURFACE, u"Error/Surface CreateScratch Failed(Name:\"%s\" Size:%d,%d %s)\n");
}
bool GxSurface::CreateSystemMemory(GxStringView n, uint32_t w, uint32_t h, uint32_t f) {
  return Make(n, w, h, f, GXPOOL_SYSTEMMEM, OBJTYPE_SURFACE,
              u"Error/Surface CreateSystemMemory Failed(Name:\"%s\" Size:%d,%d %s)\n");
}
// Set before Make because Make takes no multisample parameters and CreateDevice reads them from
// the object; they stay set for later calls.
bool GxSurface::CreateDepthStencil(GxStringView n, uint32_t w, uint32_t h, uint32_t f, uint32_t ms, uint32_t mq) {
  m_MultiSampleType = ms;
  m_MultiSampleQuality = mq;
  return Make(n, w, h, f, GXPOOL_DEFAULT, OBJTYPE_DEPTHSTENCIL,
              u"Error/Surface CreateDepthStencil Failed(Name:\"%s\" Size:%d,%d %s)\n");
}
bool GxSurface::CreateRenderTarget(GxStringView n, uint32_t w, uint32_t h, uint32_t f, uint32_t ms, uint32_t mq) {
  m_MultiSampleType = ms;
  m_MultiSampleQuality = mq;
  return Make(n, w, h, f, GXPOOL_DEFAULT, OBJTYPE_RENDERTARGET,
              u"Error/Surface CreateRenderTarget Failed(Name:\"%s\" Size:%d,%d %s)\n");
}

// Sizes a scratch surface from the image header, then decodes the file and converts each
// 0xAARRGGBB pixel into the surface format. A zero format means A8R8G8B8 here, and a decoded size
// differing from the header releases the surface and fails.
bool GxSurface::CreateScratchFromFile(GxStringView name, uint32_t format, uint32_t filter) {
  GxString n(name);
  GxImageInfo info;
  if (!GetInfoFromFile(n, info)) return false;
  if (!format) format = GXFMT_A8R8G8B8;
  if (!Make(name, info.Width, info.Height, format, GXPOOL_SCRATCH, OBJTYPE_SURFACE,
            u"Error/CreateScratchSurfaceFromFile Failed(Name:\"%s\" %s)\n"))
    return false;
  GxBinBuffer buf;
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  if (!LoadFile(buf, n, true, false) || !ImageDecodeMemory(buf.GetData(), buf.GetSize(), px, w, h) ||
      w != m_Width || h != m_Height) {
    LogError(u"Error/ImageLoadFromFile Failed(Name:\"%s\")\n", n);
    ReleaseAll();
    m_Failed = 1;
    return false;
  }
  const uint32_t bpp = GxBytesPerTexel(m_Format);
  // m_Memory holds exactly width × height unpadded texels and the decoded size was just checked,
  // so pixel i lands at byte i × bytes per texel.
  for (size_t i = 0; i < px.size(); ++i) GxStoreTexel(&m_Memory[i * bpp], bpp, GxArgbToTexel(px[i], m_Format));
  return true;
}

// A renderbuffer binds only for a render target, so a depth-stencil surface, or one whose device
// objects were freed, returns false.
bool GxSurface::SetToRenderTarget(int slot) {
  if (m_GLTexture) {
    GxGraphics::BindColorTarget(slot, m_GLTexture, m_Width, m_Height);
    return true;
  }
  if (m_GLRenderbuffer && m_ObjType == OBJTYPE_RENDERTARGET) {
    GxGraphics::BindColorTarget(slot, m_GLRenderbuffer, m_Width, m_Height, true);
    return true;
  }
  return false;
}

namespace {

// The surface's texels as 0xAARRGGBB: from its memory, else read back from
// its GL texture.
bool ReadArgb(GxSurface& s, std::vector<uint32_t>& px) {
  const uint32_t w = s.GetWidth(), h = s.GetHeight(), f = s.GetFormat(), bpp = GxBytesPerTexel(f);
  px.assign(static_cast<size_t>(w) * h, 0);
  const std::vector<uint8_t>& mem = s.GetMemory();
  if (!mem.empty()) {
    if (mem.size() < px.size() * bpp) return false;
    for (size_t i = 0; i < px.size(); ++i) px[i] = GxTexelToArgb(GxLoadTexel(&mem[i * bpp], bpp), f);
    return true;
  }
  std::vector<uint8_t> raw(px.size() * bpp);
  // Needs the device thread and a known GL format; a renderbuffer-only surface has no texture name
  // and fails here.
  if (!GxReadGLTexture(s.GetGLTexture(), w, h, f, raw.data())) return false;
  for (size_t i = 0; i < px.size(); ++i) px[i] = GxTexelToArgb(GxLoadTexel(&raw[i * bpp], bpp), f);
  return true;
}

// Right and bottom are exclusive and the rectangle must be non-empty: on 64 × 32, {0, 0, 64, 32}
// fits; {0, 0, 65, 32} and {5, 0, 5, 32} do not.
bool InsideOf(const GxGfxRect& r, uint32_t w, uint32_t h) {
  return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top && r.right <= static_cast<int32_t>(w) &&
         r.bottom <= static_cast<int32_t>(h);
}

}  // namespace

bool GxSurface::SaveToFile(const GxString& path) {
  std::vector<uint32_t> px;
  if (!ReadArgb(*this, px)) return false;
  return PngWriteFile(path, m_Width, m_Height, px.data());
}

// The converted UTF-16 string is a temporary that lives until the forwarded call returns.
bool GxSurface::CreateSurface(const std::string& n, uint32_t w, uint32_t h, uint32_t f) {
  return CreateSurface(GxStringView(GxUtf8ToUtf16(n)), w, h, f);
}
bool GxSurface::CreateScratch(const std::string& n, uint32_t w, uint32_t h, uint32_t f) {
  return CreateScratch(GxStringView(GxUtf8ToUtf16(n)), w, h, f);
}
bool GxSurface::CreateSystemMemory(const std::string& n, uint32_t w, uint32_t h, uint32_t f) {
  return CreateSystemMemory(GxStringView(GxUtf8ToUtf16(n)), w, h, f);
}
bool GxSurface::CreateDepthStencil(const std::string& n, uint32_t w, uint32_t h, uint32_t f, uint32_t ms, uint32_t mq) {
  return CreateDepthStencil(GxStringView(GxUtf8ToUtf16(n)), w, h, f, ms, mq);
}
bool GxSurface::CreateRenderTarget(const std::string& n, uint32_t w, uint32_t h, uint32_t f, uint32_t ms, uint32_t mq) {
  return CreateRenderTarget(GxStringView(GxUtf8ToUtf16(n)), w, h, f, ms, mq);
}
bool GxSurface::CreateScratchFromFile(const std::string& n, uint32_t f, uint32_t filter) {
  return CreateScratchFromFile(GxStringView(GxUtf8ToUtf16(n)), f, filter);
}
bool GxSurface::SaveToFile(const std::string& path) { return SaveToFile(GxUtf8ToUtf16(path)); }

GxSurface* GxSurface::GetSurfaceRef() {
  AddRef();
  return this;
}

// Copies a rectangle of src into one of this surface, scaling when sizes differ; a null rectangle
// means the whole surface. Two device-only surfaces use one GL blit, any other pair goes through
// the CPU.
bool GxSurface::StretchRectFrom(const GxGfxRect* dst, GxSurface* src, const GxGfxRect* srcRect, uint32_t filter) {
  const char16_t* fail = u"Error/Surface StretchRectFrom Failed(Name:\"%s\" Size:%d,%d %s)\n";
  if (!src || src == this) {
    LogWarning(fail, m_Name, m_Width, m_Height, GxResultText(GXERR_INVALIDCALL));
    return false;
  }
  const GxGfxRect sr = srcRect ? *srcRect
                               : GxGfxRect{0, 0, static_cast<int32_t>(src->GetWidth()), static_cast<int32_t>(src->GetHeight())};
  const GxGfxRect dr = dst ? *dst : GxGfxRect{0, 0, static_cast<int32_t>(m_Width), static_cast<int32_t>(m_Height)};
  if (!InsideOf(sr, src->GetWidth(), src->GetHeight()) || !InsideOf(dr, m_Width, m_Height)) {
    LogWarning(fail, m_Name, m_Width, m_Height, GxResultText(GXERR_INVALIDCALL));
    return false;
  }
  const bool linear = filter == GXTEXF_LINEAR;
  // A side is device-only when it has no system memory but has a GL object.
  const bool srcDevice = src->GetMemory().empty() && (src->GetGLTexture() || src->GetGLRenderbuffer());
  const bool dstDevice = GetMemory().empty() && (m_GLTexture || m_GLRenderbuffer);
  if (srcDevice && dstDevice) {
    // both on the device: one framebuffer blit (targets are top-down, so
    // rectangles map without a flip)
    if (!GxGraphics::IsDeviceThread()) return false;
    // Queued drawing is flushed before the blit reads the source or overwrites the destination.
    GxGraphics::Flush();
    GLint oldDraw = 0, oldRead = 0;
    gGL.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &oldDraw);
    gGL.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldRead);
    GLuint fbo[2] = {0, 0};
    gGL.GenFramebuffers(2, fbo);
    auto attach = [](GLenum target, GxSurface& s) {
      if (s.GetGLTexture()) gGL.FramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.GetGLTexture(), 0);
      else gGL.FramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.GetGLRenderbuffer());
    };
    gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo[0]);
    attach(GL_READ_FRAMEBUFFER, *src);
    gGL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo[1]);
    attach(GL_DRAW_FRAMEBUFFER, *this);
    while (gGL.GetError() != GL_NO_ERROR) {
    }
    gGL.BlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom, GL_COLOR_BUFFER_BIT,
                        linear ? GL_LINEAR : GL_NEAREST);
    const bool ok = gGL.GetError() == GL_NO_ERROR;
    gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(oldRead));
    gGL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(oldDraw));
    gGL.DeleteFramebuffers(2, fbo);
    if (!ok) LogWarning(fail, m_Name, m_Width, m_Height, GxResultText(GXERR_INVALIDCALL));
    return ok;
  }
  // through memory: the source texels, scaled, stored in this surface
  std::vector<uint32_t> all;
  if (!ReadArgb(*src, all)) {
    LogWarning(fail, m_Name, m_Width, m_Height, GxResultText(GXERR_INVALIDCALL));
    return false;
  }
  const int32_t sw = sr.Width(), sh = sr.Height(), dw = dr.Width(), dh = dr.Height();
  std::vector<uint32_t> part(static_cast<size_t>(sw) * sh), scaled;
  for (int32_t y = 0; y < sh; ++y)
    for (int32_t x = 0; x < sw; ++x)
      part[static_cast<size_t>(y) * sw + x] = all[static_cast<size_t>(sr.top + y) * src->GetWidth() + sr.left + x];
  if (linear) {
    ImageResizeLinear(part, sw, sh, scaled, dw, dh);
  } else {
    scaled.resize(static_cast<size_t>(dw) * dh);
    // Nearest sampling uses integer division: with sw = 4 and dw = 8, x = 5 reads column 5 × 4 / 8
    // = 2, so each source column appears twice.
    for (int32_t y = 0; y < dh; ++y)
      for (int32_t x = 0; x < dw; ++x)
        scaled[static_cast<size_t>(y) * dw + x] = part[static_cast<size_t>(y * sh / dh) * sw + x * sw / dw];
  }
  const uint32_t bpp = GxBytesPerTexel(m_Format);
  std::vector<uint8_t>& mem = GetMemory();
  // With system memory only that memory is written, at the destination rectangle in rows of
  // m_Width texels.
  if (!mem.empty()) {
    for (int32_t y = 0; y < dh; ++y)
      for (int32_t x = 0; x < dw; ++x)
        GxStoreTexel(&mem[(static_cast<size_t>(dr.top + y) * m_Width + dr.left + x) * bpp], bpp,
                     GxArgbToTexel(scaled[static_cast<size_t>(y) * dw + x], m_Format));
    return true;
  }
  GxGLFormat g;
  // Without memory the destination must be a texture of a known format on the device thread; a
  // renderbuffer cannot take TexSubImage2D.
  if (!m_GLTexture || !GxGetGLFormat(m_Format, g) || !GxGraphics::IsDeviceThread()) {
    LogWarning(fail, m_Name, m_Width, m_Height, GxResultText(GXERR_INVALIDCALL));
    return false;
  }
  std::vector<uint8_t> texels(static_cast<size_t>(dw) * dh * bpp);
  for (size_t i = 0; i < scaled.size(); ++i) GxStoreTexel(&texels[i * bpp], bpp, GxArgbToTexel(scaled[i], m_Format));
  GxGraphics::Flush();
  gGL.BindTexture(GL_TEXTURE_2D, m_GLTexture);
  gGL.TexSubImage2D(GL_TEXTURE_2D, 0, dr.left, dr.top, dw, dh, g.format, g.type, texels.data());
  return true;
}

void GxSurface::OnLostDevice() {
  GxMutexScopedLock l(m_Mutex);
  if (m_Pool == GXPOOL_DEFAULT) FreeDevice();
}

void GxSurface::OnResetDevice() {
  GxMutexScopedLock l(m_Mutex);
  // Rebuilds only live default-pool surfaces still lacking a GL object, so a second call does
  // nothing; failure is only logged.
  if (m_Pool != GXPOOL_DEFAULT || m_ObjType == OBJTYPE_NONE || m_GLTexture || m_GLRenderbuffer) return;
  uint32_t hr = CreateDevice();
  if (hr != GX_OK)
    LogError(u"Error/Surface OnReset Failed(Name:\"%s\" Size:%d,%d %s)\n", m_Name, m_Width, m_Height, GxResultText(hr));
}

// Device memory only: zero for memory pools and empty surfaces, else bytes per texel × width ×
// height, e.g. 4 × 1280 × 720 = 3,686,400; multisample samples are not counted.
uint64_t GxSurface::GetUsedMemory() {
  if (m_Pool == GXPOOL_SYSTEMMEM || m_Pool == GXPOOL_SCRATCH || m_ObjType == OBJTYPE_NONE) return 0;
  return static_cast<uint64_t>(GxBytesPerTexel(m_Format)) * m_Width * m_Height;
}

// ---- GxSwapChain ---------------------------------------------------------------------------

GxSwapChain::~GxSwapChain() { FreeResource(); }

void GxSwapChain::FreeResource() {
  m_BackBuffer.ReleaseAll();
  m_DepthStencil.ReleaseAll();
  m_Resolve.ReleaseAll();
}

// Builds a back buffer and depth-stencil of the present size and, when multisampled, a
// single-sampled resolve surface; a type below 2 becomes 0, so type 1 makes no resolve surface.
// Buffers are unregistered and rebuilt here on reset.
bool GxSwapChain::MakeBuffers() {
  const uint32_t w = m_PresentParam.BackBufferWidth, h = m_PresentParam.BackBufferHeight;
  const uint32_t samples = m_PresentParam.MultiSampleType >= 2 ? m_PresentParam.MultiSampleType : 0;
  const char16_t* fail = u"Error/GxSwapChain OnReset Failed(Name:\"%s\" Size:%d,%d %s)\n";
  m_BackBuffer.m_MultiSampleType = m_DepthStencil.m_MultiSampleType = samples;
  m_Resolve.m_MultiSampleType = 0;
  bool ok = m_BackBuffer.Make(u"backbuffer", w, h, GXFMT_A8R8G8B8, GXPOOL_DEFAULT, OBJTYPE_RENDERTARGET, fail, false) &&
            m_DepthStencil.Make(u"depthstencil", w, h, GXFMT_D24S8, GXPOOL_DEFAULT, OBJTYPE_DEPTHSTENCIL, fail, false);
  // The short-circuit makes the depth-stencil only after the back buffer succeeds and the resolve
  // surface only after both; single-sampled setups release a resolve surface left from earlier.
  if (ok && samples)
    ok = m_Resolve.Make(u"backbuffer_resolve", w, h, GXFMT_A8R8G8B8, GXPOOL_DEFAULT, OBJTYPE_SURFACE, fail, false);
  else if (!samples)
    m_Resolve.ReleaseAll();
  return ok;
}

// The type is set before MakeBuffers and put back to none on failure, which makes OnResetDevice
// skip the chain.
bool GxSwapChain::CreateDefault(const GxPresentParam& pp) {
  GxMutexScopedLock l(m_Mutex);
  if (m_ObjType != OBJTYPE_NONE) ReleaseAll();
  m_PresentParam = pp;
  m_Default = true;
  m_ObjType = OBJTYPE_SWAPCHAIN;
  SetName(u"DefaultSwapChain");
  if (!MakeBuffers()) {
    m_ObjType = OBJTYPE_NONE;
    m_Failed = 1;
    return false;
  }
  Activate();
  return true;
}

bool GxSwapChain::CreateAdditionalSwapChain(GxStringView name, void*, uint32_t width, uint32_t height) {
  LogError(u"Error/GxSwapChain CreateAdditionalSwapChain Failed(Name:\"%s\" Size:%d,%d %s)\n", GxResourceName(name),
           width, height, GxResultText(GXERR_NOTIMPL));
  m_Failed = 1;
  return false;
}

// Frees the GL objects of all three buffers whatever their pool, keeping sizes and types for the
// rebuild.
void GxSwapChain::OnLostDevice() {
  GxMutexScopedLock l(m_Mutex);
  m_BackBuffer.FreeDevice();
  m_DepthStencil.FreeDevice();
  m_Resolve.FreeDevice();
}

// Rebuilds through MakeBuffers, so each buffer is made again by Make rather than by its own
// OnResetDevice; failure is logged only for the default chain.
void GxSwapChain::OnResetDevice() {
  GxMutexScopedLock l(m_Mutex);
  if (m_ObjType == OBJTYPE_NONE) return;
  if (!MakeBuffers()) {
    if (m_Default)
      LogError(u"Error/GxSwapChain OnReset Failed(DefaultChain Size:%d,%d %s)\n", m_PresentParam.BackBufferWidth,
               m_PresentParam.BackBufferHeight, GxResultText(GXERR_OUTOFVIDEOMEMORY));
  }
}

