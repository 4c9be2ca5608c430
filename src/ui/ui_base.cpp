/*
 * Implements the base of every widget task. It applies module and layout rows; keeps the value,
 * enabled, lock, modal and top-most state; and answers chain questions by walking up while
 * ancestors carry TASKCLASS_UI. Pointer and key input reach HoverOnMove, PressAt and OnNavigate,
 * which set m_EventState and raise events. ReportEvent sends each event to the listener or,
 * without one, to the owning sequence. Update runs each step after the actor update and clears
 * m_EventState at its end, and PostUpdate loads images once and queues the widget for rendering.
 */
#include "ui/ui_base.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "content/content.h"
#include "content/db_table.h"
#include "input/input.h"
#include "graphics/draw2d.h"
#include "graphics/texture.h"
#include "motion/image_set.h"
#include "motion/nc_base.h"
#include "task/task_manage.h"

namespace {

// Upper bound on the tooltip timer, so that a long hover stops the 32-bit timer from growing
// further.
constexpr int32_t kToolTipCap = 86400000;

// The UI ancestors of a widget: the chain rules walk up while the parents
// are widgets.
template <typename F>
void ForUIChain(const GxTaskUIBase* w, F&& f) {
  // The walk includes the widget itself. It ends at the first ancestor that is not a widget, or as
  // soon as f returns false.
  for (const GxTaskBase* t = w; t; t = t->GetParent()) {
    if (!(t->GetClassFlags() & TASKCLASS_UI)) break;
    if (!f(static_cast<const GxTaskUIBase*>(t))) break;
  }
}

// Non-finite values become 0. Other values are clamped to the int32 range before the cast, which
// truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
int32_t Trunc(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

// --- GxUIWidgetRef -----------------------------------------------------------------------

void GxUIWidgetRef::Set(GxTaskUIBase* widget) {
  // Returning early for the same widget keeps a ref from being listed twice. The ref leaves the
  // old widget's list before it joins the new one.
  if (m_pWidget == widget) return;
  if (m_pWidget) std::erase(m_pWidget->m_Refs, this);
  m_pWidget = widget;
  if (m_pWidget) m_pWidget->m_Refs.push_back(this);
}

// --- construction ------------------------------------------------------------------------

GxTaskUIBase::GxTaskUIBase(GxTaskManage* manager, GxTaskBase* parent, GxStringView name, GxStringView localName,
                           int32_t localIndex)
    : GxTaskActor(manager, parent, name, localName, localIndex) {
  AddClassFlags(TASKCLASS_UI);
}

GxTaskUIBase::~GxTaskUIBase() {
  // Every registered ref is set to null so that its holder sees the widget gone; the manager is
  // notified after that.
  for (GxUIWidgetRef* r : m_Refs) r->m_pWidget = nullptr;
  m_Refs.clear();
  GxUIManage::Get().OnWidgetDestroyed(this);
}

// --- module and layout rows ------------------------------------------------------------------

void GxTaskUIBase::ApplyModule(const DBUIModuleRow& row) {
  m_ModuleID = row.m_ID;
  m_Width = row.m_Width;
  m_Height = row.m_Height;
  m_ClientLeft = row.m_ClientLeft;
  m_ClientTop = row.m_ClientTop;
  m_ClientWidth = row.m_ClientWidth;
  m_ClientHeight = row.m_ClientHeight;
  m_ShapeType = row.m_ShapeType;
  m_AnimeSpeed = row.m_AnimeSpeed;
  // a client size of 0 means the size less the margin on both sides; image
  // widgets fill it again once the image tells their size
  if (m_ClientWidth == 0 && m_Width > 0) m_ClientWidth = m_Width - 2 * m_ClientLeft;
  // Example: a width of 200 with a client left of 8 gives a client width of 184; the same rule
  // applies to the height.
  if (m_ClientHeight == 0 && m_Height > 0) m_ClientHeight = m_Height - 2 * m_ClientTop;
  RequestRedraw();
}

void GxTaskUIBase::ApplyLayout(const DBUILayoutRow& row) {
  // Visibility goes through Show and Hide, so hover, hold and focus state are reset the same way
  // as for any other show or hide.
  if (row.m_Visible != 0) Show();
  else Hide();
  m_Enabled = row.m_Enabled != 0;
  // The range is set before the value.
  SetMax(row.m_Max);
  SetMin(row.m_Min);
  SetValue(static_cast<int32_t>(row.m_Value));
  m_GroupID = row.m_GroupID;
  SetText(row.m_Text);
  m_Label = row.m_Label;
  m_SystemSoundID = row.m_SystemSoundID;
  m_AutoHelpTime = row.m_AutoHelpTime;
  m_Descript = row.m_Descript;
  SetPosition(GxVector3{row.m_Left, row.m_Top, 0.0f});
  SetOrderZ(row.m_OrderZ);
}

// --- values ------------------------------------------------------------------------------------

void GxTaskUIBase::SetEnabled(bool enabled) {
  if (m_Enabled == enabled) return;
  m_Enabled = enabled;
  // Disabling a widget ends any hold in progress.
  if (!enabled) CancelHold();
  RequestRedraw();
}

void GxTaskUIBase::SetValueF(double value) {
  // The comparison is exact, and a redraw is requested only when the value changes.
  if (m_Value == value) return;
  m_Value = value;
  RequestRedraw();
}

int32_t GxTaskUIBase::GetValueInt() const { return Trunc(GetValue()); }

int32_t GxTaskUIBase::GetValueRounded() const {
  const double v = GetValue();
  // For the range 0..10, 9.6 gives min(Trunc(10.1), 10) = 10 and 2.5 gives 3. For -10..0, -2.5
  // gives -3. For a range that spans zero, the value is only truncated.
  if (m_Max > 0 && m_Min >= 0) return std::min(Trunc(v + 0.5), Trunc(m_Max));
  if (m_Max < 0 && m_Min <= 0) return std::max(Trunc(v - 0.5), Trunc(m_Min));
  return Trunc(v);
}

void GxTaskUIBase::SetMax(double max) { m_Max = max; }
void GxTaskUIBase::SetMin(double min) { m_Min = min; }

void GxTaskUIBase::SetClientRect(int32_t left, int32_t top, int32_t width, int32_t height) {
  m_ClientLeft = left;
  m_ClientTop = top;
  m_ClientWidth = width;
  m_ClientHeight = height;
  RequestRedraw();
}

void GxTaskUIBase::SetText(GxStringView text) {
  if (m_Text == text) return;
  m_Text = GxString(text);
  RequestRedraw();
}

void GxTaskUIBase::SetTopMost(bool on) {
  m_TopMostFlag = on;
  RequestRedraw();
}

void GxTaskUIBase::SetImageAlpha(int32_t alpha) {
  if (m_ImageAlpha == alpha) return;
  m_ImageAlpha = alpha;
  RequestRedraw();
}

void GxTaskUIBase::SetListener(GxUIListenerBase* listener) {
  m_pListener = listener;
  // a widget as listener is followed, so that its deletion leaves none
  m_ListenerWidget.Set(dynamic_cast<GxTaskUIBase*>(listener));
}

void GxTaskUIBase::CenterX(float offset) {
  // Without an actor parent the width falls back to 1024. A widget parent gives its own width, and
  // any other actor gives its content width.
  int32_t parentWidth = 1024;
  if (GxTaskBase* p = GetParent(); p && (p->GetClassFlags() & TASKCLASS_ACTOR)) {
    parentWidth = (p->GetClassFlags() & TASKCLASS_UI) ? static_cast<GxTaskUIBase*>(p)->GetWidth()
                                                        : static_cast<GxTaskActor*>(p)->GetContentWidth();
  }
  GxVector3 pos = GetPosition();
  // The halving is integer division: a parent width of 1024 and a widget width of 301 put x at
  // offset + 361.
  pos.x = offset + static_cast<float>((parentWidth - m_Width) / 2);
  SetPosition(pos);
}

void GxTaskUIBase::CenterY(float offset) {
  int32_t parentHeight = 768;
  if (GxTaskBase* p = GetParent(); p && (p->GetClassFlags() & TASKCLASS_ACTOR)) {
    parentHeight = (p->GetClassFlags() & TASKCLASS_UI) ? static_cast<GxTaskUIBase*>(p)->GetHeight()
                                                         : static_cast<GxTaskActor*>(p)->GetContentHeight();
  }
  GxVector3 pos = GetPosition();
  pos.y = offset + static_cast<float>((parentHeight - m_Height) / 2);
  SetPosition(pos);
}

// --- chain rules -----------------------------------------------------------------------------

bool GxTaskUIBase::IsVisibleInUIChain() const {
  bool visible = true;
  // The lambda returns what it assigns, so the walk continues while each widget is visible and
  // ends false at the first hidden one.
  ForUIChain(this, [&](const GxTaskUIBase* w) { return visible = w->IsVisible(); });
  return visible;
}

bool GxTaskUIBase::IsEnabledInChain() const {
  bool enabled = true;
  ForUIChain(this, [&](const GxTaskUIBase* w) { return enabled = w->m_Enabled; });
  return enabled;
}

bool GxTaskUIBase::IsIdleInChain() const {
  bool idle = true;
  ForUIChain(this, [&](const GxTaskUIBase* w) { return idle = w->HasNoActions(); });
  return idle;
}

int32_t GxTaskUIBase::GetModalPriorityInChain() const {
  bool any = false;
  int32_t best = 0;
  // The whole chain is walked, and the highest priority among modal widgets wins. The result is 0
  // when no widget in the chain is modal.
  ForUIChain(this, [&](const GxTaskUIBase* w) {
    if (w->m_ModalFlag && (!any || w->m_ModalPriority > best)) {
      best = w->m_ModalPriority;
      any = true;
    }
    return true;
  });
  return any ? best : 0;
}

bool GxTaskUIBase::IsTopMostInChain() const {
  bool top = false;
  // The walk stops at the first top-most widget, with the result true.
  ForUIChain(this, [&](const GxTaskUIBase* w) { return !(top = w->m_TopMostFlag); });
  return top;
}

int32_t GxTaskUIBase::GetAlphaInChain() const {
  // Example: an own alpha of 128 under a parent alpha of 128 gives 128 * 128 / 255 = 64. Values
  // outside 0..255 are clamped first.
  int64_t a = std::clamp(m_ImageAlpha, 0, 255);
  for (const GxTaskBase* t = GetParent(); t && (t->GetClassFlags() & TASKCLASS_UI); t = t->GetParent())
    a = a * std::clamp(static_cast<const GxTaskUIBase*>(t)->m_ImageAlpha, 0, 255) / 255;
  return static_cast<int32_t>(a);
}

int32_t GxTaskUIBase::Unlock() {
  // The count never drops below 0; the return value is the count that remains.
  if (m_LockCount > 0) --m_LockCount;
  return m_LockCount;
}

bool GxTaskUIBase::IsLockedInChain() const {
  bool locked = false;
  ForUIChain(this, [&](const GxTaskUIBase* w) { return !(locked = w->m_LockCount > 0); });
  return locked;
}

// --- hit tests and the gate --------------------------------------------------------------

bool GxTaskUIBase::HitTestClient(const GxVector3& pos, float x, float y) const {
  const float left = pos.x + static_cast<float>(m_ClientLeft);
  const float top = pos.y + static_cast<float>(m_ClientTop);
  // The test is half-open: a client left of 10 at pos.x 50 with a width of 100 covers x from 60 up
  // to, but not including, 160.
  return left <= x && x < left + static_cast<float>(m_ClientWidth) && top <= y &&
         y < top + static_cast<float>(m_ClientHeight);
}

bool GxTaskUIBase::HitTestFull(const GxVector3& pos, float x, float y) const {
  return pos.x <= x && x < pos.x + static_cast<float>(m_Width) && pos.y <= y &&
         y < pos.y + static_cast<float>(m_Height);
}

// The hit test uses the client rectangle, not the full width and height.
bool GxTaskUIBase::HitTest(float x, float y) const { return HitTestClient(GetScreenPos(), x, y); }

bool GxTaskUIBase::CanOperate(uint32_t relax) const {
  GxSeqBase* seq = GetOwningSequence();
  // A widget with no owning sequence, or one that is not active, cannot operate. Otherwise the
  // sequence decides, given the relax flags.
  if (!seq || !IsActive()) return false;
  return seq->CanOperateUI(const_cast<GxTaskUIBase*>(this), relax);
}

bool GxTaskUIBase::PassesVisibilityTest() const { return !IsPaused() && IsVisibleInChain(); }

// --- events ------------------------------------------------------------------------------------

int GxTaskUIBase::ReportEventCode(int32_t code, int32_t param) {
  GxUIEvent e;
  e.m_pSender = this;
  e.m_EventCode = code;
  e.m_Param = param;
  return ReportEvent(e);
}

int GxTaskUIBase::ReportEvent(const GxUIEvent& event) {
  GxUIListenerBase* receiver = m_pListener;
  GxTaskBase* task = nullptr;
  if (receiver) {
    // A listener that is not a task gets no paused or killed check.
    task = dynamic_cast<GxTaskBase*>(receiver);
  } else {
    GxSeqBase* seq = GetOwningSequence();
    receiver = seq;
    task = seq;
  }
  if (!receiver) return 0;
  // An event for a receiver task that is paused or killed is dropped, and 0 is returned.
  if (task && (task->IsPaused() || task->IsKilled())) return 0;
  GxUIEvent e = event;
  if (!e.m_pSender) e.m_pSender = this;
  return receiver->OnUIEvent(this, e);
}

int GxTaskUIBase::RaiseEvent(int32_t code, float x, float y, int32_t param) {
  // A code outside the report filter raises nothing and returns 0. Otherwise the event carries the
  // client rectangle in screen coordinates.
  if (!IsEventReported(code)) return 0;
  GxUIEvent e;
  e.m_pSender = this;
  e.m_EventCode = code;
  e.m_Param = param;
  e.m_PointerX = x;
  e.m_PointerY = y;
  e.m_Position = GetScreenPos();
  const float l = e.m_Position.x + static_cast<float>(m_ClientLeft);
  const float t = e.m_Position.y + static_cast<float>(m_ClientTop);
  e.m_Rect = GxFRect{l, t, l + static_cast<float>(m_ClientWidth), t + static_cast<float>(m_ClientHeight)};
  return ReportEvent(e);
}

void GxTaskUIBase::UpdateToolTip(int32_t elapsedMs, float x, float y) {
  // When the widget is not hovered, or its help time is -1, the timer resets and no tip is shown.
  if (m_HoverCount == 0 || m_AutoHelpTime == -1) {
    m_ToolTipTimer = 0;
    return;
  }
  const int32_t old = m_ToolTipTimer;
  const int64_t now = std::min<int64_t>(static_cast<int64_t>(old) + std::max(elapsedMs, 0), kToolTipCap);
  m_ToolTipTimer = static_cast<int32_t>(now);
  // a delay of 0 shows the tip in the first update that carries time
  const bool due = (old < m_AutoHelpTime && now >= m_AutoHelpTime) || (m_AutoHelpTime == 0 && old == 0 && now > 0);
  if (due) GxUIManage::Get().ShowToolTip(this, m_Descript, x, y);
}

// --- navigation --------------------------------------------------------------------------------

void GxTaskUIBase::SetFocused(bool focused) {
  if (m_Focused == focused) return;
  m_Focused = focused;
  RequestRedraw();
  // Losing focus ends any hold.
  if (!focused) CancelHold();
  // the keys give the same enter and leave as the pointer, unless the
  // pointer already gave them
  if (m_HoverCount == 0 && CanOperate(0)) {
    m_EventState = focused ? UIEVENT_ENTER : UIEVENT_LEAVE;
    // The events are raised at the centre of the client rectangle in screen coordinates.
    const float cx = GetScreenPos().x + static_cast<float>(m_ClientLeft + m_ClientWidth / 2);
    const float cy = GetScreenPos().y + static_cast<float>(m_ClientTop + m_ClientHeight / 2);
    RaiseEvent(m_EventState, cx, cy);
  }
}

int GxTaskUIBase::OnNavigate(GxUINavCommand command) {
  const GxVector3 p = GetScreenPos();
  const float cx = p.x + static_cast<float>(m_ClientLeft) + static_cast<float>(m_ClientWidth) / 2.0f;
  const float cy = p.y + static_cast<float>(m_ClientTop) + static_cast<float>(m_ClientHeight) / 2.0f;
  switch (command) {
    case GxUINavCommand::DecideDown:
      // The flag is cleared before the press so that a hold the press starts is marked as
      // key-owned. If no hold begins, the flag is set so that DecideUp leaves other holds alone.
      m_HoldFromMouse = false;
      PressAt(cx, cy);
      m_HoldFromMouse = !IsHolding();
      return 1;
    case GxUINavCommand::DecideUp:
      // Only key-owned holds are released here; mouse-owned holds wait for OnLButtonUp.
      if (IsHolding() && !m_HoldFromMouse) ReleaseAt(cx, cy);
      return 1;
    // Other commands are not consumed.
    default:
      return 0;
  }
}

// --- task overrides ---------------------------------------------------------------------------

void GxTaskUIBase::ResetUIState() {
  // A redraw is requested only when a hover, an event state or the pressed look was showing.
  if (m_HoverCount || m_EventState || m_PressTimer) RequestRedraw();
  m_HoverCount = 0;
  m_ToolTipTimer = 0;
  m_EventState = 0;
  m_PressTimer = 0;
}

void GxTaskUIBase::EnsureImages() {
  // Images load at most once, until m_ImagesTried is cleared by leaving a sequence with auto
  // release on, or by Load.
  if (m_ImagesTried) return;
  m_ImagesTried = true;
  LoadImage();
  RequestRedraw();
}

void GxTaskUIBase::OnSequenceEnter(int slot) {
  GxTaskActor::OnSequenceEnter(slot);
  // Marking the images as tried before loading keeps EnsureImages in PostUpdate from loading them
  // a second time.
  m_ImagesTried = true;
  LoadImage();
  ResetUIState();
  RequestRedraw();
}

void GxTaskUIBase::OnSequenceLeave(int slot) {
  GxTaskActor::OnSequenceLeave(slot);
  CancelHold();
  // Focus is cleared in the manager only when this widget holds it.
  if (m_Focused) GxUIManage::Get().ClearFocus();
  ResetUIState();
  // Images are kept unless the auto-release flag is set; with it set, they load again on the next
  // entry or PostUpdate.
  if (m_AutoReleaseImageFlag) {
    ReleaseImage();
    m_ImagesTried = false;
  }
}

int GxTaskUIBase::OnKill() {
  CancelHold();
  if (m_Focused) GxUIManage::Get().ClearFocus();
  return GxTaskActor::OnKill();
}

void GxTaskUIBase::OnPause() {
  CancelHold();
  GxTaskActor::OnPause();
}

void GxTaskUIBase::Show() {
  GxTaskActor::Show();
  ResetUIState();
}

void GxTaskUIBase::Hide() {
  // Hiding ends any hold, drops focus and clears hover, so a hidden widget keeps no pressed or
  // hovered look.
  GxTaskActor::Hide();
  CancelHold();
  if (m_Focused) GxUIManage::Get().ClearFocus();
  ResetUIState();
}

float GxTaskUIBase::PointerX() const { return GxUIManage::Get().GetPointerX(); }
float GxTaskUIBase::PointerY() const { return GxUIManage::Get().GetPointerY(); }

void GxTaskUIBase::CheckHoverLeave() {
  if (m_HoverCount == 0) return;
  const GxUIManage& ui = GxUIManage::Get();
  // Hover is kept while the pointer is still over the client rectangle.
  if (ui.HasPointer() && HitTest(ui.GetPointerX(), ui.GetPointerY())) return;
  // While the widget cannot operate, hover is kept and no leave event is raised.
  if (!CanOperate(0)) return;
  m_HoverCount = 0;
  m_EventState = UIEVENT_LEAVE;
  RequestRedraw();
  RaiseEvent(UIEVENT_LEAVE, ui.GetPointerX(), ui.GetPointerY());
}

bool GxTaskUIBase::HoldLost(bool fromMouse) const {
  // A hold is lost when the widget is inactive, paused or hidden, or when the gate refuses it even
  // with actions ignored.
  if (!IsActive() || !PassesVisibilityTest() || !CanOperate(UIGATE_IGNORE_ACTIONS)) return true;
  if (fromMouse) {
    // a release that never reached the widget (another task consumed it,
    // the window lost it) still ends the hold
    if (const GxInput* in = GxInput::Get(); in && !in->GetDeviceState(1).IsDown(1)) return true;
  }
  return false;
}

int GxTaskUIBase::Update(int step, int64_t delta) {
  // Microseconds become whole milliseconds, and a negative delta counts as 0.
  const int32_t ms = static_cast<int32_t>(std::max<int64_t>(delta, 0) / 1000);
  // This is taken before the actor update so that actions ending during this update can be
  // detected.
  const bool hadActions = !HasNoActions();
  GxTaskActor::Update(step, delta);
  // The event is raised only on that transition, with the gate relaxed for enabled, modal,
  // not-running and pending checks.
  if (hadActions && HasNoActions() &&
      CanOperate(UIGATE_IGNORE_ENABLED | UIGATE_IGNORE_MODAL | UIGATE_IGNORE_NOT_RUNNING | UIGATE_IGNORE_PENDING))
    RaiseEvent(UIEVENT_ACTIONS_ENDED, PointerX(), PointerY());
  CheckHoverLeave();
  if (IsHolding() && HoldLost(m_HoldFromMouse)) CancelHold();
  if (UsesToolTip()) UpdateToolTip(ms, PointerX(), PointerY());
  UpdateWidget(ms);
  // Clearing the event state after UpdateWidget makes an enter, leave or press state last exactly
  // one update.
  m_EventState = 0;
  // The press timer counts updates. A redraw is requested when it reaches 0 so that the pressed
  // image goes away.
  if (m_PressTimer > 0 && --m_PressTimer == 0) RequestRedraw();
  return 0;
}

int GxTaskUIBase::PostUpdate(int step, int64_t delta) {
  // Images are loaded even while the widget is hidden or paused.
  EnsureImages();
  if (!GetManager() || !PassesVisibilityTest()) return 0;
  // depth is relative to the parent widget
  float z = GetOrderZ();
  // Depth adds the OrderZ of every widget ancestor: 1 on a parent at 5 sorts at 6.
  for (const GxTaskBase* t = GetParent(); t && (t->GetClassFlags() & TASKCLASS_UI); t = t->GetParent())
    z += static_cast<const GxTaskUIBase*>(t)->GetOrderZ();
  // A widget in a top-most chain goes to the top-most list. Both lists take the widget in
  // ascending order of z.
  GetManager()->GetRenderList(IsTopMostInChain() ? UI_RENDER_LIST_TOPMOST : UI_RENDER_LIST)
      .Add(RENDERMODE_ASCEND, this, z, 0);
  return 0;
}

GxMatrix GxTaskUIBase::WorldMatrix() const {
  const GxVector3 p = GetScreenPos();
  const GxVector3 c = GetCenter(), s = GetScale(), r = GetRotation();
  return GxNcLocalMatrix(GxVector4{c.x, c.y, c.z, 0}, s.x, s.y, s.z, GxVector4{r.x, r.y, r.z, 0},
                         GxVector4{p.x, p.y, p.z, 0});
}

void GxTaskUIBase::TakeImageSize(int32_t width, int32_t height) {
  // Only sizes that are still 0 are filled. Example: an image of 200 by 50 with a client left of 8
  // and top of 4 gives a client area of 184 by 42, if those were 0.
  if (m_Width == 0) m_Width = width;
  if (m_Height == 0) m_Height = height;
  if (m_ClientWidth == 0) m_ClientWidth = m_Width - 2 * m_ClientLeft;
  if (m_ClientHeight == 0) m_ClientHeight = m_Height - 2 * m_ClientTop;
}

void GxTaskUIBase::DrawImage(const GxNcOriginImage* image, int32_t pattern, float dx, float dy,
                             float opacity) const {
  if (!image || opacity <= 0.0f) return;
  // The offset translation is applied before the world matrix, and only when the offset is not
  // zero.
  const GxMatrix m = (dx == 0.0f && dy == 0.0f) ? WorldMatrix() : GxNcMatMul(GxNcTranslation(dx, dy, 0), WorldMatrix());
  DrawPattern(pattern, image, m, opacity, GetColor0(), GetColor1(), GetBlendMode());
}

void GxTaskUIBase::DrawImageClipped(const GxNcOriginImage* image, int32_t pattern, const GxRect& clip, float dx,
                                    float dy, float opacity) const {
  const GxNcPattern* p = image ? image->GetPattern(pattern) : nullptr;
  if (!p || opacity <= 0.0f) return;
  // the clipped quad stays anchored at the pattern's offset: move it so that
  // the part shown stays where it is in the picture
  dx += static_cast<float>(std::max<int64_t>(static_cast<int64_t>(clip.left) - p->m_CrammedOffsetLeft, 0));
  dy += static_cast<float>(std::max<int64_t>(static_cast<int64_t>(clip.top) - p->m_CrammedOffsetTop, 0));
  const GxMatrix m = (dx == 0.0f && dy == 0.0f) ? WorldMatrix() : GxNcMatMul(GxNcTranslation(dx, dy, 0), WorldMatrix());
  DrawPatternClipped(pattern, image, clip, m, opacity, GetColor0(), GetColor1(), GetBlendMode());
}

void GxTaskUIBase::DrawTexture(GxTexture* texture, float opacity, float opacity2) const {
  if (!texture || opacity <= 0.0f) return;
  const float w = static_cast<float>(texture->GetImageWidth()), h = static_cast<float>(texture->GetImageHeight());
  // A texture whose image has no width or height draws nothing.
  if (w <= 0 || h <= 0) return;
  const GxMatrix m = WorldMatrix();
  // The corners run top-left, bottom-left, bottom-right, top-right, in image pixels, and are then
  // moved by the world matrix.
  const GxVector4 corner[4] = {{0, 0, 0, 0}, {0, h, 0, 0}, {w, h, 0, 0}, {w, 0, 0, 0}};
  GxGfxVec2 pos[4];
  for (int i = 0; i < 4; ++i) {
    const GxVector4 v = GxNcTransformPoint(corner[i], m);
    pos[i] = GxGfxVec2{v.x, v.y};
  }
  const GxGfxFRect uv{0, 0, texture->ToU(w), texture->ToV(h)};
  const GxFColor c = GetColor0(), c2 = GetColor1();
  // The diffuse alpha is scaled by opacity and the specular alpha by opacity2, with the same
  // colour at all four corners.
  const GxColor d = GxNcPackColor(c.r, c.g, c.b, c.a * opacity);
  const GxColor s = GxNcPackColor(c2.r, c2.g, c2.b, c2.a * opacity2);
  const GxColor diffuse[4] = {d, d, d, d}, specular[4] = {s, s, s, s};
  GxDraw2D::DrawQuad(texture, pos, uv, diffuse, specular, GetBlendMode());
}

float GxTaskUIBase::ButtonOpacity() const {
  // Example: an alpha of 255 with a chain alpha of 128 gives about 0.502.
  return static_cast<float>(std::clamp(GetAlpha(), 0, 255)) * static_cast<float>(GetAlphaInChain()) / 255.0f /
         255.0f;
}

// Unlike ButtonOpacity, this uses only the widget's own actor alpha.
float GxTaskUIBase::PanelOpacity() const { return static_cast<float>(std::clamp(GetAlpha(), 0, 255)) / 255.0f; }

int32_t GxTaskUIBase::ComputeButtonImageIndex() const {
  // 1 while pressed or while the press timer runs; 2 for the hover look when operable; 0
  // otherwise.
  if (m_EventState == UIEVENT_PRESS || m_PressTimer > 0) return 1;
  if (IsHoverLook() && CanOperate(0)) return 2;
  return 0;
}

// --- pointer -----------------------------------------------------------------------------------

bool GxTaskUIBase::HoverOnMove(float x, float y) {
  const bool inside = HitTest(x, y);
  // Enter is raised only on the change from not hovered, so repeated moves inside raise it once.
  if (inside && m_HoverCount == 0 && CanOperate(0)) {
    m_HoverCount = 1;
    m_EventState = UIEVENT_ENTER;
    RequestRedraw();
    // the pointer takes over from the keys
    GxUIManage& ui = GxUIManage::Get();
    if (ui.GetFocus() && ui.GetFocus() != this) ui.ClearFocus();
    RaiseEvent(UIEVENT_ENTER, x, y);
  }
  // Returns whether the pointer is inside, even when the widget cannot operate.
  return inside;
}

bool GxTaskUIBase::PressAt(float x, float y) {
  if (!HitTest(x, y) || !CanOperate(0)) return false;
  // BeforePressEvent can refuse the press, and then no state changes.
  if (!BeforePressEvent(x, y)) return false;
  m_EventState = UIEVENT_PRESS;
  // The pressed look lasts kUIPressTimerUpdates updates; Update counts them down.
  m_PressTimer = kUIPressTimerUpdates;
  m_PressX = x;
  m_PressY = y;
  RequestRedraw();
  RaiseEvent(UIEVENT_PRESS, x, y);
  return true;
}

int GxTaskUIBase::OnMouseMove(float x, float y, uint32_t) {
  GxUIManage::Get().NotePointer(x, y);
  const bool inside = HoverOnMove(x, y);
  // The move is consumed only when the block flag is set, the pointer is inside and the widget is
  // visible.
  return (m_MouseMoveBlockFlag && inside && PassesVisibilityTest()) ? 1 : 0;
}

int GxTaskUIBase::OnLButtonDown(float x, float y, uint32_t, int) {
  GxUIManage::Get().NotePointer(x, y);
  // The flag is set before PressAt, so a hold the press starts counts as mouse-owned.
  m_HoldFromMouse = true;
  if (!PressAt(x, y)) return 0;
  // A press that starts is consumed only when the event block flag is set.
  return m_EventBlockFlag ? 1 : 0;
}

int GxTaskUIBase::OnLButtonUp(float x, float y, uint32_t) {
  GxUIManage::Get().NotePointer(x, y);
  // a release is never consumed: every widget that holds must see it
  if (IsHolding() && m_HoldFromMouse) ReleaseAt(x, y);
  return 0;
}

int GxTaskUIBase::OnKeyAction(const GxKeyActionState& state, int step, int64_t) {
  return GxUIManage::Get().OnWidgetKeyAction(this, state, step);
}

// --- saving ------------------------------------------------------------------------------------

bool GxTaskUIBase::Save(GxContentWriterBase& w) {
  bool ok = GxTaskActor::Save(w);
  ok = w.Write("m_Enabled", m_Enabled) && ok;
  ok = w.Write("m_Value", m_Value) && ok;
  ok = w.Write("m_Max", m_Max) && ok;
  ok = w.Write("m_Min", m_Min) && ok;
  ok = w.Write("m_Change", m_Change) && ok;
  ok = w.Write("m_GroupID", m_GroupID) && ok;
  ok = w.Write("m_ModuleID", m_ModuleID) && ok;
  ok = w.Write("m_Text", m_Text) && ok;
  ok = w.Write("m_Label", m_Label) && ok;
  ok = w.Write("m_SystemSoundID", m_SystemSoundID) && ok;
  ok = w.Write("m_AutoHelpTime", m_AutoHelpTime) && ok;
  ok = w.Write("m_Descript", m_Descript) && ok;
  ok = w.Write("m_Width", m_Width) && ok;
  ok = w.Write("m_Height", m_Height) && ok;
  ok = w.Write("m_ClientLeft", m_ClientLeft) && ok;
  ok = w.Write("m_ClientTop", m_ClientTop) && ok;
  ok = w.Write("m_ClientWidth", m_ClientWidth) && ok;
  ok = w.Write("m_ClientHeight", m_ClientHeight) && ok;
  ok = w.Write("m_ShapeType", m_ShapeType) && ok;
  ok = w.Write("m_AnimeSpeed", m_AnimeSpeed) && ok;
  ok = w.Write("m_ModalFlag", m_ModalFlag) && ok;
  ok = w.Write("m_ModalPriority", m_ModalPriority) && ok;
  ok = w.Write("m_TopMostFlag", m_TopMostFlag) && ok;
  ok = w.Write("m_ImageAlpha", m_ImageAlpha) && ok;
  ok = w.Write("m_EventState", m_EventState) && ok;
  ok = w.Write("m_HoverCount", m_HoverCount) && ok;
  ok = w.Write("m_EventReportFlags", m_EventReportFlags) && ok;
  ok = w.Write("m_EventBlockFlag", m_EventBlockFlag) && ok;
  ok = w.Write("m_MouseMoveBlockFlag", m_MouseMoveBlockFlag) && ok;
  ok = w.Write("m_AutoReleaseImageFlag", m_AutoReleaseImageFlag) && ok;
  ok = w.Write("m_LockCount", m_LockCount) && ok;
  // The save succeeds only if every write succeeded and the writer recorded no errors.
  return ok && w.GetErrorCount() == 0;
}

bool GxTaskUIBase::Load(GxContentReaderBase& r) {
  // The error count is taken before the base load, so errors in the actor's fields also make the
  // load fail.
  const int before = r.GetErrorCount();
  GxTaskActor::Load(r);
  r.Read("m_Enabled", m_Enabled);
  r.Read("m_Value", m_Value);
  r.Read("m_Max", m_Max);
  r.Read("m_Min", m_Min);
  r.Read("m_Change", m_Change);
  r.Read("m_GroupID", m_GroupID);
  r.Read("m_ModuleID", m_ModuleID);
  m_Text = r.ReadWString("m_Text");
  m_Label = r.ReadWString("m_Label");
  r.Read("m_SystemSoundID", m_SystemSoundID);
  r.Read("m_AutoHelpTime", m_AutoHelpTime);
  m_Descript = r.ReadWString("m_Descript");
  r.Read("m_Width", m_Width);
  r.Read("m_Height", m_Height);
  r.Read("m_ClientLeft", m_ClientLeft);
  r.Read("m_ClientTop", m_ClientTop);
  r.Read("m_ClientWidth", m_ClientWidth);
  r.Read("m_ClientHeight", m_ClientHeight);
  r.Read("m_ShapeType", m_ShapeType);
  r.Read("m_AnimeSpeed", m_AnimeSpeed);
  r.Read("m_ModalFlag", m_ModalFlag);
  r.Read("m_ModalPriority", m_ModalPriority);
  r.Read("m_TopMostFlag", m_TopMostFlag);
  r.Read("m_ImageAlpha", m_ImageAlpha);
  r.Read("m_EventState", m_EventState);
  r.Read("m_HoverCount", m_HoverCount);
  r.Read("m_EventReportFlags", m_EventReportFlags);
  r.Read("m_EventBlockFlag", m_EventBlockFlag);
  r.Read("m_MouseMoveBlockFlag", m_MouseMoveBlockFlag);
  r.Read("m_AutoReleaseImageFlag", m_AutoReleaseImageFlag);
  r.Read("m_LockCount", m_LockCount);
  // A negative lock count is read as 0.
  if (m_LockCount < 0) m_LockCount = 0;
  // the images are found again when the task starts
  CancelHold();
  ReleaseImage();
  m_ImagesTried = false;
  // The hover count and event state just read are discarded here, so a loaded widget starts
  // unhovered and unpressed.
  ResetUIState();
  RequestRedraw();
  return r.GetErrorCount() == before;
}

// --- lookup ------------------------------------------------------------------------------------

GxTaskUIBase* GxFindWidget(const GxTaskBase* root, GxStringView localName, int32_t index) {
  if (!root) return nullptr;
  // The search is depth-first, going into a child's subtree before its next sibling, and the first
  // match is returned. Killed widgets are never returned, but their children are still searched.
  for (GxTaskBase* c = root->GetFirstChild(); c; c = c->GetNext()) {
    if ((c->GetClassFlags() & TASKCLASS_UI) && !c->IsKilled() && c->GetLocalName() == localName &&
        c->GetLocalIndex() == index)
      return static_cast<GxTaskUIBase*>(c);
    if (GxTaskUIBase* w = GxFindWidget(c, localName, index)) return w;
  }
  return nullptr;
}

bool GxUIPressBack(const GxTaskBase* root) {
  GxTaskUIBase* back = GxFindWidget(root, u"btn_back");
  if (!back || !back->CanOperate(0)) return false;
  // The press goes straight to the receiver, with no report filter and no pointer position. The
  // function returns true once the press is sent, whatever the receiver answers.
  back->ReportEventCode(UIEVENT_PRESS);
  return true;
}
