/*
 * Implements the screen sequences. GxSeqBase starts itself on its inactive step once its work slot
 * is entered, adds a clear entry to render list 0 each post-update, and clears target, depth and
 * stencil when that entry renders; it also gates widget input through CanOperateUI.
 * GxSeqTransitBase adds a fade: when a sequence leaves its slot and the slot's pending sequence is
 * a transit one, the screen is captured into the global render texture and the incoming sequence's
 * fade starts. Mouse, key-input and key-action events stay held until the fade's time runs out,
 * while render list 9 draws the captured image with falling alpha.
 */
#include "task/seq_base.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "base/context.h"
#include "base/log.h"
#include "content/content.h"
#include "content/db_table.h"
#include "graphics/draw2d.h"
#include "graphics/global_targets.h"
#include "graphics/graphics.h"
#include "graphics/texture.h"
#include "task/task_actor.h"
#include "task/task_manage.h"

GxSeqBase::GxSeqBase(GxTaskManage* manager, GxTaskBase* parent, GxStringView name, GxStringView localName,
                     int32_t localIndex)
    : GxTaskFolder(manager, parent, name, localName, localIndex) {
  // Marks the task as a sequence and makes it its own owning sequence; OnLinked repeats the last
  // step so relinking keeps it.
  AddClassFlags(TASKCLASS_SEQUENCE);
  AddTraversalFlags(TASKFLAG_LAST_SIBLING);
  SetOwningSequence(this);
}

void GxSeqBase::OnLinked(int) { SetOwningSequence(this); }

void GxSeqBase::OnSequenceLeave(int slot) {
  GxTaskFolder::OnSequenceLeave(slot);
  // the system dialogs that belong to the screen being left close with it
  if (GetManager()) {
    // The system sequence is told of every other sequence that leaves, but not of its own leaving.
    if (GxSeqBase* sys = GetManager()->GetSystemSequence(); sys && sys != this) sys->OnOtherSequenceLeft(this);
  }
}

int GxSeqBase::Update(int step, int64_t delta) {
  CountUpdate();
  return GxTaskFolder::Update(step, delta);
}

const GxSeqWorkSlot* GxSeqBase::GetSlot() const {
  // Returns null without a manager, or when the index is SEQ_NO_SLOT or otherwise outside the
  // manager's work slots.
  if (!GetManager() || m_WorkIndex < 0 || m_WorkIndex >= GxTaskManage::kWorkSlots) return nullptr;
  return &GetManager()->GetWorkSlot(m_WorkIndex);
}

bool GxSeqBase::IsSlotRunning() const {
  const GxSeqWorkSlot* s = GetSlot();
  return s && s->m_Running;
}

int GxSeqBase::UpdateInactive(int, int64_t) {
  const GxSeqWorkSlot* s = GetSlot();
  if (!s) return 0;
  // Only a slot the manager has marked entered is set running. Otherwise only an error is logged
  // and 0 is returned all the same.
  if (s->m_Entered) {
    GetManager()->SetWorkSlotRunning(m_WorkIndex);
    RequestRedraw();
  } else {
    LogError(u"GxTaskManage::StartMain/シーケンスの準備ができていません seqworkindex=%d\n", m_WorkIndex);
  }
  return 0;
}

int GxSeqBase::PostUpdate(int, int64_t) {
  // The clear entry goes into list 0 with that list's default mode at z 0, and Render receives it
  // as parameter SEQ_RENDER_CLEAR.
  if (GetManager()) GetManager()->GetRenderList(0).Add(RENDERMODE_DEFAULT, this, 0.0f, SEQ_RENDER_CLEAR);
  return 0;
}

int GxSeqBase::Render(int param, int) {
  // Without a manager a fixed colour is used. The depth buffer is cleared to 1 and the stencil to
  // 0.
  const uint32_t color = GetManager() ? GetManager()->Settings().m_ScreenClearColor : 0xFF000000u;
  GxGraphics::Clear(GXCLEAR_TARGET | GXCLEAR_ZBUFFER | GXCLEAR_STENCIL, color, 1.0f, 0);
  return 0;
}

bool GxSeqBase::IsUIEnabled(GxTaskActor* widget) {
  return widget && widget->IsUIEnabledInChain() && !widget->IsUIBusy();
}

bool GxSeqBase::CanOperateUI(GxTaskActor* widget, uint32_t bits) {
  // The checks run in order and the first one that fails decides. Visibility and the final counter
  // test cannot be relaxed by any bit.
  if (!widget || !GetManager()) return false;
  const GxTaskUIState& ui = GetManager()->UIState();
  if (!(bits & UIGATE_IGNORE_BUSY) && widget->IsUIBusy()) return false;
  if (!(bits & UIGATE_IGNORE_ENABLED) && !IsUIEnabled(widget)) return false;
  if (!widget->IsVisibleInChain()) return false;
  if (!(bits & UIGATE_IGNORE_ACTIONS) && !widget->HasNoActions()) return false;
  // A widget passes only when its modal priority is at least the UI state's modal level, so a
  // raised level shuts out widgets of lower priority.
  if (!(bits & UIGATE_IGNORE_MODAL) && ui.m_ModalLevel > widget->GetUIModalPriority()) return false;
  const GxSeqWorkSlot* s = GetSlot();
  // Without a slot, both slot checks pass.
  if (!(bits & UIGATE_IGNORE_NOT_RUNNING) && s && !s->m_Running) return false;
  if (!(bits & UIGATE_IGNORE_PENDING) && s && s->m_Pending) return false;
  // Counter 0 must be 0 for any input at all; counters 1 to 3 are read by the permission queries
  // below.
  return ui.m_Counters[0] == 0;
}

namespace {
// One factory shared by all sequences; it stays null until SetWidgetFactory installs one.
GxSeqBase::WidgetFactory gWidgetFactory = nullptr;
}

void GxSeqBase::SetWidgetFactory(WidgetFactory factory) { gWidgetFactory = factory; }

GxTaskActor* GxSeqBase::CreateUIByType(GxTaskFolder* parent, const DBUIModuleRow& module, const GxString& name,
                                       int32_t index) {
  return gWidgetFactory ? gWidgetFactory(*this, parent, module, name, index) : nullptr;
}

GxTaskActor* GxSeqBase::CreateUIByModule(GxTaskFolder* parent, const DBUILayoutRow& layout, const GxString& name,
                                         int32_t index) {
  const GxDBTables* tables = GetManager() ? GetManager()->GetTables() : nullptr;
  const DBUIModuleRow* module = nullptr;
  if (tables) {
    // FindID returns the passed -1 for a name that is not in the table, which leaves module null
    // and leads to the log below.
    const int32_t id = tables->uiModule.FindID(layout.m_ModuleName, -1);
    if (id >= 0) module = tables->uiModule.GetRow(id);
  }
  if (!module) {
    LogError(u"UIモジュールデータ[%s]が見つかりません:%s\n", layout.m_ModuleName, GetName());
    return nullptr;
  }
  return CreateUIByType(parent, *module, name, index);
}

bool GxSeqBase::CanRunScript() { return true; }
bool GxSeqBase::IsPermission1() { return !GetManager() || GetManager()->UIState().m_Counters[1] == 0; }
bool GxSeqBase::IsPermission2() { return !GetManager() || GetManager()->UIState().m_Counters[2] == 0; }
bool GxSeqBase::IsPermission3() { return !GetManager() || GetManager()->UIState().m_Counters[3] == 0; }

// --- GxTransitParam -------------------------------------------------------------

bool GxTransitParam::Save(GxContentWriterBase& w) const {
  // Each Write runs before the &&, so a failed field does not skip the later ones. The writer's
  // error count is checked on top of the per-field results.
  bool ok = w.Write("m_Transit", static_cast<GxBool>(m_Transit));
  ok = w.Write("m_TransitTimeLeft", static_cast<GxS32>(m_TransitTimeLeft)) && ok;
  ok = w.Write("m_TransitTimeTotal", static_cast<GxS32>(m_TransitTimeTotal)) && ok;
  return ok && w.GetErrorCount() == 0;
}

bool GxTransitParam::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  // The locals start at the current values, so a field the reader lacks keeps its value. Success
  // means the reader's error count did not grow.
  GxBool t = m_Transit;
  GxS32 left = m_TransitTimeLeft, total = m_TransitTimeTotal;
  r.Read("m_Transit", t);
  r.Read("m_TransitTimeLeft", left);
  r.Read("m_TransitTimeTotal", total);
  m_Transit = t;
  m_TransitTimeLeft = left;
  m_TransitTimeTotal = total;
  return r.GetErrorCount() == before;
}

float GxTransitParam::GetProgress() const {
  if (!m_Transit || m_TransitTimeTotal <= 0) return 1.0f;
  // Example: a total of 1000 with 250 left gives 0.75. The difference is taken in 64 bits so a
  // negative left cannot overflow, and the clamp turns a left above the total into 0.
  const float p = static_cast<float>(static_cast<double>(static_cast<int64_t>(m_TransitTimeTotal) - m_TransitTimeLeft) /
                                     static_cast<double>(m_TransitTimeTotal));
  return std::clamp(p, 0.0f, 1.0f);
}

// --- GxSeqTransitBase ---------------------------------------------------------------

namespace {
// The input kinds held back while a fade runs; they are always set and cleared together.
constexpr uint32_t kHeldInput = TASKEVENT_SKIP_MOUSE | TASKEVENT_SKIP_KEYINPUT | TASKEVENT_SKIP_KEYACTION;
}

GxSeqTransitBase::GxSeqTransitBase(GxTaskManage* manager, GxTaskBase* parent, GxStringView name,
                                   GxStringView localName, int32_t localIndex)
    : GxSeqBase(manager, parent, name, localName, localIndex) {
  AddClassFlags(TASKCLASS_TRANSIT);
}

void GxSeqTransitBase::OnSequenceLeave(int slot) {
  GxSeqBase::OnSequenceLeave(slot);
  // A sequence that leaves its slot stops its own fade and releases its held input.
  CancelTransit();
  GxTaskManage* tm = GetManager();
  if (!tm || slot < 0 || slot >= GxTaskManage::kWorkSlots) return;
  // The slot's pending sequence is the one coming in, and only a transit-class sequence gets a
  // fade.
  GxSeqBase* next = tm->GetWorkSlot(slot).m_pPending;
  if (!next || !(next->GetClassFlags() & TASKCLASS_TRANSIT)) return;
  // the old screen in its last state goes into the global render texture
  if (GxTexture* rt = GxGlobalTargets::GetRenderTexture()) tm->CaptureScreen(rt, GxGlobalTargets::GetDepthSurface());
  static_cast<GxSeqTransitBase*>(next)->StartTransit(tm->Settings().m_TransitionTime);
}

bool GxSeqTransitBase::StartTransit(int32_t length) {
  // Left and total both take the length, so progress starts at 0 and the old screen starts fully
  // opaque.
  m_TransitParam.m_TransitTimeLeft = m_TransitParam.m_TransitTimeTotal = length;
  m_TransitParam.m_Transit = true;
  AddEventFlags(kHeldInput);
  RequestRedraw();
  return true;
}

bool GxSeqTransitBase::CancelTransit() {
  if (!m_TransitParam.m_Transit) return false;
  m_TransitParam.m_TransitTimeLeft = 0;
  m_TransitParam.m_Transit = false;
  ClearEventFlags(kHeldInput);
  RequestRedraw();
  return true;
}

int GxSeqTransitBase::UpdateInactive(int step, int64_t delta) {
  if (m_TransitParam.m_Transit) {
    // catch-up steps carry no time and do not advance the fade
    m_TransitParam.m_TransitTimeLeft = static_cast<int32_t>(
        std::max<int64_t>(0, m_TransitParam.m_TransitTimeLeft) - std::min<int64_t>(delta / 1000, INT32_MAX));
    RequestRedraw();
    // While time is left the start step waits; the base start runs only once the fade has ended.
    if (m_TransitParam.m_TransitTimeLeft > 0) return 0;
    m_TransitParam.m_TransitTimeLeft = 0;
    m_TransitParam.m_Transit = false;
  }
  // Cleared on every call, so input is released even when no fade ran.
  ClearEventFlags(kHeldInput);
  return GxSeqBase::UpdateInactive(step, delta);
}

int GxSeqTransitBase::PostUpdate(int step, int64_t delta) {
  GxSeqBase::PostUpdate(step, delta);
  if (m_TransitParam.m_Transit && GetManager())
    GetManager()->GetRenderList(9).Add(RENDERMODE_DEFAULT, this, 0.0f, SEQ_RENDER_TRANSIT);
  return 0;
}

int GxSeqTransitBase::Render(int param, int list) {
  if (param == SEQ_RENDER_TRANSIT) {
    DrawTransit();
    return 0;
  }
  return GxSeqBase::Render(param, list);
}

void GxSeqTransitBase::DrawTransit() {
  if (!m_TransitParam.m_Transit) return;
  GxTexture* rt = GxGlobalTargets::GetRenderTexture();
  if (!rt) return;
  // Example: a progress of 0.25 gives alpha 0.75 and a = 191. An a of 0 skips the draw entirely.
  const float alpha = 1.0f - m_TransitParam.GetProgress();
  const auto a = static_cast<uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
  if (a == 0) return;
  const GxTaskSettings& s = GetManager()->Settings();
  // Draws the screen-size region of the render texture at the origin, unscaled and unrotated,
  // tinted white with alpha a.
  const GxGfxFRect src{0, 0, static_cast<float>(s.m_ScreenWidth), static_cast<float>(s.m_ScreenHeight)};
  GxDraw2D::ResetStatesFor2D();
  GxDraw2D::DrawSprite(rt, 0, 0, src, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{}, GxGfxVec2{}, (a << 24) | 0xFFFFFFu,
                       0, 2);
}

bool GxSeqTransitBase::Save(GxContentWriterBase& w) {
  // The base part is written first, and the fade state is always written after it, even when the
  // base failed.
  bool ok = GxSeqBase::Save(w);
  return m_TransitParam.Save(w) && ok;
}

bool GxSeqTransitBase::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  // The individual results are ignored, so both parts are always read. Success means the reader's
  // error count did not grow.
  GxSeqBase::Load(r);
  m_TransitParam.Load(r);
  // Held input is set again from the loaded flag, so the event flags match the restored fade.
  if (m_TransitParam.m_Transit) AddEventFlags(kHeldInput);
  else ClearEventFlags(kHeldInput);
  return r.GetErrorCount() == before;
}
