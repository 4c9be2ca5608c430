/*
 * Provides three ways to put characters on screen. Bitmap fonts take glyph rectangles either from
 * a table file next to a font picture or from a regular grid over it. Text textures rasterize
 * glyphs from a process-wide face cache straight into their own locked bits. Glyph maps render
 * each character once into packed page textures, keep its record in a two-level table and later
 * draw quads from those records. All rasterizing goes through CachedFont, keyed by face and size
 * with sizes capped at 64, and a glyph map must be created before GetGlyph can return any record.
 */
#include "graphics/font.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "base/log.h"
#include "content/file.h"
#include "graphics/draw2d.h"
#include "graphics/draw_internal.h"
#include "graphics/graphics.h"
#include "platform/freetype/glyph_raster.h"

// ---- bitmap fonts -------------------------------------------------------------------------

GxFontData::GxFontData() { std::memset(&m_Header, 0, sizeof(m_Header)); }
GxFontData::~GxFontData() { Release(); }

// Header, glyph table and texture are all cleared. An empty glyph table makes HasGlyph false for
// every code, so a released or failed font answers no glyph queries.
void GxFontData::Release() {
  std::memset(&m_Header, 0, sizeof(m_Header));
  m_Glyphs.clear();
  m_Texture.ReleaseAll();
}

// The picture is loaded first. The file holds a 96-byte header followed by (last - first + 1)
// entries of 8 bytes each. For example, first 32 and last 126 give 95 glyphs, which need 96 + 95 *
// 8 = 856 bytes.
bool GxFontData::CreateFromFile(const GxString& fontFile, const GxString& imageFile) {
  Release();
  if (!m_Texture.CreateFromFile(imageFile, 0, 1, 0, 1)) {
    LogError(u"Error/GxFontData CreateFromFile Failed(Name:\"%s\")\n", fontFile);
    return false;
  }
  GxBinBuffer buf;
  bool ok = LoadFile(buf, fontFile, true, false) && buf.GetSize() >= sizeof(GxFontHeader);
  if (ok) {
    std::memcpy(&m_Header, buf.GetData(), sizeof(GxFontHeader));
    // The count is computed in 64 bits, so first 0 and last 0xFFFFFFFF give 2^32 instead of
    // wrapping round to 0; the size check below then rejects it.
    const uint64_t count = m_Header.m_Last >= m_Header.m_First
                               ? static_cast<uint64_t>(m_Header.m_Last) - m_Header.m_First + 1 : 0;
    // The cap of 0x10000 keeps every index reachable through the 16-bit code arithmetic of
    // HasGlyph and GetGlyphRect. The file must also be long enough to hold every entry.
    ok = count > 0 && count <= 0x10000 && sizeof(GxFontHeader) + count * sizeof(GxFontGlyph) <= buf.GetSize();
    if (ok) {
      m_Glyphs.resize(count);
      std::memcpy(m_Glyphs.data(), buf.GetData() + sizeof(GxFontHeader), count * sizeof(GxFontGlyph));
    }
  }
  // Any failure after the picture loaded releases it again, so the object never keeps a texture
  // without a glyph table.
  if (!ok) {
    LogError(u"Error/GxFontData CreateFromFile Failed(Name:\"%s\")\n", fontFile);
    Release();
    return false;
  }
  return true;
}

bool GxFontData::CreateFromFile(const std::string& fontFile, const std::string& imageFile) {
  return CreateFromFile(GxUtf8ToUtf16(fontFile), GxUtf8ToUtf16(imageFile));
}

namespace {
// Glyph i sits at column i % columns and row i / columns. For example, with 16 x 16 cells and 16
// columns, glyph 20 sits at (64, 16). At most 15 UTF-16 units of the name are copied; the rest
// stays zero from the memset. When last < first or columns is 0, no glyphs are made.
void GridHeader(GxFontHeader& h, std::vector<GxFontGlyph>& glyphs, const GxString& name, uint32_t first,
                uint32_t last, uint32_t cw, uint32_t ch, uint32_t columns, uint32_t iw, uint32_t ih) {
  std::memset(&h, 0, sizeof(h));
  h.m_First = first;
  h.m_Last = last;
  h.m_CellWidth = cw;
  h.m_CellHeight = ch;
  h.m_ImageWidth = iw;
  h.m_ImageHeight = ih;
  for (size_t i = 0; i < 15 && i < name.size(); ++i) h.m_Name[i] = name[i];
  glyphs.clear();
  if (last < first || columns == 0) return;
  glyphs.resize(static_cast<size_t>(last - first) + 1);
  for (uint32_t i = 0; i < glyphs.size(); ++i) {
    glyphs[i].x = static_cast<uint16_t>(cw * (i % columns));
    glyphs[i].y = static_cast<uint16_t>(ch * (i / columns));
    glyphs[i].width = static_cast<uint16_t>(cw);
  }
}
}  // namespace

// The header's image size is taken from the loaded texture. The call succeeds even when GridHeader
// produced no glyphs.
bool GxFontData::CreateFromGrid(const GxString& name, const GxString& imageFile, uint32_t first, uint32_t last,
                                uint32_t cw, uint32_t ch, uint32_t columns) {
  Release();
  if (!m_Texture.CreateFromFile(imageFile, 0, 1, 0, 1)) {
    LogError(u"Error/GxFontData CreateFromFile Failed(Name:\"%s\")\n", imageFile);
    return false;
  }
  GridHeader(m_Header, m_Glyphs, name, first, last, cw, ch, columns, m_Texture.GetImageWidth(),
             m_Texture.GetImageHeight());
  return true;
}

bool GxFontData::CreateFromGrid(const std::string& name, const std::string& imageFile, uint32_t first, uint32_t last,
                                uint32_t cw, uint32_t ch, uint32_t columns) {
  return CreateFromGrid(GxUtf8ToUtf16(name), GxUtf8ToUtf16(imageFile), first, last, cw, ch, columns);
}

bool GxFontData::CreateFromGridResource(const GxString& name, const uint8_t* bytes, uint32_t size, uint32_t first,
                                        uint32_t last, uint32_t cw, uint32_t ch, uint32_t columns) {
  Release();
  if (!m_Texture.CreateFromResource(name, bytes, size, 0, 1, 1)) {
    LogError(u"Error/GxFontData CreateFromFile Failed(Name:\"%s\")\n", name);
    return false;
  }
  GridHeader(m_Header, m_Glyphs, name, first, last, cw, ch, columns, m_Texture.GetImageWidth(),
             m_Texture.GetImageHeight());
  return true;
}

GxTexture* GxFontData::GetTexture() { return &m_Texture; }
uint32_t GxFontData::GetD3DTexture() { return m_Texture.GetGLTexture(); }

// Only the low 16 bits of the code and of the range take part in the comparison, so code 0x10041
// is treated as 0x41.
bool GxFontData::HasGlyph(uint32_t code) const {
  const uint16_t c = static_cast<uint16_t>(code);
  return !m_Glyphs.empty() && c >= static_cast<uint16_t>(m_Header.m_First) && c <= static_cast<uint16_t>(m_Header.m_Last);
}

bool GxFontData::GetGlyphRect(GxGfxRect& out, uint32_t code) const {
  out = GxGfxRect();
  if (!HasGlyph(code)) return false;
  const GxFontGlyph& g = m_Glyphs[static_cast<uint16_t>(code) - static_cast<uint16_t>(m_Header.m_First)];
  // Right is x + width. Bottom adds the header's cell height, which every glyph shares.
  out = {g.x, g.y, g.x + g.width, static_cast<int32_t>(g.y + m_Header.m_CellHeight)};
  return true;
}

bool GxFontData::GetGlyphUV(GxGfxFRect& out, uint32_t code) {
  out = GxGfxFRect();
  GxGfxRect r;
  if (!GetGlyphRect(r, code)) return false;
  // A stretched picture fills the whole texture, so picture pixels are
  // divided by the picture's size; unstretched, that equals the texture size.
  float w = static_cast<float>(m_Texture.GetImageWidth()), h = static_cast<float>(m_Texture.GetImageHeight());
  if (w <= 0 || h <= 0) return false;
  // For example, a glyph at x 64 with width 16 in a 256-pixel-wide picture maps to u 0.25 to
  // 0.3125.
  out.left = r.left / w;
  out.top = r.top / h;
  out.right = r.right / w;
  out.bottom = r.bottom / h;
  return true;
}

uint32_t GxFontData::GetAdvance(uint32_t code) const {
  // A missing glyph advances by the cell width, so layout keeps moving past it.
  if (!HasGlyph(code)) return m_Header.m_CellWidth;
  return m_Glyphs[static_cast<uint16_t>(code) - static_cast<uint16_t>(m_Header.m_First)].width;
}

uint32_t GxFontData::GetTextWidth(GxStringView text) const {
  uint32_t w = 0;
  for (char16_t c : text) {
    if (c == 0) break;
    w += GetAdvance(c);
  }
  return w;
}

// ---- glyph rendering -------------------------------------------------------------------------

uint8_t GxGlyphLevelAlpha(uint32_t g) { return static_cast<uint8_t>(std::min<uint32_t>(255, g * 255 / 52)); }
bool GxIsHalfWidthChar(char16_t c) { return GxIsHalfWidth(c); }

namespace {

std::mutex gFontCacheLock;
// One glyph font is kept per (face, size) pair for the life of the process. A failed open is
// stored as null, so later calls return null without retrying. The lock covers only the map, not
// the use of the returned font.
GxGlyphFont* CachedFont(const GxString& face, int32_t size) {
  static std::map<std::pair<GxString, int32_t>, std::unique_ptr<GxGlyphFont>> cache;
  std::lock_guard<std::mutex> l(gFontCacheLock);
  auto key = std::make_pair(face, size);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second.get();
  auto f = GxOpenGlyphFont(GxUtf16ToUtf8(face), size);
  GxGlyphFont* p = f.get();
  cache[key] = std::move(f);
  return p;
}

}  // namespace

// The 8192-byte level buffer is allocated up front, so most glyphs need no allocation while
// drawing.
GxTextureText::GxTextureText() : m_FaceName(u"SIMHEI") { ResizeBuffer(8192); }
GxTextureText::~GxTextureText() = default;

void GxTextureText::SetFaceName(const GxString& face) { m_FaceName = face; }
// The narrow string is taken as Shift-JIS.
void GxTextureText::SetFaceName(const std::string& face) { m_FaceName = GxSjisToUtf16(face); }

// The buffer only grows: a request that fits the current buffer keeps it. A failed allocation
// leaves the buffer empty with size 0.
bool GxTextureText::ResizeBuffer(uint32_t bytes) {
  if (m_BufferSize >= bytes && !m_Buffer.empty()) return true;
  try {
    m_Buffer.assign(bytes, 0);
    m_BufferSize = bytes;
  } catch (...) {
    LogError(u"Error/GxTextureText::ResizeBuffer(%u)に失敗\n", bytes);
    m_Buffer.clear();
    m_BufferSize = 0;
    return false;
  }
  return true;
}

// Each pixel is clipped to the texture on its own. The coverage level becomes alpha: level 26
// gives 127, and 52 or more gives 255. For A4R4G4B4 the top nibble of each channel is kept, so
// alpha 0xFF with colour 0x00336699 writes 0xF369. Other formats are left untouched.
void GxTextureText::Plot(uint8_t* bits, uint32_t pitch, int32_t px, int32_t py, const uint8_t* levels,
                         uint32_t levelPitch, uint32_t w, uint32_t h, GxColor color) {
  const uint32_t fmt = m_Format;
  for (uint32_t y = 0; y < h; ++y) {
    const int32_t ty = py + static_cast<int32_t>(y);
    if (ty < 0 || ty >= static_cast<int32_t>(m_Height)) continue;
    for (uint32_t x = 0; x < w; ++x) {
      const int32_t tx = px + static_cast<int32_t>(x);
      if (tx < 0 || tx >= static_cast<int32_t>(m_Width)) continue;
      const uint32_t a = GxGlyphLevelAlpha(levels[static_cast<size_t>(y) * levelPitch + x]);
      if (fmt == GXFMT_A8R8G8B8) {
        const uint32_t v = (a << 24) | (color & 0x00FFFFFFu);
        std::memcpy(bits + static_cast<size_t>(ty) * pitch + tx * 4, &v, 4);
      } else if (fmt == GXFMT_A4R4G4B4) {
        const uint16_t v = static_cast<uint16_t>(((a >> 4) << 12) | (((color >> 20) & 0xF) << 8) |
                                                 (((color >> 12) & 0xF) << 4) | ((color >> 4) & 0xF));
        std::memcpy(bits + static_cast<size_t>(ty) * pitch + tx * 2, &v, 2);
      }
    }
  }
}

bool GxTextureText::DrawGlyph(GxGlyphFont* font, uint8_t* bits, uint32_t pitch, char16_t code, int32_t x, int32_t y,
                              int32_t size, GxColor color, uint32_t* blackBoxWidth) {
  if (blackBoxWidth) *blackBoxWidth = 0;
  // The ASCII space and the ideographic space U+3000 draw nothing and report success.
  if (!font || code == u' ' || code == 0x3000) return true;
  GxGlyphBitmap g;
  if (!font->RenderGlyph(code, g)) return false;
  const size_t need = g.levels.size();
  if (need > m_BufferSize && !ResizeBuffer(static_cast<uint32_t>(need))) return false;
  std::memcpy(m_Buffer.data(), g.levels.data(), need);
  // The y argument is the top of the line; adding the font's ascent and subtracting the glyph's
  // origin puts the glyph's top at the right height.
  Plot(bits, pitch, x + g.originX, y + font->GetAscent() - g.originY, m_Buffer.data(), g.pitch, g.blackBoxX,
       g.blackBoxY, color);
  if (blackBoxWidth) *blackBoxWidth = g.blackBoxX;
  return true;
}

bool GxTextureText::DrawText(GxStringView text, int32_t x, int32_t y, int32_t size, GxColor color, int32_t* outX,
                             int32_t* outY) {
  if (outX) *outX = x;
  if (outY) *outY = y;
  size = std::min(size, 64);
  // Sizes are capped at 64 before the face is looked up; a size of 0 or less fails.
  GxGlyphFont* font = size > 0 ? CachedFont(m_FaceName, size) : nullptr;
  if (!font) return false;
  uint8_t* bits = nullptr;
  uint32_t pitch = 0;
  if (!LockRect(nullptr, &bits, &pitch, nullptr, nullptr, nullptr, false)) return false;
  for (char16_t c : text) {
    if (c == 0) break;
    // A glyph that fails to render still advances the pen. At size 24, 'A' advances 12 and a
    // full-width character advances 24.
    DrawGlyph(font, bits, pitch, c, x, y, size, color, nullptr);
    x += size * (GxIsHalfWidthChar(c) ? 1 : 2) / 2;
  }
  UnlockRect();
  if (outX) *outX = x;
  if (outY) *outY = y;
  return true;
}

bool GxTextureText::DrawText(const std::string& sjis, int32_t x, int32_t y, int32_t size, GxColor color,
                             int32_t* outX, int32_t* outY) {
  if (outX) *outX = x;
  if (outY) *outY = y;
  size = std::min(size, 64);
  GxGlyphFont* font = size > 0 ? CachedFont(m_FaceName, size) : nullptr;
  if (!font) return false;
  uint8_t* bits = nullptr;
  uint32_t pitch = 0;
  if (!LockRect(nullptr, &bits, &pitch, nullptr, nullptr, nullptr, false)) return false;
  for (size_t i = 0; i < sjis.size() && sjis[i];) {
    const uint8_t b = static_cast<uint8_t>(sjis[i]);
    // A lead byte in 0x81-0x9F or 0xE0-0xFC takes two bytes when a following byte exists; a lead
    // byte at the end of the string is taken alone.
    const size_t n = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < sjis.size() ? 2 : 1;
    GxString w = GxSjisToUtf16(sjis.substr(i, n));
    if (!w.empty()) DrawGlyph(font, bits, pitch, w[0], x, y, size, color, nullptr);
    // The pen advances size / 2 per byte, truncated first: size 21 moves a two-byte character 20
    // pixels.
    x += static_cast<int32_t>(size / 2 * n);
    i += n;
  }
  UnlockRect();
  if (outX) *outX = x;
  if (outY) *outY = y;
  return true;
}

bool GxTextureText::DrawTextWrap(GxStringView text, int32_t x, int32_t y, int32_t leftX, int32_t size,
                                 int32_t columns, GxColor color, int32_t letterSpacing, int32_t lineSpacing,
                                 int32_t* outX, int32_t* outY, char16_t lineBreak) {
  if (outX) *outX = x;
  if (outY) *outY = y;
  size = std::min(size, 64);
  GxGlyphFont* font = size > 0 ? CachedFont(m_FaceName, size) : nullptr;
  if (!font) return false;
  uint8_t* bits = nullptr;
  uint32_t pitch = 0;
  if (!LockRect(nullptr, &bits, &pitch, nullptr, nullptr, nullptr, false)) return false;
  int32_t count = 0;
  for (char16_t c : text) {
    if (c == 0) break;
    const bool half = GxIsHalfWidthChar(c);
    // The break character is recognized only when it counts as half-width; it moves the pen to
    // leftX on the next line and is not drawn.
    if (half && c == lineBreak) {
      x = leftX;
      y += size + lineSpacing;
      count = 0;
      continue;
    }
    const int32_t w = half ? 1 : 2;
    // a new line once the count has reached the limit: a full-width
    // character after an odd number of half-width ones still fits on the
    // line it starts on
    if (columns > 0 && count >= columns) {
      x = leftX;
      y += size + lineSpacing;
      count = 0;
    }
    DrawGlyph(font, bits, pitch, c, x, y, size, color, nullptr);
    x += letterSpacing + size * w / 2;
    count += w;
  }
  UnlockRect();
  if (outX) *outX = x;
  if (outY) *outY = y;
  return true;
}

bool GxTextureText::DrawFontText(GxFontData* font, GxStringView text, int32_t x, int32_t y, int32_t* outX,
                                 int32_t* outY) {
  if (outX) *outX = x;
  if (outY) *outY = y;
  if (!font || !font->GetTexture()) return false;
  for (char16_t c : text) {
    if (c == 0) break;
    GxGfxRect r;
    // Glyphs missing from the font are not copied, but the pen still moves by the cell width.
    if (font->GetGlyphRect(r, c)) CopyFrom(font->GetTexture(), &r, x, y);
    x += static_cast<int32_t>(font->GetAdvance(c));
  }
  if (outX) *outX = x;
  if (outY) *outY = y;
  return true;
}

// ---- GxTextureTextEx ---------------------------------------------------------------------------

void GxTextureTextEx::SetText(GxStringView text) {
  // Progress, pen position and column count start over, so Step begins at the top-left corner
  // again.
  m_Text = GxString(text);
  m_Shown = 0;
  m_PosX = m_PosY = 0;
  m_ColumnCount = 0;
}

void GxTextureTextEx::SetAdvanceSource(int32_t source, int32_t size, GxFontData* fontData, GxGDIFontMap* fontMap) {
  m_Source = source;
  m_Size = size;
  m_pFontData = fontData;
  m_pFontMap = fontMap;
}

void GxTextureTextEx::SetSpacing(int32_t letterSpacing, int32_t lineSpacing, int32_t columns) {
  m_LetterSpacing = letterSpacing;
  m_LineSpacing = lineSpacing;
  m_Columns = columns;
}

// Each character is measured by the chosen source, wrapped by the same column rule as
// DrawTextWrap, drawn, and then passed to the callback at its own pen position before the pen
// advances. With ADVANCE_GDI at size 16, a full-width character advances 16 plus the letter
// spacing.
int32_t GxTextureTextEx::Step(int32_t n) {
  int32_t added = 0;
  while (added < n && m_Shown < static_cast<int32_t>(m_Text.size())) {
    const char16_t c = m_Text[m_Shown];
    const int32_t w = GxIsHalfWidthChar(c) ? 1 : 2;
    int32_t adv = 0;
    int32_t lineH = m_Size;
    switch (m_Source) {
      case ADVANCE_FONTDATA:
        adv = m_pFontData ? static_cast<int32_t>(m_pFontData->GetAdvance(c)) : 0;
        // With a bitmap font, the line height is the font's cell height rather than m_Size.
        lineH = m_pFontData ? static_cast<int32_t>(m_pFontData->GetCellHeight()) : m_Size;
        break;
      case ADVANCE_FONTMAP:
        adv = m_pFontMap ? m_pFontMap->GetSize() * w / 2 : 0;
        lineH = m_pFontMap ? m_pFontMap->GetSize() : m_Size;
        break;
      default:
        adv = m_Size * w / 2;
        break;
    }
    if (m_Columns > 0 && m_ColumnCount >= m_Columns) {  // the rule of DrawTextWrap
      m_PosX = 0;
      m_PosY += lineH + m_LineSpacing;
      m_ColumnCount = 0;
    }
    // the character is drawn with the source it is measured with
    if (m_pTexture) {
      const GxStringView one(&c, 1);
      if (m_Source == ADVANCE_FONTDATA) DrawFontText(m_pFontData, one, m_PosX, m_PosY, nullptr, nullptr);
      else if (m_Source == ADVANCE_FONTMAP) DrawFontMapText(m_pFontMap, one, m_PosX, m_PosY, m_Color, nullptr, nullptr);
      else DrawText(one, m_PosX, m_PosY, m_Size, m_Color, nullptr, nullptr);
    }
    // The callback sees the position where the character was drawn, before the pen advances.
    if (m_Callback) m_Callback(*this, c, m_PosX, m_PosY);
    m_PosX += adv + m_LetterSpacing;
    m_ColumnCount += w;
    ++m_Shown;
    ++added;
  }
  return added;
}

// ---- GxGDIFontMap -----------------------------------------------------------------------------

GxGDIFontMap::GxGDIFontMap() = default;
GxGDIFontMap::~GxGDIFontMap() { Release(); }

// An empty or missing face falls back to the default Japanese face. Rasterizing is capped at 64
// while m_Size keeps the requested size. The result is false when the face cannot be opened.
bool GxGDIFontMap::Create(int32_t size, const GxString* face) {
  Release();
  if (size <= 0) return false;
  m_Size = size;
  m_FaceName = face && !face->empty() ? *face : GxUtf8ToUtf16(GxDefaultJapaneseFace());
  return CachedFont(m_FaceName, std::min(size, 64)) != nullptr;
}

// Pages are owned by the map and deleted here. Resetting m_Current makes the next rendered glyph
// open a new page, and m_PageSerial is kept so new page names stay distinct.
void GxGDIFontMap::Release() {
  for (auto& p : m_Pages) {
    if (p.m_pTexture) {
      p.m_pTexture->ReleaseAll();
      delete p.m_pTexture;
    }
  }
  m_Pages.clear();
  for (auto& block : m_Map) block.reset();
  m_Current = -1;
  m_GlyphCount = 0;
}

// The texture is borrowed, not owned; Release leaves it alone.
void GxGDIFontMap::SetPrivateImage(GxTexture* texture, uint32_t columns) {
  m_pPrivateImage = texture;
  m_PrivateColumns = columns;
}

// The high byte of the code picks a block and the low byte a slot. A slot whose kind is 0 was
// never filled.
const GxGlyphRecord* GxGDIFontMap::FindRecord(char16_t code) const {
  const auto& block = m_Map[code >> 8];
  if (!block) return nullptr;
  const GxGlyphRecord& r = (*block)[code & 0xFF];
  return r.kind != 0 ? &r : nullptr;  // stored records are rendered glyphs (kind 1)
}

GxGlyphRecord GxGDIFontMap::GetGlyph(char16_t code) {
  GxGlyphRecord rec;
  // C0 controls, DEL and C1 controls give an empty record with no texture.
  if (code < 32 || (code >= 127 && code <= 159) || m_Size <= 0) return rec;
  if (code >= 0xE000 && code <= 0xF8FF) {
    if (!m_pPrivateImage || !m_PrivateColumns || !m_pPrivateImage->GetWidth()) return rec;
    const uint32_t index = code - 0xE000;
    rec.m_pTexture = m_pPrivateImage;
    rec.kind = 2;
    // Private-use records are computed on every call and never stored. With size 24 and 16
    // columns, U+E011 is index 17, at (24, 24).
    rec.x = static_cast<int32_t>((index % m_PrivateColumns) * m_Size);
    rec.y = static_cast<int32_t>((index / m_PrivateColumns) * m_Size);
    rec.width = rec.height = m_Size;
    rec.left = m_pPrivateImage->ToU(static_cast<float>(rec.x));
    rec.top = m_pPrivateImage->ToV(static_cast<float>(rec.y));
    rec.right = m_pPrivateImage->ToU(static_cast<float>(rec.x + rec.width));
    rec.bottom = m_pPrivateImage->ToV(static_cast<float>(rec.y + rec.height));
    return rec;
  }
  if (const GxGlyphRecord* known = FindRecord(code)) return *known;

  const int32_t size = std::min(m_Size, 64);
  GxGlyphFont* font = CachedFont(m_FaceName, size);
  if (!font) return rec;
  GxGlyphBitmap g;
  // When rendering fails, a blank cell is still reserved and cached, so the character is not
  // rendered again.
  const bool has = font->RenderGlyph(code, g);
  // the cell: the character's advance, widened to hold an overhanging black box
  const int32_t adv = size * (GxIsHalfWidthChar(code) ? 1 : 2) / 2;
  // Ink left of the pen widens the cell on the left. With advance 12, originX -2 and a 15-pixel
  // black box, pad is 2 and the cell is max(12, 2 - 2 + 15) = 15 wide.
  const int32_t pad = std::max(0, -g.originX);
  const int32_t cellW = std::max(adv, pad + g.originX + static_cast<int32_t>(g.blackBoxX));
  // Pages are 256 pixels square for sizes up to 17 and 512 for larger sizes.
  const int32_t page = size <= 17 ? 256 : 512;
  ++m_GlyphCount;
  // glyphs are packed left to right in lines of the map's size
  if (m_Current >= 0) {
    auto& p = m_Pages[m_Current];
    // A cell that would cross the right edge starts a new line.
    if (p.m_NextX + cellW > page) {
      p.m_NextX = 0;
      p.m_NextLine += size;
    }
  }
  // A new page is opened when none exists or the next line does not fit. With page 256 and size
  // 16, a line starting at 240 fails the test (256 is not < 256) and opens a page.
  if (m_Current < 0 || !(m_Pages[m_Current].m_NextLine + size < page)) {
    auto* tex = new GxTextureText();
    tex->SetFaceName(m_FaceName);
    // The map's address and a serial number make each page's name unique.
    GxString name = GxFormat(u"glyphmap_%p_%u", static_cast<const void*>(this), ++m_PageSerial);
    if (!tex->CreateTexture(name, page, page, GXFMT_A8R8G8B8, 1)) {
      delete tex;
      return rec;
    }
    m_Pages.push_back({tex, 0, 0});
    m_Current = static_cast<int32_t>(m_Pages.size()) - 1;
  }
  auto& p = m_Pages[m_Current];
  GxTextureText* tex = p.m_pTexture;
  GxGfxRect cell{p.m_NextX, p.m_NextLine, p.m_NextX + cellW, p.m_NextLine + size};
  if (has && g.blackBoxX > 0) {
    uint8_t* bits = nullptr;
    uint32_t pitch = 0;
    if (tex->LockRect(&cell, &bits, &pitch, nullptr, nullptr, nullptr, false)) {
      // The pointer is moved back by the cell's top rows and left pixels, so the texture
      // coordinates DrawGlyph passes to Plot land inside the cell.
      uint8_t* origin = bits - static_cast<size_t>(cell.top) * pitch - static_cast<size_t>(cell.left) * 4;
      // The glyph is drawn in white; its colour is applied when the record is drawn or copied.
      tex->DrawGlyph(font, origin, pitch, code, cell.left + pad, cell.top, size, 0xFFFFFFFF, nullptr);
      tex->UnlockRect();
    }
  }
  p.m_NextX += cellW;
  rec.m_pTexture = tex;
  rec.kind = 1;
  rec.x = cell.left;
  rec.y = cell.top;
  rec.width = cellW;
  rec.height = size;
  rec.left = tex->ToU(static_cast<float>(cell.left));
  rec.top = tex->ToV(static_cast<float>(cell.top));
  rec.right = tex->ToU(static_cast<float>(cell.right));
  rec.bottom = tex->ToV(static_cast<float>(cell.bottom));
  // penX records the pad, so drawing places the cell that far left of the pen.
  rec.penX = pad;
  auto& block = m_Map[code >> 8];
  // A block is created the first time any code in its 256-code range is stored.
  if (!block) block = std::make_unique<std::array<GxGlyphRecord, 256>>();
  (*block)[code & 0xFF] = rec;
  return rec;
}

namespace {

// The glyph's quad with the pen at (x, y): its cell from pen x - penX, with
// the sprite's half-pixel offset; false when it lies wholly outside the
// viewport. (The same corners and texture coordinates as DrawSprite without
// rotation, built directly: a message draws six of these a letter.)
bool GlyphQuad(const GxGlyphRecord& g, float x, float y, const GxGfxVec2& scale, GxColor color, GxVertex2D v[4]) {
  // The cell starts penX, scaled, to the left of the pen. Subtracting 0.5 applies the sprite
  // half-pixel offset.
  const float x0 = x - scale.x * static_cast<float>(g.penX) - 0.5f, y0 = y - 0.5f;
  const float x1 = x0 + scale.x * static_cast<float>(g.width), y1 = y0 + scale.y * static_cast<float>(g.height);
  const GxGfxVec2 corners[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  // A quad lying wholly outside the viewport is dropped before any vertices are written.
  if (GxDraw2D::IsCulled(corners)) return false;
  v[0] = GxVertex2D{x0, y0, 0.0f, 1.0f, color, 0, g.left, g.top};
  v[1] = GxVertex2D{x0, y1, 0.0f, 1.0f, color, 0, g.left, g.bottom};
  v[2] = GxVertex2D{x1, y1, 0.0f, 1.0f, color, 0, g.right, g.bottom};
  v[3] = GxVertex2D{x1, y0, 0.0f, 1.0f, color, 0, g.right, g.top};
  return true;
}

}  // namespace

void GxGDIFontMap::DrawGlyph(const GxGlyphRecord& g, float x, float y, const GxGfxVec2& scale, GxColor color,
                             int blendMode) {
  if (!g.m_pTexture) return;
  GxVertex2D v[4];
  // The blend mode is set only when there is something to queue.
  if (!GlyphQuad(g, x, y, scale, color, v)) return;
  GxGraphics::SetBlendMode(0, blendMode);
  GxQueueFans(g.m_pTexture, v, 1);
}

void GxGDIFontMap::DrawGlyphOutline(const GxGlyphRecord& g, float x, float y, const GxGfxVec2& scale, GxColor color,
                                    int blendMode, float t) {
  if (!g.m_pTexture) return;
  static const float kOffsets[4][2] = {{-1, -1}, {1, 1}, {1, -1}, {-1, 1}};
  // Up to four quads of four vertices each; culled offsets are skipped.
  GxVertex2D v[16];
  size_t n = 0;
  for (const auto& o : kOffsets)
    if (GlyphQuad(g, x + o[0] * t, y + o[1] * t, scale, color, v + 4 * n)) ++n;
  if (n == 0) return;
  GxGraphics::SetBlendMode(0, blendMode);
  GxQueueFans(g.m_pTexture, v, n);
}

void GxGDIFontMap::DrawGlyphWithEffects(const GxGlyphRecord& g, float x, float y, const GxGfxVec2& scale,
                                        float shadowOffset, GxColor shadowColor, GxColor edgeColor, GxColor color,
                                        int blendMode) {
  if (!g.m_pTexture) return;
  static const float kOffsets[4][2] = {{-1, -1}, {1, 1}, {1, -1}, {-1, 1}};
  // Room for six quads: the shadow, four edge copies and the glyph.
  GxVertex2D v[24];
  size_t n = 0;
  if (shadowOffset != 0.0f && GlyphQuad(g, x + shadowOffset, y + shadowOffset, scale, shadowColor, v + 4 * n)) ++n;
  if (edgeColor != 0)
    for (const auto& o : kOffsets)
      if (GlyphQuad(g, x + o[0], y + o[1], scale, edgeColor, v + 4 * n)) ++n;
  // When blendMode is 2, the shadow, edge and glyph go out in one batch. Otherwise the shadow and
  // edge are flushed first with mode 2, and the array is reused for the glyph.
  if (blendMode != 2 && n > 0) {  // shadow and edge keep blend mode 2
    GxGraphics::SetBlendMode(0, 2);
    GxQueueFans(g.m_pTexture, v, n);
    n = 0;
  }
  if (GlyphQuad(g, x, y, scale, color, v + 4 * n)) ++n;
  if (n == 0) return;
  GxGraphics::SetBlendMode(0, blendMode);
  GxQueueFans(g.m_pTexture, v, n);
}

// ---- GxGlyphMapCache ----------------------------------------------------------------------

GxGDIFontMap* GxGlyphMapCache::Get(int32_t size, const GxString& face) {
  // Sizes outside 1-256 get null. A failed Create is stored as null under its key, so later calls
  // for the same size and face return null without retrying.
  if (size <= 0 || size > 256) return nullptr;
  auto key = std::make_pair(face, size);
  auto it = m_Maps.find(key);
  if (it != m_Maps.end()) return it->second.get();
  auto map = std::make_unique<GxGDIFontMap>();
  if (!map->Create(size, face.empty() ? nullptr : &face)) map.reset();
  GxGDIFontMap* p = map.get();
  m_Maps[key] = std::move(map);  // a failure is remembered too
  return p;
}

void GxGlyphMapCache::Release() { m_Maps.clear(); }

// ---- glyph-map text into a texture --------------------------------------------------------

bool GxTextureText::DrawFontMapText(GxGDIFontMap* map, GxStringView text, int32_t x, int32_t y, GxColor color,
                                    int32_t* outX, int32_t* outY) {
  if (outX) *outX = x;
  if (outY) *outY = y;
  // Only A8R8G8B8 targets are written, since texels are copied as 32-bit values.
  if (!map || map->GetSize() <= 0 || m_Format != GXFMT_A8R8G8B8) return false;
  uint8_t* bits = nullptr;
  uint32_t pitch = 0;
  // glyphs first: rendering one may lock its page, and the page may not be this texture
  struct Placed {
    GxGlyphRecord g;
    int32_t x;
  };
  std::vector<Placed> placed;
  // All glyphs are resolved before this texture is locked, because GetGlyph may lock a page. If a
  // glyph's page is this texture, the call fails before any lock is taken.
  for (char16_t c : text) {
    if (c == 0) break;
    const GxGlyphRecord g = map->GetGlyph(c);
    if (g.m_pTexture == this) return false;
    // The copy starts penX left of the pen, matching how GxGDIFontMap::DrawGlyph places the cell.
    if (g.m_pTexture) placed.push_back({g, x - g.penX});
    x += map->GetSize() * (GxIsHalfWidthChar(c) ? 1 : 2) / 2;
  }
  if (!LockRect(nullptr, &bits, &pitch, nullptr, nullptr, nullptr, false)) return false;
  for (const Placed& p : placed) {
    // Pages and private-use images are both GxTexture. Source textures that are not A8R8G8B8 are
    // skipped.
    auto* page = dynamic_cast<GxTexture*>(p.g.m_pTexture);
    if (!page || page->GetFormat() != GXFMT_A8R8G8B8) continue;
    const GxGfxRect src{p.g.x, p.g.y, p.g.x + p.g.width, p.g.y + p.g.height};
    uint8_t* sbits = nullptr;
    uint32_t spitch = 0;
    if (!page->LockRect(&src, &sbits, &spitch, nullptr, nullptr, nullptr, true)) continue;
    for (int32_t row = 0; row < p.g.height; ++row) {
      const int32_t ty = y + row;
      if (ty < 0 || ty >= static_cast<int32_t>(m_Height)) continue;
      for (int32_t col = 0; col < p.g.width; ++col) {
        const int32_t tx = p.x + col;
        if (tx < 0 || tx >= static_cast<int32_t>(m_Width)) continue;
        uint32_t texel = 0;
        std::memcpy(&texel, sbits + static_cast<size_t>(row) * spitch + static_cast<size_t>(col) * 4, 4);
        // image glyphs keep their own colours; rendered ones take the colour
        if (p.g.kind == 1) texel = (texel & 0xFF000000u) | (color & 0x00FFFFFFu);
        // Texels with zero alpha are not written, so a cell's empty margin does not erase ink that
        // a neighbouring glyph drew there.
        if ((texel >> 24) == 0) continue;  // neighbours' overhangs stay
        std::memcpy(bits + static_cast<size_t>(ty) * pitch + static_cast<size_t>(tx) * 4, &texel, 4);
      }
    }
    page->UnlockRect();
  }
  UnlockRect();
  if (outX) *outX = x;
  if (outY) *outY = y;
  return true;
}
