// The engine's clock. Everything that measures or waits on time goes through
// the current GxClock, so tests can replace it with a manual clock and never
// wait on real time. See docs/architecture.md (Platform layer).
#pragma once

#include <atomic>
#include <cstdint>

class GxClock {
 public:
  virtual ~GxClock() = default;
  // Milliseconds of a monotonic clock (wraps like a 32-bit tick counter).
  virtual uint32_t Milliseconds() = 0;
  // Sleep for ms milliseconds (0 yields the processor once).
  virtual void Sleep(uint32_t ms) = 0;
  // Microseconds of the same monotonic clock, 64-bit: never wraps.
  virtual uint64_t Microseconds() = 0;
  // Sleeps until Microseconds() has reached the deadline (returns at once
  // when it already has). An absolute deadline does not drift by the time
  // spent between reading the clock and going to sleep.
  virtual void SleepUntil(uint64_t deadlineUs) = 0;
};

// CLOCK_MONOTONIC; nanosleep, and clock_nanosleep with TIMER_ABSTIME for
// deadlines.
class GxSystemClock : public GxClock {
 public:
  uint32_t Milliseconds() override;
  void Sleep(uint32_t ms) override;
  uint64_t Microseconds() override;
  void SleepUntil(uint64_t deadlineUs) override;
};

// A clock that only moves when told to: sleeping advances it by the time
// slept (SleepUntil jumps to the deadline), and every reading advances it by
// autoAdvance milliseconds (so busy-wait loops end). It counts microseconds
// in 64 bits; its millisecond reading wraps at 2^32 like the system's, so a
// clock started just below the wrap crosses it.
class GxManualClock : public GxClock {
 public:
  explicit GxManualClock(uint32_t start = 1000, uint32_t autoAdvance = 0)
      : m_NowUs(uint64_t(start) * 1000), m_AutoAdvance(autoAdvance) {}
  uint32_t Milliseconds() override { return uint32_t(m_NowUs.fetch_add(uint64_t(m_AutoAdvance) * 1000) / 1000); }
  void Sleep(uint32_t ms) override {
    m_NowUs += uint64_t(ms) * 1000;
    m_SleptUs += uint64_t(ms) * 1000;
    ++m_SleepCalls;
  }
  uint64_t Microseconds() override { return m_NowUs.fetch_add(uint64_t(m_AutoAdvance) * 1000); }
  void SleepUntil(uint64_t deadlineUs) override {
    ++m_SleepCalls;
    ++m_SleepUntilCalls;
    uint64_t now = m_NowUs;
    while (now < deadlineUs && !m_NowUs.compare_exchange_weak(now, deadlineUs)) {
    }
    if (now < deadlineUs) m_SleptUs += deadlineUs - now;
  }
  void Advance(uint32_t ms) { m_NowUs += uint64_t(ms) * 1000; }
  void AdvanceUs(uint64_t us) { m_NowUs += us; }
  void Set(uint32_t ms) { m_NowUs = uint64_t(ms) * 1000; }
  void SetUs(uint64_t us) { m_NowUs = us; }
  void SetAutoAdvance(uint32_t ms) { m_AutoAdvance = ms; }
  uint32_t Peek() const { return uint32_t(m_NowUs.load() / 1000); }
  uint64_t PeekUs() const { return m_NowUs; }
  uint64_t SleptTotal() const { return m_SleptUs / 1000; }  // milliseconds
  uint64_t SleptTotalUs() const { return m_SleptUs; }
  uint64_t SleepCalls() const { return m_SleepCalls; }
  uint64_t SleepUntilCalls() const { return m_SleepUntilCalls; }

 private:
  std::atomic<uint64_t> m_NowUs;
  std::atomic<uint32_t> m_AutoAdvance;
  std::atomic<uint64_t> m_SleptUs{0};
  std::atomic<uint64_t> m_SleepCalls{0};
  std::atomic<uint64_t> m_SleepUntilCalls{0};
};

// The process-wide clock (a GxSystemClock unless replaced). Not owned.
GxClock& GxGetClock();
void GxSetClock(GxClock* clock);  // null restores the system clock

// Shorthands for the current clock.
inline uint32_t GxTimeMs() { return GxGetClock().Milliseconds(); }
inline void GxSleepMs(uint32_t ms) { GxGetClock().Sleep(ms); }
inline uint64_t GxTimeUs() { return GxGetClock().Microseconds(); }
