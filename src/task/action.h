// Actions: the engine's animation primitive, a timed change of one property
// of an actor (fade, move, scale, rotate, shake) or a one-shot event at the
// end of a delay (show, hide, colours, a system sound, pause, kill). Every
// actor runs two queues of them side by side. See docs/tasks.md.
#pragma once

#include <cstdint>

#include "content/types.h"

class GxContentReaderBase;
class GxContentWriterBase;

enum GxActionType : int32_t {
  ACTION_WAIT = 0,
  ACTION_FADE = 1,
  ACTION_MOVE = 2,
  ACTION_SCALE = 3,
  ACTION_ROTATE = 4,
  ACTION_MOVE_BY = 5,
  ACTION_SCALE_BY = 6,
  ACTION_ROTATE_BY = 7,
  ACTION_SHOW = 8,
  ACTION_HIDE = 9,
  ACTION_SHAKE = 10,
  ACTION_SET_ALPHA = 11,
  ACTION_SET_COLOR0 = 12,
  ACTION_SET_COLOR1 = 13,
  ACTION_SET_BLEND = 14,
  ACTION_SYSTEM_SOUND = 15,
  ACTION_PAUSE = 16,
  ACTION_PAUSE_CHILDREN = 17,
  ACTION_KILL = 18,
  ACTION_KILL_CHILDREN = 19,
};

// Interpolation curves (m_InterMode).
enum : uint32_t {
  INTER_LINEAR = 1,
  INTER_EASE_OUT = 2,    // 1 - (1 - t)^2.6: fast start, slow end
  INTER_EASE_IN = 3,     // t^2.6: slow start, fast end
  INTER_EASE_INOUT = 4,  // t - sin(2 pi t) / (2 pi): slow start and end
};

// The eased progress of a linear progress t (0 .. 1), in single precision.
float GxActionCurve(uint32_t mode, float t);

class GxActionParam {
 public:
  virtual ~GxActionParam() = default;
  // the fields in order; true when nothing failed
  virtual bool Save(GxContentWriterBase& writer) const;
  // a missing value leaves m_InterMode 1 and everything else 0
  virtual bool Load(GxContentReaderBase& reader);
  // linear progress: 1 when the total is 0 or less
  float GetLinearProgress() const;

  int32_t m_ActionType = ACTION_WAIT;
  int32_t m_TimeLeft = 0;   // ms
  int32_t m_TimeTotal = 0;  // ms
  GxVector3 m_Start;        // captured when the action begins
  GxVector3 m_End;          // end value or event argument
  uint32_t m_InterMode = INTER_LINEAR;
  int32_t m_InterParam = 0;  // kept and copied; no curve reads it
  bool m_InitCompleted = false;
};

// A ready-made action record: type, time (left = total), end value, curve.
GxActionParam GxMakeAction(int32_t type, int32_t timeMs, const GxVector3& end = {}, uint32_t curve = INTER_LINEAR);
