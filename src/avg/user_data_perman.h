// GxUserDataPerman: what belongs to the player across all play-throughs and
// lives in "permanent.dat": the read flags of every scenario line, the
// choices taken, the replay scenes passed, the event pictures seen and the
// extra options. The core owns one; it only ever grows during play.
// See docs/avg.md.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "base/gxstring.h"

class DBCGMode;
class DBRPMode;

// A growable bit array: bit b is bit (b mod 32) of word b / 32.
using GxFlagWords = std::vector<uint32_t>;

class GxUserDataPerman {
 public:
  GxUserDataPerman() = default;
  virtual ~GxUserDataPerman() = default;

  // Bit helpers over the word arrays (negative bits read as clear and are
  // never set).
  static bool TestBit(const GxFlagWords& words, int64_t bit);
  static void SetBit(GxFlagWords& words, int64_t bit);

  // Read flags by script name and 1-based source line.
  bool IsMessageRead(const GxString& script, int32_t line) const;
  void MarkMessageRead(const GxString& script, int32_t line);
  // Taken choices by choice key and item number.
  bool IsChoiceTaken(const GxString& key, int32_t item) const;
  void MarkChoiceTaken(const GxString& key, int32_t item);

  // Replay labels.
  bool IsReplayLabelPassed(const GxString& label) const { return m_PassedReplayLabels.count(label) != 0; }
  void MarkReplayLabel(const GxString& label) { m_PassedReplayLabels.insert(label); }
  void UnmarkReplayLabel(const GxString& label) { m_PassedReplayLabels.erase(label); }
  // every non-empty label of the replay gallery table
  void MarkAllReplayLabels(const DBRPMode& table);
  void UnmarkAllReplayLabels() { m_PassedReplayLabels.clear(); }

  // Event pictures seen, by name without folder and extension.
  bool IsCGSeen(const GxString& name) const { return m_ShowedCGFlags.count(name) != 0; }
  void MarkCGSeen(const GxString& name) { m_ShowedCGFlags[name] = 1; }
  // Every picture of the gallery entry of that ID; false when the ID names no
  // entry.
  bool MarkCGGroupSeen(const DBCGMode& table, int32_t id);
  void MarkAllCGSeen(const DBCGMode& table);
  void UnmarkAllCGSeen() { m_ShowedCGFlags.clear(); }

  bool GetExtraOption(int bit) const { return bit >= 0 && bit < 32 && (m_ExtraOption >> bit) & 1u; }
  void SetExtraOption(int bit, bool on);

  // "permanent.dat" (the save system writes and reads it).
  bool SavePermanent(const GxString& path, bool binary);
  bool LoadPermanent(const GxString& path);

  // A picture file name without folder and extension ("cg/ev/ev01.png" ->
  // "ev01"), the form the gallery flags use.
  static GxString PictureName(GxStringView path);

  // --- saved fields, in file order --------------------------------------------------
  std::map<GxString, GxFlagWords> m_ReadedMessageFlags;
  std::map<GxString, GxFlagWords> m_SelectedMenuFlags;
  std::set<GxString> m_PassedReplayLabels;
  std::map<GxString, int32_t> m_ShowedCGFlags;
  uint32_t m_ExtraOption = 0;
};
