// The engine's real devices behind the core: input on SDL2, both sound
// engines, graphics and movies.
#pragma once

#include <cstdio>
#include <memory>

#include "core/devices.h"
#include "base/gxstring.h"

class GxInput;
class GxSoundVolumeSource;

struct GxEngineDeviceOptions {
  // Sound engines follow the engine clock instead of an output device, so
  // headless and fixed-step runs are deterministic.
  bool audioOnClock = false;
  // PNG of the last frame presented, written at exit (--screenshot).
  GxString screenshotPath;
  // --frame-log: a "present <clock us>" line per presented frame (not owned).
  std::FILE* frameLog = nullptr;
  // Movies show exactly the picture due at each frame (--fixed-step), so
  // screenshots are reproducible.
  bool deterministicMovies = false;
};

class GxEngineDevices : public GxCoreDevices {
 public:
  explicit GxEngineDevices(const GxEngineDeviceOptions& options);
  ~GxEngineDevices() override;

  GxInput& Input() { return *m_Input; }
  // True once the --screenshot file was written (false when none was asked).
  bool ScreenshotWritten() const { return m_ScreenshotWritten; }

  bool StartGraphics(GxWindowSystem* windows) override;
  void CreateDefaultShader() override;
  bool ChangeScreenMode(int mode) override;
  bool IsWindowedMode() const override;
  void CreateGlobalRenderTargets(int width, int height) override;
  void ReleaseGlobalRenderTargets() override;
  void CreateFonts(const GxFontSetup& setup) override;
  void ReleaseFonts() override;
  void BeginDraw() override;
  void Present() override;
  bool NeedsRedraw() override;
  void PresentUnchanged() override;
  void ClearBackBuffer() override;
  void ClientResized(int width, int height) override;
  bool MapToLogical(int cx, int cy, float& lx, float& ly) override;
  void ReleaseShaders() override;
  void StopGraphics() override;

  bool StartInput(GxWindowSystem* windows) override;
  void PollInput() override;
  bool AnyKeyActionActive() override;
  void DispatchKeyActions(GxTaskKeyActionListenerBase& target, int step, int64_t delta) override;
  void InputActivate(bool active) override;
  void StopInput() override;

  bool StartXAudio2() override;
  bool StartDirectSound(GxWindowSystem* windows) override;
  bool StartsSoundBesideGraphics() const override { return true; }
  void PrepareSoundStart() override;
  void SelectSoundEngine(bool xaudio2) override;
  void SetUserConfig(GxUserConfig* config) override;
  void ServiceAudio() override;
  void StopDirectSound() override;
  void StopXAudio2() override;

  bool StartMovie() override;
  void ServiceMovie(int64_t frameDeltaUs) override;
  void StopMovie() override;

 private:
  GxEngineDeviceOptions m_Options;
  bool m_InScene = false;
  int64_t m_Presented = 0;
  bool m_ScreenshotWritten = false;
  std::unique_ptr<GxInput> m_Input;
  std::unique_ptr<GxSoundVolumeSource> m_Volumes;
};
