// GxTaskFolder: a task that keeps a registry of local names, so that a screen
// finds its own children by short names ("btn_select" 1 to 10), and a queue
// of the UI events its widgets send it. Sequences, actors, layers and the UI
// widgets are all folders. See docs/tasks.md.
#pragma once

#include <deque>
#include <map>

#include "task/task_base.h"

class GxTaskFolder : public GxTaskBase, public GxUIListenerBase {
 public:
  GxTaskFolder(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {}, GxStringView localName = {},
               int32_t localIndex = 0);
  ~GxTaskFolder() override;

  void OnSequenceLeave(int slot) override;
  int Update(int step, int64_t delta) override;
  GxVector3 GetWorldPosition() const override;
  bool Save(GxContentWriterBase& writer) override;
  bool Load(GxContentReaderBase& reader) override;

  // false (with the duplicate message) when the name and index are taken
  bool RegisterLocalTask(const GxString& name, int32_t index, GxTaskBase* task);
  // removes the pair (only when it maps to `task`, if one is given)
  bool UnregisterLocalTask(const GxString& name, int32_t index, GxTaskBase* task = nullptr);
  // null with an error message when the pair is not registered
  GxTaskBase* GetLocalTask(const char16_t* name, int32_t index) const;
  GxTaskBase* GetLocalTask(const GxString& name, int32_t index) const;
  // null without a message
  GxTaskBase* FindLocalTask(const char16_t* name, int32_t index) const;
  GxTaskBase* FindLocalTask(const GxString& name, int32_t index) const;

  void SetAcceptUIEvent(bool accept) { m_AcceptUIEventFlag = accept; }
  bool GetAcceptUIEvent() const { return m_AcceptUIEventFlag; }
  void SetInstantUIEvent(bool instant) { m_InstantUIEventFlag = instant; }
  bool GetInstantUIEvent() const { return m_InstantUIEventFlag; }
  // Dispatches every queued event to the listener (null: this folder) and
  // returns the sum of the handlers' results. Events queued by the handlers
  // wait for the next call.
  int ProcessUIEvents(GxUIListenerBase* listener = nullptr);
  int DispatchUIEvent(const GxUIEvent& event, GxUIListenerBase* listener = nullptr);
  void ClearUIEvents();
  size_t GetQueuedUIEventCount() const { return m_UIEvents.size(); }
  // Drops queued events whose sender is `sender` (a task being deleted).
  void DropUIEventsFrom(const GxTaskBase* sender);

  // false when the folder does not accept UI events; otherwise handled now
  // (instant) or queued, and true
  int OnUIEvent(GxTaskBase* sender, const GxUIEvent& event) override;

 private:
  std::map<GxString, std::map<int32_t, GxTaskBase*>> m_LocalTasks;
  std::deque<GxUIEvent> m_UIEvents;
  bool m_AcceptUIEventFlag = false;
  bool m_InstantUIEventFlag = false;
};
