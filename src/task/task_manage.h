// The task manager as the core sees it: the hooks of one main-loop pass and
// one update step, and the listener fan-out of window events.
//
// This is the thin first form: it owns no task tree yet. Listeners added
// with AddListener receive every window, mouse and key event in the order
// they were added, until one handles it.
#pragma once

#include <cstdint>
#include <vector>

#include "task/listeners.h"

class GxCore;

class GxTaskManage : public GxTaskWindowListenerBase,
                     public GxTaskMouseListenerBase,
                     public GxTaskKeyInputListenerBase,
                     public GxTaskKeyActionListenerBase,
                     public GxTaskNetListenerBase {
 public:
  explicit GxTaskManage(GxCore* core) : m_pCore(core) {}
  ~GxTaskManage() override = default;

  // one main-loop pass
  void ApplyPendingSwitches() {}
  void ReleaseEndedSlots() {}
  // one update step
  void Maintenance() {}
  void ClearStepFlags() { m_StopStepping = false; }
  void UpdateTasks(int64_t delta, int step);
  void PostUpdate(int64_t delta, int step);
  bool IsSwitchPendingOrEndRequested() const { return m_SwitchPending; }
  bool IsStopStepping() const { return m_StopStepping; }
  void SetStopStepping(bool stop) { m_StopStepping = stop; }
  void SetSwitchPending(bool pending) { m_SwitchPending = pending; }
  void EndAllSequences() {}

  // fan-out targets (the system sequence and the work slots take this role)
  struct Sink {
    GxTaskWindowListenerBase* window = nullptr;
    GxTaskMouseListenerBase* mouse = nullptr;
    GxTaskKeyInputListenerBase* key = nullptr;
    GxTaskKeyActionListenerBase* action = nullptr;
  };
  void AddListener(const Sink& sink) { m_Sinks.push_back(sink); }
  // called once per update step with (delta, step) for observers
  struct StepObserver {
    virtual ~StepObserver() = default;
    virtual void OnStep(int64_t delta, int step) = 0;
  };
  void SetStepObserver(StepObserver* o) { m_pObserver = o; }

  int OnActivate() override;
  int OnDeactivate() override;
  int OnClose() override;
  int OnMouseMove(float x, float y, uint32_t keyState) override;
  int OnMouseWheel(float x, float y, int delta, uint32_t keyState) override;
  int OnLButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  int OnLButtonUp(float x, float y, uint32_t keyState) override;
  int OnRButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  int OnRButtonUp(float x, float y, uint32_t keyState) override;
  int OnMButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  int OnMButtonUp(float x, float y, uint32_t keyState) override;
  int OnKeyDown(uint32_t vk, uint32_t data) override;
  int OnKeyUp(uint32_t vk, uint32_t data) override;
  int OnKeyAction(const GxKeyActionState& state, int step, int64_t delta) override;
  int OnDeviceAction(const GxDeviceActionRecord& record, int device, int slot, int step, int64_t delta) override;

 private:
  GxCore* m_pCore;
  std::vector<Sink> m_Sinks;
  StepObserver* m_pObserver = nullptr;
  bool m_StopStepping = false;
  bool m_SwitchPending = false;
};
