// GxTaskUIBase: the base of every widget. A widget is an actor (position,
// depth, actions, visibility) with a value and its range, texts, a hit
// rectangle, modality, a lock count and an event filter. It turns pointer
// input and the navigation keys into numbered UI events (1 press, 7 pointer
// in, 8 pointer out, 15 item chosen, 16 value changed, 25 actions ended)
// and reports them to its sequence or an explicit listener, after asking
// the sequence's input gate. See docs/ui.md.
#pragma once

#include <cstdint>
#include <vector>

#include "base/gxstring.h"
#include "task/seq_base.h"
#include "task/task_actor.h"
#include "ui/ui_manage.h"

struct DBUIModuleRow;
struct DBUILayoutRow;
struct GxNcOriginImage;
class GxTexture;
class GxTaskUIBase;

// The UI type codes of the module table (also the widgets' type codes).
enum GxUIType : int32_t {
  UITYPE_NULL = 1,
  UITYPE_PANEL_FX = 8,
  UITYPE_MESSAGE_WINDOW_FX = 9,
  UITYPE_TEXT_WINDOW_FX = 10,
  UITYPE_TEXT_PANEL_FX = 11,
  UITYPE_AUTOHIDE_PANEL_FX = 12,
  UITYPE_NOTICE_PANEL_FX = 13,
  UITYPE_PANEL_IS = 15,
  UITYPE_ANIME_PANEL_IS = 16,
  UITYPE_TEXT_PANEL_IS = 17,
  UITYPE_BUTTON_IS = 18,
  UITYPE_TOGGLE_BUTTON_IS = 19,
  UITYPE_RADIO_BUTTON_IS = 20,
  UITYPE_TEXT_BUTTON_IS = 21,
  UITYPE_PRESS_BUTTON_IS = 22,
  UITYPE_TIMER_BUTTON_IS = 23,
  UITYPE_SPIN_BUTTON_IS = 24,
  UITYPE_HSLIDER_IS = 30,
  UITYPE_VSLIDER_IS = 31,
  UITYPE_MENU_IS = 40,
  UITYPE_HBAR_IS = 41,
  UITYPE_TIP_HELP_IS = 45,
  UITYPE_DROP_MENU_ITEM_IS = 47,
  UITYPE_DROP_MENU_IS = 48,
  UITYPE_LIST_BOX_FX = 50,
  UITYPE_TEXT_LOG_FX = 51,
};

// The UI event codes the widgets raise.
enum : int32_t {
  UIEVENT_PRESS = 1,
  UIEVENT_ENTER = 7,
  UIEVENT_LEAVE = 8,
  UIEVENT_CHOSEN = 15,
  UIEVENT_VALUE_CHANGED = 16,
  UIEVENT_ACTIONS_ENDED = 25,
};

// Render lists of the widgets: ordinary widgets after the layers (5), the
// top-most ones after them; both in ascending depth.
enum : int32_t { UI_RENDER_LIST = 6, UI_RENDER_LIST_TOPMOST = 8 };

// What the image widgets draw with: the pressed look lasts this many updates.
inline constexpr int32_t kUIPressTimerUpdates = 15;

// A reference to a widget that turns null when the widget is deleted (links
// between widgets: a slider's linked widget, a list box's slider, ...).
class GxUIWidgetRef {
 public:
  GxUIWidgetRef() = default;
  ~GxUIWidgetRef() { Set(nullptr); }
  GxUIWidgetRef(const GxUIWidgetRef&) = delete;
  GxUIWidgetRef& operator=(const GxUIWidgetRef&) = delete;
  void Set(GxTaskUIBase* widget);
  GxTaskUIBase* Get() const { return m_pWidget; }
  GxTaskUIBase* operator->() const { return m_pWidget; }
  explicit operator bool() const { return m_pWidget != nullptr; }

 private:
  friend class GxTaskUIBase;
  GxTaskUIBase* m_pWidget = nullptr;
};

class GxTaskUIBase : public GxTaskActor {
 public:
  GxTaskUIBase(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {}, GxStringView localName = {},
               int32_t localIndex = 0);
  ~GxTaskUIBase() override;

  // --- the widget's own operations --------------------------------------------------------
  // Hover, tool-tip timer, event state (and the subclasses' press state and
  // image index) back to rest.
  virtual void ResetUIState();
  virtual void ApplyModule(const DBUIModuleRow& row);
  virtual void ApplyLayout(const DBUILayoutRow& row);
  // Chooses the image source (an image-set path or a texture path).
  virtual void SetImage(GxStringView path) {}
  // Finds the images; false when the required one is missing (logged).
  virtual bool LoadImage() { return true; }
  virtual void ReleaseImage() {}

  virtual void SetEnabled(bool enabled);
  virtual bool IsEnabled() const { return m_Enabled; }
  // The value. Subclasses clamp, step and raise events in SetValueF; the
  // three forms all go there.
  void SetValue(bool value) { SetValueF(value ? 1.0 : 0.0); }
  void SetValue(int32_t value) { SetValueF(static_cast<double>(value)); }
  void SetValue(double value) { SetValueF(value); }
  virtual void SetValueF(double value);
  virtual double GetValue() const { return m_Value; }
  int32_t GetValueInt() const;
  bool GetValueFlag() const { return GetValueInt() != 0; }
  // Rounded towards the limits: see docs/ui.md.
  int32_t GetValueRounded() const;
  void AddValue(double amount) { SetValueF(GetValue() + amount); }
  virtual void SetMax(double max);
  virtual double GetMax() const { return m_Max; }
  virtual void SetMin(double min);
  virtual double GetMin() const { return m_Min; }
  virtual void SetChange(double change) { m_Change = change; }
  virtual double GetChange() const { return m_Change; }
  void SetGroup(int32_t group) { m_GroupID = group; }
  int32_t GetGroup() const { return m_GroupID; }
  int32_t GetModuleID() const { return m_ModuleID; }
  void SetWidth(int32_t w) { m_Width = w; }
  void SetHeight(int32_t h) { m_Height = h; }
  int32_t GetWidth() const { return m_Width; }
  int32_t GetHeight() const { return m_Height; }
  int32_t GetClientLeft() const { return m_ClientLeft; }
  int32_t GetClientTop() const { return m_ClientTop; }
  int32_t GetClientWidth() const { return m_ClientWidth; }
  int32_t GetClientHeight() const { return m_ClientHeight; }
  virtual void SetClientRect(int32_t left, int32_t top, int32_t width, int32_t height);
  virtual void SetText(GxStringView text);
  virtual const GxString& GetText() const { return m_Text; }
  void SetLabel(GxStringView label) { m_Label = GxString(label); }
  const GxString& GetLabel() const { return m_Label; }
  void SetDescript(GxStringView text) { m_Descript = GxString(text); }
  const GxString& GetDescript() const { return m_Descript; }
  void SetAutoHelpTime(int32_t ms) { m_AutoHelpTime = ms; }
  int32_t GetAutoHelpTime() const { return m_AutoHelpTime; }
  int32_t GetShapeType() const { return m_ShapeType; }
  void EnableEventReport(int32_t code) { m_EventReportFlags |= 1u << (static_cast<uint32_t>(code) & 31); }
  void DisableEventReport(int32_t code) { m_EventReportFlags &= ~(1u << (static_cast<uint32_t>(code) & 31)); }
  bool IsEventReported(int32_t code) const { return (m_EventReportFlags >> (static_cast<uint32_t>(code) & 31)) & 1; }
  void SetEventBlock(bool on) { m_EventBlockFlag = on; }
  bool GetEventBlock() const { return m_EventBlockFlag; }
  void SetMouseMoveBlock(bool on) { m_MouseMoveBlockFlag = on; }
  bool GetMouseMoveBlock() const { return m_MouseMoveBlockFlag; }
  void SetModalFlag(bool on) { m_ModalFlag = on; }
  bool GetModalFlag() const { return m_ModalFlag; }
  void SetModalPriority(int32_t priority) { m_ModalPriority = priority; }
  int32_t GetModalPriority() const { return m_ModalPriority; }
  void SetTopMost(bool on);
  bool GetTopMost() const { return m_TopMostFlag; }
  void SetImageAlpha(int32_t alpha);
  int32_t GetImageAlpha() const { return m_ImageAlpha; }
  void SetAnimeSpeed(int32_t speed) { m_AnimeSpeed = speed; }
  int32_t GetAnimeSpeed() const { return m_AnimeSpeed; }
  int32_t GetHoverCount() const { return m_HoverCount; }
  int32_t GetEventState() const { return m_EventState; }
  // Events go to this listener instead of the widget's sequence. A
  // listener that is itself a widget is forgotten when it is deleted; any
  // other listener (a sequence, a folder) must outlive the widget.
  void SetListener(GxUIListenerBase* listener);
  GxUIListenerBase* GetListener() const { return m_pListener; }
  void SetAutoReleaseImage(bool on) { m_AutoReleaseImageFlag = on; }
  bool GetAutoReleaseImage() const { return m_AutoReleaseImageFlag; }
  void SetSystemSoundID(int32_t id) { m_SystemSoundID = id; }
  int32_t GetSystemSoundID() const { return m_SystemSoundID; }
  // Centres the widget in its parent actor (else the 1024 x 768 screen).
  void CenterX(float offset);
  void CenterY(float offset);

  // --- the chain rules (up through the UI ancestors) ---------------------------------------
  // own visibility and that of every UI ancestor (the gate and drawing ask
  // IsVisibleInChain, which includes every actor above)
  bool IsVisibleInUIChain() const;
  bool IsEnabledInChain() const;
  bool IsIdleInChain() const;
  int32_t GetModalPriorityInChain() const;
  bool IsTopMostInChain() const;
  int32_t GetAlphaInChain() const;
  void Lock() { ++m_LockCount; }
  // Returns the new count (not below 0).
  int32_t Unlock();
  void ResetLock() { m_LockCount = 0; }
  int32_t GetLockCount() const { return m_LockCount; }
  bool IsLockedInChain() const;

  // --- hit tests and the input gate -----------------------------------------------------
  bool HitTestClient(const GxVector3& pos, float x, float y) const;
  bool HitTestFull(const GxVector3& pos, float x, float y) const;
  // The area pointer input reacts to, at the widget's screen position
  // (client rectangle; panels: the full rectangle; sliders: widened).
  virtual bool HitTest(float x, float y) const;
  // The screen position: the world position of the actor.
  GxVector3 GetScreenPos() const { return GetWorldPosition(); }
  // The owning sequence's input gate with its relaxation bits (UIGATE_*).
  bool CanOperate(uint32_t relax = 0) const;
  // The sequence's visibility test: not suspended and visible in chain.
  bool PassesVisibilityTest() const;

  // --- events ----------------------------------------------------------------------------------
  // Builds a record (zero pointer data) and delivers it; the gate is not
  // asked (this is how code simulates a click).
  int ReportEventCode(int32_t code, int32_t param = 0);
  // Delivers a record to the listener or the owning sequence; 0 when it was
  // not taken (receiver missing, suspended, ending or not accepting).
  virtual int ReportEvent(const GxUIEvent& event);
  // Raises an event with the pointer and the widget's geometry, when its
  // code is reported.
  int RaiseEvent(int32_t code, float x, float y, int32_t param = 0);
  // Counts hovering time and shows the tool tip when it is due.
  void UpdateToolTip(int32_t elapsedMs, float x, float y);

  // --- navigation ----------------------------------------------------------------------------
  // Whether the keys can give this widget the focus (buttons, sliders, lists
  // ...; never panels and text). SetNavigable(false) takes one out.
  virtual bool IsFocusable() const { return false; }
  void SetNavigable(bool on) { m_Navigable = on; }
  bool IsNavigable() const { return m_Navigable && IsFocusable(); }
  bool IsFocused() const { return m_Focused; }
  // Called by the UI manager when the focus arrives or leaves.
  virtual void SetFocused(bool focused);
  // A navigation command for the focused widget; non-zero when the widget
  // used it (a slider takes left and right; a list takes up and down).
  // The base presses on DecideDown and releases on DecideUp, at the centre
  // of the hit area, exactly as the pointer would.
  virtual int OnNavigate(GxUINavCommand command);
  // Hovered by the pointer or focused by the keys.
  bool IsHoverLook() const { return m_HoverCount != 0 || m_Focused; }

  // --- task overrides ------------------------------------------------------------------------
  // start: the images are found, the UI state reset
  void OnSequenceEnter(int slot) override;
  // end: held presses end; images released when the flag says so
  void OnSequenceLeave(int slot) override;
  int OnKill() override;
  void OnPause() override;
  int Update(int step, int64_t delta) override;
  // into the UI render list (top-most widgets into the later one)
  int PostUpdate(int step, int64_t delta) override;
  void Show() override;
  void Hide() override;
  bool Save(GxContentWriterBase& writer) override;
  bool Load(GxContentReaderBase& reader) override;
  // what the sequence's gate asks
  bool IsUIBusy() const override { return IsPaused(); }
  bool IsUIEnabledInChain() const override { return IsEnabledInChain() && !IsLockedInChain(); }
  int32_t GetUIModalPriority() const override { return GetModalPriorityInChain(); }
  // mouse: the hover and press cycle of the widgets
  int OnMouseMove(float x, float y, uint32_t keyState) override;
  int OnLButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  int OnLButtonUp(float x, float y, uint32_t keyState) override;
  int OnKeyAction(const GxKeyActionState& state, int step, int64_t delta) override;

  // The pressed look lasts a few updates after a press.
  int32_t GetPressTimer() const { return m_PressTimer; }
  // 1 pressed, 2 hovered (and allowed), else 0 (see docs/ui.md).
  int32_t ComputeButtonImageIndex() const;
  // Ends a hold (press button, slider drag, spin part) without raising
  // events: the widget was hidden, disabled, locked, left or killed.
  virtual void CancelHold() {}
  virtual bool IsHolding() const { return false; }

 protected:
  // The hover part of a pointer move; returns whether the pointer is inside.
  bool HoverOnMove(float x, float y);
  // The press part of a left press inside the hit area: event state 1, the
  // press timer, event 1. False when outside or refused by the gate.
  bool PressAt(float x, float y);
  // Hover ends when the pointer left (checked each update).
  void CheckHoverLeave();
  // Called by PressAt once the press is accepted, before event 1 is raised:
  // toggles flip, holds begin; false refuses the press (not consumed).
  virtual bool BeforePressEvent(float x, float y) { return true; }
  // The pointer (or the decide key) let go of a hold: the widget ends it
  // with its own events.
  virtual void ReleaseAt(float x, float y) {}
  // Steps of Update between the actor's update and the reset of the event
  // state; subclasses add their per-frame work here.
  virtual void UpdateWidget(int32_t elapsedMs) {}
  // Pointer-driven widgets count the tool tip (not panels, boxes, text).
  virtual bool UsesToolTip() const { return IsFocusable(); }
  // The images are looked up once per start; a widget that was never
  // started (the system sequence's, one made while its screen runs) looks
  // them up before its first drawing.
  void EnsureImages();
  void ForgetImages() { m_ImagesTried = false; }
  // Drawing helpers: the world transform of an image and the opacities.
  GxMatrix WorldMatrix() const;
  // The size of the normal image becomes the widget's size where the module
  // gave 0, and a client size of 0 becomes the size less the margins.
  void TakeImageSize(int32_t width, int32_t height);
  // A pattern of an image-set picture at (dx, dy) inside the widget, with
  // the widget's transform, colours and blend mode; the clipped form cuts
  // it to a rectangle in the pattern's coordinates.
  void DrawImage(const GxNcOriginImage* image, int32_t pattern, float dx, float dy, float opacity) const;
  void DrawImageClipped(const GxNcOriginImage* image, int32_t pattern, const GxRect& clip, float dx, float dy,
                        float opacity) const;
  // A whole texture at the widget's position, with its transform.
  void DrawTexture(GxTexture* texture, float opacity, float opacity2) const;
  // actor alpha x image alpha in chain / 255 / 255 (buttons, items)
  float ButtonOpacity() const;
  // actor alpha / 255 (panels, sliders, bars, menus)
  float PanelOpacity() const;
  // The pointer the widget last knows.
  float PointerX() const;
  float PointerY() const;
  // Whether the hold should end because the input went away (gate refuses,
  // widget hidden, left mouse button no longer down).
  bool HoldLost(bool fromMouse) const;

  GxBool m_Enabled = true;
  GxF64 m_Value = 0;
  GxF64 m_Max = 0;
  GxF64 m_Min = 0;
  GxF64 m_Change = 1.0;
  GxS32 m_GroupID = 0;
  GxS32 m_ModuleID = 0;
  GxString m_Text;
  GxString m_Label;
  GxS32 m_SystemSoundID = 0;
  GxS32 m_AutoHelpTime = -1;
  GxString m_Descript;
  GxS32 m_Width = 0, m_Height = 0;
  GxS32 m_ClientLeft = 0, m_ClientTop = 0, m_ClientWidth = 0, m_ClientHeight = 0;
  GxS32 m_ShapeType = 0;
  GxS32 m_AnimeSpeed = 2;
  GxBool m_ModalFlag = false;
  GxS32 m_ModalPriority = 0;
  GxBool m_TopMostFlag = false;
  GxS32 m_ImageAlpha = 255;
  GxS32 m_EventState = 0;
  GxS32 m_HoverCount = 0;
  GxU32 m_EventReportFlags = 0xFFFFFFFFu;
  GxBool m_EventBlockFlag = true;
  GxBool m_MouseMoveBlockFlag = false;
  GxBool m_AutoReleaseImageFlag = true;
  GxS32 m_LockCount = 0;

  // runtime
  GxUIListenerBase* m_pListener = nullptr;
  GxUIWidgetRef m_ListenerWidget;
  int32_t m_ToolTipTimer = 0;
  int32_t m_PressTimer = 0;
  float m_PressX = -1.0f, m_PressY = -1.0f;
  bool m_Focused = false;
  bool m_Navigable = true;
  bool m_ImagesTried = false;
  bool m_HoldFromMouse = true;

 private:
  friend class GxUIWidgetRef;
  std::vector<GxUIWidgetRef*> m_Refs;
};

// Finds a widget below `root` by its local name and index (depth first, in
// tree order); null when none.
GxTaskUIBase* GxFindWidget(const GxTaskBase* root, GxStringView localName, int32_t index = 0);
// A right click (or the cancel key) on a screen with a "btn_back": a click
// on that button when the gate allows it. True when it was clicked.
bool GxUIPressBack(const GxTaskBase* root);
