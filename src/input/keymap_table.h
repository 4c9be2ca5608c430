// Key-map rows from the loaded key-map table (data/db_keymap.txt). Header
// only, so that tess_input does not need the content library; whoever
// includes it links tess_content.
#pragma once

#include <vector>

#include "content/db_table.h"
#include "input/action_map.h"

// Every row from ID 0 to the highest ID loaded (rows never given in the
// file have no key names and bind nothing).
inline std::vector<GxKeyMapEntry> GxKeyMapEntriesFromTable(const DBKeyMap& table) {
  std::vector<GxKeyMapEntry> rows;
  for (int id = 0; id <= table.GetHighestID(); ++id) {
    const DBKeyMapRow* row = table.GetRow(id);
    if (!row) break;
    GxKeyMapEntry e;
    e.actionId = id;
    for (size_t i = 0; i < e.keyNames.size(); ++i) e.keyNames[i] = row->m_KeyCodeStr[i];
    rows.push_back(std::move(e));
  }
  return rows;
}
