/*
 * Drives the input layer through SDL: synthetic key, mouse and wheel events are pushed into SDL's
 * queue, and SDL virtual joysticks serve as pads. Each step pumps window events first and then
 * calls GxInput::Update. After that the tests check the per-set device states, the action state
 * built from key bindings and the calls that dispatch sends to a listener. Fixtures send the
 * device log to a temporary directory so its initialisation messages can be read back. The mapping
 * helpers between SDL scan codes, key codes, virtual keys and raw key data are checked without any
 * window.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "input/input.h"
#include "input/input_script.h"
#include "task/input_dispatch.h"
#include "platform/sdl/sdl_scancodes.h"
#include "platform/sdl/sdl_window.h"
#include "task/listeners.h"
#include "test_support.h"

namespace {

// sym comes from the current keyboard layout through SDL_GetKeyFromScancode; Push overwrites
// windowId for every key event.
SDL_Event KeyEvent(SDL_Scancode sc, bool down, Uint32 windowId = 0) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = windowId;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
  return e;
}

// The event is zero-initialised, so its window id and position are 0.
SDL_Event ButtonEvent(Uint8 button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  return e;
}

// x and y give the absolute pointer position and dx and dy the relative motion; a test passes 0
// for both relative values to imitate a warped pointer.
SDL_Event MotionEvent(int x, int y, int dx, int dy) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  return e;
}

// A positive count is up; SDL_MOUSEWHEEL_NORMAL means the value is not flipped.
SDL_Event WheelEvent(int notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return e;
}

// Input devices on an offscreen SDL window: events pushed into SDL's queue
// reach both the window events and the device states.
class SdlInputTest : public ::testing::Test {
 protected:
  // The log path is set before Initialize so the device log goes to the temporary directory. The
  // window is created before input is initialised against it. The first Pump drains events from
  // creating the window, so each test starts with an empty events list.
  void SetUp() override {
    SetDeviceLogPath((dir.path() / "device.log").u16string());
    ASSERT_TRUE(windows.Init());
    GxWindowDesc d;
    d.title = u"input test";
    ASSERT_TRUE(windows.CreateMainWindow(d));
    ASSERT_TRUE(input.Initialize(&windows));
    Pump();
    events.clear();
  }
  // Finalize runs before the log path is cleared, so anything written while shutting down still
  // goes to the temporary file.
  void TearDown() override {
    input.Finalize();
    SetDeviceLogPath(u"");
  }
  // Key events are stamped with the test window's own SDL id; other events keep id 0.
  // SDL_PushEvent returns 1 when the event was queued.
  void Push(SDL_Event e) {
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP)
      e.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(windows.GetNativeWindow()));
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // PeekEvent returns false once nothing is pending, so one call empties the queue into events.
  void Pump() {
    GxWindowEvent e;
    while (windows.PeekEvent(e)) events.push_back(e);
  }
  // pump, then one update
  const GxInputDeviceState& Step(int set = kInputSetKeyboard) {
    // Pump must come first so the queued SDL events reach the devices in this Update. The returned
    // reference stays tied to the input's state, so later steps change what it shows.
    Pump();
    input.Update();
    return input.GetDeviceState(set);
  }

  // Declared first, so it is destroyed last, after input and windows.
  tess_test::TempDir dir;
  GxSdlWindowSystem windows{true};
  GxInput input;
  std::vector<GxWindowEvent> events;
};

TEST_F(SdlInputTest, KeyEventsGiveScanCodeStateAndWindowKeyEvents) {
  struct Case { SDL_Scancode sc; int code; uint32_t vk; };
  // vk holds Windows virtual-key codes: 0x0D is enter, 0x11 control, 0x27 the right arrow. Both
  // enter keys share 0x0D and differ only in the extended flag of keyData.
  const Case cases[] = {
      {SDL_SCANCODE_RETURN, KC_KEYB_RETURN, 0x0D}, {SDL_SCANCODE_KP_ENTER, KC_KEYB_NUMPADENTER, 0x0D},
      {SDL_SCANCODE_RCTRL, KC_KEYB_RCONTROL, 0x11}, {SDL_SCANCODE_T, KC_KEYB_T, 'T'},
      {SDL_SCANCODE_RIGHT, KC_KEYB_RIGHT, 0x27}, {SDL_SCANCODE_INTERNATIONAL3, KC_KEYB_YEN, 0xDC},
      {SDL_SCANCODE_INTERNATIONAL4, KC_KEYB_CONVERT, 0x1C}, {SDL_SCANCODE_LANG5, KC_KEYB_KANJI, 0x19},
  };
  for (const Case& c : cases) Push(KeyEvent(c.sc, true));
  const GxInputDeviceState& s = Step();
  // All eight presses arrive in one update, and each also gives one KeyDown window event in push
  // order.
  ASSERT_EQ(events.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_TRUE(s.IsDown(c.code)) << c.code;
    EXPECT_TRUE(s.IsTriggered(c.code)) << c.code;
    EXPECT_EQ(events[i].type, GxWindowEventType::KeyDown);
    EXPECT_EQ(events[i].virtualKey, c.vk) << c.code;
    // the raw key data carries the scan code and the extended flag
    EXPECT_EQ((events[i].keyData >> 16) & 0x7F, static_cast<uint32_t>(c.code & 0x7F)) << c.code;
    // For example, KC_KEYB_NUMPADENTER is 156, giving scan bits 156 & 0x7F = 28 and extended bit
    // 156 >> 7 = 1, while KC_KEYB_RETURN (28) gives 28 and 0.
    EXPECT_EQ((events[i].keyData >> 24) & 1, static_cast<uint32_t>(c.code >> 7)) << c.code;
  }
  // Exactly the eight codes are down and nothing else.
  EXPECT_EQ(s.current.count(), std::size(cases));

  events.clear();
  // s still refers to the keyboard set, so after this Step it shows the new frame without being
  // fetched again.
  Push(KeyEvent(SDL_SCANCODE_RETURN, false));
  Step();
  EXPECT_TRUE(s.IsReleased(KC_KEYB_RETURN));
  EXPECT_FALSE(s.IsDown(KC_KEYB_RETURN));
  EXPECT_TRUE(s.IsDown(KC_KEYB_T));
  // T stays down but is no longer triggered, since triggering belongs only to its first down
  // frame.
  EXPECT_FALSE(s.IsTriggered(KC_KEYB_T));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, GxWindowEventType::KeyUp);
  EXPECT_EQ(events[0].keyData >> 30, 3u);  // previous state down, transition up
}

TEST_F(SdlInputTest, AKeyHeldAcrossFramesIsPressedOnceAndFocusLossReleasesEverything) {
  Push(KeyEvent(SDL_SCANCODE_SPACE, true));
  Push(ButtonEvent(SDL_BUTTON_LEFT, true));
  int pressed = 0;
  // The key stays down with no new events, so only the first of the five steps reports it
  // triggered.
  for (int f = 0; f < 5; ++f) pressed += Step().IsTriggered(KC_KEYB_SPACE) ? 1 : 0;
  EXPECT_EQ(pressed, 1);
  EXPECT_TRUE(input.GetDeviceState(kInputSetMouse).IsDown(1));

  // the window loses the focus: SDL's focus event and the core's deactivation
  SDL_Event focus{};
  // Pump hands SDL's focus-lost event to the window. SetAcquire(false) is the separate call that
  // makes input drop every held key and button.
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Push(focus);
  Pump();
  input.SetAcquire(false);
  const GxInputDeviceState& k = Step();
  EXPECT_TRUE(k.IsReleased(KC_KEYB_SPACE));
  EXPECT_FALSE(k.current.any());
  EXPECT_TRUE(input.GetDeviceState(kInputSetMouse).IsReleased(1));
  // presses while released are not taken
  Push(KeyEvent(SDL_SCANCODE_A, true));
  // A was pressed while input was released and is not taken up.
  EXPECT_FALSE(Step().IsDown(KC_KEYB_A));
  input.SetAcquire(true);
  // Acquiring again does not bring back keys held before the loss: space stays up.
  EXPECT_FALSE(Step().IsDown(KC_KEYB_SPACE));
  Push(KeyEvent(SDL_SCANCODE_A, false));
  Push(KeyEvent(SDL_SCANCODE_A, true));
  // A only triggers after a fresh release and press once input is acquired.
  EXPECT_TRUE(Step().IsTriggered(KC_KEYB_A));
}

TEST_F(SdlInputTest, APressAndReleaseBetweenTwoUpdatesIsNotSeen) {
  // Both events are queued before one Update, so the device state sees no change at all, while the
  // window events keep both.
  Push(KeyEvent(SDL_SCANCODE_Q, true));
  Push(KeyEvent(SDL_SCANCODE_Q, false));
  const GxInputDeviceState& s = Step();
  EXPECT_FALSE(s.AnyActive());
  EXPECT_EQ(events.size(), 2u);  // the window still saw both
}

TEST_F(SdlInputTest, MouseButtonsMotionAndWheel) {
  // The motion is handed straight to input, bypassing SDL's queue, and one step sets the pointer
  // at (10, 10) before the checks.
  input.HandleSdlEvent(MotionEvent(10, 10, 0, 0));
  Step(kInputSetMouse);
  // SDL button numbers to the mouse set's 1..8: left, right, middle, extras
  struct Case { Uint8 sdl; int local; };
  // In SDL, left, middle and right are 1, 2 and 3, so right and middle swap places here; X1, X2
  // and button 8 keep their numbers.
  const Case buttons[] = {{SDL_BUTTON_LEFT, 1}, {SDL_BUTTON_RIGHT, 2}, {SDL_BUTTON_MIDDLE, 3},
                          {SDL_BUTTON_X1, 4}, {SDL_BUTTON_X2, 5}, {8, 8}};
  for (const Case& c : buttons) {
    Push(ButtonEvent(c.sdl, true));
    const GxInputDeviceState& m = Step(kInputSetMouse);
    EXPECT_TRUE(m.IsTriggered(c.local)) << int(c.sdl);
    // Only this one button is down, which also shows that the previous release cleared its bit.
    EXPECT_EQ(m.current.count(), 1u) << int(c.sdl);
    Push(ButtonEvent(c.sdl, false));
    EXPECT_TRUE(Step(kInputSetMouse).IsReleased(c.local));
  }
  // motion adds up between updates and is gone the update after
  Push(MotionEvent(15, 8, 5, -2));
  Push(MotionEvent(22, 8, 7, 0));
  // The relative motions add up to 5 + 7 = 12 and -2 + 0 = -2 on stick 0.
  const GxInputDeviceState& m = Step(kInputSetMouse);
  EXPECT_EQ(m.Stick(0).x, 12);
  EXPECT_EQ(m.Stick(0).y, -2);
  EXPECT_TRUE(m.StickMoved(0));
  // A step with no motion puts stick 0 back to zero and marks it unmoved; m shows this without
  // being fetched again.
  Step(kInputSetMouse);
  EXPECT_EQ(m.Stick(0).x, 0);
  EXPECT_FALSE(m.StickMoved(0));
  // a warped pointer reports no relative motion: the position change counts
  Push(MotionEvent(30, 18, 0, 0));
  Step(kInputSetMouse);
  // From (22, 8) to (30, 18) gives 30 - 22 = 8 and 18 - 8 = 10, because both relative values were
  // 0.
  EXPECT_EQ(m.Stick(0).x, 8);
  EXPECT_EQ(m.Stick(0).y, 10);

  Push(WheelEvent(1));
  Step(kInputSetMouse);
  // One notch is 120 units on stick 1's y and also presses the wheel-up bit; & 255 turns the mouse
  // key code into its bit within the mouse set.
  EXPECT_EQ(m.Stick(1).y, 120);
  EXPECT_TRUE(m.IsTriggered(KC_MOUSE_WHEEL_UP & 255));
  EXPECT_FALSE(m.IsDown(KC_MOUSE_WHEEL_DOWN & 255));
  EXPECT_TRUE(m.StickMoved(1));
  Push(WheelEvent(-2));
  Step(kInputSetMouse);
  // -2 notches give -240, and in the same update wheel up is released while wheel down triggers.
  EXPECT_EQ(m.Stick(1).y, -240);
  EXPECT_TRUE(m.IsReleased(KC_MOUSE_WHEEL_UP & 255));
  EXPECT_TRUE(m.IsTriggered(KC_MOUSE_WHEEL_DOWN & 255));
  Step(kInputSetMouse);
  // With no wheel event, the wheel bits go up again and stick 1 stops moving.
  EXPECT_FALSE(m.AnyActive() && m.current.any());
  EXPECT_FALSE(m.StickMoved(1));
}

TEST_F(SdlInputTest, KeyboardVirtualSticks) {
  // The arrow keys feed stick 0, numpad 4 feeds stick 1 and S feeds stick 2. Each pressed key puts
  // 600 on its axis, with up as negative y. Stick 3 gets nothing and is not moved.
  Push(KeyEvent(SDL_SCANCODE_UP, true));
  Push(KeyEvent(SDL_SCANCODE_RIGHT, true));
  Push(KeyEvent(SDL_SCANCODE_KP_4, true));
  Push(KeyEvent(SDL_SCANCODE_S, true));
  const GxInputDeviceState& k = Step();
  EXPECT_EQ(k.Stick(0).x, 600);
  EXPECT_EQ(k.Stick(0).y, -600);
  EXPECT_EQ(k.Stick(1).x, -600);
  EXPECT_EQ(k.Stick(2).y, 600);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(k.StickMoved(i)) << i;
  EXPECT_FALSE(k.StickMoved(3));
}

TEST(SdlKeys, VirtualKeysAndRawKeyData) {
  // vk holds Windows virtual-key codes and scan holds the keyboard scan code with its extended
  // flag. Letters follow the layout's sym and everything else follows the scan code: Q's scancode
  // with sym a gives 'A' but scan 0x10.
  struct Case { SDL_Scancode sc; SDL_Keycode sym; uint32_t vk; uint32_t scan; bool ext; };
  const Case cases[] = {
      {SDL_SCANCODE_A, SDLK_a, 'A', 0x1E, false},
      {SDL_SCANCODE_Q, SDLK_a, 'A', 0x10, false},  // the layout decides letters (AZERTY)
      {SDL_SCANCODE_0, SDLK_0, '0', 0x0B, false},
      {SDL_SCANCODE_F5, SDLK_F5, 0x74, 0x3F, false},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0x1B, 0x01, false},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0x0D, 0x1C, true},
      {SDL_SCANCODE_RALT, SDLK_RALT, 0x12, 0x38, true},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, 0x2E, 0x53, true},
      {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0x6F, 0x35, true},
      {SDL_SCANCODE_KP_7, SDLK_KP_7, 0x67, 0x47, false},
      {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0x90, 0x45, true},
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, 0x13, 0x45, false},
      {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, 0xC0, 0x29, false},
      {SDL_SCANCODE_INTERNATIONAL1, SDLK_UNKNOWN, 0xE2, 0x73, false},   // ro
      {SDL_SCANCODE_INTERNATIONAL2, SDLK_UNKNOWN, 0x15, 0x70, false},   // katakana/hiragana
      {SDL_SCANCODE_INTERNATIONAL5, SDLK_UNKNOWN, 0x1D, 0x7B, false},   // muhenkan
  };
  for (const Case& c : cases) {
    SDL_Keysym k{};
    k.scancode = c.sc;
    k.sym = c.sym;
    EXPECT_EQ(GxSdlVirtualKey(k), c.vk) << SDL_GetScancodeName(c.sc);
    // The word follows the Windows keystroke layout: repeat count 1 in the low 16 bits, scan code
    // in bits 16..23, extended flag in bit 24, previous state in bit 30 and transition in bit 31.
    const uint32_t down = GxSdlKeyData(k, true, false);
    EXPECT_EQ(down & 0xFFFF, 1u);
    EXPECT_EQ((down >> 16) & 0xFF, c.scan) << SDL_GetScancodeName(c.sc);
    EXPECT_EQ(((down >> 24) & 1) != 0, c.ext) << SDL_GetScancodeName(c.sc);
    EXPECT_EQ(down >> 30, 0u);
    EXPECT_EQ(GxSdlKeyData(k, true, true) >> 30, 1u);   // auto-repeat: was down
    // A release has both top bits set: it was down, and it is going up.
    EXPECT_EQ(GxSdlKeyData(k, false, false) >> 30, 3u);
  }
  // every named keyboard code maps to a scan code and back, except the keys
  // SDL has no scan code for
  std::vector<int> missing;
  // Only codes the table knows are checked; those with no SDL scan code are collected and must
  // match the fixed list below.
  for (int code = 1; code < 256; ++code) {
    if (!GxIsKnownKeyCode(code)) continue;
    SDL_Scancode sc = GxKeyCodeToSdlScancode(code);
    if (sc == SDL_SCANCODE_UNKNOWN) {
      missing.push_back(code);
    } else {
      EXPECT_EQ(GxSdlScancodeToKeyCode(sc), code) << code;
    }
  }
  EXPECT_EQ(missing, (std::vector<int>{KC_KEYB_ABNT_C2, KC_KEYB_AT, KC_KEYB_COLON, KC_KEYB_UNDERLINE, KC_KEYB_AX,
                                       KC_KEYB_UNLABELED, KC_KEYB_WAKE}));
}

// Pads: SDL's virtual joysticks stand in for real ones.
class PadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDeviceLogPath((dir.path() / "device.log").u16string());
    // Only the joystick and game controller subsystems are started; these tests use no window.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0);
  }
  void TearDown() override {
    // Finalize runs first, so input lets go of its pads before the test's own handles are closed
    // and the virtual devices detached.
    input.Finalize();
    for (SDL_Joystick* j : handles)
      if (j) SDL_JoystickClose(j);
    for (int id : attached) SDL_JoystickDetachVirtual(DeviceIndexOf(id));
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    SetDeviceLogPath(u"");
  }
  static int DeviceIndexOf(SDL_JoystickID id) {
    // Device indices shift as devices go, so the current index is found from the instance id; this
    // returns -1 when the id is no longer attached.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
    return -1;
  }
  // A standard game controller.
  SDL_Joystick* AttachController() {
    // Typed as a game controller with SDL's full count of controller axes and buttons.
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "virtual controller";
    return Keep(SDL_JoystickAttachVirtualEx(&d));
  }
  // A plain joystick: 6 axes, 16 buttons, 2 hats.
  SDL_Joystick* AttachJoystick() { return Keep(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 6, 16, 2)); }
  // A negative index means attaching failed. The instance id is kept instead of the index because
  // indices change when other devices leave.
  SDL_Joystick* Keep(int index) {
    EXPECT_GE(index, 0) << SDL_GetError();
    if (index < 0) return nullptr;
    attached.push_back(SDL_JoystickGetDeviceInstanceID(index));
    // a handle of our own to set the virtual values (SDL shares the object)
    SDL_Joystick* j = SDL_JoystickOpen(index);
    handles.push_back(j);
    return j;
  }
  const GxInputDeviceState& Update(int set = kInputSetPad1) {
    // There is no window here, so Update alone reads the pads.
    input.Update();
    return input.GetDeviceState(set);
  }
  // Strips a pad key code to its bit within a pad set; for example KC_PAD_BTN16 is 528, and 528 &
  // 255 = 16.
  static int Local(int code) { return code & 255; }

  tess_test::TempDir dir;
  GxInput input;
  std::vector<SDL_JoystickID> attached;
  std::vector<SDL_Joystick*> handles;
};

TEST_F(PadTest, GameControllerButtonsSticksTriggersAndDpad) {
  SDL_Joystick* j = AttachController();
  ASSERT_NE(j, nullptr);
  // Initialize works without a window system, and the controller attached before it is found at
  // once as the only pad.
  ASSERT_TRUE(input.Initialize(nullptr));
  ASSERT_EQ(input.GetPadCount(), 1);
  const std::string log = tess_test::ReadUtf16File(dir.path() / "device.log");
  EXPECT_NE(log.find("DirectInput8の初期化を開始します\n\t・KEYBOARD 初期化成功\n\t・MOUSE 初期化成功\n\t・PAD1 初期化成功\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find("\t\t・ボタンの数:21\n"), std::string::npos) << log;
  EXPECT_NE(log.find("DirectInput8の初期化完了\n"), std::string::npos) << log;

  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_START, 1);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
  // Axes run from -32768 to 32767 and are scaled to about ±1000: 32767 gives 1000 and -16384 gives
  // -500.
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, 0);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTX, -16384);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTY, -16384);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  const GxInputDeviceState& s = Update();
  // A lands on bit 1 and Start on bit 8.
  EXPECT_TRUE(s.IsTriggered(1));  // A
  EXPECT_TRUE(s.IsDown(8));       // Start
  EXPECT_EQ(s.Stick(0).x, 1000);
  EXPECT_EQ(s.Stick(0).y, 0);
  EXPECT_TRUE(s.IsDown(Local(KC_PAD_DIR1_RIGHT)));
  EXPECT_TRUE(s.StickMoved(0));
  // pad type 0: the second stick is (z, z-rotation); z = left - right trigger
  EXPECT_EQ(s.Stick(1).x, 1000);
  // The left trigger is full and the right one at 0, so z = 1000 - 0 puts 1000 on stick 1's x and
  // presses its right bit.
  EXPECT_TRUE(s.IsDown(Local(KC_PAD_DIR2_RIGHT)));
  EXPECT_FALSE(s.IsDown(11));
  // the d-pad is hat switch 1
  EXPECT_TRUE(s.IsDown(Local(KC_PAD_POV1_UP)));
  // The d-pad held up reads as hat value 0, giving (0, -600) on stick 2 as in the hat cases.
  EXPECT_EQ(s.Stick(2).x, 0);
  EXPECT_EQ(s.Stick(2).y, -600);
  EXPECT_TRUE(s.StickMoved(2));
  EXPECT_FALSE(s.StickMoved(3));

  // pad type 1: the second stick is the right stick, the triggers are buttons 11 / 12
  input.SetPadSettings(1, -1);
  // The first argument switches to pad type 1. t reads the same set as s.
  const GxInputDeviceState& t = Update();
  // The right stick at (-16384, -16384) scales to (-500, -500), about 707 long at 315 degrees, so
  // up and left are set but not right.
  EXPECT_EQ(t.Stick(1).x, -500);
  EXPECT_EQ(t.Stick(1).y, -500);
  EXPECT_TRUE(t.IsDown(Local(KC_PAD_DIR2_UP)));
  EXPECT_TRUE(t.IsDown(Local(KC_PAD_DIR2_LEFT)));
  EXPECT_TRUE(t.IsDown(11));
  EXPECT_FALSE(t.IsDown(Local(KC_PAD_DIR2_RIGHT)));
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTX, 0);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTY, 19000);  // 580: too short
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  // Right y 19000 scales to about 580, under the 600 needed, so stick 1 gives no bit and counts as
  // unmoved. The left trigger dropping releases button 11, and the full right trigger triggers
  // button 12.
  Update();
  EXPECT_TRUE(t.IsReleased(Local(KC_PAD_DIR2_UP)));
  EXPECT_FALSE(t.IsDown(Local(KC_PAD_DIR2_DOWN)));
  EXPECT_FALSE(t.StickMoved(1));
  EXPECT_TRUE(t.IsReleased(11));
  EXPECT_TRUE(t.IsTriggered(12));
  EXPECT_FALSE(t.IsTriggered(1));  // A still held
  EXPECT_TRUE(t.IsDown(1));
}

TEST_F(PadTest, PlainJoystickAxesButtonsAndTwoHats) {
  SDL_Joystick* j = AttachJoystick();
  ASSERT_NE(j, nullptr);
  ASSERT_TRUE(input.Initialize(nullptr));
  const std::string log = tess_test::ReadUtf16File(dir.path() / "device.log");
  EXPECT_NE(log.find("\t\t・軸の数:6\n\t\t・ボタンの数:16\n\t\t・ハットスイッチの数:2\n"), std::string::npos) << log;

  SDL_JoystickSetVirtualButton(j, 15, 1);
  // 16384 scales to 500, so stick 0 is (500, -500), as in the stick cases.
  SDL_JoystickSetVirtualAxis(j, 0, 16384);   // (500, -500): up and right
  SDL_JoystickSetVirtualAxis(j, 1, -16384);
  // z at -32768 gives -1000 on stick 1's x and z-rotation at 19661 gives 600 on its y. That vector
  // is about 1166 long at about 239 degrees, which falls in the down-left sector.
  SDL_JoystickSetVirtualAxis(j, 2, -32768);  // z
  SDL_JoystickSetVirtualAxis(j, 5, 19661);   // z-rotation (600)
  // Hat 1 left-down gives (-600, 600) and two bits on stick 2; hat 2 right gives (600, 0) and one
  // bit on stick 3.
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_LEFTDOWN);
  SDL_JoystickSetVirtualHat(j, 1, SDL_HAT_RIGHT);
  const GxInputDeviceState& s = Update();
  EXPECT_TRUE(s.IsDown(16));
  EXPECT_EQ(s.current.count(), 1u + 2 + 2 + 2 + 1);  // button, dir 1, dir 2, hat 1, hat 2
  EXPECT_EQ(s.Stick(0).x, 500);
  EXPECT_EQ(s.Stick(0).y, -500);
  EXPECT_TRUE(s.IsDown(Local(KC_PAD_DIR1_UP)));
  EXPECT_TRUE(s.IsDown(Local(KC_PAD_DIR1_RIGHT)));
  EXPECT_EQ(s.Stick(1).x, -1000);
  EXPECT_EQ(s.Stick(1).y, 600);
  EXPECT_TRUE(s.IsDown(Local(KC_PAD_DIR2_DOWN)));
  EXPECT_TRUE(s.IsDown(Local(KC_PAD_DIR2_LEFT)));
  EXPECT_TRUE(s.IsDown(Local(KC_PAD_POV1_DOWN)));
  EXPECT_TRUE(s.IsDown(Local(KC_PAD_POV1_LEFT)));
  EXPECT_EQ(s.Stick(2).x, -600);
  EXPECT_EQ(s.Stick(2).y, 600);
  EXPECT_TRUE(s.IsDown(Local(KC_PAD_POV2_RIGHT)));
  EXPECT_EQ(s.Stick(3).x, 600);
  EXPECT_EQ(s.Stick(3).y, 0);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(s.StickMoved(i)) << i;

  // centred again: directions released, nothing moved
  SDL_JoystickSetVirtualAxis(j, 0, 0);
  SDL_JoystickSetVirtualAxis(j, 1, 0);
  SDL_JoystickSetVirtualHat(j, 1, SDL_HAT_CENTERED);
  // Only stick 0 and hat 2 are centred; hat 1, button 16 and the z axes keep their values.
  Update();
  EXPECT_TRUE(s.IsReleased(Local(KC_PAD_DIR1_UP)));
  EXPECT_TRUE(s.IsReleased(Local(KC_PAD_POV2_RIGHT)));
  EXPECT_FALSE(s.StickMoved(0));
  EXPECT_FALSE(s.StickMoved(3));

  // the pad feeds the actions through the key map
  input.RegisterKeyBinding(2, 0, KC_PAD_BTN16);
  input.RegisterKeyBinding(3, 1, KC_PAD_POV1_LEFT);
  input.SetPadSettings(0, 1);  // action stick 0 = pad 1's second stick
  Update();
  const GxKeyActionState& a = input.GetActionState();
  // Action 2 is bound to button 16 and action 3 to hat 1 left, both still held, so both trigger
  // once they are bound. Stick 1's -1000 on x now also shows up as action stick 0.
  EXPECT_TRUE(a.IsTriggered(2));
  EXPECT_TRUE(a.IsTriggered(3));
  EXPECT_EQ(a.Stick(0).x, -1000);
  EXPECT_TRUE(a.StickMoved(0));
  // Binding code 0 clears action 2, which reads as released on the next update while action 3
  // stays down.
  input.RegisterKeyBinding(2, 0, 0);  // unbound again
  Update();
  EXPECT_TRUE(a.IsReleased(2));
  EXPECT_TRUE(a.IsDown(3));
}

// Scripted pad events plug in a virtual pad that the input devices read
// like any other; it goes when the player does.
TEST_F(PadTest, ScriptedPadEventsDriveAVirtualPad) {
  ASSERT_TRUE(input.Initialize(nullptr));
  EXPECT_EQ(input.GetPadCount(), 0);
  GxInputScript script;
  // The first number on each line is the step passed to Feed. Step 0 presses button 3, sets the
  // hat and moves the axes, step 1 undoes them, and step 2 gives the one-frame press of button 16.
  ASSERT_TRUE(script.Parse("0 paddown 3\n0 padhat upright\n0 padaxis x -1000\n0 padaxis y 700\n"
                           "1 padup 3\n1 padhat centre\n1 padaxis x 0\n1 padaxis y 0\n"
                           "2 pad 16\n"));
  {
    // The player lives only inside this block; once it is destroyed, the next Update finds no pad.
    GxInputScriptPlayer player(nullptr, &input);
    player.SetScript(script);
    EXPECT_FALSE(player.HasPad());  // nothing plugged in before its first event
    player.Feed(0);
    ASSERT_TRUE(player.HasPad());
    const GxInputDeviceState& s = Update();
    EXPECT_EQ(input.GetPadCount(), 1);
    EXPECT_TRUE(s.IsTriggered(3));
    EXPECT_TRUE(s.IsDown(Local(KC_PAD_POV1_UP)));
    EXPECT_TRUE(s.IsDown(Local(KC_PAD_POV1_RIGHT)));
    // Script axis values go straight into stick 0: (-1000, 700) is about 1221 long at about 235
    // degrees, so left and down are set.
    EXPECT_EQ(s.Stick(0).x, -1000);
    EXPECT_EQ(s.Stick(0).y, 700);
    EXPECT_TRUE(s.IsDown(Local(KC_PAD_DIR1_LEFT)));
    EXPECT_TRUE(s.IsDown(Local(KC_PAD_DIR1_DOWN)));
    player.Feed(1);
    Update();
    EXPECT_TRUE(s.IsReleased(3));
    EXPECT_TRUE(s.IsReleased(Local(KC_PAD_POV1_UP)));
    EXPECT_FALSE(s.StickMoved(0));
    // "pad" holds for one frame, so the devices see the press
    player.Feed(2);
    EXPECT_TRUE(Update().IsTriggered(16));
    // Step 3 has no line of its own, but it ends the one-frame press of button 16 and finishes the
    // script.
    player.Feed(3);
    EXPECT_TRUE(Update().IsReleased(16));
    EXPECT_TRUE(player.Done());
  }
  Update();
  EXPECT_EQ(input.GetPadCount(), 0);
}

TEST_F(PadTest, AtMostTwoPadsAndPadsComeAndGo) {
  ASSERT_TRUE(input.Initialize(nullptr));
  EXPECT_EQ(input.GetPadCount(), 0);
  // With no joystick attached at Initialize, the log reports PAD1 as skipped.
  EXPECT_NE(tess_test::ReadUtf16File(dir.path() / "device.log").find("\t・PAD1 スキップ\n"), std::string::npos);
  SDL_Joystick* a = AttachJoystick();
  AttachJoystick();
  AttachJoystick();
  // found at the next update, with or without SDL's device event
  Update();
  // Three joysticks are attached but only two pad sets exist, so the count stops at 2.
  EXPECT_EQ(input.GetPadCount(), 2);
  SDL_Event e{};
  e.type = SDL_JOYDEVICEADDED;
  // A device-added event after the update changes nothing: both pad sets are already filled.
  input.HandleSdlEvent(e);
  EXPECT_EQ(input.GetPadCount(), 2);
  SDL_JoystickSetVirtualButton(a, 0, 1);
  // Button 0 of the first joystick is bit 1 of pad set 1; pad set 2 reads another joystick and
  // sees nothing.
  EXPECT_TRUE(Update(kInputSetPad1).IsDown(1));
  EXPECT_FALSE(Update(kInputSetPad2).IsDown(1));

  // Our handle is closed and the device detached, and erasing its id keeps TearDown from detaching
  // it a second time.
  SDL_JoystickClose(handles[0]);
  handles[0] = nullptr;
  ASSERT_EQ(SDL_JoystickDetachVirtual(DeviceIndexOf(attached[0])), 0);
  attached.erase(attached.begin());
  EXPECT_FALSE(Update(kInputSetPad1).IsDown(1));
  EXPECT_EQ(input.GetPadCount(), 1);
}

struct RecordingActions : GxTaskKeyActionListenerBase {
  std::vector<std::string> calls;
  // Records each action call as the trigger flag of action 1, the step and the delta, and returns
  // 0.
  int OnKeyAction(const GxKeyActionState& s, int step, int64_t delta) override {
    calls.push_back("action " + std::to_string(s.IsTriggered(1)) + " " + std::to_string(step) + " " + std::to_string(delta));
    return 0;
  }
  // Records which device and slot moved and the stick vector cut to integers.
  int OnDeviceAction(const GxDeviceActionRecord& r, int device, int slot, int step, int64_t) override {
    calls.push_back("device " + std::to_string(device) + " " + std::to_string(slot) + " " +
                    std::to_string(static_cast<int>(r.stick.x)) + "," + std::to_string(static_cast<int>(r.stick.y)));
    return 0;
  }
};

TEST_F(SdlInputTest, DispatchSendsTheActionStateAndEveryMovedStick) {
  RecordingActions l;
  input.Update();
  // With nothing bound and no stick moved, dispatch calls the listener not once and returns 0.
  EXPECT_EQ(GxDispatchInputActions(input, l, 0, 16666), 0);
  EXPECT_TRUE(l.calls.empty());

  input.RegisterKeyBinding(1, 0, KC_KEYB_RIGHT);
  input.SetPadSettings(0, -1);
  // Action 1 is bound to the right arrow, and action stick 1 is assigned from the keyboard's stick
  // 0.
  input.AssignStick(1, kInputSetKeyboard, 0);
  Push(KeyEvent(SDL_SCANCODE_RIGHT, true));
  Push(MotionEvent(3, 4, 3, 4));
  Step();
  // The return value counts the calls: one action call with the given step 2 and delta 0, then
  // three moved sticks. Those are the keyboard stick 0 (600, 0), the mouse stick 0 (3, 4), and
  // action stick 1, reported as device 4, slot 1.
  EXPECT_EQ(GxDispatchInputActions(input, l, 2, 0), 4);
  EXPECT_EQ(l.calls, (std::vector<std::string>{"action 1 2 0", "device 0 0 600,0", "device 1 0 3,4",
                                               "device 4 1 600,0"}));
  l.calls.clear();
  Push(KeyEvent(SDL_SCANCODE_RIGHT, false));
  Step();
  // the release is still an active action bit
  EXPECT_EQ(GxDispatchInputActions(input, l, 0, 5), 1);
  Step();
  EXPECT_EQ(GxDispatchInputActions(input, l, 0, 5), 0);
}

}  // namespace
