// The millisecond clock of the engine. Everything that measures or waits on
// time goes through the current GxClock, so tests can replace it with a
// manual clock and never wait on real time.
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
};

// CLOCK_MONOTONIC and nanosleep.
class GxSystemClock : public GxClock {
 public:
  uint32_t Milliseconds() override;
  void Sleep(uint32_t ms) override;
};

// A clock that only moves when told to: Sleep advances it by the time slept,
// and every reading advances it by autoAdvance (so busy-wait loops end).
class GxManualClock : public GxClock {
 public:
  explicit GxManualClock(uint32_t start = 1000, uint32_t autoAdvance = 0)
      : m_Now(start), m_AutoAdvance(autoAdvance) {}
  uint32_t Milliseconds() override { return m_Now.fetch_add(m_AutoAdvance); }
  void Sleep(uint32_t ms) override {
    m_Now += ms;
    m_Slept += ms;
    ++m_SleepCalls;
  }
  void Advance(uint32_t ms) { m_Now += ms; }
  void Set(uint32_t ms) { m_Now = ms; }
  void SetAutoAdvance(uint32_t ms) { m_AutoAdvance = ms; }
  uint32_t Peek() const { return m_Now; }
  uint64_t SleptTotal() const { return m_Slept; }
  uint64_t SleepCalls() const { return m_SleepCalls; }

 private:
  std::atomic<uint32_t> m_Now;
  std::atomic<uint32_t> m_AutoAdvance;
  std::atomic<uint64_t> m_Slept{0};
  std::atomic<uint64_t> m_SleepCalls{0};
};

// The process-wide clock (a GxSystemClock unless replaced). Not owned.
GxClock& GxGetClock();
void GxSetClock(GxClock* clock);  // null restores the system clock

// Shorthands for the current clock.
inline uint32_t GxTimeMs() { return GxGetClock().Milliseconds(); }
inline void GxSleepMs(uint32_t ms) { GxGetClock().Sleep(ms); }
