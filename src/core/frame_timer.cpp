#include "core/frame_timer.h"

#include <algorithm>

#include "platform/clock.h"

int64_t GxFrameTimer::NowUs() {
  GxClock& clock = m_pClock ? *m_pClock : GxGetClock();
  return static_cast<int64_t>(clock.Milliseconds()) * 1000;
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
      int64_t sleepMs = ((m_LastTick + target - now) / 1000) * 70 / 100 - 5;
      if (sleepMs > 0) clock.Sleep(static_cast<uint32_t>(sleepMs));
      do {
        now = NowUs();
      } while (now - m_LastTick < target);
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

  if (now - m_FpsWindowStart >= kFpsWindow) {
    m_MeasuredFps = static_cast<float>(static_cast<double>(m_FpsWindowFrames) * 1000000.0 /
                                       static_cast<double>(now - m_FpsWindowStart));
    m_FpsWindowStart = now;
    m_FpsWindowFrames = 0;
    m_WindowFinished = true;
  }
  return m_Delta;
}
