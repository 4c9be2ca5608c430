// 2D drawing in screen space: textured quads, sprites that scale and turn
// about a pivot, flex sprites, colour rectangles and text. Every primitive
// applies its blend mode to stage 0 first; the device batches consecutive
// primitives that share texture and states.
#pragma once

#include <cstdint>

#include "base/gxstring.h"
#include "graphics/gfx_defs.h"

class GxTextureBase;
class GxTextureFlex;
class GxFontData;
class GxGDIFontMap;

enum GxTextAlign : int { TEXTALIGN_LEFT = 0, TEXTALIGN_CENTER = 1, TEXTALIGN_CENTER_VCENTER = 2 };

class GxDraw2D {
 public:
  static void ResetStatesFor2D();
  // corners: top-left, bottom-left, bottom-right, top-right; uv: u0, v0, u1, v1.
  static void DrawQuad(GxTextureBase* texture, const GxGfxVec2 corners[4], const GxGfxFRect& uv,
                       const GxColor diffuse[4], const GxColor specular[4], int blendMode);
  static void DrawSprite(GxTextureBase* texture, float x, float y, const GxGfxFRect& source, const GxGfxVec2& scale,
                         const GxGfxVec3& rotation, const GxGfxVec2& pivot, const GxGfxVec2& uvOffset,
                         GxColor diffuse, GxColor specular, int blendMode);
  static void DrawFlexSprite(GxTextureFlex* texture, float x, float y, const GxGfxVec2& scale,
                             const GxGfxVec3& rotation, const GxGfxVec2& pivot, GxColor diffuse, GxColor specular,
                             int blendMode);
  // colours: top-left, bottom-left, bottom-right, top-right, centre.
  static void DrawColorRect(const GxGfxFRect& rect, const GxColor diffuse[5], const GxColor specular[5],
                            int blendMode);
  static void DrawFontText(GxStringView text, GxFontData* font, float x, float y, const GxGfxVec2& scale,
                           const GxGfxVec3& rotation, const GxGfxVec2& pivot, GxColor diffuse, GxColor specular,
                           int blendMode);
  static void DrawGlyphText(GxGDIFontMap* map, GxStringView text, float x, float y, const GxGfxVec2& scale,
                            GxColor diffuse, GxColor specular, int blendMode, char16_t lineFeed = u'\n');
  static GxGfxRect DrawGlyphTextInRect(GxGDIFontMap* map, GxStringView text, const GxGfxRect& rect,
                                       GxColor diffuse, GxColor specular, int blendMode, char16_t lineFeed,
                                       GxTextAlign align);

  // Helpers shared with tests: the sprite transform of one corner.
  static GxGfxVec2 TransformCorner(float cx, float cy, float x, float y, const GxGfxVec2& pivotPx,
                                   const GxGfxVec2& scale, const GxGfxVec3& rotation);
  // The culling rule against the current viewport.
  static bool IsCulled(const GxGfxVec2 v[4]);
};
