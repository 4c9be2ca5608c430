/*
 * Holds the parts shared by every form. These are failure counting, the string Read overloads and
 * the value-returning getters (all built on the virtual reads), the writer's raw output, and the
 * factories that pick a reader or writer by form letter.
 */
#include <cstring>

#include "content/content.h"
#include "base/log.h"

void GxContentReaderBase::Fail(const GxString& message) {
  ++m_ErrorCount;
  if (m_Report) GxLogWrite(GxLogKind::Error, message);
}

bool GxContentReaderBase::Read(const char* name, GxString& v) {
  // ReadWString returns an empty string both on failure and for a stored empty string, so success
  // is judged by whether the error count moved, not by the result.
  int before = m_ErrorCount;
  GxString s = ReadWString(name);
  if (m_ErrorCount != before) return false;
  v = std::move(s);
  return true;
}

bool GxContentReaderBase::Read(const char* name, std::string& v) {
  int before = m_ErrorCount;
  std::string s = ReadString(name);
  if (m_ErrorCount != before) return false;
  v = std::move(s);
  return true;
}

// Each getter returns a value-initialised Ret when Read fails, so components a failed read already
// stored in v are discarded.
#define TESS_GET(Ret, Fn)              \
  Ret GxContentReaderBase::Fn(const char* name) { \
    Ret v{};                           \
    if (!Read(name, v)) return Ret{};  \
    return v;                          \
  }
TESS_GET(GxS8, GetS8)
TESS_GET(GxU8, GetU8)
TESS_GET(GxS16, GetS16)
TESS_GET(GxU16, GetU16)
TESS_GET(GxS32, GetS32)
TESS_GET(GxU32, GetU32)
TESS_GET(GxS64, GetS64)
TESS_GET(GxU64, GetU64)
TESS_GET(GxF32, GetF32)
TESS_GET(GxF64, GetF64)
TESS_GET(GxBool, GetBool)
TESS_GET(GxVector2, GetVector2)
TESS_GET(GxVector3, GetVector3)
TESS_GET(GxVector4, GetVector4)
TESS_GET(GxQuat, GetQuat)  // GxQuat{} is (0, 0, 0, 1)
TESS_GET(GxFColor, GetFColor)  // (1, 1, 1, 1)
TESS_GET(GxMatrix, GetMatrix)  // identity
TESS_GET(GxRect, GetRect)
TESS_GET(GxFRect, GetFRect)
TESS_GET(GxPoint2, GetPoint2)
TESS_GET(GxPoint3, GetPoint3)
TESS_GET(GxPoint4, GetPoint4)
TESS_GET(GxBit32, GetBit32)
#undef TESS_GET

bool GxContentWriterBase::Flush() {
  if (!m_pFile) return false;
  return std::fflush(m_pFile) == 0;
}

bool GxContentWriterBase::Put(const void* data, size_t n) {
  if (!m_pFile) return false;
  if (n == 0) return true;
  // A short count from fwrite_unlocked, which skips stream locking, is reported as a failed write.
  return fwrite_unlocked(data, 1, n, m_pFile) == n;
}

std::unique_ptr<GxContentReaderBase> GxCreateContentReader(const uint8_t* data, uint32_t size, bool report) {
  // Null or empty input has first byte 0 and gets the binary reader, whose ReadHeader then reports
  // an overrun.
  uint8_t first = (data && size) ? data[0] : 0;
  if (first == 'T') return std::make_unique<GxContentTextReader>(data, size, report);
  if (first == 'Z') return std::make_unique<GxContentCompressedBinaryReader>(data, size, report);
  return std::make_unique<GxContentBinaryReader>(data, size, report);
}

std::unique_ptr<GxContentWriterBase> GxCreateContentWriter(char form, FILE* fp) {
  switch (form) {
    case 'T': return std::make_unique<GxContentTextWriter>(fp);
    case 'B': return std::make_unique<GxContentBinaryWriter>(fp);
    case 'Z': return std::make_unique<GxContentCompressedBinaryWriter>(fp);
    default: return nullptr;
  }
}

std::string GxContentMagicForForm(const std::string& magic, char form) {
  std::string m = magic;
  // Only a leading form letter is replaced; any other magic comes back unchanged, e.g. "XYZ" with
  // form 'B' stays "XYZ".
  if (!m.empty() && (m[0] == 'T' || m[0] == 'B' || m[0] == 'Z')) m[0] = form;
  return m;
}
