#include <gtest/gtest.h>

#include <algorithm>

#include "core/frame_timer.h"
#include "platform/clock.h"

namespace {

constexpr int64_t kPeriod = 1000000 / 60;  // 16666 us

// A manual clock that counts its readings: the timer must wait by sleeping
// to a deadline, not by reading the clock in a loop.
class CountingClock : public GxManualClock {
 public:
  using GxManualClock::GxManualClock;
  uint64_t Microseconds() override {
    ++reads;
    return GxManualClock::Microseconds();
  }
  uint64_t reads = 0;
};

struct TimerFixture : ::testing::Test {
  CountingClock clock{5000};
  GxFrameTimer timer{&clock};
  // The game's work between two ticks.
  void Work(int64_t us) { clock.AdvanceUs(static_cast<uint64_t>(us)); }
};

}  // namespace

TEST_F(TimerFixture, FirstTickDoesNotWaitAndRunsOneStep) {
  EXPECT_EQ(timer.Tick(), 0);
  EXPECT_EQ(timer.GetSteps(), 1);
  EXPECT_EQ(clock.SleptTotalUs(), 0u);
  EXPECT_EQ(clock.SleepUntilCalls(), 0u);
}

// Every frame sleeps once, to the absolute deadline: however long the work
// took, the frames are exactly one period apart and nothing drifts.
TEST_F(TimerFixture, PacesByOneSleepToTheDeadlineWithoutSpinning) {
  timer.Tick();
  const uint64_t start = clock.PeekUs();
  const int64_t work[] = {0, 1000, 5000, 12000, 16000, 3};
  for (int frame = 1; frame <= 120; ++frame) {
    Work(work[frame % 6]);
    const uint64_t reads = clock.reads, sleeps = clock.SleepUntilCalls();
    EXPECT_EQ(timer.Tick(), kPeriod) << frame;
    EXPECT_EQ(clock.SleepUntilCalls(), sleeps + 1);
    EXPECT_LE(clock.reads - reads, 2u) << "the timer read the clock in a loop";
    EXPECT_EQ(timer.GetSteps(), 1);
    EXPECT_EQ(timer.GetCarry(), 0);
  }
  EXPECT_EQ(clock.PeekUs(), start + 120 * kPeriod);
}

// A late frame shortens the next period by its lateness (at most 4 ms
// either way), so the average stays on the target rate.
TEST_F(TimerFixture, LatenessIsCarriedIntoTheNextPeriod) {
  timer.Tick();
  Work(kPeriod + 2000);  // 2 ms late
  EXPECT_EQ(timer.Tick(), kPeriod + 2000);
  EXPECT_EQ(timer.GetCarry(), 2000);
  EXPECT_EQ(timer.Tick(), kPeriod - 2000);  // waits only for the shortened period
  EXPECT_EQ(timer.GetCarry(), 0);
  Work(30000);  // 30 ms late: clamped
  timer.Tick();
  EXPECT_EQ(timer.GetCarry(), GxFrameTimer::kCarryLimit);
}

TEST_F(TimerFixture, OneSecondLateFrameRunsFifteenStepsAndCapsTheRemainder) {
  timer.Tick();
  clock.Advance(1000);
  EXPECT_EQ(timer.Tick(), 1000000);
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
  EXPECT_EQ(delta, kPeriod - GxFrameTimer::kCarryLimit);
  int steps = timer.GetSteps();
  EXPECT_EQ(steps, std::clamp<int64_t>((delta + before) / kPeriod, 1, 15));
  EXPECT_EQ(timer.GetStepRemainder(), std::min<int64_t>(before * 90 / 100 + delta - steps * kPeriod, 15 * kPeriod));
  // on-time frames pay the remainder back one step at a time, below zero
  for (int i = 0; i < 40; ++i) timer.Tick();
  EXPECT_EQ(timer.GetSteps(), 1);
  EXPECT_LT(timer.GetStepRemainder(), 0);
}

TEST_F(TimerFixture, ResetAfterAWindowMoveDoesNotCatchUp) {
  timer.Tick();
  Work(kPeriod + 3000);
  timer.Tick();
  clock.Advance(3000);  // the drag took three seconds
  timer.Reset();
  EXPECT_EQ(timer.Tick(), kPeriod);  // one fresh period from now, not three seconds
  EXPECT_EQ(timer.GetSteps(), 1);
  EXPECT_EQ(timer.GetStepRemainder(), 0);
  EXPECT_EQ(timer.GetCarry(), 0);
}

TEST_F(TimerFixture, CatchUpOffAlwaysRunsOneStep) {
  timer.SetCatchUp(false);
  timer.Tick();
  clock.Advance(500);
  timer.Tick();
  EXPECT_EQ(timer.GetSteps(), 1);
  EXPECT_EQ(timer.GetStepRemainder(), 0);
}

TEST_F(TimerFixture, MeasuredFpsUpdatesOncePerTwoSecondWindow) {
  timer.Tick();
  int windows = 0;
  for (int i = 0; i < 250; ++i) {
    timer.Tick();
    if (timer.WindowJustFinished()) ++windows;
  }
  // 250 frames of 16.666 ms are about 4.2 s: two windows
  EXPECT_EQ(windows, 2);
  EXPECT_NEAR(timer.GetMeasuredFps(), 60.0, 0.1);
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

// The debug keys switch between 60, 30 and 10 frames per second.
TEST_F(TimerFixture, TargetFpsSwitchesChangeThePeriod) {
  timer.Tick();
  for (int fps : {30, 10, 60}) {
    timer.SetTargetFps(fps);
    EXPECT_EQ(timer.Tick(), 1000000 / fps) << fps;
    EXPECT_EQ(timer.Tick(), 1000000 / fps) << fps;
  }
}

// The 32-bit millisecond counter wraps after 49.7 days; the timer runs on
// the 64-bit microsecond clock and paces straight across the wrap.
TEST(FrameTimerWrap, PacesAcrossTheMillisecondWrap) {
  CountingClock clock{0xFFFFFFFFu - 100};  // 100 ms before the wrap
  GxFrameTimer timer{&clock};
  timer.Tick();
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(timer.Tick(), kPeriod) << i;
    ASSERT_EQ(timer.GetSteps(), 1);
  }
  EXPECT_LT(clock.Milliseconds(), 1000u);  // the millisecond reading has wrapped
  clock.Advance(1000);  // a late frame after the wrap still catches up
  timer.Tick();
  EXPECT_EQ(timer.GetSteps(), 15);
}

TEST(FrameTimerLog, EveryTickIsReported) {
  GxManualClock clock{5000};
  GxFrameTimer timer{&clock};
  std::vector<int64_t> deltas;
  timer.SetTickLog([&](int64_t now, int64_t delta, int steps) {
    EXPECT_EQ(now, static_cast<int64_t>(clock.PeekUs()));
    EXPECT_EQ(steps, 1);
    deltas.push_back(delta);
  });
  for (int i = 0; i < 3; ++i) timer.Tick();
  EXPECT_EQ(deltas, (std::vector<int64_t>{0, kPeriod, kPeriod}));
}
