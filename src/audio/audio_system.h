// The audio subsystem as the application core drives it: both back ends are
// started at start-up, one is chosen for all playback, the players are
// serviced every fourth main-loop pass, and both are stopped at exit.
#pragma once

#include "audio/gx_audio.h"
#include "audio/gx_sound.h"
#include "audio/sound_channels.h"

class GxAudioSystem {
 public:
  GxAudioSystem() = default;
  ~GxAudioSystem() { Stop(); }
  GxAudioSystem(const GxAudioSystem&) = delete;
  GxAudioSystem& operator=(const GxAudioSystem&) = delete;

  // Start-up: failures are logged by the back ends; without an output
  // device a back end still runs silently.
  bool StartXAudio2(GxAudioOutput output = GxAudioOutput::Device);
  // Started after StartXAudio2 on a machine where that found no output
  // device, it goes silent at once instead of probing the servers again.
  bool StartDirectSound(void* window, GxAudioOutput output = GxAudioOutput::Device);

  // The rule for m_SoundEngineMode: 1 chooses the ring-buffer back end;
  // 0, 2 and anything else the queued-buffer one.
  static bool ChoosesXAudio2(int soundEngineMode) { return soundEngineMode != 1; }
  // Chooses the back end for all playback (the core writes the device-log
  // line); SelectByMode also writes it.
  void SelectSoundEngine(bool xaudio2);
  void SelectByMode(int soundEngineMode);
  bool IsXAudio2Selected() const { return m_XAudio2; }

  // Every fourth main-loop pass: fades, finished one-shots, and the silent
  // mix of a back end without a device.
  void Service();

  // Exit, in the core's order.
  void StopDirectSound();
  void StopXAudio2();
  void Stop() {
    StopDirectSound();
    StopXAudio2();
  }

  GxAudio& GetXAudio2() { return m_Audio; }
  GxSound& GetDirectSound() { return m_Sound; }
  GxSoundEngineBase* GetEngine() { return m_XAudio2 ? static_cast<GxSoundEngineBase*>(&m_Audio) : &m_Sound; }
  // The game's channel functions, bound to the chosen back end.
  GxGameSound& GetChannels() { return m_Channels; }
  // The volume percentages (the user configuration); not owned.
  void SetVolumeSource(const GxSoundVolumeSource* source) { m_Channels.SetVolumeSource(source); }

 private:
  GxAudio m_Audio;
  GxSound m_Sound;
  GxGameSound m_Channels;
  bool m_XAudio2 = true;
  // The queued-buffer back end asked the sound servers for a device and got
  // none: the ring-buffer back end does not ask again.
  bool m_AudioFoundNoDevice = false;
};

// The process-wide audio subsystem.
GxAudioSystem& GxGetAudioSystem();
