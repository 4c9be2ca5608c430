/*
 * Keeps two things for a task: a map from a local name and an index to a child task, and a queue
 * of UI events sent to it. Two flags decide whether an incoming event is dropped, dispatched at
 * once, or queued. A queued event makes the folder note itself with the manager, and Update drains
 * the queue through DispatchUIEvent. Clearing the queue, emptying it by processing, or destroying
 * the folder tells the manager to forget it. Save and Load persist only the two flags.
 */
#include "task/task_folder.h"

#include "base/log.h"
#include "content/content.h"
#include "task/task_manage.h"

GxTaskFolder::GxTaskFolder(GxTaskManage* manager, GxTaskBase* parent, GxStringView name, GxStringView localName,
                           int32_t localIndex)
    : GxTaskBase(manager, parent, name, localName, localIndex) {
  AddClassFlags(TASKCLASS_FOLDER);
}

GxTaskFolder::~GxTaskFolder() {
  // Removes this folder from the manager's queue list, so the manager is not left holding a
  // destroyed folder.
  if (GetManager()) GetManager()->ForgetUIEventQueue(this);
}

// Queued events are discarded when the folder leaves its sequence, not delivered later.
void GxTaskFolder::OnSequenceLeave(int) { ClearUIEvents(); }

int GxTaskFolder::Update(int, int64_t) {
  // Each frame hands the events queued before this call to the folder's own handlers.
  ProcessUIEvents(nullptr);
  return 0;
}

GxVector3 GxTaskFolder::GetWorldPosition() const {
  // A folder reports its parent's position, or the origin when it has no parent.
  return GetParent() ? GetParent()->GetWorldPosition() : GxVector3{};
}

bool GxTaskFolder::Save(GxContentWriterBase& w) {
  bool ok = GxTaskBase::Save(w);
  // ok stays on the right of &&, so every field is still written after an earlier failure.
  ok = w.Write("m_AcceptUIEventFlag", static_cast<GxBool>(m_AcceptUIEventFlag)) && ok;
  ok = w.Write("m_InstantUIEventFlag", static_cast<GxBool>(m_InstantUIEventFlag)) && ok;
  return ok && w.GetErrorCount() == 0;
}

bool GxTaskFolder::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  GxTaskBase::Load(r);
  GxBool accept = m_AcceptUIEventFlag, instant = m_InstantUIEventFlag;
  r.Read("m_AcceptUIEventFlag", accept);
  r.Read("m_InstantUIEventFlag", instant);
  m_AcceptUIEventFlag = accept;
  m_InstantUIEventFlag = instant;
  // Queued events are not part of the saved state, so a loaded folder starts with an empty queue.
  ClearUIEvents();
  // Only errors raised during this Load count; errors already on the reader are ignored.
  return r.GetErrorCount() == before;
}

bool GxTaskFolder::RegisterLocalTask(const GxString& name, int32_t index, GxTaskBase* task) {
  // operator[] creates the inner map for a new name; emplace then refuses an index already present
  // and keeps the first task.
  auto& byIndex = m_LocalTasks[name];
  if (!byIndex.emplace(index, task).second) {
    LogError(u"GxTaskFolder::RegisterTaskLocalName/TaskLocalNameまたはIndex重複を検出 %s (%s,%d)\n", GetName(), name,
             index);
    return false;
  }
  return true;
}

bool GxTaskFolder::UnregisterLocalTask(const GxString& name, int32_t index, GxTaskBase* task) {
  auto it = m_LocalTasks.find(name);
  if (it == m_LocalTasks.end()) return false;
  auto jt = it->second.find(index);
  // With a null task, any entry at the pair is removed; otherwise an entry mapping to another task
  // is left and false returned.
  if (jt == it->second.end() || (task && jt->second != task)) return false;
  it->second.erase(jt);
  // Dropping an emptied name keeps m_LocalTasks free of names without indexes.
  if (it->second.empty()) m_LocalTasks.erase(it);
  return true;
}

GxTaskBase* GxTaskFolder::FindLocalTask(const GxString& name, int32_t index) const {
  auto it = m_LocalTasks.find(name);
  if (it == m_LocalTasks.end()) return nullptr;
  auto jt = it->second.find(index);
  return jt == it->second.end() ? nullptr : jt->second;
}

GxTaskBase* GxTaskFolder::FindLocalTask(const char16_t* name, int32_t index) const {
  // A null name is looked up as the empty name.
  return FindLocalTask(GxString(name ? name : u""), index);
}

GxTaskBase* GxTaskFolder::GetLocalTask(const GxString& name, int32_t index) const {
  GxTaskBase* t = FindLocalTask(name, index);
  if (!t) LogError(u"GxTaskFolder::GetTaskLocal/ローカルタスクが存在しません %s:%s[%d]\n", GetName(), name, index);
  return t;
}

GxTaskBase* GxTaskFolder::GetLocalTask(const char16_t* name, int32_t index) const {
  return GetLocalTask(GxString(name ? name : u""), index);
}

int GxTaskFolder::OnUIEvent(GxTaskBase* sender, const GxUIEvent& event) {
  if (!m_AcceptUIEventFlag) return 0;
  GxUIEvent e = event;
  // A sender already set in the event is kept; only an unset one takes the caller's.
  if (!e.m_pSender) e.m_pSender = sender;
  if (m_InstantUIEventFlag) {
    DispatchUIEvent(e, nullptr);
  } else {
    m_UIEvents.push_back(e);
    if (GetManager()) GetManager()->NoteUIEventQueue(this);
  }
  return 1;
}

int GxTaskFolder::DispatchUIEvent(const GxUIEvent& event, GxUIListenerBase* listener) {
  // A null listener routes the event to this folder's own handler.
  GxUIListenerBase* l = listener ? listener : this;
  return l->CallUIHandler(event.m_pSender, event);
}

int GxTaskFolder::ProcessUIEvents(GxUIListenerBase* listener) {
  int sum = 0;
  // events raised by the handlers are queued for the next pass
  for (size_t n = m_UIEvents.size(); n > 0 && !m_UIEvents.empty(); --n) {
    // Copied and popped before dispatch, so a handler that queues or clears events does not touch
    // the element in use.
    GxUIEvent e = m_UIEvents.front();
    m_UIEvents.pop_front();
    sum += DispatchUIEvent(e, listener);
  }
  // Events queued by handlers leave the folder noted with the manager for the next pass.
  if (m_UIEvents.empty() && GetManager()) GetManager()->ForgetUIEventQueue(this);
  return sum;
}

void GxTaskFolder::ClearUIEvents() {
  m_UIEvents.clear();
  if (GetManager()) GetManager()->ForgetUIEventQueue(this);
}

void GxTaskFolder::DropUIEventsFrom(const GxTaskBase* sender) {
  for (auto it = m_UIEvents.begin(); it != m_UIEvents.end();) {
    if (it->m_pSender == sender) it = m_UIEvents.erase(it);
    else ++it;
  }
}
