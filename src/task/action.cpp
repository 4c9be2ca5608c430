/*
 * Provides the easing curves for actions, turns an action's elapsed time into linear progress, and
 * saves, loads and builds action parameter records.
 */
#include "task/action.h"

#include <algorithm>
#include <cmath>

#include "content/content.h"

float GxActionCurve(uint32_t mode, float t) {
  // At t = 0.5, ease-out gives about 0.835, ease-in about 0.165 and ease-in-out exactly 0.5;
  // linear and any unknown mode return t unchanged.
  constexpr float kExponent = 1.0f + 4.0f * 0.4f;  // 2.6
  constexpr float kTwoPi = 6.2831853f;
  switch (mode) {
    case INTER_EASE_OUT:
      return 1.0f - std::pow(1.0f - t, kExponent);
    case INTER_EASE_IN:
      return std::pow(t, kExponent);
    case INTER_EASE_INOUT:
      return t - std::sin(kTwoPi * t) / kTwoPi;
    default:
      return t;
  }
}

float GxActionParam::GetLinearProgress() const {
  if (m_TimeTotal <= 0) return 1.0f;
  // The difference is taken in 64 bits; a total of 1000 ms with 250 left gives 0.75, and a
  // negative time left clamps to 1.
  const float t = static_cast<float>(static_cast<double>(static_cast<int64_t>(m_TimeTotal) - m_TimeLeft) /
                                     static_cast<double>(m_TimeTotal));
  return std::clamp(t, 0.0f, 1.0f);
}

bool GxActionParam::Save(GxContentWriterBase& w) const {
  // Each later write still runs after a failure because ok sits on the right of &&, and the
  // writer's whole error count must also be zero.
  bool ok = w.Write("m_ActionType", static_cast<GxS32>(m_ActionType));
  ok = w.Write("m_TimeLeft", static_cast<GxS32>(m_TimeLeft)) && ok;
  ok = w.Write("m_TimeTotal", static_cast<GxS32>(m_TimeTotal)) && ok;
  ok = w.Write("m_Start", m_Start) && ok;
  ok = w.Write("m_End", m_End) && ok;
  ok = w.Write("m_InterMode", static_cast<GxU32>(m_InterMode)) && ok;
  ok = w.Write("m_InterParam", static_cast<GxS32>(m_InterParam)) && ok;
  ok = w.Write("m_InitCompleted", static_cast<GxBool>(m_InitCompleted)) && ok;
  return ok && w.GetErrorCount() == 0;
}

bool GxActionParam::Load(GxContentReaderBase& r) {
  // The record is reset to its defaults before reading, so a field that fails to read keeps its
  // default; success means the reader raised no new errors, whatever each Read returned.
  const int before = r.GetErrorCount();
  *this = GxActionParam();
  GxS32 type = 0, left = 0, total = 0, param = 0;
  GxVector3 start, end;
  GxU32 mode = INTER_LINEAR;
  GxBool init = false;
  if (r.Read("m_ActionType", type)) m_ActionType = type;
  if (r.Read("m_TimeLeft", left)) m_TimeLeft = left;
  if (r.Read("m_TimeTotal", total)) m_TimeTotal = total;
  if (r.Read("m_Start", start)) m_Start = start;
  if (r.Read("m_End", end)) m_End = end;
  if (r.Read("m_InterMode", mode)) m_InterMode = mode;
  if (r.Read("m_InterParam", param)) m_InterParam = param;
  if (r.Read("m_InitCompleted", init)) m_InitCompleted = init;
  return r.GetErrorCount() == before;
}

GxActionParam GxMakeAction(int32_t type, int32_t timeMs, const GxVector3& end, uint32_t curve) {
  GxActionParam a;
  a.m_ActionType = type;
  a.m_TimeLeft = a.m_TimeTotal = timeMs;
  a.m_End = end;
  a.m_InterMode = curve;
  return a;
}
