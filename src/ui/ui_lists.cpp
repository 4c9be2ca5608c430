/*
 * Implements four list and pop-up widgets that share small drawing helpers: a menu of image rows,
 * a scrolling list box, a drop menu with its items, and a tool-tip box. Each widget turns pointer
 * and navigation input into a hovered row or item, a chosen or selected one, and an event or a
 * close, and then requests a redraw so Render reflects the new state. The menu and the list box
 * turn a screen position into a row with RowAt, then apply that row through Choose or Select,
 * which raise or report UIEVENT_CHOSEN. Drop menu items cache their layout position on first use
 * so Open and Close can glide them between the menu's origin and that place. The tip box breaks
 * its text into lines, sizes itself to whole 16-pixel tiles and places itself near the pointer.
 */
#include "ui/ui_lists.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "content/content.h"
#include "content/db_table.h"
#include "graphics/draw2d.h"
#include "graphics/font.h"
#include "motion/image_set.h"
#include "ui/message_render.h"
#include "ui/ui_text_widgets.h"

namespace {

// Fills the rectangle with one flat colour by giving every entry of the colour array the same
// value.
void FillRect(float l, float t, float r, float b, GxColor color) {
  const GxColor c[5] = {color, color, color, color, color}, s[5] = {0, 0, 0, 0, 0};
  GxDraw2D::DrawColorRect(GxGfxFRect{l, t, r, b}, c, s, 2);
}

GxColor ScaleAlpha(GxColor c, float opacity) {
  // Opacity is clamped to 0..1 and rounded to an alpha of 0..255, so 0.5 gives 128 and 1.7 gives
  // 255.
  return GxTextScaleAlpha(c, static_cast<int32_t>(std::clamp(opacity, 0.0f, 1.0f) * 255.0f + 0.5f));
}

}  // namespace

// --- GxTaskUIMenuIs ---------------------------------------------------------------------------------

GxTaskUIMenuIs::GxTaskUIMenuIs(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln, int32_t li)
    : GxTaskUIBase(m, p, n, ln, li) {
  SetTypeCode(UITYPE_MENU_IS);
}

void GxTaskUIMenuIs::ApplyModule(const DBUIModuleRow& row) {
  GxTaskUIBase::ApplyModule(row);
  // Only the image source is recorded here; the head, body and foot pictures are resolved later by
  // LoadImage.
  m_Source.FromModule(row);
  m_TextFontIndex = row.m_FontIndex;
}

bool GxTaskUIMenuIs::LoadImage() {
  ReleaseImage();
  if (!m_Source.IsSetLoaded()) {
    LogError(u"GxTaskUIMenuIs/ImageSet wasn't Loaded:%s [%s]\n", m_Source.m_ImageSetName, GetDebugName());
    return false;
  }
  // Head and foot are optional and may stay null, but the body is required because it gives the
  // row size.
  m_pHead = m_Source.Find(u"_head.png");
  m_pBody = m_Source.Find(u"_body.png");
  m_pFoot = m_Source.Find(u"_foot.png");
  if (!m_pBody) {
    LogError(u"GxTaskUIMenuIs/Image not found:%s [%s]\n", m_Source.m_ImageName + u"_body.png", GetDebugName());
    return false;
  }
  // A zero width or height is filled from the body image, so m_Height is the height of one row,
  // and the head and foot are laid out at that same pitch.
  if (m_Width == 0) m_Width = GxUIImageWidth(m_pBody);
  if (m_Height == 0) m_Height = GxUIImageHeight(m_pBody);
  // Without an explicit client width, the clickable band is the width less m_ClientLeft on each
  // side; for example, 200 wide with m_ClientLeft 10 gives 180.
  if (m_ClientWidth == 0) m_ClientWidth = m_Width - 2 * m_ClientLeft;
  RequestRedraw();
  return true;
}

void GxTaskUIMenuIs::ResetUIState() {
  GxTaskUIBase::ResetUIState();
  m_Hovered = -1;
}

int32_t GxTaskUIMenuIs::AddRow(std::vector<GxString> columns, bool enabled) {
  m_Rows.push_back(GxUIMenuRow{std::move(columns), enabled});
  RequestRedraw();
  return GetRowCount() - 1;
}

void GxTaskUIMenuIs::ClearRows() {
  m_Rows.clear();
  // The hover, chosen and checked indices would point past the emptied list, so all three go back
  // to -1.
  m_Hovered = m_Chosen = m_Checked = -1;
  RequestRedraw();
}

void GxTaskUIMenuIs::SetRowEnabled(int32_t row, bool enabled) {
  // An out-of-range row is ignored, but a redraw is still requested.
  if (row >= 0 && row < GetRowCount()) m_Rows[static_cast<size_t>(row)].m_Enabled = enabled;
  RequestRedraw();
}

const GxUIMenuRow* GxTaskUIMenuIs::GetRow(int32_t row) const {
  return row >= 0 && row < GetRowCount() ? &m_Rows[static_cast<size_t>(row)] : nullptr;
}

void GxTaskUIMenuIs::SetRowColors(uint32_t disabled, uint32_t checked, uint32_t hovered, uint32_t normal) {
  m_DisabledColor = disabled;
  m_CheckedColor = checked;
  m_HoveredColor = hovered;
  m_NormalColor = normal;
  RequestRedraw();
}

int32_t GxTaskUIMenuIs::RowAt(float x, float y) const {
  // With a zero row height the division below would be meaningless, so no row is reported.
  if (m_Height <= 0) return -1;
  const GxVector3 p = GetScreenPos();
  const float l = p.x + static_cast<float>(m_ClientLeft);
  if (x < l || x >= l + static_cast<float>(m_ClientWidth)) return -1;
  const float dy = y - p.y;
  // The first m_Height pixels are the head image; rows start one row height down.
  if (dy < static_cast<float>(m_Height)) return -1;  // the head
  // Subtracting one skips the head. With m_Height 20 and dy 45, floor(2.25) is 2, giving row 1; a
  // dy inside the foot gives a row equal to the count, which fails the next check.
  const int32_t row = static_cast<int32_t>(std::floor(dy / static_cast<float>(m_Height))) - 1;
  return row < GetRowCount() ? row : -1;
}

int GxTaskUIMenuIs::OnMouseMove(float x, float y, uint32_t keyState) {
  const int r = GxTaskUIBase::OnMouseMove(x, y, keyState);
  int32_t row = CanOperate(0) ? RowAt(x, y) : -1;
  // A disabled row is never hovered, so pointer and keyboard hover only rest on rows that can be
  // chosen.
  if (row >= 0 && !m_Rows[static_cast<size_t>(row)].m_Enabled) row = -1;
  if (row != m_Hovered) {
    m_Hovered = row;
    RequestRedraw();
  }
  return r;
}

void GxTaskUIMenuIs::Choose(int32_t row, float x, float y) {
  if (row >= 0 && m_Rows[static_cast<size_t>(row)].m_Enabled) {
    m_Chosen = row;
    m_EventState = UIEVENT_CHOSEN;
    // The press timer is started along with the event state, and the row index travels as the
    // event's parameter.
    m_PressTimer = kUIPressTimerUpdates;
    RaiseEvent(UIEVENT_CHOSEN, x, y, row);
  } else {
    // Choosing a disabled or missing row clears the chosen row and raises no event.
    m_Chosen = -1;
  }
  RequestRedraw();
}

int GxTaskUIMenuIs::OnLButtonDown(float x, float y, uint32_t, int) {
  // The pointer is noted before any hit test, so it is recorded even for clicks that miss the
  // rows.
  GxUIManage::Get().NotePointer(x, y);
  const int32_t row = RowAt(x, y);
  if (row < 0 || !CanOperate(0)) return 0;
  Choose(row, x, y);
  // The click counts as consumed only when the widget blocks events; otherwise it may pass on to
  // widgets below.
  return m_EventBlockFlag ? 1 : 0;
}

int GxTaskUIMenuIs::OnNavigate(GxUINavCommand command) {
  const int32_t n = GetRowCount();
  if (n == 0) return 0;
  if (command == GxUINavCommand::Up || command == GxUINavCommand::Down) {
    const int dir = command == GxUINavCommand::Up ? -1 : 1;
    int32_t row = m_Hovered;
    for (int i = 0; i < n; ++i) {
      // With no hover, Down starts at row 0 and Up at the last row; otherwise the search steps one
      // row at a time, skipping disabled rows for up to n steps.
      row = row < 0 ? (dir > 0 ? 0 : n - 1) : row + dir;
      if (row < 0 || row >= n) return 0;  // past the end: the focus moves on
      if (m_Rows[static_cast<size_t>(row)].m_Enabled) break;
    }
    // After n steps the search can end on a disabled row when none is enabled; in that case the
    // hover stays as it was, yet the command is still consumed.
    if (row >= 0 && row < n && m_Rows[static_cast<size_t>(row)].m_Enabled) m_Hovered = row;
    RequestRedraw();
    return 1;
  }
  if (command == GxUINavCommand::DecideDown) {
    if (m_Hovered >= 0) {
      const GxVector3 p = GetScreenPos();
      // A keyboard choice is given a synthetic pointer at the row's top-left corner; the +1 skips
      // the head, matching the layout used by RowAt and Render.
      Choose(m_Hovered, p.x + static_cast<float>(m_ClientLeft),
             p.y + static_cast<float>((m_Hovered + 1) * m_Height));
    }
    return 1;
  }
  // DecideUp is consumed so the release of the decide key does not fall through; any other command
  // returns 0.
  return command == GxUINavCommand::DecideUp ? 1 : 0;
}

int GxTaskUIMenuIs::Render(int, int) {
  if (!PassesVisibilityTest()) return 0;
  const float o = PanelOpacity();
  const float h = static_cast<float>(m_Height);
  const int32_t n = GetRowCount();
  DrawImage(m_pHead, 0, 0, 0, o);
  // Row i's body image sits at (i + 1) × h, under the head, and the foot follows the last row.
  for (int32_t i = 0; i < n; ++i) DrawImage(m_pBody, 0, 0, h * static_cast<float>(i + 1), o);
  DrawImage(m_pFoot, 0, 0, h * static_cast<float>(n + 1), o);
  const GxVector3 p = GetScreenPos();
  // The hover band covers only the client width of the hovered row, and only while the menu can be
  // operated.
  if (m_Hovered >= 0 && m_Hovered < n && CanOperate(0)) {
    const float top = p.y + h * static_cast<float>(m_Hovered + 1);
    FillRect(p.x + static_cast<float>(m_ClientLeft), top, p.x + static_cast<float>(m_ClientLeft + m_ClientWidth),
             top + h, ScaleAlpha(m_HoverBack, o));
  }
  const int32_t size = GxUIFontSize(m_TextFontIndex);
  GxGDIFontMap* map = GxUIFindFont(m_TextFontIndex, size);
  // Without a font map the images are drawn but no text is drawn.
  if (!map) return 0;
  for (int32_t i = 0; i < n; ++i) {
    const GxUIMenuRow& row = m_Rows[static_cast<size_t>(i)];
    // Colour precedence is disabled, then checked or chosen, then hovered, then normal.
    const GxColor color = !row.m_Enabled ? m_DisabledColor
                          : i == m_Checked || i == m_Chosen ? m_CheckedColor
                          : i == m_Hovered                  ? m_HoveredColor
                                                            : m_NormalColor;
    float x = p.x + static_cast<float>(m_ClientLeft);
    // Text is centred vertically in the row; for example, h 24 and font size 16 put it 4 pixels
    // below the row top, and the floor keeps it on whole pixels.
    const float y = p.y + h * static_cast<float>(i + 1) + (h - static_cast<float>(size)) / 2.0f;
    for (size_t c = 0; c < row.m_Columns.size(); ++c) {
      GxUIDrawOutlinedText(map, row.m_Columns[c], x, std::floor(y), ScaleAlpha(color, o), ScaleAlpha(0xD0000000u, o),
                           GetBlendMode());
      // The next column starts after the current column's width; columns past the end of
      // m_ColumnWidths get no advance and are drawn at the same x.
      x += c < m_ColumnWidths.size() ? static_cast<float>(m_ColumnWidths[c]) : 0.0f;
    }
  }
  return 0;
}

// --- GxTaskUIListBoxFx ------------------------------------------------------------------------------

GxTaskUIListBoxFx::GxTaskUIListBoxFx(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln, int32_t li)
    : GxTaskUIPanelFx(m, p, n, ln, li) {
  SetTypeCode(UITYPE_LIST_BOX_FX);
  m_TextFontSize = GxUIFontSize(m_TextFontIndex);
  // The edge colour defaults to the system edge colour when text settings are available; otherwise
  // the member's initial value is kept.
  if (const GxTextSettings* st = GxUIManage::Get().GetTextSettings()) m_EdgeColor = st->m_SystemEdgeColor;
}

void GxTaskUIListBoxFx::ApplyModule(const DBUIModuleRow& row) {
  GxTaskUIPanelFx::ApplyModule(row);
  // SetTextFont also refreshes m_TextFontSize, and GetRowHeight and GetVisibleRows depend on that
  // size.
  SetTextFont(row.m_FontIndex);
}

void GxTaskUIListBoxFx::SetTextFont(int32_t index) {
  m_TextFontIndex = index;
  m_TextFontSize = GxUIFontSize(index);
  RequestRedraw();
}

void GxTaskUIListBoxFx::ResetUIState() {
  GxTaskUIPanelFx::ResetUIState();
  m_Hovered = -1;
}

int32_t GxTaskUIListBoxFx::AddItem(GxStringView text, GxStringView descript, bool enabled) {
  m_Items.push_back(GxUIListItem{GxString(text), GxString(descript), enabled, false, {}});
  // The slider is resynchronised because a new item can raise the maximum scroll.
  SyncSlider();
  RequestRedraw();
  return GetItemCount() - 1;
}

int32_t GxTaskUIListBoxFx::AddItemColumns(std::vector<GxString> columns, GxStringView descript, bool enabled) {
  // The first text becomes the item text and the rest become extra columns, so {"A","B","C"} gives
  // text "A" and columns {"B","C"}; an empty vector gives an empty item.
  GxString first = columns.empty() ? GxString() : std::move(columns.front());
  if (!columns.empty()) columns.erase(columns.begin());
  m_Items.push_back(GxUIListItem{std::move(first), GxString(descript), enabled, false, std::move(columns)});
  SyncSlider();
  RequestRedraw();
  return GetItemCount() - 1;
}

void GxTaskUIListBoxFx::ClearItems() {
  m_Items.clear();
  m_Hovered = m_Selected = -1;
  // The scroll position returns to the top, and the synced slider gets a maximum of 0.
  m_Value = 0;
  SyncSlider();
  RequestRedraw();
}

const GxUIListItem* GxTaskUIListBoxFx::GetItem(int32_t index) const {
  return index >= 0 && index < GetItemCount() ? &m_Items[static_cast<size_t>(index)] : nullptr;
}

void GxTaskUIListBoxFx::SetItemEnabled(int32_t index, bool enabled) {
  if (index >= 0 && index < GetItemCount()) m_Items[static_cast<size_t>(index)].m_Enabled = enabled;
  RequestRedraw();
}

void GxTaskUIListBoxFx::SetItemMarked(int32_t index, bool marked) {
  if (index >= 0 && index < GetItemCount()) m_Items[static_cast<size_t>(index)].m_Marked = marked;
  RequestRedraw();
}

void GxTaskUIListBoxFx::SetSelection(int32_t index) {
  // Any index outside the items clears the selection to -1; unlike Select, this raises no event.
  m_Selected = (index >= 0 && index < GetItemCount()) ? index : -1;
  RequestRedraw();
}

int32_t GxTaskUIListBoxFx::GetVisibleRows() const {
  const int32_t h = GetRowHeight();
  // Rows are font size + 2 pixels tall; for example, a client height of 100 with font size 15
  // gives 100 / 17 = 5 whole rows.
  return h > 0 ? std::max(m_ClientHeight / h, 0) : 0;
}

// The scroll can go no further than to show the last item on the bottom row; for example, 10 items
// with 5 visible rows give 5, and fewer items than rows give 0.
int32_t GxTaskUIListBoxFx::GetMaxScroll() const { return std::max(GetItemCount() - GetVisibleRows(), 0); }

void GxTaskUIListBoxFx::SetValueF(double value) {
  // A NaN value is treated as 0 before clamping, because clamping does not order NaN.
  if (std::isnan(value)) value = 0;
  // The value is clamped to 0..GetMaxScroll and floored to a whole row; for example, 7.8 with a
  // maximum of 6 becomes 6.
  const double v = std::floor(std::clamp(value, 0.0, static_cast<double>(GetMaxScroll())));
  // An unchanged value requests no redraw.
  if (v == m_Value) return;
  m_Value = v;
  RequestRedraw();
}

void GxTaskUIListBoxFx::SetLinkedSlider(GxTaskUIBase* slider) {
  m_Slider.Set(slider);
  SyncSlider();
}

void GxTaskUIListBoxFx::SyncSlider() {
  if (GxTaskUIBase* s = m_Slider.Get()) {
    s->SetMin(0);
    s->SetMax(GetMaxScroll());
    // The slider's range is 0..GetMaxScroll and its value is the current top row, so it mirrors
    // the list after any change to the item count or the scroll.
    s->SetValue(GetValueInt());
  }
}

int32_t GxTaskUIListBoxFx::RowAt(float, float y) const {
  const int32_t h = GetRowHeight();
  if (h <= 0) return -1;
  const float dy = y - GetScreenPos().y - static_cast<float>(m_ClientTop);
  // The result is not checked against the visible rows or the items, and a point above the client
  // area gives a negative row; callers do the range checks.
  return static_cast<int32_t>(std::floor(dy / static_cast<float>(h)));
}

void GxTaskUIListBoxFx::SetHovered(int32_t row) {
  if (row == m_Hovered) return;
  m_Hovered = row;
  RequestRedraw();
  // The linked description widget shows the hovered item's description, or empty text when nothing
  // valid is hovered.
  if (GxTaskUIBase* d = m_Description.Get()) {
    const GxUIListItem* item = GetItem(row);
    d->SetText(item ? item->m_Descript : GxString());
  }
}

int GxTaskUIListBoxFx::OnMouseMove(float x, float y, uint32_t keyState) {
  const int r = GxTaskUIBase::OnMouseMove(x, y, keyState);
  if (!CanOperate(0)) return r;
  int32_t hovered = -1;
  if (HitTest(x, y)) {
    const int32_t visible = RowAt(x, y);
    // The visible row is offset by the scroll to give the item index; for example, scroll 3 and
    // visible row 2 give item 5.
    const int32_t row = visible + GetValueInt();
    if (visible >= 0 && visible < GetVisibleRows() && row < GetItemCount() && m_Items[static_cast<size_t>(row)].m_Enabled)
      hovered = row;
  }
  SetHovered(hovered);
  return r;
}

int GxTaskUIListBoxFx::OnMouseWheel(float x, float y, int delta, uint32_t) {
  if (!HitTest(x, y) || !CanOperate(0)) return 0;
  // Each notch is 120 units of delta; anything smaller is ignored.
  const int notches = delta / 120;
  if (notches == 0) return 0;
  // Only the sign of the delta is used, so one event scrolls exactly one row whatever its notch
  // count; a positive delta scrolls toward the top.
  SetValueF(GetValue() + (notches > 0 ? -1 : 1));
  SetHovered(-1);
  // Scrolling drops the hover and the selection, because the rows under the pointer now show other
  // items.
  m_Selected = -1;
  SyncSlider();
  RequestRedraw();
  return 1;
}

void GxTaskUIListBoxFx::Select(int32_t row, float x, float y) {
  const int32_t previous = m_Selected;
  const GxUIListItem* item = GetItem(row);
  // Only an enabled item is selected and hovered; anything else clears the selection.
  if (item && item->m_Enabled) {
    SetHovered(row);
    m_Selected = row;
  } else {
    m_Selected = -1;
  }
  RequestRedraw();
  // The event is built only when a listener asked for UIEVENT_CHOSEN; it carries the new
  // selection, which may be -1, and the previous one.
  if (!IsEventReported(UIEVENT_CHOSEN)) return;
  GxUIEvent e;
  e.m_pSender = this;
  e.m_EventCode = UIEVENT_CHOSEN;
  e.m_Param = m_Selected;
  e.m_Param2 = previous;
  e.m_PointerX = x;
  e.m_PointerY = y;
  e.m_Position = GetScreenPos();
  ReportEvent(e);
}

int GxTaskUIListBoxFx::OnLButtonDown(float x, float y, uint32_t, int) {
  GxUIManage::Get().NotePointer(x, y);
  if (!HitTest(x, y) || !CanOperate(0)) return 0;
  const int32_t visible = RowAt(x, y);
  // A click below the last visible row, or on a partial row, selects nothing, and Select then
  // clears the selection.
  const int32_t row = (visible >= 0 && visible < GetVisibleRows()) ? visible + GetValueInt() : -1;
  Select(row, x, y);
  return m_EventBlockFlag ? 1 : 0;
}

void GxTaskUIListBoxFx::ScrollTo(int32_t row) {
  // The row count is at least 1 so that a zero-height client still scrolls toward the row.
  const int32_t first = GetValueInt(), rows = std::max(GetVisibleRows(), 1);
  // A row above the view becomes the top row; a row below it becomes the bottom row. For example,
  // with top 0 and 5 rows, row 7 sets the scroll to 3.
  if (row < first) SetValueF(row);
  else if (row >= first + rows) SetValueF(row - rows + 1);
  SyncSlider();
}

int GxTaskUIListBoxFx::OnNavigate(GxUINavCommand command) {
  const int32_t n = GetItemCount();
  if (command == GxUINavCommand::Up || command == GxUINavCommand::Down) {
    const int dir = command == GxUINavCommand::Up ? -1 : 1;
    // Navigation continues from the hovered item, or else from the selection; with neither, Down
    // starts at item 0 and Up at the last item.
    int32_t row = m_Hovered >= 0 ? m_Hovered : m_Selected;
    for (int i = 0; i < n; ++i) {
      row = row < 0 ? (dir > 0 ? 0 : n - 1) : row + dir;
      if (row < 0 || row >= n) return 0;  // past the end: the focus moves on
      if (m_Items[static_cast<size_t>(row)].m_Enabled) {
        SetHovered(row);
        ScrollTo(row);
        return 1;
      }
    }
    // Every item is disabled, or there are no items, so the command is not consumed.
    return 0;
  }
  if (command == GxUINavCommand::DecideDown) {
    if (m_Hovered >= 0) {
      const GxVector3 p = GetScreenPos();
      // The synthetic pointer is placed at the top-left of the hovered item's visible row,
      // relative to the scroll.
      Select(m_Hovered, p.x + static_cast<float>(m_ClientLeft),
             p.y + static_cast<float>(m_ClientTop + (m_Hovered - GetValueInt()) * GetRowHeight()));
    }
    return 1;
  }
  return command == GxUINavCommand::DecideUp ? 1 : 0;
}

int GxTaskUIListBoxFx::Render(int, int) {
  if (!PassesVisibilityTest()) return 0;
  DrawPanel();
  const float o = PanelOpacity();
  const GxVector3 p = GetScreenPos();
  const float left = p.x + static_cast<float>(m_ClientLeft), right = left + static_cast<float>(m_ClientWidth);
  const int32_t h = GetRowHeight(), first = GetValueInt(), rows = GetVisibleRows();
  GxGDIFontMap* map = GxUIFindFont(m_TextFontIndex, m_TextFontSize);
  for (int32_t r = 0; r < rows && first + r < GetItemCount(); ++r) {
    const int32_t index = first + r;
    const GxUIListItem& item = m_Items[static_cast<size_t>(index)];
    const float top = p.y + static_cast<float>(m_ClientTop + r * h);
    // Selected or marked rows get one fill and a hovered row gets a lighter one; both are faded
    // with the panel's opacity.
    if (index == m_Selected || item.m_Marked) FillRect(left, top, right, top + static_cast<float>(h), ScaleAlpha(0x9000FFFFu, o));
    else if (index == m_Hovered) FillRect(left, top, right, top + static_cast<float>(h), ScaleAlpha(0x4000FFFFu, o));
    if (!map) continue;
    // With the edge turned off, an edge colour of 0 is passed.
    const GxColor text = ScaleAlpha(m_TextColor, o), edge = m_UseEdge ? ScaleAlpha(m_EdgeColor, o) : 0;
    GxUIDrawOutlinedText(map, item.m_Text, left + 1, top + 1, text, edge, GetBlendMode());
    float x = left + 1;
    for (size_t c = 0; c < item.m_Columns.size(); ++c) {
      // The width is added before each column is drawn, so extra column c starts after widths
      // 0..c; widths {100, 60} put the columns at left+101 and left+161.
      x += static_cast<float>(c < m_ColumnWidths.size() ? m_ColumnWidths[c] : 0);
      GxUIDrawOutlinedText(map, item.m_Columns[c], x, top + 1, text, edge, GetBlendMode());
    }
  }
  return 0;
}

bool GxTaskUIListBoxFx::Save(GxContentWriterBase& w) {
  bool ok = GxTaskUIPanelFx::Save(w);
  // Each write is attempted even after an earlier one fails, and the result is the logical AND of
  // all of them.
  ok = w.Write("m_TextFontIndex", m_TextFontIndex) && ok;
  ok = w.Write("m_TextFontSize", m_TextFontSize) && ok;
  ok = w.Write("m_TextColor", m_TextColor) && ok;
  ok = w.Write("m_EdgeColor", m_EdgeColor) && ok;
  return w.Write("m_UseEdge", m_UseEdge) && ok;
}

bool GxTaskUIListBoxFx::Load(GxContentReaderBase& r) {
  // Success is judged by the reader's error count staying the same, so failures in the base
  // class's Load count as well.
  const int before = r.GetErrorCount();
  GxTaskUIPanelFx::Load(r);
  r.Read("m_TextFontIndex", m_TextFontIndex);
  r.Read("m_TextFontSize", m_TextFontSize);
  r.Read("m_TextColor", m_TextColor);
  r.Read("m_EdgeColor", m_EdgeColor);
  r.Read("m_UseEdge", m_UseEdge);
  // A stored font size is clamped to 0..4096 before it drives row heights.
  m_TextFontSize = std::clamp<int32_t>(m_TextFontSize, 0, 4096);
  return r.GetErrorCount() == before;
}

// --- GxTaskUIDropMenuItemIs ---------------------------------------------------------------------------

GxTaskUIDropMenuItemIs::GxTaskUIDropMenuItemIs(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln,
                                               int32_t li)
    : GxTaskUIButtonIs(m, p, n, ln, li) {
  SetTypeCode(UITYPE_DROP_MENU_ITEM_IS);
}

void GxTaskUIDropMenuItemIs::ApplyModule(const DBUIModuleRow& row) {
  GxTaskUIButtonIs::ApplyModule(row);
  m_TextFontIndex = row.m_FontIndex;
}

const GxVector3& GxTaskUIDropMenuItemIs::GetHome() {
  if (!m_HasHome) {
    // The first call records the current position as the item's home, and later calls return it
    // unchanged.
    m_Home = GetPosition();
    m_HasHome = true;
  }
  return m_Home;
}

bool GxTaskUIDropMenuItemIs::BeforePressEvent(float, float) {
  // nothing is chosen under the quit dialog
  GxTaskManage* tm = GetManager();
  // The quit dialog is looked up among the manager's tasks first, then in the system sequence.
  GxTaskBase* dlg = tm ? tm->FindTask(u"dlg_shutdown") : nullptr;
  if (!dlg && tm) dlg = GxFindWidget(tm->GetSystemSequence(), u"dlg_shutdown");
  // The press is refused only if the dialog exists, is an actor and is visible.
  if (dlg && (dlg->GetClassFlags() & TASKCLASS_ACTOR) && static_cast<GxTaskActor*>(dlg)->IsVisible()) return false;
  return true;
}

int GxTaskUIDropMenuItemIs::OnLButtonDown(float x, float y, uint32_t keyState, int dbl) {
  const int r = GxTaskUIButtonIs::OnLButtonDown(x, y, keyState, dbl);
  // the choice is made: the menu closes (its screen sees event 1 first)
  if (m_EventState == UIEVENT_PRESS && GetParent() && GetParent()->GetTypeCode() == UITYPE_DROP_MENU_IS)
    static_cast<GxTaskUIDropMenuIs*>(GetParent())->Close();
  return r;
}

int GxTaskUIDropMenuItemIs::OnNavigate(GxUINavCommand command) {
  if (command == GxUINavCommand::Cancel && GetParent() && GetParent()->GetTypeCode() == UITYPE_DROP_MENU_IS) {
    static_cast<GxTaskUIDropMenuIs*>(GetParent())->Close();
    return 1;
  }
  if (command == GxUINavCommand::DecideDown) {
    const GxVector3 p = GetScreenPos();
    // A keyboard decide becomes a click at the centre of the client area, so it also closes the
    // menu through OnLButtonDown.
    OnLButtonDown(p.x + static_cast<float>(m_ClientLeft + m_ClientWidth / 2),
                  p.y + static_cast<float>(m_ClientTop + m_ClientHeight / 2), 0, 0);
    return 1;
  }
  // Other commands get the plain button's navigation.
  return GxTaskUIButtonIs::OnNavigate(command);
}

int GxTaskUIDropMenuItemIs::Render(int, int) {
  if (!PassesVisibilityTest()) return 0;
  DrawButtonImage();
  const int32_t size = GxUIFontSize(m_TextFontIndex);
  GxGDIFontMap* map = GxUIFindFont(m_TextFontIndex, size);
  // Only the button image is drawn when there is no font map or the label is empty.
  if (!map || GetText().empty()) return 0;
  const GxVector3 p = GetScreenPos();
  const float o = ButtonOpacity();
  const GxTextSettings* st = GxUIManage::Get().GetTextSettings();
  const GxColor edge = st ? st->m_SystemEdgeColor : GxTextSettings::Defaults().m_SystemEdgeColor;
  // The label is centred vertically using integer division, so an odd leftover pixel goes below;
  // the text itself starts at the client left.
  const float y = p.y + static_cast<float>((m_Height - size) / 2);
  GxUIDrawOutlinedText(map, GetText(), p.x + static_cast<float>(m_ClientLeft), y, ScaleAlpha(0xFFFFFFFFu, o),
                       ScaleAlpha(edge, o), GetBlendMode());
  return 0;
}

// --- GxTaskUIDropMenuIs --------------------------------------------------------------------------------

GxTaskUIDropMenuIs::GxTaskUIDropMenuIs(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln, int32_t li)
    : GxTaskUIBase(m, p, n, ln, li) {
  SetTypeCode(UITYPE_DROP_MENU_IS);
  m_ModalFlag = true;
}

void GxTaskUIDropMenuIs::Open() {
  // The guard keeps the modal level from being raised twice for one open.
  if (m_Open) return;
  m_Open = true;
  m_ModalPriority = GxUIManage::Get().RaiseModalLevel();
  ClearActions();
  Show();
  for (GxTaskBase* c = GetFirstChild(); c; c = c->GetNext()) {
    if (c->GetTypeCode() != UITYPE_DROP_MENU_ITEM_IS || c->IsKilled()) continue;
    auto* item = static_cast<GxTaskUIDropMenuItemIs*>(c);
    // GetHome must run before the position is zeroed so that it records the item's laid-out place
    // rather than the origin.
    const GxVector3 home = item->GetHome();
    item->ClearActions();
    // Each item restarts from the origin and moves back to its home over 150.
    item->SetPosition(GxVector3{});
    item->AddMove(home, 150, 2);
  }
}

void GxTaskUIDropMenuIs::Close() {
  // The guard makes Close idempotent, so the modal level raised by Open is lowered exactly once.
  if (!m_Open) return;
  m_Open = false;
  ClearActions();
  for (GxTaskBase* c = GetFirstChild(); c; c = c->GetNext()) {
    if (c->GetTypeCode() != UITYPE_DROP_MENU_ITEM_IS || c->IsKilled()) continue;
    auto* item = static_cast<GxTaskUIDropMenuItemIs*>(c);
    // Recording the home here keeps a menu that closes before ever opening from losing its items'
    // laid-out places.
    item->GetHome();
    item->ClearActions();
    item->AddMove(GxVector3{}, 150, 2);
  }
  Hide();
  GxUIManage::Get().LowerModalLevel();
  m_ModalPriority = 0;
}

int GxTaskUIDropMenuIs::OnLButtonDown(float x, float y, uint32_t, int) {
  GxUIManage::Get().NotePointer(x, y);
  if (!m_Open || !CanOperate(0)) return 0;
  // While open, any press reaching the menu closes it; item presses close it through the item's
  // own handler.
  Close();
  return m_EventBlockFlag ? 1 : 0;
}

int GxTaskUIDropMenuIs::OnRButtonDown(float x, float y, uint32_t keyState, int dbl) {
  return OnLButtonDown(x, y, keyState, dbl);
}

void GxTaskUIDropMenuIs::OnSequenceLeave(int slot) {
  // a menu left open would keep the modal level up for good
  Close();
  GxTaskUIBase::OnSequenceLeave(slot);
}

int GxTaskUIDropMenuIs::OnKill() {
  // Closing before the kill lowers the modal level if the menu is still open.
  Close();
  return GxTaskUIBase::OnKill();
}

// --- GxTaskUITipHelpIs -----------------------------------------------------------------------------------

GxTaskUITipHelpIs::GxTaskUITipHelpIs(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln, int32_t li)
    : GxTaskUIBase(m, p, n, ln, li) {
  SetTypeCode(UITYPE_TIP_HELP_IS);
  // The tip does not block events, so clicks pass through it.
  m_EventBlockFlag = false;
  m_ModalFlag = true;
  m_TextFontSize = GxUIFontSize(m_TextFontIndex);
  if (const GxTextSettings* st = GxUIManage::Get().GetTextSettings()) m_EdgeColor = st->m_SystemEdgeColor;
}

void GxTaskUITipHelpIs::ApplyModule(const DBUIModuleRow& row) {
  GxTaskUIBase::ApplyModule(row);
  m_Source.FromModule(row);
  SetTextFont(row.m_FontIndex);
}

void GxTaskUITipHelpIs::SetTextFont(int32_t index) {
  m_TextFontIndex = index;
  m_TextFontSize = GxUIFontSize(index);
}

bool GxTaskUITipHelpIs::LoadImage() {
  m_pImage = nullptr;
  // An empty image name is valid and gives a text-only tip.
  if (m_Source.m_ImageName.empty()) return true;
  if (!m_Source.IsSetLoaded()) {
    LogError(u"GxTaskUITipHelpIs/ImageSet wasn't Loaded:%s [%s]\n", m_Source.m_ImageSetName, GetDebugName());
    return false;
  }
  m_pImage = m_Source.Find(u".png");
  if (!m_pImage) {
    LogError(u"GxTaskUITipHelpIs/Image not found:%s [%s]\n", m_Source.m_ImageName + u".png", GetDebugName());
    return false;
  }
  RequestRedraw();
  return true;
}

std::vector<GxString> GxTaskUITipHelpIs::BreakLines(GxStringView text) const {
  const GxTextSettings* st = GxUIManage::Get().GetTextSettings();
  // Breaks come from the settings' line-break marker, or '|' without settings, and from '\n'; the
  // marker itself is dropped.
  const char16_t marker = st ? st->m_LineBreak : u'|';
  std::vector<GxString> lines(1);
  int32_t width = 0;
  for (char16_t c : text) {
    if (c == marker || c == u'\n') {
      lines.emplace_back();
      width = 0;
      continue;
    }
    lines.back().push_back(c);
    width += GxTextAdvance(m_TextFontSize, c);
    // A line wraps once font size + width reaches m_NewLineWidth, and the character that crossed
    // stays on that line. A wrap after the last character leaves an empty final line.
    if (m_TextFontSize + width >= m_NewLineWidth) {
      lines.emplace_back();
      width = 0;
    }
  }
  return lines;
}

void GxTaskUITipHelpIs::MeasureText(GxStringView text, int32_t& breaks, int32_t& widest) const {
  const std::vector<GxString> lines = BreakLines(text);
  // The number of breaks is one less than the number of lines; the empty initial line means an
  // empty text gives 0.
  breaks = static_cast<int32_t>(lines.size()) - 1;
  widest = 0;
  for (const GxString& l : lines) {
    int32_t w = 0;
    for (char16_t c : l) w += GxTextAdvance(m_TextFontSize, c);
    widest = std::max(widest, w);
  }
}

void GxTaskUITipHelpIs::SetText(GxStringView text) {
  GxTaskUIBase::SetText(text);
  // An empty text clears the lines and hides the tip without resizing it.
  if (text.empty()) {
    m_Lines.clear();
    Hide();
    return;
  }
  m_Lines = BreakLines(text);
  int32_t breaks = 0, widest = 0;
  MeasureText(text, breaks, widest);
  const int32_t s = m_TextFontSize;
  // The width is (size + widest + 2 × padding − 1) / 16 whole tiles, at least 2; for example, 15 +
  // 100 + 16 − 1 = 130 gives 8 tiles, so 128.
  m_Width = std::max(2, (s + widest + 2 * m_Padding - 1) / 16) * 16;
  // The height follows the same rule over breaks + 2 font heights; for example, with size 15, one
  // break and padding 8, 45 + 15 = 60 gives 3 tiles, so 48.
  m_Height = std::max(2, (s * (breaks + 2) + 2 * m_Padding - 1) / 16) * 16;
  m_ClientWidth = m_Width;
  m_ClientHeight = m_Height;
  RequestRedraw();
}

void GxTaskUITipHelpIs::PlaceAt(float px, float py) {
  float x = px - 24, y = py + 24;
  // The tip sits 24 pixels left of and below the pointer, and flips left or above when it would
  // leave the screen; for example, with width 128 and px 1000, x = 976 overflows, so x becomes
  // 896.
  if (x + static_cast<float>(m_Width) > 1024) x -= static_cast<float>(m_Width - 48);
  if (y + static_cast<float>(m_Height) > 768) y -= static_cast<float>(m_Height + 48);
  // A final clamp keeps the box on screen even when it is larger than the free space.
  x = std::clamp(x, 0.0f, std::max(0.0f, static_cast<float>(1024 - m_Width)));
  y = std::clamp(y, 0.0f, std::max(0.0f, static_cast<float>(768 - m_Height)));
  SetPosition(GxVector3{x, y, GetPosition().z});
}

void GxTaskUITipHelpIs::ShowTip(GxTaskUIBase* source, GxStringView text, float x, float y) {
  m_TipSource.Set(source);
  SetText(text);
  // SetText has already hidden the tip for an empty text, so placing and showing are skipped.
  if (text.empty()) return;
  PlaceAt(x, y);
  Show();
}

void GxTaskUITipHelpIs::UpdateWidget(int32_t) {
  if (!m_AutoHide || !IsVisible() || !m_TipSource) return;
  const GxTaskUIBase* s = m_TipSource.Get();
  // With auto-hide, the tip hides and forgets its source once the source loses hover or any
  // ancestor becomes hidden.
  if (s->GetHoverCount() == 0 || !s->IsVisibleInChain()) {
    m_TipSource.Set(nullptr);
    Hide();
  }
}

int GxTaskUITipHelpIs::Render(int, int) {
  if (!PassesVisibilityTest()) return 0;
  const float o = PanelOpacity();
  if (m_pImage) {
    const int32_t cols = m_Width / 16, rows = m_Height / 16;
    for (int32_t j = 0; j < rows; ++j) {
      // The first and last tile rows and columns take source pieces 0 and 3, and inner tiles
      // repeat piece 1, so the picture stretches to any tile count.
      const int32_t sr = j == 0 ? 0 : j == rows - 1 ? 3 : 1;
      for (int32_t i = 0; i < cols; ++i) {
        const int32_t sc = i == 0 ? 0 : i == cols - 1 ? 3 : 1;
        // The draw offset is shifted back by the source corner, so the 16×16 piece at (sc × 16, sr
        // × 16) lands on tile (i, j).
        DrawImageClipped(m_pImage, m_PatternIndex, GxRect{sc * 16, sr * 16, sc * 16 + 16, sr * 16 + 16},
                         static_cast<float>(i * 16 - sc * 16), static_cast<float>(j * 16 - sr * 16), o);
      }
    }
  }
  GxGDIFontMap* map = GxUIFindFont(m_TextFontIndex, m_TextFontSize);
  if (!map) return 0;
  const GxVector3 p = GetScreenPos();
  for (size_t l = 0; l < m_Lines.size(); ++l) {
    GxUIDrawOutlinedText(map, m_Lines[l], p.x + static_cast<float>(m_Padding),
                         p.y + static_cast<float>(m_Padding + static_cast<int32_t>(l) * m_TextFontSize),
                         ScaleAlpha(m_TextColor, o), m_UseEdge ? ScaleAlpha(m_EdgeColor, o) : 0, GetBlendMode());
  }
  return 0;
}

bool GxTaskUITipHelpIs::Save(GxContentWriterBase& w) {
  bool ok = GxTaskUIBase::Save(w);
  ok = m_Source.Save(w) && ok;
  ok = w.Write("m_PatternIndex", m_PatternIndex) && ok;
  ok = w.Write("m_TextFontIndex", m_TextFontIndex) && ok;
  ok = w.Write("m_TextFontSize", m_TextFontSize) && ok;
  ok = w.Write("m_TextColor", m_TextColor) && ok;
  ok = w.Write("m_EdgeColor", m_EdgeColor) && ok;
  ok = w.Write("m_UseEdge", m_UseEdge) && ok;
  ok = w.Write("m_NewLineWidth", m_NewLineWidth) && ok;
  ok = w.Write("m_AutoHide", m_AutoHide) && ok;
  return w.Write("m_Padding", m_Padding) && ok;
}

bool GxTaskUITipHelpIs::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  GxTaskUIBase::Load(r);
  m_Source.Load(r);
  r.Read("m_PatternIndex", m_PatternIndex);
  r.Read("m_TextFontIndex", m_TextFontIndex);
  r.Read("m_TextFontSize", m_TextFontSize);
  r.Read("m_TextColor", m_TextColor);
  r.Read("m_EdgeColor", m_EdgeColor);
  r.Read("m_UseEdge", m_UseEdge);
  r.Read("m_NewLineWidth", m_NewLineWidth);
  r.Read("m_AutoHide", m_AutoHide);
  r.Read("m_Padding", m_Padding);
  m_TextFontSize = std::clamp<int32_t>(m_TextFontSize, 0, 4096);
  // The lines are rebuilt from the restored text using the loaded font size and wrap width; the
  // image pointer is dropped, so LoadImage must run before the picture is drawn again.
  m_Lines = BreakLines(m_Text);
  ReleaseImage();
  ResetUIState();
  return r.GetErrorCount() == before;
}
