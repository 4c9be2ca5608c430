// A textured fan of five screen-space vertices: the four corners of a quad
// (top-left, bottom-left, bottom-right, top-right) and its centre, each with
// its own position, texture coordinates and diffuse colour, one specular
// colour for all. Motion layers draw their quads through it (docs/motion.md);
// moving the centre on its own bends the picture, which a two-triangle quad
// cannot show.
#pragma once

#include "graphics/gfx_defs.h"

class GxTextureBase;

// Index 0-3: the corners, 4: the centre. Positions are device pixels with
// pixel centres on integers, as for GxDraw2D::DrawQuad (a corner at 0 is the
// left edge of pixel 0), so a fan drawn 1:1 at whole-pixel positions samples
// texel centres. The blend mode goes to stage 0 first (0 keeps the current
// one); culling is left as it is (2D drawing turns it off).
void GxDrawFan5(GxTextureBase* texture, const GxGfxVec2 positions[5], const GxGfxVec2 uv[5],
                const GxColor diffuse[5], GxColor specular, int blendMode);
