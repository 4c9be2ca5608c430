// The engine's global render targets: one render texture of the client size
// (the captured screen of a cross-fade, the drawing of motions), one depth
// surface beside it, and the capture buffer that save thumbnails are taken
// into ((width / 8) x (height / 8) x 4 bytes). Created at start-up, released
// at exit; see docs/graphics.md.
#pragma once

#include <cstdint>
#include <vector>

class GxTexture;
class GxSurface;

class GxGlobalTargets {
 public:
  // Without a device nothing is created and false is returned.
  static bool Create(uint32_t width, uint32_t height);
  static void Release();
  static GxTexture* GetRenderTexture();
  static GxSurface* GetDepthSurface();
  static std::vector<uint8_t>& GetCaptureBuffer();
  static uint32_t GetWidth();
  static uint32_t GetHeight();
};
