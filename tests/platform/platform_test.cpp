/*
 * Tests the platform layer. It covers process spawning without a shell and its exit status, the
 * documents folder from environment variables, a per-key single-instance lock, the manual and
 * system clocks, and the SDL window system on an offscreen driver, whose events become the core's
 * window events. Tests that install a manual clock reset it to nullptr before they end.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/sdl/sdl_window.h"
#include "platform/system.h"
#include "test_support.h"

TEST(Spawn, RunsWithoutAShellAndReportsTheExitStatus) {
  EXPECT_EQ(GxSpawnProcess({"true"}, true), 0);
  EXPECT_EQ(GxSpawnProcess({"sh", "-c", "exit 3"}, true), 3);
  // an argument with shell syntax is passed through as one plain argument
  tess_test::TempDir dir;
  std::string marker = (dir.path() / "made").string();
  // The shell text reaches ls as one file name, so ls fails and no command creates the marker.
  EXPECT_NE(GxSpawnProcess({"ls", "; touch " + marker}, true), 0);
  EXPECT_FALSE(std::filesystem::exists(marker));
  // An unknown program and an empty argument list both return -1, unlike a program's own nonzero
  // exit.
  EXPECT_EQ(GxSpawnProcess({"no-such-program-tessaloom"}, true), -1);
  EXPECT_EQ(GxSpawnProcess({}, true), -1);
}

// The XDG variable wins, with its trailing slash dropped; otherwise HOME plus /Documents is used,
// and with neither set the result is empty. Only HOME is restored afterwards.
TEST(Folders, DocumentsFolderFromTheEnvironment) {
  const char* oldHome = std::getenv("HOME");
  std::string keepHome = oldHome ? oldHome : "";
  setenv("XDG_DOCUMENTS_DIR", "/data/docs/", 1);
  EXPECT_EQ(GxDocumentsFolder(), u"/data/docs");
  unsetenv("XDG_DOCUMENTS_DIR");
  setenv("HOME", "/home/ann", 1);
  EXPECT_EQ(GxDocumentsFolder(), u"/home/ann/Documents");
  unsetenv("HOME");
  EXPECT_EQ(GxDocumentsFolder(), u"");
  if (oldHome) setenv("HOME", keepHome.c_str(), 1);
}

TEST(SingleInstance, OneHolderPerKey) {
  GxSingleInstance a, b, c;
  // The pid keeps keys distinct between test processes running at once.
  GxString key = u"platform-test-" + GxUtf8ToUtf16(std::to_string(::getpid()));
  EXPECT_TRUE(a.Acquire(key));
  EXPECT_FALSE(b.Acquire(key));
  EXPECT_TRUE(c.Acquire(key + u"-other"));
  a.Release();
  // The key becomes free only after Release, and holding one key does not block another.
  EXPECT_TRUE(b.Acquire(key));
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
  GxManualClock clock(100, 0);
  EXPECT_EQ(clock.Milliseconds(), 100u);
  clock.Sleep(20);
  EXPECT_EQ(clock.Milliseconds(), 120u);
  // With auto advance, each read returns the current time and then moves it by 1 ms, so GxTimeMs
  // later sees 122.
  clock.SetAutoAdvance(1);
  EXPECT_EQ(clock.Milliseconds(), 120u);
  EXPECT_EQ(clock.Milliseconds(), 121u);
  GxSetClock(&clock);
  EXPECT_EQ(GxTimeMs(), 122u);
  GxSetClock(nullptr);
}

// Microseconds are 64-bit and never wrap; the millisecond reading wraps at
// 2^32 like the system's tick counter. SleepUntil jumps to the deadline.
TEST(Clock, ManualClockMicrosecondsAndDeadlines) {
  GxManualClock clock(0xFFFFFFF0u);
  const uint64_t start = clock.Microseconds();
  EXPECT_EQ(start, uint64_t(0xFFFFFFF0u) * 1000);
  clock.SleepUntil(start + 20500);
  EXPECT_EQ(clock.Microseconds(), start + 20500);
  EXPECT_EQ(clock.Milliseconds(), 4u);  // wrapped: 0xFFFFFFF0 + 20 ms
  clock.SleepUntil(start);               // a deadline in the past returns at once
  EXPECT_EQ(clock.Microseconds(), start + 20500);
  // Only forward jumps count as sleep, so the past deadline adds nothing, while both calls are
  // counted.
  EXPECT_EQ(clock.SleptTotalUs(), 20500u);
  EXPECT_EQ(clock.SleepUntilCalls(), 2u);
}

TEST(Clock, SystemClockSleepsUntilTheDeadline) {
  GxSystemClock clock;
  const uint64_t a = clock.Microseconds();
  const uint32_t ms = clock.Milliseconds();
  // The unsigned difference stays correct even if the millisecond counter has wrapped.
  EXPECT_LT(uint32_t(ms - uint32_t(a / 1000)), 1000u);  // one clock in two units
  const uint64_t deadline = a + 3000;
  clock.SleepUntil(deadline);
  EXPECT_GE(clock.Microseconds(), deadline);
}

// The SDL backend on the offscreen video driver: SDL events become the
// core's window events.
class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws = GxCreateSdlWindowSystem(true);
    // The test is skipped, not failed, when no SDL video driver can start.
    if (!ws) GTEST_SKIP() << "SDL video is not available";
    GxWindowDesc d;
    d.title = u"テスト";
    ASSERT_TRUE(ws->CreateMainWindow(d));
    window = static_cast<SDL_Window*>(ws->GetNativeWindow());
    GxWindowEvent e;
    // Start-up events are drained so each test sees only the events it pushes.
    while (ws->PeekEvent(e)) {}  // drop the window's own start-up events
  }
  // SDL_PushEvent takes a non-const pointer, hence the cast.
  void Push(const SDL_Event& e) { SDL_PushEvent(const_cast<SDL_Event*>(&e)); }
  std::vector<GxWindowEvent> Drain() {
    std::vector<GxWindowEvent> out;
    GxWindowEvent e;
    while (ws->PeekEvent(e)) out.push_back(e);
    return out;
  }
  std::unique_ptr<GxWindowSystem> ws;
  SDL_Window* window = nullptr;
};

TEST_F(SdlWindowTest, MouseKeysAndWindowEventsAreTranslated) {
  int w = 0, h = 0;
  ws->GetClientSize(w, h);
  // The window opens at 1024 x 768 by default.
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  Uint32 id = SDL_GetWindowID(window);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = id;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 30;
  e.button.y = 40;
  Push(e);
  e = {};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = id;
  e.wheel.y = -2;
  Push(e);
  e = {};
  e.type = SDL_KEYDOWN;
  e.key.windowID = id;
  e.key.keysym.sym = SDLK_RETURN;
  e.key.keysym.scancode = SDL_SCANCODE_RETURN;
  Push(e);
  e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(e);
  auto got = Drain();
  // Events arrive in the order pushed. The right button is reported as 1, a wheel step of -2
  // becomes -240 (120 per step), and Return maps to virtual key 0x0D.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].type, GxWindowEventType::ButtonDown);
  EXPECT_EQ(got[0].button, 1);
  EXPECT_EQ(got[0].x, 30);
  EXPECT_EQ(got[0].y, 40);
  EXPECT_EQ(got[1].type, GxWindowEventType::Wheel);
  EXPECT_EQ(got[1].wheelDelta, -240);  // turned towards the user: negative
  EXPECT_EQ(got[2].type, GxWindowEventType::KeyDown);
  EXPECT_EQ(got[2].virtualKey, 0x0Du);
  EXPECT_EQ(got[3].type, GxWindowEventType::Close);
}

TEST_F(SdlWindowTest, PostedEventsComeFirstAndQuitNeedsNoWindow) {
  GxWindowEvent q;
  q.type = GxWindowEventType::Quit;
  // The window is destroyed first, so the posted Quit must be delivered without one.
  ws->DestroyMainWindow();
  ws->PostEvent(q);
  auto got = Drain();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].type, GxWindowEventType::Quit);
}
