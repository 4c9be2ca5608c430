// Sequences: the start step, the cross-fade with its input hold and timing,
// and the system sequence's dialogs, notices, loading icon, music restraint
// and input gate.
#include <gtest/gtest.h>

#include "base/context.h"
#include "content/content.h"
#include "content/db_table.h"
#include "task/seq_system.h"
#include "task/shared_asset.h"
#include "task/task_actor.h"
#include "task_test_util.h"

using namespace task_test;

namespace {

// Sets up a recording system sequence and two fading sequences, A and B, with B holding a child
// task b1. Hears("b1") therefore tells whether B's subtree receives input.
class Transit : public ::testing::Test {
 protected:
  Transit() {
    sys = Named(new RecSeq(&trace, &tm, root, u"sys"), u"SeqSystem");
    // The system sequence is set before any switch, so it takes part from the first pass on.
    tm.SetSystemSequence(sys);
    a = Named(new RecTransit(&trace, &tm, root, u"A"), u"SeqA");
    b = Named(new RecTransit(&trace, &tm, root, u"B"), u"SeqB");
    new RecTask(&trace, &tm, b, u"b1");
  }
  // Switches slot 0 to `seq` and runs passes until it runs.
  void Enter(GxSeqBase* seq) {
    ASSERT_TRUE(tm.ChangeSequence(seq, 0, 0, 0));
    // ChangeSequence only queues the switch, so passes are run until slot 0 both holds seq and is
    // running. After 100 passes the loop gives up silently and leaves the failure to later
    // assertions.
    for (int i = 0; i < 100 && !(tm.GetWorkSlot(0).m_pCurrent == seq && tm.GetWorkSlot(0).m_Running); ++i) Pass(tm);
  }
  bool Hears(const char* tag) {
    // Clears the trace, sends one mouse move and one key, and is true only when both tag.Mouse and
    // tag.Key entries were recorded.
    trace.clear();
    tm.OnMouseMove(1, 1, 0);
    tm.OnKeyDown(13, 0);
    return !Only(trace, std::string(tag) + ".Mouse").empty() && !Only(trace, std::string(tag) + ".Key").empty();
  }
  Trace trace;
  GxTaskManage tm;
  // root is initialised after tm because of declaration order, which its constructor needs; moving
  // this member above tm would break that.
  GxTaskFolder* root = new GxTaskFolder(&tm, nullptr);
  RecSeq* sys;
  RecTransit* a;
  RecTransit* b;
};

}  // namespace

TEST_F(Transit, TheFirstScreenStartsWithoutAFade) {
  // Slot 0 held nothing before, so there is no old screen to fade from.
  ASSERT_TRUE(tm.ChangeSequence(a, 0, 0, 0));
  Pass(tm);
  EXPECT_FALSE(a->IsTransiting());
  EXPECT_TRUE(tm.GetWorkSlot(0).m_Running);  // the first update was the start step
  EXPECT_TRUE(Hears("A"));
}

TEST_F(Transit, TheIncomingScreenWaitsForTheFadeAndHearsNothingMeanwhile) {
  Enter(a);
  ASSERT_TRUE(tm.ChangeSequence(b, 0, 0, 0));
  tm.ApplySequenceChanges();
  ASSERT_TRUE(b->IsTransiting());
  // The fade timing is in milliseconds, while Step takes microseconds, so 100000 is 100 ms.
  EXPECT_EQ(b->GetTransitParam().m_TransitTimeTotal, 400);
  EXPECT_EQ(b->GetEventFlags(), TASKEVENT_SKIP_MOUSE | TASKEVENT_SKIP_KEYINPUT | TASKEVENT_SKIP_KEYACTION);
  EXPECT_FALSE(Hears("b1"));
  // frames of 100 ms: the captured screen fades with the progress
  const float progress[] = {0.25f, 0.5f, 0.75f};
  // Progress is (total - left) / total. After one 100 ms step, left is 300, so progress is 100 /
  // 400 = 0.25; then 0.5 and 0.75.
  for (float p : progress) {
    trace.clear();
    Step(tm, 0, 100000);
    EXPECT_EQ(Only(trace, "B.Update"), Trace{"B.UpdateInactive"});
    EXPECT_FLOAT_EQ(b->GetTransitParam().GetProgress(), p);
    EXPECT_FALSE(tm.GetWorkSlot(0).m_Running);
    // while it fades the sequence is in list 9 with parameter 1
    bool overlay = false;
    for (const GxRenderEntry& e : tm.GetRenderList(9)) overlay = overlay || (e.m_pTask == b && e.m_Param == SEQ_RENDER_TRANSIT);
    EXPECT_TRUE(overlay);
  }
  EXPECT_FALSE(Hears("b1"));
  // The fourth step brings the time left to 0: the fade ends, the start step runs, the event flags
  // clear and b1 hears input again.
  Step(tm, 0, 100000);  // 400 ms: the fade ends and the start step runs in the same update
  EXPECT_FALSE(b->IsTransiting());
  EXPECT_TRUE(tm.GetWorkSlot(0).m_Running);
  EXPECT_EQ(b->GetEventFlags(), 0u);
  EXPECT_TRUE(Hears("b1"));
  // Once the fade is over, B no longer appears in list 9.
  for (const GxRenderEntry& e : tm.GetRenderList(9)) EXPECT_NE(e.m_pTask, b);
}

TEST_F(Transit, CatchUpStepsCarryNoTime) {
  Enter(a);
  ASSERT_TRUE(tm.ChangeSequence(b, 0, 0, 0));
  tm.ApplySequenceChanges();
  // one late frame of 100 ms run as three steps: only the first has time
  Step(tm, 0, 100000);
  Step(tm, 1, 0);
  Step(tm, 2, 0);
  EXPECT_EQ(b->GetTransitParam().m_TransitTimeLeft, 300);
  // with a delta below a millisecond nothing advances
  Step(tm, 0, 999);
  EXPECT_EQ(b->GetTransitParam().m_TransitTimeLeft, 300);
}

TEST_F(Transit, OnlyATransitScreenLeavingStartsAFade) {
  // plain is a recording sequence without a fade. Leaving it starts none; only leaving the fading
  // sequence B does.
  auto* plain = Named(new RecSeq(&trace, &tm, root, u"P"), u"SeqPlain");
  Enter(plain);
  ASSERT_TRUE(tm.ChangeSequence(b, 0, 0, 0));
  tm.ApplySequenceChanges();
  EXPECT_FALSE(b->IsTransiting());  // a plain sequence left: no fade
  Pass(tm);
  EXPECT_TRUE(tm.GetWorkSlot(0).m_Running);
  ASSERT_TRUE(tm.ChangeSequence(a, 0, 0, 0));
  tm.ApplySequenceChanges();
  EXPECT_TRUE(a->IsTransiting());
  // a sequence that leaves while it still fades cancels its fade; the plain
  // one coming in has none
  ASSERT_TRUE(tm.ChangeSequence(plain, 0, 0, 0));
  tm.ApplySequenceChanges();
  EXPECT_FALSE(a->IsTransiting());
  EXPECT_EQ(a->GetEventFlags(), 0u);
  Pass(tm);
  EXPECT_TRUE(tm.GetWorkSlot(0).m_Running);
}

TEST(TransitParam, ProgressAndSaving) {
  GxTransitParam t;
  // Without a fade, and with a total of 0, progress is 1. Time left above the total gives 0, and a
  // negative time left gives 1.
  EXPECT_FLOAT_EQ(t.GetProgress(), 1.0f);
  t.m_Transit = true;
  EXPECT_FLOAT_EQ(t.GetProgress(), 1.0f);  // a total of 0 draws nothing of the old screen
  t.m_TransitTimeTotal = 400;
  t.m_TransitTimeLeft = 500;
  EXPECT_FLOAT_EQ(t.GetProgress(), 0.0f);
  t.m_TransitTimeLeft = -10;
  EXPECT_FLOAT_EQ(t.GetProgress(), 1.0f);
  t.m_TransitTimeLeft = 100;
  char* mem = nullptr;
  size_t size = 0;
  // The memory stream collects the text the writer produces. mem and size become valid after
  // fclose, which is why the bytes are copied only after it.
  FILE* fp = open_memstream(&mem, &size);
  GxContentTextWriter w(fp);
  w.WriteHeader("TT", 1);
  ASSERT_TRUE(t.Save(w));
  std::fclose(fp);
  const std::string bytes(mem, size);
  std::free(mem);
  GxContentTextReader r(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), true);
  uint32_t v = 0;
  ASSERT_TRUE(r.ReadHeader("TT", v));
  GxTransitParam u;
  ASSERT_TRUE(u.Load(r));
  EXPECT_TRUE(u.m_Transit);
  EXPECT_EQ(u.m_TransitTimeLeft, 100);
  // Progress 0.75 after loading means the total of 400 came back too: (400 - 100) / 400.
  EXPECT_FLOAT_EQ(u.GetProgress(), 0.75f);
}

// --- the system sequence ---------------------------------------------------------------------

namespace {

// Fixture with a real system sequence and two fading screens. screen is entered during
// construction, so each test starts with slot 0 running.
class System : public ::testing::Test {
 protected:
  System() {
    // Each played sound is recorded as sound * 100 + voice; for example, sound -1 with voice 12
    // gives -88.
    tm.SetSystemSoundHook([this](int sound, int voice) { sounds.push_back(sound * 100 + voice); });
    sys = new SeqSystem(&tm, root);
    tm.SetSystemSequence(sys);
    // Counts the close requests the system sequence posts.
    sys->SetCloseRequester([this] { ++closeRequests; });
    screen = new GxSeqTransitBase(&tm, root, u"SeqTitle");
    other = new GxSeqTransitBase(&tm, root, u"SeqConfig");
    tm.ChangeSequence(screen, 0, 0, 0);
    Pass(tm);
  }
  // The centre of a dialog button on screen.
  void Click(GxSystemPanel* dialog, const char16_t* button) {
    // Looks up button number 0 by its local name, then presses 10 units right of and below its
    // world position.
    auto* b = dynamic_cast<GxSystemButton*>(dialog->FindLocalTask(button, 0));
    ASSERT_NE(b, nullptr);
    const GxVector3 p = b->GetWorldPosition();
    tm.OnLButtonDown(p.x + 10, p.y + 10, 0, 0);
    Pass(tm);  // the dialog handles the queued press in its update
  }
  GxTaskManage tm;
  GxTaskFolder* root = new GxTaskFolder(&tm, nullptr);
  SeqSystem* sys;
  GxSeqTransitBase* screen;
  GxSeqTransitBase* other;
  std::vector<int> sounds;  // sound * 100 + system voice
  int closeRequests = 0;
};

}  // namespace

TEST_F(System, ItIsUpdatedLastAndDrawsOverlaysInListNine) {
  // The system sequence has no work slot. It draws its overlays from list 9 with parameter -1 and
  // never from list 0.
  EXPECT_EQ(sys->GetWorkIndex(), SEQ_NO_SLOT);
  EXPECT_EQ(tm.FindTask(u"SeqSystem"), sys);
  bool inNine = false;
  for (const GxRenderEntry& e : tm.GetRenderList(9)) inNine = inNine || (e.m_pTask == sys && e.m_Param == -1);
  EXPECT_TRUE(inNine);
  for (const GxRenderEntry& e : tm.GetRenderList(0)) EXPECT_NE(e.m_pTask, sys);
  // every part is there, hidden
  for (const char16_t* part : {u"dlg_shutdown", u"dlg_user", u"tip_help", u"tip_sysnotice", u"tip_usernotice"}) {
    ASSERT_NE(sys->GetPart(part), nullptr) << GxUtf16ToUtf8(part);
    EXPECT_FALSE(sys->GetPart(part)->IsVisible());
  }
  EXPECT_FLOAT_EQ(sys->GetPart(u"dlg_shutdown")->GetOrderZ(), 19000.0f);
  EXPECT_FLOAT_EQ(sys->GetPart(u"tip_help")->GetOrderZ(), 17000.0f);
  EXPECT_FLOAT_EQ(sys->GetPart(u"tip_sysnotice")->GetOrderZ(), 18000.0f);
}

TEST_F(System, ClosingTwiceQuitsAndNoKeepsTheGame) {
  // OnClose returns nonzero to refuse the close. The refusal opens a modal dialog and raises the
  // modal level to 1.
  EXPECT_EQ(tm.OnClose(), 1);  // the first close opens the dialog and is refused
  EXPECT_TRUE(sys->IsShutdownDialogOpen());
  EXPECT_EQ(tm.UIState().m_ModalLevel, 1);
  EXPECT_EQ(sounds, std::vector<int>{-100 + 12});  // system voice 12, no sound file
  EXPECT_EQ(sys->GetPart(u"dlg_shutdown")->GetText(), u"ゲームを終了しますか？");
  EXPECT_EQ(tm.OnClose(), 0);  // a close while it shows goes through
  // a modal dialog takes every press: the screen below hears none
  struct Below : GxTaskBase {
    using GxTaskBase::GxTaskBase;
    int presses = 0;
    // Returning the nonzero count marks the press as handled. The expected 0 presses then shows
    // the dialog took it first.
    int OnLButtonDown(float, float, uint32_t, int) override { return ++presses; }
  };
  auto* below = new Below(&tm, screen);
  tm.OnLButtonDown(5, 5, 0, 0);
  EXPECT_EQ(below->presses, 0);
  // "no" closes it with sounds 0 and 3
  sounds.clear();
  Click(sys->GetPart(u"dlg_shutdown"), u"btn_dlgshutdown_no");
  EXPECT_FALSE(sys->IsShutdownDialogOpen());
  EXPECT_EQ(tm.UIState().m_ModalLevel, 0);
  // "no" plays sound 0 and then sound 3, both with voice -1: 0 * 100 - 1 and 3 * 100 - 1.
  EXPECT_EQ(sounds, (std::vector<int>{0 - 1, 300 - 1}));
  tm.OnLButtonDown(5, 5, 0, 0);
  EXPECT_EQ(below->presses, 1);
  // "yes" posts a new close request
  EXPECT_EQ(tm.OnClose(), 1);
  Click(sys->GetPart(u"dlg_shutdown"), u"btn_dlgshutdown_yes");
  // "yes" posts one request through the requester and leaves the dialog open, so the next OnClose
  // passes.
  EXPECT_EQ(closeRequests, 1);
  EXPECT_TRUE(sys->IsShutdownDialogOpen());
  EXPECT_EQ(tm.OnClose(), 0);
  // leaving the screen closes the quit dialog silently
  sounds.clear();
  // Switching screens closes the quit dialog without any sound.
  ASSERT_TRUE(tm.ChangeSequence(other, 0, 0, 0));
  Pass(tm);
  EXPECT_FALSE(sys->IsShutdownDialogOpen());
  EXPECT_TRUE(sounds.empty());
}

TEST_F(System, UserDialogsShowTheirButtonsAndAnswer) {
  struct Case {
    int32_t kind;
    std::vector<const char16_t*> shown, hidden;
    const char16_t* press;
    int result;
  };
  // Yes and ok answer 1, no and cancel answer 0. Kind 7 shows the yes/no buttons, as its case
  // expects.
  const std::vector<Case> cases = {
      {USERDIALOG_YESNO, {u"btn_dlguser_yes", u"btn_dlguser_no"}, {u"btn_dlguser_ok", u"btn_dlguser_cancel"}, u"btn_dlguser_yes", 1},
      {7, {u"btn_dlguser_yes", u"btn_dlguser_no"}, {u"btn_dlguser_ok", u"btn_dlguser_cancel"}, u"btn_dlguser_no", 0},
      {USERDIALOG_OKCANCEL, {u"btn_dlguser_ok", u"btn_dlguser_cancel"}, {u"btn_dlguser_yes", u"btn_dlguser_no"}, u"btn_dlguser_cancel", 0},
      {USERDIALOG_OK, {u"btn_dlguser_ok"}, {u"btn_dlguser_yes", u"btn_dlguser_no", u"btn_dlguser_cancel"}, u"btn_dlguser_ok", 1},
  };
  GxSystemPanel* dlg = sys->GetPart(u"dlg_user");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<int> results;
    sounds.clear();
    // The owner name is screen's own name. Opening plays sound 2 with voice -1 and raises the
    // modal level.
    ASSERT_TRUE(sys->OpenUserDialog(u"SeqTitle", u"上書きしますか？", c.kind, [&](int r) { results.push_back(r); }));
    EXPECT_EQ(sounds, std::vector<int>{200 - 1});
    EXPECT_EQ(tm.UIState().m_ModalLevel, 1);
    for (const char16_t* n : c.shown) EXPECT_TRUE(static_cast<GxTaskActor*>(dlg->FindLocalTask(n, 0))->IsVisible());
    for (const char16_t* n : c.hidden) EXPECT_FALSE(static_cast<GxTaskActor*>(dlg->FindLocalTask(n, 0))->IsVisible());
    // a press beside the buttons is taken by the modal dialog and answers nothing
    const GxVector3 d = dlg->GetWorldPosition();
    // A press at the dialog's own position, away from its buttons, is consumed (the return value
    // is 1) but answers nothing.
    EXPECT_EQ(tm.OnLButtonDown(d.x + 4, d.y + 4, 0, 0), 1);
    Pass(tm);
    EXPECT_TRUE(results.empty());
    Click(dlg, c.press);
    EXPECT_EQ(results, std::vector<int>{c.result});
    EXPECT_FALSE(sys->IsUserDialogOpen());
    EXPECT_EQ(tm.UIState().m_ModalLevel, 0);
    EXPECT_EQ(sounds.back(), 300 - 1);
  }
}

TEST_F(System, LeavingTheOwnerClosesItsDialogWithoutAResult) {
  int results = 0;
  // The dialog belongs to SeqConfig, which is the other sequence.
  ASSERT_TRUE(sys->OpenUserDialog(u"SeqConfig", u"?", USERDIALOG_YESNO, [&](int) { ++results; }));
  // another sequence leaving keeps it
  ASSERT_TRUE(tm.ChangeSequence(other, 0, 0, 0));
  Pass(tm);
  EXPECT_TRUE(sys->IsUserDialogOpen());
  sounds.clear();
  // Only SeqConfig leaving the slot closes the dialog, silently and without calling back.
  ASSERT_TRUE(tm.ChangeSequence(screen, 0, 0, 0));
  Pass(tm);
  EXPECT_FALSE(sys->IsUserDialogOpen());
  EXPECT_EQ(results, 0);
  EXPECT_TRUE(sounds.empty());
  EXPECT_EQ(tm.UIState().m_ModalLevel, 0);
}

TEST_F(System, NoticesShowOneAtATimeSystemFirst) {
  std::deque<GxNoticeParam> user;
  sys->SetUserNoticeQueue(&user);
  GxNoticeParam n;
  n.m_Text = u"セーブしました";
  n.m_ShowTime = 100;
  n.m_UISoundID = 7;
  // Two system notices and one user notice are queued, and the user notice is held. The first pass
  // shows the first system notice, plays its sound 7 and leaves one notice queued.
  sys->PushSystemNotice(n);
  n.m_Text = u"two";
  n.m_UISoundID = -1;
  sys->PushSystemNotice(n);
  n.m_Text = u"user";
  n.m_UISoundID = 8;
  user.push_back(n);
  sys->SetHoldUserNotices(true);
  GxSystemPanel* sn = sys->GetPart(u"tip_sysnotice");
  GxSystemPanel* un = sys->GetPart(u"tip_usernotice");
  sounds.clear();
  Pass(tm);
  EXPECT_TRUE(sn->IsVisible());
  EXPECT_EQ(sn->GetText(), u"セーブしました");
  EXPECT_EQ(sounds, std::vector<int>{700 - 1});
  EXPECT_EQ(sys->GetSystemNotices().size(), 1u);
  // it comes in from the top right, stays, and goes out to the right
  for (int i = 0; i < 20; ++i) Pass(tm, 16666);  // 320 ms: in and shown
  EXPECT_FLOAT_EQ(sn->GetPosition().y, 8.0f);
  EXPECT_EQ(sn->GetAlpha(), 255);
  EXPECT_EQ(sys->GetSystemNotices().size(), 1u);
  std::vector<GxString> shown{sn->GetText()};
  // Collects each distinct notice text until the user notice appears, or for at most 200 passes.
  // The system notices must appear in push order while the user notice stays held back.
  for (int i = 0; i < 200; ++i) {
    Pass(tm, 16666);
    if (sn->IsVisible() && (shown.empty() || shown.back() != sn->GetText())) shown.push_back(sn->GetText());
    if (un->IsVisible()) break;
  }
  EXPECT_EQ(shown, (std::vector<GxString>{u"セーブしました", u"two"}));
  EXPECT_FALSE(un->IsVisible());  // held back
  sys->SetHoldUserNotices(false);
  for (int i = 0; i < 100 && !un->IsVisible(); ++i) Pass(tm, 16666);
  EXPECT_TRUE(un->IsVisible());
  EXPECT_EQ(un->GetText(), u"user");
  // Showing the user notice removes it from the caller's queue.
  EXPECT_TRUE(user.empty());
}

TEST_F(System, TheLoadingIconFollowsTheJobs) {
  GxSharedAssetManage shared;  // no workers: a queued job stays queued
  tm.SetSharedAssetManage(&shared);
  auto* icon = dynamic_cast<GxTaskActor*>(sys->FindLocalTask(u"icon_asload", 0));
  ASSERT_NE(icon, nullptr);
  Pass(tm);
  EXPECT_FALSE(icon->IsVisible());
  struct Job : GxAsyncJobBase {
    void Execute(GxThread*, GxAsyncJobManage*) override {}
  } job;
  // The job is never run, so the icon stays visible until CancelAll empties the queue.
  shared.Jobs().Enqueue(&job);
  Pass(tm);
  EXPECT_TRUE(icon->IsVisible());
  shared.Jobs().CancelAll();
  Pass(tm);
  EXPECT_FALSE(icon->IsVisible());
  // shared is local to the test, so the manager's pointer to it is cleared before the test ends.
  tm.SetSharedAssetManage(nullptr);
}

TEST_F(System, TheMusicComesBackWhileNoVoicePlays) {
  // The value lives in the global context, so it stays set after the test.
  GxContext().m_BgmRestraint = 50;
  Step(tm, 0, 16666);
  // One first step of 16666 microseconds raises it by 4. A step with index 1 adds nothing. After
  // twenty more first steps it ends at exactly 100, below the 134 that twenty more rises of 4
  // would give.
  EXPECT_EQ(GxContext().m_BgmRestraint, 54);
  Step(tm, 1, 0);  // only the first step of a frame counts
  EXPECT_EQ(GxContext().m_BgmRestraint, 54);
  for (int i = 0; i < 20; ++i) Step(tm, 0, 16666);
  EXPECT_EQ(GxContext().m_BgmRestraint, 100);
}

TEST_F(System, TheInputGateIsAnsweredByTheFirstSlot) {
  auto* widget = new GxTaskActor(&tm, screen);
  struct Case {
    const char* what;
    std::function<void()> set;
    uint32_t relax;
    bool expected;
    std::function<void()> unset;
  };
  auto nothing = [] {};
  // Each case undoes its own change, except the pending switch, which is applied after the loop.
  // The system sequence and the screen must give the same answer while slot 0 is filled.
  const std::vector<Case> cases = {
      {"free", nothing, 0, true, nothing},
      {"hidden", [&] { widget->Hide(); }, 0x3F, false, [&] { widget->Show(); }},
      {"actions running", [&] { widget->AddWait(0, 100); }, 0, false, [&] { widget->ClearActions(); }},
      {"actions running, relaxed", [&] { widget->AddWait(0, 100); }, UIGATE_IGNORE_ACTIONS, true, [&] { widget->ClearActions(); }},
      {"modal dialog open", [&] { tm.UIState().m_ModalLevel = 1; }, 0, false, [&] { tm.UIState().m_ModalLevel = 0; }},
      {"modal, relaxed", [&] { tm.UIState().m_ModalLevel = 1; }, UIGATE_IGNORE_MODAL, true, [&] { tm.UIState().m_ModalLevel = 0; }},
      {"all input blocked", [&] { tm.UIState().m_Counters[0] = 1; }, 0x3F, false, [&] { tm.UIState().m_Counters[0] = 0; }},
      {"switch pending", [&] { tm.ChangeSequence(other, 0, 0, 0); }, 0, false, nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    EXPECT_EQ(sys->CanOperateUI(widget, c.relax), c.expected);
    EXPECT_EQ(screen->CanOperateUI(widget, c.relax), c.expected);
    c.unset();
  }
  // with an empty slot the system sequence says yes
  tm.ApplySequenceChanges();
  // Ending slot 0 and releasing it leaves the slot empty, which is the case the next checks cover.
  tm.RequestEndSequence(0);
  tm.ReleaseEndedSlots();
  EXPECT_TRUE(sys->CanOperateUI(widget, 0));
  EXPECT_TRUE(sys->IsPermission1());
  tm.UIState().m_Counters[2] = 1;
  // With a block counter set and no slot to answer, the system sequence still allows it, while
  // screen refuses.
  EXPECT_TRUE(sys->IsPermission2());  // answered by nobody: yes
  EXPECT_FALSE(screen->IsPermission2());
}

TEST_F(System, TheOverlayHookDrawsOnlyWhenAsked) {
  struct Overlay : GxDebugOverlayBase {
    int draws = 0;
    void Draw(int, int) override { ++draws; }
  } overlay;
  // The overlay is drawn once per pass, and only while the debug console setting is on. It is a
  // local object, so the hook is cleared at the end.
  sys->SetDebugOverlay(&overlay);
  ResetErrorCount();
  Pass(tm);
  EXPECT_EQ(overlay.draws, 0);
  tm.Settings().m_DebugConsole = true;
  Pass(tm);
  EXPECT_EQ(overlay.draws, 1);
  tm.Settings().m_DebugConsole = false;
  Pass(tm);
  EXPECT_EQ(overlay.draws, 1);
  sys->SetDebugOverlay(nullptr);
}

TEST_F(System, WidgetsComeFromTheToolkitsFactory) {
  task_test::LogCapture log;
  DBUILayoutRow row;
  row.m_ModuleName = u"btn_big";
  // no tables: the module is missing
  EXPECT_EQ(screen->CreateUIByModule(screen, row, u"btn_ok", 0), nullptr);
  EXPECT_TRUE(log.Has("UIモジュールデータ[btn_big]が見つかりません:SeqTitle"));
  // the factory the toolkit installs makes the widget
  DBUIModuleRow module;
  module.m_UIType = 18;
  EXPECT_EQ(screen->CreateUIByType(screen, module, u"btn_ok", 0), nullptr);
  // The factory is set through a static member, so it affects every sequence. It is reset to
  // nullptr at the end so that later tests see no factory.
  GxSeqBase::SetWidgetFactory([](GxSeqBase& seq, GxTaskFolder* parent, const DBUIModuleRow& m, const GxString& name,
                                 int32_t index) -> GxTaskActor* {
    auto* w = new GxTaskActor(seq.GetManager(), parent, {}, name, index);
    w->SetTypeCode(m.m_UIType);
    return w;
  });
  GxTaskActor* w = screen->CreateUIByType(screen, module, u"btn_ok", 2);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetTypeCode(), 18);
  // The widget is created under screen with the given name and index 2, which is how FindLocalTask
  // finds it.
  EXPECT_EQ(screen->FindLocalTask(u"btn_ok", 2), w);
  GxSeqBase::SetWidgetFactory(nullptr);
}
