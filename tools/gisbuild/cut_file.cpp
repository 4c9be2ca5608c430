/*
 * Reads the text of a picture's side file and turns it into a CutSpec: rectangles inside a W x H
 * picture, each with an anchor in its own pixels, plus the trim flag. ParseCutFile splits each
 * line into tokens with Split and converts numbers with ToInt and ToFloat. It keeps layout state
 * across lines, so either one grid or cell line, or any number of rect lines, makes the patterns.
 * Anchors are resolved only after the last line. A rect's own anchor wins over the file's anchor
 * line, which wins over the caller's default, and names go through NamedAnchor with each pattern's
 * size. WholePicture builds the one-pattern spec used when there is no side file.
 */
#include "cut_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace gis {

namespace {

// One word of a side-file line and the 1-based column where it starts, kept so errors can point at
// it.
struct Token {
  std::string text;
  int col = 0;
};

// Splits at spaces, tabs and carriage returns and drops everything from the first '#' on, even
// inside a word. For "  grid 4 2 # x" the tokens are grid at column 3, 4 at column 8 and 2 at
// column 10. A blank or comment-only line gives no tokens.
std::vector<Token> Split(const std::string& line) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '#') break;
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    Token t;
    t.col = static_cast<int>(i) + 1;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') t.text += line[i++];
    out.push_back(t);
  }
  return out;
}

// Accepts only a whole base-10 string within plus or minus one billion. Trailing characters,
// overflow or an out-of-range value return false and leave v unchanged.
bool ToInt(const std::string& s, int32_t& v) {
  // strtoll on an empty string consumes nothing and stops at the terminator, so without this check
  // "" would read as 0.
  if (s.empty()) return false;
  char* end = nullptr;
  // errno is cleared so the check below sees only a range error from this call.
  errno = 0;
  const long long n = std::strtoll(s.c_str(), &end, 10);
  if (*end || errno || n < -1000000000LL || n > 1000000000LL) return false;
  v = static_cast<int32_t>(n);
  return true;
}

// The same rules for decimals: the whole token must parse, and NaN, infinities and magnitudes
// above one billion are refused, so "inf" and "1e12" both fail.
bool ToFloat(const std::string& s, float& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  const double d = std::strtod(s.c_str(), &end);
  if (*end || !std::isfinite(d) || std::fabs(d) > 1e9) return false;
  v = static_cast<float>(d);
  return true;
}

}  // namespace

// Builds the table from this w and h, so positions are in the pattern's own pixels. For w 32 and h
// 48, "bottom" gives (16, 48), and an odd width gives a half-pixel centre. "center" and "centre"
// are both accepted. An unknown name returns false and leaves x and y untouched.
bool NamedAnchor(const std::string& name, int32_t w, int32_t h, float& x, float& y) {
  const float cx = static_cast<float>(w) / 2, cy = static_cast<float>(h) / 2;
  const float r = static_cast<float>(w), b = static_cast<float>(h);
  struct Named {
    const char* name;
    float x, y;
  } const names[] = {{"top-left", 0, 0},   {"top", cx, 0},      {"top-right", r, 0}, {"left", 0, cy},
                     {"center", cx, cy},   {"centre", cx, cy},  {"right", r, cy},    {"bottom-left", 0, b},
                     {"bottom", cx, b},    {"bottom-right", r, b}};
  for (const Named& n : names)
    if (name == n.name) {
      x = n.x;
      y = n.y;
      return true;
    }
  return false;
}

// If the name is unknown, NamedAnchor leaves the anchor at CutPattern's zero defaults.
CutSpec WholePicture(int32_t width, int32_t height, const std::string& anchor, bool trim) {
  CutSpec spec;
  spec.trim = trim;
  CutPattern p{0, 0, width, height};
  NamedAnchor(anchor, width, height, p.anchorX, p.anchorY);
  spec.patterns.push_back(p);
  return spec;
}

bool ParseCutFile(const std::string& path, const std::string& text, int32_t W, int32_t H,
                  const std::string& defaultAnchor, bool defaultTrim, CutSpec& out, tool::Diag& diag) {
  // Errors are counted from this starting point, so errors already reported for other files do not
  // make this call fail.
  const int before = diag.Errors();
  out = CutSpec{};
  out.trim = defaultTrim;
  // The default anchor: a name, or a point (own anchors of rect lines win).
  std::string anchorName = defaultAnchor;
  bool anchorPoint = false;
  float anchorX = 0, anchorY = 0;
  // A pattern's own anchor from its rect line. set stays false for grid cells and for rects
  // without an anchor, which then take the file's default.
  struct Own {
    bool set = false;
    std::string name;
    bool point = false;
    float x = 0, y = 0;
  };
  std::vector<Own> own;
  // A grid or cell line may appear once and excludes rect lines, while rect lines may repeat.
  // layoutLine is the line that first fixed the layout, quoted in error text.
  enum { kNone, kGrid, kRects } layout = kNone;
  int layoutLine = 0;
  // -1 means no valid count line has been seen.
  int32_t limit = -1;
  int limitLine = 0, limitCol = 0;

  // anchor arguments: NAME or X Y; returns the tokens consumed (0: error)
  auto parseAnchor = [&](const std::vector<Token>& t, size_t at, int line, Own& a) -> bool {
    // Both callers guarantee at least one token from at onward.
    const size_t left = t.size() - at;
    if (left == 1 && !ToFloat(t[at].text, a.x)) {
      float dx, dy;
      if (!NamedAnchor(t[at].text, 1, 1, dx, dy)) {
        diag.Error(path, line, t[at].col, "unknown anchor '" + t[at].text +
                                               "' (a point 'x y' or top-left, top, top-right, left, center, right, "
                                               "bottom-left, bottom, bottom-right)");
        return false;
      }
      a.set = true;
      a.name = t[at].text;
      return true;
    }
    if (left == 2) {
      if (!ToFloat(t[at].text, a.x) || !ToFloat(t[at + 1].text, a.y)) {
        diag.Error(path, line, t[at].col, "the anchor point must be two numbers");
        return false;
      }
      a.set = a.point = true;
      return true;
    }
    diag.Error(path, line, t[at].col, "an anchor is a name or two numbers");
    return false;
  };

  size_t pos = 0;
  int lineNo = 0;
  // The <= means a last line without a trailing newline is still read. A final newline adds one
  // empty line, which Split drops.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    ++lineNo;
    const std::vector<Token> t = Split(line);
    // Blank and comment-only lines are skipped but still counted, so line numbers in errors match
    // the file.
    if (t.empty()) continue;
    const std::string& key = t[0].text;
    // True only when the key is followed by exactly n tokens; otherwise it reports what the key
    // takes.
    auto needArgs = [&](size_t n, const char* what) {
      if (t.size() == n + 1) return true;
      diag.Error(path, lineNo, t[0].col, "'" + key + "' takes " + what);
      return false;
    };
    if (key == "grid" || key == "cell") {
      if (!needArgs(2, key == "grid" ? "the number of columns and rows" : "the cell width and height")) continue;
      if (layout != kNone) {
        diag.Error(path, lineNo, t[0].col, "the patterns are already given on line " + std::to_string(layoutLine));
        continue;
      }
      int32_t a = 0, b = 0;
      if (!ToInt(t[1].text, a) || a <= 0 || !ToInt(t[2].text, b) || b <= 0) {
        diag.Error(path, lineNo, t[1].col, "'" + key + "' needs two positive whole numbers");
        continue;
      }
      // grid gives the counts and derives the cell size, while cell gives the size and derives the
      // counts. For W 64 and H 32, "grid 4 2" and "cell 16 16" both yield 16x16 cells in 4 columns
      // and 2 rows.
      int32_t cols = a, rows = b, cw = 0, ch = 0;
      if (key == "grid") {
        if (W % cols != 0 || H % rows != 0) {
          diag.Error(path, lineNo, t[1].col,
                     "the picture (" + std::to_string(W) + "x" + std::to_string(H) + ") does not divide into " +
                         std::to_string(cols) + " columns and " + std::to_string(rows) + " rows");
          continue;
        }
        cw = W / cols;
        ch = H / rows;
      } else {
        cw = a;
        ch = b;
        if (W % cw != 0 || H % ch != 0) {
          diag.Error(path, lineNo, t[1].col,
                     "the picture (" + std::to_string(W) + "x" + std::to_string(H) + ") is not a whole number of " +
                         std::to_string(cw) + "x" + std::to_string(ch) + " cells");
          continue;
        }
        cols = W / cw;
        rows = H / ch;
      }
      // Patterns run row by row from the top-left, so with 4 columns pattern 5 is column 1 of row
      // 1, at (16, 16).
      for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) out.patterns.push_back(CutPattern{c * cw, r * ch, cw, ch});
      // The entries for grid cells are unset, so every cell takes the default anchor.
      own.resize(out.patterns.size());
      layout = kGrid;
      layoutLine = lineNo;
    } else if (key == "count") {
      if (!needArgs(1, "the number of cells to keep")) continue;
      // count is applied only after the whole file is read, so it may come before or after the
      // grid line. A later count line replaces an earlier one.
      if (!ToInt(t[1].text, limit) || limit <= 0) {
        diag.Error(path, lineNo, t[1].col, "'count' needs a positive whole number");
        // A bad value also drops any earlier valid count.
        limit = -1;
        continue;
      }
      limitLine = lineNo;
      limitCol = t[1].col;
    } else if (key == "rect") {
      if (t.size() < 5) {
        diag.Error(path, lineNo, t[0].col, "'rect' takes left, top, width and height, then an optional anchor");
        continue;
      }
      if (layout == kGrid) {
        diag.Error(path, lineNo, t[0].col, "the patterns are already given on line " + std::to_string(layoutLine));
        continue;
      }
      CutPattern p;
      if (!ToInt(t[1].text, p.left) || !ToInt(t[2].text, p.top) || !ToInt(t[3].text, p.width) ||
          !ToInt(t[4].text, p.height)) {
        diag.Error(path, lineNo, t[1].col, "'rect' needs four whole numbers");
        continue;
      }
      // In a 64x32 picture, 48,16 16x16 is accepted but 50,16 16x16 is not.
      if (p.width <= 0 || p.height <= 0 || p.left < 0 || p.top < 0 || p.left + p.width > W || p.top + p.height > H) {
        diag.Error(path, lineNo, t[1].col,
                   "the rectangle " + std::to_string(p.left) + "," + std::to_string(p.top) + " " +
                       std::to_string(p.width) + "x" + std::to_string(p.height) + " is not inside the picture (" +
                       std::to_string(W) + "x" + std::to_string(H) + ")");
        continue;
      }
      Own a;
      // A rect with a bad anchor is not added, so own stays parallel to out.patterns, index for
      // index.
      if (t.size() > 5 && !parseAnchor(t, 5, lineNo, a)) continue;
      out.patterns.push_back(p);
      own.push_back(a);
      layout = kRects;
      // Only the first rect sets layoutLine, so a later grid line points at it.
      if (!layoutLine) layoutLine = lineNo;
    } else if (key == "anchor") {
      if (t.size() < 2) {
        diag.Error(path, lineNo, t[0].col, "'anchor' takes a name or a point 'x y'");
        continue;
      }
      Own a;
      if (!parseAnchor(t, 1, lineNo, a)) continue;
      // The last anchor line wins and applies to every pattern without its own anchor, wherever
      // the line sits. A point leaves anchorName empty, and a name clears anchorPoint.
      anchorPoint = a.point;
      anchorName = a.name;
      anchorX = a.x;
      anchorY = a.y;
    } else if (key == "trim") {
      if (!needArgs(1, "'on' or 'off'")) continue;
      if (t[1].text == "on") {
        out.trim = true;
      } else if (t[1].text == "off") {
        out.trim = false;
      } else {
        diag.Error(path, lineNo, t[1].col, "'trim' is 'on' or 'off'");
      }
    } else {
      diag.Error(path, lineNo, t[0].col,
                 "unknown line '" + key + "' (grid, cell, count, rect, anchor and trim are known)");
    }
  }
  // count keeps the first cells in row order. For example, count 6 on a 4x2 grid drops the last
  // two cells of row 1.
  if (limit > 0) {
    if (layout != kGrid) {
      diag.Error(path, limitLine, limitCol, "'count' keeps the first cells of a 'grid' or 'cell' line");
    } else if (static_cast<size_t>(limit) > out.patterns.size()) {
      diag.Error(path, limitLine, limitCol,
                 "'count' " + std::to_string(limit) + " is more than the " + std::to_string(out.patterns.size()) +
                     " cells");
    } else {
      out.patterns.resize(static_cast<size_t>(limit));
      own.resize(static_cast<size_t>(limit));
    }
  }
  // Without any pattern line, the whole picture becomes one pattern, but only when this file
  // raised no errors.
  if (out.patterns.empty() && diag.Errors() == before) out.patterns.push_back(CutPattern{0, 0, W, H});
  // Keeps own the same length as the patterns, which also covers the fallback pattern.
  own.resize(out.patterns.size());
  // The precedence is the rect's own point, then its own name, then the file's anchor point, then
  // the file's or caller's anchor name. Names use the pattern's untrimmed size, so a 10x20 rect
  // with "bottom" gets (5, 20).
  for (size_t i = 0; i < out.patterns.size(); ++i) {
    CutPattern& p = out.patterns[i];
    const Own& a = own[i];
    if (a.set && a.point) {
      p.anchorX = a.x;
      p.anchorY = a.y;
    } else if (a.set) {
      NamedAnchor(a.name, p.width, p.height, p.anchorX, p.anchorY);
    } else if (anchorPoint) {
      p.anchorX = anchorX;
      p.anchorY = anchorY;
    } else {
      NamedAnchor(anchorName, p.width, p.height, p.anchorX, p.anchorY);
    }
  }
  // True only if no error was added while reading this file.
  return diag.Errors() == before;
}

}  // namespace gis
