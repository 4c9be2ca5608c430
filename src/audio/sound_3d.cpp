/*
 * Computes the positional values for one mono emitter: stereo pan gains, inverse-distance
 * attenuation, the emitter's and the listener's cone gains, and a Doppler pitch factor.
 * GxSound3DCompute builds the listener's axes, projects the emitter's offset onto them for the
 * pan, and calls the other functions, which work in world coordinates. Each falls back to a
 * neutral value when a vector is too short to normalise.
 */
#include "audio/sound_3d.h"

#include <algorithm>
#include <cmath>

namespace {

GxSoundVector Sub(const GxSoundVector& a, const GxSoundVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const GxSoundVector& a, const GxSoundVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const GxSoundVector& a) { return std::sqrt(Dot(a, a)); }
GxSoundVector Cross(const GxSoundVector& a, const GxSoundVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Vectors shorter than 1e-6 come back as zero, which callers test with Length(...) == 0 to mean
// "no direction".
GxSoundVector Normalized(const GxSoundVector& a) {
  const float n = Length(a);
  return n > 1e-6f ? GxSoundVector{a.x / n, a.y / n, a.z / n} : GxSoundVector{};
}

// The listener's right, up and front axes (left-handed: right = up x front).
void Axes(const GxSound3DListener& l, GxSoundVector& right, GxSoundVector& up, GxSoundVector& front) {
  front = Normalized(l.front);
  if (Length(front) == 0) front = {0, 0, 1};
  // If top is parallel to front the cross product vanishes and right falls back to +x. With the
  // defaults, top (0,1,0) and front (0,0,1) give right (1,0,0) and up (0,1,0).
  right = Normalized(Cross(l.top, front));
  if (Length(right) == 0) right = {1, 0, 0};
  up = Cross(front, right);
}

}  // namespace

float GxSound3DDistanceGain(float distance, float minDistance, float maxDistance) {
  if (minDistance <= 0) return 1.0f;
  // Example with min 100, max 500: distance 250 gives 100/250 = 0.4, 50 is raised to 100 for gain
  // 1, and 1000 is capped at 500 for 0.2. A max below min collapses the range, so the gain stays
  // 1.
  const float d = std::clamp(distance, minDistance, std::max(minDistance, maxDistance));
  return minDistance / d;
}

float GxSound3DEmitterConeGain(const GxSound3DEmitter& e, const GxSound3DListener& l) {
  const GxSoundVector dir = Normalized(e.direction);
  const GxSoundVector toListener = Normalized(Sub(l.position, e.position));
  if (Length(dir) == 0 || Length(toListener) == 0) return 1.0f;
  // Twice the angle off the emitter's axis, in degrees, so it compares with the full cone angles;
  // the default cones of 360 are never exceeded, so they give gain 1.
  const float angle = 2.0f * std::acos(std::clamp(Dot(dir, toListener), -1.0f, 1.0f)) * 180.0f / 3.14159265f;
  if (angle <= e.coneInside) return 1.0f;
  if (angle >= e.coneOutside || e.coneOutside <= e.coneInside) return e.coneOutsideGain;
  // Example: a listener 45 degrees off the axis gives angle 90; with cones 60 and 120 and outside
  // gain 0.5, t = 0.5 and the gain is 0.75.
  const float t = (angle - e.coneInside) / (e.coneOutside - e.coneInside);
  return 1.0f + (e.coneOutsideGain - 1.0f) * t;
}

float GxSound3DListenerConeGain(const GxSound3DListener& l, const GxSoundVector& emitter,
                                const GxSound3DListenerCone& cone) {
  GxSoundVector right, up, front;
  Axes(l, right, up, front);
  const GxSoundVector to = Normalized(Sub(emitter, l.position));
  if (Length(to) == 0) return cone.innerVolume;
  const float angle = std::acos(std::clamp(Dot(front, to), -1.0f, 1.0f));  // 0..pi from the front
  // Halves of the full angles; the defaults give 75 and 165 degrees, so an emitter 120 degrees off
  // the front gets 0.875.
  const float inner = cone.innerAngle / 2, outer = cone.outerAngle / 2;
  if (angle <= inner) return cone.innerVolume;
  if (angle >= outer || outer <= inner) return cone.outerVolume;
  return cone.innerVolume + (cone.outerVolume - cone.innerVolume) * (angle - inner) / (outer - inner);
}

void GxSound3DStereoPan(const GxSoundVector& dir, float& left, float& right) {
  GxSoundVector d = Normalized(dir);
  if (Length(d) == 0) d = {0, 0, 1};  // at the listener: as if straight ahead
  const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
  const float elevation = std::atan2(d.y, horizontal);
  float azimuth = std::atan2(d.x, d.z);  // 0 ahead, positive to the right
  // the two speakers stand at +-30 degrees: front azimuths are widened so
  // that +-60 degrees already reach the sides
  constexpr float kHalfPi = 1.57079633f;
  // Only front azimuths are widened: 30 degrees becomes 45, and 60 or more reaches 90 (full side).
  if (std::fabs(azimuth) <= kHalfPi) azimuth = std::copysign(std::min(std::fabs(azimuth) * 1.5f, kHalfPi), azimuth);
  const float side = std::sin(azimuth) * std::cos(elevation);
  const float front = std::cos(azimuth) * std::cos(elevation);
  constexpr float kFront = 0.0956611f;  // 0.0552305643 x sqrt(3)
  // A source hard right (side 1, front 0) gives left 0 and right 1; one straight behind (front -1)
  // gives 0.4043 on each side.
  left = std::clamp(0.5f - 0.5f * side + kFront * front, 0.0f, 1.0f);
  right = std::clamp(0.5f + 0.5f * side + kFront * front, 0.0f, 1.0f);
}

double GxSound3DDoppler(const GxSound3DEmitter& e, const GxSound3DListener& l) {
  // along the line from the emitter to the listener: an emitter moving
  // towards the listener, or a listener moving away, counts positive
  const GxSoundVector toListener = Sub(l.position, e.position);
  const float d = Length(toListener);
  if (d < 1e-6f) return 1.0;
  const GxSoundVector u = {toListener.x / d, toListener.y / d, toListener.z / d};
  const double c = kGxSpeedOfSound;
  // Both speeds are capped at 0.99c, so numerator and denominator stay positive. Example: a still
  // listener and an emitter approaching at 34.35 give 343.5 / 309.15, about 1.11.
  const double vl = std::min<double>(Dot(l.velocity, u), c * 0.99);
  const double ve = std::min<double>(Dot(e.velocity, u), c * 0.99);
  return (c - vl) / (c - ve);
}

GxSound3DMix GxSound3DCompute(const GxSound3DEmitter& e, const GxSound3DListener& l,
                              const GxSound3DListenerCone& cone) {
  GxSound3DMix m;
  GxSoundVector right, up, front;
  Axes(l, right, up, front);
  const GxSoundVector rel = Sub(e.position, l.position);
  GxSound3DStereoPan({Dot(rel, right), Dot(rel, up), Dot(rel, front)}, m.left, m.right);
  m.distanceGain = GxSound3DDistanceGain(Length(rel), e.minDistance, e.maxDistance);
  m.emitterConeGain = GxSound3DEmitterConeGain(e, l);
  m.listenerConeGain = GxSound3DListenerConeGain(l, e.position, cone);
  m.pitch = GxSound3DDoppler(e, l);
  return m;
}
