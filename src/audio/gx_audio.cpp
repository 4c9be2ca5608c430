/*
 * Plays sound through OpenAL, either on the default output device or on a loopback device that
 * renders only when RenderOutput asks. Static buffers upload a whole sound into one AL buffer.
 * Stream buffers queue half-second chunks read from a loader and honour loop points and loop
 * counts. Stream voices feed short buffers from a GxSoundStreamVoice. Streams and voices register
 * with their GxAudio, whose PumpAll unqueues played buffers and triggers refills; with a device a
 * pump thread calls it and sleeps until the soonest buffer end, otherwise RenderOutput calls it
 * after each rendered block.
 */
#include "audio/gx_audio.h"

#include "audio/sound_3d.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>

#include "audio/stream_voice.h"
#include "base/log.h"

namespace {

// Loopback entry points, looked up by OpenLoopback; RenderOutput uses g_alcRenderSamples only
// after m_Loopback is set.
LPALCLOOPBACKOPENDEVICESOFT g_alcLoopbackOpenDevice = nullptr;
LPALCRENDERSAMPLESSOFT g_alcRenderSamples = nullptr;

// Accepts only PCM (tag 1), mono or stereo, 8 or 16 bits, with a block size that matches, e.g.
// 16-bit stereo needs nBlockAlign 4; the format reported is always the stereo one because non-3D
// data goes through ToStereo.
bool AlFormatOf(const GxWaveFormat& f, ALenum* format) {
  if (f.wFormatTag != 1 || (f.nChannels != 1 && f.nChannels != 2)) return false;
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8 || f.nSamplesPerSec == 0) return false;
  if (f.wBitsPerSample == 8) {
    *format = AL_FORMAT_STEREO8;  // mono is uploaded as two equal channels
  } else if (f.wBitsPerSample == 16) {
    *format = AL_FORMAT_STEREO16;
  } else {
    return false;
  }
  return true;
}

// Mono frames become two equal channels, so a mono sound plays at full
// level on both sides as in the other back end.
const uint8_t* ToStereo(const GxWaveFormat& f, const uint8_t* data, uint32_t bytes, std::vector<uint8_t>& out,
                        uint32_t* outBytes) {
  // Stereo data passes through as it is and the scratch vector stays untouched.
  if (f.nChannels == 2) {
    *outBytes = bytes;
    return data;
  }
  // Bytes per sample of one channel; for mono this is also the frame size. Example: 16-bit mono,
  // 10 bytes gives 5 frames and a 20-byte output in which each 2-byte sample appears twice.
  const uint32_t sample = f.wBitsPerSample / 8;
  const uint32_t frames = bytes / sample;
  out.resize(size_t(frames) * sample * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    for (uint32_t b = 0; b < sample; ++b) {
      out[(size_t(i) * 2) * sample + b] = data[size_t(i) * sample + b];
      out[(size_t(i) * 2 + 1) * sample + b] = data[size_t(i) * sample + b];
    }
  }
  *outBytes = uint32_t(out.size());
  return out.data();
}

// A positional source takes distance, rolloff and panning from OpenAL.
void SetupSource(ALuint source, bool positional) {
  if (positional) {
    // a 3D source: OpenAL pans, attenuates and shifts it (mono data)
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(source, AL_ROLLOFF_FACTOR, 1.0f);
    alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_FALSE);
    return;
  }
  // A non-positional source sits on the listener with rolloff 0, so distance never attenuates it,
  // and direct channels send the stereo data to the speakers unprocessed.
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
  alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
}

// OpenAL is right-handed with -z in front; the engine is left-handed with +z
// in front.
void AlVector(ALuint source, ALenum what, const GxSoundVector& v) { alSource3f(source, what, v.x, v.y, -v.z); }

// The emitter's parameters on a 3D source; returns the listener-cone gain,
// which the source's gain carries (OpenAL has no listener cone).
float ApplyEmitter(ALuint source, const GxSound3DEmitter& e, const GxSound3DListener& l) {
  // Each vector has z negated by AlVector before it is set.
  AlVector(source, AL_POSITION, e.position);
  AlVector(source, AL_VELOCITY, e.velocity);
  AlVector(source, AL_DIRECTION, e.direction);
  alSourcef(source, AL_CONE_INNER_ANGLE, e.coneInside);
  alSourcef(source, AL_CONE_OUTER_ANGLE, e.coneOutside);
  alSourcef(source, AL_CONE_OUTER_GAIN, e.coneOutsideGain);
  alSourcef(source, AL_REFERENCE_DISTANCE, e.minDistance);
  alSourcef(source, AL_MAX_DISTANCE, e.maxDistance);
  // OpenAL has no listener cone, so the caller multiplies this gain into AL_GAIN.
  return GxSound3DListenerConeGain(l, e.position);
}

// Only mono PCM of 8 or 16 bits qualifies; the result is unchecked at its call sites, which reach
// it only when m_3D, and m_3D requires one channel.
bool AlMonoFormatOf(const GxWaveFormat& f, ALenum* format) {
  if (f.wFormatTag != 1 || f.nChannels != 1 || f.nBlockAlign != f.wBitsPerSample / 8 || f.nSamplesPerSec == 0)
    return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  *format = f.wBitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- stream buffer

GxAudioBufferStream::~GxAudioBufferStream() {
  // Unregistering first stops the pump from reaching this stream; Close makes the streaming
  // thread's Wait return false, so the join finishes before the AL objects are deleted.
  m_pOwner->UnregisterStream(this);
  m_Event.Close();
  m_Thread.Join();
  m_Thread.Reset();
  GxMutexScopedLock lock(m_Mutex);
  if (m_HaveSource) {
    alSourceStop(m_Source);
    alSourcei(m_Source, AL_BUFFER, 0);
    alDeleteSources(1, &m_Source);
    alDeleteBuffers(kBuffers, m_AlBuffers);
    m_HaveSource = false;
  }
}

bool GxAudioBufferStream::Create(GxSoundLoaderBase* loader, bool use3D) {
  {
    GxMutexScopedLock lock(m_Mutex);
    m_Format = loader->GetFormat();
    // 3D applies only to mono sounds; stereo ones play non-positional even when 3D was asked for.
    m_3D = use3D && m_Format.nChannels == 1;
    ALenum format;
    if (!AlFormatOf(m_Format, &format)) {
      LogWarning(u"Error/GxAudio プライマリサウンドバッファのフォーマット設定に失敗しました\n");
      return false;
    }
    m_pLoader = loader;
    // half a second, rounded up to whole blocks
    uint32_t chunk = uint32_t(uint64_t(m_Format.nBlockAlign) * m_Format.nSamplesPerSec * 4 / 8);
    if (chunk % m_Format.nBlockAlign) chunk += m_Format.nBlockAlign - chunk % m_Format.nBlockAlign;
    // A tiny rate can make the product round to 0 (block 1, rate 1 gives 4 / 8 = 0); one frame is
    // then used so ReadBuffer can make progress.
    if (chunk == 0) chunk = m_Format.nBlockAlign;
    m_ChunkSize = chunk;
    m_TotalBytes = loader->GetDataSize();
    for (auto& b : m_Bytes) b.assign(chunk, 0);
    // Clears any stale error so the check after alGenSources reports only that call.
    alGetError();
    alGenSources(1, &m_Source);
    if (alGetError() != AL_NO_ERROR) {
      LogWarning(u"Error/GxAudio プライマリサウンドバッファのフォーマット設定に失敗しました\n");
      return false;
    }
    alGenBuffers(kBuffers, m_AlBuffers);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteSources(1, &m_Source);
      LogWarning(u"Error/GxAudio プライマリサウンドバッファのフォーマット設定に失敗しました\n");
      return false;
    }
    SetupSource(m_Source, m_3D);
    m_HaveSource = true;
    // In threaded mode a thread waits on m_Event and runs one StreamStep for each Set that Pump
    // makes.
    if (m_Threaded) {
      if (!m_Thread.Start(u"GxAudioBufferStream", new GxThreadDelegate<GxAudioBufferStream>(
                                                      this, &GxAudioBufferStream::ThreadBody)) ||
          !m_Thread.Resume(nullptr)) {
        LogWarning(u"Error/GxAudioBufferStream::Create ストリーム再生スレッドの作成に失敗しました\n");
        return false;
      }
    }
  }
  // Registered after the stream's mutex is released: PumpAll holds m_StreamsLock while Pump takes
  // m_Mutex, and taking them in the opposite order here would invert that.
  m_pOwner->RegisterStream(this);
  return true;
}

// Each Set wakes one refill; Close from the destructor ends the loop.
int GxAudioBufferStream::ThreadBody(GxThread*, void*) {
  while (m_Event.Wait()) StreamStep();
  return 0;
}

bool GxAudioBufferStream::Play(int loopCount, uint32_t startSample, uint32_t loopSample) {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_HaveSource) return false;
  // Clearing m_Started first makes Pump and StreamStep skip this stream while it is being reset.
  m_Started = false;
  alSourceStop(m_Source);
  alSourcei(m_Source, AL_BUFFER, 0);  // unqueues everything
  m_QueuedFrames.clear();
  if (!m_pLoader->Seek(startSample)) LogWarning(u"Error/GxAudioBufferStream::Play ストリーミング再生シーク失敗\n");
  m_pLoader->SetLoopStart(loopSample);
  // Loop points come from the loader in frames and are kept in bytes to match m_BytesRead.
  m_LoopStart = m_pLoader->GetLoopStart() * m_Format.nBlockAlign;
  m_LoopEnd = m_pLoader->GetLoopEnd() * m_Format.nBlockAlign;
  m_LoopCount = loopCount;
  m_BytesRead = startSample * m_Format.nBlockAlign;
  m_NextBuffer = 0;
  m_DataEnded = false;
  // Two chunks (one second) are queued before playback starts, so the pump has time to add more.
  ReadBuffer();
  ReadBuffer();
  alGetError();
  alSourcePlay(m_Source);
  const ALenum err = alGetError();
  if (err != AL_NO_ERROR) {
    LogWarning(u"Error/GxAudioBufferStream::Play 失敗 %x\n", int(err));
    return false;
  }
  m_Started = true;
  // The pump may be asleep with no stream playing, so it is woken to take this stream's buffer end
  // into account.
  m_pOwner->KickPump();
  return true;
}

// Fills the next ring buffer with up to one chunk, wrapping at the loop end while loops remain,
// and queues it on the source.
void GxAudioBufferStream::ReadBuffer() {
  std::vector<uint8_t>& buf = m_Bytes[m_NextBuffer];
  const uint32_t chunk = m_ChunkSize;
  uint32_t filled = 0;
  bool justSeeked = false;
  while (filled < chunk) {
    if (m_BytesRead >= m_LoopEnd || m_pLoader->IsEnd()) {
      // No loops left ends the data. justSeeked catches a loop region that yields nothing right
      // after a seek, which would otherwise seek forever. Example: loopCount 1 wraps once (count
      // becomes 0) and ends at the second loop end; a negative count wraps forever.
      if (m_LoopCount == 0 || justSeeked) {
        m_DataEnded = true;
        break;
      }
      if (!m_pLoader->Seek(m_LoopStart / m_Format.nBlockAlign)) {
        LogWarning(u"Error/GxAudioBufferStream::ReadBuffer ストリーミング再生シーク失敗\n");
        break;
      }
      m_BytesRead = m_LoopStart;
      if (m_LoopCount > 0) --m_LoopCount;
      justSeeked = true;
      continue;
    }
    // Reads stop at the loop end even if the file has more data after it.
    const uint32_t n = std::min(m_LoopEnd - m_BytesRead, chunk - filled);
    uint32_t got = 0;
    m_pLoader->Read(buf.data() + filled, n, &got);
    // The loader returned nothing, so the chunk is queued with what it already holds.
    if (got == 0) break;
    filled += got;
    m_BytesRead += got;
    justSeeked = false;
  }
  // Only whole frames are queued; example with block 4: 10 bytes become 8.
  filled -= filled % m_Format.nBlockAlign;
  // Nothing to queue: m_NextBuffer is not advanced and no frame count is recorded.
  if (filled == 0) return;
  ALenum format = AL_FORMAT_STEREO16;
  uint32_t bytes = filled;
  const uint8_t* data = buf.data();
  if (m_3D) {
    AlMonoFormatOf(m_Format, &format);  // a 3D source takes mono data
  } else {
    AlFormatOf(m_Format, &format);
    data = ToStereo(m_Format, buf.data(), filled, m_Upload, &bytes);
  }
  ALuint b = m_AlBuffers[m_NextBuffer];
  alBufferData(b, format, data, ALsizei(bytes), ALsizei(m_Format.nSamplesPerSec));
  alSourceQueueBuffers(m_Source, 1, &b);
  // m_QueuedFrames runs parallel to the AL queue and lets UsUntilBufferEnd tell when the front
  // buffer ends.
  m_QueuedFrames.push_back(filled / m_Format.nBlockAlign);
  m_NextBuffer = (m_NextBuffer + 1) % kBuffers;
  // Skipped during Play, which calls alSourcePlay itself after both first reads.
  if (m_Started) {
    // a voice that ran dry while data remained picks up again
    ALint state = 0;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) alSourcePlay(m_Source);
  }
}

// Buffers queued but not yet played.
int GxAudioBufferStream::QueuedCount() {
  ALint queued = 0, processed = 0;
  alGetSourcei(m_Source, AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
  return queued - processed;
}

// Counts refills owed: one per buffer that finished, or one when the source stopped with an empty
// queue while data remains. The refills run after the mutex is released, because StreamStep takes
// it itself.
void GxAudioBufferStream::Pump() {
  int ends = 0;
  {
    GxMutexScopedLock lock(m_Mutex);
    if (!m_HaveSource || !m_Started) return;
    ALint processed = 0;
    alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
      ALuint b;
      alSourceUnqueueBuffers(m_Source, 1, &b);
      if (!m_QueuedFrames.empty()) m_QueuedFrames.pop_front();
      ++ends;
    }
    if (ends == 0 && !m_DataEnded) {
      ALint state = 0, queued = 0;
      alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
      alGetSourcei(m_Source, AL_BUFFERS_QUEUED, &queued);
      if (state != AL_PLAYING && queued == 0) ends = 1;  // starved: ask for data
    }
  }
  for (int i = 0; i < ends; ++i) {
    if (m_Threaded) {
      m_Event.Set();
    } else {
      StreamStep();
    }
  }
}

void GxAudioBufferStream::StreamStep() {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_HaveSource || !m_Started) return;
  // At most three buffers are kept waiting to play; a surplus refill request does nothing.
  if (QueuedCount() < 3) ReadBuffer();
}

// Returns microseconds until the front buffer finishes, 0 to ask for data now, or -1 when this
// stream needs no wake-up. Example: front buffer 22050 frames, offset 11025, rate 44100 gives
// 11025 * 1000000 / 44100 = 250000 us.
int64_t GxAudioBufferStream::UsUntilBufferEnd() {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_HaveSource || !m_Started) return -1;
  ALint processed = 0, state = 0, offset = 0;
  alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
  if (processed > 0) return 0;
  alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
  if (m_QueuedFrames.empty()) return m_DataEnded ? -1 : 0;  // dry: ask for data now
  if (state != AL_PLAYING) return state == AL_PAUSED ? -1 : 0;
  alGetSourcei(m_Source, AL_SAMPLE_OFFSET, &offset);
  const int64_t left = std::max<int64_t>(0, int64_t(m_QueuedFrames.front()) - offset);
  return left * 1000000 / std::max<uint32_t>(1, m_Format.nSamplesPerSec);
}

void GxAudioBufferStream::Stop() {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_HaveSource) return;
  // Gain is zeroed before the stop so no tail of the sound is heard.
  SetVolume(0.0);
  m_Started = false;
  alSourceStop(m_Source);
}

void GxAudioBufferStream::SetVolume(double volume) {
  GxMutexScopedLock lock(m_Mutex);
  // An unchanged volume makes no AL call.
  if (!m_HaveSource || volume == m_CachedVolume) return;
  m_CachedVolume = volume;
  alSourcef(m_Source, AL_GAIN, float(std::clamp(volume, 0.0, 1.0)) * m_ListenerConeGain);
}

void GxAudioBufferStream::Apply3D(const GxSound3DEmitter& e, const GxSound3DListener& l) {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_HaveSource || !m_3D) return;
  m_ListenerConeGain = ApplyEmitter(m_Source, e, l);
  if (m_CachedVolume <= 1.0) alSourcef(m_Source, AL_GAIN, float(std::clamp(m_CachedVolume, 0.0, 1.0)) * m_ListenerConeGain);
}

bool GxAudioBufferStream::IsPlaying() {
  GxMutexScopedLock lock(m_Mutex);
  if (!m_HaveSource || !m_Started) return false;
  ALint state = 0;
  alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
  // A source stopped only for lack of queued data still counts as playing while the loader has
  // data left.
  return state == AL_PLAYING || !m_DataEnded || QueuedCount() > 0;
}

// ---------------------------------------------------------------- static buffer

GxAudioBufferStatic::~GxAudioBufferStatic() {
  if (m_HaveSource) {
    alSourceStop(m_Source);
    alSourcei(m_Source, AL_BUFFER, 0);
    alDeleteSources(1, &m_Source);
    alDeleteBuffers(1, &m_Buffer);
  }
}

bool GxAudioBufferStatic::Create(GxSoundLoaderBase* loader, bool use3D) {
  const GxWaveFormat& f = loader->GetFormat();
  ALenum format;
  m_3D = use3D && f.nChannels == 1;
  if (!AlFormatOf(f, &format)) {
    LogWarning(u"Error/GxAudio プライマリサウンドバッファのフォーマット設定に失敗しました\n");
    return false;
  }
  // Length is in frames; the buffer starts as silence (128 for unsigned 8-bit, 0 for 16-bit), so a
  // short read leaves the rest silent.
  const uint32_t bytes = loader->GetLength() * f.nBlockAlign;
  std::vector<uint8_t> data(bytes, f.wBitsPerSample == 8 ? 128 : 0);
  uint32_t done = 0;
  while (done < bytes) {
    uint32_t got = 0;
    // A failed read aborts creation; a read of 0 bytes just ends the data early.
    if (!loader->Read(data.data() + done, bytes - done, &got)) {
      LogWarning(u"Error/GxAudioBufferStatic::Create ファイルの読み込みに失敗しました\n");
      return false;
    }
    if (got == 0) break;
    done += got;
  }
  std::vector<uint8_t> stereo;
  uint32_t upload = bytes;
  const uint8_t* p = data.data();
  if (m_3D) {
    AlMonoFormatOf(f, &format);  // a 3D source takes mono data
  } else {
    p = ToStereo(f, data.data(), bytes, stereo, &upload);
  }
  // After clearing, one check covers alGenBuffers, alBufferData and alGenSources together.
  alGetError();
  alGenBuffers(1, &m_Buffer);
  alBufferData(m_Buffer, format, p, ALsizei(upload), ALsizei(f.nSamplesPerSec));
  alGenSources(1, &m_Source);
  if (alGetError() != AL_NO_ERROR) {
    LogWarning(u"Error/GxAudioBufferStatic::Create ファイルの読み込みに失敗しました\n");
    alDeleteBuffers(1, &m_Buffer);
    return false;
  }
  SetupSource(m_Source, m_3D);
  alSourcei(m_Source, AL_BUFFER, ALint(m_Buffer));
  m_HaveSource = true;
  return true;
}

bool GxAudioBufferStatic::Play(int loopCount, uint32_t startSample, uint32_t loopSample) {
  if (!m_HaveSource) return false;
  alGetError();
  // Only -1 loops (forever); any other count plays once.
  alSourcei(m_Source, AL_LOOPING, loopCount == -1 ? AL_TRUE : AL_FALSE);
  // The start offset is given in frames.
  alSourcei(m_Source, AL_SAMPLE_OFFSET, ALint(startSample));
  alSourcePlay(m_Source);
  const ALenum err = alGetError();
  if (err != AL_NO_ERROR) {
    LogWarning(u"Error/GxAudioBufferStatic::Play 失敗 %x\n", int(err));
    return false;
  }
  return true;
}

void GxAudioBufferStatic::Stop() {
  if (!m_HaveSource) return;
  alSourcef(m_Source, AL_GAIN, 0.0f);
  alSourceStop(m_Source);
}

void GxAudioBufferStatic::SetVolume(double volume) {
  m_Volume = volume;
  if (m_HaveSource) alSourcef(m_Source, AL_GAIN, float(std::clamp(volume, 0.0, 1.0)) * m_ListenerConeGain);
}

void GxAudioBufferStatic::Apply3D(const GxSound3DEmitter& e, const GxSound3DListener& l) {
  if (!m_HaveSource || !m_3D) return;
  m_ListenerConeGain = ApplyEmitter(m_Source, e, l);
  // Reapplies the stored volume so the new cone gain takes effect.
  SetVolume(m_Volume);
}

bool GxAudioBufferStatic::IsPlaying() {
  if (!m_HaveSource) return false;
  ALint state = 0;
  alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

// ---------------------------------------------------------------- players

std::unique_ptr<GxPlayBuffer> GxAudioPlayerStream::CreateBuffer(GxSoundLoaderBase* loader, bool use3D) {
  // The stream inherits the owner's threading, and 3D is used only if the owner was initialized
  // with it.
  auto buffer = std::make_unique<GxAudioBufferStream>(m_pOwner, m_pOwner->IsThreaded());
  if (!buffer->Create(loader, use3D && m_pOwner->Is3DEnabled())) return nullptr;
  return buffer;
}

std::unique_ptr<GxPlayBuffer> GxAudioPlayerStatic::CreateBuffer(GxSoundLoaderBase* loader, bool use3D) {
  auto buffer = std::make_unique<GxAudioBufferStatic>();
  if (!buffer->Create(loader, use3D && m_pOwner->Is3DEnabled())) return nullptr;
  return buffer;
}

// ---------------------------------------------------------------- stream voices

// A stream voice on a source of its own with a few short queued buffers,
// refilled wherever the other streams are pumped.
struct GxAudioStreamOut {
  // Six buffers of 1024 stereo 16-bit frames, 4096 bytes each.
  static constexpr int kBuffers = 6;
  static constexpr uint32_t kBufferFrames = 1024;

  GxSoundStreamVoice* voice = nullptr;
  ALuint source = 0;
  ALuint buffers[kBuffers] = {};
  std::vector<ALuint> free;
  std::deque<std::pair<ALuint, uint32_t>> queued;  // buffer, frames
  // A flush changes the voice's generation; a mismatch makes Pump drop everything queued.
  uint32_t generation = 0;
  // completed plus the source's sample offset gives the played position reported to the voice.
  uint64_t completed = 0;  // frames of the buffers already played
  // -1 never equals a voice gain, so the first Pump always sets AL_GAIN.
  float gain = -1.0f;
  std::vector<int16_t> block;

  // A flush: everything queued belongs to the old generation.
  void Restart(uint32_t gen) {
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    free.assign(buffers, buffers + kBuffers);
    queued.clear();
    completed = 0;
    generation = gen;
  }

  void Pump() {
    if (voice->GetGeneration() != generation) Restart(voice->GetGeneration());
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    // Finished buffers return to the free list and their frames are added to completed.
    for (; processed > 0 && !queued.empty(); --processed) {
      ALuint b = 0;
      alSourceUnqueueBuffers(source, 1, &b);
      completed += queued.front().second;
      queued.pop_front();
      free.push_back(b);
    }
    const float g = voice->GetGain();
    if (g != gain) {
      gain = g;
      alSourcef(source, AL_GAIN, g);
    }
    block.resize(size_t(kBufferFrames) * GxSoundStreamVoice::kChannels);
    while (!free.empty()) {
      uint32_t gen = 0;
      const uint32_t n = voice->Read(block.data(), kBufferFrames, &gen);
      // A generation change reported by Read discards queued data before the n new frames are
      // queued.
      if (gen != generation) Restart(gen);
      if (n == 0) break;
      const ALuint b = free.back();
      free.pop_back();
      // n * 4 bytes: two channels of two bytes per frame.
      alBufferData(b, AL_FORMAT_STEREO16, block.data(), ALsizei(n * 4), ALsizei(GxSoundStreamVoice::kRate));
      alSourceQueueBuffers(source, 1, &b);
      queued.emplace_back(b, n);
    }
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // A paused voice keeps its queue; play resumes from where it stopped once the voice is
    // unpaused.
    if (voice->IsPaused()) {
      if (state == AL_PLAYING) alSourcePause(source);
    } else if (state != AL_PLAYING && !queued.empty()) {
      alSourcePlay(source);  // the start, or a voice that ran dry and has data again
    }
    ALint offset = 0;
    if (!queued.empty()) alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    // The offset is read only while buffers are queued; on an empty queue the position is
    // completed alone.
    voice->SetPlayed(generation, completed + uint64_t(std::max<ALint>(offset, 0)));
  }
};

// On a failed buffer allocation the source is deleted, so a false return leaves no AL objects
// behind.
bool GxAudio::AttachStreamVoice(GxSoundStreamVoice* voice) {
  auto out = std::make_unique<GxAudioStreamOut>();
  out->voice = voice;
  alGetError();
  alGenSources(1, &out->source);
  if (alGetError() != AL_NO_ERROR) return false;
  alGenBuffers(GxAudioStreamOut::kBuffers, out->buffers);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteSources(1, &out->source);
    return false;
  }
  SetupSource(out->source, false);
  out->Restart(voice->GetGeneration());
  {
    std::lock_guard<std::mutex> lock(m_StreamsLock);
    m_VoiceOuts.push_back(std::move(out));
  }
  KickPump();  // the pump may be asleep with nothing to play
  return true;
}

// Only the first output bound to this voice is removed; an unknown voice is ignored.
void GxAudio::DetachStreamVoice(GxSoundStreamVoice* voice) {
  std::lock_guard<std::mutex> lock(m_StreamsLock);
  for (auto it = m_VoiceOuts.begin(); it != m_VoiceOuts.end(); ++it) {
    if ((*it)->voice != voice) continue;
    GxAudioStreamOut& o = **it;
    alSourceStop(o.source);
    alSourcei(o.source, AL_BUFFER, 0);
    alDeleteSources(1, &o.source);
    alDeleteBuffers(GxAudioStreamOut::kBuffers, o.buffers);
    m_VoiceOuts.erase(it);
    return;
  }
}

// ---------------------------------------------------------------- back end

GxAudio::GxAudio() = default;
GxAudio::~GxAudio() { Finalize(); }

std::unique_ptr<GxPlayerCore> GxAudio::NewStreamPlayer() { return std::make_unique<GxAudioPlayerStream>(this); }
std::unique_ptr<GxPlayerCore> GxAudio::NewStaticPlayer() { return std::make_unique<GxAudioPlayerStatic>(this); }

void GxAudio::RegisterStream(GxAudioBufferStream* stream) {
  {
    std::lock_guard<std::mutex> lock(m_StreamsLock);
    m_StreamList.push_back(stream);
  }
  KickPump();
}

void GxAudio::KickPump() {
  {
    std::lock_guard<std::mutex> lock(m_PumpLock);
    m_PumpKick = true;
  }
  m_PumpCv.notify_all();
}

// The soonest end among the streams, ignoring those that return -1; -1 when none needs a wake-up.
int64_t GxAudio::UsUntilNextBufferEnd() {
  std::lock_guard<std::mutex> lock(m_StreamsLock);
  int64_t soonest = -1;
  for (GxAudioBufferStream* s : m_StreamList) {
    const int64_t us = s->UsUntilBufferEnd();
    if (us >= 0 && (soonest < 0 || us < soonest)) soonest = us;
  }
  // a stream voice (movie sound) keeps only short buffers and reports its
  // played position at each pump: while one is attached the pump keeps its
  // 5 ms pace
  constexpr int64_t kStreamVoicePaceUs = 5000;
  // Example: no stream due (-1) or one due in 250000 us becomes 5000 while a voice is attached; a
  // stream due in 2000 us stays 2000.
  if (!m_VoiceOuts.empty() && (soonest < 0 || soonest > kStreamVoicePaceUs)) soonest = kStreamVoicePaceUs;
  return soonest;
}

void GxAudio::UnregisterStream(GxAudioBufferStream* stream) {
  std::lock_guard<std::mutex> lock(m_StreamsLock);
  m_StreamList.erase(std::remove(m_StreamList.begin(), m_StreamList.end(), stream), m_StreamList.end());
}

void GxAudio::PumpAll() {
  std::vector<GxAudioBufferStream*> list;
  {
    std::lock_guard<std::mutex> lock(m_StreamsLock);
    list = m_StreamList;
  }
  // Without threads the caller holds the back end's lock, so no buffer can
  // be destroyed meanwhile; with threads, the pump keeps the list locked.
  if (IsThreaded()) {
    std::lock_guard<std::mutex> lock(m_StreamsLock);
    for (GxAudioBufferStream* s : m_StreamList) s->Pump();
  } else {
    for (GxAudioBufferStream* s : list) s->Pump();
  }
  std::lock_guard<std::mutex> lock(m_StreamsLock);
  // Voice outputs are always pumped under the list lock, so DetachStreamVoice cannot delete one
  // mid-pump.
  for (auto& o : m_VoiceOuts) o->Pump();
}

void GxAudio::PumpThread() {
  // Sleeps until the next buffer a stream has to refill ends (plus a
  // millisecond, so the buffer is surely done), instead of polling: with
  // half-second chunks a playing stream wakes the pump twice a second, and
  // with nothing playing it sleeps until a stream starts. A wake-up at most
  // every 250 ms covers a device whose clock drifts from the estimate.
  constexpr int64_t kMaxWaitUs = 250000;
  while (m_PumpRun.load()) {
    // m_PumpWakes counts passes through the loop.
    ++m_PumpWakes;
    PumpAll();
    const int64_t next = UsUntilNextBufferEnd();
    std::unique_lock<std::mutex> lock(m_PumpLock);
    const auto woken = [&] { return m_PumpKick || !m_PumpRun.load(); };
    if (next < 0) {
      // Nothing is due: sleeps until KickPump.
      m_PumpCv.wait(lock, woken);
    } else {
      // Example: 100000 us to the next end waits 101000; 300000 is capped at 250000.
      m_PumpCv.wait_for(lock, std::chrono::microseconds(std::min(next + 1000, kMaxWaitUs)), woken);
    }
    // Cleared after each wait, so one kick causes one extra pass.
    m_PumpKick = false;
  }
}

// Opens a loopback device whose output is produced only by RenderOutput.
bool GxAudio::OpenLoopback() {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
  g_alcLoopbackOpenDevice =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  g_alcRenderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!g_alcLoopbackOpenDevice || !g_alcRenderSamples) return false;
  ALCdevice* device = g_alcLoopbackOpenDevice(nullptr);
  if (!device) return false;
  // Stereo float at kOutputRate, with HRTF and the output limiter off, matching what RenderOutput
  // converts to 16-bit.
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                          ALC_FREQUENCY, ALCint(kOutputRate), ALC_HRTF_SOFT, ALC_FALSE,
                          ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
  ALCcontext* context = alcCreateContext(device, attrs);
  if (!context) {
    alcCloseDevice(device);
    return false;
  }
  alcMakeContextCurrent(context);
  m_pDevice = device;
  m_pContext = context;
  m_Loopback = true;
  return true;
}

bool GxAudio::Initialize(bool use3D, GxAudioOutput output) {
  GxMutexScopedLock lock(m_Mutex);
  // A second call on a ready back end does nothing and succeeds.
  if (m_Ready) return true;
  QuietSoundLibraries();
  m_3DEnabled = use3D;
  m_Listener = GxSound3DListener{};  // front (0, 0, 1), top (0, 1, 0)
  // Manual leaves rendering to the caller; Clock renders silently on StartSilentClock.
  if (output == GxAudioOutput::Manual || output == GxAudioOutput::Clock) {
    if (!OpenLoopback()) {
      LogWarning(u"Error/GxAudio XAudio2の生成に失敗しました\n");
      LogDevice(u"XAudio2を初期化できませんでした\n");
      return false;
    }
    if (output == GxAudioOutput::Manual) {
      m_OutputState = GxAudioOutputState::Manual;
    } else {
      m_OutputState = GxAudioOutputState::Silent;
      StartSilentClock();
    }
  } else {
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* context = nullptr;
    if (!device) {
      LogWarning(u"Error/GxAudio XAudio2の生成に失敗しました\n");
    } else {
      const ALCint attrs[] = {ALC_FREQUENCY, ALCint(kOutputRate), 0};
      context = alcCreateContext(device, attrs);
      if (!context) {
        LogWarning(u"Error/GxAudio MasteringVoiceの生成に失敗しました\n");
        alcCloseDevice(device);
        device = nullptr;
      }
    }
    if (context) {
      alcMakeContextCurrent(context);
      m_pDevice = device;
      m_pContext = context;
      m_OutputState = GxAudioOutputState::Device;
      const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
      LogDevice(u"\t・Device:%s\n", name ? name : "");
    } else {
      // With no device, a silent loopback is used so playback and timing still run; failure only
      // when loopback is unavailable too.
      LogDevice(u"XAudio2を初期化できませんでした\n");
      if (!OpenLoopback()) return false;
      LogDevice(u"出力デバイスが無いため、サウンドは無音で進行します\n");
      m_OutputState = GxAudioOutputState::Silent;
      StartSilentClock();
    }
  }
  // the positional rules both back ends share (sound_3d.h)
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  alSpeedOfSound(kGxSpeedOfSound);
  CreatePlayers();
  m_Ready = true;
  // The pump thread runs only with a real device; on loopback, RenderOutput pumps after each
  // block.
  if (m_OutputState == GxAudioOutputState::Device) {
    m_PumpRun = true;
    m_Pump = std::thread(&GxAudio::PumpThread, this);
  }
  return true;
}

void GxAudio::Finalize() {
  // The pump thread is woken and joined before players and the context are destroyed, so it no
  // longer touches them.
  if (m_Pump.joinable()) {
    m_PumpRun = false;
    KickPump();
    m_Pump.join();
  }
  GxMutexScopedLock lock(m_Mutex);
  m_Ready = false;
  DestroyPlayers();
  if (m_pContext) {
    // The context is detached before it is destroyed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(m_pContext));
  }
  if (m_pDevice) alcCloseDevice(static_cast<ALCdevice*>(m_pDevice));
  m_pContext = nullptr;
  m_pDevice = nullptr;
  m_Loopback = false;
  m_OutputState = GxAudioOutputState::None;
}

// Renders in 512-frame blocks and converts float to 16-bit: 1.0 gives 32768, clamped to 32767;
// -1.0 gives -32768.
void GxAudio::RenderOutput(int16_t* out, uint32_t frames) {
  if (!m_Loopback) return;
  const uint32_t kBlock = 512;
  m_Render.resize(kBlock * 2);
  uint32_t done = 0;
  while (done < frames) {
    const uint32_t n = std::min(kBlock, frames - done);
    g_alcRenderSamples(static_cast<ALCdevice*>(m_pDevice), m_Render.data(), ALCsizei(n));
    // A null out renders and discards the samples, so time still advances.
    if (out) {
      for (uint32_t i = 0; i < n * 2; ++i) {
        const long s = std::lrint(double(m_Render[i]) * 32768.0);
        out[size_t(done) * 2 + i] = int16_t(std::clamp(s, -32768L, 32767L));
      }
    }
    // Pumping after each block keeps streams fed without a pump thread.
    PumpAll();
    done += n;
  }
}

// The listener gets the same z negation as the sources, including both orientation vectors.
void GxAudio::ApplyListener(const GxSound3DListener& l) {
  alListener3f(AL_POSITION, l.position.x, l.position.y, -l.position.z);
  alListener3f(AL_VELOCITY, l.velocity.x, l.velocity.y, -l.velocity.z);
  const ALfloat orientation[6] = {l.front.x, l.front.y, -l.front.z, l.top.x, l.top.y, -l.top.z};
  alListenerfv(AL_ORIENTATION, orientation);
}
