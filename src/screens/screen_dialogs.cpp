/*
 * Turns the system sequence's dialogs into modal panels built from the game's layout rows. Build
 * makes the frame and buttons as children, raises them above the screens, sizes the panel from its
 * frame widgets, places the text box above the buttons and centres the panel. Show puts the
 * children one modal level above the current one and spreads the visible buttons across the width.
 * PostUpdate queues the panel so Render can draw its text between the frame and the buttons.
 * OnKeyAction turns cancel into a press of the cancel button and navigation keys into focus on the
 * first button. GxMakeScreenSystemParts swaps in these panels only for dialogs that have layout
 * rows.
 */
#include "screens/screen_dialogs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "content/db_table.h"
#include "graphics/draw2d.h"
#include "input/input_state.h"
#include "screens/screen_draw.h"
#include "task/task_manage.h"
#include "ui/ui_base.h"
#include "ui/ui_layout.h"
#include "ui/ui_manage.h"

namespace {

// Base depth for every dialog: the frame sits at this base plus its own order, buttons 2 above it,
// and the text 1 above it in PostUpdate.
constexpr float kDialogOrder = 19000;
// CancelButton checks these names in this order.
constexpr const char16_t* kNegative[] = {u"btn_dlgshutdown_no", u"btn_dlguser_no", u"btn_dlguser_cancel"};

// A negative action means it is unbound. A held key's repeat counts as well as the first press.
bool Fired(const GxKeyActionState& state, int32_t action) {
  return action >= 0 && (state.IsTriggered(action) || state.IsRepeat(action));
}

// Only direct children that can take focus count as buttons, kept in child order.
std::vector<GxTaskUIBase*> Buttons(const GxTaskBase* dialog) {
  std::vector<GxTaskUIBase*> out;
  for (GxTaskBase* c = dialog->GetFirstChild(); c; c = c->GetNext())
    if (auto* w = dynamic_cast<GxTaskUIBase*>(c); w && w->IsFocusable()) out.push_back(w);
  return out;
}

}  // namespace

GxScreenDialog::GxScreenDialog(GxTaskManage* tm, GxTaskBase* parent, GxStringView localName, float order)
    : GxSystemPanel(tm, parent, localName, 480, 220, order), m_Order(order) {
  SetModal(true);
  Hide();
}

bool GxScreenDialog::Build(GxStringView rows) {
  const GxUILayoutBuilder builder = GxUILayoutBuilder::FromUIManage();
  // When no rows produced widgets, the panel keeps its size and position and Build returns false.
  if (builder.BuildUIFromLayout(this, rows) == 0) return false;
  float w = 0, h = 0;
  for (GxTaskBase* c = GetFirstChild(); c; c = c->GetNext()) {
    auto* widget = dynamic_cast<GxTaskUIBase*>(c);
    if (!widget) continue;
    // above every screen: the frame first, the buttons over it
    widget->SetTopMost(true);
    const bool button = widget->IsFocusable();
    // For example, with order 19000 a button whose layout order is 5 gets 19002.005 and a frame
    // with order 0 gets 19000, so buttons stay over the text at 19001.
    widget->SetOrderZ(m_Order + (button ? 2.0f : 0.0f) + widget->GetOrderZ() / 1000.0f);
    if (!button) {
      // A press goes to the widgets in their order and the frame comes
      // first: it must let the press go on to the buttons over it. The
      // dialog itself still takes every press after its widgets, so
      // nothing reaches the screens below.
      widget->SetEventBlock(false);
      // the frame gives the dialog its size; the text sits above the buttons
      w = std::max(w, widget->GetPosition().x + static_cast<float>(widget->GetWidth()));
      // Only non-button widgets set the size. A frame at (0, 0) of 480 x 200 makes the panel 480 x
      // 200.
      h = std::max(h, widget->GetPosition().y + static_cast<float>(widget->GetHeight()));
    }
  }
  // Without a frame the constructor's 480 x 220 stays.
  if (w > 0 && h > 0) SetSize(w, h);
  float buttonTop = m_Height;
  for (GxTaskUIBase* b : Buttons(this)) buttonTop = std::min(buttonTop, b->GetPosition().y);
  m_TextTop = 16;
  // The text box runs from 16 below the top to 16 above the highest button and is at least 20
  // tall. Buttons at y 150 give a height of 150 - 16 - 16 = 118.
  m_TextHeight = std::max(20.0f, buttonTop - 16 - m_TextTop);
  const GxTaskSettings& set = GetManager()->Settings();
  // Centred with integer division: a 1280-wide screen and a 480-wide panel give x 400.
  SetPosition(GxVector3{static_cast<float>((set.m_ScreenWidth - static_cast<int>(m_Width)) / 2),
                        static_cast<float>((set.m_ScreenHeight - static_cast<int>(m_Height)) / 2), 0});
  return true;
}

void GxScreenDialog::ArrangeButtons() {
  std::vector<GxTaskUIBase*> shown;
  for (GxTaskUIBase* b : Buttons(this))
    if (b->IsVisible()) shown.push_back(b);
  if (shown.empty()) return;
  float total = 0;
  for (GxTaskUIBase* b : shown) total += static_cast<float>(b->GetWidth());
  // The leftover width is split into equal gaps at both ends and between buttons. A 480 panel with
  // two 120-wide buttons gives a gap of 80, so x is 80 and 280.
  const float gap = (m_Width - total) / static_cast<float>(shown.size() + 1);
  float x = gap;
  for (GxTaskUIBase* b : shown) {
    b->SetPosition(GxVector3{std::floor(x), b->GetPosition().y, 0});
    x += static_cast<float>(b->GetWidth()) + gap;
  }
}

void GxScreenDialog::Show() {
  GxSystemPanel::Show();
  // One level above the manager's current modal level, or 1 without a manager.
  const int32_t level = GetManager() ? GetManager()->UIState().m_ModalLevel + 1 : 1;
  for (GxTaskBase* c = GetFirstChild(); c; c = c->GetNext()) {
    if (auto* w = dynamic_cast<GxTaskUIBase*>(c)) {
      w->SetModalFlag(true);
      w->SetModalPriority(level);
      w->ResetUIState();
    }
  }
  ArrangeButtons();
}

void GxScreenDialog::Hide() {
  GxUIManage& ui = GxUIManage::Get();
  // Focus is cleared only when it is on one of this dialog's children, so focus never stays on a
  // hidden button.
  if (GxTaskUIBase* f = ui.GetFocus(); f && f->GetParent() == this) ui.ClearFocus();
  GxSystemPanel::Hide();
}

int GxScreenDialog::PostUpdate(int, int64_t) {
  // with the top-most widgets, so the frame and the buttons are under and
  // over the text
  if (GetManager()) GetManager()->GetRenderList(UI_RENDER_LIST_TOPMOST).Add(RENDERMODE_ASCEND, this, m_Order + 1.0f, 0);
  return 0;
}

int GxScreenDialog::Render(int, int) {
  // Nothing is drawn while hidden or when there is no text.
  if (!IsVisibleInChain() || m_Text.empty()) return 0;
  GxGDIFontMap* font = GxScreenFont(2);
  if (!font) return 0;
  GxString text = m_Text;
  // A '|' in the text becomes a line break, so "A|B" draws as two lines.
  std::replace(text.begin(), text.end(), u'|', u'\n');
  const GxVector3 p = GetWorldPosition();
  const float a = GetColor0().a * static_cast<float>(GetAlpha()) / 255.0f;
  // Colour alpha 1.0 and panel alpha 128 give 128/255 × 255 + 0.5, which rounds to 128.
  const auto alpha = static_cast<GxColor>(std::clamp(a, 0.0f, 1.0f) * 255.0f + 0.5f);
  const GxGfxRect r{static_cast<int32_t>(p.x) + 16, static_cast<int32_t>(p.y + m_TextTop),
                    static_cast<int32_t>(p.x + m_Width) - 16, static_cast<int32_t>(p.y + m_TextTop + m_TextHeight)};
  // The computed alpha replaces the top byte of m_TextColor, and its colour bytes are kept.
  GxDraw2D::DrawGlyphTextInRect(font, text, r, (alpha << 24) | (m_TextColor & 0xFFFFFFu), 0, 2, u'\n',
                                TEXTALIGN_CENTER_VCENTER);
  return 0;
}

GxTaskUIBase* GxScreenDialog::CancelButton() const {
  for (const char16_t* name : kNegative)
    if (auto* b = dynamic_cast<GxTaskUIBase*>(FindLocalTask(name, 0)); b && b->IsVisible()) return b;
  // a dialog with one button (ok) is answered by it
  std::vector<GxTaskUIBase*> shown;
  for (GxTaskUIBase* b : Buttons(this))
    if (b->IsVisible()) shown.push_back(b);
  // A lone visible button answers cancel. Two buttons with none of the negative names give null.
  return shown.size() == 1 ? shown.front() : nullptr;
}

GxTaskUIBase* GxScreenDialog::FirstButton() const {
  for (GxTaskUIBase* b : Buttons(this))
    if (b->IsVisible()) return b;
  return nullptr;
}

int GxScreenDialog::OnKeyAction(const GxKeyActionState& state, int, int64_t) {
  if (!IsVisibleInChain()) return 0;
  GxUIManage& ui = GxUIManage::Get();
  const GxUINavActions& n = ui.GetNavActions();
  // Cancel is taken even when no button can answer it.
  if (n.m_Cancel >= 0 && state.IsTriggered(n.m_Cancel)) {
    if (GxTaskUIBase* b = CancelButton(); b && b->CanOperate()) b->ReportEventCode(1);
    return 1;
  }
  const bool any = Fired(state, n.m_Up) || Fired(state, n.m_Down) || Fired(state, n.m_Left) ||
                   Fired(state, n.m_Right) || (n.m_Decide >= 0 && state.IsTriggered(n.m_Decide));
  if (!any) return 0;
  GxTaskUIBase* focus = ui.GetFocus();
  // Focus moves onto the first button only when it is not already inside this dialog. Navigation
  // and decide keys return 1 either way.
  if (!focus || focus->GetParent() != this) {
    if (GxTaskUIBase* b = FirstButton(); b && b->CanOperate()) ui.SetFocus(b);
  }
  return 1;
}

void GxMakeScreenSystemParts(SeqSystem& system) {
  SeqSystem::MakeDefaultParts(system);
  GxTaskManage* tm = system.GetManager();
  const DBUILayout* layouts = GxUIManage::Get().GetLayoutTable();
  for (const char16_t* name : {u"dlg_shutdown", u"dlg_user"}) {
    bool hasRows = false;
    for (int32_t id = 0; layouts && id <= layouts->GetHighestID() && !hasRows; ++id)
      if (const DBUILayoutRow* row = layouts->GetRow(id)) hasRows = row->m_ParentName == name && row->m_Create != 0;
    if (!hasRows) continue;
    // the built-in dialog gives way to the game's
    GxSystemPanel* old = system.GetPart(name);
    if (old) {
      // The old part loses its local name before a new panel with the same name is made.
      system.UnregisterLocalTask(name, 0, old);
      old->Hide();
      old->Kill();
    }
    auto* dialog = new GxScreenDialog(tm, &system, name, kDialogOrder);
    // Only the quit dialog gets a fixed text here.
    if (GxString(name) == u"dlg_shutdown") dialog->SetText(u"ゲームを終了しますか？");
    dialog->Build(name);
  }
}
