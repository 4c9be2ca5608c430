/*
 * Runs a tree of tasks. Creation and deletion are reported through OnTaskCreated and
 * OnTaskDestroyed, which keep the top-level list, the root and every slot reference current.
 * Sequence switches are only recorded by ChangeSequence and carried out later by
 * ApplySequenceChanges, so a walk never sees a slot change mid-pass. The update, post-update and
 * event walks cover the subtrees of the system sequence and of each slot's sequence, with the
 * slot's Entered and Running flags choosing which calls a task gets. Post-update fills the render
 * lists of the current bank, and DrawRenderLists draws them, keeping a snapshot that NeedsDraw
 * compares against.
 */
#include "task/task_manage.h"

#include <algorithm>

#include "audio/audio_system.h"
#include "base/context.h"
#include "base/log.h"
#include "graphics/draw2d.h"
#include "graphics/graphics.h"
#include "task/seq_base.h"
#include "task/shared_asset.h"
#include "task/task_base.h"
#include "task/task_folder.h"

namespace {

// The update and post-update walks: the task, then its children; only active
// tasks are handled or descended into.
struct StepWalk {
  // skip holds the flag bits that make a task be passed over entirely; noDescend holds the bits
  // that keep its children out of the walk.
  uint32_t skip, noDescend;
  bool stopFlag;  // TASKFLAG_STOP_STEP_SIBLINGS ends the sibling run
  int step;
  int64_t delta;
  // The listener method called on each handled task: Update, UpdateInactive or PostUpdate.
  int (GxTaskListenerBase::*op)(int, int64_t);

  // Starting at t, follows GetNext until null or a task flagged TASKFLAG_LAST_SIBLING, so a walk
  // started on a sequence also reaches later siblings that lack that flag.
  void Walk(GxTaskBase* t) const {
    while (t) {
      // tasks created while walking join the walk when they are appended
      // after the current one; nothing is deleted during a walk
      if (t->IsActive() && !(t->GetTraversalFlags() & skip)) {
        (t->*op)(step, delta);
        // IsActive is tested again because the task's own call may have deactivated it, and then
        // its children are left out.
        if (!(t->GetTraversalFlags() & noDescend) && t->IsActive()) Walk(t->GetFirstChild());
        // This only applies when the task was handled, and only after its children have been
        // walked; the flag stays set until the maintenance pass clears it.
        if (stopFlag && (t->GetTraversalFlags() & TASKFLAG_STOP_STEP_SIBLINGS)) return;
      }
      // Checked even for skipped or inactive tasks, so the run always ends at the flagged sibling.
      if (t->GetTraversalFlags() & TASKFLAG_LAST_SIBLING) return;
      t = t->GetNext();
    }
  }
};

// The event walks: children first, then the task; the first non-zero
// result ends the walk.
int EventWalk(GxTaskBase* t, uint32_t skip, uint32_t noDescend, const std::function<int(GxTaskBase*)>& call) {
  // Example: if a child returns 2, the parent, its later siblings and every subtree FanOut has not
  // yet reached get no call, and 2 is returned.
  while (t) {
    if (t->IsActive() && !(t->GetEventFlags() & skip)) {
      if (!(t->GetEventFlags() & noDescend)) {
        if (int r = EventWalk(t->GetFirstChild(), skip, noDescend, call)) return r;
      }
      // Rechecked because a child's handler may have deactivated its parent.
      if (t->IsActive()) {
        if (int r = call(t)) return r;
      }
    }
    if (t->GetTraversalFlags() & TASKFLAG_LAST_SIBLING) return 0;
    t = t->GetNext();
  }
  return 0;
}

// Sequence enter and leave reach every live task of the subtree, the
// sequence first; paused tasks are included.
void SubtreeWalk(GxTaskBase* t, const std::function<void(GxTaskBase*)>& call) {
  // A killed task ends the walk below it, so its children get no enter or leave call even when
  // they are alive.
  if (!t || t->IsKilled()) return;
  call(t);
  // Unlike the other walks, this follows GetNext to null, ignoring TASKFLAG_LAST_SIBLING and
  // whether a task is active.
  for (GxTaskBase* c = t->GetFirstChild(); c; c = c->GetNext()) SubtreeWalk(c, call);
}

// Children before their parent; a killed childless task is deleted once its
// delay has run out.
void Maintain(GxTaskBase* t) {
  while (t) {
    // Read before the task may be deleted below.
    GxTaskBase* next = t->GetNext();
    // Children go first, so a parent's child count is tested only after its children had their own
    // deletion test.
    Maintain(t->GetFirstChild());
    // The step flags last only until this pass; a task must set them again for the next step.
    t->ClearTraversalFlags(TASKFLAG_STOP_STEP_SIBLINGS | TASKFLAG_STEP_RESERVED);
    if (t->IsKilled() && t->GetChildCount() == 0) {
      // A delay above zero is counted down once per pass, and the task is deleted in the first
      // pass that finds it at zero or below.
      if (t->GetDeletionDelay() <= 0) delete t;
      else t->CountDownDeletionDelay();
    }
    t = next;
  }
}

// The loop ends only because deleting a child unlinks it, so GetLastChild then yields the next
// one.
void DeleteSubtree(GxTaskBase* t) {
  while (GxTaskBase* c = t->GetLastChild()) DeleteSubtree(c);
  delete t;
}

}  // namespace

// Ten names fill sounds 0 to 9 of the sixteen entries; the rest stay empty, and PlaySystemSound
// plays nothing for them.
GxTaskManage::GxTaskManage(GxCore* core) : m_pCore(core) {
  m_Settings.m_SystemSounds = {u"sounds/sys/push.wav",    u"sounds/sys/cancel.wav", u"sounds/sys/open.wav",
                               u"sounds/sys/close.wav",   u"sounds/sys/drag.wav",   u"sounds/sys/drop.wav",
                               u"sounds/sys/decide.wav",  u"sounds/sys/notice0.wav", u"sounds/sys/notice1.wav",
                               u"sounds/sys/direct.wav"};
}

GxTaskManage::~GxTaskManage() {
  // Makes OnTaskDestroyed skip the folder and render-list cleanup, since the lists are cleared
  // here first.
  m_TearingDown = true;
  for (auto& bank : m_RenderLists)
    for (auto& list : bank) list.Clear();
  // the root goes last: other top-level tasks first, then the tree
  while (!m_TopLevel.empty()) {
    // Taken from the back because the root sits at the front; the loop relies on each deletion
    // removing its task from m_TopLevel through OnTaskDestroyed.
    GxTaskBase* t = m_TopLevel.back();
    DeleteSubtree(t);
  }
}

// Every task is counted; only parentless ones join m_TopLevel, and the first of these becomes the
// root.
void GxTaskManage::OnTaskCreated(GxTaskBase* task) {
  ++m_LiveCount;
  if (task->GetParent()) return;
  if (!m_pRoot) m_pRoot = task;
  m_TopLevel.push_back(task);
}

void GxTaskManage::OnTaskDestroyed(GxTaskBase* task) {
  --m_LiveCount;
  std::erase(m_TopLevel, task);
  // The root passes to the next top-level task, or to null when none is left.
  if (m_pRoot == task) m_pRoot = m_TopLevel.empty() ? nullptr : m_TopLevel.front();
  if (m_pSystemSequence == task) m_pSystemSequence = nullptr;
  for (GxSeqWorkSlot& s : m_Slots) {
    // a sequence deleted while a slot still names it leaves the slot empty
    if (s.m_pCurrent == task) {
      s.m_pCurrent = nullptr;
      s.m_Entered = s.m_Running = s.m_Ready = false;
    }
    if (s.m_pPending == task) {
      s.m_pPending = nullptr;
      s.m_Pending = false;
    }
    if (s.m_pPrevious == task) s.m_pPrevious = nullptr;
  }
  // During teardown the lists were already cleared in the destructor.
  if (m_TearingDown) return;
  for (GxTaskFolder* f : m_QueueFolders) f->DropUIEventsFrom(task);
  for (auto& bank : m_RenderLists)
    for (auto& list : bank) list.Remove(task);
  for (auto& list : m_LastDrawn) {
    // A removed entry leaves no pointer to a deleted task behind, and forces a redraw because the
    // last picture still showed it.
    if (std::erase_if(list, [task](const GxRenderEntry& e) { return e.m_pTask == task; }) > 0) m_RedrawRequested = true;
  }
}

// --- registries -------------------------------------------------------------------

GxTaskBase* GxTaskManage::FindTask(GxStringView name) const {
  // m_Names uses std::less<>, so a view is looked up without building a GxString.
  auto it = m_Names.find(name);
  return it == m_Names.end() ? nullptr : it->second;
}

GxTaskBase* GxTaskManage::FindTaskByID(int64_t id) const {
  auto it = m_IDs.find(id);
  return it == m_IDs.end() ? nullptr : it->second;
}

bool GxTaskManage::RegisterTaskName(const GxString& name, GxTaskBase* task) {
  // The first registration keeps the name; a duplicate is logged and the map is left unchanged.
  if (!m_Names.emplace(name, task).second) {
    LogError(u"GxTaskManage::RegisterTaskName/TaskName重複を検出 (%s)\n", name);
    return false;
  }
  return true;
}

void GxTaskManage::UnregisterTaskName(const GxString& name, GxTaskBase* task) {
  auto it = m_Names.find(name);
  // Only an entry naming this task is removed, so a task whose registration lost as a duplicate
  // leaves the owner's entry.
  if (it != m_Names.end() && it->second == task) m_Names.erase(it);
}

bool GxTaskManage::RegisterTaskID(int64_t id, GxTaskBase* task) {
  if (id == 0) {
    LogError(u"GxTaskManage::RegisterTaskID/TaskID=0は指定できません(%s)\n", task ? task->GetName() : GxString());
    return false;
  }
  if (!m_IDs.emplace(id, task).second) {
    LogError(u"GxTaskManage::RegisterTaskID/TaskID重複を検出 (%I64u,%s)\n", static_cast<uint64_t>(id),
             task ? task->GetName() : GxString());
    return false;
  }
  return true;
}

// False only when the ID has no entry at all.
bool GxTaskManage::UnregisterTaskID(int64_t id, GxTaskBase* task) {
  auto it = m_IDs.find(id);
  if (it == m_IDs.end()) return false;
  // a task that never got its ID registered (a duplicate) leaves the owner's entry
  if (it->second != task) return true;
  m_IDs.erase(it);
  return true;
}

// --- sequences ----------------------------------------------------------------------

const GxSeqWorkSlot& GxTaskManage::GetWorkSlot(int slot) const {
  // Out-of-range indices are clamped, e.g. -1 reads slot 0 and 5 reads slot 1, while the setters
  // below ignore them.
  return m_Slots[static_cast<size_t>(std::clamp(slot, 0, kWorkSlots - 1))];
}

void GxTaskManage::SetWorkSlotRunning(int slot) {
  if (slot < 0 || slot >= kWorkSlots) return;
  m_Slots[slot].m_Running = true;
}

void GxTaskManage::RequestEndSequence(int slot) {
  if (slot < 0 || slot >= kWorkSlots) return;
  m_Slots[slot].m_EndRequested = true;
}

// Records a pending switch only; the leave and enter calls happen in ApplySequenceChanges.
bool GxTaskManage::ChangeSequence(GxTaskBase* task, int slot, int32_t param1, int32_t param2) {
  if (!task) return false;
  if (slot < 0 || slot >= kWorkSlots) {
    LogError(u"指定されたワーカーインデックスでは実行できませんありません(%s:seqworkindex=%d)\n", task->GetName(), slot);
    return false;
  }
  if (!task->IsSequence()) {
    LogError(u"指定されたタスクはシーケンスタスクではありません(%s)\n", task->GetName());
    return false;
  }
  auto* seq = static_cast<GxSeqBase*>(task);
  // A sequence already bound to a slot is refused.
  if (seq->GetWorkIndex() != SEQ_NO_SLOT) {
    LogError(u"既に実行中のシーケンスに遷移することはできません(%s:seqworkindex=%d)\n", seq->GetName(),
             seq->GetWorkIndex());
    return false;
  }
  GxSeqWorkSlot& s = m_Slots[slot];
  // The comparison is by name against the target slot's current sequence.
  if (seq->GetName() == s.m_CurrentName) {
    LogError(u"Can not change the same sequence(%s)\n", seq->GetName());
    return false;
  }
  if (s.m_Entered != s.m_Ready) {
    LogError(u"ChangeSequence()を実行できない場所から呼んでいます(%s)\n", seq->GetName());
    return false;
  }
  s.m_pPending = seq;
  s.m_PendingName = seq->GetName();
  s.m_PendingParam1 = param1;
  s.m_PendingParam2 = param2;
  // Clearing Entered stops events to the old sequence until the switch is applied; a second call
  // before then finds Entered and Ready both false and replaces the pending target. A requested
  // end is dropped as well.
  s.m_Entered = s.m_Running = s.m_Ready = s.m_EndRequested = false;
  s.m_Pending = true;
  m_RedrawRequested = true;
  return true;
}

bool GxTaskManage::ChangeSequenceByName(const GxString& name, int slot, int32_t param2) {
  if (name.empty()) {
    LogError(u"名前のないタスクは遷移先のシーケンスに指定できません\n");
    return false;
  }
  GxTaskBase* t = FindTask(name);
  if (!t) {
    LogError(u"遷移先のシーケンスが見つかりません(%s)\n", name);
    return false;
  }
  // This overload always passes 0 as param1.
  return ChangeSequence(t, slot, 0, param2);
}

bool GxTaskManage::ChangeSequenceByName(const char16_t* name, int slot, int32_t param1, int32_t param2) {
  const GxString n = name ? GxString(name) : GxString();
  GxTaskBase* t = FindTask(n);
  if (!t) {
    LogError(u"遷移先のシーケンスが見つかりません(%s)\n", n);
    return false;
  }
  return ChangeSequence(t, slot, param1, param2);
}

// Calls OnSequenceLeave across the subtree and frees the sequence's work index; the slot's fields
// are left for the caller.
void GxTaskManage::LeaveSlot(int slot, int leaveIndex) {
  GxSeqBase* cur = m_Slots[slot].m_pCurrent;
  if (!cur) return;
  SubtreeWalk(cur, [leaveIndex](GxTaskBase* t) { t->OnSequenceLeave(leaveIndex); });
  cur->SetWorkIndex(SEQ_NO_SLOT);
}

void GxTaskManage::ApplySequenceChanges() {
  // Slot 1 is switched before slot 0.
  for (int i = kWorkSlots - 1; i >= 0; --i) {
    GxSeqWorkSlot& s = m_Slots[i];
    if (!s.m_Pending) continue;
    s.m_pPrevious = s.m_pCurrent;
    s.m_PreviousName = s.m_CurrentName;
    s.m_PreviousParam1 = s.m_CurrentParam1;
    s.m_PreviousParam2 = s.m_CurrentParam2;
    // The leave index is the slot number here, and -1 when a slot is ended.
    LeaveSlot(i, i);
    // Only a switch of slot 0 releases shared-asset scopes, keeping those of the incoming
    // sequence's name.
    if (i == 0 && m_pShared) m_pShared->ReleaseScopesExcept(s.m_PendingName);
    s.m_pCurrent = s.m_pPending;
    s.m_CurrentName = s.m_PendingName;
    s.m_CurrentParam1 = s.m_PendingParam1;
    s.m_CurrentParam2 = s.m_PendingParam2;
    s.m_pPending = nullptr;
    s.m_PendingName.clear();
    s.m_PendingParam1 = s.m_PendingParam2 = 0;
    // Running stays false until SetWorkSlotRunning, so the new sequence gets events but
    // UpdateInactive and RenderInactive.
    s.m_Ready = s.m_Entered = true;
    s.m_Pending = false;
    // The pending sequence may have been deleted and nulled; the slot is then empty but still
    // marked entered.
    if (GxSeqBase* seq = s.m_pCurrent) {
      seq->SetWorkIndex(i);
      SubtreeWalk(seq, [i](GxTaskBase* t) { t->OnSequenceEnter(i); });
    }
    m_RedrawRequested = true;
  }
}

void GxTaskManage::ReleaseEndedSlots() {
  for (int i = kWorkSlots - 1; i >= 0; --i) {
    GxSeqWorkSlot& s = m_Slots[i];
    if (!s.m_EndRequested) continue;
    if (s.m_pCurrent && s.m_Entered) LeaveSlot(i, -1);
    // Resets everything, including the pending and previous fields.
    s = GxSeqWorkSlot();
    m_RedrawRequested = true;
  }
}

void GxTaskManage::EndAllSequences() {
  for (int i = kWorkSlots - 1; i >= 0; --i) {
    GxSeqWorkSlot& s = m_Slots[i];
    if (s.m_pCurrent && s.m_Entered) LeaveSlot(i, -1);
    s.m_pCurrent = nullptr;
    s.m_CurrentName.clear();
    s.m_CurrentParam1 = s.m_CurrentParam2 = 0;
    // m_Pending is kept, so a recorded switch still applies at the next ApplySequenceChanges.
    s.m_Entered = s.m_Running = s.m_Ready = s.m_EndRequested = false;
  }
}

bool GxTaskManage::IsSwitchPendingOrEndRequested() const {
  for (const GxSeqWorkSlot& s : m_Slots)
    if (s.m_Pending || s.m_EndRequested) return true;
  return false;
}

// --- one update step ------------------------------------------------------------------

void GxTaskManage::MaintenancePass() {
  // tasks without a parent are maintained like the root (a copy: deletion
  // changes the list)
  const std::vector<GxTaskBase*> top = m_TopLevel;
  for (GxTaskBase* t : top) {
    // The top-level task is handled here rather than through Maintain, which would also follow its
    // GetNext chain.
    Maintain(t->GetFirstChild());
    t->ClearTraversalFlags(TASKFLAG_STOP_STEP_SIBLINGS | TASKFLAG_STEP_RESERVED);
    if (t->IsKilled() && t->GetChildCount() == 0) {
      if (t->GetDeletionDelay() <= 0) delete t;
      else t->CountDownDeletionDelay();
    }
  }
}

void GxTaskManage::UpdateTasks(int step, int64_t delta) {
  // The update walks honour TASKFLAG_STOP_STEP_SIBLINGS.
  const StepWalk active{TASKFLAG_SKIP_UPDATE, TASKFLAG_NO_DESCEND_UPDATE, true, step, delta, &GxTaskListenerBase::Update};
  const StepWalk inactive{TASKFLAG_SKIP_UPDATE_INACTIVE, TASKFLAG_NO_DESCEND_UPDATE_INACTIVE, true, step, delta,
                          &GxTaskListenerBase::UpdateInactive};
  // Slot 1 before slot 0; a slot that is not running gets UpdateInactive throughout.
  for (int i = kWorkSlots - 1; i >= 0; --i) {
    const GxSeqWorkSlot& s = m_Slots[i];
    if (!s.m_pCurrent) continue;
    (s.m_Running ? active : inactive).Walk(s.m_pCurrent);
  }
  // The system sequence is always updated as active, and last.
  if (m_pSystemSequence) active.Walk(m_pSystemSequence);
}

void GxTaskManage::PostUpdateTasks(int step, int64_t delta) {
  // Post-update ignores the stop flag and walks each occupied slot, running or not.
  const StepWalk post{TASKFLAG_SKIP_POSTUPDATE, TASKFLAG_NO_DESCEND_POSTUPDATE, false, step, delta,
                      &GxTaskListenerBase::PostUpdate};
  for (int i = kWorkSlots - 1; i >= 0; --i)
    if (m_Slots[i].m_pCurrent) post.Walk(m_Slots[i].m_pCurrent);
  if (m_pSystemSequence) post.Walk(m_pSystemSequence);
}

int GxTaskManage::FanOut(uint32_t skip, uint32_t noDescend, const std::function<int(GxTaskBase*)>& call) {
  // Events reach the system sequence first, the reverse of the update order.
  if (m_pSystemSequence) {
    if (int r = EventWalk(m_pSystemSequence, skip, noDescend, call)) return r;
  }
  for (int i = kWorkSlots - 1; i >= 0; --i) {
    const GxSeqWorkSlot& s = m_Slots[i];
    // A slot with a pending switch is not entered, so its sequence gets no events.
    if (!s.m_pCurrent || !s.m_Entered) continue;
    if (int r = EventWalk(s.m_pCurrent, skip, noDescend, call)) return r;
  }
  return 0;
}

int GxTaskManage::DispatchKeyActions(const GxKeyActionState& st, int step, int64_t delta) {
  // Device actions share this skip flag; neither walk uses a no-descend flag.
  return FanOut(TASKEVENT_SKIP_KEYACTION, 0, [&](GxTaskBase* t) { return t->OnKeyAction(st, step, delta); });
}

int GxTaskManage::DispatchDeviceAction(const GxDeviceActionRecord& rec, int device, int slot, int step,
                                       int64_t delta) {
  return FanOut(TASKEVENT_SKIP_KEYACTION, 0,
                [&](GxTaskBase* t) { return t->OnDeviceAction(rec, device, slot, step, delta); });
}

// --- drawing ----------------------------------------------------------------------------

void GxTaskManage::ClearRenderLists(int bank) {
  // bank & 1 maps any index to bank 0 or 1.
  for (auto& list : m_RenderLists[bank & 1]) list.Clear();
}

void GxTaskManage::DrawBank(int bank) {
  for (int l = 0; l < kRenderLists; ++l) {
    // a copy: drawing never changes the lists, but a task may add to them
    const GxTaskRenderManage& list = m_RenderLists[bank][l];
    // The size is read again on each turn, so entries added during rendering are drawn in the same
    // pass.
    for (size_t i = 0; i < list.size(); ++i) {
      const GxRenderEntry e = list[i];
      GxTaskBase* t = e.m_pTask;
      if (!t || !t->IsActive() || (t->GetTraversalFlags() & TASKFLAG_NO_RENDER)) continue;
      GxSeqBase* seq = t->GetOwningSequence();
      // A task outside any slot-bound sequence renders as active; e.g. a task of a sequence in
      // slot 0 that is not yet running gets RenderInactive.
      const bool active = !seq || seq->GetWorkIndex() == SEQ_NO_SLOT || GetWorkSlot(seq->GetWorkIndex()).m_Running;
      if (active) t->Render(e.m_Param, l);
      else t->RenderInactive(e.m_Param, l);
    }
  }
}

void GxTaskManage::DrawRenderLists() {
  // Cleared before drawing, so a request made while rendering carries over to the next frame.
  m_RedrawRequested = false;
  // The snapshot NeedsDraw compares with.
  for (int l = 0; l < kRenderLists; ++l) m_LastDrawn[l] = m_RenderLists[m_RenderBank][l].Entries();
  GxDraw2D::ResetStatesFor2D();
  DrawBank(m_RenderBank);
}

bool GxTaskManage::NeedsDraw() const {
  if (m_RedrawRequested) return true;
  for (int l = 0; l < kRenderLists; ++l)
    if (m_LastDrawn[l] != m_RenderLists[m_RenderBank][l].Entries()) return true;
  return false;
}

bool GxTaskManage::CaptureScreen(GxSurfaceBase* target, GxSurface* depth) {
  // On failure nothing has been changed.
  if (!target || !GxGraphics::PushRenderTarget(0, target, depth)) return false;
  GxContext().m_Capturing = true;
  const int bank = m_RenderBank;
  // GetRenderList(list) uses m_RenderBank, so the post-update pass fills bank 1 and leaves the
  // current bank untouched.
  m_RenderBank = 1;
  ClearRenderLists(1);
  PostUpdateTasks(0, 0);
  GxDraw2D::ResetStatesFor2D();
  DrawBank(1);
  // Bank 1 is left empty again once it is drawn.
  ClearRenderLists(1);
  m_RenderBank = bank;
  GxGraphics::PopRenderTarget(0);
  GxContext().m_Capturing = false;
  return true;
}

// --- system sounds ----------------------------------------------------------------------

void GxTaskManage::PlaySystemSound(int sound, int systemVoice) {
  // An installed hook replaces the default entirely, including the range check.
  if (m_SystemSoundHook) {
    m_SystemSoundHook(sound, systemVoice);
    return;
  }
  if (sound < 0 || sound >= static_cast<int>(m_Settings.m_SystemSounds.size())) return;
  const GxString& file = m_Settings.m_SystemSounds[static_cast<size_t>(sound)];
  // The second argument is true only for sound 0.
  if (!file.empty()) GxGetAudioSystem().GetChannels().PlaySystemSE(file, sound == 0);
}

// --- listeners ---------------------------------------------------------------------------

#define TESS_FAN(skip, noDescend, call) return FanOut(skip, noDescend, [&](GxTaskBase* t) { return t->call; });

// Each handler passes the event through FanOut and returns the first non-zero result.
int GxTaskManage::OnActivate() { TESS_FAN(TASKEVENT_SKIP_WINDOW, TASKEVENT_NO_DESCEND_WINDOW, OnActivate()) }
int GxTaskManage::OnDeactivate() { TESS_FAN(TASKEVENT_SKIP_WINDOW, TASKEVENT_NO_DESCEND_WINDOW, OnDeactivate()) }
int GxTaskManage::OnClose() { TESS_FAN(TASKEVENT_SKIP_WINDOW, TASKEVENT_NO_DESCEND_WINDOW, OnClose()) }
int GxTaskManage::OnScreenModeChange(int o, int n) {
  // A redraw is requested before any task sees the change.
  m_RedrawRequested = true;
  TESS_FAN(TASKEVENT_SKIP_WINDOW, TASKEVENT_NO_DESCEND_WINDOW, OnScreenModeChange(o, n))
}
int GxTaskManage::OnMouseMove(float x, float y, uint32_t k) {
  TESS_FAN(TASKEVENT_SKIP_MOUSE, TASKEVENT_NO_DESCEND_MOUSE, OnMouseMove(x, y, k))
}
int GxTaskManage::OnMouseWheel(float x, float y, int d, uint32_t k) {
  TESS_FAN(TASKEVENT_SKIP_MOUSE, TASKEVENT_NO_DESCEND_MOUSE, OnMouseWheel(x, y, d, k))
}
int GxTaskManage::OnLButtonDown(float x, float y, uint32_t k, int d) {
  TESS_FAN(TASKEVENT_SKIP_MOUSE, TASKEVENT_NO_DESCEND_MOUSE, OnLButtonDown(x, y, k, d))
}
int GxTaskManage::OnLButtonUp(float x, float y, uint32_t k) {
  TESS_FAN(TASKEVENT_SKIP_MOUSE, TASKEVENT_NO_DESCEND_MOUSE, OnLButtonUp(x, y, k))
}
int GxTaskManage::OnRButtonDown(float x, float y, uint32_t k, int d) {
  TESS_FAN(TASKEVENT_SKIP_MOUSE, TASKEVENT_NO_DESCEND_MOUSE, OnRButtonDown(x, y, k, d))
}
int GxTaskManage::OnRButtonUp(float x, float y, uint32_t k) {
  TESS_FAN(TASKEVENT_SKIP_MOUSE, TASKEVENT_NO_DESCEND_MOUSE, OnRButtonUp(x, y, k))
}
int GxTaskManage::OnMButtonDown(float x, float y, uint32_t k, int d) {
  TESS_FAN(TASKEVENT_SKIP_MOUSE, TASKEVENT_NO_DESCEND_MOUSE, OnMButtonDown(x, y, k, d))
}
int GxTaskManage::OnMButtonUp(float x, float y, uint32_t k) {
  TESS_FAN(TASKEVENT_SKIP_MOUSE, TASKEVENT_NO_DESCEND_MOUSE, OnMButtonUp(x, y, k))
}
int GxTaskManage::OnKeyDown(uint32_t vk, uint32_t data) {
  TESS_FAN(TASKEVENT_SKIP_KEYINPUT, TASKEVENT_NO_DESCEND_KEYINPUT, OnKeyDown(vk, data))
}
int GxTaskManage::OnKeyUp(uint32_t vk, uint32_t data) {
  TESS_FAN(TASKEVENT_SKIP_KEYINPUT, TASKEVENT_NO_DESCEND_KEYINPUT, OnKeyUp(vk, data))
}
int GxTaskManage::OnKeyInput2(int a, int b) {
  TESS_FAN(TASKEVENT_SKIP_KEYINPUT, TASKEVENT_NO_DESCEND_KEYINPUT, OnKeyInput2(a, b))
}
int GxTaskManage::OnKeyInput3(int a, int b, int c) {
  TESS_FAN(TASKEVENT_SKIP_KEYINPUT, TASKEVENT_NO_DESCEND_KEYINPUT, OnKeyInput3(a, b, c))
}
// Both action handlers delegate to the dispatchers, which other code may also call directly.
int GxTaskManage::OnKeyAction(const GxKeyActionState& st, int step, int64_t d) { return DispatchKeyActions(st, step, d); }
int GxTaskManage::OnDeviceAction(const GxDeviceActionRecord& rec, int dev, int slot, int step, int64_t d) {
  return DispatchDeviceAction(rec, dev, slot, step, d);
}
// network events have no flags of their own; they reach every task
int GxTaskManage::OnNet0(int a) { TESS_FAN(0, 0, OnNet0(a)) }
// With zero skip and no-descend masks, only inactive tasks and TASKFLAG_LAST_SIBLING limit these
// walks.
int GxTaskManage::OnNet1(int a) { TESS_FAN(0, 0, OnNet1(a)) }
int GxTaskManage::OnNet2(int a, int b) { TESS_FAN(0, 0, OnNet2(a, b)) }
int GxTaskManage::OnNet3(int a, int b) { TESS_FAN(0, 0, OnNet3(a, b)) }
int GxTaskManage::OnNet4(int a, int b) { TESS_FAN(0, 0, OnNet4(a, b)) }

#undef TESS_FAN
