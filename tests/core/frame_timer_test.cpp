#include <gtest/gtest.h>

#include "core/frame_timer.h"
#include "platform/clock.h"

namespace {

constexpr int64_t kPeriod = 1000000 / 60;  // 16666 us

// Every clock reading moves 1 ms on, so the timer's busy wait ends.
struct TimerFixture : ::testing::Test {
  GxManualClock clock{5000, 1};
  GxFrameTimer timer{&clock};
};

}  // namespace

TEST_F(TimerFixture, FirstTickDoesNotWaitAndRunsOneStep) {
  uint64_t sleptBefore = clock.SleptTotal();
  EXPECT_EQ(timer.Tick(), 0);
  EXPECT_EQ(timer.GetSteps(), 1);
  EXPECT_EQ(clock.SleptTotal(), sleptBefore);  // only the zero-length yield
}

TEST_F(TimerFixture, OnTimeFrameSleepsSeventyPercentThenSpins) {
  timer.Tick();
  uint64_t calls = clock.SleepCalls();
  uint64_t slept = clock.SleptTotal();
  int64_t delta = timer.Tick();
  // the clock read 1 ms on: (15666 / 1000) * 70 / 100 - 5 = 5 ms asleep,
  // the rest spun on 1 ms readings
  EXPECT_EQ(clock.SleepCalls(), calls + 1);
  EXPECT_EQ(clock.SleptTotal(), slept + 5);
  EXPECT_GE(delta, kPeriod);
  EXPECT_LT(delta, kPeriod + 2000);
  EXPECT_EQ(timer.GetSteps(), 1);
  EXPECT_EQ(timer.GetCarry(), delta - kPeriod);
}

TEST_F(TimerFixture, OneSecondLateFrameRunsFifteenStepsAndCapsTheRemainder) {
  timer.Tick();
  clock.Advance(1000);
  int64_t delta = timer.Tick();
  EXPECT_GE(delta, 1000000);
  EXPECT_EQ(timer.GetSteps(), 15);
  EXPECT_EQ(timer.GetStepRemainder(), 15 * kPeriod);
  EXPECT_EQ(timer.GetCarry(), GxFrameTimer::kCarryLimit);
}

TEST_F(TimerFixture, RemainderDecaysByTenPercentAndHasNoLowerBound) {
  timer.Tick();
  clock.Advance(1000);
  timer.Tick();  // remainder capped at 15 periods
  int64_t before = timer.GetStepRemainder();
  int64_t delta = timer.Tick();
  int steps = timer.GetSteps();
  EXPECT_EQ(steps, 15);  // (delta + 15 periods) / period, clamped
  EXPECT_EQ(timer.GetStepRemainder(), std::min<int64_t>(before * 90 / 100 + delta - steps * kPeriod, 15 * kPeriod));
}

TEST_F(TimerFixture, ResetAfterAWindowMoveDoesNotCatchUp) {
  timer.Tick();
  timer.Tick();
  clock.Advance(3000);  // the drag took three seconds
  timer.Reset();
  timer.Tick();
  EXPECT_EQ(timer.GetSteps(), 1);
  EXPECT_EQ(timer.GetStepRemainder(), 0);
  EXPECT_EQ(timer.GetCarry(), 0);
  EXPECT_LT(timer.GetDelta(), kPeriod + 2000);
}

TEST_F(TimerFixture, CatchUpOffAlwaysRunsOneStep) {
  timer.SetCatchUp(false);
  timer.Tick();
  clock.Advance(500);
  timer.Tick();
  EXPECT_EQ(timer.GetSteps(), 1);
  EXPECT_EQ(timer.GetStepRemainder(), 0);
}

TEST_F(TimerFixture, CarryIsClampedBothWays) {
  timer.Tick();
  clock.Advance(30);  // 30 ms late
  timer.Tick();
  EXPECT_EQ(timer.GetCarry(), 4000);
}

TEST_F(TimerFixture, MeasuredFpsUpdatesOncePerTwoSecondWindow) {
  timer.Tick();
  int windows = 0;
  for (int i = 0; i < 250; ++i) {
    timer.Tick();
    if (timer.WindowJustFinished()) ++windows;
  }
  // 250 frames of about 17 ms is about 4.2 s: two windows
  EXPECT_EQ(windows, 2);
  EXPECT_NEAR(timer.GetMeasuredFps(), 1000.0 / 17.0, 3.0);
}

TEST_F(TimerFixture, FixedStepNeverSleepsAndEveryFrameIsOnePeriod) {
  timer.SetFixedStep(true);
  uint64_t calls = clock.SleepCalls();
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(timer.Tick(), kPeriod);
    EXPECT_EQ(timer.GetSteps(), 1);
  }
  EXPECT_EQ(clock.SleepCalls(), calls);
}

TEST_F(TimerFixture, TargetFpsChangesThePeriod) {
  timer.SetTargetFps(30);
  timer.Tick();
  int64_t delta = timer.Tick();
  EXPECT_GE(delta, 1000000 / 30);
  EXPECT_LT(delta, 1000000 / 30 + 2000);
}
