/*
 * Keeps a fixed-size ring of interleaved stereo frames between a producing owner and a consuming
 * back end, with every counter guarded by one mutex. Write appends at m_Head + m_Count and Read
 * removes from m_Head, each copying in at most two runs when the data wraps past the end of the
 * ring. m_Written counts frames accepted and m_Played frames the back end reports as played, both
 * since the last Flush. Flush empties the ring and bumps m_Generation, so reports tagged with an
 * older generation are ignored. The gain is atomic and is set without the lock.
 */
#include "audio/stream_voice.h"

#include <algorithm>
#include <cstring>

// The capacity is raised to at least 1 frame, so the modulo arithmetic below never divides by
// zero.
GxSoundStreamVoice::GxSoundStreamVoice(uint32_t capacityFrames, bool clockSource)
    : m_Ring(size_t(std::max<uint32_t>(capacityFrames, 1)) * kChannels),
      m_Capacity(std::max<uint32_t>(capacityFrames, 1)),
      m_ClockSource(clockSource) {}

uint32_t GxSoundStreamVoice::Write(const int16_t* samples, uint32_t frames) {
  std::lock_guard<std::mutex> lock(m_Lock);
  // Frames beyond the free space are dropped, and the return value says how many fit. Example:
  // capacity 8 with 6 queued takes 2 of 5.
  const uint32_t n = std::min(frames, m_Capacity - m_Count);
  uint32_t tail = (m_Head + m_Count) % m_Capacity;
  uint32_t done = 0;
  while (done < n) {
    // Each run stops at the ring's end. Example: capacity 8, tail 6 and n 3 copy 2 frames to slots
    // 6 and 7, then 1 to slot 0.
    const uint32_t run = std::min(n - done, m_Capacity - tail);
    std::memcpy(&m_Ring[size_t(tail) * kChannels], samples + size_t(done) * kChannels,
                size_t(run) * kChannels * sizeof(int16_t));
    done += run;
    tail = (tail + run) % m_Capacity;
  }
  m_Count += n;
  m_Written += n;
  return n;
}

uint32_t GxSoundStreamVoice::GetFreeFrames() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Capacity - m_Count;
}

void GxSoundStreamVoice::SetEndOfStream() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_EndOfStream = true;
}

void GxSoundStreamVoice::Play() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Paused = false;
}

void GxSoundStreamVoice::Pause() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Paused = true;
}

bool GxSoundStreamVoice::IsPaused() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Paused;
}

void GxSoundStreamVoice::Flush() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Head = m_Count = 0;
  m_Written = m_Played = 0;
  m_EndOfStream = false;
  ++m_Generation;
}

void GxSoundStreamVoice::SetGain(float gain) { m_Gain.store(std::clamp(gain, 0.0f, 1.0f)); }

uint64_t GxSoundStreamVoice::GetPlayedFrames() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Played;
}

uint32_t GxSoundStreamVoice::GetQueuedFrames() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Count;
}

bool GxSoundStreamVoice::IsDrained() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_EndOfStream && m_Count == 0 && m_Played >= m_Written;
}

uint32_t GxSoundStreamVoice::Read(int16_t* out, uint32_t frames, uint32_t* generation) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (generation) *generation = m_Generation;
  // While paused nothing is consumed, so the queue holds its frames and no new played frames are
  // taken from it.
  if (m_Paused) return 0;
  const uint32_t n = std::min(frames, m_Count);
  uint32_t done = 0;
  while (done < n) {
    const uint32_t run = std::min(n - done, m_Capacity - m_Head);
    std::memcpy(out + size_t(done) * kChannels, &m_Ring[size_t(m_Head) * kChannels],
                size_t(run) * kChannels * sizeof(int16_t));
    done += run;
    m_Head = (m_Head + run) % m_Capacity;
  }
  m_Count -= n;
  return n;
}

void GxSoundStreamVoice::SetPlayed(uint32_t generation, uint64_t played) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (generation != m_Generation) return;
  // The played count never moves backward and never passes the written count.
  m_Played = std::max(m_Played, std::min(played, m_Written));
}

void GxSoundStreamVoice::AddPlayed(uint32_t generation, uint64_t frames) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (generation != m_Generation) return;
  // Clamped to m_Written, so a report can never count frames that were not queued.
  m_Played = std::min(m_Played + frames, m_Written);
}

uint32_t GxSoundStreamVoice::GetGeneration() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Generation;
}
