#include "ui/message_render.h"

#include <algorithm>

#include "graphics/draw2d.h"
#include "graphics/font.h"

GxGDIFontMap* GxTextFonts::Find(int32_t index, int32_t size) const {
  GxGDIFontMap* map = (index >= 0 && index < static_cast<int32_t>(m_Maps.size())) ? m_Maps[index] : nullptr;
  if (map && map->GetSize() == size) return map;
  if (m_pCache) {
    if (GxGDIFontMap* sized = m_pCache->Get(size)) return sized;
  }
  return map;
}

GxColor GxTextScaleAlpha(GxColor color, int32_t alpha) {
  const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
  return (((color >> 24) * a / 255) << 24) | (color & 0x00FFFFFFu);
}

namespace {

// Shadow and edge are drawn with blend mode 2 (alpha blending) whatever the
// widget's own mode, so that they darken rather than add.
constexpr int kShadowBlend = 2;

struct LetterStyle {
  int32_t rubyMargin = 0;
  bool drawRubies = true;
  bool readColor = false;  // letters without a colour sequence use the read colour
  GxColor normal = 0, read = 0;
  bool messageFlags = true;  // the colour-changed flag decides (message window)
};

void DrawRubies(const GxTextLayout& L, const GxTextFonts& fonts, const GxTextDrawParams& p, float ox, float oy) {
  GxGDIFontMap* map = fonts.Find(L.GetRubyFontIndex(), L.GetRubyFontSize());
  if (!map || L.GetRubies().empty()) return;
  const int64_t rs = L.GetRubyFontSize(), region = L.GetTextRegionWidth();
  const GxColor color = GxTextScaleAlpha(L.GetTextColor(), p.alpha);
  const GxColor shadow = GxTextScaleAlpha(L.GetShadowColor(), p.alpha);
  for (const GxMessageRuby& r : L.GetRubies()) {
    // centred over the base letters as placed, letter margins included; a
    // ruby wider than a base at the start of a line starts at the left edge
    const int64_t baseWidth = static_cast<int64_t>(r.m_RubyUnderCharWidth) +
                              static_cast<int64_t>(L.GetLetterMargin()) * std::max(r.m_BaseLetters - 1, 0);
    int64_t x = std::max<int64_t>(r.m_BaseX + (baseWidth - r.m_RubyCharWidth) / 2, 0);
    int64_t y = static_cast<int64_t>(r.m_OffsetPos.y);
    for (char16_t c : r.m_Text) {
      if (x >= region && x > 0) {  // past the right edge: on to the next line
        x = 0;
        y += L.GetTextTotalHeight();
      }
      const GxGlyphRecord g = map->GetGlyph(c);
      const float sx = ox + static_cast<float>(x) * p.scale.x, sy = oy + static_cast<float>(y) * p.scale.y;
      if (g.m_pTexture) {
        if (L.IsUseShadow()) GxGDIFontMap::DrawGlyph(g, sx + 1, sy + 1, p.scale, shadow, kShadowBlend);
        GxGDIFontMap::DrawGlyph(g, sx, sy, p.scale, color, p.blendMode);
      }
      x += GxTextAdvance(static_cast<int32_t>(rs), c);
    }
  }
}

void DrawLetters(const GxTextLayout& L, const GxTextFonts& fonts, const GxTextDrawParams& p, float ox, float oy,
                 const LetterStyle& style) {
  const GxColor shadow = GxTextScaleAlpha(L.GetShadowColor(), p.alpha);
  // the edge fades with the text: an outline left at full strength would
  // hang on screen after a fading window
  const GxColor edge = GxTextScaleAlpha(L.GetEdgeColor(), p.alpha);
  const bool useEdge = L.GetEdgeColor() != 0;
  const float offset = useEdge ? 3.0f : 2.0f;
  const int32_t size = L.GetTextFontSize();
  GxFontData* bitmap = fonts.m_pMessageFont;
  GxGDIFontMap* map = bitmap ? nullptr : fonts.Find(L.GetTextFontIndex(), size);
  if (!bitmap && !map) return;
  const GxGfxVec2 scale = p.scale;
  for (const GxMessageLetter& l : L.GetLetters()) {
    GxColor color = l.m_Color;
    if (style.messageFlags && !l.m_ChangeColorFlag) color = style.readColor ? style.read : style.normal;
    color = GxTextScaleAlpha(color, p.alpha);
    const float cellY = l.m_OffsetPos.y + static_cast<float>(style.rubyMargin);
    if (bitmap) {
      if (!bitmap->HasGlyph(l.m_Char)) continue;
      // the glyph is centred in the letter's cell
      const float adv = static_cast<float>(bitmap->GetAdvance(l.m_Char));
      const float lx = static_cast<float>(static_cast<int32_t>(
          l.m_OffsetPos.x + (static_cast<float>(GxTextWidthClass(l.m_Char) * size) * 0.5f - adv) * 0.5f));
      const float x = ox + lx * scale.x, y = oy + static_cast<float>(static_cast<int32_t>(cellY)) * scale.y;
      const GxString one(1, static_cast<char16_t>(l.m_Char));
      auto draw = [&](float dx, float dy, GxColor c, int blend) {
        GxDraw2D::DrawFontText(one, bitmap, x + dx, y + dy, scale, GxGfxVec3{}, GxGfxVec2{}, c, 0, blend);
      };
      if (L.IsUseShadow()) draw(offset, offset, shadow, kShadowBlend);
      if (useEdge) {
        draw(-1, -1, edge, kShadowBlend);
        draw(1, 1, edge, kShadowBlend);
        draw(1, -1, edge, kShadowBlend);
        draw(-1, 1, edge, kShadowBlend);
      }
      draw(0, 0, color, p.blendMode);
      continue;
    }
    const GxGlyphRecord g = map->GetGlyph(l.m_Char);
    if (!g.m_pTexture) continue;  // a character no face has keeps its place
    const float x = ox + l.m_OffsetPos.x * scale.x, y = oy + cellY * scale.y;
    // shadow, edge and glyph in this order, one letter after the other (an
    // edge faded to nothing draws nothing)
    GxGDIFontMap::DrawGlyphWithEffects(g, x, y, scale, L.IsUseShadow() ? offset : 0.0f, shadow, useEdge ? edge : 0u,
                                       color, p.blendMode);
  }
}

void DrawLayout(const GxTextLayout& L, const GxTextFonts& fonts, const GxTextDrawParams& p, const LetterStyle& style) {
  const float ox = p.x + static_cast<float>(L.GetTextRegionLeft()) * p.scale.x;
  const float oy = p.y + static_cast<float>(L.GetTextRegionTop()) * p.scale.y;
  if (style.drawRubies) DrawRubies(L, fonts, p, ox, oy);
  DrawLetters(L, fonts, p, ox, oy, style);
}

}  // namespace

void GxDrawMessageLayout(const GxMessageLayout& L, const GxTextFonts& fonts, const GxTextDrawParams& p,
                         GxWaitIconDrawer* waitIcon) {
  if (!L.IsTextVisible() || p.alpha <= 0) return;
  const GxTextSettings& st = L.Settings();
  LetterStyle style;
  style.rubyMargin = L.GetRubyMarginHeight();
  style.normal = st.m_MeswinTextColor0;
  style.read = st.m_MeswinTextColor1;
  style.readColor = L.IsRead() && st.m_ChangeColorReadedText;
  DrawLayout(L, fonts, p, style);
  if (waitIcon && L.IsClickWaiting()) {
    int32_t x = 0, y = 0;
    L.GetEndOfText(x, y);
    const float ox = p.x + static_cast<float>(L.GetTextRegionLeft() + x) * p.scale.x;
    const float oy = p.y + static_cast<float>(L.GetTextRegionTop() + y + style.rubyMargin) * p.scale.y;
    waitIcon->DrawWaitIcon(ox, oy, static_cast<float>(L.GetTextFontSize()) * p.scale.y, p.alpha,
                           L.GetClickWaitTime());
  }
}

void GxDrawTextWindowLayout(const GxTextWindowLayout& L, const GxTextFonts& fonts, const GxTextDrawParams& p) {
  if (!L.IsTextVisible() || p.alpha <= 0) return;
  LetterStyle style;
  style.rubyMargin = L.IsRubyLine() ? L.GetRubyMarginHeight() : 0;
  style.drawRubies = L.IsRubyLine();
  style.messageFlags = false;  // letters are drawn in the colour they were placed with
  DrawLayout(L, fonts, p, style);
}
