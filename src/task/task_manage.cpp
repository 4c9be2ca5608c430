#include "task/task_manage.h"

void GxTaskManage::UpdateTasks(int64_t delta, int step) {
  if (m_pObserver) m_pObserver->OnStep(delta, step);
}

void GxTaskManage::PostUpdate(int64_t, int) {}

#define TESS_FAN_OUT(kind, call)          \
  for (auto& s : m_Sinks) {               \
    if (s.kind) {                         \
      int r = s.kind->call;               \
      if (r != 0) return r;               \
    }                                     \
  }                                       \
  return 0;

int GxTaskManage::OnActivate() { TESS_FAN_OUT(window, OnActivate()) }
int GxTaskManage::OnDeactivate() { TESS_FAN_OUT(window, OnDeactivate()) }
int GxTaskManage::OnClose() { TESS_FAN_OUT(window, OnClose()) }
int GxTaskManage::OnMouseMove(float x, float y, uint32_t k) { TESS_FAN_OUT(mouse, OnMouseMove(x, y, k)) }
int GxTaskManage::OnMouseWheel(float x, float y, int d, uint32_t k) { TESS_FAN_OUT(mouse, OnMouseWheel(x, y, d, k)) }
int GxTaskManage::OnLButtonDown(float x, float y, uint32_t k, int d) { TESS_FAN_OUT(mouse, OnLButtonDown(x, y, k, d)) }
int GxTaskManage::OnLButtonUp(float x, float y, uint32_t k) { TESS_FAN_OUT(mouse, OnLButtonUp(x, y, k)) }
int GxTaskManage::OnRButtonDown(float x, float y, uint32_t k, int d) { TESS_FAN_OUT(mouse, OnRButtonDown(x, y, k, d)) }
int GxTaskManage::OnRButtonUp(float x, float y, uint32_t k) { TESS_FAN_OUT(mouse, OnRButtonUp(x, y, k)) }
int GxTaskManage::OnMButtonDown(float x, float y, uint32_t k, int d) { TESS_FAN_OUT(mouse, OnMButtonDown(x, y, k, d)) }
int GxTaskManage::OnMButtonUp(float x, float y, uint32_t k) { TESS_FAN_OUT(mouse, OnMButtonUp(x, y, k)) }
int GxTaskManage::OnKeyDown(uint32_t vk, uint32_t data) { TESS_FAN_OUT(key, OnKeyDown(vk, data)) }
int GxTaskManage::OnKeyUp(uint32_t vk, uint32_t data) { TESS_FAN_OUT(key, OnKeyUp(vk, data)) }
int GxTaskManage::OnKeyAction(const GxKeyActionState& st, int step, int64_t d) { TESS_FAN_OUT(action, OnKeyAction(st, step, d)) }
int GxTaskManage::OnDeviceAction(const GxDeviceActionRecord& rec, int dev, int slot, int step, int64_t d) {
  TESS_FAN_OUT(action, OnDeviceAction(rec, dev, slot, step, d))
}
#undef TESS_FAN_OUT
