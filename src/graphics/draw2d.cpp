/*
 * Builds screen-space vertices for each 2D primitive and passes them to GxQueueFans as four-vertex
 * fans. Sprites and font text take each corner in local pixels through TransformCorner: pivot
 * offset, scale, rotation about Z then X then Y, then a move to x, y less half a pixel. IsCulled
 * then checks the quad against the viewport, the blend mode is set on stage 0, and the quad is
 * queued. Glyph text draws one sprite per glyph through DrawSprite. DrawGlyphTextInRect wraps and
 * aligns lines and passes each line to DrawGlyphText. Flex sprites transform one shared grid of
 * corners, so neighbouring tiles meet exactly.
 */
#include "graphics/draw2d.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/draw_internal.h"
#include "graphics/font.h"
#include "graphics/graphics.h"
#include "graphics/texture.h"

namespace {

// z is fixed at 0 and rhw at 1; only position, colours and texture coordinates vary.
GxVertex2D V(float x, float y, GxColor d, GxColor s, float u, float v) { return GxVertex2D{x, y, 0.0f, 1.0f, d, s, u, v}; }

}  // namespace

// r is in radians, as std::cos and std::sin take it. Example: corner (10,0), pivot (5,0), scale
// (2,1), no rotation, at x=100, y=50 gives ((10-5)*2+100-0.5, 0+50-0.5) = (109.5, 49.5).
GxGfxVec2 GxDraw2D::TransformCorner(float cx, float cy, float x, float y, const GxGfxVec2& p, const GxGfxVec2& s,
                                    const GxGfxVec3& r) {
  float vx = (cx - p.x) * s.x, vy = (cy - p.y) * s.y, vz = 0.0f;
  if (r.z != 0.0f) {  // rows (c, s, 0), (-s, c, 0), (0, 0, 1)
    const float c = std::cos(r.z), sn = std::sin(r.z);
    const float nx = vx * c - vy * sn, ny = vx * sn + vy * c;
    vx = nx;
    vy = ny;
  }
  // The z made by the X turn feeds the Y turn, but the final z is dropped, so there is no
  // perspective: a turn about X by angle a only scales heights by cos a.
  if (r.x != 0.0f) {  // rows (1, 0, 0), (0, c, s), (0, -s, c)
    const float c = std::cos(r.x), sn = std::sin(r.x);
    const float ny = vy * c - vz * sn, nz = vy * sn + vz * c;
    vy = ny;
    vz = nz;
  }
  if (r.y != 0.0f) {  // rows (c, 0, -s), (0, 1, 0), (s, 0, c)
    const float c = std::cos(r.y), sn = std::sin(r.y);
    const float nx = vx * c + vz * sn, nz = -vx * sn + vz * c;
    vx = nx;
    vz = nz;
  }
  // The half-pixel shift puts corners on the same pixel-centre grid that DrawQuad uses.
  return GxGfxVec2{vx + x - 0.5f, vy + y - 0.5f};
}

// A quad is culled only when all four corners lie beyond the same viewport edge. A quad larger
// than the viewport, with corners beyond opposite edges, is still drawn.
bool GxDraw2D::IsCulled(const GxGfxVec2 v[4]) {
  const GxGfxRect vp = GxGraphics::GetViewport();
  const float l = static_cast<float>(vp.left), t = static_cast<float>(vp.top);
  const float r = static_cast<float>(vp.right), b = static_cast<float>(vp.bottom);
  bool allL = true, allR = true, allT = true, allB = true;
  for (int i = 0; i < 4; ++i) {
    allL = allL && v[i].x < l;
    allR = allR && v[i].x > r;
    allT = allT && v[i].y < t;
    allB = allB && v[i].y > b;
  }
  return allL || allR || allT || allB;
}

void GxDraw2D::ResetStatesFor2D() {
  GxGraphics::SetZEnable(false);
  GxGraphics::SetZWriteEnable(false);
  GxGraphics::SetAlphaTest(false);
  GxGraphics::SetMultiSampleAntialias(true);
  GxGraphics::SetSpecularEnable(true);
  GxGraphics::SetCullMode(GXCULL_NONE);
  GxGraphics::SetFillMode(GXFILL_SOLID);
  GxGraphics::SetLighting(false);
  // Textures are unbound on all eight stages.
  for (int s = 0; s < 8; ++s) GxGraphics::SetTexture(s, nullptr);
}

void GxDraw2D::DrawQuad(GxTextureBase* tex, const GxGfxVec2 c[4], const GxGfxFRect& uv, const GxColor d[4],
                        const GxColor s[4], int blend) {
  GxGfxVec2 p[4];
  // These corners do not pass through TransformCorner, so the half-pixel shift is applied here
  // instead.
  for (int i = 0; i < 4; ++i) p[i] = {c[i].x - 0.5f, c[i].y - 0.5f};
  if (IsCulled(p)) return;
  GxGraphics::SetBlendMode(0, blend);
  // Corner order top-left, bottom-left, bottom-right, top-right maps to uv (left,top),
  // (left,bottom), (right,bottom), (right,top).
  const GxVertex2D v[4] = {V(p[0].x, p[0].y, d[0], s[0], uv.left, uv.top), V(p[1].x, p[1].y, d[1], s[1], uv.left, uv.bottom),
                           V(p[2].x, p[2].y, d[2], s[2], uv.right, uv.bottom), V(p[3].x, p[3].y, d[3], s[3], uv.right, uv.top)};
  GxQueueFans(tex, v, 1);
}

void GxDraw2D::DrawSprite(GxTextureBase* tex, float x, float y, const GxGfxFRect& src, const GxGfxVec2& scale,
                          const GxGfxVec3& rot, const GxGfxVec2& pivot, const GxGfxVec2& off, GxColor diffuse,
                          GxColor specular, int blend) {
  // fabs keeps the size positive for a source rectangle given right-to-left. The texture
  // coordinates below keep that order, so the sprite is drawn mirrored.
  const float w = std::fabs(src.right - src.left), h = std::fabs(src.bottom - src.top);
  const GxGfxVec2 P{pivot.x * w, pivot.y * h};
  GxGfxVec2 p[4] = {TransformCorner(0, 0, x, y, P, scale, rot), TransformCorner(0, h, x, y, P, scale, rot),
                    TransformCorner(w, h, x, y, P, scale, rot), TransformCorner(w, 0, x, y, P, scale, rot)};
  if (IsCulled(p)) return;
  float tw = 1.0f, th = 1.0f;
  if (tex) {
    // A floor of 1 avoids dividing by zero for a zero-sized texture. With no texture, tw and th
    // stay 1 and the source rectangle is used directly as texture coordinates.
    tw = static_cast<float>(std::max<uint32_t>(1, tex->GetWidth()));
    th = static_cast<float>(std::max<uint32_t>(1, tex->GetHeight()));
  }
  // Example: source (32,0,64,32) on a 128-pixel-wide texture gives u0=0.25 and u1=0.5 before the
  // offset is added.
  const float u0 = src.left / tw + off.x, v0 = src.top / th + off.y;
  const float u1 = src.right / tw + off.x, v1 = src.bottom / th + off.y;
  GxGraphics::SetBlendMode(0, blend);
  const GxVertex2D v[4] = {V(p[0].x, p[0].y, diffuse, specular, u0, v0), V(p[1].x, p[1].y, diffuse, specular, u0, v1),
                           V(p[2].x, p[2].y, diffuse, specular, u1, v1), V(p[3].x, p[3].y, diffuse, specular, u1, v0)};
  GxQueueFans(tex, v, 1);
}

void GxDraw2D::DrawFlexSprite(GxTextureFlex* tex, float x, float y, const GxGfxVec2& scale, const GxGfxVec3& rot,
                              const GxGfxVec2& pivot, GxColor diffuse, GxColor specular, int blend) {
  // A flex texture with no tiles across draws nothing.
  if (!tex || tex->GetTilesX() == 0) return;
  const float w = static_cast<float>(tex->GetWidth()), h = static_cast<float>(tex->GetHeight());
  const GxGfxVec2 P{pivot.x * w, pivot.y * h};
  const uint32_t nx = tex->GetTilesX(), ny = tex->GetTilesY();
  const float tw = static_cast<float>(tex->GetTileWidth()), th = static_cast<float>(tex->GetTileHeight());
  // Neighbouring tiles share corners; 3 by 2 tiles need 4*3 = 12 grid points. Corner positions use
  // the tile size times the index, while w and h serve only for the pivot.
  std::vector<GxGfxVec2> grid(static_cast<size_t>(nx + 1) * (ny + 1));
  for (uint32_t j = 0; j <= ny; ++j)
    for (uint32_t i = 0; i <= nx; ++i) grid[j * (nx + 1) + i] = TransformCorner(i * tw, j * th, x, y, P, scale, rot);
  GxGraphics::SetBlendMode(0, blend);
  // Stage 0 is unbound through the wrapper; each tile is then queued by its own device texture
  // name.
  GxGraphics::SetTexture(0, nullptr);
  for (uint32_t j = 0; j < ny; ++j) {
    for (uint32_t i = 0; i < nx; ++i) {
      const GxGfxVec2 p[4] = {grid[j * (nx + 1) + i], grid[(j + 1) * (nx + 1) + i], grid[(j + 1) * (nx + 1) + i + 1],
                              grid[j * (nx + 1) + i + 1]};
      // Tiles are culled one by one, so only the visible part of a large flex texture is queued.
      if (IsCulled(p)) continue;
      GxDeviceTexture* tile = tex->GetTile(i, j);
      if (!tile) continue;
      // Texture coordinates 0 to 1 cover each tile's whole texture.
      const GxVertex2D v[4] = {V(p[0].x, p[0].y, diffuse, specular, 0, 0), V(p[1].x, p[1].y, diffuse, specular, 0, 1),
                               V(p[2].x, p[2].y, diffuse, specular, 1, 1), V(p[3].x, p[3].y, diffuse, specular, 1, 0)};
      GxQueueFansGL(tile->GL(), v, 1);
    }
  }
}

// The first fan (TL, BL, C, TR) makes triangles TL-BL-C and TL-C-TR; the second (C, BL, BR, TR)
// makes C-BL-BR and C-BR-TR. The centre colour d[4] therefore blends into all four sides.
void GxDraw2D::DrawColorRect(const GxGfxFRect& r, const GxColor d[5], const GxColor s[5], int blend) {
  const float cx = (r.left + r.right) * 0.5f, cy = (r.top + r.bottom) * 0.5f;
  GxGraphics::SetBlendMode(0, blend);
  const GxVertex2D v[8] = {
      V(r.left, r.top, d[0], s[0], 0, 0),      V(r.left, r.bottom, d[1], s[1], 0, 0),
      V(cx, cy, d[4], s[4], 0, 0),             V(r.right, r.top, d[3], s[3], 0, 0),
      V(cx, cy, d[4], s[4], 0, 0),             V(r.left, r.bottom, d[1], s[1], 0, 0),
      V(r.right, r.bottom, d[2], s[2], 0, 0),  V(r.right, r.top, d[3], s[3], 0, 0),
  };
  GxQueueFans(nullptr, v, 2);
}

void GxDraw2D::DrawFontText(GxStringView text, GxFontData* font, float x, float y, const GxGfxVec2& scale,
                            const GxGfxVec3& rot, const GxGfxVec2& pivot, GxColor diffuse, GxColor specular,
                            int blend) {
  // Nothing is drawn for empty text, no font or a font without a texture.
  if (text.empty() || !font || !font->GetTexture()) return;
  // The pivot is taken against the whole string's width, so the string turns and scales as one
  // block.
  const float w = static_cast<float>(font->GetTextWidth(text)), h = static_cast<float>(font->GetCellHeight());
  const GxGfxVec2 P{pivot.x * w, pivot.y * h};
  GxGraphics::SetBlendMode(0, blend);
  float pen = 0.0f;
  for (char16_t c : text) {
    if (c == 0) break;
    const float adv = static_cast<float>(font->GetAdvance(c));
    GxGfxFRect uv;
    // A character without a glyph still moves the pen by its advance.
    if (font->GetGlyphUV(uv, c)) {
      GxGfxVec2 p[4] = {TransformCorner(pen, 0, x, y, P, scale, rot), TransformCorner(pen, h, x, y, P, scale, rot),
                        TransformCorner(pen + adv, h, x, y, P, scale, rot), TransformCorner(pen + adv, 0, x, y, P, scale, rot)};
      if (!IsCulled(p)) {
        const GxVertex2D v[4] = {V(p[0].x, p[0].y, diffuse, specular, uv.left, uv.top),
                                 V(p[1].x, p[1].y, diffuse, specular, uv.left, uv.bottom),
                                 V(p[2].x, p[2].y, diffuse, specular, uv.right, uv.bottom),
                                 V(p[3].x, p[3].y, diffuse, specular, uv.right, uv.top)};
        GxQueueFans(font->GetTexture(), v, 1);
      }
    }
    pen += adv;
  }
}

void GxDraw2D::DrawGlyphText(GxGDIFontMap* map, GxStringView text, float x, float y, const GxGfxVec2& scale,
                             GxColor diffuse, GxColor specular, int blend, char16_t lineFeed) {
  if (!map || text.empty()) return;
  const int32_t size = map->GetSize();
  float penX = 0.0f, penY = 0.0f;
  for (char16_t c : text) {
    if (c == 0) break;
    // A line feed sends the pen back to the left and down by the map's size.
    if (c == lineFeed) {
      penX = 0.0f;
      penY += static_cast<float>(size);
      continue;
    }
    const GxGlyphRecord g = map->GetGlyph(c);
    if (g.m_pTexture) {
      GxGfxFRect src{static_cast<float>(g.x), static_cast<float>(g.y), static_cast<float>(g.x + g.width),
                     static_cast<float>(g.y + g.height)};
      // The glyph's own penX is subtracted before scaling; rotation, pivot and uv offset are all
      // zero.
      DrawSprite(g.m_pTexture, x + scale.x * (penX - static_cast<float>(g.penX)), y + scale.y * penY, src, scale,
                 GxGfxVec3{}, GxGfxVec2{}, GxGfxVec2{}, diffuse, specular, blend);
    }
    // The integer division works as follows: with size 25, a half-width character advances 25*1/2
    // = 12 and any other advances 25*2/2 = 25.
    penX += static_cast<float>(size * (GxIsHalfWidthChar(c) ? 1 : 2) / 2);
  }
}

GxGfxRect GxDraw2D::DrawGlyphTextInRect(GxGDIFontMap* map, GxStringView text, const GxGfxRect& rect, GxColor diffuse,
                                        GxColor specular, int blend, char16_t lineFeed, GxTextAlign align) {
  // With no map or no text, an empty rectangle at the top-left is returned.
  GxGfxRect used{rect.left, rect.top, rect.left, rect.top};
  if (!map || text.empty()) return used;
  const int32_t size = map->GetSize();
  struct Line {
    GxString text;
    int32_t width = 0;
  };
  std::vector<Line> lines(1);
  for (char16_t c : text) {
    if (c == 0) break;
    if (c == lineFeed) {
      lines.emplace_back();
      continue;
    }
    lines.back().text.push_back(c);
    lines.back().width += size * (GxIsHalfWidthChar(c) ? 1 : 2) / 2;
    // A line breaks once its width plus one full size reaches the rectangle width. With width 100
    // and size 20, the line breaks after reaching 80.
    if (lines.back().width + size >= rect.Width()) lines.emplace_back();
  }
  // A trailing empty line left by a wrap or a final line feed is dropped, but at least one line
  // stays.
  if (lines.size() > 1 && lines.back().text.empty()) lines.pop_back();
  const int32_t total = static_cast<int32_t>(lines.size()) * size;
  int32_t y = rect.top;
  // Only TEXTALIGN_CENTER_VCENTER centres vertically; both centre modes centre each line
  // horizontally.
  if (align == TEXTALIGN_CENTER_VCENTER) y = rect.top + (rect.Height() - total) / 2;
  // Left and right start at the extremes so that min and max narrow them to the lines actually
  // drawn.
  used = {INT32_MAX, y, INT32_MIN, y + total};
  for (const Line& l : lines) {
    int32_t x = rect.left;
    if (align != TEXTALIGN_LEFT) x = rect.left + (rect.Width() - l.width) / 2;
    DrawGlyphText(map, l.text, static_cast<float>(x), static_cast<float>(y), GxGfxVec2{1, 1}, diffuse, specular, blend,
                  lineFeed);
    used.left = std::min(used.left, x);
    used.right = std::max(used.right, x + l.width);
    y += size;
  }
  return used;
}
