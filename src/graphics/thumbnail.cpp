/*
 * Captures a render target, shrinks it to one eighth in each direction by averaging 8 x 8 blocks,
 * and keeps the result as bytes in the capture buffer of GxGlobalTargets. GxEncodeThumbnailPng
 * later rebuilds packed pixels from that buffer and encodes them, so GxTakeThumbnail has to run
 * first; the encoder sizes the image from the global target width and height.
 */
#include "graphics/thumbnail.h"

#include <cstring>

#include "graphics/global_targets.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/texture.h"

void GxReduceThumbnail(const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t* out) {
  const uint32_t tw = width / 8, th = height / 8;
  // Holds one red, green and blue running sum per thumbnail column and is reused for each band of
  // eight rows. 64 samples of at most 255 sum to at most 16320, which fits easily in 32 bits.
  std::vector<uint32_t> sums(static_cast<size_t>(tw) * 3);
  for (uint32_t ty = 0; ty < th; ++ty) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (uint32_t y = ty * 8; y < ty * 8 + 8; ++y) {
      const uint32_t* row = pixels + static_cast<size_t>(y) * width;
      for (uint32_t tx = 0; tx < tw; ++tx) {
        uint32_t* s = &sums[static_cast<size_t>(tx) * 3];
        for (uint32_t x = tx * 8; x < tx * 8 + 8; ++x) {
          const uint32_t p = row[x];
          s[0] += (p >> 16) & 0xFF;
          s[1] += (p >> 8) & 0xFF;
          s[2] += p & 0xFF;
        }
      }
    }
    for (uint32_t tx = 0; tx < tw; ++tx) {
      const uint32_t* s = &sums[static_cast<size_t>(tx) * 3];
      // Dividing by 64 truncates the mean, so a red sum of 16319 gives 254. Alpha is always forced
      // to 0xFF.
      out[static_cast<size_t>(ty) * tw + tx] = 0xFF000000u | (s[0] / 64) << 16 | (s[1] / 64) << 8 | (s[2] / 64);
    }
  }
}

bool GxTakeThumbnail(GxSurfaceBase* target) {
  if (!target) target = GxGlobalTargets::GetRenderTexture();
  if (!target) return false;
  std::vector<uint32_t> pixels;
  uint32_t w = 0, h = 0;
  // Targets under 8 pixels on a side are refused because they would reduce to no pixels at all.
  if (!GxGraphics::ReadPixels(target, pixels, w, h) || w < 8 || h < 8) return false;
  std::vector<uint8_t>& buffer = GxGlobalTargets::GetCaptureBuffer();
  const size_t count = static_cast<size_t>(w / 8) * (h / 8);
  std::vector<uint32_t> small(count);
  GxReduceThumbnail(pixels.data(), w, h, small.data());
  // the buffer keeps the size made at start-up; a target of another size
  // is reduced all the same, into a buffer of its own size
  buffer.resize(count * 4);
  // Each pixel is stored low byte first: blue, green, red, alpha. A 1024 x 768 target gives 12288
  // pixels and 49152 bytes.
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = small[i];
    buffer[i * 4 + 0] = static_cast<uint8_t>(p);
    buffer[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
    buffer[i * 4 + 2] = static_cast<uint8_t>(p >> 16);
    buffer[i * 4 + 3] = static_cast<uint8_t>(p >> 24);
  }
  return true;
}

bool GxEncodeThumbnailPng(std::vector<uint8_t>& png) {
  const std::vector<uint8_t>& buffer = GxGlobalTargets::GetCaptureBuffer();
  const uint32_t w = GxGlobalTargets::GetWidth() / 8, h = GxGlobalTargets::GetHeight() / 8;
  // A buffer shorter than w x h x 4 bytes, such as one that has never been filled, is refused.
  if (w == 0 || h == 0 || buffer.size() < static_cast<size_t>(w) * h * 4) return false;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint32_t>(buffer[i * 4]) | static_cast<uint32_t>(buffer[i * 4 + 1]) << 8 |
                static_cast<uint32_t>(buffer[i * 4 + 2]) << 16 | static_cast<uint32_t>(buffer[i * 4 + 3]) << 24;
  return PngEncodeMemory(w, h, pixels.data(), png);
}
