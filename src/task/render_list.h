// GxTaskRenderManage: one render list, an ordered run of {task, z,
// parameter} entries that tasks add themselves to during the post-update
// pass and that the task manager draws front to back. See docs/tasks.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class GxTaskBase;

// Insertion modes of GxTaskRenderManage::Add.
enum : int32_t {
  RENDERMODE_DEFAULT = 0,     // the list's default mode
  RENDERMODE_BACK = 1,        // at the end
  RENDERMODE_FRONT = 2,       // at the front
  RENDERMODE_ASCEND = 3,      // before the first entry with a greater z
  RENDERMODE_DESCEND = 4,     // before the first entry with a smaller z
  RENDERMODE_ASCEND_FIRST = 5,   // before the first entry with a greater or equal z
  RENDERMODE_DESCEND_FIRST = 6,  // before the first entry with a smaller or equal z
};

struct GxRenderEntry {
  GxTaskBase* m_pTask = nullptr;
  float m_Z = 0;
  int32_t m_Param = 0;
  bool operator==(const GxRenderEntry&) const = default;
};

class GxTaskRenderManage {
 public:
  void Add(int32_t mode, GxTaskBase* task, float z, int32_t param);
  void Clear() { m_Entries.clear(); }
  void Remove(const GxTaskBase* task);
  int32_t GetDefaultMode() const { return m_DefaultMode; }
  void SetDefaultMode(int32_t mode) { m_DefaultMode = mode; }
  size_t size() const { return m_Entries.size(); }
  bool empty() const { return m_Entries.empty(); }
  const GxRenderEntry& operator[](size_t i) const { return m_Entries[i]; }
  std::vector<GxRenderEntry>::const_iterator begin() const { return m_Entries.begin(); }
  std::vector<GxRenderEntry>::const_iterator end() const { return m_Entries.end(); }
  const std::vector<GxRenderEntry>& Entries() const { return m_Entries; }

 private:
  std::vector<GxRenderEntry> m_Entries;
  int32_t m_DefaultMode = RENDERMODE_ASCEND;
};
