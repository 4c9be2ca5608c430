// Asynchronous jobs and the job manager: a small pool of worker threads
// taking jobs from one queue strictly in order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "base/gxstring.h"
#include "base/mutex.h"
#include "thread/thread.h"

class GxAsyncJobManage;

class GxAsyncJobBase : public GxObjectNotCopyable {
 public:
  GxAsyncJobBase() { ResetJob(); }
  ~GxAsyncJobBase() override = default;

  virtual bool IsRunning();
  virtual bool IsCompleted();
  virtual bool IsCanceled();
  virtual bool IsFinished();
  virtual uint32_t GetCompleteTime();
  virtual void ResetJob();
  virtual GxString GetJobName() { return GxString(); }
  virtual void Execute(GxThread* thread, GxAsyncJobManage* manager) = 0;
  virtual void OnCompleted(GxAsyncJobManage* manager);
  virtual void OnCanceled(GxAsyncJobManage* manager);
  virtual void OnStarted();

 protected:
  GxMutex m_Mutex;
  bool m_Running = false;
  bool m_Completed = false;
  bool m_Canceled = false;
  uint32_t m_CompleteTime = 0;
};

// The body of one worker thread.
class GxAsyncWorker {
 public:
  int Loop(GxThread* thread, void* manager);
};

class GxAsyncJobManage {
 public:
  struct Entry {
    GxString m_Name;
    std::atomic<GxAsyncJobBase*> m_pJob{nullptr};  // null once executed or canceled
    std::atomic<bool> m_Done{false};
    std::atomic<bool> m_Canceled{false};
    bool Settled() const { return m_Done.load() || m_Canceled.load(); }
  };

  GxAsyncJobManage() = default;
  virtual ~GxAsyncJobManage();

  // Starts count workers named "AsyncWorker<i>" (after shutting down any old
  // ones). A count of 0 is refused with a debug-log line.
  void CreateThread(int count, bool paused);
  bool IsBusy();
  void WaitIdle();
  void CancelAll();
  void StopThreads();
  void Shutdown();
  // Appends a job (not owned) at the end of the queue. False for null.
  bool Enqueue(GxAsyncJobBase* job);
  // Hands the next unsettled entry to a worker, or null.
  Entry* TakeNextEntry();

  void SetPaused(bool paused);
  bool IsPaused();
  int GetThreadNum() const { return m_ThreadNum; }
  GxThread* GetThread(int i) { return (i >= 0 && i < m_ThreadNum) ? &m_pThreads[i] : nullptr; }
  size_t QueueSize();

  // Idle workers and WaitIdle sleep until something changes: an entry is
  // enqueued, settled or canceled, the pause is lifted, or the workers are
  // asked to stop. Read the sequence, test the condition, then wait on the
  // sequence read, so that no change between the test and the wait is lost.
  uint64_t WakeSequence();
  void WaitForChange(uint64_t seenSequence);
  void Wake();

 private:
  void Purge();

  GxMutex m_Mutex;
  int m_ThreadNum = 0;
  GxThread* m_pThreads = nullptr;
  GxAsyncWorker* m_pWorkers = nullptr;
  std::deque<Entry> m_JobQueue;
  uint32_t m_Cursor = 0;
  bool m_Paused = true;
  std::mutex m_WakeLock;
  std::condition_variable m_WakeCv;
  uint64_t m_WakeSeq = 0;
};
