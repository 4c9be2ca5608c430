/*
 * Collects timed start-up steps in a vector guarded by one mutex, so any thread may add;
 * GxStartupTimer adds one step when destroyed.
 */
#include "core/startup_profile.h"

#include "platform/clock.h"

void GxStartupProfile::Clear() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Steps.clear();
}

void GxStartupProfile::Add(const char* name, bool worker, uint64_t beginUs, uint64_t endUs) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Steps.push_back({name, worker, beginUs, endUs});
}

std::vector<GxStartupStep> GxStartupProfile::Steps() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  // A copy taken under the lock, so a reader never sees a step half added.
  return m_Steps;
}

GxStartupTimer::GxStartupTimer(GxStartupProfile& profile, const char* name, bool worker)
    : m_Profile(profile), m_Name(name), m_Worker(worker), m_Begin(GxTimeUs()) {}

GxStartupTimer::~GxStartupTimer() { m_Profile.Add(m_Name, m_Worker, m_Begin, GxTimeUs()); }
