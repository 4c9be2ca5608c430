// Image set files: whatever the bytes, reading ends, links every pattern to
// a page or reports it, finds origin images, and what reads without errors
// writes back and reads again to the same bytes.
#include <algorithm>

#include "fuzz_motion_common.h"
#include "motion/image_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzQuietLog();
  if (size > (1 << 18)) return 0;
  const std::vector<uint8_t> bytes = FuzzWithHeader(data, size, kGisMagicText, kGisMagicBinary);
  GxNcCrammedImageSet set;
  const GxNcParseResult r = GxNcParseImageSet(bytes.data(), static_cast<uint32_t>(bytes.size()), set);
  set.LinkPatterns();
  for (const GxNcOriginImage& o : set.m_OriginImageArray) {
    if (set.FindOriginImage(o.m_FileName) == nullptr) std::abort();
    for (int32_t i = -1; i <= o.GetPatternCount(); ++i) {
      const GxNcPattern* p = o.GetPattern(i);
      if ((p != nullptr) != (i >= 0 && i < o.GetPatternCount())) std::abort();
      if (p && p->m_pCrammedImage &&
          (p->m_pCrammedImage < set.m_CrammedImageArray.data() ||
           p->m_pCrammedImage >= set.m_CrammedImageArray.data() + set.m_CrammedImageArray.size()))
        std::abort();
    }
  }
  if (r != GxNcParseResult::Ok) return 0;
  const std::string once = FuzzWrite(kGisMagicBinary, [&](GxContentWriterBase& w) { GxNcWriteImageSetBody(w, set); });
  GxNcCrammedImageSet again;
  if (GxNcParseImageSet(reinterpret_cast<const uint8_t*>(once.data()), static_cast<uint32_t>(once.size()), again) !=
      GxNcParseResult::Ok)
    std::abort();
  const std::string twice = FuzzWrite(kGisMagicBinary, [&](GxContentWriterBase& w) { GxNcWriteImageSetBody(w, again); });
  if (once != twice) std::abort();
  return 0;
}
