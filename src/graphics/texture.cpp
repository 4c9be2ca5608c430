/*
 * Creates the GL textures behind the engine's texture objects and moves texels between them and
 * system memory. GxDeviceTexture holds one GL name and, for every pool but the default, a system
 * copy (m_Shadow) that uploads read from. When it is created off the device thread it stays
 * pending until GL() runs on that thread, and edits to the copy made off that thread are marked
 * dirty and uploaded there. GxTexture owns one device texture, plus a memory texture for render
 * targets that readback fills, with CPU access through LockRect and UnlockRect. GxTextureFlex
 * splits an image into square tiles of kTileSize, and because locked methods call other locked
 * methods, the code relies on m_Mutex being re-entrant.
 */
#include "graphics/texture.h"

#include <algorithm>
#include <cstring>

#include "content/file.h"
#include "base/log.h"
#include "graphics/image.h"
#include "graphics/texel_internal.h"
#include "platform/gl/gl_api.h"

// ---- device textures ----------------------------------------------------------------

bool GxGetGLFormat(uint32_t f, GxGLFormat& o) {
  // Each entry gives the internal format, the client format and type for uploads and readback, and
  // whether alpha is forced to one; unlisted formats, depth formats included, fail and become
  // GXERR_WRONGTEXTUREFORMAT in GxCreateDeviceTexture.
  switch (f) {
    case GXFMT_A8R8G8B8: o = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false}; return true;
    case GXFMT_X8R8G8B8: o = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, true}; return true;
    case GXFMT_A4R4G4B4: o = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false}; return true;
    case GXFMT_X4R4G4B4: o = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true}; return true;
    case GXFMT_R5G6B5: o = {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true}; return true;
    case GXFMT_A1R5G5B5: o = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false}; return true;
    case GXFMT_X1R5G5B5: o = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true}; return true;
    case GXFMT_R32F: o = {GL_R32F, GL_RED, GL_FLOAT, true}; return true;
    case GXFMT_G32R32F: o = {GL_RG32F, GL_RG, GL_FLOAT, true}; return true;
    case GXFMT_A32B32G32R32F: o = {GL_RGBA32F, GL_RGBA, GL_FLOAT, false}; return true;
    case GXFMT_R16F: o = {GL_R16F, GL_RED, GL_HALF_FLOAT, true}; return true;
    case GXFMT_G16R16F: o = {GL_RG16F, GL_RG, GL_HALF_FLOAT, true}; return true;
    case GXFMT_A16B16G16R16F: o = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, false}; return true;
    default: return false;
  }
}

bool GxFormatSupported(uint32_t format, bool renderTarget) {
  GxGLFormat g;
  if (!GxGetGLFormat(format, g)) return false;
  // a texture format is not necessarily one the device can render into
  return !renderTarget || GxGraphics::IsRenderTargetFormat(format);
}

GxDeviceTexture::~GxDeviceTexture() {
  // at once on the device thread, else queued for it (never leaked)
  GxGraphics::DeleteTextureName(m_GL);
}

// By pool: system-memory and scratch keep only a system copy; the default pool gets only a GL
// texture uploaded straight from pixels; other pools keep a copy and a GL texture uploaded from
// it. Off the device thread only pools with a copy succeed, their GL texture made later by GL().
uint32_t GxCreateDeviceTexture(std::unique_ptr<GxDeviceTexture>& out, uint32_t w, uint32_t h, uint32_t format,
                               uint32_t pool, uint32_t levels, const uint8_t* pixels) {
  out.reset();
  GxGLFormat g;
  if (!GxGetGLFormat(format, g)) return GXERR_WRONGTEXTUREFORMAT;
  if (w == 0 || h == 0) return GXERR_INVALIDCALL;
  if (pool != GXPOOL_SYSTEMMEM && pool != GXPOOL_SCRATCH) {
    if (!GxGraphics::HasDevice()) return GXERR_INVALIDCALL;
    if (w > GxGraphics::GetMaxTextureWidth() || h > GxGraphics::GetMaxTextureHeight()) return GXERR_INVALIDCALL;
  }
  auto t = std::make_unique<GxDeviceTexture>();
  t->m_Width = w;
  t->m_Height = h;
  t->m_Format = format;
  t->m_Pool = pool;
  t->m_Levels = levels;
  const size_t bytes = static_cast<size_t>(t->Pitch()) * h;
  const bool keepCopy = pool != GXPOOL_DEFAULT;
  if (keepCopy) {
    if (pixels) t->m_Shadow.assign(pixels, pixels + bytes);
    else t->m_Shadow.assign(bytes, 0);
  }
  if (pool == GXPOOL_SYSTEMMEM || pool == GXPOOL_SCRATCH) {
    out = std::move(t);
    return GX_OK;
  }
  if (!GxGraphics::IsDeviceThread()) {
    // a loading job: keep the texels, the device object is made on first use
    if (!keepCopy) return GXERR_INVALIDCALL;
    t->m_Pending = true;
    out = std::move(t);
    return GX_OK;
  }
  GLuint id = 0;
  gGL.GenTextures(1, &id);
  gGL.BindTexture(GL_TEXTURE_2D, id);
  // Only level 0 exists and the maximum level is 0, so the texture is complete without mipmaps
  // whatever m_Levels holds.
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Formats without alpha read alpha as one whatever the stored bits hold.
  if (g.opaque) gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
  std::vector<uint8_t> zeros;
  // The upload reads the system copy when there is one, else the caller's pixels, else zeros of
  // the same size.
  const uint8_t* src = keepCopy ? t->m_Shadow.data() : pixels;
  if (!src) {
    zeros.assign(bytes, 0);
    src = zeros.data();
  }
  while (gGL.GetError() != GL_NO_ERROR) {
  }
  gGL.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(g.internalFormat), static_cast<GLsizei>(w),
                 static_cast<GLsizei>(h), 0, g.format, g.type, src);
  const GLenum err = gGL.GetError();
  if (err != GL_NO_ERROR) {
    gGL.DeleteTextures(1, &id);
    // Out-of-memory maps to GXERR_OUTOFVIDEOMEMORY, any other GL error to GXERR_INVALIDCALL; the
    // name is deleted so nothing leaks.
    return err == GL_OUT_OF_MEMORY ? GXERR_OUTOFVIDEOMEMORY : GXERR_INVALIDCALL;
  }
  t->m_GL = id;
  out = std::move(t);
  return GX_OK;
}

// On the device thread a pending texture is made from the system copy and its name taken from the
// temporary; m_Pending is cleared even on failure, so that creation is not retried and the name
// stays 0. A dirty copy is then uploaded whole. Off the device thread the name comes back
// unchanged.
uint32_t GxDeviceTexture::GL() {
  if (m_Pending && GxGraphics::IsDeviceThread()) {
    std::unique_ptr<GxDeviceTexture> made;
    if (GxCreateDeviceTexture(made, m_Width, m_Height, m_Format, m_Pool, m_Levels, m_Shadow.data()) == GX_OK) {
      m_GL = made->m_GL;
      made->m_GL = 0;
    }
    m_Pending = false;
  }
  if (m_Dirty && m_GL && GxGraphics::IsDeviceThread()) {
    m_Dirty = false;
    GxUploadDeviceTexture(*this, nullptr);
  }
  return m_GL;
}

// Needs both a GL name and a system copy. Off the device thread it only marks the texture dirty,
// and GL() later uploads the whole texture. The rectangle is clamped, e.g. {-5, 10, 300, 20} on
// 256 × 256 becomes {0, 10, 256, 20}; an empty result uploads nothing.
void GxUploadDeviceTexture(GxDeviceTexture& t, const GxGfxRect* rect) {
  if (!t.m_GL || t.m_Shadow.empty()) return;
  if (!GxGraphics::IsDeviceThread()) {
    t.m_Dirty = true;  // uploaded on the device thread at the next use
    return;
  }
  GxGLFormat g;
  if (!GxGetGLFormat(t.m_Format, g)) return;
  GxGfxRect r = rect ? *rect : GxGfxRect{0, 0, static_cast<int32_t>(t.m_Width), static_cast<int32_t>(t.m_Height)};
  r.left = std::clamp<int32_t>(r.left, 0, t.m_Width);
  r.right = std::clamp<int32_t>(r.right, r.left, t.m_Width);
  r.top = std::clamp<int32_t>(r.top, 0, t.m_Height);
  r.bottom = std::clamp<int32_t>(r.bottom, r.top, t.m_Height);
  if (r.Width() == 0 || r.Height() == 0) return;
  const uint32_t bpp = GxBytesPerTexel(t.m_Format);
  GxGraphics::Flush();  // queued drawing still samples the old texels
  gGL.BindTexture(GL_TEXTURE_2D, t.m_GL);
  // The row length lets GL read a sub-rectangle from full-width rows, which holds while Pitch()
  // equals width × bytes per texel; it is reset so later tightly packed uploads are unaffected.
  gGL.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(t.m_Width));
  gGL.TexSubImage2D(GL_TEXTURE_2D, 0, r.left, r.top, r.Width(), r.Height(), g.format, g.type,
                    t.m_Shadow.data() + static_cast<size_t>(r.top) * t.Pitch() + static_cast<size_t>(r.left) * bpp);
  gGL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}


// Smallest power of two not below size: 0 and 1 give 1, 300 gives 512, 0x80000000 gives itself,
// and larger values give 0 because the next power does not fit 32 bits.
uint32_t GxTextureSizeFor(uint32_t size) {
  if (size > 0x80000000u) return 0;
  uint32_t s = 1;
  while (s < size) s <<= 1;
  return s;
}

// ---- GxTexture -------------------------------------------------------------------------

GxTexture::~GxTexture() { FreeResource(); }

void GxTexture::FreeResource() {
  m_pTexture.reset();
  m_pMemoryTexture.reset();
  m_Width = m_Height = m_ImageWidth = m_ImageHeight = 0;
  m_Locked = 0;
}

uint32_t GxTexture::GetGLTexture() {
  // A loading job replaces m_pTexture under the lock. The device thread does
  // not wait for a load: while one runs, the texture draws nothing.
  if (!m_Mutex.TryLock()) return 0;
  // GL() may create or upload here while the lock is held.
  const uint32_t name = m_pTexture ? m_pTexture->GL() : 0;
  m_Mutex.Unlock();
  return name;
}

void GxTexture::PrepareDraw() {
  // pending creation and texels changed on a worker reach the device here
  if (!m_Mutex.TryLock()) return;
  if (m_pTexture) m_pTexture->GL();
  m_Mutex.Unlock();
}

// Only a render target with a live GL texture binds; anything else returns false.
bool GxTexture::SetToRenderTarget(int slot) {
  GxMutexScopedLock l(m_Mutex);
  if (!m_pTexture || !m_pTexture->m_GL || m_ObjType != OBJTYPE_RENDERTARGET) return false;
  GxGraphics::BindColorTarget(slot, m_pTexture->m_GL, m_Width, m_Height);
  return true;
}

// Keeps the image size and rounds the texture size up to powers of two: 300 × 100 gives 512 × 128,
// or 512 × 512 when square textures are required.
void GxTexture::ComputeSize(uint32_t w, uint32_t h) {
  m_ImageWidth = w;
  m_ImageHeight = h;
  m_Width = GxTextureSizeFor(w);
  m_Height = GxTextureSizeFor(h);
  if (GxGraphics::Param().SquareTexture || GxGraphics::IsSquareTextureOnly()) m_Width = m_Height = std::max(m_Width, m_Height);
}

// The old device texture's destructor deletes its GL name; on failure m_pTexture is empty, since
// GxCreateDeviceTexture resets it first, and the mirrored fields stay unchanged.
uint32_t GxTexture::CreateLevels(uint32_t w, uint32_t h, uint32_t format, uint32_t pool, uint32_t levels,
                                 const uint8_t* pixels) {
  uint32_t hr = GxCreateDeviceTexture(m_pTexture, w, h, format, pool, levels, pixels);
  if (hr == GX_OK) {
    m_Width = m_pTexture->m_Width;
    m_Height = m_pTexture->m_Height;
    m_Format = m_pTexture->m_Format;
    m_Pool = m_pTexture->m_Pool;
  }
  return hr;
}

// The managed pool keeps a system copy for LockRect; a device is required even though creation
// could be deferred.
bool GxTexture::CreateTexture(GxStringView name, uint32_t width, uint32_t height, uint32_t format, uint32_t mipLevels) {
  GxMutexScopedLock l(m_Mutex);
  if (m_ObjType != OBJTYPE_NONE) ReleaseAll();
  m_Format = format ? format : GxGraphics::GetTextureFormat();
  m_Pool = GXPOOL_MANAGED;
  m_ObjType = OBJTYPE_TEXTURE;
  m_MipLevels = mipLevels;
  SetName(name);
  if (!GxGraphics::HasDevice()) {
    m_Failed = 1;
    return false;
  }
  ComputeSize(width, height);
  uint32_t hr = CreateLevels(m_Width, m_Height, m_Format, m_Pool, m_MipLevels, nullptr);
  if (hr != GX_OK) {
    LogError(u"Error/Texture CreateTexture Failed(Name:\"%s\" Size:%d,%d %s)\n", m_Name, m_Width, m_Height,
             GxResultText(hr));
    m_Failed = 1;
    return false;
  }
  Activate();
  return true;
}

// A default-pool GL texture with no system copy, paired with a same-size memory texture used by
// LockRect and readback; the memory texture is dropped again if the GL texture fails.
bool GxTexture::CreateRenderTarget(GxStringView name, uint32_t width, uint32_t height, uint32_t format) {
  GxMutexScopedLock l(m_Mutex);
  if (m_ObjType != OBJTYPE_NONE) ReleaseAll();
  m_Format = format ? format : GxGraphics::GetAlphaTextureFormat();
  m_Pool = GXPOOL_DEFAULT;
  m_MipLevels = 1;
  m_ObjType = OBJTYPE_RENDERTARGET;
  SetName(name);
  if (!GxGraphics::HasDevice()) {
    m_Failed = 1;
    return false;
  }
  ComputeSize(width, height);
  GxGLFormat g;
  if (!GxGetGLFormat(m_Format, g) || m_Width == 0 || m_Height == 0) {
    LogError(u"Error/Texture CreateRenderTarget Failed(Type:MemoryTexture Name:\"%s\" Size:%d,%d %s)\n", m_Name,
             m_Width, m_Height, GxResultText(GXERR_INVALIDCALL));
    m_Failed = 1;
    return false;
  }
  m_pMemoryTexture = std::make_unique<GxMemoryTexture>();
  m_pMemoryTexture->m_Width = m_Width;
  m_pMemoryTexture->m_Height = m_Height;
  m_pMemoryTexture->m_Format = m_Format;
  m_pMemoryTexture->m_Bits.assign(static_cast<size_t>(m_pMemoryTexture->Pitch()) * m_Height, 0);
  uint32_t hr = CreateLevels(m_Width, m_Height, m_Format, GXPOOL_DEFAULT, 1, nullptr);
  if (hr != GX_OK) {
    LogError(u"Error/Texture CreateRenderTarget Failed(Type:Texture Name:\"%s\" Size:%d,%d %s)\n", m_Name, m_Width,
             m_Height, GxResultText(hr));
    m_pMemoryTexture.reset();
    m_Failed = 1;
    return false;
  }
  Activate();
  return true;
}

bool GxTexture::CreateBufferedTexture(GxStringView name, uint32_t width, uint32_t height, uint32_t format) {
  GxMutexScopedLock l(m_Mutex);
  if (m_ObjType != OBJTYPE_NONE) ReleaseAll();
  m_Format = format ? format : GxGraphics::GetTextureFormat();
  m_Pool = GXPOOL_MANAGED;
  m_MipLevels = 1;
  m_ObjType = OBJTYPE_BUFFEREDTEXTURE;
  SetName(name);
  if (!GxGraphics::HasDevice()) {
    m_Failed = 1;
    return false;
  }
  ComputeSize(width, height);
  uint32_t hr = CreateLevels(m_Width, m_Height, m_Format, m_Pool, 1, nullptr);
  if (hr != GX_OK) {
    LogError(u"Error/Texture CreateBufferedTexture Failed(Name:\"%s\" Size:%d,%d %s)\n", m_Name, m_Width, m_Height,
             GxResultText(hr));
    m_Failed = 1;
    return false;
  }
  Activate();
  return true;
}

// Zero-fills the full texture size and copies the overlap with the image to the top-left: a 300 ×
// 100 image in 512 × 128 fills 300 × 100 texels. Only 32-bit, 16-bit, R5G6B5 and 1-5-5-5 formats
// pass. The device texture is then made anew, not updated in place.
bool GxTexture::WriteArgb(const std::vector<uint32_t>& argb, uint32_t w, uint32_t h) {
  // converts decoded pixels into the texture's format (placed at the top-left)
  std::vector<uint8_t> bits(static_cast<size_t>(m_Width) * m_Height * GxBytesPerTexel(m_Format), 0);
  const uint32_t bpp = GxBytesPerTexel(m_Format);
  if (!GxIs32BitFormat(m_Format) && !GxIs16BitFormat(m_Format) && m_Format != GXFMT_R5G6B5 && m_Format != GXFMT_A1R5G5B5 &&
      m_Format != GXFMT_X1R5G5B5)
    return false;
  const uint32_t cw = std::min(w, m_Width), ch = std::min(h, m_Height);
  for (uint32_t y = 0; y < ch; ++y)
    for (uint32_t x = 0; x < cw; ++x)
      GxStoreTexel(&bits[(static_cast<size_t>(y) * m_Width + x) * bpp], bpp,
                 GxArgbToTexel(argb[static_cast<size_t>(y) * w + x], m_Format));
  return CreateLevels(m_Width, m_Height, m_Format, m_Pool, m_MipLevels, bits.data()) == GX_OK;
}

// Loads m_Name into the texture for CreateFromFile and ReloadFromFile: no device gives
// GXERR_INVALIDCALL, an unreadable file GXERR_NOTFOUND, an undecodable or zero-sized image
// GXERR_INVALIDDATA, an unsupported format GXERR_WRONGTEXTUREFORMAT. An unreadable header returns
// false without logging.
bool GxTexture::LoadImageInto(bool reload) {
  const char16_t* fail = reload ? u"Error/Texture ReloadFromFile Failed(Name:\"%s\" Size:%d,%d %s)\n"
                                : u"Error/Texture CreateFromFile Failed(Name:\"%s\" Size:%d,%d %s)\n";
  GxImageInfo info;
  if (!GetInfoFromFile(m_Name, info)) return false;
  ComputeSize(info.Width, info.Height);
  GxBinBuffer buf;
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  uint32_t hr = GX_OK;
  if (!GxGraphics::HasDevice()) {
    hr = GXERR_INVALIDCALL;
  } else if (!LoadFile(buf, m_Name, true, false) || !buf.GetData()) {
    hr = GXERR_NOTFOUND;
  } else if (!ImageDecodeMemory(buf.GetData(), buf.GetSize(), px, w, h) || w == 0 || h == 0) {
    hr = GXERR_INVALIDDATA;
  }
  if (hr == GX_OK) {
    // A nonzero key turns each pixel equal to it in all 32 bits, alpha included, into 0; a key of
    // 0 disables keying.
    if (m_ColorKey)
      for (auto& p : px)
        if (p == m_ColorKey) p = 0;
    // Stretching scales the image to the rounded-up size, e.g. 300 × 100 to 512 × 128, so it fills
    // the texture; otherwise it sits top-left.
    const bool stretch = m_Stretch && (m_Width != w || m_Height != h);
    if (stretch) {
      std::vector<uint32_t> scaled;
      ImageResizeLinear(px, w, h, scaled, m_Width, m_Height);
      px.swap(scaled);
      w = m_Width;
      h = m_Height;
    }
    if (!WriteArgb(px, w, h)) hr = GXERR_WRONGTEXTUREFORMAT;
  }
  if (hr != GX_OK) {
    LogError(fail, m_Name, m_Width, m_Height, GxResultText(hr));
    m_Failed = 1;
    return false;
  }
  m_ImageWidth = info.Width;
  m_ImageHeight = info.Height;
  return true;
}

// Format, colour key and stretch are kept on the object so ReloadFromFile can reuse them.
bool GxTexture::CreateFromFile(GxStringView name, uint32_t format, uint32_t mipLevels, GxColor colorKey,
                               uint32_t stretch) {
  GxMutexScopedLock l(m_Mutex);
  if (m_ObjType != OBJTYPE_NONE) ReleaseAll();
  m_Format = format ? format : GxGraphics::GetTextureFormat();
  m_Pool = GXPOOL_MANAGED;
  m_ObjType = OBJTYPE_TEXTURE;
  m_MipLevels = mipLevels;
  m_ColorKey = colorKey;
  m_Stretch = stretch;
  SetName(name);
  if (!LoadImageInto(false)) {
    m_Failed = 1;
    return false;
  }
  Activate();
  return true;
}

// The device texture is dropped first, so a failed reload leaves none and GetGLTexture returns 0.
bool GxTexture::ReloadFromFile() {
  GxMutexScopedLock l(m_Mutex);
  ResetJob();
  m_Failed = 0;
  m_pTexture.reset();
  return LoadImageInto(true);
}

// Decodes from memory with no colour key; a null pointer fails before the format or name is set.
bool GxTexture::CreateFromResource(GxStringView name, const uint8_t* bytes, uint32_t size, uint32_t format,
                                   uint32_t mipLevels, uint32_t stretch) {
  GxMutexScopedLock l(m_Mutex);
  if (m_ObjType != OBJTYPE_NONE) ReleaseAll();
  if (!bytes) {
    LogError(u"Error/Texture CreateFromResource Failed(Resource pointer is null)\n");
    m_Failed = 1;
    return false;
  }
  m_Format = format ? format : GxGraphics::GetTextureFormat();
  m_Pool = GXPOOL_MANAGED;
  m_ObjType = OBJTYPE_TEXTURE;
  m_MipLevels = mipLevels;
  m_Stretch = stretch;
  SetName(name);
  GxImageInfo info;
  if (!GetInfoFromMemory(bytes, size, info)) {
    m_Failed = 1;
    return false;
  }
  ComputeSize(info.Width, info.Height);
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  uint32_t hr = GX_OK;
  if (!GxGraphics::HasDevice()) hr = GXERR_INVALIDCALL;
  else if (!ImageDecodeMemory(bytes, size, px, w, h)) hr = GXERR_INVALIDDATA;
  else {
    if (m_Stretch && (m_Width != w || m_Height != h)) {
      std::vector<uint32_t> scaled;
      ImageResizeLinear(px, w, h, scaled, m_Width, m_Height);
      px.swap(scaled);
      w = m_Width;
      h = m_Height;
    }
    if (!WriteArgb(px, w, h)) hr = GXERR_WRONGTEXTUREFORMAT;
  }
  if (hr != GX_OK) {
    LogError(u"Error/Texture CreateFromResource Failed(Name:\"%s\" Size:%d,%d %s)\n", m_Name, m_Width, m_Height,
             GxResultText(hr));
    m_Failed = 1;
    return false;
  }
  Activate();
  return true;
}

// The first file that loads sets the size and becomes the base; later ones blend over it, and a
// failing later file is logged and skipped. A failing first file or an empty list fails the call.
// Only PNG is decoded.
bool GxTexture::CreateFromFileMultiBlend(GxStringView name, const std::vector<GxString>& files, uint32_t format,
                                         uint32_t mipLevels) {
  std::vector<uint32_t> base;
  uint32_t bw = 0, bh = 0;
  bool first = true;
  for (const auto& f : files) {
    GxBinBuffer buf;
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    if (!LoadFile(buf, f, true, false) || !PngDecodeMemory(buf.GetData(), buf.GetSize(), px, w, h)) {
      LogError(u"Error/Texture CreateFromFileMultiBlend Failed(Name:\"%s\")\n", f);
      if (first) return false;
      continue;
    }
    if (first) {
      base.swap(px);
      bw = w;
      bh = h;
      first = false;
    } else {
      ImageBlendOver(base, bw, bh, px, w, h);
    }
  }
  if (first) return false;
  if (!CreateTexture(name, bw, bh, format, mipLevels)) return false;
  GxMutexScopedLock l(m_Mutex);
  return WriteArgb(base, bw, bh);
}

// One lock at a time. Render targets are read back into their memory texture and locked there;
// others lock their system copy, so a default-pool texture without one fails. An empty rectangle
// inside the texture is allowed; the pointer is at its top-left, e.g. at {10, 2} with pitch 2048
// and 4-byte texels, 2 × 2048 + 10 × 4 = 4136 bytes in.
bool GxTexture::LockRect(const GxGfxRect* rect, uint8_t** bits, uint32_t* pitch, uint32_t* width, uint32_t* height,
                         uint32_t* format, bool readOnly) {
  GxMutexScopedLock l(m_Mutex);
  if (m_Locked) {
    LogWarning(u"Error/Texture LockRect Failed(Name:\"%s\" Size:%d,%d Texture Already Locked)\n", m_Name, m_Width,
               m_Height);
    return false;
  }
  TransferRenderTargetToMemory();
  uint8_t* base = nullptr;
  uint32_t p = 0;
  if (m_ObjType == OBJTYPE_RENDERTARGET && m_pMemoryTexture) {
    base = m_pMemoryTexture->m_Bits.data();
    p = m_pMemoryTexture->Pitch();
  } else if (m_pTexture && !m_pTexture->m_Shadow.empty()) {
    base = m_pTexture->m_Shadow.data();
    p = m_pTexture->Pitch();
  }
  if (!base) {
    LogWarning(u"Error/Texture LockRect Failed(Name:\"%s\" Size:%d,%d %s)\n", m_Name, m_Width, m_Height,
               GxResultText(GXERR_INVALIDCALL));
    return false;
  }
  GxGfxRect r = rect ? *rect : GxGfxRect{0, 0, static_cast<int32_t>(m_Width), static_cast<int32_t>(m_Height)};
  if (r.left < 0 || r.top < 0 || r.right > static_cast<int32_t>(m_Width) || r.bottom > static_cast<int32_t>(m_Height) ||
      r.right < r.left || r.bottom < r.top) {
    LogWarning(u"Error/Texture LockRect Failed(Name:\"%s\" Size:%d,%d %s)\n", m_Name, m_Width, m_Height,
               GxResultText(GXERR_INVALIDCALL));
    return false;
  }
  if (bits) *bits = base + static_cast<size_t>(r.top) * p + static_cast<size_t>(r.left) * GxBytesPerTexel(m_Format);
  if (pitch) *pitch = p;
  if (width) *width = static_cast<uint32_t>(r.Width());
  if (height) *height = static_cast<uint32_t>(r.Height());
  if (format) *format = m_Format;
  m_LockRect = r;
  m_LockReadOnly = readOnly;
  m_Locked = 1;
  return true;
}

bool GxTexture::UnlockRect() {
  GxMutexScopedLock l(m_Mutex);
  if (!m_Locked) return false;
  m_Locked = 0;
  // Only a writable lock of a non-render target uploads; render-target edits reach GL through
  // UpdateTexture, which the fill and copy methods call.
  if (!m_LockReadOnly && m_ObjType != OBJTYPE_RENDERTARGET && m_pTexture) GxUploadDeviceTexture(*m_pTexture, &m_LockRect);
  return true;
}

// Reads the whole GL render target into the memory texture on the device thread; other types
// return true doing nothing.
bool GxTexture::TransferRenderTargetToMemory() {
  GxMutexScopedLock l(m_Mutex);
  if (m_ObjType != OBJTYPE_RENDERTARGET || !m_pMemoryTexture) return true;
  if (!m_pTexture || !m_pTexture->m_GL) {
    LogError(u"Error/Texture TransferRenderTargetToMemory GetSurfaceLevel Failed(Type:m_pTexture Name:\"%s\" Size:%d,%d %s)\n",
             m_Name, m_Width, m_Height, GxResultText(GXERR_INVALIDCALL));
    return false;
  }
  if (!GxReadGLTexture(m_pTexture->m_GL, m_Width, m_Height, m_Format, m_pMemoryTexture->m_Bits.data())) {
    LogError(u"Error/Texture TransferRenderTargetToMemory GetRenderTargetData Failed(Type:m_pMemoryTexture Name:\"%s\" Size:%d,%d %s)\n",
             m_Name, m_Width, m_Height, GxResultText(GXERR_INVALIDCALL));
    return false;
  }
  return true;
}

// A render target uploads its whole memory texture and needs the device thread, else false without
// a log; other textures upload their whole system copy or mark it dirty.
bool GxTexture::UpdateTexture() {
  GxMutexScopedLock l(m_Mutex);
  if (!m_pTexture || !m_pTexture->m_GL) {
    LogError(u"Error/Texture UpdateTexture Failed(Name:\"%s\" Size:%d,%d %s)\n", m_Name, m_Width, m_Height,
             GxResultText(GXERR_INVALIDCALL));
    return false;
  }
  if (m_pMemoryTexture) {
    GxGLFormat g;
    if (!GxGetGLFormat(m_Format, g) || !GxGraphics::IsDeviceThread()) return false;
    GxGraphics::Flush();
    gGL.BindTexture(GL_TEXTURE_2D, m_pTexture->m_GL);
    gGL.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_Width, m_Height, g.format, g.type, m_pMemoryTexture->m_Bits.data());
  } else {
    GxUploadDeviceTexture(*m_pTexture, nullptr);
  }
  return true;
}

// The view shares this texture's GL name and system copy, and m_View keeps FreeDevice from
// deleting the name. Its memory pointer aims into the current device texture, so it is valid only
// until m_pTexture is replaced, e.g. by CreateLevels or a reload.
std::unique_ptr<GxSurface> GxTexture::GetSurface() {
  GxMutexScopedLock l(m_Mutex);
  if (!m_pTexture) return nullptr;
  auto s = std::make_unique<GxSurface>();
  s->m_View = true;
  s->m_ObjType = m_ObjType == OBJTYPE_RENDERTARGET ? OBJTYPE_RENDERTARGET : OBJTYPE_SURFACE;
  s->SetName(m_Name);
  s->m_Width = m_Width;
  s->m_Height = m_Height;
  s->m_Format = m_Format;
  s->m_Pool = m_Pool;
  s->m_GLTexture = m_pTexture->GL();
  if (!m_pTexture->m_Shadow.empty()) s->m_pViewMemory = &m_pTexture->m_Shadow;
  s->AddRef();  // a view is not registered: it lives as long as its owner keeps it
  return s;
}

// Reads back first so the view shows current render-target contents; the system-memory pool makes
// its GetUsedMemory report 0.
std::unique_ptr<GxSurface> GxTexture::GetMemorySurface() {
  GxMutexScopedLock l(m_Mutex);
  if (!m_pMemoryTexture) return nullptr;
  TransferRenderTargetToMemory();
  auto s = std::make_unique<GxSurface>();
  s->m_View = true;
  s->m_ObjType = OBJTYPE_SURFACE;
  s->SetName(m_Name);
  s->m_Width = m_pMemoryTexture->m_Width;
  s->m_Height = m_pMemoryTexture->m_Height;
  s->m_Format = m_pMemoryTexture->m_Format;
  s->m_Pool = GXPOOL_SYSTEMMEM;
  s->m_pViewMemory = &m_pMemoryTexture->m_Bits;
  s->AddRef();
  return s;
}

// The reference goes to this GxTexture, not the device texture, and the pointer is valid only
// until m_pTexture is replaced.
GxDeviceTexture* GxTexture::GetTextureRef() {
  GxMutexScopedLock l(m_Mutex);
  if (!m_pTexture) return nullptr;
  AddRef();
  return m_pTexture.get();
}

GxMemoryTexture* GxTexture::GetMemoryTextureRef() {
  GxMutexScopedLock l(m_Mutex);
  if (!m_pMemoryTexture) return nullptr;
  AddRef();
  return m_pMemoryTexture.get();
}

// The temporary view is destroyed on return without deleting the GL name.
bool GxTexture::ApplyToSurface(const std::function<bool(GxSurface&)>& call) {
  GxMutexScopedLock l(m_Mutex);
  std::unique_ptr<GxSurface> s = GetSurface();
  if (!s || !call) return false;
  const bool ok = call(*s);
  // what the call wrote into the system copy reaches the device
  if (m_pTexture && !m_pTexture->m_Shadow.empty()) GxUploadDeviceTexture(*m_pTexture, nullptr);
  return ok;
}

// The callback's result is returned even if UpdateTexture fails.
bool GxTexture::ApplyToMemorySurface(const std::function<bool(GxSurface&)>& call) {
  GxMutexScopedLock l(m_Mutex);
  std::unique_ptr<GxSurface> s = GetMemorySurface();
  if (!s || !call) return false;
  const bool ok = call(*s);
  UpdateTexture();
  return ok;
}

bool GxTexture::Fill(GxColor color) {
  GxGfxRect r{0, 0, static_cast<int32_t>(m_Width), static_cast<int32_t>(m_Height)};
  return FillRect(r, color);
}

// Clamping turns {-4, -4, 10, 10} into {0, 0, 10, 10}; a rectangle clamped to empty still locks
// and writes nothing. A render target is read back by LockRect, filled in memory and uploaded
// whole.
bool GxTexture::FillRect(const GxGfxRect& rect, GxColor color) {
  GxMutexScopedLock l(m_Mutex);
  GxGfxRect r = rect;
  r.left = std::clamp<int32_t>(r.left, 0, m_Width);
  r.right = std::clamp<int32_t>(r.right, r.left, m_Width);
  r.top = std::clamp<int32_t>(r.top, 0, m_Height);
  r.bottom = std::clamp<int32_t>(r.bottom, r.top, m_Height);
  uint8_t* bits = nullptr;
  uint32_t pitch = 0;
  if (!LockRect(&r, &bits, &pitch, nullptr, nullptr, nullptr, false)) return false;
  const uint32_t bpp = GxBytesPerTexel(m_Format);
  const uint32_t texel = GxArgbToTexel(color, m_Format);
  for (int32_t y = 0; y < r.Height(); ++y)
    for (int32_t x = 0; x < r.Width(); ++x) GxStoreTexel(bits + static_cast<size_t>(y) * pitch + x * bpp, bpp, texel);
  UnlockRect();
  if (m_ObjType == OBJTYPE_RENDERTARGET) UpdateTexture();
  return true;
}

// Fractions scale by the rounded-up size and truncate, so 0.5 of 512 gives 256; FillRect then
// clamps.
bool GxTexture::FillRectUV(const GxGfxFRect& rect, GxColor color) {
  GxGfxRect r{static_cast<int32_t>(rect.left * m_Width), static_cast<int32_t>(rect.top * m_Height),
              static_cast<int32_t>(rect.right * m_Width), static_cast<int32_t>(rect.bottom * m_Height)};
  return FillRect(r, color);
}

// Fills texels in row order across the full width: width 512 and count 1000 fill row 0 and 488
// texels of row 1; count is capped at width × height.
bool GxTexture::FillCount(uint32_t count, GxColor color) {
  GxMutexScopedLock l(m_Mutex);
  uint8_t* bits = nullptr;
  uint32_t pitch = 0;
  if (!LockRect(nullptr, &bits, &pitch, nullptr, nullptr, nullptr, false)) return false;
  const uint32_t bpp = GxBytesPerTexel(m_Format);
  const uint32_t texel = GxArgbToTexel(color, m_Format);
  count = std::min<uint32_t>(count, m_Width * m_Height);
  for (uint32_t i = 0; i < count; ++i)
    GxStoreTexel(bits + static_cast<size_t>(i / m_Width) * pitch + (i % m_Width) * bpp, bpp, texel);
  UnlockRect();
  if (m_ObjType == OBJTYPE_RENDERTARGET) UpdateTexture();
  return true;
}

// On a render target LockRect reads the whole texture back for this one pixel.
bool GxTexture::GetPixel(uint32_t x, uint32_t y, GxColor* color) {
  GxMutexScopedLock l(m_Mutex);
  if (x >= m_Width || y >= m_Height) {
    LogError(u"Error/Texture GetPixel Failed(Name:\"%s\" Size:%d,%d %s)\n", m_Name, m_Width, m_Height,
             GxResultText(GXERR_INVALIDCALL));
    return false;
  }
  GxGfxRect r{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + 1), static_cast<int32_t>(y + 1)};
  uint8_t* bits = nullptr;
  if (!LockRect(&r, &bits, nullptr, nullptr, nullptr, nullptr, true)) {
    LogError(u"Error/Texture GetPixel Failed(Name:\"%s\" Size:%d,%d %s)\n", m_Name, m_Width, m_Height,
             GxResultText(GXERR_INVALIDCALL));
    return false;
  }
  if (color) *color = GxTexelToArgb(GxLoadTexel(bits, GxBytesPerTexel(m_Format)), m_Format);
  UnlockRect();
  return true;
}

// Saves the full rounded-up texture, not just the image area; the lock is released before the file
// is written.
bool GxTexture::SaveToFile(const GxString& path) {
  GxMutexScopedLock l(m_Mutex);
  uint8_t* bits = nullptr;
  uint32_t pitch = 0;
  if (!LockRect(nullptr, &bits, &pitch, nullptr, nullptr, nullptr, true)) {
    LogError(u"Error/Texture SaveToFile Failed(Name:\"%s\" Size:%d,%d %s)\n", m_Name, m_Width, m_Height,
             GxResultText(GXERR_INVALIDCALL));
    return false;
  }
  const uint32_t bpp = GxBytesPerTexel(m_Format);
  std::vector<uint32_t> px(static_cast<size_t>(m_Width) * m_Height);
  for (uint32_t y = 0; y < m_Height; ++y)
    for (uint32_t x = 0; x < m_Width; ++x)
      px[static_cast<size_t>(y) * m_Width + x] = GxTexelToArgb(GxLoadTexel(bits + y * pitch + x * bpp, bpp), m_Format);
  UnlockRect();
  if (!PngWriteFile(path, m_Width, m_Height, px.data())) {
    LogError(u"Error/Texture SaveToFile Failed(Name:\"%s\" Size:%d,%d %s)\n", m_Name, m_Width, m_Height,
             GxResultText(GXERR_INVALIDCALL));
    return false;
  }
  return true;
}

bool GxTexture::SaveToFile(const std::string& path) { return SaveToFile(GxUtf8ToUtf16(path)); }

// Copies without scaling to (x, y), clipped at the right and bottom: a 100-wide rectangle at x =
// 480 in 512 copies 32 columns. Negative x or y, an empty overlap, or formats outside 16 and 32
// bits copy nothing yet return true; differing formats convert through ARGB.
bool GxTexture::CopyFrom(GxTexture* src, const GxGfxRect* srcRect, int32_t x, int32_t y) {
  if (!src || src == this) return false;
  GxGfxRect r = srcRect ? *srcRect
                        : GxGfxRect{0, 0, static_cast<int32_t>(src->GetWidth()), static_cast<int32_t>(src->GetHeight())};
  r.left = std::clamp<int32_t>(r.left, 0, src->GetWidth());
  r.top = std::clamp<int32_t>(r.top, 0, src->GetHeight());
  r.right = std::clamp<int32_t>(r.right, r.left, src->GetWidth());
  r.bottom = std::clamp<int32_t>(r.bottom, r.top, src->GetHeight());
  if (x < 0 || y < 0) return true;
  int32_t w = std::min<int32_t>(r.Width(), static_cast<int32_t>(m_Width) - x);
  int32_t h = std::min<int32_t>(r.Height(), static_cast<int32_t>(m_Height) - y);
  if (w <= 0 || h <= 0) return true;
  const uint32_t df = m_Format, sf = src->GetFormat();
  if (!((GxIs32BitFormat(df) || GxIs16BitFormat(df)) && (GxIs32BitFormat(sf) || GxIs16BitFormat(sf)))) return true;  // unsupported pair: nothing copied
  GxGfxRect sr{r.left, r.top, r.left + w, r.top + h};
  GxGfxRect dr{x, y, x + w, y + h};
  uint8_t *sb = nullptr, *db = nullptr;
  uint32_t sp = 0, dp = 0;
  // The source is locked read-only first and released if the destination lock fails.
  if (!src->LockRect(&sr, &sb, &sp, nullptr, nullptr, nullptr, true)) return false;
  if (!LockRect(&dr, &db, &dp, nullptr, nullptr, nullptr, false)) {
    src->UnlockRect();
    return false;
  }
  const uint32_t sbpp = GxBytesPerTexel(sf), dbpp = GxBytesPerTexel(df);
  for (int32_t j = 0; j < h; ++j) {
    for (int32_t i = 0; i < w; ++i) {
      uint32_t t = GxLoadTexel(sb + static_cast<size_t>(j) * sp + i * sbpp, sbpp);
      if (sf != df) t = GxArgbToTexel(GxTexelToArgb(t, sf), df);
      GxStoreTexel(db + static_cast<size_t>(j) * dp + i * dbpp, dbpp, t);
    }
  }
  src->UnlockRect();
  UnlockRect();
  if (m_ObjType == OBJTYPE_RENDERTARGET) UpdateTexture();
  return true;
}

// Rectangles are not clamped: LockRect rejects any outside its texture. The source is read as ARGB
// and unlocked before the destination is locked, then scaled linearly or by nearest sampling.
bool GxTexture::StretchRectFrom(const GxGfxRect* dst, GxTexture* src, const GxGfxRect* srcRect, uint32_t filter) {
  if (!src || src == this) return false;
  GxGfxRect sr = srcRect ? *srcRect
                         : GxGfxRect{0, 0, static_cast<int32_t>(src->GetWidth()), static_cast<int32_t>(src->GetHeight())};
  GxGfxRect dr = dst ? *dst : GxGfxRect{0, 0, static_cast<int32_t>(m_Width), static_cast<int32_t>(m_Height)};
  if (sr.Width() <= 0 || sr.Height() <= 0 || dr.Width() <= 0 || dr.Height() <= 0) return false;
  uint8_t* sb = nullptr;
  uint32_t sp = 0;
  if (!src->LockRect(&sr, &sb, &sp, nullptr, nullptr, nullptr, true)) return false;
  const uint32_t sbpp = GxBytesPerTexel(src->GetFormat());
  std::vector<uint32_t> spx(static_cast<size_t>(sr.Width()) * sr.Height());
  for (int32_t j = 0; j < sr.Height(); ++j)
    for (int32_t i = 0; i < sr.Width(); ++i)
      spx[static_cast<size_t>(j) * sr.Width() + i] =
          GxTexelToArgb(GxLoadTexel(sb + static_cast<size_t>(j) * sp + i * sbpp, sbpp), src->GetFormat());
  src->UnlockRect();
  std::vector<uint32_t> dpx;
  if (filter == GXTEXF_LINEAR) {
    ImageResizeLinear(spx, sr.Width(), sr.Height(), dpx, dr.Width(), dr.Height());
  } else {
    dpx.resize(static_cast<size_t>(dr.Width()) * dr.Height());
    for (int32_t j = 0; j < dr.Height(); ++j)
      for (int32_t i = 0; i < dr.Width(); ++i)
        dpx[static_cast<size_t>(j) * dr.Width() + i] =
            spx[static_cast<size_t>(j * sr.Height() / dr.Height()) * sr.Width() + i * sr.Width() / dr.Width()];
  }
  uint8_t* db = nullptr;
  uint32_t dp = 0;
  if (!LockRect(&dr, &db, &dp, nullptr, nullptr, nullptr, false)) return false;
  const uint32_t dbpp = GxBytesPerTexel(m_Format);
  for (int32_t j = 0; j < dr.Height(); ++j)
    for (int32_t i = 0; i < dr.Width(); ++i)
      GxStoreTexel(db + static_cast<size_t>(j) * dp + i * dbpp, dbpp,
                 GxArgbToTexel(dpx[static_cast<size_t>(j) * dr.Width() + i], m_Format));
  UnlockRect();
  if (m_ObjType == OBJTYPE_RENDERTARGET) UpdateTexture();
  return true;
}

// Loading waits for Execute; until then there is no device texture and GetGLTexture returns 0.
void GxTexture::PrepareFromFile(GxStringView name, uint32_t format, uint32_t mipLevels, GxColor colorKey,
                                uint32_t stretch) {
  GxMutexScopedLock l(m_Mutex);
  if (m_ObjType != OBJTYPE_NONE) ReleaseAll();
  m_Format = format ? format : GxGraphics::GetTextureFormat();
  m_Pool = GXPOOL_MANAGED;
  m_ObjType = OBJTYPE_TEXTURE;
  m_MipLevels = mipLevels;
  m_ColorKey = colorKey;
  m_Stretch = stretch;
  SetName(name);
  Activate();
}

// A repeated job does nothing once a device texture exists.
void GxTexture::Execute(GxThread*, GxAsyncJobManage*) {
  GxMutexScopedLock l(m_Mutex);
  if (!m_pTexture) ReloadFromFile();
}

bool GxTexture::HasName() {
  GxMutexScopedLock l(m_Mutex);
  return !m_Name.empty();
}

// A render target keeps its memory texture as of the last readback.
void GxTexture::OnLostDevice() {
  GxMutexScopedLock l(m_Mutex);
  if (m_Pool == GXPOOL_DEFAULT) m_pTexture.reset();
}

// Only the render-target and texture types are recreated; failure is only logged.
void GxTexture::OnResetDevice() {
  GxMutexScopedLock l(m_Mutex);
  if (m_Pool != GXPOOL_DEFAULT || m_pTexture) return;
  uint32_t hr = GX_OK;
  if (m_ObjType == OBJTYPE_RENDERTARGET) {
    hr = GxCreateDeviceTexture(m_pTexture, m_Width, m_Height, m_Format, GXPOOL_DEFAULT, 1, nullptr);
  } else if (m_ObjType == OBJTYPE_TEXTURE) {
    hr = GxCreateDeviceTexture(m_pTexture, m_Width, m_Height, m_Format, GXPOOL_DEFAULT, m_MipLevels, nullptr);
    if (hr == GX_OK) UpdateTexture();
  } else {
    return;
  }
  if (hr != GX_OK)
    LogError(u"Error/Texture CreateTexture Failed at OnReset Device(Name:\"%s\" Size:%d,%d %s)\n", m_Name, m_Width,
             m_Height, GxResultText(hr));
}

// E.g. 512 × 512 × 4 = 1,048,576 bytes; a mip level count of 0 adds half again, giving 1,572,864.
// Memory pools and empty textures count 0.
uint64_t GxTexture::GetUsedMemory() {
  GxMutexScopedLock l(m_Mutex);
  if (m_Pool == GXPOOL_SYSTEMMEM || m_Pool == GXPOOL_SCRATCH || m_ObjType == OBJTYPE_NONE) return 0;
  uint64_t b = static_cast<uint64_t>(GxBytesPerTexel(m_Format)) * m_Width * m_Height;
  if (m_MipLevels == 0) b += b / 2;
  return b;
}

// ---- GxTextureFlex ------------------------------------------------------------------------

GxTextureFlex::~GxTextureFlex() { FreeResource(); }

void GxTextureFlex::FreeResource() {
  m_Tiles.clear();
  m_Width = m_Height = m_ImageWidth = m_ImageHeight = m_TilesX = m_TilesY = 0;
}

GxDeviceTexture* GxTextureFlex::GetTile(uint32_t x, uint32_t y) {
  if (x >= m_TilesX || y >= m_TilesY) return nullptr;
  return m_Tiles[static_cast<size_t>(y) * m_TilesX + x].get();
}

// Tile counts round up: a width of kTileSize + 1 needs two columns, and 0 gives no tiles and
// fails. Every tile is a full kTileSize square, and one failing tile clears them all.
bool GxTextureFlex::CreateTexture(GxStringView name, uint32_t width, uint32_t height, uint32_t format) {
  GxMutexScopedLock l(m_Mutex);
  if (m_ObjType != OBJTYPE_NONE) ReleaseAll();
  m_Format = format ? format : GxGraphics::GetTextureFormat();
  m_Pool = GXPOOL_MANAGED;
  m_ObjType = OBJTYPE_FLEXTEXTURE;
  SetName(name);
  m_Width = m_ImageWidth = width;
  m_Height = m_ImageHeight = height;
  m_TilesX = (width + kTileSize - 1) / kTileSize;
  m_TilesY = (height + kTileSize - 1) / kTileSize;
  if (!GxGraphics::HasDevice() || m_TilesX == 0 || m_TilesY == 0) {
    m_Failed = 1;
    return false;
  }
  m_Tiles.resize(static_cast<size_t>(m_TilesX) * m_TilesY);
  for (auto& t : m_Tiles) {
    uint32_t hr = GxCreateDeviceTexture(t, kTileSize, kTileSize, m_Format, GXPOOL_MANAGED, 1, nullptr);
    if (hr != GX_OK) {
      LogError(u"Error/FlexTexture CreateTexture Failed(Name:\"%s\" Size:%d,%d %s)\n", m_Name, width, height,
               GxResultText(hr));
      m_Tiles.clear();
      m_Failed = 1;
      return false;
    }
  }
  Activate();
  return true;
}

// Needs system memory with rows of width × bytes per texel. Each tile takes the texels it covers,
// converted through ARGB; texels past the edge keep earlier contents, zero from creation. Each
// tile is then uploaded or marked dirty.
bool GxTextureFlex::CopyFromSurface(GxSurface* s) {
  if (!s || s->GetMemory().empty()) return false;
  const uint32_t sbpp = GxBytesPerTexel(s->GetFormat());
  const uint32_t dbpp = GxBytesPerTexel(m_Format);
  const auto& mem = s->GetMemory();
  for (uint32_t ty = 0; ty < m_TilesY; ++ty) {
    for (uint32_t tx = 0; tx < m_TilesX; ++tx) {
      GxDeviceTexture* t = GetTile(tx, ty);
      for (uint32_t y = 0; y < kTileSize; ++y) {
        const uint32_t sy = ty * kTileSize + y;
        if (sy >= s->GetHeight()) break;
        for (uint32_t x = 0; x < kTileSize; ++x) {
          const uint32_t sx = tx * kTileSize + x;
          if (sx >= s->GetWidth()) break;
          uint32_t v = GxLoadTexel(&mem[(static_cast<size_t>(sy) * s->GetWidth() + sx) * sbpp], sbpp);
          v = GxArgbToTexel(GxTexelToArgb(v, s->GetFormat()), m_Format);
          GxStoreTexel(&t->m_Shadow[(static_cast<size_t>(y) * kTileSize + x) * dbpp], dbpp, v);
        }
      }
      GxUploadDeviceTexture(*t, nullptr);
    }
  }
  return true;
}

// m_Option is set after CreateTexture, which does not take it.
bool GxTextureFlex::CreateFromFile(GxStringView name, uint32_t format, uint32_t option) {
  GxSurface scratch;
  if (!scratch.CreateScratchFromFile(name, GXFMT_A8R8G8B8, 0)) {
    m_Failed = 1;
    return false;
  }
  if (!CreateTexture(name, scratch.GetWidth(), scratch.GetHeight(), format)) return false;
  m_Option = option;
  CopyFromSurface(&scratch);
  scratch.ReleaseAll();
  return true;
}

// Pool and tiles are set later by CreateTexture inside Execute.
void GxTextureFlex::PrepareFromFile(GxStringView name, uint32_t format, uint32_t option) {
  GxMutexScopedLock l(m_Mutex);
  if (m_ObjType != OBJTYPE_NONE) ReleaseAll();
  m_Format = format ? format : GxGraphics::GetTextureFormat();
  m_Option = option;
  m_ObjType = OBJTYPE_FLEXTEXTURE;
  SetName(name);
  Activate();
}

void GxTextureFlex::Execute(GxThread*, GxAsyncJobManage*) {
  GxMutexScopedLock l(m_Mutex);
  if (!m_Tiles.empty()) return;
  // CreateTexture releases and activates this object again, so m_RefCount is saved and put back on
  // success; m_Name is copied so SetName is not handed a view of the member it reassigns.
  const int32_t refs = m_RefCount;
  const GxString name = m_Name;
  if (CreateFromFile(name, m_Format, m_Option)) {
    m_RefCount = refs;  // a deferred texture keeps the references it was handed out with
  }
}

bool GxTextureFlex::HasName() {
  GxMutexScopedLock l(m_Mutex);
  return !m_Name.empty();
}

// Counts every tile at full size: 6 tiles at 4 bytes use 6 × kTileSize × kTileSize × 4 bytes.
uint64_t GxTextureFlex::GetUsedMemory() {
  return static_cast<uint64_t>(m_Tiles.size()) * kTileSize * kTileSize * GxBytesPerTexel(m_Format);
}
