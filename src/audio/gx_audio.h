// The back end with queued-buffer voices on OpenAL Soft. Volumes are linear
// factors 0.0 to 1.0. Stream voices keep two half-second chunks queued and
// refill one chunk at each buffer end; static voices hold the whole sound.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/audio_event.h"
#include "audio/sound_engine.h"
#include "thread/thread.h"

class GxAudio;
struct GxAudioStreamOut;

class GxAudioBufferStream : public GxPlayBuffer {
 public:
  static constexpr int kBuffers = 4;

  GxAudioBufferStream(GxAudio* owner, bool threaded) : m_pOwner(owner), m_Threaded(threaded) {}
  ~GxAudioBufferStream() override;

  bool Create(GxSoundLoaderBase* loader, bool use3D = false);
  bool Play(int loopCount, uint32_t startSample, uint32_t loopSample) override;
  void Stop() override;
  void SetVolume(double volume) override;
  bool IsPlaying() override;
  void Apply3D(const GxSound3DEmitter& emitter, const GxSound3DListener& listener) override;

  // Takes back the buffers the voice has finished; each one is a buffer end
  // (signalled to the streaming thread, or refilled at once without one).
  void Pump();
  // One wake-up of the streaming thread.
  void StreamStep();
  // Microseconds until the voice finishes its current buffer (0: a buffer
  // has ended or the voice ran dry and waits for data; -1: nothing queued
  // that will end, e.g. stopped or played out).
  int64_t UsUntilBufferEnd();

  uint32_t GetChunkSize() const { return m_ChunkSize; }

 private:
  void ReadBuffer();
  int QueuedCount();
  int ThreadBody(GxThread* thread, void* param);

  GxMutex m_Mutex;
  GxAudio* m_pOwner;
  bool m_Threaded;
  unsigned m_Source = 0;
  unsigned m_AlBuffers[kBuffers] = {};
  bool m_HaveSource = false;
  GxAudioEvent m_Event;  // the voice callback: one signal per buffer end
  GxThread m_Thread;
  GxSoundLoaderBase* m_pLoader = nullptr;
  GxWaveFormat m_Format;
  std::vector<uint8_t> m_Bytes[kBuffers];
  std::vector<uint8_t> m_Upload;
  std::deque<uint32_t> m_QueuedFrames;  // frames of each buffer queued to the voice, oldest first
  uint32_t m_ChunkSize = 0;
  uint32_t m_TotalBytes = 0;
  uint32_t m_LoopStart = 0;  // bytes
  uint32_t m_LoopEnd = 0;    // bytes
  int m_LoopCount = 0;
  uint32_t m_BytesRead = 0;
  int m_NextBuffer = 0;
  bool m_Started = false;
  bool m_DataEnded = false;
  double m_CachedVolume = 3.0;  // so that the first SetVolume reaches the voice
  bool m_3D = false;            // a mono sound on a 3D source
  float m_ListenerConeGain = 1.0f;
};

class GxAudioBufferStatic : public GxPlayBuffer {
 public:
  GxAudioBufferStatic() = default;
  ~GxAudioBufferStatic() override;
  bool Create(GxSoundLoaderBase* loader, bool use3D = false);
  bool Play(int loopCount, uint32_t startSample, uint32_t loopSample) override;
  void Stop() override;
  void SetVolume(double volume) override;
  bool IsPlaying() override;
  void Apply3D(const GxSound3DEmitter& emitter, const GxSound3DListener& listener) override;

 private:
  unsigned m_Source = 0;
  unsigned m_Buffer = 0;
  bool m_HaveSource = false;
  bool m_3D = false;
  double m_Volume = 1.0;
  float m_ListenerConeGain = 1.0f;
};

class GxAudioPlayerBase : public GxPlayerCore {
 public:
  explicit GxAudioPlayerBase(GxAudio* owner) : m_pOwner(owner) {}

 protected:
  double MinVolume() const override { return 0.0; }
  bool RefusesEmpty() const override { return false; }
  const char16_t* MsgLoaderFile() const override { return u"GxAudioPlayerStatic::PlayFromFile ローダー作成に失敗(%s)\n"; }
  GxAudio* m_pOwner;
};

class GxAudioPlayerStream : public GxAudioPlayerBase {
 public:
  using GxAudioPlayerBase::GxAudioPlayerBase;

 protected:
  std::unique_ptr<GxPlayBuffer> CreateBuffer(GxSoundLoaderBase* loader, bool use3D) override;
  bool KeepsLoader() const override { return true; }
  const char16_t* MsgSeekFile() const override {
    return u"GxAudioPlayerStream::PlayFromFile シーク不可能な位置が指定されました(%s)\n";
  }
  const char16_t* MsgLoaderMemory() const override { return u"GxAudioPlayerStream::PlayFromMemory ローダー作成に失敗\n"; }
  const char16_t* MsgSeekMemory() const override {
    return u"GxAudioPlayerStream::PlayFromMemory シーク不可能な位置が指定されました\n";
  }
};

class GxAudioPlayerStatic : public GxAudioPlayerBase {
 public:
  using GxAudioPlayerBase::GxAudioPlayerBase;

 protected:
  std::unique_ptr<GxPlayBuffer> CreateBuffer(GxSoundLoaderBase* loader, bool use3D) override;
  bool KeepsLoader() const override { return false; }
  const char16_t* MsgSeekFile() const override {
    return u"GxAudioPlayerStatic::PlayFromFile シーク不可能な位置が指定されました(%s)\n";
  }
  const char16_t* MsgLoaderMemory() const override { return u"GxAudioPlayerStatic::PlayFromMemory ローダー作成に失敗\n"; }
  const char16_t* MsgSeekMemory() const override {
    return u"GxAudioPlayerStatic::PlayFromMemory シーク不可能な位置が指定されました\n";
  }
};

class GxAudio : public GxSoundEngineBase {
 public:
  GxAudio();
  ~GxAudio() override;

  // use3D switches positional sound on: mono sounds played with the 3D flag
  // go to OpenAL's 3D sources (inverse distance clamped, cones, Doppler
  // with a speed of sound of 343.5) with the engine's listener cone.
  bool Initialize(bool use3D, GxAudioOutput output = GxAudioOutput::Device);
  void Finalize();

  double VolumeToGain(double volume) const override { return volume; }
  double FullVolume() const override { return 1.0; }

  bool IsThreaded() const { return m_OutputState == GxAudioOutputState::Device; }
  void RegisterStream(GxAudioBufferStream* stream);
  void UnregisterStream(GxAudioBufferStream* stream);
  // A stream started playing: the pump thread reconsiders when to wake.
  void KickPump();
  // Microseconds until the earliest buffer end of all streams (-1: none).
  int64_t UsUntilNextBufferEnd();
  uint64_t GetPumpWakeCount() const { return m_PumpWakes; }

 protected:
  std::unique_ptr<GxPlayerCore> NewStreamPlayer() override;
  std::unique_ptr<GxPlayerCore> NewStaticPlayer() override;
  void RenderOutput(int16_t* out, uint32_t frames) override;
  void ApplyListener(const GxSound3DListener& listener) override;
  bool AttachStreamVoice(GxSoundStreamVoice* voice) override;
  void DetachStreamVoice(GxSoundStreamVoice* voice) override;

 private:
  bool OpenLoopback();
  void PumpAll();
  void PumpThread();

  void* m_pDevice = nullptr;   // ALCdevice
  void* m_pContext = nullptr;  // ALCcontext
  bool m_Loopback = false;
  std::vector<float> m_Render;
  std::mutex m_StreamsLock;
  std::vector<GxAudioBufferStream*> m_StreamList;
  std::vector<std::unique_ptr<GxAudioStreamOut>> m_VoiceOuts;  // under m_StreamsLock
  std::thread m_Pump;
  std::atomic<bool> m_PumpRun{false};
  std::mutex m_PumpLock;
  std::condition_variable m_PumpCv;
  bool m_PumpKick = false;
  std::atomic<uint64_t> m_PumpWakes{0};
};
