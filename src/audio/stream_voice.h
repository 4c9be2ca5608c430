// A voice fed by its owner with sound as it is decoded (a movie's sound
// track): a queue of 44.1 kHz interleaved stereo 16-bit frames that the back
// end plays through a voice of its own, with its own gain, and a count of
// the frames really played that the owner uses as its clock. Opened from a
// back end with GxSoundEngineBase::OpenStreamVoice; see docs/audio.md.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class GxSoundStreamVoice {
 public:
  static constexpr uint32_t kRate = 44100;
  static constexpr uint32_t kChannels = 2;

  // capacity: the most frames the queue holds.
  GxSoundStreamVoice(uint32_t capacityFrames, bool clockSource);
  GxSoundStreamVoice(const GxSoundStreamVoice&) = delete;
  GxSoundStreamVoice& operator=(const GxSoundStreamVoice&) = delete;

  // --- the owner, producing (one thread) ---
  // Appends as many frames as fit; returns how many were taken.
  uint32_t Write(const int16_t* samples, uint32_t frames);
  uint32_t GetFreeFrames() const;
  // Nothing more follows until the next Flush: running dry is the end, not
  // a gap.
  void SetEndOfStream();

  // --- the owner, controlling ---
  void Play();
  void Pause();
  bool IsPaused() const;
  // Drops everything queued (also what the back end holds) and starts the
  // played count at 0 again: a seek or a loop.
  void Flush();
  // Linear gain, 0 to 1.
  void SetGain(float gain);
  // Frames played since the last Flush.
  uint64_t GetPlayedFrames() const;
  uint32_t GetQueuedFrames() const;
  // The end of stream was set and every frame written has been played.
  bool IsDrained() const;
  // Played in real time by an output device, or as fast as the caller
  // renders (manual output): its played count is a clock worth following.
  // False on a back end that only advances with the engine clock (silent
  // and headless runs) and once the back end has stopped.
  bool IsClockSource() const { return m_ClockSource.load() && m_Attached.load(); }
  bool IsAttached() const { return m_Attached.load(); }

  // --- the back end ---
  // Takes up to frames frames; 0 while paused. generation receives the
  // flush generation the frames belong to.
  uint32_t Read(int16_t* out, uint32_t frames, uint32_t* generation);
  // Reports the frames played so far in a generation (ignored when a Flush
  // came in between).
  void SetPlayed(uint32_t generation, uint64_t played);
  void AddPlayed(uint32_t generation, uint64_t frames);
  uint32_t GetGeneration() const;
  float GetGain() const { return m_Gain.load(); }
  // The back end stops serving the voice (it is shutting down).
  void Detach() { m_Attached.store(false); }

 private:
  mutable std::mutex m_Lock;
  std::vector<int16_t> m_Ring;
  uint32_t m_Capacity;
  uint32_t m_Head = 0;   // first queued frame
  uint32_t m_Count = 0;  // queued frames
  uint64_t m_Written = 0;  // since the last Flush
  uint64_t m_Played = 0;
  uint32_t m_Generation = 0;
  bool m_Paused = true;
  bool m_EndOfStream = false;
  std::atomic<float> m_Gain{1.0f};
  std::atomic<bool> m_ClockSource;
  std::atomic<bool> m_Attached{true};
};
