/*
 * Plays one movie file into a texture: a worker thread seeks, decodes and presents pictures while
 * the main thread moves the clock. Open builds the file source, the decoder, the renderer and, for
 * a movie with sound and a ready sound engine, a stream voice, then starts WorkerBody. Update,
 * called once per main-loop pass, advances m_Position and m_Clock from the sound heard or from
 * elapsed time, wakes the worker, and answers the completion event by looping or stopping. All
 * shared state sits under m_Lock. m_WorkerWake wakes the worker and m_MainWake wakes a synchronous
 * Update. m_Generation, raised by each seek, marks decoder results begun before that seek as
 * stale.
 */
#include "movie/movie_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "audio/audio_system.h"
#include "audio/stream_voice.h"
#include "base/log.h"
#include "movie/movie_texture.h"
#include "platform/clock.h"

namespace {

// Time stamps and clocks meet in microsecond steps (a 60 Hz frame is
// 16666 us): a picture due within this much of the clock is due.
constexpr double kEpsilon = 0.001;
// A synchronous update waits this long at most for the decoder.
constexpr auto kSyncWaitLimit = std::chrono::seconds(10);

}  // namespace

float GxMovieVolumeToGain(int volume) {
  // the ring-buffer engine's decibel rule (silent from -9600 on)
  return float(GxGetAudioSystem().GetDirectSound().VolumeToGain(double(volume)));
}

GxMoviePlayerFile::GxMoviePlayerFile() = default;

GxMoviePlayerFile::~GxMoviePlayerFile() { Close(); }

// Any earlier movie is closed first; every failure below returns with the decoder still null, so
// IsOpen stays false.
bool GxMoviePlayerFile::Open(const GxString& path, GxTextureMovie* texture, bool dynamic) {
  Close();
  m_Path = path;
  m_Subtype = GxMovieSubtypeOf(path);
  if (m_Subtype == GxMovieSubtype::None) {
    LogError(u"GxMoviePlayerFile::この形式は再生できません (File=%s)\n", path);
    return false;
  }
  auto source = std::make_unique<GxMovieSourceFilterFile>();
  if (!source->Open(path, GxMovieSourceFilterFile::kNoRateLimit)) {
    LogError(u"GxMoviePlayerFile::動画ファイルオープンに失敗 (File=%s)\n", path);
    return false;
  }
  std::unique_ptr<GxMovieDecoder> decoder = GxCreateMovieDecoder();
  GxMovieDecoderError error;
  if (!decoder || !decoder->Open(source.get(), &error)) {
    const uint32_t code = error.code ? uint32_t(error.code) : 0x80004005u;
    LogError(u"GxMoviePlayerFile::MovieReader作成失敗 (File=%s/HRESULT 0x%8.8X)\n", path, code);
    LogDebug(u"GxMoviePlayerFile %s: %s\n", path, error.text);
    return false;
  }
  m_Info = decoder->GetInfo();
  m_pRenderer = std::make_unique<GxMovieRenderer>(texture, dynamic);
  m_pRenderer->SetMediaType(m_Info.width, m_Info.height);
  // The fraction of the texture that the video fills: a 640 x 360 video in a 1024 x 512 texture
  // gives 0.625 and 0.703125. With no texture size, both stay at the 1 that Close set.
  if (texture && texture->GetWidth() && texture->GetHeight()) {
    m_UScale = float(m_Info.width) / float(texture->GetWidth());
    m_VScale = float(m_Info.height) / float(texture->GetHeight());
  }
  if (m_Info.hasAudio) {
    GxSoundEngineBase* engine = GxGetAudioSystem().GetEngine();
    if (engine && engine->IsReady()) m_pVoice = engine->OpenStreamVoice(kVoiceFrames);
    // without a sound engine the movie plays silent on the frame clock
  }
  // Moved into the members only once everything has opened, because the worker and IsOpen read
  // them.
  m_pSource = std::move(source);
  m_pDecoder = std::move(decoder);
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_StopWorker = false;
    m_Position = m_Clock = 0;
    m_DecoderEnded = false;
    m_MediaEnd = 0;
    m_Rate = 1.0;
    m_AudioSpeed = 1.0;
    m_ShownTime = -1;
    m_ShownSinceSeek = false;
    m_Presented = m_Dropped = 0;
    m_ErrorLogged = false;
  }
  // Close does not reset m_Volume, so a reopened player starts at the last volume set.
  if (m_pVoice) m_pVoice->SetGain(GxMovieVolumeToGain(m_Volume));
  if (!m_Worker.Start(u"GxMovieWorker", new GxThreadDelegate<GxMoviePlayerFile>(this, &GxMoviePlayerFile::WorkerBody)) ||
      !m_Worker.Resume(nullptr)) {
    LogError(u"GxMoviePlayerFile::MovieReader作成失敗 (File=%s/HRESULT 0x%8.8X)\n", path, 0x80004005u);
    m_Worker.Reset();
    m_pVoice.reset();
    m_pDecoder.reset();
    m_pSource.reset();
    m_pRenderer.reset();
    return false;
  }
  return true;
}

bool GxMoviePlayerFile::IsOpen() const { return m_pDecoder != nullptr; }

void GxMoviePlayerFile::Close() {
  // The stop flag is set under the lock before the notify, so a worker about to wait sees the flag
  // instead of sleeping for ever. Join comes before the decoder is reset because the worker still
  // uses the decoder.
  if (m_pDecoder) {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_StopWorker = true;
    }
    // a decode in progress returns soon instead of finishing its packet
    m_pDecoder->Interrupt();
    m_WorkerWake.notify_all();
    m_Worker.Join();
    m_Worker.Reset();
  }
  if (m_pVoice) {
    m_pVoice->Pause();
    m_pVoice->Flush();
    m_pVoice.reset();  // the sound engine lets go of it at its next service
  }
  m_pDecoder.reset();
  m_pSource.reset();
  m_pRenderer.reset();
  // m_Volume, m_Synchronous and m_Generation are not reset here, so the seek generation keeps
  // counting across reopening.
  std::lock_guard<std::mutex> lock(m_Lock);
  m_LoopStart = 0;
  m_Playing = false;
  m_LoopsLeft = 0;
  m_UScale = m_VScale = 1.0f;
  m_Position = m_Clock = 0;
  m_HoldClock = false;
  m_FollowingSound = false;
  m_CompletePosted = false;
  m_HaveUpdateMs = false;
  m_Events.clear();
  m_StopWorker = false;
  m_SeekPending = false;
  m_Presenting = false;
  m_Queue.clear();
  m_Pool.clear();
  m_DecoderEnded = false;
  m_HeldAudio.clear();
  m_AudioBaseKnown = false;
  m_AudioEndSent = false;
  m_Info = GxMovieInfo();
}

bool GxMoviePlayerFile::Play(int loops, int volume) {
  std::lock_guard<std::mutex> lock(m_Lock);
  // The loop count is stored even when nothing is open; a negative count loops for ever, and each
  // completion takes one from a positive count.
  m_LoopsLeft = loops;
  if (!m_pDecoder) return false;
  m_Volume = volume;
  if (m_pVoice) m_pVoice->SetGain(GxMovieVolumeToGain(volume));
  // Play while already playing changes only the loop count and the volume; it never restarts the
  // movie.
  if (!m_Playing) {
    m_Playing = true;
    m_HoldClock = true;  // the first update shows the start, then time runs
    m_CompletePosted = false;
    m_HaveUpdateMs = false;
    if (m_pVoice) m_pVoice->Play();
  }
  m_WorkerWake.notify_all();
  return true;
}

bool GxMoviePlayerFile::Stop() {
  std::lock_guard<std::mutex> lock(m_Lock);
  // The position is kept, so a later Play resumes where the movie stopped.
  m_Playing = false;
  if (m_pVoice) m_pVoice->Pause();
  return m_pDecoder != nullptr;
}

void GxMoviePlayerFile::SetVolume(int volume) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Volume = volume;
  if (m_pVoice) m_pVoice->SetGain(GxMovieVolumeToGain(volume));
}

int GxMoviePlayerFile::GetVolume() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Volume;
}

void GxMoviePlayerFile::SetRate(double rate) {
  // a rate must move forwards; beyond 16 the sound cannot follow
  if (!(rate > 0.0) || rate > 16.0) return;
  std::lock_guard<std::mutex> lock(m_Lock);
  if (rate == m_Rate) return;
  m_Rate = rate;
  // queued sound was resampled for the old rate: decode it again from here
  if (m_pDecoder && m_Info.hasAudio) SeekLocked(m_Position);
}

double GxMoviePlayerFile::GetRate() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Rate;
}

void GxMoviePlayerFile::SetLoopStart(double seconds) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_LoopStart = std::max(0.0, seconds);
}

double GxMoviePlayerFile::GetLoopStart() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_LoopStart;
}

double GxMoviePlayerFile::GetDuration() {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_Info.duration > 0) return m_Info.duration;
  // Without a duration in the file, the length is known only after the decoder has ended: the end
  // of the last picture or sound decoded.
  return m_DecoderEnded ? m_MediaEnd : 0.0;
}

double GxMoviePlayerFile::GetStopTime() { return GetDuration(); }

double GxMoviePlayerFile::GetCurrentPosition() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Position;
}

int GxMoviePlayerFile::GetLoopsLeft() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Playing ? m_LoopsLeft : 0;
}

void GxMoviePlayerFile::SetCurrentPosition(double seconds) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_pDecoder) SeekLocked(seconds);
}

void GxMoviePlayerFile::SeekLocked(double seconds) {
  // The caller holds m_Lock. NaN and negative targets become 0, and targets past a known duration
  // become the duration.
  if (!(seconds > 0.0)) seconds = 0.0;
  if (m_Info.duration > 0 && seconds > m_Info.duration) seconds = m_Info.duration;
  m_Position = m_Clock = seconds;
  m_SeekTarget = seconds;
  m_SeekPending = true;
  // Decodes and seeks started before this one see a different generation and discard their
  // results.
  ++m_Generation;
  while (!m_Queue.empty()) {
    Recycle(std::move(m_Queue.front()));
    m_Queue.pop_front();
  }
  m_DecoderEnded = false;
  // m_MediaEnd restarts at the target and grows again from what is decoded after it.
  m_MediaEnd = seconds;
  m_AudioBaseKnown = false;
  m_AudioEndSent = false;
  m_HeldAudio.clear();
  if (m_pVoice) m_pVoice->Flush();
  m_CompletePosted = false;
  // The next Update keeps the clock at the target, and the first picture decoded after the seek is
  // shown at once.
  m_HoldClock = true;
  m_ShownSinceSeek = false;
  m_WorkerWake.notify_all();
}

void GxMoviePlayerFile::GetUVScale(float* u, float* v) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (u) *u = m_UScale;
  if (v) *v = m_VScale;
}

int GxMoviePlayerFile::GetVideoWidth() { return m_pRenderer ? m_pRenderer->GetVideoWidth() : 0; }
int GxMoviePlayerFile::GetVideoHeight() { return m_pRenderer ? m_pRenderer->GetVideoHeight() : 0; }
int GxMoviePlayerFile::GetVideoStride() { return m_pRenderer ? m_pRenderer->GetVideoStride() : 0; }

bool GxMoviePlayerFile::GetEvent(long* code, long* param1, long* param2) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_Events.empty()) return false;
  if (code) *code = m_Events.front().first;
  if (param1) *param1 = m_Events.front().second;
  if (param2) *param2 = 0;
  m_Events.pop_front();
  return true;
}

void GxMoviePlayerFile::PostEvent(long code) { m_Events.emplace_back(code, 0); }

bool GxMoviePlayerFile::IsPlaying() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Playing;
}

GxTextureMovie* GxMoviePlayerFile::GetTexture() { return m_pRenderer ? m_pRenderer->GetTexture() : nullptr; }

void GxMoviePlayerFile::SetSynchronous(bool on) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Synchronous = on;
}

GxMovieInfo GxMoviePlayerFile::GetInfo() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Info;
}

uint64_t GxMoviePlayerFile::GetPresentedFrames() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Presented;
}

uint64_t GxMoviePlayerFile::GetDroppedFrames() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Dropped;
}

double GxMoviePlayerFile::GetShownTime() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_ShownTime;
}

bool GxMoviePlayerFile::IsFollowingSound() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_FollowingSound;
}

std::shared_ptr<GxSoundStreamVoice> GxMoviePlayerFile::GetVoice() { return m_pVoice; }

bool GxMoviePlayerFile::CaughtUp() const {
  // Read under m_Lock by the synchronous wait in Update. The decoder has caught up when the next
  // queued picture lies in the future after at least one picture was shown since the seek, or when
  // the decoder has ended with nothing queued.
  if (m_SeekPending || m_Presenting) return false;
  if (!m_Queue.empty()) return m_ShownSinceSeek && m_Queue.front()->video.pts > m_Clock + kEpsilon;
  return m_DecoderEnded;
}

bool GxMoviePlayerFile::AtEnd() const {
  // For example, a last picture at 9.96 s lasting 0.04 s makes m_MediaEnd 10.0, and a position of
  // 9.9995 s already counts as the end.
  return m_DecoderEnded && m_Queue.empty() && !m_Presenting && !m_SeekPending && !m_FollowingSound &&
         m_Position + kEpsilon >= m_MediaEnd;
}

void GxMoviePlayerFile::Update(int64_t elapsedUs) {
  std::unique_lock<std::mutex> lock(m_Lock);
  if (!m_pDecoder) return;
  if (elapsedUs < 0) {
    const uint32_t now = GxTimeMs();
    // The unsigned difference stays right when the millisecond counter wraps; the first
    // measurement after Play or Open gives 0.
    elapsedUs = m_HaveUpdateMs ? int64_t(uint32_t(now - m_LastUpdateMs)) * 1000 : 0;
    m_LastUpdateMs = now;
    m_HaveUpdateMs = true;
  }
  if (m_Playing) {
    // the sound leads while a device (or a manual renderer) plays it and it
    // has not run out; else the frame clock
    const bool following = m_pVoice && m_pVoice->IsClockSource() && !m_pVoice->IsDrained() && m_AudioBaseKnown;
    // Right after a start or a seek the position stays put for one update, so the target picture
    // is shown before time runs.
    if (m_HoldClock) {
      m_HoldClock = false;
    } else if (following) {
      // At an audio speed of 2, for example, each played sound frame stands for two frames' worth
      // of movie time.
      const double heard = m_AudioBase + double(m_pVoice->GetPlayedFrames()) * m_AudioSpeed / kGxMovieAudioRate;
      // before the sound started the frame clock may have run a little ahead:
      // the picture then waits for the sound
      m_Position = std::max(m_Position, heard);
    } else {
      // For example, 16666 us at rate 1.5 moves the position by about 0.025 s.
      m_Position += double(elapsedUs) / 1e6 * m_Rate;
    }
    m_FollowingSound = following;
    m_Clock = m_Position;
    m_WorkerWake.notify_all();
    // wait_for releases m_Lock while it waits, so the worker can present; after kSyncWaitLimit the
    // update goes on with whatever is shown.
    if (m_Synchronous && m_Info.hasVideo &&
        !m_MainWake.wait_for(lock, kSyncWaitLimit, [this] { return CaughtUp() || m_StopWorker; })) {
      LogDebug(u"GxMoviePlayerFile %s: the decoder did not reach %f s in time\n", m_Path, m_Position);
    }
    if (!m_CompletePosted && AtEnd()) {
      PostEvent(GX_MOVIE_EC_COMPLETE);
      m_CompletePosted = true;
    }
  } else {
    m_WorkerWake.notify_all();  // decoding ahead before the start
  }
  if (m_Events.empty()) return;
  const long code = m_Events.front().first;
  m_Events.pop_front();
  if (code != GX_MOVIE_EC_COMPLETE) return;
  // A non-zero count rewinds to the loop start: a count of 2 plays the movie three times, and -1
  // repeats for ever. A count of zero stops the movie and rewinds it to 0.
  if (m_LoopsLeft != 0) {
    SeekLocked(m_LoopStart);
    if (m_LoopsLeft > 0) --m_LoopsLeft;
  } else {
    m_Playing = false;
    SeekLocked(0);
    if (m_pVoice) m_pVoice->Pause();
  }
}

std::unique_ptr<GxMoviePlayerFile::Frame> GxMoviePlayerFile::TakeFrame() {
  if (m_Pool.empty()) return std::make_unique<Frame>();
  std::unique_ptr<Frame> f = std::move(m_Pool.back());
  m_Pool.pop_back();
  return f;
}

void GxMoviePlayerFile::Recycle(std::unique_ptr<Frame> frame) {
  // At most kMaxQueuedFrames + 2 frames are kept for reuse; any frame beyond that is freed here.
  if (frame && m_Pool.size() < kMaxQueuedFrames + 2) m_Pool.push_back(std::move(frame));
}

void GxMoviePlayerFile::WriteHeldAudio() {
  // The caller holds m_Lock. With no voice, decoded sound is thrown away.
  if (!m_pVoice) {
    m_HeldAudio.clear();
    return;
  }
  if (!m_HeldAudio.empty()) {
    const uint32_t frames = uint32_t(m_HeldAudio.size() / kGxMovieAudioChannels);
    const uint32_t taken = m_pVoice->Write(m_HeldAudio.data(), frames);
    if (taken == frames || !m_pVoice->IsClockSource()) {
      // a voice nobody really listens to never holds the pictures back
      m_HeldAudio.clear();
    } else {
      // The part the voice could not take waits for the next call.
      m_HeldAudio.erase(m_HeldAudio.begin(), m_HeldAudio.begin() + ptrdiff_t(taken) * kGxMovieAudioChannels);
    }
  }
  // End of stream is sent once, and only after the decoder has ended and every held sample has
  // gone out.
  if (m_DecoderEnded && m_HeldAudio.empty() && !m_AudioEndSent) {
    m_pVoice->SetEndOfStream();
    m_AudioEndSent = true;
  }
}

int GxMoviePlayerFile::WorkerBody(GxThread*, void*) {
  // The worker holds m_Lock except around decoder and renderer calls. Each pass does one thing, in
  // this order: a pending seek, the picture due, one decode, or a wait.
  std::unique_lock<std::mutex> lock(m_Lock);
  std::unique_ptr<Frame> decoding;
  GxMovieAudioChunk chunk;
  while (!m_StopWorker) {
    if (m_SeekPending) {
      const double target = m_SeekTarget;
      const double speed = m_Rate;
      const uint32_t generation = m_Generation;
      m_SeekPending = false;
      // Seeking runs without the lock; if another seek arrives meanwhile, the generation differs
      // and the loop seeks again to the newer target.
      lock.unlock();
      m_pDecoder->SetAudioSpeed(speed);
      const bool ok = m_pDecoder->Seek(target);
      lock.lock();
      if (generation != m_Generation) continue;
      m_AudioSpeed = speed;
      m_AudioFrom = target;
      if (!ok) m_DecoderEnded = true;  // nothing more to show: the movie ends
      m_MainWake.notify_all();
      continue;
    }
    WriteHeldAudio();

    // the picture due at the clock, pictures already overtaken skipped; the
    // first picture after a start or a seek is due at once, so a movie
    // whose pictures begin a little late never opens on the clear colour
    if (m_Playing && !m_Queue.empty() && (m_Queue.front()->video.pts <= m_Clock + kEpsilon || !m_ShownSinceSeek)) {
      // For example, at a clock of 1.0 with pictures at 0.90, 0.93, 0.97 and 1.00 queued, the
      // first three are dropped and counted, and 1.00 is shown.
      while (m_Queue.size() >= 2 && m_Queue[1]->video.pts <= m_Clock + kEpsilon) {
        Recycle(std::move(m_Queue.front()));
        m_Queue.pop_front();
        ++m_Dropped;
      }
      std::unique_ptr<Frame> frame = std::move(m_Queue.front());
      m_Queue.pop_front();
      // Keeps CaughtUp and AtEnd false while the picture is drawn outside the lock.
      m_Presenting = true;
      lock.unlock();
      const bool shown = m_pRenderer->DoRenderSample(frame->video);
      lock.lock();
      m_Presenting = false;
      // a picture the texture could not take (no texture, a lock held
      // elsewhere) is gone all the same: the clock never waits for it
      m_ShownSinceSeek = true;
      if (shown) {
        m_ShownTime = frame->video.pts;
        ++m_Presented;
      }
      Recycle(std::move(frame));
      m_MainWake.notify_all();
      continue;
    }

    // a sound that leads must not run dry behind pictures muxed ahead of it:
    // while the voice holds little, more pictures may wait
    const bool soundLow = m_pVoice && m_pVoice->IsClockSource() && m_pVoice->GetQueuedFrames() < kLowSoundFrames;
    // At least 1, so a renderer that reports no size cannot cause a division by zero; a stride of
    // 2560 and a height of 360, for example, give 921600 bytes.
    const size_t frameBytes = std::max<size_t>(size_t(m_pRenderer->GetVideoStride()) * m_pRenderer->GetVideoHeight(), 1);
    // With little sound queued, the picture queue may grow to the larger of twice the usual count
    // and the number of pictures that fit in kLowSoundQueueBytes.
    const size_t maxFrames = soundLow ? std::max(2 * kMaxQueuedFrames, kLowSoundQueueBytes / frameBytes) : kMaxQueuedFrames;
    const bool room = !m_DecoderEnded && m_Queue.size() < maxFrames &&
                      m_HeldAudio.size() / kGxMovieAudioChannels < kMaxHeldAudioFrames;
    if (!room) {
      m_WorkerWake.wait(lock);
      continue;
    }
    // The frame stays in decoding until a picture is queued, so stale, dropped and sound-only
    // decodes reuse it.
    if (!decoding) decoding = TakeFrame();
    const uint32_t generation = m_Generation;
    lock.unlock();
    GxMovieDecoderError error;
    const GxMovieDecodeResult result = m_pDecoder->Decode(decoding->video, chunk, &error);
    lock.lock();
    if (m_StopWorker || generation != m_Generation) continue;  // a seek made it stale
    // a damaged time stamp far beyond the movie's length must not keep it
    // playing for ever: such pictures and sound are dropped
    const double limit = m_Info.duration > 0 ? m_Info.duration + 1.0 : 1e9;
    if (result == GxMovieDecodeResult::Video && !(decoding->video.pts <= limit)) continue;
    if (result == GxMovieDecodeResult::Audio && !(chunk.pts <= limit)) continue;
    switch (result) {
      case GxMovieDecodeResult::Video:
        m_MediaEnd = std::max(m_MediaEnd, decoding->video.pts + decoding->video.duration);
        m_Queue.push_back(std::move(decoding));
        break;
      case GxMovieDecodeResult::Audio: {
        const double step = m_AudioSpeed / kGxMovieAudioRate;
        double pts = chunk.pts;
        uint32_t frames = chunk.frames;
        const int16_t* samples = chunk.samples.data();
        // m_AudioFrom is the last seek target, so a chunk that ends before it is skipped whole.
        if (pts + frames * step <= m_AudioFrom) break;  // before the seek target
        if (pts < m_AudioFrom) {
          // Whole sound frames before the target are cut: a chunk starting 0.1 s early at speed 1
          // loses 0.1 s times kGxMovieAudioRate frames.
          const uint32_t skip = std::min(frames, uint32_t((m_AudioFrom - pts) / step));
          samples += size_t(skip) * kGxMovieAudioChannels;
          frames -= skip;
          pts += skip * step;
        }
        m_MediaEnd = std::max(m_MediaEnd, pts + frames * step);
        if (!m_pVoice) break;
        if (!m_AudioBaseKnown) {
          // The media time of the first sound kept after a seek; Update adds the played frames to
          // this base.
          m_AudioBase = pts;
          m_AudioBaseKnown = true;
        }
        m_HeldAudio.insert(m_HeldAudio.end(), samples, samples + size_t(frames) * kGxMovieAudioChannels);
        break;
      }
      case GxMovieDecodeResult::End:
        m_DecoderEnded = true;
        break;
      // An error ends the movie just as End does, and it is logged once per Open.
      case GxMovieDecodeResult::Error:
        m_DecoderEnded = true;
        if (!m_ErrorLogged) {
          m_ErrorLogged = true;
          LogWarning(u"Warning/GxMoviePlayerFile 動画のデコードが途中で止まりました (File=%s %s)\n", m_Path, error.text);
        }
        break;
    }
    // Sound reaches the voice right after it is decoded, and the notify wakes a synchronous Update
    // that is waiting on the queue.
    WriteHeldAudio();
    m_MainWake.notify_all();
  }
  return 0;
}
