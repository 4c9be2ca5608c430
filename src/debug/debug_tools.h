// GxDebugTools: the scenario writer's aids of the running engine. It owns
// the debug console (the log's listener), is the overlay the system sequence
// draws, and handles the system sequence's keys: F1/F2 variable dumps, F3
// texture dump, F4 screen mode, F5/F6/F7 frame rate, F8 overlay, F11 the
// script line in the editor, Escape the quit confirmation. The application
// core makes one and hands it what it needs; nothing here reaches up into
// the core. See docs/debug.md.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "debug/debug_console.h"
#include "debug/debug_overlay.h"
#include "task/seq_system.h"

class GxTaskManage;

// Virtual-key codes of the keys handled here.
enum : uint32_t {
  DEBUGKEY_ESCAPE = 0x1B,
  DEBUGKEY_F1 = 0x70,
  DEBUGKEY_F2,
  DEBUGKEY_F3,
  DEBUGKEY_F4,
  DEBUGKEY_F5,
  DEBUGKEY_F6,
  DEBUGKEY_F7,
  DEBUGKEY_F8,
  DEBUGKEY_F9,
  DEBUGKEY_F10,
  DEBUGKEY_F11,
};

// The developer switches and places the keys use (fixed after start-up).
struct GxDebugSettings {
  bool m_DebugMode = false;     // DebugModeFlag: the debug keys work
  GxString m_SaveFolder;        // the dumps go here (ends in '/', or empty)
  GxString m_ScriptsFolder;     // full path of the scripts folder
  GxString m_TextEditorCommand; // TextEditorCommand
};

// What the keys change in the application core.
struct GxDebugHooks {
  std::function<void(int fps)> setTargetFps;
  std::function<bool()> isWindowedMode;
  std::function<bool(int mode)> changeScreenMode;   // the display's mode switch, telling the tasks; true on success
  std::function<void(int mode)> setUserScreenMode;  // the player's setting: 0 window, 1 full screen
};

// What the debug tools read from the adventure layer, which installs it
// while it exists (none: nothing waits and the message window shows).
class GxDebugAdventureSource {
 public:
  virtual ~GxDebugAdventureSource() = default;
  virtual GxDebugWaitStates GetWaitStates() = 0;
  // the player hid the message window
  virtual bool IsMessageWindowHidden() = 0;
};
void GxSetDebugAdventureSource(GxDebugAdventureSource* source);
GxDebugAdventureSource* GxGetDebugAdventureSource();

class GxDebugTools : public GxDebugOverlayBase {
 public:
  GxDebugTools() = default;
  ~GxDebugTools() override;
  GxDebugTools(const GxDebugTools&) = delete;
  GxDebugTools& operator=(const GxDebugTools&) = delete;

  // The tools whose console is the log's listener (the engine's one), or
  // null; the debug screen opens its labels through them.
  static GxDebugTools* Current();

  GxDebugConsoleOutputEx& Console() { return m_Console; }
  // The console becomes the log's listener and these tools the current
  // ones; Detach lets go of both (only if they are still these).
  void AttachConsole();
  void DetachConsole();

  void SetSettings(const GxDebugSettings& settings) { m_Settings = settings; }
  const GxDebugSettings& GetSettings() const { return m_Settings; }
  void SetHooks(GxDebugHooks hooks) { m_Hooks = std::move(hooks); }
  // The manager whose system sequence, overlay switch and windows the keys use.
  void SetTaskManage(GxTaskManage* manager) { m_pManager = manager; }

  // --- the overlay
  bool Update() override;
  void Draw(int x, int y) override;

  // --- the keys; non-zero when the key was taken. Auto-repeats of a held
  // key are taken and do nothing, so holding F8 does not flicker.
  int OnKeyDown(uint32_t virtualKey, uint32_t keyData) override;

  // F11: the current script position in the editor. False when no script
  // runs or the editor could not be started (both logged).
  bool OpenCurrentScriptLine();
  // The debug screen's edit button: a script (as the code names it) at a
  // 1-based line.
  bool OpenScriptLine(const GxString& scriptName, int line);

 private:
  int OnEscape();
  int OnScreenModeKey();

  GxDebugConsoleOutputEx m_Console;
  GxDebugSettings m_Settings;
  GxDebugHooks m_Hooks;
  GxTaskManage* m_pManager = nullptr;
  std::vector<GxDebugOverlayRow> m_LastRows;
};
