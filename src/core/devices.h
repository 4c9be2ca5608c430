// The platform devices as the core drives them: graphics, input, audio and
// movie. The base class is the stub of a platform without the device: every
// start reports success and every other operation does nothing. The real
// devices derive from it and override what they provide.
#pragma once

#include <cstdint>

class GxWindowSystem;
class GxTaskKeyActionListenerBase;
class GxUserConfig;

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

  // game initialization
  virtual void CreateGlobalRenderTargets(int width, int height) {}
  virtual void ReleaseGlobalRenderTargets() {}
  virtual void CreateFonts() {}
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
  virtual void DrawRenderList(int list) {}
  virtual void Present() {}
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
