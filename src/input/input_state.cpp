/*
 * Turns each frame's raw down bits into edge and repeat bits. BeginFrame clears the current bits
 * and sticks, SetDown marks codes while the devices are read, and FinishFrame compares them with
 * the previous frame, advances the per-code counters and saves the frame as the previous one. The
 * direction helpers map a stick vector or a hat angle to the four direction bits.
 */
#include "input/input_state.h"

#include <cmath>

void GxInputDeviceState::BeginFrame() {
  current.reset();
  analog = GxInputAnalog{};
}

void GxInputDeviceState::FinishFrame() {
  triggered.reset();
  released.reset();
  repeat.reset();
  for (int i = 0; i < kBits; ++i) {
    const size_t b = static_cast<size_t>(i);
    if (current.test(b)) {
      if (!previous.test(b)) triggered.set(b);
      // held is the count before this frame's increment, so a code pulses when held is 30, 32, 34
      // and so on, which is its 31st, 33rd and 35th frame down.
      if (held[i] >= kRepeatDelay && (held[i] - kRepeatDelay) % 2 == 0) repeat.set(b);
      ++held[i];
      releasedFor[i] = 0;
    } else {
      if (previous.test(b)) released.set(b);
      ++releasedFor[i];
      held[i] = 0;
    }
  }
  repeat |= triggered;
  previous = current;
  previousAnalog = analog;
}

void GxInputDeviceState::Reset() {
  int32_t type = padType;
  *this = GxInputDeviceState{};
  padType = type;
}

int GxDirectionsOfAngle(int a) {
  a %= 360;
  if (a < 0) a += 360;
  // Each sector is 45 degrees wide around a compass point: 30 gives up and right, 100 gives right.
  if (a >= 337 || a <= 22) return kDirUp;
  if (a <= 67) return kDirUp | kDirRight;
  if (a <= 112) return kDirRight;
  if (a <= 157) return kDirDown | kDirRight;
  if (a <= 202) return kDirDown;
  if (a <= 247) return kDirDown | kDirLeft;
  if (a <= 292) return kDirLeft;
  return kDirUp | kDirLeft;
}

int GxStickDirections(float x, float y) {
  const double len = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
  if (!(len > 600.0)) return 0;
  const double deg = 180.0 - std::atan2(static_cast<double>(x), static_cast<double>(y)) * 57.2957763671875;
  return GxDirectionsOfAngle(static_cast<int>(deg));
}

int GxHatDirections(uint32_t hundredths, float& x, float& y) {
  x = y = 0;
  if (hundredths >= 36000) return 0;  // 65535: centred
  const int dirs = GxDirectionsOfAngle(static_cast<int>(hundredths / 100));
  if (dirs & kDirUp) y = -600;
  if (dirs & kDirDown) y = 600;
  if (dirs & kDirLeft) x = -600;
  if (dirs & kDirRight) x = 600;
  return dirs;
}
