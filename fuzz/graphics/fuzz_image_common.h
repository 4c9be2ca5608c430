// Shared by the picture-decoder fuzz targets: what is checked and exercised
// once a picture decoded.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/log.h"
#include "graphics/gfx_defs.h"
#include "graphics/image.h"

inline void FuzzQuietLog() {
  static const bool once = [] {
    SetSuppressSlightErrors(true);
    return true;
  }();
  (void)once;
}

// A decoded picture must be whole; small ones go through the resampler, the
// blend, the texel conversions and a PNG round trip that must give the same
// pixels back.
inline void FuzzDecoded(const std::vector<uint32_t>& px, uint32_t w, uint32_t h) {
  if (w == 0 || h == 0 || px.size() != static_cast<size_t>(w) * h) std::abort();
  if (px.size() > (1u << 16)) return;
  std::vector<uint32_t> small;
  ImageResizeLinear(px, w, h, small, w / 2 + 1, h / 3 + 1);
  std::vector<uint32_t> base(small);
  ImageBlendOver(base, w / 2 + 1, h / 3 + 1, px, w, h);
  for (uint32_t format : {GXFMT_A8R8G8B8, GXFMT_X8R8G8B8, GXFMT_A4R4G4B4, GXFMT_R5G6B5, GXFMT_A1R5G5B5})
    GxTexelToArgb(GxArgbToTexel(px[0], format), format);
  std::vector<uint8_t> png;
  if (!PngEncodeMemory(w, h, px.data(), png)) std::abort();
  std::vector<uint32_t> again;
  uint32_t w2 = 0, h2 = 0;
  if (!PngDecodeMemory(png.data(), static_cast<uint32_t>(png.size()), again, w2, h2)) std::abort();
  if (w2 != w || h2 != h || again != px) std::abort();
}
