/*
 * Opens glyph fonts by face name and rasterises single characters into coverage bitmaps.
 * GxOpenGlyphFont maps Windows family names to installed ones, asks fontconfig for a file through
 * Match, opens it through the shared face cache and wraps it in a FreeTypeFont. RenderGlyph uses
 * the main face, or a per-character fallback face found by charset matching. It sizes that face so
 * its ascent plus descent fill the cell height, renders it, and converts coverage to 0–64 levels
 * in rows padded to 4 bytes. The mutex gLock guards the library, the face cache and each font's
 * fallback map; both exported entry points that touch them take it first.
 */
#include "platform/freetype/glyph_raster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "base/log.h"

namespace {

// The helpers below take no lock of their own, so callers must already hold this.
std::mutex gLock;  // FreeType library and face cache
FT_Library gLibrary = nullptr;

struct FaceEntry {
  FT_Face face = nullptr;
};
// A function-local static, built on first use; its faces are shared by every font, whatever its
// height.
std::map<std::string, FaceEntry>& Faces() {
  static std::map<std::string, FaceEntry> faces;
  return faces;
}

// A second call returns true at once; on failure gLibrary is reset to null so a later call
// retries.
bool InitLibrary() {
  if (gLibrary) return true;
  if (FT_Init_FreeType(&gLibrary) != 0) {
    gLibrary = nullptr;
    return false;
  }
  FcInit();
  return true;
}

// Failures are cached too: a file that FT_New_Face rejects is stored as a null face, so later
// calls return null without retrying. Example: ("/x.ttc", 1) uses the key "/x.ttc#1".
FT_Face OpenFace(const std::string& path, int index) {
  const std::string key = path + "#" + std::to_string(index);
  auto& faces = Faces();
  auto it = faces.find(key);
  if (it != faces.end()) return it->second.face;
  FT_Face face = nullptr;
  if (FT_New_Face(gLibrary, path.c_str(), index, &face) != 0) face = nullptr;
  faces[key].face = face;
  return face;
}

// Lowercases ASCII only; bytes of multibyte UTF-8 characters pass through unchanged.
std::string Lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Windows face names the games use, mapped to faces a Debian system has.
std::string MapFamily(const std::string& name) {
  static const char* const kGothic[] = {"ms gothic", "ｍｓ ゴシック", "ms pgothic", "ｍｓ ｐゴシック", "ms ui gothic",
                                        "meiryo", "メイリオ", "meiryo ui", "simhei", "yu gothic", "游ゴシック", ""};
  static const char* const kMincho[] = {"ms mincho", "ｍｓ 明朝", "ms pmincho", "ｍｓ ｐ明朝", "yu mincho", "游明朝"};
  // Entries are compared against the lowercased name. Gothic-style names resolve to
  // GxDefaultJapaneseFace() and Mincho-style ones to IPAMincho; any other name is returned
  // unchanged.
  const std::string l = Lower(name);
  for (const char* g : kGothic)
    if (l == g) return GxDefaultJapaneseFace();
  for (const char* m : kMincho)
    if (l == m) return "IPAMincho";
  return name;
}

// The file of the best face for a family (and optionally a character).
bool Match(const std::string& family, FcCharSet* need, std::string& path, int& index, bool requireFamily) {
  // The query holds the family if one is given, a Japanese language preference and, optionally, a
  // charset the match must cover; substitutions fill in the rest before FcFontMatch picks the
  // closest font.
  FcPattern* pat = FcPatternCreate();
  if (!family.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  if (need) FcPatternAddCharSet(pat, FC_CHARSET, need);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* m = FcFontMatch(nullptr, pat, &res);
  bool ok = false;
  if (m) {
    FcChar8* file = nullptr;
    FcChar8* fam = nullptr;
    int idx = 0;
    if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(m, FC_INDEX, 0, &idx);
      // With requireFamily, FcFontMatch's closest font is accepted only when one of its family
      // names equals the request case-insensitively, because it returns some font even for unknown
      // families. The caller then moves on to its next candidate.
      bool famOk = !requireFamily;
      for (int i = 0; requireFamily && FcPatternGetString(m, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
        if (Lower(reinterpret_cast<const char*>(fam)) == Lower(family)) famOk = true;
      if (famOk) {
        // path and index are written only on success, so a failed attempt leaves the caller's
        // values untouched.
        path = reinterpret_cast<const char*>(file);
        index = idx;
        ok = true;
      }
    }
    FcPatternDestroy(m);
  }
  FcPatternDestroy(pat);
  return ok;
}

class FreeTypeFont : public GxGlyphFont {
 public:
  FreeTypeFont(FT_Face face, std::string path, int32_t height) : m_Face(face), m_Path(std::move(path)), m_Height(height) {
    SizeFace(face, m_Ascent, m_Descent);
  }
  int32_t GetHeight() const override { return m_Height; }
  int32_t GetAscent() const override { return m_Ascent; }
  int32_t GetDescent() const override { return m_Descent; }
  std::string GetFacePath() const override { return m_Path; }

  bool RenderGlyph(char32_t code, GxGlyphBitmap& out) override {
    std::lock_guard<std::mutex> l(gLock);
    out = GxGlyphBitmap();
    FT_Face face = m_Face;
    FT_UInt gi = FT_Get_Char_Index(face, code);
    if (gi == 0) {
      face = Fallback(code);
      if (!face) return false;
      gi = FT_Get_Char_Index(face, code);
    }
    int32_t asc = 0, desc = 0;
    // The face may be shared with fonts of other heights, so it is resized before every load; a
    // fallback face is also sized to this font's height. The asc and desc results are not used.
    SizeFace(face, asc, desc);
    if (FT_Load_Glyph(face, gi, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bm = face->glyph->bitmap;
    out.originX = face->glyph->bitmap_left;
    // a fallback face keeps this font's baseline
    out.originY = face->glyph->bitmap_top;
    // advance.x is 26.6 fixed point, and adding 32 before the shift rounds to nearest. Example:
    // 650 (10.16 px) gives (650+32)>>6 = 10.
    out.advance = static_cast<int32_t>((face->glyph->advance.x + 32) >> 6);
    out.blackBoxX = bm.width;
    out.blackBoxY = bm.rows;
    // Rounds the width up to a multiple of 4: width 13 gives 16.
    out.pitch = (bm.width + 3) & ~3u;
    out.levels.assign(static_cast<size_t>(out.pitch) * bm.rows, 0);
    for (unsigned y = 0; y < bm.rows; ++y) {
      const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      for (unsigned x = 0; x < bm.width; ++x) {
        // Monochrome bitmaps pack 8 pixels per byte, most significant bit first, expanded to 0 or
        // 255; grey bitmaps are read as they are, using FreeType's own row pitch.
        uint32_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255 : row[x];
        // Rescales 0–255 to 0–64 with rounding: 255 gives 64, and 128 gives (8192+127)/255 = 32.
        out.levels[static_cast<size_t>(y) * out.pitch + x] = static_cast<uint8_t>((v * 64 + 127) / 255);
      }
    }
    return true;
  }

 private:
  // The cell height is the requested size, as with a positive font height:
  // the em is scaled so that the face's ascent plus descent fill it.
  void SizeFace(FT_Face face, int32_t& ascent, int32_t& descent) {
    double asc = face->ascender, desc = -face->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
      if (os2->usWinAscent + os2->usWinDescent > 0) {
        asc = os2->usWinAscent;
        desc = os2->usWinDescent;
      }
    }
    // At least 1, so a face reporting zero metrics cannot cause a division by zero.
    const double total = std::max(1.0, asc + desc);
    // Example: height 16, 1000 units per em, winAscent 880 and winDescent 120 give an em of 16 px,
    // an ascent of round(14.08) = 14 and a descent of 2.
    const double em = m_Height * face->units_per_EM / total;
    // The size is 26.6 points at 72 dpi, so one point is one pixel.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72);
    ascent = static_cast<int32_t>(std::lround(asc * m_Height / total));
    // Descent takes the remainder, so ascent plus descent always equal the cell height.
    descent = m_Height - ascent;
  }

  // Misses are cached as null, so a character that no face covers is searched for only once per
  // font.
  FT_Face Fallback(char32_t code) {
    auto it = m_Fallbacks.find(code);
    if (it != m_Fallbacks.end()) return it->second;
    FT_Face face = nullptr;
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, code);
    std::string path;
    int index = 0;
    if (Match("", cs, path, index, false)) {
      FT_Face f = OpenFace(path, index);
      // The best match may still lack the character, so its cmap is checked before the face is
      // accepted.
      if (f && FT_Get_Char_Index(f, code) != 0) face = f;
    }
    FcCharSetDestroy(cs);
    m_Fallbacks[code] = face;
    return face;
  }

  // Borrowed from the face cache; the font does not close it.
  FT_Face m_Face;
  std::string m_Path;
  int32_t m_Height;
  int32_t m_Ascent = 0, m_Descent = 0;
  // Maps a character to its fallback face, or to null when none has it; RenderGlyph reaches it
  // only under gLock.
  std::map<char32_t, FT_Face> m_Fallbacks;
};

}  // namespace

const char* GxDefaultJapaneseFace() { return "IPAGothic"; }

std::unique_ptr<GxGlyphFont> GxOpenGlyphFont(const std::string& faceName, int32_t height) {
  std::lock_guard<std::mutex> l(gLock);
  // A height of zero or less is rejected before the library is initialised.
  if (height <= 0 || !InitLibrary()) return nullptr;
  std::string path;
  int index = 0;
  const std::string family = MapFamily(faceName);
  // Tries the mapped family, then the default Japanese family, then whatever fontconfig prefers;
  // only the last attempt accepts a font of another family.
  if (!Match(family, nullptr, path, index, true) && !Match(GxDefaultJapaneseFace(), nullptr, path, index, true) &&
      !Match("", nullptr, path, index, false)) {
    LogError(u"Error/GxGlyphFont no face for \"%s\"\n", faceName);
    return nullptr;
  }
  // A null cached from an earlier failed open also ends here.
  FT_Face face = OpenFace(path, index);
  if (!face) {
    LogError(u"Error/GxGlyphFont cannot open \"%s\"\n", path);
    return nullptr;
  }
  return std::make_unique<FreeTypeFont>(face, path, height);
}

bool GxIsHalfWidth(char32_t c) {
  // Counts below 0x80, 0xA0–0xFF, 0xFF61–0xFFDC and 0xFFE8–0xFFEE as half width; everything else,
  // including 0x80–0x9F, is full width.
  return c < 0x80 || (c >= 0xA0 && c <= 0xFF) || (c >= 0xFF61 && c <= 0xFFDC) || (c >= 0xFFE8 && c <= 0xFFEE);
}
