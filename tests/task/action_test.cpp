// Actions: every kind against its curve at chosen updates (16 ms each, the
// fixed step), time flowing from one action into the next, the two queues,
// finishing, clearing and saving queues.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "content/content.h"
#include "task/task_actor.h"
#include "task_test_util.h"

using namespace task_test;

namespace {

// Update deltas are in microseconds (1200000 is called a 1200 ms frame below), and the actions
// count 16666 as 16 ms, so a 160 ms action ends after exactly 10 updates.
constexpr int64_t kStep = 16666;  // one fixed step: 16 ms of action time

class Actions : public ::testing::Test {
 protected:
  // Records the id of every system sound the actions play.
  Actions() { tm.SetSystemSoundHook([this](int sound, int) { sounds.push_back(sound); }); }
  void Run(GxTaskActor* a, int updates, int64_t delta = kStep) {
    for (int i = 0; i < updates; ++i) a->Update(0, delta);
  }
  GxTaskManage tm;
  GxTaskFolder* root = new GxTaskFolder(&tm, nullptr);
  GxTaskActor* actor = new GxTaskActor(&tm, root);
  std::vector<int> sounds;
};

// Three decimals turn float results into exact string comparisons.
std::string Str(const GxVector3& v) {
  char b[96];
  std::snprintf(b, sizeof b, "%.3f,%.3f,%.3f", v.x, v.y, v.z);
  return b;
}

}  // namespace

// Ease out and ease in are mirror images (0.83506 + 0.16494 = 1), and modes 0 and 99 behave like
// linear, returning t unchanged.
TEST(ActionCurves, ValuesAtChosenPoints) {
  struct Case {
    uint32_t mode;
    float t, v;
  };
  const std::vector<Case> cases = {
      {INTER_LINEAR, 0.5f, 0.5f},       {INTER_EASE_OUT, 0.5f, 0.83506f}, {INTER_EASE_IN, 0.5f, 0.16494f},
      {INTER_EASE_INOUT, 0.5f, 0.5f},   {INTER_EASE_INOUT, 0.25f, 0.090845f},
      {INTER_EASE_OUT, 0.0f, 0.0f},     {INTER_EASE_IN, 1.0f, 1.0f},      {0, 0.3f, 0.3f},
      {99, 0.7f, 0.7f},
  };
  for (const Case& c : cases) EXPECT_NEAR(GxActionCurve(c.mode, c.t), c.v, 1e-4f) << c.mode << " at " << c.t;
}

TEST_F(Actions, EveryKindAgainstItsCurve) {
  using Check = std::function<std::string(GxTaskActor&)>;
  const Check alpha = [](GxTaskActor& a) { return std::to_string(a.GetAlpha()); };
  const Check pos = [](GxTaskActor& a) { return Str(a.GetPosition()); };
  const Check scale = [](GxTaskActor& a) { return Str(a.GetScale()); };
  const Check rot = [](GxTaskActor& a) { return Str(a.GetRotation()); };
  const Check visible = [](GxTaskActor& a) { return std::string(a.IsVisible() ? "shown" : "hidden"); };
  const Check color0 = [](GxTaskActor& a) {
    const GxFColor c = a.GetColor0();
    return Str(GxVector3{c.r, c.g, c.b}) + "/" + std::to_string(c.a);
  };
  const Check color1 = [](GxTaskActor& a) {
    const GxFColor c = a.GetColor1();
    return Str(GxVector3{c.r, c.g, c.b});
  };
  const Check blend = [](GxTaskActor& a) { return std::to_string(a.GetBlendMode()); };
  const Check state = [](GxTaskActor& a) { return std::to_string(a.GetGlobalState()); };
  struct Case {
    const char* what;
    GxActionParam action;
    std::function<void(GxTaskActor&)> setUp;
    Check check;
    // The update counts are running totals, not counts per step.
    std::vector<std::pair<int, std::string>> at;  // (updates run so far, value)
  };
  auto none = [](GxTaskActor&) {};
  // Casts the float start alpha to an int before setting it.
  auto from = [](float a) { return [a](GxTaskActor& x) { x.SetAlpha(static_cast<int32_t>(a)); }; };
  // Worked values: 200 * 0.83506 gives 167 and 200 * 0.16494 gives 32, so alpha is truncated; with
  // 320 ms, 5 updates are t = 0.25 and 200 * 0.090845 gives 18; fading 255 to 0 over 64 ms gives
  // 191 after 16 ms and 127 after 32; 77.9 and 3.7 truncate to 77 and 3; the pause needs the tenth
  // update because 9 * 16 = 144 ms is short of 150.
  const std::vector<Case> cases = {
      {"fade linear", GxMakeAction(ACTION_FADE, 160, {200, 0, 0}), from(0), alpha,
       {{0, "0"}, {1, "20"}, {5, "100"}, {9, "180"}, {10, "200"}, {11, "200"}}},
      {"fade ease out", GxMakeAction(ACTION_FADE, 160, {200, 0, 0}, INTER_EASE_OUT), from(0), alpha, {{5, "167"}}},
      {"fade ease in", GxMakeAction(ACTION_FADE, 160, {200, 0, 0}, INTER_EASE_IN), from(0), alpha, {{5, "32"}}},
      {"fade ease in and out", GxMakeAction(ACTION_FADE, 320, {200, 0, 0}, INTER_EASE_INOUT), from(0), alpha,
       {{5, "18"}, {10, "100"}}},
      {"fade out truncates", GxMakeAction(ACTION_FADE, 64, {0, 0, 0}), from(255), alpha, {{1, "191"}, {2, "127"}, {4, "0"}}},
      {"move", GxMakeAction(ACTION_MOVE, 160, {100, 50, 0}), none, pos,
       {{4, "40.000,20.000,0.000"}, {10, "100.000,50.000,0.000"}}},
      {"scale", GxMakeAction(ACTION_SCALE, 160, {2, 3, 1}), none, scale, {{5, "1.500,2.000,1.000"}}},
      {"rotate", GxMakeAction(ACTION_ROTATE, 160, {0, 0, 90}), none, rot, {{5, "0.000,0.000,45.000"}}},
      {"move by", GxMakeAction(ACTION_MOVE_BY, 160, {100, 0, 0}), [](GxTaskActor& a) { a.SetPosition({10, 20, 0}); }, pos,
       {{5, "60.000,20.000,0.000"}, {10, "110.000,20.000,0.000"}}},
      {"scale by", GxMakeAction(ACTION_SCALE_BY, 160, {1, 0, 0}), none, scale, {{10, "2.000,1.000,1.000"}}},
      {"rotate by", GxMakeAction(ACTION_ROTATE_BY, 160, {0, 0, 30}), [](GxTaskActor& a) { a.SetRotationValue({0, 0, 10}); },
       rot, {{10, "0.000,0.000,40.000"}}},
      {"show at the end", GxMakeAction(ACTION_SHOW, 32), [](GxTaskActor& a) { a.Hide(); }, visible,
       {{1, "hidden"}, {2, "shown"}}},
      {"hide at the end", GxMakeAction(ACTION_HIDE, 32), none, visible, {{1, "shown"}, {2, "hidden"}}},
      {"set alpha at the end", GxMakeAction(ACTION_SET_ALPHA, 32, {77.9f, 0, 0}), none, alpha, {{1, "255"}, {2, "77"}}},
      {"set colour 0 at the end", GxMakeAction(ACTION_SET_COLOR0, 16, {0.5f, 0.25f, 0}),
       [](GxTaskActor& a) { a.SetColor0(1, 1, 1, 0.5f); }, color0,
       {{0, "1.000,1.000,1.000/0.500000"}, {1, "0.500,0.250,0.000/0.500000"}}},
      {"set colour 1 at the end", GxMakeAction(ACTION_SET_COLOR1, 16, {0.1f, 0.2f, 0.3f}), none, color1,
       {{1, "0.100,0.200,0.300"}}},
      {"set blend mode at the end", GxMakeAction(ACTION_SET_BLEND, 16, {3.7f, 0, 0}), none, blend, {{0, "2"}, {1, "3"}}},
      {"pause at the end", GxMakeAction(ACTION_PAUSE, 150), none, state, {{9, "1"}, {10, "2"}}},
      {"kill at the end", GxMakeAction(ACTION_KILL, 16), none, state, {{1, "3"}}},
      {"wait changes nothing", GxMakeAction(ACTION_WAIT, 32), none, pos, {{2, "0.000,0.000,0.000"}}},
      {"an unknown kind only takes time", GxMakeAction(77, 32), none, pos, {{2, "0.000,0.000,0.000"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh actor per case keeps state from leaking between cases.
    auto* a = new GxTaskActor(&tm, root);
    c.setUp(*a);
    a->AddAction(0, c.action);
    int done = 0;
    for (const auto& [updates, value] : c.at) {
      // Only the updates between the previous check and this one are run.
      Run(a, updates - done);
      done = updates;
      EXPECT_EQ(c.check(*a), value) << "after " << updates << " updates";
    }
  }
}

TEST_F(Actions, EndEventsReachChildrenAndTheSoundHook) {
  auto* kid1 = new GxTaskBase(&tm, actor);
  auto* kid2 = new GxTaskBase(&tm, actor);
  // The sound id 7.9 reaches the hook truncated to 7.
  actor->AddAction(0, GxMakeAction(ACTION_SYSTEM_SOUND, 0, {7.9f, 0, 0}));
  actor->AddDelayedPauseChildren();
  Run(actor, 1);
  EXPECT_EQ(sounds, std::vector<int>{7});
  EXPECT_TRUE(kid1->IsActive());
  // Nine more updates bring queue 1 to 160 ms, past the 150 ms of the delayed pause.
  Run(actor, 9);  // 150 ms in queue 1
  EXPECT_TRUE(kid1->IsPaused() && kid2->IsPaused());
  // Pausing and killing the children leave the actor itself active.
  EXPECT_TRUE(actor->IsActive());
  actor->AddAction(0, GxMakeAction(ACTION_KILL_CHILDREN, 0));
  Run(actor, 1);
  EXPECT_TRUE(kid1->IsKilled() && kid2->IsKilled());
  EXPECT_TRUE(actor->IsActive());
}

TEST_F(Actions, TimeFlowsIntoTheNextActionAndQueuesRunSideBySide) {
  actor->SetAlpha(0);
  actor->AddAction(0, GxMakeAction(ACTION_FADE, 1000, {255, 0, 0}));
  actor->AddAction(0, GxMakeAction(ACTION_MOVE, 500, {100, 0, 0}));
  actor->AddAction(1, GxMakeAction(ACTION_SCALE, 300, {3, 1, 1}));
  // The fade uses 1000 ms and the remaining 200 ms go to the move, 100 * 200 / 500 = 40; queue 1
  // gets the whole frame on its own, so its 300 ms scale completes and leaves that queue empty.
  actor->Update(0, 1200000);  // one frame of 1200 ms
  EXPECT_EQ(actor->GetAlpha(), 255);
  EXPECT_FLOAT_EQ(actor->GetPosition().x, 40.0f);  // 200 of the move's 500 ms
  EXPECT_FLOAT_EQ(actor->GetScale().x, 3.0f);      // the other queue had the full 1200 ms
  EXPECT_EQ(actor->GetActionQueue(0).size(), 1u);
  EXPECT_TRUE(actor->GetActionQueue(1).empty());

  // a relative move queued behind a wait starts where the actor is when the wait ends
  auto* b = new GxTaskActor(&tm, root);
  b->AddWait(0, 500);
  b->AddAction(0, GxMakeAction(ACTION_MOVE_BY, 100, {100, 0, 0}));
  b->Update(0, 400000);
  b->SetPosition({50, 0, 0});
  // The wait needs 100 of these 150 ms and the move gets 50 of its 100 ms, starting from the x =
  // 50 set above: 50 + 50 = 100.
  b->Update(0, 150000);  // the wait ends, 50 ms of the move
  EXPECT_FLOAT_EQ(b->GetPosition().x, 100.0f);
  b->Update(0, 100000);
  EXPECT_FLOAT_EQ(b->GetPosition().x, 150.0f);
}

TEST_F(Actions, AnEndEventBehindARunningActionWaitsForBudget) {
  // the hide behind a fade happens in the update in which the fade ends, if
  // time is left over, otherwise in the next one
  actor->AddFadeOut(0, 32);
  actor->AddHide();
  Run(actor, 1);
  EXPECT_TRUE(actor->IsVisible());
  // Two updates of 16 ms end the 32 ms fade exactly, so the hide must wait for the next update.
  Run(actor, 1);  // the fade ends with no time left
  EXPECT_EQ(actor->GetAlpha(), 0);
  EXPECT_TRUE(actor->IsVisible());
  Run(actor, 1);
  EXPECT_FALSE(actor->IsVisible());

  auto* b = new GxTaskActor(&tm, root);
  b->AddFadeOut(0, 20);
  b->AddHide();
  Run(b, 1);
  EXPECT_TRUE(b->IsVisible());  // 16 of 20 ms
  Run(b, 1);                    // 4 ms end the fade, 12 are left for the hide
  EXPECT_FALSE(b->IsVisible());

  // catch-up steps carry no time: one action per queue and update
  auto* c = new GxTaskActor(&tm, root);
  c->AddAction(0, GxMakeAction(ACTION_SET_ALPHA, 0, {10, 0, 0}));
  c->AddAction(0, GxMakeAction(ACTION_SET_ALPHA, 0, {20, 0, 0}));
  // A zero-time update with first argument 1 runs only the first zero-length action, so the two
  // alpha settings take one update each.
  c->Update(1, 0);
  EXPECT_EQ(c->GetAlpha(), 10);
  c->Update(1, 0);
  EXPECT_EQ(c->GetAlpha(), 20);
}

TEST_F(Actions, ShakeMovesWithinItsAmplitudeAndReturnsToZero) {
  // A fixed seed makes the random shake the same on every run.
  std::srand(12345);
  actor->AddAction(0, GxMakeAction(ACTION_SHAKE, 160, {10, 6, 0}));
  bool moved = false;
  // Nine updates are 144 ms of the 160 ms shake; the offset stays within the amplitude (10 in x, 6
  // in y) and x is always a whole number.
  for (int i = 0; i < 9; ++i) {
    Run(actor, 1);
    const GxVector3 s = actor->GetVisual().m_ShakeOffsetPos;
    EXPECT_LE(std::abs(s.x), 10.0f);
    EXPECT_LE(std::abs(s.y), 6.0f);
    EXPECT_EQ(s.x, std::trunc(s.x));
    moved = moved || s.x != 0 || s.y != 0;
  }
  EXPECT_TRUE(moved);
  // The tenth update ends the shake, which puts the offset back to zero and empties the queues.
  Run(actor, 1);
  EXPECT_EQ(Str(actor->GetVisual().m_ShakeOffsetPos), "0.000,0.000,0.000");
  EXPECT_TRUE(actor->HasNoActions());
}

TEST_F(Actions, FinishRunsEverythingClearDropsEverything) {
  actor->AddMove({300, 200, 0}, 30000, INTER_EASE_IN);
  actor->AddHide();
  actor->AddAction(1, GxMakeAction(ACTION_SHAKE, 5000, {8, 8, 0}));
  actor->AddAction(1, GxMakeAction(ACTION_SYSTEM_SOUND, 100, {3, 0, 0}));
  Run(actor, 3);
  // Three updates are 48 ms, short of the 5000 ms shake, so the only sound is the one
  // FinishActions plays while running the queued sound action.
  actor->FinishActions();
  EXPECT_EQ(Str(actor->GetPosition()), "300.000,200.000,0.000");
  EXPECT_FALSE(actor->IsVisible());
  EXPECT_EQ(Str(actor->GetVisual().m_ShakeOffsetPos), "0.000,0.000,0.000");
  EXPECT_EQ(sounds, std::vector<int>{3});
  EXPECT_TRUE(actor->HasNoActions());

  auto* b = new GxTaskActor(&tm, root);
  b->AddMove({300, 200, 0}, 1000, INTER_LINEAR);
  b->AddHide();
  Run(b, 1);
  const GxVector3 at = b->GetPosition();
  // Clearing drops the rest of the move and the hide without applying them, so the position stays
  // where it was and the actor stays visible.
  b->ClearActions();
  Run(b, 100);
  EXPECT_EQ(Str(b->GetPosition()), Str(at));
  EXPECT_TRUE(b->IsVisible());
}

TEST_F(Actions, BuildersMakeTheirRecords) {
  struct Case {
    const char* what;
    std::function<void(GxTaskActor&)> build;
    int queue;
    int32_t type, time;
    GxVector3 end;
    uint32_t curve;
  };
  // The builders' own values: AddNudge and the delayed pauses go to queue 1 (200 ms and 150 ms),
  // and every builder that takes no curve uses curve 1.
  const std::vector<Case> cases = {
      {"AddWait", [](GxTaskActor& a) { a.AddWait(1, 70); }, 1, ACTION_WAIT, 70, {}, 1},
      {"AddFadeIn", [](GxTaskActor& a) { a.AddFadeIn(0, 80); }, 0, ACTION_FADE, 80, {255, 0, 0}, 1},
      {"AddFadeOut", [](GxTaskActor& a) { a.AddFadeOut(1, 90); }, 1, ACTION_FADE, 90, {0, 0, 0}, 1},
      {"AddMove", [](GxTaskActor& a) { a.AddMove({1, 2, 3}, 40, 3); }, 0, ACTION_MOVE, 40, {1, 2, 3}, 3},
      {"AddNudge", [](GxTaskActor& a) { a.AddNudge({5, 0, 0}); }, 1, ACTION_MOVE_BY, 200, {5, 0, 0}, 1},
      {"AddHide", [](GxTaskActor& a) { a.AddHide(); }, 0, ACTION_HIDE, 0, {}, 1},
      {"AddSetColor0", [](GxTaskActor& a) { a.AddSetColor0(0.1f, 0.2f, 0.3f); }, 0, ACTION_SET_COLOR0, 0, {0.1f, 0.2f, 0.3f}, 1},
      {"AddDelayedPause", [](GxTaskActor& a) { a.AddDelayedPause(); }, 1, ACTION_PAUSE, 150, {}, 1},
      {"AddDelayedPauseChildren", [](GxTaskActor& a) { a.AddDelayedPauseChildren(); }, 1, ACTION_PAUSE_CHILDREN, 150, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* a = new GxTaskActor(&tm, root);
    c.build(*a);
    ASSERT_EQ(a->GetActionQueue(c.queue).size(), 1u);
    const GxActionParam& p = a->GetActionQueue(c.queue).front();
    EXPECT_EQ(p.m_ActionType, c.type);
    EXPECT_EQ(p.m_TimeTotal, c.time);
    EXPECT_EQ(p.m_TimeLeft, c.time);
    EXPECT_EQ(p.m_End, c.end);
    EXPECT_EQ(p.m_InterMode, c.curve);
    // Each new record has m_TimeLeft equal to m_TimeTotal and is not yet initialized.
    EXPECT_FALSE(p.m_InitCompleted);
  }
}

TEST_F(Actions, SavedQueuesContinueWhereTheyStood) {
  for (char form : {'T', 'B'}) {
    SCOPED_TRACE(form);
    auto* a = new GxTaskActor(&tm, root);
    a->SetPosition({10, 0, 0});
    a->AddAction(0, GxMakeAction(ACTION_MOVE_BY, 320, {100, 0, 0}, INTER_EASE_OUT));
    a->AddFadeOut(0, 100);
    a->AddAction(1, GxMakeAction(ACTION_ROTATE, 200, {0, 0, 90}));
    a->SetActionPause(true);
    Run(a, 5);
    // The relative move already took its start of 10 on its first update; a saved copy that keeps
    // that start must go on to match the original step by step.
    a->SetPosition({999, 0, 0});  // the captured start stays what it was
    char* mem = nullptr;
    size_t size = 0;
    // open_memstream gives a FILE backed by memory; mem and size are valid only after fclose, and
    // mem must then be freed.
    FILE* fp = open_memstream(&mem, &size);
    auto w = GxCreateContentWriter(form, fp);
    const std::string magic = GxContentMagicForForm("TACTOR", form);
    w->WriteHeader(magic.c_str(), 1);
    ASSERT_TRUE(a->Save(*w));
    w->Flush();
    std::fclose(fp);
    const std::string bytes(mem, size);
    std::free(mem);

    auto* b = new GxTaskActor(&tm, root);
    // This wait is a check that Load replaces the existing queues instead of adding to them.
    b->AddWait(0, 5);  // emptied by the load
    auto r = GxCreateContentReader(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), true);
    uint32_t version = 0;
    ASSERT_TRUE(r->ReadHeader(magic.c_str(), version));
    ASSERT_TRUE(b->Load(*r));
    EXPECT_TRUE(b->GetActionPause());
    ASSERT_EQ(b->GetActionQueue(0).size(), 2u);
    ASSERT_EQ(b->GetActionQueue(1).size(), 1u);
    EXPECT_TRUE(b->GetActionQueue(0).front().m_InitCompleted);
    // Both actors are stepped in lockstep and must agree after every update, until their queues
    // are empty.
    for (int i = 0; i < 30; ++i) {
      Run(a, 1);
      Run(b, 1);
      ASSERT_EQ(Str(a->GetPosition()), Str(b->GetPosition())) << i;
      ASSERT_EQ(Str(a->GetRotation()), Str(b->GetRotation())) << i;
      ASSERT_EQ(a->GetAlpha(), b->GetAlpha()) << i;
    }
    EXPECT_TRUE(b->HasNoActions());
  }
}

TEST(ActionRecord, MissingValuesTakeTheDefaults) {
  // a record cut after its type and times
  char* mem = nullptr;
  size_t size = 0;
  FILE* fp = open_memstream(&mem, &size);
  GxContentTextWriter w(fp);
  w.WriteHeader("TACT", 1);
  w.Write("m_ActionType", static_cast<GxS32>(ACTION_MOVE));
  w.Write("m_TimeLeft", static_cast<GxS32>(10));
  w.Write("m_TimeTotal", static_cast<GxS32>(20));
  std::fclose(fp);
  const std::string bytes(mem, size);
  std::free(mem);
  GxContentTextReader r(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), false);
  uint32_t version = 0;
  ASSERT_TRUE(r.ReadHeader("TACT", version));
  GxActionParam a;
  a.m_InterMode = 4;
  a.m_InitCompleted = true;
  // Load reports failure for the cut record, yet the fields it did read are kept and the missing
  // ones are reset: the curve set to 4 becomes 1, the init flag true becomes false, and m_End
  // becomes zero.
  EXPECT_FALSE(a.Load(r));
  EXPECT_EQ(a.m_ActionType, ACTION_MOVE);
  EXPECT_EQ(a.m_TimeLeft, 10);
  EXPECT_EQ(a.m_InterMode, 1u);
  EXPECT_FALSE(a.m_InitCompleted);
  EXPECT_EQ(a.m_End, GxVector3{});
}
