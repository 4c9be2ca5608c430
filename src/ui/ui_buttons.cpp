/*
 * Image-set buttons pick one picture per state from a named set and redraw only when the chosen
 * slot changes. Loading looks up each suffixed image through m_Source, fills missing slots from
 * other slots, and takes the widget size from the "_off" picture. Releasing clears the slot
 * vector, so drawing yields nothing until the images are loaded again. Each update recomputes
 * m_ImageIndex, and Render draws the slot that GetDrawnImage resolves. Toggle, radio, text, press
 * and timer buttons extend this, and their Save and Load run the base class's part before their
 * own fields.
 */
#include "ui/ui_buttons.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "content/content.h"
#include "content/db_table.h"
#include "motion/image_set.h"
#include "ui/ui_text_widgets.h"

namespace {
// Slot indices into m_Images. The first four follow the order of the suffix tables. kOnOver and
// kOnNa exist only in the six-slot vector that toggle buttons build.
enum { kOff = 0, kOn = 1, kOver = 2, kNa = 3, kOnOver = 4, kOnNa = 5 };
}

// --- GxTaskUIButtonIs ------------------------------------------------------------------------------

GxTaskUIButtonIs::GxTaskUIButtonIs(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln, int32_t li)
    : GxTaskUIBase(m, p, n, ln, li) {
  SetTypeCode(UITYPE_BUTTON_IS);
  AddClassFlags(TASKCLASS_CLICK_SOUND);
}

void GxTaskUIButtonIs::ApplyModule(const DBUIModuleRow& row) {
  GxTaskUIBase::ApplyModule(row);
  // The module row decides which set and base image name the suffixes are appended to. Nothing is
  // looked up here; that happens in LoadImage.
  m_Source.FromModule(row);
}

void GxTaskUIButtonIs::SetImage(GxStringView path) {
  m_Source.FromPath(path);
  // Any slots found for the old source are dropped so they are never drawn with the new path. The
  // vector stays empty until the images are looked up again.
  ReleaseImage();
}

// The vector is sized first so that the slot writes below stay in range. On either failure it is
// cleared rather than left half-filled, so GetDrawnImage returns null instead of reading a partial
// set.
bool GxTaskUIButtonIs::FindButtonImages() {
  m_Images.assign(kImages, nullptr);
  if (!m_Source.IsSetLoaded()) {
    LogError((GxString(ClassName()) + u"/ImageSet wasn't Loaded:%s [%s]\n").c_str(), m_Source.m_ImageSetName, GetDebugName());
    m_Images.clear();
    return false;
  }
  static const char16_t* const kSuffix[kImages] = {u"_off.png", u"_on.png", u"_over.png", u"_na.png"};
  for (int i = 0; i < kImages; ++i) m_Images[static_cast<size_t>(i)] = m_Source.Find(kSuffix[i]);
  if (!m_Images[kOff]) {
    LogError((GxString(ClassName()) + u"/Image not found:%s [%s]\n").c_str(), m_Source.m_ImageName + u"_off.png",
             GetDebugName());
    m_Images.clear();
    return false;
  }
  // A set with no "_on" picture shows its hover picture when on. If "_over" is missing too, this
  // slot stays null, and GetDrawnImage then falls back to "_off".
  if (!m_Images[kOn]) m_Images[kOn] = m_Images[kOver];
  if (!m_Images[kNa]) m_Images[kNa] = m_Images[kOff];
  // The widget's size is the first pattern of "_off", the one image this method guarantees to
  // exist.
  TakeImageSize(GxUIImageWidth(m_Images[kOff]), GxUIImageHeight(m_Images[kOff]));
  RequestRedraw();
  return true;
}

bool GxTaskUIButtonIs::LoadImage() { return FindButtonImages(); }

void GxTaskUIButtonIs::ReleaseImage() { m_Images.clear(); }

void GxTaskUIButtonIs::ResetUIState() {
  GxTaskUIBase::ResetUIState();
  // The base reset runs first. The slot index then returns to kOff.
  m_ImageIndex = 0;
}

const GxNcOriginImage* GxTaskUIButtonIs::GetSlotImage(int slot) const {
  // A slot outside the vector gives null rather than reading out of range. With the plain
  // four-slot vector, an index of 4 or 5 yields null here.
  return (slot >= 0 && slot < static_cast<int>(m_Images.size())) ? m_Images[static_cast<size_t>(slot)] : nullptr;
}

const GxNcOriginImage* GxTaskUIButtonIs::GetDrawnImage() const {
  if (m_Images.empty()) return nullptr;
  // A disabled button always uses the "_na" slot, whatever the update chose. With slots loaded,
  // this never returns null, because a null slot falls back to "_off", which loading guarantees.
  const GxNcOriginImage* img = GetSlotImage(m_Enabled ? m_ImageIndex : kNa);
  return img ? img : m_Images[kOff];
}

void GxTaskUIButtonIs::UpdateWidget(int32_t) {
  // Only a change of slot requests a redraw, so a button whose state holds steady costs no redraw
  // per update.
  const int32_t index = ComputeButtonImageIndex();
  if (index != m_ImageIndex) {
    m_ImageIndex = index;
    RequestRedraw();
  }
}

void GxTaskUIButtonIs::DrawButtonImage() const { DrawImage(GetDrawnImage(), m_PatternIndex, 0, 0, ButtonOpacity()); }

int GxTaskUIButtonIs::Render(int, int) {
  // The button is drawn only when the visibility test passes. Render always returns 0.
  if (PassesVisibilityTest()) DrawButtonImage();
  return 0;
}

bool GxTaskUIButtonIs::Save(GxContentWriterBase& w) {
  // Each write is placed left of "&& ok", so every later field is still written after an earlier
  // failure. The result is true only if all of them succeeded.
  bool ok = GxTaskUIBase::Save(w);
  ok = m_Source.Save(w) && ok;
  ok = w.Write("m_ImageIndex", m_ImageIndex) && ok;
  return w.Write("m_PatternIndex", m_PatternIndex) && ok;
}

bool GxTaskUIButtonIs::Load(GxContentReaderBase& r) {
  // Success is judged by the reader's error count before and after, not by the return values of
  // the nested loads.
  const int before = r.GetErrorCount();
  GxTaskUIBase::Load(r);
  m_Source.Load(r);
  r.Read("m_ImageIndex", m_ImageIndex);
  r.Read("m_PatternIndex", m_PatternIndex);
  // The loaded source may name a different set, so old slot pointers are dropped. ResetUIState
  // then sets m_ImageIndex back to 0 after it was read.
  ReleaseImage();
  ResetUIState();
  return r.GetErrorCount() == before;
}

// --- GxTaskUIToggleButtonIs -----------------------------------------------------------------------

GxTaskUIToggleButtonIs::GxTaskUIToggleButtonIs(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln,
                                               int32_t li)
    : GxTaskUIButtonIs(m, p, n, ln, li) {
  SetTypeCode(UITYPE_TOGGLE_BUTTON_IS);
}

bool GxTaskUIToggleButtonIs::LoadImage() {
  // Six slots are used instead of kImages, so the update's kOnOver and kOnNa indices resolve to
  // real slots.
  m_Images.assign(6, nullptr);
  if (!m_Source.IsSetLoaded()) {
    LogError(u"GxTaskUI::LoadImage()/ImageSet wasn't Loaded:%s [%s]\n", m_Source.m_ImageSetName, GetDebugName());
    m_Images.clear();
    return false;
  }
  static const char16_t* const kSuffix[6] = {u"_off.png", u"_on.png",     u"_over.png",
                                             u"_na.png",  u"_onover.png", u"_onna.png"};
  for (int i = 0; i < 6; ++i) m_Images[static_cast<size_t>(i)] = m_Source.Find(kSuffix[i]);
  if (!m_Images[kOff]) {
    LogError(u"GxTaskUI::LoadImage()/Image not found:%s [%s]\n", m_Source.m_ImageName + u"_off.png", GetDebugName());
    m_Images.clear();
    return false;
  }
  // a set without an "on" picture shows "on" as the hover picture and the
  // hover as the plain one
  if (!m_Images[kOn]) {
    m_Images[kOn] = m_Images[kOver];
    m_Images[kOver] = m_Images[kOff];
  }
  if (!m_Images[kNa]) m_Images[kNa] = m_Images[kOff];
  // Missing "on" variants borrow from slots already filled above. For example, a set with only
  // "_off" and "_over" ends up with on = over's picture, over = off, na = off, onover = on and
  // onna = na.
  if (!m_Images[kOnOver]) m_Images[kOnOver] = m_Images[kOn];
  if (!m_Images[kOnNa]) m_Images[kOnNa] = m_Images[kNa];
  TakeImageSize(GxUIImageWidth(m_Images[kOff]), GxUIImageHeight(m_Images[kOff]));
  RequestRedraw();
  return true;
}

void GxTaskUIToggleButtonIs::UpdateWidget(int32_t) {
  const bool on = GetValueFlag();
  const bool hover = IsHoverLook() && CanOperate(0);
  // Example: an enabled, switched-on toggle under a pointer that can operate it gets kOnOver (4).
  // The same toggle when disabled gets kOnNa (5), whatever the hover state.
  const int32_t index = !m_Enabled ? (on ? kOnNa : kNa) : on ? (hover ? kOnOver : kOn) : (hover ? kOver : kOff);
  if (index != m_ImageIndex) {
    m_ImageIndex = index;
    RequestRedraw();
  }
}

const GxNcOriginImage* GxTaskUIToggleButtonIs::GetDrawnImage() const {
  if (m_Images.empty()) return nullptr;
  // the slot is chosen in the update; a disabled toggle keeps its value's look
  int slot = m_ImageIndex;
  // This recomputes from the current value, so a value change while disabled shows at once,
  // without waiting for the next update.
  if (!m_Enabled) slot = GetValueFlag() ? kOnNa : kNa;
  const GxNcOriginImage* img = GetSlotImage(slot);
  return img ? img : m_Images[kOff];
}

bool GxTaskUIToggleButtonIs::BeforePressEvent(float, float) {
  // Without the auto-toggle flag, a press leaves the value alone and only the event reports it.
  if (m_AutoToggleFlag) SetValue(!GetValueFlag());
  return true;
}

bool GxTaskUIToggleButtonIs::Save(GxContentWriterBase& w) {
  bool ok = GxTaskUIButtonIs::Save(w);
  return w.Write("m_AutoToggleFlag", m_AutoToggleFlag) && ok;
}

bool GxTaskUIToggleButtonIs::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  GxTaskUIButtonIs::Load(r);
  // The button part is read first, in the same order Save wrote it.
  r.Read("m_AutoToggleFlag", m_AutoToggleFlag);
  return r.GetErrorCount() == before;
}

// --- GxTaskUIRadioButtonIs -----------------------------------------------------------------------------

GxTaskUIRadioButtonIs::GxTaskUIRadioButtonIs(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln,
                                             int32_t li)
    : GxTaskUIToggleButtonIs(m, p, n, ln, li) {
  SetTypeCode(UITYPE_RADIO_BUTTON_IS);
  // Radio buttons select by default. SelectInGroup always leaves this one on, so pressing a radio
  // that is already on keeps it on, unlike a toggle, which would flip.
  m_AutoToggleFlag = true;
}

void GxTaskUIRadioButtonIs::SelectInGroup() {
  if (GxTaskBase* parent = GetParent()) {
    for (GxTaskBase* s = parent->GetFirstChild(); s; s = s->GetNext()) {
      // Only siblings under the same parent whose type code is exactly the radio type are touched.
      // Killed tasks and this button are skipped, so this button is never switched off on its way
      // on.
      if (s == this || s->IsKilled() || s->GetTypeCode() != UITYPE_RADIO_BUTTON_IS) continue;
      auto* radio = static_cast<GxTaskUIRadioButtonIs*>(s);
      if (radio->GetGroup() == m_GroupID) radio->SetValue(false);
    }
  }
  // Siblings go off before this one goes on.
  SetValue(true);
}

bool GxTaskUIRadioButtonIs::BeforePressEvent(float, float) {
  if (m_AutoToggleFlag) SelectInGroup();
  return true;
}

// --- GxTaskUITextButtonIs ---------------------------------------------------------------------------

GxTaskUITextButtonIs::GxTaskUITextButtonIs(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln,
                                           int32_t li)
    : GxTaskUIButtonIs(m, p, n, ln, li), m_TextStyle(GxUIManage::Get().GetTextSettings()) {
  SetTypeCode(UITYPE_TEXT_BUTTON_IS);
}

void GxTaskUITextButtonIs::ApplyModule(const DBUIModuleRow& row) {
  GxTaskUIButtonIs::ApplyModule(row);
  // The base applies the images first, then the row's font index sets the text style.
  SetTextFont(row.m_FontIndex);
}

int GxTaskUITextButtonIs::Render(int param, int list) {
  if (!PassesVisibilityTest()) return 0;
  DrawButtonImage();
  // The text is drawn after the image so it lies on top. The opacity is scaled to 0–255 and
  // rounded: an opacity of 0.5 gives 127.5 + 0.5, which truncates to 128.
  GxUIDrawPanelText(*this, m_TextStyle, GetText(), static_cast<int32_t>(ButtonOpacity() * 255.0f + 0.5f));
  return 0;
}

bool GxTaskUITextButtonIs::Save(GxContentWriterBase& w) {
  bool ok = GxTaskUIButtonIs::Save(w);
  // The text style follows the button fields, and Load reads it back in that same order.
  return m_TextStyle.Save(w) && ok;
}

bool GxTaskUITextButtonIs::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  GxTaskUIButtonIs::Load(r);
  m_TextStyle.Load(r);
  return r.GetErrorCount() == before;
}

// --- GxTaskUIPressButtonIs ------------------------------------------------------------------------------

GxTaskUIPressButtonIs::GxTaskUIPressButtonIs(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln,
                                             int32_t li)
    : GxTaskUIButtonIs(m, p, n, ln, li) {
  SetTypeCode(UITYPE_PRESS_BUTTON_IS);
}

bool GxTaskUIPressButtonIs::BeforePressEvent(float, float) {
  // Remembering the update count at the press makes the repeat timing count from the press itself,
  // not from any fixed frame grid.
  m_PressCount = m_UpdateCount;
  m_Holding = true;
  return true;
}

void GxTaskUIPressButtonIs::CancelHold() {
  // An idle button with value 0 returns at once and asks for no redraw. Otherwise both the hold
  // and the repeat count are reset.
  if (!m_Holding && m_Value == 0) return;
  m_Holding = false;
  m_Value = 0;
  RequestRedraw();
}

void GxTaskUIPressButtonIs::UpdateWidget(int32_t elapsedMs) {
  GxTaskUIButtonIs::UpdateWidget(elapsedMs);
  if (m_Holding) {
    // keep the pressed look while held
    m_PressTimer = std::max(m_PressTimer, 2);
    // On the first update after a press, the difference is 0, so an event fires at once. Example:
    // interval 3, pressed at count 10: events at counts 10, 13, 16, with m_Value becoming 1, 2, 3.
    // An interval of 0 or less never repeats.
    if (m_EventIntervalFrame > 0 && (m_UpdateCount - m_PressCount) % m_EventIntervalFrame == 0) {
      m_Value += 1;
      RaiseEvent(UIEVENT_VALUE_CHANGED, PointerX(), PointerY());
    }
  }
  // The counter advances on every update, held or not, so later presses compare against a running
  // count.
  ++m_UpdateCount;
}

bool GxTaskUIPressButtonIs::Save(GxContentWriterBase& w) {
  bool ok = GxTaskUIButtonIs::Save(w);
  return w.Write("m_EventIntervalFrame", m_EventIntervalFrame) && ok;
}

bool GxTaskUIPressButtonIs::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  GxTaskUIButtonIs::Load(r);
  r.Read("m_EventIntervalFrame", m_EventIntervalFrame);
  // a hold is never saved
  m_Holding = false;
  m_Value = 0;
  return r.GetErrorCount() == before;
}

// --- GxTaskUITimerButtonIs ---------------------------------------------------------------------------

GxTaskUITimerButtonIs::GxTaskUITimerButtonIs(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln,
                                             int32_t li)
    : GxTaskUIButtonIs(m, p, n, ln, li) {
  SetTypeCode(UITYPE_TIMER_BUTTON_IS);
}

bool GxTaskUITimerButtonIs::LoadImage() {
  // The timer's extra pictures are looked up only after the shared slots load. Each of them may
  // still be null when its suffix is absent from the set.
  const bool ok = FindButtonImages();
  if (ok) {
    m_pBack = m_Source.Find(u"_back.png");
    m_pBackNa = m_Source.Find(u"_backna.png");
    m_pMid = m_Source.Find(u"_mid.png");
  }
  return ok;
}

void GxTaskUITimerButtonIs::ReleaseImage() {
  GxTaskUIButtonIs::ReleaseImage();
  // The extra pointers are cleared together with the shared slots, so none of them refers to a set
  // that was released.
  m_pBack = m_pBackNa = m_pMid = nullptr;
}

bool GxTaskUITimerButtonIs::IsAvailable() const {
  switch (m_AutoEnableMode) {
    // Modes 1 and 2 need the value to have reached an end. Modes 3 and 4 need it short of an end.
    // For example, with min 0 and max 100, a value of 100 is available in modes 1 and 4 but not in
    // 3.
    case 1: return m_Value >= m_Max;
    case 2: return m_Value <= m_Min;
    case 3: return m_Value < m_Max;
    case 4: return m_Value > m_Min;
    default: return true;
  }
}

void GxTaskUITimerButtonIs::UpdateWidget(int32_t elapsedMs) {
  GxTaskUIButtonIs::UpdateWidget(elapsedMs);
  // The step is added on every update, whatever the elapsed time. Example: min 0, max 10, value
  // 9.5 and step 1 gives 10.5, which is clamped to 10. A NaN sum falls to the minimum.
  double v = m_Value + m_AutoCountUpValue;
  if (std::isnan(v)) v = m_Min;
  SetValueF(std::max(m_Min, std::min(v, m_Max)));
}

int GxTaskUITimerButtonIs::Render(int, int) {
  if (!PassesVisibilityTest()) return 0;
  const float o = ButtonOpacity();
  const bool live = m_Enabled && IsAvailable();
  DrawImage(live ? m_pBack : m_pBackNa, m_PatternIndex, 0, 0, o);
  // An empty range (max not above min) draws no fill, which also keeps the division below from
  // dividing by zero.
  if (m_pMid && m_Max > m_Min) {
    const double p = (m_Value - m_Min) / (m_Max - m_Min);
    if (p > 0.0 && p < 1.0) {
      // The fill is clipped to a fraction of the client width. Example: client width 200 with min
      // 0, max 10 and value 2.5 gives p = 0.25 and a 50-pixel fill. At 0 or 1 exactly, no fill is
      // drawn.
      const int32_t w = static_cast<int32_t>(static_cast<double>(m_ClientWidth) * p);
      DrawImageClipped(m_pMid, m_PatternIndex,
                       GxRect{m_ClientLeft, m_ClientTop, m_ClientLeft + w, m_ClientTop + m_ClientHeight}, 0, 0, o);
    }
  }
  // A button that is not live shows the "_na" face even while enabled, matching the "_backna"
  // track drawn above.
  const GxNcOriginImage* img = live ? GetDrawnImage() : GetSlotImage(kNa);
  DrawImage(img, m_PatternIndex, 0, 0, o);
  return 0;
}

bool GxTaskUITimerButtonIs::Save(GxContentWriterBase& w) {
  bool ok = GxTaskUIButtonIs::Save(w);
  ok = w.Write("m_AutoEnableMode", m_AutoEnableMode) && ok;
  return w.Write("m_AutoCountUpValue", m_AutoCountUpValue) && ok;
}

bool GxTaskUITimerButtonIs::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  GxTaskUIButtonIs::Load(r);
  // The two timer fields follow the button part, in the order Save wrote them.
  r.Read("m_AutoEnableMode", m_AutoEnableMode);
  r.Read("m_AutoCountUpValue", m_AutoCountUpValue);
  return r.GetErrorCount() == before;
}
