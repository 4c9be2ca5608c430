// The adventure layer's test bench: a small original test game written at
// test time (pictures, two characters, sounds, a voice, tables, scripts
// compiled by the real compiler) and the real core started on it headless
// (SDL offscreen video, sounds on the engine clock, fixed steps), with the
// playing screen started at a label.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avg/seq_avg_main.h"
#include "avg/user_data.h"
#include "avg/user_data_perman.h"
#include "base/log.h"
#include "input/input_script.h"
#include "platform/clock.h"
#include "test_support.h"

class GxCore;
class GxWindowSystem;
class GxEngineDevices;

namespace avg_test {

// Colours of the test game's pictures (0xRRGGBB).
inline constexpr uint32_t kRoom = 0x2040C0;    // cg/bg/room.png
inline constexpr uint32_t kStreet = 0x30A050;  // cg/bg/street.png
inline constexpr uint32_t kEvent = 0xE08020;   // cg/ev/ev01.png
inline constexpr uint32_t kAoi = 0xD03040;     // cg/stand/aoi/normal.png, 400 x 600
inline constexpr uint32_t kRen = 0x8040C0;     // cg/stand/ren/smile.png, 300 x 500
inline constexpr uint32_t kBody = 0x40C0C0;    // cg/stand/ren/body.png (lower half), face.png upper half
inline constexpr uint32_t kFace = 0xF0E0A0;

// Writes the test game into dir: system/sysconf.ini (and setting.ini when
// given), the tables, the media, and scripts/<name>.qor for each script,
// compiled into bincode/qorcode.mwb. False (with the compiler's messages in
// `errors`) when a script does not compile.
bool WriteTestGame(const std::filesystem::path& dir, const std::map<std::string, std::string>& scripts,
                   const std::string& settingIni = "", std::string* errors = nullptr);

// Records what the playing screen presents.
class MessageRecorder : public AvgSceneObserver {
 public:
  void OnMessage(const GxString& name, const GxString& text, bool read) override {
    lines.push_back((name.empty() ? std::string() : GxUtf16ToUtf8(name) + "|") + GxUtf16ToUtf8(text) +
                    (read ? " (read)" : ""));
  }
  void OnSelectOpened() override { ++selects; }
  std::vector<std::string> lines;
  int selects = 0;
};

// Collects the engine's log lines while alive.
class LogCapture : public GxDebugListenerBase {
 public:
  LogCapture();
  ~LogCapture() override;
  void OnLogText(const char16_t* text, int) override { lines.push_back(GxUtf16ToUtf8(text)); }
  bool Has(const std::string& part) const;
  std::string All() const;
  std::vector<std::string> lines;

 private:
  GxDebugListenerBase* m_Old;
};

// The core started headless on a game folder (the working directory while
// it lives), with the real devices.
class AvgEngine {
 public:
  explicit AvgEngine(const std::filesystem::path& game);
  ~AvgEngine();
  bool Start();
  GxCore& Core() { return *m_Core; }
  SeqAvgMain& Screen();
  GxUserData& Data();
  GxUserDataPerman& Perman();
  // Back to a fresh game (ResetAdventureState), then the scenario from the
  // label; runs until the playing screen runs.
  bool Play(const std::string& label);
  void Frames(int n);
  // A left click (press and release) at a point, then one frame.
  void Click(float x = 512, float y = 300);
  void RightClick(float x = 512, float y = 300);
  void Wheel(int delta);
  void Key(uint32_t virtualKey);
  // Frames until the message window waits for a click (at most `limit`);
  // false when it never does.
  bool UntilClickWait(int limit = 600);
  // Frames until the fade from black of the scenario's start is over (the
  // script does not step while it runs); false when it never ends.
  bool UntilFadedIn(int limit = 120);
  bool ScriptRunning() const;
  // Plays scripted input (the engine's --input format) from now on: its
  // frame 0 is the next pass. Screenshots are written to the files named
  // (relative to the game folder). False with the parse errors.
  bool SetInput(const std::string& script, std::string* errors = nullptr);
  bool InputDone() const { return !m_Input || m_Input->Done(); }
  // Pixel of the last presented frame (0xRRGGBB); needs a drawn frame.
  uint32_t Pixel(int x, int y);
  bool Screenshot(std::vector<uint32_t>& pixels);
  MessageRecorder recorder;

 private:
  void Post(int type, float x, float y, int button, int wheel = 0, uint32_t key = 0);
  static void AdvanceClock(GxCore& core, int64_t frame, void* self);
  std::filesystem::path m_Game;
  // the engine clock follows the fixed steps, so sounds end after their
  // length in frames
  GxManualClock m_Clock{1000};
  std::unique_ptr<GxInputScriptPlayer> m_Input;
  int64_t m_InputBase = 0;
  std::unique_ptr<tess_test::ScopedCwd> m_Cwd;
  std::unique_ptr<GxWindowSystem> m_Windows;
  std::unique_ptr<GxEngineDevices> m_Devices;
  std::unique_ptr<GxCore> m_Core;
  tess_test::TempDir m_Save;
  bool m_Started = false;
};

// A unique window title (the single-instance check is keyed by it).
std::string UniqueTitle(const char* base);

}  // namespace avg_test
