/*
 * Keeps one render list of {task, z, parameter} entries in a vector. Add places each new entry by
 * its mode, and Remove drops every entry of a task.
 */
#include "task/render_list.h"

#include <algorithm>

void GxTaskRenderManage::Add(int32_t mode, GxTaskBase* task, float z, int32_t param) {
  // RENDERMODE_DEFAULT takes the list's default mode, which is RENDERMODE_ASCEND unless
  // SetDefaultMode changed it.
  if (mode == RENDERMODE_DEFAULT) mode = m_DefaultMode;
  const GxRenderEntry e{task, z, param};
  auto first = [&](auto pred) { return std::find_if(m_Entries.begin(), m_Entries.end(), pred); };
  std::vector<GxRenderEntry>::iterator at;
  switch (mode) {
    case RENDERMODE_FRONT:
      at = m_Entries.begin();
      break;
    case RENDERMODE_ASCEND:
      // equal z keep the order of insertion
      at = first([z](const GxRenderEntry& x) { return x.m_Z > z; });
      break;
    case RENDERMODE_DESCEND:
      at = first([z](const GxRenderEntry& x) { return x.m_Z < z; });
      break;
    // Example with z values 1, 2, 2, 3 and a new z of 2: ASCEND inserts at index 3, after the
    // equal entries, while ASCEND_FIRST inserts at index 1, before them.
    case RENDERMODE_ASCEND_FIRST:
      at = first([z](const GxRenderEntry& x) { return x.m_Z >= z; });
      break;
    case RENDERMODE_DESCEND_FIRST:
      at = first([z](const GxRenderEntry& x) { return x.m_Z <= z; });
      break;
    // RENDERMODE_BACK and any unknown mode append at the end.
    default:
      at = m_Entries.end();
      break;
  }
  m_Entries.insert(at, e);
}

void GxTaskRenderManage::Remove(const GxTaskBase* task) {
  std::erase_if(m_Entries, [task](const GxRenderEntry& x) { return x.m_pTask == task; });
}
