/*
 * Implements the shared text rules: the width class of a letter, the reading of numbers in control
 * sequences, the kinsoku lookups, the shared default settings and the conversion of a message to
 * plain text. The plain-text pass uses the number reader to skip the optional "(n)" argument after
 * "%w" and "%a", and uses the settings' ruby markers to rewrite ruby groups.
 */
#include "ui/text_rules.h"

#include <algorithm>

#include "graphics/font.h"

int32_t GxTextWidthClass(char16_t c) { return GxIsHalfWidthChar(c) ? 1 : 2; }

namespace {

// Counts a space and the control characters from tab through carriage return as white space.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The value 99 exceeds every base the parser uses (8, 10 and 16), so any other character ends the
// digits.
int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

}  // namespace

// The unsigned conversion of the C library with automatic base, on a 32-bit
// unsigned long, as scenario texts were written against it.
size_t GxParseTextNumber(GxStringView text, size_t pos, uint32_t& value) {
  value = 0;
  size_t i = pos;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == u'0') {
    // "0x" switches to base 16 only when a hexadecimal digit follows. For example, "0xg" reads as
    // the octal number "0" with length 1.
    if (i + 2 < text.size() && (text[i + 1] == u'x' || text[i + 1] == u'X') && DigitValue(text[i + 2]) < 16) {
      base = 16;
      i += 2;
    } else {
      // The leading 0 is not skipped, so it counts as an octal digit: "0" alone gives 0 with
      // length 1, and "017" gives 15.
      base = 8;
    }
  }
  const size_t digitsStart = i;
  uint64_t v = 0;
  bool overflow = false;
  while (i < text.size() && DigitValue(text[i]) < base) {
    v = v * base + DigitValue(text[i]);
    // The value saturates at each step, so the 64-bit product never overflows, even for very long
    // digit runs.
    if (v > 0xFFFFFFFFull) {
      overflow = true;
      v = 0xFFFFFFFFull;
    }
    ++i;
  }
  // White space or a sign with no digits after it returns 0, and value stays 0.
  if (i == digitsStart) return 0;
  uint32_t u = static_cast<uint32_t>(v);
  if (overflow) u = 0xFFFFFFFFu;
  else if (negative) u = 0u - u;
  value = u;
  return i - pos;
}

bool GxTextSettings::IsLineStartProhibited(char16_t c) const {
  // The code unit 0 never counts as prohibited.
  return c != 0 && m_LineStartProhibited.find(c) != GxString::npos;
}

bool GxTextSettings::IsLineEndProhibited(char16_t c) const {
  return c != 0 && m_LineEndProhibited.find(c) != GxString::npos;
}

const GxTextSettings& GxTextSettings::Defaults() {
  // Constructed once on the first call and shared afterwards.
  static const GxTextSettings defaults;
  return defaults;
}

GxString GxMessagePlainText(GxStringView text, const GxTextSettings& st) {
  GxString out;
  // The text ends at its first NUL, if it has one.
  const size_t n = std::min(text.size(), text.find(u'\0'));
  // the optional "(number)" after "%w" and "%a"
  auto skipArgument = [&](size_t& i) {
    if (i >= n || text[i] != u'(') return;
    uint32_t v = 0;
    // Example: "%w(500)" reads 3 digits, moves i onto ")" and then past it.
    i += 1 + GxParseTextNumber(text, i + 1, v);
    if (i < n && text[i] == u')') ++i;
  };
  for (size_t i = 0; i < n;) {
    const char16_t c = text[i];
    if (c == st.m_RubyOpen) {
      // The search is limited to the first n code units, so it never looks past a NUL.
      const size_t sep = text.substr(0, n).find(st.m_RubySeparator, i + 1);
      if (sep == GxStringView::npos) {
        ++i;  // an opener without a separator is dropped; the rest is plain text
        continue;
      }
      size_t close = text.substr(0, n).find(st.m_RubyClose, sep + 1);
      if (close == GxStringView::npos) close = n;
      // Example: "≪漢字／かんじ≫" becomes "漢字《かんじ》". A missing closer makes the ruby run to the end of
      // the text.
      const GxStringView base = text.substr(i + 1, sep - i - 1);
      if (!base.empty()) {
        out += base;
        out += u'《';
        out += text.substr(sep + 1, close - sep - 1);
        out += u'》';
      }
      i = close < n ? close + 1 : n;
      continue;
    }
    if (c != u'%') {
      out += c;
      ++i;
      continue;
    }
    if (++i >= n) break;  // a "%" at the very end is dropped
    const char16_t d = text[i++];
    switch (d) {
      case u'r':
      case u'p': out += u'\n'; break;
      case u'c': break;
      case u'w':
      case u'a': skipArgument(i); break;
      default: out += d; break;
    }
  }
  return out;
}
