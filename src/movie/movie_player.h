// GxMoviePlayerFile: one movie file playing into a GxTextureMovie. The file
// is read through the file layer (GxMovieSourceFilterFile), decoded by the
// platform's movie decoder on a worker thread that writes each picture into
// the texture's back buffer when the movie's clock reaches it; the sound
// plays on a stream voice of the chosen sound engine. The clock is the
// sound's (frames really played) when a device or a manual renderer plays
// it, else the frame clock that Update advances. See docs/movie.md.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "base/gxstring.h"
#include "movie/movie_renderer.h"
#include "movie/movie_source.h"
#include "platform/movie_decoder.h"
#include "thread/thread.h"

class GxTextureMovie;
class GxSoundStreamVoice;

// Events of a player's queue (the numbers of the classic media events).
enum : long {
  GX_MOVIE_EC_COMPLETE = 0x01,    // the movie reached its end
  GX_MOVIE_EC_ERRORABORT = 0x03,  // decoding stopped on damaged data (the end follows)
};

// The interface of a movie player (no data).
class GxMoviePlayerBase {
 public:
  virtual ~GxMoviePlayerBase() = default;
  virtual void Close() = 0;
  virtual bool Play(int loops, int volume) = 0;
  virtual bool Stop() = 0;
  virtual void SetVolume(int volume) = 0;
  virtual void SetRate(double rate) = 0;
  virtual void SetLoopStart(double seconds) = 0;
  virtual double GetLoopStart() = 0;
  virtual double GetStopTime() = 0;
  virtual double GetDuration() = 0;
  virtual double GetCurrentPosition() = 0;
  virtual int GetLoopsLeft() = 0;
  virtual void SetCurrentPosition(double seconds) = 0;
  virtual void GetUVScale(float* u, float* v) = 0;
  virtual int GetVideoWidth() = 0;
  virtual int GetVideoHeight() = 0;
  virtual int GetVideoStride() = 0;
  // Takes the oldest event of the queue; false when it is empty.
  virtual bool GetEvent(long* code, long* param1, long* param2) = 0;
  // Once per frame on the main thread. elapsedUs: the time since the last
  // call (the frame clock); negative measures it with the engine clock.
  virtual void Update(int64_t elapsedUs = -1) = 0;
  virtual bool IsPlaying() = 0;
  virtual void Reserved() {}
  virtual GxTextureMovie* GetTexture() = 0;
};

class GxMoviePlayerFile : public GxMoviePlayerBase {
 public:
  // Pictures decoded ahead of the clock, at most.
  static constexpr size_t kMaxQueuedFrames = 6;
  // Sound queued on the voice (2 s) and held back by the worker (1 s), at most.
  static constexpr uint32_t kVoiceFrames = 2 * 44100;
  static constexpr uint32_t kMaxHeldAudioFrames = 44100;
  // Below this much queued sound (a quarter second) more pictures may wait,
  // up to this many bytes of them (a file may mux its sound well behind
  // its pictures).
  static constexpr uint32_t kLowSoundFrames = 11025;
  static constexpr size_t kLowSoundQueueBytes = 64u << 20;

  GxMoviePlayerFile();
  ~GxMoviePlayerFile() override;

  // Opens the file into the texture (not owned; it must outlive the
  // player's Close). Logs and returns false when the file is refused.
  bool Open(const GxString& path, GxTextureMovie* texture, bool dynamic);
  bool IsOpen() const;

  void Close() override;
  bool Play(int loops, int volume) override;
  bool Stop() override;
  void SetVolume(int volume) override;
  void SetRate(double rate) override;
  void SetLoopStart(double seconds) override;
  double GetLoopStart() override;
  double GetStopTime() override;
  double GetDuration() override;
  double GetCurrentPosition() override;
  int GetLoopsLeft() override;
  void SetCurrentPosition(double seconds) override;
  void GetUVScale(float* u, float* v) override;
  int GetVideoWidth() override;
  int GetVideoHeight() override;
  int GetVideoStride() override;
  bool GetEvent(long* code, long* param1, long* param2) override;
  void Update(int64_t elapsedUs = -1) override;
  bool IsPlaying() override;
  GxTextureMovie* GetTexture() override;

  // Deterministic runs: each Update waits until the picture due at the
  // clock is in the texture (bounded), so the same update shows the same
  // picture every time.
  void SetSynchronous(bool on);
  double GetRate();
  int GetVolume();
  const GxString& GetPath() const { return m_Path; }
  // What the decoder found (for the debug tools and the tests).
  GxMovieInfo GetInfo();
  // Pictures written into the texture / skipped because a later one was
  // already due, since Open.
  uint64_t GetPresentedFrames();
  uint64_t GetDroppedFrames();
  // The pts of the picture last written into the texture (-1: none yet).
  double GetShownTime();
  // True while the sound's clock leads (else the frame clock).
  bool IsFollowingSound();
  // The sound voice, when the movie has sound and a sound engine runs.
  std::shared_ptr<GxSoundStreamVoice> GetVoice();

 private:
  struct Frame {
    GxMovieVideoFrame video;
  };

  int WorkerBody(GxThread* thread, void* param);
  // All of these with m_Lock held.
  void SeekLocked(double seconds);
  void WriteHeldAudio();
  bool CaughtUp() const;
  bool AtEnd() const;
  void PostEvent(long code);
  std::unique_ptr<Frame> TakeFrame();
  void Recycle(std::unique_ptr<Frame> frame);

  GxString m_Path;
  std::unique_ptr<GxMovieSourceFilterFile> m_pSource;
  std::unique_ptr<GxMovieDecoder> m_pDecoder;
  std::unique_ptr<GxMovieRenderer> m_pRenderer;
  std::shared_ptr<GxSoundStreamVoice> m_pVoice;
  GxThread m_Worker;
  GxMovieInfo m_Info;
  GxMovieSubtype m_Subtype = GxMovieSubtype::None;

  mutable std::mutex m_Lock;
  std::condition_variable m_WorkerWake;  // commands and clock changes
  std::condition_variable m_MainWake;    // pictures written, decoding progress

  // state of the movie (main thread, under m_Lock)
  bool m_Playing = false;
  int m_LoopsLeft = 0;
  float m_UScale = 1.0f, m_VScale = 1.0f;
  double m_LoopStart = 0;
  double m_Rate = 1.0;
  int m_Volume = 0;
  double m_Position = 0;  // the clock, seconds of the movie
  bool m_HoldClock = false;  // the next Update shows the position without advancing
  bool m_Synchronous = false;
  bool m_FollowingSound = false;
  bool m_CompletePosted = false;
  uint32_t m_LastUpdateMs = 0;
  bool m_HaveUpdateMs = false;
  std::deque<std::pair<long, long>> m_Events;  // code, parameter

  // shared with the worker (under m_Lock)
  bool m_StopWorker = false;
  uint32_t m_Generation = 0;  // changes with every seek
  bool m_SeekPending = false;
  double m_SeekTarget = 0;
  double m_Clock = 0;  // what the worker presents against
  bool m_Presenting = false;
  std::deque<std::unique_ptr<Frame>> m_Queue;
  std::vector<std::unique_ptr<Frame>> m_Pool;
  bool m_DecoderEnded = false;
  double m_MediaEnd = 0;  // end of the last picture or sound decoded
  double m_AudioFrom = 0;  // sound before this (a seek target) is dropped
  bool m_AudioBaseKnown = false;
  double m_AudioBase = 0;  // movie time of the voice's first frame
  bool m_AudioEndSent = false;
  double m_AudioSpeed = 1.0;  // the rate the decoder resamples for
  std::vector<int16_t> m_HeldAudio;  // decoded sound the voice had no room for
  double m_ShownTime = -1;
  bool m_ShownSinceSeek = false;  // the first picture after a start or seek shows at once
  uint64_t m_Presented = 0;
  uint64_t m_Dropped = 0;
  bool m_ErrorLogged = false;
};

// Hundredths of a decibel (0 full, -10000 silent) as the linear gain of the
// sound engines.
float GxMovieVolumeToGain(int volume);
