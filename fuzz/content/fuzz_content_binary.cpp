#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  // Exactly the input's bytes: a heap copy so that reading one byte too far
  // is caught.
  GxBinBuffer copy;
  uint8_t* p = copy.Allocate(static_cast<uint32_t>(size));
  if (size) __builtin_memcpy(p, data, size);
  {
    GxContentBinaryReader r(copy, false);
    uint32_t version = 0;
    r.ReadHeader(FuzzMagic(p, size, "BNCPROJ").c_str(), version);
    FuzzReader(r);
  }
  {
    GxContentBinaryReader r(copy, size % 2 == 0);
    r.SetNameCheck(false);
    uint32_t version = 0;
    r.ReadHeader(FuzzMagic(p, size, "BNCPROJ").c_str(), version);
    while (!r.IsEnd() && r.SkipValue()) {
    }
  }
  FuzzCopy(p, size);
  return 0;
}
