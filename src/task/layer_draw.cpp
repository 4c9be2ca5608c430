// Drawing a layer: its contents with their colours and transition alphas,
// the masked wipe, sub-layers and the name on the error picture.
#include <algorithm>
#include <cmath>

#include "graphics/draw2d.h"
#include "graphics/font.h"
#include "graphics/font_table.h"
#include "graphics/graphics.h"
#include "graphics/texture.h"
#include "task/task_layer.h"
#include "task/task_manage.h"

namespace {

constexpr float kDegToRad = 0.017453292f;

GxColor Argb(float a, float r, float g, float b) {
  // Each channel is clamped to 0..1 and rounded, so 0.5 gives 128.
  auto byte = [](float v) { return static_cast<GxColor>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

GxGfxVec3 Radians(const GxVector3& deg) { return GxGfxVec3{deg.x * kDegToRad, deg.y * kDegToRad, deg.z * kDegToRad}; }

// Gives the centre as a fraction of a w x h picture whose top-left corner is at (ox, oy): centre
// (100,50) on a 200 x 100 picture at the origin gives (0.5,0.5), and a zero size gives 0 instead
// of dividing.
GxGfxVec2 Pivot(const GxVector3& center, float ox, float oy, float w, float h) {
  return GxGfxVec2{w > 0 ? (center.x - ox) / w : 0.0f, h > 0 ? (center.y - oy) / h : 0.0f};
}

// A texture of w x h picture pixels placed like the layer, its top-left
// corner at (ox, oy) in the layer.
void DrawPlaced(GxTextureBase* tex, float w, float h, float ox, float oy, const GxLayerDrawParam& p, GxColor diffuse) {
  const GxGfxFRect src{0, 0, w, h};
  // The sprite is positioned at world position plus centre with its pivot at the centre, so
  // scaling and rotation turn about the layer's centre.
  GxDraw2D::DrawSprite(tex, p.m_WorldPos.x + p.m_Center.x, p.m_WorldPos.y + p.m_Center.y, src,
                       GxGfxVec2{p.m_Scale.x, p.m_Scale.y}, Radians(p.m_Rot), Pivot(p.m_Center, ox, oy, w, h),
                       GxGfxVec2{p.m_UVOffset.x, p.m_UVOffset.y}, diffuse, p.m_Specular, p.m_BlendMode);
}

}  // namespace

GxLayerDrawParam GxTaskLayer::Placement(float alpha, const GxLayerContent& c) const {
  GxLayerDrawParam p;
  p.m_WorldPos = GetWorldPosition();
  p.m_Scale = m_Visual.m_Scale;
  p.m_Rot = m_Visual.m_Rot;
  p.m_Center = m_Visual.m_CenterPos;
  p.m_UVOffset = m_Visual.m_UVOffset;
  const GxFColor& c0 = m_Visual.m_Color0;
  // Alpha is colour 0's alpha times the transition alpha, the layer alpha and the content alpha: 1
  // × 0.5 × 255/255 × 128/255 gives about 0.251, stored as 64.
  const float a = c0.a * alpha * (static_cast<float>(m_Visual.m_Alpha) / 255.0f) * (static_cast<float>(c.m_Alpha) / 255.0f);
  p.m_Diffuse = Argb(a, c0.r, c0.g, c0.b);
  const GxFColor& c1 = m_Visual.m_Color1;
  p.m_Specular = Argb(0, c1.r, c1.g, c1.b);
  p.m_BlendMode = m_Visual.m_BlendMode;
  // Without a manager the screen size stays at the 1024 x 768 defaults.
  if (GetManager()) {
    p.m_ScreenWidth = GetManager()->Settings().m_ScreenWidth;
    p.m_ScreenHeight = GetManager()->Settings().m_ScreenHeight;
  }
  return p;
}

void GxTaskLayer::DrawContent(GxLayerContent& c, float transitAlpha, bool maskOld) {
  if (c.IsEmpty()) return;
  const GxLayerDrawParam p = Placement(transitAlpha, c);
  // Fully transparent content is skipped, and its sub-layers with it.
  if ((p.m_Diffuse >> 24) == 0) return;
  if (maskOld && m_pMask) {
    // The mask rectangle covers the scaled picture from the world position; rotation and centre
    // are not applied to it.
    const float w = static_cast<float>(c.m_Width) * p.m_Scale.x, h = static_cast<float>(c.m_Height) * p.m_Scale.y;
    const GxGfxFRect rect{p.m_WorldPos.x, p.m_WorldPos.y, p.m_WorldPos.x + w, p.m_WorldPos.y + h};
    GxGraphics::SetTransitionMask(m_pMask, rect, m_LocalTransit.GetProgress(), false);
  }
  switch (c.m_ContentType) {
    case LAYERCONTENT_PICTURE:
      if (c.m_pFlexTexture) {
        const float w = static_cast<float>(c.m_pFlexTexture->GetWidth());
        const float h = static_cast<float>(c.m_pFlexTexture->GetHeight());
        // The pivot is measured against the flexible texture's own size, not the stored width and
        // height.
        GxDraw2D::DrawFlexSprite(c.m_pFlexTexture, p.m_WorldPos.x + p.m_Center.x, p.m_WorldPos.y + p.m_Center.y,
                                 GxGfxVec2{p.m_Scale.x, p.m_Scale.y}, Radians(p.m_Rot), Pivot(p.m_Center, 0, 0, w, h),
                                 p.m_Diffuse, p.m_Specular, p.m_BlendMode);
      }
      break;
    case LAYERCONTENT_COLOR: {
      const GxFColor& s = c.m_SolidColor;
      const GxColor d = p.m_Diffuse;
      // The solid colour is multiplied channel by channel with the diffuse colour, so diffuse
      // alpha 128 with solid alpha 0.5 gives about 0.251, byte 64.
      const float a = static_cast<float>(d >> 24) / 255.0f * s.a;
      const GxColor fill = Argb(a, static_cast<float>((d >> 16) & 0xFF) / 255.0f * s.r,
                                static_cast<float>((d >> 8) & 0xFF) / 255.0f * s.g,
                                static_cast<float>(d & 0xFF) / 255.0f * s.b);
      if ((fill >> 24) != 0)
        DrawPlaced(nullptr, static_cast<float>(c.m_Width), static_cast<float>(c.m_Height), 0, 0, p, fill);
      break;
    }
    case LAYERCONTENT_RENDERTARGET:
    case LAYERCONTENT_TEXTURE:
      if (GxTexture* t = c.GetDrawTexture())
        DrawPlaced(t, static_cast<float>(c.m_Width), static_cast<float>(c.m_Height), 0, 0, p, p.m_Diffuse);
      break;
    default:
      // Motions, image sets, movies and any other registered type draw through their kind.
      if (c.m_pKind) c.m_pKind->Draw(c, p);
      break;
  }
  // sub-layers go over the content, placed with the layer
  const float a = static_cast<float>(p.m_Diffuse >> 24) / 255.0f;
  for (const auto& sub : c.m_pSubLayerList) {
    if (!sub->m_Visible || !sub->GetTexture()) continue;
    // A sub-layer keeps the content's diffuse colour with its alpha scaled: content alpha 0.5 and
    // sub-layer alpha 128 give 64.
    const GxColor d = (Argb(a * static_cast<float>(sub->m_Alpha) / 255.0f, 0, 0, 0) & 0xFF000000u) | (p.m_Diffuse & 0xFFFFFFu);
    if ((d >> 24) == 0) continue;
    DrawPlaced(sub->GetTexture(), static_cast<float>(sub->m_Width), static_cast<float>(sub->m_Height),
               sub->m_OffsetPos.x, sub->m_OffsetPos.y, p, d);
  }
  // The mask is cleared under the same condition that set it, so later draws are unmasked.
  if (maskOld && m_pMask) GxGraphics::ClearTransitionMask();
}

int GxTaskLayer::Render(int, int) {
  if (!m_Visual.m_Visible) return 0;
  GxDraw2D::ResetStatesFor2D();
  // The two content slots alternate: m_IndexPos is the current slot, and XOR with 1 gives the
  // previous one.
  GxLayerContent& cur = m_Content[m_IndexPos];
  GxLayerContent& old = m_Content[m_IndexPos ^ 1];
  if (!m_LocalTransit.m_Transit) {
    DrawContent(cur, 1.0f, false);
  } else if (m_pMask) {
    // a wipe: the new content in full, the old one over it, masked away
    DrawContent(cur, 1.0f, false);
    DrawContent(old, 1.0f, true);
  } else {
    float aOld = 0, aNew = 0;
    // For a cross-fade, the old content is drawn first and the new content on top, each with its
    // alpha for the current progress.
    TransitAlphas(m_LocalTransitMode, m_LocalTransit.GetProgress(), aOld, aNew);
    DrawContent(old, aOld, false);
    DrawContent(cur, aNew, false);
  }
  if (m_ErrorPicture && !cur.m_ContentFileName.empty()) {
    // the missing picture's name, so that it shows while testing
    const GxVector3 w = GetWorldPosition();
    const float x = w.x + 32, y = w.y + 64;
    if (GxFontData* font = GxFontTable::GetFontData(0)) {
      // A black copy one pixel down and to the right, with white drawn over it, keeps the name
      // readable on any background; font 0 is tried first, then glyph map 1.
      GxDraw2D::DrawFontText(cur.m_ContentFileName, font, x + 1, y + 1, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{},
                             0xFF000000u, 0, 2);
      GxDraw2D::DrawFontText(cur.m_ContentFileName, font, x, y, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{}, 0xFFFFFFFFu,
                             0, 2);
    } else if (GxGDIFontMap* map = GxFontTable::GetFontMap(1)) {
      GxDraw2D::DrawGlyphText(map, cur.m_ContentFileName, x + 1, y + 1, GxGfxVec2{1, 1}, 0xFF000000u, 0, 2);
      GxDraw2D::DrawGlyphText(map, cur.m_ContentFileName, x, y, GxGfxVec2{1, 1}, 0xFFFFFFFFu, 0, 2);
    }
  }
  return 0;
}
