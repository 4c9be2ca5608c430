// The expression compiler: levels, associativity, terms, element lists,
// flags, messages and positions.
#include "script_rig.h"

using namespace qor_test;

namespace {

// "probe" shows what a call receives: the count, then each argument ('N' for Null).
struct Probe {
  // Builds "count:" and then, for each argument, its text (or "N" for Null) followed by a comma.
  // For example, `probe ( 1 , , 3 )` gives "3:1,N,3,". The call always succeeds.
  bool Call(const GxString&, int32_t, GxQorVariable& args, GxQorWorker*, GxQorScriptEntity*, GxQorExecStack&,
            GxQorVariable& result) {
    GxString s = GxFormat(u"%d:", GxQorArgCount(args));
    for (int i = 0; i < GxQorArgCount(args); ++i) {
      const GxQorVariable& a = args.GetArray()->at(static_cast<size_t>(i));
      s += a.IsNull() ? GxString(u"N") : a.ToText();
      s += u",";
    }
    result.SetStr(s);
    return true;
  }
};

// Binds the function name "probe" to this Probe on the rig's binder before evaluating, so every
// case can call it.
GxQorVariable EvalWithProbe(Rig& rig, Probe& probe, const std::string& expr) {
  rig.binder.AddFunction(u"probe", new GxQorDelegate<Probe>(&probe, &Probe::Call));
  return rig.Eval(expr);
}

// Compiles the expression of line 0 with the flags; the first error or "".
std::string CompileError(const std::string& line, uint32_t flags = 0, GxQorRunPos start = {0, 0}) {
  RecordingQor qor;
  EXPECT_EQ(Assemble(qor, line), "") << line;
  GxQorOpcodeList code;
  GxQorRunPos end;
  bool ok = qor.CompileExpression(*qor.FindScript(u"main"), code, start, end, flags);
  // A successful compile and an empty error list must agree; any mismatch is reported with the
  // line.
  EXPECT_EQ(ok, qor.errors.empty()) << line;
  return qor.errors.empty() ? std::string() : qor.errors[0];
}

}  // namespace

// Each value is worked through the levels. For example, `1 + 2 << 1` is (1+2)<<1 = 6, and `"x" : 1
// + 1` is ("x1")+1, where "x1" counts as 0, giving 1.
TEST(QorCompiler, PrecedenceAndAssociativity) {
  const struct {
    const char* expr;
    const char* value;
  } cases[] = {
      {"1 - 2 - 3", "-4"},
      {"1 | 2 == 2", "1"},       // bit operators bind looser than comparisons
      {"3 & 1 == 1", "1"},
      {"2 + 3 * 4", "14"},
      {"( 2 + 3 ) * 4", "20"},
      {"8 / 2 / 2", "2"},
      {"1 + 2 << 1", "6"},       // shifts bind looser than '+'
      {"1 << 2 < 5", "1"},       // and tighter than comparisons
      {"1 < 2 == 1", "1"},
      {"1 || 0 && 0", "0"},      // '&&' and '||' share one level, left to right
      {"0 && 0 || 1", "1"},
      {"- 2 * 3", "-6"},
      {"! 0 + 1", "2"},
      {"~ - 1", "0"},
      {"1 ^ 3 | 4", "6"},
      {"10 % 4 * 3", "6"},
      {"\"x\" : 1 + 1", "1"},
  };
  // A fresh Rig per case keeps variables and errors from carrying over between expressions.
  for (const auto& c : cases) {
    Rig rig;
    EXPECT_EQ(Text(rig.Eval(c.expr)), c.value) << c.expr;
  }
}

TEST(QorCompiler, AssignmentsAreExpressions) {
  Rig rig;
  // An assignment yields the assigned value, so ( $y = 4 ) * 2 is 8.
  EXPECT_EQ(Text(rig.Eval("( $y = 4 ) * 2")), "8");
  Rig r2;
  ASSERT_EQ(r2.Load(".var a 6\n.var b 6\n*MAIN\n$a = $b = 3\n$a += 2\n$b := \"x\"\n$c = $a ++\n$a --\n"
                    "$arr [ 2 ] = 5\n$arr [ 2 ] *= 3\n$arr [ 0 ] ++\n$a %= 4\n$b ^= 0\n$d = $arr [ 2 ] - $c"),
            "");
  r2.Run();
  EXPECT_TRUE(r2.qor.errors.empty());
  EXPECT_EQ(Text(*r2.Global("a")), "1");   // 3 + 2 = 5, ++ -> 6, -- -> 5, % 4 -> 1
  EXPECT_EQ(Text(*r2.Global("b")), "3");   // "3x" ^ 0 -> 3
}

// Shows how calls count arguments. Empty slots between or after commas become Null arguments;
// `#name` calls with no arguments; and ARRAY ( , 5 , ) has three elements.
TEST(QorCompiler, CallArgumentsAndArrayLiterals) {
  const struct {
    const char* expr;
    const char* value;
  } cases[] = {
      {"#probe", "0:"},
      {"#probe + 1", "1"},
      {"probe ( )", "0:"},
      {"probe ( 1 , , 3 )", "3:1,N,3,"},
      {"probe ( , )", "2:N,N,"},
      {"probe ( 1 , )", "2:1,N,"},
      {"probe ( ( 1 ) , 2 + 3 , \"a\" : \"b\" )", "3:1,5,ab,"},
      {"probe ( ARRAY ( 1 , 2 ) , ARRAY ( ) )", "2:2,0,"},
      {"ArraySize ( ARRAY ( , 5 , ) )", "3"},
      {"ToStr ( 12 ) : ToInt", "120"},
  };
  // Each case gets a new Rig and Probe, so the function is bound afresh every time.
  for (const auto& c : cases) {
    Rig rig;
    Probe probe;
    EXPECT_EQ(Text(EvalWithProbe(rig, probe, c.expr)), c.value) << c.expr;
  }
}

// Shows the postfix code for one assignment. Operands come before their operator, the builtin call
// is preceded by an element count of 0, and the assigned name follows "=" through OPC_ALTER_VAR.
TEST(QorCompiler, GeneratedCodeOfAnAssignment) {
  RecordingQor qor;
  ASSERT_EQ(Assemble(qor, "$a = GetUTime + $b [ 2 ] * 3"), "");
  GxQorOpcodeList code;
  GxQorRunPos end;
  ASSERT_TRUE(qor.CompileExpression(*qor.FindScript(u"main"), code, {0, 0}, end, 0));
  std::vector<std::string> shown;
  // Opcode entries are shown by name and every other entry by its text, so the list reads like the
  // source.
  for (const GxQorVariable& v : code)
    shown.push_back(v.IsOpcode() ? GxUtf16ToUtf8(GxQorOpcodeName(v.GetIntRaw())) : Text(v));
  const std::vector<std::string> expected = {"ELEMENTNUM", "0", "CALL_BUILTIN", "20", "getutime", "PUSH_INT", "2",
                                             "PUSH_VARARY", "b", "PUSH_INT", "3", "*", "+", "=", "OPC_ALTER_VAR", "a"};
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(end.m_Line, 0);
  // The line has ten tokens (positions 0 to 9), so the end position 10 is one past the last token.
  EXPECT_EQ(end.m_Pos, 10);  // stops at the end of the line
  // Entry 8 is the "b" operand of PUSH_VARARY, which is held as a reference to the variable by
  // name rather than as a string.
  EXPECT_EQ(code[8].GetType(), QOR_VT_REFVAR);
}

// Each message is the one-based line, the compiler phase, the text, and in brackets a description
// of the token where compiling stopped, or a fixed "no token" text once the line has run out. The
// flags forbid variables, builtins or assignments.
TEST(QorCompiler, ErrorMessagesShowTheOffendingToken) {
  const struct {
    const char* line;
    uint32_t flags;
    const char* error;
  } cases[] = {
      {"1 2", 0, "1:Phase_Expr 式に間違いがあります[整数値[2]]"},
      {"1 2.5", 0, "1:Phase_Expr 式に間違いがあります[小数値[2.500000]]"},
      {"$a $b", 0, "1:Phase_Expr 式に間違いがあります[変数名]"},
      {"* 3", 0, "1:Phase_IsTermLeft 左側に項が存在しないか不正な式です[*]"},
      {"( ) + 1", 0, "1:Phase_IsTermLeft 左側に項が存在しないか不正な式です[+]"},
      {"1 +", 0, "1:Phase_IsTermRight 右側に項が存在しないか不正な式です[トークン無し]"},
      {"- )", 0, "1:Phase_IsTermRight 右側に項が存在しないか不正な式です[)]"},
      {"( 1 + 2", 0, "1:Phase_Skip 次に来るべき記号 ) がありません[トークン無し]"},
      {"( 1 + 2 ]", 0, "1:Phase_Skip 次に来るべき記号 ) がありません[]]"},
      {"ARRAY 1", 0, "1:Phase_Skip 次に来るべき記号 ( がありません[整数値[1]]"},
      {"f ( 1 2 )", 0, "1:Phase_Element 式に予期しない記号を見つけました。式が間違っています[整数値[2]]"},
      {"f ( 1", 0, "1:Phase_Element 式に予期しない記号を見つけました。式が間違っています[トークン無し]"},
      {"++ $a", 0, "1:Phase_Term 式として認識できないトークンです[++単項]"},
      {"1 + IF", 0, "1:Phase_Term 式として認識できないトークンです[IF]"},
      {"> text", 0, "1:Phase_Term 式として認識できないトークンです[テキスト]"},
      {"[ 1 ]", 0, "1:Phase_Term []演算子の前に配列変数名がありません[[]"},
      {"$a = ;", 0, "1:Phase_AssignOp 代入式が不正です[;]"},
      {"$a + 1", QOR_COMPILE_NO_VARIABLES, "1:Phase_Term この式に変数を使用することはできません[変数名]"},
      {"1 + $a [ 0 ]", QOR_COMPILE_NO_VARIABLES, "1:Phase_Term この式に変数を使用することはできません[配列変数名]"},
      {"GetUTime", QOR_COMPILE_NO_BUILTINS, "1:Phase_Term この式に組み込み関数を使用することはできません[組み込み関数名]"},
      {"$a = 1", QOR_COMPILE_NO_ASSIGN, "1:Phase_Term この式で変数の内容を変えることはできません[=]"},
      {"$a ++", QOR_COMPILE_NO_ASSIGN, "1:Phase_Term この式で変数の内容を変えることはできません[単項++]"},
      {"$a [ 1 ] -= 1", QOR_COMPILE_NO_ASSIGN, "1:Phase_Term この式で変数の内容を変えることはできません[-=]"},
      {"$b [ 1", 0, "1:Phase_Skip 次に来るべき記号 ] がありません[トークン無し]"},
  };
  for (const auto& c : cases) EXPECT_EQ(CompileError(c.line, c.flags), c.error) << c.line;

  // reading is allowed where only changes are forbidden, and the reverse
  EXPECT_EQ(CompileError("$a + f ( $b [ 0 ] )", QOR_COMPILE_NO_ASSIGN), "");
  EXPECT_EQ(CompileError("1 + 2", QOR_COMPILE_NO_VARIABLES | QOR_COMPILE_NO_BUILTINS | QOR_COMPILE_NO_ASSIGN), "");
  // an empty expression compiles to nothing
  EXPECT_EQ(CompileError(";"), "");
  // positions without a token
  EXPECT_EQ(CompileError("1", 0, {5, 0}), "6:Phase_Expr 指定位置にトークンが存在しません[トークン無し]");
  EXPECT_EQ(CompileError("1", 0, {0, 7}), "1:Phase_Expr 指定位置にトークンが存在しません[トークン無し]");
  EXPECT_EQ(CompileError("1", 0, {0, -4}), "1:Phase_Expr 指定位置にトークンが存在しません[トークン無し]");
}

// 5000 nested parentheses or unary minuses are refused with the "too complex" error, naming the
// token where the limit was reached, instead of overflowing the stack. Nested calls are only
// required to fail, while 100 levels still compile.
TEST(QorCompiler, DeepNestingIsRefusedWithoutOverflow) {
  std::string open, close;
  for (int i = 0; i < 5000; ++i) {
    open += "( ";
    close += " )";
  }
  EXPECT_EQ(CompileError(open + "1" + close), "1:Phase_Expr 式が複雑すぎます[(]");
  std::string minus;
  for (int i = 0; i < 5000; ++i) minus += "- ";
  EXPECT_EQ(CompileError(minus + "1"), "1:Phase_Expr 式が複雑すぎます[単項-]");
  std::string calls;
  for (int i = 0; i < 5000; ++i) calls += "f ( ";
  EXPECT_NE(CompileError(calls), "");
  // 100 levels are fine
  open.clear();
  close.clear();
  for (int i = 0; i < 100; ++i) {
    open += "( ";
    close += " )";
  }
  EXPECT_EQ(CompileError(open + "1" + close), "");
}

TEST(QorCompiler, BreakpointTokensSetTheBreakFlag) {
  Rig rig;
  // The BP token leaves the value unchanged (1 + 2 = 3) but sets the GxQor's break flag.
  EXPECT_EQ(Text(rig.Eval("1 + BP 2")), "3");
  EXPECT_TRUE(rig.qor.IsBreak());
}

TEST(QorCompiler, CachedCodeBehavesLikeFreshCode) {
  const std::string program =
      "*MAIN\n"
      "$i = 0\n"
      "$s = \"\"\n"
      "*@loop\n"
      "$s := $i : \",\"\n"
      "$i ++\n"
      "GOIF ( $i < 5 , \"@loop\" , \"\" )\n"
      "Print ( $s )\n"
      "$bad = 1 2\n";
  std::vector<std::string> texts[2], errors[2];
  for (int pass = 0; pass < 2; ++pass) {
    Rig rig;
    // Pass 0 uses the cache and pass 1 does not.
    rig.qor.SetCompileCache(pass == 0);
    ASSERT_EQ(rig.Load(program), "");
    rig.Run();
    texts[pass] = rig.qor.texts;
    errors[pass] = rig.qor.errors;
  }
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_EQ(errors[0], errors[1]);
  ASSERT_EQ(texts[0].size(), 1u);
  EXPECT_EQ(texts[0][0], "0,1,2,3,4,");
  ASSERT_EQ(errors[0].size(), 1u);
  EXPECT_EQ(errors[0][0], "9:Phase_Expr 式に間違いがあります[整数値[2]]");
}
