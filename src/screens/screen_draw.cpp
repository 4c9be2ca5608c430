/*
 * Small drawing helpers used by screens' own render steps. Images are looked up in the image-set
 * pool under the UI manager's image-set folder and drawn as pattern 0. Fonts come from the UI
 * manager's text fonts, with the font table as the fallback. Text is drawn with a shadow, and a
 * glyph width estimate is available.
 */
#include "screens/screen_draw.h"

#include "graphics/draw2d.h"
#include "graphics/font.h"
#include "graphics/font_table.h"
#include "motion/image_set.h"
#include "motion/nc_base.h"
#include "ui/message_render.h"
#include "ui/ui_manage.h"

const GxNcOriginImage* GxScreenImage(GxStringView set, GxStringView image) {
  // Uses the same folder prefix as AddImageSet, so a screen can name a set it added by its short
  // name.
  return GxNcImageSetPool::Instance().FindOriginImage(GxUIManage::Get().GetImageSetFolder() + GxString(set), image);
}

void GxScreenDrawImage(const GxNcOriginImage* image, float x, float y, float opacity, float glow) {
  if (!image) return;
  // Glow is added to the RGB channels only; its alpha part is 0.
  DrawPattern(0, image, GxNcTranslation(x, y, 0.0f), opacity, GxFColor{1, 1, 1, 1}, GxFColor{glow, glow, glow, 0}, 2);
}

GxGDIFontMap* GxScreenFont(int index) {
  // An index out of range or a null map falls back to the font table.
  if (const GxTextFonts* fonts = GxUIManage::Get().GetTextFonts())
    if (index >= 0 && index < static_cast<int>(fonts->m_Maps.size()) && fonts->m_Maps[static_cast<size_t>(index)])
      return fonts->m_Maps[static_cast<size_t>(index)];
  return GxFontTable::GetFontMap(index);
}

void GxScreenDrawText(GxGDIFontMap* font, GxStringView text, float x, float y, uint32_t color, uint32_t shadow) {
  if (!font || text.empty()) return;
  // The shadow is drawn first, so the text lands on top of it.
  GxDraw2D::DrawGlyphText(font, text, x + 2, y + 2, GxGfxVec2{1, 1}, shadow, 0, 2);
  GxDraw2D::DrawGlyphText(font, text, x, y, GxGfxVec2{1, 1}, color, 0, 2);
}

int32_t GxScreenTextWidth(GxGDIFontMap* font, GxStringView text) {
  if (!font) return 0;
  int32_t w = 0;
  // Half-width characters take half the font size and others the full size. At size 24, "A" gives
  // 12 and "Ab" gives 24. Integer division rounds down, so size 25 gives 12 per half-width
  // character.
  for (char16_t c : text) w += font->GetSize() * (GxIsHalfWidthChar(c) ? 1 : 2) / 2;
  return w;
}

GxFontData* GxScreenBitmapFont(int slot) { return GxUIManage::Get().GetBitmapFont(slot); }

void GxScreenDrawBitmapText(GxFontData* font, GxStringView text, float x, float y, uint32_t color) {
  if (!font) return;
  GxDraw2D::DrawFontText(text, font, x, y, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{}, color, 0, 2);
}
