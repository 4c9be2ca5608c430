// Screens built from the module and layout tables (read from text the way
// the game's files are): the built screen matches one made by hand, widget
// by widget and event by event, and every malformed row gets its message
// while the rest of the screen still builds.
#include <gtest/gtest.h>

#include <string>

#include "ui/ui_buttons.h"
#include "ui/ui_sliders.h"
#include "ui_test_util.h"

using namespace ui_test;

namespace {

template <typename T>
void LoadTable(T& table, const std::string& text) {
  ASSERT_TRUE(table.LoadFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size(), u"mem.txt"));
}

// ID UIType Name ImageSetName ImageName Width Height CL CT CW CH Shape Font Anime
const char* kModules =
    "# a comment line\n"
    "1\t18\tbtn_std\tui_test\tbtn\t120\t40\t4\t2\t0\t0\t0\t1\t2\n"
    "2\t30\thsld_std\tui_test\tknob\t200\t20\t0\t0\t0\t0\t0\t0\t2\n"
    "3\t15\tpanel_std\tui_test\tpanel\t300\t200\t0\t0\t0\t0\t0\t0\t2\n"
    "4\t19\ttgl_std\tui_test\ttgl\t40\t40\t0\t0\t0\t0\t0\t0\t2\n"
    "5\t99\tstrange\tui_test\tx\t10\t10\t0\t0\t0\t0\t0\t0\t2\n"
    "6\t18\tbroken\tui_test\tx\t-5\t10\t0\t0\t0\t0\t0\t0\t2\n"
    "0\t18\tzero\tui_test\tx\t10\t10\t0\t0\t0\t0\t0\t0\t2\n";

// ID Parent PIdx Module TaskName TaskIdx Create Visible Enabled Left Top Z Group Text Label SysSnd Value Min Max Help Descript
const char* kLayouts =
    "\xEF\xBB\xBF"  // UTF-8
    "0\t$UI:SeqTest\t0\tpanel_std\tpanel_back\t-1\t1\t1\t1\t10\t20\t1\t0\t\t\t0\t0\t0\t0\t-1\t\n"
    "1\t$UI:SeqTest\t0\tbtn_std\tbtn_start\t-1\t1\t1\t1\t100\t300\t5\t0\t\"はじめる\"\tstart\t3\t0\t0\t0\t500\t最初から\n"
    "2\t$UI:SeqTest\t0\tbtn_std\tbtn_select\t2\t1\t1\t0\t100\t360\t5\t0\t\t\t0\t0\t0\t0\t-1\t\n"
    "3\t$UI:SeqTest\t0\thsld_std\thsld_vol\t-1\t1\t1\t1\t300\t300\t5\t0\t\t\t0\t50\t0\t100\t-1\t\n"
    "4\t$UI:SeqTest\t0\thsld_std\thsld_small\t-1\t1\t1\t1\t300\t400\t5\t0\t\t\t0\t50\t0\t10\t-1\t\n"
    "5\t$UI:SeqTest\t0\tbtn_std\tbtn_hidden\t-1\t0\t1\t1\t0\t0\t5\t0\t\t\t0\t0\t0\t0\t-1\t\n"
    "6\t$UI:SeqTest\t0\tno_such\tbtn_lost\t-1\t1\t1\t1\t0\t0\t5\t0\t\t\t0\t0\t0\t0\t-1\t\n"
    "7\t$UI:SeqTest\t0\tzero\tbtn_zero\t-1\t1\t1\t1\t0\t0\t5\t0\t\t\t0\t0\t0\t0\t-1\t\n"
    "8\t$UI:SeqTest\t0\tstrange\tbtn_strange\t-1\t1\t1\t1\t0\t0\t5\t0\t\t\t0\t0\t0\t0\t-1\t\n"
    "9\t$UI:SeqTest\t0\tbroken\tbtn_broken\t-1\t1\t1\t1\t0\t0\t5\t0\t\t\t0\t0\t0\t0\t-1\t\n"
    "10\t$UI:Other\t0\tbtn_std\tbtn_elsewhere\t-1\t1\t1\t1\t0\t0\t5\t0\t\t\t0\t0\t0\t0\t-1\t\n"
    "11\t$UI:SeqTest\t0\ttgl_std\tbtn_mode\t-1\t1\t0\t1\t500\t500\t5\t4\t\t\t0\t1\t0\t1\t-1\t\n"
    "12\tpanel_back\t0\tbtn_std\tbtn_child\t-1\t1\t1\t1\t10\t10\t1\t0\t\t\t0\t0\t0\t0\t-1\t\n";

class Layouts : public ::testing::Test, public Screen {
 protected:
  void SetUp() override {
    LoadTable(tables.uiModule, kModules);
    LoadTable(tables.uiLayout, kLayouts);
    ui.SetTables(&tables.uiModule, &tables.uiLayout);
    tm.SetTables(&tables);
  }
  // The same screen made by hand: the classes, names and values the rows say.
  void BuildByHand(GxTaskBase* parent) {
    const GxUILayoutBuilder b = GxUILayoutBuilder::FromUIManage();
    auto* panel = GxCreateUIByType(UITYPE_PANEL_IS, parent, u"panel_back", -1);
    panel->ApplyModule(*b.FindModule(u"panel_std"));
    panel->SetPosition(GxVector3{10, 20, 0});
    panel->SetOrderZ(1);
    auto* start = GxCreateUIByType(UITYPE_BUTTON_IS, parent, u"btn_start", -1);
    start->SetText(u"はじめる");
    start->SetLabel(u"start");
    start->SetSystemSoundID(3);
    start->SetAutoHelpTime(500);
    start->SetDescript(u"最初から");
    start->SetPosition(GxVector3{100, 300, 0});
    start->SetOrderZ(5);
    start->ApplyModule(*b.FindModule(u"btn_std"));
    auto* select = GxCreateUIByType(UITYPE_BUTTON_IS, parent, u"btn_select", 2);
    select->SetEnabled(false);
    select->SetPosition(GxVector3{100, 360, 0});
    select->SetOrderZ(5);
    select->ApplyModule(*b.FindModule(u"btn_std"));
    for (auto [name, y, max] : {std::tuple{u"hsld_vol", 300.0f, 100}, std::tuple{u"hsld_small", 400.0f, 10}}) {
      auto* s = GxCreateUIByType(UITYPE_HSLIDER_IS, parent, name, -1);
      s->SetMax(max);
      s->SetValue(50);
      s->SetPosition(GxVector3{300, y, 0});
      s->SetOrderZ(5);
      s->ApplyModule(*b.FindModule(u"hsld_std"));
    }
    auto* mode = GxCreateUIByType(UITYPE_TOGGLE_BUTTON_IS, parent, u"btn_mode", -1);
    mode->Hide();
    mode->SetMax(1);
    mode->SetValue(true);
    mode->SetGroup(4);
    mode->SetPosition(GxVector3{500, 500, 0});
    mode->SetOrderZ(5);
    mode->ApplyModule(*b.FindModule(u"tgl_std"));
  }
  GxDBTables tables;
};

// A comparable summary of every widget under a folder, in tree order.
std::vector<std::string> Describe(const GxTaskBase* folder) {
  std::vector<std::string> out;
  for (GxTaskBase* c = folder->GetFirstChild(); c; c = c->GetNext()) {
    if (!(c->GetClassFlags() & TASKCLASS_UI)) continue;
    auto* w = static_cast<GxTaskUIBase*>(c);
    out.push_back(GxUtf16ToUtf8(w->GetLocalName()) + GxFormatA(
        "[%d]:%d at %g,%g,%g size %dx%d client %d,%d,%d,%d value %g/%g..%g vis %d en %d group %d sound %d help %d text %s %s %s",
        w->GetLocalIndex(), w->GetTypeCode(), w->GetPosition().x, w->GetPosition().y, w->GetOrderZ(), w->GetWidth(), w->GetHeight(), w->GetClientLeft(),
        w->GetClientTop(), w->GetClientWidth(), w->GetClientHeight(), w->GetValue(), w->GetMin(), w->GetMax(),
        w->IsVisible(), w->IsEnabled(), w->GetGroup(), w->GetSystemSoundID(), w->GetAutoHelpTime(),
        GxUtf16ToUtf8(w->GetText()).c_str(), GxUtf16ToUtf8(w->GetLabel()).c_str(),
        GxUtf16ToUtf8(w->GetDescript()).c_str()));
  }
  return out;
}

}  // namespace

TEST_F(Layouts, ATableScreenMatchesAHandBuiltOneAndBadRowsAreReportedAndSkipped) {
  const GxUILayoutBuilder builder = GxUILayoutBuilder::FromUIManage();
  EXPECT_EQ(builder.BuildUIFromLayout(folder, u"$UI:SeqTest"), 6);
  EXPECT_EQ(log.Count("UIモジュールデータ[no_such]が見つかりません:SeqTest"), 1);
  EXPECT_EQ(log.Count("UIモジュールデータ[zero]が見つかりません:SeqTest"), 1);  // ID 0 reads as missing
  EXPECT_EQ(log.Count("UIタイプ 99"), 1);
  EXPECT_EQ(log.Count("モジュールの大きさが負です (Module:broken"), 1);
  EXPECT_EQ(GxFindWidget(folder, u"btn_hidden"), nullptr);  // Create 0
  EXPECT_EQ(GxFindWidget(folder, u"btn_elsewhere"), nullptr);
  EXPECT_EQ(GxFindWidget(folder, u"btn_child"), nullptr);  // rows are not nested

  auto* hand = new GxTaskFolder(&tm, seq, u"$UI_HAND:SeqTest");
  BuildByHand(hand);
  EXPECT_EQ(Describe(folder), Describe(hand));
  hand->PauseChildren();

  // naming: index -1 is a local name; another index the task name too
  EXPECT_EQ(folder->FindLocalTask(u"btn_start", 0), GxFindWidget(folder, u"btn_start"));
  EXPECT_EQ(tm.FindTask(u"btn_start"), nullptr);
  GxTaskBase* select = tm.FindTask(u"btn_select");
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->GetLocalIndex(), 2);
  EXPECT_EQ(select->GetTypeCode(), UITYPE_BUTTON_IS);
  EXPECT_EQ(select->GetClassFlags() & TASKCLASS_CLICK_SOUND, TASKCLASS_CLICK_SOUND);
  // the limits come before the value
  EXPECT_EQ(GxFindWidget(folder, u"hsld_vol")->GetValueInt(), 50);
  EXPECT_EQ(GxFindWidget(folder, u"hsld_small")->GetValueInt(), 10);

  // the same input gives the same events on both screens
  auto drive = [&](float dx) {
    Step();
    Move(dx + 150, 320);
    Down(dx + 150, 320);
    Down(dx + 150, 380);  // disabled
    Down(dx + 400, 310);
    Up(dx + 400, 310);
    Step();
    Move(900, 700);
    Step();
    return Handled();
  };
  const Events fromTable = drive(0);
  EXPECT_EQ(fromTable, (Events{"7:btn_start", "1:btn_start", "16:hsld_vol", "8:btn_start"}));
  folder->PauseChildren();  // the table screen steps aside for the hand-made one
  hand->ResumeChildren();
  EXPECT_EQ(drive(0), fromTable);
  folder->ResumeChildren();

  // a row can be built by itself, and looked up by its task name
  const DBUILayoutRow* row = builder.FindLayoutRow(u"btn_hidden");
  ASSERT_NE(row, nullptr);
  EXPECT_NE(builder.CreateWidgetFromLayout(folder, *row, row->m_TaskName, row->m_TaskIndex), nullptr);
  EXPECT_EQ(builder.FindLayoutRow(u"btn_none"), nullptr);
  EXPECT_EQ(log.Count("UIレイアウトデータ[btn_none]が見つかりません:SeqAvgMain"), 1);
  // a family of indexed widgets from one module shares the task name
  for (int i = 0; i < 3; ++i) builder.CreateWidgetFromModule(folder, *builder.FindModule(u"btn_std"), u"btn_choice", i);
  EXPECT_EQ(log.Count("重複"), 0);
  EXPECT_NE(folder->FindLocalTask(u"btn_choice", 2), nullptr);
  // the sequences' own factory makes the toolkit's widgets
  GxTaskActor* viaSeq = seq->CreateUIByModule(folder, *builder.FindLayoutRow(u"hsld_vol"), u"hsld_seq", -1);
  ASSERT_NE(viaSeq, nullptr);
  EXPECT_EQ(viaSeq->GetTypeCode(), UITYPE_HSLIDER_IS);
  EXPECT_EQ(static_cast<GxTaskUIBase*>(viaSeq)->GetWidth(), 200);
  // nested rows come from a second call with the widget and its name
  EXPECT_EQ(builder.BuildUIFromLayout(GxFindWidget(folder, u"panel_back"), u"panel_back"), 1);
}

TEST_F(Layouts, EveryUITypeMakesItsClassAndOthersMakeNothing) {
  const int32_t types[] = {1, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 30, 31, 40, 41, 45, 47,
                           48, 50, 51};
  for (int32_t t : types) {
    GxTaskUIBase* w = GxCreateUIByType(t, folder, GxFormat(u"w%d", t), -1);
    ASSERT_NE(w, nullptr) << t;
    EXPECT_EQ(w->GetTypeCode(), t);
    EXPECT_NE(GxUtf16ToUtf8(w->GetDebugName()).find(":" + std::to_string(t)), std::string::npos);
  }
  for (int32_t t : {0, 2, 14, 25, 32, 46, 49, 52, -1}) EXPECT_EQ(GxCreateUIByType(t, folder, u"x", -1), nullptr) << t;
  // the click-sound widgets
  for (int32_t t : {18, 19, 20, 21, 22, 23, 24, 47}) {
    GxTaskUIBase* w = GxCreateUIByType(t, folder, u"c", -1);
    EXPECT_EQ(w->GetClassFlags() & TASKCLASS_CLICK_SOUND, TASKCLASS_CLICK_SOUND) << t;
  }
  EXPECT_EQ(GxCreateUIByType(15, folder, u"p", -1)->GetClassFlags() & TASKCLASS_CLICK_SOUND, 0u);
  Step();  // every kind runs an update without pictures
}
