// The task tree: names, local names, IDs, life states, deferred deletion,
// UI event queues and saving a task.
#include <gtest/gtest.h>

#include <cstdio>

#include "content/content.h"
#include "task_test_util.h"

using namespace task_test;

namespace {

class TaskTree : public ::testing::Test {
 protected:
  Trace trace;  // outlives the tree, whose tasks write into it when deleted
  GxTaskManage tm;
  // Built first and without a parent, so the manager takes it as its root; the live count starts
  // at one with it alone.
  GxTaskFolder* root = new GxTaskFolder(&tm, nullptr);
};

}  // namespace

TEST_F(TaskTree, ConstructionLinksChildrenInOrderAndCountsLiveTasks) {
  EXPECT_EQ(tm.GetRoot(), root);
  auto* a = new GxTaskBase(&tm, root);
  auto* b = new GxTaskBase(&tm, root);
  auto* c = new GxTaskBase(&tm, root);
  EXPECT_EQ(root->GetChildCount(), 3);
  EXPECT_EQ(root->GetFirstChild(), a);
  EXPECT_EQ(root->GetLastChild(), c);
  EXPECT_EQ(a->GetNext(), b);
  EXPECT_EQ(c->GetPrev(), b);
  // Four live tasks: the root plus a, b and c.
  EXPECT_EQ(tm.GetLiveCount(), 4);
  // a second task without a parent does not replace the root
  auto* loose = new GxTaskBase(&tm, nullptr);
  EXPECT_EQ(tm.GetRoot(), root);
  EXPECT_EQ(loose->GetManager(), &tm);
  // the owning sequence is the nearest sequence above
  auto* seq = new GxSeqBase(&tm, root, u"SeqA");
  auto* layer = new GxTaskFolder(&tm, seq);
  auto* deep = new GxTaskBase(&tm, layer);
  EXPECT_EQ(deep->GetOwningSequence(), seq);
  EXPECT_EQ(seq->GetOwningSequence(), seq);
  EXPECT_EQ(a->GetOwningSequence(), nullptr);
  // With no name, no local name and type code 0, the debug name is "/", an empty local name, index
  // [0] and ":0"; after the three setters the same pattern reads name, local name, [3] and :18.
  EXPECT_EQ(deep->GetDebugName(), u"/[0]:0");
  deep->SetTypeCode(18);
  deep->SetLocalName(u"btn_ok", 3);
  deep->SetName(u"$X:SeqA");
  EXPECT_EQ(deep->GetDebugName(), u"$X:SeqA/btn_ok[3]:18");
}

TEST_F(TaskTree, GlobalNamesAreUniqueAndFollowTheirTask) {
  LogCapture log;
  auto* first = new GxTaskBase(&tm, root, u"$BGLAYER:SeqTitle");
  // The second constructor names the same global name: the clash is logged, the first task stays
  // registered and the second keeps the name only as text.
  auto* second = new GxTaskBase(&tm, root, u"$BGLAYER:SeqTitle");
  EXPECT_TRUE(log.Has("GxTaskManage::RegisterTaskName/TaskName重複を検出 ($BGLAYER:SeqTitle)"));
  EXPECT_EQ(tm.FindTask(u"$BGLAYER:SeqTitle"), first);
  EXPECT_EQ(second->GetName(), u"$BGLAYER:SeqTitle");  // kept, unregistered
  // deleting the duplicate leaves the first findable
  second->Kill();
  for (int i = 0; i < 3; ++i) tm.MaintenancePass();
  EXPECT_EQ(tm.FindTask(u"$BGLAYER:SeqTitle"), first);
  // an empty name drops the old one
  EXPECT_TRUE(first->SetName(u""));
  EXPECT_EQ(tm.FindTask(u"$BGLAYER:SeqTitle"), nullptr);
  EXPECT_TRUE(first->SetName(u"renamed"));
  EXPECT_EQ(tm.FindTask(u"renamed"), first);
  EXPECT_EQ(tm.FindTask(u"missing"), nullptr);
}

TEST_F(TaskTree, LocalNamesLiveInTheNearestFolder) {
  LogCapture log;
  auto* plain = new GxTaskBase(&tm, nullptr);
  // Plain has no parent, so no folder lies anywhere above orphan and the local name is refused
  // with a log line.
  auto* orphan = new GxTaskBase(&tm, plain);
  EXPECT_FALSE(orphan->SetLocalName(u"btn_x", 1));
  EXPECT_TRUE(log.Has("GxTaskBase::SetTaskLocalName/フォルダタスク下にありません (btn_x,1)"));

  auto* screen = new GxTaskFolder(&tm, root, u"$UI:SeqConfig");
  auto* panel = new GxTaskBase(&tm, screen);
  auto* button = new GxTaskBase(&tm, panel, {}, u"btn_select", 1);  // under a plain task: the folder above
  EXPECT_EQ(screen->FindLocalTask(u"btn_select", 1), button);
  // A duplicate (name, index) pair is logged and the first holder keeps it; twin can still
  // register under index 2.
  auto* twin = new GxTaskBase(&tm, screen, {}, u"btn_select", 1);
  EXPECT_TRUE(log.Has("GxTaskFolder::RegisterTaskLocalName/TaskLocalNameまたはIndex重複を検出 $UI:SeqConfig (btn_select,1)"));
  EXPECT_EQ(screen->FindLocalTask(u"btn_select", 1), button);
  EXPECT_TRUE(twin->SetLocalName(u"btn_select", 2));
  EXPECT_EQ(screen->FindLocalTask(GxString(u"btn_select"), 2), twin);
  // renaming frees the old pair
  EXPECT_TRUE(button->SetLocalName(u"btn_back", 0));
  EXPECT_EQ(screen->FindLocalTask(u"btn_select", 1), nullptr);
  log.lines.clear();
  // FindLocalTask misses silently, while GetLocalTask below logs the missing name and index.
  EXPECT_EQ(screen->FindLocalTask(u"nothing", 0), nullptr);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(screen->GetLocalTask(u"nothing", 4), nullptr);
  EXPECT_TRUE(log.Has("GxTaskFolder::GetTaskLocal/ローカルタスクが存在しません $UI:SeqConfig:nothing[4]"));
  // a deleted task leaves the registry
  twin->Kill();
  // Two passes are enough to delete a childless killed task with the default delay.
  for (int i = 0; i < 2; ++i) tm.MaintenancePass();
  EXPECT_EQ(screen->FindLocalTask(u"btn_select", 2), nullptr);
  EXPECT_EQ(screen->FindLocalTask(u"btn_back", 0), button);
}

TEST_F(TaskTree, TaskIDsAreSetOnceAndUnique) {
  LogCapture log;
  auto* a = new GxTaskBase(&tm, root, u"a");
  auto* b = new GxTaskBase(&tm, root, u"b");
  // ID 0 is refused and logged, leaving a free to take 42 next.
  a->SetTaskID(0);
  EXPECT_TRUE(log.Has("GxTaskManage::RegisterTaskID/TaskID=0は指定できません(a)"));
  a->SetTaskID(42);
  EXPECT_EQ(tm.FindTaskByID(42), a);
  // Once set, an ID cannot be changed: the attempt is logged and 42 stays.
  a->SetTaskID(43);
  EXPECT_TRUE(log.Has("GxTaskBase::SetTaskID/TaskIDは後から変更できませんTaskID=42->43"));
  EXPECT_EQ(a->GetTaskID(), 42);
  // A second task asking for a taken ID is logged and does not displace the owner.
  b->SetTaskID(42);
  EXPECT_TRUE(log.Has("GxTaskManage::RegisterTaskID/TaskID重複を検出 (42,b)"));
  EXPECT_EQ(tm.FindTaskByID(42), a);
  // the duplicate going away leaves the owner registered, without a message
  log.lines.clear();
  b->Kill();
  for (int i = 0; i < 2; ++i) tm.MaintenancePass();
  EXPECT_EQ(tm.FindTaskByID(42), a);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(TaskTree, KilledTasksAreDeletedByTheMaintenancePassChildrenFirst) {
  auto* parent = new RecTask(&trace, &tm, root, u"parent");
  new RecTask(&trace, &tm, parent, u"c1");
  new RecTask(&trace, &tm, parent, u"c2");
  // Kill returns what OnKill returns, 7 in the recording task, after the children got OnKill
  // first.
  EXPECT_EQ(parent->Kill(), 7);
  EXPECT_EQ(Only(trace, "OnKill"), (Trace{"c1.OnKill", "c2.OnKill", "parent.OnKill"}));
  // A repeated Kill skips OnKill and returns the killed state instead.
  EXPECT_EQ(parent->Kill(), TASKSTATE_KILLED);  // a second kill calls OnKill no more
  EXPECT_EQ(Only(trace, "OnKill").size(), 3u);
  trace.clear();
  // Nothing is deleted on the first pass after the kill; children go on the second pass and their
  // parent one pass later, so no task outlives its children.
  tm.MaintenancePass();
  EXPECT_TRUE(trace.empty());
  tm.MaintenancePass();
  EXPECT_EQ(trace, (Trace{"c1.delete", "c2.delete"}));
  EXPECT_EQ(parent->GetChildCount(), 0);
  trace.clear();
  tm.MaintenancePass();
  EXPECT_EQ(trace, Trace{"parent.delete"});
  // Only the root is left alive.
  EXPECT_EQ(tm.GetLiveCount(), 1);
  // a longer delay keeps a task for more passes
  auto* late = new RecTask(&trace, &tm, root, u"late");
  // With delay 3 the task survives three passes and is deleted on the fourth, where a default
  // delay deletes on the second.
  late->SetDeletionDelay(3);
  late->Kill();
  trace.clear();
  for (int i = 0; i < 3; ++i) tm.MaintenancePass();
  EXPECT_TRUE(trace.empty());
  tm.MaintenancePass();
  EXPECT_EQ(trace, Trace{"late.delete"});
}

TEST_F(TaskTree, LifeStatesChangeOnlyAlongTheirEdges) {
  auto* t = new RecTask(&trace, &tm, root, u"t");
  t->Resume();  // not paused: nothing
  // Only the edge from running to paused raises OnPause, so the repeated Pause adds no entry.
  t->Pause();
  t->Pause();
  t->Resume();
  EXPECT_EQ(trace, (Trace{"t.OnPause", "t.OnResume"}));
  // Setting the state directly skips the OnPause and OnResume callbacks.
  t->SetGlobalState(TASKSTATE_PAUSED);  // no event
  EXPECT_TRUE(t->IsPaused());
  EXPECT_EQ(trace.size(), 2u);
  t->Kill();
  // Resume does not bring a killed task back.
  t->Resume();
  EXPECT_TRUE(t->IsKilled());
}

TEST_F(TaskTree, UIEventsAreQueuedDispatchedOrRefused) {
  struct Screen : GxTaskFolder {
    using GxTaskFolder::GxTaskFolder;
    std::vector<int> got;
    int OnUIEvent1(GxTaskBase*, const GxUIEvent& e) override {
      got.push_back(e.m_Param);
      return 1;
    }
    int OnUIEvent16(GxTaskBase*, const GxUIEvent& e) override {
      got.push_back(1600 + e.m_Param);
      return 2;
    }
  };
  auto* screen = new Screen(&tm, root);
  auto* button = new GxTaskBase(&tm, screen);
  GxUIEvent e;
  e.m_EventCode = 1;
  e.m_Param = 5;
  // A screen that does not accept UI events refuses them and returns 0.
  EXPECT_EQ(screen->OnUIEvent(button, e), 0);  // not accepting
  screen->SetAcceptUIEvent(true);
  // Accepted events are queued, not handled yet, which is why got stays empty until
  // ProcessUIEvents.
  EXPECT_EQ(screen->OnUIEvent(button, e), 1);
  e.m_EventCode = 16;
  e.m_Param = 1;
  screen->OnUIEvent(button, e);
  e.m_EventCode = 27;  // beyond the handlers: taken, handled by nobody
  screen->OnUIEvent(button, e);
  EXPECT_TRUE(screen->got.empty());
  EXPECT_EQ(screen->GetQueuedUIEventCount(), 3u);
  // All three queued events count as processed, including code 27, which has no handler and adds
  // nothing to got.
  EXPECT_EQ(screen->ProcessUIEvents(), 3);
  EXPECT_EQ(screen->got, (std::vector<int>{5, 1601}));
  // Instant mode calls the handler at once and bypasses the queue.
  screen->SetInstantUIEvent(true);
  e.m_EventCode = 1;
  e.m_Param = 9;
  screen->OnUIEvent(button, e);
  EXPECT_EQ(screen->got.back(), 9);
  EXPECT_EQ(screen->GetQueuedUIEventCount(), 0u);

  // an event whose sender is deleted before the queue is processed is dropped
  screen->SetInstantUIEvent(false);
  screen->Pause();  // a paused screen does not process its queue
  e.m_Param = 11;
  screen->OnUIEvent(button, e);
  button->Kill();
  // Deleting the sender removes its queued event, so the count drops to zero even though the
  // paused screen never processed it.
  for (int i = 0; i < 2; ++i) tm.MaintenancePass();
  EXPECT_EQ(screen->GetQueuedUIEventCount(), 0u);
}

TEST_F(TaskTree, SaveAndLoadKeepStateAndReRegisterTheID) {
  auto* folder = new GxTaskFolder(&tm, root, u"f");
  folder->SetTaskID(77);
  folder->SetAcceptUIEvent(true);
  folder->Pause();
  char* mem = nullptr;
  size_t size = 0;
  FILE* fp = open_memstream(&mem, &size);
  GxContentBinaryWriter w(fp);
  w.WriteHeader("BTASK", 100);
  ASSERT_TRUE(folder->Save(w));
  // Closing the memory stream makes mem and size hold the written bytes before they are copied.
  std::fclose(fp);
  std::string bytes(mem, size);
  std::free(mem);

  GxTaskManage other;
  auto* root2 = new GxTaskFolder(&other, nullptr);
  auto* copy = new GxTaskFolder(&other, root2);
  // Load replaces this ID with the saved 77, so 5 is no longer registered afterwards.
  copy->SetTaskID(5);
  auto r = GxCreateContentReader(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), true);
  uint32_t version = 0;
  ASSERT_TRUE(r->ReadHeader("BTASK", version));
  ASSERT_TRUE(copy->Load(*r));
  EXPECT_TRUE(copy->IsPaused());
  EXPECT_TRUE(copy->GetAcceptUIEvent());
  EXPECT_EQ(other.FindTaskByID(77), copy);
  EXPECT_EQ(other.FindTaskByID(5), nullptr);
  // a truncated record fails
  auto bad = GxCreateContentReader(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size() - 2), false);
  bad->ReadHeader("BTASK", version);
  LogCapture log;
  auto* third = new GxTaskFolder(&other, root2);
  EXPECT_FALSE(third->Load(*bad));
}
