/*
 * Implements the software-mixed back end: each play buffer owns a GxMixVoice in one shared
 * GxSoundMixer, and GxSound opens an SDL2 device whose callback mixes every voice into 16-bit
 * stereo. A static buffer copies the whole sound into its voice in Create. A stream buffer keeps a
 * ring of sixteen quarter-second chunks and refills the chunks the voice has passed whenever the
 * voice signals the middle of a chunk. That signal wakes a per-buffer thread when output is a real
 * device, or reaches StreamStep through OnNotify otherwise. Stream methods take m_Mutex before the
 * mixer lock, and every voice field is written under the mixer lock.
 */
#include "audio/gx_sound.h"

#include "audio/sound_3d.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"

namespace {

constexpr uint32_t kBadFormat = 0x88780032u;  // the buffer format is not supported

// Accepts only plain PCM (tag 1), mono or stereo, 8 or 16 bits, with a block alignment equal to
// channels times bytes per sample and a rate of 100 to 384000 Hz; 16-bit stereo, for example, must
// have nBlockAlign 4.
bool SupportedFormat(const GxWaveFormat& f) {
  return f.wFormatTag == 1 && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
         f.nSamplesPerSec >= 100 && f.nSamplesPerSec <= 384000;
}

// Maps hundredths of a decibel to a linear factor, clamped to silence at -9600 and to full at 0;
// -600 gives 10^-0.3, about 0.50, and -2000 gives 0.1.
float AttenuationToGain(double volume) {
  if (volume <= -9600.0) return 0.0f;
  if (volume >= 0.0) return 1.0f;
  return float(std::pow(10.0, volume / 2000.0));
}

}  // namespace

// ---------------------------------------------------------------- stream buffer

GxSoundBufferStream::~GxSoundBufferStream() {
  m_Notify.Close();  // the stop signal: the thread ends at once
  // Joining before the voice is destroyed keeps a StreamStep still running on the thread from
  // touching a freed voice.
  m_Thread.Join();
  m_Thread.Reset();
  GxMutexScopedLock lock(m_Mutex);
  if (m_pVoice) m_pMixer->DestroyVoice(m_pVoice);
  m_pVoice = nullptr;
}

bool GxSoundBufferStream::Create(GxSoundLoaderBase* loader, bool use3D) {
  GxMutexScopedLock lock(m_Mutex);
  const GxWaveFormat& f = loader->GetFormat();
  uint32_t chunk = 0;
  if (SupportedFormat(f)) {
    // A quarter second of bytes cut to whole frames: 11025 Hz 16-bit stereo gives 4 × 11025 × 4 /
    // 16 = 11025, trimmed to 11024; 44100 Hz 16-bit stereo gives exactly 44100.
    chunk = uint32_t(uint64_t(f.nBlockAlign) * f.nSamplesPerSec * 4 / 16);
    chunk -= chunk % f.nBlockAlign;
  }
  // A supported format yields at least 25 bytes (100 Hz with 1-byte frames), so zero here only
  // means the format was rejected.
  if (chunk == 0) {
    LogWarning(u"Error/GxSoundBufferStream::Create セカンダリバッファ作成に失敗しました %x\n", kBadFormat);
    return false;
  }
  m_pLoader = loader;
  m_3D = use3D && f.nChannels == 1;  // positional sound is for mono sounds
  m_ChunkSize = chunk;
  // Sixteen chunks, about four seconds of sound.
  m_RingSize = chunk * kRingChunks;
  m_TotalLength = loader->GetLength();
  m_pVoice = m_pMixer->CreateVoice(f, m_RingSize);
  {
    std::lock_guard<std::mutex> ml(m_pMixer->GetLock());
    // notifications at the middle of each chunk
    m_pVoice->m_NotifyPeriod = chunk / f.nBlockAlign;
    m_pVoice->m_NotifyOffset = (chunk / 2) / f.nBlockAlign;
    // With a device, the notification wakes this buffer's thread; otherwise the voice calls
    // OnNotify on this buffer, which refills at once.
    if (m_Threaded) {
      m_pVoice->m_pNotifyEvent = &m_Notify;
    } else {
      m_pVoice->m_pListener = this;
    }
  }
  // If the thread cannot start, the voice is destroyed, so every later call on this buffer returns
  // early.
  if (m_Threaded) {
    if (!m_Thread.Start(u"GxSoundBufferStream", new GxThreadDelegate<GxSoundBufferStream>(
                                                    this, &GxSoundBufferStream::ThreadBody)) ||
        !m_Thread.Resume(nullptr)) {
      LogWarning(u"Error/GxSoundBufferStream::Create ストリーム再生スレッドの作成に失敗しました\n");
      m_pMixer->DestroyVoice(m_pVoice);
      m_pVoice = nullptr;
      return false;
    }
  }
  return true;
}

int GxSoundBufferStream::ThreadBody(GxThread*, void*) {
  // Each successful Wait is one mid-chunk notification; Close in the destructor makes Wait fail
  // and ends the loop.
  while (m_Notify.Wait()) {
    StreamStep();
    GxMutexScopedLock lock(m_Mutex);
    if (m_EndOfData && !IsPlaying()) break;  // played through: the thread ends
  }
  return 0;
}

bool GxSoundBufferStream::Play(int loopCount, uint32_t startSample, uint32_t loopSample) {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_pVoice) return false;
  {
    std::lock_guard<std::mutex> ml(m_pMixer->GetLock());
    // Halting the voice first keeps the mixer from playing the ring while it is rewound and
    // refilled.
    m_pVoice->m_Playing = false;
  }
  if (!m_pLoader->Seek(startSample)) LogWarning(u"Error/GxSoundBufferStream::Play ストリーミング再生シーク失敗\n");
  m_LastCursor = 0;
  m_BytesPlayed = 0;
  m_BytesWritten = 0;
  m_EndOfData = false;
  // Marking chunk 15 as last refilled makes chunk 0 the first one StreamStep refills.
  m_LastRefilled = kRingChunks - 1;
  m_pLoader->SetLoopStart(loopSample);
  // Keeps the loop start the loader reports back, not the argument.
  m_LoopSample = m_pLoader->GetLoopStart();
  m_LoopCount = loopCount;
  {
    std::lock_guard<std::mutex> ml(m_pMixer->GetLock());
    // Cursor and frame count restart together with m_BytesWritten, so the m_StopAfter that
    // FillBuffer sets counts frames from this start.
    m_pVoice->m_Cursor = 0;
    m_pVoice->m_FramesPlayed = 0;
    m_pVoice->m_StopAfter = UINT64_MAX;
  }
  // The whole ring is filled before the voice starts; on failure the voice is destroyed and later
  // calls return early.
  if (!FillBuffer(0, m_RingSize)) {
    LogWarning(u"Error/GxSoundBufferStream::Play FillBuffer失敗\n");
    m_pMixer->DestroyVoice(m_pVoice);
    m_pVoice = nullptr;
    return false;
  }
  std::lock_guard<std::mutex> ml(m_pMixer->GetLock());
  // The ring always wraps; the real end comes from m_StopAfter.
  m_pVoice->m_Looping = true;
  m_pVoice->m_Playing = true;
  return true;
}

bool GxSoundBufferStream::FillBuffer(uint32_t offset, uint32_t bytes) {
  const GxWaveFormat& f = m_pLoader->GetFormat();
  // Pre-fills with silence: 128 for unsigned 8-bit samples, 0 for 16-bit.
  m_Scratch.assign(bytes, f.wBitsPerSample == 8 ? 128 : 0);
  uint32_t filled = 0;
  bool justSeeked = false;
  while (filled < bytes && !m_EndOfData) {
    uint32_t got = 0;
    if (!m_pLoader->Read(m_Scratch.data() + filled, bytes - filled, &got)) {
      LogWarning(justSeeked ? u"Error/GxSoundBufferStream::FillBuffer Read(2)に失敗\n"
                            : u"Error/GxSoundBufferStream::FillBuffer Readに失敗\n");
      return false;
    }
    filled += got;
    m_BytesWritten += got;
    if (filled >= bytes) break;
    // the data ended inside this block
    if (m_LoopCount != 0 && !(justSeeked && got == 0)) {
      if (!m_pLoader->Seek(m_LoopSample)) {
        LogWarning(u"Error/GxSoundBufferStream::FillBuffer Seek(2)に失敗\n");
        return false;
      }
      if (m_LoopCount > 0) --m_LoopCount;
      justSeeked = true;
    } else {
      m_EndOfData = true;  // the rest stays silent
    }
  }
  std::lock_guard<std::mutex> ml(m_pMixer->GetLock());
  // Decoding runs outside the mixer lock, which is held only for this copy.
  std::memcpy(m_pVoice->m_Data.data() + offset, m_Scratch.data(), bytes);
  // The voice stops after the last real frame: 100000 bytes written in 4-byte frames stops it
  // after 25000 frames.
  if (m_EndOfData) m_pVoice->m_StopAfter = m_BytesWritten / f.nBlockAlign;
  return true;
}

void GxSoundBufferStream::StreamStep() {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_pVoice || !m_pLoader) return;
  uint32_t cursor;
  bool playing;
  {
    std::lock_guard<std::mutex> ml(m_pMixer->GetLock());
    // The mixer reports frames; the ring arithmetic below works in bytes.
    cursor = m_pVoice->CursorFrame() * m_pLoader->GetFormat().nBlockAlign;
    playing = m_pVoice->m_Playing;
  }
  if (!playing) return;
  // Adds the distance moved, across the wrap: with a 705600-byte ring, a last cursor of 700000 and
  // a new one of 10000 add 15600.
  m_BytesPlayed += (cursor + m_RingSize - m_LastCursor) % m_RingSize;
  m_LastCursor = cursor;
  const int current = int(cursor / m_ChunkSize);
  // Counts the whole chunks passed since the last refill. After Play (last 15), a wake in chunk 1
  // gives (1 − 16 + 16) % 16 = 1, so chunk 0 is refilled. If the last refill was chunk 0 and the
  // wake falls in chunk 7, 6 chunks are behind; the cap refills 1 to 4, and the next wake takes
  // the rest.
  int behind = (current - (m_LastRefilled + 1) + int(kRingChunks)) % int(kRingChunks);
  behind = std::min<int>(behind, kMaxRefillPerWake);
  for (int i = 0; i < behind; ++i) {
    const int chunk = (m_LastRefilled + 1) % int(kRingChunks);
    // A failed fill leaves m_LastRefilled unchanged, so the same chunk is tried again at the next
    // wake.
    if (!FillBuffer(uint32_t(chunk) * m_ChunkSize, m_ChunkSize)) break;
    m_LastRefilled = chunk;
  }
}

void GxSoundBufferStream::Stop() {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_pVoice) return;
  std::lock_guard<std::mutex> ml(m_pMixer->GetLock());
  m_pVoice->m_Playing = false;
}

void GxSoundBufferStream::SetVolume(double volume) {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_pVoice) return;
  std::lock_guard<std::mutex> ml(m_pMixer->GetLock());
  // Flooring keeps the volume in whole hundredths of a decibel, the same as VolumeToGain.
  m_pVoice->m_Gain = AttenuationToGain(std::floor(volume));
}

bool GxSoundBufferStream::IsPlaying() {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_pVoice) return false;
  std::lock_guard<std::mutex> ml(m_pMixer->GetLock());
  return m_pVoice->m_Playing;
}

// ---------------------------------------------------------------- static buffer

GxSoundBufferStatic::~GxSoundBufferStatic() {
  if (m_pVoice) m_pMixer->DestroyVoice(m_pVoice);
}

bool GxSoundBufferStatic::Create(GxSoundLoaderBase* loader, bool use3D) {
  const GxWaveFormat& f = loader->GetFormat();
  if (!SupportedFormat(f)) {
    LogWarning(u"Error/GxSoundBufferStatic::Create セカンダリバッファ作成に失敗しました\n");
    return false;
  }
  // The loader's length is in frames; for example 22050 frames of 16-bit stereo make 88200 bytes.
  const uint32_t bytes = loader->GetLength() * f.nBlockAlign;
  m_3D = use3D && f.nChannels == 1;
  m_pVoice = m_pMixer->CreateVoice(f, bytes);
  uint32_t done = 0;
  while (done < bytes) {
    uint32_t got = 0;
    // Loops because a read may return fewer bytes than asked.
    if (!loader->Read(m_pVoice->m_Data.data() + done, bytes - done, &got)) {
      LogWarning(u"Error/GxSoundBufferStatic::Create セカンダリバッファのロックに失敗しました\n");
      m_pMixer->DestroyVoice(m_pVoice);
      m_pVoice = nullptr;
      return false;
    }
    if (got == 0) break;  // a short file leaves silence
    done += got;
  }
  return true;
}

bool GxSoundBufferStatic::Play(int loopCount, uint32_t startSample, uint32_t loopSample) {
  if (!m_pVoice) return false;
  std::lock_guard<std::mutex> ml(m_pMixer->GetLock());
  // The cursor is fixed point with the frame index in the upper 32 bits, so frame 1000 starts at
  // 1000 << 32.
  m_pVoice->m_Cursor = uint64_t(startSample) << 32;
  m_pVoice->m_FramesPlayed = 0;
  // The whole buffer loops only for a count of -1.
  m_pVoice->m_Looping = loopCount == -1;
  m_pVoice->m_Playing = true;
  return true;
}

void GxSoundBufferStatic::Stop() {
  if (!m_pVoice) return;
  std::lock_guard<std::mutex> ml(m_pMixer->GetLock());
  m_pVoice->m_Playing = false;
}

void GxSoundBufferStatic::SetVolume(double volume) {
  if (!m_pVoice) return;
  std::lock_guard<std::mutex> ml(m_pMixer->GetLock());
  m_pVoice->m_Gain = AttenuationToGain(std::floor(volume));
}

bool GxSoundBufferStatic::IsPlaying() {
  if (!m_pVoice) return false;
  std::lock_guard<std::mutex> ml(m_pMixer->GetLock());
  return m_pVoice->m_Playing;
}

// ---------------------------------------------------------------- positional sound

namespace {
// The mix is computed outside the lock; the four results are then stored in one locked section, so
// the mixer never uses a half-updated set.
void ApplyMix(GxSoundMixer* mixer, GxMixVoice* voice, const GxSound3DEmitter& e, const GxSound3DListener& l) {
  const GxSound3DMix m = GxSound3DCompute(e, l);
  std::lock_guard<std::mutex> ml(mixer->GetLock());
  voice->m_PanLeft = m.left;
  voice->m_PanRight = m.right;
  voice->m_Gain3D = m.Gain();
  voice->m_Pitch = m.pitch;
}
}  // namespace

void GxSoundBufferStream::Apply3D(const GxSound3DEmitter& e, const GxSound3DListener& l) {
  GxMutexScopedLock lock(m_Mutex);
  if (m_3D && m_pVoice) ApplyMix(m_pMixer, m_pVoice, e, l);
}

void GxSoundBufferStatic::Apply3D(const GxSound3DEmitter& e, const GxSound3DListener& l) {
  if (m_3D && m_pVoice) ApplyMix(m_pMixer, m_pVoice, e, l);
}

// ---------------------------------------------------------------- players

std::unique_ptr<GxPlayBuffer> GxSoundPlayerStream::CreateBuffer(GxSoundLoaderBase* loader, bool use3D) {
  // Positional sound needs both the caller's flag and the one given to Initialize; if Create
  // fails, nullptr is returned and the buffer is freed here.
  auto buffer = std::make_unique<GxSoundBufferStream>(m_pOwner->GetMixer(), m_pOwner->IsThreaded());
  if (!buffer->Create(loader, use3D && m_pOwner->Is3DEnabled())) return nullptr;
  return buffer;
}

std::unique_ptr<GxPlayBuffer> GxSoundPlayerStatic::CreateBuffer(GxSoundLoaderBase* loader, bool use3D) {
  auto buffer = std::make_unique<GxSoundBufferStatic>(m_pOwner->GetMixer());
  if (!buffer->Create(loader, use3D && m_pOwner->Is3DEnabled())) return nullptr;
  return buffer;
}

// ---------------------------------------------------------------- back end

GxSound::GxSound() = default;
// Finalize returns early when it has already run, so an explicit earlier call is harmless.
GxSound::~GxSound() { Finalize(); }

std::unique_ptr<GxPlayerCore> GxSound::NewStreamPlayer() { return std::make_unique<GxSoundPlayerStream>(this); }
std::unique_ptr<GxPlayerCore> GxSound::NewStaticPlayer() { return std::make_unique<GxSoundPlayerStatic>(this); }

double GxSound::VolumeToGain(double volume) const { return AttenuationToGain(std::floor(volume)); }

void GxSound::AudioCallback(void* self, uint8_t* stream, int len) {
  auto* sound = static_cast<GxSound*>(self);
  // Each frame is two 16-bit channels, so len / 4 frames; a 1024-sample request arrives as 4096
  // bytes. Opening with no allowed changes makes SDL convert, so this format always holds.
  sound->m_pMixer->Mix(reinterpret_cast<int16_t*>(stream), uint32_t(len) / 4);
}

// Returns true on every path: when no device can be used, sound runs silent on a clock.
bool GxSound::Initialize(void* window, bool use3D, GxAudioOutput output) {
  GxMutexScopedLock lock(m_Mutex);
  // A second call keeps the first setup, including its use3D.
  if (m_Ready) return true;
  QuietSoundLibraries();
  LogDevice(u"DirectSound8の初期化を開始します\n");
  m_3DEnabled = use3D;
  m_pMixer = std::make_unique<GxSoundMixer>(kOutputRate);
  // Manual output starts neither a device nor a clock; frames are mixed only when RenderOutput is
  // called.
  if (output == GxAudioOutput::Manual) {
    m_OutputState = GxAudioOutputState::Manual;
  } else if (output == GxAudioOutput::Clock) {
    m_OutputState = GxAudioOutputState::Silent;
    StartSilentClock();
  } else if (output == GxAudioOutput::Absent) {
    LogDevice(u"DirectSound8を初期化できませんでした\n");
    LogDevice(u"出力デバイスが無いため、サウンドは無音で進行します\n");
    m_OutputState = GxAudioOutputState::Silent;
    StartSilentClock();
  } else {
    bool ok = false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      LogWarning(u"Error/GxSound DirectSound8の取得に失敗しました\n");
    } else {
      m_SdlStarted = true;
      SDL_AudioSpec want{};
      SDL_AudioSpec have{};
      want.freq = int(kOutputRate);
      want.format = AUDIO_S16SYS;
      want.channels = 2;
      want.samples = 1024;
      want.callback = &GxSound::AudioCallback;
      want.userdata = this;
      m_DeviceId = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (m_DeviceId == 0) {
        LogWarning(u"Error/GxSound プライマリサウンドバッファ作成に失敗しました\n");
      } else {
        ok = true;
        LogDevice(u"サウンドデバイスの能力情報\n");
        const char* driver = SDL_GetCurrentAudioDriver();
        LogDevice(u"\t・Driver:%s\n", driver ? driver : "");
        LogDevice(u"\t・Format:%dHz %dch 16bit\n", have.freq, int(have.channels));
      }
    }
    if (ok) {
      m_OutputState = GxAudioOutputState::Device;
    } else {
      LogDevice(u"DirectSound8を初期化できませんでした\n");
      LogDevice(u"出力デバイスが無いため、サウンドは無音で進行します\n");
      // Quits the subsystem only if its init succeeded, keeping SDL's init and quit calls paired.
      if (m_SdlStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
      m_SdlStarted = false;
      m_OutputState = GxAudioOutputState::Silent;
      StartSilentClock();
    }
  }
  // Players exist before the device, which opens paused, is unpaused, so the callback never mixes
  // before setup ends.
  CreatePlayers();
  m_Ready = true;
  if (m_DeviceId) SDL_PauseAudioDevice(m_DeviceId, 0);
  return true;
}

void GxSound::Finalize() {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_Ready && !m_pMixer) return;
  m_Ready = false;
  // Pausing first stops the callback before the players' voices are destroyed.
  if (m_DeviceId) SDL_PauseAudioDevice(m_DeviceId, 1);
  DestroyPlayers();
  if (m_DeviceId) SDL_CloseAudioDevice(m_DeviceId);
  m_DeviceId = 0;
  if (m_SdlStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  m_SdlStarted = false;
  // The mixer goes last because buffers hold raw pointers to it.
  m_pMixer.reset();
  m_OutputState = GxAudioOutputState::None;
}

void GxSound::RenderOutput(int16_t* out, uint32_t frames) { m_pMixer->Mix(out, frames); }

// Fails before Initialize or after Finalize, when there is no mixer.
bool GxSound::AttachStreamVoice(GxSoundStreamVoice* voice) {
  if (!m_pMixer) return false;
  m_pMixer->AddStream(voice);
  return true;
}

void GxSound::DetachStreamVoice(GxSoundStreamVoice* voice) {
  if (m_pMixer) m_pMixer->RemoveStream(voice);
}
