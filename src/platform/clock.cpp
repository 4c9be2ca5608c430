/*
 * Implements the system clock on CLOCK_MONOTONIC and holds the process-wide clock pointer, which
 * falls back to a static system-clock instance.
 */
#include "platform/clock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

uint32_t GxSystemClock::Milliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Cut to 32 bits, the millisecond value wraps about every 49.7 days.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void GxSystemClock::Sleep(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  // 1500 ms becomes {1 s, 500000000 ns}. After a signal, the remaining time is slept again.
  timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  timespec rem{};
  while (nanosleep(&req, &rem) == -1 && errno == EINTR) req = rem;
}

uint64_t GxSystemClock::Microseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

void GxSystemClock::SleepUntil(uint64_t deadlineUs) {
  // 2500000 us becomes {2 s, 500000000 ns}. clock_nanosleep returns the error number itself rather
  // than setting errno.
  timespec ts{static_cast<time_t>(deadlineUs / 1000000u), static_cast<long>(deadlineUs % 1000000u) * 1000L};
  // an absolute deadline: a signal that interrupts the sleep just sleeps
  // again to the same instant
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

namespace {
GxSystemClock g_SystemClock;
std::atomic<GxClock*> g_Clock{&g_SystemClock};
}  // namespace

GxClock& GxGetClock() { return *g_Clock.load(); }
// Null selects the static system clock, so GxGetClock never dereferences null.
void GxSetClock(GxClock* clock) { g_Clock = clock ? clock : &g_SystemClock; }
