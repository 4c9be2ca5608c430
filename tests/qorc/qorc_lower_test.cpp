// How source lines become token lines: line mapping, IF/ELSE positions,
// declarations, constants, built-in names, shorthand, blocks, encodings.
#include <gtest/gtest.h>

#include <cstring>

#include "base/gxstring.h"
#include "qorc.h"
#include "qorc_test_util.h"

using qorc::CompileText;
using qorc::Unit;
using qorc_test::DiagText;
using qorc_test::LineTexts;

namespace {

// line1 is the 1-based source line. at() throws on a bad index, so a wrong index fails the test
// instead of reading past the vectors.
const qorc::Token& Tok(const Unit& u, int line1, int idx) { return u.lines.at(static_cast<size_t>(line1 - 1)).tokens.at(static_cast<size_t>(idx)); }

}  // namespace

// Comments, blank lines, block-comment lines and here-document lines all leave empty token lines,
// so that 14 source lines give exactly 14 token lines. Leading and trailing ASCII spaces are
// trimmed from text, while the leading full-width space is kept.
TEST(QorcLower, EverySourceLineIsOneTokenLine) {
  Unit u = CompileText(
      "// comment\n"               // 1
      "*start\n"                   // 2
      "\n"                         // 3
      "/* block\n"                 // 4
      "   still comment */\n"      // 5
      "美咲「やあ」\n"             // 6
      "#Print(<<<END)\n"           // 7
      "body 1\n"                   // 8
      "END\n"                      // 9
      "  　字下げの地の文  \n"     // 10
      "\\#not code\n"              // 11
      "#\n"                        // 12
      "#Print(1); // trailing\n"   // 13
      "last line without break");  // 14
  ASSERT_EQ(u.errors, 0) << DiagText(u);
  std::vector<std::string> want = {
      "", "*start", "", "", "", "TEXT:美咲「やあ」", "CALL:print ( \"body 1\" )", "", "",
      "TEXT:　字下げの地の文", "TEXT:#not code", "", "CALL:print ( 1 )", "TEXT:last line without break"};
  EXPECT_EQ(LineTexts(u), want);
  ASSERT_EQ(u.globalLabels.size(), 1u);
  EXPECT_EQ(u.globalLabels[0].line, 1);
  EXPECT_EQ(u.globalLabels[0].pos, 0);
  // CR LF line ends and a byte-order mark change nothing.
  Unit v = CompileText("\xEF\xBB\xBF*start\r\n#Print(1)\r\n");
  EXPECT_EQ(LineTexts(v), (std::vector<std::string>{"*start", "CALL:print ( 1 )"}));
}

TEST(QorcLower, IfElseChainCarriesResolvedPositions) {
  Unit u = CompileText(
      "#IF ($a == 1) {\n"             // 1
      "  one\n"                        // 2
      "} ELSE IF (($b) || $c) {\n"    // 3
      "  two\n"                        // 4
      "#} ELSE {\n"                    // 5
      "  #IF (1)\n"                    // 6
      "  {\n"                          // 7
      "  }\n"                          // 8
      "}\n"                            // 9
      "#IF (0) {\n"                    // 10
      "}\n"                            // 11
      "// between\n"                   // 12
      "#ELSE {\n"                      // 13
      "}\n");                          // 14
  ASSERT_EQ(u.errors, 0) << DiagText(u);
  // In these lines, a brace that closes a block opened under ELSE shows (4), and one that closes
  // an IF block shows (3).
  std::vector<std::string> want = {
      "IF(cond=1.2) ( $a == 1 ) {(end=3.0)",
      "TEXT:one",
      "}(3) ELSE(cond=3.4) IF(cond=3.4) ( ( $b ) || $c ) {(end=5.0)",
      "TEXT:two",
      "}(4) ELSE {(end=9.0)",
      "IF(cond=6.2) ( 1 )",
      "{(end=8.0)",
      "}(3)",
      "}(4)",
      "IF(cond=10.2) ( 0 ) {(end=11.0)",
      "}(3)",
      "",
      "ELSE {(end=14.0)",
      "}(4)"};
  EXPECT_EQ(LineTexts(u), want);
  // A plain ELSE has line -1 in position 1.
  EXPECT_EQ(Tok(u, 5, 1).pos[1].line, -1);
  EXPECT_TRUE(Tok(u, 5, 1).hasPos);
}

// Variables are kept in declaration order, and their names are stored without the "$". arraySize
// is -1 for a scalar, 0 for ARRAY() with no size, the bracket size when one is given, and the
// initializer count for "[]".
TEST(QorcLower, DeclarationsBecomeDefinitionsWithScopes) {
  Unit u = CompileText(
      "#DEFINE BASE = 10, NAME = \"x\"\n"
      "#GLOBAL $g = -5, $arr[3] = ARRAY(1, \"a\")\n"
      "#STATIC $s = 1.5\n"
      "#STATIC PERMAN $sp\n"
      "#STATIC NOSAVE $sn = BASE\n"
      "#PERMAN $gp\n"
      "#NOSAVE GLOBAL $gn\n"
      "#EXTERN $e = NULL\n"
      "#EXTERN PERMAN $ep = ARRAY()\n"
      "#INGAME EXTERN $ei[] = ARRAY(NAME, BASE)\n"
      "#EXTERN NOSAVE $en[2]\n"
      "#$g += $s + $e + $local\n");
  ASSERT_EQ(u.errors, 0) << DiagText(u);
  struct Want {
    const char16_t* name;
    int scope;
    int arraySize;
  };
  const Want globals[] = {{u"g", 6, -1},  {u"arr", 6, 3}, {u"gp", 5, -1}, {u"gn", 7, -1},
                          {u"e", 9, -1},  {u"ep", 8, 0},  {u"ei", 9, 2},  {u"en", 10, 2}};
  ASSERT_EQ(u.globalVars.size(), std::size(globals));
  for (size_t k = 0; k < std::size(globals); ++k) {
    EXPECT_EQ(u.globalVars[k].name, globals[k].name) << k;
    EXPECT_EQ(u.globalVars[k].scope, globals[k].scope) << k;
    EXPECT_EQ(u.globalVars[k].arraySize, globals[k].arraySize) << k;
  }
  const Want statics[] = {{u"s", 3, -1}, {u"sp", 2, -1}, {u"sn", 4, -1}};
  ASSERT_EQ(u.staticVars.size(), std::size(statics));
  for (size_t k = 0; k < std::size(statics); ++k) {
    EXPECT_EQ(u.staticVars[k].name, statics[k].name);
    EXPECT_EQ(u.staticVars[k].scope, statics[k].scope);
  }
  // Initial values: negative numbers, arrays padded to their size, constants.
  EXPECT_EQ(u.globalVars[0].value.kind, qorc::Value::Int);
  EXPECT_EQ(u.globalVars[0].value.i, -5);
  ASSERT_EQ(u.globalVars[1].value.elems.size(), 3u);
  EXPECT_EQ(u.globalVars[1].value.elems[1].s, u"a");
  EXPECT_EQ(u.globalVars[1].value.elems[2].kind, qorc::Value::Null);
  EXPECT_EQ(u.staticVars[0].value.f, 1.5);
  EXPECT_EQ(u.staticVars[2].value.i, 10);
  EXPECT_EQ(u.globalVars[6].value.elems[0].s, u"x");
  EXPECT_EQ(u.globalVars[1].line, 1);
  // Variable tokens carry the declared scope; undeclared ones 0.
  EXPECT_EQ(LineTexts(u)[11], "$g@6 += $s@3 + $e@9 + $local");
  // The engine skips declaration lines; they start with the keyword token.
  EXPECT_EQ(Tok(u, 2, 0).type, 22u);
  EXPECT_EQ(Tok(u, 1, 0).type, 18u);
}

// DEFINE constants are replaced by their values where they are used, including a whole ARRAY and a
// float. Built-in names match without regard to case and are shown in lower case. Other names stay
// WORD with their case kept. A leading "#=" makes an expression line, and an empty ARRAY argument
// is kept. A bare built-in name such as GetUTime becomes a call.
TEST(QorcLower, ConstantsBuiltinsShorthandAndExpressionStart) {
  Unit u = CompileText(
      "#DEFINE WAIT = 500, POS = ARRAY(\"L\", -2), F = 0.25\n"
      "#BUILTIN My.Cmd(1, 2)\n"
      "#WA.TIME(WAIT)\n"
      "#$p = POS\n"
      "#my.CMD(F)\n"
      "#美咲(\"a.png\", \"M\")\n"
      "#美咲.Shake(100)\n"
      "#= -$x++ + ~1 - !0\n"
      "#BREAKPOINT\n"
      "#Print(ARRAY(1, , 3) : GetUTime)\n");
  ASSERT_EQ(u.errors, 0) << DiagText(u);
  auto lines = LineTexts(u);
  EXPECT_EQ(lines[2], "CALL:wa.time ( 500 )");
  EXPECT_EQ(lines[3], "$p = ARRAY ( \"L\" , -2 )");
  EXPECT_EQ(lines[4], "CALL:my.cmd ( 0.25 )");
  EXPECT_EQ(lines[5], "WORD:美咲 ( \"a.png\" , \"M\" )");
  EXPECT_EQ(lines[6], "WORD:美咲.Shake ( 100 )");
  EXPECT_EQ(lines[7], "EXPR 単項- $x 単項++ + ~ 1 - ! 0");
  EXPECT_EQ(lines[8], "ブレークポイント");
  EXPECT_EQ(lines[9], "CALL:print ( ARRAY ( 1 , , 3 ) : CALL:getutime )");
  // Built-in tokens carry the index of the built-in table.
  qorc::Environment env;
  env.SetBuiltins({{u"My.Cmd", 1, 2, 0, 1}});
  EXPECT_EQ(Tok(u, 3, 0).ival, env.FindBuiltin(u"wa.time")->index);
  EXPECT_EQ(Tok(u, 5, 0).ival, env.FindBuiltin(u"my.cmd")->index);
  EXPECT_EQ(env.FindBuiltin(u"my.cmd")->index, static_cast<int>(env.BuiltinNames().size()) - 1);
}

TEST(QorcLower, BuiltinTableHoldsDefaultAndAdventureNamesInLowerCase) {
  qorc::Environment env;
  env.SetBuiltins({});
  // 48 default functions and 97 adventure commands, two of which ("Print",
  // "Debug") replace default ones, then the end words of the TEXT and STAND
  // blocks with entries of their own.
  EXPECT_EQ(env.BuiltinNames().size(), 48u + 97u - 2u + 2u);
  EXPECT_EQ(env.BuiltinNames()[0], u"toint");
  EXPECT_EQ(env.BuiltinNames()[47], u"rand");
  EXPECT_EQ(env.BuiltinNames()[48u + 97u - 2u - 1u], u"getextraoption");
  EXPECT_EQ(env.BuiltinNames()[48u + 97u - 2u], u"endtext");
  EXPECT_EQ(env.BuiltinNames().back(), u"endstand");
  EXPECT_NE(env.FindBuiltin(u"endtext")->index, 0);
  for (const char16_t* n : {u"sp.lcg", u"se_0", u"sel.gosub", u"rp.set", u"msg.show", u"jumptotitle", u"text", u"stand"})
    EXPECT_NE(env.FindBuiltin(n), nullptr) << GxUtf16ToUtf8(n);
  // Every name in the table is lower case, which lets the lowercased lookups above find mixed-case
  // script names.
  for (const auto& name : env.BuiltinNames()) EXPECT_EQ(name, GxToLowerAscii(name));
}

// Inside a block, a comment or blank line still gives an empty line, and a lone "\" gives empty
// text. "\#" keeps a line as text. The end word matches in any case, as "#endstand" shows, and the
// text after the block is plain text again.
TEST(QorcLower, TextAndStandBlocksCollectLinesUpToTheirEndWord) {
  Unit u = CompileText(
      "#TEXT(\"美咲\", \"v01\")\n"
      "一行目\n"
      "\n"
      "// comment\n"
      "\\\n"
      "\\#二行目\n"
      "#ENDTEXT\n"
      "#STAND(\"美咲\")\n"
      "body.png\n"
      "#endstand\n"
      "after\n");
  ASSERT_EQ(u.errors, 0) << DiagText(u);
  std::vector<std::string> want = {"CALL:text ( \"美咲\" , \"v01\" )", "TEXT:一行目", "", "", "TEXT:", "TEXT:#二行目",
                                   "CALL:endtext", "CALL:stand ( \"美咲\" )", "TEXT:body.png", "CALL:endstand",
                                   "TEXT:after"};
  EXPECT_EQ(LineTexts(u), want);
}

TEST(QorcLower, ShiftJisAndUtf16SourcesAreDecoded) {
  // "美咲「やあ」" in code page 932.
  const std::string sjis = "*start\n\x94\xfc\x8d\xe7\x81\x75\x82\xe2\x82\xa0\x81\x76\n";
  // DecodeSource also reports which encoding it detected, through enc.
  const char* enc = nullptr;
  EXPECT_EQ(qorc::DecodeSource(sjis, &enc), u"*start\n美咲「やあ」\n");
  EXPECT_STREQ(enc, "Shift-JIS");
  Unit u = CompileText(sjis);
  EXPECT_EQ(LineTexts(u)[1], "TEXT:美咲「やあ」");
  // The UTF-16 source starts with the byte-order mark shown, and each code unit is written low
  // byte first.
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : std::u16string(u"#Print(\"あ\")")) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  EXPECT_EQ(LineTexts(CompileText(utf16))[0], "CALL:print ( \"あ\" )");
}

// Only global jump targets become refs. The local "@loop" and the empty "" argument are not
// recorded.
TEST(QorcLower, LocalAndGlobalLabelsAndReferences) {
  Unit u = CompileText(
      "*start\n"
      "*@loop\n"
      "#GOIF(1, \"@loop\", \"\")\n"
      "#SEL.GO(\"far\", , \"start\")\n"
      "*日本語ラベル\n");
  ASSERT_EQ(u.errors, 0) << DiagText(u);
  ASSERT_EQ(u.localLabels.size(), 1u);
  EXPECT_EQ(u.localLabels[0].name, u"@loop");
  ASSERT_EQ(u.globalLabels.size(), 2u);
  EXPECT_EQ(u.globalLabels[1].name, u"日本語ラベル");
  // Global targets are left to the link step.
  ASSERT_EQ(u.refs.size(), 2u);
  EXPECT_EQ(u.refs[0].text, u"far");
  EXPECT_EQ(u.refs[0].col, 9);
  EXPECT_EQ(u.refs[1].text, u"start");
}

// Each WHILE gets the label *@__whileN in front of an IF block. Before its closing brace it gets a
// jump back, and after the brace the label *@__wendN. BREAK jumps to the wend label and CONTINUE
// to the while label, with N numbered in opening order. The added label shifts token indexes, so
// cond=1.3 and end=9.4.
TEST(QorcLower, WhileBecomesALabelAnIfBlockAndJumps) {
  Unit u = CompileText(
      "#WHILE ($i < 5) {\n"   // 1
      "  #WHILE (1)\n"        // 2
      "  {\n"                 // 3
      "    #BREAK\n"          // 4
      "  }\n"                 // 5
      "  #IF ($i) {\n"        // 6
      "    #CONTINUE\n"       // 7
      "  }\n"                 // 8
      "}\n");                 // 9
  ASSERT_EQ(u.errors, 0) << DiagText(u);
  std::vector<std::string> want = {
      "*@__while1 IF(cond=1.3) ( $i < 5 ) {(end=9.4)",
      "*@__while2 IF(cond=2.3) ( 1 )",
      "{(end=5.4)",
      "CALL:go ( \"@__wend2\" )",
      "CALL:go ( \"@__while2\" ) }(3) *@__wend2",
      "IF(cond=6.2) ( $i ) {(end=8.0)",
      "CALL:go ( \"@__while1\" )",
      "}(3)",
      "CALL:go ( \"@__while1\" ) }(3) *@__wend1"};
  EXPECT_EQ(LineTexts(u), want);
  ASSERT_EQ(u.localLabels.size(), 4u);
  EXPECT_EQ(u.localLabels[2].name, u"@__wend2");
  EXPECT_EQ(u.localLabels[2].line, 4);
  EXPECT_EQ(u.localLabels[2].pos, 5);
}

// A minus sign written straight against 9223372036854775808 is folded into a single INT64_MIN
// literal. With a space in between it stays a unary minus on 9223372036854775807. Leading-dot
// floats are read, and .25e1 gives 2.5.
TEST(QorcLower, LiteralsAtTheEdgesOfTheirRange) {
  Unit u = CompileText(
      "#= -9223372036854775808\n"
      "#= .5 + .25e1\n"
      "#GLOBAL $min = -9223372036854775808, $half = .5\n"
      "#= - 9223372036854775807\n");
  ASSERT_EQ(u.errors, 0) << DiagText(u);
  EXPECT_EQ(LineTexts(u)[0], "EXPR -9223372036854775808");
  EXPECT_EQ(LineTexts(u)[1], "EXPR 0.5 + 2.5");
  EXPECT_EQ(LineTexts(u)[3], "EXPR 単項- 9223372036854775807");
  ASSERT_EQ(u.globalVars.size(), 2u);
  EXPECT_EQ(u.globalVars[0].value.i, INT64_MIN);
  EXPECT_EQ(u.globalVars[1].value.f, 0.5);
}

// Only the error count is checked. GO, GOSUB, RETURNIF, GOIF and EXIT must all be accepted as
// whole statements.
TEST(QorcLower, JumpCommandsAsWholeStatementsCompile) {
  Unit u = CompileText(
      "*x\n"
      "#GO(\"x\");\n"
      "#= GOSUB(\"x\", 1)\n"
      "#IF (RETVAL == 1) {\n"
      "  #RETURNIF(1, 2)\n"
      "}\n"
      "#GOIF(RETVAL, \"x\", \"\")\n"
      "#EXIT\n");
  EXPECT_EQ(u.errors, 0) << DiagText(u);
}
