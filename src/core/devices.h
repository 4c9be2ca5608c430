// The platform devices as the core drives them: graphics, input, audio and
// movie. The base class is the stub of a platform without the device: every
// start reports success and every other operation does nothing. The real
// devices derive from it and override what they provide.
#pragma once

#include <array>
#include <cstdint>

#include "base/gxstring.h"

class GxWindowSystem;
class GxTaskKeyActionListenerBase;
class GxUserConfig;

// The start-up font table: the sizes of the six glyph maps and the name of
// the message window's built-in bitmap font (empty: none).
struct GxFontSetup {
  std::array<int32_t, 6> sizes{11, 15, 23, 24, 22, 38};
  GxString messageFont;
};

class GxCoreDevices {
 public:
  virtual ~GxCoreDevices() = default;

  // start-up (Initialize steps 13 to 15)
  virtual bool StartGraphics(GxWindowSystem* windows) { return true; }
  virtual void CreateDefaultShader() {}
  virtual bool StartInput(GxWindowSystem* windows) { return true; }
  virtual bool StartXAudio2() { return true; }
  virtual bool StartDirectSound(GxWindowSystem* windows) { return true; }
  virtual bool StartMovie() { return true; }
  // True when both sound engines may start on a job worker while the main
  // thread starts graphics (the core still finishes them before input, and
  // their log lines keep their place). Devices that say so get
  // PrepareSoundStart on the main thread first, for the process-wide set-up
  // the sound libraries need before any other thread runs them. The stubs
  // start everything in turn on the main thread.
  virtual bool StartsSoundBesideGraphics() const { return false; }
  virtual void PrepareSoundStart() {}

  // game initialization
  virtual void CreateGlobalRenderTargets(int width, int height) {}
  virtual void ReleaseGlobalRenderTargets() {}
  // The three bitmap fonts of "fonts/", the six glyph maps, the message font.
  virtual void CreateFonts(const GxFontSetup& setup) {}
  virtual void ReleaseFonts() {}
  virtual void SelectSoundEngine(bool xaudio2) {}
  // The player's settings the devices read live (volumes); null before they
  // are deleted at exit.
  virtual void SetUserConfig(GxUserConfig* config) {}
  virtual bool ChangeScreenMode(int mode) { return true; }
  virtual bool IsWindowedMode() const { return true; }

  // per pass / per frame / per step
  virtual void ServiceAudio() {}
  // frameDeltaUs: the time of the last frame (the clock of movies without
  // sound; exactly one period in fixed-step runs).
  virtual void ServiceMovie(int64_t frameDeltaUs) {}
  virtual void PollInput() {}
  virtual bool AnyKeyActionActive() { return false; }
  // The key-action state and the active device slots of this update step.
  virtual void DispatchKeyActions(GxTaskKeyActionListenerBase& target, int step, int64_t delta) {}
  virtual void BeginDraw() {}  // before render list 0 of a frame
  virtual void Present() {}
  // Drawing only what changed: true when the next frame must be drawn and
  // presented whatever the scene did (the device lost or reset).
  virtual bool NeedsRedraw() { return false; }
  // A frame in which nothing changed: no draw, no present; what is on
  // screen stays (a requested screenshot is taken of it).
  virtual void PresentUnchanged() {}
  virtual void ClearBackBuffer() {}

  // window events
  virtual void InputActivate(bool active) {}
  virtual void ClientResized(int width, int height) {}
  // Map client coordinates to the logical screen; false leaves the core's
  // own mapping (whole client area = 1024 x 768) in force.
  virtual bool MapToLogical(int cx, int cy, float& lx, float& ly) { return false; }

  // shutdown (Exit step 11), in this order
  virtual void StopDirectSound() {}
  virtual void StopXAudio2() {}
  virtual void StopMovie() {}
  virtual void StopInput() {}
  virtual void ReleaseShaders() {}
  virtual void StopGraphics() {}
};
