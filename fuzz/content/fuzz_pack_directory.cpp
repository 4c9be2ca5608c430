/*
 * Parses a pack header and its directory from any bytes, and traps if an accepted entry has an
 * empty or overlong name or ends past the input.
 */
#include <cstring>
#include <string>
#include <vector>

#include "content/pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kPackHeaderSize || size > (1 << 20)) return 0;
  GxPackHeader h;
  GxParsePackHeader(data, h);
  // The directory as the loader reads it: at most what the file holds.
  uint64_t packSize = size;
  // The size check above makes the subtraction safe from wrapping, and a directory longer than
  // what follows the header is rejected.
  if (h.dirSize > packSize - kPackHeaderSize) return 0;
  std::vector<uint8_t> dir(data + kPackHeaderSize, data + kPackHeaderSize + h.dirSize);
  std::vector<GxPackEntry> entries;
  std::string error;
  if (GxParsePackDirectory(h, dir, packSize, entries, error)) {
    for (const GxPackEntry& e : entries) {
      if (e.name.empty() || e.name.size() > kPackMaxNameChars) __builtin_trap();
      if (h.base + e.offset + e.size > packSize) __builtin_trap();
      GxPackKey(e.name);
    }
  }
  return 0;
}
