// The buttons: plain, toggle, radio, text, auto-repeat (press) and timer
// buttons. Each draws one of its images by its state ("_off", "_on",
// "_over", "_na" and, for toggles, "_onover", "_onna"), raises event 1 when
// the left button goes down inside its client rectangle, carries the
// click-sound flag, and takes the keyboard focus. See docs/ui.md.
#pragma once

#include <array>

#include "ui/text_panel.h"
#include "ui/ui_base.h"
#include "ui/ui_image.h"

class GxTaskUIButtonIs : public GxTaskUIBase {
 public:
  static constexpr int kImages = 4;  // off, on, over, na

  GxTaskUIButtonIs(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {}, GxStringView localName = {},
                   int32_t localIndex = 0);

  void ApplyModule(const DBUIModuleRow& row) override;
  void SetImage(GxStringView path) override;
  bool LoadImage() override;
  void ReleaseImage() override;
  void ResetUIState() override;
  int Render(int param, int list) override;
  bool Save(GxContentWriterBase& w) override;
  bool Load(GxContentReaderBase& r) override;
  bool IsFocusable() const override { return true; }

  int32_t GetImageIndex() const { return m_ImageIndex; }
  void SetPatternIndex(int32_t index) { m_PatternIndex = index; }
  int32_t GetPatternIndex() const { return m_PatternIndex; }
  const GxUIImageSource& GetImageSource() const { return m_Source; }
  // The image of a slot after the fallbacks (null when even "_off" is missing).
  const GxNcOriginImage* GetSlotImage(int slot) const;
  // The image drawn now: "_na" when disabled, else the image index's, with
  // a missing slot falling back to "_off".
  virtual const GxNcOriginImage* GetDrawnImage() const;

 protected:
  void UpdateWidget(int32_t elapsedMs) override;
  // class name of the messages
  virtual const char16_t* ClassName() const { return u"GxTaskUIButtonIs"; }
  // finds the slots; false when "_off" is missing (logged)
  bool FindButtonImages();
  void DrawButtonImage() const;

  GxUIImageSource m_Source;
  GxS32 m_ImageIndex = 0;
  GxS32 m_PatternIndex = 0;
  std::vector<const GxNcOriginImage*> m_Images;
};

class GxTaskUIToggleButtonIs : public GxTaskUIButtonIs {
 public:
  GxTaskUIToggleButtonIs(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {},
                         GxStringView localName = {}, int32_t localIndex = 0);

  bool LoadImage() override;
  bool Save(GxContentWriterBase& w) override;
  bool Load(GxContentReaderBase& r) override;
  // When set, a press flips the value (radio buttons: selects in the group)
  // before event 1 is raised.
  void SetAutoToggle(bool on) { m_AutoToggleFlag = on; }
  bool GetAutoToggle() const { return m_AutoToggleFlag; }
  const GxNcOriginImage* GetDrawnImage() const override;

 protected:
  void UpdateWidget(int32_t elapsedMs) override;
  bool BeforePressEvent(float x, float y) override;
  GxBool m_AutoToggleFlag = false;
};

class GxTaskUIRadioButtonIs : public GxTaskUIToggleButtonIs {
 public:
  GxTaskUIRadioButtonIs(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {},
                        GxStringView localName = {}, int32_t localIndex = 0);
  // Every sibling radio button of the same group goes off, this one on.
  virtual void SelectInGroup();

 protected:
  bool BeforePressEvent(float x, float y) override;
};

// A button with a text drawn over its image, wrapped and aligned as the
// text panels do.
class GxTaskUITextButtonIs : public GxTaskUIButtonIs {
 public:
  GxTaskUITextButtonIs(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {},
                       GxStringView localName = {}, int32_t localIndex = 0);

  void ApplyModule(const DBUIModuleRow& row) override;
  int Render(int param, int list) override;
  bool Save(GxContentWriterBase& w) override;
  bool Load(GxContentReaderBase& r) override;
  void SetTextFont(int32_t index) { m_TextStyle.SetTextFont(index); RequestRedraw(); }
  void SetTextColor(uint32_t color) { m_TextStyle.SetTextColor(color); RequestRedraw(); }
  void SetEdgeColor(uint32_t color) { m_TextStyle.SetEdgeColor(color); RequestRedraw(); }
  void SetAutoAlign(int32_t align) { m_TextStyle.SetAutoAlign(align); RequestRedraw(); }
  int32_t GetAutoAlign() const { return m_TextStyle.GetAutoAlign(); }
  const GxTextPanelText& GetTextStyle() const { return m_TextStyle; }

 protected:
  GxTextPanelText m_TextStyle;
};

// Auto-repeat: event 1 on the press, then event 16 every m_EventIntervalFrame
// updates while held (m_Value counts the repeats); the release ends it and
// resets the value to 0.
class GxTaskUIPressButtonIs : public GxTaskUIButtonIs {
 public:
  GxTaskUIPressButtonIs(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {},
                        GxStringView localName = {}, int32_t localIndex = 0);

  void SetEventIntervalFrame(int32_t frames) { m_EventIntervalFrame = frames; }
  int32_t GetEventIntervalFrame() const { return m_EventIntervalFrame; }
  bool Save(GxContentWriterBase& w) override;
  bool Load(GxContentReaderBase& r) override;
  bool IsHolding() const override { return m_Holding; }
  void CancelHold() override;

 protected:
  bool BeforePressEvent(float x, float y) override;
  void ReleaseAt(float x, float y) override { CancelHold(); }
  void UpdateWidget(int32_t elapsedMs) override;
  const char16_t* ClassName() const override { return u"GxTaskUIPressButtonIs"; }

  GxS32 m_EventIntervalFrame = 1;
  bool m_Holding = false;
  int64_t m_UpdateCount = 0;
  int64_t m_PressCount = 0;
};

// A button that counts its value up (or down) by itself each update and is
// pressable only while the value says so (m_AutoEnableMode: 1 at the
// maximum, 2 at the minimum, 3 below the maximum, 4 above the minimum,
// other: always). Its track "_back" fills with "_mid" as the value rises.
class GxTaskUITimerButtonIs : public GxTaskUIButtonIs {
 public:
  GxTaskUITimerButtonIs(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {},
                        GxStringView localName = {}, int32_t localIndex = 0);

  bool LoadImage() override;
  void ReleaseImage() override;
  int Render(int param, int list) override;
  bool Save(GxContentWriterBase& w) override;
  bool Load(GxContentReaderBase& r) override;
  virtual bool IsAvailable() const;
  void SetAutoEnableMode(int32_t mode) { m_AutoEnableMode = mode; }
  int32_t GetAutoEnableMode() const { return m_AutoEnableMode; }
  void SetAutoCountUpValue(double v) { m_AutoCountUpValue = v; }
  double GetAutoCountUpValue() const { return m_AutoCountUpValue; }

 protected:
  bool BeforePressEvent(float x, float y) override { return IsAvailable(); }
  void UpdateWidget(int32_t elapsedMs) override;
  const char16_t* ClassName() const override { return u"GxTaskUITimerButtonIs"; }

  GxS32 m_AutoEnableMode = 1;
  GxF64 m_AutoCountUpValue = 0;
  const GxNcOriginImage* m_pBack = nullptr;
  const GxNcOriginImage* m_pBackNa = nullptr;
  const GxNcOriginImage* m_pMid = nullptr;
};
