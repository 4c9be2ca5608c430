// The channel model shared by both back ends: 32 stream players, 16 static
// players, up to 16 one-shot players, a sound cache and one lock.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "audio/sound_3d.h"
#include "audio/sound_cache.h"
#include "audio/sound_player.h"
#include "base/mutex.h"

class GxSoundStreamVoice;

// How a back end reaches the sound output.
enum class GxAudioOutput {
  Device,  // the real output device; streaming threads refill the buffers
  Manual,  // no device: the caller renders the mix with Render (tests)
  Clock,   // no device: the mix advances with the engine clock at each Update
           // (headless and fixed-step runs: sounds still end after their length)
  Absent,  // the other back end already asked the sound servers and none
           // answered: no second probe; silent, as after a failed one
};

// What the back end actually ended up with.
enum class GxAudioOutputState {
  None,    // not initialised
  Device,  // playing through the output device
  Manual,  // rendered by the caller
  Silent,  // no device could be opened: the mix advances with the engine clock
};

class GxSoundEngineBase {
 public:
  static constexpr int kStreamPlayers = 32;
  static constexpr int kStaticPlayers = 16;
  static constexpr int kMaxOneShots = 16;
  static constexpr uint32_t kOneShotRepeatMs = 3;
  static constexpr uint32_t kOutputRate = 44100;

  GxSoundEngineBase() = default;
  virtual ~GxSoundEngineBase() = default;
  GxSoundEngineBase(const GxSoundEngineBase&) = delete;
  GxSoundEngineBase& operator=(const GxSoundEngineBase&) = delete;

  // The sound libraries report a missing sound card with pages of their own
  // messages on stderr (ALSA's error handler, OpenAL Soft's log). Silences
  // both, once per process, before the first device is opened; the engine
  // writes its own line to the device log instead. An ALSOFT_LOGLEVEL set
  // by the user is kept.
  static void QuietSoundLibraries();

  bool IsReady() const { return m_Ready; }
  GxAudioOutputState GetOutputState() const { return m_OutputState; }

  bool PlayStream(int channel, const GxString& name, int loopCount, uint32_t startMs, uint32_t fadeInMs,
                  double volume, uint32_t loopMs);
  bool PlayBGM(const GxString& name, int loopCount, uint32_t startMs, uint32_t fadeInMs, double volume,
               uint32_t loopMs);
  bool StopChannel(int channel);
  bool FadeOutChannel(int channel, uint32_t ms);
  bool FadeOutBGM(uint32_t ms);
  bool SetChannelVolume(int channel, double volume);
  bool IsChannelPlaying(int channel);
  // The current volume of a channel's player (its fade included); false when
  // not ready or out of range.
  bool GetChannelVolume(int channel, double* volume);
  bool PlayOneShot(uint32_t* playerId, const GxString& name, int loopCount, uint32_t startMs, uint32_t fadeInMs,
                   double volume);
  bool StopAllOneShots();
  int GetOneShotCount();
  bool IsOneShotPlaying(uint32_t playerId);

  // Plays a file on a stream player with positional sound (when the back
  // end was started with 3D; otherwise as PlayStream). position and
  // velocity are the caller's data, read again at every Update3D.
  bool PlayStream3D(int channel, const GxString& name, int loopCount, uint32_t startMs, uint32_t fadeInMs,
                    double volume, uint32_t loopMs, const GxSoundVector* position, const GxSoundVector* velocity);
  // The listener (position, front, top, velocity), applied at Update3D.
  void SetListener(const GxSound3DListener& listener);
  GxSound3DListener GetListener();
  bool Is3DEnabled() const { return m_3DEnabled; }

  // Fades, one-shot clean-up, and (silent output) the clock-driven mix.
  void Update();
  // Once per frame: the positional sound of every 3D stream and one-shot
  // follows its emitter and the listener. Nothing unless started with 3D.
  void Update3D();

  // Renders frames of 44.1 kHz interleaved stereo into out and drives the
  // streaming refills (Manual output only; false otherwise).
  bool Render(int16_t* out, uint32_t frames);

  // A voice for sound that its owner decodes while it plays (a movie's
  // sound track), served until the owner drops it (noticed at Update) or
  // the back end stops; null when the back end is not ready.
  std::shared_ptr<GxSoundStreamVoice> OpenStreamVoice(uint32_t capacityFrames);
  int GetStreamVoiceCount();

  GxSoundCache& GetCache() { return m_Cache; }
  GxMutex& GetMutex() { return m_Mutex; }
  // Direct access for diagnostics and tests (null out of range).
  GxPlayerCore* GetStreamPlayer(int channel);
  GxPlayerCore* GetStaticPlayer(int slot);

  // Linear factor of the back end's volume unit (1.0 at full volume).
  virtual double VolumeToGain(double volume) const = 0;
  virtual double FullVolume() const = 0;

 protected:
  virtual std::unique_ptr<GxPlayerCore> NewStreamPlayer() = 0;
  virtual std::unique_ptr<GxPlayerCore> NewStaticPlayer() = 0;
  // Mixes frames into out (null: discard) and services the refills.
  virtual void RenderOutput(int16_t* out, uint32_t frames) = 0;
  // The listener reaches the back end (OpenAL's listener; the ring mix
  // needs nothing beyond the buffers' own updates).
  virtual void ApplyListener(const GxSound3DListener& listener) {}

  // The back end's side of a stream voice (called with m_Mutex held).
  virtual bool AttachStreamVoice(GxSoundStreamVoice* voice) = 0;
  virtual void DetachStreamVoice(GxSoundStreamVoice* voice) = 0;

  void CreatePlayers();
  // Also lets go of every stream voice.
  void DestroyPlayers();
  void StartSilentClock();

  GxMutex m_Mutex;
  bool m_Ready = false;
  bool m_3DEnabled = false;
  GxSound3DListener m_Listener;
  GxAudioOutputState m_OutputState = GxAudioOutputState::None;
  std::unique_ptr<GxPlayerCore> m_Streams[kStreamPlayers];
  std::unique_ptr<GxPlayerCore> m_Statics[kStaticPlayers];
  struct OneShot {
    uint32_t id;
    std::unique_ptr<GxPlayerCore> player;
  };
  std::list<OneShot> m_OneShots;
  uint32_t m_NextOneShotId = 1;
  GxSoundCache m_Cache;
  std::vector<std::shared_ptr<GxSoundStreamVoice>> m_StreamVoices;

  // silent output: the last clock reading and the sub-frame remainder
  uint32_t m_SilentLastMs = 0;
  uint64_t m_SilentRemainder = 0;
};
