#include "audio/audio_system.h"

#include "base/log.h"

bool GxAudioSystem::StartXAudio2(GxAudioOutput output) {
  const bool ok = m_Audio.Initialize(false, output);
  m_AudioFoundNoDevice = output == GxAudioOutput::Device && m_Audio.GetOutputState() == GxAudioOutputState::Silent;
  if (m_XAudio2) m_Channels.SetEngine(&m_Audio, true);
  return ok;
}

bool GxAudioSystem::StartDirectSound(void* window, GxAudioOutput output) {
  // Both back ends reach the same sound servers (PipeWire, PulseAudio,
  // ALSA). When the first one asked them all and none answered, asking
  // again costs up to a tenth of a second of start-up and finds nothing.
  if (output == GxAudioOutput::Device && m_AudioFoundNoDevice) output = GxAudioOutput::Absent;
  const bool ok = m_Sound.Initialize(window, false, output);
  if (!m_XAudio2) m_Channels.SetEngine(&m_Sound, false);
  return ok;
}

void GxAudioSystem::SelectSoundEngine(bool xaudio2) {
  m_XAudio2 = xaudio2;
  m_Channels.SetEngine(GetEngine(), xaudio2);
}

void GxAudioSystem::SelectByMode(int soundEngineMode) {
  const bool xaudio2 = ChoosesXAudio2(soundEngineMode);
  LogDevice(xaudio2 ? u"サウンドエンジンにXAudio2が選択されました\n" : u"サウンドエンジンにDirectSoundが選択されました\n");
  SelectSoundEngine(xaudio2);
}

void GxAudioSystem::Service() {
  m_Audio.Update();
  m_Sound.Update();
  m_Audio.Update3D();  // both do nothing unless started with 3D
  m_Sound.Update3D();
}

void GxAudioSystem::StopDirectSound() { m_Sound.Finalize(); }
void GxAudioSystem::StopXAudio2() {
  m_Audio.Finalize();
  m_AudioFoundNoDevice = false;
}

GxAudioSystem& GxGetAudioSystem() {
  static GxAudioSystem system;
  return system;
}
