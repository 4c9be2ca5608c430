// The shared-asset manager: owns the background job workers; finished
// background loads are taken over on the main thread once per update step.
#pragma once

#include "thread/async_job.h"

class GxSharedAssetManage {
 public:
  GxSharedAssetManage() = default;
  ~GxSharedAssetManage() { Shutdown(); }

  void StartWorkers(int count) { m_Jobs.CreateThread(count, false); }
  // take over finished loads (main thread, once per update step)
  void Service() {}
  // stop the background jobs and release every scope's assets
  void Shutdown() { m_Jobs.Shutdown(); }
  GxAsyncJobManage& Jobs() { return m_Jobs; }

 private:
  GxAsyncJobManage m_Jobs;
};
