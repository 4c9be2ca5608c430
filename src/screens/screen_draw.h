// Drawing helpers of the screens' own render steps (the pictures and texts
// a screen draws over its widgets: gallery thumbnails, save-slot plates,
// face pictures, name plates). See docs/screens.md.
#pragma once

#include <cstdint>

#include "base/gxstring.h"

class GxGDIFontMap;
class GxFontData;
struct GxNcOriginImage;

// The render list and parameter of a screen's own drawing: after the
// widgets (list 6), before the top-most widgets and the system's parts.
inline constexpr int kScreenDrawList = 7;
inline constexpr int kScreenDrawParam = 2;

// An origin image of a pooled image set ("uigis/" + set), or null.
const GxNcOriginImage* GxScreenImage(GxStringView set, GxStringView image);
// Pattern 0 of the image at (x, y); `glow` is added to its colour (0: none).
void GxScreenDrawImage(const GxNcOriginImage* image, float x, float y, float opacity = 1.0f, float glow = 0.0f);
// The glyph map of a font index (the UI manager's fonts), or null.
GxGDIFontMap* GxScreenFont(int index);
// A line of text with a shadow 2 pixels right and down, then the text.
void GxScreenDrawText(GxGDIFontMap* font, GxStringView text, float x, float y, uint32_t color, uint32_t shadow);
// The width in pixels a glyph map gives a line.
int32_t GxScreenTextWidth(GxGDIFontMap* font, GxStringView text);
// Bitmap font slot n (2: the 22 x 32 digits), or null.
GxFontData* GxScreenBitmapFont(int slot);
void GxScreenDrawBitmapText(GxFontData* font, GxStringView text, float x, float y, uint32_t color);
