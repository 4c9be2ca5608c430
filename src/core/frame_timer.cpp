#include "core/frame_timer.h"

#include <algorithm>

#include "platform/clock.h"

int64_t GxFrameTimer::NowUs() {
  GxClock& clock = m_pClock ? *m_pClock : GxGetClock();
  // the 64-bit microsecond clock: it never wraps (a 32-bit millisecond
  // counter wraps after 49.7 days and froze the old wait)
  return static_cast<int64_t>(clock.Microseconds());
}

void GxFrameTimer::Reset() {
  m_Delta = 0;
  m_LastTick = 0;
  m_Carry = 0;
  m_Steps = 1;
  m_StepRemainder = 0;
  m_Reset = true;
}

int64_t GxFrameTimer::Tick() {
  GxClock& clock = m_pClock ? *m_pClock : GxGetClock();
  const int64_t period = 1000000 / m_TargetFps;
  const int64_t target = period - m_Carry;
  m_WindowFinished = false;

  int64_t now;
  if (m_FixedStep) {
    if (m_VirtualNow == 0) m_VirtualNow = 1000000;
    m_VirtualNow += period;
    now = m_VirtualNow;
    if (m_LastTick == 0) m_LastTick = now - period;
    if (m_FpsWindowStart == 0) {
      m_FpsWindowStart = now;
      m_FpsWindowFrames = 0;
      m_MeasuredFps = 0.0f;
    }
    m_Delta = now - m_LastTick;
  } else {
    now = NowUs();
    if (m_LastTick == 0) m_LastTick = now;
    if (m_FpsWindowStart == 0) {
      m_FpsWindowStart = now;
      m_FpsWindowFrames = 0;
      m_MeasuredFps = 0.0f;
    }
    if (m_First || now - m_LastTick >= target) {
      clock.Sleep(0);
      m_Delta = now - m_LastTick;
    } else {
      // One sleep to the absolute deadline instead of a short sleep and a
      // busy wait: the processor stays idle and the wake-up is as exact as
      // the kernel's timer (well within a millisecond).
      const int64_t deadline = m_LastTick + target;
      do {
        clock.SleepUntil(static_cast<uint64_t>(deadline));
        now = NowUs();
      } while (now < deadline);
      m_Delta = now - m_LastTick;
    }
  }

  if (!m_CatchUp || m_Reset || m_FixedStep) {
    m_Steps = 1;
    m_StepRemainder = 0;
  } else {
    const int64_t stepPeriod = 1000000 / m_UpdateRate;
    int64_t steps = (m_Delta + m_StepRemainder) / stepPeriod;
    steps = std::clamp<int64_t>(steps, 1, m_MaxSteps);
    m_Steps = static_cast<int>(steps);
    m_StepRemainder = m_StepRemainder * 90 / 100 + m_Delta - steps * stepPeriod;
    if (m_StepRemainder > m_MaxSteps * stepPeriod) m_StepRemainder = m_MaxSteps * stepPeriod;
  }

  if (m_Reset || m_FixedStep) m_Carry = 0;
  else m_Carry = std::clamp<int64_t>(m_Delta - target, -kCarryLimit, kCarryLimit);

  ++m_FrameCount;
  m_LastTick = now;
  ++m_FpsWindowFrames;
  m_First = false;
  m_Reset = false;

  if (m_TickLog) m_TickLog(now, m_Delta, m_Steps);

  if (now - m_FpsWindowStart >= kFpsWindow) {
    m_MeasuredFps = static_cast<float>(static_cast<double>(m_FpsWindowFrames) * 1000000.0 /
                                       static_cast<double>(now - m_FpsWindowStart));
    m_FpsWindowStart = now;
    m_FpsWindowFrames = 0;
    m_WindowFinished = true;
  }
  return m_Delta;
}
