/*
 * Builds the configuration screen: GxConfigScreen creates one folder per tab from its layout and
 * finds controls by tab, name and index, and SeqConfig copies the user configuration into those
 * controls on entry and back out on leave, then saves it. The open tab is whichever tab button has
 * its value flag set, and SelectTab shows only that tab's widgets and background. Sound and voice
 * changes are applied as soon as sliders and buttons report them, so they are heard at once. The
 * voice tab shows a scrolling grid of plates, two per row, whose table ids m_PlateIDs keeps and
 * whose faces Render draws.
 */
#include "screens/seq_config.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_system.h"
#include "avg/seq_avg_main.h"
#include "avg/user_data.h"
#include "avg/user_data_perman.h"
#include "base/core_remainder.h"
#include "config/config.h"
#include "content/db_table.h"
#include "content/file.h"
#include "input/input.h"
#include "movie/movie.h"
#include "screens/screen_draw.h"
#include "task/seq_system.h"
#include "task/task_manage.h"
#include "ui/ui_buttons.h"
#include "ui/ui_layout.h"
#include "ui/ui_manage.h"
#include "ui/ui_text_widgets.h"

namespace {

// The four tab arrays are indexed by the same tab constants and keep the same order.
constexpr const char16_t* kTabFolders[GxConfigScreen::kTabs] = {u"$UI_SYSTEM:SeqConfig", u"$UI_SOUND:SeqConfig",
                                                                 u"$UI_VOICE:SeqConfig", u"$UI_GAME:SeqConfig"};
constexpr const char16_t* kTabButtons[GxConfigScreen::kTabs] = {u"btn_tabconf_system", u"btn_tabconf_sound",
                                                                u"btn_tabconf_voice", u"btn_tabconf_game"};
constexpr const char16_t* kTabBackgrounds[GxConfigScreen::kTabs] = {
    u"bg_config_system.png", u"bg_config_sound.png", u"bg_config_voice.png", u"bg_config_game.png"};
// Indexed by m_SoundEngineMode: button m is on exactly when the mode equals m.
constexpr const char16_t* kEngineButtons[3] = {u"btn_soundauto", u"btn_directsound", u"btn_xaudio2"};
constexpr int kSystem = GxConfigScreen::kTabSystem, kSound = GxConfigScreen::kTabSound,
              kVoice = GxConfigScreen::kTabVoice, kGame = GxConfigScreen::kTabGame;

bool IsTabButton(const GxString& name) {
  return std::find_if(std::begin(kTabButtons), std::end(kTabButtons),
                      [&](const char16_t* t) { return name == t; }) != std::end(kTabButtons);
}

}  // namespace

// --- GxConfigScreen -------------------------------------------------------------------------

GxConfigScreen::GxConfigScreen(GxTaskManage* tm, GxTaskBase* parent, GxStringView name, GxCoreServices* core)
    : GxSeqScreen(tm, parent, name, core) {
  // Each tab's widgets live in their own folder under m_pRoot, built from the layout of the same
  // name, so a control's tab decides which folder FindControl searches.
  const GxUILayoutBuilder builder = GxUILayoutBuilder::FromUIManage();
  for (int t = 0; t < kTabs; ++t) {
    m_Tabs[static_cast<size_t>(t)] = new GxTaskFolder(tm, m_pRoot, kTabFolders[t]);
    builder.BuildUIFromLayout(m_Tabs[static_cast<size_t>(t)], kTabFolders[t]);
  }
}

GxTaskFolder* GxConfigScreen::GetTabFolder(int tab) const {
  // A tab outside 0 to kTabs-1 falls back to the screen's own UI folder.
  return tab >= 0 && tab < kTabs ? m_Tabs[static_cast<size_t>(tab)] : m_pUI;
}

GxTaskUIBase* GxConfigScreen::FindControl(int tab, GxStringView name, int32_t index) const {
  // Null when no task with that name and index exists or it is not a UI widget.
  return dynamic_cast<GxTaskUIBase*>(GetTabFolder(tab)->FindLocalTask(GxString(name), index));
}

int GxConfigScreen::GetOpenTab() const {
  // The first tab button with its flag set wins; with none set the system tab counts as open.
  for (int t = 0; t < kTabs; ++t)
    if (GxTaskUIBase* b = Widget(kTabButtons[t]); b && b->GetValueFlag()) return t;
  return kTabSystem;
}

// --- SeqConfig --------------------------------------------------------------------------------

SeqConfig::SeqConfig(GxTaskManage* tm, GxTaskBase* parent, GxCoreServices* core)
    : GxConfigScreen(tm, parent, kName, core) {
  // -1 marks a plate without a voice until RefreshVoicePanel fills it.
  m_PlateIDs.fill(-1);
  // the first tab is open until the player chooses another
  bool any = false;
  for (int t = 0; t < kTabs; ++t)
    if (GxTaskUIBase* b = Widget(kTabButtons[t]); b && b->GetValueFlag()) any = true;
  // Selecting the system radio button makes GetOpenTab and the shown folder agree from the start.
  if (!any)
    if (auto* b = dynamic_cast<GxTaskUIRadioButtonIs*>(Widget(kTabButtons[kTabSystem]))) b->SelectInGroup();
}

void SeqConfig::OnEnter() {
  StopSkipAndAuto();
  AddImageSet(u"ui_config.gis");
  AddImageSet(u"ui_facepanel.gis");
  GxGameSound& sound = GxGetAudioSystem().GetChannels();
  // The four channels from kChChar0 are stopped with a fade argument of 500.
  for (int ch = GxGameSound::kChChar0; ch < GxGameSound::kChChar0 + 4; ++ch) sound.StopChannel(ch, 500);
  SelectTab();
  // BuildVoiceList runs before LoadControls, whose RefreshVoicePanel lays the plates out from
  // m_Voices.
  BuildVoiceList();
  LoadControls();
  if (SeqSystem* sys = System()) sys->SetHoldUserNotices(true);
}

void SeqConfig::OnLeave() {
  if (SeqSystem* sys = System()) sys->SetHoldUserNotices(false);
  // StoreControls reads the system tab and part of the sound tab; ApplySound and ApplyVoice read
  // the rest, and the system voice switch is stored only by ApplySound.
  StoreControls();
  ApplySound();
  ApplyVoice();
  GxGetAudioSystem().GetChannels().StopSecondaryChannels();
  // the settings take effect at once, and a crash later does not lose them
  if (m_pCore) {
    m_pCore->RefreshTextSettings();
    m_pCore->SaveUserConfig();
  }
}

// --- controls -----------------------------------------------------------------------------------

bool SeqConfig::HasDirectSoundButtons() const { return FindControl(kSound, u"btn_directsound", 4) != nullptr; }

void SeqConfig::SetOnOff(int tab, int32_t index, bool on) {
  // Both buttons of a pair are set, so on and off never show the same state.
  if (GxTaskUIBase* b = FindControl(tab, u"btn_on", index)) b->SetValue(on);
  if (GxTaskUIBase* b = FindControl(tab, u"btn_off", index)) b->SetValue(!on);
}

bool SeqConfig::GetOnOff(int tab, int32_t index, bool current) const {
  // Only the on button is read; a missing control keeps the current value.
  GxTaskUIBase* b = FindControl(tab, u"btn_on", index);
  return b ? b->GetValueFlag() : current;
}

void SeqConfig::SetSlider(int tab, GxStringView name, int32_t value, int32_t index) {
  if (GxTaskUIBase* s = FindControl(tab, name, index)) s->SetValue(value);
}

int32_t SeqConfig::GetSlider(int tab, GxStringView name, int32_t current, int32_t index) const {
  GxTaskUIBase* s = FindControl(tab, name, index);
  // Slider values are rounded when read.
  return s ? s->GetValueRounded() : current;
}

void SeqConfig::LoadScreenModeButtons(int32_t mode) {
  // Any mode other than 0 counts as full screen.
  if (GxTaskUIBase* b = FindControl(kSystem, u"btn_window", 1)) b->SetValue(mode == 0);
  if (GxTaskUIBase* b = FindControl(kSystem, u"btn_fullscreen", 1)) b->SetValue(mode != 0);
}

void SeqConfig::LoadControls() {
  const GxUserConfig& c = UserConfig();
  LoadScreenModeButtons(c.m_ScreenMode);
  // The time and opacity sliders hold negated values, so a smaller wait gives a larger slider
  // value: a wait of 30 sits at -30.
  SetSlider(kSystem, u"hsld_textspeed", -c.m_TextWaitTime);
  SetSlider(kSystem, u"hsld_autospeed", -c.m_AutoWaitTime);
  SetSlider(kSystem, u"hsld_winalpha", -c.m_TextWindowOpacity);
  SetOnOff(kSystem, 2, c.m_AllowSkipUnreadText);
  SetOnOff(kSystem, 3, c.m_FastShowReadedText);
  SetOnOff(kSystem, 4, c.m_ChangeColorReadedText);
  SetOnOff(kSystem, 5, c.m_ChangeColorSelectedMenu);
  SetOnOff(kSystem, 6, c.m_KeepAutoModeAfterSelect);
  SetOnOff(kSystem, 7, c.m_KeepSkipModeAfterSelect);

  SetSlider(kSound, u"hsld_vol_master", c.m_Volume_Master);
  SetSlider(kSound, u"hsld_vol_bgm", c.m_Volume_BGM);
  SetSlider(kSound, u"hsld_vol_se", c.m_Volume_Sound);
  SetSlider(kSound, u"hsld_vol_movie", c.m_Volume_Movie);
  SetSlider(kSound, u"hsld_vol_rest", c.m_Volume_RestrainBGM);
  // One flag drives the pair: btn_nextvoice is on when m_VoiceStopTiming is set, btn_nexttext when
  // it is not.
  if (GxTaskUIBase* b = FindControl(kSound, u"btn_nextvoice", 1)) b->SetValue(c.m_VoiceStopTiming);
  if (GxTaskUIBase* b = FindControl(kSound, u"btn_nexttext", 1)) b->SetValue(!c.m_VoiceStopTiming);
  SetOnOff(kSound, 2, c.m_WaitVoiceEndOnAutoMode);
  SetOnOff(kSound, 3, c.m_UseSystemVoice);
  // The engine buttons at index 4 are touched only when the layout has them.
  if (HasDirectSoundButtons())
    for (int32_t m = 0; m < 3; ++m)
      if (GxTaskUIBase* b = FindControl(kSound, kEngineButtons[m], 4)) b->SetValue(c.m_SoundEngineMode == m);

  SetSlider(kVoice, u"hsld_vol_voicemaster", c.m_Volume_VoiceMaster);
  SetSlider(kVoice, u"hsld_vol_systemvoice", c.m_Volume_SystemVoice);
  RefreshVoicePanel();
  LoadGameTab();
  if (m_pCore) m_pCore->RemainderOnConfigToScreen(this);
}

void SeqConfig::StoreControls() {
  GxUserConfig& c = UserConfig();
  const int32_t speed = GetSlider(kSystem, u"hsld_textspeed", -c.m_TextWaitTime);
  c.m_TextWaitTime = -speed;
  // The slider is negated back, and the long wait is always eight times the normal one: a slider
  // at -30 gives 30 and 240.
  c.m_TextLongWaitTime = -speed * 8;
  c.m_AutoWaitTime = -GetSlider(kSystem, u"hsld_autospeed", -c.m_AutoWaitTime);
  c.m_TextWindowOpacity = -GetSlider(kSystem, u"hsld_winalpha", -c.m_TextWindowOpacity);
  c.m_AllowSkipUnreadText = GetOnOff(kSystem, 2, c.m_AllowSkipUnreadText);
  c.m_FastShowReadedText = GetOnOff(kSystem, 3, c.m_FastShowReadedText);
  c.m_ChangeColorReadedText = GetOnOff(kSystem, 4, c.m_ChangeColorReadedText);
  c.m_ChangeColorSelectedMenu = GetOnOff(kSystem, 5, c.m_ChangeColorSelectedMenu);
  c.m_KeepAutoModeAfterSelect = GetOnOff(kSystem, 6, c.m_KeepAutoModeAfterSelect);
  c.m_KeepSkipModeAfterSelect = GetOnOff(kSystem, 7, c.m_KeepSkipModeAfterSelect);
  // Only btn_nextvoice is read; btn_nexttext is its opposite.
  if (GxTaskUIBase* b = FindControl(kSound, u"btn_nextvoice", 1)) c.m_VoiceStopTiming = b->GetValueFlag();
  c.m_WaitVoiceEndOnAutoMode = GetOnOff(kSound, 2, c.m_WaitVoiceEndOnAutoMode);
  if (HasDirectSoundButtons())
    for (int32_t m = 0; m < 3; ++m)
      if (GxTaskUIBase* b = FindControl(kSound, kEngineButtons[m], 4); b && b->GetValueFlag()) c.m_SoundEngineMode = m;
  // A running adventure sees the new window alpha and choice colours at once.
  ApplyWindowOpacity();
  RecolourChoices();
  if (m_pCore) m_pCore->RemainderOnConfigFromScreen(this);
}

void SeqConfig::ApplyWindowOpacity() {
  SeqAvgMain* avg = Adventure();
  if (!avg) return;
  const int32_t alpha = UserConfig().m_TextWindowOpacity;
  if (GxTaskUIBase* w = avg->GetMessageWindow()) w->SetImageAlpha(alpha);
  if (GxTaskUIBase* w = avg->GetNameWindow()) w->SetImageAlpha(alpha);
}

void SeqConfig::RecolourChoices() {
  SeqAvgMain* avg = Adventure();
  const GxUserData* data = UserData();
  // Only while a choice menu is up; choices are numbered from 1 to GetChoiceCount() inclusive.
  if (!avg || !data || !data->m_IsSelecting) return;
  const GxUserDataPerman* perman = Perman();
  const bool mark = UserConfig().m_ChangeColorSelectedMenu;
  for (int32_t k = 1; k <= data->GetChoiceCount(); ++k) {
    auto* b = dynamic_cast<GxTaskUITextButtonIs*>(avg->GetSelectButton(k));
    if (!b) continue;
    const bool taken = perman && perman->IsChoiceTaken(data->m_SelectHash, k);
    // A taken choice gets the second colour only when marking is on; otherwise each choice uses
    // the first.
    b->SetTextColor(mark && taken ? SystemConfig().GetSelectTextColor1() : SystemConfig().GetSelectTextColor0());
  }
}

void SeqConfig::ApplySound() {
  GxUserConfig& c = UserConfig();
  c.m_UseSystemVoice = GetOnOff(kSound, 3, c.m_UseSystemVoice);
  c.m_Volume_Master = GetSlider(kSound, u"hsld_vol_master", c.m_Volume_Master);
  c.m_Volume_BGM = GetSlider(kSound, u"hsld_vol_bgm", c.m_Volume_BGM);
  c.m_Volume_Sound = GetSlider(kSound, u"hsld_vol_se", c.m_Volume_Sound);
  c.m_Volume_BGV = c.m_Volume_Sound;  // one slider for effects and background voices
  c.m_Volume_Movie = GetSlider(kSound, u"hsld_vol_movie", c.m_Volume_Movie);
  c.m_Volume_RestrainBGM = GetSlider(kSound, u"hsld_vol_rest", c.m_Volume_RestrainBGM);
  // New volumes reach the playing channels and the movie immediately.
  GxGetAudioSystem().GetChannels().ReapplyVolumes();
  MovieApplyVolume();
}

void SeqConfig::ApplyVoice() {
  GxUserConfig& c = UserConfig();
  c.m_Volume_VoiceMaster = GetSlider(kVoice, u"hsld_vol_voicemaster", c.m_Volume_VoiceMaster);
  c.m_Volume_SystemVoice = GetSlider(kVoice, u"hsld_vol_systemvoice", c.m_Volume_SystemVoice);
  for (int i = 0; i < kVoicePlates; ++i) {
    const int32_t id = m_PlateIDs[static_cast<size_t>(i)];
    // Plates without a voice and ids past the config arrays are skipped.
    if (id < 0 || id >= GxUserConfig::kVoiceIDs) continue;
    c.m_Volume_Voice[static_cast<size_t>(id)] = GetSlider(kVoice, u"hsld_vol_voice", c.m_Volume_Voice[static_cast<size_t>(id)], i);
    if (GxTaskUIBase* b = FindControl(kVoice, u"btn_systemvoice", i))
      c.m_SystemVoice_Activated[static_cast<size_t>(id)] = b->GetValueFlag();
  }
  GxGetAudioSystem().GetChannels().ReapplyVolumes();
}

void SeqConfig::SelectTab() {
  const int open = GetOpenTab();
  for (int t = 0; t < kTabs; ++t) {
    GxTaskFolder* f = m_Tabs[static_cast<size_t>(t)];
    // the folder and every widget in it: hidden widgets leave the focus ring
    for (GxTaskBase* w = f->GetFirstChild(); w; w = w->GetNext())
      if (auto* a = dynamic_cast<GxTaskUIBase*>(w)) t == open ? a->Show() : a->Hide();
  }
  // The background follows the open tab, and the voice panel is refreshed because its plates show
  // only while that tab is open.
  ShowBackground(kTabBackgrounds[open]);
  if (open == kTabVoice) RefreshVoicePanel();
}

// --- the voice panel ------------------------------------------------------------------------

void SeqConfig::BuildVoiceList() {
  m_Voices.clear();
  std::vector<int32_t> orders;
  const DBVoiceVolume& table = Tables().voiceVolume;
  for (int32_t id = 0; id <= table.GetHighestID(); ++id) {
    const DBVoiceVolumeRow* r = table.GetRow(id);
    if (!r || r->m_PanelVisible == 0) continue;
    VoiceEntry e;
    e.m_ID = id;
    e.m_Face = r->m_FacePanelFileName;
    e.m_TestFile = r->m_SoundTestFileName;
    e.m_HasTest = !r->m_SoundTestFileName.empty();
    e.m_HasSystemVoice = r->m_SystemVoiceExist != 0;
    // before the first entry with a greater order: equal orders keep table order
    const auto at = std::upper_bound(orders.begin(), orders.end(), r->m_PanelOrder);
    // With orders [1, 3, 3], an entry of order 3 goes in at index 3 and one of order 2 at index 1;
    // both vectors take the same index, so they stay aligned.
    m_Voices.insert(m_Voices.begin() + (at - orders.begin()), e);
    orders.insert(at, r->m_PanelOrder);
  }
}

int32_t SeqConfig::GetMaxVoiceScroll() const {
  // Two plates per row, and rows past three can be scrolled to: 9 voices make 5 rows and a maximum
  // of 2, while 6 or fewer give 0.
  const int32_t rows = static_cast<int32_t>((m_Voices.size() + 1) / 2);
  return rows > 3 ? rows - 3 : 0;
}

int32_t SeqConfig::GetVoiceScroll() const {
  GxTaskUIBase* s = FindControl(kVoice, u"hsld_scroll_voice");
  const double v = s ? s->GetValue() : 0.0;
  // Rounded with a 0.4 bias and clamped: 1.6 gives 2, 1.5 gives 1, and a missing slider counts as
  // 0.
  return std::clamp(static_cast<int32_t>(v + 0.4), 0, GetMaxVoiceScroll());
}

void SeqConfig::RefreshVoicePanel() {
  const GxUserConfig& c = UserConfig();
  if (GxTaskUIBase* s = FindControl(kVoice, u"hsld_scroll_voice")) {
    s->SetMin(0);
    // The range is reset on each refresh, since the voice count sets the maximum.
    s->SetMax(GetMaxVoiceScroll());
  }
  const int32_t scroll = GetVoiceScroll();
  if (GxTaskUIBase* b = FindControl(kVoice, u"btn_scrollup_voice")) b->SetEnabled(scroll != 0);
  if (GxTaskUIBase* b = FindControl(kVoice, u"btn_scrolldown_voice")) b->SetEnabled(scroll < GetMaxVoiceScroll());
  const bool open = GetOpenTab() == kTabVoice;
  for (int i = 0; i < kVoicePlates; ++i) {
    // Plate i shows entry scroll*2 + i, so at scroll 1 the first plate shows the third voice.
    const size_t entry = static_cast<size_t>(scroll * 2 + i);
    const bool has = entry < m_Voices.size();
    const VoiceEntry* e = has ? &m_Voices[entry] : nullptr;
    m_PlateIDs[static_cast<size_t>(i)] = has ? e->m_ID : -1;
    for (const char16_t* part : {u"tip_voiceplate", u"hsld_vol_voice", u"btn_test_voice", u"btn_systemvoice"}) {
      // A plate's parts show only when it has a voice and the voice tab is open.
      if (GxTaskUIBase* w = FindControl(kVoice, part, i)) has && open ? w->Show() : w->Hide();
    }
    if (!has) continue;
    // The id is clamped into the config arrays before indexing.
    const size_t id = static_cast<size_t>(std::clamp(e->m_ID, 0, GxUserConfig::kVoiceIDs - 1));
    if (GxTaskUIBase* w = FindControl(kVoice, u"btn_test_voice", i)) w->SetEnabled(e->m_HasTest);
    if (GxTaskUIBase* w = FindControl(kVoice, u"btn_systemvoice", i)) {
      w->SetEnabled(e->m_HasSystemVoice);
      w->SetValue(c.m_SystemVoice_Activated[id]);
    }
    SetSlider(kVoice, u"hsld_vol_voice", c.m_Volume_Voice[id], i);
  }
  RequestRedraw();
}

void SeqConfig::ScrollVoices(int32_t by) {
  GxTaskUIBase* s = FindControl(kVoice, u"hsld_scroll_voice");
  // Scrolling is clamped, so pressing up at the top or down at the bottom only refreshes.
  const int32_t v = std::clamp(GetVoiceScroll() + by, 0, GetMaxVoiceScroll());
  if (s) s->SetValue(v);
  RefreshVoicePanel();
}

// --- the game tab: the keys the game answers to ---------------------------------------------

void SeqConfig::LoadGameTab() {
  GxTaskUIBase* list = FindControl(kGame, u"txt_keylist");
  if (!list) return;
  const DBKeyMap& keys = Tables().keyMap;
  const GxUserConfig& c = UserConfig();
  GxString text;
  // Ids stop at the end of the table or at kKeyActions, whichever comes first, and rows without a
  // show name are left out.
  for (int32_t id = 0; id <= keys.GetHighestID() && id < GxUserConfig::kKeyActions; ++id) {
    const DBKeyMapRow* r = keys.GetRow(id);
    if (!r || r->m_ShowName.empty()) continue;
    GxString names;
    for (int32_t code : c.m_KeyBindings[static_cast<size_t>(id)]) {
      // Zero marks an empty binding slot.
      if (code == 0) continue;
      if (!names.empty()) names += u" / ";
      names += GxInput::GetKeyDisplayName(code);
    }
    if (!text.empty()) text += u"|";
    // Each action becomes its name, a full-width colon and its key names joined by " / ", or a
    // dash when none are bound; actions are separated by "|".
    text += r->m_ShowName + u"：" + (names.empty() ? GxString(u"―") : names);
  }
  list->SetText(text);
}

// --- events ---------------------------------------------------------------------------------

void SeqConfig::ResetSettings() {
  GxUserConfig& c = UserConfig();
  // Screen mode and the engine in use are kept across the reset.
  const int32_t mode = c.m_ScreenMode, inUse = c.m_EngineModeInUse;
  c.SetDefaults();
  c.ResetSystemVoiceSwitches(Tables().voiceVolume);
  // Input settings come from a default-constructed config, then the key bindings are rebuilt from
  // the key map table.
  c.m_InputSettings = GxUserConfig().m_InputSettings;
  c.BuildKeyBindings(Tables().keyMap);
  c.m_ScreenMode = mode;
  c.m_EngineModeInUse = inUse;
  if (m_pCore) m_pCore->RemainderOnConfigDefault();
  LoadControls();
  ApplyWindowOpacity();
  GxGetAudioSystem().GetChannels().ReapplyVolumes();
  MovieApplyVolume();
}

GxString SeqConfig::TestSound(const GxString& name) const {
  const GxString base = SystemConfig().GetFolder(kFolderTestSounds) + name;
  // Tries the name as given, then with .ogg and .wav; if none exists the bare path is returned.
  for (const char16_t* ext : {u"", u".ogg", u".wav"})
    if (FileExists(base + ext)) return base + ext;
  return base;
}

void SeqConfig::OnSoundEngineButton(int32_t mode) {
  // The dialog opens only when the chosen mode differs from the engine in use and no dialog is
  // open; the choice itself is stored by StoreControls on leave.
  if (mode == UserConfig().m_EngineModeInUse || IsUserDialogOpen()) return;
  OpenUserDialog(u"SeqConfig_WARNREBOOT", u"この変更を反映するには|ゲームの再起動が必要です", USERDIALOG_OK, nullptr);
}

int SeqConfig::OnClick(GxTaskUIBase* sender, const GxString& name, const GxUIEvent&) {
  GxUserConfig& c = UserConfig();
  GxGameSound& sound = GxGetAudioSystem().GetChannels();
  const int open = GetOpenTab();
  // Widgets repeated across plates share a name and differ by local index; a null sender counts as
  // 0.
  const int32_t index = sender ? sender->GetLocalIndex() : 0;
  if (IsTabButton(name)) {
    SelectTab();
  } else if (name == u"btn_window") {
    if (c.m_ScreenMode != 0) {
      // m_ScreenMode changes only when the core reports success, and the buttons are reloaded
      // either way, so a refused change snaps them back.
      if (m_pCore && m_pCore->ChangeScreenMode(0)) c.m_ScreenMode = 0;
      LoadScreenModeButtons(c.m_ScreenMode);
    }
  } else if (name == u"btn_fullscreen") {
    if (c.m_ScreenMode == 0) {
      // Full screen asks the core for mode 2 and records 1 on success.
      if (m_pCore && m_pCore->ChangeScreenMode(2)) c.m_ScreenMode = 1;
      LoadScreenModeButtons(c.m_ScreenMode);
    }
  } else if (name == u"btn_title") {
    if (!IsUserDialogOpen())
      OpenUserDialog(u"SeqConfig_RETURNTITLE", u"タイトル画面に戻りますか？", USERDIALOG_YESNO, [this](int yes) {
        if (yes) ChangeSequenceByName(u"SeqTitle", 0, SCREEN_ENTER_TO_TITLE);
      });
  } else if (name == u"btn_init") {
    if (!IsUserDialogOpen()) {
      const char16_t* text = c.m_EngineModeInUse != 0
                                 ? u"設定を初期化しますか？|（サウンドエンジンの反映は再起動が必要です）"
                                 : u"設定を初期化しますか？";
      OpenUserDialog(u"SeqConfig_INITCONF", text, USERDIALOG_YESNO, [this](int yes) {
        if (yes) ResetSettings();
      });
    }
  } else if (name == u"btn_soundauto" || name == u"btn_directsound" || name == u"btn_xaudio2") {
    OnSoundEngineButton(name == u"btn_soundauto" ? 0 : name == u"btn_directsound" ? 1 : 2);
    ApplySound();
  } else if (name == u"btn_exit") {
    if (SeqSystem* sys = System()) sys->OnClose();
  } else if (name == u"btn_back") {
    ReturnToPrevious(SCREEN_ENTER_FROM_CONFIG);
  } else if (name == u"btn_scrollup_voice") {
    ScrollVoices(-1);
  } else if (name == u"btn_scrolldown_voice") {
    ScrollVoices(1);
  } else if (name == u"btn_test_se") {
    // On the system sound's stream channel: it plays at the effects volume
    // being tested, leaving the screen stops it with the other test sounds,
    // and the scene's own effect channels (saved with the game) stay as
    // they were.
    sound.PlaySystemSoundStream(TestSound(u"test_se"));
  } else if (name == u"btn_test_systemvoice") {
    sound.PlaySystemVoiceFile(TestSound(u"test_sysvoice"));
  } else if (name == u"btn_test_voice") {
    // The button's local index is the plate index; the test plays for the voice now on that plate,
    // and only if it has a test file.
    if (index >= 0 && index < kVoicePlates) {
      const int32_t id = m_PlateIDs[static_cast<size_t>(index)];
      for (const VoiceEntry& e : m_Voices)
        if (e.m_ID == id && e.m_HasTest) sound.PlayVoice(TestSound(e.m_TestFile), id, -1);
    }
  } else if (open == kTabSound) {
    ApplySound();
  } else if (open == kTabVoice && (name == u"hsld_vol_voicemaster" || name == u"hsld_vol_systemvoice" ||
                                   name == u"hsld_vol_voice" || name == u"btn_systemvoice")) {
    ApplyVoice();
  } else {
    return 0;
  }
  return 1;
}

int SeqConfig::OnUIEvent16(GxTaskBase* sender, const GxUIEvent&) {
  // Slider changes: the sound tab reapplies sound, the voice tab refreshes on a scroll or
  // reapplies voice volumes; any non-null sender gets 1.
  if (!sender) return 0;
  const GxString& name = sender->GetLocalName();
  const int open = GetOpenTab();
  if (open == kTabSound) {
    ApplySound();
  } else if (open == kTabVoice) {
    if (name == u"hsld_scroll_voice") RefreshVoicePanel();
    else if (name == u"hsld_vol_voicemaster" || name == u"hsld_vol_systemvoice" || name == u"hsld_vol_voice")
      ApplyVoice();
  }
  return 1;
}

int SeqConfig::OnMouseWheel(float, float, int delta, uint32_t) {
  if (GetOpenTab() != kTabVoice) return 0;
  // Counted in notches of 120, and any turn moves one row: a delta of 240 scrolls by -1, while 60
  // is ignored.
  const int notches = delta / 120;
  if (notches == 0) return 0;
  ScrollVoices(notches > 0 ? -1 : 1);
  return 1;
}

int SeqConfig::OnScreenModeChange(int, int) {
  LoadScreenModeButtons(UserConfig().m_ScreenMode);
  return 0;
}

int SeqConfig::PostUpdate(int step, int64_t delta) {
  const int r = GxConfigScreen::PostUpdate(step, delta);
  // The screen queues itself on the screen draw list only while the voice tab is open, so Render
  // sees kScreenDrawParam just then.
  if (GetManager() && GetOpenTab() == kTabVoice)
    GetManager()->GetRenderList(kScreenDrawList).Add(0, this, 0.0f, kScreenDrawParam);
  return r;
}

int SeqConfig::Render(int param, int list) {
  // Other params go to the base render.
  if (param != kScreenDrawParam) return GxConfigScreen::Render(param, list);
  // the face of each shown voice plate
  for (int i = 0; i < kVoicePlates; ++i) {
    const int32_t id = m_PlateIDs[static_cast<size_t>(i)];
    GxTaskUIBase* plate = FindControl(kVoice, u"tip_voiceplate", i);
    // Plates without a voice, missing, or hidden through their parents are skipped; faces come
    // from ui_facepanel.gis, which OnEnter loads, and are drawn at the plate's screen position.
    if (id < 0 || !plate || !plate->IsVisibleInChain()) continue;
    for (const VoiceEntry& e : m_Voices) {
      if (e.m_ID != id || e.m_Face.empty()) continue;
      const GxVector3 p = plate->GetScreenPos();
      GxScreenDrawImage(GxScreenImage(u"ui_facepanel.gis", e.m_Face), p.x, p.y);
    }
  }
  return 0;
}
