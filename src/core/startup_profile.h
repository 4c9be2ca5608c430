// The start-up profile: which step of the core's start ran when, on which
// thread and for how long (docs/startup.md). GxCore::Initialize fills it;
// the engine writes it into the frame log (--frame-log) as "startup" lines,
// and bench/engine/idle.sh prints it.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

struct GxStartupStep {
  const char* name;   // static text, e.g. "graphics"
  bool worker;        // ran on a job worker, beside the main thread
  uint64_t beginUs;   // the engine clock (GxTimeUs)
  uint64_t endUs;
};

class GxStartupProfile {
 public:
  void Clear();
  // Thread-safe: steps on the job workers record themselves.
  void Add(const char* name, bool worker, uint64_t beginUs, uint64_t endUs);
  std::vector<GxStartupStep> Steps() const;

 private:
  mutable std::mutex m_Lock;
  std::vector<GxStartupStep> m_Steps;
};

// Records the time from its construction to its destruction as one step.
class GxStartupTimer {
 public:
  GxStartupTimer(GxStartupProfile& profile, const char* name, bool worker = false);
  ~GxStartupTimer();
  GxStartupTimer(const GxStartupTimer&) = delete;
  GxStartupTimer& operator=(const GxStartupTimer&) = delete;

 private:
  GxStartupProfile& m_Profile;
  const char* m_Name;
  bool m_Worker;
  uint64_t m_Begin;
};
