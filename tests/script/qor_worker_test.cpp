// The script machine: statements, control flow, variable lookup, messages,
// the game worker's hooks, and saving and reloading state.
#include <cstdio>
#include <random>

#include "content/content.h"
#include "script_rig.h"
#include "test_support.h"

using namespace qor_test;

namespace {

// Loads the program into the caller's rig, or into a local one when none is given, and expects an
// empty load error. It then runs the program and returns a copy of the printed texts. Passing a
// rig lets the caller inspect its flags, errors and result after the run; the local rig ends when
// the function returns.
std::vector<std::string> RunTexts(const std::string& program, Rig* out = nullptr) {
  Rig local;
  Rig& rig = out ? *out : local;
  EXPECT_EQ(rig.Load(program), "");
  rig.Run();
  return rig.qor.texts;
}



}  // namespace

TEST(QorWorker, GosubReturnAndRetval) {
  Rig rig;
  // Trace: the first call prints "arg 7" and returns 5, because RETURNIF's condition $_ == 7
  // holds. The second call has no argument, so it prints "arg ", skips both RETURNIFs and returns
  // "plain". Back in MAIN, $_ is not an array, which gives "0,plain". EXIT then ends the script
  // before "not reached".
  EXPECT_EQ(RunTexts("*MAIN\n"
                     "GOSUB ( \"SUB\" , 7 )\n"
                     "Print ( \"after \" : RETVAL )\n"
                     "GOSUB ( \"SUB\" )\n"
                     "Print ( IsArray ( $_ ) : \",\" : RETVAL )\n"
                     "EXIT ( 9 )\n"
                     "Print ( \"not reached\" )\n"
                     "*SUB\n"
                     "Print ( \"arg \" : $_ )\n"
                     "RETURNIF ( $_ == 7 , 5 )\n"
                     "RETURNIF ( 0 , 6 )\n"
                     "RETURN ( \"plain\" )\n",
                     &rig),
            (Lines{"arg 7", "after 5", "arg ", "0,plain"}));
  // EXIT ends the worker without raising the stop flag, and its argument 9 becomes the worker's
  // result.
  EXPECT_FALSE(rig.worker.IsRunning());
  EXPECT_FALSE(rig.qor.IsStopped());
  EXPECT_EQ(Text(rig.worker.GetResult()), "9");
  // the argument of the first call lived in the subroutine's frame only
  EXPECT_TRUE(rig.qor.warnings.size() >= 1);
}

TEST(QorWorker, IfElseChains) {
  const char* const program =
      ".var v 6 {V}\n"
      "*MAIN\n"
      "IF ( $v == 1 ) {\n"
      "  Print ( \"one\" )\n"
      "  IF ( 0.5 ) {\n"
      "    Print ( \"half\" )\n"
      "  } ELSE {\n"
      "    Print ( \"not half\" )\n"
      "  }\n"
      "} ELSE IF ( $v == 2 ) {\n"
      "  Print ( \"two\" )\n"
      "}\n"
      "ELSE IF ( $v == 3 ) { Print ( \"three\" ) } ELSE {\n"
      "  Print ( \"other\" )\n"
      "}\n"
      "Print ( \"end\" )\n"
      "IF ( $v > 3 ) {\n"
      "  Print ( \"big\" )\n"
      "}\n";
  // Each case pairs a value for $v with the texts expected in order. 0 and 4 both fall through to
  // the final ELSE.
  const struct {
    const char* v;
    Lines texts;
  } cases[] = {
      {"1", {"one", "not half", "end"}},
      {"2", {"two", "end"}},
      {"3", {"three", "end"}},
      {"4", {"other", "end", "big"}},
      {"0", {"other", "end"}},
  };
  for (const auto& c : cases) {
    std::string p = program;
    // Assumes the program holds exactly one "{V}", since find's result is used without a check.
    p.replace(p.find("{V}"), 3, c.v);
    Rig rig;
    EXPECT_EQ(RunTexts(p, &rig), c.texts) << c.v;
    EXPECT_TRUE(rig.qor.errors.empty()) << c.v;
    // a false IF at the end of the script: the worker reaches the end and stops
    EXPECT_FALSE(rig.worker.IsRunning());
  }
}

TEST(QorWorker, StatementKindsAndTheirMessages) {
  Rig rig;
  ASSERT_EQ(rig.Load("*MAIN\n"
                     "> first\n"
                     "CMD\n"
                     "> second\n"
                     "DEFINE $x = 5\n"
                     "BP\n"
                     "unknown.word\n"
                     "ELSE\n"
                     "Print ( \"after else\" )\n"
                     "WHILE ( 1 ) {\n"
                     "}\n"
                     "Print ( \"not reached\" )\n"),
            "");
  // Goto must come first; it sets the starting label before Step has anything to run.
  ASSERT_TRUE(rig.worker.Goto(u"MAIN", nullptr));
  // the game worker ends the step after one text line; both go to OnText here
  EXPECT_TRUE(rig.worker.Step(&rig.binder));
  EXPECT_EQ(rig.qor.texts, (Lines{"first"}));
  // The second step runs CMD and stops after the next text line, so "second" arrives without a
  // separate step for CMD.
  EXPECT_TRUE(rig.worker.Step(&rig.binder));
  EXPECT_EQ(rig.qor.texts, (Lines{"first", "second"}));
  EXPECT_TRUE(rig.worker.Step(&rig.binder));  // the declaration line is skipped
  // GetLineIndex is zero-based: index 5 is the BP line, so the DEFINE line was passed in the same
  // step.
  EXPECT_EQ(rig.worker.GetLineIndex(), 5);
  EXPECT_FALSE(rig.qor.IsBreak());
  EXPECT_TRUE(rig.worker.Step(&rig.binder));  // breakpoint
  EXPECT_TRUE(rig.qor.IsBreak());
  // After the breakpoint, the index has already moved past it, to the unknown word.
  EXPECT_EQ(rig.worker.GetLineIndex(), 6);
  while (rig.worker.IsRunning() && !rig.qor.IsStopped()) rig.worker.Step(&rig.binder);
  EXPECT_EQ(rig.qor.errors, (Lines{"7:レイヤー操作に使用できない命令です[unknown.word]"}));
  // Clearing the flags lets the same worker go on from the line after the failing one.
  rig.qor.ResetFlags();
  EXPECT_FALSE(rig.qor.IsBreak());
  while (rig.worker.IsRunning() && !rig.qor.IsStopped()) rig.worker.Step(&rig.binder);
  EXPECT_EQ(rig.qor.errors, (Lines{"7:レイヤー操作に使用できない命令です[unknown.word]", "8:不正なELSE文です",
                                   "10:未実装の制御構造です[WHILE]"}));
  EXPECT_EQ(rig.qor.texts.back(), "after else");
  EXPECT_TRUE(rig.qor.IsStopped());
  // nothing runs while the stop flag is set, and Step says so, so a host
  // stepping "while Step() is true" does not spin on a stopped worker
  int line = rig.worker.GetLineIndex();
  // Step returns false for a stopped worker that is still running, and the line index does not
  // move.
  EXPECT_FALSE(rig.worker.Step(&rig.binder));
  EXPECT_TRUE(rig.worker.IsRunning());
  EXPECT_EQ(rig.worker.GetLineIndex(), line);
}

// Uses the base GxQorWorker rather than the rig's game worker. Here text lines do not end a step,
// and an unknown word is only a warning.
TEST(QorWorker, BaseWorkerSkipsUnknownWordsAndRunsTextLinesTogether) {
  RecordingQor qor;
  GxQorWorker worker(&qor);
  GxQorBuiltinDefault builtins;
  GxQorFunctionBinder binder;
  builtins.RegisterFunctions(&binder);
  ASSERT_EQ(Assemble(qor, "*MAIN\n> a\n> b\nsome.word 1 2\n> c\nEND\n> never\n"), "");
  worker.Reset();
  ASSERT_TRUE(worker.Goto(u"MAIN", nullptr));
  // One Step runs all three texts, warns about the word and stops at END. It returns false because
  // the script has finished, so "never" is not printed.
  EXPECT_FALSE(worker.Step(&binder));  // one step: texts, the word, the end
  EXPECT_EQ(qor.texts, (Lines{"a", "b", "c"}));
  EXPECT_EQ(qor.warnings, (Lines{"4:不明な単語を発見。スキップされます[some.word]"}));
  EXPECT_FALSE(worker.IsRunning());
}

TEST(QorWorker, LayerCommandShorthand) {
  // Records each builtin call as "name#index" followed by the text of every argument.
  struct Calls {
    Lines seen;
    bool Call(const GxString& name, int32_t index, GxQorVariable& args, GxQorWorker*, GxQorScriptEntity*,
              GxQorExecStack&, GxQorVariable&) {
      std::string s = GxUtf16ToUtf8(name) + "#" + std::to_string(index);
      for (int i = 0; i < GxQorArgCount(args); ++i) s += "," + Text(args.GetArray()->at(static_cast<size_t>(i)));
      seen.push_back(s);
      return true;
    }
  } calls;
  Rig rig;
  rig.binder.AddFunction(u"sp.lcg", new GxQorDelegate<Calls>(&calls, &Calls::Call));
  rig.binder.AddFunction(u"sp.face", new GxQorDelegate<Calls>(&calls, &Calls::Call));
  // Trace: "ayu" has no suffix and becomes sp.lcg with the name as its only argument.
  // "char/ayu.FACE" becomes sp.face, with the base "char/ayu" before the evaluated arguments 2,
  // "s" and the empty trailing one. "dir.x/name" has its dot before the slash, so it is a plain
  // sp.lcg call. "moe.zzz" has a suffix with no builtin and stops the script.
  ASSERT_EQ(rig.Load(".builtin sp.lcg 12\n.builtin sp.face 13\n*MAIN\nayu\nchar/ayu.FACE ( 1 + 1 , \"s\" , )\n"
                     "dir.x/name\nmoe.zzz\n"),
            "");
  rig.Run();
  EXPECT_EQ(calls.seen, (Lines{"sp.lcg#12,ayu", "sp.face#13,char/ayu,2,s,", "sp.lcg#12,dir.x/name"}));
  EXPECT_EQ(rig.qor.errors, (Lines{"5:レイヤー操作に使用できない命令です[moe.zzz]"}));
  EXPECT_TRUE(rig.qor.IsStopped());
  GxString base;
  // A name whose part after the dot is not a known suffix maps to sp.lcg and keeps the whole name
  // as its base.
  EXPECT_EQ(GxQorWorkerEx::LayerCommandName(u"a.b:c", &base), u"sp.lcg");
  EXPECT_EQ(base, u"a.b:c");
  // The suffix is matched without regard to case: ".LCG" gives sp.lcg and strips the base to "x".
  EXPECT_EQ(GxQorWorkerEx::LayerCommandName(u"x.LCG", &base), u"sp.lcg");
  EXPECT_EQ(base, u"x");
}

TEST(QorWorker, LayerCommandShorthandRepeats) {
  // Runs the same program with the compile cache on and off; both must give the same calls.
  for (bool cache : {true, false}) {
    struct Calls {
      Lines seen;
      // Records the builtin's name, its first argument and its argument count.
      bool Call(const GxString& name, int32_t, GxQorVariable& args, GxQorWorker*, GxQorScriptEntity*,
                GxQorExecStack&, GxQorVariable&) {
        seen.push_back(GxUtf16ToUtf8(name) + ":" + Text(args.GetArray()->at(0)) + ":" +
                       std::to_string(GxQorArgCount(args)));
        return true;
      }
    } calls;
    Rig rig;
    rig.qor.SetCompileCache(cache);
    rig.binder.AddFunction(u"sp.pose", new GxQorDelegate<Calls>(&calls, &Calls::Call));
    // The loop passes through mio.pose three times, with $n at 0, 1 and 2, until GOIF stops
    // jumping back. Each call has three arguments: the base "mio", $n and BP.
    ASSERT_EQ(rig.Load(".builtin sp.pose 4\n*MAIN\n$n = 0\n*@again\nmio.pose ( $n , BP )\n$n ++\n"
                       "GOIF ( $n < 3 , \"@again\" , \"\" )\n"),
              "");
    rig.Run();
    EXPECT_EQ(calls.seen, (Lines{"sp.pose:mio:3", "sp.pose:mio:3", "sp.pose:mio:3"})) << cache;
    // The break flag is set after the run, yet all three calls still happen.
    EXPECT_TRUE(rig.qor.IsBreak());
    EXPECT_TRUE(rig.qor.errors.empty());
  }
}

TEST(QorWorker, TextHandlerReceivesScenarioLines) {
  // With a handler set, scenario text goes to OnScenarioText together with the worker's script
  // name and source line.
  struct Handler : GxQorTextHandler {
    Lines lines;
    void OnScenarioText(GxQorWorker& w, const GxString& text) override {
      lines.push_back(GxUtf16ToUtf8(w.GetScriptName()) + ":" + std::to_string(w.GetSourceLine()) + ":" +
                      GxUtf16ToUtf8(text));
    }
  } handler;
  Rig rig;
  rig.worker.SetTextHandler(&handler);
  ASSERT_EQ(rig.Load("*MAIN\n\n> 「こんにちは」\n> two\n"), "");
  EXPECT_EQ(rig.Run(), 3);
  EXPECT_EQ(handler.lines, (Lines{"main:3:「こんにちは」", "main:4:two"}));
  // Texts sent to the handler do not also reach the rig's text list.
  EXPECT_TRUE(rig.qor.texts.empty());
}

TEST(QorWorker, VariableLookupOrderAndStrictMode) {
  Rig rig;
  // $g exists both as a global and as a static of script main; $e, $_ and $g are declared before
  // the first .script.
  ASSERT_EQ(rig.Load(".var e 9 \"e\"\n"
                     ".var g 6 \"global\"\n"
                     ".var _ 6 \"g_\"\n"
                     ".script main\n"
                     ".var g 3 \"static\"\n"
                     "*MAIN\n"
                     "Print ( $g : \",\" : $e : \",\" : $_ )\n"
                     "GOSUB ( \"OTHER\" )\n"
                     "GOSUB ( \"@local\" , 1 )\n"
                     "Print ( $g )\n"
                     "Print ( $u : $u )\n"
                     "EXPR $quiet = $silent + 1\n"
                     "Print ( $quiet )\n"
                     "Print ( $u2 )\n"
                     "EXIT\n"
                     "*@local\n"
                     "Print ( $_ )\n"
                     "RETURN ( )\n"
                     ".script other\n"
                     "*OTHER\n"
                     "Print ( $g )\n"
                     "$g = \"g2\"\n"
                     "GOSUB ( \"@local\" )\n"
                     "RETURN ( )\n"),
            "");
  rig.Run();
  EXPECT_EQ(rig.qor.errors, (Lines{"4:gosub:飛び先のラベルが見つかりません[@local]",
                                   "4:関数実行時にエラーが発生したので停止します[builtin:gosub]"}));
  rig.qor.ResetFlags();
  rig.qor.errors.clear();
  rig.qor.texts.clear();
  rig.qor.warnings.clear();
  rig.qor.FindScript(u"other")->m_Lines[3].m_Tokens.clear();  // drop the call of the other script's label
  // The worker was left stopped partway through, so Reset is needed before running again.
  rig.worker.Reset();
  rig.Run();
  EXPECT_TRUE(rig.qor.errors.empty());
  // Trace: main sees its static $g, the extern $e and the global $_. OTHER has no static $g and
  // prints the global one. @local prints its argument 1. Main still sees "static". $u prints empty
  // twice. $quiet is $silent + 1 = 1. $u2 prints empty.
  EXPECT_EQ(rig.qor.texts, (Lines{"static,e,g_", "global", "1", "static", "", "1", ""}));
  // the assignment in script other reached the GLOBAL variable
  EXPECT_EQ(Text(*rig.Global("g")), "g2");
  // one warning per use that creates a variable; none in an EXPR statement
  EXPECT_EQ(rig.qor.warnings, (Lines{"6:未定義の変数 $u を使用しました[pc=0]", "9:未定義の変数 $u2 を使用しました[pc=0]"}));
}

// The third GOIF argument "" means no jump when the condition is false, so the first GOIF falls
// through and the second one skips "skipped".
TEST(QorWorker, JumpsAndTheirFailures) {
  Rig rig;
  ASSERT_EQ(rig.Load("*MAIN\n"
                     "GOIF ( 0 , \"@a\" , \"\" )\n"
                     "Print ( \"fell through\" )\n"
                     "GOIF ( 1 , \"@a\" , \"\" )\n"
                     "Print ( \"skipped\" )\n"
                     "*@a\n"
                     "GOSUBIF ( 0 , \"\" , \"OTHER\" , 3 )\n"
                     "GO ( \"@b\" )\n"
                     ".script other\n"
                     "*OTHER\n"
                     "Print ( \"other \" : $_ )\n"
                     "GO ( \"@a\" )\n"),
            "");
  rig.Run();
  // GOSUBIF with a false condition takes its third argument, so OTHER runs with $_ set to 3.
  EXPECT_EQ(rig.qor.texts, (Lines{"fell through", "other 3"}));
  EXPECT_EQ(rig.qor.errors, (Lines{"3:go:飛び先のラベルが見つかりません[@a]",
                                   "3:関数実行時にエラーが発生したので停止します[builtin:go]"}));
  EXPECT_TRUE(rig.qor.IsStopped());
  // The stop flag does not end the worker: it still counts as running, only halted.
  EXPECT_TRUE(rig.worker.IsRunning());

  Rig unknown;
  // A call to an unregistered builtin fails as a function error and names the builtin.
  ASSERT_EQ(unknown.Load("*MAIN\n#nobody ( 1 )\n"), "");
  unknown.Run();
  EXPECT_EQ(unknown.qor.errors, (Lines{"2:関数実行時にエラーが発生したので停止します[builtin:nobody]"}));
}

TEST(QorWorker, MachineErrorsCarryTheirEntry) {
  // Each case pairs one statement with the first error it must report, including the failing entry
  // name and pc.
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"$a [ 0 - 2 ] = 1", "2:OPC_ASSIGN 変数の要素 $a[-2] に代入できません[pc=7]"},
      {"$a [ 0 - 2 ] += 1", "2:OPC_ASSIGN_* 変数の要素 $a[-2] に代入できません[pc=7]"},
      {"$a [ 0 - 2 ] ++", "2:OPC_AFTER_* 変数の要素 $a[-2] に代入できません[pc=5]"},
      {"$a = 1 +", "2:Phase_IsTermRight 右側に項が存在しないか不正な式です[トークン無し]"},
  };
  for (const auto& c : cases) {
    Rig rig;
    // The Print after the bad line must not run, since the machine error stops the script.
    ASSERT_EQ(rig.Load(std::string("*MAIN\n") + c.line + "\nPrint ( 1 )\n"), "");
    rig.Run();
    ASSERT_FALSE(rig.qor.errors.empty()) << c.line;
    EXPECT_EQ(rig.qor.errors[0], c.error) << c.line;
    EXPECT_TRUE(rig.qor.IsStopped());
    EXPECT_TRUE(rig.qor.texts.empty());
  }

  // hand-made code reaching the machine directly
  auto op = [](int c) { return GxQorVariable::Opcode(c); };
  const struct {
    GxQorOpcodeList code;
    const char* error;
  } raw[] = {
      {{GxQorVariable::Int(1)}, "1:Exec_Opcode Opcodeではないパラメータを演算しようとしました[pc=0]"},
      {{op(OPC_PUSH_NULL), op(60)}, "1:Exec_Opcode 不正な演算コードです[pc=1]"},
      {{op(OPC_ALTER_VAR)}, "1:OPC_ALTER_VAR 単体でこのコードは実行できません[pc=0]"},
      {{op(OPC_ALTER_VARARY)}, "1:OPC_ALTER_VARARY 単体でこのコードは実行できません[pc=0]"},
      {{op(OPC_PUSH_NULL), op(OPC_ADD)}, "1:Exec_IsValueLastTwo 計算スタックに必要なパラメータが積まれていません[pc=1]"},
      {{op(OPC_MINUS)}, "1:Exec_IsValueLastOne 計算スタックに必要なパラメータが積まれていません[pc=0]"},
      {{op(OPC_PUSH_INT), op(5)}, "1:Exec_PushStack 計算スタックに積むパラメータが不足しています[pc=0]"},
      {{op(OPC_PUSH_INT), GxQorVariable::Int(3), op(OPC_CALL_BUILTIN), GxQorVariable::Int(0), GxQorVariable::Str(u"x")},
       "1:Exec_IsValueLastOne 計算スタックに必要なパラメータが積まれていません[pc=2]"},
      {{op(OPC_PUSH_NULL), op(OPC_ASSIGN), op(OPC_PUSH_NULL), GxQorVariable::RefVar(u"a")},
       "1:OPC_ASSIGN Opecodeが壊れています[pc=1]"},
      {{op(OPC_PUSH_NULL), op(OPC_ASSIGN + 1), op(0), GxQorVariable::RefVar(u"a")},
       "1:OPC_ASSIGN_* Opecodeが壊れています[pc=1]"},
      {{op(OPC_POSTINC), op(OPC_ASSIGN), GxQorVariable::RefVar(u"a")}, "1:OPC_AFTER_* Opecodeが壊れています[pc=0]"},
      {{op(OPC_PUSH_VAR)}, "1:Exec_Opcode 不正な演算コードです[pc=0]"},
      {{op(OPC_ARRAYINIT)}, "1:Exec_IsValueLastOne 計算スタックに必要なパラメータが積まれていません[pc=0]"},
  };
  for (const auto& c : raw) {
    Rig rig;
    ASSERT_EQ(rig.Load("*MAIN\n"), "");
    ASSERT_TRUE(rig.worker.Goto(u"MAIN", nullptr));
    // Each piece of broken code must fail and report exactly one error.
    EXPECT_FALSE(rig.worker.Exec_Opcode(c.code, true, &rig.binder));
    ASSERT_EQ(rig.qor.errors.size(), 1u) << c.error;
    EXPECT_EQ(rig.qor.errors[0], c.error);
  }
  Rig rig;
  ASSERT_EQ(rig.Load("*MAIN\n"), "");
  ASSERT_TRUE(rig.worker.Goto(u"MAIN", nullptr));
  // OPC_CALL_BUILTIN is run with a null binder, which is its own error at pc 2.
  GxQorOpcodeList call = {op(OPC_ELEMENTNUM), GxQorVariable::Int(0), op(OPC_CALL_BUILTIN), GxQorVariable::Int(0),
                          GxQorVariable::Str(u"toint")};
  EXPECT_FALSE(rig.worker.Exec_Opcode(call, true, nullptr));
  EXPECT_EQ(rig.qor.errors[0], "1:OPC_CALL_BUILTIN 組み込み関数ポインタが設定されていません[pc=2]");
  // prefix codes and the no-op codes do nothing
  GxQorOpcodeList noops = {op(OPC_NONE), op(OPC_SEPARATOR), op(OPC_ELEMENT), op(OPC_ARRAYINDEX), op(OPC_PREINC),
                           op(OPC_PREDEC)};
  // None of these codes touches the stack, so running them alone succeeds.
  EXPECT_TRUE(rig.worker.Exec_Opcode(noops, true, &rig.binder));

  Rig idle;
  GxQorVariable r;
  EXPECT_FALSE(idle.worker.Eval_Token({0, 0}, &r, true, &idle.binder));
  EXPECT_EQ(idle.qor.errors, (Lines{"0:GxQor::Eval_Token 実行中ではないWorkerを計算しようとしました"}));
  EXPECT_TRUE(idle.qor.IsStopped());
}

TEST(QorWorker, BrokenBlocksAndUnknownTokensStopTheScript) {
  Rig rig;
  ASSERT_EQ(rig.Load("*MAIN\nPrint ( 1 )\n"), "");
  GxQorScript* s = rig.qor.FindScript(u"main");
  // a '}' that closes no IF/ELSE block, and a token no statement starts with
  s->m_Lines.push_back({{GxQorToken::Make(QOR_TK_RBRACE)}});
  rig.Run();
  EXPECT_EQ(rig.qor.errors, (Lines{"3:未実装のブロック終端です[}]"}));

  Rig r2;
  // A line that starts with "(" matches no statement. The expected message ends in a newline.
  ASSERT_EQ(r2.Load("*MAIN\n( 1 )\n"), "");
  r2.Run();
  EXPECT_EQ(r2.qor.errors, (Lines{"2:処理できないトークンです[(]\n"}));

  // an IF whose '{' points backwards
  Rig r3;
  ASSERT_EQ(r3.Load("*MAIN\nIF ( 0 ) {\n}\n"), "");
  r3.qor.FindScript(u"main")->m_Lines[1].m_Tokens[4].SetPosition(0, 0, 0);
  r3.Run();
  EXPECT_EQ(r3.qor.errors, (Lines{"2:ブロックの対応が壊れています"}));

  // a frame whose script is unknown
  Rig r4;
  ASSERT_EQ(r4.Load("*MAIN\n"), "");
  // Pushes a bare frame by hand, naming a script that was never loaded.
  r4.worker.GetExecStack().emplace_back();
  r4.worker.GetExecStack().back().m_Pos.m_ScriptName = u"gone";
  EXPECT_FALSE(r4.worker.Step(&r4.binder));
  EXPECT_EQ(r4.qor.errors, (Lines{"1:スクリプトが見つからないので実行できません"}));
  EXPECT_TRUE(r4.qor.IsStopped());  // the game worker also stops
}

// The compiler refuses jumps inside conditions and as values; the machine
// stops on them in a code file that has them anyway, instead of going on in
// the wrong place.
TEST(QorWorker, JumpsInConditionsAndValuesStopTheScript) {
  // One program per case and the exact errors it must raise. Any case that reached a branch or the
  // text after it would print "inside" or "after".
  struct Case {
    const char* program;
    Lines errors;
  };
  // The second case raises two errors: the use of GOSUB's value, and then the condition that can
  // no longer be evaluated.
  const Case cases[] = {
      {"*MAIN\nIF ( GO ( \"L\" ) ) {\n> inside\n}\n> after\n*L\n> at L\n",
       {"2:条件式の中で実行位置を変える命令は使えません"}},
      {"*MAIN\nIF ( 0 ) {\n} ELSE IF ( GOSUB ( \"SUB\" ) == NULL ) {\n> inside\n}\nEXIT\n*SUB\nRETURN ( 1 )\n",
       {"3:実行位置を変える命令の値は使えません[builtin:gosub]", "3:条件式が評価できません"}},
      {"*MAIN\nIF ( EXIT ( ) ) {\n}\n", {"2:条件式の中で実行位置を変える命令は使えません"}},
      {"*MAIN\n$r = GOSUB ( \"SUB\" )\n> after\n*SUB\n> in SUB\nRETURN ( 1 )\n",
       {"2:実行位置を変える命令の値は使えません[builtin:gosub]"}},
      {"*MAIN\nGOSUB ( \"SUB\" )\n> back\nEXIT\n*SUB\n$x = RETURN ( 1 ) + 1\n",
       {"6:実行位置を変える命令の値は使えません[builtin:return]"}},
  };
  for (const Case& c : cases) {
    Rig rig;
    ASSERT_EQ(rig.Load(c.program), "");
    rig.Run();
    EXPECT_EQ(rig.qor.errors, c.errors) << c.program;
    EXPECT_TRUE(rig.qor.IsStopped()) << c.program;
    for (const std::string& t : rig.qor.texts) EXPECT_EQ(t.find("inside"), std::string::npos) << c.program;
    for (const std::string& t : rig.qor.texts) EXPECT_EQ(t.find("after"), std::string::npos) << c.program;
  }
  // As whole statements they work.
  EXPECT_EQ(RunTexts("*MAIN\nGOSUB ( \"SUB\" )\nIF ( RETVAL == 1 ) {\n> one\n}\nEXIT\n*SUB\nRETURN ( 1 )\n"),
            (Lines{"one"}));
}

// MAIN calls itself with a new array on each call, so frames pile up until the depth limit.
TEST(QorWorker, RunawayRecursionStopsAtTheDepthLimit) {
  Rig rig;
  ASSERT_EQ(rig.Load("*MAIN\nGOSUB ( \"MAIN\" , ARRAY ( 1 , 2 , 3 ) )\n"), "");
  // The step cap is far above the limit, so the stop must come from the depth check, not from the
  // cap.
  rig.Run("MAIN", 1000000);
  EXPECT_TRUE(rig.qor.IsStopped());
  ASSERT_EQ(rig.qor.errors.size(), 2u);
  EXPECT_EQ(rig.qor.errors[0], "2:gosub:サブルーチンの呼び出しが深すぎます(10000段まで)[MAIN]");
  // The stack is left full at kQorMaxExecDepth frames when the error stops the script.
  EXPECT_EQ(rig.worker.GetExecStack().size(), kQorMaxExecDepth);
  // The host's own calls stop there too.
  EXPECT_FALSE(rig.worker.GosubInScript(u"MAIN", u"main", nullptr));
}

// A damaged code file whose ELSE IF condition points back before its IF
// would walk the chain round and round inside one step.
TEST(QorWorker, ChainsThatPointBackwardsStopTheScript) {
  for (int which : {0, 1}) {
    Rig rig;
    ASSERT_EQ(rig.Load("*MAIN\n"
                       "IF ( 0 ) {\n"
                       "> one\n"
                       "} ELSE IF ( 0 ) {\n"
                       "> two\n"
                       "}\n"),
              "");
    GxQorScript* s = rig.qor.FindScript(u"main");
    if (which == 0) s->m_Lines[3].m_Tokens[1].SetPosition(1, 0, 0);  // the ELSE's condition: line 1
    else s->m_Lines[1].m_Tokens[0].SetPosition(1, 0, 0);             // the IF's condition: line 1
    // A run that ends below its cap of 100 steps shows the chain was detected rather than looping
    // until the cap.
    EXPECT_LT(rig.Run("MAIN", 100), 100);
    EXPECT_TRUE(rig.qor.IsStopped());
    EXPECT_EQ(rig.qor.errors, (Lines{which == 0 ? "4:ブロックの対応が壊れています" : "2:ブロックの対応が壊れています"}));
  }
}

// The fixed seed makes the 300 random scripts the same on every run. Only bounded termination is
// checked, not output.
TEST(QorWorker, RandomTokenStreamsNeverHang) {
  std::mt19937 gen(1234);
  for (int round = 0; round < 300; ++round) {
    Rig rig;
    auto script = std::make_unique<GxQorScript>();
    script->m_ScriptName = u"main";
    // Each script has 1 to 12 lines, and each line has 0 to 8 tokens.
    int lines = 1 + static_cast<int>(gen() % 12);
    for (int l = 0; l < lines; ++l) {
      GxQorScriptStep step;
      int n = static_cast<int>(gen() % 9);
      for (int i = 0; i < n; ++i) {
        // Token kinds range over 0..81, names over "n0".."n2", and values over -2..4, since gen()
        // % 7 - 2 runs from -2 to 4.
        GxQorToken t = GxQorToken::MakeStr(gen() % 82, GxFormat(u"n%d", static_cast<int>(gen() % 3)),
                                           static_cast<int64_t>(gen() % 7) - 2);
        if (gen() % 2)
          for (int p = 0; p < 4; ++p)
            t.SetPosition(p, static_cast<int32_t>(gen() % 14) - 1, static_cast<int32_t>(gen() % 10) - 1);
        step.m_Tokens.push_back(t);
      }
      script->m_Lines.push_back(std::move(step));
    }
    rig.qor.AddLabel({u"MAIN", 0, 0, u"main", 0});
    // The label n0 is placed at a random line from 0 to 11, which may lie past the script's end.
    rig.qor.AddLabel({u"n0", static_cast<int32_t>(gen() % 12), 0, u"main", 0});
    rig.qor.AddScript(std::move(script));
    rig.worker.Reset();
    int steps = rig.Run("MAIN", 2000);
    EXPECT_LE(steps, 2000);
  }
}

// ---------------------------------------------------------------- saving

namespace {

// Trace: SUB increments $counter to 1 and sets $st[1] to 10. It sets $ext to "y", raises $perm
// from 100 to 101 and sets $inner to $_[2], which is 3.5. It prints "sub 3.500000" and increments
// $counter to 2, then returns 7. MAIN prints "back 7.000000 two 2 10xy".
const char* const kSaveProgram =
    ".var counter 6 0\n"
    ".var perm 5 100\n"
    ".var ext 9 \"x\"\n"
    ".var extperm 8 1\n"
    ".var nosave 7 5\n"
    ".script main\n"
    ".var st 3 [2]\n"
    "*MAIN\n"
    "$loc = ARRAY ( 1 , \"two\" , 3.5 )\n"
    "GOSUB ( \"SUB\" , $loc )\n"
    "Print ( \"back \" : RETVAL : \" \" : $loc [ 1 ] : \" \" : $counter : \" \" : $st [ 1 ] : $ext )\n"
    "EXIT\n"
    "*SUB\n"
    "$counter ++\n"
    "$st [ 1 ] = $counter * 10\n"
    "$ext := \"y\"\n"
    "$perm += 1\n"
    "$inner = $_ [ 2 ]\n"
    "Print ( \"sub \" : $inner )\n"
    "$counter ++\n"
    "RETURN ( $inner * 2 )\n";

template <typename Fn>
std::vector<uint8_t> Save(char form, Fn&& body) {
  tess_test::TempDir dir;
  std::string path = (dir.path() / "save").string();
  FILE* f = std::fopen(path.c_str(), "wb");
  {
    auto w = GxCreateContentWriter(form, f);
    w->WriteHeader(GxContentMagicForForm("TSAVE", form).c_str(), 1);
    body(*w);
    w->Flush();
  }
  std::fclose(f);
  std::string s = tess_test::ReadFile(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Opens the bytes and checks the header against the same magic that Save wrote; the version read
// is not used.
std::unique_ptr<GxContentReaderBase> Open(const std::vector<uint8_t>& bytes, char form) {
  auto r = GxCreateContentReader(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
  uint32_t version;
  EXPECT_TRUE(r->ReadHeader(GxContentMagicForForm("TSAVE", form).c_str(), version));
  return r;
}

}  // namespace

TEST(QorWorkerSave, StateAndVariablesRoundTripMidScript) {
  Rig whole;
  const Lines expected = RunTexts(kSaveProgram, &whole);
  ASSERT_EQ(expected, (Lines{"sub 3.500000", "back 7.000000 two 2 10xy"}));
  // Saves after each of 1 to 8 steps in each of the three forms. Every resumed run must finish
  // with the same texts as the whole run.
  for (char form : {'T', 'B', 'Z'}) {
    for (int stepsBefore = 1; stepsBefore <= 8; ++stepsBefore) {
      Rig a;
      ASSERT_EQ(a.Load(kSaveProgram), "");
      ASSERT_TRUE(a.worker.Goto(u"MAIN", nullptr));
      // Stops early if the script ends before the given count.
      for (int i = 0; i < stepsBefore && a.worker.IsRunning(); ++i) a.worker.Step(&a.binder);
      std::vector<uint8_t> bytes = Save(form, [&](GxContentWriterBase& w) {
        EXPECT_TRUE(a.qor.WriteVariables(w, QOR_FILTER_INGAME));
        EXPECT_TRUE(a.worker.WriteVariables(w, QOR_FILTER_INGAME));
        EXPECT_TRUE(a.worker.WriteState(w));
      });
      Rig b;
      ASSERT_EQ(b.Load(kSaveProgram), "");
      auto r = Open(bytes, form);
      // Records are read in the order they were written: instance variables, worker variables,
      // then state.
      ASSERT_TRUE(b.qor.ReadVariables(*r, QOR_FILTER_INGAME));
      ASSERT_TRUE(b.worker.ReadVariables(*r, QOR_FILTER_INGAME));
      ASSERT_TRUE(b.worker.ReadState(*r));
      // Reaching the end shows that every record written was read.
      EXPECT_TRUE(r->IsEnd());
      // Copies the texts printed before the save, so the resumed run can be compared with the
      // whole run.
      b.qor.texts = a.qor.texts;
      while (b.worker.IsRunning() && !b.qor.IsStopped()) b.worker.Step(&b.binder);
      EXPECT_EQ(b.qor.texts, expected) << form << " after " << stepsBefore;
      EXPECT_TRUE(b.qor.errors.empty());
      // the PERMAN variable is not in the save: b counts only its own increment
      const bool ranBefore = a.Global("perm")->GetIntRaw() == 101;
      EXPECT_EQ(b.Global("perm")->GetIntRaw(), ranBefore ? 100 : 101) << form << " after " << stepsBefore;
    }
  }
}

TEST(QorWorkerSave, PermanentDataAndReload) {
  // Saves only the PERMAN selection, after a full run has raised $perm to 101.
  for (char form : {'T', 'B'}) {
    Rig a;
    ASSERT_EQ(a.Load(kSaveProgram), "");
    a.Run();
    EXPECT_EQ(Text(*a.Global("perm")), "101");
    std::vector<uint8_t> bytes = Save(form, [&](GxContentWriterBase& w) {
      EXPECT_TRUE(a.qor.WriteVariables(w, QOR_FILTER_PERMAN));
      EXPECT_TRUE(a.worker.WriteVariables(w, QOR_FILTER_PERMAN));
    });
    Rig b;
    ASSERT_EQ(b.Load(kSaveProgram), "");
    // Changes b's values first, so the reload can be seen to overwrite only what the saved
    // selection holds.
    b.worker.GetGlobalTable().Find(u"counter")->m_Value.SetInt(42);
    b.worker.GetGlobalTable().Find(u"perm")->m_Value.SetInt(-1);
    b.worker.GetGlobalTable().Erase(u"nosave");
    auto r = Open(bytes, form);
    // Reloading goes in the same order as writing: instance first, then worker.
    ASSERT_TRUE(b.qor.ReloadVariables(*r, QOR_FILTER_PERMAN));
    ASSERT_TRUE(b.worker.ReloadVariables(*r, QOR_FILTER_PERMAN));
    EXPECT_EQ(Text(*b.Global("perm")), "101");
    EXPECT_EQ(Text(*b.Global("counter")), "42");    // not selected: untouched
    EXPECT_EQ(Text(*b.Global("nosave")), "5");      // missing definitions re-created
    EXPECT_EQ(Text(*b.Global("extperm")), "1");

    // a new game resets INGAME and NOSAVE, PERMAN stays
    b.worker.GetGlobalTable().Find(u"nosave")->m_Value.SetInt(0);
    // NewGame on the worker and ResetSessionVariables on the instance together reset the session
    // variables.
    b.worker.NewGame();
    b.qor.ResetSessionVariables();
    EXPECT_EQ(Text(*b.Global("counter")), "0");
    EXPECT_EQ(Text(*b.Global("nosave")), "5");
    EXPECT_EQ(Text(*b.Global("perm")), "101");
    EXPECT_EQ(Text(*b.Global("ext")), "x");
  }
}

TEST(QorWorkerSave, LoadingIntoChangedScriptsKeepsAndAdds) {
  Rig a;
  // a has a global $old set to 11, a script "gone" with a static, and main's static $st at 9.
  ASSERT_EQ(a.Load(".var old 6 1\n.script gone\n.var gst 3 2\n.script main\n.var st 3 9\n*MAIN\n"), "");
  a.worker.GetGlobalTable().Find(u"old")->m_Value.SetInt(11);
  std::vector<uint8_t> bytes = Save('B', [&](GxContentWriterBase& w) {
    EXPECT_TRUE(a.worker.WriteVariables(w, QOR_FILTER_INGAME));
  });
  Rig b;
  // b drops "gone" and $old, adds the global $fresh, and gives main a second static $st2.
  ASSERT_EQ(b.Load(".var fresh 6 7\n.script main\n.var st 3 0\n.var st2 3 4\n*MAIN\n"), "");
  auto r = Open(bytes, 'B');
  ASSERT_TRUE(b.worker.ReadVariables(*r, QOR_FILTER_INGAME));
  EXPECT_EQ(Text(*b.Global("fresh")), "7");  // not in the save: kept
  EXPECT_EQ(Text(*b.Global("old")), "11");   // no definition any more: added
  // Main's static $st takes the saved 9, while $st2, which is not in the save, keeps its
  // definition's 4.
  GxQorVariableTable& st = b.worker.FindEntity(u"main")->GetStaticTable();
  EXPECT_EQ(Text(st.Find(u"st")->m_Value), "9");
  EXPECT_EQ(Text(st.Find(u"st2")->m_Value), "4");
  EXPECT_EQ(b.worker.FindEntity(u"gone"), nullptr);
}

TEST(QorWorkerSave, BrokenStateStreamsFail) {
  Rig a;
  ASSERT_EQ(a.Load(kSaveProgram), "");
  ASSERT_TRUE(a.worker.Goto(u"MAIN", nullptr));
  a.worker.Step(&a.binder);
  a.worker.Step(&a.binder);
  // Saves the worker state after two steps of kSaveProgram.
  std::vector<uint8_t> bytes = Save('B', [&](GxContentWriterBase& w) { a.worker.WriteState(w); });
  // Every cut from 21 bytes up to one byte short of the full stream must make ReadState fail.
  for (size_t cut = 21; cut < bytes.size(); ++cut) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    Rig b;
    ASSERT_EQ(b.Load(kSaveProgram), "");
    // The third argument is false here, whereas Open passes true.
    auto r = GxCreateContentReader(part.data(), static_cast<uint32_t>(part.size()), false);
    uint32_t version;
    r->ReadHeader("BSAVE", version);
    EXPECT_FALSE(b.worker.ReadState(*r)) << cut;
    EXPECT_FALSE(b.worker.IsRunning());  // a failed read leaves the worker as it was
  }
}

// The dump is read back as UTF-16 with CRLF line ends. It lists the instance's scope, the worker's
// globals, each script's statics and then each exec stack frame's locals, each level indented two
// more spaces.
TEST(QorWorker, DumpVarToFile) {
  tess_test::TempDir dir;
  std::string path = (dir.path() / "vardump.txt").string();
  Rig rig;
  ASSERT_EQ(rig.Load(".var e 9 1\n.var g 6 \"s\"\n.script main\n.var st 3 [1]\n*MAIN\n$l = 2\nDumpVarToFile ( \"" +
                     path + "\" )\n"),
            "");
  rig.Run();
  // The static array [1] dumps as one element that is Null.
  EXPECT_EQ(tess_test::ReadUtf16File(path),
            "--QorInstance:\r\nScope:EXTERN_INGAME\r\n$e=1(Int)\r\n----Worker:MAIN_WORKER\r\nScope:GLOBAL_INGAME\r\n"
            "  $g=\"s\"(Str)\r\n------Script:main\r\nScope:STATIC_INGAME\r\n    $st[1]=(Array)\r\n      $[0]=Null\r\n"
            "------ExecStack:0\r\nScope:LOCAL\r\n    $l=2(Int)\r\n");
}
