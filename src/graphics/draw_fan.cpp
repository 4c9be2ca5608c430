#include "graphics/draw_fan.h"

#include "graphics/draw_internal.h"
#include "graphics/graphics.h"

void GxDrawFan5(GxTextureBase* texture, const GxGfxVec2 p[5], const GxGfxVec2 uv[5], const GxColor d[5],
                GxColor specular, int blendMode) {
  auto V = [&](int i) {
    return GxVertex2D{p[i].x - 0.5f, p[i].y - 0.5f, 0.0f, 1.0f, d[i], specular, uv[i].x, uv[i].y};
  };
  GxGraphics::SetBlendMode(0, blendMode);
  // The batch draws fans of four vertices (triangles 0-1-2, 0-2-3); two of
  // them around the centre make the four triangles of the five-vertex fan.
  const GxVertex2D v[8] = {V(4), V(0), V(1), V(2), V(4), V(2), V(3), V(0)};
  GxQueueFans(texture, v, 2);
}
