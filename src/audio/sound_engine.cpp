/*
 * Shared part of the audio back ends: numbered stream players, static players and a list of
 * one-shot players, driven under one mutex. Back ends supply players through NewStreamPlayer and
 * NewStaticPlayer and hook stream voices and the listener through AttachStreamVoice,
 * DetachStreamVoice and ApplyListener. Update advances the mix on the engine clock when output is
 * silent, updates every player, and drops finished one-shots and stream voices nobody else holds.
 * The play calls fail while m_Ready is false.
 */
#include "audio/sound_engine.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <mutex>

#include <vector>

#include "audio/stream_voice.h"
#include "platform/clock.h"

namespace {
// Channels index m_Streams, so they run from 0 to kStreamPlayers - 1.
bool ValidChannel(int channel) { return channel >= 0 && channel < GxSoundEngineBase::kStreamPlayers; }

// ALSA's library-wide error hook (libasound prints to stderr without it).
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void GxSoundEngineBase::QuietSoundLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The last argument 0 keeps a value already set in the environment.
    setenv("ALSOFT_LOGLEVEL", "0", 0);  // OpenAL Soft reads it when it first loads its configuration
    snd_lib_error_set_handler(&SilentAlsaError);
  });
}

void GxSoundEngineBase::CreatePlayers() {
  for (auto& p : m_Streams) p = NewStreamPlayer();
  for (auto& p : m_Statics) p = NewStaticPlayer();
}

void GxSoundEngineBase::DestroyPlayers() {
  // Stream voices are detached first, then every player stops, and the cache goes last because
  // one-shot players play from cached data.
  for (auto& v : m_StreamVoices) {
    DetachStreamVoice(v.get());
    v->Detach();
  }
  m_StreamVoices.clear();
  for (auto& o : m_OneShots) o.player->Stop();
  m_OneShots.clear();
  for (auto& p : m_Streams) {
    if (p) p->Stop();
    p.reset();
  }
  for (auto& p : m_Statics) {
    if (p) p->Stop();
    p.reset();
  }
  m_Cache.Clear();
}

void GxSoundEngineBase::StartSilentClock() {
  m_SilentLastMs = GxTimeMs();
  m_SilentRemainder = 0;
}

std::shared_ptr<GxSoundStreamVoice> GxSoundEngineBase::OpenStreamVoice(uint32_t capacityFrames) {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_Ready) return nullptr;
  // True only when output comes from a device or from Render calls, false otherwise, as in the
  // silent state.
  const bool clock = m_OutputState == GxAudioOutputState::Device || m_OutputState == GxAudioOutputState::Manual;
  auto voice = std::make_shared<GxSoundStreamVoice>(capacityFrames, clock);
  // A voice the back end refuses is not kept and the caller gets null.
  if (!AttachStreamVoice(voice.get())) return nullptr;
  m_StreamVoices.push_back(voice);
  return voice;
}

int GxSoundEngineBase::GetStreamVoiceCount() {
  GxMutexScopedLock lock(m_Mutex);
  return static_cast<int>(m_StreamVoices.size());
}

GxPlayerCore* GxSoundEngineBase::GetStreamPlayer(int channel) {
  return ValidChannel(channel) ? m_Streams[channel].get() : nullptr;
}

GxPlayerCore* GxSoundEngineBase::GetStaticPlayer(int slot) {
  return slot >= 0 && slot < kStaticPlayers ? m_Statics[slot].get() : nullptr;
}

bool GxSoundEngineBase::PlayStream(int channel, const GxString& name, int loopCount, uint32_t startMs,
                                   uint32_t fadeInMs, double volume, uint32_t loopMs) {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_Ready || !ValidChannel(channel)) return false;
  return m_Streams[channel]->PlayFromFile(name, loopCount, startMs, fadeInMs, volume, loopMs);
}

bool GxSoundEngineBase::PlayStream3D(int channel, const GxString& name, int loopCount, uint32_t startMs,
                                     uint32_t fadeInMs, double volume, uint32_t loopMs, const GxSoundVector* position,
                                     const GxSoundVector* velocity) {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_Ready || !ValidChannel(channel)) return false;
  GxPlayerCore* p = m_Streams[channel].get();
  if (!p->PlayFromFile(name, loopCount, startMs, fadeInMs, volume, loopMs, m_3DEnabled, position, velocity))
    return false;
  if (m_3DEnabled) {
    // The listener and this player are updated now so the sound is positioned from its first
    // samples instead of waiting for the next Update3D.
    ApplyListener(m_Listener);
    p->Update3D(m_Listener);  // positioned from the first sample on
  }
  return true;
}

void GxSoundEngineBase::SetListener(const GxSound3DListener& listener) {
  GxMutexScopedLock lock(m_Mutex);
  // Takes effect at the next Update3D or PlayStream3D.
  m_Listener = listener;
}

GxSound3DListener GxSoundEngineBase::GetListener() {
  GxMutexScopedLock lock(m_Mutex);
  return m_Listener;
}

void GxSoundEngineBase::Update3D() {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_Ready || !m_3DEnabled) return;
  ApplyListener(m_Listener);
  for (auto& p : m_Streams) p->Update3D(m_Listener);
  for (auto& o : m_OneShots) o.player->Update3D(m_Listener);
}

bool GxSoundEngineBase::PlayBGM(const GxString& name, int loopCount, uint32_t startMs, uint32_t fadeInMs,
                                double volume, uint32_t loopMs) {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_Ready) return false;
  const bool p0 = m_Streams[0]->IsPlaying();
  const bool p1 = m_Streams[1]->IsPlaying();
  // With neither channel playing, 0 plays; with only 0 playing, 0 fades and 1 plays; whenever 1
  // plays, it fades and 0 plays, restarting 0 if it also played. The old music fades over the new
  // one's fade-in time, giving a crossfade.
  int target = 0;
  if (p0 && !p1) {
    m_Streams[0]->FadeOut(fadeInMs);
    target = 1;
  } else if (p1) {
    m_Streams[1]->FadeOut(fadeInMs);
    target = 0;
  }
  return m_Streams[target]->PlayFromFile(name, loopCount, startMs, fadeInMs, volume, loopMs);
}

bool GxSoundEngineBase::StopChannel(int channel) {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_Ready || !ValidChannel(channel)) return false;
  m_Streams[channel]->Stop();
  return true;
}

bool GxSoundEngineBase::FadeOutChannel(int channel, uint32_t ms) {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_Ready || !ValidChannel(channel)) return false;
  m_Streams[channel]->FadeOut(ms);
  return true;
}

bool GxSoundEngineBase::FadeOutBGM(uint32_t ms) {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_Ready) return false;
  for (int c = 0; c < 2; ++c) {
    if (m_Streams[c]->IsPlaying()) m_Streams[c]->FadeOut(ms);
  }
  return true;
}

bool GxSoundEngineBase::SetChannelVolume(int channel, double volume) {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_Ready || !ValidChannel(channel)) return false;
  m_Streams[channel]->SetVolume(volume);
  return true;
}

bool GxSoundEngineBase::IsChannelPlaying(int channel) {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_Ready || !ValidChannel(channel)) return false;
  return m_Streams[channel]->IsPlaying();
}

bool GxSoundEngineBase::GetChannelVolume(int channel, double* volume) {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_Ready || !ValidChannel(channel)) return false;
  // A null pointer only checks that the channel is valid.
  if (volume) *volume = m_Streams[channel]->GetVolume();
  return true;
}

bool GxSoundEngineBase::PlayOneShot(uint32_t* playerId, const GxString& name, int loopCount, uint32_t startMs,
                                    uint32_t fadeInMs, double volume) {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_Ready) return false;
  // At most kMaxOneShots play at once; further requests fail instead of cutting one off.
  if (m_OneShots.size() >= size_t(kMaxOneShots)) return false;
  const uint32_t last = m_Cache.GetLastUse(name);
  // The same name within kOneShotRepeatMs of its last use is refused; the unsigned difference
  // stays right across a wrap of the millisecond clock.
  if (last != 0 && GxTimeMs() - last <= kOneShotRepeatMs) return false;
  GxWavData* data = m_Cache.Acquire(name);
  if (!data) return false;
  // Each shot gets its own new static player and a rising id, written out before playback starts.
  OneShot shot{m_NextOneShotId++, NewStaticPlayer()};
  if (playerId) *playerId = shot.id;
  GxPlayerCore* player = shot.player.get();
  // Listed before playing, so a player that fails to start stays listed until Update finds it not
  // playing.
  m_OneShots.push_back(std::move(shot));
  const bool ok = player->PlayFromMemory(data, loopCount, startMs, fadeInMs, volume, 0);
  // The reference Acquire took is returned straight after the play call.
  m_Cache.Release(name);
  return ok;
}

bool GxSoundEngineBase::StopAllOneShots() {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_Ready) return false;
  for (auto& o : m_OneShots) o.player->Stop();
  m_OneShots.clear();
  return true;
}

int GxSoundEngineBase::GetOneShotCount() {
  GxMutexScopedLock lock(m_Mutex);
  return int(m_OneShots.size());
}

bool GxSoundEngineBase::IsOneShotPlaying(uint32_t playerId) {
  GxMutexScopedLock lock(m_Mutex);
  for (auto& o : m_OneShots) {
    if (o.id == playerId) return o.player->IsPlaying();
  }
  return false;
}

void GxSoundEngineBase::Update() {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_Ready) return;
  if (m_OutputState == GxAudioOutputState::Silent) {
    // Without a device the mix advances with the engine clock, so sounds
    // end after their length and the game never waits forever.
    const uint32_t now = GxTimeMs();
    // Taking the difference in 32 bits keeps it right when the millisecond clock wraps.
    const uint64_t elapsed = uint32_t(now - m_SilentLastMs);
    m_SilentLastMs = now;
    const uint64_t scaled = elapsed * kOutputRate + m_SilentRemainder;
    uint64_t frames = scaled / 1000;
    // The remainder carries fractional frames into the next call. Example at a rate of 44100: 7 ms
    // give 308700, so 308 frames now and 700 kept.
    m_SilentRemainder = scaled % 1000;
    while (frames > 0) {
      const uint32_t n = uint32_t(frames > 4096 ? 4096 : frames);
      // Rendered in chunks of at most 4096 frames with no output buffer.
      RenderOutput(nullptr, n);
      frames -= n;
    }
  }
  for (auto& p : m_Statics) p->Update();
  for (auto& p : m_Streams) p->Update();
  for (auto it = m_OneShots.begin(); it != m_OneShots.end();) {
    it->player->Update();
    // Finished one-shots are stopped and removed, freeing room under kMaxOneShots.
    if (!it->player->IsPlaying()) {
      it->player->Stop();
      it = m_OneShots.erase(it);
    } else {
      ++it;
    }
  }
  // stream voices their owners have dropped
  for (auto it = m_StreamVoices.begin(); it != m_StreamVoices.end();) {
    // A count of 1 means only this list still holds the voice.
    if (it->use_count() == 1) {
      DetachStreamVoice(it->get());
      it = m_StreamVoices.erase(it);
    } else {
      ++it;
    }
  }
}

bool GxSoundEngineBase::Render(int16_t* out, uint32_t frames) {
  GxMutexScopedLock lock(m_Mutex);
  // Only in the manual output state does the caller pull frames itself.
  if (!m_Ready || m_OutputState != GxAudioOutputState::Manual) return false;
  RenderOutput(out, frames);
  return true;
}
