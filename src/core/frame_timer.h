// Frame pacing: waits for the next frame, measures the delta in
// microseconds and decides how many update steps the frame runs. The wait
// is one sleep to an absolute deadline on the 64-bit microsecond clock (no
// spinning). See docs/architecture.md (Application core).
#pragma once

#include <cstdint>
#include <functional>

class GxClock;

class GxFrameTimer {
 public:
  explicit GxFrameTimer(GxClock* clock = nullptr) : m_pClock(clock) {}

  // Waits until the frame is due; returns the delta in microseconds.
  int64_t Tick();
  // Forget the past: the next frame neither waits on stale time nor catches up.
  void Reset();

  void SetTargetFps(int fps) { m_TargetFps = fps > 0 ? fps : 1; }
  void SetCatchUp(bool on) { m_CatchUp = on; }
  void SetUpdateRate(int rate) { m_UpdateRate = rate > 0 ? rate : 1; }
  void SetClock(GxClock* clock) { m_pClock = clock; }
  // Deterministic mode: every frame is exactly one period long, nothing sleeps.
  void SetFixedStep(bool on) { m_FixedStep = on; }
  // Called at the end of every Tick with the tick's clock reading, its delta
  // (both microseconds) and the steps it chose (the engine's frame log).
  using TickLog = std::function<void(int64_t now, int64_t delta, int steps)>;
  void SetTickLog(TickLog log) { m_TickLog = std::move(log); }

  float GetMeasuredFps() const { return m_MeasuredFps; }
  int GetSteps() const { return m_Steps; }
  // the most update steps one frame runs
  int GetMaxSteps() const { return m_MaxSteps; }
  int64_t GetDelta() const { return m_Delta; }
  int GetTargetFps() const { return m_TargetFps; }
  int64_t GetCarry() const { return m_Carry; }
  int64_t GetStepRemainder() const { return m_StepRemainder; }
  int64_t GetFrameCount() const { return m_FrameCount; }
  bool GetCatchUp() const { return m_CatchUp; }
  // true right after a Tick that closed a measuring window
  bool WindowJustFinished() const { return m_WindowFinished; }

  static constexpr int64_t kCarryLimit = 4000;
  static constexpr int64_t kFpsWindow = 2000000;

 private:
  int64_t NowUs();

  GxClock* m_pClock;
  bool m_First = true;
  int64_t m_Delta = 0;
  int64_t m_LastTick = 0;
  int m_TargetFps = 60;
  int64_t m_Carry = 0;
  int64_t m_FrameCount = 0;
  int64_t m_FpsWindowStart = 0;
  int64_t m_FpsWindowFrames = 0;
  float m_MeasuredFps = 0.0f;
  bool m_CatchUp = true;
  int m_Steps = 1;
  int m_UpdateRate = 60;
  int m_MaxSteps = 15;
  int64_t m_StepRemainder = 0;
  bool m_Reset = true;
  bool m_FixedStep = false;
  int64_t m_VirtualNow = 0;
  bool m_WindowFinished = false;
  TickLog m_TickLog;
};
