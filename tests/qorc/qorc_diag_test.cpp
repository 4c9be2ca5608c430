// Every diagnostic with a small failing script: the message, its line and
// column, and that compiling never crashes on broken input.
#include <gtest/gtest.h>

#include <random>

#include "qorc.h"
#include "qorc_test_util.h"

using qorc_test::DiagText;

namespace {

// One script and a part that must appear in its diagnostics text; the part may leave out the file
// name and position.
struct Case {
  const char* source;
  const char* expect;  // a part of the diagnostics text ("main.qor:L:C: error: ...")
};

// Scripts with exactly the problem named; each must give that message.
const Case kErrors[] = {
    // syntax
    {"#Print(1 +)\n", "main.qor:1:11: error: missing operand after '+'"},
    {"#Print(1 2)\n", "main.qor:1:10: error: expected ',' or ')' before number"},
    {"#$a = 1 $b\n", "main.qor:1:9: error: unexpected '$b' after the statement"},
    {"#$a = 1; $b = 2\n", "main.qor:1:10: error: one statement per line"},
    {"#Print((1)\n", "missing ')' at the end of the line"},
    {"#$a = \n", "main.qor:1:7: error: missing value after '='"},
    {"#Print(\"abc)\n", "main.qor:1:8: error: unterminated string"},
    {"#Print(\"a\\q\")\n", "unknown escape '\\q'"},
    {"#Print（1）\n", "main.qor:1:7: error: full-width '（' in code; did you mean '('?"},
    {"#Print(「x」)\n", "did you mean '\"'?"},
    {"#Print('x')\n", "strings are written in double quotes"},
    {"#Print(99999999999999999999)\n", "integer does not fit in 64 bits"},
    {"#Print(12abc)\n", "a number must not be followed directly by a letter"},
    {"#++$a\n", "main.qor:1:2: error: prefix ++ is not supported"},
    {"#$a = --$b\n", "prefix -- is not supported"},
    {"#$a = 1 ? 2\n", "unexpected '?'"},
    {"#$a = ? 2\n", "the '?' operator is not supported"},
    {"#Print(1)[0]\n", "unexpected '['"},
    {"#$a = [1]\n", "'[' must follow an array variable"},
    {"#$a[1][2] = 3\n", "only one index is allowed"},
    {"#42\n", "a statement must start with a command, a variable, IF or a declaration"},
    {"#Print(UNKNOWN)\n", "main.qor:1:8: error: unknown name 'UNKNOWN'"},
    {"#Print(x /* open\n", "unterminated comment"},
    {"/* open\n\n", "main.qor:1:1: error: unterminated comment: '/*' without '*/'"},
    {"/* a */ text\n", "text after '*/'"},
    {"#Print(<<<END)\nbody\n", "main.qor:1:8: error: unterminated here-document"},
    {"#Print(<<<)\n", "'<<<' must be followed by the name"},
    // labels
    {"*start\n*start\n", "main.qor:2:1: error: duplicate label 'start' (first defined at line 1)"},
    {"*@a\n*@a\n", "duplicate label '@a'"},
    {"#GO(\"@nowhere\")\n", "main.qor:1:5: error: label '@nowhere' does not exist in this script (GO)"},
    {"#SEL.GOSUB(\"@a\", \"@b\")\n*@a\n", "main.qor:1:18: error: label '@b' does not exist in this script (SEL.GOSUB)"},
    {"#GOIF(1, \"\", \"@x\")\n", "label '@x' does not exist"},
    {"*@loop\n#GO(\"@lop\")\n", "main.qor:2:5: error: label '@lop' does not exist in this script (GO); did you mean '@loop'?"},
    {"#GOSUBIF(1, \"@x\")\n", "label '@x' does not exist"},
    {"#RP.SET(\"@r\")\n", "label '@r' does not exist"},
    {"*\n", "'*' must be followed by a label name"},
    {"*a b\n", "only a comment may follow a label"},
    {"*a「b\n", "invalid character '「' in label name"},
    // commands and arguments
    {"#BGN(\"x\")\n", "main.qor:1:2: error: unknown command 'BGN'; did you mean 'BGM'?"},
    {"#Print(Strlne(\"x\"))\n", "unknown command 'Strlne'; did you mean 'StrLen'?"},
    {"#GO(\"a\", \"b\")\n*a\n", "main.qor:1:2: error: GO takes 1 argument, given 2"},
    {"#GO\n", "GO takes 1 argument, given 0"},
    {"#StrSub(\"a\")\n", "StrSub takes 2 to 3 arguments, given 1"},
    {"#SEL(1,2,3,4,5,6,7,8,9,10,11)\n", "SEL takes 1 to 10 arguments, given 11"},
    {"#Print(1,)\n", "Print takes 0 to 1 arguments, given 2"},
    {"#Print \"x\"\n", "main.qor:1:8: error: the arguments of Print are written in parentheses: Print(...)"},
    {"#$a = StrLen $b\n", "the arguments of StrLen are written in parentheses"},
    {"#美咲.alpha(1, 2)\n", "'美咲.alpha' (SP.ALPHA with the character first) takes 1 to 2 arguments, given 3"},
    {"#美咲.dance(1)\n", "unknown command '美咲.dance' (a layer command '美咲.dance(...)' needs the command SP.DANCE)"},
    {"#Hero(\"a.png\")\n", "unknown command 'Hero'"},
    {"#$a = TEXT()\n", "TEXT must stand at the start of its own line"},
    // loops
    {"#WHILE ($a < 3) {\n", "main.qor:1:17: error: unterminated block: this WHILE block has no closing '}'"},
    {"#WHILE ($a < 3) {\n} ELSE {\n}\n", "main.qor:2:3: error: ELSE cannot follow a WHILE block"},
    {"#FOR\n", "main.qor:1:2: error: FOR is not part of the language"},
    {"#do\n", "DO is not part of the language"},
    {"#BREAK\n", "main.qor:1:2: error: BREAK outside a WHILE block"},
    {"#IF (1) {\n#CONTINUE\n}\n", "CONTINUE outside a WHILE block"},
    {"*@__while1\n", "label names beginning with '@__' are reserved"},
    // blocks
    {"#IF ($a == 1) {\ntext\n", "main.qor:1:15: error: unterminated block: this IF block has no closing '}'"},
    {"#IF ($a == 1) {\n} ELSE {\n", "this ELSE block has no closing '}'"},
    {"}\n", "main.qor:1:1: error: '}' without an open block"},
    {"{\n", "'{' opens only the block of an IF or ELSE"},
    {"#IF $a == 1 {\n}\n", "the condition of IF is written in parentheses"},
    {"#IF ($a) || ($b) {\n}\n", "expected '{' after the condition, found '||'"},
    {"#IF () {\n}\n", "empty condition"},
    {"#IF (1)\ntext\n", "main.qor:1:2: error: expected '{' after the condition"},
    {"#ELSE {\n}\n", "ELSE without a preceding IF block"},
    {"#IF (1) {\n}\ntext\n#ELSE {\n}\n", "main.qor:4:2: error: ELSE without a preceding IF block"},
    {"#IF (1) {\n} ELSE {\n} ELSE {\n}\n", "ELSE after a plain ELSE block"},
    {"#TEXT(\"a\")\nline\n", "main.qor:1:2: error: unterminated TEXT block: missing '#endtext'"},
    {"#STAND(\"a\")\nbody.png\n#endtext\n", "only text lines may stand between STAND and #endstand"},
    {"#STAND(\"a\")\n", "unterminated STAND block"},
    {"#endtext\n", "main.qor:1:2: error: '#endtext' without a TEXT block before it"},
    // declarations
    {"#GLOBAL $a, $a\n", "$a is declared twice in this script"},
    {"#GLOBAL STATIC $a\n", "conflicting or repeated declaration keyword 'STATIC'"},
    {"#PERMAN NOSAVE $a\n", "conflicting or repeated declaration keyword 'NOSAVE'"},
    {"#GLOBAL $a = $b\n", "an initial value must be a constant"},
    {"#GLOBAL $a = 1 + 2\n", "unexpected '+' after the statement"},
    {"#GLOBAL $a[2] = ARRAY(1, 2, 3)\n", "ARRAY(...) has 3 elements but $a is declared with 2"},
    {"#GLOBAL $a[2] = 5\n", "the initial value of an array is written ARRAY(...)"},
    {"#GLOBAL $a[-1]\n", "the size of an array must be an integer"},
    {"#GLOBAL a\n", "expected a variable name ($name) in the declaration"},
    {"#DEFINE X = 1\n#DEFINE X = 2\n", "constant 'X' is defined twice in this script"},
    {"#DEFINE GO = 1\n", "'GO' is a keyword or command and cannot name a constant"},
    {"#DEFINE X\n", "expected '=' after the constant name"},
    {"#BUILTIN Print\n", "'Print' is already a command"},
    {"#BUILTIN IF\n", "'IF' is a keyword"},
    {"#BUILTIN Foo(3, 1)\n", "the largest argument count must be an integer from the smallest to 255"},
    {"#BUILTIN Foo(2)\n#Foo(1)\n", "Foo takes 2 arguments, given 1"},
    {"#DEFINE X = 1\n#X\n", "a statement cannot start with the constant 'X'"},
    // jumps, calls and returns only as whole statements
    {"*x\n#IF (GO(\"x\")) {\n}\n", "main.qor:2:6: error: GO cannot stand in a condition: it changes where the script goes on"},
    {"*x\n#IF (1) {\n} ELSE IF (GOSUB(\"x\") == 1) {\n}\n", "main.qor:3:12: error: GOSUB cannot stand in a condition"},
    {"*x\n#WHILE (GOSUBIF(1, \"x\")) {\n}\n", "GOSUBIF cannot stand in a condition"},
    {"#IF (EXIT()) {\n}\n", "EXIT cannot stand in a condition"},
    {"*x\n#$r = GOSUB(\"x\", 1)\n", "main.qor:2:7: error: GOSUB cannot be used as a value: it changes where the script goes on, so it must be a statement of its own"},
    {"#Print(RETURN(1))\n", "RETURN cannot be used as a value"},
    {"#= 1 + RETURNIF(1, 2)\n", "RETURNIF cannot be used as a value"},
    {"*x\n#GO(\"x\") + 1\n", "GO cannot be used as a value"},
    {"*x\n#GOIF(1, \"x\") : \"\"\n", "GOIF cannot be used as a value"},
    // literals
    {"#Print(9223372036854775808)\n", "main.qor:1:8: error: integer does not fit in 64 bits"},
    {"#Print(1 - 9223372036854775808)\n", "main.qor:1:12: error: integer does not fit in 64 bits"},
    {"#Print(-9223372036854775809)\n", "integer does not fit in 64 bits"},
    {"#GLOBAL $a = 9223372036854775808\n", "main.qor:1:14: error: integer does not fit in 64 bits"},
};

// Deep nesting is refused with a message instead of exhausting the stack.
TEST(QorcDiagnostics, DeepNestingIsRefused) {
  // A long run of '(', of unary '-', of '[', a 5000-character name made of 'A', and 5000 nested
  // ARRAY( calls. Each must end with at least one error and not a crash.
  for (const std::string& src : {"#= " + std::string(100000, '(') + "1\n", "#= " + std::string(100000, '-') + "1\n",
                                 "#Print(" + std::string(50000, '[') + "\n", "#GLOBAL $a = " + std::string(5000, 'A') + "\n",
                                 "#GLOBAL $a = " + [] {
                                   std::string s;
                                   for (int i = 0; i < 5000; ++i) s += "ARRAY(";
                                   return s;
                                 }() + "\n"}) {
    qorc::Unit u = qorc::CompileText(src);
    EXPECT_GT(u.errors, 0);
  }
  // Sixty balanced levels still compile with no errors, so the refusal does not hit ordinary
  // nesting.
  qorc::Unit ok = qorc::CompileText("#= " + std::string(60, '(') + "1" + std::string(60, ')') + "\n");
  EXPECT_EQ(ok.errors, 0) << DiagText(ok);
}

}  // namespace

TEST(QorcDiagnostics, EachBrokenScriptGivesItsMessage) {
  for (const Case& c : kErrors) {
    // Each source is compiled alone as main.qor, and it must give at least one error whose text
    // contains the expected part.
    qorc::Unit u = qorc::CompileText(c.source);
    std::string text = DiagText(u);
    EXPECT_GT(u.errors, 0) << c.source;
    EXPECT_NE(text.find(c.expect), std::string::npos) << "source:\n" << c.source << "want: " << c.expect << "\ngot:\n" << text;
  }
}

TEST(QorcDiagnostics, WarningsForTextLinesThatLookLikeCode) {
  // Lines that only look like code give a warning and no error. A line indented with U+3000 is
  // text, not code.
  const Case warnings[] = {
      {"BG(\"room.png\")\n", "main.qor:1:1: warning: this text line looks like the command 'BG'"},
      {"  $a = 1\n", "main.qor:1:3: warning: this text line starts with '$'"},
      {"＃BG(\"x\")\n", "main.qor:1:1: warning: this text line starts with a full-width '＃'"},
      {"＊start\n", "main.qor:1:1: warning: this text line starts with a full-width '＊'"},
      // indented with U+3000, as an input method does: text, with a warning
      {"　#BG(\"x\")\n", "main.qor:1:1: warning: this code line is indented with a full-width space (U+3000), so it is a text line; indent it with ASCII spaces or tabs"},
      {"  　*start\n", "main.qor:1:3: warning: this label is indented with a full-width space (U+3000)"},
      {"#IF (1) {\n　　}\n}\n", "main.qor:2:1: warning: this brace is indented with a full-width space"},
      {"#TEXT(\"a\")\nline\n　#endtext\n#endtext\n", "main.qor:3:1: warning: this code line is indented with a full-width space"},
  };
  for (const Case& c : warnings) {
    qorc::Unit u = qorc::CompileText(c.source);
    EXPECT_EQ(u.errors, 0) << c.source;
    EXPECT_NE(DiagText(u).find(c.expect), std::string::npos) << DiagText(u);
  }
  // Plain story text gets no warning, even with ASCII and brackets.
  for (const char* ok : {"OK(笑)と彼は言った。\n", "Hello (world)\n", "\\BG(\"x\")\n", "http://example.com\n"}) {
    qorc::Unit u = qorc::CompileText(ok);
    EXPECT_EQ(u.errors + u.warnings, 0) << ok << DiagText(u);
  }
}

TEST(QorcDiagnostics, SeveralErrorsAreReportedInOneRun) {
  qorc::Unit u = qorc::CompileText("#Print(1 +)\nok\n#GO(\"@x\")\n#BGN\n");
  EXPECT_EQ(u.errors, 3) << DiagText(u);
  // The good lines still compile.
  EXPECT_EQ(u.lines.size(), 4u);
  EXPECT_EQ(u.lines[1].tokens.size(), 1u);
  // A broken block header that ends in '{' still opens its block: the
  // closing braces give no further errors.
  u = qorc::CompileText("#IF ($a == 1 {\n  x\n}\n#WHILE (1 {\n#IF (1 {\n} ELSE IF (2 {\n} ELSE {\n}\n}\n");
  EXPECT_EQ(u.errors, 4) << DiagText(u);
  EXPECT_EQ(DiagText(u).find("without an open block"), std::string::npos) << DiagText(u);
}

// Mutations of a valid script must give diagnostics, never a crash or hang.
TEST(QorcDiagnostics, MangledSourcesNeverCrash) {
  // The seed touches most of the language: declarations with arrays, labels, speaker text, nested
  // conditions, a here-document, TEXT, GOSUB, a layer command, a comment, DEFINE and ++.
  const std::string seed =
      "#GLOBAL $a = 1, $b[2] = ARRAY(1, \"x\")\n*start\n美咲「やあ」\n#IF ($a == 1 && ($b[0] : \"y\") != \"\") {\n"
      "#Print(<<<E)\nbody\nE\n} ELSE IF ($a) {\n#TEXT(\"n\")\nline\n#endtext\n} ELSE {\n#GOSUB(\"@s\", 7)\n}\n"
      "#美咲.shake(1, 2)\n*@s\n#RETURN($_ * 2)\n/* c */\n#DEFINE K = -1\n#= K++\n";
  // A fixed seed makes every run mutate the same way, so a failure can be repeated.
  std::mt19937 rng(12345);
  const char pieces[] = "#*{}()[]\"$@<>=!&|+-:;,/\\\n \t0aZ";
  for (int iter = 0; iter < 3000; ++iter) {
    std::string s = seed;
    // One to six edits per copy. `at` may equal the size, which lets an insert append.
    int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
      size_t at = rng() % (s.size() + 1);
      switch (rng() % 4) {
        case 0: s.insert(at, 1, pieces[rng() % (sizeof pieces - 1)]); break;
        // Erases 1 to 4 characters. An erase or replace needs `at` inside the string; an insert at
        // the end is allowed.
        case 1: if (at < s.size()) s.erase(at, 1 + rng() % 4); break;
        // Any byte value 0 to 255 can be written, including ones that break UTF-8.
        case 2: if (at < s.size()) s[at] = static_cast<char>(rng() % 256); break;
        // Copies up to 11 characters from a random place in the string to `at`.
        case 3: s.insert(at, s.substr(rng() % s.size(), rng() % 12)); break;
      }
    }
    qorc::Unit u = qorc::CompileText(s);
    // Line mapping holds whatever happened.
    size_t lines = 0;
    // Counts source lines: newlines plus one for an unterminated last line. For example, "a\nb"
    // counts 2 and allows at most 3 compiled lines.
    for (char c : s) lines += c == '\n';
    if (!s.empty() && s.back() != '\n') ++lines;
    ASSERT_LE(u.lines.size(), lines + 1);
  }
}
