/*
 * Holds one play-through's state. The constructor fixes the choice count and the backlog capacity,
 * then calls ResetUserData, which resets every field, the choice menu and all sound records.
 * RecordMessage copies the current voice records into each backlog entry.
 */
#include "avg/user_data.h"

// A count or capacity of zero or less falls back to the default, so a choice count of 0 gives 10
// choices and an 11-item list.
GxUserData::GxUserData(int choiceCount, int backlogCapacity)
    : m_ChoiceCount(choiceCount > 0 ? choiceCount : kDefaultChoiceCount),
      m_BacklogCapacity(backlogCapacity > 0 ? backlogCapacity : kDefaultBacklogCapacity) {
  // Runs after both counts are set, since ResetSelectState sizes the list from m_ChoiceCount.
  ResetUserData();
}

void GxUserData::ResetUserData() {
  m_GameDataTitle.clear();
  m_RestoreSequence.clear();
  m_RestoreSubParam.clear();
  m_GameDataOption = 0;
  m_LastSelectNum = 0;
  ResetSelectState();
  m_Hold_WaitClick = 0;
  m_Hold_WaitTime = 0;
  m_Hold_WaitTime_TimeLeft = 0;
  m_Hold_EndOfMovie = 0;
  m_Hold_EndOfLayerActionAll = 0;
  m_Hold_EndOfLayerActionSeparate = 0;
  m_Hold_EndOfLayerActionSeparate_LayerName.clear();
  m_Hold_EndOfBGM = 0;
  m_Hold_EndOfBGV = 0;
  m_Hold_EndOfSE = 0;
  m_Hold_EndOfVoice = 0;
  m_NameIdentifyMode = 2;
  m_IgnoreKinsoku = false;
  m_LastDialogResult = 0;
  m_MessageLog.clear();
  m_UserNoticeQueue.clear();
  m_HideWindowByCommandFlag = false;
  m_ReplayFlag = false;
  ClearSoundRecords();
}

void GxUserData::ResetSelectState() {
  m_IsSelecting = false;
  m_CancelSelectNum = 0;
  m_SelectHash.clear();
  // n + 1 items, so item numbers 1 to n index the list directly; with n = 10 the list has 11 items
  // and slot 0 stays unused.
  m_SelectMenuItemList.assign(static_cast<size_t>(m_ChoiceCount) + 1, GxSelectMenuItem());
}

GxSelectMenuItem* GxUserData::GetSelectItem(int k) {
  // Rejects 0, negatives and anything above n; with n = 10, k = 11 gives null.
  if (k < 1 || static_cast<size_t>(k) >= m_SelectMenuItemList.size()) return nullptr;
  return &m_SelectMenuItemList[static_cast<size_t>(k)];
}

void GxUserData::RecordMessage(const GxString& name, const GxString& message, bool ignoreKinsoku,
                               bool noAutoNewline) {
  GxMessageLogElement e;
  e.m_Name = name;
  e.m_Message = message;
  e.m_IgnoreKinsoku = ignoreKinsoku;
  e.m_DisenableAutoNewline = noAutoNewline;
  e.m_ShowNameByText = true;
  // Both arrays hold four entries, so voice i of the entry copies voice record i.
  for (size_t i = 0; i < e.m_Voices.size(); ++i) {
    e.m_Voices[i].m_VoiceFileName = m_VoiceRecords[i].m_FileName;
    e.m_Voices[i].m_VoiceCharID = m_VoiceRecords[i].m_CharID;
  }
  m_MessageLog.push_back(std::move(e));
  while (m_MessageLog.size() > static_cast<size_t>(m_BacklogCapacity)) m_MessageLog.pop_front();
}

void GxUserData::ClearVoiceRecords() {
  for (GxSoundRecord& r : m_VoiceRecords) r = GxSoundRecord();
}

bool GxUserData::HasVoiceRecord() const {
  for (const GxSoundRecord& r : m_VoiceRecords)
    if (!r.m_FileName.empty()) return true;
  return false;
}

void GxUserData::ClearSoundRecords() {
  m_BGMRecord = GxSoundRecord();
  m_BGVRecord = GxSoundRecord();
  for (GxSoundRecord& r : m_SERecords) r = GxSoundRecord();
  ClearVoiceRecords();
}
