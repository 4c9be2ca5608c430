// The volume rules shared by the configuration and the audio layer.
#include <gtest/gtest.h>

#include "base/volume_rules.h"

// Cases cover both ends and the clamps: 1.0 gives 0 and 0.0 gives -9600, while -1.0 and 2.0 are
// held to those same two ends.
TEST(VolumeRules, AttenuationCurve) {
  struct Case {
    double v;
    int attenuation;
  } cases[] = {{1.0, 0}, {0.0, -9600}, {0.5, -1152}, {0.8, -384}, {0.01, -5760}, {-1.0, -9600}, {2.0, 0}};
  for (const auto& c : cases) EXPECT_EQ(GxLinearToAttenuation(c.v), c.attenuation) << c.v;
}

// Each kind of volume: its linear factor and the truncated percentage the
// attenuation is taken from.
TEST(VolumeRules, FractionsOfThePercentages) {
  // Each case checks the product of the percentages, the whole percent cut down from it (33×33
  // gives 0.1089, which truncates to 10 rather than rounding), and that Attenuation() is taken
  // from that truncated percent.
  struct Case {
    const char* what;
    GxVolumeFraction got;
    double linear;
    int64_t percent;
    int attenuation;
  } cases[] = {
      {"all at 100", GxVolumeOf(100, 100), 1.0, 100, 0},
      {"sound 50", GxVolumeOf(50, 100), 0.5, 50, -1152},
      {"master 50", GxVolumeOf(100, 50), 0.5, 50, -1152},
      {"truncated", GxVolumeOf(33, 33), 0.1089, 10, GxLinearToAttenuation(0.10)},
      {"silent", GxVolumeOf(0, 100), 0.0, 0, -9600},
      {"voice", GxVoiceVolumeOf(20, 90, 50), 0.09, 9, GxLinearToAttenuation(0.09)},
      {"voice truncated", GxVoiceVolumeOf(1, 99, 99), 0.009801, 0, -9600},
      {"voice 50", GxVoiceVolumeOf(50, 100, 100), 0.5, 50, -1152},
      {"music unrestrained", GxBgmVolumeOf(80, 50, 100, 100), 0.8, 80, -384},
      {"music restrained", GxBgmVolumeOf(80, 50, 100, 0), 0.4, 40, GxLinearToAttenuation(0.4)},
      {"music half way", GxBgmVolumeOf(80, 50, 50, 50), 0.3, 30, GxLinearToAttenuation(0.3)},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.got.linear, c.linear, 1e-9) << c.what;
    EXPECT_EQ(c.got.percent, c.percent) << c.what;
    EXPECT_EQ(c.got.Attenuation(), c.attenuation) << c.what;
  }
}
