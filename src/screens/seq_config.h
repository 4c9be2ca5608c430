// SeqConfig: the configuration screen. The player edits the user
// configuration on four tabs (system, sound, voice, game) and can go back
// to the title, reset every setting or quit. The controls are loaded from
// the configuration on entering; sound settings take effect while the
// sliders move; everything is written back, applied (text speed, window
// opacity, volumes) and saved to userconf.dat when the screen is left.
// The extension modules see the screen (GxConfigScreen) when it fills and
// reads its controls. See docs/screens.md.
#pragma once

#include <array>
#include <vector>

#include "screens/screen_base.h"

class GxTaskUIBase;

// What the extension modules get with OnConfigToScreen / OnConfigFromScreen.
class GxConfigScreen : public GxSeqScreen {
 public:
  enum Tab { kTabSystem, kTabSound, kTabVoice, kTabGame, kTabs };

  // The folder of a tab ("$UI_SYSTEM:SeqConfig" ...).
  GxTaskFolder* GetTabFolder(int tab) const;
  // A control of a tab folder, or of the common folder when tab is -1.
  GxTaskUIBase* FindControl(int tab, GxStringView name, int32_t index = 0) const;
  // The tab whose button is on.
  int GetOpenTab() const;

 protected:
  GxConfigScreen(GxTaskManage* manager, GxTaskBase* parent, GxStringView name, GxCoreServices* core);
  std::array<GxTaskFolder*, kTabs> m_Tabs{};
};

class SeqConfig : public GxConfigScreen {
 public:
  static constexpr const char16_t* kName = u"SeqConfig";
  static constexpr int kVoicePlates = 6;

  SeqConfig(GxTaskManage* manager, GxTaskBase* parent, GxCoreServices* core);

  int OnUIEvent16(GxTaskBase* sender, const GxUIEvent& event) override;
  int OnMouseWheel(float x, float y, int delta, uint32_t keyState) override;
  int OnScreenModeChange(int oldMode, int newMode) override;
  int PostUpdate(int step, int64_t delta) override;
  int Render(int param, int list) override;

  // --- the operations of the screen --------------------------------------------------------
  void LoadControls();
  void StoreControls();
  void ApplySound();
  void ApplyVoice();
  void SelectTab();
  void RefreshVoicePanel();
  // The settings back to their defaults, keeping the screen mode and the
  // sound engine in use.
  void ResetSettings();

  // --- the voice panel ------------------------------------------------------------------------
  struct VoiceEntry {
    int32_t m_ID = 0;
    GxString m_Face;
    GxString m_TestFile;
    bool m_HasTest = false;
    bool m_HasSystemVoice = false;
  };
  void BuildVoiceList();
  const std::vector<VoiceEntry>& GetVoiceEntries() const { return m_Voices; }
  int32_t GetMaxVoiceScroll() const;
  int32_t GetVoiceScroll() const;
  // The voice-volume ID on plate i (-1 none).
  int32_t GetPlateVoiceID(int plate) const { return m_PlateIDs[static_cast<size_t>(plate)]; }

 protected:
  void OnEnter() override;
  void OnLeave() override;
  int OnClick(GxTaskUIBase* sender, const GxString& name, const GxUIEvent& event) override;

 private:
  bool HasDirectSoundButtons() const;
  // the on/off pair of index i on a tab
  void SetOnOff(int tab, int32_t index, bool on);
  bool GetOnOff(int tab, int32_t index, bool current) const;
  void SetSlider(int tab, GxStringView name, int32_t value, int32_t index = 0);
  int32_t GetSlider(int tab, GxStringView name, int32_t current, int32_t index = 0) const;
  void LoadScreenModeButtons(int32_t mode);
  void LoadGameTab();
  void ApplyWindowOpacity();
  void RecolourChoices();
  void ScrollVoices(int32_t by);
  // a test sound of "sounds/test/", with ".ogg" or ".wav" when the name has none
  GxString TestSound(const GxString& name) const;
  void OnSoundEngineButton(int32_t mode);

  std::vector<VoiceEntry> m_Voices;
  std::array<int32_t, kVoicePlates> m_PlateIDs{};
};
