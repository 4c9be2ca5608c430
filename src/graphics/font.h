// Characters on screen: bitmap fonts (GxFontData, a ".fmp" glyph table or a
// regular grid over a font picture), glyph maps (GxGDIFontMap, glyphs
// rendered on demand into cache pages) and text textures (GxTextureText,
// GxTextureTextEx: strings rendered straight into a texture).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "base/gxstring.h"
#include "graphics/texture.h"

#pragma pack(push, 1)
struct GxFontHeader {
  uint8_t m_Reserved0[16];
  uint32_t m_First;
  uint32_t m_Last;
  uint8_t m_Reserved1[16];
  uint32_t m_CellWidth;
  uint32_t m_CellHeight;
  uint32_t m_Reserved2;
  uint32_t m_ImageWidth;
  uint32_t m_ImageHeight;
  uint32_t m_Reserved3;
  char16_t m_Name[15];
  uint16_t m_Reserved4;
};
struct GxFontGlyph {
  uint16_t x, y, width, reserved;
};
#pragma pack(pop)
static_assert(sizeof(GxFontHeader) == 96, "font file header");
static_assert(sizeof(GxFontGlyph) == 8, "font glyph entry");

class GxFontData {
 public:
  GxFontData();
  virtual ~GxFontData();
  virtual void Release();
  virtual bool CreateFromGrid(const GxString& name, const GxString& imageFile, uint32_t first, uint32_t last,
                              uint32_t cellWidth, uint32_t cellHeight, uint32_t columns);
  virtual bool CreateFromGrid(const std::string& name, const std::string& imageFile, uint32_t first, uint32_t last,
                              uint32_t cellWidth, uint32_t cellHeight, uint32_t columns);
  // Image bytes in memory stand in for an embedded module resource.
  virtual bool CreateFromGridResource(const GxString& name, const uint8_t* bytes, uint32_t size, uint32_t first,
                                      uint32_t last, uint32_t cellWidth, uint32_t cellHeight, uint32_t columns);
  virtual bool CreateFromFile(const GxString& fontFile, const GxString& imageFile);
  virtual bool CreateFromFile(const std::string& fontFile, const std::string& imageFile);
  virtual GxTexture* GetTexture();
  virtual uint32_t GetD3DTexture();

  bool HasGlyph(uint32_t code) const;
  bool GetGlyphUV(GxGfxFRect& out, uint32_t code);
  // The glyph's rectangle in the font picture (pixels); false outside the range.
  bool GetGlyphRect(GxGfxRect& out, uint32_t code) const;
  uint32_t GetAdvance(uint32_t code) const;
  uint32_t GetTextWidth(GxStringView text) const;
  uint32_t GetCellWidth() const { return m_Header.m_CellWidth; }
  uint32_t GetCellHeight() const { return m_Header.m_CellHeight; }
  const GxFontHeader& GetHeader() const { return m_Header; }

 protected:
  GxFontHeader m_Header;
  std::vector<GxFontGlyph> m_Glyphs;
  GxTexture m_Texture;
};

struct GxGlyphRecord {
  GxTextureBase* m_pTexture = nullptr;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t kind = 0;  // 0 none, 1 rendered glyph, 2 image glyph
  float left = 0, top = 0, right = 0, bottom = 0;
  // Where the pen stands inside the cell: a glyph whose ink reaches left of
  // the pen (a "j" in some faces) is moved right in its cell by this much,
  // so the cell is drawn this far left of the pen.
  int32_t penX = 0;
};

class GxTextureText;
class GxGlyphFont;

struct GxGDIFontMapTextureParam {
  GxTextureText* m_pTexture = nullptr;
  int32_t m_NextLine = 0;
  int32_t m_NextX = 0;
};

class GxGDIFontMap {
 public:
  GxGDIFontMap();
  ~GxGDIFontMap();
  bool Create(int32_t size, const GxString* face = nullptr);
  GxGlyphRecord GetGlyph(char16_t code);
  void Release();
  // The picture of private-use characters U+E000-U+F8FF (cells size x size).
  void SetPrivateImage(GxTexture* texture, uint32_t columns);
  int32_t GetSize() const { return m_Size; }
  const GxString& GetFaceName() const { return m_FaceName; }
  size_t GetPageCount() const { return m_Pages.size(); }
  uint32_t GetGlyphCount() const { return m_GlyphCount; }
  GxTextureText* GetPage(size_t i) { return i < m_Pages.size() ? m_Pages[i].m_pTexture : nullptr; }

  // Draws a glyph record with the pen at (x, y), the top of its line
  // (screen pixels; scale as for a sprite). Records without a texture draw
  // nothing.
  static void DrawGlyph(const GxGlyphRecord& glyph, float x, float y, const GxGfxVec2& scale, GxColor color,
                        int blendMode);
  // The glyph's outline: the glyph at the four diagonal offsets (-t, -t),
  // (+t, +t), (+t, -t), (-t, +t).
  static void DrawGlyphOutline(const GxGlyphRecord& glyph, float x, float y, const GxGfxVec2& scale,
                               GxColor color, int blendMode, float t = 1.0f);
  // A letter as text is drawn: its shadow at (x + shadowOffset, y +
  // shadowOffset) when shadowOffset is not 0, its outline when edgeColor is
  // not 0 (both with blend mode 2), then the glyph with blendMode; queued
  // together when the modes agree.
  static void DrawGlyphWithEffects(const GxGlyphRecord& glyph, float x, float y, const GxGfxVec2& scale,
                                   float shadowOffset, GxColor shadowColor, GxColor edgeColor, GxColor color,
                                   int blendMode);

 private:
  int32_t m_Size = 0;
  GxString m_FaceName;
  // character -> glyph record, as 256 blocks of 256 made when first used:
  // a message looks up every letter every frame
  std::array<std::unique_ptr<std::array<GxGlyphRecord, 256>>, 256> m_Map;
  const GxGlyphRecord* FindRecord(char16_t code) const;
  std::vector<GxGDIFontMapTextureParam> m_Pages;
  int32_t m_Current = -1;
  uint32_t m_GlyphCount = 0;
  GxTexture* m_pPrivateImage = nullptr;
  uint32_t m_PrivateColumns = 0;
  uint32_t m_PageSerial = 0;
};

// Glyph maps of any size, made when a size is first asked for and kept until
// the cache is released: text drawn at a size that no font index has still
// gets glyphs rendered at that size rather than scaled ones.
class GxGlyphMapCache {
 public:
  ~GxGlyphMapCache() { Release(); }
  // The map of a size (1-256) and face (empty: the default face); null for
  // other sizes or when no face can be opened.
  GxGDIFontMap* Get(int32_t size, const GxString& face = GxString());
  void Release();
  size_t GetMapCount() const { return m_Maps.size(); }

 private:
  std::map<std::pair<GxString, int32_t>, std::unique_ptr<GxGDIFontMap>> m_Maps;
};

// The level table: alpha for coverage level g (0-64).
uint8_t GxGlyphLevelAlpha(uint32_t g);
// Half-width characters advance by size / 2, others by size.
bool GxIsHalfWidthChar(char16_t c);

class GxTextureText : public GxTexture {
 public:
  GxTextureText();
  ~GxTextureText() override;
  void SetFaceName(const GxString& face);
  void SetFaceName(const std::string& face);
  const GxString& GetFaceName() const { return m_FaceName; }
  bool ResizeBuffer(uint32_t bytes);
  uint32_t GetBufferSize() const { return m_BufferSize; }
  bool DrawText(GxStringView text, int32_t x, int32_t y, int32_t size, GxColor color, int32_t* outX, int32_t* outY);
  bool DrawText(const std::string& sjisText, int32_t x, int32_t y, int32_t size, GxColor color, int32_t* outX,
                int32_t* outY);
  bool DrawTextWrap(GxStringView text, int32_t x, int32_t y, int32_t leftX, int32_t size, int32_t columns,
                    GxColor color, int32_t letterSpacing, int32_t lineSpacing, int32_t* outX, int32_t* outY,
                    char16_t lineBreak);
  bool DrawTextWrap(const std::string& sjisText, int32_t x, int32_t y, int32_t leftX, int32_t size, int32_t columns,
                    GxColor color, int32_t letterSpacing, int32_t lineSpacing, int32_t* outX, int32_t* outY,
                    char16_t lineBreak);
  // Draws one glyph into locked level-0 bits; the black-box width comes back.
  bool DrawGlyph(GxGlyphFont* font, uint8_t* bits, uint32_t pitch, char16_t code, int32_t x, int32_t y,
                 int32_t size, GxColor color, uint32_t* blackBoxWidth);
  // Bitmap-font variant: copies glyph rectangles of the font picture.
  bool DrawFontText(GxFontData* font, GxStringView text, int32_t x, int32_t y, int32_t* outX, int32_t* outY);
  // Glyph-map variant: copies the map's glyphs (rendered at the map's size)
  // into this texture, advancing by size x width class / 2; glyphs are
  // coloured with the colour's red, green and blue and keep their coverage
  // as alpha. The map must be another texture's (not a page of this one).
  bool DrawFontMapText(GxGDIFontMap* map, GxStringView text, int32_t x, int32_t y, GxColor color, int32_t* outX,
                       int32_t* outY);

 protected:
  void Plot(uint8_t* bits, uint32_t pitch, int32_t x, int32_t y, const uint8_t* levels, uint32_t levelPitch,
            uint32_t w, uint32_t h, GxColor color);
  std::vector<uint8_t> m_Buffer;
  uint32_t m_BufferSize = 0;
  GxString m_FaceName;
};

class GxTextureTextEx : public GxTextureText {
 public:
  enum AdvanceSource { ADVANCE_GDI = 1, ADVANCE_FONTDATA = 2, ADVANCE_FONTMAP = 3 };
  using CharCallback = std::function<void(GxTextureTextEx& self, char16_t code, int32_t x, int32_t y)>;

  void SetText(GxStringView text);
  void SetAdvanceSource(int32_t source, int32_t size, GxFontData* fontData = nullptr, GxGDIFontMap* fontMap = nullptr);
  void SetSpacing(int32_t letterSpacing, int32_t lineSpacing, int32_t columns);
  void SetColor(GxColor color) { m_Color = color; }
  void SetCallback(CharCallback cb) { m_Callback = std::move(cb); }
  // Appends up to n further characters; returns how many were added.
  int32_t Step(int32_t n);
  int32_t GetShownCount() const { return m_Shown; }
  int32_t GetPosX() const { return m_PosX; }
  int32_t GetPosY() const { return m_PosY; }
  const GxString& GetText() const { return m_Text; }

 private:
  GxString m_Text;
  int32_t m_Shown = 0;
  int32_t m_Source = ADVANCE_GDI;
  int32_t m_Size = 16;
  GxFontData* m_pFontData = nullptr;
  GxGDIFontMap* m_pFontMap = nullptr;
  int32_t m_LetterSpacing = 0, m_LineSpacing = 0, m_Columns = 0, m_ColumnCount = 0;
  GxColor m_Color = 0xFFFFFFFF;
  int32_t m_PosX = 0, m_PosY = 0;
  CharCallback m_Callback;
};
