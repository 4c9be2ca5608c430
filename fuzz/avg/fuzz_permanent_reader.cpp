// Any bytes as "permanent.dat": read into the permanent data and the
// PERMAN variables of a small scenario (made once for the run), then
// written again.
#include <cstddef>
#include <cstdint>

#include "fuzz_avg_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  FuzzSaveWorld& w = FuzzWorld();
  const std::vector<uint8_t> bytes(data, data + size);
  w.perman = GxUserDataPerman();
  ReadPermanentBytes(w.perman, bytes, u"permanent.dat", w.context);
  std::vector<uint8_t> again;
  SerializePermanent(w.perman, true, w.context, again);
  return 0;
}
