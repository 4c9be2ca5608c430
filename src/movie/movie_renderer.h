// GxMovieRenderer: the video sink. Each decoded picture (B, G, R rows) is
// converted into the texture's format and written into the back buffer of
// the movie texture under the texture's own lock, which then flips. Runs on
// the movie's worker thread. See docs/movie.md.
#pragma once

#include <cstdint>

#include "platform/movie_decoder.h"

class GxTextureMovie;

class GxMovieRenderer {
 public:
  GxMovieRenderer(GxTextureMovie* texture, bool dynamic) : m_pTexture(texture), m_Dynamic(dynamic) {}

  // The picture size of the stream; the stride is that of padded B, G, R rows.
  void SetMediaType(int width, int height);
  int GetVideoWidth() const { return m_VideoWidth; }
  int GetVideoHeight() const { return m_VideoHeight; }
  int GetVideoStride() const { return m_VideoStride; }
  GxTextureMovie* GetTexture() const { return m_pTexture; }
  // Dynamic textures are discarded at each lock on devices that have them;
  // the GL device keeps a system copy either way.
  bool IsDynamic() const { return m_Dynamic; }

  // Copies one picture into the back buffer and flips. False (nothing
  // changed) when the texture has no back buffer or cannot be locked.
  bool DoRenderSample(const GxMovieVideoFrame& frame);

  // The texel conversions (one copy of each rule; public for the tests).
  static uint32_t ToX8R8G8B8(uint8_t b, uint8_t g, uint8_t r) { return 0xFF000000u | r << 16 | g << 8 | b; }
  static uint16_t ToA1R5G5B5(uint8_t b, uint8_t g, uint8_t r) {
    return uint16_t(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
  }
  static uint16_t ToA4R4G4B4(uint8_t b, uint8_t g, uint8_t r) {
    return uint16_t(0xF000 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
  }

 private:
  GxTextureMovie* m_pTexture;  // not owned
  bool m_Dynamic;
  int m_VideoWidth = 0, m_VideoHeight = 0, m_VideoStride = 0;
};
