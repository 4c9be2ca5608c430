/*
 * Sits between the scenario commands and the audio channels. Each play or stop first writes a
 * sound record into the user data (BGM, BGV, an SE slot or a voice slot), so the saved game knows
 * what is sounding. It then traces the change when tracing is on and forwards it to the channel
 * set. Slot numbers outside 0 to kSlots − 1 are ignored. ReplayVoices plays the recorded voices
 * again, StopAll silences everything, and FindVoiceFile searches the characters' voice folders for
 * a file.
 */
#include "avg/avg_sound.h"

#include <algorithm>

#include "audio/audio_system.h"
#include "avg/user_data.h"
#include "base/context.h"
#include "base/log.h"
#include "content/db_table.h"
#include "content/file.h"
#include "movie/movie.h"

namespace {

// Set from the system configuration's debug mode by AvgCore::Initialize.
bool g_Trace = false;

// "sound: BGM play bgms/a.ogg count=0 fade=0": one line per change, so a
// writer (and the engine tests) can follow what the scenario did with sound.
template <typename... Args>
void Trace(const char16_t* fmt, const Args&... args) {
  if (g_Trace) LogDebug(fmt, args...);
}

// Zero or negative durations become 0; for example, −100 gives 0.
uint32_t Ms(int32_t v) { return v > 0 ? static_cast<uint32_t>(v) : 0u; }

// The start seek is always 0 in a record.
GxSoundRecord MakeRecord(const GxString& path, int32_t count, uint32_t loopMs, int32_t fadeMs, int32_t charId) {
  GxSoundRecord r;
  r.m_FileName = path;
  r.m_Loop = count;
  r.m_StartSeekPosTime = 0;
  r.m_LoopPosTime = loopMs;
  r.m_FadeInTime = Ms(fadeMs);
  r.m_CharID = charId;
  return r;
}

bool AnyPlaying(int first, int count) {
  GxGameSound* ch = AvgSound::Channels();
  if (!ch) return false;
  for (int c = first; c < first + count; ++c)
    if (ch->IsPlaying(c)) return true;
  return false;
}

}  // namespace

GxGameSound* AvgSound::Channels() { return &GxGetAudioSystem().GetChannels(); }

void AvgSound::SetTrace(bool on) { g_Trace = on; }
bool AvgSound::IsTrace() { return g_Trace; }

void AvgSound::PlayBGM(GxUserData& data, const GxString& path, int32_t playCount, uint32_t loopMs, int32_t fadeMs,
                       bool noRestart) {
  // Compared before the record is overwritten: an ASCII case-insensitive match with the current
  // file counts as the same tune.
  const bool same = !data.m_BGMRecord.m_FileName.empty() && GxEqualsNoCaseAscii(data.m_BGMRecord.m_FileName, path);
  data.m_BGMRecord = MakeRecord(path, playCount, loopMs, fadeMs, 0);
  // The record still takes the new count, loop and fade, but the tune that is playing is not
  // restarted.
  if (noRestart && same) return;
  Trace(u"sound: BGM play %s count=%d loop=%d fade=%d\n", path, playCount, loopMs, fadeMs);
  if (GxGameSound* ch = Channels()) ch->PlayBGM(path, playCount, 0, Ms(fadeMs), loopMs, false);
}

void AvgSound::StopBGM(GxUserData& data, int32_t fadeMs) {
  data.m_BGMRecord = GxSoundRecord();
  Trace(u"sound: BGM stop fade=%d\n", fadeMs);
  if (GxGameSound* ch = Channels()) ch->StopBGM(Ms(fadeMs));
}

// Two consecutive channels from kBgmChannels[0] count as BGM.
bool AvgSound::IsBGMPlaying() { return AnyPlaying(kBgmChannels[0], 2); }

void AvgSound::PlayBGV(GxUserData& data, const GxString& path, int32_t playCount, uint32_t loopMs, int32_t fadeMs) {
  data.m_BGVRecord = MakeRecord(path, playCount, loopMs, fadeMs, 0);
  Trace(u"sound: BGV play %s count=%d loop=%d fade=%d\n", path, playCount, loopMs, fadeMs);
  if (GxGameSound* ch = Channels()) ch->PlayBGV(0, path, playCount, 0, Ms(fadeMs), loopMs);
}

void AvgSound::StopBGV(GxUserData& data, int32_t fadeMs) {
  data.m_BGVRecord = GxSoundRecord();
  Trace(u"sound: BGV stop fade=%d\n", fadeMs);
  if (GxGameSound* ch = Channels()) ch->StopChannel(kBgvChannel, Ms(fadeMs));
}

bool AvgSound::IsBGVPlaying() { return AnyPlaying(kBgvChannel, 1); }

void AvgSound::PlaySE(GxUserData& data, int slot, const GxString& path, int32_t playCount, uint32_t loopMs,
                      int32_t fadeMs) {
  if (slot < 0 || slot >= kSlots) return;
  data.m_SERecords[static_cast<size_t>(slot)] = MakeRecord(path, playCount, loopMs, fadeMs, 0);
  Trace(u"sound: SE_%d play %s count=%d loop=%d fade=%d\n", slot, path, playCount, loopMs, fadeMs);
  if (GxGameSound* ch = Channels()) ch->PlaySE(slot, path, playCount, 0, Ms(fadeMs), loopMs);
}

void AvgSound::StopSE(GxUserData& data, int slot, int32_t fadeMs) {
  if (slot < 0 || slot >= kSlots) return;
  data.m_SERecords[static_cast<size_t>(slot)] = GxSoundRecord();
  Trace(u"sound: SE_%d stop fade=%d\n", slot, fadeMs);
  if (GxGameSound* ch = Channels()) ch->StopChannel(kFirstSEChannel + slot, Ms(fadeMs));
}

void AvgSound::StopAllSE(GxUserData& data) {
  for (int i = 0; i < kSlots; ++i) StopSE(data, i, 0);
}

bool AvgSound::IsSEPlaying() { return AnyPlaying(kFirstSEChannel, kSlots); }

void AvgSound::PlayVoice(GxUserData& data, int slot, const GxString& path, int32_t charRow, int32_t volumeGroup) {
  if (slot < 0 || slot >= kSlots) return;
  // A voice is recorded with count 1, no loop and no fade, and its character row goes in m_CharID
  // so that ReplayVoices can find the volume group again.
  data.m_VoiceRecords[static_cast<size_t>(slot)] = MakeRecord(path, 1, 0, 0, charRow);
  Trace(u"sound: VO_%d play %s char=%d\n", slot, path, charRow);
  if (GxGameSound* ch = Channels()) ch->PlayCharSound(slot, path, volumeGroup, charRow, 1, 0, 0, 0);
}

void AvgSound::StopVoice(GxUserData& data, int slot) {
  if (slot < 0 || slot >= kSlots) return;
  data.m_VoiceRecords[static_cast<size_t>(slot)] = GxSoundRecord();
  Trace(u"sound: VO_%d stop\n", slot);
  if (GxGameSound* ch = Channels()) ch->StopChannel(kFirstVoiceChannel + slot, 0);
}

void AvgSound::StopVoices(GxUserData& data) {
  for (int i = 0; i < kSlots; ++i) StopVoice(data, i);
}

bool AvgSound::IsVoicePlaying() { return AnyPlaying(kFirstVoiceChannel, kSlots); }

void AvgSound::ReplayVoices(GxUserData& data, const DBAvgChar& chars) {
  // Copied first, because PlayVoice rewrites these same records during the replay.
  const auto records = data.m_VoiceRecords;
  GxGameSound* ch = Channels();
  for (int i = 0; i < kSlots; ++i)
    if (ch) ch->StopChannel(kFirstVoiceChannel + i, 0);
  for (int i = 0; i < kSlots; ++i) {
    const GxSoundRecord& r = records[static_cast<size_t>(i)];
    if (r.m_FileName.empty()) continue;
    const DBAvgCharRow* row = chars.GetRow(r.m_CharID);
    // A character row that no longer exists gives volume group 0.
    PlayVoice(data, i, r.m_FileName, r.m_CharID, row ? row->m_VoiceVolumeID : 0);
  }
}

void AvgSound::StopAll(GxUserData& data, bool stopMusic) {
  // With stopMusic false, the BGM and its record are kept.
  if (stopMusic) StopBGM(data, 0);
  StopBGV(data, 0);
  StopAllSE(data);
  StopVoices(data);
  if (GxGameSound* ch = Channels()) {
    for (int c = 17; c <= 24; ++c) ch->StopChannel(c, 0);
    if (GxSoundEngineBase* engine = ch->GetEngine()) engine->StopAllOneShots();
    // The BGM restraint is reset to 100 both on the channel set and in the global context.
    ch->SetBgmRestraint(100);
  }
  GxContext().m_BgmRestraint = 100;
  MovieStopAll();
}

bool AvgSound::FindVoiceFile(const DBAvgChar& chars, const GxString& name, GxString& path, int32_t& charRow) {
  if (name.empty()) return false;
  // IDs run from 1 upward, so the lowest-numbered character whose folder holds the file wins; rows
  // with no path or with "*" are skipped.
  for (int id = 1; id <= chars.GetHighestID(); ++id) {
    const DBAvgCharRow* row = chars.GetRow(id);
    if (!row || row->m_VoicePath.empty() || row->m_VoicePath == u"*") continue;
    const GxString base = row->m_VoicePath + name;
    // The bare name is tried before .ogg and .wav. For example, "v001" in "voice/a/" tries
    // voice/a/v001, then voice/a/v001.ogg, then voice/a/v001.wav.
    for (const char16_t* ext : {u"", u".ogg", u".wav"}) {
      const GxString candidate = base + ext;
      if (FileExists(candidate) != 0) {
        path = candidate;
        charRow = id;
        return true;
      }
    }
  }
  return false;
}
