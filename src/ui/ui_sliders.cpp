/*
 * Implements the image-set slider, one class whose flag picks the horizontal or vertical axis, and
 * the spin button. For both, ApplyModule or SetImage sets the image source and LoadImage then
 * finds the images by suffix and sizes the widget. The slider keeps its value in m_Value and,
 * apart from it, a knob position in pixels along the track. A track click makes the value jump
 * while UpdateWidget glides the knob after it, and a drag adds the pointer's pixel delta to the
 * value held at the grab. The spin button applies one step on a press and repeats it from
 * UpdateWidget while a part stays held. Both raise UIEVENT_VALUE_CHANGED only when the value
 * really changed.
 */
#include "ui/ui_sliders.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "content/content.h"
#include "content/db_table.h"
#include "graphics/draw2d.h"
#include "graphics/font.h"
#include "motion/image_set.h"
#include "ui/message_render.h"

namespace {
// system sounds of the configuration: the knob is grabbed and let go
constexpr int kSoundDrag = 4, kSoundDrop = 5;

// Nothing plays when the task has no manager.
void PlaySound(GxTaskBase* t, int sound) {
  if (t->GetManager()) t->GetManager()->PlaySystemSound(sound, -1);
}
}  // namespace

// --- GxTaskUISliderIs ------------------------------------------------------------------------------

GxTaskUISliderIs::GxTaskUISliderIs(GxTaskManage* m, GxTaskBase* p, bool vertical, GxStringView n, GxStringView ln,
                                   int32_t li)
    : GxTaskUIBase(m, p, n, ln, li), m_Vertical(vertical) {
  // Both axes share this class, so only the type code and m_Vertical tell them apart.
  SetTypeCode(vertical ? UITYPE_VSLIDER_IS : UITYPE_HSLIDER_IS);
  // The default range is 0 to 100.
  m_Max = 100;
  m_Min = 0;
}

GxTaskUIHSliderIs::GxTaskUIHSliderIs(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln, int32_t li)
    : GxTaskUISliderIs(m, p, false, n, ln, li) {}

GxTaskUIVSliderIs::GxTaskUIVSliderIs(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln, int32_t li)
    : GxTaskUISliderIs(m, p, true, n, ln, li) {}

void GxTaskUISliderIs::ApplyModule(const DBUIModuleRow& row) {
  GxTaskUIBase::ApplyModule(row);
  m_Source.FromModule(row);
}

// The old images are dropped because they belong to the old path; LoadImage must run again before
// the slider can draw.
void GxTaskUISliderIs::SetImage(GxStringView path) {
  m_Source.FromPath(path);
  ReleaseImage();
}

// Releasing first means that a failure below leaves every image null, never a mix of old and new.
bool GxTaskUISliderIs::LoadImage() {
  ReleaseImage();
  if (!m_Source.IsSetLoaded()) {
    LogError((GxString(ClassName()) + u"/ImageSet wasn't Loaded:%s [%s]\n").c_str(), m_Source.m_ImageSetName,
             GetDebugName());
    return false;
  }
  static const char16_t* const kSuffix[kImages] = {u"_off.png", u"_on.png",   u"_over.png",
                                                   u"_na.png",  u"_back.png", u"_backna.png"};
  // Images that are not found stay null; Render falls back to the "_off" knob.
  for (int i = 0; i < kImages; ++i) m_Images[static_cast<size_t>(i)] = m_Source.Find(kSuffix[i]);
  // Only the "_off" knob is required, since KnobSize and Render's fallback both depend on it.
  if (!m_Images[kKnobOff]) {
    LogError((GxString(ClassName()) + u"/Image not found:%s [%s]\n").c_str(), m_Source.m_ImageName + u"_off.png",
             GetDebugName());
    ReleaseImage();
    return false;
  }
  // The widget takes the size of the track background, or of the knob when there is no background.
  const GxNcOriginImage* normal = m_Images[kBack] ? m_Images[kBack] : m_Images[kKnobOff];
  TakeImageSize(GxUIImageWidth(normal), GxUIImageHeight(normal));
  // The size may have changed the track length, so the knob is placed again for the current value
  // without a glide.
  m_KnobPos = m_KnobTarget = ValueToPixel(m_Value);
  m_GlideCount = 0;
  RequestRedraw();
  return true;
}

void GxTaskUISliderIs::ReleaseImage() { m_Images.fill(nullptr); }

// A reset ends any drag and glide and snaps the knob to the value.
void GxTaskUISliderIs::ResetUIState() {
  GxTaskUIBase::ResetUIState();
  m_Dragging = false;
  m_ImageIndex = 0;
  m_GlideCount = 0;
  m_KnobPos = m_KnobTarget = ValueToPixel(m_Value);
}

double GxTaskUISliderIs::KnobSize() const {
  const GxNcOriginImage* knob = m_Images[kKnobOff];
  return m_Vertical ? GxUIImageHeight(knob) : GxUIImageWidth(knob);
}

// NaN becomes m_Min. If m_Min is above m_Max, the result is m_Min: with Min 10, Max 5 and v 7, min
// gives 5 and max gives 10.
double GxTaskUISliderIs::Clamp(double v) const {
  if (std::isnan(v)) v = m_Min;
  return std::max(m_Min, std::min(v, m_Max));
}

// A linear map onto 0 .. W. With W 200, range 0..100 and v 25 the result is 50. The max with 0
// keeps std::clamp's bounds ordered when W is negative.
double GxTaskUISliderIs::ValueToPixel(double v) const {
  if (m_Max == m_Min) return 0;
  return std::clamp(TrackLength() * (v - m_Min) / (m_Max - m_Min), 0.0, std::max(TrackLength(), 0.0));
}

// The inverse of ValueToPixel: with W 200 and range 0..100, px 150 gives 75; a pixel before the
// track gives m_Min and one beyond it gives m_Max.
double GxTaskUISliderIs::PixelToValue(double px) const {
  if (m_Max == m_Min || px < 0) return m_Min;
  if (px > TrackLength()) return m_Max;
  const double w = TrackLength();
  return w > 0 ? m_Min + (m_Max - m_Min) * px / w : m_Min;
}

// Divides by pixels per unit: with W 200 and range 0..100 there are 2 pixels per unit, so dx 30
// gives 15. An empty range or track gives 0.
double GxTaskUISliderIs::PixelDeltaToValue(double dx) const {
  const double w = TrackLength();
  if (m_Max == m_Min || w <= 0) return 0;
  return dx / (w / (m_Max - m_Min));
}

// The knob snaps and any glide stops even when the value is unchanged. Only a change requests a
// redraw, and no event is raised here.
void GxTaskUISliderIs::SetValueF(double value) {
  const double v = Clamp(value);
  m_KnobPos = m_KnobTarget = ValueToPixel(v);
  m_GlideCount = 0;
  if (m_Value != v) {
    m_Value = v;
    RequestRedraw();
  }
}

// Setting the value again clamps it into the new range and moves the knob to match.
void GxTaskUISliderIs::SetMax(double max) {
  m_Max = max;
  SetValueF(m_Value);
}

void GxTaskUISliderIs::SetMin(double min) {
  m_Min = min;
  SetValueF(m_Value);
}

// Measured from the client rectangle's left or top edge, the same origin m_KnobPos uses.
double GxTaskUISliderIs::AlongTrack(float x, float y) const {
  const GxVector3 p = GetScreenPos();
  return m_Vertical ? y - p.y - static_cast<float>(m_ClientTop) : x - p.x - static_cast<float>(m_ClientLeft);
}

// With a knob 20 pixels long and W 200, the accepted span along the track is -10 up to 210, so the
// knob can be grabbed at either end.
bool GxTaskUISliderIs::HitTest(float x, float y) const {
  const GxVector3 p = GetScreenPos();
  const double half = KnobSize() / 2;
  const double along = AlongTrack(x, y);
  // across the track: the client rectangle
  const double across = m_Vertical ? x - p.x - static_cast<float>(m_ClientLeft) : y - p.y - static_cast<float>(m_ClientTop);
  const double acrossSize = m_Vertical ? m_ClientWidth : m_ClientHeight;
  return along >= -half && along < TrackLength() + half && across >= 0 && across < acrossSize;
}

// The position argument is not used. The test uses m_KnobPos, which is where the knob is drawn,
// even while it glides.
bool GxTaskUISliderIs::HitTestKnob(const GxVector3&, float x, float y) const {
  return HitTest(x, y) && std::fabs(AlongTrack(x, y) - m_KnobPos) <= KnobSize() / 2;
}

// The linked widget gets the rounded value, not the raw double.
void GxTaskUISliderIs::ValueMoved(float x, float y) {
  RequestRedraw();
  RaiseEvent(UIEVENT_VALUE_CHANGED, x, y);
  if (GxTaskUIBase* w = m_Linked.Get()) w->SetValue(GetValueRounded());
}

// The pointer is noted and m_HoldFromMouse is set before the hit test.
int GxTaskUISliderIs::OnLButtonDown(float x, float y, uint32_t, int) {
  GxUIManage::Get().NotePointer(x, y);
  m_HoldFromMouse = true;
  if (!HitTest(x, y) || !CanOperate(0)) return 0;
  // After the jump the drag still starts, from the new value, so moving on from a track click
  // drags relative to where the value landed.
  if (!HitTestKnob(GetScreenPos(), x, y)) {
    // a click on the track: the value jumps there and the knob glides after
    const double before = m_KnobPos;
    m_Value = Clamp(PixelToValue(AlongTrack(x, y)));
    m_KnobTarget = ValueToPixel(m_Value);
    m_KnobPos = before;
    m_GlideCount = 100;
    ValueMoved(x, y);
  }
  m_Dragging = true;
  m_DragX = x;
  m_DragY = y;
  m_DragValue = m_Value;
  PlaySound(this, kSoundDrag);
  RequestRedraw();
  // The press is consumed only when m_EventBlockFlag is set.
  return m_EventBlockFlag ? 1 : 0;
}

int GxTaskUISliderIs::OnMouseMove(float x, float y, uint32_t) {
  GxUIManage::Get().NotePointer(x, y);
  const bool inside = HitTest(x, y);
  if (m_Dragging) {
    // off the track the knob stays at its end: the value is clamped
    const double delta = m_Vertical ? y - m_DragY : x - m_DragX;
    m_Value = Clamp(m_DragValue + PixelDeltaToValue(delta));
    m_KnobPos = m_KnobTarget = ValueToPixel(m_Value);
    m_GlideCount = 0;
    ValueMoved(x, y);
  } else {
    HoverOnMove(x, y);
  }
  // Moves are swallowed only when blocking is on, the pointer is inside and the widget is visible.
  return (m_MouseMoveBlockFlag && inside && PassesVisibilityTest()) ? 1 : 0;
}

// The drop sound plays only if a drag was really under way.
void GxTaskUISliderIs::CancelHold() {
  if (!m_Dragging) return;
  m_Dragging = false;
  PlaySound(this, kSoundDrop);
  RequestRedraw();
}

int GxTaskUISliderIs::OnNavigate(GxUINavCommand command) {
  int dir = 0;
  if (m_Vertical) dir = command == GxUINavCommand::Up ? -1 : command == GxUINavCommand::Down ? 1 : 0;
  else dir = command == GxUINavCommand::Left ? -1 : command == GxUINavCommand::Right ? 1 : 0;
  // The decide commands are consumed without effect; the commands across the axis return 0 and
  // stay unhandled.
  if (command == GxUINavCommand::DecideDown || command == GxUINavCommand::DecideUp) return 1;
  if (dir == 0) return 0;
  // a key press moves a twentieth of the range, or the step when larger
  const double step = std::max(std::fabs(m_Change), std::fabs(m_Max - m_Min) / 20.0);
  const double before = m_Value;
  SetValueF(m_Value + dir * step);
  if (m_Value != before) {
    const GxVector3 p = GetScreenPos();
    // Key moves have no pointer, so the event carries the client rectangle's corner.
    ValueMoved(p.x + static_cast<float>(m_ClientLeft), p.y + static_cast<float>(m_ClientTop));
  }
  return 1;
}

void GxTaskUISliderIs::UpdateWidget(int32_t) {
  if (m_GlideCount > 0) {
    --m_GlideCount;
    // The remaining distance shrinks by ((count)/100)^81 on each update. For a gap of 100 pixels,
    // count 99 leaves about 44 pixels and count 98 about 9, so the knob settles within a few
    // updates.
    m_KnobPos = m_KnobTarget + (m_KnobPos - m_KnobTarget) * std::pow(m_GlideCount / 100.0, 81.0);
    // The last step snaps exactly, so no floating remainder is left.
    if (m_GlideCount == 0) m_KnobPos = m_KnobTarget;
    RequestRedraw();
  }
  // "on" while dragging, "over" while hovered and operable, otherwise "off".
  const int32_t index = m_Dragging ? kKnobOn : (IsHoverLook() && CanOperate(0)) ? kKnobOver : kKnobOff;
  if (index != m_ImageIndex) {
    m_ImageIndex = index;
    RequestRedraw();
  }
}

int GxTaskUISliderIs::Render(int, int) {
  if (!PassesVisibilityTest()) return 0;
  const float o = PanelOpacity();
  // The track is greyed when the slider is disabled or its range is empty or inverted.
  const bool live = m_Enabled && m_Max > m_Min;
  DrawImage(live ? m_Images[kBack] : m_Images[kBackNa], 0, 0, 0, o);
  const GxNcOriginImage* knob = m_Enabled ? m_Images[static_cast<size_t>(m_ImageIndex)] : m_Images[kKnobNa];
  if (!knob) knob = m_Images[kKnobOff];
  // The knob is centred on m_KnobPos using the "_off" knob's size along the axis. Across the axis
  // it is centred with its own size. Horizontally, with ClientLeft 10, KnobPos 50 and k 20, x is
  // 50.
  const double k = KnobSize();
  const double kw = GxUIImageWidth(knob), kh = GxUIImageHeight(knob);
  float x, y;
  if (m_Vertical) {
    x = static_cast<float>(m_ClientLeft + std::floor((m_ClientWidth - kw) / 2));
    y = static_cast<float>(m_ClientTop + std::floor(m_KnobPos - k / 2));
  } else {
    x = static_cast<float>(m_ClientLeft + std::floor(m_KnobPos - k / 2));
    y = static_cast<float>(m_ClientTop + std::floor((m_ClientHeight - kh) / 2));
  }
  DrawImage(knob, 0, x, y, o);
  return 0;
}

bool GxTaskUISliderIs::Save(GxContentWriterBase& w) { return GxTaskUIBase::Save(w); }

// The loaded value may differ, so the drag is dropped and the knob is moved. The base result is
// passed on even when it failed.
bool GxTaskUISliderIs::Load(GxContentReaderBase& r) {
  const bool ok = GxTaskUIBase::Load(r);
  m_Dragging = false;
  m_KnobPos = m_KnobTarget = ValueToPixel(m_Value);
  return ok;
}

// --- GxTaskUISpinButtonIs ---------------------------------------------------------------------------

namespace {
// While a part is held, one repeat happens every 7 updates.
constexpr int kSpinRepeatUpdates = 7;
// The part order matches Part (kDown 0, kUp 1, kClear 2) and the suffix order matches the state
// enum below, since both serve as array indexes.
const char16_t* const kPartNames[3] = {u"_down", u"_up", u"_clear"};
const char16_t* const kStateSuffix[4] = {u"_off.png", u"_on.png", u"_over.png", u"_na.png"};
enum { kStOff, kStOn, kStOver, kStNa };
}  // namespace

GxTaskUISpinButtonIs::GxTaskUISpinButtonIs(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln,
                                           int32_t li)
    : GxTaskUIBase(m, p, n, ln, li) {
  SetTypeCode(UITYPE_SPIN_BUTTON_IS);
  // The click-sound class flag is set here.
  AddClassFlags(TASKCLASS_CLICK_SOUND);
}

void GxTaskUISpinButtonIs::ApplyModule(const DBUIModuleRow& row) {
  GxTaskUIBase::ApplyModule(row);
  m_Source.FromModule(row);
}

bool GxTaskUISpinButtonIs::LoadImage() {
  ReleaseImage();
  if (!m_Source.IsSetLoaded()) {
    LogError(u"GxTaskUISpinButtonIs/ImageSet wasn't Loaded:%s [%s]\n", m_Source.m_ImageSetName, GetDebugName());
    return false;
  }
  for (int p = 0; p < 3; ++p)
    for (int s = 0; s < 4; ++s)
      m_Parts[static_cast<size_t>(p)][static_cast<size_t>(s)] = m_Source.Find(GxString(kPartNames[p]) + kStateSuffix[s]);
  m_pBack = m_Source.Find(u"_back.png");
  m_pBackNa = m_Source.Find(u"_backna.png");
  bool ok = true;
  for (int p = 0; p < 3; ++p) {
    auto& part = m_Parts[static_cast<size_t>(p)];
    // Each part needs its "_off" image. A part without one is logged and makes the result false,
    // but the other parts still load.
    if (!part[kStOff]) {
      LogError(u"GxTaskUISpinButtonIs/Image not found:%s [%s]\n",
               m_Source.m_ImageName + kPartNames[p] + u"_off.png", GetDebugName());
      ok = false;
      continue;
    }
    // Missing states fall back: "on" to "over" and then "off", and both "over" and "na" to "off".
    // This way PartImage never returns null for a loaded part.
    if (!part[kStOn]) part[kStOn] = part[kStOver] ? part[kStOver] : part[kStOff];
    if (!part[kStOver]) part[kStOver] = part[kStOff];
    if (!part[kStNa]) part[kStNa] = part[kStOff];
  }
  // Only the "_back" image sets the size; without it the size stays as it was.
  if (m_pBack) TakeImageSize(GxUIImageWidth(m_pBack), GxUIImageHeight(m_pBack));
  RequestRedraw();
  return ok;
}

void GxTaskUISpinButtonIs::ReleaseImage() {
  for (auto& part : m_Parts) part.fill(nullptr);
  m_pBack = m_pBackNa = nullptr;
}

void GxTaskUISpinButtonIs::ResetUIState() {
  GxTaskUIBase::ResetUIState();
  m_HeldPart = kNone;
  m_HoverPart = kNone;
  m_HeldUpdates = m_Repeats = 0;
}

// Each part is centred vertically by its own height. With client width 120, clear 20 and up 24
// pixels wide, clear starts at 100, up at 76 and down at the left edge.
GxRect GxTaskUISpinButtonIs::PartRect(Part part) const {
  if (part == kNone) return {};
  const GxNcOriginImage* img = m_Parts[static_cast<size_t>(part)][kStOff];
  const int32_t w = GxUIImageWidth(img), h = GxUIImageHeight(img);
  const int32_t top = m_ClientTop + (m_ClientHeight - h) / 2;
  const int32_t clearW = GxUIImageWidth(m_Parts[kClear][kStOff]);
  int32_t left = m_ClientLeft;
  if (part == kClear) left = m_ClientLeft + m_ClientWidth - clearW;
  else if (part == kUp) left = m_ClientLeft + m_ClientWidth - clearW - w;
  return GxRect{left, top, left + w, top + h};
}

GxTaskUISpinButtonIs::Part GxTaskUISpinButtonIs::PartAt(float x, float y) const {
  const GxVector3 p = GetScreenPos();
  for (Part part : {kDown, kUp, kClear}) {
    const GxRect r = PartRect(part);
    // Zero-width parts are skipped. Parts are tried in the order down, up, clear, and the first
    // match wins.
    if (r.right <= r.left) continue;
    const float l = p.x + static_cast<float>(r.left), t = p.y + static_cast<float>(r.top);
    if (l <= x && x < p.x + static_cast<float>(r.right) && t <= y && y < p.y + static_cast<float>(r.bottom)) return part;
  }
  return kNone;
}

void GxTaskUISpinButtonIs::SetValueF(double value) {
  if (std::isnan(value)) value = m_Min;
  // The value is clamped only for a real range or for equal, nonzero bounds. When both bounds are
  // 0 the value is not limited.
  if (m_Max > m_Min || (m_Max == m_Min && m_Max != 0)) value = std::max(m_Min, std::min(value, m_Max));
  GxTaskUIBase::SetValueF(value);
}

void GxTaskUISpinButtonIs::ApplyPart(Part part, int32_t repeat) {
  const double before = m_Value;
  if (part == kClear) {
    SetValueF(m_ResetValue);
  } else {
    // With m_FastAfter 10, a held part uses m_Change until its tenth repeat, 70 updates in, and
    // m_FastStep from then on.
    const double step = repeat >= m_FastAfter ? m_FastStep : m_Change;
    SetValueF(m_Value + (part == kUp ? step : -step));
  }
  if (m_Value != before) {
    const GxVector3 p = GetScreenPos();
    RaiseEvent(UIEVENT_VALUE_CHANGED, p.x + static_cast<float>(m_ClientLeft), p.y + static_cast<float>(m_ClientTop));
  }
}

// The hovered part is tracked separately from the base hover so that only that part shows "over".
int GxTaskUISpinButtonIs::OnMouseMove(float x, float y, uint32_t keyState) {
  const int r = GxTaskUIBase::OnMouseMove(x, y, keyState);
  const Part part = PartAt(x, y);
  if (part != m_HoverPart) {
    m_HoverPart = part;
    RequestRedraw();
  }
  return r;
}

int GxTaskUISpinButtonIs::OnLButtonDown(float x, float y, uint32_t, int) {
  GxUIManage::Get().NotePointer(x, y);
  const Part part = PartAt(x, y);
  if (part == kNone || !CanOperate(0)) return 0;
  m_HoldFromMouse = true;
  m_HeldPart = part;
  m_HeldUpdates = 0;
  m_Repeats = 0;
  // The first step happens on the press itself; UpdateWidget adds the repeats.
  ApplyPart(part, 0);
  RequestRedraw();
  return m_EventBlockFlag ? 1 : 0;
}

void GxTaskUISpinButtonIs::CancelHold() {
  if (m_HeldPart == kNone) return;
  m_HeldPart = kNone;
  RequestRedraw();
}

int GxTaskUISpinButtonIs::OnNavigate(GxUINavCommand command) {
  if (command == GxUINavCommand::Left || command == GxUINavCommand::Right) {
    // the key's own repeat gives the repeating; held long, the step grows
    ApplyPart(command == GxUINavCommand::Right ? kUp : kDown, 0);
    return 1;
  }
  // The decide press resets the value to m_ResetValue, like the clear part.
  if (command == GxUINavCommand::DecideDown) {
    ApplyPart(kClear, 0);
    return 1;
  }
  return command == GxUINavCommand::DecideUp ? 1 : 0;
}

void GxTaskUISpinButtonIs::UpdateWidget(int32_t) {
  // The clear part fires once and never repeats.
  if (m_HeldPart == kNone || m_HeldPart == kClear) return;
  ++m_HeldUpdates;
  if (m_HeldUpdates % kSpinRepeatUpdates == 0) {
    ++m_Repeats;
    ApplyPart(m_HeldPart, m_Repeats);
  }
}

// In priority order: disabled, then a part that cannot move further (down at the minimum, up at
// the maximum), then held, then hovered, then off.
const GxNcOriginImage* GxTaskUISpinButtonIs::PartImage(Part part) const {
  const auto& imgs = m_Parts[static_cast<size_t>(part)];
  if (!m_Enabled) return imgs[kStNa];
  if ((part == kDown && m_Value <= m_Min) || (part == kUp && m_Value >= m_Max)) return imgs[kStNa];
  if (m_HeldPart == part) return imgs[kStOn];
  if (m_HoverPart == part && (m_HoverCount || m_Focused) && CanOperate(0)) return imgs[kStOver];
  return imgs[kStOff];
}

int GxTaskUISpinButtonIs::Render(int, int) {
  if (!PassesVisibilityTest()) return 0;
  const float o = PanelOpacity();
  // When disabled and there is no "_backna", the normal background is drawn.
  DrawImage(m_Enabled ? m_pBack : (m_pBackNa ? m_pBackNa : m_pBack), 0, 0, 0, o);
  for (Part part : {kDown, kUp, kClear}) {
    const GxRect r = PartRect(part);
    DrawImage(PartImage(part), 0, static_cast<float>(r.left), static_cast<float>(r.top), o);
  }
  // the value between "down" and "up"
  const GxString text = GxFormat(m_Format.c_str(), m_Value);
  const GxRect down = PartRect(kDown), up = PartRect(kUp);
  const GxVector3 p = GetScreenPos();
  const uint32_t a = static_cast<uint32_t>(std::clamp(GetAlpha(), 0, 255));
  const GxColor color = (a << 24) | 0xFFFFFFu;
  // The bitmap font path returns here whether or not the font slot exists.
  if (!m_UseGlyphFont) {
    if (GxFontData* font = GxUIManage::Get().GetBitmapFont(m_FontSlot)) {
      const float tw = static_cast<float>(font->GetTextWidth(text));
      const float x = p.x + (static_cast<float>(down.right + up.left) - tw) / 2.0f;
      const float y = p.y + static_cast<float>(m_ClientTop + (m_ClientHeight - static_cast<int32_t>(font->GetCellHeight())) / 2);
      GxDraw2D::DrawFontText(text, font, x, y, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{}, color, 0, GetBlendMode());
    }
    return 0;
  }
  const GxTextFonts* fonts = GxUIManage::Get().GetTextFonts();
  const GxTextSettings* st = GxUIManage::Get().GetTextSettings();
  // The glyph path uses font index 2 at the configured size, or the default settings' size, and
  // measures the text by adding each character's advance.
  const int32_t size = st ? st->FontSize(2) : GxTextSettings::Defaults().FontSize(2);
  if (GxGDIFontMap* map = fonts ? fonts->Find(2, size) : nullptr) {
    int32_t tw = 0;
    for (char16_t c : text) tw += GxTextAdvance(size, c);
    const float x = p.x + static_cast<float>(down.right + up.left - tw) / 2.0f;
    const float y = p.y + static_cast<float>(m_ClientTop + (m_ClientHeight - size) / 2);
    GxDraw2D::DrawGlyphText(map, text, x, y, GxGfxVec2{1, 1}, color, 0, GetBlendMode());
  }
  return 0;
}
