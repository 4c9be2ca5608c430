/*
 * Implements the core's device interface by forwarding each call to the engine's input object, the
 * shared audio system, the static graphics, shader and font tables, and the movie functions. Input
 * lives in a GxInput owned here and made in the constructor; the other subsystems are
 * process-wide, so most graphics calls first check GxGraphics::IsInitialized and do nothing, or
 * return false, when graphics never started. Drawing goes BeginDraw then Present: m_InScene
 * carries whether BeginScene succeeded, so Present ends only a scene that began. m_Presented
 * counts successful presents, so ClearBackBuffer writes the --screenshot file only once a frame
 * exists.
 */
#include "app/engine_devices.h"

#include "audio/audio_system.h"
#include "audio/sound_engine.h"
#include "config/config.h"
#include "base/log.h"
#include "graphics/font_table.h"
#include "graphics/global_targets.h"
#include "graphics/graphics.h"
#include "graphics/shader.h"
#include "input/input.h"
#include "movie/movie.h"
#include "task/input_dispatch.h"
#include "platform/clock.h"
#include "platform/window.h"

// m_Input is created here rather than in StartInput, so Input() has an object to return from
// construction on.
GxEngineDevices::GxEngineDevices(const GxEngineDeviceOptions& options)
    : m_Options(options), m_Input(std::make_unique<GxInput>()) {}

GxEngineDevices::~GxEngineDevices() = default;

bool GxEngineDevices::StartInput(GxWindowSystem* windows) { return m_Input->Initialize(windows); }
void GxEngineDevices::PollInput() { m_Input->Update(); }
bool GxEngineDevices::AnyKeyActionActive() { return m_Input->IsAnyActionActive(); }
void GxEngineDevices::DispatchKeyActions(GxTaskKeyActionListenerBase& target, int step, int64_t delta) {
  GxDispatchInputActions(*m_Input, target, step, delta);
}
void GxEngineDevices::InputActivate(bool active) { m_Input->SetAcquire(active); }
void GxEngineDevices::StopInput() { m_Input->Finalize(); }

namespace {
// Maps the audioOnClock option to the output that both sound engines start with, so both follow
// the same rule.
GxAudioOutput Output(const GxEngineDeviceOptions& o) {
  return o.audioOnClock ? GxAudioOutput::Clock : GxAudioOutput::Device;
}
}  // namespace

bool GxEngineDevices::StartXAudio2() { return GxGetAudioSystem().StartXAudio2(Output(m_Options)); }

bool GxEngineDevices::StartDirectSound(GxWindowSystem* windows) {
  // A null window system passes a null native window instead of being dereferenced.
  return GxGetAudioSystem().StartDirectSound(windows ? windows->GetNativeWindow() : nullptr, Output(m_Options));
}

// OpenAL Soft and ALSA read their settings from the environment, which
// must not change while another thread (Mesa, SDL) may read it.
void GxEngineDevices::PrepareSoundStart() { GxSoundEngineBase::QuietSoundLibraries(); }

void GxEngineDevices::SelectSoundEngine(bool xaudio2) { GxGetAudioSystem().SelectSoundEngine(xaudio2); }

// A non-null config installs a volume adapter over it and a movie attenuation callback that reads
// the config on each call. The lambda captures the raw pointer, so the config must outlive the
// devices or a later SetUserConfig(nullptr).
void GxEngineDevices::SetUserConfig(GxUserConfig* config) {
  if (config) {
    m_Volumes = std::make_unique<GxUserConfigVolumes<GxUserConfig>>(*config);
    GxGetAudioSystem().SetVolumeSource(m_Volumes.get());
    MovieSetAttenuationSource([config] { return config->GetMovieAttenuation(); });
  } else {
    // The audio system and movies are detached first and the adapter they pointed at is destroyed
    // last, so neither holds a dangling source in between.
    GxGetAudioSystem().SetVolumeSource(nullptr);
    MovieSetAttenuationSource(nullptr);
    m_Volumes.reset();
  }
}

void GxEngineDevices::ServiceAudio() { GxGetAudioSystem().Service(); }
void GxEngineDevices::StopDirectSound() { GxGetAudioSystem().StopDirectSound(); }
void GxEngineDevices::StopXAudio2() { GxGetAudioSystem().StopXAudio2(); }

bool GxEngineDevices::StartMovie() {
  // The synchronous flag is set before MovieInitialize, so it is in force from the first movie.
  MovieSetSynchronous(m_Options.deterministicMovies);
  return MovieInitialize();
}
void GxEngineDevices::ServiceMovie(int64_t frameDeltaUs) { MovieUpdateAll(frameDeltaUs); }
void GxEngineDevices::StopMovie() { MovieFinalize(); }

bool GxEngineDevices::StartGraphics(GxWindowSystem* windows) {
  GxGraphicsParam& p = GxGraphics::Param();
  // Fixes a 1024 by 768 screen and back buffer in screen mode 0 before the graphics start;
  // ChangeScreenMode can switch the mode later.
  p.ScreenWidth = p.BackBufferWidth = 1024;
  p.ScreenHeight = p.BackBufferHeight = 768;
  p.ScreenMode = 0;
  return GxGraphics::Initialize(windows);
}

void GxEngineDevices::CreateDefaultShader() { GxShaderPool::Create(u"gx_default"); }

bool GxEngineDevices::ChangeScreenMode(int mode) {
  return GxGraphics::IsInitialized() && GxGraphics::ChangeScreenMode(mode);
}

// Reports windowed when graphics never started, so a run without graphics is treated as windowed.
bool GxEngineDevices::IsWindowedMode() const { return !GxGraphics::IsInitialized() || GxGraphics::IsWindowed(); }

void GxEngineDevices::CreateGlobalRenderTargets(int width, int height) {
  if (GxGraphics::IsInitialized())
    GxGlobalTargets::Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

void GxEngineDevices::ReleaseGlobalRenderTargets() { GxGlobalTargets::Release(); }

void GxEngineDevices::CreateFonts(const GxFontSetup& setup) {
  if (!GxGraphics::IsInitialized()) return;
  // Three bitmap fonts are registered at fixed slots 0 to 2 from files under fonts/, then one font
  // map per slot up to kFontMaps, sized from setup.sizes, which must hold at least kFontMaps
  // entries.
  GxFontTable::CreateFontData(0, u"FONT16SYS", u"fonts/FONT16SYS.png", 32, 126, 8, 16, 16);
  GxFontTable::CreateFontData(1, u"FONT8NUM", u"fonts/FONT8NUM.png", 32, 57, 8, 16, 7);
  GxFontTable::CreateFontData(2, u"FONT22NUM", u"fonts/FONT22NUM.png", 48, 57, 22, 32, 5);
  for (int i = 0; i < GxFontTable::kFontMaps; ++i) GxFontTable::CreateFontMap(i, setup.sizes[static_cast<size_t>(i)]);
  // An empty messageFont skips the message font; otherwise the .fmp map and the .png picture share
  // the name, e.g. "msg" loads fonts/msg.fmp and fonts/msg.png.
  if (!setup.messageFont.empty())
    GxFontTable::CreateMessageFont(u"fonts/" + setup.messageFont + u".fmp", u"fonts/" + setup.messageFont + u".png");
}

void GxEngineDevices::ReleaseFonts() { GxFontTable::Release(); }

bool GxEngineDevices::NeedsRedraw() { return GxGraphics::IsInitialized() && GxGraphics::NeedsRedraw(); }

void GxEngineDevices::PresentUnchanged() {
  if (GxGraphics::IsInitialized()) GxGraphics::PresentUnchanged();
}

void GxEngineDevices::BeginDraw() {
  if (!GxGraphics::IsInitialized()) return;
  // BeginScene may fail; its result is kept so that Present ends only a scene that began.
  m_InScene = GxGraphics::BeginScene();
  GxGraphics::Clear(GXCLEAR_TARGET, 0xFF000000u);
}

void GxEngineDevices::Present() {
  if (!GxGraphics::IsInitialized()) return;
  if (m_InScene) GxGraphics::EndScene();
  m_InScene = false;
  // Only a successful present counts toward m_Presented and writes a frame-log line stamped with
  // the engine clock in microseconds.
  if (GxGraphics::Present()) {
    ++m_Presented;
    if (m_Options.frameLog)
      std::fprintf(m_Options.frameLog, "present %llu\n", static_cast<unsigned long long>(GxTimeUs()));
  }
}

void GxEngineDevices::ClearBackBuffer() {
  if (!GxGraphics::IsInitialized()) return;
  // keep the last presented frame for --screenshot before it goes black
  if (!m_Options.screenshotPath.empty()) {
    // The screenshot is attempted once: it is written only if at least one frame was presented,
    // and the path is cleared afterwards, so later clears neither retry nor overwrite it. A
    // failure is logged with the path.
    m_ScreenshotWritten = m_Presented > 0 && GxGraphics::SaveScreenshot(m_Options.screenshotPath);
    if (!m_ScreenshotWritten)
      LogError(u"Error/GxEngine スクリーンショットを保存できませんでした(%s)\n", m_Options.screenshotPath);
    m_Options.screenshotPath.clear();
  }
  // The back buffer is then cleared to opaque black inside its own scene.
  if (GxGraphics::BeginScene()) {
    GxGraphics::Clear(GXCLEAR_TARGET, 0xFF000000u);
    GxGraphics::EndScene();
  }
}

void GxEngineDevices::ClientResized(int width, int height) {
  if (GxGraphics::IsInitialized()) GxGraphics::OnWindowResized(width, height);
}

bool GxEngineDevices::MapToLogical(int cx, int cy, float& lx, float& ly) {
  if (!GxGraphics::IsInitialized()) return false;
  // a point on a black bar still maps (outside the logical screen)
  GxGraphics::WindowToLogical(cx, cy, lx, ly);
  return true;
}

void GxEngineDevices::ReleaseShaders() {
  // The pool's shaders are destroyed before the factory that made them is finalized.
  GxShaderPool::Destroy();
  GxShaderFactory::Instance().Finalize();
}

void GxEngineDevices::StopGraphics() { GxGraphics::Finalize(); }
