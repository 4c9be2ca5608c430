// The volume rules of the player's settings, kept once for the configuration
// (which answers the attenuation queries) and the audio layer (which sets
// the channel volumes): percentages 0..100 become a linear factor for the
// queued-buffer back end, or an attenuation in hundredths of a decibel for
// the ring-buffer back end and the movies. See docs/audio.md (Volumes).
#pragma once

#include <cstdint>

// The attenuation curve: trunc(100 - 100 x^0.2) x (-96), 0 (full) to -9600
// (silence); x is clamped to 0..1.
int GxLinearToAttenuation(double x);

// One volume as both back ends take it: the exact linear factor, and the
// same fraction as the integer percentage the attenuation rules truncate to.
struct GxVolumeFraction {
  double linear = 1.0;
  int64_t percent = 100;
  int Attenuation() const { return GxLinearToAttenuation(static_cast<double>(percent) / 100.0); }
};

// volume x master (sound effects, background voices, movies, system voices).
GxVolumeFraction GxVolumeOf(int32_t volume, int32_t master);
// voice[id] x voice master x master.
GxVolumeFraction GxVoiceVolumeOf(int32_t voice, int32_t voiceMaster, int32_t master);
// The music: with r = restraint / 100 and b = bgm / 100,
// v = (restrainBgm x b / 100) x (1 - r) + r x b; linear v x master / 100,
// percent trunc(trunc(v x 100) x master / 100).
GxVolumeFraction GxBgmVolumeOf(int32_t bgm, int32_t restrainBgm, int32_t master, double restraintPercent);
