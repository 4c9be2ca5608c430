/*
 * Reads a content stream's magic and version from its first bytes, copies a stream value by value
 * from any reader to any writer, and combines both to convert a whole stream into another form.
 * GxConvertContent peeks the header, opens a reader on the same bytes, writes the header through a
 * writer for the requested form, then hands both to GxCopyContentValues. GxMemoryStream supplies a
 * FILE* whose written bytes can be read back as a string.
 */
#include "content/content_copy.h"

#include <cstdlib>
#include <cstring>

bool GxPeekContentHeader(const uint8_t* data, uint32_t size, std::string& magic, uint32_t& version) {
  if (!data || size == 0) return false;
  // A leading 'T' marks the text form. The magic runs up to the first tab (at most 15 characters)
  // and the version is the decimal digits after it, so a tab followed by "12" gives version 12. A
  // newline or NUL before any tab fails.
  if (data[0] == 'T') {
    uint32_t i = 0;
    while (i < size && data[i] != '\t' && data[i] != '\n' && data[i] != 0) ++i;
    if (i >= size || data[i] != '\t' || i > 15) return false;
    magic.assign(reinterpret_cast<const char*>(data), i);
    uint64_t v = 0;
    uint32_t j = i + 1;
    while (j < size && data[j] >= '0' && data[j] <= '9') v = v * 10 + (data[j++] - '0');
    version = static_cast<uint32_t>(v);
    return true;
  }
  // The binary forms hold a 16-byte magic field and a 4-byte version at bytes 16 to 19, and the
  // 'Z' form needs at least 28 bytes.
  if (size < 20 || (data[0] == 'Z' && size < 28)) return false;
  char head[16];
  std::memcpy(head, data, 16);
  head[15] = 0;
  magic = head;
  // 'Z' stores the version little-endian and the other binary form big-endian: bytes 01 02 00 00
  // give 513 for 'Z' and 16908288 otherwise. The top byte is cast so that shifting it into bit 31
  // stays unsigned.
  if (data[0] == 'Z')
    version = data[16] | data[17] << 8 | data[18] << 16 | static_cast<uint32_t>(data[19]) << 24;
  else
    version = static_cast<uint32_t>(data[16]) << 24 | data[17] << 16 | data[18] << 8 | data[19];
  return true;
}

namespace {

template <typename T>
bool CopyOne(GxContentReaderBase& r, GxContentWriterBase& w, const char* name) {
  T v{};
  if (!r.Read(name, v)) return false;
  return w.Write(name, v);
}

}  // namespace

bool GxCopyContentValues(GxContentReaderBase& r, GxContentWriterBase& w) {
  bool ok = true;
  while (!r.IsEnd()) {
    // The error count is taken before each value, so a failure that is recorded without a false
    // return, as ReadBinary does, is still caught.
    int errors = r.GetErrorCount();
    int code = r.PeekValueType();
    // The name is kept in nameStr because name points into it for the rest of the iteration.
    std::string nameStr = r.PeekValueName();
    const char* name = nameStr.c_str();
    bool wrote = true;
    switch (code) {
      case VALTYPE_GxS8: wrote = CopyOne<GxS8>(r, w, name); break;
      case VALTYPE_GxU8: wrote = CopyOne<GxU8>(r, w, name); break;
      case VALTYPE_GxS16: wrote = CopyOne<GxS16>(r, w, name); break;
      case VALTYPE_GxU16: wrote = CopyOne<GxU16>(r, w, name); break;
      case VALTYPE_GxS32: wrote = CopyOne<GxS32>(r, w, name); break;
      case VALTYPE_GxU32: wrote = CopyOne<GxU32>(r, w, name); break;
      case VALTYPE_GxS64: wrote = CopyOne<GxS64>(r, w, name); break;
      case VALTYPE_GxU64: wrote = CopyOne<GxU64>(r, w, name); break;
      case VALTYPE_GxF32: wrote = CopyOne<GxF32>(r, w, name); break;
      case VALTYPE_GxF64: wrote = CopyOne<GxF64>(r, w, name); break;
      case VALTYPE_GxBool: wrote = CopyOne<GxBool>(r, w, name); break;
      case VALTYPE_GxVector2: wrote = CopyOne<GxVector2>(r, w, name); break;
      case VALTYPE_GxVector3: wrote = CopyOne<GxVector3>(r, w, name); break;
      case VALTYPE_GxVector4: wrote = CopyOne<GxVector4>(r, w, name); break;
      case VALTYPE_GxQuat: wrote = CopyOne<GxQuat>(r, w, name); break;
      case VALTYPE_GxFColor: wrote = CopyOne<GxFColor>(r, w, name); break;
      case VALTYPE_GxMatrix: wrote = CopyOne<GxMatrix>(r, w, name); break;
      case VALTYPE_GxRect: wrote = CopyOne<GxRect>(r, w, name); break;
      case VALTYPE_GxFRect: wrote = CopyOne<GxFRect>(r, w, name); break;
      case VALTYPE_GxBit32: wrote = CopyOne<GxBit32>(r, w, name); break;
      case VALTYPE_GxPoint2: wrote = CopyOne<GxPoint2>(r, w, name); break;
      case VALTYPE_GxPoint3: wrote = CopyOne<GxPoint3>(r, w, name); break;
      case VALTYPE_GxPoint4: wrote = CopyOne<GxPoint4>(r, w, name); break;
      case VALTYPE_GxStringSJIS:
      case VALTYPE_GxStringUTF8: {
        GxString s;
        wrote = r.Read(name, s) && w.Write(name, s);
        break;
      }
      case VALTYPE_GxBinary: {
        GxBinBuffer b;
        r.ReadBinary(name, b);
        // ReadBinary's result is not used; the data is written only if the error count is
        // unchanged.
        wrote = r.GetErrorCount() == errors && w.WriteBinary(name, b.GetData(), b.GetSize());
        break;
      }
      case VALTYPE_ListBegin: {
        uint32_t n = 0;
        wrote = r.ReadListBegin(name, n) && w.WriteListBegin(name, "", n);
        break;
      }
      case VALTYPE_ListEnd: wrote = r.ReadListEnd() && w.WriteListEnd(); break;
      case VALTYPE_TreeBegin: wrote = r.ReadTreeBegin(name) && w.WriteTreeBegin(name, ""); break;
      case VALTYPE_TreeEnd: wrote = r.ReadTreeEnd() && w.WriteTreeEnd(); break;
      case VALTYPE_TreeStratumBegin: wrote = r.ReadTreeStratumBegin() && w.WriteTreeStratumBegin(); break;
      case VALTYPE_TreeStratumEnd: wrote = r.ReadTreeStratumEnd() && w.WriteTreeStratumEnd(); break;
      case VALTYPE_Reserved20: r.SkipValue(); break;
      default:
        r.SkipValue();
        return false;
    }
    // A failed value clears ok, but the loop goes on and later values are still copied.
    if (!wrote || r.GetErrorCount() != errors) ok = false;
  }
  return ok;
}

bool GxConvertContent(const uint8_t* data, uint32_t size, char form, FILE* out, std::string* error) {
  auto setError = [error](const std::string& e) {
    if (error) *error = e;
    return false;
  };
  std::string magic;
  uint32_t version = 0;
  if (!GxPeekContentHeader(data, size, magic, version)) return setError("no content header");
  auto reader = GxCreateContentReader(data, size, false);
  uint32_t v = 0;
  // The reader checks the header line again using the peeked magic and is left at the first value.
  // The version written out is the peeked one.
  if (!reader->ReadHeader(magic.c_str(), v)) return setError("unreadable content header");
  auto writer = GxCreateContentWriter(form, out);
  if (!writer) return setError("unknown form");
  if (!writer->WriteHeader(GxContentMagicForForm(magic, form).c_str(), version)) return setError("cannot write header");
  if (!GxCopyContentValues(*reader, *writer) || reader->GetErrorCount() != 0) {
    return setError("broken value" + (reader->GetFormLetter() == 'T'
                                          ? " at line " + std::to_string(static_cast<GxContentTextReader&>(*reader).GetLineNumber())
                                          : " at byte " + std::to_string(static_cast<GxContentBinaryReader&>(*reader).GetOffset())));
  }
  if (!writer->Flush()) return setError("write failed");
  return true;
}

GxMemoryStream::GxMemoryStream() { m_pFile = open_memstream(&m_pData, &m_Size); }
GxMemoryStream::~GxMemoryStream() {
  if (m_pFile) std::fclose(m_pFile);
  // fclose must run before free, because open_memstream updates the buffer pointer and size on
  // close and leaves the buffer to the caller.
  std::free(m_pData);
}
std::string GxMemoryStream::Str() {
  if (!m_pFile) return std::string();
  // open_memstream makes m_pData and m_Size current only on fflush or fclose, so the flush is
  // required here. A null buffer yields an empty string.
  std::fflush(m_pFile);
  return std::string(m_pData ? m_pData : "", m_Size);
}
