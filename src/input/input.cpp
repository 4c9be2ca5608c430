/*
 * Gathers keyboard and mouse input from SDL window events through a raw hook, polls up to kMaxPads
 * pads, and each frame folds everything into the keyboard, mouse and pad device sets. It then
 * evaluates the key map into the action set. Event handlers only record held keys, held buttons
 * and accumulated deltas; Update turns these into per-frame state between BeginFrame and
 * FinishFrame. Binding changes mark the map dirty, and the map is rebuilt at the next Update.
 * Initialize publishes the instance through g_pInput and Finalize withdraws it; the free functions
 * at the end reach the input layer only through that pointer.
 */
#include "input/input.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "platform/sdl/sdl_scancodes.h"
#include "platform/sdl/sdl_window.h"

namespace {

// Set only by a successful Initialize and cleared by Finalize on the same object. While it is
// null, the free functions do nothing or return false.
GxInput* g_pInput = nullptr;

// Axis range of the pads: -1000 .. 1000.
float ScaleAxis(Sint16 v) {
  // Maps -32768..32767 onto -1000..1000. For example, 16384 becomes 500.02 and rounds to 500;
  // -32768 gives -1000.03, which rounds to -1000. The clamps hold the range whatever the rounding
  // gives.
  long r = std::lround(static_cast<double>(v) * 1000.0 / 32767.0);
  if (r > 1000) r = 1000;
  if (r < -1000) r = -1000;
  return static_cast<float>(r);
}

// SDL hat bits to hundredths of a degree (65535 = centred).
uint32_t HatHundredths(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    // Bit combinations with no listed direction, such as up together with down, count as centred.
    default: return 65535;
  }
}

// Mouse button numbers of SDL to the mouse set's local codes 1..8
// (left, right, middle, then the extra buttons).
int MouseLocal(int sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    // Buttons 4 to 8 keep their SDL numbers. Anything else gives 0, which InjectMouseButton drops.
    default: return sdlButton >= 4 && sdlButton <= 8 ? sdlButton : 0;
  }
}

void RawHook(const SDL_Event& e, void* user) { static_cast<GxInput*>(user)->HandleSdlEvent(e); }

// Local codes of the pad set.
constexpr int kPadDir1 = 33, kPadDir2 = 49, kPadHat1 = 65, kPadHat2 = 81;

void SetDirections(GxInputDeviceState& s, int base, int dirs) {
  if (dirs & kDirUp) s.SetDown(base);
  if (dirs & kDirDown) s.SetDown(base + 1);
  if (dirs & kDirLeft) s.SetDown(base + 2);
  if (dirs & kDirRight) s.SetDown(base + 3);
}

}  // namespace

GxInput::GxInput() = default;

GxInput::~GxInput() { Finalize(); }

GxInput* GxInput::Get() { return g_pInput; }

bool GxInput::Initialize(GxWindowSystem* windows) {
  // Releases any pads and the event hook from an earlier Initialize before starting again.
  Finalize();
  for (auto& s : m_Sets) s.Reset();
  m_Action.Reset();
  m_Keys.fill(false);
  m_MouseButtons = 0;
  m_MouseDx = m_MouseDy = m_Wheel = 0;
  m_Acquired = true;

  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
    LogDevice(u"DirectInput8の初期化に失敗しました\n");
    // Returns without setting g_pInput, so the free functions stay inactive.
    return false;
  }
  m_SdlEvents = true;
  LogDevice(u"DirectInput8の初期化を開始します\n");
  m_pWindows = windows;
  // Only an SDL window system can deliver raw events. Any other window system leaves keyboard and
  // mouse to the Inject calls.
  if (auto* sdl = dynamic_cast<GxSdlWindowSystem*>(windows)) sdl->SetRawEventHook(&RawHook, this);
  // keyboard and mouse come from the window's events (or injection)
  LogDevice(u"\t・KEYBOARD 初期化成功\n");
  LogDevice(u"\t・MOUSE 初期化成功\n");

  // Pads are read whether or not SDL thinks the application has the
  // keyboard focus; activation is handled by SetAcquire.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  m_SdlJoystick = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
  // Counts pads as they are numbered in the log. When nothing was tried, pad 1 is logged as
  // skipped.
  m_PadsReported = 0;
  if (m_SdlJoystick) {
    m_JoystickCount = SDL_NumJoysticks();
    OpenPads();
  }
  if (m_PadsReported == 0) LogDevice(u"\t・PAD%d スキップ\n", 1);
  LogDevice(u"DirectInput8の初期化完了\n");
  m_Initialized = true;
  g_pInput = this;
  return true;
}

void GxInput::Finalize() {
  for (int i = 0; i < kMaxPads; ++i) ClosePad(i);
  if (auto* sdl = dynamic_cast<GxSdlWindowSystem*>(m_pWindows)) sdl->SetRawEventHook(nullptr, nullptr);
  m_pWindows = nullptr;
  if (m_SdlJoystick) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
  if (m_SdlEvents) SDL_QuitSubSystem(SDL_INIT_EVENTS);
  m_SdlJoystick = m_SdlEvents = false;
  m_Initialized = false;
  if (g_pInput == this) g_pInput = nullptr;
}

void GxInput::OpenPads() {
  const int n = SDL_NumJoysticks();
  for (int device = 0; device < n; ++device) {
    int slot = -1;
    bool open = false;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    for (int i = 0; i < kMaxPads; ++i) {
      // A device whose instance id is already open in a slot is skipped, so rescanning after a
      // hot-plug does not open a pad twice.
      if (m_Pads[static_cast<size_t>(i)].joystick && m_Pads[static_cast<size_t>(i)].id == id) open = true;
      if (!m_Pads[static_cast<size_t>(i)].joystick && slot < 0) slot = i;
    }
    if (open) continue;
    // No slot is free, so later devices are left unopened.
    if (slot < 0) break;  // two pads at most
    OpenPad(device, slot);
  }
}

bool GxInput::OpenPad(int device, int slot) {
  Pad& pad = m_Pads[static_cast<size_t>(slot)];
  // The number is taken before opening, so a pad that fails to open still uses up a number in the
  // log.
  const int number = ++m_PadsReported;
  if (SDL_IsGameController(device)) {
    pad.controller = SDL_GameControllerOpen(device);
    // The joystick belongs to the controller, which is why ClosePad closes only the controller in
    // this case.
    if (pad.controller) pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
  } else {
    pad.joystick = SDL_JoystickOpen(device);
  }
  if (!pad.joystick) {
    if (pad.controller) SDL_GameControllerClose(pad.controller);
    pad = Pad{};
    LogDevice(u"\t・PAD%d スキップ\n", number);
    return false;
  }
  pad.id = SDL_JoystickInstanceID(pad.joystick);
  // Bit 1 means the pad was opened as a game controller; bit 2 means the device is virtual.
  uint32_t flags = (pad.controller ? 1u : 0u) | (SDL_JoystickIsVirtual(device) ? 2u : 0u);
  LogDevice(u"\t・PAD%d 初期化成功\n", number);
  LogDevice(u"\t\t・タイプ:0x%08X\n", static_cast<uint32_t>(SDL_JoystickGetType(pad.joystick)));
  LogDevice(u"\t\t・フラグ:0x%08X\n", flags);
  LogDevice(u"\t\t・軸の数:%u\n", static_cast<uint32_t>(std::max(0, SDL_JoystickNumAxes(pad.joystick))));
  LogDevice(u"\t\t・ボタンの数:%u\n", static_cast<uint32_t>(std::max(0, SDL_JoystickNumButtons(pad.joystick))));
  LogDevice(u"\t\t・ハットスイッチの数:%u\n", static_cast<uint32_t>(std::max(0, SDL_JoystickNumHats(pad.joystick))));
  return true;
}

void GxInput::ClosePad(int slot) {
  Pad& pad = m_Pads[static_cast<size_t>(slot)];
  if (pad.controller) SDL_GameControllerClose(pad.controller);
  else if (pad.joystick) SDL_JoystickClose(pad.joystick);
  // Resetting the slot clears joystick, which marks it as free for OpenPads.
  pad = Pad{};
}

int GxInput::GetPadCount() const {
  int n = 0;
  for (const Pad& p : m_Pads) n += p.joystick ? 1 : 0;
  return n;
}

void GxInput::SetAcquire(bool acquire) {
  // Clears held keys and buttons when focus is given up, so nothing stays down afterwards.
  if (!acquire) ReleaseHeld();
  m_Acquired = acquire;
}

void GxInput::ReleaseHeld() {
  m_Keys.fill(false);
  m_MouseButtons = 0;
  m_MouseDx = m_MouseDy = m_Wheel = 0;
}

void GxInput::ResetState() {
  ReleaseHeld();
  for (auto& s : m_Sets) s.Reset();
  m_Action.Reset();
}

const GxInputDeviceState& GxInput::GetDeviceState(int set) const {
  if (set == kInputSetAction) return m_Action;
  // Set numbers out of range fall back to set 0.
  return m_Sets[static_cast<size_t>(set >= 0 && set < kInputDeviceSets ? set : 0)];
}

bool GxInput::IsKeyDown(int code) const {
  const int set = GxKeyCodeSet(code);
  return code > 0 && set < kInputDeviceSets && m_Sets[static_cast<size_t>(set)].IsDown(GxKeyCodeBit(code));
}

bool GxInput::IsKeyTriggered(int code) const {
  const int set = GxKeyCodeSet(code);
  return code > 0 && set < kInputDeviceSets && m_Sets[static_cast<size_t>(set)].IsTriggered(GxKeyCodeBit(code));
}

void GxInput::HandleSdlEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      InjectKey(GxSdlScancodeToKeyCode(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Mouse events that SDL synthesises from touch input are ignored.
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      InjectMouseButton(MouseLocal(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      // The first motion event, or one with real relative motion, uses xrel and yrel; otherwise
      // the delta comes from the last absolute position.
      if (e.motion.xrel != 0 || e.motion.yrel != 0 || !m_HasMousePos)
        InjectMouseMotion(e.motion.xrel, e.motion.yrel);
      else  // warped pointers report no relative motion
        InjectMouseMotion(e.motion.x - m_MouseX, e.motion.y - m_MouseY);
      m_MouseX = e.motion.x;
      m_MouseY = e.motion.y;
      m_HasMousePos = true;
      break;
    case SDL_MOUSEWHEEL: {
      int dy = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
      // One notch counts as 120, enough for ReadMouse's threshold of more than 1. A flipped wheel
      // is negated first so up stays positive.
      InjectWheel(dy * 120);
      break;
    }
    case SDL_WINDOWEVENT:
      // Losing focus releases held input so keys do not stay down while their key-up events go
      // elsewhere.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseHeld();
      break;
    case SDL_JOYDEVICEADDED:
      if (m_SdlJoystick) OpenPads();
      break;
    case SDL_JOYDEVICEREMOVED:
      for (int i = 0; i < kMaxPads; ++i)
        if (m_Pads[static_cast<size_t>(i)].joystick && m_Pads[static_cast<size_t>(i)].id == e.jdevice.which) ClosePad(i);
      break;
    default:
      break;
  }
}

void GxInput::InjectKey(int code, bool down) {
  if (code <= 0 || code > 255) return;
  // Releases are accepted even while input is not acquired, so a key let go in the meantime is
  // still cleared; presses are dropped.
  if (down && !m_Acquired) return;
  m_Keys[static_cast<size_t>(code)] = down;
}

void GxInput::InjectMouseButton(int button, bool down) {
  if (button < 1 || button > 8) return;
  if (down && !m_Acquired) return;
  const uint32_t bit = 1u << (button - 1);
  // Button n occupies bit n - 1, so button 3 (middle) is 0x4.
  m_MouseButtons = down ? (m_MouseButtons | bit) : (m_MouseButtons & ~bit);
}

void GxInput::InjectMouseMotion(int dx, int dy) {
  if (!m_Acquired) return;
  m_MouseDx += dx;
  m_MouseDy += dy;
}

void GxInput::InjectWheel(int delta) {
  if (!m_Acquired) return;
  m_Wheel += delta;
}

void GxInput::ReadKeyboard() {
  GxInputDeviceState& s = m_Sets[kInputSetKeyboard];
  // Every held local code from 1 to 237 goes into the keyboard set.
  for (int code = 1; code <= 237; ++code)
    if (m_Keys[static_cast<size_t>(code)]) s.SetDown(code);
  // virtual sticks: arrows -> stick 1, numeric pad 8/2/4/6 -> stick 2, W/S/A/D -> stick 3
  struct Quad { int up, down, left, right; };
  const Quad quads[3] = {{KC_KEYB_UP, KC_KEYB_DOWN, KC_KEYB_LEFT, KC_KEYB_RIGHT},
                         {KC_KEYB_NUMPAD8, KC_KEYB_NUMPAD2, KC_KEYB_NUMPAD4, KC_KEYB_NUMPAD6},
                         {KC_KEYB_W, KC_KEYB_S, KC_KEYB_A, KC_KEYB_D}};
  for (int i = 0; i < 3; ++i) {
    GxInputStick& st = s.analog.sticks[i];
    const Quad& q = quads[i];
    bool any = false;
    // Each held direction adds ±600, with up as negative y. Up and left together give (-600,
    // -600); opposite keys cancel to 0 but still mark the stick as moved.
    if (s.IsDown(q.up)) { st.y -= 600; any = true; }
    if (s.IsDown(q.down)) { st.y += 600; any = true; }
    if (s.IsDown(q.left)) { st.x -= 600; any = true; }
    if (s.IsDown(q.right)) { st.x += 600; any = true; }
    if (any) s.analog.moved[i] = 1;
  }
}

void GxInput::ReadMouse() {
  GxInputDeviceState& s = m_Sets[kInputSetMouse];
  for (int b = 1; b <= 8; ++b)
    if (m_MouseButtons & (1u << (b - 1))) s.SetDown(b);
  s.analog.sticks[0].x = static_cast<float>(m_MouseDx);
  s.analog.sticks[0].y = static_cast<float>(m_MouseDy);
  // The motion accumulated since the last read becomes stick 0 for this frame.
  if (m_MouseDx != 0 || m_MouseDy != 0) s.analog.moved[0] = 1;
  s.analog.sticks[1].y = static_cast<float>(m_Wheel);
  // The & 255 turns the full key codes into local codes of the mouse set.
  if (m_Wheel > 1) s.SetDown(KC_MOUSE_WHEEL_UP & 255);
  if (m_Wheel < -1) s.SetDown(KC_MOUSE_WHEEL_DOWN & 255);
  if (m_Wheel > 1 || m_Wheel < -1) s.analog.moved[1] = 1;
  // Clears the accumulators so the next frame only counts new motion.
  m_MouseDx = m_MouseDy = m_Wheel = 0;
}

void GxInput::ReadPad(int slot) {
  Pad& pad = m_Pads[static_cast<size_t>(slot)];
  GxInputDeviceState& s = m_Sets[static_cast<size_t>(kInputSetPad1 + slot)];
  if (!pad.joystick) return;
  if (!SDL_JoystickGetAttached(pad.joystick)) {
    // Closing a detached pad frees its slot for the next device OpenPads finds.
    ClosePad(slot);
    return;
  }
  float x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0;
  // Hats start centred, so a pad with no hats, or a controller's unused second hat, reports no
  // direction.
  uint32_t hats[2] = {65535, 65535};
  if (pad.controller) {
    // The standard controller in the layout of the common pad drivers:
    // buttons A, B, X, Y, LB, RB, Back, Start, LS, RS, then Guide and the
    // extra buttons; z = left minus right trigger; the d-pad is hat 1.
    SDL_GameController* c = pad.controller;
    static constexpr SDL_GameControllerButton kButtons[16] = {
        SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
        SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_LEFTSTICK,
        SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE, SDL_CONTROLLER_BUTTON_MISC1,
        SDL_CONTROLLER_BUTTON_PADDLE1, SDL_CONTROLLER_BUTTON_PADDLE2, SDL_CONTROLLER_BUTTON_PADDLE3,
        SDL_CONTROLLER_BUTTON_PADDLE4};
    for (int b = 0; b < 16; ++b)
      if (SDL_GameControllerGetButton(c, kButtons[b])) s.SetDown(b + 1);
    x = ScaleAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    y = ScaleAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    rx = ScaleAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
    ry = ScaleAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    // The triggers scale to 0..1000, so z runs from 1000 (left trigger fully pressed) to -1000
    // (right trigger fully pressed).
    z = (ScaleAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT)) -
         ScaleAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)));
    const bool up = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP);
    const bool down = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    const bool left = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    const bool right = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    Uint8 hat = (up ? SDL_HAT_UP : 0) | (down ? SDL_HAT_DOWN : 0) | (left ? SDL_HAT_LEFT : 0) |
                (right ? SDL_HAT_RIGHT : 0);
    // The four d-pad buttons are combined as hat bits, so up with right gives SDL_HAT_RIGHTUP and
    // 4500.
    hats[0] = HatHundredths(hat);
  } else {
    // A plain joystick: axes in the order x, y, z, x-rotation, y-rotation,
    // z-rotation; buttons 1..16; hat switches 1 and 2.
    SDL_Joystick* j = pad.joystick;
    const int axes = SDL_JoystickNumAxes(j);
    float* dst[6] = {&x, &y, &z, &rx, &ry, &rz};
    // Only as many axes as the joystick reports are read, up to six; the rest stay 0.
    for (int a = 0; a < 6 && a < axes; ++a) *dst[a] = ScaleAxis(SDL_JoystickGetAxis(j, a));
    const int buttons = SDL_JoystickNumButtons(j);
    for (int b = 0; b < 16 && b < buttons; ++b)
      if (SDL_JoystickGetButton(j, b)) s.SetDown(b + 1);
    const int nhats = SDL_JoystickNumHats(j);
    for (int h = 0; h < 2 && h < nhats; ++h) hats[h] = HatHundredths(SDL_JoystickGetHat(j, h));
  }
  // stick 1 = (x, y); stick 2 = (z, z-rotation) for pad type 0, (x-rotation,
  // y-rotation) for type 1, where z then acts as buttons 11 and 12
  s.analog.sticks[0].x = x;
  s.analog.sticks[0].y = y;
  if (s.padType == 1) {
    s.analog.sticks[1].x = rx;
    s.analog.sticks[1].y = ry;
    // A trigger difference beyond ±400 counts as a press, so left trigger at 500 with right at 0
    // sets code 11.
    if (z > 400) s.SetDown(11);
    if (z < -400) s.SetDown(12);
  } else {
    s.analog.sticks[1].x = z;
    // A game controller never sets rz, so for pad type 0 its second stick's y is always 0.
    s.analog.sticks[1].y = rz;
  }
  for (int i = 0; i < 2; ++i) {
    const int dirs = GxStickDirections(s.analog.sticks[i].x, s.analog.sticks[i].y);
    if (dirs) {
      // Each direction GxStickDirections reports sets a code from the stick's base: codes 33 to 36
      // for stick 1 and 49 to 52 for stick 2.
      SetDirections(s, i == 0 ? kPadDir1 : kPadDir2, dirs);
      s.analog.moved[i] = 1;
    }
  }
  for (int h = 0; h < 2; ++h) {
    float hx = 0, hy = 0;
    const int dirs = GxHatDirections(hats[h], hx, hy);
    // Hats 1 and 2 become sticks 3 and 4 using the offsets GxHatDirections returns.
    s.analog.sticks[2 + h].x = hx;
    s.analog.sticks[2 + h].y = hy;
    if (dirs) {
      SetDirections(s, h == 0 ? kPadHat1 : kPadHat2, dirs);
      s.analog.moved[2 + h] = 1;
    }
  }
}

void GxInput::Update() {
  // This runs before reading so that a changed pad type takes effect in the same frame.
  EnsureKeyMap();  // bindings and pad settings registered since the last update
  if (m_SdlJoystick) {
    SDL_JoystickUpdate();
    // pads attached since the last look (also without an SDL event loop)
    const int n = SDL_NumJoysticks();
    // Pads attached since the last look are found here by a change in the device count, even
    // without an SDL event loop; OpenPads runs only while a slot is free.
    if (n != m_JoystickCount) {
      m_JoystickCount = n;
      if (GetPadCount() < kMaxPads) OpenPads();
    }
  }
  for (auto& s : m_Sets) s.BeginFrame();
  if (m_Acquired) {
    ReadKeyboard();
    ReadMouse();
    for (int i = 0; i < kMaxPads; ++i) ReadPad(i);
  } else {
    // While input is not acquired, devices are not read and accumulated motion is thrown away, but
    // every set still goes through its frame pass.
    m_MouseDx = m_MouseDy = m_Wheel = 0;
  }
  for (auto& s : m_Sets) s.FinishFrame();
  // The set pointers are passed in m_Sets order; Evaluate picks a set for each code with
  // GxKeyCodeSet.
  const GxInputDeviceState* sets[kInputDeviceSets] = {&m_Sets[0], &m_Sets[1], &m_Sets[2], &m_Sets[3]};
  m_Map.Evaluate(sets, m_Action);
}

void GxInput::ClearKeyBindings() {
  m_Bindings.Clear();
  m_BindingsDirty = true;
}

bool GxInput::RegisterKeyBinding(int action, int position, int code) {
  if (action < 0 || action >= GxKeyBindings::kActions || position < 0 || position >= GxKeyBindings::kKeysPerAction)
    return false;
  // A code out of range is stored as 0, which means no key, instead of rejecting the call.
  if (code < 0 || code >= kInputMappedCodes) code = 0;
  m_Bindings.codes[action][position] = code;
  // The change is not applied yet; EnsureKeyMap applies it at the next Update.
  m_BindingsDirty = true;
  return true;
}

void GxInput::SetPadSettings(int padType, int padStick) {
  m_Bindings.padType = padType;
  m_Bindings.padStick = padStick;
  m_BindingsDirty = true;
}

void GxInput::ApplyKeyBindings(const GxKeyBindings& bindings) {
  m_Bindings = bindings;
  m_BindingsDirty = true;
  // Unlike the single-binding calls, this rebuilds the map straight away.
  EnsureKeyMap();
}

void GxInput::EnsureKeyMap() {
  if (!m_BindingsDirty) return;
  m_BindingsDirty = false;
  // Rebuilds the key map and pad 1's pad type from the stored bindings.
  m_Bindings.Apply(m_Map, m_Sets[kInputSetPad1]);
}

int GxInputKeyNameToCode(const GxString& name) { return GxLookupKeyCode(name); }

bool GxInputRegisterKey(int action, int position, int code) {
  GxInput* input = GxInput::Get();
  return input && input->RegisterKeyBinding(action, position, code);
}

void GxInputClearKeys() {
  if (GxInput* input = GxInput::Get()) input->ClearKeyBindings();
}

void GxInputSetPadSettings(int padType, int padStick) {
  if (GxInput* input = GxInput::Get()) input->SetPadSettings(padType, padStick);
}
