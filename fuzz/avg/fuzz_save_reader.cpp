// Any bytes as a saved game: the check, then the full load into the scene,
// the worker and the play-through (the world is made once, outside the
// per-input work); a load that went through is saved again.
#include <cstddef>
#include <cstdint>

#include "fuzz_avg_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  FuzzSaveWorld& w = FuzzWorld();
  const std::vector<uint8_t> bytes(data, data + size);
  if (LoadGameDataBytes(w.data, bytes, u"fuzz.gd", true, w.context)) {
    std::vector<uint8_t> again;
    SerializeGameData(w.data, true, w.context, again);
  }
  LoadGameDataBytes(w.data, bytes, u"fuzz.gd", false, w.context);
  return 0;
}
