// The binary and compressed binary forms of content streams.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "content/content.h"
#include "base/log.h"

namespace {

// The magic sits in a 16-byte field that readers compare as a 0-terminated string, so at most 15
// characters fit.
constexpr int kMagicLimit = 15;
constexpr uint32_t kCompressedHeaderSize = kContentCompressedHeaderSize;
// zlib cannot expand data by more than about 1032:1; a header that claims
// more is broken and must not make us allocate its size.
constexpr uint64_t kMaxInflateRatio = 1032;
// No content body of the engine comes near this; a header claiming more is
// treated as broken.
constexpr uint64_t kMaxBodySize = 1ull << 30;

// Builds the value byte by byte, whatever the host order; e.g. bytes 01 00 00 00 give 1.
uint32_t LoadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void StoreLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Fixed payload size of a code, or -1 for variable / unknown codes.
int FixedPayload(int code) {
  // Vector and rectangle types are 4-byte float or int32 components, and a matrix has 16 of them.
  // Structural markers carry no payload. Strings, binary and ListBegin return -1 because their
  // length lives in the data, and SkipValue handles them itself.
  switch (code) {
    case VALTYPE_GxS8: case VALTYPE_GxU8: case VALTYPE_GxBool: return 1;
    case VALTYPE_GxS16: case VALTYPE_GxU16: return 2;
    case VALTYPE_GxS32: case VALTYPE_GxU32: case VALTYPE_GxF32: case VALTYPE_GxBit32: return 4;
    case VALTYPE_GxS64: case VALTYPE_GxU64: case VALTYPE_GxF64: return 8;
    case VALTYPE_GxVector2: case VALTYPE_GxPoint2: return 8;
    case VALTYPE_GxVector3: case VALTYPE_GxPoint3: return 12;
    case VALTYPE_GxVector4: case VALTYPE_GxQuat: case VALTYPE_GxFColor: case VALTYPE_GxRect:
    case VALTYPE_GxFRect: case VALTYPE_GxPoint4: return 16;
    case VALTYPE_GxMatrix: return 64;
    case VALTYPE_Reserved20: return 16;
    case VALTYPE_ListEnd: case VALTYPE_TreeBegin: case VALTYPE_TreeEnd: case VALTYPE_TreeStratumBegin:
    case VALTYPE_TreeStratumEnd: return 0;
    default: return -1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Binary reader

GxContentBinaryReader::GxContentBinaryReader(const GxBinBuffer& buffer, bool report) {
  m_Report = report;
  SetSource(buffer.GetData(), buffer.GetSize());
}

GxContentBinaryReader::GxContentBinaryReader(const uint8_t* data, uint32_t size, bool report) {
  m_Report = report;
  SetSource(data, size);
}

void GxContentBinaryReader::SetSource(const uint8_t* data, uint32_t size) {
  // A null pointer gives an empty range, so every read reports an overrun.
  SetRange(data, data ? data + size : nullptr);
}

void GxContentBinaryReader::FailOverrun() {
  if (!FailQuietly()) Fail(GxFormat(u"%sReadPos Overrun\n", Prefix()));
}

void GxContentBinaryReader::FailType(const char* typeName) {
  if (!FailQuietly()) Fail(GxFormat(u"%sValueType Isn't VALTYPE_%s\n", Prefix(), typeName));
}

int GxContentBinaryReader::FetchType() {
  // Consumes the code byte; at the end it counts the overrun and returns -1, which Accept treats
  // as already reported.
  if (m_pCur < m_pEnd) return *m_pCur++;
  FailOverrun();
  return -1;
}

bool GxContentBinaryReader::Accept(int code, int want, const char* typeName) {
  if (code < 0) return false;  // overrun already reported
  if (code != want) {
    FailType(typeName);
    return false;
  }
  return true;
}

bool GxContentBinaryReader::ReadRaw(void* dst, uint32_t n) {
  // The remaining length is checked first, so a truncated value never reads past m_pEnd and
  // nothing is consumed on failure.
  if (static_cast<size_t>(m_pEnd - m_pCur) < n) {
    FailOverrun();
    return false;
  }
  uint8_t* d = static_cast<uint8_t*>(dst);
  // Stored big-endian, so the bytes are copied in reverse; e.g. stored 00 00 01 02 lands as 02 01
  // 00 00, the uint32 0x102 on a little-endian host.
  for (uint32_t i = 0; i < n; ++i) d[n - 1 - i] = m_pCur[i];
  m_pCur += n;
  return true;
}

// The end is reported without counting a failure, so callers can probe for it.
int GxContentBinaryReader::PeekValueType() { return m_pCur < m_pEnd ? static_cast<int>(*m_pCur) : static_cast<int>(VALTYPE_End); }
bool GxContentBinaryReader::IsEnd() { return m_pCur >= m_pEnd; }

bool GxContentBinaryReader::ReadHeader(const char* magic, uint32_t& version) {
  if (m_pCur >= m_pEnd) {
    FailOverrun();
    return false;
  }
  char head[16] = {};
  size_t avail = static_cast<size_t>(m_pEnd - m_pCur);
  // At most 16 bytes are copied and byte 15 is forced to 0, so strcmp stays inside head even when
  // the stored magic fills the field.
  std::memcpy(head, m_pCur, avail < 16 ? avail : 16);
  head[15] = 0;
  // A range shorter than the 16-byte field fails as a wrong header even if its bytes match.
  if (avail < 16 || std::strcmp(head, magic) != 0) {
    Fail(GxFormat(u"%sFileHeader Isn't %s\n", Prefix(), magic));
    return false;
  }
  // The version follows the magic field as a big-endian 32-bit value, matching the 20 bytes
  // WriteHeader emits.
  m_pCur += 16;
  uint32_t v = 0;
  if (!ReadRaw(&v, 4)) return false;
  m_Version = v;
  version = v;
  return true;
}

template <typename T>
bool GxContentBinaryReader::ReadScalar(int want, const char* typeName, T& v) {
  // On a wrong type the code byte is consumed but the payload is not, so the stream is out of step
  // and later reads fail too.
  if (!Accept(FetchType(), want, typeName)) return false;
  // v is assigned only after a complete read, so a truncated scalar leaves the caller's value
  // untouched.
  T tmp;
  if (!ReadRaw(&tmp, sizeof(T))) return false;
  v = tmp;
  return true;
}

template <typename T, size_t N>
bool GxContentBinaryReader::ReadComponents(T* dst) {
  // Each component is reversed on its own; reversing the whole struct would also swap component
  // order.
  for (size_t i = 0; i < N; ++i)
    if (!ReadRaw(&dst[i], sizeof(T))) return false;
  return true;
}

#define TESS_BIN_SCALAR(T, CODE, NAME) \
  bool GxContentBinaryReader::Read(const char*, T& v) { return ReadScalar(CODE, NAME, v); }
TESS_BIN_SCALAR(GxS8, VALTYPE_GxS8, "GxS8")
TESS_BIN_SCALAR(GxU8, VALTYPE_GxU8, "GxU8")
TESS_BIN_SCALAR(GxS16, VALTYPE_GxS16, "GxS16")
TESS_BIN_SCALAR(GxU16, VALTYPE_GxU16, "GxU16")
TESS_BIN_SCALAR(GxS32, VALTYPE_GxS32, "GxS32")
TESS_BIN_SCALAR(GxU32, VALTYPE_GxU32, "GxU32")
TESS_BIN_SCALAR(GxS64, VALTYPE_GxS64, "GxS64")
TESS_BIN_SCALAR(GxU64, VALTYPE_GxU64, "GxU64")
TESS_BIN_SCALAR(GxF32, VALTYPE_GxF32, "GxF32")
TESS_BIN_SCALAR(GxF64, VALTYPE_GxF64, "GxF64")
#undef TESS_BIN_SCALAR

bool GxContentBinaryReader::Read(const char*, GxBool& v) {
  // A GxBool is stored as one byte; any non-zero byte reads as true.
  uint8_t b = 0;
  if (!ReadScalar(VALTYPE_GxBool, "GxBool", b)) return false;
  v = b != 0;
  return true;
}

bool GxContentBinaryReader::Read(const char*, GxBit32& v) { return ReadScalar(VALTYPE_GxBit32, "GxBit32", v.bits); }

// Multi-component values: components read before a failing one stay.
#define TESS_BIN_COMP(T, ET, N, CODE, NAME, FIRST)                   \
  bool GxContentBinaryReader::Read(const char*, T& v) {              \
    if (!Accept(FetchType(), CODE, NAME)) return false;              \
    return ReadComponents<ET, N>(reinterpret_cast<ET*>(&v));                          \
  }
// Components are read straight into v in order, so each struct must be laid out as N consecutive
// ET values, e.g. GxRect as four int32 starting at left.
TESS_BIN_COMP(GxVector2, float, 2, VALTYPE_GxVector2, "GxVector2", x)
TESS_BIN_COMP(GxMatrix, float, 16, VALTYPE_GxMatrix, "GxMatrix", m[0])
TESS_BIN_COMP(GxRect, int32_t, 4, VALTYPE_GxRect, "GxRect", left)
TESS_BIN_COMP(GxFRect, float, 4, VALTYPE_GxFRect, "GxFRect", left)
TESS_BIN_COMP(GxPoint2, int32_t, 2, VALTYPE_GxPoint2, "GxPoint2", x)
TESS_BIN_COMP(GxPoint3, int32_t, 3, VALTYPE_GxPoint3, "GxPoint3", x)
TESS_BIN_COMP(GxPoint4, int32_t, 4, VALTYPE_GxPoint4, "GxPoint4", x)
#undef TESS_BIN_COMP

bool GxContentBinaryReader::Read(const char*, GxVector3& v) {
  int code = FetchType();
  // A stored GxVector4 is accepted here, so data written with the wider type still loads.
  if (code == VALTYPE_GxVector4) {
    // A stored GxVector4: all four components are consumed, the fourth is
    // dropped (components read before a failure stay, as everywhere).
    float w = 0;
    return ReadComponents<float, 3>(reinterpret_cast<float*>(&v)) && ReadRaw(&w, 4);
  }
  if (!Accept(code, VALTYPE_GxVector3, "GxVector3")) return false;
  return ReadComponents<float, 3>(reinterpret_cast<float*>(&v));
}

bool GxContentBinaryReader::Read(const char*, GxVector4& v) {
  int code = FetchType();
  // Widening case: a stored GxVector3 fills x, y and z.
  if (code == VALTYPE_GxVector3) {
    if (!ReadComponents<float, 3>(reinterpret_cast<float*>(&v))) return false;
    v.w = 0.0f;
    return true;
  }
  if (!Accept(code, VALTYPE_GxVector4, "GxVector4")) return false;
  return ReadComponents<float, 4>(reinterpret_cast<float*>(&v));
}

bool GxContentBinaryReader::Read(const char*, GxQuat& v) {
  int code = FetchType();
  // A stored GxVector4 has the same four-float payload, so its code stands in for GxQuat; GxFColor
  // below does the same.
  if (code == VALTYPE_GxVector4) code = VALTYPE_GxQuat;
  if (!Accept(code, VALTYPE_GxQuat, "GxQuat")) return false;
  return ReadComponents<float, 4>(reinterpret_cast<float*>(&v));
}

bool GxContentBinaryReader::Read(const char*, GxFColor& v) {
  int code = FetchType();
  if (code == VALTYPE_GxVector4) code = VALTYPE_GxFColor;
  if (!Accept(code, VALTYPE_GxFColor, "GxFColor")) return false;
  return ReadComponents<float, 4>(reinterpret_cast<float*>(&v));
}

bool GxContentBinaryReader::ReadRawString(std::string& bytes, int& code) {
  code = FetchType();
  if (code < 0) return false;
  // Both string codes share one length-prefixed layout; the code is passed back so callers know
  // whether the bytes are code page 932 or UTF-8.
  if (code != VALTYPE_GxStringUTF8 && code != VALTYPE_GxStringSJIS) {
    Fail(GxFormat(u"%sValueType Isn't VALTYPE_GxStringSJIS or VALTYPE_GxStringUTF8\n", Prefix()));
    return false;
  }
  uint32_t n = 0;
  if (!ReadRaw(&n, 4)) return false;
  // The length excludes the terminator, so only n bytes are required and the 0 may be absent at
  // the very end.
  if (static_cast<size_t>(m_pEnd - m_pCur) < n) {
    FailOverrun();
    return false;
  }
  const char* p = reinterpret_cast<const char*>(m_pCur);
  // The text ends at the first 0 within n bytes; e.g. n = 5 over "ab\0cd" gives "ab", yet all five
  // bytes are stepped over.
  const void* zero = std::memchr(p, 0, n);
  bytes.assign(p, zero ? static_cast<const char*>(zero) - p : n);
  // Step over the text and its terminating 0 (which may be missing at the
  // very end of broken input).
  m_pCur += n;
  if (m_pCur < m_pEnd) ++m_pCur;
  return true;
}

std::string GxContentBinaryReader::ReadString(const char*) {
  std::string bytes;
  int code = 0;
  if (!ReadRawString(bytes, code)) return std::string();
  // Code page 932 text is returned as stored; UTF-8 goes through UTF-16 to code page 932.
  if (code == VALTYPE_GxStringSJIS) return bytes;
  return GxUtf16ToSjis(GxUtf8ToUtf16(bytes));
}

GxString GxContentBinaryReader::ReadWString(const char*) {
  std::string bytes;
  int code = 0;
  if (!ReadRawString(bytes, code)) return GxString();
  return code == VALTYPE_GxStringSJIS ? GxSjisToUtf16(bytes) : GxUtf8ToUtf16(bytes);
}

bool GxContentBinaryReader::ReadBinary(const char*, GxBinBuffer& buffer) {
  if (!Accept(FetchType(), VALTYPE_GxBinary, "GxBinary")) return false;
  uint32_t n = 0;
  if (!ReadRaw(&n, 4)) return false;
  // The length is checked against the remaining bytes before allocating, so a broken length cannot
  // make the buffer larger than the input.
  if (static_cast<size_t>(m_pEnd - m_pCur) < n) {
    FailOverrun();
    return false;
  }
  // Allocate drops whatever the buffer held and sets its count to 1; n = 0 gives a null block and
  // nothing is copied.
  uint8_t* d = buffer.Allocate(n);
  if (n) std::memcpy(d, m_pCur, n);
  m_pCur += n;
  return true;
}

bool GxContentBinaryReader::ReadListBegin(const char*, uint32_t& count) {
  if (!Accept(FetchType(), VALTYPE_ListBegin, "ListBegin")) return false;
  uint32_t n = 0;
  if (!ReadRaw(&n, 4)) return false;
  // Each element needs at least a code byte, so a count above the bytes left cannot be real; e.g.
  // count 1000 with 20 bytes left fails and sets count to 0.
  if (n > static_cast<size_t>(m_pEnd - m_pCur)) {
    count = 0;
    FailOverrun();
    return false;
  }
  count = n;
  return true;
}

bool GxContentBinaryReader::ReadListEnd() { return Accept(FetchType(), VALTYPE_ListEnd, "ListEnd"); }
bool GxContentBinaryReader::ReadTreeBegin(const char*) { return Accept(FetchType(), VALTYPE_TreeBegin, "TreeBegin"); }
bool GxContentBinaryReader::ReadTreeEnd() { return Accept(FetchType(), VALTYPE_TreeEnd, "TreeEnd"); }
bool GxContentBinaryReader::ReadTreeStratumBegin() {
  return Accept(FetchType(), VALTYPE_TreeStratumBegin, "TreeStratumBegin");
}
bool GxContentBinaryReader::ReadTreeStratumEnd() {
  return Accept(FetchType(), VALTYPE_TreeStratumEnd, "TreeStratumEnd");
}

bool GxContentBinaryReader::SkipValue() {
  int code = FetchType();
  if (code < 0) return false;
  int fixed = FixedPayload(code);
  if (fixed >= 0) {
    if (static_cast<size_t>(m_pEnd - m_pCur) < static_cast<size_t>(fixed)) {
      FailOverrun();
      return false;
    }
    m_pCur += fixed;
    return true;
  }
  uint32_t n = 0;
  switch (code) {
    case VALTYPE_GxStringSJIS:
    case VALTYPE_GxStringUTF8:
    case VALTYPE_GxBinary: {
      if (!ReadRaw(&n, 4)) return false;
      // Strings carry a terminating 0 that the length excludes, while binary data has none. The
      // sum is 64-bit so an n near 4 GiB cannot wrap; e.g. a 3-byte string skips 4 bytes after its
      // length.
      uint64_t step = static_cast<uint64_t>(n) + (code == VALTYPE_GxBinary ? 0 : 1);
      if (static_cast<uint64_t>(m_pEnd - m_pCur) < step) {
        FailOverrun();
        // The cursor moves to the end so later reads fail as overruns instead of taking payload
        // bytes for codes.
        m_pCur = m_pEnd;
        return false;
      }
      m_pCur += step;
      return true;
    }
    case VALTYPE_ListBegin:
      // Only the count is consumed; the elements and the ListEnd marker are skipped by later
      // calls.
      return ReadRaw(&n, 4);
    default:
      Fail(GxFormat(u"%sValueType Unknown(%d)\n", Prefix(), code));
      return false;
  }
}

// ---------------------------------------------------------------------------
// Compressed reader

GxContentCompressedBinaryReader::GxContentCompressedBinaryReader(const GxBinBuffer& buffer, bool report) {
  m_Report = report;
  // The compressed input is only stored; until ReadHeader inflates it, the body range is empty and
  // reads overrun.
  SetSource(buffer.GetData(), buffer.GetSize());
}

GxContentCompressedBinaryReader::GxContentCompressedBinaryReader(const uint8_t* data, uint32_t size, bool report) {
  m_Report = report;
  SetSource(data, size);
}

void GxContentCompressedBinaryReader::SetSource(const uint8_t* data, uint32_t size) {
  m_pInput = data;
  m_InputSize = data ? size : 0;
}

bool GxContentCompressedBinaryReader::ReadHeader(const char* magic, uint32_t& version) {
  // The whole 28-byte header must be present before any field is read.
  if (m_InputSize < kCompressedHeaderSize) {
    Fail(u"GxContentCompressedBinaryReader/Header Size Error\n");
    return false;
  }
  char head[16];
  // Byte 15 is forced to 0 so strcmp stays inside head.
  std::memcpy(head, m_pInput, 16);
  head[15] = 0;
  if (std::strcmp(head, magic) != 0) {
    Fail(GxFormat(u"GxContentCompressedBinaryReader/FileHeader Isn't %s\n", magic));
    return false;
  }
  m_Version = LoadLE32(m_pInput + 16);
  version = m_Version;
  // The body size comes from bytes 20..23; everything after the header is handed to zlib as the
  // packed stream.
  uint32_t size = LoadLE32(m_pInput + 20);
  uint32_t packed = m_InputSize - kCompressedHeaderSize;
  // Sizes are checked before allocating: the body may not exceed what zlib could expand the input
  // to (plus slack) nor the fixed cap; e.g. 100 packed bytes allow at most 103264 body bytes.
  if (static_cast<uint64_t>(size) > static_cast<uint64_t>(packed) * kMaxInflateRatio + 64 || size > kMaxBodySize) {
    Fail(GxFormat(u"GxContentCompressedBinaryReader/Uncompress Failed Code(%d)\n", Z_DATA_ERROR));
    m_Body.Free();
    SetRange(nullptr, nullptr);
    // True is returned with an empty body; the counted failure marks the load as failed and every
    // later read overruns.
    return true;
  }
  uint8_t* body = m_Body.Allocate(size);
  if (size && !body) {
    Fail(GxFormat(u"GxContentCompressedBinaryReader/Uncompress Failed Code(%d)\n", Z_MEM_ERROR));
    SetRange(nullptr, nullptr);
    return true;
  }
  uLongf outLen = size;
  int rc = size ? uncompress(body, &outLen, m_pInput + kCompressedHeaderSize, packed) : Z_OK;
  // uncompress reports Z_OK when the stream ends early, so a body shorter than the header claims
  // is turned into a data error.
  if (rc == Z_OK && outLen != size) rc = Z_DATA_ERROR;  // shorter than the header says
  if (rc != Z_OK) Fail(GxFormat(u"GxContentCompressedBinaryReader/Uncompress Failed Code(%d)\n", rc));
  // The range covers the full size even after a failed inflate, so reads see zeroed or partly
  // inflated bytes; the error count already marks the load as failed.
  SetRange(body, body ? body + size : nullptr);
  return true;
}

// ---------------------------------------------------------------------------
// Binary writer

bool GxContentBinaryWriter::WriteHeader(const char* magic, uint32_t version) {
  size_t len = std::strlen(magic);
  if (len > static_cast<size_t>(kMagicLimit)) {
    LogError(u"GxContentBinaryWriter/Header String Too Long(Limit=%d Chars)\n", kMagicLimit);
    return false;
  }
  m_Version = version;
  // Layout: 16 zero-padded magic bytes, then the version with its most significant byte first, as
  // ReadHeader reads it back.
  uint8_t head[20] = {};
  std::memcpy(head, magic, len);
  for (int i = 0; i < 4; ++i) head[16 + i] = static_cast<uint8_t>(version >> (24 - 8 * i));
  return Put(head, sizeof head);
}

bool GxContentBinaryWriter::Value(uint8_t code, const void* comps, size_t compSize, size_t count) {
  // One code byte plus at most 64 payload bytes, the size of a GxMatrix, the largest fixed value.
  uint8_t buf[1 + 64];
  buf[0] = code;
  const uint8_t* src = static_cast<const uint8_t*>(comps);
  size_t o = 1;
  for (size_t c = 0; c < count; ++c)
    for (size_t i = 0; i < compSize; ++i) buf[o++] = src[c * compSize + compSize - 1 - i];
  return Put(buf, o);
}

#define TESS_BIN_W(T, CODE) \
  bool GxContentBinaryWriter::Write(const char*, T v) { return Value(CODE, &v, sizeof(T), 1); }
TESS_BIN_W(GxS8, VALTYPE_GxS8)
TESS_BIN_W(GxU8, VALTYPE_GxU8)
TESS_BIN_W(GxS16, VALTYPE_GxS16)
TESS_BIN_W(GxU16, VALTYPE_GxU16)
TESS_BIN_W(GxS32, VALTYPE_GxS32)
TESS_BIN_W(GxU32, VALTYPE_GxU32)
TESS_BIN_W(GxS64, VALTYPE_GxS64)
TESS_BIN_W(GxU64, VALTYPE_GxU64)
TESS_BIN_W(GxF32, VALTYPE_GxF32)
TESS_BIN_W(GxF64, VALTYPE_GxF64)
#undef TESS_BIN_W

bool GxContentBinaryWriter::Write(const char*, GxBool v) {
  uint8_t b = v ? 1 : 0;
  return Value(VALTYPE_GxBool, &b, 1, 1);
}
bool GxContentBinaryWriter::Write(const char*, const GxBit32& v) { return Value(VALTYPE_GxBit32, &v, 4, 1); }
bool GxContentBinaryWriter::Write(const char*, const GxVector2& v) { return Value(VALTYPE_GxVector2, &v, 4, 2); }
bool GxContentBinaryWriter::Write(const char*, const GxVector3& v) { return Value(VALTYPE_GxVector3, &v, 4, 3); }
bool GxContentBinaryWriter::Write(const char*, const GxVector4& v) { return Value(VALTYPE_GxVector4, &v, 4, 4); }
bool GxContentBinaryWriter::Write(const char*, const GxQuat& v) { return Value(VALTYPE_GxQuat, &v, 4, 4); }
bool GxContentBinaryWriter::Write(const char*, const GxFColor& v) { return Value(VALTYPE_GxFColor, &v, 4, 4); }
bool GxContentBinaryWriter::Write(const char*, const GxMatrix& v) { return Value(VALTYPE_GxMatrix, &v, 4, 16); }
bool GxContentBinaryWriter::Write(const char*, const GxRect& v) { return Value(VALTYPE_GxRect, &v, 4, 4); }
bool GxContentBinaryWriter::Write(const char*, const GxFRect& v) { return Value(VALTYPE_GxFRect, &v, 4, 4); }
bool GxContentBinaryWriter::Write(const char*, const GxPoint2& v) { return Value(VALTYPE_GxPoint2, &v, 4, 2); }
bool GxContentBinaryWriter::Write(const char*, const GxPoint3& v) { return Value(VALTYPE_GxPoint3, &v, 4, 3); }
bool GxContentBinaryWriter::Write(const char*, const GxPoint4& v) { return Value(VALTYPE_GxPoint4, &v, 4, 4); }

bool GxContentBinaryWriter::WriteUtf8(const std::string& utf8) {
  // The length excludes the terminating 0 written after the text, matching ReadRawString and
  // SkipValue.
  uint32_t n = static_cast<uint32_t>(utf8.size());
  bool ok = Value(VALTYPE_GxStringUTF8, &n, 4, 1);
  // The text is written even if the prefix failed; ok keeps the earlier failure.
  ok = Put(utf8.c_str(), utf8.size() + 1) && ok;
  return ok;
}

bool GxContentBinaryWriter::Write(const char*, const char16_t* v) {
  return WriteUtf8(GxUtf16ToUtf8(v ? GxStringView(v) : GxStringView()));
}
// Narrow input is taken as code page 932 and stored as UTF-8, so both string writes produce UTF-8
// values; null writes an empty string.
bool GxContentBinaryWriter::Write(const char*, const char* v) { return WriteUtf8(GxUtf16ToUtf8(GxSjisToUtf16(v ? v : ""))); }

bool GxContentBinaryWriter::WriteBinary(const char*, const void* data, uint32_t size) {
  bool ok = Value(VALTYPE_GxBinary, &size, 4, 1);
  return Put(data, size) && ok;
}

bool GxContentBinaryWriter::WriteListBegin(const char*, const char*, uint32_t count) {
  return Value(VALTYPE_ListBegin, &count, 4, 1);
}
// Markers carry only their code byte, since count 0 adds no payload.
bool GxContentBinaryWriter::WriteListEnd() { return Value(VALTYPE_ListEnd, nullptr, 0, 0); }
bool GxContentBinaryWriter::WriteTreeBegin(const char*, const char*) { return Value(VALTYPE_TreeBegin, nullptr, 0, 0); }
bool GxContentBinaryWriter::WriteTreeEnd() { return Value(VALTYPE_TreeEnd, nullptr, 0, 0); }
bool GxContentBinaryWriter::WriteTreeStratumBegin() { return Value(VALTYPE_TreeStratumBegin, nullptr, 0, 0); }
bool GxContentBinaryWriter::WriteTreeStratumEnd() { return Value(VALTYPE_TreeStratumEnd, nullptr, 0, 0); }

// ---------------------------------------------------------------------------
// Compressed writer

void GxStoreCompressedHeader(uint8_t* out, const char* magic, uint32_t version, uint32_t bodySize, uint32_t packedSize) {
  std::memset(out, 0, 16);
  // The magic is cut to 15 characters and the field is pre-zeroed, so byte 15 stays 0 for the
  // readers' strcmp.
  std::memcpy(out, magic, std::min<size_t>(std::strlen(magic), 15));
  StoreLE32(out + 16, version);
  StoreLE32(out + 20, bodySize);
  StoreLE32(out + 24, packedSize);
}

GxContentCompressedBinaryWriter::GxContentCompressedBinaryWriter(FILE* fp) : m_pTarget(fp) {
  // Base-class writes go through m_pFile into this growing memory buffer; the caller's file waits
  // in m_pTarget until Flush.
  m_pFile = open_memstream(&m_pMem, &m_MemSize);
}

GxContentCompressedBinaryWriter::~GxContentCompressedBinaryWriter() {
  // Flush is attempted only after WriteHeader and only if not already done, so a writer without a
  // header writes nothing.
  if (!m_Flushed && m_HeaderDone) Flush();
  // The memory stream is closed before free because the stream can still update m_pMem until then.
  if (m_pFile) std::fclose(m_pFile);
  std::free(m_pMem);
}

bool GxContentCompressedBinaryWriter::WriteHeader(const char* magic, uint32_t version) {
  size_t len = std::strlen(magic);
  if (len > static_cast<size_t>(kMagicLimit)) {
    LogError(u"GxContentBinaryWriter/Header String Too Long(Limit=%d Chars)\n", kMagicLimit);
    return false;
  }
  std::memset(m_Magic, 0, sizeof m_Magic);
  std::memcpy(m_Magic, magic, len);
  m_Version = version;
  m_HeaderDone = true;
  // Nothing reaches the target yet; magic and version are kept for Flush. False means the memory
  // stream could not be opened.
  return m_pFile != nullptr;
}

bool GxContentCompressedBinaryWriter::Flush() {
  if (!m_pTarget || !m_pFile || !m_HeaderDone) return false;
  // Later calls only flush the target; the body is compressed and written once.
  if (m_Flushed) return std::fflush(m_pTarget) == 0;
  // Flushing the memory stream makes m_pMem and m_MemSize cover every byte written so far.
  if (std::fflush(m_pFile) != 0) return false;
  // m_Flushed is set before compressing, so a failed compress or write is not retried, even by the
  // destructor.
  m_Flushed = true;
  uLongf bound = compressBound(static_cast<uLong>(m_MemSize));
  // compressBound is the largest possible packed size, so header and stream fit in one vector and
  // go out in one fwrite.
  std::vector<uint8_t> out(kCompressedHeaderSize + bound);
  uLongf packed = bound;
  if (compress2(out.data() + kCompressedHeaderSize, &packed, reinterpret_cast<const Bytef*>(m_pMem),
                static_cast<uLong>(m_MemSize), Z_DEFAULT_COMPRESSION) != Z_OK)
    return false;
  // The header is filled after compression because bytes 24..27 need the packed length.
  GxStoreCompressedHeader(out.data(), m_Magic, m_Version, static_cast<uint32_t>(m_MemSize), static_cast<uint32_t>(packed));
  size_t total = kCompressedHeaderSize + packed;
  if (std::fwrite(out.data(), 1, total, m_pTarget) != total) return false;
  return std::fflush(m_pTarget) == 0;
}
