// The message flow through the real core: text lines with their speakers,
// read flags, clicks and holds, auto and skip mode frame by frame, choices,
// the player's other controls.
#include <gtest/gtest.h>

#include "avg_test_env.h"
#include "avg/avg_sound.h"
#include "config/config.h"
#include "core/core.h"
#include "script/qor.h"
#include "script/script_context.h"
#include "task/task_layer.h"
#include "ui/ui_manage.h"
#include "ui/ui_text_widgets.h"

using namespace avg_test;
namespace fs = std::filesystem;

namespace {

// Line numbers matter: the read flags and choice keys are by line.
const char kMain[] =
    "*start\n"                              // 1
    "#BG(\"room.png\", 0)\n"                // 2
    "一行目の地の文。\n"                    // 3
    "葵「こんにちは」\n"                    // 4
    "#EXIT\n"                               // 5
    "*modes\n"                              // 6
    "#SetNameIdentifyMode(0)\n"             // 7
    "葵「モード0」\n"                       // 8
    "#SetNameIdentifyMode(1)\n"             // 9
    "蓮「モード1」\n"                       // 10
    "#SetNameIdentifyMode(2)\n"             // 11
    "蓮「モード2」\n"                       // 12
    "葵「モード2画像」\n"                   // 13
    "#SetNameIdentifyMode(3)\n"             // 14
    "蓮「モード3」\n"                       // 15
    "#SetNameIdentifyMode(7)\n"             // 16
    "蓮「見えない」\n"                      // 17
    "#MSG(\"last\")\n"                      // 18
    "#EXIT\n"                               // 19
    "*skip\n"                               // 20
    "既読A\n"                               // 21
    "既読B\n"                               // 22
    "未読C\n"                               // 23
    "#EXIT\n"                               // 24
    "*auto\n"                               // 25
    "一行目\n"                              // 26
    "二行目\n"                              // 27
    "#VO(\"a001\")\n"                       // 28
    "三行目\n"                              // 29
    "四行目\n"                              // 30
    "#EXIT\n"                               // 31
    "*choice\n"                             // 32
    "#SEL.GO(\"@right\", \"\")\n"           // 33
    "#SEL(\"右へ\", \"左へ\")\n"            // 34
    "左を選んだ\n"                          // 35
    "#EXIT\n"                               // 36
    "*@right\n"                             // 37
    "右を選んだ\n"                          // 38
    "#EXIT\n"                               // 39
    "*waits\n"                              // 40
    "#WA.CLICK\n"                           // 41
    "after click\n"                         // 42
    "#WA.TIME(100000, 0, 8)\n"              // 43
    "after time\n"                          // 44
    "#WA.CLICK(1, 8)\n"                     // 45
    "after mask\n"                          // 46
    "#EXIT\n"                               // 47
    "*text\n"                               // 48
    "#TEXT(\"葵\", \"a002\")\n"             // 49
    "一行目\n"                              // 50
    "\\\n"                                  // 51
    "三行目\n"                              // 52
    "#endtext\n"                            // 53
    "after text\n"                          // 54
    "#EXIT\n"                               // 55
    "*clickwait\n"                          // 56
    "前半%c後半\n"                          // 57
    "next\n"                                // 58
    "#EXIT\n"                               // 59
    "*empty\n"                              // 60
    "#MSG(\"\")\n"                          // 61
    "#MSGN(\"葵\", \"\")\n"                 // 62
    "#TEXT(\"蓮\")\n"                       // 63
    "#endtext\n"                            // 64
    "after empty\n"                         // 65
    "#EXIT\n"                               // 66
    "*many\n"                               // 67
    "#BG(\"room.png\", 500)\n"              // 68
    "#WA.TIME(100000)\n"                    // 69
    "#REPEAT40\n";                          // 70.. (40 lines, then #EXIT)

std::string MainScript() {
  std::string s = kMain;
  std::string lines;
  for (int i = 1; i <= 40; ++i) lines += "行" + std::to_string(i) + "\n";
  s.replace(s.find("#REPEAT40\n"), 10, lines + "#EXIT\n");
  return s;
}

class AvgFlow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_Dir = new tess_test::TempDir;
    std::string errors;
    ASSERT_TRUE(WriteTestGame(s_Dir->path(), {{"main", MainScript()}}, "", &errors)) << errors;
    s_Engine = new AvgEngine(s_Dir->path());
    ASSERT_TRUE(s_Engine->Start());
  }
  static void TearDownTestSuite() {
    delete s_Engine;
    delete s_Dir;
  }
  void SetUp() override {
    ASSERT_NE(s_Engine, nullptr);
    GxUserConfig& u = *s_Engine->Core().GetUserConfig();
    u = GxUserConfig();
    GxUIManage::Get().SetAutoMode(false);
    GxUIManage::Get().SetSkipMode(false);
    GxUIManage::Get().SetHiddenByPlayer(false);
  }
  AvgEngine& E() { return *s_Engine; }
  GxTaskUIMessageWindowFx& Window() { return *E().Screen().GetMessageWindow(); }
  static tess_test::TempDir* s_Dir;
  static AvgEngine* s_Engine;
};
tess_test::TempDir* AvgFlow::s_Dir = nullptr;
AvgEngine* AvgFlow::s_Engine = nullptr;

}  // namespace

TEST_F(AvgFlow, TextLinesWaitForClicksAndAreMarkedRead) {
  AvgEngine& e = E();
  ASSERT_TRUE(e.Play("start"));
  ASSERT_TRUE(e.UntilClickWait());
  ASSERT_EQ(e.recorder.lines.size(), 1u);
  EXPECT_EQ(e.recorder.lines[0], "一行目の地の文。");
  EXPECT_TRUE(e.Perman().IsMessageRead(u"main", 3));
  EXPECT_FALSE(e.Perman().IsMessageRead(u"main", 4));
  // frames go by, the script stays on the line
  e.Frames(30);
  EXPECT_EQ(e.recorder.lines.size(), 1u);
  e.Click();
  ASSERT_TRUE(e.UntilClickWait());
  ASSERT_EQ(e.recorder.lines.size(), 2u);
  EXPECT_EQ(e.recorder.lines[1], "葵|「こんにちは」");
  EXPECT_TRUE(e.Perman().IsMessageRead(u"main", 4));
  e.Click();
  e.Frames(3);
  EXPECT_FALSE(e.ScriptRunning());
  // the log holds both, speaker split
  ASSERT_EQ(e.Data().m_MessageLog.size(), 2u);
  EXPECT_EQ(e.Data().m_MessageLog[1].m_Name, u"葵");
  EXPECT_EQ(e.Data().m_MessageLog[1].m_Message, u"「こんにちは」");

  // played again, both lines are read
  ASSERT_TRUE(e.Play("start"));
  ASSERT_TRUE(e.UntilClickWait());
  EXPECT_EQ(e.recorder.lines[0], "一行目の地の文。 (read)");
}

TEST_F(AvgFlow, TheNameIdentifyModesSplitTheSpeaker) {
  AvgEngine& e = E();
  ASSERT_TRUE(e.Play("modes"));
  struct Case {
    const char* recorded;
    const char16_t* nameText;  // the name window's text; null: hidden
    bool plate;                // the name picture shows
  };
  const Case cases[] = {
      {"葵「モード0」", nullptr, false},      // mode 0: the whole line
      {"蓮|「モード1」", u"蓮", false},       // mode 1: the name as text
      {"蓮「モード2」", nullptr, false},      // mode 2 without a plate: no speaker
      {"葵|「モード2画像」", u"", true},      // mode 2 with cg/name/葵.png
      {"蓮|「モード3」", u"蓮", false},       // mode 3 without a plate: text
      {"last", nullptr, false},               // mode 7 shows nothing; MSG follows
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].recorded);
    ASSERT_TRUE(e.UntilClickWait());
    ASSERT_EQ(e.recorder.lines.size(), i + 1);
    EXPECT_EQ(e.recorder.lines[i], cases[i].recorded);
    GxTaskUITextPanelFx* name = e.Screen().GetNameWindow();
    if (cases[i].nameText) {
      EXPECT_TRUE(name->IsVisible());
      EXPECT_EQ(name->GetText(), cases[i].nameText);
    } else {
      EXPECT_FALSE(name->IsVisible());
    }
    EXPECT_EQ(e.Screen().GetNameImage()->IsVisible(), cases[i].plate);
    e.Click();
  }
  // the invisible line was still recorded and marked
  EXPECT_TRUE(e.Perman().IsMessageRead(u"main", 17));
  bool found = false;
  for (const GxMessageLogElement& m : e.Data().m_MessageLog) found |= m.m_Name == u"蓮" && m.m_Message == u"「見えない」";
  EXPECT_TRUE(found);
}

TEST_F(AvgFlow, SkipPassesReadLinesAndStopsAtTheFirstUnreadOne) {
  AvgEngine& e = E();
  // read A and B once
  ASSERT_TRUE(e.Play("skip"));
  ASSERT_TRUE(e.UntilClickWait());
  e.Click();
  ASSERT_TRUE(e.UntilClickWait());
  ASSERT_EQ(e.recorder.lines.back(), "既読B");
  ASSERT_TRUE(e.Play("skip"));
  GxUIManage::Get().SetSkipMode(true);
  // A and B go by one page a step; C stops the skipping, skip mode stays on
  int frames = 0;
  while (frames < 20 && e.recorder.lines.size() < 3) {
    e.Frames(1);
    ++frames;
  }
  ASSERT_EQ(e.recorder.lines.size(), 3u);
  EXPECT_EQ(e.recorder.lines[0], "既読A (read)");
  EXPECT_EQ(e.recorder.lines[1], "既読B (read)");
  EXPECT_EQ(e.recorder.lines[2], "未読C");
  EXPECT_LE(frames, 4);
  e.Frames(30);
  EXPECT_EQ(e.recorder.lines.size(), 3u);
  EXPECT_TRUE(GxUIManage::Get().IsSkipMode());
  EXPECT_TRUE(e.ScriptRunning());
  // with unread text allowed, skipping goes on to the end
  e.Core().GetUserConfig()->m_AllowSkipUnreadText = true;
  e.Frames(5);
  EXPECT_FALSE(e.ScriptRunning());
  // a click turns skip mode off and is used up by that
  GxUIManage::Get().SetSkipMode(true);
  e.Click();
  EXPECT_FALSE(GxUIManage::Get().IsSkipMode());
}

TEST_F(AvgFlow, SkipModePassesSeveralPagesInOneFrame) {
  AvgEngine& e = E();
  e.Core().GetUserConfig()->m_AllowSkipUnreadText = true;
  ASSERT_TRUE(e.Play("many"));
  // held by the background's cross-fade, then by the timed wait
  for (int i = 0; i < 120 && e.Data().m_Hold_WaitTime == 0; ++i) e.Frames(1);
  ASSERT_NE(e.Data().m_Hold_WaitTime, 0);
  EXPECT_TRUE(e.recorder.lines.empty());
  GxUIManage::Get().SetSkipMode(true);
  // the wait and the fade end, and pages go by in the same frame, in order,
  // at most one a step of the frame's fifteen
  e.Frames(1);
  EXPECT_EQ(e.Data().m_Hold_WaitTime, 0);
  const size_t first = e.recorder.lines.size();
  EXPECT_GE(first, 3u);
  EXPECT_LE(first, 15u);
  int frames = 1;
  while (e.ScriptRunning() && frames < 40) {
    e.Frames(1);
    ++frames;
  }
  EXPECT_FALSE(e.ScriptRunning());
  ASSERT_EQ(e.recorder.lines.size(), 40u);
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(e.recorder.lines[i], "行" + std::to_string(i + 1)) << i;
  EXPECT_LE(frames, 10);
}

TEST_F(AvgFlow, AutoModeTurnsThePageAfterItsWaitFrameByFrame) {
  AvgEngine& e = E();
  GxUserConfig& u = *e.Core().GetUserConfig();
  u.m_AutoWaitTime = 3000;
  ASSERT_TRUE(e.Play("auto"));
  GxUIManage::Get().SetAutoMode(true);
  ASSERT_TRUE(e.UntilClickWait());
  // every fixed step is 16 666 us, 16 whole ms for the countdown: the page
  // turns in the step whose countdown reaches 0, 188 steps after the click
  // wait began (3000 / 16 = 187.5)
  int steps = 0;
  while (Window().IsClickWaiting() && steps < 1000) {
    e.Frames(1);
    ++steps;
  }
  EXPECT_EQ(steps, 188);
  ASSERT_TRUE(e.UntilClickWait());
  EXPECT_EQ(e.recorder.lines.back(), "二行目");

  // a voice holds the page until it ended (a001 is 500 ms, 30 steps), with
  // a short wait; the voice is left playing by the page turn, so the step
  // in which the voice ends by itself is the one that turns the page
  u.m_AutoWaitTime = 100;
  u.m_VoiceStopTiming = true;
  steps = 0;
  while (e.recorder.lines.size() < 3 && steps < 1000) {
    e.Frames(1);
    ++steps;
  }
  ASSERT_EQ(e.recorder.lines.back(), "三行目");
  int sinceVoice = 0;  // the voice started in the step that showed the line
  while (!Window().IsClickWaiting() && sinceVoice < 100) {
    e.Frames(1);
    ++sinceVoice;
  }
  ASSERT_TRUE(Window().IsClickWaiting());
  int waited = 0;
  bool playingBeforeTurn = false;
  while (Window().IsClickWaiting() && waited < 1000) {
    playingBeforeTurn = AvgSound::IsVoicePlaying();
    e.Frames(1);
    ++waited;
  }
  EXPECT_TRUE(playingBeforeTurn);
  EXPECT_FALSE(AvgSound::IsVoicePlaying());
  EXPECT_GT(waited, 100 / 16 + 1);  // longer than the plain wait
  // the sound clock runs with the steps; the players are looked at every
  // fourth pass, so the end is seen within four steps of 500 ms
  EXPECT_GE(sinceVoice + waited, 30);
  EXPECT_LE(sinceVoice + waited, 34);
  u.m_VoiceStopTiming = false;

  // a click leaves auto mode
  ASSERT_TRUE(e.UntilClickWait());
  e.Click();
  EXPECT_FALSE(GxUIManage::Get().IsAutoMode());
}

TEST_F(AvgFlow, AChoiceHoldsTheScriptUntilTakenAndIsRemembered) {
  AvgEngine& e = E();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(e.Play("choice"));
    ASSERT_TRUE(e.UntilFadedIn());
    e.Frames(20);
    ASSERT_TRUE(e.Data().m_IsSelecting);
    EXPECT_EQ(e.recorder.selects, 1);
    GxTaskUIBase* first = e.Screen().GetSelectButton(1);
    GxTaskUIBase* second = e.Screen().GetSelectButton(2);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->IsVisible());
    EXPECT_TRUE(second->IsVisible());
    EXPECT_FALSE(e.Screen().GetSelectButton(3)->IsVisible());
    // centred above the message window (at y 556), 64 apart, slid in by 32
    EXPECT_EQ(second->GetPosition().y - first->GetPosition().y, 64.0f);
    EXPECT_EQ(first->GetPosition().y, static_cast<float>((556 - 2 * 64) / 2));
    EXPECT_EQ(first->GetPosition().x, static_cast<float>((1024 - 620) / 2 - 32 + 32));
    // the second choice: a taken one is drawn in the second colour next time
    const uint32_t color = static_cast<GxTaskUITextPanelFx*>(second)->GetStyle().GetTextColor();
    EXPECT_EQ(color, round == 0 ? 0xFFFFFFFFu : 0xFFFFC040u);
    const GxVector3 p = second->GetPosition();
    e.Click(p.x + 100, p.y + 20);
    EXPECT_FALSE(e.Data().m_IsSelecting);
    EXPECT_EQ(e.Data().m_LastSelectNum, 2);
    // the buttons leave before the script goes on
    ASSERT_TRUE(e.UntilClickWait());
    EXPECT_FALSE(second->IsVisible());
    EXPECT_EQ(e.recorder.lines.back(), round == 0 ? "左を選んだ" : "左を選んだ (read)");
    EXPECT_TRUE(e.Perman().IsChoiceTaken(u"main:34", 2));
  }
  // the first item jumps to its label
  ASSERT_TRUE(e.Play("choice"));
  ASSERT_TRUE(e.UntilFadedIn());
  e.Frames(20);
  const GxVector3 p = e.Screen().GetSelectButton(1)->GetPosition();
  e.Click(p.x + 100, p.y + 20);
  ASSERT_TRUE(e.UntilClickWait());
  EXPECT_EQ(e.recorder.lines.back(), "右を選んだ");
}

TEST_F(AvgFlow, WaitsEndByClickOrSkipAsTheirMaskSays) {
  AvgEngine& e = E();
  ASSERT_TRUE(e.Play("waits"));
  ASSERT_TRUE(e.UntilFadedIn());
  e.Frames(3);
  // WA.CLICK without mask: 15 (0x2 added anyway); the click only releases it
  EXPECT_EQ(e.Data().m_Hold_WaitClick, 15);
  e.Click();
  EXPECT_EQ(e.Data().m_Hold_WaitClick, 0);
  ASSERT_TRUE(e.UntilClickWait());
  EXPECT_EQ(e.recorder.lines.back(), "after click");
  e.Click();
  e.Frames(2);
  // WA.TIME with mask 8 is stored as 9: a click does not end it, skip does
  EXPECT_EQ(e.Data().m_Hold_WaitTime, 9);
  e.Click();
  EXPECT_EQ(e.Data().m_Hold_WaitTime, 9);
  GxUIManage::Get().SetSkipMode(true);
  e.Frames(1);
  EXPECT_EQ(e.Data().m_Hold_WaitTime, 0);
  GxUIManage::Get().SetSkipMode(false);
  ASSERT_TRUE(e.UntilClickWait());
  EXPECT_EQ(e.recorder.lines.back(), "after time");
  e.Click();
  e.Frames(2);
  // WA.CLICK(1, 8): 8 + 1 + 2 = 11, the window hidden while it waits
  EXPECT_EQ(e.Data().m_Hold_WaitClick, 11);
  EXPECT_TRUE(e.Data().m_HideWindowByCommandFlag);
  e.Click();
  ASSERT_TRUE(e.UntilClickWait());
  EXPECT_EQ(e.recorder.lines.back(), "after mask");
  EXPECT_FALSE(e.Data().m_HideWindowByCommandFlag);
}

TEST_F(AvgFlow, ATextBlockIsOneMessageWithItsVoice) {
  AvgEngine& e = E();
  ASSERT_TRUE(e.Play("text"));
  ASSERT_TRUE(e.UntilClickWait());
  ASSERT_EQ(e.recorder.lines.size(), 1u);
  EXPECT_EQ(e.recorder.lines[0], "葵|一行目%r%r三行目");
  const GxMessageLogElement& log = e.Data().m_MessageLog.back();
  EXPECT_TRUE(log.m_IgnoreKinsoku);
  EXPECT_TRUE(log.m_DisenableAutoNewline);
  EXPECT_EQ(log.m_Voices[0].m_VoiceFileName, u"voices/aoi/a002.wav");
  EXPECT_EQ(log.m_Voices[0].m_VoiceCharID, 1);
  EXPECT_TRUE(e.Perman().IsMessageRead(u"main", 49));
  e.Click();
  ASSERT_TRUE(e.UntilClickWait());
  EXPECT_EQ(e.recorder.lines.back(), "after text");
}

// An empty message is a message like any other: the window (empty) waits
// for a click, the line is marked read and the backlog keeps it.
TEST_F(AvgFlow, AnEmptyMessageWaitsForAClickLikeAnyOther) {
  AvgEngine& e = E();
  ASSERT_TRUE(e.Play("empty"));
  const std::vector<std::string> shown = {"", "葵|", "蓮|", "after empty"};
  for (size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(e.UntilClickWait());
    e.Frames(20);
    ASSERT_EQ(e.recorder.lines.size(), i + 1) << "the script went on past the message";
    EXPECT_EQ(e.recorder.lines.back(), shown[i]);
    EXPECT_TRUE(Window().IsClickWaiting());
    EXPECT_TRUE(Window().IsVisible());
    GxTaskUIBase* icon = e.Screen().FindWindowWidget(u"icon_wait");
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->IsVisible()) << "the click-wait mark shows";
    e.Click();
  }
  e.Frames(3);
  EXPECT_FALSE(e.ScriptRunning());
  for (int line : {61, 62, 63, 65}) EXPECT_TRUE(e.Perman().IsMessageRead(u"main", line)) << line;
  // recorded as "MSG", "MSGN" and "TEXT" record: "MSG" without a speaker,
  // "TEXT" with its two flags
  ASSERT_EQ(e.Data().m_MessageLog.size(), 4u);
  const GxMessageLogElement* log[] = {&e.Data().m_MessageLog[0], &e.Data().m_MessageLog[1],
                                      &e.Data().m_MessageLog[2]};
  EXPECT_EQ(log[0]->m_Name, u"");
  EXPECT_EQ(log[1]->m_Name, u"葵");
  EXPECT_EQ(log[2]->m_Name, u"蓮");
  for (const GxMessageLogElement* l : log) EXPECT_EQ(l->m_Message, u"");
  EXPECT_FALSE(log[1]->m_DisenableAutoNewline);
  EXPECT_TRUE(log[2]->m_IgnoreKinsoku);
  EXPECT_TRUE(log[2]->m_DisenableAutoNewline);
}

TEST_F(AvgFlow, AClickWaitInsideAMessageDoesNotStopSkipping) {
  AvgEngine& e = E();
  e.Core().GetUserConfig()->m_AllowSkipUnreadText = true;
  ASSERT_TRUE(e.Play("clickwait"));
  ASSERT_TRUE(e.UntilClickWait());
  GxUIManage::Get().SetSkipMode(true);
  e.Frames(10);
  EXPECT_FALSE(e.ScriptRunning());
  EXPECT_EQ(e.recorder.lines.back(), "next");
}

TEST_F(AvgFlow, ThePlayerHidesTheWindowAndGetsItBack) {
  AvgEngine& e = E();
  ASSERT_TRUE(e.Play("start"));
  ASSERT_TRUE(e.UntilClickWait());
  GxUIManage& ui = GxUIManage::Get();
  struct Case {
    const char* what;
    std::function<void()> hide, show;
  };
  const Case cases[] = {
      {"space", [&] { e.Key(0x20); }, [&] { e.Key(0x20); }},
      {"right button", [&] { e.RightClick(); }, [&] { e.Click(); }},
      {"space, wheel", [&] { e.Key(0x20); }, [&] { e.Wheel(-120); }},
      {"space, return", [&] { e.Key(0x20); }, [&] { e.Key(0x0D); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.hide();
    EXPECT_TRUE(ui.IsHiddenByPlayer());
    // the windows are out of the walks: neither drawn nor updated
    EXPECT_TRUE(Window().IsPaused());
    EXPECT_TRUE(e.Screen().GetNameWindow()->IsPaused());
    e.Frames(5);
    EXPECT_EQ(e.recorder.lines.size(), 1u);  // nothing advances while hidden
    c.show();
    EXPECT_FALSE(ui.IsHiddenByPlayer());
    EXPECT_FALSE(Window().IsPaused());
    EXPECT_TRUE(Window().IsClickWaiting());  // showing it did not turn the page
  }
  // wheel down advances like a click
  e.Wheel(-120);
  ASSERT_TRUE(e.UntilClickWait());
  EXPECT_EQ(e.recorder.lines.size(), 2u);
}

TEST_F(AvgFlow, SkipStopsAtAChoiceAndLeavesSkipModeWithItUnlessKept) {
  AvgEngine& e = E();
  GxUserConfig& u = *e.Core().GetUserConfig();
  u.m_AllowSkipUnreadText = true;
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    u.m_KeepSkipModeAfterSelect = keep;
    ASSERT_TRUE(e.Play("choice"));
    ASSERT_TRUE(e.UntilFadedIn());
    GxUIManage::Get().SetSkipMode(true);
    // skipping does not take a choice: the menu stays open, the script held
    e.Frames(40);
    EXPECT_TRUE(e.Data().m_IsSelecting);
    EXPECT_TRUE(GxUIManage::Get().IsSkipMode());
    EXPECT_TRUE(e.recorder.lines.empty());
    const GxVector3 p = e.Screen().GetSelectButton(2)->GetPosition();
    e.Click(p.x + 100, p.y + 20);
    EXPECT_FALSE(e.Data().m_IsSelecting);
    EXPECT_EQ(GxUIManage::Get().IsSkipMode(), keep);
    // kept, the skipping goes on through the line after the choice once the
    // buttons have left; not kept, that line waits for a click
    if (keep) {
      for (int f = 0; f < 120 && e.ScriptRunning(); ++f) e.Frames(1);
      EXPECT_FALSE(e.ScriptRunning());
    } else {
      ASSERT_TRUE(e.UntilClickWait());
      e.Frames(10);
      EXPECT_TRUE(Window().IsClickWaiting());
    }
    GxUIManage::Get().SetSkipMode(false);
  }
  u.m_KeepSkipModeAfterSelect = false;
}
