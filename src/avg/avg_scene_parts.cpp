/*
 * Implements three tasks of the playing screen. AvgTaskProxyMain resolves a sequence and a task by
 * name and, while both are found, drives the receiving task's children through update, post-update
 * and the sequence enter and leave walks; the names are saved and looked up again on load.
 * AvgBackgroundTransitLayer keeps a screen-sized render target and an optional mask texture, and
 * draws the target either through the transition mask or with a plain alpha fade at the current
 * progress. AvgNameImageLayer queues itself in the widgets' render list at a depth summed from its
 * UI ancestors.
 */
#include "avg/avg_scene_parts.h"

#include <algorithm>

#include "base/log.h"
#include "content/content.h"
#include "content/file.h"
#include "graphics/draw2d.h"
#include "graphics/graphics.h"
#include "graphics/texture.h"
#include "task/task_manage.h"
#include "ui/ui_base.h"

// --- the proxy ----------------------------------------------------------------------------

namespace {

// The manager's active update walk, over one subtree: a task, then its
// children; skip flags skip a subtree, no-descend flags keep the children
// out, only active tasks count.
void UpdateWalk(GxTaskBase* t, int step, int64_t delta) {
  // An inactive or skip-flagged task is left out together with its whole subtree.
  if (!t->IsActive() || (t->GetTraversalFlags() & TASKFLAG_SKIP_UPDATE)) return;
  t->Update(step, delta);
  if (t->GetTraversalFlags() & TASKFLAG_NO_DESCEND_UPDATE) return;
  for (GxTaskBase* c = t->GetFirstChild(); c;) {
    // The next sibling is read before the visit, so a child whose update unlinks itself does not
    // cut the walk short.
    GxTaskBase* next = c->GetNext();
    UpdateWalk(c, step, delta);
    c = next;
  }
}

void PostUpdateWalk(GxTaskBase* t, int step, int64_t delta) {
  if (!t->IsActive() || (t->GetTraversalFlags() & TASKFLAG_SKIP_POSTUPDATE)) return;
  t->PostUpdate(step, delta);
  if (t->GetTraversalFlags() & TASKFLAG_NO_DESCEND_POSTUPDATE) return;
  for (GxTaskBase* c = t->GetFirstChild(); c; c = c->GetNext()) PostUpdateWalk(c, step, delta);
}

template <typename Fn>
void EnterLeaveWalk(GxTaskBase* t, const Fn& fn) {
  // Killed tasks and their subtrees get no enter or leave notice.
  if (t->IsKilled()) return;
  fn(t);
  for (GxTaskBase* c = t->GetFirstChild(); c; c = c->GetNext()) EnterLeaveWalk(c, fn);
}

}  // namespace

AvgTaskProxyMain::AvgTaskProxyMain(GxTaskManage* manager, GxTaskBase* parent, GxStringView name)
    : GxTaskBase(manager, parent, name) {}

int AvgTaskProxyMain::Update(int step, int64_t delta) {
  // With no receiver the proxy does nothing. Only the receiving task's children are walked, never
  // the receiving task itself.
  if (!m_pReceiveTask) return 0;
  for (GxTaskBase* c = m_pReceiveTask->GetFirstChild(); c;) {
    GxTaskBase* next = c->GetNext();
    UpdateWalk(c, step, delta);
    c = next;
  }
  return 0;
}

int AvgTaskProxyMain::PostUpdate(int step, int64_t delta) {
  if (!m_pReceiveTask) return 0;
  for (GxTaskBase* c = m_pReceiveTask->GetFirstChild(); c; c = c->GetNext()) PostUpdateWalk(c, step, delta);
  return 0;
}

void AvgTaskProxyMain::ProxySequenceEnter() {
  if (!m_pReceiveTask) return;
  for (GxTaskBase* c = m_pReceiveTask->GetFirstChild(); c; c = c->GetNext())
    EnterLeaveWalk(c, [](GxTaskBase* t) { t->OnSequenceEnter(-1); });
}

void AvgTaskProxyMain::ProxySequenceLeave() {
  if (!m_pReceiveTask) return;
  for (GxTaskBase* c = m_pReceiveTask->GetFirstChild(); c; c = c->GetNext())
    EnterLeaveWalk(c, [](GxTaskBase* t) { t->OnSequenceLeave(-1); });
}

bool AvgTaskProxyMain::Save(GxContentWriterBase& w) {
  bool ok = GxTaskBase::Save(w);
  ok = w.Write("m_ReceiveSequenceName", m_ReceiveSequenceName) && ok;
  ok = w.Write("m_ReceiveTaskName", m_ReceiveTaskName) && ok;
  return ok;
}

bool AvgTaskProxyMain::Load(GxContentReaderBase& r) {
  bool ok = GxTaskBase::Load(r);
  GxString seq, task;
  ok = r.Read("m_ReceiveSequenceName", seq) && ok;
  ok = r.Read("m_ReceiveTaskName", task) && ok;
  m_ReceiveSequenceName = seq;
  m_ReceiveTaskName = task;
  // Two empty names mean no receiver was ever set, so no lookup is tried and nothing is logged.
  if (seq.empty() && task.empty()) {
    Clear();
  } else if (!LookUp()) {
    // A receiver that can no longer be found is logged and the proxy is cleared, while the return
    // value still reflects only the reads.
    LogError(u"AvgTaskProxyMainにタスクを設定できませんでした(%s/%s)\n", seq, task);
    Clear();
  }
  return ok;
}

bool AvgTaskProxyMain::SetReceiver(const GxString& sequenceName, const GxString& taskName) {
  m_ReceiveSequenceName = sequenceName;
  m_ReceiveTaskName = taskName;
  // On failure the names are cleared as well, so a later Save writes empty names.
  if (LookUp()) return true;
  Clear();
  return false;
}

bool AvgTaskProxyMain::LookUp() {
  GxTaskManage* tm = GetManager();
  // If either task is missing, both pointers are reset, so the walks never run with only half a
  // receiver.
  m_pReceiveSequence = tm ? tm->FindTask(m_ReceiveSequenceName) : nullptr;
  m_pReceiveTask = tm ? tm->FindTask(m_ReceiveTaskName) : nullptr;
  if (m_pReceiveSequence && m_pReceiveTask) return true;
  m_pReceiveSequence = m_pReceiveTask = nullptr;
  return false;
}

void AvgTaskProxyMain::Clear() {
  m_ReceiveSequenceName.clear();
  m_ReceiveTaskName.clear();
  m_pReceiveSequence = m_pReceiveTask = nullptr;
}

// --- the background transition layer --------------------------------------------------------

AvgBackgroundTransitLayer::AvgBackgroundTransitLayer(GxTaskManage* manager, GxTaskBase* parent, GxStringView name)
    : GxTaskLayer(manager, parent, name) {}

AvgBackgroundTransitLayer::~AvgBackgroundTransitLayer() { ReleaseMaskTexture(); }

void AvgBackgroundTransitLayer::ReleaseMaskTexture() {
  if (m_pMaskTexture) GxTextureFactory::Instance().Release(m_pMaskTexture);
  m_pMaskTexture = nullptr;
}

GxTexture* AvgBackgroundTransitLayer::GetTarget() {
  GxLayerContent& c = GetCurrentContent();
  // The target is recreated when the current content is not a render target or has no texture,
  // sized from the manager's screen settings.
  if (c.m_ContentType != LAYERCONTENT_RENDERTARGET || !c.GetDrawTexture()) {
    const GxTaskSettings& s = GetManager()->Settings();
    if (!SetContentRenderTarget(s.m_ScreenWidth, s.m_ScreenHeight, 0)) return nullptr;
  }
  return GetCurrentContent().GetDrawTexture();
}

bool AvgBackgroundTransitLayer::SetMask(const GxString& file) {
  ReleaseMaskTexture();
  // An empty name only removes the mask and counts as success.
  if (file.empty()) return true;
  m_pMaskTexture = GxTextureFactory::Instance().Create(file, TEXTYPE_FILE);
  return m_pMaskTexture != nullptr;
}

int AvgBackgroundTransitLayer::Render(int, int) {
  if (!m_Visual.m_Visible) return 0;
  GxTexture* t = GetCurrentContent().GetDrawTexture();
  if (!t) return 0;
  GxDraw2D::ResetStatesFor2D();
  const GxTaskSettings& s = GetManager()->Settings();
  const float w = static_cast<float>(s.m_ScreenWidth), h = static_cast<float>(s.m_ScreenHeight);
  const GxGfxFRect source{0, 0, w, h};
  float alpha = 1.0f;
  // With a mask, the mask rule fades the pixels and the sprite alpha stays 1.
  if (m_pMaskTexture) {
    GxGraphics::SetTransitionMask(m_pMaskTexture, GxGfxFRect{0, 0, w, h}, m_Progress, false);
  } else {
    // an all-black mask: every pixel at clamp(255 - 510 p)
    alpha = std::clamp(1.0f - 2.0f * m_Progress, 0.0f, 1.0f);
  }
  // Alpha is rounded to a byte. For example, progress 0.25 gives alpha 0.5, 0.5 × 255 + 0.5 = 128,
  // and so diffuse 0x80FFFFFF. From progress 0.5 on, the byte is 0 and nothing is drawn.
  const GxColor diffuse = (static_cast<GxColor>(alpha * 255.0f + 0.5f) << 24) | 0xFFFFFFu;
  if ((diffuse >> 24) != 0)
    GxDraw2D::DrawSprite(t, 0, 0, source, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{}, GxGfxVec2{}, diffuse, 0, 2);
  // The mask is cleared right after the draw, so later rendering is not masked.
  if (m_pMaskTexture) GxGraphics::ClearTransitionMask();
  return 0;
}

// --- the name plate ----------------------------------------------------------------------------------

AvgNameImageLayer::AvgNameImageLayer(GxTaskManage* manager, GxTaskBase* parent, GxStringView name)
    : GxTaskLayer(manager, parent, name) {}

int AvgNameImageLayer::PostUpdate(int, int64_t) {
  // Hidden layers are never queued, so they draw nothing.
  if (!GetManager() || !IsVisibleInChain()) return 0;
  // the depth of the widgets above, with this layer's order relative to its
  // window's
  float z = m_Visual.m_OrderZ;
  int list = UI_RENDER_LIST;
  if (GxTaskBase* p = GetParent(); p && (p->GetClassFlags() & TASKCLASS_UI)) {
    auto* window = static_cast<GxTaskUIBase*>(p);
    // The window's order is subtracted here and added back by the loop, which starts at the
    // window. For example, a layer at 1 under a window at 10 inside a UI parent at 5 gives 1 − 10
    // + 10 + 5 = 6.
    z -= window->GetOrderZ();
    for (const GxTaskBase* t = p; t && (t->GetClassFlags() & TASKCLASS_UI); t = t->GetParent())
      z += static_cast<const GxTaskUIBase*>(t)->GetOrderZ();
    // A topmost window chain moves the plate into the topmost list.
    if (window->IsTopMostInChain()) list = UI_RENDER_LIST_TOPMOST;
  }
  GetManager()->GetRenderList(list).Add(RENDERMODE_ASCEND, this, z, 0);
  return 0;
}
