// The game's use of the numbered channels: which kind of sound plays where,
// the volume of each channel from the player's settings (with the music
// restraint while a voice plays), and the records kept for saved games.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/sound_engine.h"
#include "base/volume_rules.h"

// The volume percentages (0 to 100) the channel volumes are made of. The
// application connects this to the user configuration; GxSoundVolumes is a
// plain implementation with the configuration's defaults.
class GxSoundVolumeSource {
 public:
  virtual ~GxSoundVolumeSource() = default;
  virtual int GetMasterVolume() const = 0;
  virtual int GetBgmVolume() const = 0;
  virtual int GetBgvVolume() const = 0;
  virtual int GetSoundVolume() const = 0;
  virtual int GetRestrainBgmVolume() const = 0;
  virtual int GetVoiceMasterVolume() const = 0;
  virtual int GetSystemVoiceVolume() const = 0;
  virtual int GetVoiceVolume(int id) const = 0;  // voice-volume id 0 to 31
};

class GxSoundVolumes : public GxSoundVolumeSource {
 public:
  GxSoundVolumes() {
    for (int& v : m_Voice) v = 100;
  }
  int GetMasterVolume() const override { return m_Master; }
  int GetBgmVolume() const override { return m_Bgm; }
  int GetBgvVolume() const override { return m_Bgv; }
  int GetSoundVolume() const override { return m_Sound; }
  int GetRestrainBgmVolume() const override { return m_RestrainBgm; }
  int GetVoiceMasterVolume() const override { return m_VoiceMaster; }
  int GetSystemVoiceVolume() const override { return m_SystemVoice; }
  int GetVoiceVolume(int id) const override { return id >= 0 && id < 32 ? m_Voice[id] : 100; }

  int m_Master = 100;
  int m_Bgm = 80;
  int m_Bgv = 100;
  int m_Sound = 100;
  int m_RestrainBgm = 100;
  int m_VoiceMaster = 100;
  int m_SystemVoice = 100;
  int m_Voice[32];
};

// Reads the percentages straight from a configuration object with the user
// configuration's field names (m_Volume_Master ... m_Volume_Voice[32]).
// A template, so the audio library does not depend on the configuration:
//   GxUserConfigVolumes<GxUserConfig> volumes(userConfig);
template <typename Config>
class GxUserConfigVolumes : public GxSoundVolumeSource {
 public:
  explicit GxUserConfigVolumes(const Config& config) : m_Config(config) {}
  int GetMasterVolume() const override { return m_Config.m_Volume_Master; }
  int GetBgmVolume() const override { return m_Config.m_Volume_BGM; }
  int GetBgvVolume() const override { return m_Config.m_Volume_BGV; }
  int GetSoundVolume() const override { return m_Config.m_Volume_Sound; }
  int GetRestrainBgmVolume() const override { return m_Config.m_Volume_RestrainBGM; }
  int GetVoiceMasterVolume() const override { return m_Config.m_Volume_VoiceMaster; }
  int GetSystemVoiceVolume() const override { return m_Config.m_Volume_SystemVoice; }
  int GetVoiceVolume(int id) const override { return id >= 0 && id < 32 ? m_Config.m_Volume_Voice[id] : 100; }

 private:
  const Config& m_Config;
};

// What a channel plays, kept for saved games.
struct GxSoundChannelRecord {
  GxString m_FileName;
  int32_t m_Loop = 0;  // play count: 0 forever, n plays n times
  uint32_t m_StartSeekPosTime = 0;
  uint32_t m_LoopPosTime = 0;
  uint32_t m_FadeInTime = 0;
  int32_t m_CharID = -1;
};

class GxGameSound {
 public:
  enum Channel {
    kChBgm0 = 0,
    kChBgm1 = 1,
    kChBgv = 2,
    kChBgv2 = 3,
    kChSe0 = 4,  // 4 to 7
    kChSystemSound = 8,
    kChChar0 = 10,  // 10 to 13
    kChVoice = 14,
    kChSystemVoice = 15,
    kChSystemVoiceFile = 16,
    kChannels = 32,
  };
  static constexpr int kRestraintStep = 4;

  // The back end in use and whether it takes linear volumes (the queued-
  // buffer one) or attenuations (the ring-buffer one).
  void SetEngine(GxSoundEngineBase* engine, bool linearVolumes);
  GxSoundEngineBase* GetEngine() const { return m_pEngine; }
  // null goes back to the default volumes
  void SetVolumeSource(const GxSoundVolumeSource* source) { m_pVolumes = source ? source : &m_DefaultVolumes; }

  // Play counts: 0 plays forever, n plays n times.
  bool PlayBGM(const GxString& name, int playCount, uint32_t startMs, uint32_t fadeInMs, uint32_t loopMs,
               bool skipIfCurrent = false);
  bool StopBGM(uint32_t fadeOutMs);
  bool PlayBGV(int index, const GxString& name, int playCount, uint32_t startMs, uint32_t fadeInMs,
               uint32_t loopMs);  // index 0: channel 2, 1: channel 3
  bool PlaySE(int slot, const GxString& name, int playCount, uint32_t startMs, uint32_t fadeInMs, uint32_t loopMs);
  bool PlaySystemSoundStream(const GxString& name);
  // Channels 10 to 13, with the volume group of the character.
  bool PlayCharSound(int slot, const GxString& name, int volumeGroup, int charId, int playCount, uint32_t startMs,
                     uint32_t fadeInMs, uint32_t loopMs);
  bool PlayVoice(const GxString& name, int voiceIndex, int charId);
  bool PlaySystemVoiceFile(const GxString& name);
  // A random existing file among the candidates of a system-voice id;
  // none found: logged when debugLog is set.
  bool PlaySystemVoice(int systemVoiceId, const std::vector<GxString>& candidates, bool debugLog);
  bool PlaySystemSE(const GxString& name, bool fadeSystemVoice);

  bool StopChannel(int channel, uint32_t fadeOutMs = 0);
  // Channel 3 together with 8, 14, 16 and 25.
  void StopSecondaryChannels();
  bool IsPlaying(int channel);
  bool IsVoicePlaying();  // any of channels 10 to 14

  // The music restraint percentage (100: none) is the engine context's
  // GxContext().m_BgmRestraint, which the system sequence moves while a
  // voice plays; the music volume always reads it from there.
  void SetBgmRestraint(int percent);  // sets the context's value and applies it
  int GetBgmRestraint() const;
  // One frame of the restraint: down by 4 while a voice plays, else up by 4;
  // then the volumes are applied again.
  void StepBgmRestraint();
  // After the context's restraint changed: the playing music and background
  // voices take their volumes again.
  void ApplyBgmRestraint();
  void SetBgvMuted(bool muted);
  // After a settings change: applies every playing channel's volume again.
  void ReapplyVolumes();

  // Volumes in the engine's unit.
  double BgmVolume() const;
  double BgvVolume(bool secondChannel) const;
  double SoundVolume() const;
  double VoiceVolume(int voiceId) const;
  double SystemVoiceVolume() const;

  const GxSoundChannelRecord& GetRecord(int channel) const;
  const GxSoundChannelRecord& GetBgmRecord() const { return m_BgmRecord; }
  const GxString& GetLastVoice() const { return m_LastVoice; }
  int GetLastVoiceIndex() const { return m_LastVoiceIndex; }
  uint32_t GetLastVoiceStart() const { return m_LastVoiceStart; }

 private:
  double InUnit(const GxVolumeFraction& fraction) const;
  double ChannelVolume(int channel) const;
  bool PlayOn(int channel, const GxString& name, int playCount, uint32_t startMs, uint32_t fadeInMs, uint32_t loopMs,
              int charId);

  GxSoundEngineBase* m_pEngine = nullptr;
  bool m_Linear = true;
  GxSoundVolumes m_DefaultVolumes;
  const GxSoundVolumeSource* m_pVolumes = &m_DefaultVolumes;
  bool m_BgvMuted = false;
  GxSoundChannelRecord m_Records[kChannels];
  GxSoundChannelRecord m_BgmRecord;
  int m_VoiceGroup[kChannels] = {};
  GxString m_LastVoice;
  int m_LastVoiceIndex = -1;
  uint32_t m_LastVoiceStart = 0;
  uint32_t m_Random = 0x12345678u;
};
