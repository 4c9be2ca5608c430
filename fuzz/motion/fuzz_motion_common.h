// Shared by the motion fuzz targets: quiet logging set up once, and the
// bytes of a content stream written in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/log.h"
#include "content/content.h"

inline void FuzzQuietLog() {
  static const bool once = [] {
    SetSuppressSlightErrors(true);
    return true;
  }();
  (void)once;
}

// Inputs without the header of their kind get the binary one put in front,
// so that mutations reach the body; text seeds keep their own header.
inline std::vector<uint8_t> FuzzWithHeader(const uint8_t* data, size_t size, const char* textMagic,
                                           const char* binaryMagic) {
  const size_t tn = std::char_traits<char>::length(textMagic), bn = std::char_traits<char>::length(binaryMagic);
  std::vector<uint8_t> bytes;
  const bool own = (size >= tn && std::equal(textMagic, textMagic + tn, data)) ||
                   (size >= bn && std::equal(binaryMagic, binaryMagic + bn, data));
  if (!own) {
    bytes.assign(20, 0);
    std::copy(binaryMagic, binaryMagic + bn, bytes.begin());
    bytes[19] = 100;
  }
  bytes.insert(bytes.end(), data, data + size);
  return bytes;
}

template <class Body>
std::string FuzzWrite(const char* magic, Body body) {
  char* mem = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&mem, &size);
  {
    GxContentBinaryWriter w(f);
    w.WriteHeader(magic, 100);
    body(w);
    w.Flush();
  }
  std::fclose(f);
  std::string out(mem, size);
  std::free(mem);
  return out;
}
