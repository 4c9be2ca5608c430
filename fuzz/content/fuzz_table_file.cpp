/*
 * The first byte, modulo 9, picks one of nine table types to read the remaining bytes. Each
 * problem from the strict row check must carry a line and column of at least 1 and a message. The
 * same text is then loaded, and cells and rows are read for every ID.
 */
#include "content/db_table.h"

namespace {
template <typename T>
void Drive(const uint8_t* data, size_t size) {
  T t;
  // the data check's strict reading of the same text first
  for (const GxDBBase::RowProblem& p : t.CheckRows(data, size))
    if (p.line < 1 || p.col < 1 || p.message.empty()) __builtin_trap();
  t.LoadFromMemory(data, size, u"fuzz");
  // IDs run from -1 to one past the highest, so lookups just outside both ends are exercised too.
  for (int id = -1; id <= t.GetHighestID() + 1; ++id) {
    t.GetCellInt(id, "ID");
    t.GetCellString(id, "Name");
    t.GetRow(id);
  }
  t.FindID(u"a", -1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 18)) return 0;
  // For example, a first byte of 10 gives 10 % 9 = 1, so DBAvgChar reads the rest.
  switch (data[0] % 9) {
    case 0: Drive<DBKeyMap>(data + 1, size - 1); break;
    case 1: Drive<DBAvgChar>(data + 1, size - 1); break;
    case 2: Drive<DBBGMMode>(data + 1, size - 1); break;
    case 3: Drive<DBCGMode>(data + 1, size - 1); break;
    case 4: Drive<DBRPMode>(data + 1, size - 1); break;
    case 5: Drive<DBUIModule>(data + 1, size - 1); break;
    case 6: Drive<DBUILayout>(data + 1, size - 1); break;
    case 7: Drive<DBVoiceVolume>(data + 1, size - 1); break;
    default: Drive<DBSystemVoice>(data + 1, size - 1); break;
  }
  return 0;
}
