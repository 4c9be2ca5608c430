/*
 * Owns the global render texture, the depth surface beside it and the capture buffer in one
 * function-local static. Create always begins with Release, so calling it again replaces
 * everything. It reports success only if both GPU objects were made, and a creation that fails
 * leaves its pointer null.
 */
#include "graphics/global_targets.h"

#include <memory>

#include "graphics/graphics.h"
#include "graphics/texture.h"

namespace {
struct Targets {
  std::unique_ptr<GxTexture> render;
  std::unique_ptr<GxSurface> depth;
  std::vector<uint8_t> capture;
  uint32_t width = 0, height = 0;
};
Targets& T() {
  static Targets t;
  return t;
}
}  // namespace

bool GxGlobalTargets::Create(uint32_t width, uint32_t height) {
  Release();
  Targets& t = T();
  t.width = width;
  t.height = height;
  // One 4-byte pixel per 8x8 block, rounded down: 800x600 gives 100 * 75 * 4 = 30000 bytes.
  t.capture.assign(static_cast<size_t>(width / 8) * (height / 8) * 4, 0);
  // The capture buffer is sized before the device check, so it exists even when Create returns
  // false.
  if (!GxGraphics::HasDevice()) return false;
  t.render = std::make_unique<GxTexture>();
  if (!t.render->CreateRenderTarget(u"$global_render_texture", width, height)) t.render.reset();
  t.depth = std::make_unique<GxSurface>();
  if (!t.depth->CreateDepthStencil(u"$global_depth_surface", width, height, GxGraphics::GetDepthStencilFormat()))
    t.depth.reset();
  return t.render && t.depth;
}

void GxGlobalTargets::Release() {
  Targets& t = T();
  if (t.render) t.render->ReleaseAll();
  if (t.depth) t.depth->ReleaseAll();
  t.render.reset();
  t.depth.reset();
  t.capture.clear();
  t.capture.shrink_to_fit();
  t.width = t.height = 0;
}

GxTexture* GxGlobalTargets::GetRenderTexture() { return T().render.get(); }
GxSurface* GxGlobalTargets::GetDepthSurface() { return T().depth.get(); }
std::vector<uint8_t>& GxGlobalTargets::GetCaptureBuffer() { return T().capture; }
uint32_t GxGlobalTargets::GetWidth() { return T().width; }
uint32_t GxGlobalTargets::GetHeight() { return T().height; }
