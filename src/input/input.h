// The input devices: keyboard, mouse and up to two game pads read once per
// update step into device state sets, folded into the action set through
// the key map.
//
// On SDL2 the keyboard is a scan-code state table kept from SDL's key
// events (see sdl_scancodes.h), the mouse is its eight buttons plus the
// relative motion and wheel turned since the last update, and pads are
// SDL game controllers or plain joysticks, read at each update. Every raw
// SDL event reaches HandleSdlEvent through the SDL window system's raw
// event hook (Initialize installs it); without SDL (the headless window
// system) the same state is fed through the Inject* operations.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>

#include "input/action_map.h"
#include "input/input_state.h"
#include "input/key_codes.h"

class GxWindowSystem;

class GxInput {
 public:
  static constexpr int kMaxPads = 2;

  GxInput();
  ~GxInput();
  GxInput(const GxInput&) = delete;
  GxInput& operator=(const GxInput&) = delete;

  // The instance that was initialized last (null before, and after its
  // Finalize).
  static GxInput* Get();

  // Starts the devices and reports them to device.log. With an SDL window
  // system, its raw event hook is taken. False only when SDL's event
  // subsystem cannot start.
  bool Initialize(GxWindowSystem* windows);
  void Finalize();
  bool IsInitialized() const { return m_Initialized; }

  // Activation changes: released devices read as nothing held, and every
  // key and button held so far is let go.
  void SetAcquire(bool acquire);
  bool IsAcquired() const { return m_Acquired; }

  // Once per update step, before the tasks are updated.
  void Update();

  const GxInputDeviceState& GetDeviceState(int set) const;
  const GxKeyActionState& GetActionState() const { return m_Action; }
  bool IsAnyActionActive() const { return m_Action.AnyActive(); }
  // Key code helpers over the device sets ("is KC_KEYB_LCONTROL held").
  bool IsKeyDown(int code) const;
  bool IsKeyTriggered(int code) const;

  // Key names (see key_codes.h).
  static uint16_t LookupKeyCode(GxStringView name) { return GxLookupKeyCode(name); }
  static GxString GetKeyDisplayName(int code) { return GxGetKeyDisplayName(code); }

  // Forget every held key, counter and edge (entering the boot screen,
  // loading a game); the key map stays.
  void ResetState();

  // The key map: low level.
  void ClearKeyMap() { m_Map.ClearKeyMap(); }
  bool MapKey(int code, int action, int slot) { return m_Map.MapKey(code, action, slot); }
  void ClearStickAssignments() { m_Map.ClearStickAssignments(); }
  bool AssignStick(int j, int set, int stick) { return m_Map.AssignStick(j, set, stick); }
  void SetPadType(int type) { m_Sets[kInputSetPad1].padType = type == 1 ? 1 : 0; }
  const GxActionMap& GetActionMap() const { return m_Map; }

  // The key bindings as the user configuration registers them: code for
  // (action 0..63, position 0..5), replacing what was there (0 removes it),
  // and the two pad settings. The key map is rebuilt from all registered
  // bindings before the next evaluation.
  void ClearKeyBindings();
  bool RegisterKeyBinding(int action, int position, int code);
  void SetPadSettings(int padType, int padStick);
  void ApplyKeyBindings(const GxKeyBindings& bindings);
  const GxKeyBindings& GetKeyBindings() const { return m_Bindings; }

  // Raw events (the SDL window system's hook calls this for every event).
  void HandleSdlEvent(const SDL_Event& event);
  // Feeding without SDL events (headless runs and scripted input).
  void InjectKey(int scanCode, bool down);
  void InjectMouseButton(int button, bool down);  // 1..8: left, right, middle, 4..8
  void InjectMouseMotion(int dx, int dy);
  void InjectWheel(int delta);  // 120 per notch, positive away from the user

  int GetPadCount() const;

 private:
  struct Pad {
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
  };
  void OpenPads();
  bool OpenPad(int deviceIndex, int slot);
  void ClosePad(int slot);
  void ReadKeyboard();
  void ReadMouse();
  void ReadPad(int slot);
  void ReleaseHeld();
  void EnsureKeyMap();

  bool m_Initialized = false;
  bool m_SdlJoystick = false;
  bool m_SdlEvents = false;
  bool m_Acquired = true;
  GxWindowSystem* m_pWindows = nullptr;
  std::array<GxInputDeviceState, kInputDeviceSets> m_Sets;
  GxKeyActionState m_Action;
  GxActionMap m_Map;
  GxKeyBindings m_Bindings;
  bool m_BindingsDirty = false;
  // live state between updates
  std::array<bool, 256> m_Keys{};
  uint32_t m_MouseButtons = 0;  // bit n-1 = button n
  int m_MouseDx = 0, m_MouseDy = 0, m_Wheel = 0;
  int m_MouseX = 0, m_MouseY = 0;  // last pointer position seen
  bool m_HasMousePos = false;
  std::array<Pad, kMaxPads> m_Pads;
  int m_PadsReported = 0;
  int m_JoystickCount = 0;
};

// The user configuration's key-binding hooks (GxKeyBindingHooks), working
// on the initialized input devices (GxInput::Get(); nothing happens before
// they exist):
//   keyNameToCode    -> GxInputKeyNameToCode: the key code of a KC_ name;
//                       a name not in the table gives 0 (the configuration
//                       logs it with the row ID and position);
//   registerKey      -> GxInputRegisterKey (RegisterKeyBinding);
//   clearKeys        -> GxInputClearKeys (ClearKeyBindings);
//   setInputSettings -> GxInputSetPadSettings (SetPadSettings: pad type,
//                       then the pad stick feeding action stick 0).
int GxInputKeyNameToCode(const GxString& name);
bool GxInputRegisterKey(int action, int position, int code);
void GxInputClearKeys();
void GxInputSetPadSettings(int padType, int padStick);

