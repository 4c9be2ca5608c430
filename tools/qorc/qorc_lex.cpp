/*
 * Splits one line of script code into tokens, and provides helpers for comparing names.
 * LexCodeLine walks the line from a start column, skipping blanks and comments and emitting
 * variables, names, numbers, strings, here-document openers and operators, each with its starting
 * column. It appends an End token at the line's length, or stops at the first bad character with a
 * column and message. IsKeyword maps an upper-case name to its token type. MayBeNear on two
 * NameCharSet values is a cheap test that can rule out pairs whose EditDistance must reach the
 * limit.
 */
#include "qorc_lex.h"

#include <cmath>
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "base/gxstring.h"

namespace qorc {

U16 Upper(const U16& s) { return GxToUpperAscii(s); }
U16 Lower(const U16& s) { return GxToLowerAscii(s); }
std::string ToUtf8(const U16& s) { return GxUtf16ToUtf8(s); }
U16 FromUtf8(const std::string& s) { return GxUtf8ToUtf16(s); }

bool IsKeyword(const U16& up, uint32_t* type) {
  // Every identifier of every code line is asked: one hash look-up, not a
  // comparison with each keyword.
  static const std::unordered_map<U16, uint32_t> kKeywords = {
      {u"IF", 27},      {u"ELSE", 28},   {u"WHILE", 29},    {u"FOR", 30},     {u"DO", 31},
      {u"CONTINUE", 32}, {u"BREAK", 33}, {u"DEFINE", 18},   {u"BUILTIN", 19}, {u"STATIC", 21},
      {u"GLOBAL", 22},  {u"EXTERN", 23}, {u"NOSAVE", 24},   {u"INGAME", 25},  {u"PERMAN", 26},
      {u"NULL", 6},     {u"ARRAY", 13},  {u"BREAKPOINT", 15},
  };
  // the longest keyword is BREAKPOINT
  if (up.size() < 2 || up.size() > 10) return false;
  // Only a length from 2 to 10 reaches the look-up. type is written only on a match and may be
  // null.
  auto it = kKeywords.find(up);
  if (it == kKeywords.end()) return false;
  if (type) *type = it->second;
  return true;
}

// Computes the edit distance capped at limit: any distance of limit or more is returned as limit.
// A length difference of at least limit needs that many insertions, so it returns at once.
// Example: "a" and "abcd" with limit 3 give 3; "abc" and "abd" with limit 2 give 1.
size_t EditDistance(const U16& a, const U16& b, size_t limit) {
  const size_t n = a.size(), m = b.size();
  if ((n > m ? n - m : m - n) >= limit) return limit;
  // Only cells within limit of the diagonal can stay below limit: each row
  // computes its band, and the cells just outside it read as limit.
  thread_local std::vector<size_t> prev, cur;
  if (prev.size() < m + 2) {
    prev.resize(m + 2);
    cur.resize(m + 2);
  }
  // First row: turning an empty prefix of a into the first j characters of b costs j, capped at
  // limit.
  for (size_t j = 0; j <= m && j <= limit; ++j) prev[j] = std::min(j, limit);
  for (size_t i = 1; i <= n; ++i) {
    // Row i computes only columns i-limit+1 to i+limit-1. Example: with limit 2, row 5 covers
    // columns 4 to 6.
    const size_t lo = i >= limit ? i - limit + 1 : 0, hi = std::min(m, i + limit - 1);
    // The cell left of the band is set to limit, so cur[j-1] reads it as out of reach. When the
    // band starts at column 0, that cell is instead i deletions.
    if (lo > 0)
      cur[lo - 1] = limit;
    else
      cur[0] = std::min(i, limit);
    size_t rowMin = lo == 0 ? cur[0] : limit;
    for (size_t j = std::max<size_t>(lo, 1); j <= hi; ++j) {
      size_t v = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      cur[j] = std::min(v, limit);
      rowMin = std::min(rowMin, cur[j]);
    }
    // The cell right of the band is set to limit, because the next row reads prev at that column.
    if (hi + 1 <= m) cur[hi + 1] = limit;
    // Distances never drop from one row to the next along any path, so once a whole row reaches
    // limit the answer is limit.
    if (rowMin >= limit) return limit;
    std::swap(prev, cur);
  }
  // After the final swap, prev holds the last row.
  return std::min(prev[m], limit);
}

// Builds a 64-bit set of a name's characters. Letters are case-folded to bits 0–25, digits go to
// 26–35, '_' to 36 and '.' to 37, and any other character to 38–63 by c % 26. Example: "Ab1" sets
// bits 0, 1 and 27.
uint64_t NameCharSet(const U16& s) {
  uint64_t set = 0;
  for (char16_t c : s) {
    unsigned bit;
    if (c >= u'a' && c <= u'z')
      bit = c - u'a';
    else if (c >= u'A' && c <= u'Z')
      bit = c - u'A';
    else if (c >= u'0' && c <= u'9')
      bit = 26 + (c - u'0');
    else if (c == u'_')
      bit = 36;
    else if (c == u'.')
      bit = 37;
    else
      bit = 38 + c % 26;  // several characters share a bit: still a lower bound
    set |= uint64_t{1} << bit;
  }
  return set;
}

bool MayBeNear(uint64_t setA, uint64_t setB, size_t limit) {
  // A character of one name that the other lacks costs an edit of its own.
  return static_cast<size_t>(std::popcount(setA & ~setB)) < limit &&
         static_cast<size_t>(std::popcount(setB & ~setA)) < limit;
}

namespace {

bool IsAsciiAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Full-width punctuation and the CJK symbols block: never part of a name.
bool IsWidePunct(char16_t c) {
  if (c >= 0x3000 && c <= 0x303F) return true;
  if (c >= 0xFF01 && c <= 0xFF0F) return true;
  if (c >= 0xFF1A && c <= 0xFF20) return true;
  if (c >= 0xFF3B && c <= 0xFF40) return true;
  if (c >= 0xFF5B && c <= 0xFF65) return true;
  if (c == 0x201C || c == 0x201D || c == 0x2018 || c == 0x2019) return true;
  return false;
}

// Any non-ASCII character outside the wide punctuation counts as a name character, so names may
// use kana or kanji.
bool IsNameStart(char16_t c) { return IsAsciiAlpha(c) || c == u'_' || (c >= 0x80 && !IsWidePunct(c)); }
bool IsNameChar(char16_t c) { return IsNameStart(c) || IsDigit(c); }

// The code points FF01–FF5E map to ASCII by offset, so U+FF08 suggests '('. The ideographic space
// returns early with its own advice, and corner brackets and curly double quotes suggest '"'.
// Curly single quotes get no suggestion.
std::string WideHint(char16_t c) {
  U16 shown(1, c);
  std::string msg = "full-width '" + ToUtf8(shown) + "' in code";
  char ascii = 0;
  if (c >= 0xFF01 && c <= 0xFF5E) ascii = static_cast<char>(c - 0xFF01 + 0x21);
  if (c == 0x3000) return msg + "; use an ASCII space";
  if (c == 0x300C || c == 0x300D || c == 0x201C || c == 0x201D) ascii = '"';
  if (c == 0x3001) ascii = ',';
  if (ascii) msg += std::string("; did you mean '") + ascii + "'?";
  return msg;
}

// The operator that starts at s[i] (the longest one): its token type and
// length, or 0.
uint32_t MatchOp(const U16& s, size_t i, size_t* len) {
  const char16_t c = s[i];
  const char16_t d = i + 1 < s.size() ? s[i + 1] : 0;
  *len = 2;
  switch (c) {
    case u'=': if (d == u'=') return 42; *len = 1; return 69;
    case u'!': if (d == u'=') return 43; *len = 1; return 62;
    case u'>': if (d == u'=') return 45; if (d == u'>') return 61; *len = 1; return 44;
    case u'<': if (d == u'=') return 47; if (d == u'<') return 60; *len = 1; return 46;
    case u'&': if (d == u'&') return 63; if (d == u'=') return 76; *len = 1; return 56;
    case u'|': if (d == u'|') return 64; if (d == u'=') return 77; *len = 1; return 57;
    case u'+': if (d == u'+') return 67; if (d == u'=') return 70; *len = 1; return 48;
    case u'-': if (d == u'-') return 68; if (d == u'=') return 72; *len = 1; return 50;
    case u':': if (d == u'=') return 71; *len = 1; return 49;
    case u'*': if (d == u'=') return 73; *len = 1; return 51;
    case u'/': if (d == u'=') return 74; *len = 1; return 52;
    case u'%': if (d == u'=') return 75; *len = 1; return 53;
    case u'^': if (d == u'=') return 78; *len = 1; return 58;
    default: break;
  }
  *len = 1;
  switch (c) {
    case u'~': return 59;
    case u'(': return 40;
    case u')': return 41;
    case u'[': return 38;
    case u']': return 39;
    case u'{': return 36;
    case u'}': return 37;
    case u',': return 35;
    case u';': return 34;
    case u'?': return 79;
    default: return 0;
  }
}

}  // namespace

// Tokens are pushed as they are read, so on failure out may already hold the earlier ones, while
// err holds the column and message.
bool LexCodeLine(const U16& s, size_t start, std::vector<LexTok>& out, LexError& err) {
  size_t i = start;
  const size_t n = s.size();
  while (i < n) {
    char16_t c = s[i];
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v') {
      ++i;
      continue;
    }
    // The rest of the line is skipped, but the End token is still appended.
    if (c == u'/' && i + 1 < n && s[i + 1] == u'/') break;  // comment to the end of the line
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
      size_t e = s.find(u"*/", i + 2);
      if (e == U16::npos) {
        err = {static_cast<int32_t>(i), "unterminated comment: a /* comment inside a code line must end on the same line"};
        return false;
      }
      i = e + 2;
      continue;
    }
    LexTok t;
    t.col = static_cast<int32_t>(i);
    // Variable names take name characters only. Unlike identifiers, they may not contain dots.
    if (c == u'$') {
      size_t j = i + 1;
      while (j < n && IsNameChar(s[j])) ++j;
      if (j == i + 1) {
        err = {static_cast<int32_t>(i), "'$' must be followed by a variable name"};
        return false;
      }
      t.kind = Lx::Var;
      t.text = s.substr(i + 1, j - i - 1);
      i = j;
    } else if (IsNameStart(c)) {
      size_t j = i + 1;
      while (j < n && (IsNameChar(s[j]) || (s[j] == u'.' && j + 1 < n && IsNameChar(s[j + 1])))) ++j;
      t.kind = Lx::Ident;
      t.text = s.substr(i, j - i);
      i = j;
    } else if (IsDigit(c) || (c == u'.' && i + 1 < n && IsDigit(s[i + 1]))) {
      size_t j = i;  // ".5" is a decimal too
      bool isFloat = false;
      // Each hexadecimal digit is shifted in four bits at a time, and a 17th digit is refused.
      // "0x1F" gives 31; "0xFFFFFFFFFFFFFFFF" is stored as -1 through the cast.
      if (c == u'0' && i + 1 < n && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        j = i + 2;
        uint64_t v = 0;
        size_t digits = 0;
        while (j < n) {
          char16_t d = s[j];
          int dv = IsDigit(d) ? d - u'0' : (d >= u'a' && d <= u'f') ? d - u'a' + 10 : (d >= u'A' && d <= u'F') ? d - u'A' + 10 : -1;
          if (dv < 0) break;
          v = (v << 4) | static_cast<uint64_t>(dv);
          ++digits;
          ++j;
        }
        if (digits == 0 || digits > 16) {
          err = {static_cast<int32_t>(i), digits ? "hexadecimal number does not fit in 64 bits" : "'0x' must be followed by hexadecimal digits"};
          return false;
        }
        t.kind = Lx::Int;
        t.i = static_cast<int64_t>(v);
      } else {
        while (j < n && IsDigit(s[j])) ++j;
        // A fraction needs a digit after the dot, so "1." leaves the dot unread.
        if (j + 1 < n && s[j] == u'.' && IsDigit(s[j + 1])) {
          isFloat = true;
          ++j;
          while (j < n && IsDigit(s[j])) ++j;
        }
        // The exponent is taken only when digits follow the optional sign. "1e" leaves the 'e',
        // which the letter check below then rejects.
        if (j < n && (s[j] == u'e' || s[j] == u'E')) {
          size_t k = j + 1;
          if (k < n && (s[k] == u'+' || s[k] == u'-')) ++k;
          if (k < n && IsDigit(s[k])) {
            isFloat = true;
            j = k;
            while (j < n && IsDigit(s[j])) ++j;
          }
        }
        std::string text(s.begin() + static_cast<std::ptrdiff_t>(i), s.begin() + static_cast<std::ptrdiff_t>(j));
        if (isFloat) {
          t.kind = Lx::Float;
          t.f = std::strtod(text.c_str(), nullptr);
          if (!std::isfinite(t.f)) {
            err = {static_cast<int32_t>(i), "decimal number out of range"};
            return false;
          }
        } else {
          t.kind = Lx::Int;
          // 9223372036854775808 passes here: after a unary minus it is the
          // smallest integer; the parser refuses it anywhere else.
          constexpr uint64_t kMinMagnitude = static_cast<uint64_t>(INT64_MAX) + 1;
          uint64_t v = 0;
          for (char d : text) {
            uint64_t nv = v * 10 + static_cast<uint64_t>(d - '0');
            // The first test keeps v * 10 + 9 from wrapping; the second caps the value at 2^63, so
            // "9223372036854775809" fails.
            if (v > (UINT64_MAX - 9) / 10 || nv > kMinMagnitude) {
              err = {static_cast<int32_t>(i), "integer does not fit in 64 bits"};
              return false;
            }
            v = nv;
          }
          t.i = static_cast<int64_t>(v);
          // The flag is set only for exactly 2^63, which the cast stores as INT64_MIN.
          t.int64MinMagnitude = v == kMinMagnitude;
        }
      }
      // An ASCII letter or '_' directly after any number, hexadecimal included ("12ab", "0x1g"),
      // is an error. A following non-ASCII character is not checked here.
      if (j < n && IsNameStart(s[j]) && s[j] < 0x80) {
        err = {static_cast<int32_t>(j), "a number must not be followed directly by a letter"};
        return false;
      }
      i = j;
    } else if (c == u'"') {
      size_t j = i + 1;
      U16 v;
      bool closed = false;
      while (j < n) {
        char16_t d = s[j];
        if (d == u'"') {
          closed = true;
          ++j;
          break;
        }
        if (d == u'\\') {
          if (j + 1 >= n) break;
          char16_t e = s[j + 1];
          switch (e) {
            case u'"': v += u'"'; break;
            case u'\\': v += u'\\'; break;
            case u'n': v += u'\n'; break;
            case u't': v += u'\t'; break;
            case u'r': v += u'\r'; break;
            default:
              err = {static_cast<int32_t>(j), "unknown escape '\\" + ToUtf8(U16(1, e)) + "' in string (use \\\\ for a backslash)"};
              return false;
          }
          j += 2;
          continue;
        }
        v += d;
        ++j;
      }
      if (!closed) {
        err = {static_cast<int32_t>(i), "unterminated string: missing closing '\"'"};
        return false;
      }
      t.kind = Lx::Str;
      t.text = std::move(v);
      i = j;
    } else if (c == u'<' && i + 3 < n && s[i + 1] == u'<' && s[i + 2] == u'<') {
      size_t j = i + 3;
      while (j < n && IsNameChar(s[j])) ++j;
      if (j == i + 3) {
        err = {static_cast<int32_t>(i), "'<<<' must be followed by the name that ends the here-document"};
        return false;
      }
      t.kind = Lx::Heredoc;
      t.text = s.substr(i + 3, j - i - 3);
      i = j;
    } else {
      size_t len = 0;
      const uint32_t op = MatchOp(s, i, &len);
      const bool found = op != 0;
      if (found) {
        t.kind = Lx::Op;
        t.op = op;
        t.text = s.substr(i, len);
        i += len;
      }
      if (!found) {
        // An unknown character gets one of three messages: the full-width hint, a note that
        // strings use double quotes (for '), or a plain "unexpected character".
        if (IsWidePunct(c))
          err = {static_cast<int32_t>(i), WideHint(c)};
        else if (c == u'\'')
          err = {static_cast<int32_t>(i), "strings are written in double quotes \"...\""};
        else
          err = {static_cast<int32_t>(i), "unexpected character '" + ToUtf8(U16(1, c)) + "' in code"};
        return false;
      }
    }
    out.push_back(std::move(t));
  }
  // The End token's column is the line length, even when a // comment ended the scan early.
  LexTok end;
  end.kind = Lx::End;
  end.col = static_cast<int32_t>(n);
  out.push_back(end);
  return true;
}

}  // namespace qorc
