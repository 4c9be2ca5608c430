// Shared by the content fuzz targets: drives a reader over whatever it is
// given, both generically and with typed reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "content/content.h"
#include "content/content_copy.h"

// The magic the input claims (so that seeds of any kind get past the
// header), or a fixed one.
inline std::string FuzzMagic(const uint8_t* data, size_t size, const char* fallback) {
  std::string magic;
  uint32_t version = 0;
  if (GxPeekContentHeader(data, static_cast<uint32_t>(size), magic, version)) return magic;
  return fallback;
}

inline void FuzzReader(GxContentReaderBase& r) {
  // Typed reads of every kind; each consumes input, so this ends.
  int rounds = 0;
  while (!r.IsEnd() && rounds++ < 2000) {
    switch (r.PeekValueType() % 12) {
      case 0: { GxMatrix m; r.Read("m", m); break; }
      case 1: { GxVector4 v; r.Read("v", v); break; }
      case 2: { r.ReadWString("s"); break; }
      case 3: { r.ReadString("s"); break; }
      case 4: { GxBinBuffer b; r.ReadBinary("b", b); break; }
      case 5: { uint32_t n = 0; if (r.ReadListBegin("l", n)) { for (uint32_t i = 0; i < n && !r.IsEnd(); ++i) r.GetS32("e"); r.ReadListEnd(); } break; }
      case 6: { r.ReadTreeBegin("t"); r.ReadTreeStratumBegin(); r.ReadTreeStratumEnd(); r.ReadTreeEnd(); break; }
      case 7: { GxVector3 v; r.Read("v", v); r.GetQuat("q"); r.GetFColor("c"); break; }
      case 8: { r.GetU64("u"); r.GetF64("f"); r.GetBool("b"); break; }
      case 9: { r.GetRect("r"); r.GetPoint4("p"); r.GetBit32("b"); break; }
      case 10: { r.SkipValue(); break; }
      default: { r.GetS8("a"); r.GetU16("b"); r.GetF32("c"); break; }
    }
  }
}

inline void FuzzCopy(const uint8_t* data, size_t size) {
  GxMemoryStream ms;
  for (char form : {'T', 'B'}) {
    GxConvertContent(data, static_cast<uint32_t>(size), form, ms.File(), nullptr);
  }
}
