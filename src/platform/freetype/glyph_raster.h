// Glyph outlines for the engine's text: FreeType rasterises, fontconfig finds
// faces by name and finds a fallback face for characters the chosen face
// lacks. Bitmaps have 65 coverage levels (0-64) with origin and black-box
// metrics, rows padded to 4 bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GxGlyphBitmap {
  int32_t originX = 0;   // left of the black box from the pen
  int32_t originY = 0;   // top of the black box above the baseline
  uint32_t blackBoxX = 0, blackBoxY = 0;
  int32_t advance = 0;   // pixels
  uint32_t pitch = 0;    // bytes per row, a multiple of 4
  std::vector<uint8_t> levels;
};

class GxGlyphFont {
 public:
  virtual ~GxGlyphFont() = default;
  // Cell height (the requested size), ascent and descent in pixels.
  virtual int32_t GetHeight() const = 0;
  virtual int32_t GetAscent() const = 0;
  virtual int32_t GetDescent() const = 0;
  // False when no face (not even a fallback) has the character.
  virtual bool RenderGlyph(char32_t code, GxGlyphBitmap& out) = 0;
  // The file of the main face (for the device report and tests).
  virtual std::string GetFacePath() const = 0;
};

// A font of the given face name (UTF-8, Windows names such as "MS Gothic"
// map to the Japanese default) and cell height in pixels; null when not even
// the default face can be opened (logged).
std::unique_ptr<GxGlyphFont> GxOpenGlyphFont(const std::string& faceName, int32_t height);

// The half-width classification of the platform's character types: ASCII,
// Latin-1, half-width katakana and the half-width forms.
bool GxIsHalfWidth(char32_t code);

// The default Japanese face family.
const char* GxDefaultJapaneseFace();
