// SeqAvgMain: the playing screen. It holds the scene as a fixed tree of
// named layers and widgets (background, event picture thumbnail, movie,
// flash and fade, one layer per character, message and name windows, the
// choice buttons, the masked background transition), steps the scenario
// script in every update until something holds it (a hold of the user data,
// the message window, a choice, a dialog, a fade or a transition), shows the
// scenario's text lines, and answers the player: click to advance, skip,
// auto mode, hiding the window, quick save, the backlog and the choices.
// See docs/avg.md.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "script/qor_worker.h"
#include "task/seq_base.h"

class GxCoreServices;
class GxSystemConfig;
class GxUserConfig;
struct GxDBTables;
class GxUserData;
class GxUserDataPerman;
class GxTaskLayer;
class GxTaskActor;
class GxTaskUIBase;
class GxTaskUIMessageWindowFx;
class GxTaskUITextPanelFx;
class GxTexture;
class AvgTaskProxyMain;
class AvgBackgroundTransitLayer;

// Watches what the playing screen presents (qorrun prints it; tests record
// it). Every operation is optional.
class AvgSceneObserver {
 public:
  virtual ~AvgSceneObserver() = default;
  // a message was put into the window: speaker as shown ("" none), text, read
  virtual void OnMessage(const GxString& name, const GxString& text, bool read) {}
  // the choice menu opened; the items are in the user data
  virtual void OnSelectOpened() {}
};

class SeqAvgMain : public GxSeqTransitBase, public GxQorTextHandler {
 public:
  static constexpr const char16_t* kName = u"SeqAvgMain";

  SeqAvgMain(GxTaskManage* manager, GxTaskBase* parent, GxCoreServices* core);
  ~SeqAvgMain() override;

  // The instance of the task tree (found by its name), or null.
  static SeqAvgMain* Find(GxTaskManage* manager);

  // --- the sequence ---------------------------------------------------------------------
  void OnSequenceEnter(int slot) override;
  void OnSequenceLeave(int slot) override;
  int Update(int step, int64_t delta) override;
  int Render(int param, int list) override;
  bool IsUIEnabled(GxTaskActor* widget) override;
  bool CanRunScript() override;
  bool IsPermission1() override;
  bool IsPermission2() override;
  bool IsPermission3() override;
  int OnMouseWheel(float x, float y, int delta, uint32_t keyState) override;
  int OnLButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  int OnRButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  int OnKeyDown(uint32_t virtualKey, uint32_t keyData) override;
  int OnUIEvent1(GxTaskBase* sender, const GxUIEvent& event) override;

  // --- the player's modes ---------------------------------------------------------------
  // true when it passed something (a page revealed or turned, a hold ended)
  bool SkipStep();
  void AutoStep(int32_t elapsedMs);

  // --- the scene -------------------------------------------------------------------------
  // The current scene drawn into the capture texture (the old picture of a
  // background transition, the save thumbnail).
  bool CaptureScreen();
  // The capture as 0xAARRGGBB pixels, rows top to bottom (1024 x 768);
  // false without a device.
  bool ReadCapture(std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height);
  bool StartBackgroundTransit(const GxString& picture, const GxString& mask, int32_t lengthMs, bool clearCharacters);
  bool IsBackgroundTransiting() const { return m_BgTransit.m_Transit; }
  bool CancelBackgroundTransit();
  const GxTransitParam& GetBackgroundTransit() const { return m_BgTransit; }

  // --- messages (see docs/avg.md) ----------------------------------------------------------
  // The scenario's text lines (the script worker's text handler).
  void OnScenarioText(GxQorWorker& worker, const GxString& text) override;
  void PutMessage(const GxString& text, bool read, bool ignoreKinsoku, bool noAutoNewline);
  void ClearMessageWindow();
  void SetSpeakerName(const GxString& name, int32_t mode);
  void ClearSpeakerName();
  // The name picture of a speaker ("cg/name/" + name, or with ".png"), or
  // "" when neither exists.
  GxString FindNamePicture(const GxString& name) const;
  // Shows a message as the scenario's MSG/MSGN/TEXT do: the read flag of
  // the script line (1-based), the speaker (mode 3 with a speaker, none
  // without), the window, the line marked read, the log.
  void ShowScenarioMessage(const GxString& script, int32_t line, const GxString& name, bool hasSpeaker,
                           const GxString& text, bool ignoreKinsoku, bool noAutoNewline);

  // --- choices ---------------------------------------------------------------------------
  void OpenSelectMenu();
  void DecideSelect(int32_t item);

  // --- holds -----------------------------------------------------------------------------
  // The first hold (in the table order) whose value shares a bit with the
  // mask: its release action, then 0. False when none does.
  bool ReleaseHold(int32_t mask);
  void UpdateHolds(int64_t delta);
  // A layer name of the holds: "$..." is a global task name, anything else
  // a character layer in "$STAND".
  GxTaskLayer* FindHoldLayer(const GxString& name) const;

  // --- resets, fades, quick save -------------------------------------------------------------
  void ResetScreen();
  void ResetVisual(bool stopAuto, bool stopSkip);
  // ResetAdventureState of the save data: sounds, user data, this screen,
  // the script worker; the screen is left black.
  void ResetAdventureState(bool stopMusic);
  void FadeFromBlack(int32_t ms);
  void FadeToBlack(int32_t ms);
  // Writes the quick save (the save system supplies the file writer).
  void QuickSave();
  void CaptureThumbnail();
  void ShowCharacterSubLayers();
  void HideCharacterSubLayers();
  void ShowBGWLayer();
  void HideBGWLayer();

  // The scenario from a label in work slot `slot`: default background, a
  // fade in over 1000 ms, the worker cleared and sent to the label, then the
  // switch to this screen. False (logged) when the label does not exist.
  bool StartScenario(const GxString& label, int slot);

  // --- scene-tree walks (the given task included) ---------------------------------------------
  static void ResetLayersInTree(GxTaskBase* task, int32_t layerType);
  static void ClearContentInTree(GxTaskBase* task, int32_t transitMs, int32_t layerType);
  static void FinishActionsInTree(GxTaskBase* task);
  static void CancelLocalTransitsInTree(GxTaskBase* task);
  static bool HasActionsInTree(const GxTaskBase* task);
  static bool IsLocalTransitingInTree(const GxTaskBase* task);

  // --- parts of the tree ---------------------------------------------------------------------
  GxTaskBase* GetRootFolder() const { return m_pRoot; }
  GxTaskLayer* GetVisualLayer() const { return m_pVisual; }
  GxTaskLayer* GetBGLayer() const { return m_pBGLayer; }
  GxTaskLayer* GetBGWLayer() const { return m_pBGWLayer; }
  GxTaskLayer* GetMovieLayer() const { return m_pMovieLayer; }
  GxTaskLayer* GetFlashLayer() const { return m_pFlashLayer; }
  GxTaskLayer* GetFadeLayer() const { return m_pFadeLayer; }
  GxTaskFolder* GetStandFolder() const { return m_pStand; }
  GxTaskFolder* GetSelectFolder() const { return m_pSelect; }
  GxTaskLayer* GetBgTransitLayer() const;
  // The character layer of that name, or null.
  GxTaskLayer* GetCharacterLayer(const GxString& name) const;
  const std::vector<GxTaskLayer*>& GetCharacterLayers() const { return m_Characters; }
  GxTaskUIMessageWindowFx* GetMessageWindow() const { return m_pMessageWindow; }
  GxTaskUITextPanelFx* GetNameWindow() const { return m_pNameWindow; }
  GxTaskLayer* GetNameImage() const { return m_pNameImage; }
  AvgTaskProxyMain* GetProxy() const { return m_pProxy; }
  // Choice button k (1 .. n), or null.
  GxTaskUIBase* GetSelectButton(int32_t k) const;
  // A widget of the message window ("btn_auto", "icon_wait" ...), or null.
  GxTaskUIBase* FindWindowWidget(const char16_t* name) const;

  void SetObserver(AvgSceneObserver* observer) { m_pObserver = observer; }
  AvgSceneObserver* GetObserver() const { return m_pObserver; }
  // What QuickSave calls to write the game (the save system installs it):
  // the path and the binary flag; false when the file was not written.
  using GameWriter = std::function<bool(const GxString& path)>;
  static void SetQuickSaveWriter(GameWriter writer);

  GxCoreServices* GetCore() const { return m_pCore; }
  GxUserData& UserData() const;
  GxUserDataPerman& Perman() const;
  const GxSystemConfig& SystemConfig() const;
  const GxUserConfig& UserConfig() const;
  const GxDBTables& Tables() const;

 private:
  void BuildTree();
  void BuildWindows();
  void BuildSelectButtons();
  void ApplyWindowSettings();
  void ShowReplayButtons();
  void SwitchTo(const char16_t* sequence);
  // The common left-click rule (also Return, cursor keys, wheel down).
  int LeftClick();
  // After Advance reported the message finished.
  void OnMessageFinished(bool stopVoices);
  void SetSelectTextColor(int32_t k);
  bool IsBlockedByPlayer() const;
  // The message and name windows drawn only while neither the player nor
  // the script hid them.
  void ApplyWindowHiding();

  GxCoreServices* m_pCore;
  GxTransitParam m_BgTransit;
  GxTaskFolder* m_pRoot = nullptr;
  GxTaskLayer* m_pVisual = nullptr;
  GxTaskLayer* m_pBGLayer = nullptr;
  GxTaskLayer* m_pBGWLayer = nullptr;
  GxTaskLayer* m_pMovieLayer = nullptr;
  GxTaskLayer* m_pFlashLayer = nullptr;
  GxTaskLayer* m_pFadeLayer = nullptr;
  GxTaskFolder* m_pStand = nullptr;
  std::vector<GxTaskLayer*> m_Characters;
  GxTaskFolder* m_pUI = nullptr;
  GxTaskUIMessageWindowFx* m_pMessageWindow = nullptr;
  GxTaskUITextPanelFx* m_pNameWindow = nullptr;
  GxTaskLayer* m_pNameImage = nullptr;
  GxTaskFolder* m_pSelect = nullptr;
  std::vector<GxTaskUIBase*> m_SelectButtons;  // index k - 1
  AvgBackgroundTransitLayer* m_pBgTransit = nullptr;
  AvgTaskProxyMain* m_pProxy = nullptr;
  AvgSceneObserver* m_pObserver = nullptr;
};
