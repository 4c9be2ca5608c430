// The engine's font table, filled at start-up: ten bitmap-font slots
// (0 "FONT16SYS", 1 "FONT8NUM", 2 "FONT22NUM"), six glyph maps of the sizes
// FONTSIZE_0 to FONTSIZE_5, and the message window's built-in bitmap font
// when the game names one. Fonts live until Release (exit). See
// docs/graphics.md.
#pragma once

#include <cstdint>

#include "base/gxstring.h"

class GxFontData;
class GxGDIFontMap;

class GxFontTable {
 public:
  static constexpr int kFontDataSlots = 10;
  static constexpr int kFontMaps = 6;

  // The loaded bitmap font of a slot, or null.
  static GxFontData* GetFontData(int slot);
  // The glyph map of a font index, or null.
  static GxGDIFontMap* GetFontMap(int index);
  // The message font, or null.
  static GxFontData* GetMessageFont();

  // A grid font from a picture into a slot (replacing what it held).
  static bool CreateFontData(int slot, const GxString& name, const GxString& image, uint32_t first, uint32_t last,
                             uint32_t cellWidth, uint32_t cellHeight, uint32_t columns);
  static bool CreateFontMap(int index, int32_t size);
  // The message font from a glyph table (".fmp") and its picture.
  static bool CreateMessageFont(const GxString& fontFile, const GxString& imageFile);
  static void Release();
};
