// Drawing of the message and text windows' laid-out text: rubies, letters
// with shadow and edge, in the glyph maps of their font indices or the
// message window's bitmap font, and the click-wait mark. The widgets call
// these after drawing their panel image. See docs/text.md.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/gfx_defs.h"
#include "ui/message_layout.h"

class GxFontData;
class GxGDIFontMap;
class GxGlyphMapCache;

// The fonts text is drawn with: the glyph maps of font indices 0-5 (the
// core's table), the message window's bitmap font when the game names one,
// and a cache that supplies a glyph map for a size no index has.
struct GxTextFonts {
  std::array<GxGDIFontMap*, 6> m_Maps{};
  GxFontData* m_pMessageFont = nullptr;
  GxGlyphMapCache* m_pCache = nullptr;

  // The glyph map for a font index at a size: the index's map when it has
  // that size, else the cache's map of that size, else the index's map.
  GxGDIFontMap* Find(int32_t index, int32_t size) const;
};

// Where and how a widget draws its text: its drawn position (the text
// region is relative to it), its scale, its actor alpha (0-255) and its
// blend mode.
struct GxTextDrawParams {
  float x = 0, y = 0;
  GxGfxVec2 scale{1, 1};
  int32_t alpha = 255;
  int blendMode = 2;
};

// The click-wait mark (an animated image of the icon pool): drawn at the end
// of the text while the message waits for a click. x, y: the top-left of
// the cell after the last letter (screen pixels); cellHeight: the text size
// on screen; waitedUs: time since the click wait began.
class GxWaitIconDrawer {
 public:
  virtual ~GxWaitIconDrawer() = default;
  virtual void DrawWaitIcon(float x, float y, float cellHeight, int32_t alpha, int64_t waitedUs) = 0;
};

// A colour with its alpha multiplied by a / 255.
GxColor GxTextScaleAlpha(GxColor color, int32_t alpha);

// The message window's text (nothing while the text is hidden).
void GxDrawMessageLayout(const GxMessageLayout& layout, const GxTextFonts& fonts, const GxTextDrawParams& params,
                         GxWaitIconDrawer* waitIcon = nullptr);
// The text window's text, in the system colours.
void GxDrawTextWindowLayout(const GxTextWindowLayout& layout, const GxTextFonts& fonts,
                            const GxTextDrawParams& params);
