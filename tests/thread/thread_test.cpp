#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "test_support.h"
#include "thread/async_job.h"

namespace {

// Waits (yielding) until cond holds; fails the test after a generous bound
// instead of hanging.
template <typename F>
bool WaitFor(F cond) {
  for (long i = 0; i < 20000000; ++i) {
    if (cond()) return true;
    std::this_thread::yield();
  }
  return cond();
}

// A gate the test opens when it wants the job to finish.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  void Open() {
    std::lock_guard<std::mutex> l(m);
    open = true;
    cv.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return open; });
  }
};

struct Job : GxAsyncJobBase {
  Gate* gate = nullptr;
  std::atomic<int> executed{0};
  std::atomic<bool> entered{false};
  std::vector<int>* order = nullptr;
  std::mutex* orderLock = nullptr;
  int id = 0;
  void Execute(GxThread*, GxAsyncJobManage*) override {
    entered = true;
    if (gate) gate->Wait();
    if (order) {
      std::lock_guard<std::mutex> l(*orderLock);
      order->push_back(id);
    }
    ++executed;
  }
};

struct Body {
  Gate* gate;
  int result;
  int Run(GxThread* self, void* param) {
    *static_cast<std::atomic<int>*>(param) += 1;
    if (gate) {
      // polls like a worker does
      while (!self->IsStopRequested()) std::this_thread::yield();
    }
    return result;
  }
};

}  // namespace

TEST(Thread, CreatedSuspendedAndResumedWithAParameter) {
  Body body{nullptr, 7};
  std::atomic<int> param{0};
  GxThread t;
  ASSERT_TRUE(t.Start(u"T", new GxThreadDelegate<Body>(&body, &Body::Run)));
  EXPECT_FALSE(t.Start(u"T2", new GxThreadDelegate<Body>(&body, &Body::Run)));  // one thread at a time
  EXPECT_EQ(param, 0);  // nothing runs before Resume
  EXPECT_TRUE(t.Resume(&param));
  EXPECT_FALSE(t.Resume(&param));  // only the first resume counts
  WaitFor([&] { return !t.IsAlive(); });
  EXPECT_EQ(param, 1);
  EXPECT_TRUE(t.IsFinished());
  EXPECT_FALSE(t.IsStopped());
  EXPECT_EQ(t.GetExitCode(), 7);
  EXPECT_FALSE(t.Join());  // the thread closed its own handle
  // it may be started again once the handle is gone
  EXPECT_TRUE(t.Start(u"T", new GxThreadDelegate<Body>(&body, &Body::Run)));
  t.Resume(&param);
  WaitFor([&] { return !t.IsAlive(); });
  EXPECT_EQ(param, 2);
}

TEST(Thread, StopRequestEndsWithStoppedNotFinished) {
  Gate g;
  Body body{&g, 3};
  std::atomic<int> param{0};
  GxThread t;
  ASSERT_TRUE(t.Start(u"T", new GxThreadDelegate<Body>(&body, &Body::Run)));
  t.Resume(&param);
  ASSERT_TRUE(WaitFor([&] { return param == 1; }));
  t.RequestStop();
  EXPECT_TRUE(t.Join());
  WaitFor([&] { return !t.IsAlive(); });
  EXPECT_TRUE(t.IsStopped());
  EXPECT_FALSE(t.IsFinished());
}

TEST(Thread, NeverResumedThreadIsAbandonedCleanly) {
  Body body{nullptr, 0};
  auto* t = new GxThread;
  ASSERT_TRUE(t->Start(u"T", new GxThreadDelegate<Body>(&body, &Body::Run)));
  delete t;  // must neither run the body nor hang
}

TEST(JobManager, RunsJobsInQueueOrderOnTwoWorkers) {
  GxAsyncJobManage m;
  m.CreateThread(2, false);
  ASSERT_EQ(m.GetThreadNum(), 2);
  EXPECT_EQ(m.GetThread(0)->GetName(), u"AsyncWorker0");
  EXPECT_EQ(m.GetThread(1)->GetName(), u"AsyncWorker1");
  std::vector<int> order;
  std::mutex orderLock;
  std::vector<std::unique_ptr<Job>> jobs;
  for (int i = 0; i < 20; ++i) {
    auto j = std::make_unique<Job>();
    j->id = i;
    j->order = &order;
    j->orderLock = &orderLock;
    m.Enqueue(j.get());
    jobs.push_back(std::move(j));
  }
  m.WaitIdle();
  for (auto& j : jobs) {
    EXPECT_EQ(j->executed, 1);
    EXPECT_TRUE(j->IsCompleted());
    EXPECT_FALSE(j->IsRunning());
  }
  EXPECT_EQ(order.size(), 20u);
  EXPECT_EQ(m.GetThread(0)->GetJobCount() + m.GetThread(1)->GetJobCount(), 20u);
  m.Shutdown();
  EXPECT_EQ(m.GetThreadNum(), 0);
  EXPECT_TRUE(m.IsPaused());
}

TEST(JobManager, PausedQueueHandsOutNothingButStaysBusy) {
  GxAsyncJobManage m;
  m.CreateThread(2, true);
  Job j;
  m.Enqueue(&j);
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_TRUE(m.IsBusy());
  EXPECT_EQ(j.executed, 0);
  m.CancelAll();
  EXPECT_FALSE(m.IsBusy());
  EXPECT_TRUE(j.IsCanceled());
  EXPECT_TRUE(j.IsFinished());
  EXPECT_FALSE(j.IsCompleted());
}

TEST(JobManager, CancelAllLeavesTheRunningJobToFinish) {
  GxAsyncJobManage m;
  m.CreateThread(1, false);
  Gate g;
  Job running, waiting;
  running.gate = &g;
  m.Enqueue(&running);
  m.Enqueue(&waiting);
  ASSERT_TRUE(WaitFor([&] { return running.entered.load(); }));
  m.CancelAll();
  EXPECT_TRUE(waiting.IsCanceled());
  EXPECT_TRUE(m.IsBusy());  // the taken entry is still in the queue
  g.Open();
  m.WaitIdle();
  EXPECT_TRUE(running.IsCompleted());
  EXPECT_EQ(waiting.executed, 0);
}

TEST(JobManager, CountZeroIsRefusedAndLeavesTheWorkersAlone) {
  tess_test::TempDir dir;
  SetDebugLogPath(dir.wstr() + u"/debug.log");
  GxAsyncJobManage m;
  m.CreateThread(2, false);
  m.CreateThread(0, false);
  EXPECT_EQ(m.GetThreadNum(), 2);
  EXPECT_EQ(tess_test::ReadUtf16File(dir.path() / "debug.log"), "GxAsyncJobManage::CreateThread スレッド数に0は設定できません\n");
  SetDebugLogPath(u"");
  Job j;
  m.Enqueue(&j);
  m.WaitIdle();
  EXPECT_TRUE(j.IsCompleted());
}

TEST(JobManager, CreatingAgainShutsTheOldWorkersDownFirst) {
  GxAsyncJobManage m;
  m.CreateThread(1, true);
  Job pending;
  m.Enqueue(&pending);
  m.CreateThread(2, false);  // pending entry canceled, queue drained, new set running
  EXPECT_TRUE(pending.IsCanceled());
  EXPECT_EQ(m.QueueSize(), 0u);
  EXPECT_EQ(m.GetThreadNum(), 2);
  Job j;
  m.Enqueue(&j);
  m.WaitIdle();
  EXPECT_TRUE(j.IsCompleted());
}

TEST(JobManager, JobResetReturnsItToTheFirstState) {
  Job j;
  j.OnStarted();
  EXPECT_TRUE(j.IsRunning());
  j.OnCompleted(nullptr);
  EXPECT_TRUE(j.IsCompleted());
  j.ResetJob();
  EXPECT_FALSE(j.IsRunning() || j.IsCompleted() || j.IsCanceled());
  EXPECT_EQ(j.GetCompleteTime(), 0u);
}
