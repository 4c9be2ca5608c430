// The ring-buffer mixer of the SDL back end: each voice is a secondary
// buffer (a block of PCM bytes with a play cursor); the mixer sums the
// playing voices into 44.1 kHz 16-bit stereo, in the device callback or by
// hand.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "audio/audio_event.h"
#include "audio/sound_loader.h"

class GxSoundStreamVoice;

class GxMixVoice {
 public:
  // Called by the mixer (without its lock) when the cursor crossed a
  // notification position and the refills run in the rendering thread.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void OnNotify() = 0;
  };

  GxWaveFormat m_Format;
  std::vector<uint8_t> m_Data;  // the buffer's bytes (whole frames)
  uint32_t m_Frames = 0;
  // cursor in frames with a 32-bit fraction for rate conversion
  uint64_t m_Cursor = 0;
  uint64_t m_Step = 1ull << 32;
  bool m_Playing = false;
  bool m_Looping = false;
  float m_Gain = 1.0f;
  // positional sound (mono voices): pan gains, distance and cone gain, and
  // the Doppler factor of the playback rate
  float m_PanLeft = 1.0f, m_PanRight = 1.0f;
  float m_Gain3D = 1.0f;
  double m_Pitch = 1.0;
  uint64_t m_FramesPlayed = 0;
  uint64_t m_StopAfter = UINT64_MAX;  // stop once this many frames have played
  // notification: every m_NotifyPeriod frames, at m_NotifyOffset within the period
  uint32_t m_NotifyPeriod = 0;
  uint32_t m_NotifyOffset = 0;
  GxAudioEvent* m_pNotifyEvent = nullptr;  // threaded refills
  Listener* m_pListener = nullptr;         // refills in the rendering thread
  bool m_NotifyPending = false;

  uint32_t CursorFrame() const { return uint32_t(m_Cursor >> 32); }
};

class GxSoundMixer {
 public:
  explicit GxSoundMixer(uint32_t outputRate = 44100) : m_OutputRate(outputRate) {}

  GxMixVoice* CreateVoice(const GxWaveFormat& format, uint32_t bytes);
  void DestroyVoice(GxMixVoice* voice);

  // Mixes frames of interleaved stereo into out (null: advance only). Voices
  // with a listener are notified after the mix, in this thread.
  void Mix(int16_t* out, uint32_t frames);

  // Stream voices (44.1 kHz stereo, pulled at the output rate) mixed after
  // the buffer voices.
  void AddStream(GxSoundStreamVoice* voice);
  void RemoveStream(GxSoundStreamVoice* voice);

  std::mutex& GetLock() { return m_Lock; }
  uint32_t GetOutputRate() const { return m_OutputRate; }

 private:
  void MixVoice(GxMixVoice& v, float* acc, uint32_t frames);

  std::mutex m_Lock;
  uint32_t m_OutputRate;
  std::vector<GxMixVoice*> m_Voices;
  std::vector<GxSoundStreamVoice*> m_Streams;
  std::vector<int16_t> m_StreamBlock;
  std::vector<float> m_Acc;
  std::vector<GxMixVoice::Listener*> m_Notify;  // reused: no allocation per block
};
