// Player files (saved games, thumbnails, permanent.dat, userconf.dat) are
// written whole or not at all, off the main thread: the game serializes
// into memory (a few milliseconds), hands the bytes over, and one writer
// thread puts them on disk through a temporary file, fsync and a rename
// (GxWriteFileAtomic), so neither a crash nor a slow disk costs the player
// a file or a frame. Reads of player files see bytes still on their way to
// disk. See docs/saves.md.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/gxstring.h"

// A failed write as the player is told about it.
struct GxPlayerFileFailure {
  GxString m_Path;
  std::string m_Cause;
};

class GxPlayerFileWriter {
 public:
  // The writer of the process; its thread starts with the first write and
  // is joined (after writing what is queued) at exit.
  static GxPlayerFileWriter& Instance();

  GxPlayerFileWriter();
  ~GxPlayerFileWriter();
  GxPlayerFileWriter(const GxPlayerFileWriter&) = delete;
  GxPlayerFileWriter& operator=(const GxPlayerFileWriter&) = delete;

  // Queues the complete contents of a file. Bytes still waiting for the
  // same path are replaced (only the newest version is written).
  void Write(const GxString& path, std::vector<uint8_t> bytes);
  // Writes at once on the calling thread, after anything queued for the
  // path; true when the file is on disk.
  bool WriteNow(const GxString& path, std::vector<uint8_t> bytes);
  // Waits until everything queued so far is written (or has failed).
  void Flush();
  // False when a write failed since the last call; the failures are handed
  // over (the screens tell the player).
  std::vector<GxPlayerFileFailure> TakeFailures();
  // The bytes of a path that are queued or being written, if any.
  bool PendingBytes(const GxString& path, std::vector<uint8_t>& bytes) const;
  // Writes done and waiting, for tests and benchmarks.
  uint64_t GetWrittenCount() const;

 private:
  struct Job {
    GxString m_Path;
    std::shared_ptr<const std::vector<uint8_t>> m_Bytes;
  };
  void Run();
  void StartLocked();
  bool WriteOne(const Job& job);

  mutable std::mutex m_Mutex;
  std::condition_variable m_Wake;
  std::condition_variable m_Idle;
  std::deque<GxString> m_Order;  // paths in queue order
  std::map<GxString, std::shared_ptr<const std::vector<uint8_t>>> m_Queued;
  Job m_Current;                 // the file being written (empty path: none)
  std::vector<GxPlayerFileFailure> m_Failures;
  uint64_t m_Written = 0;
  bool m_Stop = false;
  bool m_Started = false;
  std::thread m_Thread;
};

// Reads a whole player file: the newest queued version when one is on its
// way to disk, else the file itself (regular files only, at most maxSize
// bytes). False when it is missing, unreadable or larger.
bool GxReadPlayerFile(const GxString& path, std::vector<uint8_t>& bytes, uint64_t maxSize = 64u << 20);
// True when the player file exists or is about to.
bool GxPlayerFileExists(const GxString& path);
// Removes the temporary files a killed or crashed writer left in a folder
// ("<file>.tmp-XXXXXX", the names GxWriteFileAtomic makes); the start-up
// calls it for the save folder. The number removed, -1 when the folder
// cannot be read.
int GxRemoveStaleTemporaries(const GxString& folder);
