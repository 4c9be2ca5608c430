/*
 * Implements the task-tree node. The constructor appends the task as its parent's last child and
 * registers it with the manager; the destructor removes the registrations and unlinks it. The
 * life-state calls move between active, paused and killed, firing each hook only on a real change.
 * Names, local names and IDs are held both in the task and in the manager or the nearest folder,
 * so each setter drops the old entry before registering the new one. Numbered UI events are also
 * dispatched here to their handlers.
 */
#include "task/task_base.h"

#include "base/log.h"
#include "content/content.h"
#include "task/seq_base.h"
#include "task/task_folder.h"
#include "task/task_manage.h"

// Codes 1 to 26 go to the matching OnUIEventN handler; any other code gets 0 and no handler is
// called.
int GxUIListenerBase::CallUIHandler(GxTaskBase* s, const GxUIEvent& e) {
  switch (e.m_EventCode) {
#define TESS_UI_CASE(n) \
  case n:               \
    return OnUIEvent##n(s, e);
    TESS_UI_CASE(1) TESS_UI_CASE(2) TESS_UI_CASE(3) TESS_UI_CASE(4) TESS_UI_CASE(5) TESS_UI_CASE(6)
    TESS_UI_CASE(7) TESS_UI_CASE(8) TESS_UI_CASE(9) TESS_UI_CASE(10) TESS_UI_CASE(11) TESS_UI_CASE(12)
    TESS_UI_CASE(13) TESS_UI_CASE(14) TESS_UI_CASE(15) TESS_UI_CASE(16) TESS_UI_CASE(17) TESS_UI_CASE(18)
    TESS_UI_CASE(19) TESS_UI_CASE(20) TESS_UI_CASE(21) TESS_UI_CASE(22) TESS_UI_CASE(23) TESS_UI_CASE(24)
    TESS_UI_CASE(25) TESS_UI_CASE(26)
#undef TESS_UI_CASE
    default:
      return 0;
  }
}

GxTaskBase::GxTaskBase(GxTaskManage* manager, GxTaskBase* parent, GxStringView name, GxStringView localName,
                       int32_t localIndex) {
  if (parent) {
    // A parent's manager wins over the manager argument, so a subtree never mixes managers.
    m_pManager = parent->m_pManager;
    m_pParent = parent;
    // Appended after the current last child; with no children yet, the task also becomes
    // m_pFirstChild.
    m_pPrev = parent->m_pLastChild;
    if (m_pPrev) m_pPrev->m_pNext = this;
    else parent->m_pFirstChild = this;
    parent->m_pLastChild = this;
    ++parent->m_ChildCount;
  } else {
    m_pManager = manager;
  }
  // The manager hears of the task before its names are registered.
  if (m_pManager) m_pManager->OnTaskCreated(this);
  // Called from the constructor, this runs GxTaskBase::OnLinked, not a derived override, and finds
  // the owning sequence for the new link.
  OnLinked(0);
  if (!name.empty()) SetName(name);
  // A local name needs a folder above the task; without one, SetLocalName logs an error and the
  // task keeps no local name.
  if (!localName.empty()) SetLocalName(localName, localIndex);
}

GxTaskBase::~GxTaskBase() {
  if (m_pManager) {
    // Registrations are removed before unlinking, while m_pParent still leads to the folder that
    // holds the local name.
    if (m_TaskID != 0 && !m_pManager->UnregisterTaskID(m_TaskID, this))
      LogError(u"GxTaskManage::UnregisterTaskID/TaskID発見できず (%I64u)\n", static_cast<uint64_t>(m_TaskID));
    if (!m_Name.empty()) m_pManager->UnregisterTaskName(m_Name, this);
  }
  if (m_LocalRegistered) {
    if (GxTaskFolder* f = GetParentFolder()) f->UnregisterLocalTask(m_LocalName, m_LocalIndex, this);
  }
  Unlink();
  // The manager is told last, after the task has left the tree.
  if (m_pManager) m_pManager->OnTaskDestroyed(this);
}

void GxTaskBase::Unlink() {
  if (m_pParent) {
    if (m_pParent->m_pFirstChild == this) m_pParent->m_pFirstChild = m_pNext;
    if (m_pParent->m_pLastChild == this) m_pParent->m_pLastChild = m_pPrev;
    --m_pParent->m_ChildCount;
  }
  // Siblings are joined across the gap; a task with no parent and no siblings passes through
  // unchanged.
  if (m_pPrev) m_pPrev->m_pNext = m_pNext;
  if (m_pNext) m_pNext->m_pPrev = m_pPrev;
  // the children stay linked to this task; the manager only deletes
  // childless tasks, and its teardown deletes children first
  for (GxTaskBase* c = m_pFirstChild; c; c = c->m_pNext) c->m_pParent = nullptr;
  m_pParent = m_pPrev = m_pNext = nullptr;
}

void GxTaskBase::OnLinked(int) {
  m_pOwningSequence = nullptr;
  // The nearest sequence ancestor, or null when there is none; the task itself is not considered.
  for (GxTaskBase* t = m_pParent; t; t = t->m_pParent) {
    if (t->IsSequence()) {
      m_pOwningSequence = static_cast<GxSeqBase*>(t);
      break;
    }
  }
}

GxTaskFolder* GxTaskBase::GetParentFolder() const {
  // The walk starts at the parent, so a folder's own local name lives in the folder above it.
  for (GxTaskBase* t = m_pParent; t; t = t->m_pParent)
    if (t->IsFolder()) return static_cast<GxTaskFolder*>(t);
  return nullptr;
}

void GxTaskBase::SetTaskID(int64_t id) {
  // The ID can be set only once; a later call logs and keeps the first. Load replaces it directly,
  // bypassing this rule.
  if (m_TaskID != 0) {
    LogError(u"GxTaskBase::SetTaskID/TaskIDは後から変更できませんTaskID=%I64u->%I64u\n",
             static_cast<uint64_t>(m_TaskID), static_cast<uint64_t>(id));
    return;
  }
  m_TaskID = id;
  if (m_pManager) m_pManager->RegisterTaskID(id, this);
}

bool GxTaskBase::SetName(GxStringView name) {
  // The old name is released first, so renaming never leaves two entries. An empty name leaves the
  // task unregistered and still counts as success.
  if (m_pManager && !m_Name.empty()) m_pManager->UnregisterTaskName(m_Name, this);
  m_Name.assign(name);
  if (!m_pManager || m_Name.empty()) return true;
  return m_pManager->RegisterTaskName(m_Name, this);
}

bool GxTaskBase::SetLocalName(GxStringView name, int32_t index) {
  GxTaskFolder* folder = GetParentFolder();
  if (!folder) {
    LogError(u"GxTaskBase::SetTaskLocalName/フォルダタスク下にありません (%s,%d)\n", GxString(name), index);
    return false;
  }
  // The old entry is dropped even if the new one cannot be registered; an empty name ends with no
  // registration and returns false.
  if (m_LocalRegistered) folder->UnregisterLocalTask(m_LocalName, m_LocalIndex, this);
  m_LocalRegistered = false;
  m_LocalName.assign(name);
  m_LocalIndex = index;
  if (m_LocalName.empty()) return false;
  m_LocalRegistered = folder->RegisterLocalTask(m_LocalName, m_LocalIndex, this);
  return m_LocalRegistered;
}

GxString GxTaskBase::GetDebugName() const {
  return GxFormat(u"%s/%s[%d]:%d", m_Name, m_LocalName, m_LocalIndex, m_TypeCode);
}

void GxTaskBase::Resume() {
  // Only a paused task resumes, so a killed task stays killed, and OnResume fires only on a real
  // change.
  if (m_GlobalState != TASKSTATE_PAUSED) return;
  m_GlobalState = TASKSTATE_ACTIVE;
  RequestRedraw();
  OnResume();
}

void GxTaskBase::Pause() {
  // Only an active task pauses, so pausing twice fires OnPause once.
  if (m_GlobalState != TASKSTATE_ACTIVE) return;
  m_GlobalState = TASKSTATE_PAUSED;
  RequestRedraw();
  OnPause();
}

int GxTaskBase::Kill() {
  // Children are killed even when this task is already killed, so a second call also catches
  // children added since.
  KillChildren();
  if (m_GlobalState == TASKSTATE_KILLED) return TASKSTATE_KILLED;
  m_GlobalState = TASKSTATE_KILLED;
  RequestRedraw();
  return OnKill();
}

void GxTaskBase::ResumeChildren() {
  for (GxTaskBase* c = m_pFirstChild; c; c = c->m_pNext) c->Resume();
}
// Direct children only: unlike Kill, Pause and Resume do not descend further.
void GxTaskBase::PauseChildren() {
  for (GxTaskBase* c = m_pFirstChild; c; c = c->m_pNext) c->Pause();
}
void GxTaskBase::KillChildren() {
  for (GxTaskBase* c = m_pFirstChild; c; c = c->m_pNext) c->Kill();
}

int32_t GxTaskBase::CountDownDeletionDelay() {
  // Never drops below 0: from the default of 1, the first call returns 0 and every later call
  // keeps returning 0.
  if (m_DeletionDelay > 0) --m_DeletionDelay;
  return m_DeletionDelay;
}

void GxTaskBase::RequestRedraw() {
  if (m_pManager) m_pManager->RequestRedraw();
}

bool GxTaskBase::Save(GxContentWriterBase& w) {
  bool ok = w.Write("m_GlobalState", static_cast<GxU32>(m_GlobalState));
  ok = w.Write("m_TaskID", static_cast<GxS64>(m_TaskID)) && ok;
  return ok && w.GetErrorCount() == 0;
}

bool GxTaskBase::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  // The old ID is released before reading, so the registry never holds the task under a stale ID.
  if (m_TaskID != 0 && m_pManager && !m_pManager->UnregisterTaskID(m_TaskID, this))
    LogError(u"GxTaskManage::UnregisterTaskID/TaskID発見できず (%I64u)\n", static_cast<uint64_t>(m_TaskID));
  GxU32 state = static_cast<GxU32>(m_GlobalState);
  // id starts at 0, so a record without m_TaskID leaves the task with no ID and unregistered,
  // while a missing state keeps the current one.
  GxS64 id = 0;
  r.Read("m_GlobalState", state);
  r.Read("m_TaskID", id);
  m_GlobalState = static_cast<int32_t>(state);
  m_TaskID = id;
  if (m_TaskID != 0 && m_pManager) m_pManager->RegisterTaskID(m_TaskID, this);
  RequestRedraw();
  return r.GetErrorCount() == before;
}
