// Every scenario command run by the real core in a scenario of its own:
// with valid arguments and with each kind of bad argument (missing, of the
// wrong type, an unknown file, an unknown character). Each case is followed
// by a message "ok"; a missing argument is an empty text or an empty
// variable (the compiler refuses calls with too few arguments); the case says whether the scenario gets there (goes
// on), stops with a logged error, or is held (a wait, a choice, a dialog),
// and what the log must say. Nothing may crash, and every one of the 97
// names must be in the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "../movie/movie_maker.h"
#include "avg/avg_builtin.h"
#include "avg_test_env.h"
#include "config/config.h"
#include "content/ini_file.h"
#include "core/core.h"
#include "script/qor.h"
#include "script/script_context.h"
#include "task/seq_system.h"
#include "task/task_manage.h"

using namespace avg_test;
namespace fs = std::filesystem;

namespace {

// How a case ends, judged after at most eight frames: Go if the case's trailing "ok" message was
// recorded, otherwise Stop if the script is no longer running, otherwise Hold.
enum Outcome { Go, Stop, Hold };

// One row of the table, run under its own label by the second test; the first test reads only
// code.
struct Case {
  const char* code;     // the lines of the case (commands, a block)
  // Compared with the outcome observed at the end of the frame loop; Go takes priority, so a case
  // that shows "ok" and then ends at its #EXIT still counts as Go.
  Outcome outcome;
  // Matched as a substring through log.Has; with null, the run must log neither "err:[Script=" nor
  // "Error".
  const char* logged;   // a part of a logged line, or null: no error logged
  // Checked against the first recorded line, not the last, because "ok" would follow it; speaker
  // and text are joined by "|" and a line break inside a text block is recorded as "%r".
  const char* shown = nullptr;  // the message the case itself shows
  // Passed to SetStopSwitches before the case runs, turning all six switches on or off together.
  bool stopOnMissing = true;    // the ErrorStopNotFound_* switches
};

// Expected log parts for the character cases that name the undefined character 誰: this longer form
// for commands such as SP.LCG, SP.WA and STAND.
const char kLongMissing[] = "レイヤーが見つかりません。命令が間違っているかキャラ名[誰]は未定義です";
// The shorter form, expected from SP.COLOR, SP.ALPHA and SP.BLEND.
const char kShortMissing[] = "レイヤーが見つかりません。キャラ名[誰]は未定義です";
// Expected when the character name is an empty text.
const char kNoLayerName[] = "レイヤー名がありません";

// All rows run in order on one engine, so whatever a case leaves shown or playing is still there
// for the cases after it; a row's index is its label, so inserting a row renumbers every label
// after it.
const Case kCases[] = {
    // queries and system
    {"#Print(\"x\")", Go, nullptr},
    {"#Debug(\"x\")", Go, nullptr},
    {"#$s = GetSaveDir()", Go, nullptr},
    {"#$s = GetCurSeqName(0)", Go, nullptr},
    {"#$s = GetCurSeqName(\"one\")", Go, nullptr},
    {"#$s = GetPrevSeqName(7)", Go, nullptr},
    {"#$s = GetCurSeqParam0(0)", Go, nullptr},
    {"#$s = GetCurSeqParam1()", Go, nullptr},
    {"#$s = GetPrevSeqParam0(0)", Go, nullptr},
    {"#$s = GetPrevSeqParam1(-1)", Go, nullptr},
    {"#$s = GetLastSelect()", Go, nullptr},
    {"#$s = GetDialogResult()", Go, nullptr},
    {"#$s = GetDebugModeFlag()", Go, nullptr},
    {"#$s = GetSystemSignature()", Go, nullptr},
    {"#SetGameDataTitle(\"第一章\")", Go, nullptr},
    {"#SetGameDataTitle(\"\")", Go, nullptr},
    {"#$s = GetGameDataTitle()", Go, nullptr},
    {"#$s = GetReplayMode()", Go, nullptr},
    {"#$s = GetPassedLabel(\"RP_ONE\")", Go, nullptr},
    {"#$s = GetPassedLabel($empty)", Stop, "ラベル名を指定してください"},
    {"#SetNameIdentifyMode(1)", Go, nullptr},
    {"#SetNameIdentifyMode(\"many\")", Go, nullptr},
    {"#SetExtraOption(3, 1)", Go, nullptr},
    {"#SetExtraOption(40, 1)", Go, "オプション番号は0から31で指定してください[40]"},
    {"#SetExtraOption(\"\", 1)", Go, "オプション番号は0から31で指定してください[-1]"},
    {"#$s = GetExtraOption(3)", Go, nullptr},
    {"#$s = GetExtraOption(\"x\")", Go, nullptr},
    // messages, dialogs, notices
    {"#MSG(\"hi\")", Hold, nullptr, "hi"},
    // an empty message has no letter to wait after: the window is emptied
    // and the scenario goes on
    {"#MSG(\"\")", Hold, nullptr, ""},
    {"#MSGN(\"葵\", \"hi\")", Hold, nullptr, "葵|hi"},
    {"#MSGN(\"\", \"hi\")", Hold, nullptr, "hi"},
    {"#MSG.SHOW", Go, nullptr},
    {"#MSG.HIDE", Go, nullptr},
    {"#MSG.CLEAR", Go, nullptr},
    {"#TEXT(\"葵\")\na\nb\n#endtext", Hold, nullptr, "葵|a%rb"},
    {"#TEXT(\"葵\", \"a002\")\na\n#endtext", Hold, nullptr, "葵|a"},
    {"#TEXT(\"葵\", \"nosuch\")\na\n#endtext", Stop, "ボイスファイルが見つかりません[nosuch]"},
    {"#TEXT(\"葵\", \"nosuch\")\na\n#endtext", Hold, nullptr, "葵|a", false},
    {"#DLG(\"よろしいですか\", 2)", Hold, nullptr},
    {"#NOTICE.SYS(\"保存しました\")", Go, nullptr},
    {"#NOTICE.USER(\"x\", \"\", \"left\", \"red\")", Go, nullptr},
    // characters
    {"#SP.COLOR(\"葵\", 0xFF8080)", Go, nullptr},
    {"#SP.COLOR(\"\")", Stop, kNoLayerName},
    {"#SP.COLOR(\"誰\", 0xFF8080)", Stop, kShortMissing},
    {"#SP.ALPHA(\"葵\", 128)", Go, nullptr},
    {"#SP.ALPHA(\"葵\", \"half\")", Go, nullptr},
    {"#SP.ALPHA(\"誰\")", Stop, kShortMissing},
    {"#SP.BLEND(\"葵\", 3)", Go, nullptr},
    {"#SP.BLEND(\"誰\", 3)", Stop, kShortMissing},
    {"#SP.LCG(\"葵\", \"normal.png\", \"M\", \"B\", 0, 0)", Go, nullptr},
    {"#SP.LCG(\"葵\", \"normal.png\", \"middle\", 1.5)", Go, nullptr},
    {"#SP.LCG(\"葵\")", Go, nullptr},
    {"#SP.LCG(\"\")", Stop, kNoLayerName},
    {"#SP.LCG(\"誰\", \"normal.png\")", Stop, kLongMissing},
    {"#SP.LCG(\"葵\", \"nosuch.png\")", Stop, "画像ファイルが見つかりません[cg/stand/aoi/nosuch.png]"},
    {"#SP.LNC(\"葵\")", Go, nullptr},
    {"#SP.LNC(\"葵\", \"group\", \"idle\")", Stop, "NCProjファイルが見つかりません[gnc/aoi.gnc]"},
    {"#SP.LNC(\"誰\", \"group\", \"idle\")", Stop, kLongMissing},
    {"#SP.WA(\"葵\")", Go, nullptr},
    {"#SP.LCG(\"葵\", \"normal.png\", 0, 0, 0, 2000)\n#SP.WA(\"葵\")", Hold, nullptr},
    {"#SP.WA(\"誰\")", Stop, kLongMissing},
    {"#SP.SHAKE(\"葵\", 100, 4, 4)", Go, nullptr},
    {"#SP.SHAKE(\"誰\")", Stop, kLongMissing},
    {"#SP.SHAKE_END(\"葵\")", Go, nullptr},
    {"#SP.SHAKE_END(\"\")", Stop, kNoLayerName},
    {"#SP.LCG(\"葵\", \"normal.png\", 0, 0, 0, 0)\n#SP.SUB(\"葵\", 0, \"normal_w.png\")", Go, nullptr},
    {"#SP.SUB(\"葵\", 0)", Go, nullptr},
    {"#SP.SUB(\"葵\", 0, \"nosuch.png\")", Stop, "画像ファイルが見つかりません[cg/stand/aoi/nosuch.png]"},
    {"#SP.SUB(\"誰\", 0, \"normal_w.png\")", Stop, kLongMissing},
    {"#SP.CLEARALL(0)", Go, nullptr},
    {"#SP.CLEARALL(\"slow\")", Go, nullptr},
    {"#SP.ACT_MOVE(\"葵\", \"R\", \"B\", 0)", Go, nullptr},
    {"#SP.ACT_MOVE(\"誰\", 0, 0)", Stop, kLongMissing},
    {"#SP.ACT_FINISH(\"葵\")", Go, nullptr},
    {"#SP.ACT_FINISH(\"誰\")", Stop, kLongMissing},
    {"#STAND(\"蓮\", 0, \"B\", 0, 0)\nbody.png\nface.png\n#endstand", Go, nullptr},
    {"#STAND(\"蓮\")\n#endstand", Go, nullptr},
    {"#STAND(\"蓮\")\nbody.png\nnosuch.png\n#endstand", Stop, "画像ファイルが見つかりません[cg/stand/ren/nosuch.png]"},
    {"#STAND(\"誰\")\nbody.png\n#endstand", Stop, kLongMissing},
    {"#STAND(\"\")\nbody.png\n#endstand", Stop, kNoLayerName},
    // backgrounds and event pictures
    {"#BG(\"room.png\", 0)", Go, nullptr},
    {"#BG(\"room.png\", 500, \"wipe.png\")", Hold, nullptr},
    {"#BG(\"\")", Stop, "画像ファイルを指定してください"},
    {"#BG(\"nosuch.png\", 0)", Stop, "画像ファイルが見つかりません"},
    {"#BG(\"nosuch.png\", 0)", Go, nullptr, nullptr, false},
    {"#BG(\"room.png\", 0, \"nomask.png\")", Stop, "トランジション画像ファイルが見つかりません"},
    {"#BG.SW(\"street.png\", \"quick\")", Go, nullptr},
    {"#BG.SW(\"\")", Stop, "画像ファイルを指定してください"},
    {"#BG.COLOR(0x808080)", Go, nullptr},
    {"#BG.COLOR(\"grey\")", Go, nullptr},
    {"#BG.ACT_MOVE(10, 10, 0)", Go, nullptr},
    {"#BG.ACT_MOVE(10, 10, 2000)\n#BG.WA", Hold, nullptr},
    {"#BG.WA", Go, nullptr},
    {"#EV(\"ev01.png\", 0)", Go, nullptr},
    {"#EV(\"\")", Stop, "画像ファイルを指定してください"},
    {"#EV(\"nosuch.png\", 0)", Stop, "画像ファイルが見つかりません[cg/ev/nosuch.png]"},
    {"#EV(\"nosuch.png\", 0)", Go, nullptr, nullptr, false},
    {"#EV(\"ev01.png\", 0, \"nomask.png\")", Stop, "トランジション画像ファイルが見つかりません[cg/tr/nomask.png]"},
    {"#EV.SW(\"ev01.png\", 0, \"\", 0, 0, 0xFFFFFF, 1, \"ev01_w.png\")", Go, nullptr},
    {"#EV.SW(\"\")", Stop, "画像ファイルを指定してください"},
    {"#EV.COLOR(0x808080)", Go, nullptr},
    {"#EV.ACT_MOVE(\"x\", \"y\")", Go, nullptr},
    {"#EV.WA", Go, nullptr},
    // screen effects
    {"#FIN(0)", Go, nullptr},
    {"#FIN(1000)", Hold, nullptr},
    {"#FOUT(0)", Go, nullptr},
    {"#FOUT(\"dark\")", Go, nullptr},
    {"#FLASH(100, 100, 0xFF0000)", Go, nullptr},
    {"#FLASH()", Go, nullptr},
    {"#FLASH(0, 2000)\n#FLASH.WA", Hold, nullptr},
    {"#FLASH.WA", Go, nullptr},
    {"#SHAKE(100, 4, 4)", Go, nullptr},
    {"#SHAKE(\"long\")", Go, nullptr},
    {"#SHAKE.END", Go, nullptr},
    // movies
    {"#MV(\"clip.avi\", 0)", Go, nullptr},
    {"#MV(\"clip.avi\", 0, 1024, 768, 1)\n#MV.WA", Hold, nullptr},
    {"#MV()", Go, nullptr},
    {"#MV(\"empty.avi\")", Go, nullptr},
    {"#MV(\"nosuch.avi\")", Stop, "動画ファイルが見つかりません[movies/nosuch.avi]"},
    {"#MV(\"nosuch.avi\")", Stop, "動画ファイルが見つかりません[movies/nosuch.avi]", nullptr, false},
    {"#MV.WA", Go, nullptr},
    {"#MV.AUTOSTOP(100)", Go, nullptr},
    {"#MV.AUTOSTOP(\"soon\")", Go, nullptr},
    // sound
    {"#BGM(\"theme.wav\")", Go, nullptr},
    {"#BGM(\"theme.wav\")\n#BGM.WA", Hold, nullptr},
    {"#BGM(\"theme.wav\", 0, 1)\n#BGM.WA(0, 15)", Hold, nullptr},
    {"#BGM()", Go, nullptr},
    {"#BGM(\"nosuch.wav\")", Stop, "BGMファイルが見つかりません[bgms/nosuch.wav]"},
    {"#BGM(\"nosuch.wav\")", Go, nullptr, nullptr, false},
    {"#BGM.WA", Go, nullptr},
    {"#BGV(\"wind.wav\")", Go, nullptr},
    {"#BGV(\"wind.wav\", \"slow\", \"twice\")", Go, nullptr},
    {"#BGV(\"nosuch.wav\")", Stop, "BGVファイルが見つかりません[sounds/bgvs/nosuch.wav]"},
    {"#BGV(\"nosuch.wav\")", Go, nullptr, nullptr, false},
    {"#BGV(\"wind.wav\")\n#BGV.WA", Hold, nullptr},
    {"#BGV.WA", Go, nullptr},
    {"#SE(\"door.wav\")", Go, nullptr},
    {"#SE_0(\"door.wav\")", Go, nullptr},
    {"#SE_1(\"door.wav\", 0, 0)\n#SE.WA", Hold, nullptr},
    {"#SE_2()", Go, nullptr},
    {"#SE_3(\"nosuch.wav\")", Stop, "SEファイルが見つかりません[sounds/se/nosuch.wav]"},
    {"#SE_3(\"nosuch.wav\")", Go, nullptr, nullptr, false},
    {"#SE.WA", Go, nullptr},
    {"#VO(\"a001\")", Go, nullptr},
    {"#VO_0(\"r001\")", Go, nullptr},
    {"#VO_1(\"a001\")\n#VO.WA", Hold, nullptr},
    {"#VO_2()", Go, nullptr},
    {"#VO_3(\"nosuch\")", Stop, "ボイスファイルが見つかりません[nosuch]"},
    {"#VO_3(\"nosuch\")", Go, nullptr, nullptr, false},
    {"#VO.WA", Go, nullptr},
    // choices and waits
    {"#SEL.GO(\"@c_ok\", \"@c_ok\")\n#SEL(\"a\", \"b\")", Hold, nullptr},
    {"#SEL(\"\")", Go, nullptr},
    {"#SEL.GO(\"@c_ok\")", Go, nullptr},
    {"#$l = \"@nosuch\"\n#SEL.GO($l)", Go, "選択肢[1]のラベル[@nosuch]は存在しません"},
    {"#$l = \"@nosuch\"\n#SEL.GOSUB(\"@c_ok\", \"\", $l)", Go, "選択肢[3]のラベル[@nosuch]は存在しません"},
    {"#SEL.VISIBLE(1, 0, \"x\")", Go, nullptr},
    {"#SEL.ENABLE(0, 1)", Go, nullptr},
    {"#SEL.CANCEL(2)", Go, nullptr},
    {"#SEL.CANCEL(\"none\")", Go, nullptr},
    {"#SEL.HASH(\"day1\")", Go, nullptr},
    {"#SEL.HASH()", Go, nullptr},
    {"#WA.CLICK", Hold, nullptr},
    {"#WA.CLICK(1, 8)", Hold, nullptr},
    {"#WA.TIME(100000)", Hold, nullptr},
    {"#WA.TIME()", Go, nullptr},
    {"#WA.TIME(\"long\")", Go, nullptr},
    {"#WA.LAYER", Go, nullptr},
    {"#SHAKE(2000)\n#BG.ACT_MOVE(0, 0, 2000)\n#WA.LAYER", Hold, nullptr},
    // gallery and replay flags
    {"#RP.SET(\"RP_ONE\")", Go, nullptr},
    {"#RP.SET(\"RP_NONE\")", Stop, "ラベル名[RP_NONE]はリプレイモード定義と一致しません"},
    {"#RP.SET($empty)", Stop, "ラベル名を指定してください"},
    {"#RP.UNSET(\"RP_ONE\")", Go, nullptr},
    {"#RP.UNSET($empty)", Stop, "ラベル名を指定してください"},
    {"#RP.SETALL", Go, nullptr},
    {"#RP.UNSETALL", Go, nullptr},
    {"#RP.END", Go, nullptr},
    {"#CG.SET(\"ev01\")", Go, nullptr},
    {"#CG.SET(\"\")", Stop, "イベント画像名を指定してください"},
    {"#CG.SETGROUP(\"ev01.png\")", Go, nullptr},
    {"#CG.SETGROUP(\"nosuch\")", Stop, "定義されていない画像名です"},
    {"#CG.SETGROUP(\"\")", Stop, "イベント画像名を指定してください"},
    {"#CG.SETALL", Go, nullptr},
    {"#CG.UNSETALL", Go, nullptr},
    // last: the title screen takes over and ends the scenario
    {"#JumpToTitle", Stop, nullptr},
};

// Label(3) gives "c3", the label under which the fourth row runs.
std::string Label(size_t i) { return "c" + std::to_string(i); }

// Builds the single scenario that holds every case, each under its own label.
std::string Script() {
  // The start label only exits, so starting the game does not run any case by itself.
  std::string s = "*start\n#EXIT\n";
  // Case 0 becomes "*c0\n#Print(\"x\")\n#MSG(\"ok\")\n#EXIT\n"; the closing #EXIT keeps a case
  // from running on into the next label.
  for (size_t i = 0; i < std::size(kCases); ++i)
    s += "*" + Label(i) + "\n" + kCases[i].code + "\n#MSG(\"ok\")\n#EXIT\n";
  // replay labels are labels of the scenario (RP_NONE is not in the replay table)
  s += "*@c_ok\n#EXIT\n*RP_ONE\n#EXIT\n*RP_NONE\n#EXIT\n";
  return s;
}

// The command names a case calls (the words after "#" up to "(" or the end).
std::set<std::string> Called(const std::string& code) {
  // Collects into a set, so a command used by several rows is counted once.
  std::set<std::string> names;
  size_t p = 0;
  // Each "#" in the code starts a name, so every line of a multi-line case is scanned, including
  // block ends such as endtext, which add harmless extra names.
  while ((p = code.find('#', p)) != std::string::npos) {
    // The name ends at the first "(" or line break, or at the end of the code for commands without
    // parentheses such as "#MSG.SHOW".
    size_t e = p + 1;
    while (e < code.size() && code[e] != '(' && code[e] != '\n') ++e;
    std::string name = code.substr(p + 1, e - p - 1);
    // For "#$s = GetCurSeqName(0)", the slice "$s = GetCurSeqName" becomes "GetCurSeqName".
    if (const size_t eq = name.find(" = "); eq != std::string::npos) name = name.substr(eq + 3);
    // Empty slices and slices that still begin with "$" are skipped, not added to the set.
    if (name.empty() || name[0] == '$') {  // an assignment of a plain value
      p = e;
      continue;
    }
    names.insert(name);
    // Scanning resumes after the name, so a "#" inside the arguments would also be read as a name.
    p = e;
  }
  return names;
}

// Builds INI text with one line per kind, such as "ErrorStopNotFound_BGM = 1", and applies it to
// the running configuration; movies have no switch here, and both movie rows for an unknown file
// expect a stop.
void SetStopSwitches(GxSystemConfig& config, bool on) {
  std::string ini;
  for (const char* k : {"BGM", "BGV", "SE", "VO", "BG", "EV"})
    ini += std::string("ErrorStopNotFound_") + k + (on ? " = 1\n" : " = 0\n");
  GxINIFile file;
  // Parse takes raw bytes, so the UTF-8 text is passed as uint8_t data with its byte length.
  file.Parse(reinterpret_cast<const uint8_t*>(ini.data()), ini.size());
  config.ApplySettingIni(file);
}

}  // namespace

// Fails for any command in the builtin table that no row calls; extra names found in the rows do
// not fail it.
TEST(AvgCommands, EveryNameIsInTheTable) {
  std::set<std::string> called;
  for (const Case& c : kCases)
    for (const std::string& n : Called(c.code)) called.insert(n);
  // A fixed count, so adding a command to the table fails here until the count is raised and the
  // command gets a row.
  ASSERT_EQ(AvgBuiltin::CommandNames().size(), 97u);
  // Table names are UTF-16 and are converted to UTF-8 to be looked up among the names taken from
  // the rows.
  for (const GxString& name : AvgBuiltin::CommandNames())
    EXPECT_TRUE(called.count(GxUtf16ToUtf8(name))) << GxUtf16ToUtf8(name) << " has no case";
}

// Runs every row under its label on one engine and checks the outcome, the log and the first shown
// line.
TEST(AvgCommands, EachCaseGoesOnStopsOrHoldsWithItsMessage) {
  tess_test::TempDir dir;
  std::string errors;
  // The game has one scenario, "cmd", holding the text built by Script().
  ASSERT_TRUE(WriteTestGame(dir.path(), {{"cmd", Script()}}, "", &errors)) << errors;
  // A real 30-frame AVI is written to movies/clip.avi for the MV rows that play a file.
  movie_test::MovieRecipe recipe;
  recipe.format = "avi";
  recipe.videoCodec = "mpeg4";
  recipe.frames = 30;
  fs::create_directories(dir.path() / "movies");
  ASSERT_TRUE(movie_test::MakeMovie((dir.path() / "movies/clip.avi").string(), recipe, &errors)) << errors;
  { std::ofstream((dir.path() / "movies/empty.avi").string()); }

  // One engine for all rows; nothing is reset between cases except the stop switches, open dialogs
  // and the fade.
  AvgEngine e(dir.path());
  ASSERT_TRUE(e.Start());
  // Kept as a reference so the switches can be changed before each case.
  GxSystemConfig& config = *e.Core().GetSystemConfig();
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    // Failures name the row's code, and also whether missing media was set to be ignored, since
    // two rows can share the same code.
    SCOPED_TRACE(std::string(c.code) + (c.stopOnMissing ? "" : " (missing media ignored)"));
    SetStopSwitches(config, c.stopOnMissing);
    // Printed before the case starts, so the last printed line names the case in progress if the
    // run ends early.
    if (std::getenv("TESS_AVG_TRACE_CASES")) std::fprintf(stderr, "case %zu: %s\n", i, c.code);
    // A new capture on each pass, made before Play so that the case's own messages are in it.
    LogCapture log;
    ASSERT_TRUE(e.Play(Label(i)));
    e.Screen().FadeFromBlack(0);  // the scenario's fade in would hold every case
    // A case has "gone on" once the newest recorded line is the "ok" that Script() put after it.
    auto shownOk = [&e] { return !e.recorder.lines.empty() && e.recorder.lines.back() == "ok"; };
    // At most eight frames; waits longer than that, such as 2000 ms moves or a 100000 ms timed
    // wait, therefore count as Hold.
    for (int f = 0; f < 8 && !shownOk() && e.ScriptRunning(); ++f) e.Frames(1);
    const Outcome got = shownOk() ? Go : !e.ScriptRunning() ? Stop : Hold;
    // Outcomes are compared as words, so a failure reads "stops" against "is held", with the
    // captured log attached.
    const std::string names[] = {"goes on", "stops", "is held"};
    EXPECT_EQ(names[got], names[c.outcome]) << log.All();
    if (c.logged) {
      EXPECT_TRUE(log.Has(c.logged)) << "expected in the log: " << c.logged << "\nlog:\n" << log.All();
    } else {
      // neither a script error (reported with its script and line) nor another
      EXPECT_FALSE(log.Has("err:[Script=") || log.Has("Error")) << log.All();
    }
    // For MSG("hi"), the first line recorded after Play must be "hi"; rows with null skip this
    // check.
    if (c.shown) {
      ASSERT_FALSE(e.recorder.lines.empty());
      EXPECT_EQ(e.recorder.lines.front(), c.shown);
    }
    // a dialog the case opened is closed before the next one
    if (auto* sys = dynamic_cast<SeqSystem*>(e.Core().GetTaskManage()->GetSystemSequence());
        sys && sys->IsUserDialogOpen()) {
      sys->CloseUserDialog(false);
      e.Frames(1);
    }
  }
  // Leaves the engine with all six switches off after the last row.
  SetStopSwitches(config, false);
}

