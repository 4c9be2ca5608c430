/*
 * Converts engine text between UTF-16 and UTF-8 by hand and between UTF-16 and code page 932
 * through iconv, replacing anything undecodable instead of failing. It also provides ASCII-only
 * case and slash helpers and the printf-style formatter that the header's templates feed with
 * type-erased FmtArg arrays. The formatter walks the format once and takes arguments in order. It
 * rebuilds each conversion as a narrow snprintf spec and widens the ASCII result into the output
 * character type.
 */
#include "base/gxstring.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Decodes one sequence per step: the lead byte gives the count of continuation bytes and the top
// payload bits, and each continuation adds six bits. Any bad sequence costs only its lead byte,
// which becomes U+FFFD, so decoding resynchronises on the next byte.
GxString GxUtf8ToUtf16(std::string_view s) {
  GxString out;
  // No input yields more UTF-16 units than it has bytes (four bytes give at most two units), so
  // this reservation is never outgrown.
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int extra;
    char32_t cp;
    // For C3 A9 the lead gives extra = 1 and cp = 0x03, and the loop makes cp = (0x03 << 6) | 0x29
    // = 0xE9; stray continuation bytes and leads F8 to FF fall to the last branch.
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
    else { out.push_back(0xFFFD); ++i; continue; }
    // All continuation bytes must lie before the end, so a sequence cut off by the end of input
    // fails here without reading past it.
    bool ok = i + static_cast<size_t>(extra) < n;
    size_t j = 1;
    for (; ok && j <= static_cast<size_t>(extra); ++j) {
      unsigned char cc = static_cast<unsigned char>(s[i + j]);
      if ((cc & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (ok) {
      // reject overlong forms, surrogates and values past U+10FFFF
      static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
      // kMin[extra] is the smallest code point that needs that many bytes; C0 80 decodes to 0,
      // below kMin[1] = 0x80, so the overlong NUL is rejected.
      if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // U+1F600 (F0 9F 98 80): cp - 0x10000 = 0xF600, high unit 0xD800 + 0x3D = 0xD83D, low unit
    // 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Joins a high surrogate with a following low surrogate into one code point; any other surrogate
// unit is written as U+FFFD (EF BF BD), so no surrogate reaches the UTF-8 output.
std::string GxUtf16ToUtf8(GxStringView s) {
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which the last branch writes as
      // four bytes.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

namespace {

// One cached conversion descriptor per thread and direction.
struct IconvHandle {
  // Starts at iconv's failure value, so ok() and the destructor treat a failed iconv_open the same
  // as no descriptor.
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  IconvHandle(const char* to, const char* from) { cd = iconv_open(to, from); }
  ~IconvHandle() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

}  // namespace

GxString GxSjisToUtf16(std::string_view s) {
  // Each thread opens its own descriptor once and keeps it, so threads never share iconv
  // conversion state.
  thread_local IconvHandle h("UTF-16LE", "CP932");
  GxString out;
  if (!h.ok()) {
    for (char c : s) out.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD');
    return out;
  }
  iconv(h.cd, nullptr, nullptr, nullptr, nullptr);
  // When this buffer fills, iconv stops with E2BIG; what it produced is appended and the loop
  // reruns with the buffer empty.
  std::vector<char> buf(s.size() * 2 + 4);
  char* in = const_cast<char*>(s.data());
  size_t inLeft = s.size();
  while (inLeft > 0) {
    char* o = buf.data();
    size_t oLeft = buf.size();
    size_t r = iconv(h.cd, &in, &inLeft, &o, &oLeft);
    size_t produced = (buf.size() - oLeft) / 2;
    for (size_t k = 0; k < produced; ++k)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buf[2 * k]) |
                                          (static_cast<unsigned char>(buf[2 * k + 1]) << 8)));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // invalid or incomplete sequence: replace one byte and go on
      out.push_back(0xFFFD);
      // Skips one input byte and resets the state, so the next byte starts a fresh sequence; a
      // lead byte cut off at the end of input also becomes U+FFFD this way.
      ++in;
      --inLeft;
      iconv(h.cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

// Serialises the units by hand as UTF-16LE, then converts in chunks like GxSjisToUtf16; a unit
// with no code page 932 form becomes '?' and its two bytes are skipped.
std::string GxUtf16ToSjis(GxStringView s) {
  thread_local IconvHandle h("CP932", "UTF-16LE");
  std::string out;
  if (!h.ok()) {
    for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
  }
  iconv(h.cd, nullptr, nullptr, nullptr, nullptr);
  std::string inBytes;
  inBytes.reserve(s.size() * 2);
  for (char16_t c : s) {
    inBytes.push_back(static_cast<char>(c & 0xFF));
    inBytes.push_back(static_cast<char>(c >> 8));
  }
  std::vector<char> buf(s.size() * 2 + 4);
  char* in = inBytes.data();
  size_t inLeft = inBytes.size();
  while (inLeft > 0) {
    char* o = buf.data();
    size_t oLeft = buf.size();
    size_t r = iconv(h.cd, &in, &inLeft, &o, &oLeft);
    out.append(buf.data(), buf.size() - oLeft);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      out.push_back('?');
      size_t skip = inLeft >= 2 ? 2 : inLeft;
      in += skip;
      inLeft -= skip;
      iconv(h.cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

GxString GxToLowerAscii(GxStringView s) {
  GxString r(s);
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return r;
}

GxString GxToUpperAscii(GxStringView s) {
  GxString r(s);
  for (auto& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return r;
}

// Compares lengths first, then folds only A to Z on both sides, so "ABC" equals "abc" but "Ä" does
// not equal "ä".
bool GxEqualsNoCaseAscii(GxStringView a, GxStringView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

GxString GxSlashes(GxStringView path) {
  GxString r(path);
  for (auto& c : r)
    if (c == u'\\') c = u'/';
  return r;
}

// ---------------------------------------------------------------------------
// Formatter

namespace gx_detail {
namespace {

template <typename CharT>
struct Out {
  std::basic_string<CharT> s;
  void putNarrow(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<CharT>(static_cast<unsigned char>(p[i])));
  }
};

// Reinterprets a signed argument at its own width, as C does for %u and %x: an int -1 (bytes = 4)
// gives 0xFFFFFFFF = 4294967295, not 2^64 - 1. The bytes < 8 test avoids a shift by 64.
unsigned long long MaskUnsigned(const FmtArg& a) {
  unsigned long long v = a.kind == FmtArg::Int ? static_cast<unsigned long long>(a.i) : a.u;
  if (a.bytes < 8) v &= (1ull << (a.bytes * 8)) - 1;
  return v;
}

// A uint16_t holding 0xFFFF has bytes = 2 and prints as -1 with %d.
long long AsSigned(const FmtArg& a) {
  if (a.kind == FmtArg::Int) return a.i;
  // an unsigned value printed with %d reinterprets its own width
  switch (a.bytes) {
    case 1: return static_cast<signed char>(a.u);
    case 2: return static_cast<short>(a.u);
    case 4: return static_cast<int>(a.u);
    default: return static_cast<long long>(a.u);
  }
}

template <typename CharT>
void PutString(Out<CharT>& o, const FmtArg* a, bool left, int width, int prec) {
  std::basic_string<CharT> text;
  if (!a) {
    text = std::basic_string<CharT>();
  } else if (a->kind == FmtArg::WStr) {
    if constexpr (std::is_same_v<CharT, char16_t>) {
      text.assign(static_cast<const char16_t*>(a->p), a->len);
    } else {
      text = GxUtf16ToUtf8(GxStringView(static_cast<const char16_t*>(a->p), a->len));
    }
  } else if (a->kind == FmtArg::NStr) {
    if constexpr (std::is_same_v<CharT, char16_t>) {
      text = GxUtf8ToUtf16(std::string_view(static_cast<const char*>(a->p), a->len));
    } else {
      text.assign(static_cast<const char*>(a->p), a->len);
    }
  } else if (a->kind == FmtArg::Ptr && a->p == nullptr) {
    for (char c : std::string_view("(null)")) text.push_back(static_cast<CharT>(c));
  } else {
    std::string num = a->kind == FmtArg::Float ? std::to_string(a->f)
                      : a->kind == FmtArg::Int ? std::to_string(a->i)
                                               : std::to_string(a->u);
    for (char c : num) text.push_back(static_cast<CharT>(c));
  }
  if (prec >= 0 && static_cast<size_t>(prec) < text.size()) text.resize(static_cast<size_t>(prec));
  size_t pad = width > 0 && static_cast<size_t>(width) > text.size() ? static_cast<size_t>(width) - text.size() : 0;
  if (!left) o.s.append(pad, static_cast<CharT>(' '));
  o.s += text;
  if (left) o.s.append(pad, static_cast<CharT>(' '));
}

template <typename CharT>
std::basic_string<CharT> Format(const CharT* fmt, const FmtArg* args, size_t count) {
  Out<CharT> o;
  if (!fmt) return o.s;
  size_t next = 0;
  // Hands out arguments in order and nullptr once they run out, so a missing argument prints as 0
  // or nothing instead of reading past the array.
  auto take = [&]() -> const FmtArg* { return next < count ? &args[next++] : nullptr; };
  // The width and precision caps keep integer, character and pointer output inside these 512
  // bytes; only floating conversions can be longer and are retried on the heap.
  char numbuf[512];
  for (const CharT* p = fmt; *p; ++p) {
    if (*p != '%') {
      o.s.push_back(*p);
      continue;
    }
    const CharT* start = p;
    ++p;
    if (*p == '%') {
      o.s.push_back('%');
      continue;
    }
    std::string flags;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') flags.push_back(static_cast<char>(*p++));
    int width = -1;
    // A negative '*' width means left-justify, as in C: -6 adds the '-' flag with width 6.
    if (*p == '*') {
      const FmtArg* w = take();
      width = w ? static_cast<int>(AsSigned(*w)) : 0;
      if (width < 0) { flags.push_back('-'); width = -width; }
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') width = (width < 0 ? 0 : width) * 10 + (*p++ - '0');
    }
    int prec = -1;
    if (*p == '.') {
      ++p;
      prec = 0;
      if (*p == '*') {
        const FmtArg* w = take();
        prec = w ? static_cast<int>(AsSigned(*w)) : 0;
        if (prec < 0) prec = -1;
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') prec = prec * 10 + (*p++ - '0');
      }
    }
    if (width > 400) width = 400;  // keep the narrow buffer sufficient
    if (prec > 300) prec = 300;
    // length modifiers: the argument carries its own type
    for (;;) {
      if (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'q' || *p == 'j' || *p == 'z' || *p == 't') { ++p; continue; }
      if (*p == 'I') {
        if (p[1] == '6' && p[2] == '4') { p += 3; continue; }
        if (p[1] == '3' && p[2] == '2') { p += 3; continue; }
        ++p;
        continue;
      }
      break;
    }
    CharT conv = *p;
    if (conv == 0) {  // dangling '%': print what was there
      // p sits on the terminator here, so leaving the loop keeps the outer ++p from stepping past
      // the end.
      for (const CharT* q = start; *q; ++q) o.s.push_back(*q);
      break;
    }
    bool left = flags.find('-') != std::string::npos;
    // "%-8.3d" yields "%-8.3" and then "lld", since every integer reaches snprintf as long long.
    std::string convSpec = "%" + flags;
    if (width >= 0) convSpec += std::to_string(width);
    if (prec >= 0) convSpec += "." + std::to_string(prec);
    switch (conv) {
      case 'd': case 'i': {
        const FmtArg* a = take();
        long long v = !a ? 0 : a->kind == FmtArg::Float ? static_cast<long long>(a->f) : AsSigned(*a);
        int n = std::snprintf(numbuf, sizeof numbuf, (convSpec + "lld").c_str(), v);
        o.putNarrow(numbuf, n > 0 ? static_cast<size_t>(n) : 0);
        break;
      }
      case 'u': case 'x': case 'X': case 'o': {
        const FmtArg* a = take();
        unsigned long long v = !a ? 0 : a->kind == FmtArg::Float ? static_cast<unsigned long long>(a->f) : MaskUnsigned(*a);
        int n = std::snprintf(numbuf, sizeof numbuf, (convSpec + "ll" + static_cast<char>(conv)).c_str(), v);
        o.putNarrow(numbuf, n > 0 ? static_cast<size_t>(n) : 0);
        break;
      }
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': {
        const FmtArg* a = take();
        double v = !a ? 0.0 : a->kind == FmtArg::Float ? a->f : a->kind == FmtArg::Int ? static_cast<double>(a->i) : static_cast<double>(a->u);
        int n = std::snprintf(numbuf, sizeof numbuf, (convSpec + static_cast<char>(conv)).c_str(), v);
        // "%f" of 1e308 has 309 integer digits, beyond 512 bytes, so snprintf reports the full
        // length n and the text is rendered again into n + 1 bytes.
        if (n >= static_cast<int>(sizeof numbuf)) {
          std::vector<char> big(static_cast<size_t>(n) + 1);
          std::snprintf(big.data(), big.size(), (convSpec + static_cast<char>(conv)).c_str(), v);
          o.putNarrow(big.data(), static_cast<size_t>(n));
        } else {
          o.putNarrow(numbuf, n > 0 ? static_cast<size_t>(n) : 0);
        }
        break;
      }
      case 'c': case 'C': {
        const FmtArg* a = take();
        unsigned long long v = a ? MaskUnsigned(*a) : 0;
        // Width pads around exactly one character; narrow output encodes values from 0x80 as
        // UTF-8, so 0xE9 becomes C3 A9.
        size_t pad = width > 1 ? static_cast<size_t>(width - 1) : 0;
        if (!left) o.s.append(pad, static_cast<CharT>(' '));
        if constexpr (std::is_same_v<CharT, char16_t>) {
          o.s.push_back(static_cast<char16_t>(v));
        } else {
          if (v < 0x80) o.s.push_back(static_cast<char>(v));
          else o.s += GxUtf16ToUtf8(GxString(1, static_cast<char16_t>(v)));
        }
        if (left) o.s.append(pad, static_cast<CharT>(' '));
        break;
      }
      case 's': case 'S': {
        PutString(o, take(), left, width, prec);
        break;
      }
      case 'p': {
        const FmtArg* a = take();
        int n = std::snprintf(numbuf, sizeof numbuf, "%p", a ? a->p : nullptr);
        o.putNarrow(numbuf, n > 0 ? static_cast<size_t>(n) : 0);
        break;
      }
      case 'n':
        break;  // never writes through a pointer
      default:
        // unknown conversion: copy it through literally
        for (const CharT* q = start; q <= p; ++q) o.s.push_back(*q);
        break;
    }
  }
  return o.s;
}

}  // namespace

GxString FormatW(const char16_t* fmt, const FmtArg* args, size_t count) { return Format<char16_t>(fmt, args, count); }
std::string FormatN(const char* fmt, const FmtArg* args, size_t count) { return Format<char>(fmt, args, count); }

}  // namespace gx_detail
