/*
 * Draws the system's own 2D elements: framed text panels used as notices or dialogs, the buttons
 * that sit on them, and a turning loading icon. It also saves and loads notice parameters by field
 * name. Each element adds itself to render list 9 in PostUpdate. Render then scales the fill,
 * frame and text alpha by the actor's colour alpha times its own alpha. A notice is animated by
 * two action queues: one slides it in from above the right side, holds it for the show time,
 * slides it out and hides it, while the other fades it in and out. A visible modal panel swallows
 * mouse presses, and a button hit sends an event with code 1 to its listener.
 */
#include "task/system_ui.h"

#include <algorithm>

#include "content/content.h"
#include "graphics/draw2d.h"
#include "graphics/font.h"
#include "graphics/font_table.h"
#include "task/task_manage.h"

namespace {

// The glyph map for system text: the wanted font index, else any there is.
GxGDIFontMap* TextFont(int preferred) {
  // Falls back to the first font map found by index when the wanted one is missing. It returns
  // null when there is none, and callers then skip the text.
  if (GxGDIFontMap* m = GxFontTable::GetFontMap(preferred)) return m;
  for (int i = 0; i < GxFontTable::kFontMaps; ++i)
    if (GxGDIFontMap* m = GxFontTable::GetFontMap(i)) return m;
  return nullptr;
}

GxColor WithAlpha(GxColor c, float a) {
  // Alpha byte 0xFF at a = 0.5 gives 127.5 + 0.5, which truncates to 128 (0x80). The low 24 colour
  // bits are kept unchanged.
  const auto alpha = static_cast<GxColor>(std::clamp(static_cast<float>(c >> 24) * a, 0.0f, 255.0f) + 0.5f);
  return (std::min<GxColor>(alpha, 255) << 24) | (c & 0xFFFFFFu);
}

void Box(float x, float y, float w, float h, GxColor fill, GxColor frame) {
  // The rectangle is filled first, then four 2-pixel strips are laid along its edges as the frame.
  // The strips overlap at the corners.
  const GxColor f[5] = {fill, fill, fill, fill, fill};
  const GxColor z[5] = {};
  GxDraw2D::DrawColorRect(GxGfxFRect{x, y, x + w, y + h}, f, z, 2);
  const GxColor e[5] = {frame, frame, frame, frame, frame};
  GxDraw2D::DrawColorRect(GxGfxFRect{x, y, x + w, y + 2}, e, z, 2);
  GxDraw2D::DrawColorRect(GxGfxFRect{x, y + h - 2, x + w, y + h}, e, z, 2);
  GxDraw2D::DrawColorRect(GxGfxFRect{x, y, x + 2, y + h}, e, z, 2);
  GxDraw2D::DrawColorRect(GxGfxFRect{x + w - 2, y, x + w, y + h}, e, z, 2);
}

float Opacity(const GxTaskActor& a) {
  // With a colour alpha of 1 and an actor alpha of 128, the result is about 0.5.
  return a.GetColor0().a * static_cast<float>(a.GetAlpha()) / 255.0f;
}

}  // namespace

// --- GxNoticeParam --------------------------------------------------------------

bool GxNoticeParam::Save(GxContentWriterBase& w) const {
  // Every field is written even after a failure, because each write is placed before `&& ok`. The
  // result is false if any write failed or the writer counted any error.
  bool ok = w.Write("m_Text", m_Text);
  ok = w.Write("m_IconName", m_IconName) && ok;
  ok = w.Write("m_IconAlign", static_cast<GxS32>(m_IconAlign)) && ok;
  ok = w.Write("m_ShowTime", static_cast<GxS32>(m_ShowTime)) && ok;
  ok = w.Write("m_UISoundID", static_cast<GxS32>(m_UISoundID)) && ok;
  ok = w.Write("m_NoticeID", static_cast<GxS32>(m_NoticeID)) && ok;
  ok = w.Write("m_TextColor", static_cast<GxU32>(m_TextColor)) && ok;
  return ok && w.GetErrorCount() == 0;
}

bool GxNoticeParam::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  *this = GxNoticeParam();
  // The reset to defaults means a missing field keeps its default. The locals hold those defaults
  // and are copied in only on a successful read. Success means the reader counted no new errors
  // during this load.
  GxS32 align = m_IconAlign, time = m_ShowTime, sound = m_UISoundID, id = m_NoticeID;
  GxU32 color = m_TextColor;
  r.Read("m_Text", m_Text);
  r.Read("m_IconName", m_IconName);
  if (r.Read("m_IconAlign", align)) m_IconAlign = align;
  if (r.Read("m_ShowTime", time)) m_ShowTime = time;
  if (r.Read("m_UISoundID", sound)) m_UISoundID = sound;
  if (r.Read("m_NoticeID", id)) m_NoticeID = id;
  if (r.Read("m_TextColor", color)) m_TextColor = color;
  return r.GetErrorCount() == before;
}

// --- GxSystemPanel ---------------------------------------------------------------------

GxSystemPanel::GxSystemPanel(GxTaskManage* manager, GxTaskBase* parent, GxStringView localName, float width,
                             float height, float order)
    : GxTaskActor(manager, parent, {}, localName, 0), m_Width(width), m_Height(height) {
  // Panels start hidden. The order sets their place when they are added to render list 9.
  m_Visual.m_OrderZ = order;
  m_Visual.m_Visible = false;
}

void GxSystemPanel::SetText(const GxString& text) {
  // Text that is unchanged skips the redraw request. SetTextColor does the same for an unchanged
  // colour.
  if (text == m_Text) return;
  m_Text = text;
  RequestRedraw();
}

void GxSystemPanel::SetTextColor(uint32_t argb) {
  if (argb == m_TextColor) return;
  m_TextColor = argb;
  RequestRedraw();
}

void GxSystemPanel::SetSize(float width, float height) {
  m_Width = width;
  m_Height = height;
  RequestRedraw();
}

void GxSystemPanel::ShowNotice(const GxNoticeParam& n) {
  // Clears running actions, then places the panel transparent and just above the top edge, 8
  // pixels in from the right. Without a manager the width falls back to 1024. Example: a 300-wide
  // panel on 1024 starts at x 716, moves to y 8 over 250, waits, then moves to x 1024 and hides.
  ClearActions();
  SetText(n.m_Text);
  SetTextColor(n.m_TextColor);
  const float screenW = GetManager() ? static_cast<float>(GetManager()->Settings().m_ScreenWidth) : 1024.0f;
  const float x = screenW - (m_Width + 8);
  SetPosition(GxVector3{x, -m_Height, 0});
  SetAlpha(0);
  Show();
  // queue 0 moves in, waits and moves out, then hides; queue 1 fades
  AddMove(GxVector3{x, 8, 0}, 250, INTER_LINEAR);
  AddWait(0, n.m_ShowTime);
  AddMove(GxVector3{screenW, 8, 0}, 250, INTER_LINEAR);
  AddHide();
  AddFadeIn(1, 250);
  AddWait(1, n.m_ShowTime);
  AddFadeOut(1, 250);
}

int GxSystemPanel::PostUpdate(int, int64_t) {
  if (GetManager()) GetManager()->GetRenderList(9).Add(RENDERMODE_ASCEND, this, m_Visual.m_OrderZ, 0);
  return 0;
}

int GxSystemPanel::Render(int, int) {
  if (!IsVisibleInChain()) return 0;
  const float a = Opacity(*this);
  if (a <= 0) return 0;
  const GxVector3 p = GetWorldPosition();
  GxDraw2D::ResetStatesFor2D();
  Box(p.x, p.y, m_Width, m_Height, WithAlpha(m_FillColor, a), WithAlpha(m_FrameColor, a));
  if (m_Text.empty()) return 0;
  // Modal panels use font index 2 and notices use index 1.
  if (GxGDIFontMap* font = TextFont(m_Modal ? 2 : 1)) {
    // dialogs keep the lower part for their buttons
    const float textH = m_Modal ? m_Height * 0.6f : m_Height;
    // Text keeps margins of 8 pixels at the sides and 4 at top and bottom. A 100-high dialog gets
    // the top 60 pixels for its text.
    const GxGfxRect r{static_cast<int32_t>(p.x) + 8, static_cast<int32_t>(p.y) + 4,
                      static_cast<int32_t>(p.x + m_Width) - 8, static_cast<int32_t>(p.y + textH) - 4};
    GxDraw2D::DrawGlyphTextInRect(font, m_Text, r, WithAlpha(m_TextColor, a), 0, 2, u'\n', TEXTALIGN_CENTER_VCENTER);
  }
  return 0;
}

// While visible in its chain, a modal panel reports presses as taken, so clicks do not reach what
// lies under the dialog.
int GxSystemPanel::OnLButtonDown(float, float, uint32_t, int) { return m_Modal && IsVisibleInChain() ? 1 : 0; }
int GxSystemPanel::OnRButtonDown(float, float, uint32_t, int) { return m_Modal && IsVisibleInChain() ? 1 : 0; }
int GxSystemPanel::OnMButtonDown(float, float, uint32_t, int) { return m_Modal && IsVisibleInChain() ? 1 : 0; }

// --- GxSystemButton ----------------------------------------------------------------------

GxSystemButton::GxSystemButton(GxTaskManage* manager, GxTaskBase* parent, GxStringView localName, const GxString& label,
                               float x, float y, float width, float height, GxUIListenerBase* listener)
    : GxTaskActor(manager, parent, {}, localName, 0), m_Label(label), m_Width(width), m_Height(height),
      m_pListener(listener) {
  m_Visual.m_Pos = GxVector3{x, y, 0};
}

bool GxSystemButton::Hit(float x, float y) const {
  const GxVector3 p = GetWorldPosition();
  // The bounds are half-open: the left and top edges hit, while the right and bottom edges do not.
  return x >= p.x && y >= p.y && x < p.x + m_Width && y < p.y + m_Height;
}

int GxSystemButton::PostUpdate(int, int64_t) {
  // drawn right after the panel it sits on
  float z = m_Visual.m_OrderZ;
  // Uses the parent actor's order with sub-order 1, so the button sorts after its panel, which is
  // added with 0 at the same order.
  if (GetParent() && (GetParent()->GetClassFlags() & TASKCLASS_ACTOR))
    z = static_cast<GxTaskActor*>(GetParent())->GetOrderZ();
  if (GetManager()) GetManager()->GetRenderList(9).Add(RENDERMODE_ASCEND, this, z, 1);
  return 0;
}

int GxSystemButton::Render(int, int) {
  if (!IsVisibleInChain()) return 0;
  float a = Opacity(*this);
  // Multiplying by the parent's opacity makes buttons fade together with their dialog.
  if (GetParent() && (GetParent()->GetClassFlags() & TASKCLASS_ACTOR)) a *= Opacity(*static_cast<GxTaskActor*>(GetParent()));
  if (a <= 0) return 0;
  const GxVector3 p = GetWorldPosition();
  GxDraw2D::ResetStatesFor2D();
  Box(p.x, p.y, m_Width, m_Height, WithAlpha(m_Hover ? 0xFF4A6AA0u : 0xFF2A3A60u, a), WithAlpha(0xFFC0D0F0u, a));
  if (GxGDIFontMap* font = TextFont(1)) {
    const GxGfxRect r{static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), static_cast<int32_t>(p.x + m_Width),
                      static_cast<int32_t>(p.y + m_Height)};
    GxDraw2D::DrawGlyphTextInRect(font, m_Label, r, WithAlpha(0xFFFFFFFFu, a), 0, 2, u'\n', TEXTALIGN_CENTER_VCENTER);
  }
  return 0;
}

int GxSystemButton::OnMouseMove(float x, float y, uint32_t) {
  const bool hover = IsVisibleInChain() && Hit(x, y);
  if (hover != m_Hover) {
    m_Hover = hover;
    RequestRedraw();
  }
  return 0;
}

int GxSystemButton::OnLButtonDown(float x, float y, uint32_t, int) {
  // Any hit on a visible button returns 1, even with no listener, so the press is consumed.
  if (!IsVisibleInChain() || !Hit(x, y)) return 0;
  if (m_pListener) {
    GxUIEvent e;
    e.m_pSender = this;
    e.m_EventCode = 1;
    e.m_PointerX = x;
    e.m_PointerY = y;
    e.m_Position = GetWorldPosition();
    e.m_Rect = GxFRect{e.m_Position.x, e.m_Position.y, e.m_Position.x + m_Width, e.m_Position.y + m_Height};
    m_pListener->OnUIEvent(this, e);
  }
  return 1;
}

// --- GxSystemLoadingIcon -----------------------------------------------------------------------

GxSystemLoadingIcon::GxSystemLoadingIcon(GxTaskManage* manager, GxTaskBase* parent, GxStringView localName)
    : GxTaskActor(manager, parent, {}, localName, 0) {
  // The icon sits at order 18500 in render list 9 and stays hidden until it is shown.
  m_Visual.m_OrderZ = 18500;
  m_Visual.m_Visible = false;
}

int GxSystemLoadingIcon::Update(int step, int64_t delta) {
  if (IsVisible() && step == 0) {
    // it turns while it shows
    GxVector3 r = GetRotation();
    // The angle is cut to whole degrees, then advanced by 6 on each step-0 update and wrapped at
    // 360. For example, 357 becomes 363 % 360 = 3.
    r.z = static_cast<float>((static_cast<int>(r.z) + 6) % 360);
    SetRotationValue(r);
  }
  return GxTaskActor::Update(step, delta);
}

int GxSystemLoadingIcon::PostUpdate(int, int64_t) {
  if (GetManager()) GetManager()->GetRenderList(9).Add(RENDERMODE_ASCEND, this, m_Visual.m_OrderZ, 0);
  return 0;
}

int GxSystemLoadingIcon::Render(int, int) {
  if (!IsVisible()) return 0;
  const float w = GetManager() ? static_cast<float>(GetManager()->Settings().m_ScreenWidth) : 1024.0f;
  const float h = GetManager() ? static_cast<float>(GetManager()->Settings().m_ScreenHeight) : 768.0f;
  GxDraw2D::ResetStatesFor2D();
  // A 20 by 20 sprite is drawn at 32 pixels in from the bottom-right corner, with the screen size
  // defaulting to 1024 by 768. The degrees are turned into radians by multiplying with pi/180.
  GxDraw2D::DrawSprite(nullptr, w - 32, h - 32, GxGfxFRect{0, 0, 20, 20}, GxGfxVec2{1, 1},
                       GxGfxVec3{0, 0, GetRotation().z * 0.017453292f}, GxGfxVec2{0.5f, 0.5f}, GxGfxVec2{},
                       0xC0FFFFFFu, 0, 2);
  return 0;
}
