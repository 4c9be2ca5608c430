// GxGraphics: the engine's single graphics device (process-wide, static).
//
// Runs on OpenGL 3.3 core through SDL2. The frame is drawn top-down into an
// offscreen back buffer of the screen mode's size (row 0 is the top, vertex
// positions are device pixels with pixel centres on integers) and scaled,
// letterboxed, into the window at Present. Screen modes, render-target
// stacks, the state cache, the blend modes and the lost/reset protocol behave
// as the rest of the engine expects from the device; see docs/graphics.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/gxstring.h"
#include "graphics/gfx_defs.h"

class GxWindowSystem;
class GxSurfaceBase;
class GxSurface;
class GxSwapChain;
class GxTextureBase;

enum GxScreenMode : int {
  SCRMODE_WINDOW = 0,
  SCRMODE_WINDOWSIZE = 1,
  SCRMODE_FULLSCREEN = 2,
  SCRMODE_FULLSCREENFIXED = 3,
  SCRMODE_FULL320X240, SCRMODE_FULL640X480, SCRMODE_FULL800X600, SCRMODE_FULL1024X576,
  SCRMODE_FULL1024X768, SCRMODE_FULL1280X720, SCRMODE_FULL1280X800, SCRMODE_FULL1280X960,
  SCRMODE_FULL1280X1024, SCRMODE_FULL1920X1080,
};

// Filled by the application core before Initialize.
struct GxGraphicsParam {
  uint32_t ScreenWidth = 1024, ScreenHeight = 768;
  uint32_t BackBufferWidth = 1024, BackBufferHeight = 768;
  int32_t CurrentScreenMode = 0;
  int32_t ScreenMode = 0;
  uint32_t PresentInterval = 1;  // 0 immediate; 1-4 wait for 1-4 vertical blanks (see GetSwapInterval)
  uint8_t LockableBackBuffer = 0;
  uint32_t TextureBits = 32;
  uint32_t BackBufferBits = 32;
  uint32_t DepthStencilBits = 24;
  uint32_t FloatTextureBits = 32, Float2TextureBits = 32;
  uint32_t RefreshRate = 60;
  uint8_t SquareTexture = 0;
  uint32_t MultiSampleMode = 0;
  uint32_t SwapEffect = 2;
};

struct GxDisplayMode {
  uint32_t Width = 0, Height = 0, RefreshRate = 0;
  uint32_t Format = GXFMT_UNKNOWN;
};

struct GxPresentParam {
  uint32_t BackBufferWidth = 0, BackBufferHeight = 0;
  uint32_t BackBufferFormat = GXFMT_UNKNOWN;
  uint32_t BackBufferCount = 1;
  uint32_t MultiSampleType = 0, MultiSampleQuality = 0;
  uint32_t SwapEffect = 2;
  void* DeviceWindow = nullptr;
  bool Windowed = true;
  bool EnableAutoDepthStencil = false;
  uint32_t AutoDepthStencilFormat = GXFMT_D24S8;
  uint32_t Flags = 0;  // 1 = lockable back buffer
  uint32_t FullScreenRefreshRate = 0;
  uint32_t PresentationInterval = 1;  // 0 immediate, 1-4 vertical blanks
};

// Letterbox transform from the logical screen to the back buffer.
struct GxLetterbox {
  uint32_t LogicalWidth = 0, LogicalHeight = 0;
  uint32_t BackBufferWidth = 0, BackBufferHeight = 0;
  float ScaleX = 1.0f, ScaleY = 1.0f;
  int32_t OffsetX = 0, OffsetY = 0;
};
GxLetterbox GxComputeLetterbox(uint32_t logicalW, uint32_t logicalH, uint32_t backW, uint32_t backH);

// Full-screen mode choice among the adapter's modes: the candidate formats by
// BackBufferBits, modes of the wanted size (at most 128), then the refresh
// preference. Logs the candidates under the given heading. False when none.
bool GxChooseFullScreenMode(const std::vector<GxDisplayMode>& adapterModes, uint32_t width,
                            uint32_t height, uint32_t backBufferBits, uint32_t refreshRate,
                            bool fixedMode, GxDisplayMode& chosen);

class GxDeviceListener {
 public:
  virtual ~GxDeviceListener() = default;
  virtual void OnLostDevice(int newMode, int oldMode) = 0;
  virtual void OnResetDevice(int newMode, int oldMode) = 0;
};
using GxDeviceCallback = void (*)(int newMode, int oldMode);

struct GxRenderTargetEntry {
  GxSurfaceBase* m_pTarget = nullptr;
  GxSurface* m_pDepthStencil = nullptr;
  GxGfxRect m_Viewport;  // all zero: the full target
};

// What the adapter reports; tests replace it to drive the start-up decisions.
struct GxAdapterOverride {
  bool active = false;
  std::vector<GxDisplayMode> modes;
  GxDisplayMode desktop;
  bool windowAccelerated = true;
  uint32_t maxSamples = 0;
  // formats the adapter refuses as render targets (still usable as textures)
  std::vector<uint32_t> refusedRenderTargetFormats;
};

class GxGraphics {
 public:
  static GxGraphicsParam& Param();

  // --- start and stop ---------------------------------------------------------
  // Creates the GL context on the window system's main window (SDL window
  // created with SDL_WINDOW_OPENGL), chooses screen modes and formats, writes
  // the device report and sets the default states. Failures show their
  // message box (caption "起動できません") and return false.
  static bool Initialize(GxWindowSystem* window, GxDeviceListener* listener = nullptr,
                         GxDeviceCallback lostDevice = nullptr, GxDeviceCallback resetDevice = nullptr);
  static void Finalize();
  static bool IsInitialized();

  // --- frame ----------------------------------------------------------------------
  static bool BeginScene();
  static bool EndScene();
  // Scales the back buffer into the window (letterboxed) and swaps. Runs the
  // lost/reset protocol when a loss was signalled.
  static bool Present(const GxGfxRect* src = nullptr, const GxGfxRect* dst = nullptr, void* window = nullptr);
  static bool Reset(bool force, int newMode, int oldMode, const GxPresentParam* pp = nullptr);
  static bool ChangeScreenMode(int mode);
  static int GetCurrentScreenMode();
  static bool IsWindowed();
  // The window's client area changed size (the present scaling follows).
  static void OnWindowResized(int width, int height);

  // --- targets ----------------------------------------------------------------------
  static bool SetSwapChain(GxSwapChain* chain, const GxGfxRect* viewport = nullptr);
  static GxSwapChain* GetSwapChain();
  static bool PushRenderTarget(int slot, GxSurfaceBase* target, GxSurface* depth, const GxGfxRect* viewport = nullptr);
  static bool PopRenderTarget(int slot);
  static size_t GetRenderTargetDepth(int slot);
  static bool SetRenderTarget(int slot, const GxRenderTargetEntry* entry);
  static bool SetDepthStencil(const GxRenderTargetEntry* entry);
  static void SetViewport(const GxGfxRect* rect);  // null: the logical screen
  static GxGfxRect GetViewport();
  static bool Clear(uint32_t flags, GxColor color, float z = 1.0f, uint32_t stencil = 0,
                    const GxGfxRect* rect = nullptr);

  // --- state cache --------------------------------------------------------------------
  static bool SetRenderState(uint32_t state, uint32_t value);
  static bool SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
  static bool SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value);
  static uint32_t GetRenderState(uint32_t state);
  static uint32_t GetTextureStageState(uint32_t stage, uint32_t state);
  static uint32_t GetSamplerState(uint32_t sampler, uint32_t state);
  static void RestoreStates();
  static void SetBlendMode(int stage, int mode);
  static int GetBlendMode(int stage);
  static void SetTextureFilter(uint32_t filter);
  static void SetTexture(int stage, GxTextureBase* texture);
  static void SetZEnable(bool on);
  static void SetZWriteEnable(bool on);
  static void SetAlphaTest(bool on, uint32_t ref = 128);
  static void SetMultiSampleAntialias(bool on);
  static void SetSpecularEnable(bool on);
  static void SetCullMode(uint32_t mode);
  static void SetFillMode(uint32_t mode);
  static void SetLighting(bool on);
  static bool UseSoftwareVertexProcessing(uint32_t major, uint32_t minor);
  static bool IsSoftwareVertexProcessing();

  // --- queries ---------------------------------------------------------------------
  static uint32_t GetTextureFormat();
  static uint32_t GetAlphaTextureFormat();
  static uint32_t GetDepthStencilFormat();
  static uint32_t GetMaxTextureWidth();
  static uint32_t GetMaxTextureHeight();
  static bool IsSquareTextureOnly();
  static void GetBackBufferSize(uint32_t& width, uint32_t& height);
  static const GxLetterbox& GetLetterbox();
  static const GxPresentParam& GetPresentParam(int mode);
  static uint32_t GetVramMB();  // 0 when unknown
  static GxString GetCardName();
  static uint32_t GetSceneCount();
  // The GL swap interval in effect: PresentInterval 0 gives 0 (no wait),
  // 1 to 4 give 1 to 4 vertical blanks where the driver offers them (else 1).
  static int GetSwapInterval();

  // --- engine additions ------------------------------------------------------------
  // Window client coordinates to the logical screen, through the present
  // scaling and the letterbox. False when the point lies on a black bar (the
  // result is then clamped to the screen).
  static bool WindowToLogical(int windowX, int windowY, float& logicalX, float& logicalY);
  // The rectangle of the window's drawable that shows the back buffer.
  static GxGfxRect GetPresentRect();
  // PNG of the last presented frame (the back buffer as it was at Present).
  static bool SaveScreenshot(const GxString& path);
  // Saves the next presented frame as PNG (at Present, before the swap).
  static void RequestScreenshot(const GxString& path);
  // Pixels (0xAARRGGBB, rows top to bottom) of a render target, of the back
  // buffer (null), or of the last presented frame (lastFrame set).
  static bool ReadPixels(GxSurfaceBase* target, std::vector<uint32_t>& pixels, uint32_t& width,
                         uint32_t& height);
  static bool ReadLastFrame(std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height);
  // A wipe mask for what is drawn until ClearTransitionMask: the red channel
  // m (0..255) of the mask picture, stretched over `rect` (device pixels),
  // keeps a leaving picture's pixel with alpha clamp(m - 510 p + 255) / 255
  // at progress p, so dark mask pixels go first; an arriving picture gets
  // the complement. Without a usable mask nothing is masked.
  static void SetTransitionMask(GxTextureBase* mask, const GxGfxFRect& rect, float progress, bool arriving);
  static void ClearTransitionMask();
  // Drawing only what changed: true when the next frame must be drawn and
  // presented whatever the scene did (the device is lost, or a reset
  // emptied the back buffer and nothing was presented since).
  static bool NeedsRedraw();
  // A frame that was not drawn again: the back buffer still shows what is
  // on screen, so a requested screenshot is taken from it now.
  static void PresentUnchanged();
  // Test hook: the next Present finds the device lost and runs Reset.
  static void SimulateDeviceLost();
  // Test hook: adapter modes, desktop and acceleration used by the next Initialize.
  static void SetAdapterOverride(const GxAdapterOverride& adapter);
  static void ClearAdapterOverride();
  // Sends every queued 2D primitive to the device (before reading pixels).
  static void Flush();
  // Flush and wait until the device has finished all queued work.
  static void Finish();
  static uint64_t GetDrawCallCount();

  // --- used by the resource classes -----------------------------------------------
  static bool HasDevice();
  // Whether the device can render into a texture of the format: a small
  // texture of it is attached to a framebuffer and its completeness asked
  // (once per format). False without a device, on another thread, and for
  // formats the adapter override refuses.
  static bool IsRenderTargetFormat(uint32_t format);
  // True on the thread that started the device (the only one that may call GL).
  static bool IsDeviceThread();
  static void BindColorTarget(int slot, uint32_t glName, uint32_t width, uint32_t height, bool renderbuffer = false);
  static void BindDepthTarget(uint32_t glRenderbuffer);
  static uint32_t GetReadFramebuffer();
  // GL names may only be deleted on the device thread. A texture or
  // renderbuffer released elsewhere (a loading job's reload, a resource
  // released on a worker) is queued here and deleted by the device thread
  // at the next Present (or Finalize); on the device thread it goes at once.
  static void DeleteTextureName(uint32_t glName);
  static void DeleteRenderbufferName(uint32_t glName);
  // Deletes the queued names now (device thread only); the number deleted.
  static size_t CollectDeletedNames();
  static size_t GetQueuedDeletionCount();
};
