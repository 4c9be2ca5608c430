// The system sequence's two dialogs (the quit confirmation "dlg_shutdown"
// and the user dialog "dlg_user") built from the game's UI tables, so that
// they look like the rest of the game and the keys and the pad answer them:
// the layout rows under "dlg_shutdown" and "dlg_user" give the frame and the
// buttons ("btn_dlgshutdown_yes" ...); the dialog draws its text over the
// frame. A game without those rows keeps the built-in dialogs.
// See docs/screens.md.
#pragma once

#include "task/seq_system.h"
#include "task/system_ui.h"

class GxTaskUIBase;

class GxScreenDialog : public GxSystemPanel {
 public:
  GxScreenDialog(GxTaskManage* manager, GxTaskBase* parent, GxStringView localName, float order);

  // Builds the frame and buttons from the layout rows of `rows`; false when
  // there are none.
  bool Build(GxStringView rows);
  // Shown one modal level up: the buttons take that level, and the visible
  // ones are spread evenly over the width.
  void Show() override;
  void Hide() override;
  int PostUpdate(int step, int64_t delta) override;
  int Render(int param, int list) override;
  // The keys while it shows: a direction or decide first moves the focus
  // onto the first button; cancel presses "no" (or "cancel", or the lone
  // "ok"). Every navigation key is taken, so nothing below moves.
  int OnKeyAction(const GxKeyActionState& state, int step, int64_t delta) override;

  // The visible button for a cancel, or null.
  GxTaskUIBase* CancelButton() const;
  GxTaskUIBase* FirstButton() const;

 private:
  void ArrangeButtons();
  float m_Order;
  float m_TextTop = 24;
  float m_TextHeight = 120;
};

// The parts maker of the system sequence: the two dialogs from the tables
// when they have rows, every other part (and a dialog without rows) as the
// built-in one.
void GxMakeScreenSystemParts(SeqSystem& system);
