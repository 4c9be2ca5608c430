// Fuzzes the reader of the compiler's incremental cache (modlist.dat): any
// bytes give a cache or none, without crashing; the records are also read
// directly (as they are after inflating), where mutations reach them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "qorc_build.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  qorc::OutputStamp stamp;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // the file as stored, and the records it inflates to
  for (const qorc::Cache& cache : {qorc::ParseCache(bytes, stamp), qorc::ParseCacheRecords(bytes, stamp)})
    for (const auto& [rel, e] : cache)
      if (!e.unit || e.unit->relPath != rel) std::abort();
  return 0;
}
