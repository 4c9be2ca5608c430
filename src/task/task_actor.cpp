/*
 * Implements the actor: a visual record that is compared, saved and loaded field by field, setters
 * that ask for a redraw only on a real change, and two queues of timed actions. Update turns the
 * step's delta into a millisecond budget for RunActions, which gives each queue the same budget
 * and spends it front to back. An action captures its start values in BeginAction when it first
 * reaches the front. ApplyAction then writes the eased value into the visual record on every run,
 * and applies one-shot effects only on the run in which the action ends. RunActions snapshots the
 * record first and requests one redraw if anything differs. Save and Load handle the folder's
 * values, the visual record, both queues and the pause flag in one fixed order.
 */
#include "task/task_actor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "content/content.h"
#include "task/task_manage.h"

namespace {
// Degrees to radians, used only for the shake angles.
constexpr float kDegToRad = 0.017453292f;

GxVector3 Lerp(const GxVector3& a, const GxVector3& b, float v) {
  return {(1 - v) * a.x + v * b.x, (1 - v) * a.y + v * b.y, (1 - v) * a.z + v * b.z};
}
GxVector3 Add(const GxVector3& a, const GxVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Truncation to int that stays defined for values a saved game may carry
// (not finite, or beyond the range).
int32_t ToInt(float v) {
  if (!std::isfinite(v)) return 0;
  // Every float at or above this bound is clamped, so the cast below only ever sees values an
  // int32_t can hold.
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}
}  // namespace

// --- GxActorVisualParam ----------------------------------------------------------

bool GxActorVisualParam::operator==(const GxActorVisualParam& o) const {
  // Compares all twelve fields exactly, floats included; RunActions uses this to tell whether a
  // run changed the picture.
  return m_Visible == o.m_Visible && m_OrderZ == o.m_OrderZ && m_Alpha == o.m_Alpha && m_Color0 == o.m_Color0 &&
         m_Color1 == o.m_Color1 && m_Pos == o.m_Pos && m_Scale == o.m_Scale && m_Rot == o.m_Rot &&
         m_CenterPos == o.m_CenterPos && m_UVOffset == o.m_UVOffset && m_ShakeOffsetPos == o.m_ShakeOffsetPos &&
         m_BlendMode == o.m_BlendMode;
}

bool GxActorVisualParam::Save(GxContentWriterBase& w) const {
  // Each write runs even after an earlier one failed, because the call comes before `&& ok`, so a
  // partial record still has every key. The result is also false if the writer already held errors
  // from before.
  bool ok = w.Write("m_Visible", static_cast<GxBool>(m_Visible));
  ok = w.Write("m_OrderZ", static_cast<GxF32>(m_OrderZ)) && ok;
  ok = w.Write("m_Alpha", static_cast<GxS32>(m_Alpha)) && ok;
  ok = w.Write("m_Color0", m_Color0) && ok;
  ok = w.Write("m_Color1", m_Color1) && ok;
  ok = w.Write("m_Pos", m_Pos) && ok;
  ok = w.Write("m_Scale", m_Scale) && ok;
  ok = w.Write("m_Rot", m_Rot) && ok;
  ok = w.Write("m_CenterPos", m_CenterPos) && ok;
  ok = w.Write("m_UVOffset", m_UVOffset) && ok;
  ok = w.Write("m_ShakeOffsetPos", m_ShakeOffsetPos) && ok;
  ok = w.Write("m_BlendMode", static_cast<GxS32>(m_BlendMode)) && ok;
  return ok && w.GetErrorCount() == 0;
}

bool GxActorVisualParam::Load(GxContentReaderBase& r) {
  // Success means no error was added during this load, whatever the reader counted before.
  const int before = r.GetErrorCount();
  // The converted fields go through locals seeded with the current values and are copied back, so
  // a key that Read does not fill leaves its field as it was.
  GxBool visible = m_Visible;
  GxF32 z = m_OrderZ;
  GxS32 alpha = m_Alpha, blend = m_BlendMode;
  r.Read("m_Visible", visible);
  r.Read("m_OrderZ", z);
  r.Read("m_Alpha", alpha);
  r.Read("m_Color0", m_Color0);
  r.Read("m_Color1", m_Color1);
  r.Read("m_Pos", m_Pos);
  r.Read("m_Scale", m_Scale);
  r.Read("m_Rot", m_Rot);
  r.Read("m_CenterPos", m_CenterPos);
  r.Read("m_UVOffset", m_UVOffset);
  r.Read("m_ShakeOffsetPos", m_ShakeOffsetPos);
  r.Read("m_BlendMode", blend);
  m_Visible = visible;
  m_OrderZ = z;
  m_Alpha = alpha;
  m_BlendMode = blend;
  return r.GetErrorCount() == before;
}

// --- GxTaskActor ----------------------------------------------------------------------

GxTaskActor::GxTaskActor(GxTaskManage* manager, GxTaskBase* parent, GxStringView name, GxStringView localName,
                         int32_t localIndex)
    : GxTaskFolder(manager, parent, name, localName, localIndex) {
  // IsVisibleInChain relies on this flag to tell actor ancestors from other tasks.
  AddClassFlags(TASKCLASS_ACTOR);
}

int GxTaskActor::Update(int step, int64_t delta) {
  // Whole milliseconds: a delta of 16667 gives 16, anything under 1000 gives a zero budget, and a
  // negative delta is clamped to 0.
  RunActions(static_cast<int32_t>(std::clamp<int64_t>(delta / 1000, 0, INT32_MAX)));
  return GxTaskFolder::Update(step, delta);
}

GxVector3 GxTaskActor::GetWorldPosition() const {
  // The shake displacement moves where the actor is drawn without touching m_Pos, so a running
  // move is not disturbed by a shake.
  GxVector3 p = Add(m_Visual.m_Pos, m_Visual.m_ShakeOffsetPos);
  if (GetParent()) p = Add(p, GetParent()->GetWorldPosition());
  return p;
}

bool GxTaskActor::IsVisibleInChain() const {
  if (!m_Visual.m_Visible) return false;
  for (GxTaskBase* t = GetParent(); t; t = t->GetParent()) {
    // Ancestors that are not actors have no visibility of their own and are passed over; the walk
    // goes on above them.
    if (!(t->GetClassFlags() & TASKCLASS_ACTOR)) continue;
    // Only each ancestor's own flag is asked; the loop itself covers the rest of the chain.
    if (!static_cast<GxTaskActor*>(t)->IsVisible()) return false;
  }
  return true;
}

// every setter asks for a redraw only when the picture changes
#define TESS_SET(field, value)    \
  if (!(field == (value))) {      \
    field = (value);              \
    RequestRedraw();              \
  }

// Thanks to the comparison, Hide on an already hidden actor requests no redraw.
void GxTaskActor::Hide() { TESS_SET(m_Visual.m_Visible, false) }
void GxTaskActor::Show() { TESS_SET(m_Visual.m_Visible, true) }
void GxTaskActor::SetOrderZ(float z) { TESS_SET(m_Visual.m_OrderZ, z) }
void GxTaskActor::SetBlendMode(int32_t mode) { TESS_SET(m_Visual.m_BlendMode, mode) }
void GxTaskActor::SetAlpha(int32_t alpha) { TESS_SET(m_Visual.m_Alpha, alpha) }
void GxTaskActor::SetPosition(const GxVector3& pos) { TESS_SET(m_Visual.m_Pos, pos) }
void GxTaskActor::SetScaleValue(const GxVector3& scale) { TESS_SET(m_Visual.m_Scale, scale) }
void GxTaskActor::SetRotationValue(const GxVector3& rot) { TESS_SET(m_Visual.m_Rot, rot) }
void GxTaskActor::SetCenter(const GxVector3& center) { TESS_SET(m_Visual.m_CenterPos, center) }
void GxTaskActor::SetUVOffset(float u, float v) { TESS_SET(m_Visual.m_UVOffset, (GxVector2{u, v})) }
void GxTaskActor::SetColor0(float r, float g, float b, float a) { TESS_SET(m_Visual.m_Color0, (GxFColor{r, g, b, a})) }
void GxTaskActor::SetColor1(float r, float g, float b, float a) { TESS_SET(m_Visual.m_Color1, (GxFColor{r, g, b, a})) }
void GxTaskActor::SetShakeOffset(const GxVector3& offset) { TESS_SET(m_Visual.m_ShakeOffsetPos, offset) }
#undef TESS_SET

void GxTaskActor::SetColor0FromARGB(uint32_t c) {
  // Example: 0x80FF4000 gives r 1, g 64/255, b 0 and a 128/255, about 0.5.
  SetColor0(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, ((c >> 24) & 0xFF) / 255.0f);
}

// --- actions ----------------------------------------------------------------------------

void GxTaskActor::AddAction(int queue, const GxActionParam& action) {
  GxActionParam a = action;
  // Cleared on the copy so BeginAction captures start values when the action reaches the front,
  // not when it is queued; a chained move therefore starts where the previous one ended.
  a.m_InitCompleted = false;
  // The & 1 maps any index onto the two queues: 2 goes to queue 0, 3 to queue 1.
  m_ActionQueue[queue & 1].push_back(a);
}

void GxTaskActor::BeginAction(GxActionParam& a) {
  switch (a.m_ActionType) {
    case ACTION_FADE:
      // The fade interpolates only x, starting from the alpha held at the moment the fade begins.
      a.m_Start = GxVector3{static_cast<float>(m_Visual.m_Alpha), 0, 0};
      break;
    case ACTION_MOVE:
      a.m_Start = m_Visual.m_Pos;
      break;
    case ACTION_SCALE:
      a.m_Start = m_Visual.m_Scale;
      break;
    case ACTION_ROTATE:
      a.m_Start = m_Visual.m_Rot;
      break;
    // The relative kinds turn m_End into an absolute target once. At position (100,50,0), an
    // offset of (10,0,0) becomes the end (110,50,0), and progress then runs as for ACTION_MOVE.
    case ACTION_MOVE_BY:
      a.m_Start = m_Visual.m_Pos;
      a.m_End = Add(a.m_End, m_Visual.m_Pos);
      break;
    case ACTION_SCALE_BY:
      a.m_Start = m_Visual.m_Scale;
      a.m_End = Add(a.m_End, m_Visual.m_Scale);
      break;
    case ACTION_ROTATE_BY:
      a.m_Start = m_Visual.m_Rot;
      a.m_End = Add(a.m_End, m_Visual.m_Rot);
      break;
    // The instant kinds use only m_End, on their last run, so the start is simply zeroed.
    case ACTION_SHOW:
    case ACTION_HIDE:
    case ACTION_SHAKE:
    case ACTION_SET_ALPHA:
    case ACTION_SET_COLOR0:
    case ACTION_SET_COLOR1:
    case ACTION_SET_BLEND:
      a.m_Start = GxVector3{};
      break;
    default:
      break;
  }
  // Marking the record keeps RunActions from capturing the start again on later runs.
  a.m_InitCompleted = true;
}

void GxTaskActor::ApplyAction(GxActionParam& a, float v, bool ends) {
  // This first switch applies the interpolated kinds on every run. Values go straight into
  // m_Visual, so no redraw is requested here; RunActions compares the whole record instead.
  switch (a.m_ActionType) {
    case ACTION_FADE:
      // With start 0, end 255 and v = 0.5, the alpha becomes ToInt(127.5) = 127.
      m_Visual.m_Alpha = ToInt((1 - v) * a.m_Start.x + v * a.m_End.x);
      break;
    case ACTION_MOVE:
    case ACTION_MOVE_BY:
      m_Visual.m_Pos = Lerp(a.m_Start, a.m_End, v);
      break;
    case ACTION_SCALE:
    case ACTION_SCALE_BY:
      m_Visual.m_Scale = Lerp(a.m_Start, a.m_End, v);
      break;
    case ACTION_ROTATE:
    case ACTION_ROTATE_BY:
      m_Visual.m_Rot = Lerp(a.m_Start, a.m_End, v);
      break;
    case ACTION_SHAKE:
      // a new displacement every other update, turning with the time
      if ((GetUpdateCounter() & 1) == 0) {
        // the angle turns with the time the shake has run
        const int k = static_cast<int>((static_cast<int64_t>(a.m_TimeTotal) - a.m_TimeLeft) / 16 * 20 % 360);
        // k counts whole 16 ms steps of elapsed time at 20 degrees each, mod 360. A total of 1000
        // with 600 left gives 400 / 16 = 25 and 25 * 20 = 500, so k = 140. A random 0..359 degrees
        // is then added.
        const float ang = static_cast<float>(std::rand() % 360 + k) * kDegToRad;
        // r / 10000 scales the amplitude to 0..0.9999 of m_End.x (m_End.y below), and trunc rounds
        // toward zero, so each offset stays strictly inside plus or minus that amplitude.
        const float r = static_cast<float>(std::rand() % 10000);
        m_Visual.m_ShakeOffsetPos.x = std::trunc(std::sin(ang) * r / 10000.0f * a.m_End.x);
        const float bng = static_cast<float>(std::rand() % 360 + k) * kDegToRad;
        const float r2 = static_cast<float>(std::rand() % 10000);
        m_Visual.m_ShakeOffsetPos.y = std::trunc(std::cos(bng) * r2 / 10000.0f * a.m_End.y);
      }
      break;
    default:
      break;
  }
  // Only the run in which the action's time runs out goes past here, so each effect below happens
  // once.
  if (!ends) return;
  switch (a.m_ActionType) {
    case ACTION_SHOW:
      m_Visual.m_Visible = true;
      break;
    case ACTION_HIDE:
      m_Visual.m_Visible = false;
      break;
    case ACTION_SHAKE:
      // A shake ends by putting the actor back at its undisplaced position.
      m_Visual.m_ShakeOffsetPos = GxVector3{};
      break;
    case ACTION_SET_ALPHA:
      m_Visual.m_Alpha = ToInt(a.m_End.x);
      break;
    case ACTION_SET_COLOR0:
      // Only r, g and b are set; the colour's own alpha stays as it was.
      m_Visual.m_Color0.r = a.m_End.x;
      m_Visual.m_Color0.g = a.m_End.y;
      m_Visual.m_Color0.b = a.m_End.z;
      break;
    case ACTION_SET_COLOR1:
      m_Visual.m_Color1.r = a.m_End.x;
      m_Visual.m_Color1.g = a.m_End.y;
      m_Visual.m_Color1.b = a.m_End.z;
      break;
    case ACTION_SET_BLEND:
      m_Visual.m_BlendMode = ToInt(a.m_End.x);
      break;
    case ACTION_SYSTEM_SOUND:
      // The sound number travels in m_End.x.
      if (GetManager()) GetManager()->PlaySystemSound(ToInt(a.m_End.x));
      break;
    case ACTION_PAUSE:
      // These go through the task's life-state calls, which request their own redraw.
      Pause();
      break;
    case ACTION_PAUSE_CHILDREN:
      PauseChildren();
      break;
    case ACTION_KILL:
      Kill();
      break;
    case ACTION_KILL_CHILDREN:
      KillChildren();
      break;
    default:
      break;
  }
}

bool GxTaskActor::RunActions(int32_t budgetMs) {
  // Returns at once when both queues are empty, skipping the snapshot.
  if (HasNoActions()) return false;
  const GxActorVisualParam before = m_Visual;
  for (auto& queue : m_ActionQueue) {
    // Each queue gets the full budget, so the two run side by side rather than one after the
    // other.
    int32_t budget = budgetMs;
    while (!queue.empty()) {
      GxActionParam& a = queue.front();
      if (!a.m_InitCompleted) BeginAction(a);
      if (a.m_TimeLeft < 0) a.m_TimeLeft = 0;  // (a saved game may say so)
      // Time left over carries to the next action: with 16 ms and a front action at 10 ms left,
      // that action ends and the next one gets 6 ms. When the budget equals the time left exactly,
      // the else branch brings both to 0, so the action ends and the loop stops.
      if (a.m_TimeLeft < budget) {
        budget -= a.m_TimeLeft;
        a.m_TimeLeft = 0;
      } else {
        a.m_TimeLeft -= budget;
        budget = 0;
      }
      const float v = GxActionCurve(a.m_InterMode, a.GetLinearProgress());
      const bool ends = a.m_TimeLeft <= 0;
      // the record is copied out first: an end event (kill, pause) may
      // reach code that changes this queue
      GxActionParam run = a;
      if (ends) queue.pop_front();
      ApplyAction(run, v, ends);
      // With a zero budget, the front action of each queue is still applied once. An instant
      // action there ends even in a step under 1 ms; a timed one has its current progress applied
      // again.
      if (budget <= 0) break;
    }
  }
  // One redraw for the whole run, requested only if the record differs from the snapshot.
  if (!(m_Visual == before)) RequestRedraw();
  return !HasNoActions();
}

void GxTaskActor::FinishActions() {
  // every action ends within one 10-second budget unless it is longer;
  // the loop goes on until both queues are empty
  while (!HasNoActions()) RunActions(10000);
  // Also clears a displacement that no running shake will reset, such as one set directly or left
  // by ClearActions.
  SetShakeOffset(GxVector3{});
}

void GxTaskActor::ClearActions() {
  // Nothing is applied: the values the actions last wrote stay, a shake displacement included.
  m_ActionQueue[0].clear();
  m_ActionQueue[1].clear();
}

void GxTaskActor::AddWait(int queue, int32_t t) { AddAction(queue, GxMakeAction(ACTION_WAIT, t)); }
// Fades run from the alpha held when they begin to 255 or 0, carried in x.
void GxTaskActor::AddFadeIn(int queue, int32_t t) { AddAction(queue, GxMakeAction(ACTION_FADE, t, {255, 0, 0})); }
void GxTaskActor::AddFadeOut(int queue, int32_t t) { AddAction(queue, GxMakeAction(ACTION_FADE, t, {0, 0, 0})); }
// AddMove uses queue 0 and AddNudge, a 200 ms relative move, uses queue 1, so a nudge runs
// alongside a move.
void GxTaskActor::AddMove(const GxVector3& to, int32_t t, uint32_t curve) {
  AddAction(0, GxMakeAction(ACTION_MOVE, t, to, curve));
}
void GxTaskActor::AddNudge(const GxVector3& offset) { AddAction(1, GxMakeAction(ACTION_MOVE_BY, 200, offset)); }
// AddHide and AddSetColor0 are zero-time actions on queue 0, so they take effect only after
// everything queued there before them.
void GxTaskActor::AddHide() { AddAction(0, GxMakeAction(ACTION_HIDE, 0)); }
void GxTaskActor::AddSetColor0(float r, float g, float b) { AddAction(0, GxMakeAction(ACTION_SET_COLOR0, 0, {r, g, b})); }
// A 150 ms action on queue 1 whose end calls Pause (PauseChildren in the next builder).
void GxTaskActor::AddDelayedPause() { AddAction(1, GxMakeAction(ACTION_PAUSE, 150)); }
void GxTaskActor::AddDelayedPauseChildren() { AddAction(1, GxMakeAction(ACTION_PAUSE_CHILDREN, 150)); }

// --- saving ----------------------------------------------------------------------------------

bool GxTaskActor::Save(GxContentWriterBase& w) {
  // This order is the order Load reads: folder, visual record, queue 0, queue 1, pause flag. Both
  // lists share the name m_ActionList and are told apart only by position.
  bool ok = GxTaskFolder::Save(w);
  ok = m_Visual.Save(w) && ok;
  for (const auto& queue : m_ActionQueue) {
    ok = w.WriteListBegin("m_ActionList", "GxActionParam", static_cast<uint32_t>(queue.size())) && ok;
    for (const GxActionParam& a : queue) {
      ok = w.WriteListItemBegin() && ok;
      ok = a.Save(w) && ok;
      ok = w.WriteListItemEnd() && ok;
    }
    ok = w.WriteListEnd() && ok;
  }
  ok = w.Write("m_ActionPause", static_cast<GxBool>(m_ActionPause)) && ok;
  // As with the visual record, a writer already holding errors makes this false too.
  return ok && w.GetErrorCount() == 0;
}

bool GxTaskActor::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  GxTaskFolder::Load(r);
  m_Visual.Load(r);
  for (auto& queue : m_ActionQueue) {
    queue.clear();
    uint32_t count = 0;
    // A queue whose list cannot be opened stays empty, and its list end is not read.
    if (!r.ReadListBegin("m_ActionList", count)) continue;
    // Reading stops at the first new error. Records read so far are kept, and the one during which
    // the error appeared is queued as well.
    for (uint32_t i = 0; i < count && r.GetErrorCount() == before; ++i) {
      r.ReadListItemBegin();
      GxActionParam a;
      a.Load(r);
      queue.push_back(a);
      r.ReadListItemEnd();
    }
    r.ReadListEnd();
  }
  GxBool pause = false;
  r.Read("m_ActionPause", pause);
  m_ActionPause = pause;
  // The loaded state may differ from what is on screen, so a redraw is always requested.
  RequestRedraw();
  // The results of the folder and visual loads are not used directly; any error they counted shows
  // up here.
  return r.GetErrorCount() == before;
}
