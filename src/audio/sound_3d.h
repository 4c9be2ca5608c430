// Positional sound, one set of rules for both back ends: the queued-buffer
// back end hands positions to OpenAL Soft's 3D sources, the ring-buffer back
// end pans, attenuates and pitches in its own mix with the same formulas, so
// that both sound alike. See docs/audio.md (Positional sound).
//
// Coordinates are the engine's (left-handed: +x right, +y up, +z in front).
#pragma once

#include <cstdint>

#include "audio/sound_player.h"

struct GxSound3DListener {
  GxSoundVector position;
  GxSoundVector front{0, 0, 1};
  GxSoundVector top{0, 1, 0};
  GxSoundVector velocity;
};

// The listener's cone: emitters outside the front of the listener sound
// softer. Angles are full cone angles in radians.
struct GxSound3DListenerCone {
  float innerAngle = 5.0f * 3.14159265f / 6.0f;
  float outerAngle = 11.0f * 3.14159265f / 6.0f;
  float innerVolume = 1.0f;
  float outerVolume = 0.75f;
};

struct GxSound3DEmitter {
  GxSoundVector position;
  GxSoundVector velocity;
  GxSoundVector direction;       // (0, 0, 0): sounds alike in every direction
  float coneInside = 360.0f;     // full angles in degrees
  float coneOutside = 360.0f;
  float coneOutsideGain = 1.0f;  // linear gain outside the outer cone
  float minDistance = 100.0f;    // full volume up to here
  float maxDistance = 500.0f;    // no further attenuation past here
};

struct GxSound3DMix {
  float left = 1.0f, right = 1.0f;  // pan gains of a mono sound
  float distanceGain = 1.0f;
  float emitterConeGain = 1.0f;
  float listenerConeGain = 1.0f;
  double pitch = 1.0;               // Doppler factor of the playback rate
  float Gain() const { return distanceGain * emitterConeGain * listenerConeGain; }
};

// Speed of sound of the positional mix, in units per second.
inline constexpr float kGxSpeedOfSound = 343.5f;

// Inverse distance, clamped: min / clamp(d, min, max).
float GxSound3DDistanceGain(float distance, float minDistance, float maxDistance);
// OpenAL's cone rule for the emitter; 1 for an emitter without direction.
float GxSound3DEmitterConeGain(const GxSound3DEmitter& e, const GxSound3DListener& l);
// The listener cone: the inner volume within half the inner angle of the
// listener's front, the outer volume beyond half the outer angle, linear in
// between.
float GxSound3DListenerConeGain(const GxSound3DListener& l, const GxSoundVector& emitter,
                                const GxSound3DListenerCone& cone = {});
// OpenAL Soft's stereo panning of a direction in the listener's frame
// (x right, y up, z front): front azimuths are widened by 1.5 up to the
// sides, then a first-order pan: gain = 0.5 + 0.5 * side + 0.0956611 * front,
// clamped to 0..1 (a source straight ahead gets 0.5957 on each side).
void GxSound3DStereoPan(const GxSoundVector& directionInListenerFrame, float& left, float& right);
// OpenAL's Doppler factor: (c - v_listener) / (c - v_emitter), the speeds
// taken along the line from the emitter to the listener, each kept below c.
double GxSound3DDoppler(const GxSound3DEmitter& e, const GxSound3DListener& l);
// Everything for one mono emitter.
GxSound3DMix GxSound3DCompute(const GxSound3DEmitter& e, const GxSound3DListener& l,
                              const GxSound3DListenerCone& cone = {});
