// gisbuild: packs a folder of PNG pictures onto atlas pages and writes the
// image set (".gis") and its page pictures. Each picture is cut into
// patterns by its side file ("NAME.cut"), transparent borders are trimmed,
// identical pieces share one place, and the pieces are packed with MaxRects
// with padding (and edge texels repeated into it) against bleeding. The same
// input always gives the same bytes. See docs/gisbuild.md.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cut_file.h"
#include "graphics/image.h"
#include "maxrects.h"
#include "motion/image_set.h"
#include "tool_support.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: gisbuild [options] PICTURE_DIR OUTPUT.gis\n"
    "\n"
    "Packs every PNG under PICTURE_DIR (sub-folders included; names are paths\n"
    "relative to it, with '/') into the image set OUTPUT.gis and its pages\n"
    "OUTPUT_0.png, OUTPUT_1.png, ... next to it. A side file NAME.cut next to\n"
    "NAME.png cuts the picture into patterns and sets their anchors.\n"
    "\n"
    "options:\n"
    "  --max-size N    largest page side, a power of two (default 2048)\n"
    "  --padding N     pixels between pieces and around the page (default 2)\n"
    "  --no-extrude    leave the padding transparent (default: repeat the\n"
    "                  pieces' edge texels into it, against bleeding)\n"
    "  --no-trim       keep transparent borders (side files may say 'trim')\n"
    "  --anchor A      anchor of patterns that name none: top-left (default),\n"
    "                  top, top-right, left, center, right, bottom-left,\n"
    "                  bottom, bottom-right\n"
    "  --economy       pages are loaded as 16-bit 4-4-4-4 textures\n"
    "  --text          write the text form (default: binary)\n"
    "  --quiet         no summary\n"
    "  --help          this text\n"
    "\n"
    "exit status: 0 success, 1 errors in the pictures or side files,\n"
    "2 bad usage or files that cannot be read or written.\n";

// Command-line settings with the defaults listed in kUsage; input and output are the two
// positional arguments.
struct Options {
  int32_t maxSize = 2048;
  int32_t padding = 2;
  bool extrude = true;
  bool trim = true;
  std::string anchor = "top-left";
  bool economy = false;
  bool text = false;
  bool quiet = false;
  std::string input, output;
};

// Prints the message to stderr and returns tool::kExitUsage, so main can return its value
// directly.
int Usage(const std::string& msg) {
  std::fprintf(stderr, "gisbuild: error: %s\n(gisbuild --help shows the options)\n", msg.c_str());
  return tool::kExitUsage;
}

// One trimmed piece of pixels, shared by identical patterns.
struct Piece {
  int32_t w = 0, h = 0;
  std::vector<uint32_t> px;
  // page stays -1 until packing places the piece. x and y are the page position of its first
  // pixel, inside the padding.
  int32_t page = -1, x = 0, y = 0;  // where its pixels start on the page
  // Set to pieces.size() at creation, so it equals the piece's index and breaks ties in the
  // packing order.
  size_t order = 0;                 // first use, for a stable packing order
};

// One pattern of a picture: its cut rectangle, where the trimmed piece starts inside that
// rectangle, and the index of its piece in pieces.
struct PatternOut {
  gis::CutPattern cut;
  int32_t offsetLeft = 0, offsetTop = 0;
  size_t piece = 0;
  // Copied from the spec's trim flag and written out as m_NoCutoffFlag.
  bool trimmed = true;
};

struct Picture {
  std::string name;  // relative, with '/'
  int32_t w = 0, h = 0;
  std::vector<PatternOut> patterns;
};

// The opaque bounds (alpha > 0) of a rectangle of the picture; a wholly
// transparent one keeps a single texel.
void Trim(const std::vector<uint32_t>& px, int32_t W, const gis::CutPattern& c, bool trim, int32_t& ox, int32_t& oy,
          int32_t& w, int32_t& h) {
  ox = 0;
  oy = 0;
  w = c.width;
  h = c.height;
  if (!trim) return;
  // Starts with empty bounds (l and t past the far edge, r and b at -1) and widens them for each
  // texel whose top byte is nonzero. For example, an 8x8 rectangle opaque only at x 2..5 on row 3
  // gives ox 2, oy 3, w 4, h 1.
  int32_t l = c.width, t = c.height, r = -1, b = -1;
  for (int32_t y = 0; y < c.height; ++y)
    for (int32_t x = 0; x < c.width; ++x)
      if (px[static_cast<size_t>(c.top + y) * W + (c.left + x)] >> 24) {
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        b = std::max(b, y);
      }
  // With no opaque texel, the piece is 1x1 at offset (0, 0), the rectangle's top-left texel.
  if (r < 0) {
    w = h = 1;
    return;
  }
  ox = l;
  oy = t;
  w = r - l + 1;
  h = b - t + 1;
}

// Returns the smallest power of two not below v, or 1 for v up to 1. v is a power of two exactly
// when the result equals v: 24 gives 32, while 64 gives 64.
int32_t PowerOfTwo(int32_t v) {
  int32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// Accepts a whole decimal string from 0 to 65536. Empty input, a negative value or trailing text
// fails and leaves v unchanged.
bool ParseInt(const char* s, int32_t& v) {
  char* end = nullptr;
  const long n = std::strtol(s, &end, 10);
  if (!*s || *end || n < 0 || n > 65536) return false;
  v = static_cast<int32_t>(n);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as the option's value and moves i past it. It returns nullptr when
    // the option is the last argument.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)what;
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return tool::kExitOk;
    } else if (a == "--max-size") {
      const char* v = value("size");
      if (!v || !ParseInt(v, o.maxSize) || o.maxSize < 16 || PowerOfTwo(o.maxSize) != o.maxSize || o.maxSize > 16384)
        return Usage("--max-size needs a power of two from 16 to 16384");
    } else if (a == "--padding") {
      const char* v = value("padding");
      if (!v || !ParseInt(v, o.padding) || o.padding > 64) return Usage("--padding needs a number from 0 to 64");
    } else if (a == "--no-extrude") {
      o.extrude = false;
    } else if (a == "--no-trim") {
      o.trim = false;
    } else if (a == "--anchor") {
      const char* v = value("anchor");
      float x, y;
      if (!v || !gis::NamedAnchor(v, 1, 1, x, y)) return Usage("--anchor needs an anchor name (see --help)");
      o.anchor = v;
    } else if (a == "--economy") {
      o.economy = true;
    } else if (a == "--text") {
      o.text = true;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option '" + a + "'");
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return Usage(positional.size() < 2 ? "give a picture folder and an output file" : "too many arguments");
  o.input = positional[0];
  o.output = positional[1];
  std::error_code ec;
  if (!fs::is_directory(o.input, ec)) {
    std::fprintf(stderr, "%s: error: not a folder\n", o.input.c_str());
    return tool::kExitUsage;
  }
  const fs::path outPath(o.output);
  if (outPath.extension() != ".gis") return Usage("the output file must end in .gis");

  // --- the pictures, in a stable order ---------------------------------------------
  std::vector<std::string> names;
  // Walks sub-folders too. The loop stops at the first error, which is reported below.
  for (auto it = fs::recursive_directory_iterator(o.input, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string ext = it->path().extension().string();
    // Lower-cased so that ".PNG" counts as well.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != ".png") continue;
    // Names are relative to the input folder with '/' separators, the form stored in the set.
    names.push_back(fs::relative(it->path(), o.input, ec).generic_string());
  }
  if (ec) {
    std::fprintf(stderr, "%s: error: cannot read the folder\n", o.input.c_str());
    return tool::kExitUsage;
  }
  // Sorting makes the picture order, and with it the piece order and output bytes, independent of
  // the file system's listing order.
  std::sort(names.begin(), names.end());
  if (names.empty()) {
    std::fprintf(stderr, "%s: error: no PNG pictures in the folder\n", o.input.c_str());
    return tool::kExitInput;
  }

  tool::Diag diag;
  std::vector<Picture> pictures;
  std::vector<Piece> pieces;
  // Keyed by size plus pixels, so patterns whose trimmed texels are identical map to one piece.
  // The size is part of the key because a 2x3 and a 3x2 piece can hold the same texel list.
  std::map<std::pair<std::pair<int32_t, int32_t>, std::vector<uint32_t>>, size_t> known;  // pixels -> piece
  size_t patternCount = 0;
  // Pictures after a failed one are still processed, so one run reports every problem. The check
  // after the loop stops before packing.
  for (const std::string& name : names) {
    const fs::path file = fs::path(o.input) / name;
    std::string bytes;
    if (!tool::ReadFile(file.string(), bytes)) {
      diag.Error(file.string(), "cannot read");
      continue;
    }
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    if (!PngDecodeMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), px, w,
                         h)) {
      diag.Error(file.string(), "not a PNG picture, or a broken one");
      continue;
    }
    // A picture more than eight page sides across is refused before any cut or trim work.
    if (w > static_cast<uint32_t>(o.maxSize) * 8 || h > static_cast<uint32_t>(o.maxSize) * 8) {
      diag.Error(file.string(), "the picture is far larger than a page");
      continue;
    }
    Picture pic;
    pic.name = name;
    pic.w = static_cast<int32_t>(w);
    pic.h = static_cast<int32_t>(h);
    gis::CutSpec spec;
    fs::path cut = file;
    // The side file is NAME.cut in the same folder as NAME.png.
    cut.replace_extension(".cut");
    std::string cutText;
    if (fs::exists(cut, ec)) {
      if (!tool::ReadFile(cut.string(), cutText)) {
        diag.Error(cut.string(), "cannot read");
        continue;
      }
      // A side file with errors skips the whole picture; its messages are already in diag.
      if (!gis::ParseCutFile(cut.string(), cutText, pic.w, pic.h, o.anchor, o.trim, spec, diag)) continue;
    } else {
      spec = gis::WholePicture(pic.w, pic.h, o.anchor, o.trim);
    }
    for (const gis::CutPattern& c : spec.patterns) {
      PatternOut po;
      po.cut = c;
      po.trimmed = spec.trim;
      int32_t tw = 0, th = 0;
      Trim(px, pic.w, c, spec.trim, po.offsetLeft, po.offsetTop, tw, th);
      // The packed footprint is the piece plus the padding, and it must fit a page side. With max
      // size 2048 and padding 2, a trimmed side may be up to 2046.
      const int32_t limit = o.maxSize - o.padding;
      if (tw > limit || th > limit) {
        // The pattern number is the element's position in spec.patterns.
        diag.Error(file.string(), "pattern " + std::to_string(&c - spec.patterns.data()) + " (" + std::to_string(tw) +
                                      "x" + std::to_string(th) + ") does not fit on a page of " +
                                      std::to_string(o.maxSize) + " with padding " + std::to_string(o.padding));
        continue;
      }
      // Copies the trimmed texels row by row, starting at the rectangle corner plus the trim
      // offset.
      std::vector<uint32_t> cells(static_cast<size_t>(tw) * th);
      for (int32_t y = 0; y < th; ++y)
        for (int32_t x = 0; x < tw; ++x)
          cells[static_cast<size_t>(y) * tw + x] =
              px[static_cast<size_t>(c.top + po.offsetTop + y) * pic.w + (c.left + po.offsetLeft + x)];
      auto key = std::make_pair(std::make_pair(tw, th), std::move(cells));
      auto found = known.find(key);
      if (found == known.end()) {
        Piece piece;
        piece.w = tw;
        piece.h = th;
        // The pixels are copied into the piece before key is moved into the map.
        piece.px = key.second;
        piece.order = pieces.size();
        pieces.push_back(std::move(piece));
        found = known.emplace(std::move(key), pieces.size() - 1).first;
      }
      po.piece = found->second;
      pic.patterns.push_back(po);
      ++patternCount;
    }
    pictures.push_back(std::move(pic));
  }
  // Any error in pictures or side files ends the run here with tool::kExitInput, before anything
  // is packed or written.
  if (diag.Errors()) return tool::kExitInput;

  // --- packing: larger pieces first, onto the first page they fit ---------------------
  std::vector<size_t> order(pieces.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts by longest side first, then by larger area, then by first use. The last key makes the
  // order total, so equal pieces keep input order and the output repeats exactly.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const Piece &p = pieces[a], &q = pieces[b];
    if (std::max(p.w, p.h) != std::max(q.w, q.h)) return std::max(p.w, p.h) > std::max(q.w, q.h);
    if (p.w * p.h != q.w * q.h) return p.w * p.h > q.w * q.h;
    return p.order < q.order;
  });
  // With padding 2, a 10x10 piece at footprint x 0 has pixels at 1..10, and the next footprint
  // starts at 12 with pixels from 13, leaving two pixels between them. With odd padding, the right
  // and bottom page edges keep pad minus half.
  const int32_t pad = o.padding, half = o.padding / 2;
  // The footprint of a piece keeps `pad` pixels to the pieces on its right
  // and below; the page's own edge keeps `half` on the left and top.
  auto packInto = [&](const std::vector<size_t>& list, int32_t W, int32_t H, int32_t page, bool all,
                      std::vector<size_t>& left, gis::Fit fit) {
    // With all set, the first piece that does not fit ends the attempt with false; otherwise such
    // pieces are collected in left. A failed attempt leaves page and position on the pieces it
    // placed, but they stay in remaining, so a later pass overwrites them.
    gis::MaxRectsPage packer(W, H, fit);
    left.clear();
    for (size_t i : list) {
      Piece& p = pieces[i];
      gis::Rect r;
      if (!packer.Find(p.w + pad, p.h + pad, r)) {
        if (all) return false;
        left.push_back(i);
        continue;
      }
      packer.Place(r);
      p.page = page;
      p.x = r.x + half;
      p.y = r.y + half;
    }
    return true;
  };
  // Page sizes from the smallest area up (squarer first), for the last page.
  std::vector<std::pair<int32_t, int32_t>> sizes;
  // Takes every power-of-two width and height from 16 to the max size. They are sorted by area,
  // then by long side over short side, then wider first. So 32x16 comes before 16x32, and both
  // come before 64x8.
  for (int32_t w = 16; w <= o.maxSize; w *= 2)
    for (int32_t h = 16; h <= o.maxSize; h *= 2) sizes.emplace_back(w, h);
  std::sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) {
    const int64_t aa = int64_t(a.first) * a.second, ba = int64_t(b.first) * b.second;
    if (aa != ba) return aa < ba;
    const int32_t da = std::max(a.first, a.second) / std::min(a.first, a.second);
    const int32_t db = std::max(b.first, b.second) / std::min(b.first, b.second);
    if (da != db) return da < db;
    return a.first > b.first;
  });
  std::vector<std::pair<int32_t, int32_t>> pageSizes;
  std::vector<size_t> remaining = order, left;
  while (!remaining.empty()) {
    const int32_t page = static_cast<int32_t>(pageSizes.size());
    int64_t area = 0;
    // The total footprint area is a lower bound, so smaller page sizes are skipped without trying
    // to pack.
    for (size_t i : remaining) area += int64_t(pieces[i].w + pad) * (pieces[i].h + pad);
    bool done = false;
    // the smallest page that takes them all, by whichever rule manages it
    for (size_t k = 0; k < sizes.size() && !done; ++k) {
      const auto [w, h] = sizes[k];
      if (int64_t(w) * h < area) continue;
      // All three rules are tried on one size before moving to a larger one, so the first size any
      // rule fills completely is used.
      for (gis::Fit fit : {gis::Fit::ShortSide, gis::Fit::Area, gis::Fit::BottomLeft}) {
        if (packInto(remaining, w, h, page, true, left, fit)) {
          pageSizes.emplace_back(w, h);
          remaining.clear();
          done = true;
          break;
        }
      }
    }
    if (done) break;
    // not all on one page: fill a whole page, the rest goes on
    packInto(remaining, o.maxSize, o.maxSize, page, false, left, gis::Fit::ShortSide);
    if (left.size() == remaining.size()) break;  // cannot happen: every piece fits an empty page
    pageSizes.emplace_back(o.maxSize, o.maxSize);
    // left was collected in list order, so the remaining pieces keep the sorted order.
    remaining.swap(left);
  }

  // --- page pictures --------------------------------------------------------------------
  GxNcCrammedImageSet set;
  set.m_EconomyMode = o.economy ? 1 : 0;
  const std::string stem = outPath.stem().string();
  if (!outPath.parent_path().empty()) fs::create_directories(outPath.parent_path(), ec);
  const size_t pageCount = pageSizes.size();
  std::vector<std::vector<uint32_t>> pagePx(pageCount);
  std::vector<int32_t> pageW(pageCount), pageH(pageCount);
  for (size_t pg = 0; pg < pageCount; ++pg) {
    pageW[pg] = pageSizes[pg].first;
    pageH[pg] = pageSizes[pg].second;
    // Pages start all zero, which is what the padding keeps when extrusion is off.
    pagePx[pg].assign(static_cast<size_t>(pageW[pg]) * pageH[pg], 0u);
    GxNcCrammedImage& page = set.m_CrammedImageArray.emplace_back();
    // Page files are named from the output stem: icons.gis gives icons_0.png, icons_1.png and so
    // on, the same names written below.
    page.m_FileName = GxW(stem + "_" + std::to_string(pg) + ".png");
    page.m_ImageWidth = pageW[pg];
    page.m_ImageHeight = pageH[pg];
  }
  for (const Piece& p : pieces) {
    std::vector<uint32_t>& dst = pagePx[static_cast<size_t>(p.page)];
    const int32_t PW = pageW[static_cast<size_t>(p.page)], PH = pageH[static_cast<size_t>(p.page)];
    // the edge texels repeat into the padding around the piece
    const int32_t e = o.extrude ? half : 0;
    // Loops over the piece grown by e on each side and reads the nearest piece texel by clamping.
    // Padding texels copy the edge, and corners copy the corner texel. With padding 2, each piece
    // fills one of the two gap pixels. Texels outside the page are skipped.
    for (int32_t y = -e; y < p.h + e; ++y)
      for (int32_t x = -e; x < p.w + e; ++x) {
        const int32_t dx = p.x + x, dy = p.y + y;
        if (dx < 0 || dy < 0 || dx >= PW || dy >= PH) continue;
        const int32_t sx = std::clamp(x, 0, p.w - 1), sy = std::clamp(y, 0, p.h - 1);
        dst[static_cast<size_t>(dy) * PW + dx] = p.px[static_cast<size_t>(sy) * p.w + sx];
      }
  }

  // --- the set ----------------------------------------------------------------------------
  for (const Picture& pic : pictures) {
    // Adds one origin image per picture in sorted name order, with one pattern per cut in the
    // spec's order.
    GxNcOriginImage& oi = set.m_OriginImageArray.emplace_back();
    oi.m_FileName = GxW(pic.name);
    oi.m_ImageWidth = pic.w;
    oi.m_ImageHeight = pic.h;
    for (const PatternOut& po : pic.patterns) {
      const Piece& piece = pieces[po.piece];
      GxNcPattern& pt = oi.m_PatternArray.emplace_back();
      pt.m_Left = po.cut.left;
      pt.m_Top = po.cut.top;
      pt.m_Width = po.cut.width;
      pt.m_Height = po.cut.height;
      pt.m_CrammedImageIndex = piece.page;
      // The crammed offsets give where the trimmed piece starts inside the original rectangle, so
      // a renderer can put it back in place.
      pt.m_CrammedOffsetLeft = po.offsetLeft;
      pt.m_CrammedOffsetTop = po.offsetTop;
      pt.m_CrammedLeft = piece.x;
      pt.m_CrammedTop = piece.y;
      pt.m_CrammedWidth = piece.w;
      pt.m_CrammedHeight = piece.h;
      pt.m_CenterPosX = po.cut.anchorX;
      pt.m_CenterPosY = po.cut.anchorY;
      const float pw = static_cast<float>(pageW[static_cast<size_t>(piece.page)]);
      const float ph = static_cast<float>(pageH[static_cast<size_t>(piece.page)]);
      // UVs are page fractions of the piece without its padding. A piece at x 1 with width 10 on a
      // 16-wide page spans u 0.0625 to 0.6875.
      pt.m_CrammedRawUV = GxFRect{piece.x / pw, piece.y / ph, (piece.x + piece.w) / pw, (piece.y + piece.h) / ph};
      pt.m_NoCutoffFlag = po.trimmed ? 0 : 1;
      // Counts patterns, not pieces, so a piece shared by three patterns adds three to its page.
      ++set.m_CrammedImageArray[static_cast<size_t>(piece.page)].m_Count;
    }
  }

  // pages first, the set last: a game never sees a set whose pages are not there
  std::string why;
  const fs::path dir = outPath.parent_path();
  for (size_t pg = 0; pg < pageCount; ++pg) {
    const fs::path page = dir / (stem + "_" + std::to_string(pg) + ".png");
    if (!tool::WritePngAtomic(page.string(), static_cast<uint32_t>(pageW[pg]), static_cast<uint32_t>(pageH[pg]),
                              pagePx[pg].data(), why)) {
      std::fprintf(stderr, "%s: error: %s\n", page.string().c_str(), why.c_str());
      return tool::kExitUsage;
    }
  }
  bool ok = false;
  // 'T' selects the text form and 'B' the binary one; ok reports whether the body could be
  // encoded.
  const std::string bytes = tool::ContentBytes(
      o.text ? 'T' : 'B', kGisMagicBinary, kGisVersion,
      [&](GxContentWriterBase& w) { return GxNcWriteImageSetBody(w, set); }, &ok);
  if (!ok || !tool::WriteFileAtomic(o.output, bytes, why)) {
    std::fprintf(stderr, "%s: error: %s\n", o.output.c_str(), ok ? why.c_str() : "cannot encode the image set");
    return tool::kExitUsage;
  }
  if (!o.quiet) {
    int64_t used = 0, total = 0;
    // used counts each piece once and leaves out padding. Two 10x10 pieces on one 32x32 page
    // report 200 of 1024 pixels, printed as 19%.
    for (const Piece& p : pieces) used += static_cast<int64_t>(p.w) * p.h;
    std::string list;
    for (size_t pg = 0; pg < pageCount; ++pg) {
      total += static_cast<int64_t>(pageW[pg]) * pageH[pg];
      list += (pg ? ", " : "") + std::to_string(pageW[pg]) + "x" + std::to_string(pageH[pg]);
    }
    std::printf("%s: %zu pictures, %zu patterns (%zu pieces), %zu pages (%s), %d%% of the pages used\n",
                o.output.c_str(), pictures.size(), patternCount, pieces.size(), pageCount, list.c_str(),
                total ? static_cast<int>(used * 100 / total) : 0);
  }
  return tool::kExitOk;
}
