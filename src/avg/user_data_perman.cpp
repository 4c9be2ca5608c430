/*
 * Keeps the flags that outlive a play-through. Line flags per script and choice flags per key are
 * stored in growable word arrays, while replay labels and seen pictures go into a set and a map.
 * Queries add no map entries, and marks create them on demand.
 */
#include "avg/user_data_perman.h"

#include "content/db_table.h"

bool GxUserDataPerman::TestBit(const GxFlagWords& words, int64_t bit) {
  if (bit < 0) return false;
  // Bit 37 lands in word 1, bit 5; a word past the array reads as clear without growing it.
  const uint64_t word = static_cast<uint64_t>(bit) / 32;
  if (word >= words.size()) return false;
  return (words[word] >> (bit % 32)) & 1u;
}

void GxUserDataPerman::SetBit(GxFlagWords& words, int64_t bit) {
  if (bit < 0) return;
  const uint64_t word = static_cast<uint64_t>(bit) / 32;
  // Grows with zero words as needed: setting bit 70 on an empty array makes three words and sets
  // bit 6 of the last.
  if (word >= words.size()) words.resize(word + 1, 0u);
  words[word] |= 1u << (bit % 32);
}

bool GxUserDataPerman::IsMessageRead(const GxString& script, int32_t line) const {
  // find rather than operator[], so asking about an unknown script adds no entry.
  auto it = m_ReadedMessageFlags.find(script);
  return it != m_ReadedMessageFlags.end() && TestBit(it->second, line);
}

void GxUserDataPerman::MarkMessageRead(const GxString& script, int32_t line) {
  // Checked before operator[] so a negative line creates no empty entry.
  if (line < 0) return;
  SetBit(m_ReadedMessageFlags[script], line);
}

bool GxUserDataPerman::IsChoiceTaken(const GxString& key, int32_t item) const {
  auto it = m_SelectedMenuFlags.find(key);
  return it != m_SelectedMenuFlags.end() && TestBit(it->second, item);
}

void GxUserDataPerman::MarkChoiceTaken(const GxString& key, int32_t item) {
  if (item < 0) return;
  SetBit(m_SelectedMenuFlags[key], item);
}

void GxUserDataPerman::MarkAllReplayLabels(const DBRPMode& table) {
  for (int id = 0; id <= table.GetHighestID(); ++id)
    if (const DBRPModeRow* row = table.GetRow(id); row && !row->m_Label.empty()) m_PassedReplayLabels.insert(row->m_Label);
}

bool GxUserDataPerman::MarkCGGroupSeen(const DBCGMode& table, int32_t id) {
  const DBCGModeRow* row = id >= 0 && id <= table.GetHighestID() ? table.GetRow(id) : nullptr;
  if (!row) return false;
  for (const GxString& f : row->m_FileName)
    if (!f.empty()) MarkCGSeen(PictureName(f));
  return true;
}

void GxUserDataPerman::MarkAllCGSeen(const DBCGMode& table) {
  for (int id = 0; id <= table.GetHighestID(); ++id) MarkCGGroupSeen(table, id);
}

void GxUserDataPerman::SetExtraOption(int bit, bool on) {
  // Bits outside 0 to 31 are ignored, which also keeps the shift in range.
  if (bit < 0 || bit >= 32) return;
  if (on) m_ExtraOption |= 1u << bit;
  else m_ExtraOption &= ~(1u << bit);
}

GxString GxUserDataPerman::PictureName(GxStringView path) {
  // Either separator counts and only the last dot is cut, so "a\b.c.png" gives "b.c" and "d.x/f"
  // keeps "f".
  size_t slash = path.find_last_of(u"/\\");
  GxStringView name = slash == GxStringView::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of(u'.');
  if (dot != GxStringView::npos) name = name.substr(0, dot);
  return GxString(name);
}
