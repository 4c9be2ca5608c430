#include "thread/thread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

struct GxThread::Control {
  std::mutex m;
  std::condition_variable cv;
  bool resumed = false;
  bool abandoned = false;
  bool ended = false;
  std::unique_ptr<GxThreadDelegateBase> delegate;  // kept alive while the body runs
};

namespace {
std::atomic<uint32_t> g_NextThreadId{1};
}

GxThread::GxThread() = default;

GxThread::~GxThread() {
  std::shared_ptr<Control> last;
  {
    GxMutexScopedLock lock(m_Mutex);
    last = m_Last;
  }
  bool running = false;
  if (last) {
    std::lock_guard<std::mutex> lk(last->m);
    running = last->resumed && !last->ended;
  }
  // A running body that polls IsStopRequested ends only when it sees the
  // request, so it must see it before anything clears it: ask, wait for the
  // end, and only then reset (Reset clears the request).
  if (running) {
    RequestStop();
    WaitEnded(last);
  }
  Reset();  // abandons a thread that was never resumed
  // The body touches this object until it ends: wait for that, then take the
  // lock once so the body has let go of it too.
  if (last) WaitEnded(last);
  { GxMutexScopedLock lock(m_Mutex); }
  m_Name.clear();
}

void GxThread::WaitEnded(std::shared_ptr<Control> ctl) {
  std::unique_lock<std::mutex> lk(ctl->m);
  ctl->cv.wait(lk, [&] { return ctl->ended; });
}

void GxThread::Reset() {
  std::shared_ptr<Control> handle;
  {
    GxMutexScopedLock lock(m_Mutex);
    handle = m_hThread;
    m_hThread.reset();
    m_ThreadId = 0;
    m_pDelegate = nullptr;  // owned by the thread's control block
    m_Param = nullptr;
    m_Finished = m_StopRequested = m_Stopped = false;
    m_ExitCode = 0;
    m_JobCount = 0;
  }
  if (handle) {
    std::lock_guard<std::mutex> lk(handle->m);
    if (!handle->resumed) {
      handle->abandoned = true;
      handle->cv.notify_all();
    }
  }
}

bool GxThread::Start(const GxString& name, GxThreadDelegateBase* delegate) {
  GxMutexScopedLock lock(m_Mutex);
  if (m_hThread) {
    delete delegate;
    return false;
  }
  m_Name = name;
  m_pDelegate = delegate;
  m_Param = nullptr;
  m_Finished = m_StopRequested = m_Stopped = false;
  m_ExitCode = 0;
  auto ctl = std::make_shared<Control>();
  ctl->delegate.reset(delegate);
  try {
    std::thread t(&GxThread::Entry, this, ctl);
    t.detach();
  } catch (const std::system_error&) {
    m_pDelegate = nullptr;
    return false;
  }
  m_hThread = ctl;
  m_Last = ctl;
  m_ThreadId = g_NextThreadId++;
  return true;
}

bool GxThread::Resume(void* param) {
  std::shared_ptr<Control> handle;
  {
    GxMutexScopedLock lock(m_Mutex);
    m_Param = param;
    handle = m_hThread;
  }
  if (!handle) return false;
  std::lock_guard<std::mutex> lk(handle->m);
  if (handle->resumed || handle->abandoned) return false;
  handle->resumed = true;
  handle->cv.notify_all();
  return true;
}

bool GxThread::Join() {
  std::shared_ptr<Control> handle;
  {
    GxMutexScopedLock lock(m_Mutex);
    handle = m_hThread;
  }
  if (!handle) return false;
  WaitEnded(handle);
  return true;
}

bool GxThread::IsAlive() const {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_hThread) return false;
  std::lock_guard<std::mutex> lk(m_hThread->m);
  return !m_hThread->ended;
}

void GxThread::RequestStop() {
  GxMutexScopedLock lock(m_Mutex);
  if (IsAlive()) m_StopRequested = true;
}

bool GxThread::IsStopRequested() const {
  GxMutexScopedLock lock(m_Mutex);
  return m_StopRequested;
}

void GxThread::AddJobCount() {
  GxMutexScopedLock lock(m_Mutex);
  ++m_JobCount;
}

bool GxThread::IsFinished() const { GxMutexScopedLock lock(m_Mutex); return m_Finished; }
bool GxThread::IsStopped() const { GxMutexScopedLock lock(m_Mutex); return m_Stopped; }
int GxThread::GetExitCode() const { GxMutexScopedLock lock(m_Mutex); return m_ExitCode; }
uint32_t GxThread::GetJobCount() const { GxMutexScopedLock lock(m_Mutex); return m_JobCount; }
uint32_t GxThread::GetThreadId() const { GxMutexScopedLock lock(m_Mutex); return m_ThreadId; }
GxString GxThread::GetName() const { GxMutexScopedLock lock(m_Mutex); return m_Name; }

void GxThread::Entry(GxThread* self, std::shared_ptr<Control> ctl) {
  {
    std::unique_lock<std::mutex> lk(ctl->m);
    ctl->cv.wait(lk, [&] { return ctl->resumed || ctl->abandoned; });
    if (ctl->abandoned) {
      ctl->ended = true;
      ctl->cv.notify_all();
      return;
    }
  }
  void* param;
  {
    GxMutexScopedLock lock(self->m_Mutex);
    param = self->m_Param;
  }
  int result = ctl->delegate ? ctl->delegate->Invoke(self, param) : 0;
  {
    GxMutexScopedLock lock(self->m_Mutex);
    if (self->m_hThread == ctl) {
      if (self->m_StopRequested) {
        self->m_StopRequested = false;
        self->m_Stopped = true;
      } else {
        self->m_Finished = true;
      }
      self->m_ExitCode = result;
      self->m_hThread.reset();
      self->m_ThreadId = 0;
    }
    // last touch of *self happens under its lock, before ended is signalled
    std::lock_guard<std::mutex> lk(ctl->m);
    ctl->ended = true;
    ctl->cv.notify_all();
  }
}
