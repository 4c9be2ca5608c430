// Locks shared by the whole engine. Kept header-only so the logging layer
// can use them without depending on the thread library.
#pragma once

#include <mutex>

// Polymorphic base of every engine object that must not be copied.
class GxObjectNotCopyable {
 public:
  GxObjectNotCopyable() = default;
  virtual ~GxObjectNotCopyable() = default;
  GxObjectNotCopyable(const GxObjectNotCopyable&) = delete;
  GxObjectNotCopyable& operator=(const GxObjectNotCopyable&) = delete;
};

// A recursive lock: the thread that holds it may lock it again.
class GxMutex : public GxObjectNotCopyable {
 public:
  void Lock() { m_Lock.lock(); }
  void Unlock() { m_Lock.unlock(); }
  bool TryLock() { return m_Lock.try_lock(); }

 private:
  std::recursive_mutex m_Lock;
};

class GxMutexScopedLock : public GxObjectNotCopyable {
 public:
  explicit GxMutexScopedLock(GxMutex* mutex) : m_pMutex(mutex) {
    if (m_pMutex) m_pMutex->Lock();
  }
  explicit GxMutexScopedLock(GxMutex& mutex) : GxMutexScopedLock(&mutex) {}
  ~GxMutexScopedLock() override {
    if (m_pMutex) m_pMutex->Unlock();
  }

 private:
  GxMutex* m_pMutex;
};
