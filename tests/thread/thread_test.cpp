#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Destroying a thread whose body still runs asks it to stop and waits for
// it; a body that polls the stop request must see it (not a cleared one).
TEST(Thread, DestroyingARunningPollingThreadStopsIt) {
  Gate g;
  Body body{&g, 0};
  std::atomic<int> param{0};
  auto* t = new GxThread;
  ASSERT_TRUE(t->Start(u"T", new GxThreadDelegate<Body>(&body, &Body::Run)));
  t->Resume(&param);
  ASSERT_TRUE(WaitFor([&] { return param == 1; }));
  std::atomic<bool> deleted{false};
  std::thread killer([&] {
    delete t;
    deleted = true;
  });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!deleted && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  if (!deleted) {
    ADD_FAILURE() << "the destructor hangs";
    std::fflush(nullptr);
    std::_Exit(1);  // the hung destructor can be neither joined nor cancelled
  }
  killer.join();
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
  // Entries are handed out strictly in queue order; with two workers a job
  // can overtake at most the one job the other worker still holds.
  ASSERT_EQ(order.size(), 20u);
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 20; ++i) EXPECT_EQ(sorted[i], i);
  for (size_t p = 0; p < order.size(); ++p) {
    int earlierLater = 0;
    for (size_t q = p + 1; q < order.size(); ++q) earlierLater += order[q] < order[p];
    EXPECT_LE(earlierLater, 1) << "job " << order[p] << " overtook more than one earlier job";
  }
  EXPECT_EQ(m.GetThread(0)->GetJobCount() + m.GetThread(1)->GetJobCount(), 20u);
  m.Shutdown();
  EXPECT_EQ(m.GetThreadNum(), 0);
  EXPECT_TRUE(m.IsPaused());
}

// One worker runs the queue in exactly its order, also when jobs arrive
// while it sleeps.
TEST(JobManager, OneWorkerRunsJobsInExactlyTheQueueOrder) {
  GxAsyncJobManage m;
  m.CreateThread(1, false);
  std::vector<int> order;
  std::mutex orderLock;
  std::vector<std::unique_ptr<Job>> jobs;
  for (int i = 0; i < 30; ++i) {
    auto j = std::make_unique<Job>();
    j->id = i;
    j->order = &order;
    j->orderLock = &orderLock;
    m.Enqueue(j.get());
    jobs.push_back(std::move(j));
    if (i % 10 == 9) m.WaitIdle();  // the worker goes idle and must wake again
  }
  m.WaitIdle();
  std::vector<int> expected(30);
  for (int i = 0; i < 30; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
}

// WaitIdle returns only after the job's OnCompleted has returned, so the
// owner may free the job at once.
TEST(JobManager, WaitIdleWaitsForOnCompleted) {
  struct SlowCompletion : Job {
    Gate* completionGate = nullptr;
    std::atomic<bool> inCompleted{false};
    std::atomic<bool> completedReturned{false};
    void OnCompleted(GxAsyncJobManage* manager) override {
      inCompleted = true;
      completionGate->Wait();
      GxAsyncJobBase::OnCompleted(manager);
      completedReturned = true;
    }
  };
  GxAsyncJobManage m;
  m.CreateThread(2, false);
  Gate g;
  auto job = std::make_unique<SlowCompletion>();
  job->completionGate = &g;
  m.Enqueue(job.get());
  ASSERT_TRUE(WaitFor([&] { return job->inCompleted.load(); }));
  std::atomic<bool> idle{false};
  std::thread waiter([&] {
    m.WaitIdle();
    idle = true;
  });
  // while OnCompleted runs the manager is not idle
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (!idle && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_FALSE(idle.load()) << "WaitIdle returned while OnCompleted still ran";
  g.Open();
  waiter.join();
  EXPECT_TRUE(job->completedReturned.load());
  job.reset();  // what an owner does right after WaitIdle
  m.Shutdown();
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
