/*
 * Mixes buffered voices and externally fed stream voices into interleaved 16-bit stereo at the
 * output rate. Each GxMixVoice has a 32.32 fixed-point cursor that advances by its step (source
 * rate over output rate, times pitch), with linear interpolation between neighbouring frames.
 * Stream voices are already at the output rate and are summed with their gain. Mix works in blocks
 * of at most 512 frames, accumulating floats under m_Lock, then calls the notify listeners after
 * the lock is released. Voice creation and removal take the same lock, so the lists never change
 * within a block.
 */
#include "audio/sound_mixer.h"

#include <algorithm>
#include <cmath>

#include "audio/stream_voice.h"

namespace {

// 8-bit data is unsigned around 128 and scaled by 256, so byte 0 gives −32768. A mono source
// returns channel 0 for both sides.
inline float SampleAt(const GxMixVoice& v, uint32_t frame, int channel) {
  const uint8_t* p = v.m_Data.data() + size_t(frame) * v.m_Format.nBlockAlign;
  const int c = v.m_Format.nChannels >= 2 ? channel : 0;
  if (v.m_Format.wBitsPerSample == 8) return float((int(p[c]) - 128) * 256);
  return float(int16_t(uint16_t(p[c * 2] | (p[c * 2 + 1] << 8))));
}

// Counts the notify points (offset, offset+period, …) that played frames have reached. With period
// 1000 and offset 500: 499 → 0, 500 → 1, 1500 → 2.
inline uint64_t NotifyCount(uint64_t played, uint32_t period, uint32_t offset) {
  return played >= offset ? (played - offset) / period + 1 : 0;
}

}  // namespace

GxMixVoice* GxSoundMixer::CreateVoice(const GxWaveFormat& format, uint32_t bytes) {
  auto* v = new GxMixVoice;
  v->m_Format = format;
  v->m_Frames = format.nBlockAlign ? bytes / format.nBlockAlign : 0;
  v->m_Data.assign(size_t(v->m_Frames) * format.nBlockAlign, format.wBitsPerSample == 8 ? 128 : 0);
  // Example: a 22050 Hz source into 44100 Hz gives 0x80000000, half a source frame per output
  // frame. The buffer starts silent (128 for 8-bit data).
  v->m_Step = (uint64_t(format.nSamplesPerSec) << 32) / m_OutputRate;
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Voices.push_back(v);
  return v;
}

// The voice leaves the list under the lock before it is deleted, so Mix never reaches freed
// memory.
void GxSoundMixer::DestroyVoice(GxMixVoice* voice) {
  if (!voice) return;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Voices.erase(std::remove(m_Voices.begin(), m_Voices.end(), voice), m_Voices.end());
  }
  delete voice;
}

void GxSoundMixer::AddStream(GxSoundStreamVoice* voice) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Streams.push_back(voice);
}

void GxSoundMixer::RemoveStream(GxSoundStreamVoice* voice) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Streams.erase(std::remove(m_Streams.begin(), m_Streams.end(), voice), m_Streams.end());
}

void GxSoundMixer::MixVoice(GxMixVoice& v, float* acc, uint32_t frames) {
  if (v.m_Frames == 0) {
    v.m_Playing = false;
    return;
  }
  const float left = v.m_Gain * v.m_Gain3D * v.m_PanLeft;
  const float right = v.m_Gain * v.m_Gain3D * v.m_PanRight;
  // Pitch scales the step; at exactly 1.0 the precomputed step is used unchanged.
  const uint64_t step = v.m_Pitch == 1.0 ? v.m_Step : uint64_t(double(v.m_Step) * v.m_Pitch);
  for (uint32_t i = 0; i < frames && v.m_Playing; ++i) {
    if (v.m_FramesPlayed >= v.m_StopAfter) {
      v.m_Playing = false;
      break;
    }
    const uint32_t f = v.CursorFrame();
    const uint32_t frac = uint32_t(v.m_Cursor);
    float l = SampleAt(v, f, 0);
    float r = SampleAt(v, f, 1);
    // frac/2^32 is the position between frames. At the last frame the next frame wraps to 0 when
    // looping; otherwise the last frame is held.
    if (frac != 0) {
      uint32_t next = f + 1;
      if (next >= v.m_Frames) next = v.m_Looping ? 0 : f;
      const float t = float(frac) * (1.0f / 4294967296.0f);
      l += (SampleAt(v, next, 0) - l) * t;
      r += (SampleAt(v, next, 1) - r) * t;
    }
    acc[i * 2] += l * left;
    acc[i * 2 + 1] += r * right;

    v.m_Cursor += step;
    // Counts source frames crossed, not output frames. m_StopAfter and the notify points are
    // measured in the same unit.
    const uint32_t advanced = v.CursorFrame() - f;
    const uint64_t before = v.m_FramesPlayed;
    v.m_FramesPlayed += advanced;
    if (v.m_NotifyPeriod && NotifyCount(v.m_FramesPlayed, v.m_NotifyPeriod, v.m_NotifyOffset) >
                                NotifyCount(before, v.m_NotifyPeriod, v.m_NotifyOffset)) {
      if (v.m_pNotifyEvent) v.m_pNotifyEvent->Set();
      if (v.m_pListener) v.m_NotifyPending = true;
    }
    if (v.CursorFrame() >= v.m_Frames) {
      if (v.m_Looping) {
        v.m_Cursor -= uint64_t(v.m_Frames) << 32;
        while (v.CursorFrame() >= v.m_Frames) v.m_Cursor -= uint64_t(v.m_Frames) << 32;
      } else {
        v.m_Playing = false;
        v.m_Cursor = uint64_t(v.m_Frames) << 32;
      }
    }
    if (v.m_FramesPlayed >= v.m_StopAfter) v.m_Playing = false;
  }
}

void GxSoundMixer::Mix(int16_t* out, uint32_t frames) {
  // Refills triggered inside a block run before the next block, so blocks
  // stay well below a chunk.
  const uint32_t kBlock = 512;
  uint32_t done = 0;
  while (done < frames) {
    const uint32_t n = std::min(kBlock, frames - done);
    std::vector<GxMixVoice::Listener*>& notify = m_Notify;
    notify.clear();
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Acc.assign(size_t(n) * 2, 0.0f);
      for (GxMixVoice* v : m_Voices) {
        if (v->m_Playing) MixVoice(*v, m_Acc.data(), n);
        if (v->m_NotifyPending) {
          v->m_NotifyPending = false;
          if (v->m_pListener) notify.push_back(v->m_pListener);
        }
      }
      // the stream voices' frames are already at the output rate; a voice
      // that runs dry leaves silence and its played count stands still
      m_StreamBlock.resize(size_t(n) * 2);
      for (GxSoundStreamVoice* s : m_Streams) {
        uint32_t generation = 0;
        const uint32_t got = s->Read(m_StreamBlock.data(), n, &generation);
        const float gain = s->GetGain();
        for (uint32_t i = 0; i < got * 2; ++i) m_Acc[i] += float(m_StreamBlock[i]) * gain;
        s->AddPlayed(generation, got);
      }
      if (out) {
        for (uint32_t i = 0; i < n * 2; ++i) {
          out[size_t(done) * 2 + i] = int16_t(std::clamp(std::lrint(m_Acc[i]), -32768L, 32767L));
        }
      }
    }
    // Runs outside m_Lock, so a listener that calls back into the mixer does not lock the mutex it
    // would otherwise be waiting on.
    for (GxMixVoice::Listener* l : notify) l->OnNotify();
    done += n;
  }
}
