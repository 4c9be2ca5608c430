// The listener interfaces through which window, mouse, key, key-action,
// network and UI events reach tasks (docs/tasks.md). Every operation returns
// 0 when it did not handle the event; any other value stops the delivery.
#pragma once

#include <cstdint>

#include "content/types.h"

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

class GxTaskBase;

// One UI event as a widget raises it: the sender, the event code (1 press,
// 7 pointer entered, 8 pointer left, 15 item chosen, 16 value changed,
// 25 actions ended; codes up to 26 are delivered), a parameter, and the
// pointer and sender geometry the raising widget filled in (zero for an
// event raised by code).
struct GxUIEvent {
  GxTaskBase* m_pSender = nullptr;
  int32_t m_EventCode = 0;
  int32_t m_Param = 0;
  int32_t m_Param2 = 0;  // the word after the parameter (list boxes: the previous selection)
  float m_PointerX = 0, m_PointerY = 0;
  GxVector3 m_Position;
  GxFRect m_Rect;
};

#define TESS_UI_HANDLER(n) \
  virtual int OnUIEvent##n(GxTaskBase* sender, const GxUIEvent& event) { return 0; }

// Receives UI events. OnUIEvent is the entry a widget calls; a folder queues
// or dispatches there. Dispatch calls the handler whose number is the event
// code (OnUIEvent1 for presses, OnUIEvent16 for value changes, ...).
class GxUIListenerBase {
 public:
  static constexpr int kUIEventCodes = 26;
  virtual ~GxUIListenerBase() = default;
  // non-zero: the event was taken (queued or handled)
  virtual int OnUIEvent(GxTaskBase* sender, const GxUIEvent& event) { return 0; }
  TESS_UI_HANDLER(1) TESS_UI_HANDLER(2) TESS_UI_HANDLER(3) TESS_UI_HANDLER(4) TESS_UI_HANDLER(5)
  TESS_UI_HANDLER(6) TESS_UI_HANDLER(7) TESS_UI_HANDLER(8) TESS_UI_HANDLER(9) TESS_UI_HANDLER(10)
  TESS_UI_HANDLER(11) TESS_UI_HANDLER(12) TESS_UI_HANDLER(13) TESS_UI_HANDLER(14) TESS_UI_HANDLER(15)
  TESS_UI_HANDLER(16) TESS_UI_HANDLER(17) TESS_UI_HANDLER(18) TESS_UI_HANDLER(19) TESS_UI_HANDLER(20)
  TESS_UI_HANDLER(21) TESS_UI_HANDLER(22) TESS_UI_HANDLER(23) TESS_UI_HANDLER(24) TESS_UI_HANDLER(25)
  TESS_UI_HANDLER(26)
  // The handler of the event's code (1 to 26); 0 for any other code.
  int CallUIHandler(GxTaskBase* sender, const GxUIEvent& event);
};

#undef TESS_UI_HANDLER
