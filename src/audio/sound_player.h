// The player model shared by both back ends: a player owns one buffer of its
// back end, chooses the loader, converts positions, and runs fades.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/sound_loader.h"

struct GxSoundVector {
  float x = 0, y = 0, z = 0;
};

struct GxSound3DEmitter;
struct GxSound3DListener;

// One playing buffer of a back end. Volumes are in the back end's unit.
class GxPlayBuffer {
 public:
  virtual ~GxPlayBuffer() = default;
  virtual bool Play(int loopCount, uint32_t startSample, uint32_t loopSample) = 0;
  virtual void Stop() = 0;
  virtual void SetVolume(double volume) = 0;
  virtual bool IsPlaying() = 0;
  // Positional sound (mono sounds created with 3D only; others ignore it).
  virtual void Apply3D(const GxSound3DEmitter& emitter, const GxSound3DListener& listener) {}
};

// The player logic; GxAudioPlayerBase and GxSoundPlayerBase derive from it.
class GxPlayerCore {
 public:
  enum FadeMode { kFadeNone = 0, kFadeTo = 1, kFadeOutStop = 2 };

  GxPlayerCore() = default;
  virtual ~GxPlayerCore() = default;
  GxPlayerCore(const GxPlayerCore&) = delete;
  GxPlayerCore& operator=(const GxPlayerCore&) = delete;

  virtual bool PlayFromFile(const GxString& name, int loopCount, uint32_t startMs, uint32_t fadeInMs, double volume,
                            uint32_t loopMs, bool use3D = false, const GxSoundVector* position = nullptr,
                            const GxSoundVector* velocity = nullptr);
  bool PlayFromFile(const char* name, int loopCount, uint32_t startMs, uint32_t fadeInMs, double volume,
                    uint32_t loopMs, bool use3D = false, const GxSoundVector* position = nullptr,
                    const GxSoundVector* velocity = nullptr) {
    return PlayFromFile(GxUtf8ToUtf16(name), loopCount, startMs, fadeInMs, volume, loopMs, use3D, position,
                        velocity);
  }
  virtual bool PlayFromMemory(GxWavData* data, int loopCount, uint32_t startMs, uint32_t fadeInMs, double volume,
                              uint32_t loopMs, bool use3D = false, const GxSoundVector* position = nullptr,
                              const GxSoundVector* velocity = nullptr);
  virtual void Stop();
  virtual void FadeOut(uint32_t ms);
  virtual void SetVolume(double volume);
  virtual double GetVolume() const { return m_Volume; }
  virtual bool IsPlaying();
  virtual void FinishFade();
  virtual void Update();

  // 3D emitter data. A play with the 3D flag may pass pointers to the
  // caller's position and velocity: Update3D reads them again every time,
  // so the sound follows its source. Positional sound applies to mono
  // sounds; others play as they are.
  void SetPosition(const GxSoundVector& p) { m_Position = p; }
  void SetVelocity(const GxSoundVector& v) { m_Velocity = v; }
  // The direction the emitter faces ((0, 0, 0): every direction) and the
  // linear gain outside its outer cone.
  void SetDirection(const GxSoundVector& d) { m_Direction = d; }
  void SetConeOutsideGain(float gain) { m_ConeOutsideGain = gain; }
  // One positional update against the listener (the back end's Update3D).
  void Update3D(const GxSound3DListener& listener);
  virtual bool SetConeAngle(uint32_t insideAngle, uint32_t outsideAngle);
  void SetDistances(float minDistance, float maxDistance) {
    m_MinDistance = minDistance;
    m_MaxDistance = maxDistance;
  }
  const GxSoundVector& GetPosition() const { return m_Position; }
  const GxSoundVector& GetVelocity() const { return m_Velocity; }
  void GetConeAngle(uint32_t* inside, uint32_t* outside) const {
    if (inside) *inside = m_ConeInside;
    if (outside) *outside = m_ConeOutside;
  }
  float GetMinDistance() const { return m_MinDistance; }
  float GetMaxDistance() const { return m_MaxDistance; }
  bool Is3D() const { return m_3D; }

  int GetFadeMode() const { return m_FadeMode; }
  uint32_t GetLength() const { return m_Length; }
  // The loader's format while a sound is loaded.
  const GxWaveFormat* GetFormat() const { return m_pLoader ? &m_pLoader->GetFormat() : nullptr; }

 protected:
  // The back end's buffer over the loader; the buffer may keep the loader.
  virtual std::unique_ptr<GxPlayBuffer> CreateBuffer(GxSoundLoaderBase* loader, bool use3D) = 0;
  // True when the buffer copied everything it needs at creation.
  virtual bool KeepsLoader() const = 0;
  virtual double MinVolume() const = 0;  // silence in the back end's unit
  virtual bool RefusesEmpty() const = 0;
  // Message texts of this class.
  virtual const char16_t* MsgLoaderFile() const = 0;
  virtual const char16_t* MsgEmptyFile() const { return u""; }
  virtual const char16_t* MsgSeekFile() const = 0;
  virtual const char16_t* MsgLoaderMemory() const = 0;
  virtual const char16_t* MsgSeekMemory() const = 0;
  virtual const char16_t* MsgConeAngle() const { return nullptr; }

  bool Start(std::unique_ptr<GxSoundLoaderBase> loader, const GxString& name, bool fromMemory, int loopCount,
             uint32_t startMs, uint32_t fadeInMs, double volume, uint32_t loopMs, bool use3D,
             const GxSoundVector* position, const GxSoundVector* velocity);
  void ApplyVolume(double volume);

  // fade state
  uint32_t m_FadeStartTime = 0;
  double m_FadeTo = 0;
  double m_FadeFrom = 0;
  uint32_t m_FadeTime = 0;
  int m_FadeMode = kFadeNone;

  uint32_t m_StartMs = 0;
  uint32_t m_LoopMs = 0;
  int m_LoopCount = 0;
  uint32_t m_Length = 0;
  double m_Volume = 0;

  bool m_3D = false;
  GxSoundVector m_Position;
  GxSoundVector m_Velocity;
  GxSoundVector m_Direction;
  float m_ConeOutsideGain = 1.0f;
  const GxSoundVector* m_pPositionSource = nullptr;  // the caller's data
  const GxSoundVector* m_pVelocitySource = nullptr;
  uint32_t m_ConeInside = 360;
  uint32_t m_ConeOutside = 360;
  float m_MinDistance = 100.0f;
  float m_MaxDistance = 500.0f;

  std::unique_ptr<GxSoundLoaderBase> m_pLoader;
  std::unique_ptr<GxPlayBuffer> m_pBuffer;
};

// Sample position of a time in ms at a rate (exact: ms x rate / 1000, truncated).
inline uint32_t GxMsToSamples(uint32_t ms, uint32_t rate) { return uint32_t(uint64_t(ms) * rate / 1000); }
