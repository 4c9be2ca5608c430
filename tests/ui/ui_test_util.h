// Helpers of the widget tests: a screen (a running sequence with a "$UI:"
// folder) that writes every UI event it receives into a list, widgets made
// from hand-written module rows, and the input path as the core drives it
// (the task manager's listener calls and key-action dispatch between
// update steps).
#pragma once

#include <string>
#include <vector>

#include "base/log.h"
#include "content/db_table.h"
#include "input/input_state.h"
#include "task/seq_base.h"
#include "task/task_folder.h"
#include "task/task_manage.h"
#include "ui/ui_base.h"
#include "ui/ui_layout.h"
#include "ui/ui_manage.h"

namespace ui_test {

// "code:local name" (and ":param" for 15 and 16 when asked).
class RecordingScreen : public GxSeqBase {
 public:
  RecordingScreen(GxTaskManage* tm, GxTaskBase* parent, GxStringView name) : GxSeqBase(tm, parent, name) {
    SetAcceptUIEvent(true);
  }
  std::vector<std::string> events;
  std::vector<GxUIEvent> records;
  std::vector<double> values;  // the sender's value when the event was handled
  int Note(GxTaskBase* s, const GxUIEvent& e) {
    std::string who = s ? GxUtf16ToUtf8(s->GetLocalName()) : "?";
    events.push_back(std::to_string(e.m_EventCode) + ":" + who);
    records.push_back(e);
    values.push_back(s && (s->GetClassFlags() & TASKCLASS_UI) ? static_cast<GxTaskUIBase*>(s)->GetValue() : 0.0);
    return 1;
  }
  int OnUIEvent1(GxTaskBase* s, const GxUIEvent& e) override { return Note(s, e); }
  int OnUIEvent7(GxTaskBase* s, const GxUIEvent& e) override { return Note(s, e); }
  int OnUIEvent8(GxTaskBase* s, const GxUIEvent& e) override { return Note(s, e); }
  int OnUIEvent15(GxTaskBase* s, const GxUIEvent& e) override { return Note(s, e); }
  int OnUIEvent16(GxTaskBase* s, const GxUIEvent& e) override { return Note(s, e); }
  int OnUIEvent25(GxTaskBase* s, const GxUIEvent& e) override { return Note(s, e); }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(events);
    records.clear();
    values.clear();
    return out;
  }
};

// Collects the engine's log lines while alive.
class LogCapture : public GxDebugListenerBase {
 public:
  LogCapture() : m_Old(GetListener()) { SetListener(this); }
  ~LogCapture() override { SetListener(m_Old); }
  void OnLogText(const char16_t* text, int) override { lines.push_back(GxUtf16ToUtf8(text)); }
  int Count(const std::string& part) const {
    int n = 0;
    for (auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
  }
  std::vector<std::string> lines;

 private:
  GxDebugListenerBase* m_Old;
};

inline DBUIModuleRow Module(int32_t type, int32_t w, int32_t h, int32_t cl = 0, int32_t ct = 0, int32_t cw = 0,
                            int32_t ch = 0) {
  DBUIModuleRow m;
  m.m_ID = 1;
  m.m_UIType = type;
  m.m_Name = u"module";
  m.m_Width = w;
  m.m_Height = h;
  m.m_ClientLeft = cl;
  m.m_ClientTop = ct;
  m.m_ClientWidth = cw;
  m.m_ClientHeight = ch;
  return m;
}

// A running screen "SeqTest" with its UI folder, a UI manager and the key
// actions 0..5 as up, down, left, right, decide and cancel.
class Screen {
 public:
  Screen() : ui(&tm) {
    root = new GxTaskFolder(&tm, nullptr);
    seq = new RecordingScreen(&tm, root, u"SeqTest");
    folder = new GxTaskFolder(&tm, seq, u"$UI:SeqTest");
    GxUINavActions nav;
    nav.m_Up = 0;
    nav.m_Down = 1;
    nav.m_Left = 2;
    nav.m_Right = 3;
    nav.m_Decide = 4;
    nav.m_Cancel = 5;
    ui.SetNavActions(nav);
    tm.ChangeSequence(seq, 0, 0, 0);
    Pass();
    Step();
  }
  ~Screen() = default;

  // One update step as the core runs it (the maintenance pass first).
  void Step(int64_t delta = 16666) {
    tm.ClearRenderLists(tm.GetRenderBank());
    tm.MaintenancePass();
    tm.ClearStopStepping();
    tm.UpdateTasks(0, delta);
    tm.PostUpdateTasks(0, delta);
  }
  void Steps(int n, int64_t delta = 16666) {
    for (int i = 0; i < n; ++i) Step(delta);
  }
  void Pass(int64_t delta = 16666) {
    tm.ApplySequenceChanges();
    tm.ReleaseEndedSlots();
    Step(delta);
  }

  template <typename T = GxTaskUIBase>
  T* Make(int32_t type, GxStringView name, float x, float y, const DBUIModuleRow& m, GxTaskBase* parent = nullptr) {
    GxTaskUIBase* w = GxCreateUIByType(type, parent ? parent : folder, name, -1);
    DBUIModuleRow row = m;
    row.m_UIType = type;
    w->ApplyModule(row);
    w->SetPosition(GxVector3{x, y, 0});
    return static_cast<T*>(w);
  }

  // --- the input path --------------------------------------------------------------------
  int Move(float x, float y) { return tm.OnMouseMove(x, y, 0); }
  int Down(float x, float y) { return tm.OnLButtonDown(x, y, 0, 0); }
  int Up(float x, float y) { return tm.OnLButtonUp(x, y, 0); }
  int RDown(float x, float y) { return tm.OnRButtonDown(x, y, 0, 0); }
  int Wheel(float x, float y, int delta) { return tm.OnMouseWheel(x, y, delta, 0); }
  // One key action going down (triggered and repeating) or up (released).
  int Key(int action, bool down = true) {
    GxKeyActionState st;
    if (down) {
      st.current.set(static_cast<size_t>(action));
      st.triggered.set(static_cast<size_t>(action));
      st.repeat.set(static_cast<size_t>(action));
    } else {
      st.released.set(static_cast<size_t>(action));
    }
    return tm.DispatchKeyActions(st, 0, 16666);
  }
  // The events the screen received so far (a screen works off its queue in
  // its update; here it is worked off at once).
  std::vector<std::string> Handled() {
    seq->ProcessUIEvents();
    return seq->Take();
  }

  LogCapture log;
  GxTaskManage tm;
  GxUIManage ui;
  GxTaskFolder* root = nullptr;
  RecordingScreen* seq = nullptr;
  GxTaskFolder* folder = nullptr;
};

using Events = std::vector<std::string>;

}  // namespace ui_test
