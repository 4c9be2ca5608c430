/*
 * Keeps two device textures, each with a CPU-side shadow copy, and hands them out one lock at a
 * time. A writer locks a buffer's shadow with LockRect, fills it, and calls UnlockRect, which
 * records the dirty rectangle. Flip then makes that buffer current. PrepareDraw, on the device
 * thread only, uploads the current buffer's dirty area and fixes the buffer that GetGLTexture
 * returns. m_MovieLock guards every per-buffer field, while Create and the destructor also take
 * m_Mutex first.
 */
#include "movie/movie_texture.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "graphics/graphics.h"

namespace {

bool Is32(uint32_t f) { return f == GXFMT_A8R8G8B8 || f == GXFMT_X8R8G8B8; }

// The clear colour in a 16-bit format: each format gets its own packing.
uint16_t Pack16(uint32_t format, GxColor c) {
  // Worked example for A1R5G5B5 with colour 0xFF804020: alpha sets 0x8000, red 0x80>>3=16 gives
  // 0x4000, green 0x40>>3=8 gives 0x100, and blue 0x20>>3=4, so the result is 0xC104. R5G6B5 drops
  // alpha and gives 0x8204.
  const uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  switch (format) {
    case GXFMT_A1R5G5B5:
    case GXFMT_X1R5G5B5:
      return uint16_t((a >= 0x80 ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    case GXFMT_R5G6B5:
      return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    // Every other 16-bit format gets the 4-4-4-4 packing.
    default:  // A4R4G4B4, X4R4G4B4
      return uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
  }
}

}  // namespace

GxTextureMovie::GxTextureMovie() = default;

GxTextureMovie::~GxTextureMovie() {
  // The lock order is m_Mutex, then m_MovieLock inside FreeResource, the same order Create uses.
  GxMutexScopedLock l(m_Mutex);
  FreeResource();
}

void GxTextureMovie::FreeResource() {
  GxMutexScopedLock ml(m_MovieLock);
  m_Buffers[0].reset();
  m_Buffers[1].reset();
  m_Current = m_DrawBuffer = 0;
  m_Shown[0] = m_Shown[1] = 0;
  m_HasFrame[0] = m_HasFrame[1] = 0;
  m_Upload[0] = m_Upload[1] = false;
  m_Format = 0;
  // Back to the scratch pool with no buffers, so GetUsedMemory reports 0 and LockRect refuses both
  // indices.
  m_Pool = GXPOOL_SCRATCH;
  m_Width = m_Height = m_ImageWidth = m_ImageHeight = 0;
  m_Locked = 0;
  m_LockBuffer = -1;
  m_Usage = 0;
}

bool GxTextureMovie::SetToRenderTarget(int) { return false; }

uint32_t GxTextureMovie::GetFormat() {
  GxMutexScopedLock l(m_MovieLock);
  return m_Format;
}
uint32_t GxTextureMovie::GetPool() {
  GxMutexScopedLock l(m_MovieLock);
  return m_Pool;
}
uint32_t GxTextureMovie::GetWidth() {
  GxMutexScopedLock l(m_MovieLock);
  return m_Width;
}
uint32_t GxTextureMovie::GetHeight() {
  GxMutexScopedLock l(m_MovieLock);
  return m_Height;
}
uint32_t GxTextureMovie::GetImageWidth() {
  GxMutexScopedLock l(m_MovieLock);
  return m_ImageWidth;
}
uint32_t GxTextureMovie::GetImageHeight() {
  GxMutexScopedLock l(m_MovieLock);
  return m_ImageHeight;
}
bool GxTextureMovie::IsLocked() {
  GxMutexScopedLock l(m_MovieLock);
  return m_Locked != 0;
}
GxDeviceTexture* GxTextureMovie::GetTexture() {
  GxMutexScopedLock l(m_MovieLock);
  return m_Buffers[m_Current].get();
}
bool GxTextureMovie::HasTexture() { return GetTexture() != nullptr; }
// Divides by the padded texture width, not the image width: x=320 in a 512-wide texture gives
// 0.625. Before Create the width is 0 and the result is 0.
float GxTextureMovie::ToU(float x) {
  const uint32_t w = GetWidth();
  return w ? x / float(w) : 0.0f;
}
float GxTextureMovie::ToV(float y) {
  const uint32_t h = GetHeight();
  return h ? y / float(h) : 0.0f;
}
GxDeviceTexture* GxTextureMovie::GetBackTexture() {
  GxMutexScopedLock l(m_MovieLock);
  return m_Buffers[m_Current ^ 1].get();
}
bool GxTextureMovie::HasFrame() {
  GxMutexScopedLock l(m_MovieLock);
  return m_HasFrame[m_Current] != 0;
}
int GxTextureMovie::GetCurrentIndex() {
  GxMutexScopedLock l(m_MovieLock);
  return m_Current;
}
GxColor GxTextureMovie::GetClearColor() {
  GxMutexScopedLock l(m_MovieLock);
  return m_ClearColor;
}

bool GxTextureMovie::Create(GxStringView name, uint32_t width, uint32_t height, uint32_t format, GxColor clearColor,
                            bool dynamic) {
  GxMutexScopedLock l(m_Mutex);
  // Any earlier resource goes before m_MovieLock is taken, keeping the m_Mutex-then-m_MovieLock
  // order.
  if (m_ObjType != OBJTYPE_NONE) ReleaseAll();
  GxMutexScopedLock ml(m_MovieLock);
  m_ImageWidth = width;
  m_ImageHeight = height;
  m_Width = GxTextureSizeFor(width);
  m_Height = GxTextureSizeFor(height);
  // Square textures take the larger side, so 512x256 becomes 512x512.
  if (GxGraphics::Param().SquareTexture || GxGraphics::IsSquareTextureOnly()) m_Width = m_Height = std::max(m_Width, m_Height);
  m_ClearColor = clearColor;
  m_MipLevels = 1;
  // GL offers no lockable default-pool textures: a dynamic request also
  // gets the managed pool, with its system copy for the decoder to write
  m_Usage = 0;
  m_Pool = GXPOOL_MANAGED;
  (void)dynamic;
  SetName(name);
  // Without a device, the sizes and name stay set but no buffer exists and m_Failed is raised.
  if (!GxGraphics::HasDevice()) {
    m_Failed = 1;
    return false;
  }
  m_Format = format ? format : GxGraphics::GetTextureFormat();
  for (int i = 0; i < 2; ++i) {
    const uint32_t hr = GxCreateDeviceTexture(m_Buffers[i], m_Width, m_Height, m_Format, m_Pool, 1, nullptr);
    if (hr != GX_OK) {
      LogError(u"Error/GxTextureMovie::Create Failed(Type:Texture Name:\"%s\" Size:%d,%d CachePos:%d %s)\n", m_Name,
               m_Width, m_Height, i, GxResultText(hr));
      // If either creation fails, both buffers are dropped, so the object never holds just one.
      m_Buffers[0].reset();
      m_Buffers[1].reset();
      m_Failed = 1;
      return false;
    }
    // Each new buffer starts as the clear colour and is marked for upload. m_HasFrame stays 0
    // until a Flip.
    ClearLocked(i, clearColor);
  }
  // The sizes, format and pool are read back from the created texture, since they can differ from
  // what was asked.
  m_Width = m_Buffers[0]->m_Width;
  m_Height = m_Buffers[0]->m_Height;
  m_Format = m_Buffers[0]->m_Format;
  m_Pool = m_Buffers[0]->m_Pool;
  m_Current = m_DrawBuffer = 0;
  m_ObjType = OBJTYPE_TEXTURE;
  Activate();
  return true;
}

// Locks the whole buffer, so the entire texture becomes dirty. Formats that are neither 32-bit nor
// 2 bytes per texel are left unfilled but still queued for upload.
bool GxTextureMovie::ClearLocked(int buffer, GxColor color) {
  uint8_t* bits = nullptr;
  uint32_t pitch = 0, w = 0, h = 0, format = 0;
  if (!LockRect(buffer, nullptr, &bits, &pitch, &w, &h, &format, false)) return false;
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = bits + size_t(y) * pitch;
    if (Is32(format)) {
      // The colour's 32-bit value is stored unchanged, in the same A-R-G-B layout that Pack16
      // reads.
      std::fill_n(reinterpret_cast<uint32_t*>(row), w, color);
    } else if (GxBytesPerTexel(format) == 2) {
      std::fill_n(reinterpret_cast<uint16_t*>(row), w, Pack16(format, color));
    }
  }
  m_HasFrame[buffer] = 0;
  return UnlockRect(buffer);
}

bool GxTextureMovie::Clear(int buffer, GxColor color) {
  GxMutexScopedLock ml(m_MovieLock);
  if (buffer < 0 || buffer > 1) return false;
  return ClearLocked(buffer, color);
}

bool GxTextureMovie::LockRect(int buffer, const GxGfxRect* rect, uint8_t** bits, uint32_t* pitch, uint32_t* width,
                              uint32_t* height, uint32_t* format, bool readOnly) {
  GxMutexScopedLock ml(m_MovieLock);
  // One lock covers both buffers: locking the other index also fails until UnlockRect.
  if (m_Locked) {
    LogWarning(u"Error/Texture LockRect Failed(Name:\"%s\" Size:%d,%d Texture Already Locked)\n", m_Name, m_Width,
               m_Height);
    return false;
  }
  GxDeviceTexture* t = buffer == 0 || buffer == 1 ? m_Buffers[buffer].get() : nullptr;
  // Only the shadow copy is lockable, so a buffer without one is refused.
  if (!t || t->m_Shadow.empty()) {
    LogWarning(u"Error/Texture LockRect Failed(Name:\"%s\" Size:%d,%d %s)\n", m_Name, m_Width, m_Height,
               GxResultText(GXERR_INVALIDCALL));
    return false;
  }
  GxGfxRect r{0, 0, int32_t(t->m_Width), int32_t(t->m_Height)};
  if (rect) {
    // Clamped into the texture, with right and bottom kept at or beyond left and top. For example,
    // {-10,5,600,300} on 512x256 becomes {0,5,512,256}, and the width and height are never
    // negative.
    r.left = std::clamp<int32_t>(rect->left, 0, t->m_Width);
    r.top = std::clamp<int32_t>(rect->top, 0, t->m_Height);
    r.right = std::clamp<int32_t>(rect->right, r.left, t->m_Width);
    r.bottom = std::clamp<int32_t>(rect->bottom, r.top, t->m_Height);
  }
  const uint32_t bpp = GxBytesPerTexel(t->m_Format);
  // Rows step by the full texture pitch. With left 16, top 2, pitch 2048 and 4 bytes per texel,
  // bits starts 2*2048+64 = 4160 bytes in.
  if (bits) *bits = t->m_Shadow.data() + size_t(r.top) * t->Pitch() + size_t(r.left) * bpp;
  if (pitch) *pitch = t->Pitch();
  if (width) *width = uint32_t(r.Width());
  if (height) *height = uint32_t(r.Height());
  if (format) *format = t->m_Format;
  m_Locked = 1;
  m_LockBuffer = buffer;
  m_LockReadOnly = readOnly;
  m_LockRect = r;
  return true;
}

bool GxTextureMovie::UnlockRect(int buffer) {
  GxMutexScopedLock ml(m_MovieLock);
  // Unlocking the wrong index returns false and leaves the lock in place.
  if (!m_Locked || buffer != m_LockBuffer) return false;
  m_Locked = 0;
  m_LockBuffer = -1;
  // the GL copy follows when the buffer is next drawn (the main thread)
  if (!m_LockReadOnly) {
    GxGfxRect& d = m_Dirty[buffer];
    // With no upload pending, the rectangle is replaced; otherwise it grows to the bounding box.
    // {0,0,100,100} then {50,50,200,120} gives {0,0,200,120}.
    if (!m_Upload[buffer]) {
      d = m_LockRect;
    } else {
      d.left = std::min(d.left, m_LockRect.left);
      d.top = std::min(d.top, m_LockRect.top);
      d.right = std::max(d.right, m_LockRect.right);
      d.bottom = std::max(d.bottom, m_LockRect.bottom);
    }
    m_Upload[buffer] = true;
  }
  return true;
}

int GxTextureMovie::Flip() {
  GxMutexScopedLock ml(m_MovieLock);
  const int old = m_Current;
  // Flip marks the new current buffer as holding a picture whether or not anything was written to
  // it.
  m_Shown[old] = 1;
  m_Current = old ^ 1;
  m_HasFrame[m_Current] = 1;
  return old;
}

void GxTextureMovie::PrepareDraw() {
  // Off the device thread nothing happens, not even the m_DrawBuffer update.
  if (!GxGraphics::IsDeviceThread()) return;
  GxMutexScopedLock ml(m_MovieLock);
  GxDeviceTexture* t = m_Buffers[m_Current].get();
  // Set before the upload check, so drawing follows the latest flip even when nothing changed.
  m_DrawBuffer = m_Current;
  if (!t || !m_Upload[m_Current]) return;
  // Cleared before the upload, so a later lock starts a fresh dirty rectangle.
  m_Upload[m_Current] = false;
  t->GL();  // makes the device object first if it is still pending
  GxUploadDeviceTexture(*t, &m_Dirty[m_Current]);
}

uint32_t GxTextureMovie::GetGLTexture() {
  GxMutexScopedLock ml(m_MovieLock);
  // Uses m_DrawBuffer rather than m_Current, so a Flip made after PrepareDraw cannot switch
  // drawing to a buffer that is not yet uploaded.
  GxDeviceTexture* t = m_Buffers[m_DrawBuffer].get();
  return t ? t->GL() : 0;
}

void GxTextureMovie::OnLostDevice() {
  // managed pool only on this device: the buffers survive a reset
}

void GxTextureMovie::OnResetDevice() {}

uint64_t GxTextureMovie::GetUsedMemory() {
  GxMutexScopedLock ml(m_MovieLock);
  // Two buffers count: 4 bytes * 512 * 256 * 2 = 1048576 bytes.
  if (m_Pool == GXPOOL_SYSTEMMEM || m_Pool == GXPOOL_SCRATCH || !m_Buffers[0]) return 0;
  return uint64_t(GxBytesPerTexel(m_Format)) * m_Width * m_Height * 2;
}
