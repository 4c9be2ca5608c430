// fontbake: renders characters of a TrueType/OpenType font into the picture
// and glyph table (".fmp") of a bitmap font, with an optional edge and
// shadow. The characters are ranges, a list, or every character used in a
// game's scripts. See docs/fontbake.md.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/gxstring.h"
#include "graphics/font.h"
#include "tool_support.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: fontbake [options] FONT_FILE OUTPUT\n"
    "\n"
    "Writes OUTPUT.png and OUTPUT.fmp: a bitmap font of the characters asked\n"
    "for, rendered from FONT_FILE (TrueType or OpenType).\n"
    "\n"
    "characters (together; the default is 0x20-0x7e):\n"
    "  --range A-B         the characters A to B (0x3041, U+3041 or decimal)\n"
    "  --chars TEXT        these characters (UTF-8)\n"
    "  --chars-from PATH   every character of a text file, or of the .qor and\n"
    "                      .txt files below a folder (a game's scripts and\n"
    "                      tables); UTF-8, UTF-16 with BOM or Shift-JIS\n"
    "look:\n"
    "  --size N            line height in pixels (default 24)\n"
    "  --color C           fill colour, #rrggbb or #rrggbbaa (default #ffffff)\n"
    "  --edge N            an edge of N pixels around the characters (0-8)\n"
    "  --edge-color C      (default #000000)\n"
    "  --shadow DX,DY      a shadow moved by DX, DY pixels (-8 to 8)\n"
    "  --shadow-color C    (default #00000080)\n"
    "output:\n"
    "  --name NAME         the font name in the file (15 characters at most;\n"
    "                      default: OUTPUT's file name)\n"
    "  --width N           picture width, a power of two (default: chosen so\n"
    "                      that the picture is about square)\n"
    "  --face-index N      the face of a font collection (default 0)\n"
    "  --help              this text\n"
    "\n"
    "exit status: 0 success, 1 characters the font cannot draw (or none at\n"
    "all), 2 bad usage or files that cannot be read or written.\n";

// Everything the command line sets. anyChars becomes true once any character option is given, even
// one that added nothing, and then the 0x20-0x7e default is not used; colours are 0xAARRGGBB.
struct Options {
  std::string font, output;
  std::set<uint32_t> chars;
  bool anyChars = false;
  int size = 24;
  uint32_t color = 0xFFFFFFFFu, edgeColor = 0xFF000000u, shadowColor = 0x80000000u;
  int edge = 0, shadowX = 0, shadowY = 0;
  bool shadow = false;
  std::string name;
  int width = 0;
  int faceIndex = 0;
};

int Usage(const std::string& msg) {
  std::fprintf(stderr, "fontbake: error: %s\n(fontbake --help shows the options)\n", msg.c_str());
  return tool::kExitUsage;
}

// A 0x, 0X, U+ or u+ prefix means hexadecimal and anything else decimal; all the rest must parse
// and be at most 0x10FFFF, so U+3041 gives 0x3041 and 65 gives 0x41.
bool ParseCode(std::string s, uint32_t& out) {
  int base = 10;
  if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0 || s.rfind("U+", 0) == 0 || s.rfind("u+", 0) == 0) {
    s = s.substr(2);
    base = 16;
  }
  if (s.empty()) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(s.c_str(), &end, base);
  if (*end || v > 0x10FFFF) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// #rrggbb or #rrggbbaa to 0xAARRGGBB
bool ParseColour(const std::string& s, uint32_t& out) {
  if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(s.c_str() + 1, &end, 16);
  if (*end) return false;
  // Eight digits are rrggbbaa, rotated right by a byte: #ff000080 gives 0xff000080 >> 8 =
  // 0x00ff0000 ORed with 0x80000000, which is 0x80ff0000.
  out = s.size() == 7 ? (0xFF000000u | static_cast<uint32_t>(v))
                      : ((static_cast<uint32_t>(v) >> 8) | (static_cast<uint32_t>(v) << 24));
  return true;
}

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte sets the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four. Any other lead byte, a sequence that runs past the end, or a follower that is not
    // 10xxxxxx means the text is not UTF-8. For example, 0xE3 >> 4 is 14, so 0xE3 starts three
    // bytes.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!n || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

// The text of a script or table file as UTF-16, the way the tools read them.
GxString DecodeText(const std::string& bytes) {
  // A leading FF FE is read as little-endian UTF-16 pairs after the mark; a lone last byte is
  // dropped.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    GxString w;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      w.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return w;
  }
  std::string body = bytes;
  if (body.rfind("\xEF\xBB\xBF", 0) == 0) body = body.substr(3);
  // Otherwise a UTF-8 mark is dropped, and text that is not valid UTF-8 is taken as Shift-JIS.
  return ValidUtf8(body) ? GxUtf8ToUtf16(body) : GxSjisToUtf16(body);
}

void AddText(Options& o, const GxString& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate is kept as it is.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    // Control characters, DEL and the byte order mark are never baked.
    if (c >= 0x20 && c != 0x7F && c != 0xFEFF) o.chars.insert(c);
  }
  o.anyChars = true;
}

bool AddFrom(Options& o, const std::string& path) {
  std::error_code ec;
  std::vector<fs::path> files;
  if (fs::is_directory(path, ec)) {
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const std::string leaf = it->path().filename().string();
      // Names beginning with a dot are skipped, and a folder with such a name is not entered.
      if (!leaf.empty() && leaf[0] == '.') {
        if (it->is_directory(ec)) it.disable_recursion_pending();
        continue;
      }
      std::string ext = it->path().extension().string();
      // The extension is compared in lower case, so .QOR and .Txt count too.
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if (it->is_regular_file(ec) && (ext == ".qor" || ext == ".txt")) files.push_back(it->path());
    }
  } else {
    files.push_back(path);
  }
  // Sorting makes the first unreadable file reported independent of directory order; the set of
  // characters comes out the same either way.
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    std::string bytes;
    if (!tool::ReadFile(f.string(), bytes)) {
      std::fprintf(stderr, "%s: error: cannot read\n", f.string().c_str());
      return false;
    }
    AddText(o, DecodeText(bytes));
  }
  o.anyChars = true;
  return true;
}

struct Glyph {
  uint32_t code = 0;
  int advance = 0;  // pen advance of the face, pixels
  int boxW = 0;     // advance + edge and shadow room: the entry's width
  std::vector<uint8_t> cover;  // boxW x cellH coverage of the fill
  int x = 0, y = 0;            // place in the picture
};

// Coverage of the glyph's outline drawn into a box, the pen at (ox, baseline).
void Render(FT_Face face, Glyph& g, int cellH, int ox, int baseline) {
  g.cover.assign(static_cast<size_t>(g.boxW) * cellH, 0);
  const FT_Bitmap& bm = face->glyph->bitmap;
  // FreeType places the bitmap relative to the pen: bitmap_left columns right of ox and bitmap_top
  // rows above the baseline.
  const int left = ox + face->glyph->bitmap_left, top = baseline - face->glyph->bitmap_top;
  for (unsigned y = 0; y < bm.rows; ++y)
    for (unsigned x = 0; x < bm.width; ++x) {
      const int dx = left + static_cast<int>(x), dy = top + static_cast<int>(y);
      if (dx < 0 || dy < 0 || dx >= g.boxW || dy >= cellH) continue;  // ink beyond the box is cut
      // FreeType's pitch is negative for bottom-up bitmaps, so the row offset is computed as a
      // signed value.
      const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      // A one-bit bitmap packs eight pixels per byte, most significant bit first, and each bit
      // becomes 0 or 255; grey bitmaps are used as they are.
      const uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0) : row[x];
      g.cover[static_cast<size_t>(dy) * g.boxW + dx] = v;
    }
}

// Straight-alpha "over" of a colour with coverage a (0-1) onto dst.
void Over(uint32_t& dst, uint32_t colour, float a) {
  // Coverage scales the colour's own alpha. A result of zero returns early, which also keeps oa
  // above zero for the division below.
  const float sa = a * static_cast<float>(colour >> 24) / 255.0f;
  if (sa <= 0) return;
  const float da = static_cast<float>(dst >> 24) / 255.0f;
  const float oa = sa + da * (1 - sa);
  auto ch = [&](int s) {
    const float sc = static_cast<float>((colour >> s) & 0xFF), dc = static_cast<float>((dst >> s) & 0xFF);
    return static_cast<uint32_t>(std::lround((sc * sa + dc * da * (1 - sa)) / oa)) & 0xFF;
  };
  // Example: white at alpha 255 with a = 0.5 over a transparent pixel gives sa 0.5, da 0 and oa
  // 0.5; each channel is 255 * 0.5 / 0.5 = 255, and alpha is lround(127.5) = 128, so the result is
  // 0x80FFFFFF.
  dst = (static_cast<uint32_t>(std::lround(oa * 255)) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Consumes and returns the argument after the option, or null when the option is the last
    // argument.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return tool::kExitOk;
    } else if (a == "--range") {
      const char* v = next();
      const std::string s = v ? v : "";
      const size_t dash = s.find('-', 1);
      uint32_t from = 0, to = 0;
      if (dash == std::string::npos || !ParseCode(s.substr(0, dash), from) || !ParseCode(s.substr(dash + 1), to) ||
          to < from)
        return Usage("--range needs A-B with A <= B (0x41-0x5a, U+3041-U+3096 or 65-90)");
      // Codes below 0x20 are never added; from 0x41 to 0x5a this adds 26 characters.
      for (uint32_t c = std::max<uint32_t>(from, 0x20); c <= to; ++c) o.chars.insert(c);
      o.anyChars = true;
    } else if (a == "--chars") {
      const char* v = next();
      if (!v) return Usage("--chars needs the characters");
      AddText(o, GxUtf8ToUtf16(v));
    } else if (a == "--chars-from") {
      const char* v = next();
      if (!v) return Usage("--chars-from needs a file or folder");
      if (!fs::exists(v)) {
        std::fprintf(stderr, "%s: error: no such file or folder\n", v);
        return tool::kExitUsage;
      }
      if (!AddFrom(o, v)) return tool::kExitUsage;
    } else if (a == "--size") {
      const char* v = next();
      // atoi gives 0 for text that is not a number, which the range check then rejects.
      o.size = v ? std::atoi(v) : 0;
      if (o.size < 4 || o.size > 256) return Usage("--size is a number from 4 to 256");
    } else if (a == "--color" || a == "--edge-color" || a == "--shadow-color") {
      const char* v = next();
      uint32_t c = 0;
      if (!v || !ParseColour(v, c)) return Usage(a + " needs #rrggbb or #rrggbbaa");
      (a == "--color" ? o.color : a == "--edge-color" ? o.edgeColor : o.shadowColor) = c;
    } else if (a == "--edge") {
      const char* v = next();
      o.edge = v ? std::atoi(v) : -1;
      if (!v || o.edge < 0 || o.edge > 8) return Usage("--edge is a number from 0 to 8");
    } else if (a == "--shadow") {
      const char* v = next();
      if (!v || std::sscanf(v, "%d,%d", &o.shadowX, &o.shadowY) != 2 || std::abs(o.shadowX) > 8 ||
          std::abs(o.shadowY) > 8)
        return Usage("--shadow needs DX,DY from -8 to 8");
      o.shadow = true;
    } else if (a == "--name") {
      const char* v = next();
      if (!v) return Usage("--name needs a name");
      o.name = v;
    } else if (a == "--width") {
      const char* v = next();
      o.width = v ? std::atoi(v) : 0;
      // x & (x - 1) is zero only for powers of two: 512 & 511 is 0, but 384 & 383 is 256.
      if (o.width < 16 || o.width > 8192 || (o.width & (o.width - 1))) return Usage("--width is a power of two from 16 to 8192");
    } else if (a == "--face-index") {
      const char* v = next();
      o.faceIndex = v ? std::atoi(v) : -1;
      if (!v || o.faceIndex < 0) return Usage("--face-index needs a number");
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option '" + a + "'");
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return Usage("give a font file and an output name");
  o.font = positional[0];
  fs::path out(positional[1]);
  // A .fmp or .png extension is dropped, so both fonts/main.fmp and fonts/main write
  // fonts/main.png and fonts/main.fmp.
  if (out.extension() == ".fmp" || out.extension() == ".png") out.replace_extension();
  if (!o.anyChars)
    for (uint32_t c = 0x20; c <= 0x7E; ++c) o.chars.insert(c);
  if (o.name.empty()) o.name = out.filename().string();

  tool::Diag diag;
  // the table is indexed by 16-bit codes
  for (auto it = o.chars.begin(); it != o.chars.end();) {
    if (*it > 0xFFFF) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "U+%04X is outside the 16-bit range of bitmap fonts; left out", *it);
      diag.Warning(o.font, buf);
      // erase returns the next element, so this branch does not step the iterator.
      it = o.chars.erase(it);
    } else {
      ++it;
    }
  }
  if (o.chars.empty()) {
    diag.Error(o.font, "no characters to bake");
    return tool::kExitInput;
  }

  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    std::fprintf(stderr, "fontbake: error: FreeType cannot start\n");
    return tool::kExitUsage;
  }
  if (FT_New_Face(lib, o.font.c_str(), o.faceIndex, &face) != 0) {
    std::fprintf(stderr, "%s: error: not a font FreeType can read\n", o.font.c_str());
    FT_Done_FreeType(lib);
    return tool::kExitUsage;
  }
  // As the engine's glyph maps do: the em is scaled so that the face's
  // Windows ascent and descent together fill the line height.
  double ascentUnits = face->ascender, descentUnits = -face->descender;
  // The OS/2 values are used only when the table exists and their sum is above zero; otherwise the
  // face's ascender and descender are used.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      ascentUnits = os2->usWinAscent;
      descentUnits = os2->usWinDescent;
    }
  }
  const double units = std::max(1.0, ascentUnits + descentUnits);
  // Example: size 24, 2048 units per em, ascent 1900 and descent 500 give units 2400 and em = 24 *
  // 2048 / 2400 = 20.48 pixels, passed as 1311 in 26.6 fixed point; at 72 dpi a point is one
  // pixel. The ascent is lround(24 * 1900 / 2400) = 19.
  const double em = o.size * face->units_per_EM / units;
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72);
  const int ascent = static_cast<int>(std::lround(o.size * ascentUnits / units));

  const int e = o.edge;
  const int sx = o.shadow ? o.shadowX : 0, sy = o.shadow ? o.shadowY : 0;
  const int extraW = 2 * e + std::abs(sx), extraH = 2 * e + std::abs(sy);
  const int cellH = o.size + extraH;
  // The pen sits e pixels in, plus room on the left or top when the shadow goes left or up. With e
  // = 2 and a shadow of 3,-1: extraW 7, extraH 5, ox 2 and baseline 3 + ascent.
  const int ox = e + std::max(0, -sx), baseline = e + std::max(0, -sy) + ascent;
  std::vector<Glyph> glyphs;
  for (uint32_t c : o.chars) {
    const FT_UInt index = FT_Get_Char_Index(face, c);
    // Index 0 means the face maps no glyph to c. Space and ideographic space are expected to draw
    // nothing, so they get no warning.
    if (index == 0 && c != 0x20 && c != 0x3000) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "the font has no glyph for U+%04X; it draws blank", c);
      diag.Warning(o.font, buf);
    }
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "U+%04X cannot be rendered", c);
      diag.Error(o.font, buf);
      // A glyph that fails counts an error and is skipped, so every failure is reported before the
      // run exits with status 1.
      continue;
    }
    Glyph g;
    g.code = c;
    // The advance is in 26.6 fixed point and is rounded to whole pixels: 850 is 13.28 pixels, and
    // (850 + 32) >> 6 = 13.
    g.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    // The box is at least one column wide, so a glyph with no advance and no edge or shadow still
    // has a box.
    g.boxW = std::max(1, g.advance + extraW);
    Render(face, g, cellH, ox, baseline);
    glyphs.push_back(std::move(g));
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  if (diag.Errors()) return tool::kExitInput;

  // --- layout: rows of the line height, left to right ------------------------------------
  const int cellW = o.size + extraW;  // the advance outside the range, and of codes not baked
  // The area also counts one blank cell of cellW, which is placed before the glyphs.
  int64_t area = static_cast<int64_t>(cellW) * cellH;
  for (const Glyph& g : glyphs) area += static_cast<int64_t>(g.boxW) * cellH;
  int width = o.width;
  // With no --width, the width is the smallest power of two from 64 whose square reaches 5/4 of
  // the area, up to 8192. An area of 100000 needs 125000, and 512 x 512 = 262144 is the first
  // square to reach it.
  if (!width) {
    width = 64;
    while (static_cast<int64_t>(width) * width < area * 5 / 4 && width < 8192) width *= 2;
  }
  int x = 0, y = 0;
  // Fills rows left to right and starts a new row cellH lower when the next box does not fit; y
  // ends as the top of the last row.
  auto place = [&](int w, int& gx, int& gy) {
    if (x + w > width) {
      x = 0;
      y += cellH;
    }
    gx = x;
    gy = y;
    x += w;
  };
  int blankX = 0, blankY = 0;
  if (cellW > width) return Usage("--width is narrower than one character");
  place(cellW, blankX, blankY);  // a blank cell for the codes in range that were not asked for
  for (Glyph& g : glyphs) {
    if (g.boxW > width) return Usage("--width is narrower than one character");
    place(g.boxW, g.x, g.y);
  }
  // The height is the smallest power of two that holds the last row.
  int height = 1;
  while (height < y + cellH) height *= 2;
  // Positions and widths go into 16-bit table fields, so neither side may pass 65535.
  if (width > 65535 || height > 65535) {
    diag.Error(o.font, "the picture would be larger than 65535 pixels; bake fewer characters or a smaller size");
    return tool::kExitInput;
  }

  // --- the picture: shadow, then edge, then fill ------------------------------------------
  std::vector<uint32_t> px(static_cast<size_t>(width) * height, 0u);
  for (const Glyph& g : glyphs) {
    std::vector<float> fill(g.cover.size()), edge(g.cover.size(), 0.0f);
    for (size_t i = 0; i < g.cover.size(); ++i) fill[i] = g.cover[i] / 255.0f;
    // The shadow uses the edge's grown shape when there is an edge, and the fill otherwise.
    const std::vector<float>& outline = e ? edge : fill;
    if (e) {
      // the coverage grown by a disc of radius e, soft at its rim
      for (int py = 0; py < cellH; ++py)
        for (int pxl = 0; pxl < g.boxW; ++pxl) {
          float m = 0;
          for (int dy = -e; dy <= e; ++dy)
            for (int dx = -e; dx <= e; ++dx) {
              const int qx = pxl + dx, qy = py + dy;
              if (qx < 0 || qy < 0 || qx >= g.boxW || qy >= cellH) continue;
              // Each neighbour's fill is weighted by how far it lies inside radius e + 0.5,
              // clamped to 0-1, and the largest product is kept, so overlaps never exceed full
              // coverage. For e = 2, distance 2 weighs 0.5, sqrt 5 about 0.26, and sqrt 8 nothing.
              const float w = std::clamp(e + 0.5f - std::sqrt(static_cast<float>(dx * dx + dy * dy)), 0.0f, 1.0f);
              m = std::max(m, fill[static_cast<size_t>(qy) * g.boxW + qx] * w);
            }
          edge[static_cast<size_t>(py) * g.boxW + pxl] = m;
        }
    }
    for (int py = 0; py < cellH; ++py)
      for (int pxl = 0; pxl < g.boxW; ++pxl) {
        uint32_t& dst = px[static_cast<size_t>(g.y + py) * width + (g.x + pxl)];
        const size_t at = static_cast<size_t>(py) * g.boxW + pxl;
        if (o.shadow) {
          // The shadow at this pixel is the outline sample sx, sy back, so the drawn shape moves
          // by sx, sy; samples outside the box leave no shadow.
          const int qx = pxl - sx, qy = py - sy;
          if (qx >= 0 && qy >= 0 && qx < g.boxW && qy < cellH)
            Over(dst, o.shadowColor, outline[static_cast<size_t>(qy) * g.boxW + qx]);
        }
        // The shadow, then the edge, then the fill is laid over the pixel in turn, so the fill
        // ends on top.
        if (e) Over(dst, o.edgeColor, edge[at]);
        Over(dst, o.color, fill[at]);
      }
  }

  // --- the glyph table --------------------------------------------------------------------
  const uint32_t first = *o.chars.begin(), last = *o.chars.rbegin();
  GxFontHeader header;
  // The header is zeroed first, so fields not set here, and any name units past the copied ones,
  // stay zero.
  std::memset(&header, 0, sizeof header);
  header.m_First = first;
  header.m_Last = last;
  header.m_CellWidth = static_cast<uint32_t>(cellW);
  header.m_CellHeight = static_cast<uint32_t>(cellH);
  header.m_ImageWidth = static_cast<uint32_t>(width);
  header.m_ImageHeight = static_cast<uint32_t>(height);
  const GxString name = GxUtf8ToUtf16(o.name);
  if (name.size() > 15) diag.Warning(o.font, "the font name is cut to 15 characters");
  for (size_t i = 0; i < 15 && i < name.size(); ++i) header.m_Name[i] = name[i];
  // Every code from first to last starts on the blank cell with the default cell width; each baked
  // glyph then replaces its own entry at code - first.
  std::vector<GxFontGlyph> table(last - first + 1, GxFontGlyph{static_cast<uint16_t>(blankX),
                                                               static_cast<uint16_t>(blankY),
                                                               static_cast<uint16_t>(cellW), 0});
  for (const Glyph& g : glyphs)
    table[g.code - first] = GxFontGlyph{static_cast<uint16_t>(g.x), static_cast<uint16_t>(g.y),
                                        static_cast<uint16_t>(g.boxW), 0};
  std::string fmp(reinterpret_cast<const char*>(&header), sizeof header);
  // the file is little-endian, like this machine: entries are written as they lie
  fmp.append(reinterpret_cast<const char*>(table.data()), table.size() * sizeof(GxFontGlyph));

  std::error_code ec;
  // An error while creating folders is left to show up as a failed write below.
  if (!out.parent_path().empty()) fs::create_directories(out.parent_path(), ec);
  std::string why;
  const std::string png = out.string() + ".png", file = out.string() + ".fmp";
  // The picture is written before the table, and the first failure stops the run with its reason
  // and status 2.
  if (!tool::WritePngAtomic(png, static_cast<uint32_t>(width), static_cast<uint32_t>(height), px.data(), why) ||
      !tool::WriteFileAtomic(file, fmp, why)) {
    std::fprintf(stderr, "%s: error: %s\n", out.string().c_str(), why.c_str());
    return tool::kExitUsage;
  }
  // The line height printed is cellH: the size plus the room for the edge and the shadow.
  std::printf("%s: %zu characters (U+%04X to U+%04X), %dx%d picture, line height %d\n", file.c_str(), glyphs.size(),
              first, last, width, height, cellH);
  return tool::kExitOk;
}
