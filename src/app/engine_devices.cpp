#include "app/engine_devices.h"

#include "audio/audio_system.h"
#include "core/config.h"
#include "input/input.h"
#include "platform/window.h"

GxEngineDevices::GxEngineDevices(const GxEngineDeviceOptions& options)
    : m_Options(options), m_Input(std::make_unique<GxInput>()) {}

GxEngineDevices::~GxEngineDevices() = default;

bool GxEngineDevices::StartInput(GxWindowSystem* windows) { return m_Input->Initialize(windows); }
void GxEngineDevices::PollInput() { m_Input->Update(); }
bool GxEngineDevices::AnyKeyActionActive() { return m_Input->IsAnyActionActive(); }
void GxEngineDevices::DispatchKeyActions(GxTaskKeyActionListenerBase& target, int step, int64_t delta) {
  GxDispatchInputActions(*m_Input, target, step, delta);
}
void GxEngineDevices::InputActivate(bool active) { m_Input->SetAcquire(active); }
void GxEngineDevices::StopInput() { m_Input->Finalize(); }

namespace {
GxAudioOutput Output(const GxEngineDeviceOptions& o) {
  return o.audioOnClock ? GxAudioOutput::Clock : GxAudioOutput::Device;
}
}  // namespace

bool GxEngineDevices::StartXAudio2() { return GxGetAudioSystem().StartXAudio2(Output(m_Options)); }

bool GxEngineDevices::StartDirectSound(GxWindowSystem* windows) {
  return GxGetAudioSystem().StartDirectSound(windows ? windows->GetNativeWindow() : nullptr, Output(m_Options));
}

void GxEngineDevices::SelectSoundEngine(bool xaudio2) { GxGetAudioSystem().SelectSoundEngine(xaudio2); }

void GxEngineDevices::SetUserConfig(GxUserConfig* config) {
  if (config) {
    m_Volumes = std::make_unique<GxUserConfigVolumes<GxUserConfig>>(*config);
    GxGetAudioSystem().SetVolumeSource(m_Volumes.get());
  } else {
    GxGetAudioSystem().SetVolumeSource(nullptr);
    m_Volumes.reset();
  }
}

void GxEngineDevices::ServiceAudio() { GxGetAudioSystem().Service(); }
void GxEngineDevices::StopDirectSound() { GxGetAudioSystem().StopDirectSound(); }
void GxEngineDevices::StopXAudio2() { GxGetAudioSystem().StopXAudio2(); }
