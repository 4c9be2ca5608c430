// Engine threads: a named thread created suspended and resumed with a
// parameter, whose body is a bound delegate.
#pragma once

#include <cstdint>
#include <memory>

#include "base/gxstring.h"
#include "base/mutex.h"

class GxThread;

class GxThreadDelegateBase {
 public:
  virtual ~GxThreadDelegateBase() = default;
  virtual int Invoke(GxThread* thread, void* param) = 0;
};

// Binds an object and one of its member functions as a thread body.
template <typename T>
class GxThreadDelegate : public GxThreadDelegateBase {
 public:
  using Member = int (T::*)(GxThread*, void*);
  GxThreadDelegate() = default;
  GxThreadDelegate(T* object, Member member) { Bind(object, member); }
  void Bind(T* object, Member member) {
    m_pObject = object;
    m_Member = member;
  }
  int Invoke(GxThread* thread, void* param) override {
    return (m_pObject && m_Member) ? (m_pObject->*m_Member)(thread, param) : 0;
  }

 private:
  T* m_pObject = nullptr;
  Member m_Member = nullptr;
};

class GxThread : public GxObjectNotCopyable {
 public:
  GxThread();
  ~GxThread() override;

  // Drops the thread handle, the delegate, the parameter and every flag.
  // A thread that was created but never resumed is abandoned (its body never
  // runs); a running one is left to finish on its own.
  virtual void Reset();
  // Creates the thread suspended. Takes ownership of the delegate (also on
  // failure). False when a thread already exists or creation failed.
  virtual bool Start(const GxString& name, GxThreadDelegateBase* delegate);
  // Stores the parameter and lets the thread run; true on the first resume.
  virtual bool Resume(void* param);
  // Waits without limit until the body has returned; false without a thread.
  virtual bool Join();
  // Asks a living thread to stop; the body polls IsStopRequested.
  virtual void RequestStop();

  bool IsAlive() const;
  bool IsStopRequested() const;
  void AddJobCount();

  bool IsFinished() const;
  bool IsStopped() const;
  int GetExitCode() const;
  uint32_t GetJobCount() const;
  uint32_t GetThreadId() const;
  GxString GetName() const;

 private:
  struct Control;
  static void Entry(GxThread* self, std::shared_ptr<Control> ctl);
  void WaitEnded(std::shared_ptr<Control> ctl);

  mutable GxMutex m_Mutex;
  std::shared_ptr<Control> m_hThread;  // the "handle": null when no thread exists
  uint32_t m_ThreadId = 0;
  GxString m_Name;
  GxThreadDelegateBase* m_pDelegate = nullptr;  // not owned: the control block keeps it
  void* m_Param = nullptr;
  bool m_Finished = false;
  bool m_StopRequested = false;
  bool m_Stopped = false;
  int m_ExitCode = 0;
  uint32_t m_JobCount = 0;
  std::shared_ptr<Control> m_Last;  // the most recent thread, joined on destruction
};
