// A counting wake-up signal for the streaming threads: every Set wakes one
// Wait; Close makes every present and future Wait fail.
#pragma once

#include <condition_variable>
#include <mutex>

class GxAudioEvent {
 public:
  void Set() {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      ++m_Count;
    }
    m_Cond.notify_one();
  }
  // Waits without time limit; false once closed.
  bool Wait() {
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Cond.wait(lock, [&] { return m_Closed || m_Count > 0; });
    if (m_Closed) return false;
    --m_Count;
    return true;
  }
  void Close() {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Closed = true;
    }
    m_Cond.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Count = 0;
    m_Closed = false;
  }

 private:
  std::mutex m_Lock;
  std::condition_variable m_Cond;
  unsigned m_Count = 0;
  bool m_Closed = false;
};
