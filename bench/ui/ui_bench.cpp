// UI benchmarks: one frame of a screen with 200 widgets (buttons, toggles,
// sliders, panels, a list box) without drawing.
//   BM_UpdateWalk      the update and post-update walks of the screen
//   BM_InputWalk       a pointer move and a press through the task manager
//   BM_FrameWithInput  both: what the widgets cost per frame
//   BM_KeyNavigation   a key action moving the focus over the 200 widgets
#include <benchmark/benchmark.h>

#include "content/db_table.h"
#include "input/input_state.h"
#include "task/seq_base.h"
#include "task/task_folder.h"
#include "task/task_manage.h"
#include "ui/ui_base.h"
#include "ui/ui_layout.h"
#include "ui/ui_lists.h"
#include "ui/ui_manage.h"

namespace {

// A sequence whose four UI event handlers each add one to handled and return the new count, so the
// events it receives can be counted.
class Screen : public GxSeqBase {
 public:
  using GxSeqBase::GxSeqBase;
  int OnUIEvent1(GxTaskBase*, const GxUIEvent&) override { return ++handled; }
  int OnUIEvent7(GxTaskBase*, const GxUIEvent&) override { return ++handled; }
  int OnUIEvent8(GxTaskBase*, const GxUIEvent&) override { return ++handled; }
  int OnUIEvent16(GxTaskBase*, const GxUIEvent&) override { return ++handled; }
  int handled = 0;
};

// Builds a root folder, Screen, a UI folder named after the sequence, ten panels of 19 widgets and
// a list box, makes Screen the current sequence and runs two frames before any timed loop.
struct Fixture {
  Fixture() : ui(&tm) {
    root = new GxTaskFolder(&tm, nullptr);
    seq = new Screen(&tm, root, u"SeqBench");
    seq->SetAcceptUIEvent(true);
    auto* folder = new GxTaskFolder(&tm, seq, u"$UI:SeqBench");
    const int32_t types[] = {UITYPE_BUTTON_IS, UITYPE_TOGGLE_BUTTON_IS, UITYPE_HSLIDER_IS, UITYPE_PANEL_IS,
                             UITYPE_TEXT_BUTTON_IS, UITYPE_PRESS_BUTTON_IS, UITYPE_RADIO_BUTTON_IS, UITYPE_HBAR_IS};
    // 10 panels holding 19 widgets each, and a list box: 200 widgets
    for (int p = 0; p < 10; ++p) {
      GxTaskUIBase* panel = GxCreateUIByType(UITYPE_PANEL_IS, folder, u"panel", p);
      DBUIModuleRow pm;
      pm.m_Width = 100;
      pm.m_Height = 760;
      panel->ApplyModule(pm);
      // Panels sit 100 apart along x and are 100 wide, so the ten cover x from 0 to 1000.
      panel->SetPosition(GxVector3{static_cast<float>(p * 100), 0, 0});
      for (int i = 0; i < 19; ++i) {
        DBUIModuleRow m;
        // i % 8 cycles the eight types, so i = 11 gives UITYPE_PANEL_IS; widgets stack 40 apart in
        // y, leaving 4 units under each 36-high one.
        m.m_UIType = types[i % 8];
        m.m_Width = 90;
        m.m_Height = 36;
        GxTaskUIBase* w = GxCreateUIByType(m.m_UIType, panel, u"w", i);
        w->ApplyModule(m);
        w->SetPosition(GxVector3{5, static_cast<float>(i * 40), 0});
      }
    }
    auto* list = static_cast<GxTaskUIListBoxFx*>(GxCreateUIByType(UITYPE_LIST_BOX_FX, folder, u"lbox", -1));
    for (int i = 0; i < 50; ++i) list->AddItem(u"item");
    // Binds Down navigation to action 1, the bit BM_KeyNavigation sets.
    GxUINavActions nav;
    nav.m_Down = 1;
    ui.SetNavActions(nav);
    tm.ChangeSequence(seq, 0, 0, 0);
    tm.ApplySequenceChanges();
    Step();
    Step();
  }
  // One frame without drawing: the current render bank's lists are cleared, maintenance runs, then
  // the update and post-update walks, in that order.
  void Step() {
    tm.ClearRenderLists(tm.GetRenderBank());
    tm.MaintenancePass();
    tm.UpdateTasks(0, 16666);
    tm.PostUpdateTasks(0, 16666);
  }
  GxTaskManage tm;
  GxUIManage ui;
  GxTaskFolder* root;
  Screen* seq;
};

void BM_UpdateWalk(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) f.Step();
  // Counts the 200 widgets per frame as items, so the report gives a per-widget rate.
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_UpdateWalk)->Unit(benchmark::kMicrosecond);

void BM_InputWalk(benchmark::State& state) {
  Fixture f;
  float x = 0;
  for (auto _ : state) {
    // x steps by 7 from 0: after 143 steps it is 1001, and the next step resets it to 0. y 300
    // lies in the 280 to 316 band of each panel's eighth widget.
    x = x >= 1000 ? 0 : x + 7;
    f.tm.OnMouseMove(x, 300, 0);
    f.tm.OnLButtonDown(x, 300, 0, 0);
    f.tm.OnLButtonUp(x, 300, 0);
  }
}
BENCHMARK(BM_InputWalk)->Unit(benchmark::kMicrosecond);

void BM_FrameWithInput(benchmark::State& state) {
  Fixture f;
  float x = 0;
  for (auto _ : state) {
    x = x >= 1000 ? 0 : x + 7;
    f.tm.OnMouseMove(x, 300, 0);
    f.tm.OnLButtonDown(x, 300, 0, 0);
    f.tm.OnLButtonUp(x, 300, 0);
    f.Step();
  }
}
BENCHMARK(BM_FrameWithInput)->Unit(benchmark::kMicrosecond);

void BM_KeyNavigation(benchmark::State& state) {
  Fixture f;
  GxKeyActionState st;
  st.current.set(1);
  st.triggered.set(1);
  st.repeat.set(1);
  for (auto _ : state) {
    // current, triggered and repeat all hold bit 1, so each iteration dispatches the action bound
    // to Down before running a frame.
    f.tm.DispatchKeyActions(st, 0, 16666);
    f.Step();
  }
}
BENCHMARK(BM_KeyNavigation)->Unit(benchmark::kMicrosecond);

}  // namespace
