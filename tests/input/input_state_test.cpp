/*
 * Checks the frame-by-frame bookkeeping of one device state set and the pure helpers that turn
 * stick vectors, angles and hat values into direction bits. A frame is opened with BeginFrame, fed
 * with SetDown calls and closed with FinishFrame. Trigger, repeat and release flags and the held
 * and released counters are read only after that.
 */
#include <gtest/gtest.h>

#include <vector>

#include "input/input_state.h"

namespace {

// Runs one frame of a state set with the given bit held or not.
void Frame(GxInputDeviceState& s, bool down, int bit = 5) {
  // Every test here uses this order of calls; a frame with no SetDown for the bit counts as an up
  // frame and grows releasedFor.
  s.BeginFrame();
  if (down) s.SetDown(bit);
  s.FinishFrame();
}

TEST(InputState, HeldKeyTriggersOnceAndRepeatsAfterThirtyFramesEveryOtherFrame) {
  GxInputDeviceState s;
  Frame(s, false);
  std::vector<int> triggered, repeats;
  // Frame 1 is the first held frame, so HeldFrames equals f after each call and releasedFor stays
  // 0 the whole time.
  for (int f = 1; f <= 40; ++f) {
    Frame(s, true);
    if (s.IsTriggered(5)) triggered.push_back(f);
    if (s.IsRepeat(5)) repeats.push_back(f);
    EXPECT_TRUE(s.IsDown(5));
    EXPECT_FALSE(s.IsReleased(5));
    EXPECT_EQ(s.HeldFrames(5), static_cast<uint64_t>(f));
    EXPECT_EQ(s.releasedFor[5], 0u);
  }
  // Triggered fires only on the up-to-down frame, never again while the bit stays held.
  EXPECT_EQ(triggered, std::vector<int>{1});
  // the first press, then held counter 30, 32, 34, ... before the frame
  EXPECT_EQ(repeats, (std::vector<int>{1, 31, 33, 35, 37, 39}));

  // One up frame resets HeldFrames to 0 and starts releasedFor at 1; IsReleased is true only on
  // that first up frame, as the next frame shows.
  Frame(s, false);
  EXPECT_TRUE(s.IsReleased(5));
  EXPECT_FALSE(s.IsDown(5));
  EXPECT_EQ(s.HeldFrames(5), 0u);
  EXPECT_EQ(s.releasedFor[5], 1u);
  Frame(s, false);
  EXPECT_FALSE(s.IsReleased(5));
  EXPECT_EQ(s.releasedFor[5], 2u);
  EXPECT_FALSE(s.AnyActive());
  // only the touched bit moved
  EXPECT_EQ(s.HeldFrames(6), 0u);
  // 43 is the first up frame, the 40 held frames and the 2 up frames after them.
  EXPECT_EQ(s.releasedFor[6], 43u);  // every frame so far
}

TEST(InputState, OutOfRangeBitsAreIgnored) {
  GxInputDeviceState s;
  s.BeginFrame();
  // -1 and 256 lie just outside the set's bits: neither is stored, and IsDown(256) reads false
  // instead of failing.
  s.SetDown(-1);
  s.SetDown(256);
  s.FinishFrame();
  EXPECT_FALSE(s.AnyActive());
  EXPECT_FALSE(s.IsDown(256));
}

TEST(InputState, StickDirections) {
  struct Case { float x, y; int dirs; };
  // The vector must be longer than 600 to give any bit, and negative y is up; for example (500,
  // -500) is about 707 long at 45 degrees, so it gives up and right.
  const Case cases[] = {
      {600, 0, 0},                          // the length must exceed 600
      {0, -600, 0},
      {0, -700, kDirUp},
      {601, 0, kDirRight},
      {500, -500, kDirUp | kDirRight},      // about 707 long, 45 degrees
      {0, 1000, kDirDown},
      {-1000, 0, kDirLeft},
      {-500, 500, kDirDown | kDirLeft},
      {500, 500, kDirDown | kDirRight},
      {-500, -500, kDirUp | kDirLeft},
      {-250, -900, kDirUp},                 // about 15.5 degrees left of up
      {300, -900, kDirUp},                  // about 18.4 degrees right of up
      {450, -800, kDirUp | kDirRight},      // about 29 degrees
  };
  for (const Case& c : cases) EXPECT_EQ(GxStickDirections(c.x, c.y), c.dirs) << c.x << "," << c.y;
}

TEST(InputState, AngleSectorsAtTheirBorders) {
  struct Case { int deg, dirs; };
  // The circle is cut into eight 45-degree sectors centred on the eight directions, with borders
  // between 22 and 23, 67 and 68, and so on; both 0 and 360 give up.
  const Case cases[] = {
      {0, kDirUp}, {22, kDirUp}, {23, kDirUp | kDirRight}, {67, kDirUp | kDirRight}, {68, kDirRight},
      {112, kDirRight}, {113, kDirDown | kDirRight}, {157, kDirDown | kDirRight}, {158, kDirDown},
      {202, kDirDown}, {203, kDirDown | kDirLeft}, {247, kDirDown | kDirLeft}, {248, kDirLeft},
      {292, kDirLeft}, {293, kDirUp | kDirLeft}, {336, kDirUp | kDirLeft}, {337, kDirUp}, {360, kDirUp},
  };
  for (const Case& c : cases) EXPECT_EQ(GxDirectionsOfAngle(c.deg), c.dirs) << c.deg;
}

TEST(InputState, HatSwitches) {
  struct Case { uint32_t value; int dirs; float x, y; };
  // 65535 is centred, with no bits and a zero vector; other values are hundredths of a degree
  // clockwise from up, and each puts 600 on every axis it moves along, with negative y meaning up.
  const Case cases[] = {
      {65535, 0, 0, 0},
      {0, kDirUp, 0, -600},
      {4500, kDirUp | kDirRight, 600, -600},
      {9000, kDirRight, 600, 0},
      {18000, kDirDown, 0, 600},
      {22500, kDirDown | kDirLeft, -600, 600},
      {27000, kDirLeft, -600, 0},
      {31500, kDirUp | kDirLeft, -600, -600},
  };
  for (const Case& c : cases) {
    // x and y start at 1, so the centred case also proves that the function writes zeros instead
    // of leaving the outputs untouched.
    float x = 1, y = 1;
    EXPECT_EQ(GxHatDirections(c.value, x, y), c.dirs) << c.value;
    EXPECT_EQ(x, c.x) << c.value;
    EXPECT_EQ(y, c.y) << c.value;
  }
}

}  // namespace
