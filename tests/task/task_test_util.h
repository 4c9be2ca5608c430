// Helpers of the task tests: a task that writes every call it receives into
// a shared trace, and a log listener.
#pragma once

#include <string>
#include <vector>

#include "base/log.h"
#include "task/seq_base.h"
#include "task/task_folder.h"
#include "task/task_manage.h"

namespace task_test {

using Trace = std::vector<std::string>;

// Collects the engine's log lines while alive.
class LogCapture : public GxDebugListenerBase {
 public:
  LogCapture() : m_Old(GetListener()) { SetListener(this); }
  ~LogCapture() override { SetListener(m_Old); }
  void OnLogText(const char16_t* text, int) override { lines.push_back(GxUtf16ToUtf8(text)); }
  bool Has(const std::string& text) const {
    for (auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (auto& l : lines) n += l.find(text) != std::string::npos;
    return n;
  }
  std::vector<std::string> lines;

 private:
  GxDebugListenerBase* m_Old;
};

// Writes "<tag>.<call>" into the trace; the tag is the name given.
template <typename Base>
class Recording : public Base {
 public:
  Recording(Trace* trace, GxTaskManage* tm, GxTaskBase* parent, const char16_t* tag, int handles = 0)
      : Base(tm, parent), m_Trace(trace), m_Tag(GxUtf16ToUtf8(tag)), m_Handles(handles) {}
  ~Recording() override {
    if (m_Trace) m_Trace->push_back(m_Tag + ".delete");
  }
  void Note(const std::string& call) {
    if (m_Trace) m_Trace->push_back(m_Tag + "." + call);
  }
  int Update(int step, int64_t delta) override {
    Note("Update");
    return Base::Update(step, delta);
  }
  int UpdateInactive(int step, int64_t delta) override {
    Note("UpdateInactive");
    return Base::UpdateInactive(step, delta);
  }
  int PostUpdate(int step, int64_t delta) override {
    Note("PostUpdate");
    return Base::PostUpdate(step, delta);
  }
  int Render(int param, int list) override {
    Note("Render" + std::to_string(list) + ":" + std::to_string(param));
    return 0;
  }
  int RenderInactive(int param, int list) override {
    Note("RenderInactive" + std::to_string(list) + ":" + std::to_string(param));
    return 0;
  }
  int OnKill() override {
    Note("OnKill");
    return 7;
  }
  void OnPause() override { Note("OnPause"); }
  void OnResume() override { Note("OnResume"); }
  void OnSequenceEnter(int slot) override {
    Note("Enter" + std::to_string(slot));
    Base::OnSequenceEnter(slot);
  }
  void OnSequenceLeave(int slot) override {
    Note("Leave" + std::to_string(slot));
    Base::OnSequenceLeave(slot);
  }
  int OnMouseMove(float, float, uint32_t) override {
    Note("Mouse");
    return m_Handles;
  }
  int OnKeyDown(uint32_t, uint32_t) override {
    Note("Key");
    return m_Handles;
  }
  int OnActivate() override {
    Note("Window");
    return m_Handles;
  }
  int OnClose() override {
    Note("Close");
    return m_Handles;
  }
  Trace* m_Trace;
  std::string m_Tag;
  int m_Handles;
};

using RecTask = Recording<GxTaskBase>;
using RecFolder = Recording<GxTaskFolder>;
using RecSeq = Recording<GxSeqBase>;
using RecTransit = Recording<GxSeqTransitBase>;

// Names a sequence right after it is made (the recording wrapper takes no name).
template <typename T>
T* Named(T* t, const char16_t* name) {
  t->SetName(name);
  return t;
}

// One update step as the core runs it, with the render lists refilled.
inline void Step(GxTaskManage& tm, int step = 0, int64_t delta = 16666) {
  tm.ClearRenderLists(tm.GetRenderBank());
  tm.MaintenancePass();
  tm.ClearStopStepping();
  tm.UpdateTasks(step, delta);
  tm.PostUpdateTasks(step, delta);
}

// One main-loop pass without a device: switches, one step, the lists drawn.
inline void Pass(GxTaskManage& tm, int64_t delta = 16666) {
  tm.ApplySequenceChanges();
  tm.ReleaseEndedSlots();
  Step(tm, 0, delta);
  tm.DrawRenderLists();
}

// The trace entries that contain `part`.
inline Trace Only(const Trace& t, const std::string& part) {
  Trace out;
  for (auto& s : t)
    if (s.find(part) != std::string::npos) out.push_back(s);
  return out;
}

}  // namespace task_test
