// Sliders (horizontal and vertical: a knob on a track, dragged or clicked to
// a value) and the spin button (down, up and clear parts around a printed
// value, repeating while held). Both raise event 16 when the value changes
// and take the keyboard focus: the arrow actions along their axis change the
// value. See docs/ui.md.
#pragma once

#include <array>

#include "ui/text_log.h"
#include "ui/ui_base.h"
#include "ui/ui_image.h"

class GxTaskUISliderIs : public GxTaskUIBase, public GxTextLogSlider {
 public:
  enum { kKnobOff, kKnobOn, kKnobOver, kKnobNa, kBack, kBackNa, kImages };

  GxTaskUISliderIs(GxTaskManage* manager, GxTaskBase* parent, bool vertical, GxStringView name = {},
                   GxStringView localName = {}, int32_t localIndex = 0);

  void ApplyModule(const DBUIModuleRow& row) override;
  void SetImage(GxStringView path) override;
  bool LoadImage() override;
  void ReleaseImage() override;
  void ResetUIState() override;
  int Render(int param, int list) override;
  bool IsFocusable() const override { return true; }
  int OnNavigate(GxUINavCommand command) override;
  bool Save(GxContentWriterBase& w) override;
  bool Load(GxContentReaderBase& r) override;

  // clamps, stores and puts the knob there at once
  void SetValueF(double value) override;
  void SetMax(double max) override;
  void SetMin(double min) override;
  bool IsVertical() const { return m_Vertical; }

  // The hit area: the client rectangle widened by half a knob along the track.
  bool HitTest(float x, float y) const override;
  bool HitTestKnob(const GxVector3& pos, float x, float y) const;
  double ValueToPixel(double value) const;
  double PixelToValue(double pixels) const;
  double PixelDeltaToValue(double pixels) const;
  // This widget gets SetValue (rounded value) whenever the slider moves.
  void SetLinkedWidget(GxTaskUIBase* widget) { m_Linked.Set(widget); }
  GxTaskUIBase* GetLinkedWidget() const { return m_Linked.Get(); }
  double GetKnobPos() const { return m_KnobPos; }
  bool IsDragging() const { return m_Dragging; }
  int32_t GetImageIndex() const { return m_ImageIndex; }

  int OnMouseMove(float x, float y, uint32_t keyState) override;
  int OnLButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  bool IsHolding() const override { return m_Dragging; }
  void CancelHold() override;

  // a text log scrolled by this slider sets its range and position
  void SetSliderMax(double max) override { SetMax(max); }
  void SetSliderValue(double value) override { SetValueF(value); }

 protected:
  void ReleaseAt(float x, float y) override { CancelHold(); }
  void UpdateWidget(int32_t elapsedMs) override;
  double Clamp(double v) const;
  // the track length W and the knob size k along the axis
  double TrackLength() const { return m_Vertical ? m_ClientHeight : m_ClientWidth; }
  double KnobSize() const;
  // the pointer along the axis, relative to the track's start
  double AlongTrack(float x, float y) const;
  // moved by the pointer or the keys: event 16 and the linked widget
  void ValueMoved(float x, float y);
  const char16_t* ClassName() const { return m_Vertical ? u"GxTaskUIVSliderIs" : u"GxTaskUIHSliderIs"; }

  bool m_Vertical;
  GxUIImageSource m_Source;
  std::array<const GxNcOriginImage*, kImages> m_Images{};
  GxUIWidgetRef m_Linked;
  double m_KnobPos = 0;      // along the track, 0 .. W
  double m_KnobTarget = 0;
  int32_t m_GlideCount = 0;  // 100 .. 0 while the knob glides to its target
  bool m_Dragging = false;
  float m_DragX = 0, m_DragY = 0;
  double m_DragValue = 0;
  int32_t m_ImageIndex = 0;
};

class GxTaskUIHSliderIs : public GxTaskUISliderIs {
 public:
  GxTaskUIHSliderIs(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {}, GxStringView localName = {},
                    int32_t localIndex = 0);
};

class GxTaskUIVSliderIs : public GxTaskUISliderIs {
 public:
  GxTaskUIVSliderIs(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {}, GxStringView localName = {},
                    int32_t localIndex = 0);
};

// The spin button. Its parts sit inside the client rectangle: "down" at the
// left, "clear" at the right and "up" left of it; the value is printed
// between "down" and "up".
class GxTaskUISpinButtonIs : public GxTaskUIBase {
 public:
  enum Part { kNone = -1, kDown = 0, kUp = 1, kClear = 2 };

  GxTaskUISpinButtonIs(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {},
                       GxStringView localName = {}, int32_t localIndex = 0);

  void ApplyModule(const DBUIModuleRow& row) override;
  void SetImage(GxStringView path) override { m_Source.FromPath(path); }
  bool LoadImage() override;
  void ReleaseImage() override;
  void ResetUIState() override;
  int Render(int param, int list) override;
  bool IsFocusable() const override { return true; }
  int OnNavigate(GxUINavCommand command) override;
  bool HitTest(float x, float y) const override { return PartAt(x, y) != kNone; }
  int OnMouseMove(float x, float y, uint32_t keyState) override;
  int OnLButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  bool IsHolding() const override { return m_HeldPart != kNone; }
  void CancelHold() override;
  void SetValueF(double value) override;

  // What the code that owns the control may change.
  void SetResetValue(double v) { m_ResetValue = v; }
  double GetResetValue() const { return m_ResetValue; }
  void SetRepeatThreshold(int32_t repeats) { m_FastAfter = repeats; }
  void SetFastStep(double step) { m_FastStep = step; }
  void SetFormat(GxStringView format) { m_Format = GxString(format); }
  // Print with the glyph map of font index 2 instead of the bitmap font.
  void SetUseGlyphFont(bool on) { m_UseGlyphFont = on; }
  void SetBitmapFontSlot(int32_t slot) { m_FontSlot = slot; }
  // The part under a screen position (kNone outside).
  Part PartAt(float x, float y) const;
  // The part's rectangle relative to the widget.
  GxRect PartRect(Part part) const;
  Part GetHeldPart() const { return m_HeldPart; }

 protected:
  void ReleaseAt(float x, float y) override { CancelHold(); }
  void UpdateWidget(int32_t elapsedMs) override;
  // one step of a part; event 16 when the value changed
  void ApplyPart(Part part, int32_t repeat);
  // "_na", "_on", "_over" or "_off" of a part
  const GxNcOriginImage* PartImage(Part part) const;

  GxUIImageSource m_Source;
  // per part: off, on, over, na; then back, backna
  std::array<std::array<const GxNcOriginImage*, 4>, 3> m_Parts{};
  const GxNcOriginImage* m_pBack = nullptr;
  const GxNcOriginImage* m_pBackNa = nullptr;
  Part m_HeldPart = kNone;
  Part m_HoverPart = kNone;
  int32_t m_HeldUpdates = 0;
  int32_t m_Repeats = 0;
  double m_ResetValue = 0;
  int32_t m_FastAfter = 10;
  double m_FastStep = 10;
  GxString m_Format = u"%.0f";
  bool m_UseGlyphFont = false;
  int32_t m_FontSlot = 0;
};
