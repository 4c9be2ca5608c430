// Widgets driven through the engine's input path (the task manager's
// listener calls and key-action dispatch, as the core makes them from
// window events) on a running screen that records the UI events it
// handles, in order. No drawing here: the pictures are ui_render_test.
#include <gtest/gtest.h>

#include "content/content.h"
#include "ui/ui_buttons.h"
#include "ui/ui_lists.h"
#include "ui/ui_panels.h"
#include "ui/ui_sliders.h"
#include "ui/ui_text_widgets.h"
#include "ui_test_util.h"

using namespace ui_test;

namespace {

constexpr int kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kDecide = 4, kCancel = 5;

class Widgets : public ::testing::Test, public Screen {};

}  // namespace

// --- the hover and press cycle ------------------------------------------------------------------

TEST_F(Widgets, ButtonHoverPressLeaveInOrderWithTheImageIndexOfEachState) {
  auto* b = Make<GxTaskUIButtonIs>(UITYPE_BUTTON_IS, u"btn_a", 100, 100, Module(0, 80, 30, 4, 2));
  Step();
  EXPECT_EQ(b->GetClientWidth(), 72);  // a client size of 0 is the size less both margins
  EXPECT_EQ(Move(50, 50), 0);
  EXPECT_EQ(Move(110, 110), 0);  // inside: enter, not consumed (no move block)
  Step();
  EXPECT_EQ(b->GetImageIndex(), 2);
  EXPECT_EQ(Down(110, 110), 1);  // consumed: the event block is on
  Step();
  EXPECT_EQ(b->GetImageIndex(), 1);
  Steps(14);
  EXPECT_EQ(b->GetImageIndex(), 1);  // the pressed look lasts 15 updates
  Step();
  EXPECT_EQ(b->GetImageIndex(), 2);
  EXPECT_EQ(Up(300, 300), 0);  // releases are never consumed
  Move(300, 300);
  Step();
  EXPECT_EQ(b->GetImageIndex(), 0);
  EXPECT_EQ(Handled(), (Events{"7:btn_a", "1:btn_a", "8:btn_a"}));
  // the hit rectangle is the client rectangle: the margin does not press
  EXPECT_EQ(Down(102, 110), 0);
  EXPECT_EQ(Down(179.5f, 110), 0);
  EXPECT_EQ(Handled(), (Events{}));
}

TEST_F(Widgets, ThePressGoesToTheFirstWidgetInTreeOrderAndRefusalsAreNotConsumed) {
  auto* a = Make(UITYPE_BUTTON_IS, u"btn_a", 0, 0, Module(0, 100, 100));
  auto* b = Make(UITYPE_BUTTON_IS, u"btn_b", 50, 50, Module(0, 100, 100));
  Step();
  EXPECT_EQ(Down(60, 60), 1);
  EXPECT_EQ(Handled(), (Events{"1:btn_a"}));
  a->SetEnabled(false);
  EXPECT_EQ(Down(60, 60), 1);  // the disabled one lets it through
  EXPECT_EQ(Handled(), (Events{"1:btn_b"}));
  b->SetEventBlock(false);
  EXPECT_EQ(Down(60, 60), 0);  // handled but passed on
  EXPECT_EQ(Handled(), (Events{"1:btn_b"}));
  b->Hide();
  EXPECT_EQ(Down(60, 60), 0);
  EXPECT_EQ(Handled(), (Events{}));
}

TEST_F(Widgets, DisabledEventReportStopsTheEventButNotTheHoverLook) {
  auto* b = Make<GxTaskUIButtonIs>(UITYPE_BUTTON_IS, u"btn_a", 0, 0, Module(0, 50, 50));
  b->DisableEventReport(UIEVENT_ENTER);
  EXPECT_FALSE(b->IsEventReported(7));
  EXPECT_FALSE(b->IsEventReported(39));  // code mod 32 = 7
  b->EnableEventReport(39);
  EXPECT_TRUE(b->IsEventReported(7));
  b->DisableEventReport(7);
  Step();
  Move(10, 10);
  Step();
  EXPECT_EQ(b->GetImageIndex(), 2);
  Down(10, 10);
  EXPECT_EQ(Handled(), (Events{"1:btn_a"}));
}

TEST_F(Widgets, PanelsReactOverTheirWholeRectangleAndTheMoveBlockConsumesMoves) {
  auto* p = Make(UITYPE_PANEL_IS, u"panel", 10, 10, Module(0, 100, 40, 30, 10));
  Step();
  EXPECT_EQ(Move(12, 12), 0);
  p->SetMouseMoveBlock(true);
  EXPECT_EQ(Move(13, 13), 1);
  EXPECT_EQ(Down(12, 12), 1);
  EXPECT_EQ(Move(500, 500), 0);
  Step();  // the leave is found in the update
  EXPECT_EQ(Handled(), (Events{"7:panel", "1:panel", "8:panel"}));
}

TEST_F(Widgets, ActionsEndedIsRaisedOnceWhenTheLastActionEnds) {
  auto* b = Make<GxTaskUIBase>(UITYPE_BUTTON_IS, u"btn_a", 0, 0, Module(0, 10, 10));
  b->AddFadeOut(0, 30);
  b->AddFadeIn(1, 50);
  Steps(2);
  EXPECT_EQ(Handled(), (Events{}));
  Steps(2);
  EXPECT_EQ(Handled(), (Events{"25:btn_a"}));
  // a disabled widget still reports it; a hidden one does not pass the gate
  b->SetEnabled(false);
  b->AddFadeIn(0, 10);
  Steps(2);
  EXPECT_EQ(Handled(), (Events{"25:btn_a"}));
}

// --- chain rules, modality and locks ---------------------------------------------------------------

TEST_F(Widgets, ModalityFollowsTheChainAndReportingIgnoresTheGate) {
  auto* outside = Make(UITYPE_BUTTON_IS, u"btn_out", 0, 0, Module(0, 50, 50));
  auto* dialog = Make(UITYPE_PANEL_IS, u"dlg_test", 200, 200, Module(0, 300, 200));
  auto* inside = Make(UITYPE_BUTTON_IS, u"btn_in", 10, 10, Module(0, 50, 50), dialog);
  dialog->SetModalFlag(true);
  dialog->SetModalPriority(ui.RaiseModalLevel());
  Step();
  EXPECT_EQ(inside->GetModalPriorityInChain(), 1);  // its own flag is off: the dialog's counts
  EXPECT_EQ(Down(20, 20), 0);                       // below the modal level
  EXPECT_EQ(Down(220, 220), 1);
  ui.RaiseModalLevel();
  EXPECT_EQ(Down(220, 220), 0);                     // level 2, chain priority 1
  EXPECT_EQ(outside->ReportEventCode(1), 1);        // code still reaches the screen
  EXPECT_EQ(Handled(), (Events{"1:btn_in", "1:btn_out"}));
  EXPECT_EQ(ui.LowerModalLevel(), 1);
  EXPECT_EQ(ui.LowerModalLevel(), 0);
  EXPECT_EQ(ui.LowerModalLevel(), 0);
}

TEST_F(Widgets, LocksAndDisablingAreInheritedFromParentWidgets) {
  auto* parent = Make(UITYPE_PANEL_IS, u"panel", 0, 0, Module(0, 300, 300));
  auto* child = Make(UITYPE_BUTTON_IS, u"btn_c", 10, 10, Module(0, 50, 50), parent);
  Step();
  EXPECT_EQ(child->Unlock(), 0);
  parent->Lock();
  parent->Lock();
  EXPECT_TRUE(child->IsLockedInChain());
  EXPECT_EQ(child->GetLockCount(), 0);
  EXPECT_EQ(Down(20, 20), 0);
  EXPECT_EQ(parent->Unlock(), 1);
  parent->ResetLock();
  EXPECT_EQ(Down(20, 20), 1);
  parent->SetEnabled(false);
  EXPECT_FALSE(child->IsEnabledInChain());
  EXPECT_EQ(Down(20, 20), 0);
  EXPECT_EQ(Handled(), (Events{"1:btn_c"}));
  // the input counter 0 blocks everything
  parent->SetEnabled(true);
  ui.SetInputCounter(0, 1);
  EXPECT_EQ(Down(20, 20), 0);
  ui.SetInputCounter(0, 0);
}

TEST_F(Widgets, AlphaTopMostAndCentringFollowTheParents) {
  auto* parent = Make(UITYPE_PANEL_IS, u"panel", 0, 0, Module(0, 300, 200));
  auto* child = Make(UITYPE_BUTTON_IS, u"btn_c", 0, 0, Module(0, 100, 50), parent);
  parent->SetImageAlpha(128);
  child->SetImageAlpha(128);
  EXPECT_EQ(child->GetAlphaInChain(), 128 * 128 / 255);
  EXPECT_FALSE(child->IsTopMostInChain());
  parent->SetTopMost(true);
  EXPECT_TRUE(child->IsTopMostInChain());
  child->CenterX(5);
  child->CenterY(0);
  EXPECT_EQ(child->GetPosition().x, 5 + 100);
  EXPECT_EQ(child->GetPosition().y, 75);
  parent->CenterX(0);  // under a plain folder: the screen
  EXPECT_EQ(parent->GetPosition().x, (1024 - 300) / 2);
  Step();
  // top-most widgets go to the later render list
  EXPECT_EQ(tm.GetRenderList(UI_RENDER_LIST_TOPMOST).size(), 2u);
}

TEST_F(Widgets, RoundedValuesGoTowardsTheLimits) {
  auto* w = Make(UITYPE_NULL, u"null", 0, 0, Module(0, 1, 1));
  struct Case {
    double min, max, value;
    int32_t rounded;
  } cases[] = {{0, 100, 49.5, 50}, {0, 100, 49.4, 49}, {0, 10, 10.7, 10}, {-100, -1, -49.5, -50},
               {-100, -1, -100.9, -100}, {-10, 10, 3.7, 3}, {-10, 10, -3.7, -3}};
  for (const Case& c : cases) {
    w->SetMax(c.max);
    w->SetMin(c.min);
    w->SetValue(c.value);
    EXPECT_EQ(w->GetValueRounded(), c.rounded) << c.min << ".." << c.max << " " << c.value;
  }
}

// --- buttons ------------------------------------------------------------------------------------------------

TEST_F(Widgets, TogglesFlipBeforeTheScreenHearsAndRadioGroupsStayUnderTheirParent) {
  auto* t = Make<GxTaskUIToggleButtonIs>(UITYPE_TOGGLE_BUTTON_IS, u"btn_t", 0, 0, Module(0, 40, 40));
  auto* box1 = Make(UITYPE_PANEL_IS, u"box1", 100, 0, Module(0, 200, 50));
  auto* box2 = Make(UITYPE_PANEL_IS, u"box2", 100, 100, Module(0, 200, 50));
  GxTaskUIRadioButtonIs* r[4];
  for (int i = 0; i < 2; ++i) {
    r[i] = static_cast<GxTaskUIRadioButtonIs*>(GxCreateUIByType(UITYPE_RADIO_BUTTON_IS, box1, u"btn_r", i));
    r[i + 2] = static_cast<GxTaskUIRadioButtonIs*>(GxCreateUIByType(UITYPE_RADIO_BUTTON_IS, box2, u"btn_r", i + 2));
  }
  for (int i = 0; i < 4; ++i) {
    r[i]->ApplyModule(Module(UITYPE_RADIO_BUTTON_IS, 40, 40));
    r[i]->SetPosition(GxVector3{static_cast<float>(i % 2) * 50, 0, 0});
    r[i]->SetGroup(7);
  }
  Step();
  // a plain toggle waits for its screen unless it flips by itself
  Down(10, 10);
  EXPECT_FALSE(t->GetValueFlag());
  t->SetAutoToggle(true);
  Down(10, 10);
  EXPECT_TRUE(t->GetValueFlag());
  EXPECT_EQ(Handled(), (Events{"1:btn_t", "1:btn_t"}));
  Down(110, 10);   // r0
  seq->ProcessUIEvents();
  Down(110, 110);  // r2, same group number under the other parent
  seq->ProcessUIEvents();
  Down(160, 10);   // r1
  EXPECT_FALSE(r[0]->GetValueFlag());
  EXPECT_TRUE(r[1]->GetValueFlag());
  EXPECT_TRUE(r[2]->GetValueFlag());
  EXPECT_FALSE(r[3]->GetValueFlag());
  // the value is already changed when the screen receives the press
  seq->ProcessUIEvents();
  EXPECT_EQ(seq->values, (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(Handled(), (Events{"1:btn_r", "1:btn_r", "1:btn_r"}));
}

TEST_F(Widgets, PressButtonRepeatsWhileHeldAndEveryWayOfLettingGoEndsIt) {
  auto* p = Make<GxTaskUIPressButtonIs>(UITYPE_PRESS_BUTTON_IS, u"btn_rep", 0, 0, Module(0, 40, 40));
  p->SetEventIntervalFrame(3);
  Step();
  Down(10, 10);
  Steps(7);
  EXPECT_EQ(p->GetValueInt(), 3);
  EXPECT_EQ(Handled(), (Events{"1:btn_rep", "16:btn_rep", "16:btn_rep", "16:btn_rep"}));
  Up(500, 500);  // released outside
  EXPECT_EQ(p->GetValueInt(), 0);
  Steps(6);
  EXPECT_EQ(Handled(), (Events{}));

  // hidden while held, then a dialog while held: each ends the repeat
  Down(10, 10);
  Step();
  p->Hide();
  Steps(4);
  p->Show();
  Down(10, 10);
  Step();
  ui.RaiseModalLevel();
  Steps(4);
  ui.LowerModalLevel();
  EXPECT_FALSE(p->IsHolding());
  EXPECT_EQ(Handled(), (Events{"1:btn_rep", "16:btn_rep", "1:btn_rep", "16:btn_rep"}));
}

TEST_F(Widgets, AWidgetKilledWhilePressedGoesQuietlyAndLeavesNoDanglingLinks) {
  auto* p = Make<GxTaskUIPressButtonIs>(UITYPE_PRESS_BUTTON_IS, u"btn_rep", 0, 0, Module(0, 40, 40));
  auto* s = Make<GxTaskUIHSliderIs>(UITYPE_HSLIDER_IS, u"hsld_a", 100, 0, Module(0, 200, 20));
  s->SetLinkedWidget(p);
  ui.SetFocus(p);
  Step();
  Down(10, 10);
  Step();
  p->Kill();
  Steps(3);  // the maintenance pass deletes it
  Up(10, 10);
  EXPECT_EQ(s->GetLinkedWidget(), nullptr);
  EXPECT_EQ(ui.GetFocus(), nullptr);
  Down(150, 10);  // the slider no longer calls the deleted widget
  EXPECT_EQ(Handled(), (Events{"7:btn_rep", "1:btn_rep", "16:btn_rep", "16:hsld_a"}));
}

TEST_F(Widgets, TimerButtonBecomesPressableWhenItsValueArrives) {
  auto* t = Make<GxTaskUITimerButtonIs>(UITYPE_TIMER_BUTTON_IS, u"btn_timer", 0, 0, Module(0, 40, 40));
  t->SetMax(100);
  t->SetAutoCountUpValue(1);
  Step();
  EXPECT_FALSE(t->IsAvailable());
  EXPECT_EQ(Down(10, 10), 0);
  Steps(98);
  EXPECT_FALSE(t->IsAvailable());
  Step();
  EXPECT_TRUE(t->IsAvailable());
  Steps(20);
  EXPECT_EQ(t->GetValueInt(), 100);
  EXPECT_EQ(Down(10, 10), 1);
  EXPECT_EQ(Handled(), (Events{"1:btn_timer"}));
  struct Case {
    int mode;
    double value;
    bool available;
  } cases[] = {{2, 0, true}, {2, 1, false}, {3, 99, true}, {3, 100, false}, {4, 1, true}, {4, 0, false}, {9, 0, true}};
  t->SetAutoCountUpValue(0);
  for (const Case& c : cases) {
    t->SetAutoEnableMode(c.mode);
    t->SetValue(c.value);
    EXPECT_EQ(t->IsAvailable(), c.available) << c.mode << " " << c.value;
  }
}

// --- sliders, bars, spin ---------------------------------------------------------------------------------

TEST_F(Widgets, SliderJumpsDragsOffItsTrackAndEndsTheDragOnAReleaseAnywhere) {
  auto* s = Make<GxTaskUIHSliderIs>(UITYPE_HSLIDER_IS, u"hsld_vol", 100, 100, Module(0, 200, 20));
  auto* linked = Make(UITYPE_NULL, u"value", 0, 0, Module(0, 1, 1));
  s->SetLinkedWidget(linked);
  std::vector<int> sounds;
  tm.SetSystemSoundHook([&](int sound, int) { sounds.push_back(sound); });
  Step();
  EXPECT_EQ(s->GetMax(), 100);  // sliders default to 0 .. 100
  EXPECT_EQ(Down(200, 110), 1);  // on the track at 100 of 200
  EXPECT_DOUBLE_EQ(s->GetValue(), 50);
  EXPECT_EQ(linked->GetValueInt(), 50);
  EXPECT_TRUE(s->IsDragging());
  Step();
  EXPECT_GT(s->GetKnobPos(), 0);  // gliding towards 100
  EXPECT_LT(s->GetKnobPos(), 100);
  Move(250, 300);  // dragged down and away from the track: still follows x
  EXPECT_DOUBLE_EQ(s->GetValue(), 75);
  Move(900, 300);  // far past the end: clamped
  EXPECT_DOUBLE_EQ(s->GetValue(), 100);
  EXPECT_DOUBLE_EQ(s->GetKnobPos(), 200);
  Up(900, 300);
  EXPECT_FALSE(s->IsDragging());
  Move(120, 110);
  EXPECT_DOUBLE_EQ(s->GetValue(), 100);
  EXPECT_EQ(Handled(), (Events{"16:hsld_vol", "16:hsld_vol", "16:hsld_vol", "7:hsld_vol"}));
  EXPECT_EQ(sounds, (std::vector<int>{4, 5}));  // grabbed, let go
}

TEST_F(Widgets, SliderMappingsAndTheWidenedHitArea) {
  auto* s = Make<GxTaskUIHSliderIs>(UITYPE_HSLIDER_IS, u"hsld_a", 100, 100, Module(0, 200, 20));
  Step();
  EXPECT_DOUBLE_EQ(s->ValueToPixel(25), 50);
  EXPECT_DOUBLE_EQ(s->PixelToValue(-1), 0);
  EXPECT_DOUBLE_EQ(s->PixelToValue(250), 100);
  EXPECT_DOUBLE_EQ(s->PixelDeltaToValue(20), 10);
  s->SetMax(0);
  EXPECT_DOUBLE_EQ(s->ValueToPixel(30), 0);
  EXPECT_DOUBLE_EQ(s->PixelToValue(120), 0);
  EXPECT_DOUBLE_EQ(s->PixelDeltaToValue(20), 0);
  Down(150, 110);
  Up(150, 110);
  EXPECT_DOUBLE_EQ(s->GetValue(), 0);
  // the vertical one measures along y, the minimum at the top
  auto* v = Make<GxTaskUIVSliderIs>(UITYPE_VSLIDER_IS, u"vsld_a", 500, 100, Module(0, 20, 200));
  Step();
  Down(510, 250);
  Up(510, 250);
  EXPECT_DOUBLE_EQ(v->GetValue(), 75);
  EXPECT_FALSE(v->HitTest(505, 99));  // without a knob image there is no half-knob margin
}

TEST_F(Widgets, ProgressBarGlidesAndAPlainSetJumps) {
  auto* bar = Make<GxTaskUIHBarIs>(UITYPE_HBAR_IS, u"bar", 0, 0, Module(0, 100, 10));
  bar->SetMax(100);
  bar->SetValueAnimated(100, 1000);
  Steps(30, 16666);  // 16 ms of whole milliseconds each
  EXPECT_NEAR(bar->GetShownValue(), 48, 0.1);
  bar->SetValueAnimated(100.0, 1000);
  bar->FinishAnimation();
  bar->SetValue(0.0);
  bar->SetValueAnimated(100.0, 1000);
  Steps(5, 100000);
  EXPECT_DOUBLE_EQ(bar->GetShownValue(), 50);
  // a new target starts from what is shown
  bar->SetValueAnimated(0.0, 1000);
  EXPECT_DOUBLE_EQ(bar->GetShownValue(), 50);
  bar->SetValue(20.0);
  EXPECT_DOUBLE_EQ(bar->GetShownValue(), 20);
  EXPECT_FALSE(bar->IsAnimating());
  bar->SetValueAnimated(80.0, 100);
  Steps(2, 100000);
  EXPECT_FALSE(bar->IsAnimating());
  EXPECT_DOUBLE_EQ(bar->GetShownValue(), 80);
  bar->SetMax(60);
  EXPECT_DOUBLE_EQ(bar->GetValue(), 60);
}

// --- lists, menus, pop-ups ---------------------------------------------------------------------------------

TEST_F(Widgets, ListBoxHoversScrollsAndSelectsWithThePreviousSelection) {
  auto* list = Make<GxTaskUIListBoxFx>(UITYPE_LIST_BOX_FX, u"lbox", 0, 0, Module(0, 200, 51));
  auto* desc = Make(UITYPE_NULL, u"desc", 0, 0, Module(0, 1, 1));
  auto* slider = Make(UITYPE_VSLIDER_IS, u"vsld", 300, 0, Module(0, 20, 100));
  list->SetTextFont(1);
  list->SetLinkedDescription(desc);
  list->SetLinkedSlider(slider);
  for (int i = 0; i < 6; ++i) list->AddItem(GxFormat(u"item%d", i), GxFormat(u"about %d", i), i != 1);
  Step();
  ASSERT_EQ(list->GetRowHeight(), 17);
  EXPECT_EQ(list->GetVisibleRows(), 3);
  EXPECT_EQ(slider->GetMax(), 3);
  Move(10, 40);
  EXPECT_EQ(list->GetHoveredRow(), 2);
  EXPECT_EQ(desc->GetText(), u"about 2");
  Move(10, 20);  // a disabled item does not hover
  EXPECT_EQ(list->GetHoveredRow(), -1);
  EXPECT_EQ(desc->GetText(), u"");
  Down(10, 40);
  Wheel(10, 40, -120);  // down one notch
  EXPECT_EQ(list->GetValueInt(), 1);
  EXPECT_EQ(list->GetSelection(), -1);
  EXPECT_EQ(slider->GetValueInt(), 1);
  Down(10, 5);  // row 0 of the view = item 1, disabled: clears
  Down(10, 40);  // item 3
  EXPECT_EQ(list->GetSelection(), 3);
  EXPECT_EQ(Handled(), (Events{"7:lbox", "15:lbox", "15:lbox", "15:lbox"}));
  Down(10, 22);  // item 2: the event carries the new and the previous selection
  seq->ProcessUIEvents();
  ASSERT_EQ(seq->records.size(), 1u);
  EXPECT_EQ(seq->records[0].m_Param, 2);
  EXPECT_EQ(seq->records[0].m_Param2, 3);
  seq->Take();
}

TEST_F(Widgets, MenuChoosesEnabledRowsBelowItsHead) {
  auto* menu = Make<GxTaskUIMenuIs>(UITYPE_MENU_IS, u"menu", 0, 0, Module(0, 200, 20));
  menu->AddRow({u"one"});
  menu->AddRow({u"two"}, false);
  menu->AddRow({u"three", u"3"});
  Step();
  EXPECT_EQ(Down(10, 10), 0);  // the head
  EXPECT_EQ(Down(10, 50), 1);  // row 1: disabled, clears
  EXPECT_EQ(menu->GetChosenRow(), -1);
  EXPECT_EQ(Down(10, 70), 1);
  EXPECT_EQ(menu->GetChosenRow(), 2);
  Step();
  ASSERT_EQ(seq->records.size(), 1u);
  EXPECT_EQ(seq->records[0].m_EventCode, 15);
  EXPECT_EQ(seq->records[0].m_Param, 2);
  seq->Take();
}

TEST_F(Widgets, SpinButtonStepsRepeatsAcceleratesAndClamps) {
  auto* spin = Make<GxTaskUISpinButtonIs>(UITYPE_SPIN_BUTTON_IS, u"spin", 0, 0, Module(0, 200, 30));
  spin->SetMax(500);
  spin->SetMin(0);
  Step();
  // without pictures the parts have no size: nothing to press
  EXPECT_EQ(Down(5, 15), 0);
  EXPECT_EQ(spin->PartAt(5, 15), GxTaskUISpinButtonIs::kNone);
  // by the keys: right is up, left is down, decide is clear
  ui.SetFocus(spin);
  Key(kRight);
  Step();
  Key(kRight);
  EXPECT_EQ(spin->GetValueInt(), 2);
  Step();
  Key(kLeft);
  Step();
  Key(kLeft);
  Step();
  Key(kLeft);  // at the minimum: no change, no event
  EXPECT_EQ(spin->GetValueInt(), 0);
  spin->SetValue(40);
  Step();
  Key(kDecide);
  EXPECT_EQ(spin->GetValueInt(), 0);
  EXPECT_EQ(Handled(), (Events{"7:spin", "16:spin", "16:spin", "16:spin", "16:spin", "16:spin"}));
}

TEST_F(Widgets, DropMenuIsModalAndAnyPressClosesIt) {
  auto* other = Make(UITYPE_BUTTON_IS, u"btn_other", 600, 600, Module(0, 50, 50));
  auto* menu = Make<GxTaskUIDropMenuIs>(UITYPE_DROP_MENU_IS, u"drop", 100, 100, Module(0, 0, 0));
  auto* item = Make(UITYPE_DROP_MENU_ITEM_IS, u"item", 0, 40, Module(0, 100, 30), menu);
  menu->Hide();
  Step();
  menu->Open();
  EXPECT_EQ(ui.GetModalLevel(), 1);
  EXPECT_EQ(item->GetPosition().y, 0);  // gliding out from the origin
  Steps(10);
  EXPECT_EQ(item->GetPosition().y, 40);
  EXPECT_EQ(Down(610, 610), 1);  // the press closes the menu instead
  EXPECT_FALSE(menu->IsOpen());
  EXPECT_FALSE(menu->IsVisible());
  EXPECT_EQ(ui.GetModalLevel(), 0);
  EXPECT_EQ(menu->GetModalPriority(), 0);
  Steps(10);
  menu->Open();
  Steps(10);
  EXPECT_EQ(Down(110, 150), 1);  // an item: chosen, and the menu closes
  EXPECT_FALSE(menu->IsOpen());
  EXPECT_EQ(ui.GetModalLevel(), 0);
  menu->Close();  // twice is harmless
  EXPECT_EQ(ui.GetModalLevel(), 0);
  (void)other;
  // the items' glides out ended; the glide back is hidden with the menu
  EXPECT_EQ(Handled(), (Events{"25:item", "25:item", "1:item"}));
}

// --- tool tips ----------------------------------------------------------------------------------------------------

TEST_F(Widgets, ToolTipBoxMeasuresPlacesAndFollowsTheHover) {
  auto* tip = Make<GxTaskUITipHelpIs>(UITYPE_TIP_HELP_IS, u"tip_help", 0, 0, Module(0, 0, 0));
  ui.SetToolTipWidget(tip);  // the system sequence's, in the game
  tip->SetTextFont(1);  // 15 pixels
  tip->SetText(u"あ");
  EXPECT_EQ(tip->GetWidth(), 32);
  EXPECT_EQ(tip->GetHeight(), 32);
  tip->SetWidth(160);
  tip->SetHeight(64);
  tip->PlaceAt(1000, 700);
  EXPECT_EQ(tip->GetPosition().x, 864);
  EXPECT_EQ(tip->GetPosition().y, 612);
  tip->SetText(u"一行目|二行目");
  EXPECT_EQ(tip->GetLines().size(), 2u);
  int32_t breaks = 0, widest = 0;
  tip->MeasureText(u"abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnop", breaks, widest);
  EXPECT_EQ(breaks, 1);  // 320 pixels a line
  tip->SetText(u"");
  EXPECT_FALSE(tip->IsVisible());

  auto* b = Make(UITYPE_BUTTON_IS, u"btn_help", 100, 100, Module(0, 50, 50));
  b->SetDescript(u"説明");
  b->SetAutoHelpTime(0);
  Step();
  Move(110, 110);
  Step(0);  // no time: not yet
  EXPECT_FALSE(tip->IsVisible());
  Step();
  EXPECT_TRUE(tip->IsVisible());
  EXPECT_EQ(tip->GetText(), u"説明");
  Move(400, 400);
  Steps(2);
  EXPECT_FALSE(tip->IsVisible());  // it goes with the hover
  b->SetAutoHelpTime(-1);
  Move(110, 110);
  Steps(5);
  EXPECT_FALSE(tip->IsVisible());
}

// --- the UI manager ---------------------------------------------------------------------------------------------

TEST_F(Widgets, TurningAutoOrSkipOffClearsTheAdventureToggles) {
  auto* adv = new GxSeqBase(&tm, root, u"SeqAvgMain");
  auto* win = Make(UITYPE_MESSAGE_WINDOW_FX, u"meswin", 0, 0, Module(0, 800, 200), adv);
  auto* autoBtn = Make(UITYPE_TOGGLE_BUTTON_IS, u"btn_auto", 0, 0, Module(0, 10, 10), win);
  auto* skipBtn = Make(UITYPE_TOGGLE_BUTTON_IS, u"btn_skip", 20, 0, Module(0, 10, 10), win);
  autoBtn->SetValue(true);
  skipBtn->SetValue(true);
  ui.SetAutoMode(true);
  EXPECT_TRUE(ui.IsAutoMode());
  EXPECT_TRUE(autoBtn->GetValueFlag());
  ui.SetAutoMode(false);
  EXPECT_FALSE(autoBtn->GetValueFlag());
  EXPECT_TRUE(skipBtn->GetValueFlag());
  ui.SetSkipMode(false);
  EXPECT_FALSE(skipBtn->GetValueFlag());
  ui.SetAutoCountdown(100);
  EXPECT_EQ(ui.CountDown(30), 70);
  EXPECT_EQ(ui.CountDown(300), 0);
  ui.SetHiddenByPlayer(true);
  ui.SetSwallowNextPress(true);
  EXPECT_TRUE(ui.IsHiddenByPlayer());
  EXPECT_TRUE(ui.IsSwallowNextPress());
}

// --- keyboard and pad navigation ---------------------------------------------------------------------------

TEST_F(Widgets, KeyActionsWalkTheFocusRingInLayoutOrderAndDecidePresses) {
  auto* a = Make<GxTaskUIButtonIs>(UITYPE_BUTTON_IS, u"btn_a", 0, 0, Module(0, 40, 40));
  Make(UITYPE_PANEL_IS, u"panel", 0, 100, Module(0, 40, 40));  // panels take no focus
  auto* b = Make<GxTaskUIToggleButtonIs>(UITYPE_TOGGLE_BUTTON_IS, u"btn_b", 100, 0, Module(0, 40, 40));
  auto* c = Make<GxTaskUIButtonIs>(UITYPE_BUTTON_IS, u"btn_c", 200, 0, Module(0, 40, 40));
  b->SetAutoToggle(true);
  c->SetEnabled(false);  // refused by the gate: skipped
  Step();
  EXPECT_EQ(Key(kDecide), 0);  // nothing focused: not consumed
  EXPECT_EQ(Key(kDown), 1);
  EXPECT_EQ(ui.GetFocus(), a);
  Step();
  EXPECT_EQ(a->GetImageIndex(), 2);  // the focus has the hover look
  Key(kRight);
  EXPECT_EQ(ui.GetFocus(), b);
  Step();
  Key(kDecide);
  Key(kDecide, false);
  EXPECT_TRUE(b->GetValueFlag());
  Step();
  Key(kDown);  // wraps around
  EXPECT_EQ(ui.GetFocus(), a);
  Step();
  Key(kUp);
  EXPECT_EQ(ui.GetFocus(), b);
  Step();
  // the pointer takes over
  Move(10, 10);
  EXPECT_EQ(ui.GetFocus(), nullptr);
  EXPECT_EQ(Handled(), (Events{"7:btn_a", "8:btn_a", "7:btn_b", "1:btn_b", "8:btn_b", "7:btn_a", "8:btn_a", "7:btn_b",
                              "8:btn_b", "7:btn_a"}));
}

TEST_F(Widgets, KeyNavigationRespectsDialogsSlidersHoldsAndTheBackButton) {
  auto* back = Make(UITYPE_BUTTON_IS, u"btn_back", 0, 0, Module(0, 40, 40));
  auto* s = Make<GxTaskUIHSliderIs>(UITYPE_HSLIDER_IS, u"hsld_vol", 100, 0, Module(0, 200, 20));
  auto* rep = Make<GxTaskUIPressButtonIs>(UITYPE_PRESS_BUTTON_IS, u"btn_rep", 400, 0, Module(0, 40, 40));
  Step();
  EXPECT_EQ(Key(kCancel), 1);  // like a right click on a screen with a back button
  ui.SetFocus(s);
  Step();
  Key(kRight);
  EXPECT_DOUBLE_EQ(s->GetValue(), 5);  // a twentieth of the range
  Step();
  Key(kLeft);
  EXPECT_DOUBLE_EQ(s->GetValue(), 0);
  Step();
  Key(kDown);
  EXPECT_EQ(ui.GetFocus(), rep);
  Step();
  Key(kDecide);  // held by the key: repeats until the key goes up
  Steps(3);
  Key(kDecide, false);
  Steps(3);
  EXPECT_FALSE(rep->IsHolding());
  EXPECT_EQ(Handled(), (Events{"1:btn_back", "7:hsld_vol", "16:hsld_vol", "16:hsld_vol", "8:hsld_vol",
                              "7:btn_rep", "1:btn_rep", "16:btn_rep", "16:btn_rep", "16:btn_rep"}));
  // a modal dialog keeps the focus inside it
  auto* dialog = Make(UITYPE_PANEL_IS, u"dlg", 500, 500, Module(0, 200, 100));
  auto* yes = Make(UITYPE_BUTTON_IS, u"btn_yes", 10, 10, Module(0, 40, 40), dialog);
  auto* no = Make(UITYPE_BUTTON_IS, u"btn_no", 60, 10, Module(0, 40, 40), dialog);
  dialog->SetModalFlag(true);
  dialog->SetModalPriority(ui.RaiseModalLevel());
  Step();
  Key(kDown);
  EXPECT_EQ(ui.GetFocus(), yes);
  Step();
  Key(kDown);
  EXPECT_EQ(ui.GetFocus(), no);
  Step();
  Key(kDown);
  EXPECT_EQ(ui.GetFocus(), yes);
  EXPECT_EQ(Key(kCancel), 0);  // the back button is outside the dialog
  EXPECT_FALSE(GxUIPressBack(seq));  // and so is a right click's
  ui.LowerModalLevel();
  EXPECT_TRUE(GxUIPressBack(seq));
  back->Hide();
  EXPECT_FALSE(GxUIPressBack(seq));
  dialog->SetModalPriority(ui.RaiseModalLevel());
  // a screen that handles its keys itself
  ui.SetNavigationEnabled(seq, false);
  Step();
  EXPECT_EQ(Key(kDown), 0);
  EXPECT_EQ(ui.GetFocus(), yes);
  EXPECT_EQ(Handled(), (Events{"7:btn_yes", "8:btn_yes", "7:btn_no", "8:btn_no", "7:btn_yes", "1:btn_back"}));
}

// --- saving ------------------------------------------------------------------------------------------------------------

namespace {
std::string SaveTask(GxTaskBase* t) {
  char* mem = nullptr;
  size_t size = 0;
  FILE* fp = open_memstream(&mem, &size);
  {
    GxContentBinaryWriter w(fp);
    w.WriteHeader("BTASK", 100);
    EXPECT_TRUE(t->Save(w));
  }
  std::fclose(fp);
  std::string bytes(mem, size);
  std::free(mem);
  return bytes;
}
bool LoadTask(GxTaskBase* t, const std::string& bytes) {
  auto r = GxCreateContentReader(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                                 false);
  uint32_t version = 0;
  return r->ReadHeader("BTASK", version) && t->Load(*r);
}
}  // namespace

TEST_F(Widgets, AMessageWindowResumesMidMessageAfterLoadingAndWidgetsKeepTheirFields) {
  GxTextSettings settings;
  settings.m_TextWaitTime = 10;
  ui.SetTextSettings(&settings);
  auto* win = Make<GxTaskUIMessageWindowFx>(UITYPE_MESSAGE_WINDOW_FX, u"meswin", 0, 500,
                                            Module(0, 800, 200, 20, 20));
  EXPECT_EQ(win->GetLayout().GetTextRegionWidth(), 760);
  win->SetMessage(u"一二三四五%c六七八", true, false, false, false);
  Step(25000);  // three letters of 10 ms
  EXPECT_EQ(win->GetShownCount(), 3);
  win->SetLabel(u"label");
  win->SetImageAlpha(200);
  const std::string saved = SaveTask(win);

  auto* copy = Make<GxTaskUIMessageWindowFx>(UITYPE_MESSAGE_WINDOW_FX, u"copy", 0, 0, Module(0, 10, 10));
  ASSERT_TRUE(LoadTask(copy, saved));
  EXPECT_EQ(copy->GetShownCount(), 3);
  EXPECT_EQ(copy->GetProcessPos(), 3);
  EXPECT_TRUE(copy->IsRead());  // a loaded message counts as read
  EXPECT_EQ(copy->GetLabel(), u"label");
  EXPECT_EQ(copy->GetImageAlpha(), 200);
  EXPECT_EQ(copy->GetWidth(), 800);
  Step(100000);
  EXPECT_TRUE(copy->IsClickWaiting());
  EXPECT_EQ(copy->GetShownCount(), 5);
  EXPECT_FALSE(copy->Advance());
  Step(100000);
  EXPECT_TRUE(copy->Advance());
  // a truncated record fails without harm
  EXPECT_FALSE(LoadTask(copy, saved.substr(0, saved.size() / 2)));

  // a press button's hold is never saved
  auto* rep = Make<GxTaskUIPressButtonIs>(UITYPE_PRESS_BUTTON_IS, u"btn_rep", 0, 0, Module(0, 40, 40));
  rep->SetEventIntervalFrame(4);
  Step();
  Down(5, 5);
  Steps(2);
  const std::string held = SaveTask(rep);
  auto* rep2 = Make<GxTaskUIPressButtonIs>(UITYPE_PRESS_BUTTON_IS, u"btn_rep2", 0, 0, Module(0, 40, 40));
  ASSERT_TRUE(LoadTask(rep2, held));
  EXPECT_FALSE(rep2->IsHolding());
  EXPECT_EQ(rep2->GetValueInt(), 0);
  EXPECT_EQ(rep2->GetEventIntervalFrame(), 4);
  ui.SetTextSettings(nullptr);
}

TEST_F(Widgets, TextLogKeepsItsLinesScrollsWithItsSliderAndDropsTheOldest) {
  auto* log = Make<GxTaskUITextLogFx>(UITYPE_TEXT_LOG_FX, u"log", 0, 0, Module(0, 300, 200));
  auto* s = Make<GxTaskUIVSliderIs>(UITYPE_VSLIDER_IS, u"vsld_log", 300, 0, Module(0, 20, 200));
  log->SetLinkedSlider(s);
  s->SetLinkedWidget(log);
  for (int i = 0; i < 20; ++i) log->AddLine(GxFormat(u"line %d", i), u"", 0xFFFFFFFFu);
  EXPECT_EQ(log->GetValueInt(), 4);
  EXPECT_EQ(s->GetMax(), 19);
  EXPECT_EQ(s->GetValueInt(), 4);
  Step();
  Down(310, 0);  // the slider to the top scrolls the log
  EXPECT_EQ(log->GetValueInt(), 0);
  log->SetMaxLine(10);
  log->AddLine(u"more", u"", 0);
  EXPECT_EQ(log->GetLineCount(), 10);
  log->SetAutoCrossout(true);
  log->SetCrossoutWaitTime(100);
  Steps(7, 16666);
  EXPECT_EQ(log->GetLineCount(), 9);
  s->Kill();
  Steps(3);
  log->AddLine(u"after", u"", 0);  // the slider is gone: nothing dangles
  EXPECT_EQ(log->GetLineCount(), 10);
}
