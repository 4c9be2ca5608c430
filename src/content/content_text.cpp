// The text form of content streams.
#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "content/content.h"
#include "base/log.h"

namespace {

// Header magic is limited to 15 characters, the same limit GxPeekContentHeader applies to a text
// header.
constexpr int kMagicLimit = 15;

// These are the lead and trail byte ranges of a two-byte code page 932 character. The trail range
// includes 0x5C, the backslash byte.
bool IsSjisLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsSjisTrail(uint8_t c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// Unescapes the quoted text of a string field. Code 24 text is stepped in
// code page 932 so that a trail byte 0x5C is never taken for a backslash;
// UTF-8 text (code 26) is stepped byte by byte, which is exact because no
// byte of a multi-byte UTF-8 sequence is below 0x80.
std::string Unescape(const char* p, size_t n, bool sjis) {
  std::string out;
  if (n == 0 || p[0] != '"') return out;
  out.reserve(n);
  for (size_t i = 1; i < n; ++i) {
    uint8_t c = static_cast<uint8_t>(p[i]);
    // The first unescaped quote closes the text and anything after it is ignored. Without a
    // closing quote, the text runs to the end of the field.
    if (c == '"') break;
    if (c == '\r' || c == '\f') continue;
    // A pair is copied whole only when the next byte is a valid trail byte. A lone lead byte falls
    // through and is copied as it is.
    if (sjis && IsSjisLead(c) && i + 1 < n && IsSjisTrail(static_cast<uint8_t>(p[i + 1]))) {
      out.push_back(static_cast<char>(c));
      out.push_back(p[++i]);
      continue;
    }
    if (c == '\\') {
      if (i + 1 >= n) break;
      char e = p[++i];
      switch (e) {
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'v': out.push_back('\v'); break;
        // Any other escaped character stands for itself, so \\, \" and \' give a backslash, a
        // quote and an apostrophe. For example, "a\tb" yields a, tab, b.
        default: out.push_back(e); break;
      }
      continue;
    }
    out.push_back(static_cast<char>(c));
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reader

GxContentTextReader::GxContentTextReader(const GxBinBuffer& buffer, bool report) {
  m_Report = report;
  SetSource(buffer.GetData(), buffer.GetSize());
}

GxContentTextReader::GxContentTextReader(const uint8_t* data, uint32_t size, bool report) {
  m_Report = report;
  SetSource(data, size);
}

void GxContentTextReader::SetSource(const uint8_t* data, uint32_t size) {
  // Only pointers are kept, so the caller's bytes must stay alive and unchanged while the reader
  // is in use. Null data makes both pointers null, which reads as end of input.
  m_pCur = data;
  m_pEnd = data ? data + size : nullptr;
  m_Line = 0;
}

bool GxContentTextReader::NextLine() {
  // Fields are cleared even when no line is left. After a true return, m_Fields always holds at
  // least one field, so callers index it only after checking the result.
  m_Fields.clear();
  // A NUL byte also marks the end of input. It is never consumed, so every later call returns
  // false too.
  if (m_pCur >= m_pEnd || *m_pCur == 0) return false;
  ++m_Line;
  m_LineBuf.clear();
  const uint8_t* p = m_pCur;
  while (p < m_pEnd) {
    uint8_t c = *p;
    if (c == 0) break;
    ++p;
    // Carriage returns and form feeds right after the newline are consumed with it, so a newline
    // followed by a carriage return leaves no empty line behind.
    if (c == '\n') {
      while (p < m_pEnd && (*p == '\r' || *p == '\f')) ++p;
      break;
    }
    if (c == '\r' || c == '\f') continue;
    m_LineBuf.push_back(static_cast<char>(c));
  }
  m_pCur = p;
  // Split at tabs; each field becomes 0-terminated inside the line buffer.
  char* s = m_LineBuf.data();
  size_t n = m_LineBuf.size();
  size_t start = 0;
  // Each tab closes a field, and the text after the last tab is always pushed. An empty line
  // therefore gives one empty field, and "ab\tx\t5" gives "ab", "x" and "5". The field pointers
  // stay valid only until the next NextLine.
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == '\t') {
      s[i] = 0;
      m_Fields.push_back({s + start, static_cast<uint32_t>(i - start)});
      start = i + 1;
    }
  }
  m_Fields.push_back({s + start, static_cast<uint32_t>(n - start)});
  return true;
}

void GxContentTextReader::FailType(const char* typeName) {
  if (!FailQuietly()) Fail(GxFormat(u"GxContentTextReader/ValueType Isn't VALTYPE_%s Line=%d\n", typeName, m_Line));
}

void GxContentTextReader::FailFields() {
  if (!FailQuietly()) Fail(GxFormat(u"GxContentTextReader/Value Fields Missing Line=%d\n", m_Line));
}

// Parses the leading hex digits. Non-hex text gives 0 and values above 0xFFFF give -1, so "ff" is
// 255 while "fffff" never matches a type code.
static int FieldHex(const char* p) {
  char* end = nullptr;
  unsigned long v = std::strtoul(p, &end, 16);
  return v > 0xFFFF ? -1 : static_cast<int>(v);
}

// Checks the type, then the name, then the field count, and reports only the first failure. The
// name is compared only when one is given and name checking is on. fieldsNeeded counts the code
// and name fields, so a scalar needs 3.
bool GxContentTextReader::BeginValue(int code, const char* typeName, const char* name, size_t fieldsNeeded) {
  if (!NextLine() || FieldHex(m_Fields[0].p) != code) {
    FailType(typeName);
    return false;
  }
  if (name && m_NameCheck && (m_Fields.size() < 2 || std::strcmp(m_Fields[1].p, name) != 0)) {
    Fail(GxFormat(u"GxContentTextReader/ValueName does not match Line=%d\n", m_Line));
    return false;
  }
  if (m_Fields.size() < fieldsNeeded) {
    FailFields();
    return false;
  }
  return true;
}

// The end of the number is not checked: trailing text is ignored, and a field without a leading
// number reads as 0.
int64_t GxContentTextReader::FieldS64(size_t i) const { return std::strtoll(m_Fields[i].p, nullptr, 10); }
uint64_t GxContentTextReader::FieldU64(size_t i) const { return std::strtoull(m_Fields[i].p, nullptr, 10); }
double GxContentTextReader::FieldF64(size_t i) const { return std::strtod(m_Fields[i].p, nullptr); }

int GxContentTextReader::PeekValueType() {
  // The cursor and line count are restored, so the next read reads this line again. m_Fields and
  // the line buffer are still overwritten.
  const uint8_t* cur = m_pCur;
  int line = m_Line;
  int code = 0;
  if (NextLine() && m_Fields[0].n > 0) code = FieldHex(m_Fields[0].p);
  m_pCur = cur;
  m_Line = line;
  // Returns 0 at end of input, for an empty first field, and for a code that FieldHex rejects.
  return code < 0 ? 0 : code;
}

std::string GxContentTextReader::PeekValueName() {
  const uint8_t* cur = m_pCur;
  int line = m_Line;
  std::string name;
  if (NextLine() && m_Fields.size() >= 2) name.assign(m_Fields[1].p, m_Fields[1].n);
  m_pCur = cur;
  m_Line = line;
  return name;
}

bool GxContentTextReader::ReadHeader(const char* magic, uint32_t& version) {
  // The first field must equal magic exactly and a version field must follow. The version is
  // parsed as decimal and truncated to 32 bits.
  if (!NextLine() || m_Fields.size() < 2 || std::strcmp(m_Fields[0].p, magic) != 0) {
    Fail(GxFormat(u"GxContentTextReader/FileHeader Isn't %s Line=%d\n", magic, m_Line));
    return false;
  }
  m_Version = static_cast<uint32_t>(FieldU64(1));
  version = m_Version;
  return true;
}

// Every numeric scalar is a line of code, name and value. The value is parsed at 64 bits (or as a
// double) and narrowed to T by static_cast. GxU8 and GxU16 are parsed as signed, so a minus sign
// is accepted.
#define TESS_TEXT_INT(T, CODE, NAME, PARSE)                          \
  bool GxContentTextReader::Read(const char* name, T& v) {           \
    if (!BeginValue(CODE, NAME, name, 3)) return false;              \
    v = static_cast<T>(PARSE(2));                                    \
    return true;                                                     \
  }
TESS_TEXT_INT(GxS8, VALTYPE_GxS8, "GxS8", FieldS64)
TESS_TEXT_INT(GxU8, VALTYPE_GxU8, "GxU8", FieldS64)
TESS_TEXT_INT(GxS16, VALTYPE_GxS16, "GxS16", FieldS64)
TESS_TEXT_INT(GxU16, VALTYPE_GxU16, "GxU16", FieldS64)
TESS_TEXT_INT(GxS32, VALTYPE_GxS32, "GxS32", FieldS64)
TESS_TEXT_INT(GxU32, VALTYPE_GxU32, "GxU32", FieldU64)
TESS_TEXT_INT(GxS64, VALTYPE_GxS64, "GxS64", FieldS64)
TESS_TEXT_INT(GxU64, VALTYPE_GxU64, "GxU64", FieldU64)
TESS_TEXT_INT(GxF32, VALTYPE_GxF32, "GxF32", FieldF64)
TESS_TEXT_INT(GxF64, VALTYPE_GxF64, "GxF64", FieldF64)
#undef TESS_TEXT_INT

bool GxContentTextReader::Read(const char* name, GxBool& v) {
  if (!BeginValue(VALTYPE_GxBool, "GxBool", name, 3)) return false;
  v = FieldS64(2) != 0;
  return true;
}

// Repeats BeginValue's three checks inline. The value is parsed as unsigned decimal and truncated,
// so "4294967296" gives 0.
bool GxContentTextReader::Read(const char* name, GxBit32& v) {
  if (!NextLine() || FieldHex(m_Fields[0].p) != VALTYPE_GxBit32) {
    Fail(GxFormat(u"GxContentStringReader/ValueType Isn't VALTYPE_GxBit32 Line=%d\n", m_Line));
    return false;
  }
  if (name && m_NameCheck && (m_Fields.size() < 2 || std::strcmp(m_Fields[1].p, name) != 0)) {
    Fail(GxFormat(u"GxContentTextReader/ValueName does not match Line=%d\n", m_Line));
    return false;
  }
  if (m_Fields.size() < 3) {
    FailFields();
    return false;
  }
  v.bits = static_cast<uint32_t>(FieldU64(2));
  return true;
}

template <size_t N>
bool GxContentTextReader::ReadFloats(const char* name, int code, const char* typeName, float* out) {
  // Components start at field 2, after the code and name, so N components need 2 + N fields.
  // Floats are parsed as double and then narrowed.
  if (!BeginValue(code, typeName, name, 2 + N)) return false;
  for (size_t i = 0; i < N; ++i) out[i] = static_cast<float>(FieldF64(2 + i));
  return true;
}

template <size_t N>
bool GxContentTextReader::ReadInts(const char* name, int code, const char* typeName, int32_t* out) {
  if (!BeginValue(code, typeName, name, 2 + N)) return false;
  for (size_t i = 0; i < N; ++i) out[i] = static_cast<int32_t>(FieldS64(2 + i));
  return true;
}

// The multi-component reads fill a copy so that a failure leaves the
// destination untouched.
#define TESS_TEXT_COMP(T, KIND, N, CODE, NAME, ELEM)                       \
  bool GxContentTextReader::Read(const char* name, T& v) {           \
    T tmp = v;                                                       \
    if (!Read##KIND<N>(name, CODE, NAME, reinterpret_cast<ELEM*>(&tmp))) return false;  \
    v = tmp;                                                         \
    return true;                                                     \
  }
// Each type is read as N consecutive ELEM values starting at its address (GxMatrix as 16 floats),
// so its members must be laid out that way.
TESS_TEXT_COMP(GxVector2, Floats, 2, VALTYPE_GxVector2, "GxVector2", float)
TESS_TEXT_COMP(GxVector3, Floats, 3, VALTYPE_GxVector3, "GxVector3", float)
TESS_TEXT_COMP(GxVector4, Floats, 4, VALTYPE_GxVector4, "GxVector4", float)
TESS_TEXT_COMP(GxQuat, Floats, 4, VALTYPE_GxQuat, "GxQuat", float)
TESS_TEXT_COMP(GxPoint2, Ints, 2, VALTYPE_GxPoint2, "GxPoint2", int32_t)
TESS_TEXT_COMP(GxPoint3, Ints, 3, VALTYPE_GxPoint3, "GxPoint3", int32_t)
TESS_TEXT_COMP(GxPoint4, Ints, 4, VALTYPE_GxPoint4, "GxPoint4", int32_t)
TESS_TEXT_COMP(GxFColor, Floats, 4, VALTYPE_GxFColor, "GxFColor", float)
TESS_TEXT_COMP(GxFRect, Floats, 4, VALTYPE_GxFRect, "GxFRect", float)
TESS_TEXT_COMP(GxRect, Ints, 4, VALTYPE_GxRect, "GxRect", int32_t)
TESS_TEXT_COMP(GxMatrix, Floats, 16, VALTYPE_GxMatrix, "GxMatrix", float)
#undef TESS_TEXT_COMP

bool GxContentTextReader::ReadRawString(const char* name, std::string& bytes, int& code) {
  // A string line holds the code, name, a length and the quoted text. The length field must be
  // present, but the text ends at its closing quote.
  if (!NextLine()) {
    code = -1;
  } else {
    code = FieldHex(m_Fields[0].p);
  }
  if (code != VALTYPE_GxStringUTF8 && code != VALTYPE_GxStringSJIS) {
    Fail(GxFormat(u"GxContentTextReader/ValueType Isn't VALTYPE_GxStringSJIS or VALTYPE_GxStringUTF8 Line=%d\n", m_Line));
    return false;
  }
  if (name && m_NameCheck && (m_Fields.size() < 2 || std::strcmp(m_Fields[1].p, name) != 0)) {
    Fail(GxFormat(u"GxContentTextReader/ValueName does not match Line=%d\n", m_Line));
    return false;
  }
  if (m_Fields.size() < 4) {
    FailFields();
    return false;
  }
  bytes = Unescape(m_Fields[3].p, m_Fields[3].n, code == VALTYPE_GxStringSJIS);
  return true;
}

std::string GxContentTextReader::ReadString(const char* name) {
  std::string bytes;
  int code = 0;
  // A failure returns an empty string, which only the error count distinguishes from an empty
  // value. UTF-8 text is converted through UTF-16.
  if (!ReadRawString(name, bytes, code)) return std::string();
  if (code == VALTYPE_GxStringSJIS) return bytes;
  return GxUtf16ToSjis(GxUtf8ToUtf16(bytes));
}

GxString GxContentTextReader::ReadWString(const char* name) {
  std::string bytes;
  int code = 0;
  if (!ReadRawString(name, bytes, code)) return GxString();
  return code == VALTYPE_GxStringSJIS ? GxSjisToUtf16(bytes) : GxUtf8ToUtf16(bytes);
}

// Consumes the data lines of a binary value of n bytes, filling out when
// given. False when a line is missing or malformed (the remaining lines are
// still consumed as far as they exist).
bool GxContentTextReader::SkipBinaryData(uint32_t n, uint8_t* out) {
  if (n == 0) {
    // A value of length 0 is written as its length line and one empty line.
    const uint8_t* cur = m_pCur;
    int line = m_Line;
    // The next line is consumed only if it is exactly one empty field; otherwise the cursor is
    // rewound, so a missing empty line is not an error.
    if (NextLine() && !(m_Fields.size() == 1 && m_Fields[0].n == 0)) {
      m_pCur = cur;
      m_Line = line;
    }
    return true;
  }
  bool ok = true;
  // Each data line carries 32 bytes as 64 hex digits, and the last line carries the rest. For
  // example, 70 bytes need 3 lines of 64, 64 and 12 digits.
  uint32_t lines = (n + 31) / 32;
  for (uint32_t i = 0; i < lines; ++i) {
    if (!NextLine()) return false;
    uint32_t want = (i + 1 == lines) ? (n - i * 32) : 32;
    // A line of the wrong shape marks failure, but the loop continues so the value's remaining
    // lines are still consumed. A missing line returns at once.
    if (m_Fields.size() != 1 || m_Fields[0].n != want * 2) {
      ok = false;
      continue;
    }
    if (!out) continue;
    const char* p = m_Fields[0].p;
    for (uint32_t j = 0; j < want; ++j) {
      int hi = HexValue(p[2 * j]), lo = HexValue(p[2 * j + 1]);
      // A bad digit pair stops decoding this line and leaves the rest of its bytes in out unset.
      // Without out, only line lengths are checked.
      if (hi < 0 || lo < 0) {
        ok = false;
        break;
      }
      out[i * 32 + j] = static_cast<uint8_t>(hi << 4 | lo);
    }
  }
  return ok;
}

bool GxContentTextReader::ReadBinary(const char* name, GxBinBuffer& buffer) {
  // Always returns true. Every failure is recorded through Fail, so callers compare the error
  // count, as GxCopyContentValues does.
  if (!BeginValue(VALTYPE_GxBinary, "GxBinary", name, 3)) {
    // A binary value under another name is still a binary value: its data
    // lines go with it, so the next read starts on the next value (one
    // fault, one error).
    if (!m_Fields.empty() && FieldHex(m_Fields[0].p) == VALTYPE_GxBinary && m_Fields.size() >= 3) {
      const uint64_t n = FieldU64(2);
      if (n <= 0xFFFFFFFFull && n * 2 <= static_cast<uint64_t>(m_pEnd - m_pCur))
        SkipBinaryData(static_cast<uint32_t>(n), nullptr);
    }
    return true;
  }
  uint64_t n64 = FieldU64(2);
  // Two digits per byte must still be in the input.
  if (n64 > 0xFFFFFFFFull || n64 * 2 > static_cast<uint64_t>(m_pEnd - m_pCur)) {
    Fail(GxFormat(u"GxContentTextReader/Binary Data Broken Line=%d\n", m_Line));
    return true;
  }
  uint32_t n = static_cast<uint32_t>(n64);
  // Decoding goes into a temporary, so buffer is replaced only after the whole value has decoded.
  GxBinBuffer tmp;
  uint8_t* dst = tmp.Allocate(n);
  if (n && !dst) {
    Fail(GxFormat(u"GxContentTextReader/Binary Data Broken Line=%d\n", m_Line));
    return true;
  }
  if (!SkipBinaryData(n, dst)) {
    Fail(GxFormat(u"GxContentTextReader/Binary Data Broken Line=%d\n", m_Line));
    return true;
  }
  uint8_t* final = buffer.Allocate(n);
  if (n) std::memcpy(final, dst, n);
  return true;
}

bool GxContentTextReader::ReadListBegin(const char* name, uint32_t& count) {
  if (!BeginValue(VALTYPE_ListBegin, "ListBegin", name, 4)) return false;
  uint64_t c = FieldU64(3);
  // A count larger than the number of unread bytes is rejected and set to 0, which bounds what a
  // caller may reserve from it. Any accepted count fits in 32 bits because the input size does.
  if (c > static_cast<uint64_t>(m_pEnd - m_pCur)) {
    count = 0;
    Fail(GxFormat(u"GxContentTextReader/List Count Overrun Line=%d\n", m_Line));
    return false;
  }
  count = static_cast<uint32_t>(c);
  return true;
}

bool GxContentTextReader::ReadListEnd() { return BeginValue(VALTYPE_ListEnd, "ListEnd", nullptr, 1); }
bool GxContentTextReader::ReadTreeBegin(const char* name) { return BeginValue(VALTYPE_TreeBegin, "TreeBegin", name, 2); }
bool GxContentTextReader::ReadTreeEnd() { return BeginValue(VALTYPE_TreeEnd, "TreeEnd", nullptr, 1); }
bool GxContentTextReader::ReadTreeStratumBegin() {
  return BeginValue(VALTYPE_TreeStratumBegin, "TreeStratumBegin", nullptr, 1);
}
bool GxContentTextReader::ReadTreeStratumEnd() {
  return BeginValue(VALTYPE_TreeStratumEnd, "TreeStratumEnd", nullptr, 1);
}

// Uses the same stopping rule as NextLine, so IsEnd is true exactly when NextLine would return
// false.
bool GxContentTextReader::IsEnd() { return m_pCur >= m_pEnd || *m_pCur == 0; }

// Consumes one line without recording a failure and returns false only at end of input. A binary
// value also takes its data lines, with the length clamped to 32 bits.
bool GxContentTextReader::SkipValue() {
  if (!NextLine()) return false;
  if (FieldHex(m_Fields[0].p) == VALTYPE_GxBinary && m_Fields.size() >= 3) {
    uint64_t n = FieldU64(2);
    if (n > 0xFFFFFFFFull) n = 0xFFFFFFFFull;
    SkipBinaryData(static_cast<uint32_t>(n), nullptr);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Writer

bool GxContentTextWriter::WriteHeader(const char* magic, uint32_t version) {
  // The limit keeps text headers within what GxPeekContentHeader accepts. The 64-byte buffer holds
  // 15 characters plus a tab, up to 10 digits and a newline.
  if (std::strlen(magic) > static_cast<size_t>(kMagicLimit)) {
    LogError(u"GxContentTextWriter/Header String Too Long(Limit=%d Chars)\n", kMagicLimit);
    return false;
  }
  m_Version = version;
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%s\t%u\n", magic, version);
  return Put(buf, static_cast<size_t>(n));
}

namespace {

void AppendF(std::string& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats into a 400-byte stack buffer first. When the output is longer, vsnprintf has returned
// the full length, so the string grows by n + 1 for the terminator, is formatted in place, and is
// trimmed back to n. va_start is called again because the first vsnprintf used up the list. An
// encoding error appends nothing.
void AppendF(std::string& s, const char* fmt, ...) {
  char buf[400];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof buf) {
    s.append(buf, static_cast<size_t>(n));
    return;
  }
  size_t old = s.size();
  s.resize(old + static_cast<size_t>(n) + 1);
  va_start(ap, fmt);
  std::vsnprintf(s.data() + old, static_cast<size_t>(n) + 1, fmt, ap);
  va_end(ap);
  s.resize(old + static_cast<size_t>(n));
}

// "%f" of the value: fixed notation with six decimals, correctly rounded
// like the C library (to_chars is exact, so both print the same digits).
void AppendFixed(std::string& s, double v) {
  char buf[400];
  // 400 bytes hold any double in fixed notation with six decimals, so the fallback runs only on an
  // unexpected error. 1.5 prints as 1.500000.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  if (r.ec == std::errc()) {
    s.append(buf, static_cast<size_t>(r.ptr - buf));
  } else {
    AppendF(s, "%f", v);
  }
}

template <typename T>
void AppendInt(std::string& s, T v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  s.append(buf, static_cast<size_t>(r.ptr - buf));
}

void Begin(std::string& s, int code, const char* name) {
  static const char kHex[] = "0123456789abcdef";
  // Each value starts a fresh line. The code is written as two lowercase hex digits of its low 8
  // bits (42 as "2a"), followed by a tab. A null name leaves the name field empty, so field
  // positions stay the same.
  s.clear();
  s.push_back(kHex[(code >> 4) & 15]);
  s.push_back(kHex[code & 15]);
  s.push_back('\t');
  if (name) s.append(name);
}

}  // namespace

bool GxContentTextWriter::Floats(int code, const char* name, const float* f, size_t n) {
  // Writes one line of code and name, then n fixed-notation values, each preceded by a tab.
  Begin(m_Line, code, name);
  for (size_t i = 0; i < n; ++i) {
    m_Line.push_back('\t');
    AppendFixed(m_Line, f[i]);
  }
  m_Line.push_back('\n');
  return Line(m_Line);
}

bool GxContentTextWriter::Ints(int code, const char* name, const int32_t* v, size_t n) {
  Begin(m_Line, code, name);
  for (size_t i = 0; i < n; ++i) {
    m_Line.push_back('\t');
    AppendInt(m_Line, v[i]);
  }
  m_Line.push_back('\n');
  return Line(m_Line);
}

// Scalars are cast so AppendInt gets a plain integer and AppendFixed a double. GxF32 is therefore
// widened and printed with six decimals, like GxF64.
#define TESS_TEXT_W(T, CODE, APPEND, CAST)                      \
  bool GxContentTextWriter::Write(const char* name, T v) {      \
    Begin(m_Line, CODE, name);                                  \
    m_Line.push_back('\t');                                     \
    APPEND(m_Line, static_cast<CAST>(v));                       \
    m_Line.push_back('\n');                                     \
    return Line(m_Line);                                        \
  }
TESS_TEXT_W(GxS8, VALTYPE_GxS8, AppendInt, int)
TESS_TEXT_W(GxU8, VALTYPE_GxU8, AppendInt, unsigned)
TESS_TEXT_W(GxS16, VALTYPE_GxS16, AppendInt, int)
TESS_TEXT_W(GxU16, VALTYPE_GxU16, AppendInt, unsigned)
TESS_TEXT_W(GxS32, VALTYPE_GxS32, AppendInt, int)
TESS_TEXT_W(GxU32, VALTYPE_GxU32, AppendInt, unsigned)
TESS_TEXT_W(GxS64, VALTYPE_GxS64, AppendInt, long long)
TESS_TEXT_W(GxU64, VALTYPE_GxU64, AppendInt, unsigned long long)
TESS_TEXT_W(GxF32, VALTYPE_GxF32, AppendFixed, double)
TESS_TEXT_W(GxF64, VALTYPE_GxF64, AppendFixed, double)
TESS_TEXT_W(GxBool, VALTYPE_GxBool, AppendInt, unsigned)
#undef TESS_TEXT_W

bool GxContentTextWriter::Write(const char* name, const GxBit32& v) {
  Begin(m_Line, VALTYPE_GxBit32, name);
  AppendF(m_Line, "\t%u\n", v.bits);
  return Line(m_Line);
}

bool GxContentTextWriter::Write(const char* name, const GxVector2& v) { return Floats(VALTYPE_GxVector2, name, reinterpret_cast<const float*>(&v), 2); }
bool GxContentTextWriter::Write(const char* name, const GxVector3& v) { return Floats(VALTYPE_GxVector3, name, reinterpret_cast<const float*>(&v), 3); }
bool GxContentTextWriter::Write(const char* name, const GxVector4& v) { return Floats(VALTYPE_GxVector4, name, reinterpret_cast<const float*>(&v), 4); }
bool GxContentTextWriter::Write(const char* name, const GxQuat& v) { return Floats(VALTYPE_GxQuat, name, reinterpret_cast<const float*>(&v), 4); }
bool GxContentTextWriter::Write(const char* name, const GxFColor& v) { return Floats(VALTYPE_GxFColor, name, reinterpret_cast<const float*>(&v), 4); }
bool GxContentTextWriter::Write(const char* name, const GxMatrix& v) { return Floats(VALTYPE_GxMatrix, name, reinterpret_cast<const float*>(&v), 16); }
bool GxContentTextWriter::Write(const char* name, const GxFRect& v) { return Floats(VALTYPE_GxFRect, name, reinterpret_cast<const float*>(&v), 4); }
bool GxContentTextWriter::Write(const char* name, const GxRect& v) { return Ints(VALTYPE_GxRect, name, reinterpret_cast<const int32_t*>(&v), 4); }
bool GxContentTextWriter::Write(const char* name, const GxPoint2& v) { return Ints(VALTYPE_GxPoint2, name, reinterpret_cast<const int32_t*>(&v), 2); }
bool GxContentTextWriter::Write(const char* name, const GxPoint3& v) { return Ints(VALTYPE_GxPoint3, name, reinterpret_cast<const int32_t*>(&v), 3); }
bool GxContentTextWriter::Write(const char* name, const GxPoint4& v) { return Ints(VALTYPE_GxPoint4, name, reinterpret_cast<const int32_t*>(&v), 4); }

bool GxContentTextWriter::WriteWide(const char* name, GxStringView v) {
  // Escaping the UTF-8 bytes is the same as escaping the UTF-16 text first:
  // every escaped character is ASCII and never part of a multi-byte sequence.
  std::string utf8 = GxUtf16ToUtf8(v);
  std::string esc;
  esc.reserve(utf8.size() + 8);
  // Backslashes, quotes and control characters are escaped so the text stays on one line, has no
  // raw tab to split the field, and ends only at the closing quote that Unescape looks for.
  for (char c : utf8) {
    switch (c) {
      case '\\': esc += "\\\\"; break;
      case '\n': esc += "\\n"; break;
      case '\r': esc += "\\r"; break;
      case '\f': esc += "\\f"; break;
      case '\t': esc += "\\t"; break;
      case '"': esc += "\\\""; break;
      case '\'': esc += "\\'"; break;
      default: esc.push_back(c); break;
    }
  }
  Begin(m_Line, VALTYPE_GxStringUTF8, name);
  // The length field is the escaped byte count: the text a"b becomes a\"b with length 4. This line
  // always carries the UTF-8 code.
  AppendF(m_Line, "\t%u\t\"", static_cast<unsigned>(esc.size()));
  m_Line += esc;
  m_Line += "\"\n";
  return Line(m_Line);
}

bool GxContentTextWriter::Write(const char* name, const char16_t* v) { return WriteWide(name, v ? GxStringView(v) : GxStringView()); }
// A narrow string is taken as code page 932 and written through UTF-16 as the same UTF-8 line.
// Null is written as an empty string.
bool GxContentTextWriter::Write(const char* name, const char* v) { return WriteWide(name, GxSjisToUtf16(v ? v : "")); }

bool GxContentTextWriter::WriteBinary(const char* name, const void* data, uint32_t size) {
  static const char kHex[] = "0123456789abcdef";
  Begin(m_Line, VALTYPE_GxBinary, name);
  // Hex digits follow the length line, with a newline after every 32 bytes except after the last
  // byte, then one closing newline. A size of 0 leaves the length line followed by one empty line,
  // which SkipBinaryData consumes.
  AppendF(m_Line, "\t%u\n", size);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < size; ++i) {
    m_Line.push_back(kHex[p[i] >> 4]);
    m_Line.push_back(kHex[p[i] & 15]);
    if ((i + 1) % 32 == 0 && i + 1 != size) m_Line.push_back('\n');
  }
  m_Line.push_back('\n');
  return Line(m_Line);
}

bool GxContentTextWriter::WriteListBegin(const char* name, const char* tag, uint32_t count) {
  Begin(m_Line, VALTYPE_ListBegin, name);
  // The tag and count go in fields 2 and 3, where ReadListBegin finds the count. A null tag leaves
  // the tag field empty.
  AppendF(m_Line, "\t%s\t%u\t{\n", tag ? tag : "", count);
  return Line(m_Line);
}
bool GxContentTextWriter::WriteListEnd() { return Put("21\t}\n", 5); }
bool GxContentTextWriter::WriteTreeBegin(const char* name, const char* tag) {
  Begin(m_Line, VALTYPE_TreeBegin, name);
  AppendF(m_Line, "\t%s\t{\n", tag ? tag : "");
  return Line(m_Line);
}
bool GxContentTextWriter::WriteTreeEnd() { return Put("23\t}\n", 5); }
bool GxContentTextWriter::WriteTreeStratumBegin() { return Put("24\t{\n", 5); }
bool GxContentTextWriter::WriteTreeStratumEnd() { return Put("25\t}\n", 5); }
