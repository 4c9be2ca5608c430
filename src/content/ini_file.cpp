/*
 * Reads flat key=value text into a map and converts values on demand. Load pulls the file through
 * LoadTextFile, and Parse decodes the bytes, splits them into lines and keeps the first value of
 * each key. The getters then look a key up and parse a number or a flag from its stored text,
 * falling back to the given default when the key is absent.
 */
#include "content/ini_file.h"

#include <cstring>

#include "content/file.h"

namespace {

// Every control character and the space count as blank, so a trailing '\r' from CRLF lines is
// trimmed along with spaces.
bool IsBlank(char16_t c) { return c <= 0x20; }

GxString Trim(GxStringView s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return GxString(s.substr(a, b - a));
}

// 99 is above every base used, so any character that is not a letter or digit ends a number.
int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

}  // namespace

// Digits are read until one is not valid in the chosen base. Examples: "0x1F" gives 31, "019"
// gives 19, "-12abc" gives -12, and "0x" alone gives 0.
int64_t GxINIFile::ParseNumber(GxStringView s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-' || s[i] == 0xFF0B || s[i] == 0xFF0D)) {
    neg = s[i] == u'-' || s[i] == 0xFF0D;
    ++i;
  }
  int base = 10;
  if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    base = 16;
    i += 2;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'b' || s[i + 1] == u'B')) {
    base = 2;
    i += 2;
  }
  uint64_t v = 0;  // wraps like the C conversions on overflow, never traps
  for (; i < s.size(); ++i) {
    int d = DigitValue(s[i]);
    if (d >= base) break;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  return static_cast<int64_t>(neg ? 0 - v : v);
}

bool GxINIFile::Load(const GxString& path, bool quiet) {
  m_Map.clear();
  GxBinBuffer buf;
  if (!LoadTextFile(buf, path, quiet)) return false;
  Parse(buf.GetData(), buf.GetSize());
  return true;
}

void GxINIFile::Parse(const uint8_t* data, size_t size) {
  m_Map.clear();
  if (!data) return;
  const void* z = std::memchr(data, 0, size);
  // Text stops at the first zero byte; without one, all size bytes are used.
  size_t n = z ? static_cast<const uint8_t*>(z) - data : size;
  std::string_view bytes(reinterpret_cast<const char*>(data), n);
  GxString text;
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
    text = GxUtf8ToUtf16(bytes.substr(3));
  else
    text = GxSjisToUtf16(bytes);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == GxString::npos) end = text.size();
    GxStringView line(text.data() + start, end - start);
    start = end + 1;
    // Only the first '=' splits, so "a = b=c" gives key "a" and value "b=c"; "=x" gives the empty
    // key, and lines without '=' are ignored.
    size_t eq = line.find(u'=');
    if (eq == GxStringView::npos) continue;
    GxString key = Trim(line.substr(0, eq));
    GxString value = Trim(line.substr(eq + 1));
    m_Map.emplace(std::move(key), std::move(value));
  }
}

GxString GxINIFile::GetString(const GxString& key, const GxString& def) const {
  auto it = m_Map.find(key);
  return it == m_Map.end() ? def : it->second;
}

int32_t GxINIFile::GetInt(const GxString& key, int32_t def) const {
  auto it = m_Map.find(key);
  // The 64-bit result is narrowed to 32 bits, so larger values keep only their low bits.
  return it == m_Map.end() ? def : static_cast<int32_t>(ParseNumber(it->second));
}

int64_t GxINIFile::GetInt64(const GxString& key, int64_t def) const {
  auto it = m_Map.find(key);
  return it == m_Map.end() ? def : ParseNumber(it->second);
}

bool GxINIFile::GetBool(const GxString& key, bool def) const {
  auto it = m_Map.find(key);
  if (it == m_Map.end()) return def;
  const GxString& s = it->second;
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i)
    if (s[i] != u'0') return true;
  return false;
}
