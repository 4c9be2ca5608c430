// The back end with ring-buffer players (secondary buffers with position
// notifications), mixed by the engine in the SDL2 audio callback or by hand.
// Volumes are hundredths of a decibel, -9600 to 0.
#pragma once

#include <memory>

#include "audio/audio_event.h"
#include "audio/sound_engine.h"
#include "audio/sound_mixer.h"
#include "base/volume_rules.h"  // GxLinearToAttenuation, the curve of this back end
#include "thread/thread.h"

class GxSound;

// Also a voice listener, so that without a device the mixer's notification reaches OnNotify.
class GxSoundBufferStream : public GxPlayBuffer, public GxMixVoice::Listener {
 public:
  // With quarter-second chunks the ring holds about four seconds.
  static constexpr uint32_t kRingChunks = 16;
  // Caps the chunks decoded in one wake-up.
  static constexpr uint32_t kMaxRefillPerWake = 4;

  GxSoundBufferStream(GxSoundMixer* mixer, bool threaded) : m_pMixer(mixer), m_Threaded(threaded) {}
  ~GxSoundBufferStream() override;

  bool Create(GxSoundLoaderBase* loader, bool use3D);
  bool Play(int loopCount, uint32_t startSample, uint32_t loopSample) override;
  void Stop() override;
  void SetVolume(double volume) override;
  bool IsPlaying() override;

  // One wake-up of the streaming thread: refills the chunks played since the
  // last wake-up (at most four).
  void StreamStep();
  // Without a device, the refill runs directly inside the voice's notification.
  void OnNotify() override { StreamStep(); }
  void Apply3D(const GxSound3DEmitter& emitter, const GxSound3DListener& listener) override;

  uint32_t GetChunkSize() const { return m_ChunkSize; }
  uint32_t GetRingSize() const { return m_RingSize; }

 private:
  bool FillBuffer(uint32_t offset, uint32_t bytes);
  int ThreadBody(GxThread* thread, void* param);

  // Guards this buffer's state; every method takes it before the mixer lock.
  GxMutex m_Mutex;
  GxSoundMixer* m_pMixer;
  bool m_Threaded;
  // Made by the mixer in Create and returned through DestroyVoice; null after any failure.
  GxMixVoice* m_pVoice = nullptr;
  GxAudioEvent m_Notify;
  GxThread m_Thread;
  GxSoundLoaderBase* m_pLoader = nullptr;
  uint32_t m_ChunkSize = 0;
  uint32_t m_RingSize = 0;
  uint32_t m_TotalLength = 0;
  uint32_t m_LoopSample = 0;
  // Negative loops forever, zero plays to the end, positive counts down one per loop seek.
  int m_LoopCount = 0;
  // Starts at the last ring index so that the first refill is chunk 0.
  int m_LastRefilled = kRingChunks - 1;
  // Byte offset of the play cursor at the previous wake-up.
  uint32_t m_LastCursor = 0;
  // Total bytes the cursor has moved since Play, wraps included.
  uint64_t m_BytesPlayed = 0;
  uint64_t m_BytesWritten = 0;  // bytes of sound (not silence) put into the ring
  bool m_EndOfData = false;
  bool m_3D = false;  // mono and created with 3D
  // Decode staging, so the mixer lock covers only the copy into the voice.
  std::vector<uint8_t> m_Scratch;
};

class GxSoundBufferStatic : public GxPlayBuffer {
 public:
  explicit GxSoundBufferStatic(GxSoundMixer* mixer) : m_pMixer(mixer) {}
  ~GxSoundBufferStatic() override;
  bool Create(GxSoundLoaderBase* loader, bool use3D);
  bool Play(int loopCount, uint32_t startSample, uint32_t loopSample) override;
  void Stop() override;
  void SetVolume(double volume) override;
  bool IsPlaying() override;
  void Apply3D(const GxSound3DEmitter& emitter, const GxSound3DListener& listener) override;

 private:
  GxSoundMixer* m_pMixer;
  GxMixVoice* m_pVoice = nullptr;
  bool m_3D = false;
};

class GxSoundPlayerBase : public GxPlayerCore {
 public:
  explicit GxSoundPlayerBase(GxSound* owner) : m_pOwner(owner) {}

 protected:
  // Matches the point where AttenuationToGain gives silence.
  double MinVolume() const override { return -9600.0; }
  // A length of zero is refused for this back end.
  bool RefusesEmpty() const override { return true; }
  const char16_t* MsgLoaderFile() const override { return u"GxSoundPlayerStatic::PlayFromFile ローダー作成に失敗(%s)\n"; }
  const char16_t* MsgEmptyFile() const override {
    return u"GxSoundPlayerStatic::PlayFromFile 長さ0のファイルを再生しようとしました(%s)\n";
  }
  GxSound* m_pOwner;
};

class GxSoundPlayerStream : public GxSoundPlayerBase {
 public:
  using GxSoundPlayerBase::GxSoundPlayerBase;

 protected:
  std::unique_ptr<GxPlayBuffer> CreateBuffer(GxSoundLoaderBase* loader, bool use3D) override;
  // The stream buffer reads through the loader on each refill; the static one copies all data in
  // Create.
  bool KeepsLoader() const override { return true; }
  const char16_t* MsgSeekFile() const override {
    return u"GxSoundPlayerStream::PlayFromFile シーク不可能な位置が指定されました(%s)\n";
  }
  const char16_t* MsgLoaderMemory() const override { return u"GxSoundPlayerStream::PlayFromMemory ローダー作成に失敗\n"; }
  const char16_t* MsgSeekMemory() const override {
    return u"GxSoundPlayerStream::PlayFromMemory シーク不可能な位置が指定されました\n";
  }
  const char16_t* MsgConeAngle() const override {
    return u"Error/GxSoundBufferStream::SetConeAngle OutAngleはInAngle以上である必要があります\n";
  }
};

class GxSoundPlayerStatic : public GxSoundPlayerBase {
 public:
  using GxSoundPlayerBase::GxSoundPlayerBase;

 protected:
  std::unique_ptr<GxPlayBuffer> CreateBuffer(GxSoundLoaderBase* loader, bool use3D) override;
  bool KeepsLoader() const override { return false; }
  const char16_t* MsgSeekFile() const override {
    return u"GxSoundPlayerStatic::PlayFromFile シーク不可能な位置が指定されました(%s)\n";
  }
  const char16_t* MsgLoaderMemory() const override { return u"GxSoundPlayerStatic::PlayFromMemory ローダー作成に失敗\n"; }
  const char16_t* MsgSeekMemory() const override {
    return u"GxSoundPlayerStatic::PlayFromMemory シーク不可能な位置が指定されました\n";
  }
  const char16_t* MsgConeAngle() const override {
    return u"Error/GxSoundBufferStatic::::SetConeAngle OutAngleはInAngle以上である必要があります\n";
  }
};

class GxSound : public GxSoundEngineBase {
 public:
  GxSound();
  ~GxSound() override;

  // window: the main window (unused by SDL); use3D switches positional
  // sound on (pan, distance, cones and Doppler in the engine's own mix).
  bool Initialize(void* window, bool use3D, GxAudioOutput output = GxAudioOutput::Device);
  void Finalize();

  // Hundredths of a decibel to a linear factor: 10^(v / 2000).
  double VolumeToGain(double volume) const override;
  // Zero hundredths of a decibel is a gain of 1.
  double FullVolume() const override { return 0.0; }

  // Owned by m_pMixer and freed in Finalize; null before Initialize.
  GxSoundMixer* GetMixer() { return m_pMixer.get(); }
  // True only with an open SDL device; then stream buffers refill on their own threads.
  bool IsThreaded() const { return m_OutputState == GxAudioOutputState::Device; }

 protected:
  std::unique_ptr<GxPlayerCore> NewStreamPlayer() override;
  std::unique_ptr<GxPlayerCore> NewStaticPlayer() override;
  void RenderOutput(int16_t* out, uint32_t frames) override;
  bool AttachStreamVoice(GxSoundStreamVoice* voice) override;
  void DetachStreamVoice(GxSoundStreamVoice* voice) override;

 private:
  // SDL calls this with the GxSound as userdata.
  static void AudioCallback(void* self, uint8_t* stream, int len);

  std::unique_ptr<GxSoundMixer> m_pMixer;
  // Zero means no device is open.
  uint32_t m_DeviceId = 0;
  // Set only after SDL's audio init succeeds, so quit is called once for it.
  bool m_SdlStarted = false;
};
