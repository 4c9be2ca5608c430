/*
 * Runs one sound through a back end. PlayFromFile and PlayFromMemory stop any current sound, make
 * a loader and hand it to Start. Start checks the length and start point, asks the derived class
 * for a buffer, records the play settings and starts the buffer. Every volume change goes through
 * ApplyVolume, which records m_Volume and forwards it to the buffer. A fade stores a start time,
 * two end points and a mode; Update interpolates between them on the millisecond clock until
 * FinishFade sets the target and, for a fade-out, stops. Update3D passes the emitter state,
 * refreshed from the caller's pointers, to the buffer.
 */
#include "audio/sound_player.h"

#include "audio/sound_3d.h"

#include "base/log.h"
#include "platform/clock.h"

bool GxPlayerCore::PlayFromFile(const GxString& name, int loopCount, uint32_t startMs, uint32_t fadeInMs,
                                double volume, uint32_t loopMs, bool use3D, const GxSoundVector* position,
                                const GxSoundVector* velocity) {
  // Stopping first releases the previous buffer and loader, so a failed load still leaves the
  // player silent.
  Stop();
  std::unique_ptr<GxSoundLoaderBase> loader = GxCreateSoundLoader(name);
  if (!loader) {
    LogWarning(MsgLoaderFile(), name);
    return false;
  }
  return Start(std::move(loader), name, false, loopCount, startMs, fadeInMs, volume, loopMs, use3D, position,
               velocity);
}

bool GxPlayerCore::PlayFromMemory(GxWavData* data, int loopCount, uint32_t startMs, uint32_t fadeInMs,
                                  double volume, uint32_t loopMs, bool use3D, const GxSoundVector* position,
                                  const GxSoundVector* velocity) {
  Stop();
  auto loader = std::make_unique<GxSoundLoaderMemory>();
  if (!loader->Open(data)) {
    LogWarning(MsgLoaderMemory());
    return false;
  }
  return Start(std::move(loader), GxString(), true, loopCount, startMs, fadeInMs, volume, loopMs, use3D, position,
               velocity);
}

bool GxPlayerCore::Start(std::unique_ptr<GxSoundLoaderBase> loader, const GxString& name, bool fromMemory,
                         int loopCount, uint32_t startMs, uint32_t fadeInMs, double volume, uint32_t loopMs,
                         bool use3D, const GxSoundVector* position, const GxSoundVector* velocity) {
  const uint32_t length = loader->GetLength();
  // With length 0 the seek check below also fails (startSample 0 >= length 0), so this test only
  // decides which warning is logged.
  if (length == 0 && RefusesEmpty() && !fromMemory) {
    LogWarning(MsgEmptyFile(), name);
    return false;
  }
  const uint32_t rate = loader->GetFormat().nSamplesPerSec;
  // Example: startMs 1500 at 44100 Hz gives 66150 samples; loopMs is converted the same way.
  const uint32_t startSample = GxMsToSamples(startMs, rate);
  uint32_t loopSample = GxMsToSamples(loopMs, rate);
  if (startSample >= length) {
    if (fromMemory) {
      LogWarning(MsgSeekMemory());
    } else {
      LogWarning(MsgSeekFile(), name);
    }
    return false;
  }
  // A loop point past the end falls back to 0, the start of the sound.
  if (loopSample > length) loopSample = 0;

  std::unique_ptr<GxPlayBuffer> buffer = CreateBuffer(loader.get(), use3D);
  if (!buffer) return false;  // the buffer logged why

  m_StartMs = startMs;
  m_LoopMs = loopMs;
  m_LoopCount = loopCount;
  m_Length = length;
  m_3D = use3D;
  m_pPositionSource = use3D ? position : nullptr;
  m_pVelocitySource = use3D ? velocity : nullptr;
  if (position) m_Position = *position;
  if (velocity) m_Velocity = *velocity;
  m_pBuffer = std::move(buffer);
  // The loader is kept only when KeepsLoader returns true; otherwise it is destroyed when Start
  // returns, and GetFormat then answers null.
  if (KeepsLoader()) m_pLoader = std::move(loader);

  if (fadeInMs > 0) {
    m_FadeFrom = MinVolume();
    m_FadeTo = volume;
    m_FadeTime = fadeInMs;
    m_FadeStartTime = GxTimeMs();
    m_FadeMode = kFadeTo;
    // The buffer starts silent, and Update raises it from MinVolume toward volume, counting from
    // m_FadeStartTime.
    ApplyVolume(MinVolume());
  } else {
    m_FadeMode = kFadeNone;
    ApplyVolume(volume);
  }
  // On failure, buffer and loader are dropped so IsPlaying reports false and Update runs no fade.
  if (!m_pBuffer->Play(loopCount, startSample, loopSample)) {
    m_pBuffer.reset();
    m_pLoader.reset();
    m_FadeMode = kFadeNone;
    return false;
  }
  return true;
}

void GxPlayerCore::ApplyVolume(double volume) {
  m_Volume = volume;
  if (m_pBuffer) m_pBuffer->SetVolume(volume);
}

void GxPlayerCore::Stop() {
  if (m_pBuffer) {
    m_pBuffer->Stop();
    m_pBuffer.reset();
  }
  m_pLoader.reset();
  m_FadeMode = kFadeNone;
}

void GxPlayerCore::FadeOut(uint32_t ms) {
  if (ms == 0) {
    Stop();
    return;
  }
  m_FadeStartTime = GxTimeMs();
  m_FadeTo = MinVolume();
  m_FadeFrom = m_Volume;
  m_FadeTime = ms;
  m_FadeMode = kFadeOutStop;
}

// During a fade the new volume replaces the fade's target (fade-in) or its starting point
// (fade-out), so the fade continues instead of jumping.
void GxPlayerCore::SetVolume(double volume) {
  switch (m_FadeMode) {
    case kFadeTo:
      m_FadeTo = volume;
      break;
    case kFadeOutStop:
      m_FadeFrom = volume;
      break;
    default:
      ApplyVolume(volume);
      break;
  }
}

bool GxPlayerCore::IsPlaying() { return m_pBuffer && m_pBuffer->IsPlaying(); }

void GxPlayerCore::FinishFade() {
  if (m_FadeMode == kFadeNone) return;
  // The mode is saved because it is cleared before the target volume is applied; a fade-out then
  // also stops the sound.
  const int mode = m_FadeMode;
  m_FadeMode = kFadeNone;
  ApplyVolume(m_FadeTo);
  if (mode == kFadeOutStop) Stop();
}

void GxPlayerCore::Update() {
  if (m_FadeMode == kFadeNone || !IsPlaying()) return;
  // A zero start time or duration leaves nothing to interpolate over, so the fade ends at once.
  if (m_FadeStartTime == 0 || m_FadeTime == 0) {
    FinishFade();
    return;
  }
  const uint32_t elapsed = GxTimeMs() - m_FadeStartTime;
  if (elapsed < m_FadeTime) {
    // Example: a fade from 0 to 1 over 1000 ms gives t = 0.25 and volume 0.25 after 250 ms.
    const double t = double(elapsed) / double(m_FadeTime);
    ApplyVolume(m_FadeFrom + (m_FadeTo - m_FadeFrom) * t);
  } else {
    FinishFade();
  }
}

bool GxPlayerCore::SetConeAngle(uint32_t insideAngle, uint32_t outsideAngle) {
  // The outer angle must be at least the inner one; when MsgConeAngle is null the refusal is not
  // logged.
  if (outsideAngle < insideAngle) {
    if (const char16_t* msg = MsgConeAngle()) LogWarning(msg);
    return false;
  }
  m_ConeInside = insideAngle;
  m_ConeOutside = outsideAngle;
  return true;
}

void GxPlayerCore::Update3D(const GxSound3DListener& listener) {
  if (!m_3D || !m_pBuffer) return;
  // The caller's vectors are read again on each update so the sound follows a moving source; Start
  // sets these pointers only for 3D plays.
  if (m_pPositionSource) m_Position = *m_pPositionSource;
  if (m_pVelocitySource) m_Velocity = *m_pVelocitySource;
  GxSound3DEmitter e;
  e.position = m_Position;
  e.velocity = m_Velocity;
  e.direction = m_Direction;
  e.coneInside = float(m_ConeInside);
  e.coneOutside = float(m_ConeOutside);
  e.coneOutsideGain = m_ConeOutsideGain;
  e.minDistance = m_MinDistance;
  e.maxDistance = m_MaxDistance;
  m_pBuffer->Apply3D(e, listener);
}
