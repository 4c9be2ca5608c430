// Motion project files: whatever the bytes, reading ends, the layer tree is
// resolved, every motion plays at a few times (sub-motions, sound and event
// keys included) without drawing, and what reads without errors writes back
// and reads again to the same bytes.
#include <climits>

#include "fuzz_motion_common.h"
#include "motion/nc_snapshot.h"

namespace {

struct Keys : GxNcKeyListener {
  size_t count = 0;
  void OnSoundKey(const GxNcMotionSnapShotEx&, int32_t, int32_t, const GxNcSoundKey&) override { ++count; }
  void OnEventKey(const GxNcMotionSnapShotEx&, int32_t, int32_t track, const GxNcEventKey&) override {
    if (track < 0 || track > 3) std::abort();
    ++count;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzQuietLog();
  if (size > (1 << 16)) return 0;
  const std::vector<uint8_t> bytes = FuzzWithHeader(data, size, kGncMagicText, kGncMagicBinary);
  GxNcProject project;
  std::vector<GxString> sets;
  int errors = 0;
  if (!GxNcParseProject(bytes.data(), static_cast<uint32_t>(bytes.size()), project, sets, &errors)) return 0;
  Keys keys;
  GxNcMotionSnapShotEx snap;  // one snapshot for every motion: it grows and is reused
  const GxMatrix world = GxNcTranslation(512, 384, 0);
  for (const auto& g : project.m_MotionGroupList)
    for (const auto& m : g->m_MotionList) {
      for (int32_t t : {0, 1, 7, m->GetLoopLength() - 1, -5, INT_MAX, INT_MIN})
        snap.Create(&project, m.get(), t, GxVector4{1, 2, 0, 0}, &world, GxFColor{}, 4, &keys);
      for (size_t i = 0; i < m->m_LayerList.size(); ++i)
        if (snap.m_LayerSnapShots[i].m_pLayer != &m->m_LayerList[i]) std::abort();
    }
  if (errors) return 0;
  const std::string once =
      FuzzWrite(kGncMagicBinary, [&](GxContentWriterBase& w) { GxNcWriteProjectBody(w, project, sets); });
  GxNcProject again;
  std::vector<GxString> sets2;
  int errors2 = 0;
  if (!GxNcParseProject(reinterpret_cast<const uint8_t*>(once.data()), static_cast<uint32_t>(once.size()), again, sets2,
                        &errors2) ||
      errors2)
    std::abort();
  const std::string twice =
      FuzzWrite(kGncMagicBinary, [&](GxContentWriterBase& w) { GxNcWriteProjectBody(w, again, sets2); });
  if (once != twice) std::abort();
  return 0;
}
