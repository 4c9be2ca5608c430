// GxUserData: everything that belongs to one play-through and goes into a
// saved game (the scene title, the screen to return to, the choice menu, the
// holds that stop the scenario, the name-identify mode, the message log, the
// user notices) plus the runtime sound records of the adventure channels.
// The core owns one; the adventure layer and the save system share it.
// See docs/avg.md.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "audio/sound_channels.h"
#include "base/gxstring.h"
#include "task/system_ui.h"

// One item of the choice menu (items 1 to n; item 0 is never used).
struct GxSelectMenuItem {
  GxString m_Text;
  GxString m_Label;
  bool m_Enable = true;
  bool m_Visible = true;
  bool m_BeforeSelected = false;  // stored only
  bool m_UseGosub = false;

  bool operator==(const GxSelectMenuItem&) const = default;
};

// One backlog entry: the speaker as shown ("" for none), the message, the
// flags it was shown with and the voices that played with it.
struct GxMessageLogElement {
  static constexpr int kVoices = 4;
  struct Voice {
    GxString m_VoiceFileName;
    int32_t m_VoiceCharID = 0;
    bool operator==(const Voice&) const = default;
  };

  GxString m_Name;
  GxString m_Message;
  bool m_IgnoreKinsoku = false;
  bool m_DisenableAutoNewline = false;
  bool m_ShowNameByText = true;
  std::array<Voice, kVoices> m_Voices{};

  bool operator==(const GxMessageLogElement&) const = default;
};

// What an adventure sound command started, kept to restart it after loading
// (the channel table's record shape).
using GxSoundRecord = GxSoundChannelRecord;

class GxUserData {
 public:
  static constexpr int kDefaultChoiceCount = 10;
  static constexpr int kDefaultBacklogCapacity = 100;
  static constexpr int kSoundEffects = 4;
  static constexpr int kVoices = 4;

  explicit GxUserData(int choiceCount = kDefaultChoiceCount, int backlogCapacity = kDefaultBacklogCapacity);
  virtual ~GxUserData() = default;

  // Every field back to its reset value: the choice list resized to n + 1
  // fresh items, the message log, the notice queue and every sound record
  // emptied, the replay flag and m_HideWindowByCommandFlag cleared.
  void ResetUserData();

  int GetChoiceCount() const { return m_ChoiceCount; }
  int GetBacklogCapacity() const { return m_BacklogCapacity; }

  // The choice menu back to its reset values (the state after a choice was
  // decided): not selecting, no cancel item, no key, every item fresh.
  void ResetSelectState();
  // Item k (1 .. n), or null outside.
  GxSelectMenuItem* GetSelectItem(int k);

  // Appends a log element with the four voice records' files and
  // characters; the oldest goes while the log holds more than the capacity.
  void RecordMessage(const GxString& name, const GxString& message, bool ignoreKinsoku, bool noAutoNewline);
  // Empties the four voice records (the voices keep playing).
  void ClearVoiceRecords();
  bool HasVoiceRecord() const;
  // Every sound record emptied.
  void ClearSoundRecords();

  // Saved-game files (the save system writes and reads them).
  bool SaveGameData(const GxString& path, bool binary);
  bool LoadGameData(const GxString& path, bool full);

  // --- saved fields, in file order --------------------------------------------------
  GxString m_GameDataTitle;
  GxString m_RestoreSequence;
  GxString m_RestoreSubParam;
  uint32_t m_GameDataOption = 0;
  bool m_IsSelecting = false;
  int32_t m_LastSelectNum = 0;
  int32_t m_CancelSelectNum = 0;
  GxString m_SelectHash;
  std::vector<GxSelectMenuItem> m_SelectMenuItemList;
  // Holds: a bit set each, 0 = off. 0x2: a click ends it, 0x8: skip ends it.
  int32_t m_Hold_WaitClick = 0;
  int32_t m_Hold_WaitTime = 0;
  int32_t m_Hold_WaitTime_TimeLeft = 0;
  int32_t m_Hold_EndOfMovie = 0;
  int32_t m_Hold_EndOfLayerActionAll = 0;
  int32_t m_Hold_EndOfLayerActionSeparate = 0;
  GxString m_Hold_EndOfLayerActionSeparate_LayerName;
  int32_t m_Hold_EndOfBGM = 0;
  int32_t m_Hold_EndOfBGV = 0;
  int32_t m_Hold_EndOfSE = 0;
  int32_t m_Hold_EndOfVoice = 0;
  int32_t m_NameIdentifyMode = 2;
  bool m_IgnoreKinsoku = false;
  int32_t m_LastDialogResult = 0;
  std::deque<GxMessageLogElement> m_MessageLog;
  std::deque<GxNoticeParam> m_UserNoticeQueue;
  bool m_HideWindowByCommandFlag = false;

  // --- runtime, not in the user-data section of a save -----------------------------
  // A scene of the replay gallery plays.
  bool m_ReplayFlag = false;
  // Music, background voice, sound effects 0 to 3, voices 0 to 3 (written in
  // the sound section of a saved game).
  GxSoundRecord m_BGMRecord;
  GxSoundRecord m_BGVRecord;
  std::array<GxSoundRecord, kSoundEffects> m_SERecords{};
  std::array<GxSoundRecord, kVoices> m_VoiceRecords{};

 private:
  int m_ChoiceCount;
  int m_BacklogCapacity;
};
