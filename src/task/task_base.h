// GxTaskBase: everything that lives on screen or reacts to input is a task.
// Tasks form one tree owned by the task manager; a task has a life state
// (active, paused, killed), optional global and local names and a 64-bit ID,
// per-frame operations (update, post-update, render) and default reactions
// to the five listener interfaces. See docs/tasks.md.
#pragma once

#include <cstdint>

#include "base/gxstring.h"
#include "content/types.h"
#include "task/listeners.h"

class GxTaskManage;
class GxSeqBase;
class GxContentReaderBase;
class GxContentWriterBase;

// Traversal flags: how the update, post-update and draw walks treat a task.
enum : uint32_t {
  TASKFLAG_SKIP_UPDATE = 0x2,              // active update walk skips the subtree
  TASKFLAG_SKIP_UPDATE_INACTIVE = 0x4,     // inactive update walk skips the subtree
  TASKFLAG_SKIP_POSTUPDATE = 0x8,          // post-update walk skips the subtree
  TASKFLAG_NO_RENDER = 0x10,               // not drawn from the render lists
  TASKFLAG_NO_DESCEND_UPDATE = 0x200,
  TASKFLAG_NO_DESCEND_UPDATE_INACTIVE = 0x400,
  TASKFLAG_NO_DESCEND_POSTUPDATE = 0x800,
  TASKFLAG_LAST_SIBLING = 0x100000,        // every walk stops its sibling run here
  TASKFLAG_STOP_STEP_SIBLINGS = 0x2000000, // update walks: siblings after this one wait for the next step
  TASKFLAG_STEP_RESERVED = 0x8000000,      // cleared with the one above at every step
};

// Event flags: how the listener walks treat a task.
enum : uint32_t {
  TASKEVENT_SKIP_WINDOW = 0x4,
  TASKEVENT_SKIP_MOUSE = 0x8,
  TASKEVENT_SKIP_KEYINPUT = 0x10,
  TASKEVENT_SKIP_KEYACTION = 0x20,
  TASKEVENT_NO_DESCEND_WINDOW = 0x400,
  TASKEVENT_NO_DESCEND_MOUSE = 0x800,
  TASKEVENT_NO_DESCEND_KEYINPUT = 0x1000,
};

// Class flags.
enum : uint32_t {
  TASKCLASS_FOLDER = 0x2,
  TASKCLASS_SEQUENCE = 0x4,
  TASKCLASS_ACTOR = 0x10,
  TASKCLASS_LAYER = 0x20,
  TASKCLASS_TRANSIT = 0x40,
  TASKCLASS_CLICK_SOUND = 0x80,  // a widget whose clicks the screens answer with the click sound
  TASKCLASS_UI = 0x100,          // a UI widget: the chain rules of the widgets walk up through these
};

enum : int32_t { TASKSTATE_ACTIVE = 1, TASKSTATE_PAUSED = 2, TASKSTATE_KILLED = 3 };

// The task events and per-frame operations.
class GxTaskListenerBase {
 public:
  virtual ~GxTaskListenerBase() = default;
  virtual void OnResume() {}
  virtual void OnPause() {}
  virtual int OnKill() { return 0; }
  // a sequence entered or left work slot `slot` (leave: -1 when the slot ended)
  virtual void OnSequenceEnter(int slot) {}
  virtual void OnSequenceLeave(int slot) {}
  virtual void OnLinked(int reason) {}
  virtual int Update(int step, int64_t delta) { return 0; }
  virtual int UpdateInactive(int step, int64_t delta) { return Update(step, delta); }
  virtual int PostUpdate(int step, int64_t delta) { return 0; }
  virtual int Render(int param, int list) { return 0; }
  virtual int RenderInactive(int param, int list) { return Render(param, list); }
};

class GxTaskBase : public GxTaskListenerBase,
                   public GxTaskWindowListenerBase,
                   public GxTaskMouseListenerBase,
                   public GxTaskKeyInputListenerBase,
                   public GxTaskKeyActionListenerBase,
                   public GxTaskNetListenerBase {
 public:
  // Links the task into the tree: without a parent it belongs to the given
  // manager (and becomes its root when it has none); with one it becomes the
  // parent's last child. Tasks are created with new and deleted only by the
  // manager (the maintenance pass or the teardown).
  GxTaskBase(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {}, GxStringView localName = {},
             int32_t localIndex = 0);
  ~GxTaskBase() override;
  GxTaskBase(const GxTaskBase&) = delete;
  GxTaskBase& operator=(const GxTaskBase&) = delete;

  void OnLinked(int reason) override;

  virtual void SetTaskID(int64_t id);
  virtual int64_t GetTaskID() const { return m_TaskID; }
  virtual const GxString& GetName() const { return m_Name; }
  // false when the name is taken by another task (this one keeps it, unregistered)
  virtual bool SetName(GxStringView name);
  virtual const GxString& GetLocalName() const { return m_LocalName; }
  virtual int32_t GetLocalIndex() const { return m_LocalIndex; }
  virtual bool SetLocalName(GxStringView name, int32_t index);
  // "name/local name[index]:type code"
  virtual GxString GetDebugName() const;
  virtual int32_t GetGlobalState() const { return m_GlobalState; }
  virtual void SetGlobalState(int32_t state) { m_GlobalState = state; }
  virtual bool IsActive() const { return m_GlobalState == TASKSTATE_ACTIVE; }
  virtual bool IsPaused() const { return m_GlobalState == TASKSTATE_PAUSED; }
  virtual bool IsKilled() const { return m_GlobalState == TASKSTATE_KILLED; }
  virtual void Resume();
  virtual void Pause();
  // kills the subtree first; 3 when the task was already killed, else OnKill's result
  virtual int Kill();
  virtual void ResumeChildren();
  virtual void PauseChildren();
  virtual void KillChildren();
  virtual int32_t GetTypeCode() const { return m_TypeCode; }
  virtual void SetTypeCode(int32_t code) { m_TypeCode = code; }
  virtual int32_t GetDeletionDelay() const { return m_DeletionDelay; }
  virtual void SetDeletionDelay(int32_t delay) { m_DeletionDelay = delay; }
  virtual int32_t CountDownDeletionDelay();
  virtual GxSeqBase* GetOwningSequence() const { return m_pOwningSequence; }
  virtual GxVector3 GetPosition() const { return {}; }
  virtual GxVector3 GetWorldPosition() const { return {}; }
  virtual GxVector3 GetScale() const { return {1, 1, 1}; }
  virtual GxVector3 GetRotation() const { return {}; }
  virtual GxVector3 GetCenter() const { return {}; }
  // m_GlobalState (GxU32) and m_TaskID (GxS64); true when nothing failed
  virtual bool Save(GxContentWriterBase& writer);
  virtual bool Load(GxContentReaderBase& reader);

  // Tree access.
  GxTaskManage* GetManager() const { return m_pManager; }
  GxTaskBase* GetParent() const { return m_pParent; }
  GxTaskBase* GetFirstChild() const { return m_pFirstChild; }
  GxTaskBase* GetLastChild() const { return m_pLastChild; }
  GxTaskBase* GetPrev() const { return m_pPrev; }
  GxTaskBase* GetNext() const { return m_pNext; }
  int32_t GetChildCount() const { return m_ChildCount; }
  uint32_t GetClassFlags() const { return m_ClassFlags; }
  bool IsFolder() const { return (m_ClassFlags & TASKCLASS_FOLDER) != 0; }
  bool IsSequence() const { return (m_ClassFlags & TASKCLASS_SEQUENCE) != 0; }
  // The nearest ancestor that is a folder (local names live there), or null.
  class GxTaskFolder* GetParentFolder() const;

  uint32_t GetTraversalFlags() const { return m_TraversalFlags; }
  void SetTraversalFlags(uint32_t flags) { m_TraversalFlags = flags; }
  void AddTraversalFlags(uint32_t flags) { m_TraversalFlags |= flags; }
  void ClearTraversalFlags(uint32_t flags) { m_TraversalFlags &= ~flags; }
  uint32_t GetEventFlags() const { return m_EventFlags; }
  void SetEventFlags(uint32_t flags) { m_EventFlags = flags; }
  void AddEventFlags(uint32_t flags) { m_EventFlags |= flags; }
  void ClearEventFlags(uint32_t flags) { m_EventFlags &= ~flags; }
  int32_t GetUpdateCounter() const { return m_UpdateCounter; }

  // The picture of this task changed: the frame has to be drawn again (see
  // "Drawing only what changed" in docs/tasks.md). When unsure, call it.
  void RequestRedraw();

 protected:
  void AddClassFlags(uint32_t flags) { m_ClassFlags |= flags; }
  void CountUpdate() { ++m_UpdateCounter; }
  void SetOwningSequence(GxSeqBase* seq) { m_pOwningSequence = seq; }

 private:
  friend class GxTaskManage;
  void Unlink();

  uint32_t m_TraversalFlags = 0;
  uint32_t m_EventFlags = 0;
  int32_t m_GlobalState = TASKSTATE_ACTIVE;
  int32_t m_TypeCode = 0;
  uint32_t m_ClassFlags = 0;
  int32_t m_ChildCount = 0;
  GxTaskManage* m_pManager = nullptr;
  GxTaskBase* m_pParent = nullptr;
  GxTaskBase* m_pFirstChild = nullptr;
  GxTaskBase* m_pLastChild = nullptr;
  GxTaskBase* m_pPrev = nullptr;
  GxTaskBase* m_pNext = nullptr;
  GxString m_Name;
  GxString m_LocalName;
  int32_t m_LocalIndex = 0;
  int64_t m_TaskID = 0;
  int32_t m_UpdateCounter = 0;
  int32_t m_DeletionDelay = 1;
  GxSeqBase* m_pOwningSequence = nullptr;
  bool m_LocalRegistered = false;
};
