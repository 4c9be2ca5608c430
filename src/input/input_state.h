// Per-frame state of one input device (keyboard, mouse, pad 1, pad 2) or of
// the key actions: for every code bit 0-255 the held and released frame
// counters and the current, triggered (went down this frame), released
// (went up this frame) and repeat (auto-repeat pulse, including the first
// press) bits; four analog sticks with their moved-this-frame flags; the
// previous frame's bits and sticks.
#pragma once

#include <bitset>
#include <cstdint>

struct GxInputStick {
  float x = 0, y = 0, z = 0, w = 0;  // x, y and two spare values
};

struct GxInputAnalog {
  GxInputStick sticks[4];
  uint8_t moved[4] = {0, 0, 0, 0};
};

struct GxInputDeviceState {
  static constexpr int kBits = 256;
  // auto-repeat: a held code pulses after this many frames, then every
  // second frame
  static constexpr uint64_t kRepeatDelay = 30;

  uint64_t held[kBits] = {};      // frames the code has been down
  uint64_t releasedFor[kBits] = {};  // frames the code has been up
  std::bitset<kBits> current, triggered, released, repeat;
  GxInputAnalog analog;
  std::bitset<kBits> previous;
  GxInputAnalog previousAnalog;
  int32_t padType = 0;  // pad sets: 0 or 1 (how the second stick is read)

  bool IsDown(int bit) const { return InRange(bit) && current.test(static_cast<size_t>(bit)); }
  bool IsTriggered(int bit) const { return InRange(bit) && triggered.test(static_cast<size_t>(bit)); }
  bool IsReleased(int bit) const { return InRange(bit) && released.test(static_cast<size_t>(bit)); }
  bool IsRepeat(int bit) const { return InRange(bit) && repeat.test(static_cast<size_t>(bit)); }
  uint64_t HeldFrames(int bit) const { return InRange(bit) ? held[bit] : 0; }
  const GxInputStick& Stick(int i) const { return analog.sticks[i & 3]; }
  bool StickMoved(int i) const { return analog.moved[i & 3] != 0; }
  // Any bit of the current, triggered, released or repeat bits.
  bool AnyActive() const { return current.any() || triggered.any() || released.any() || repeat.any(); }

  // Start of a frame's read: no code down, sticks zero, nothing moved.
  void BeginFrame();
  // Set the code bit of this frame's read.
  void SetDown(int bit) { if (InRange(bit)) current.set(static_cast<size_t>(bit)); }
  // The counter and edge pass that closes a frame's read: triggered,
  // released and repeat bits from the current and previous bits, counters
  // advanced, then the current state becomes the previous one.
  void FinishFrame();
  // Everything back to zero (pad type kept).
  void Reset();

 private:
  static bool InRange(int bit) { return bit >= 0 && bit < kBits; }
};

// The action set has the same layout; its bits are action numbers.
struct GxKeyActionState : GxInputDeviceState {};

// What OnDeviceAction receives for one stick ("action slot") of a device
// set whose moved flag is set.
struct GxDeviceActionRecord {
  GxInputStick stick;
  uint8_t moved = 0;
};

// Direction bits of a stick vector: bit 0 up, 1 down, 2 left, 3 right.
enum : int { kDirUp = 1, kDirDown = 2, kDirLeft = 4, kDirRight = 8 };
// The eight sectors of a compass angle in whole degrees (0 = up, clockwise).
int GxDirectionsOfAngle(int degrees);
// Sticks: nothing unless the vector is longer than 600; the angle is
// 180 - atan2(x, y) in degrees with the fraction dropped.
int GxStickDirections(float x, float y);
// Hat switch in hundredths of a degree (65535 or any value >= 36000:
// centred): the direction bits and the vector of +-600 per axis.
int GxHatDirections(uint32_t hundredths, float& x, float& y);
