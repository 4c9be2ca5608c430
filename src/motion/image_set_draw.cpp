// One pattern of an image set on screen, whole or clipped.
#include <algorithm>

#include "graphics/draw2d.h"
#include "graphics/texture.h"
#include "motion/image_set.h"

namespace {

// The page texture of a pattern, or null when it cannot be drawn.
GxTexture* PageTexture(const GxNcPattern* p) { return p && p->m_pCrammedImage ? p->m_pCrammedImage->m_pTexture : nullptr; }

// Sizes and page positions as floats: broken files may hold any numbers.
void DrawPiece(GxTexture* tex, float ox, float oy, float texLeft, float texTop, float fw, float fh, const GxMatrix& m,
               float opacity, const GxFColor& c, const GxFColor& c2, int32_t blend) {
  // Corners in pattern coordinates: top-left, bottom-left, bottom-right, top-right, each run
  // through the transform.
  const GxVector4 corner[4] = {{ox, oy, 0, 0}, {ox, oy + fh, 0, 0}, {ox + fw, oy + fh, 0, 0}, {ox + fw, oy, 0, 0}};
  GxGfxVec2 pos[4];
  for (int i = 0; i < 4; ++i) {
    const GxVector4 v = GxNcTransformPoint(corner[i], m);
    pos[i] = GxGfxVec2{v.x, v.y};
  }
  // The texture rectangle spans the same fw by fh pixels on the page as the quad does in pattern
  // coordinates, which keeps the drawing at 1:1.
  const GxGfxFRect uv{tex->ToU(texLeft), tex->ToV(texTop), tex->ToU(texLeft + fw), tex->ToV(texTop + fh)};
  // Only the first colour's alpha is scaled by opacity: with alpha 0.8 and opacity 0.5 the
  // vertices get 0.4. The second colour is packed as given.
  const GxColor d = GxNcPackColor(c.r, c.g, c.b, c.a * opacity), s = GxNcPackColor(c2);
  const GxColor diffuse[4] = {d, d, d, d}, specular[4] = {s, s, s, s};
  GxDraw2D::DrawQuad(tex, pos, uv, diffuse, specular, blend);
}

}  // namespace

void DrawPattern(int32_t index, const GxNcOriginImage* origin, const GxMatrix& m, float opacity, const GxFColor& c,
                 const GxFColor& c2, int32_t blend) {
  const GxNcPattern* p = origin ? origin->GetPattern(index) : nullptr;
  GxTexture* tex = PageTexture(p);
  // A pattern with no positive size on the page draws nothing.
  if (!tex || p->m_CrammedWidth <= 0 || p->m_CrammedHeight <= 0) return;
  DrawPiece(tex, static_cast<float>(p->m_CrammedOffsetLeft), static_cast<float>(p->m_CrammedOffsetTop),
            static_cast<float>(p->m_CrammedLeft), static_cast<float>(p->m_CrammedTop),
            static_cast<float>(p->m_CrammedWidth), static_cast<float>(p->m_CrammedHeight), m, opacity, c, c2, blend);
}

void DrawPatternClipped(int32_t index, const GxNcOriginImage* origin, const GxRect& clip, const GxMatrix& m,
                        float opacity, const GxFColor& c, const GxFColor& c2, int32_t blend) {
  const GxNcPattern* p = origin ? origin->GetPattern(index) : nullptr;
  GxTexture* tex = PageTexture(p);
  if (!tex) return;
  // 64-bit: clip values come from widget arithmetic and may be anything.
  auto cut = [](int64_t clipStart, int64_t clipEnd, int64_t offset, int64_t size, int64_t& skip) {
    // skip is how far the clip start lies inside the packed part, and the width is the smaller of
    // what is left of the part and the clip's span. With offset 10, size 50 and a clip from 20 to
    // 40, skip is 10 and the width is min(40, 20) = 20, so page pixels 10 to 29 of the part are
    // drawn.
    skip = clipStart < offset ? 0 : clipStart - offset;
    return std::min(size - skip, clipEnd - clipStart);
  };
  int64_t skipX = 0, skipY = 0;
  const int64_t w = cut(clip.left, clip.right, p->m_CrammedOffsetLeft, p->m_CrammedWidth, skipX);
  const int64_t h = cut(clip.top, clip.bottom, p->m_CrammedOffsetTop, p->m_CrammedHeight, skipY);
  // A clip whose end lies before its start gives a negative span and is caught here as well.
  if (w <= 0 || h <= 0) return;  // clipped away (or a clip turned inside out)
  // The quad keeps its place at the offset; only the page rectangle starts skipX and skipY pixels
  // further in and shrinks to w by h.
  DrawPiece(tex, static_cast<float>(p->m_CrammedOffsetLeft), static_cast<float>(p->m_CrammedOffsetTop),
            static_cast<float>(p->m_CrammedLeft + skipX), static_cast<float>(p->m_CrammedTop + skipY),
            static_cast<float>(w), static_cast<float>(h), m, opacity, c, c2, blend);
}

void DrawPatternAt(int32_t index, const GxNcOriginImage* origin, float x, float y, float opacity,
                   const GxFColor& colour, int32_t blend) {
  // The translation puts the pattern's coordinate origin at (x, y), and the second colour is all
  // zero.
  DrawPattern(index, origin, GxNcTranslation(x, y, 0.0f), opacity, colour, GxFColor{0, 0, 0, 0}, blend);
}
