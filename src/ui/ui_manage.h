// GxUIManage: the one process-wide object of the UI toolkit. It holds the
// global UI state (the modal level and the four input counters, kept in the
// task manager's UI state; auto and skip mode, the auto countdown and the
// two flags of the adventure screen), what the widgets need from the
// application (text settings, fonts, the UI image-set folder, the layout
// tables, the pointer position) and the keyboard and pad navigation: which
// widget has the focus and how the key actions move it. The application
// core creates it next to the task manager. See docs/ui.md.
#pragma once

#include <array>
#include <memory>
#include <cstdint>
#include <set>

#include "base/gxstring.h"
#include "task/task_manage.h"

class GxTaskBase;
class GxTaskUIBase;
class GxSeqBase;
class DBKeyMap;
class DBUIModule;
class DBUILayout;
class GxFontData;
struct GxTextSettings;
struct GxTextFonts;
struct GxKeyActionState;

// The key actions (action numbers of the key map, the row IDs of
// data/db_keymap.txt) the widgets are navigated with; -1 = none.
struct GxUINavActions {
  int32_t m_Up = -1, m_Down = -1, m_Left = -1, m_Right = -1;
  int32_t m_Decide = -1, m_Cancel = -1;
  bool operator==(const GxUINavActions&) const = default;
};

// What a widget is told by the navigation (GxTaskUIBase::OnNavigate).
enum class GxUINavCommand { Up, Down, Left, Right, DecideDown, DecideUp, Cancel };

class GxUIManage {
 public:
  // tm: the task manager whose UI state holds the modal level and the
  // counters (null: a state of its own). The newest manager is the current
  // one until it is deleted.
  explicit GxUIManage(GxTaskManage* tm = nullptr);
  virtual ~GxUIManage();
  GxUIManage(const GxUIManage&) = delete;
  GxUIManage& operator=(const GxUIManage&) = delete;

  // The current manager, or a built-in one with defaults when none exists.
  static GxUIManage& Get();
  static bool Exists() { return s_pCurrent != nullptr; }

  GxTaskManage* GetTaskManage() const { return m_pTaskManage; }

  // --- modal level and input counters -------------------------------------------------
  int32_t GetModalLevel() const { return m_pState->m_ModalLevel; }
  void SetModalLevel(int32_t level) { m_pState->m_ModalLevel = level < 0 ? 0 : level; }
  // One level up; returns the new level (a dialog takes it as its priority).
  int32_t RaiseModalLevel() { return ++m_pState->m_ModalLevel; }
  // One level down, not below 0; returns the new level.
  int32_t LowerModalLevel();
  // Counter 0 blocks every widget while it is not 0; 1 to 3 answer the
  // sequences' permission queries.
  int32_t GetInputCounter(int i) const { return m_pState->m_Counters[static_cast<size_t>(i & 3)]; }
  void SetInputCounter(int i, int32_t value) { m_pState->m_Counters[static_cast<size_t>(i & 3)] = value; }

  // --- the adventure screen's switches ----------------------------------------------------
  bool IsAutoMode() const { return m_AutoMode != 0; }
  bool IsSkipMode() const { return m_SkipMode != 0; }
  // Turning a mode off also sets the adventure screen's "btn_auto" /
  // "btn_skip" toggle to 0 (found under the toggle root, "SeqAvgMain").
  void SetAutoMode(bool on);
  void SetSkipMode(bool on);
  void SetModeToggleRoot(GxStringView taskName) { m_ToggleRoot = GxString(taskName); }
  int32_t GetAutoCountdown() const { return m_Countdown; }
  void SetAutoCountdown(int32_t ms) { m_Countdown = ms; }
  // Lowers the countdown by ms, clamped at 0; returns it.
  int32_t CountDown(int32_t ms);
  // The player hid the message window (first byte).
  bool IsHiddenByPlayer() const { return m_Bytes[0] != 0; }
  void SetHiddenByPlayer(bool on) { m_Bytes[0] = on ? 1 : 0; }
  // The adventure screen swallows the next pointer press (second byte).
  bool IsSwallowNextPress() const { return m_Bytes[1] != 0; }
  void SetSwallowNextPress(bool on) { m_Bytes[1] = on ? 1 : 0; }

  // --- what the widgets need from the application -----------------------------------------
  // Fonts, colours and text speed of the text widgets (null: defaults).
  void SetTextSettings(const GxTextSettings* settings) { m_pTextSettings = settings; }
  const GxTextSettings* GetTextSettings() const { return m_pTextSettings; }
  // Glyph maps of the font indices; without a set given here, the engine's
  // font table (null when that has none either: no text is drawn).
  void SetTextFonts(const GxTextFonts* fonts) { m_pTextFonts = fonts; }
  const GxTextFonts* GetTextFonts() const;
  // Bitmap fonts by slot (slot 0 "FONT16SYS": text-log icons, spin values);
  // a slot not set here is the font table's.
  void SetBitmapFont(int slot, GxFontData* font);
  GxFontData* GetBitmapFont(int slot) const;
  // The UI image-set folder of the configuration ("uigis/").
  void SetImageSetFolder(GxStringView folder) { m_ImageSetFolder = GxString(folder); }
  const GxString& GetImageSetFolder() const { return m_ImageSetFolder; }
  // The module and layout tables the screens are built from.
  void SetTables(const DBUIModule* modules, const DBUILayout* layouts);
  const DBUIModule* GetModuleTable() const { return m_pModules; }
  const DBUILayout* GetLayoutTable() const { return m_pLayouts; }

  // The pointer in the logical screen: the core notes every pointer event,
  // and so does every widget that receives one.
  void NotePointer(float x, float y);
  bool HasPointer() const { return m_HasPointer; }
  float GetPointerX() const { return m_PointerX; }
  float GetPointerY() const { return m_PointerY; }

  // --- tool tips -------------------------------------------------------------------------------
  // The system's tool-tip box: the one set here, else the task "tip_help".
  void SetToolTipWidget(GxTaskUIBase* tip) { m_pToolTip = tip; }
  GxTaskUIBase* FindToolTipWidget() const;
  // Shows the tool-tip box with the text at the pointer; `source` is the
  // widget it belongs to (the box hides itself when the pointer leaves it).
  void ShowToolTip(GxTaskUIBase* source, GxStringView text, float x, float y);
  void HideToolTip();

  // --- keyboard and pad navigation -------------------------------------------------------
  void SetNavActions(const GxUINavActions& actions) { m_Nav = actions; }
  const GxUINavActions& GetNavActions() const { return m_Nav; }
  // Takes the actions from the key map's rows named "UP", "DOWN", "LEFT",
  // "RIGHT", "DECIDE" and "CANCEL"; returns how many were found.
  int SetNavActionsFromKeyMap(const DBKeyMap& keyMap);
  // A screen that handles the keys itself turns the widgets' navigation off.
  void SetNavigationEnabled(const GxSeqBase* seq, bool enabled);
  bool IsNavigationEnabled(const GxSeqBase* seq) const;
  GxTaskUIBase* GetFocus() const { return m_pFocus; }
  // Moves the focus (null clears it); the widgets raise 7 and 8 as for the
  // pointer unless the pointer is over them already.
  void SetFocus(GxTaskUIBase* widget);
  void ClearFocus() { SetFocus(nullptr); }
  // The focus ring of a sequence: its widgets that take focus and pass the
  // input gate, in tree (= layout) order.
  void CollectFocusRing(const GxTaskBase* root, std::vector<GxTaskUIBase*>& out) const;

  // --- called by the widgets ----------------------------------------------------------------
  // A widget got the key actions of an update step: the navigation of its
  // sequence runs once per step; non-zero when it consumed them.
  int OnWidgetKeyAction(GxTaskUIBase* widget, const GxKeyActionState& state, int step);
  // A widget is going away: the references to it are dropped.
  void OnWidgetDestroyed(GxTaskUIBase* widget);

 private:
  int Navigate(GxSeqBase* seq, GxTaskUIBase* widget, const GxKeyActionState& state);
  static bool Fired(const GxKeyActionState& state, int32_t action);
  // the navigation actions' bits and hold counters: changes with every poll
  uint64_t NavFingerprint(const GxKeyActionState& state) const;

  static GxUIManage* s_pCurrent;
  GxUIManage* m_pPrevious = nullptr;

  GxTaskManage* m_pTaskManage = nullptr;
  GxTaskUIState m_OwnState;
  GxTaskUIState* m_pState = &m_OwnState;
  uint8_t m_AutoMode = 0, m_SkipMode = 0;
  int32_t m_Countdown = 0;
  std::array<uint8_t, 2> m_Bytes{};
  GxString m_ToggleRoot = u"SeqAvgMain";

  const GxTextSettings* m_pTextSettings = nullptr;
  const GxTextFonts* m_pTextFonts = nullptr;
  mutable std::unique_ptr<GxTextFonts> m_pTableFonts;
  std::array<GxFontData*, 8> m_BitmapFonts{};
  GxString m_ImageSetFolder = u"uigis/";
  const DBUIModule* m_pModules = nullptr;
  const DBUILayout* m_pLayouts = nullptr;
  float m_PointerX = -1, m_PointerY = -1;
  bool m_HasPointer = false;
  GxTaskUIBase* m_pToolTip = nullptr;

  GxUINavActions m_Nav;
  std::set<const GxSeqBase*> m_NavDisabled;
  GxTaskUIBase* m_pFocus = nullptr;
  // the navigation of a sequence runs once per update step: the step last
  // looked at, and whether it found nothing to do
  const GxSeqBase* m_pNavSeq = nullptr;
  int32_t m_NavCounter = -1;
  int m_NavStep = -1;
  uint64_t m_NavKey = 0;
};
