// The task manager: the walks and their flags, the two work slots and their
// deferred switches, the event fan-out and the render lists.
#include <gtest/gtest.h>

#include "task_test_util.h"

using namespace task_test;

namespace {

// root -> SeqSystem, SeqA, SeqB (each a recording sequence)
class Manage : public ::testing::Test {
 protected:
  Manage() {
    sys = Named(new RecSeq(&trace, &tm, root, u"sys"), u"SeqSystem");
    tm.SetSystemSequence(sys);
    a = Named(new RecSeq(&trace, &tm, root, u"A"), u"SeqA");
    b = Named(new RecSeq(&trace, &tm, root, u"B"), u"SeqB");
  }
  Trace trace;
  GxTaskManage tm;
  GxTaskFolder* root = new GxTaskFolder(&tm, nullptr);
  RecSeq* sys;
  RecSeq* a;
  RecSeq* b;
};

}  // namespace

TEST_F(Manage, UpdateWalkVisitsTaskThenChildrenAndHonoursItsFlags) {
  // a tree under the system sequence: x(x1, x2(x21)), y, z
  auto* x = new RecTask(&trace, &tm, sys, u"x");
  new RecTask(&trace, &tm, x, u"x1");
  auto* x2 = new RecTask(&trace, &tm, x, u"x2");
  new RecTask(&trace, &tm, x2, u"x21");
  auto* y = new RecTask(&trace, &tm, sys, u"y");
  auto* z = new RecTask(&trace, &tm, sys, u"z");
  struct Case {
    const char* what;
    GxTaskBase* task;
    uint32_t flags;
    int32_t state;
    Trace updates;
  };
  const Trace all{"sys.Update", "x.Update", "x1.Update", "x2.Update", "x21.Update", "y.Update", "z.Update"};
  const std::vector<Case> cases = {
      {"nothing set", nullptr, 0, TASKSTATE_ACTIVE, all},
      {"skip subtree", x, TASKFLAG_SKIP_UPDATE, TASKSTATE_ACTIVE, {"sys.Update", "y.Update", "z.Update"}},
      {"no descend", x, TASKFLAG_NO_DESCEND_UPDATE, TASKSTATE_ACTIVE, {"sys.Update", "x.Update", "y.Update", "z.Update"}},
      {"inactive flags do not matter", x, TASKFLAG_SKIP_UPDATE_INACTIVE | TASKFLAG_NO_DESCEND_UPDATE_INACTIVE,
       TASKSTATE_ACTIVE, all},
      {"last sibling", x2, TASKFLAG_LAST_SIBLING, TASKSTATE_ACTIVE, all},
      {"last sibling ends the run", y, TASKFLAG_LAST_SIBLING, TASKSTATE_ACTIVE,
       {"sys.Update", "x.Update", "x1.Update", "x2.Update", "x21.Update", "y.Update"}},
      {"stop the step after the subtree", x, TASKFLAG_STOP_STEP_SIBLINGS, TASKSTATE_ACTIVE,
       {"sys.Update", "x.Update", "x1.Update", "x2.Update", "x21.Update"}},
      {"paused parent", x, 0, TASKSTATE_PAUSED, {"sys.Update", "y.Update", "z.Update"}},
      {"killed", z, 0, TASKSTATE_KILLED, {"sys.Update", "x.Update", "x1.Update", "x2.Update", "x21.Update", "y.Update"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.task) {
      c.task->SetTraversalFlags(c.flags);
      c.task->SetGlobalState(c.state);
    }
    trace.clear();
    tm.UpdateTasks(0, 0);
    EXPECT_EQ(Only(trace, "Update"), c.updates);
    if (c.task) {
      c.task->SetTraversalFlags(0);
      c.task->SetGlobalState(TASKSTATE_ACTIVE);
    }
  }
  // the step-stop flag is cleared by the maintenance pass of the next step
  x->AddTraversalFlags(TASKFLAG_STOP_STEP_SIBLINGS | TASKFLAG_STEP_RESERVED);
  tm.MaintenancePass();
  EXPECT_EQ(x->GetTraversalFlags(), 0u);
  // post-update has its own flags and never stops for the step flag
  x->AddTraversalFlags(TASKFLAG_STOP_STEP_SIBLINGS | TASKFLAG_NO_DESCEND_POSTUPDATE);
  y->AddTraversalFlags(TASKFLAG_SKIP_POSTUPDATE);
  trace.clear();
  tm.PostUpdateTasks(0, 0);
  EXPECT_EQ(Only(trace, "PostUpdate"), (Trace{"sys.PostUpdate", "x.PostUpdate", "z.PostUpdate"}));
}

TEST_F(Manage, EventsGoChildrenFirstAndStopAtTheFirstHandler) {
  auto* x = new RecTask(&trace, &tm, sys, u"x");
  auto* x1 = new RecTask(&trace, &tm, x, u"x1");
  auto* y = new RecTask(&trace, &tm, sys, u"y");
  EXPECT_EQ(tm.OnMouseMove(1, 2, 0), 0);
  EXPECT_EQ(trace, (Trace{"x1.Mouse", "x.Mouse", "y.Mouse", "sys.Mouse"}));
  // the flags of each listener kind
  struct Case {
    const char* what;
    uint32_t flags;
    Trace mouse, key, window;
  };
  const std::vector<Case> cases = {
      {"skip mouse", TASKEVENT_SKIP_MOUSE, {"y.Mouse", "sys.Mouse"}, {"x1.Key", "x.Key", "y.Key", "sys.Key"},
       {"x1.Window", "x.Window", "y.Window", "sys.Window"}},
      {"mouse does not descend", TASKEVENT_NO_DESCEND_MOUSE, {"x.Mouse", "y.Mouse", "sys.Mouse"},
       {"x1.Key", "x.Key", "y.Key", "sys.Key"}, {"x1.Window", "x.Window", "y.Window", "sys.Window"}},
      {"skip keys", TASKEVENT_SKIP_KEYINPUT, {"x1.Mouse", "x.Mouse", "y.Mouse", "sys.Mouse"}, {"y.Key", "sys.Key"},
       {"x1.Window", "x.Window", "y.Window", "sys.Window"}},
      {"keys do not descend", TASKEVENT_NO_DESCEND_KEYINPUT, {"x1.Mouse", "x.Mouse", "y.Mouse", "sys.Mouse"},
       {"x.Key", "y.Key", "sys.Key"}, {"x1.Window", "x.Window", "y.Window", "sys.Window"}},
      {"skip window", TASKEVENT_SKIP_WINDOW, {"x1.Mouse", "x.Mouse", "y.Mouse", "sys.Mouse"},
       {"x1.Key", "x.Key", "y.Key", "sys.Key"}, {"y.Window", "sys.Window"}},
      {"window does not descend", TASKEVENT_NO_DESCEND_WINDOW, {"x1.Mouse", "x.Mouse", "y.Mouse", "sys.Mouse"},
       {"x1.Key", "x.Key", "y.Key", "sys.Key"}, {"x.Window", "y.Window", "sys.Window"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    x->SetEventFlags(c.flags);
    trace.clear();
    tm.OnMouseMove(0, 0, 0);
    tm.OnKeyDown(13, 0);
    tm.OnActivate();
    EXPECT_EQ(Only(trace, "Mouse"), c.mouse);
    EXPECT_EQ(Only(trace, "Key"), c.key);
    EXPECT_EQ(Only(trace, "Window"), c.window);
  }
  x->SetEventFlags(0);
  x1->m_Handles = 5;
  trace.clear();
  EXPECT_EQ(tm.OnKeyDown(13, 0), 5);
  EXPECT_EQ(trace, Trace{"x1.Key"});
  (void)y;
}

TEST_F(Manage, SequenceSwitchesAreDeferredToTheNextPass) {
  LogCapture log;
  auto* child = new RecTask(&trace, &tm, a, u"a1");
  ASSERT_TRUE(tm.ChangeSequence(a, 0, 3, 4));
  const GxSeqWorkSlot& s0 = tm.GetWorkSlot(0);
  EXPECT_TRUE(s0.m_Pending);
  EXPECT_TRUE(tm.IsSwitchPendingOrEndRequested());
  EXPECT_EQ(s0.m_pCurrent, nullptr);
  tm.ApplySequenceChanges();
  EXPECT_EQ(s0.m_pCurrent, a);
  EXPECT_EQ(s0.m_CurrentParam1, 3);
  EXPECT_EQ(s0.m_CurrentParam2, 4);
  EXPECT_TRUE(s0.m_Entered && s0.m_Ready && !s0.m_Running && !s0.m_Pending);
  EXPECT_EQ(a->GetWorkIndex(), 0);
  EXPECT_EQ(Only(trace, "Enter"), (Trace{"A.Enter0", "a1.Enter0"}));
  // the first update is the start step, which sets the slot running
  trace.clear();
  tm.UpdateTasks(0, 0);
  // (a task's UpdateInactive calls its Update unless it overrides it)
  EXPECT_EQ(Only(trace, "Update"), (Trace{"A.UpdateInactive", "a1.UpdateInactive", "a1.Update", "sys.Update"}));
  EXPECT_TRUE(s0.m_Running);
  trace.clear();
  tm.UpdateTasks(0, 0);
  EXPECT_EQ(Only(trace, "Update"), (Trace{"A.Update", "a1.Update", "sys.Update"}));

  // two requests in one pass: the last one wins
  EXPECT_TRUE(tm.ChangeSequence(b, 0, 0, 1));
  EXPECT_FALSE(s0.m_Entered);
  // the old sequence gets no events while a switch is pending
  trace.clear();
  tm.OnMouseMove(0, 0, 0);
  EXPECT_EQ(trace, Trace{"sys.Mouse"});
  auto* c = Named(new RecSeq(&trace, &tm, root, u"C"), u"SeqC");
  EXPECT_TRUE(tm.ChangeSequence(c, 0, 0, 2));
  trace.clear();
  tm.ApplySequenceChanges();
  EXPECT_EQ(Only(trace, "Leave"), (Trace{"A.Leave0", "a1.Leave0"}));
  EXPECT_EQ(Only(trace, "Enter"), Trace{"C.Enter0"});
  EXPECT_EQ(s0.m_pCurrent, c);
  EXPECT_EQ(s0.m_pPrevious, a);
  EXPECT_EQ(s0.m_PreviousName, u"SeqA");
  EXPECT_EQ(s0.m_PreviousParam1, 3);
  EXPECT_EQ(a->GetWorkIndex(), SEQ_NO_SLOT);
  EXPECT_EQ(b->GetWorkIndex(), SEQ_NO_SLOT);
  (void)child;
}

TEST_F(Manage, RefusedRequestsLogAndLeaveTheSlot) {
  LogCapture log;
  auto* plain = new GxTaskFolder(&tm, root, u"plain");
  ASSERT_TRUE(tm.ChangeSequence(a, 0, 0, 0));
  tm.ApplySequenceChanges();
  struct Case {
    const char* what;
    GxTaskBase* task;
    int slot;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no task", nullptr, 0, nullptr},
      {"negative slot", b, -1, "指定されたワーカーインデックスでは実行できませんありません(SeqB:seqworkindex=-1)"},
      {"not a sequence", plain, 1, "指定されたタスクはシーケンスタスクではありません(plain)"},
      {"already running elsewhere", a, 1, "既に実行中のシーケンスに遷移することはできません(SeqA:seqworkindex=0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.lines.clear();
    EXPECT_FALSE(tm.ChangeSequence(c.task, c.slot, 0, 0));
    if (c.message) EXPECT_TRUE(log.Has(c.message)) << (log.lines.empty() ? "" : log.lines[0]);
    else EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(tm.GetWorkSlot(1).m_Pending);
  }
  // the same name as the slot's current one: the sequence left the slot but
  // its name is still current there (another task with that name)
  ASSERT_TRUE(tm.ChangeSequence(b, 0, 0, 0));
  tm.ApplySequenceChanges();
  auto* lookalike = new GxSeqBase(&tm, root);
  lookalike->SetName(u"SeqB");  // a duplicate global name, still the slot's name
  log.lines.clear();
  EXPECT_FALSE(tm.ChangeSequence(lookalike, 0, 0, 0));
  EXPECT_TRUE(log.Has("Can not change the same sequence(SeqB)"));
  // by name
  log.lines.clear();
  EXPECT_FALSE(tm.ChangeSequenceByName(GxString(), 1, 0));
  EXPECT_TRUE(log.Has("名前のないタスクは遷移先のシーケンスに指定できません"));
  EXPECT_FALSE(tm.ChangeSequenceByName(GxString(u"SeqNone"), 1, 0));
  EXPECT_TRUE(log.Has("遷移先のシーケンスが見つかりません(SeqNone)"));
  EXPECT_FALSE(tm.ChangeSequenceByName(u"SeqNone2", 1, 0, 0));
  EXPECT_TRUE(log.Has("遷移先のシーケンスが見つかりません(SeqNone2)"));
}

TEST_F(Manage, BothSlotsRunSlotOneFirstAndSystemLastButSystemHearsFirst) {
  ASSERT_TRUE(tm.ChangeSequence(a, 0, 0, 0));
  ASSERT_TRUE(tm.ChangeSequence(b, 1, 0, 0));
  trace.clear();
  tm.ApplySequenceChanges();
  EXPECT_EQ(Only(trace, "Enter"), (Trace{"B.Enter1", "A.Enter0"}));
  tm.UpdateTasks(0, 0);  // start steps
  trace.clear();
  Step(tm);
  EXPECT_EQ(Only(trace, ".Update"), (Trace{"B.Update", "A.Update", "sys.Update"}));
  EXPECT_EQ(Only(trace, "PostUpdate"), (Trace{"B.PostUpdate", "A.PostUpdate", "sys.PostUpdate"}));
  trace.clear();
  tm.OnKeyDown(1, 0);
  EXPECT_EQ(trace, (Trace{"sys.Key", "B.Key", "A.Key"}));
  // both clears are drawn, slot 1's first (it was post-updated first)
  trace.clear();
  tm.DrawRenderLists();
  EXPECT_EQ(trace, (Trace{"B.Render0:0", "A.Render0:0", "sys.Render0:0"}));

  // ending a slot empties it at the next pass
  tm.RequestEndSequence(1);
  EXPECT_TRUE(tm.IsSwitchPendingOrEndRequested());
  trace.clear();
  tm.ReleaseEndedSlots();
  EXPECT_EQ(trace, Trace{"B.Leave-1"});
  EXPECT_EQ(tm.GetWorkSlot(1).m_pCurrent, nullptr);
  EXPECT_EQ(b->GetWorkIndex(), SEQ_NO_SLOT);
  // and at exit both go
  trace.clear();
  tm.EndAllSequences();
  EXPECT_EQ(trace, Trace{"A.Leave-1"});
  EXPECT_EQ(tm.GetWorkSlot(0).m_pCurrent, nullptr);
}

TEST_F(Manage, AStartStepInASlotThatIsNotEnteredIsAnError) {
  LogCapture log;
  ASSERT_TRUE(tm.ChangeSequence(a, 0, 0, 0));
  tm.ApplySequenceChanges();
  ASSERT_TRUE(tm.ChangeSequence(b, 0, 0, 0));  // not entered any more
  a->UpdateInactive(0, 0);
  EXPECT_TRUE(log.Has("GxTaskManage::StartMain/シーケンスの準備ができていません seqworkindex=0"));
  EXPECT_FALSE(tm.GetWorkSlot(0).m_Running);
}

TEST_F(Manage, RenderListsKeepTheirInsertionRules) {
  struct Case {
    int mode;
    std::vector<float> zs;  // added in this order
    std::vector<int> order;  // indices into zs, front to back
  };
  const std::vector<Case> cases = {
      {RENDERMODE_BACK, {3, 1, 2}, {0, 1, 2}},
      {RENDERMODE_FRONT, {3, 1, 2}, {2, 1, 0}},
      {RENDERMODE_ASCEND, {3, 1, 2, 1}, {1, 3, 2, 0}},
      {RENDERMODE_DEFAULT, {0, 0, 0}, {0, 1, 2}},
      {RENDERMODE_DESCEND, {1, 3, 2, 3}, {1, 3, 2, 0}},
      {RENDERMODE_ASCEND_FIRST, {3, 1, 2, 1}, {3, 1, 2, 0}},
      {RENDERMODE_DESCEND_FIRST, {1, 3, 2, 3}, {3, 1, 2, 0}},
      {99, {2, 1}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    GxTaskRenderManage list;
    std::vector<GxTaskBase*> tasks;
    for (size_t i = 0; i < c.zs.size(); ++i) {
      tasks.push_back(reinterpret_cast<GxTaskBase*>(i + 1));
      list.Add(c.mode, tasks.back(), c.zs[i], static_cast<int32_t>(i));
    }
    std::vector<int> got;
    for (const GxRenderEntry& e : list) got.push_back(e.m_Param);
    EXPECT_EQ(got, c.order);
  }
}

TEST_F(Manage, DrawingFollowsListsFlagsAndTheSlotState) {
  // x draws in list 5, y in list 2, both under A; y is flagged not to draw
  struct Drawn : RecTask {
    Drawn(Trace* t, GxTaskManage* tm, GxTaskBase* p, const char16_t* tag, int list)
        : RecTask(t, tm, p, tag), m_List(list) {}
    int PostUpdate(int, int64_t) override {
      GetManager()->GetRenderList(m_List).Add(0, this, 0, 1);
      return 0;
    }
    int m_List;
  };
  auto* x = new Drawn(&trace, &tm, a, u"x", 5);
  auto* y = new Drawn(&trace, &tm, a, u"y", 2);
  ASSERT_TRUE(tm.ChangeSequence(a, 0, 0, 0));
  tm.ApplySequenceChanges();
  Step(tm);  // the start step: not running yet when post-updated and drawn
  trace.clear();
  tm.DrawRenderLists();
  EXPECT_EQ(trace, (Trace{"A.Render0:0", "sys.Render0:0", "y.Render2:1", "x.Render5:1"}));
  // A set its slot running in the step, so this draw was already "Render";
  // a pending switch makes it inactive
  ASSERT_TRUE(tm.ChangeSequence(b, 0, 0, 0));
  y->AddTraversalFlags(TASKFLAG_NO_RENDER);
  trace.clear();
  tm.DrawRenderLists();
  EXPECT_EQ(trace, (Trace{"A.RenderInactive0:0", "sys.Render0:0", "x.RenderInactive5:1"}));
  // the flagged task is still updated
  tm.ApplySequenceChanges();
  ASSERT_TRUE(tm.ChangeSequence(a, 0, 0, 0));
  tm.ApplySequenceChanges();
  tm.UpdateTasks(0, 0);
  trace.clear();
  tm.UpdateTasks(0, 0);
  EXPECT_EQ(Only(trace, "y.Update"), Trace{"y.Update"});
  // lists are cleared at every step, so only the last step's entries are drawn
  Step(tm);
  Step(tm);
  trace.clear();
  tm.DrawRenderLists();
  EXPECT_EQ(Only(trace, "x.Render").size(), 1u);
  (void)x;
}

TEST_F(Manage, NeedsDrawFollowsRequestsAndTheRenderLists) {
  ASSERT_TRUE(tm.ChangeSequence(a, 0, 0, 0));
  Pass(tm);
  Pass(tm);  // the start step drew; the lists now stay the same
  EXPECT_FALSE(tm.NeedsDraw());
  a->RequestRedraw();
  EXPECT_TRUE(tm.NeedsDraw());
  tm.DrawRenderLists();
  EXPECT_FALSE(tm.NeedsDraw());
  // a task that starts drawing changes the lists
  struct Drawn : GxTaskBase {
    using GxTaskBase::GxTaskBase;
    int PostUpdate(int, int64_t) override {
      GetManager()->GetRenderList(5).Add(0, this, 0, 0);
      return 0;
    }
  };
  auto* d = new Drawn(&tm, a);
  Step(tm);
  EXPECT_TRUE(tm.NeedsDraw());
  tm.DrawRenderLists();
  Step(tm);
  EXPECT_FALSE(tm.NeedsDraw());
  // and one that stops drawing too, whatever the reason
  d->AddTraversalFlags(TASKFLAG_SKIP_POSTUPDATE);
  Step(tm);
  EXPECT_TRUE(tm.NeedsDraw());
  tm.DrawRenderLists();
  Step(tm);
  EXPECT_FALSE(tm.NeedsDraw());
  d->ClearTraversalFlags(TASKFLAG_SKIP_POSTUPDATE);
  d->Pause();
  EXPECT_TRUE(tm.NeedsDraw());
}
