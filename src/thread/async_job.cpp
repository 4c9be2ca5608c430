/*
 * Runs jobs on a pool of worker threads that take entries from one shared queue in order. Enqueue
 * appends an Entry holding the job pointer. Each worker's Loop asks TakeNextEntry for the first
 * unsettled entry at or after m_Cursor, calls the job's OnStarted, Execute and OnCompleted, then
 * marks the entry done. Purge pops settled entries from the front and moves the cursor back one
 * per pop, so it keeps pointing at the same entry. Idle workers and WaitIdle sleep on a wake
 * sequence counter that Enqueue, a settled job, CancelAll, SetPaused and StopThreads all bump.
 */
#include "thread/async_job.h"

#include "base/log.h"
#include "platform/clock.h"

bool GxAsyncJobBase::IsRunning() { GxMutexScopedLock l(m_Mutex); return m_Running; }
bool GxAsyncJobBase::IsCompleted() { GxMutexScopedLock l(m_Mutex); return m_Completed; }
bool GxAsyncJobBase::IsCanceled() { GxMutexScopedLock l(m_Mutex); return m_Canceled; }
bool GxAsyncJobBase::IsFinished() { GxMutexScopedLock l(m_Mutex); return m_Completed || m_Canceled; }
uint32_t GxAsyncJobBase::GetCompleteTime() { return m_CompleteTime; }

void GxAsyncJobBase::ResetJob() {
  GxMutexScopedLock l(m_Mutex);
  m_Running = m_Completed = m_Canceled = false;
  m_CompleteTime = 0;
}

void GxAsyncJobBase::OnCompleted(GxAsyncJobManage*) {
  GxMutexScopedLock l(m_Mutex);
  m_Running = false;
  m_Completed = true;
  m_CompleteTime = GxTimeMs();
}

void GxAsyncJobBase::OnCanceled(GxAsyncJobManage*) {
  GxMutexScopedLock l(m_Mutex);
  // CancelAll calls this only for entries at or after m_Cursor, which no worker has taken, so
  // m_Running is left as it is.
  m_Canceled = true;
}

void GxAsyncJobBase::OnStarted() {
  GxMutexScopedLock l(m_Mutex);
  m_Running = true;
}

int GxAsyncWorker::Loop(GxThread* thread, void* param) {
  auto* manager = static_cast<GxAsyncJobManage*>(param);
  while (!thread->IsStopRequested()) {
    // The sequence is read before the queue is checked: an Enqueue between the check and the wait
    // bumps it, and WaitForChange then returns at once.
    const uint64_t seen = manager->WakeSequence();
    GxAsyncJobManage::Entry* entry = manager->TakeNextEntry();
    GxAsyncJobBase* job = entry ? entry->m_pJob.load() : nullptr;
    if (!job) {
      // nothing to do: sleep until the queue, the pause or the stop request
      // changes instead of polling
      manager->WaitForChange(seen);
      continue;
    }
    job->OnStarted();
    job->Execute(thread, manager);
    job->OnCompleted(manager);
    // This counts the jobs per thread, kept on the GxThread.
    thread->AddJobCount();
    // Settled only now, after the job's last call: an owner that frees the
    // job once WaitIdle returns no longer races this worker. The entry may
    // be purged as soon as it is settled: touch it no more.
    entry->m_pJob = nullptr;
    entry->m_Done = true;
    // This lets WaitIdle test IsBusy again now that the entry is settled.
    manager->Wake();
  }
  return 0;
}

uint64_t GxAsyncJobManage::WakeSequence() {
  std::lock_guard<std::mutex> l(m_WakeLock);
  return m_WakeSeq;
}

void GxAsyncJobManage::WaitForChange(uint64_t seen) {
  std::unique_lock<std::mutex> l(m_WakeLock);
  // The predicate covers spurious wakeups and returns at once when the sequence already moved past
  // seen.
  m_WakeCv.wait(l, [&] { return m_WakeSeq != seen; });
}

void GxAsyncJobManage::Wake() {
  {
    std::lock_guard<std::mutex> l(m_WakeLock);
    // The counter is bumped under m_WakeLock so a waiter between its test and its sleep cannot
    // miss it. The notify comes after unlocking.
    ++m_WakeSeq;
  }
  m_WakeCv.notify_all();
}

GxAsyncJobManage::~GxAsyncJobManage() { Shutdown(); }

void GxAsyncJobManage::CreateThread(int count, bool paused) {
  if (count == 0) {
    LogDebug(u"GxAsyncJobManage::CreateThread スレッド数に0は設定できません\n");
    return;
  }
  // A negative count returns silently and leaves any existing threads running.
  if (count < 0) return;
  // Shutdown leaves m_Paused true, so the requested pause state is set only after it.
  Shutdown();
  {
    GxMutexScopedLock l(m_Mutex);
    m_Paused = paused;
  }
  m_ThreadNum = count;
  m_pThreads = new GxThread[static_cast<size_t>(count)];
  m_pWorkers = new GxAsyncWorker[static_cast<size_t>(count)];
  for (int i = 0; i < count; ++i) {
    auto* d = new GxThreadDelegate<GxAsyncWorker>(&m_pWorkers[i], &GxAsyncWorker::Loop);
    // Threads start suspended, and Resume passes this manager as the parameter that Loop casts
    // back. A thread whose Start fails is skipped and is never resumed.
    if (m_pThreads[i].Start(GxFormat(u"AsyncWorker%d", i), d)) m_pThreads[i].Resume(this);
  }
}

bool GxAsyncJobManage::IsBusy() {
  GxMutexScopedLock l(m_Mutex);
  // After Purge, a non-empty queue means its front entry is still unsettled. A settled entry
  // behind a running one stays until that one settles too.
  Purge();
  return !m_JobQueue.empty();
}

void GxAsyncJobManage::WaitIdle() {
  for (;;) {
    const uint64_t seen = WakeSequence();
    if (!IsBusy()) return;
    WaitForChange(seen);
  }
}

void GxAsyncJobManage::Purge() {
  // Entries leave only from the front. Popping the front of a std::deque keeps references to the
  // other elements valid, so workers' Entry pointers survive. Example: cursor 2 with the first two
  // entries settled pops twice and leaves cursor 0 on the same third entry.
  while (!m_JobQueue.empty() && m_JobQueue.front().Settled()) {
    m_JobQueue.pop_front();
    if (m_Cursor > 0) --m_Cursor;
  }
}

void GxAsyncJobManage::CancelAll() {
  GxMutexScopedLock l(m_Mutex);
  // Entries before the cursor are held by workers and are left to finish.
  for (size_t i = m_Cursor; i < m_JobQueue.size(); ++i) {
    Entry& e = m_JobQueue[i];
    GxAsyncJobBase* job = e.m_pJob.load();
    if (!e.m_Canceled && job) {
      job->OnCanceled(this);
      e.m_pJob = nullptr;
      e.m_Canceled = true;
    }
  }
  Purge();
  Wake();
}

void GxAsyncJobManage::StopThreads() {
  for (int i = 0; i < m_ThreadNum; ++i) m_pThreads[i].RequestStop();
  // RequestStop alone does not wake idle workers blocked in WaitForChange. Wake lets them see
  // IsStopRequested, and Join then waits for each body to return.
  Wake();
  for (int i = 0; i < m_ThreadNum; ++i) m_pThreads[i].Join();
}

void GxAsyncJobManage::Shutdown() {
  if (m_pThreads) {
    // Waiting entries are canceled first and running jobs are left to finish, so Shutdown never
    // interrupts a job. The threads are stopped only afterwards.
    CancelAll();
    WaitIdle();
    StopThreads();
  }
  delete[] m_pThreads;
  m_pThreads = nullptr;
  delete[] m_pWorkers;
  m_pWorkers = nullptr;
  m_ThreadNum = 0;
  GxMutexScopedLock l(m_Mutex);
  m_JobQueue.clear();
  m_Cursor = 0;
  m_Paused = true;
}

bool GxAsyncJobManage::Enqueue(GxAsyncJobBase* job) {
  if (!job) return false;
  {
    GxMutexScopedLock l(m_Mutex);
    Entry& e = m_JobQueue.emplace_back();
    e.m_Name = job->GetJobName();
    e.m_pJob = job;
  }
  Wake();
  return true;
}

GxAsyncJobManage::Entry* GxAsyncJobManage::TakeNextEntry() {
  GxMutexScopedLock l(m_Mutex);
  Purge();
  // While paused, workers get null and sleep. Jobs already taken keep running.
  if (m_Paused || m_Cursor >= m_JobQueue.size()) return nullptr;
  while (m_JobQueue[m_Cursor].Settled()) {
    ++m_Cursor;
    if (m_Cursor >= m_JobQueue.size()) return nullptr;
  }
  // The post-increment claims the entry under the lock, so no two workers receive it.
  return &m_JobQueue[m_Cursor++];
}

void GxAsyncJobManage::SetPaused(bool paused) {
  {
    GxMutexScopedLock l(m_Mutex);
    m_Paused = paused;
  }
  Wake();
}

bool GxAsyncJobManage::IsPaused() {
  GxMutexScopedLock l(m_Mutex);
  return m_Paused;
}

size_t GxAsyncJobManage::QueueSize() {
  GxMutexScopedLock l(m_Mutex);
  return m_JobQueue.size();
}
