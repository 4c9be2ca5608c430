// GxSeqScreen: what every game screen (boot, opening, title, configuration,
// save and load, the galleries, the debug screen) shares. A screen is a
// sequence named after its class with a root folder "$ROOT:" + name, the UI
// folder "$UI:" + name built from the layout table, and a background layer
// "$BGLAYER:" + name at depth -10. It is made once at start-up and entered
// and left many times: what it shows is set up on entering and torn down on
// leaving. Clicks come in as UI event 1: the click sound plays for widgets
// that carry the click-sound flag, then the screen acts on the widget's
// name. A right click (and the cancel key) presses the screen's "btn_back".
// See docs/screens.md.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/gxstring.h"
#include "task/seq_base.h"

class GxCoreServices;
class GxSystemConfig;
class GxUserConfig;
struct GxDBTables;
class GxUserData;
class GxUserDataPerman;
class GxTaskLayer;
class GxTaskUIBase;
class SeqAvgMain;
class SeqSystem;

// Why a screen was entered: the second switch parameter the screens pass
// among themselves (0 is an ordinary switch).
enum : int32_t {
  SCREEN_ENTER_NEWGAME = 1,     // the title starts a new game
  SCREEN_ENTER_RESTORED = 2,    // a saved game was restored; the debug screen's start
  SCREEN_ENTER_FROM_SAVE = 3,   // back from the save screen
  SCREEN_ENTER_FROM_LOAD = 4,   // back from the load screen
  SCREEN_ENTER_FROM_CONFIG = 5, // back from the configuration screen
  SCREEN_ENTER_TO_TITLE = 6,    // the configuration screen's "back to the title"
};

class GxSeqScreen : public GxSeqTransitBase {
 public:
  // buildUI: the UI folder gets the layout rows of "$UI:" + name.
  GxSeqScreen(GxTaskManage* manager, GxTaskBase* parent, GxStringView name, GxCoreServices* core,
              bool buildUI = true);

  // The set-up of every entry (after the base), then OnEnter.
  void OnSequenceEnter(int slot) override;
  // The base first (it captures this screen for the next one's cross-fade),
  // then OnLeave, then the image sets this screen added are given back and
  // the background is cleared.
  void OnSequenceLeave(int slot) override;
  int OnRButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  // Event 1 of the screen's widgets: the click sound, then OnClick.
  int OnUIEvent1(GxTaskBase* sender, const GxUIEvent& event) override;

  GxCoreServices* GetCore() const { return m_pCore; }
  GxTaskFolder* GetRootFolder() const { return m_pRoot; }
  GxTaskFolder* GetUIFolder() const { return m_pUI; }
  GxTaskLayer* GetBGLayer() const { return m_pBGLayer; }
  // A widget of the UI folder by local name and index (null when missing).
  GxTaskUIBase* Widget(GxStringView name, int32_t index = 0) const;

  // --- what the screens share -------------------------------------------------------------
  // Switches this screen's work slot (0 when it is in none) to the sequence
  // of that name; a missing one is logged ("遷移先のシーケンスが見つかりません")
  // and nothing changes.
  bool ChangeSequenceByName(GxStringView name, int32_t param1 = 0, int32_t param2 = 0);
  // Back to the sequence the work slot recorded before this one, with the
  // return mode as the second parameter; the title when none is recorded.
  bool ReturnToPrevious(int32_t returnMode);
  // The name of the sequence this one replaced in its slot ("" none).
  const GxString& GetPreviousName() const;
  int32_t GetEnterParam1() const;
  int32_t GetEnterParam2() const;
  // System sound `sound` (-1 none) with system voice `voice` (see
  // system_sound.h).
  void PlaySystemSound(int sound, int voice);
  // Adds "uigis/" + name to the image-set pool until the screen is left.
  void AddImageSet(GxStringView name);
  // The background picture "cg/ui/" + file.
  void ShowBackground(GxStringView file);
  // Menu music as the title plays it: the file of "bgms/" starts with its
  // loop setting unless it already plays; an empty name fades the music out
  // over 1000 ms.
  void PlayScreenMusic(const GxString& name, int32_t loop);
  // The user dialog with this screen as its owner (it closes with the
  // screen). False, and nothing opens, while another user dialog is open.
  // The callback gets 1 for yes or ok, 0 for no or cancel.
  bool OpenUserDialog(GxStringView key, GxStringView text, int32_t kind, std::function<void(int)> callback);
  // The key of the user dialog this screen has open ("" none).
  const GxString& GetOpenDialogKey() const { return m_DialogKey; }
  bool IsUserDialogOpen() const;
  SeqSystem* System() const;
  // The adventure screen (null in a game without one).
  SeqAvgMain* Adventure() const;
  // The reset before a new game, a load or a replayed scene.
  void ResetAdventureState(bool stopMusic);
  // Skip and auto mode off, with the adventure screen's btn_skip and
  // btn_auto toggles (the menu screens do this on entering).
  void StopSkipAndAuto();
  // Every held key and counter of the input devices forgotten.
  static void ResetInput();
  // Starts the scenario at a label in the adventure screen: the default
  // background, the global fade from black over fadeMs, the worker at the
  // label, then the switch with the parameters. A missing label is logged
  // ("スクリプトにラベル %s が存在しないため実行できません") and the screen stays.
  bool StartAdventure(const GxString& label, int32_t fadeMs, int32_t param1, int32_t param2);
  static bool LabelExists(const GxString& label);

  const GxSystemConfig& SystemConfig() const;
  GxUserConfig& UserConfig() const;
  const GxDBTables& Tables() const;
  GxUserData* UserData() const;
  GxUserDataPerman* Perman() const;

 protected:
  virtual void OnEnter() {}
  virtual void OnLeave() {}
  // A click on a widget of this screen (after the click sound); `name` is
  // its local name. Non-zero when handled.
  virtual int OnClick(GxTaskUIBase* sender, const GxString& name, const GxUIEvent& event) { return 0; }

  GxCoreServices* m_pCore;
  GxTaskFolder* m_pRoot = nullptr;
  GxTaskFolder* m_pUI = nullptr;
  GxTaskLayer* m_pBGLayer = nullptr;

 private:
  std::vector<GxString> m_ImageSets;
  GxString m_DialogKey;
};
