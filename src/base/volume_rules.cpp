/*
 * Implements the volume rules: each function multiplies percentages into an exact linear factor
 * plus a truncated integer percentage, and GxLinearToAttenuation maps a 0..1 factor to hundredths
 * of a decibel.
 */
#include "base/volume_rules.h"

#include <algorithm>
#include <cmath>

int GxLinearToAttenuation(double x) {
  x = std::clamp(x, 0.0, 1.0);
  // The cast truncates before scaling: x = 0.5 gives 100 - 87.06 = 12.94, truncated to 12, so
  // -1152; x = 1 gives 0 and x = 0 gives -9600.
  return static_cast<int>(100.0 - 100.0 * std::pow(x, 0.2)) * -96;
}

GxVolumeFraction GxVolumeOf(int32_t volume, int32_t master) {
  const int64_t p = static_cast<int64_t>(volume) * master;
  return {static_cast<double>(p) / 10000.0, p / 100};
}

GxVolumeFraction GxVoiceVolumeOf(int32_t voice, int32_t voiceMaster, int32_t master) {
  const int64_t p = static_cast<int64_t>(voice) * voiceMaster * master;
  return {static_cast<double>(p) / 1000000.0, p / 10000};
}

GxVolumeFraction GxBgmVolumeOf(int32_t bgm, int32_t restrainBgm, int32_t master, double restraintPercent) {
  const double r = restraintPercent / 100.0;
  const double b = bgm / 100.0;
  const double v = (restrainBgm * b / 100.0) * (1.0 - r) + r * b;
  const int64_t pct = static_cast<int64_t>(v * 100.0);
  return {v * master / 100.0, pct * master / 100};
}
