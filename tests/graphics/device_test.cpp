// The device: start-up decisions, letterbox, scenes, clears, render-target
// stacks, screen modes, the lost/reset protocol, shutdown warnings and
// screenshots.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "base/log.h"
#include "gfx_test_env.h"
#include "graphics/draw2d.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "platform/window.h"
#include "test_support.h"

using namespace gfx_test;

namespace {

// Points the error and device logs at files in a fresh temporary folder for as long as the object
// lives, and turns slight-error suppression off so warnings reach the error log. Each test block
// that makes its own LogFiles therefore searches only the text logged since then.
class LogFiles {
 public:
  LogFiles() {
    SetErrorLogPath(GxUtf8ToUtf16((dir.path() / "error.log").string()));
    SetDeviceLogPath(GxUtf8ToUtf16((dir.path() / "device.log").string()));
    SetSuppressSlightErrors(false);
  }
  // The destructor body runs before the TempDir member is destroyed, so both log paths are reset
  // while their folder still exists.
  ~LogFiles() {
    SetErrorLogPath(u"");
    SetDeviceLogPath(u"");
  }
  // Each call reads the whole file again, so a later call also sees text logged after an earlier
  // one.
  std::string Error() const { return tess_test::ReadUtf16File(dir.path() / "error.log"); }
  std::string Device() const { return tess_test::ReadUtf16File(dir.path() / "device.log"); }
  tess_test::TempDir dir;
};

// Records device-listener calls. lastNew and lastOld keep the mode pair of the latest loss, and
// stay -1 until one happens; the reset test shows the pair arrives as (new mode, old mode).
struct Counter : GxDeviceListener {
  int lost = 0, reset = 0, lastNew = -1, lastOld = -1;
  void OnLostDevice(int n, int o) override { ++lost; lastNew = n; lastOld = o; }
  void OnResetDevice(int, int) override { ++reset; }
};

// Restarts the device with an adapter description, then restores the normal one.
class Restart {
 public:
  // Scoped device restart on a faked adapter. The constructor finalizes the running device,
  // installs the override and initializes again, leaving the result in ok. The destructor undoes
  // the override and restores the saved parameters, then starts the normal device again so later
  // tests find it running.
  Restart(const GxAdapterOverride& a, GxDeviceListener* listener = nullptr,
          const std::function<void(GxGraphicsParam&)>& tweak = {}) {
    // The copy is taken before the tweak runs, so the destructor restores the untweaked
    // parameters.
    saved = GxGraphics::Param();
    if (tweak) tweak(GxGraphics::Param());
    GxGraphics::Finalize();
    GxGraphics::SetAdapterOverride(a);
    ok = GxGraphics::Initialize(Window(), listener);
  }
  ~Restart() {
    GxGraphics::Finalize();
    GxGraphics::ClearAdapterOverride();
    // The parameters go back before StartDevice, so the restarted device is built from them rather
    // than from this restart's tweak.
    GxGraphics::Param() = saved;
    StartDevice();
  }
  bool ok = false;
  GxGraphicsParam saved;
};

// A fake adapter offering only the given full-screen modes, with a 1024x768 60 Hz X8R8G8B8
// desktop. The windowed flag says whether windowed rendering is accelerated, and samples caps
// multisampling.
GxAdapterOverride Adapter(std::vector<GxDisplayMode> modes, bool windowed = true, uint32_t samples = 4) {
  GxAdapterOverride a;
  a.modes = std::move(modes);
  a.desktop = {1024, 768, 60, GXFMT_X8R8G8B8};
  a.windowAccelerated = windowed;
  a.maxSamples = samples;
  return a;
}

}  // namespace

// Each case expects the smaller of the two size ratios and a centred picture. For 1280x720 that is
// min(1.25, 0.9375) = 0.9375, so the picture is 960 wide and offset (1280-960)/2 = 160. For
// 1920x1080 it is 1080/768 = 1.40625, giving 1440 wide and an offset of 240. For 1024x1024 the
// scale is 1, with (1024-768)/2 = 128 of bar above.
TEST(Device, LetterboxScalesEvenlyAndCentres) {
  struct Case {
    uint32_t bw, bh;
    float scale;
    int ox, oy;
  } const cases[] = {
      {1024, 768, 1.0f, 0, 0},
      {1280, 720, 0.9375f, 160, 0},
      {1024, 1024, 1.0f, 0, 128},
      {2048, 1536, 2.0f, 0, 0},
      {1920, 1080, 1.40625f, 240, 0},
  };
  for (const auto& c : cases) {
    GxLetterbox lb = GxComputeLetterbox(1024, 768, c.bw, c.bh);
    EXPECT_FLOAT_EQ(lb.ScaleX, c.scale) << c.bw << "x" << c.bh;
    EXPECT_FLOAT_EQ(lb.ScaleY, c.scale);
    EXPECT_EQ(lb.OffsetX, c.ox);
    EXPECT_EQ(lb.OffsetY, c.oy);
  }
}

// With a preferred rate of 60, the table expects the exact rate when it is offered. Otherwise it
// expects the lower of the two offered rates: 72 from 85/72, and 100 from 100/120. When no mode
// has the size, the result is false with a zero rate and format.
TEST(Device, FullScreenModeChoiceFollowsRefreshPreference) {
  LogFiles logs;
  auto M = [](uint32_t w, uint32_t h, uint32_t hz, uint32_t f = GXFMT_X8R8G8B8) { return GxDisplayMode{w, h, hz, f}; };
  struct Case {
    std::vector<GxDisplayMode> modes;
    uint32_t bits, refresh;
    bool found;
    uint32_t hz, format;
  } const cases[] = {
      {{M(1024, 768, 75), M(1024, 768, 60)}, 32, 60, true, 60, GXFMT_X8R8G8B8},
      {{M(1024, 768, 85), M(1024, 768, 72)}, 32, 60, true, 72, GXFMT_X8R8G8B8},
      {{M(1024, 768, 100), M(1024, 768, 120)}, 32, 60, true, 100, GXFMT_X8R8G8B8},
      {{M(1024, 768, 75), M(1024, 768, 60)}, 32, 75, true, 75, GXFMT_X8R8G8B8},
      {{M(800, 600, 60)}, 32, 60, false, 0, 0},
      // 16-bit preference puts R5G6B5 modes first
      {{M(1024, 768, 60), M(1024, 768, 60, GXFMT_R5G6B5)}, 16, 60, true, 60, GXFMT_R5G6B5},
      {{M(1024, 768, 60), M(1024, 768, 60, GXFMT_R5G6B5)}, 32, 60, true, 60, GXFMT_X8R8G8B8},
  };
  for (const auto& c : cases) {
    GxDisplayMode chosen;
    EXPECT_EQ(GxChooseFullScreenMode(c.modes, 1024, 768, c.bits, c.refresh, false, chosen), c.found);
    EXPECT_EQ(chosen.RefreshRate, c.hz);
    EXPECT_EQ(chosen.Format, c.format);
  }
  // After all cases the device log must hold the no-mode message and a tab-indented listing line
  // for the 72 Hz mode.
  EXPECT_NE(logs.Device().find("フルスクリーンモードで利用する画面モードが見つかりませんでした"), std::string::npos);
  EXPECT_NE(logs.Device().find("\t・1024 x 768 72Hz (D3DFMT_X8R8G8B8)\n"), std::string::npos);
}

// Start-up choices on faked adapters. Each block's Restart goes out of scope before the next
// block, so every case starts from the normal device.
TEST(Device, StartUpDecisions) {
  const GxDisplayMode m1024{1024, 768, 60, GXFMT_X8R8G8B8};
  {  // an adapter that cannot run windowed starts mode 0 in full screen
    LogFiles logs;
    Restart r(Adapter({m1024}, false));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(GxGraphics::GetCurrentScreenMode(), SCRMODE_FULLSCREEN);
    EXPECT_NE(logs.Device().find("ウインドウモードではアクセラレーションが効きません"), std::string::npos);
    EXPECT_NE(logs.Device().find("\t・VRAM:取得失敗\n"), std::string::npos);
    EXPECT_NE(logs.Device().find("Direct3D9の初期化を開始します\n"), std::string::npos);
  }
  {  // ... but a requested mode 1 is kept
    Restart r(Adapter({m1024}, false), nullptr, [](GxGraphicsParam& p) { p.ScreenMode = SCRMODE_WINDOWSIZE; });
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(GxGraphics::GetCurrentScreenMode(), SCRMODE_WINDOWSIZE);
  }
  {  // no full-screen mode of the size: mode 2 stays empty and is refused without a reset
    Counter counter;
    Restart r(Adapter({GxDisplayMode{800, 600, 60, GXFMT_X8R8G8B8}}), &counter);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(GxGraphics::GetPresentParam(SCRMODE_FULLSCREEN).BackBufferHeight, 0u);
    EXPECT_FALSE(GxGraphics::ChangeScreenMode(SCRMODE_FULLSCREEN));
    EXPECT_EQ(counter.lost, 0);
    EXPECT_EQ(GxGraphics::GetCurrentScreenMode(), SCRMODE_WINDOW);
  }
  // Rows are {asked, adapter maximum, kept}. Asking for 8 on a 16-sample adapter keeps 0, and any
  // request on a 0-sample adapter keeps 0. Asking for 4 or 2 within a cap of 4 keeps the request.
  // The kept value must show in both the parameters and the present parameters.
  struct Ms {
    uint32_t asked, maxSamples, kept;
  } const ms[] = {{8, 16, 0}, {2, 0, 0}, {4, 4, 4}, {2, 4, 2}};
  for (const auto& c : ms) {
    Restart r(Adapter({m1024}, true, c.maxSamples), nullptr,
              [&](GxGraphicsParam& p) { p.MultiSampleMode = c.asked; });
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(GxGraphics::Param().MultiSampleMode, c.kept) << c.asked;
    EXPECT_EQ(GxGraphics::GetPresentParam(0).MultiSampleType, c.kept);
  }
}

// PresentInterval 0 presents at once; 1 to 4 wait for that many vertical
// blanks (as far as the driver goes: a driver without intervals above 1
// gets 1, and the device log says so).
TEST(Device, PresentIntervalBecomesTheSwapInterval) {
  const GxDisplayMode m1024{1024, 768, 60, GXFMT_X8R8G8B8};
  // 9 shows clamping: want = min(9, 4) = 4, and 4 must be the presentation interval stored in the
  // present parameters.
  for (uint32_t interval : {0u, 1u, 2u, 3u, 4u, 9u}) {
    LogFiles logs;
    Restart r(Adapter({m1024}), nullptr, [&](GxGraphicsParam& p) { p.PresentInterval = interval; });
    ASSERT_TRUE(r.ok);
    const int want = static_cast<int>(std::min(interval, 4u));
    EXPECT_EQ(GxGraphics::GetPresentParam(0).PresentationInterval, static_cast<uint32_t>(want));
    const int got = GxGraphics::GetSwapInterval();
    // The device's own record of the interval must agree with what SDL reports as current.
    EXPECT_EQ(got, SDL_GL_GetSwapInterval());
    if (got != want) {
      // only a driver without the interval may differ, and it is reported
      EXPECT_TRUE(want > 1 || SDL_GL_SetSwapInterval(want) != 0) << interval;
      EXPECT_NE(logs.Device().find("PresentInterval:" + std::to_string(want)), std::string::npos) << logs.Device();
    } else {
      EXPECT_EQ(got, want);
    }
    if (interval == 0) {
      EXPECT_EQ(got, 0);  // immediate is always possible
    } else {
      EXPECT_GE(got, 1) << interval;  // never silently immediate
    }
  }
}

// A format the device cannot render into is not offered for render targets
// (it may still be a texture format): the alpha texture format falls back.
TEST(Device, RenderTargetFormatsAreAskedAsRenderTargets) {
  // The second argument asks about use as a render target. A8R8G8B8 serves both ways on the normal
  // device, and D24S8 serves neither.
  ASSERT_TRUE(StartDevice());
  EXPECT_TRUE(GxFormatSupported(GXFMT_A8R8G8B8, false));
  EXPECT_TRUE(GxFormatSupported(GXFMT_A8R8G8B8, true));
  EXPECT_FALSE(GxFormatSupported(GXFMT_D24S8, false));
  EXPECT_FALSE(GxFormatSupported(GXFMT_D24S8, true));
  GxAdapterOverride a = Adapter({GxDisplayMode{1024, 768, 60, GXFMT_X8R8G8B8}});
  a.refusedRenderTargetFormats = {GXFMT_A8R8G8B8};
  // This adapter refuses A8R8G8B8 only as a render target. It stays the texture format, but the
  // alpha texture format drops to A4R4G4B4.
  Restart r(a);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(GxFormatSupported(GXFMT_A8R8G8B8, false));
  EXPECT_FALSE(GxFormatSupported(GXFMT_A8R8G8B8, true));
  EXPECT_EQ(GxGraphics::GetTextureFormat(), static_cast<uint32_t>(GXFMT_A8R8G8B8));
  EXPECT_EQ(GxGraphics::GetAlphaTextureFormat(), static_cast<uint32_t>(GXFMT_A4R4G4B4));
}

// Initializing without a window fails and writes its message to the error log. The saved
// parameters go back before the device restarts, so later tests are unaffected.
TEST(Device, NoWindowFailsWithItsMessage) {
  LogFiles logs;
  GxGraphicsParam saved = GxGraphics::Param();
  GxGraphics::Finalize();
  EXPECT_FALSE(GxGraphics::Initialize(nullptr));
  EXPECT_NE(logs.Error().find("Direct3DCreate9 Failed m_hWnd is NULL\n"), std::string::npos);
  GxGraphics::Param() = saved;
  ASSERT_TRUE(StartDevice());
}

// A second BeginScene still succeeds but leaves the count at 1. Present is refused and logged
// while a scene is open, and succeeds once EndScene brings the count to 0.
TEST(Device, SceneCounterGuardsPresent) {
  LogFiles logs;
  Fresh();
  EXPECT_TRUE(GxGraphics::BeginScene());
  EXPECT_TRUE(GxGraphics::BeginScene());  // no second device scene
  EXPECT_EQ(GxGraphics::GetSceneCount(), 1u);
  EXPECT_FALSE(GxGraphics::Present());
  EXPECT_NE(logs.Error().find("BeginScene～EndSceneが完了していないのにPresentが呼ばれました"), std::string::npos);
  EXPECT_TRUE(GxGraphics::EndScene());
  EXPECT_EQ(GxGraphics::GetSceneCount(), 0u);
  EXPECT_TRUE(GxGraphics::Present());
}

// The viewport spans x 10..20 and y 10..30, so the first clear paints only that area red. The
// second clear's rectangle, x 15..100 and y 0..12, is cut to the viewport, leaving green only at x
// 15..20, y 10..12. Everything outside stays black.
TEST(Device, ClearStaysInsideTheViewport) {
  Fresh();
  GxGfxRect vp{10, 10, 20, 30};
  GxGraphics::SetViewport(&vp);
  GxGraphics::Clear(GXCLEAR_TARGET, 0xFFFF0000u);
  GxGfxRect part{15, 0, 100, 12};
  GxGraphics::Clear(GXCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0, &part);
  GxGraphics::SetViewport(nullptr);
  Picture p = Read();
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      uint32_t want = 0xFF000000u;
      if (x >= 10 && x < 20 && y >= 10 && y < 30) want = (x >= 15 && y < 12) ? 0xFF00FF00u : 0xFFFF0000u;
      EXPECT_EQ(p.at(x, y), want) << x << "," << y;
    }
}

// Pushing a target with a viewport, then one without, must restore the first target's viewport on
// pop. Popping the last target returns the back buffer with its full 1024x768 viewport, and
// popping an empty stack fails.
TEST(Device, RenderTargetStackRestoresTargetAndViewport) {
  Fresh();
  GxTexture a, b;
  ASSERT_TRUE(a.CreateRenderTarget(u"rt_a", 64, 64, 0));
  ASSERT_TRUE(b.CreateRenderTarget(u"rt_b", 32, 32, 0));
  GxGfxRect va{8, 8, 40, 40};
  ASSERT_TRUE(GxGraphics::PushRenderTarget(0, &a, nullptr, &va));
  EXPECT_EQ(GxGraphics::GetViewport().right, 40);
  GxGraphics::Clear(GXCLEAR_TARGET, 0xFF00FF00u);
  ASSERT_TRUE(GxGraphics::PushRenderTarget(0, &b, nullptr, nullptr));
  EXPECT_EQ(GxGraphics::GetViewport().right, 32);  // empty rectangle: the whole target
  GxGraphics::Clear(GXCLEAR_TARGET, 0xFF0000FFu);
  ASSERT_TRUE(GxGraphics::PopRenderTarget(0));
  EXPECT_EQ(GxGraphics::GetViewport().left, 8);
  EXPECT_EQ(GxGraphics::GetViewport().right, 40);
  const GxColor red[5] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
  // The red rectangle spans 0..16 but lands on target a with its 8..40 viewport in force. So
  // (10,10) turns red while (2,2) and (7,12) stay 0, and the green clear shows at (20,20).
  const GxColor none[5] = {};
  GxDraw2D::DrawColorRect(GxGfxFRect{0, 0, 16, 16}, red, none, 1);
  ASSERT_TRUE(GxGraphics::PopRenderTarget(0));
  EXPECT_EQ(GxGraphics::GetRenderTargetDepth(0), 0u);
  EXPECT_EQ(GxGraphics::GetViewport().right, 1024);
  EXPECT_EQ(GxGraphics::GetViewport().bottom, 768);
  EXPECT_FALSE(GxGraphics::PopRenderTarget(0));

  Picture pa = Read(&a), pb = Read(&b), bb = Read();
  EXPECT_EQ(pa.at(2, 2), 0u);             // outside the viewport: untouched
  EXPECT_EQ(pa.at(10, 10), 0xFFFF0000u);  // drawn after the pop, clipped to the viewport
  EXPECT_EQ(pa.at(20, 20), 0xFF00FF00u);
  EXPECT_EQ(pa.at(7, 12), 0u);
  EXPECT_EQ(pb.at(31, 31), 0xFF0000FFu);
  EXPECT_EQ(bb.at(10, 10), 0xFF000000u);  // the back buffer saw none of it
  a.ReleaseAll();
  b.ReleaseAll();
}

// After a simulated loss, the next Present resets the device. The registry must keep the same
// object counts, the managed texture keeps its pixels, and the render target gets a texture again
// but starts empty.
TEST(Device, LostDeviceKeepsManagedTexturesAndRebuildsDefaultPool) {
  Fresh();
  auto& reg = GxD3DResourceManage::Instance();
  GxTexture managed, target;
  ASSERT_TRUE(managed.CreateTexture(u"Lost_Managed", 8, 8, 0, 1));
  ASSERT_TRUE(managed.Fill(0xFF336699u));
  ASSERT_TRUE(target.CreateRenderTarget(u"Lost_Target", 16, 16, 0));
  GxGraphics::PushRenderTarget(0, &target, nullptr, nullptr);
  GxGraphics::Clear(GXCLEAR_TARGET, 0xFFFFFFFFu);
  GxGraphics::PopRenderTarget(0);
  EXPECT_EQ(Read(&target).at(3, 3), 0xFFFFFFFFu);
  const size_t total = reg.GetCount(), rts = reg.GetCount(OBJTYPE_RENDERTARGET);

  GxGraphics::SimulateDeviceLost();
  EXPECT_TRUE(GxGraphics::Present());  // finds the loss and resets
  EXPECT_EQ(reg.GetCount(), total);
  EXPECT_EQ(reg.GetCount(OBJTYPE_RENDERTARGET), rts);
  GxColor c = 0;
  ASSERT_TRUE(managed.GetPixel(2, 2, &c));
  EXPECT_EQ(c, 0xFF336699u);
  EXPECT_NE(target.GetGLTexture(), 0u);
  EXPECT_EQ(Read(&target).at(3, 3), 0u);  // a render target comes back empty
  // the back buffer works again and the managed texture still draws
  Fresh();
  GxDraw2D::DrawSprite(&managed, 5, 5, GxGfxFRect{0, 0, 8, 8}, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{}, GxGfxVec2{},
                       0xFFFFFFFFu, 0, 1);
  EXPECT_EQ(Read().at(6, 6), 0xFF336699u);
  managed.ReleaseAll();
  target.ReleaseAll();
}

namespace {
// The plain lost and reset callbacks that Initialize takes next to the listener count into these.
int gLost = 0, gReset = 0;
void OnLost(int, int) { ++gLost; }
void OnReset(int, int) { ++gReset; }
}  // namespace

TEST(Device, ResetRunsListenerAndCallbacksInOrder) {
  Counter counter;
  GxGraphicsParam saved = GxGraphics::Param();
  GxGraphics::Finalize();
  ASSERT_TRUE(GxGraphics::Initialize(Window(), &counter, OnLost, OnReset));
  // The counts are zeroed after Initialize, so only the mode changes below are counted.
  gLost = gReset = 0;
  EXPECT_TRUE(GxGraphics::Reset(false, 0, 0));  // nothing lost: nothing done
  EXPECT_EQ(counter.lost, 0);
  // Going full screen is one loss, seen by the listener as (FULLSCREEN, WINDOW), plus one lost and
  // one reset callback. Returning to the window brings the listener's resets to 2, one per change.
  EXPECT_TRUE(GxGraphics::ChangeScreenMode(SCRMODE_FULLSCREEN));
  EXPECT_FALSE(GxGraphics::IsWindowed());
  EXPECT_EQ(counter.lost, 1);
  EXPECT_EQ(counter.lastNew, SCRMODE_FULLSCREEN);
  EXPECT_EQ(counter.lastOld, SCRMODE_WINDOW);
  EXPECT_EQ(gLost, 1);
  EXPECT_EQ(gReset, 1);
  EXPECT_TRUE(GxGraphics::ChangeScreenMode(SCRMODE_WINDOW));
  EXPECT_TRUE(GxGraphics::IsWindowed());
  EXPECT_EQ(counter.reset, 2);
  GxGraphics::Finalize();
  GxGraphics::Param() = saved;
  ASSERT_TRUE(StartDevice());
}

// With nothing left alive, Finalize writes no warning. A texture held by the factory is reported
// only as the factory's count. A texture made outside it is listed by type and by its name in
// lower case; it is deleted only after Finalize.
TEST(Device, ShutdownWarnsOnlyAboutObjectsLeftAlive) {
  {
    LogFiles logs;
    GxGraphics::Finalize();
    EXPECT_EQ(logs.Error().find("Warning/"), std::string::npos) << logs.Error();
  }
  ASSERT_TRUE(StartDevice());
  {
    LogFiles logs;
    GxTexture* shared = GxTextureFactory::Instance().Create(u"Left_Alive", TEXTYPE_TEXTURE, 4, 4);
    ASSERT_NE(shared, nullptr);
    auto* stray = new GxTexture();
    ASSERT_TRUE(stray->CreateTexture(u"Stray_One", 4, 4, 0, 1));
    GxGraphics::Finalize();
    const std::string err = logs.Error();
    EXPECT_NE(err.find("Warning/GxTextureFactory is not Released(count=1)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[OBJTYPE_TEXTURE:stray_one]"), std::string::npos) << err;
    EXPECT_EQ(err.find("left_alive]"), std::string::npos) << err;  // the factory already released it
    delete stray;
  }
  ASSERT_TRUE(StartDevice());
}

// The background is 0x102030 and an orange rectangle covers x 100..200, y 100..150. The requested
// screenshot is written by the next Present, so (150,120) must be orange and (10,10) the
// background.
TEST(Device, ScreenshotIsThePresentedFrame) {
  Fresh(0xFF102030u);
  const GxColor c[5] = {0xFFFF8000u, 0xFFFF8000u, 0xFFFF8000u, 0xFFFF8000u, 0xFFFF8000u};
  const GxColor s[5] = {};
  GxDraw2D::DrawColorRect(GxGfxFRect{100, 100, 200, 150}, c, s, 1);
  const std::string path = PicturePath("screenshot.png");
  GxGraphics::RequestScreenshot(GxUtf8ToUtf16(path));
  ASSERT_TRUE(GxGraphics::Present());
  std::string bytes = tess_test::ReadFile(path);
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(PngDecodeMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), px, w, h));
  ASSERT_EQ(w, 1024u);
  ASSERT_EQ(h, 768u);
  EXPECT_EQ(px[120 * w + 150], 0xFFFF8000u);
  EXPECT_EQ(px[10 * w + 10], 0xFF102030u);
  // right after Present the back buffer still holds the frame
  const std::string again = PicturePath("screenshot_after.png");
  // Saving again right after Present must give a byte-identical file, since the back buffer still
  // holds the same frame.
  ASSERT_TRUE(GxGraphics::SaveScreenshot(GxUtf8ToUtf16(again)));
  EXPECT_EQ(tess_test::ReadFile(again), bytes);
}

// At 1024x768, window and logical coordinates are the same. At 1280x720 the picture is scaled by
// 0.9375 into 960 columns from x 160 to 1120. The window centre (640,360) maps to
// ((640-160)/0.9375, 360/0.9375) = (512,384), and x 100 lies on the left bar, so it is refused.
TEST(Device, WindowCoordinatesMapThroughTheLetterbox) {
  SDL_Window* win = static_cast<SDL_Window*>(Window()->GetNativeWindow());
  float x = 0, y = 0;
  EXPECT_TRUE(GxGraphics::WindowToLogical(10, 20, x, y));
  EXPECT_FLOAT_EQ(x, 10);
  EXPECT_FLOAT_EQ(y, 20);
  SDL_SetWindowSize(win, 1280, 720);
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(win, &w, &h);
  // Some video drivers ignore the resize; then the letterbox checks cannot run.
  if (w != 1280) GTEST_SKIP() << "the video driver keeps the window size";
  GxGfxRect pr = GxGraphics::GetPresentRect();
  EXPECT_EQ(pr.left, 160);
  EXPECT_EQ(pr.right, 1120);
  EXPECT_TRUE(GxGraphics::WindowToLogical(640, 360, x, y));
  EXPECT_FLOAT_EQ(x, 512);
  EXPECT_FLOAT_EQ(y, 384);
  EXPECT_TRUE(GxGraphics::WindowToLogical(160, 0, x, y));
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FALSE(GxGraphics::WindowToLogical(100, 360, x, y));  // on the black bar
  // the presented window shows the frame scaled into the middle
  Fresh(0xFFFFFFFFu);
  GxGraphics::Present();
  SDL_SetWindowSize(win, 1024, 768);
}

TEST(Device, MultisampledBackBufferSmoothsEdgesAndReadsBack) {
  // Draws a white quad with fractional corners and counts pixels whose green channel is strictly
  // between 0 and 255, meaning edge pixels only partly covered. The centre pixel (170,150) must
  // stay fully white either way.
  auto edgeLevels = [] {
    Fresh();
    const GxColor w[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const GxColor s[4] = {};
    const GxGfxVec2 c[4] = {{100.3f, 100}, {140.6f, 190}, {240.1f, 190}, {200.2f, 100}};
    GxDraw2D::DrawQuad(nullptr, c, GxGfxFRect{0, 0, 1, 1}, w, s, 1);
    Picture p = Read();
    int partial = 0;
    for (uint32_t v : p.px) {
      const uint32_t g = (v >> 8) & 0xFF;
      partial += g > 0 && g < 255;
    }
    EXPECT_EQ(p.at(170, 150), 0xFFFFFFFFu);
    return partial;
  };
  EXPECT_EQ(edgeLevels(), 0);  // no multisampling: every pixel in or out
  Restart r(Adapter({GxDisplayMode{1024, 768, 60, GXFMT_X8R8G8B8}}, true, 4), nullptr,
            [](GxGraphicsParam& p) { p.MultiSampleMode = 4; });
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(GxGraphics::Param().MultiSampleMode, 4u);
  EXPECT_GT(edgeLevels(), 50);
  Picture p = Read();
  Save(p, "multisample.png");
  // Restart's destructor brings back the normal device without multisampling when the test ends.
  EXPECT_TRUE(GxGraphics::Present());
  // a device reset rebuilds the multisampled buffers
  GxGraphics::SimulateDeviceLost();
  EXPECT_TRUE(GxGraphics::Present());
  EXPECT_GT(edgeLevels(), 50);
}
