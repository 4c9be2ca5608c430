/*
 * Writes player files on one background thread and keeps, for each path, only the newest bytes
 * handed over. Write stores the bytes in m_Queued under the path and, for a new path, appends the
 * path to m_Order. Run takes paths from the front of m_Order, moves them into m_Current and writes
 * them with WriteOne outside the lock. WriteNow writes on the caller's thread. m_Current together
 * with the m_Idle condition lets only one write, background or immediate, run at a time. Readers
 * go through PendingBytes, which checks m_Queued and then m_Current before anything reaches the
 * disk.
 */
#include "thread/player_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file_io.h"
#include "base/log.h"

GxPlayerFileWriter& GxPlayerFileWriter::Instance() {
  // The function-local static is built on the first call and destroyed at exit. Its destructor
  // then drains the queue.
  static GxPlayerFileWriter writer;
  return writer;
}

GxPlayerFileWriter::GxPlayerFileWriter() = default;

GxPlayerFileWriter::~GxPlayerFileWriter() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Stop = true;
  }
  m_Wake.notify_all();
  // Run returns only when m_Order is empty and m_Stop is set, so every queued file is written
  // before the join.
  if (m_Thread.joinable()) m_Thread.join();
}

void GxPlayerFileWriter::StartLocked() {
  if (m_Started) return;
  m_Started = true;
  // This is called with m_Mutex held. The thread starts with the first Write.
  m_Thread = std::thread([this] { Run(); });
}

void GxPlayerFileWriter::Write(const GxString& path, std::vector<uint8_t> bytes) {
  auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Example: Write(a, v1), Write(b, x), Write(a, v2) leaves the order a, b, and a is written
    // once, with v2.
    auto it = m_Queued.find(path);
    if (it != m_Queued.end()) {
      it->second = std::move(shared);  // keeps its place in the queue
    } else {
      m_Queued.emplace(path, std::move(shared));
      m_Order.push_back(path);
    }
    StartLocked();
  }
  m_Wake.notify_one();
}

bool GxPlayerFileWriter::WriteNow(const GxString& path, std::vector<uint8_t> bytes) {
  Job job{path, std::make_shared<const std::vector<uint8_t>>(std::move(bytes))};
  {
    // an older version queued for the path must not land after this one
    std::unique_lock<std::mutex> lock(m_Mutex);
    auto it = m_Queued.find(path);
    if (it != m_Queued.end()) {
      // The queued older version is dropped unwritten. m_Order and m_Queued must be changed
      // together, because Run expects a m_Queued entry for every path in m_Order.
      m_Queued.erase(it);
      for (auto o = m_Order.begin(); o != m_Order.end(); ++o)
        if (*o == path) {
          m_Order.erase(o);
          break;
        }
    }
    // one file at a time: the writer thread waits while this one is written
    m_Idle.wait(lock, [&] { return m_Current.m_Path.empty(); });
    // While m_Current holds this job, Run waits and PendingBytes returns these bytes.
    m_Current = job;
  }
  const bool ok = WriteOne(job);
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Current = Job{};
    // A failed write is counted too. Its cause goes to m_Failures.
    ++m_Written;
  }
  // This wakes Run, Flush and any other WriteNow waiting on m_Idle.
  m_Idle.notify_all();
  return ok;
}

void GxPlayerFileWriter::Flush() {
  std::unique_lock<std::mutex> lock(m_Mutex);
  // Writes queued while waiting extend the wait, since only an empty m_Order ends it.
  m_Idle.wait(lock, [&] { return m_Order.empty() && m_Current.m_Path.empty(); });
}

std::vector<GxPlayerFileFailure> GxPlayerFileWriter::TakeFailures() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  std::vector<GxPlayerFileFailure> out;
  out.swap(m_Failures);
  return out;
}

bool GxPlayerFileWriter::PendingBytes(const GxString& path, std::vector<uint8_t>& bytes) const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  auto it = m_Queued.find(path);
  if (it != m_Queued.end()) {
    // m_Queued is checked first: a path moved into m_Current leaves m_Queued, so an entry there is
    // newer than the one being written.
    bytes = *it->second;
    return true;
  }
  if (!m_Current.m_Path.empty() && m_Current.m_Path == path) {
    bytes = *m_Current.m_Bytes;
    return true;
  }
  return false;
}

uint64_t GxPlayerFileWriter::GetWrittenCount() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Written;
}

bool GxPlayerFileWriter::WriteOne(const Job& job) {
  const std::vector<uint8_t>& bytes = *job.m_Bytes;
  const bool ok = GxWriteFileAtomic(job.m_Path, [&](FILE* f) {
    // Empty contents produce an empty file.
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  });
  if (!ok) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Failures.push_back({job.m_Path, GxLastFileWriteError()});
  }
  return ok;
}

void GxPlayerFileWriter::Run() {
  std::unique_lock<std::mutex> lock(m_Mutex);
  for (;;) {
    m_Wake.wait(lock, [&] { return m_Stop || !m_Order.empty(); });
    if (m_Order.empty()) {
      // A stop is honoured only once nothing is queued.
      if (m_Stop) return;
      continue;
    }
    // a WriteNow is running: let it finish first
    if (!m_Current.m_Path.empty()) {
      m_Idle.wait(lock, [&] { return m_Current.m_Path.empty(); });
      // WriteNow may have removed the front path meanwhile, so the emptiness test is repeated.
      continue;
    }
    GxString path = m_Order.front();
    m_Order.pop_front();
    auto it = m_Queued.find(path);
    // Every path in m_Order has an entry in m_Queued, so it is always found here.
    m_Current = Job{path, it->second};
    m_Queued.erase(it);
    lock.unlock();
    // (GxWriteFileAtomic's error text is kept per thread: WriteOne reads it
    // on this thread)
    WriteOne(m_Current);
    lock.lock();
    m_Current = Job{};
    ++m_Written;
    m_Idle.notify_all();
  }
}

bool GxReadPlayerFile(const GxString& path, std::vector<uint8_t>& bytes, uint64_t maxSize) {
  bytes.clear();
  // A pending version is checked against maxSize like a file on disk.
  if (GxPlayerFileWriter::Instance().PendingBytes(path, bytes)) return bytes.size() <= maxSize;
  FILE* f = GxOpenRegularFile(path, "rb");
  if (!f) return false;
  struct stat st {};
  // fstat on the open handle measures the file that is then read.
  if (::fstat(::fileno(f), &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxSize) {
    std::fclose(f);
    return false;
  }
  bytes.resize(static_cast<size_t>(st.st_size));
  const bool ok = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  // A short read returns false with no bytes.
  if (!ok) bytes.clear();
  return ok;
}

bool GxPlayerFileExists(const GxString& path) {
  std::vector<uint8_t> pending;
  if (GxPlayerFileWriter::Instance().PendingBytes(path, pending)) return true;
  struct stat st {};
  return ::stat(GxUtf16ToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int GxRemoveStaleTemporaries(const GxString& folder) {
  const std::string dir = GxUtf16ToUtf8(folder.empty() ? GxString(u".") : folder);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return -1;
  int removed = 0;
  const std::string sep = !dir.empty() && dir.back() == '/' ? "" : "/";
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    const size_t at = name.rfind(".tmp-");
    // exactly six characters after the mark, as mkostemp makes them
    if (at == std::string::npos || at == 0 || name.size() != at + 11) continue;
    const std::string path = dir + sep + name;
    struct stat st {};
    // lstat does not follow symbolic links, so a link with a matching name is kept.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // a file being written right now by this process is not stale
    std::vector<uint8_t> pending;
    if (GxPlayerFileWriter::Instance().PendingBytes(GxUtf8ToUtf16(dir + sep + name.substr(0, at)), pending)) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}
