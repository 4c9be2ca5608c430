// Content streams: a header (magic word and version) and a flat sequence of
// typed values, written and read through one interface in three stored
// forms: text ('T'), binary ('B') and zlib-compressed binary ('Z').
//
// Values are read strictly in the order they were written. The text form
// stores each value's name so that the reader can verify it; the binary forms
// store no names. Readers count their failures; a caller treats a non-zero
// GetErrorCount() after a whole record as a failed load.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "content/bin_buffer.h"
#include "content/types.h"
#include "base/gxstring.h"

// ---------------------------------------------------------------------------
// Readers

class GxContentReaderBase {
 public:
  virtual ~GxContentReaderBase() = default;

  // The input range; the caller keeps the bytes alive while reading.
  virtual void SetSource(const uint8_t* data, uint32_t size) = 0;
  virtual void SetNameCheck(bool check) { m_NameCheck = check; }
  virtual uint32_t GetVersion() const { return m_Version; }
  // Type code of the next value, not consumed (255 at the end of a binary
  // stream, 0 at the end of a text stream).
  virtual int PeekValueType() = 0;
  virtual bool ReadHeader(const char* magic, uint32_t& version) = 0;

  virtual bool Read(const char* name, GxBit32& v) = 0;
  virtual bool Read(const char* name, GxPoint4& v) = 0;
  virtual bool Read(const char* name, GxPoint3& v) = 0;
  virtual bool Read(const char* name, GxPoint2& v) = 0;
  virtual bool Read(const char* name, GxFRect& v) = 0;
  virtual bool Read(const char* name, GxRect& v) = 0;
  virtual bool Read(const char* name, GxMatrix& v) = 0;
  virtual bool Read(const char* name, GxFColor& v) = 0;
  virtual bool Read(const char* name, GxQuat& v) = 0;
  virtual bool Read(const char* name, GxVector4& v) = 0;
  virtual bool Read(const char* name, GxVector3& v) = 0;
  virtual bool Read(const char* name, GxVector2& v) = 0;
  virtual bool Read(const char* name, GxBool& v) = 0;
  virtual bool Read(const char* name, GxF64& v) = 0;
  virtual bool Read(const char* name, GxF32& v) = 0;
  virtual bool Read(const char* name, GxU64& v) = 0;
  virtual bool Read(const char* name, GxS64& v) = 0;
  virtual bool Read(const char* name, GxU32& v) = 0;
  virtual bool Read(const char* name, GxS32& v) = 0;
  virtual bool Read(const char* name, GxU16& v) = 0;
  virtual bool Read(const char* name, GxS16& v) = 0;
  virtual bool Read(const char* name, GxU8& v) = 0;
  virtual bool Read(const char* name, GxS8& v) = 0;
  // Strings: wide (UTF-16) or narrow (code page 932).
  virtual bool Read(const char* name, GxString& v);
  virtual bool Read(const char* name, std::string& v);
  // The value as narrow text in code page 932; empty on failure.
  virtual std::string ReadString(const char* name) = 0;
  // The value as wide text; empty on failure.
  virtual GxString ReadWString(const char* name) = 0;
  virtual bool ReadBinary(const char* name, GxBinBuffer& buffer) = 0;

  // Value-returning forms: the neutral value when the read fails.
  GxS8 GetS8(const char* name);
  GxU8 GetU8(const char* name);
  GxS16 GetS16(const char* name);
  GxU16 GetU16(const char* name);
  GxS32 GetS32(const char* name);
  GxU32 GetU32(const char* name);
  GxS32 GetInt(const char* name) { return GetS32(name); }
  GxU32 GetUInt(const char* name) { return GetU32(name); }
  GxS64 GetS64(const char* name);
  GxU64 GetU64(const char* name);
  GxF32 GetF32(const char* name);
  GxF64 GetF64(const char* name);
  GxBool GetBool(const char* name);
  GxVector2 GetVector2(const char* name);
  GxVector3 GetVector3(const char* name);
  GxVector4 GetVector4(const char* name);
  GxQuat GetQuat(const char* name);
  GxFColor GetFColor(const char* name);
  GxMatrix GetMatrix(const char* name);
  GxRect GetRect(const char* name);
  GxFRect GetFRect(const char* name);
  GxPoint2 GetPoint2(const char* name);
  GxPoint3 GetPoint3(const char* name);
  GxPoint4 GetPoint4(const char* name);
  GxBit32 GetBit32(const char* name);

  // A count larger than the bytes left is rejected (count set to 0), so a
  // broken count never drives a caller through billions of failing reads.
  virtual bool ReadListBegin(const char* name, uint32_t& count) = 0;
  virtual bool ReadListEnd() = 0;
  virtual bool ReadListItemBegin() { return true; }
  virtual bool ReadListItemEnd() { return true; }
  virtual bool ReadTreeBegin(const char* name) = 0;
  virtual bool ReadTreeEnd() = 0;
  virtual bool ReadTreeStratumBegin() = 0;
  virtual bool ReadTreeStratumEnd() = 0;

  virtual int GetErrorCount() const { return m_ErrorCount; }
  virtual bool IsEnd() = 0;
  // Steps over the next value whatever its type (a list begin only
  // consumes its count; the elements follow one by one).
  virtual bool SkipValue() = 0;

  // Extensions used by the converters: the name stored with the next value
  // (text form only; empty otherwise) and the form letter.
  virtual std::string PeekValueName() { return std::string(); }
  virtual char GetFormLetter() const = 0;

  bool IsReport() const { return m_Report; }
  void SetReport(bool report) { m_Report = report; }

 protected:
  // Counts one failure and prints the message when reporting.
  void Fail(const GxString& message);
  // Counts one failure of a reader that does not report and gives true, so
  // that the caller need not format a message nobody reads (a quiet reader
  // that probes values fails often); false when reporting.
  bool FailQuietly() {
    if (m_Report) return false;
    ++m_ErrorCount;
    return true;
  }

  uint32_t m_Version = 0;
  bool m_Report = true;
  int m_ErrorCount = 0;
  bool m_NameCheck = true;
};

// The text form. Lines are "%02x\t<name>\t<fields>\n".
class GxContentTextReader : public GxContentReaderBase {
 public:
  GxContentTextReader() = default;
  GxContentTextReader(const GxBinBuffer& buffer, bool report);
  GxContentTextReader(const uint8_t* data, uint32_t size, bool report);

  void SetSource(const uint8_t* data, uint32_t size) override;
  int PeekValueType() override;
  bool ReadHeader(const char* magic, uint32_t& version) override;

  bool Read(const char* name, GxBit32& v) override;
  bool Read(const char* name, GxPoint4& v) override;
  bool Read(const char* name, GxPoint3& v) override;
  bool Read(const char* name, GxPoint2& v) override;
  bool Read(const char* name, GxFRect& v) override;
  bool Read(const char* name, GxRect& v) override;
  bool Read(const char* name, GxMatrix& v) override;
  bool Read(const char* name, GxFColor& v) override;
  bool Read(const char* name, GxQuat& v) override;
  bool Read(const char* name, GxVector4& v) override;
  bool Read(const char* name, GxVector3& v) override;
  bool Read(const char* name, GxVector2& v) override;
  bool Read(const char* name, GxBool& v) override;
  bool Read(const char* name, GxF64& v) override;
  bool Read(const char* name, GxF32& v) override;
  bool Read(const char* name, GxU64& v) override;
  bool Read(const char* name, GxS64& v) override;
  bool Read(const char* name, GxU32& v) override;
  bool Read(const char* name, GxS32& v) override;
  bool Read(const char* name, GxU16& v) override;
  bool Read(const char* name, GxS16& v) override;
  bool Read(const char* name, GxU8& v) override;
  bool Read(const char* name, GxS8& v) override;
  using GxContentReaderBase::Read;
  std::string ReadString(const char* name) override;
  GxString ReadWString(const char* name) override;
  bool ReadBinary(const char* name, GxBinBuffer& buffer) override;

  bool ReadListBegin(const char* name, uint32_t& count) override;
  bool ReadListEnd() override;
  bool ReadTreeBegin(const char* name) override;
  bool ReadTreeEnd() override;
  bool ReadTreeStratumBegin() override;
  bool ReadTreeStratumEnd() override;

  bool IsEnd() override;
  bool SkipValue() override;
  std::string PeekValueName() override;
  char GetFormLetter() const override { return 'T'; }

  int GetLineNumber() const { return m_Line; }

 private:
  struct Field {
    const char* p;
    uint32_t n;
  };
  // Reads one line into m_Fields (split at tabs; carriage returns and form
  // feeds removed). False at the end of the input.
  bool NextLine();
  // Reads a line and checks its type code (and name when given).
  bool BeginValue(int code, const char* typeName, const char* name, size_t fieldsNeeded);
  bool ReadRawString(const char* name, std::string& bytes, int& code);
  void FailType(const char* typeName);
  void FailFields();
  int64_t FieldS64(size_t i) const;
  uint64_t FieldU64(size_t i) const;
  double FieldF64(size_t i) const;
  template <size_t N>
  bool ReadFloats(const char* name, int code, const char* typeName, float* out);
  template <size_t N>
  bool ReadInts(const char* name, int code, const char* typeName, int32_t* out);
  bool SkipBinaryData(uint32_t n, uint8_t* out);

  const uint8_t* m_pCur = nullptr;
  const uint8_t* m_pEnd = nullptr;
  int m_Line = 0;
  std::string m_LineBuf;  // the current line with CR/FF removed
  std::vector<Field> m_Fields;
};

class GxContentBinaryReader : public GxContentReaderBase {
 public:
  GxContentBinaryReader() = default;
  GxContentBinaryReader(const GxBinBuffer& buffer, bool report);
  GxContentBinaryReader(const uint8_t* data, uint32_t size, bool report);

  void SetSource(const uint8_t* data, uint32_t size) override;
  int PeekValueType() override;
  bool ReadHeader(const char* magic, uint32_t& version) override;

  bool Read(const char* name, GxBit32& v) override;
  bool Read(const char* name, GxPoint4& v) override;
  bool Read(const char* name, GxPoint3& v) override;
  bool Read(const char* name, GxPoint2& v) override;
  bool Read(const char* name, GxFRect& v) override;
  bool Read(const char* name, GxRect& v) override;
  bool Read(const char* name, GxMatrix& v) override;
  bool Read(const char* name, GxFColor& v) override;
  bool Read(const char* name, GxQuat& v) override;
  bool Read(const char* name, GxVector4& v) override;
  bool Read(const char* name, GxVector3& v) override;
  bool Read(const char* name, GxVector2& v) override;
  bool Read(const char* name, GxBool& v) override;
  bool Read(const char* name, GxF64& v) override;
  bool Read(const char* name, GxF32& v) override;
  bool Read(const char* name, GxU64& v) override;
  bool Read(const char* name, GxS64& v) override;
  bool Read(const char* name, GxU32& v) override;
  bool Read(const char* name, GxS32& v) override;
  bool Read(const char* name, GxU16& v) override;
  bool Read(const char* name, GxS16& v) override;
  bool Read(const char* name, GxU8& v) override;
  bool Read(const char* name, GxS8& v) override;
  using GxContentReaderBase::Read;
  std::string ReadString(const char* name) override;
  GxString ReadWString(const char* name) override;
  bool ReadBinary(const char* name, GxBinBuffer& buffer) override;

  bool ReadListBegin(const char* name, uint32_t& count) override;
  bool ReadListEnd() override;
  bool ReadTreeBegin(const char* name) override;
  bool ReadTreeEnd() override;
  bool ReadTreeStratumBegin() override;
  bool ReadTreeStratumEnd() override;

  bool IsEnd() override;
  bool SkipValue() override;
  char GetFormLetter() const override { return 'B'; }

  // Bytes consumed from the start of the body range.
  uint32_t GetOffset() const { return static_cast<uint32_t>(m_pCur - m_pBegin); }

 protected:
  // The prefix of every message ("GxContentBinaryReader/").
  virtual const char* Prefix() const { return "GxContentBinaryReader/"; }
  void SetRange(const uint8_t* begin, const uint8_t* end) {
    m_pBegin = m_pCur = begin;
    m_pEnd = end;
  }
  int FetchType();
  bool Accept(int code, int want, const char* typeName);
  bool ReadRaw(void* dst, uint32_t n);  // big-endian copy
  bool ReadRawString(std::string& bytes, int& code);
  void FailOverrun();
  void FailType(const char* typeName);
  template <typename T>
  bool ReadScalar(int code, const char* typeName, T& v);
  template <typename T, size_t N>
  bool ReadComponents(T* dst);

  const uint8_t* m_pBegin = nullptr;
  const uint8_t* m_pCur = nullptr;
  const uint8_t* m_pEnd = nullptr;
};

// zlib-compressed binary body behind a 28-byte little-endian header.
class GxContentCompressedBinaryReader : public GxContentBinaryReader {
 public:
  GxContentCompressedBinaryReader() = default;
  GxContentCompressedBinaryReader(const GxBinBuffer& buffer, bool report);
  GxContentCompressedBinaryReader(const uint8_t* data, uint32_t size, bool report);

  // Replaces the compressed input; takes effect at the next ReadHeader.
  void SetSource(const uint8_t* data, uint32_t size) override;
  bool ReadHeader(const char* magic, uint32_t& version) override;
  char GetFormLetter() const override { return 'Z'; }

 protected:
  const char* Prefix() const override { return "GxContentCompressedBinaryReader/"; }

 private:
  const uint8_t* m_pInput = nullptr;
  uint32_t m_InputSize = 0;
  GxBinBuffer m_Body;
};

// ---------------------------------------------------------------------------
// Writers

class GxContentWriterBase {
 public:
  virtual ~GxContentWriterBase() = default;

  virtual uint32_t GetVersion() const { return m_Version; }
  virtual bool Flush();
  virtual bool WriteHeader(const char* magic, uint32_t version) = 0;

  virtual bool Write(const char* name, const GxBit32& v) = 0;
  virtual bool Write(const char* name, const GxPoint4& v) = 0;
  virtual bool Write(const char* name, const GxPoint3& v) = 0;
  virtual bool Write(const char* name, const GxPoint2& v) = 0;
  virtual bool Write(const char* name, const GxFRect& v) = 0;
  virtual bool Write(const char* name, const GxRect& v) = 0;
  virtual bool Write(const char* name, const GxMatrix& v) = 0;
  virtual bool Write(const char* name, const GxFColor& v) = 0;
  virtual bool Write(const char* name, const GxQuat& v) = 0;
  virtual bool Write(const char* name, const GxVector4& v) = 0;
  virtual bool Write(const char* name, const GxVector3& v) = 0;
  virtual bool Write(const char* name, const GxVector2& v) = 0;
  virtual bool Write(const char* name, GxBool v) = 0;
  virtual bool Write(const char* name, GxF64 v) = 0;
  virtual bool Write(const char* name, GxF32 v) = 0;
  virtual bool Write(const char* name, GxU64 v) = 0;
  virtual bool Write(const char* name, GxS64 v) = 0;
  virtual bool Write(const char* name, GxU32 v) = 0;
  virtual bool Write(const char* name, GxS32 v) = 0;
  virtual bool Write(const char* name, GxU16 v) = 0;
  virtual bool Write(const char* name, GxS16 v) = 0;
  virtual bool Write(const char* name, GxU8 v) = 0;
  virtual bool Write(const char* name, GxS8 v) = 0;
  virtual bool Write(const char* name, const GxString& v) { return Write(name, v.c_str()); }
  virtual bool Write(const char* name, const std::string& v) { return Write(name, v.c_str()); }
  // Wide text: written as UTF-8 (code 26).
  virtual bool Write(const char* name, const char16_t* v) = 0;
  // Narrow text in code page 932: converted and written as UTF-8.
  virtual bool Write(const char* name, const char* v) = 0;
  virtual bool WriteBinary(const char* name, const void* data, uint32_t size) = 0;

  virtual bool WriteListBegin(const char* name, const char* tag, uint32_t count) = 0;
  virtual bool WriteListEnd() = 0;
  virtual bool WriteListItemBegin() { return true; }
  virtual bool WriteListItemEnd() { return true; }
  virtual bool WriteTreeBegin(const char* name, const char* tag) = 0;
  virtual bool WriteTreeEnd() = 0;
  virtual bool WriteTreeStratumBegin() = 0;
  virtual bool WriteTreeStratumEnd() = 0;

  virtual int GetErrorCount() const { return 0; }
  // The output stream (opened "wb" by the caller, not owned).
  virtual void SetFile(FILE* fp) { m_pFile = fp; }
  FILE* GetFile() const { return m_pFile; }
  virtual char GetFormLetter() const = 0;

 protected:
  bool Put(const void* data, size_t n);

  FILE* m_pFile = nullptr;
  uint32_t m_Version = 0;
};

class GxContentTextWriter : public GxContentWriterBase {
 public:
  explicit GxContentTextWriter(FILE* fp = nullptr) { m_pFile = fp; }

  bool WriteHeader(const char* magic, uint32_t version) override;
  bool Write(const char* name, const GxBit32& v) override;
  bool Write(const char* name, const GxPoint4& v) override;
  bool Write(const char* name, const GxPoint3& v) override;
  bool Write(const char* name, const GxPoint2& v) override;
  bool Write(const char* name, const GxFRect& v) override;
  bool Write(const char* name, const GxRect& v) override;
  bool Write(const char* name, const GxMatrix& v) override;
  bool Write(const char* name, const GxFColor& v) override;
  bool Write(const char* name, const GxQuat& v) override;
  bool Write(const char* name, const GxVector4& v) override;
  bool Write(const char* name, const GxVector3& v) override;
  bool Write(const char* name, const GxVector2& v) override;
  bool Write(const char* name, GxBool v) override;
  bool Write(const char* name, GxF64 v) override;
  bool Write(const char* name, GxF32 v) override;
  bool Write(const char* name, GxU64 v) override;
  bool Write(const char* name, GxS64 v) override;
  bool Write(const char* name, GxU32 v) override;
  bool Write(const char* name, GxS32 v) override;
  bool Write(const char* name, GxU16 v) override;
  bool Write(const char* name, GxS16 v) override;
  bool Write(const char* name, GxU8 v) override;
  bool Write(const char* name, GxS8 v) override;
  using GxContentWriterBase::Write;
  bool Write(const char* name, const char16_t* v) override;
  bool Write(const char* name, const char* v) override;
  bool WriteBinary(const char* name, const void* data, uint32_t size) override;
  bool WriteListBegin(const char* name, const char* tag, uint32_t count) override;
  bool WriteListEnd() override;
  bool WriteTreeBegin(const char* name, const char* tag) override;
  bool WriteTreeEnd() override;
  bool WriteTreeStratumBegin() override;
  bool WriteTreeStratumEnd() override;
  char GetFormLetter() const override { return 'T'; }

  // Writes an already converted UTF-16 string (shared by both string writes).
  bool WriteWide(const char* name, GxStringView v);

 private:
  bool Line(const std::string& s) { return Put(s.data(), s.size()); }
  bool Floats(int code, const char* name, const float* f, size_t n);
  bool Ints(int code, const char* name, const int32_t* v, size_t n);
  std::string m_Line;
};

class GxContentBinaryWriter : public GxContentWriterBase {
 public:
  explicit GxContentBinaryWriter(FILE* fp = nullptr) { m_pFile = fp; }

  bool WriteHeader(const char* magic, uint32_t version) override;
  bool Write(const char* name, const GxBit32& v) override;
  bool Write(const char* name, const GxPoint4& v) override;
  bool Write(const char* name, const GxPoint3& v) override;
  bool Write(const char* name, const GxPoint2& v) override;
  bool Write(const char* name, const GxFRect& v) override;
  bool Write(const char* name, const GxRect& v) override;
  bool Write(const char* name, const GxMatrix& v) override;
  bool Write(const char* name, const GxFColor& v) override;
  bool Write(const char* name, const GxQuat& v) override;
  bool Write(const char* name, const GxVector4& v) override;
  bool Write(const char* name, const GxVector3& v) override;
  bool Write(const char* name, const GxVector2& v) override;
  bool Write(const char* name, GxBool v) override;
  bool Write(const char* name, GxF64 v) override;
  bool Write(const char* name, GxF32 v) override;
  bool Write(const char* name, GxU64 v) override;
  bool Write(const char* name, GxS64 v) override;
  bool Write(const char* name, GxU32 v) override;
  bool Write(const char* name, GxS32 v) override;
  bool Write(const char* name, GxU16 v) override;
  bool Write(const char* name, GxS16 v) override;
  bool Write(const char* name, GxU8 v) override;
  bool Write(const char* name, GxS8 v) override;
  using GxContentWriterBase::Write;
  bool Write(const char* name, const char16_t* v) override;
  bool Write(const char* name, const char* v) override;
  bool WriteBinary(const char* name, const void* data, uint32_t size) override;
  bool WriteListBegin(const char* name, const char* tag, uint32_t count) override;
  bool WriteListEnd() override;
  bool WriteTreeBegin(const char* name, const char* tag) override;
  bool WriteTreeEnd() override;
  bool WriteTreeStratumBegin() override;
  bool WriteTreeStratumEnd() override;
  char GetFormLetter() const override { return 'B'; }

  bool WriteUtf8(const std::string& utf8);

 protected:
  // Code byte then the components, each big-endian.
  bool Value(uint8_t code, const void* comps, size_t compSize, size_t count);
};

// The 28-byte header of the compressed form: the magic (0-padded to 16
// bytes), the version, the body's size and the zlib stream's length, all
// little-endian. For writers that compress the body themselves.
constexpr uint32_t kContentCompressedHeaderSize = 28;
void GxStoreCompressedHeader(uint8_t* out, const char* magic, uint32_t version, uint32_t bodySize, uint32_t packedSize);

// Writes the compressed form: the body is collected in memory and, at
// Flush (or destruction), compressed and written behind the 28-byte header
// (bytes 24..27 hold the compressed length). The engine itself only reads
// this form; the tools and tests write it.
class GxContentCompressedBinaryWriter : public GxContentBinaryWriter {
 public:
  explicit GxContentCompressedBinaryWriter(FILE* fp = nullptr);
  ~GxContentCompressedBinaryWriter() override;
  bool WriteHeader(const char* magic, uint32_t version) override;
  bool Flush() override;
  void SetFile(FILE* fp) override { m_pTarget = fp; }
  char GetFormLetter() const override { return 'Z'; }

 private:
  FILE* m_pTarget = nullptr;
  char* m_pMem = nullptr;
  size_t m_MemSize = 0;
  char m_Magic[16] = {};
  bool m_HeaderDone = false;
  bool m_Flushed = false;
};

// ---------------------------------------------------------------------------
// Helpers

// The reader for the form given by the first byte: 'T' text, 'Z' compressed,
// anything else binary.
std::unique_ptr<GxContentReaderBase> GxCreateContentReader(const uint8_t* data, uint32_t size, bool report);
// 'T', 'B' or 'Z'; null for another letter.
std::unique_ptr<GxContentWriterBase> GxCreateContentWriter(char form, FILE* fp);
// The magic with its first letter replaced by the form letter
// ("TNCPROJ" -> "BNCPROJ").
std::string GxContentMagicForForm(const std::string& magic, char form);
