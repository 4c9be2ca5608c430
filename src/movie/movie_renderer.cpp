#include "movie/movie_renderer.h"

#include <algorithm>
#include <cstring>

#include "graphics/gfx_defs.h"
#include "movie/movie_texture.h"

void GxMovieRenderer::SetMediaType(int width, int height) {
  m_VideoWidth = std::max(width, 0);
  m_VideoHeight = std::abs(height);
  m_VideoStride = (m_VideoWidth * 3 + 3) & ~3;
}

bool GxMovieRenderer::DoRenderSample(const GxMovieVideoFrame& frame) {
  if (!m_pTexture) return false;
  GxMutexScopedLock lock(m_pTexture->GetMovieLock());
  if (!m_pTexture->GetBackTexture()) return false;
  const int back = m_pTexture->GetCurrentIndex() ^ 1;
  // a picture larger than the texture is cut at its right and bottom edges
  const uint32_t w = uint32_t(std::min<int>(frame.width, int(m_pTexture->GetWidth())));
  const uint32_t h = uint32_t(std::min<int>(frame.height, int(m_pTexture->GetHeight())));
  const GxGfxRect area{0, 0, int32_t(w), int32_t(h)};
  uint8_t* bits = nullptr;
  uint32_t pitch = 0, lw = 0, lh = 0, format = 0;
  if (!m_pTexture->LockRect(back, &area, &bits, &pitch, &lw, &lh, &format, false)) return false;
  // the rows arrive top to bottom: row i of the texture is row i of the picture
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = frame.bgr.data() + size_t(y) * frame.stride;
    uint8_t* dst = bits + size_t(y) * pitch;
    switch (format) {
      case GXFMT_A8R8G8B8:
      case GXFMT_X8R8G8B8: {
        auto* d = reinterpret_cast<uint32_t*>(dst);
        uint32_t x = 0;
        // four pixels from three little-endian words (the same result as
        // ToX8R8G8B8 on each, several times faster)
        for (; x + 4 <= w; x += 4) {
          uint32_t w0, w1, w2;
          std::memcpy(&w0, src + x * 3, 4);
          std::memcpy(&w1, src + x * 3 + 4, 4);
          std::memcpy(&w2, src + x * 3 + 8, 4);
          d[x] = w0 | 0xFF000000u;
          d[x + 1] = (w0 >> 24) | (w1 << 8) | 0xFF000000u;
          d[x + 2] = (w1 >> 16) | (w2 << 16) | 0xFF000000u;
          d[x + 3] = (w2 >> 8) | 0xFF000000u;
        }
        for (; x < w; ++x) d[x] = ToX8R8G8B8(src[x * 3], src[x * 3 + 1], src[x * 3 + 2]);
        break;
      }
      case GXFMT_A1R5G5B5: {
        auto* d = reinterpret_cast<uint16_t*>(dst);
        for (uint32_t x = 0; x < w; ++x) d[x] = ToA1R5G5B5(src[x * 3], src[x * 3 + 1], src[x * 3 + 2]);
        break;
      }
      case GXFMT_A4R4G4B4:
      case GXFMT_X4R4G4B4: {
        auto* d = reinterpret_cast<uint16_t*>(dst);
        for (uint32_t x = 0; x < w; ++x) d[x] = ToA4R4G4B4(src[x * 3], src[x * 3 + 1], src[x * 3 + 2]);
        break;
      }
      default:  // other formats are not written
        break;
    }
  }
  if (!m_pTexture->UnlockRect(back)) return false;
  m_pTexture->Flip();
  return true;
}
