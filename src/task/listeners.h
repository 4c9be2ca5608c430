// The listener interfaces through which window, mouse, key and key-action
// events reach tasks. Every operation returns 0 when it did not handle the
// event; any other value stops the delivery.
#pragma once

#include <cstdint>

class GxTaskWindowListenerBase {
 public:
  virtual ~GxTaskWindowListenerBase() = default;
  virtual int OnActivate() { return 0; }
  virtual int OnDeactivate() { return 0; }
  virtual int OnClose() { return 0; }  // non-zero refuses the close
  virtual int OnScreenModeChange(int oldMode, int newMode) { return 0; }
};

class GxTaskMouseListenerBase {
 public:
  virtual ~GxTaskMouseListenerBase() = default;
  // positions are in the 1024 x 768 logical screen
  virtual int OnMouseMove(float x, float y, uint32_t keyState) { return 0; }
  virtual int OnMouseWheel(float x, float y, int delta, uint32_t keyState) { return 0; }
  virtual int OnLButtonDown(float x, float y, uint32_t keyState, int dblClick) { return 0; }
  virtual int OnLButtonUp(float x, float y, uint32_t keyState) { return 0; }
  virtual int OnRButtonDown(float x, float y, uint32_t keyState, int dblClick) { return 0; }
  virtual int OnRButtonUp(float x, float y, uint32_t keyState) { return 0; }
  virtual int OnMButtonDown(float x, float y, uint32_t keyState, int dblClick) { return 0; }
  virtual int OnMButtonUp(float x, float y, uint32_t keyState) { return 0; }
};

class GxTaskKeyInputListenerBase {
 public:
  virtual ~GxTaskKeyInputListenerBase() = default;
  virtual int OnKeyDown(uint32_t virtualKey, uint32_t keyData) { return 0; }
  virtual int OnKeyUp(uint32_t virtualKey, uint32_t keyData) { return 0; }
  virtual int OnKeyInput2(int a, int b) { return 0; }
  virtual int OnKeyInput3(int a, int b, int c) { return 0; }
};

struct GxKeyActionState;
struct GxDeviceActionRecord;

class GxTaskKeyActionListenerBase {
 public:
  virtual ~GxTaskKeyActionListenerBase() = default;
  virtual int OnKeyAction(const GxKeyActionState& state, int step, int64_t delta) { return 0; }
  virtual int OnDeviceAction(const GxDeviceActionRecord& record, int device, int slot, int step, int64_t delta) { return 0; }
};

class GxTaskNetListenerBase {
 public:
  virtual ~GxTaskNetListenerBase() = default;
  virtual int OnNet0(int a) { return 0; }
  virtual int OnNet1(int a) { return 0; }
  virtual int OnNet2(int a, int b) { return 0; }
  virtual int OnNet3(int a, int b) { return 0; }
  virtual int OnNet4(int a, int b) { return 0; }
};
