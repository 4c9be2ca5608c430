// Form-independent handling of whole content streams: header detection,
// value-by-value copying and conversion between the three forms.
#pragma once

#include <cstdio>
#include <string>

#include "content/content.h"

// The magic and version of a stream of any form, without reading further.
// False when the data is too short or the header line is malformed.
bool GxPeekContentHeader(const uint8_t* data, uint32_t size, std::string& magic, uint32_t& version);

// Copies every remaining value from the reader to the writer. Names come
// from the text form (empty from the binary forms). Reserved values are
// dropped; an unknown type code stops the copy. False when any read or write
// failed (the reader's error count says which).
bool GxCopyContentValues(GxContentReaderBase& reader, GxContentWriterBase& writer);

// Converts a whole stream into the form 'T', 'B' or 'Z' written to out. The
// magic keeps its name and takes the new form letter. On failure error holds
// a one-line reason.
bool GxConvertContent(const uint8_t* data, uint32_t size, char form, FILE* out, std::string* error);

// Writes into a growing memory block (open_memstream); Str() flushes.
class GxMemoryStream {
 public:
  GxMemoryStream();
  ~GxMemoryStream();
  GxMemoryStream(const GxMemoryStream&) = delete;
  GxMemoryStream& operator=(const GxMemoryStream&) = delete;
  FILE* File() const { return m_pFile; }
  std::string Str();

 private:
  FILE* m_pFile = nullptr;
  char* m_pData = nullptr;
  size_t m_Size = 0;
};
