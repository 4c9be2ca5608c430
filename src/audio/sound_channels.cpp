/*
 * Maps the game's kinds of sound onto numbered engine channels, works out each channel's volume
 * from the player's percentages, and records what each channel was asked to play. The channel Play
 * calls go through PlayOn, which stores the record and hands the engine the channel's current
 * volume; the music restraint lives in the engine context and is reapplied to playing channels
 * after it moves. Volumes go over as linear factors or attenuations depending on SetEngine, and
 * nothing plays before it has given an engine.
 */
#include "audio/sound_channels.h"

#include <algorithm>
#include <cmath>

#include "audio/gx_sound.h"
#include "base/context.h"
#include "content/file.h"
#include "base/log.h"
#include "platform/clock.h"

namespace {
// Play count of the channel functions to the players' loop count.
int LoopCountOf(int playCount) { return playCount <= 0 ? -1 : playCount - 1; }
}  // namespace

void GxGameSound::SetEngine(GxSoundEngineBase* engine, bool linearVolumes) {
  m_pEngine = engine;
  m_Linear = linearVolumes;
}

double GxGameSound::InUnit(const GxVolumeFraction& f) const {
  // the queued-buffer back end takes the exact linear factor; the ring-buffer
  // one the attenuation of the truncated percentage
  return m_Linear ? f.linear : f.Attenuation();
}

int GxGameSound::GetBgmRestraint() const { return GxContext().m_BgmRestraint; }

double GxGameSound::BgmVolume() const {
  // The restraint is clamped to 0..100 before GxBgmVolumeOf combines it with the music,
  // restrained-music and master percentages.
  return InUnit(GxBgmVolumeOf(m_pVolumes->GetBgmVolume(), m_pVolumes->GetRestrainBgmVolume(),
                              m_pVolumes->GetMasterVolume(), std::clamp(GetBgmRestraint(), 0, 100)));
}

double GxGameSound::BgvVolume(bool secondChannel) const {
  // A muted second background-voice channel gets a zero fraction instead of its setting.
  if (secondChannel && m_BgvMuted) return InUnit(GxVolumeFraction{0.0, 0});
  return InUnit(GxVolumeOf(m_pVolumes->GetBgvVolume(), m_pVolumes->GetMasterVolume()));
}

double GxGameSound::SoundVolume() const {
  return InUnit(GxVolumeOf(m_pVolumes->GetSoundVolume(), m_pVolumes->GetMasterVolume()));
}

double GxGameSound::SystemVoiceVolume() const {
  return InUnit(GxVolumeOf(m_pVolumes->GetSystemVoiceVolume(), m_pVolumes->GetMasterVolume()));
}

double GxGameSound::VoiceVolume(int voiceId) const {
  return InUnit(GxVoiceVolumeOf(m_pVolumes->GetVoiceVolume(voiceId), m_pVolumes->GetVoiceMasterVolume(),
                                m_pVolumes->GetMasterVolume()));
}

double GxGameSound::ChannelVolume(int channel) const {
  switch (channel) {
    case kChBgm0:
    case kChBgm1:
      return BgmVolume();
    case kChBgv:
      return BgvVolume(false);
    case kChBgv2:
      return BgvVolume(true);
    case kChSystemVoice:
    case kChSystemVoiceFile:
      return SystemVoiceVolume();
    case kChVoice:
    case kChChar0:
    case kChChar0 + 1:
    case kChChar0 + 2:
    case kChChar0 + 3:
      // The group PlayCharSound or PlayVoice stored for this channel; 0 until then.
      return VoiceVolume(m_VoiceGroup[channel]);
    default:
      // Everything else, including effect slots 4 to 7 and channel 8, follows the sound-effect
      // volume.
      return SoundVolume();
  }
}

bool GxGameSound::PlayOn(int channel, const GxString& name, int playCount, uint32_t startMs, uint32_t fadeInMs,
                         uint32_t loopMs, int charId) {
  if (!m_pEngine || channel < 0 || channel >= kChannels) return false;
  // The record is written before the engine is asked, so it holds the request even when playback
  // fails.
  GxSoundChannelRecord& rec = m_Records[channel];
  rec.m_FileName = name;
  rec.m_Loop = playCount;
  rec.m_StartSeekPosTime = startMs;
  rec.m_LoopPosTime = loopMs;
  rec.m_FadeInTime = fadeInMs;
  rec.m_CharID = charId;
  // Play counts become loop counts: 0 (forever) becomes -1, 1 becomes 0 and 3 becomes 2.
  return m_pEngine->PlayStream(channel, name, LoopCountOf(playCount), startMs, fadeInMs, ChannelVolume(channel),
                               loopMs);
}

bool GxGameSound::PlayBGM(const GxString& name, int playCount, uint32_t startMs, uint32_t fadeInMs,
                          uint32_t loopMs, bool skipIfCurrent) {
  if (!m_pEngine) return false;
  // Compares case-insensitively with the last requested name only; whether that music still plays
  // is not checked.
  if (skipIfCurrent && !m_BgmRecord.m_FileName.empty() && GxEqualsNoCaseAscii(m_BgmRecord.m_FileName, name)) {
    return true;
  }
  m_BgmRecord.m_FileName = name;
  m_BgmRecord.m_Loop = playCount;
  m_BgmRecord.m_StartSeekPosTime = startMs;
  m_BgmRecord.m_LoopPosTime = loopMs;
  m_BgmRecord.m_FadeInTime = fadeInMs;
  m_BgmRecord.m_CharID = -1;
  // The engine picks which of the two music channels plays it.
  return m_pEngine->PlayBGM(name, LoopCountOf(playCount), startMs, fadeInMs, BgmVolume(), loopMs);
}

bool GxGameSound::StopBGM(uint32_t fadeOutMs) {
  if (!m_pEngine) return false;
  // The record is cleared before the fade, so a save taken during the fade has no music.
  m_BgmRecord = GxSoundChannelRecord{};
  return m_pEngine->FadeOutBGM(fadeOutMs);
}

bool GxGameSound::PlayBGV(int index, const GxString& name, int playCount, uint32_t startMs, uint32_t fadeInMs,
                          uint32_t loopMs) {
  if (index < 0 || index > 1) return false;
  return PlayOn(index == 0 ? kChBgv : kChBgv2, name, playCount, startMs, fadeInMs, loopMs, -1);
}

bool GxGameSound::PlaySE(int slot, const GxString& name, int playCount, uint32_t startMs, uint32_t fadeInMs,
                         uint32_t loopMs) {
  if (slot < 0 || slot > 3) return false;
  return PlayOn(kChSe0 + slot, name, playCount, startMs, fadeInMs, loopMs, -1);
}

bool GxGameSound::PlaySystemSoundStream(const GxString& name) { return PlayOn(kChSystemSound, name, 1, 0, 0, 0, -1); }

bool GxGameSound::PlayCharSound(int slot, const GxString& name, int volumeGroup, int charId, int playCount,
                                uint32_t startMs, uint32_t fadeInMs, uint32_t loopMs) {
  if (slot < 0 || slot > 3) return false;
  // Set before PlayOn so that ChannelVolume already uses this group.
  m_VoiceGroup[kChChar0 + slot] = volumeGroup;
  return PlayOn(kChChar0 + slot, name, playCount, startMs, fadeInMs, loopMs, charId);
}

bool GxGameSound::PlayVoice(const GxString& name, int voiceIndex, int charId) {
  m_VoiceGroup[kChVoice] = voiceIndex;
  m_LastVoice = name;
  m_LastVoiceIndex = voiceIndex;
  // Start time on the engine clock, in milliseconds.
  m_LastVoiceStart = GxTimeMs();
  return PlayOn(kChVoice, name, 1, 0, 0, 0, charId);
}

bool GxGameSound::PlaySystemVoiceFile(const GxString& name) {
  return PlayOn(kChSystemVoiceFile, name, 1, 0, 0, 0, -1);
}

bool GxGameSound::PlaySystemVoice(int systemVoiceId, const std::vector<GxString>& candidates, bool debugLog) {
  std::vector<const GxString*> existing;
  for (const GxString& c : candidates) {
    // Keeps pointers into candidates, which stay valid for this call only.
    if (!c.empty() && FileExists(c) != 0) existing.push_back(&c);
  }
  if (existing.empty()) {
    if (debugLog) {
      GxString names;
      for (const GxString& c : candidates) names += (names.empty() ? u"" : u",") + c;
      LogError(u"システムボイスが見つかりません SystemVoiceID=%d (%s)\n", systemVoiceId, names);
    }
    return false;
  }
  // A linear congruential step on 32 bits; the low 8 bits, which repeat in short cycles, are
  // dropped before the modulo.
  m_Random = m_Random * 1664525u + 1013904223u;
  const GxString& pick = *existing[(m_Random >> 8) % existing.size()];
  return PlayOn(kChSystemVoice, pick, 1, 0, 0, 0, -1);
}

bool GxGameSound::PlaySystemSE(const GxString& name, bool fadeSystemVoice) {
  if (!m_pEngine) return false;
  // Fades only system-voice channel 15, over 200 ms.
  if (fadeSystemVoice) m_pEngine->FadeOutChannel(kChSystemVoice, 200);
  // Goes through the one-shot path with loop count 0 (one play) and no id, so it takes no numbered
  // channel and leaves no record.
  return m_pEngine->PlayOneShot(nullptr, name, 0, 0, 0, SoundVolume());
}

bool GxGameSound::StopChannel(int channel, uint32_t fadeOutMs) {
  if (!m_pEngine || channel < 0 || channel >= kChannels) return false;
  m_Records[channel] = GxSoundChannelRecord{};
  // A zero fade time stops at once.
  return fadeOutMs ? m_pEngine->FadeOutChannel(channel, fadeOutMs) : m_pEngine->StopChannel(channel);
}

void GxGameSound::StopSecondaryChannels() {
  for (int c : {int(kChBgv2), int(kChSystemSound), int(kChVoice), int(kChSystemVoiceFile), 25}) StopChannel(c);
}

bool GxGameSound::IsPlaying(int channel) { return m_pEngine && m_pEngine->IsChannelPlaying(channel); }

bool GxGameSound::IsVoicePlaying() {
  // Channels 10 to 14: the four character channels and the voice channel.
  for (int c = kChChar0; c <= kChVoice; ++c) {
    if (IsPlaying(c)) return true;
  }
  return false;
}

void GxGameSound::SetBgmRestraint(int percent) {
  GxContext().m_BgmRestraint = std::clamp(percent, 0, 100);
  if (!m_pEngine) return;
  // Applied to both music channels whether they play or not.
  m_pEngine->SetChannelVolume(kChBgm0, BgmVolume());
  m_pEngine->SetChannelVolume(kChBgm1, BgmVolume());
}

void GxGameSound::StepBgmRestraint() {
  const int now = std::clamp(GetBgmRestraint(), 0, 100);
  // Example: starting at 100, each step with a voice playing gives 96, 92, ... and reaches 0 after
  // 25 steps; without a voice it climbs back by 4 to 100.
  GxContext().m_BgmRestraint = IsVoicePlaying() ? std::max(0, now - kRestraintStep) : std::min(100, now + kRestraintStep);
  ApplyBgmRestraint();
}

void GxGameSound::ApplyBgmRestraint() {
  if (!m_pEngine) return;
  for (int c : {int(kChBgm0), int(kChBgm1), int(kChBgv), int(kChBgv2)}) {
    if (m_pEngine->IsChannelPlaying(c)) m_pEngine->SetChannelVolume(c, ChannelVolume(c));
  }
}

void GxGameSound::SetBgvMuted(bool muted) {
  m_BgvMuted = muted;
  if (m_pEngine) m_pEngine->SetChannelVolume(kChBgv2, BgvVolume(true));
}

void GxGameSound::ReapplyVolumes() {
  if (!m_pEngine) return;
  for (int c = 0; c < kChannels; ++c) {
    if (m_pEngine->IsChannelPlaying(c)) m_pEngine->SetChannelVolume(c, ChannelVolume(c));
  }
}

const GxSoundChannelRecord& GxGameSound::GetRecord(int channel) const {
  static const GxSoundChannelRecord kEmpty;
  // Out-of-range channels get a shared empty record rather than failing.
  return channel >= 0 && channel < kChannels ? m_Records[channel] : kEmpty;
}
