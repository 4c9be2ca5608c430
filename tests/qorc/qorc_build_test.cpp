// Building folders: the code file the engine loads, cross-script checks,
// determinism, incremental builds, the command lines and exit codes, media
// checks, and equivalence with a hand-built program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

#include "base/gxstring.h"
#include "qorc.h"
#include "qorc_test_util.h"
#include "content/pack.h"
#include "script/qor.h"
#include "test_support.h"

namespace fs = std::filesystem;
using qorc_test::DiagText;
using qorc_test::RunProgram;
using tess_test::ReadFile;
using tess_test::TempDir;

namespace {

// Builds the folder's scripts/ into bincode/qorcode.mwb with two jobs. `form` picks the code file
// form, and the tests see it as the file's first byte: 'T', 'B' or 'Z'. With cache=false,
// cacheFile stays empty, so the build runs without bincode/modlist.dat and reuses nothing. A
// non-empty `game` names the folder that media and character names are checked against.
qorc::BuildResult BuildDir(const TempDir& d, char form = 'T', bool cache = true, const std::string& game = "") {
  qorc::BuildOptions o;
  o.scriptDir = d.str() + "/scripts";
  o.output = d.str() + "/bincode/qorcode.mwb";
  o.cacheFile = cache ? d.str() + "/bincode/modlist.dat" : "";
  o.gameDir = game;
  o.form = form;
  o.jobs = 2;
  return qorc::Build(o);
}

// Moves a file's modification time forward (as an editor's save would).
void Touch(const fs::path& p, int seconds) {
  // Reads the current times first so the access time is kept and only the modification time moves.
  // The tests shift by growing amounts (5, 10, 15, 20 or ++tick), so each edit stands later than
  // the one before it.
  struct stat st;
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  struct utimbuf t;
  t.actime = st.st_atime;
  t.modtime = st.st_mtime + seconds;
  ASSERT_EQ(::utime(p.c_str(), &t), 0);
}

// Main script: a GLOBAL, a two-element EXTERN PERMAN array, the global label MAIN, a GOSUB to
// helper with 20, then a jump to the local label @end and one text line. Under qorrun it prints
// "ret 22", which is 20 + $g (1) + $calls (1), and then the text.
const char* kMain =
    "#GLOBAL $g = 1\n"
    "#EXTERN PERMAN $seen[2]\n"
    "*MAIN\n"
    "#GOSUB(\"helper\", 20)\n"
    "#Print(\"ret \" : RETVAL)\n"
    "#GO(\"@end\")\n"
    "*@end\n"
    "終わり\n";
// Helper: each call bumps its STATIC counter and returns the argument $_ plus kMain's GLOBAL $g
// plus the counter. *helper is its second source line.
const char* kHelper =
    "#STATIC $calls = 0\n"
    "*helper\n"
    "#$calls++\n"
    "#RETURN($_ + $g + $calls)\n";

}  // namespace

TEST(QorcBuild, WritesACodeFileTheEngineLoads) {
  TempDir d;
  d.Write("scripts/main.qor", kMain);
  d.Write("scripts/Sub/Helper.qor", kHelper);
  // Sub/Helper.qor is loaded under the lowercase script name sub/helper, with the folder kept in
  // the name.
  qorc::BuildResult r = BuildDir(d, 'B');
  ASSERT_EQ(r.errors, 0) << DiagText(r.diags);
  ASSERT_TRUE(r.written);
  GxQor q;
  ASSERT_TRUE(q.LoadScriptCodeFromFile(d.str() + "/bincode/qorcode.mwb"));
  ASSERT_EQ(q.GetScripts().size(), 2u);
  EXPECT_NE(q.FindScript(u"sub/helper"), nullptr);
  const GxQorLabelDefinition* helper = q.FindGlobalLabel(u"helper");
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(helper->m_ScriptName, u"sub/helper");
  EXPECT_EQ(helper->m_Line, 1);
  // '@' labels are local: @end is known in main and not in sub/helper.
  EXPECT_TRUE(q.LabelExists(u"@end", u"main"));
  EXPECT_FALSE(q.LabelExists(u"@end", u"sub/helper"));
  const GxQorVariableDefinition* seen = q.FindVariableDefinition(u"seen");
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->m_Scope, QOR_SCOPE_EXTERN_PERMAN);
  EXPECT_EQ(seen->m_ArraySize, 2);
  // A plain STATIC goes into its own script's m_VariableDefine rather than the program-wide
  // definitions, with scope QOR_SCOPE_STATIC_INGAME.
  ASSERT_EQ(q.FindScript(u"sub/helper")->m_VariableDefine.size(), 1u);
  EXPECT_EQ(q.FindScript(u"sub/helper")->m_VariableDefine[0].m_Scope, QOR_SCOPE_STATIC_INGAME);
  // Builtins are found by their lowercase name only; the upper-case spelling returns null.
  const GxQorBuiltinDefinition* b = q.FindBuiltinDefinition(u"sel.gosub");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(q.FindBuiltinDefinition(u"SEL.GOSUB"), nullptr);
}

TEST(QorcBuild, AllFormsHoldTheSameProgramAndRebuildsAreIdentical) {
  TempDir d;
  d.Write("scripts/main.qor", kMain);
  d.Write("scripts/helper.qor", kHelper);
  std::map<char, std::string> bytes;
  // The cache is off, so every form is compiled from source, and each file must begin with its
  // form letter.
  for (char form : {'T', 'B', 'Z'}) {
    ASSERT_EQ(BuildDir(d, form, false).errors, 0);
    bytes[form] = ReadFile(d.path() / "bincode/qorcode.mwb");
    EXPECT_EQ(bytes[form][0], form);
  }
  GxQor t, z;
  ASSERT_TRUE(t.LoadScriptCodeFromMemory(reinterpret_cast<const uint8_t*>(bytes['T'].data()), static_cast<uint32_t>(bytes['T'].size())));
  ASSERT_TRUE(z.LoadScriptCodeFromMemory(reinterpret_cast<const uint8_t*>(bytes['Z'].data()), static_cast<uint32_t>(bytes['Z'].size())));
  // The text form and the 'Z' form must load into the same program, whatever their bytes.
  EXPECT_TRUE(t.SameProgram(z));
  // Fresh, cached and cache-less builds of the same folder write the same bytes.
  ASSERT_EQ(BuildDir(d, 'Z', true).errors, 0);
  std::string first = ReadFile(d.path() / "bincode/qorcode.mwb");
  // The second cached build reuses both scripts. Its bytes must equal the first cached build and
  // also the cache-less 'Z' build above.
  qorc::BuildResult again = BuildDir(d, 'Z', true);
  EXPECT_EQ(again.reused, 2);
  EXPECT_EQ(ReadFile(d.path() / "bincode/qorcode.mwb"), first);
  EXPECT_EQ(first, bytes['Z']);
}

TEST(QorcBuild, IncrementalBuildRecompilesOnlyWhatChanged) {
  TempDir d;
  d.Write("scripts/main.qor", kMain);
  d.Write("scripts/helper.qor", kHelper);
  d.Write("scripts/c.qor", "*c\n#Print(LIMIT)\n");
  d.Write("scripts/defs.qor", "#DEFINE LIMIT = 3\n");
  qorc::BuildResult r1 = BuildDir(d);
  ASSERT_EQ(r1.errors, 0) << DiagText(r1.diags);
  // Nothing is cached yet, so all four scripts compile.
  EXPECT_EQ(r1.compiled, 4);
  const std::string full = ReadFile(d.path() / "bincode/qorcode.mwb");

  // Only helper's time moves and its content is unchanged: one script compiles, three are reused,
  // and the output bytes equal the full build.
  Touch(d.path() / "scripts/helper.qor", 5);
  qorc::BuildResult r2 = BuildDir(d);
  EXPECT_EQ(r2.compiled, 1);
  EXPECT_EQ(r2.reused, 3);
  EXPECT_EQ(ReadFile(d.path() / "bincode/qorcode.mwb"), full);

  // A changed program-wide declaration recompiles every script.
  d.Write("scripts/defs.qor", "#DEFINE LIMIT = 4\n");
  // The time moves 10 seconds, past helper's earlier 5, so the edit is seen as a change.
  Touch(d.path() / "scripts/defs.qor", 10);
  qorc::BuildResult r3 = BuildDir(d);
  EXPECT_EQ(r3.compiled, 4);
  EXPECT_NE(ReadFile(d.path() / "bincode/qorcode.mwb").find("4"), std::string::npos);

  // A script with an error is not cached and the code file stays as it was;
  // cross-script checks still see the cached scripts.
  const std::string good = ReadFile(d.path() / "bincode/qorcode.mwb");
  // c.qor now jumps to helperx, which no script defines. Column 5 is the opening quote of the GO
  // argument: '#' is 1, 'G' 2, 'O' 3, '(' 4.
  d.Write("scripts/c.qor", "*c\n#GO(\"helperx\")\n");
  Touch(d.path() / "scripts/c.qor", 15);
  qorc::BuildResult r4 = BuildDir(d);
  // Only c.qor compiles. The error leaves `written` false and the earlier output untouched.
  EXPECT_EQ(r4.compiled, 1);
  EXPECT_EQ(r4.errors, 1);
  EXPECT_NE(DiagText(r4.diags).find("c.qor:2:5: error: label 'helperx' does not exist (GO)"), std::string::npos)
      << DiagText(r4.diags);
  EXPECT_FALSE(r4.written);
  EXPECT_EQ(ReadFile(d.path() / "bincode/qorcode.mwb"), good);

  // Removing the label another (cached) script jumps to is found too.
  d.Write("scripts/c.qor", "*c\n");
  Touch(d.path() / "scripts/c.qor", 20);
  d.Write("scripts/helper.qor", "#RETURN\n");
  Touch(d.path() / "scripts/helper.qor", 20);
  qorc::BuildResult r5 = BuildDir(d);
  EXPECT_EQ(r5.compiled, 2);
  EXPECT_NE(DiagText(r5.diags).find("main.qor:4:8: error: label 'helper' does not exist (GOSUB)"), std::string::npos)
      << DiagText(r5.diags);
}

// Whatever an incremental build reused, it writes the bytes a clean build
// of the same folder writes, in every form.
TEST(QorcBuild, IncrementalBuildsWriteWhatACleanBuildWrites) {
  // Each form runs the whole sequence in a fresh temp folder.
  for (char form : {'T', 'B', 'Z'}) {
    TempDir d;
    d.Write("scripts/main.qor", kMain);
    d.Write("scripts/helper.qor", kHelper);
    d.Write("scripts/x/extra.qor", "*extra\n台詞。\n#RETURN\n");
    int tick = 0;
    // The reference build: it writes to clean/ with no cacheFile set, so it never reuses anything.
    auto clean = [&] {
      qorc::BuildOptions o;
      o.scriptDir = d.str() + "/scripts";
      o.output = d.str() + "/clean/qorcode.mwb";
      o.form = form;
      qorc::BuildResult r = qorc::Build(o);
      EXPECT_EQ(r.errors, 0) << DiagText(r.diags);
      return ReadFile(d.path() / "clean/qorcode.mwb");
    };
    // Runs a cached build into bincode/, expects `compiled` scripts compiled, compares the bytes
    // with a fresh clean build, and loads them to confirm the engine accepts the result.
    auto check = [&](const char* step, int compiled) {
      qorc::BuildResult r = BuildDir(d, form);
      ASSERT_EQ(r.errors, 0) << step << DiagText(r.diags);
      EXPECT_EQ(r.compiled, compiled) << step;
      std::string inc = ReadFile(d.path() / "bincode/qorcode.mwb");
      EXPECT_EQ(inc, clean()) << form << " " << step;
      GxQor q;
      EXPECT_TRUE(q.LoadScriptCodeFromMemory(reinterpret_cast<const uint8_t*>(inc.data()), static_cast<uint32_t>(inc.size())))
          << step;
    };
    // Three new scripts, so all three compile.
    check("first", 3);
    d.Write("scripts/helper.qor", std::string(kHelper) + "追加の台詞。\n");
    Touch(d.path() / "scripts/helper.qor", ++tick);
    check("changed", 1);
    // a_new.qor sorts before every other script, yet only it compiles, so a script inserted at the
    // front does not force recompiling the rest.
    d.Write("scripts/a_new.qor", "*fresh\n#GO(\"extra\")\n");
    check("added first in name order", 1);
    fs::remove(d.path() / "scripts/a_new.qor");
    // Deleting a script compiles nothing, but the output must still match a clean build without
    // it.
    check("deleted", 0);
    fs::rename(d.path() / "scripts/x/extra.qor", d.path() / "scripts/x/renamed.qor");
    // The renamed file is compiled as a new script: one compile.
    check("renamed", 1);
    d.Write("scripts/defs.qor", "#DEFINE LIMIT = 3\n");
    // The new program-wide DEFINE recompiles the three existing scripts plus defs.qor itself:
    // four.
    check("new declaration", 4);
    check("nothing changed", 0);
    // A code file that is not the one the cache describes is rebuilt whole.
    d.Write("bincode/qorcode.mwb", "x");
    // After the one-byte replacement, all four scripts compile again.
    check("code file replaced", 4);
    // A damaged chunk of an unchanged script is compiled again.
    std::string bytes = ReadFile(d.path() / "bincode/qorcode.mwb");
    // In forms 'T' and 'B' the text 終わり is found in the bytes and its first byte is damaged. In
    // 'Z' the text is not searched for; a byte 40 from the end is taken instead.
    size_t at = form == 'Z' ? bytes.size() - 40 : bytes.find("終わり");
    ASSERT_NE(at, std::string::npos);
    // XOR with 0x55 always changes the byte.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    {
      // The damaged file gets back its old access and modification times, so the build cannot see
      // the change by time and has to find the damaged chunk by its content.
      struct stat st;
      ASSERT_EQ(::stat((d.path() / "bincode/qorcode.mwb").c_str(), &st), 0);
      d.Write("bincode/qorcode.mwb", bytes);
      struct timespec times[2] = {st.st_atim, st.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, (d.path() / "bincode/qorcode.mwb").c_str(), times, 0), 0);
    }
    d.Write("scripts/helper.qor", kHelper);
    // Two scripts compile: helper, which was touched, and the unchanged script whose chunk was
    // damaged. The result must still equal a clean build.
    Touch(d.path() / "scripts/helper.qor", ++tick);
    qorc::BuildResult r = BuildDir(d, form);
    EXPECT_EQ(r.compiled, 2) << form;
    EXPECT_EQ(ReadFile(d.path() / "bincode/qorcode.mwb"), clean()) << form;
    // The cache holds what the link needs, not the program.
    EXPECT_LE(fs::file_size(d.path() / "bincode/modlist.dat"), fs::file_size(d.path() / "bincode/qorcode.mwb")) << form;
  }
}

// The environment of an incremental build is the one a clean build makes
// from every script's declaration pass, also where compiling a script finds
// more than that pass (a constant defined by another script's constant).
TEST(QorcBuild, IncrementalBuildsSeeTheEnvironmentOfACleanBuild) {
  TempDir d;
  d.Write("scripts/a.qor", "#DEFINE A = 1\n*a\n");
  // b's constant is defined through a's constant, so its value is known only once b.qor is
  // compiled against a's DEFINE.
  d.Write("scripts/b.qor", "#DEFINE B = A\n*b\n");
  qorc::BuildResult first = BuildDir(d, 'T');
  d.Write("scripts/c.qor", "*c\n#Print(B)\n");
  // The incremental build reuses a and b from the cache; the clean one below compiles all three.
  // Their diagnostics and error counts must match, and the first build's messages are shown on
  // failure.
  qorc::BuildResult inc = BuildDir(d, 'T');
  qorc::BuildResult clean = BuildDir(d, 'T', false);
  EXPECT_EQ(DiagText(inc.diags), DiagText(clean.diags)) << DiagText(first.diags);
  EXPECT_EQ(inc.errors, clean.errors);
}

TEST(QorcBuild, CrossScriptChecks) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    const char* expect;
  };
  // Each case is a set of files plus a message part. Columns count from the '#': in "#EXTERN $v"
  // the '$' is column 9, and in "#SEL.GO(\"x\", \"y\")" the quote before y is column 14. a.qor and
  // A.QOR clash because both give the script name 'a'.
  const Case cases[] = {
      {{{"a.qor", "*x\n"}, {"b.qor", "\n*x\n"}}, "b.qor:2:1: error: duplicate label 'x' (first defined at "},
      {{{"a.qor", "#GLOBAL $v\n"}, {"b.qor", "#EXTERN $v\n"}}, "b.qor:1:9: error: $v is also declared in "},
      {{{"a.qor", "#DEFINE K = 1\n"}, {"b.qor", "#DEFINE K = 2\n"}}, "b.qor:1:9: error: constant 'K' is also defined in "},
      {{{"a.qor", "#BUILTIN Foo\n"}, {"b.qor", "#BUILTIN foo(1)\n"}}, "b.qor:1:10: error: BUILTIN 'foo' is also declared in "},
      {{{"a.qor", "*x\n"}, {"A.QOR", "*y\n"}}, "script name 'a' is also used by"},
      {{{"a.qor", "#SEL.GO(\"x\", \"y\")\n*x\n"}}, "a.qor:1:14: error: label 'y' does not exist (SEL.GO)"},
      {{{"a.qor", "*chapter1\n"}, {"b.qor", "#GOSUB(\"chapter2\")\n"}},
       "b.qor:1:8: error: label 'chapter2' does not exist (GOSUB); did you mean 'chapter1'?"},
  };
  for (const Case& c : cases) {
    TempDir d;
    for (const auto& [name, text] : c.files) d.Write("scripts/" + name, text);
    qorc::BuildResult r = BuildDir(d);
    EXPECT_GT(r.errors, 0);
    EXPECT_NE(DiagText(r.diags).find(c.expect), std::string::npos) << c.expect << "\n" << DiagText(r.diags);
    // Any cross-script error means no code file is written at all.
    EXPECT_FALSE(fs::exists(d.path() / "bincode/qorcode.mwb"));
  }
  // A constant, a declared command and a global variable of one script are
  // known in the others.
  TempDir d;
  d.Write("scripts/a.qor", "#DEFINE K = 7\n#BUILTIN Game.Cmd(1)\n#GLOBAL $shared\n");
  // b.qor uses a.qor's constant, builtin and GLOBAL with no declarations of its own, and this must
  // build without errors.
  d.Write("scripts/b.qor", "#Game.Cmd(K)\n#$shared = K\n");
  qorc::BuildResult r = BuildDir(d);
  EXPECT_EQ(r.errors, 0) << DiagText(r.diags);
}

TEST(QorcBuild, VariablesThatNoScriptSetsAreReported) {
  TempDir d;
  // $flag is only set in a.qor and $affection is only declared there; both count as known in
  // b.qor.
  d.Write("scripts/a.qor", "#$flag = 1\n#GLOBAL $affection\n#GO(\"b\")\n");
  d.Write("scripts/b.qor",
          "*b\n"
          "#STATIC $count\n"
          "#IF ($flag && $count && $affection) {\n"   // set in a.qor, declared here, declared there
          "#Print($flg)\n"                             // 4: a typo
          "}\n"
          "#= $maybe\n"                                // quiet
          "#Print($_ : $afection : $unknownThing)\n"  // 7
          "#Print($unknownThing)\n");                 // reported once
  qorc::BuildResult r = BuildDir(d);
  std::string text = DiagText(r.diags);
  EXPECT_EQ(r.errors, 0) << text;
  EXPECT_EQ(r.warnings, 3) << text;
  EXPECT_NE(text.find("b.qor:4:8: warning: $flg is read but no script sets or declares it; did you mean $flag?"), std::string::npos) << text;
  EXPECT_NE(text.find("b.qor:7:13: warning: $afection is read but no script sets or declares it; did you mean $affection?"), std::string::npos) << text;
  EXPECT_NE(text.find("b.qor:7:25: warning: $unknownThing is read"), std::string::npos) << text;
  // Cached scripts keep the check: setting the variable elsewhere silences it.
  d.Write("scripts/c.qor", "#$flg = 0\n#$afection = 0\n#$unknownThing = 0\n");
  r = BuildDir(d);
  EXPECT_EQ(r.reused, 2);
  EXPECT_EQ(r.warnings, 0) << DiagText(r.diags);
}

TEST(QorcBuild, StaticVariablesBelongToTheirScript) {
  TempDir d;
  // a.qor has a STATIC $count and a GLOBAL $shared, and b.qor meets both.
  d.Write("scripts/a.qor", "#STATIC $count = 0\n#GLOBAL $shared\n*a\n#$count++\n#GO(\"b\")\n");
  d.Write("scripts/b.qor",
          "*b\n"
          "#Print($count)\n"           // 2: a.qor's STATIC, not seen here
          "#STATIC $shared\n");        // 3: hides the GLOBAL
  qorc::BuildResult r = BuildDir(d);
  std::string text = DiagText(r.diags);
  EXPECT_EQ(r.errors, 0) << text;
  EXPECT_EQ(r.warnings, 2) << text;
  EXPECT_NE(text.find("b.qor:2:8: warning: $count is read but no script sets or declares it; $count is a STATIC "
                      "variable of "), std::string::npos) << text;
  EXPECT_NE(text.find("scripts/a.qor, which only that script sees"), std::string::npos) << text;
  // Column 9 is the '$' after "#STATIC ".
  EXPECT_NE(text.find("b.qor:3:9: warning: STATIC $shared hides the GLOBAL variable $shared: in this script $shared is "
                      "the STATIC one"), std::string::npos) << text;
  // The same once both are cached.
  r = BuildDir(d);
  EXPECT_EQ(r.reused, 2);
  // The reused scripts give the same warnings word for word.
  EXPECT_EQ(DiagText(r.diags), text);
}

TEST(QorcBuild, MediaAndCharactersAreCheckedAgainstTheGameFolder) {
  TempDir d;
  // The character table starts with a UTF-8 byte order mark and a tab-separated header. Row 1
  // gives 美咲 the Stand folder cg/st/misaki/ and the Voice folder voice/misaki/, which the picture
  // and voice checks below look in.
  d.Write("data/db_avgchar.txt", "\xEF\xBB\xBF#ID\tName\tSub\tStand\tProj\tVoice\tVol\tComment\n0\t*\t0\t\t\t*\t0\t\n1\t美咲\t1\tcg/st/misaki/\tm.gnc\tvoice/misaki/\t0\t\n");
  d.Write("cg/bg/room.png", "x");
  d.Write("cg/st/misaki/Smile.png", "x");
  d.Write("voice/misaki/m001.ogg", "x");
  d.Write("BGMS/Theme.ogg", "x");
  d.Write("scripts/main.qor",
          "#BG(\"room.png\", 500, \"wipe.png\")\n"     // 1: mask missing
          "#美咲(\"smile.png\")\n"                      // 2: found (case-insensitive)
          "#美咲(\"cry.png\")\n"                        // 3: missing picture
          "#VO(\"m001\")\n"                             // 4: found with .ogg
          "#VO(\"m002\")\n"                             // 5: missing voice
          "#BGM(\"theme.ogg\")\n"                       // 6: found
          "#SE(StrLower(\"A.ogg\"))\n"                  // 7: not a literal: not checked
          "#STAND(\"美咲\")\n"                          // 8
          "nope.png\n"                                  // 9: missing
          "#endstand\n"
          "#MV(\"op.mpg\")\n");                         // 11: missing movie
  // The temp folder itself is the game folder.
  qorc::BuildResult r = BuildDir(d, 'T', true, d.str());
  std::string text = DiagText(r.diags);
  EXPECT_EQ(r.errors, 0) << text;
  EXPECT_EQ(r.warnings, 5) << text;
  // The mask is the third argument, at column 22, and it is looked for under cg/tr/.
  EXPECT_NE(text.find("main.qor:1:22: warning: transition mask not found: cg/tr/wipe.png (BG)"), std::string::npos) << text;
  EXPECT_NE(text.find("main.qor:3:5: warning: character picture not found: cg/st/misaki/cry.png (SP.LCG)"), std::string::npos) << text;
  EXPECT_NE(text.find("main.qor:5:5: warning: voice not found: m002"), std::string::npos) << text;
  EXPECT_NE(text.find("main.qor:9:1: warning: character picture not found: cg/st/misaki/nope.png (STAND)"), std::string::npos) << text;
  EXPECT_NE(text.find("main.qor:11:5: warning: movie not found: movies/op.mpg (MV)"), std::string::npos) << text;
  EXPECT_TRUE(r.written);
  // Files inside the game's packs count too.
  {
    std::string err;
    // Writes a pack holding one entry, sounds/se/door.ogg, and names it in system/sysconf.ini.
    // Then door.ogg is found and only bell.ogg is reported, under sounds/se/.
    ASSERT_TRUE(GxWritePack(d.str() + "/data01.gxp", {{u"sounds/se/door.ogg", "", "x", 0}}, {}, err)) << err;
    d.Write("system/sysconf.ini", "PACK_FILE_00=data01.gxp\n");
    d.Write("scripts/main.qor", "#SE(\"door.ogg\")\n#SE(\"bell.ogg\")\n");
    r = BuildDir(d, 'T', true, d.str());
    text = DiagText(r.diags);
    EXPECT_EQ(r.warnings, 1) << text;
    EXPECT_NE(text.find("main.qor:2:5: warning: sound effect not found: sounds/se/bell.ogg (SE)"), std::string::npos) << text;
  }
  // With the character table, a name that is no character is an error.
  d.Write("scripts/main.qor", "#健太(\"a.png\")\n#SP.ALPHA(\"健太\", 1)\n");
  r = BuildDir(d, 'T', true, d.str());
  text = DiagText(r.diags);
  EXPECT_NE(text.find("main.qor:1:2: error: unknown command or character '健太'"), std::string::npos) << text;
  EXPECT_NE(text.find("main.qor:2:11: error: unknown character '健太'"), std::string::npos) << text;
}

TEST(QorcBuild, CommandLinesAndExitCodes) {
  TempDir d;
  d.Write("scripts/main.qor", kMain);
  d.Write("scripts/helper.qor", kHelper);
  const std::string qorc = QORC_EXE;
  // The engine's automatic compilation.
  auto r = RunProgram({qorc, d.str() + "/scripts", d.str() + "/bincode", "-a", "-mc"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(ReadFile(d.path() / "bincode/qorcode.mwb")[0], 'Z');
  EXPECT_TRUE(fs::exists(d.path() / "bincode/modlist.dat"));
  // Friendlier forms.
  r = RunProgram({qorc, d.str() + "/scripts/", "-o", d.str() + "/out/code.mwb", "--text", "-v"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.err.find("2 scripts (2 compiled, 0 reused)"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(d.path() / "out/code.mwb")[0], 'T');
  r = RunProgram({qorc, "--disasm", d.str() + "/out/code.mwb"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.out.find("    4: CALL:gosub ( \"helper\" , 20 )"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("*helper = helper:2.0"), std::string::npos) << r.out;
  // --check reports and writes nothing.
  fs::remove_all(d.path() / "out");
  // With --check, the output folder removed just before is not created again.
  r = RunProgram({qorc, d.str() + "/scripts", "-o", d.str() + "/out/code.mwb", "--check"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_FALSE(fs::exists(d.path() / "out"));
  r = RunProgram({qorc, "--help"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.out.find("usage: qorc"), std::string::npos);
  // Errors: status 1, messages on stderr, the old code file stays.
  const std::string before = ReadFile(d.path() / "bincode/qorcode.mwb");
  // Two errors in one script: the missing label at column 5 and the unterminated Print at column
  // 8, just past "#Print(".
  d.Write("scripts/bad.qor", "#GO(\"nowhere\")\n#Print(\n");
  r = RunProgram({qorc, d.str() + "/scripts", d.str() + "/bincode", "-a", "-mc"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("/scripts/bad.qor:1:5: error: label 'nowhere' does not exist (GO)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("/scripts/bad.qor:2:8: error:"), std::string::npos) << r.err;
  // Each message shows its source line with a caret under the column.
  EXPECT_NE(r.err.find("(GO)\n #GO(\"nowhere\")\n     ^\n"), std::string::npos) << r.err;
  // The same messages also go to qorc.log in the output folder.
  EXPECT_NE(ReadFile(d.path() / "bincode/qorc.log").find("/scripts/bad.qor:1:5: error: label 'nowhere'"), std::string::npos);
  EXPECT_EQ(ReadFile(d.path() / "bincode/qorcode.mwb"), before);
  // Usage problems: status 2.
  EXPECT_EQ(RunProgram({qorc}).rc, 2);
  EXPECT_EQ(RunProgram({qorc, "--bogus", d.str()}).rc, 2);
  EXPECT_EQ(RunProgram({qorc, d.str() + "/missing"}).rc, 2);
  EXPECT_EQ(RunProgram({qorc, "--disasm", d.str() + "/missing.mwb"}).rc, 2);
  // An output that is not a .mwb file is a folder, created when missing.
  fs::remove(d.path() / "scripts/bad.qor");
  // The output has no .mwb name, so it is taken as a folder, created, and filled with qorcode.mwb
  // in the default 'Z' form.
  r = RunProgram({qorc, d.str() + "/scripts", d.str() + "/new/bincode"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(ReadFile(d.path() / "new/bincode/qorcode.mwb")[0], 'Z');
  r = RunProgram({qorc, d.str() + "/scripts", "-o", d.str() + "/other"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(d.path() / "other/qorcode.mwb"));
  // -Werror turns warnings into a failure.
  d.Write("scripts/bad.qor", "BG(\"x\")\n");
  EXPECT_EQ(RunProgram({qorc, d.str() + "/scripts", "-Werror"}).rc, 1);
  EXPECT_EQ(RunProgram({qorc, d.str() + "/scripts"}).rc, 0);
  d.Write("scripts/bad.qor", "#GO(\"nowhere\")\n");
  // --check writes nothing but still exits 1 on errors.
  r = RunProgram({qorc, d.str() + "/scripts", "--check"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("bad.qor:1:5: error: label 'nowhere' does not exist (GO)"), std::string::npos) << r.err;
}

// The compiler's output for a small program equals the program built by
// hand from the engine's own token types.
TEST(QorcBuild, SameProgramAsHandBuiltCodeFile) {
  const char* source =
      "#STATIC $n = 2\n"                // 1
      "*start\n"                        // 2
      "美咲「やあ」\n"                  // 3
      "#IF ($n == 2) {\n"               // 4
      "  ok\n"                          // 5
      "}\n"                             // 6
      "#GOSUB(\"@s\")\n";               // 7
  TempDir d;
  d.Write("scripts/main.qor", std::string(source) + "#TEXT(\"美咲\")\n台詞\n#endtext\n#EXIT\n*@s\n#RETURN(1)\n");  // 8 .. 13
  ASSERT_EQ(BuildDir(d, 'B', false).errors, 0);
  GxQor compiled;
  ASSERT_TRUE(compiled.LoadScriptCodeFromFile(d.str() + "/bincode/qorcode.mwb"));

  // The expected script is built token by token, so any difference in what the compiler emits
  // shows up in the comparison.
  auto s = std::make_unique<GxQorScript>();
  s->m_ScriptName = u"main";
  s->m_Lines.resize(13);
  // Maps one-based source line n to m_Lines[n - 1].
  auto line = [&](int n) -> std::vector<GxQorToken>& { return s->m_Lines[static_cast<size_t>(n - 1)].m_Tokens; };
  // A fresh Environment is asked for the builtin's index, so the hand-made token carries the index
  // the compiler gives the same name.
  auto builtin = [&](const char16_t* name) {
    qorc::Environment env;
    env.SetBuiltins({});
    return GxQorToken::MakeStr(QOR_TK_BUILTIN, name, env.FindBuiltin(name)->index);
  };
  line(1) = {GxQorToken::Make(QOR_TK_STATIC), GxQorToken::MakeStr(QOR_TK_VAR, u"n"), GxQorToken::Make(QOR_TK_ASSIGN),
             GxQorToken::MakeInt(2)};
  line(2) = {GxQorToken::MakeStr(QOR_TK_LABEL, u"start")};
  line(3) = {GxQorToken::MakeStr(QOR_TK_TEXT, u"美咲「やあ」")};
  // The IF, '{' and '}' tokens carry extra numbers set by SetPosition and m_Int. The per-line ==
  // below fails if they differ from what the compiler stored.
  GxQorToken ifTok = GxQorToken::Make(QOR_TK_IF);
  ifTok.SetPosition(1, 3, 2);
  GxQorToken open = GxQorToken::Make(QOR_TK_LBRACE);
  open.SetPosition(0, 5, 0);
  line(4) = {ifTok, GxQorToken::Make(QOR_TK_LPAREN), GxQorToken::MakeStr(QOR_TK_VAR, u"n", 0, QOR_SCOPE_STATIC_INGAME),
             GxQorToken::Make(QOR_TK_EQ), GxQorToken::MakeInt(2), GxQorToken::Make(QOR_TK_RPAREN), open};
  line(5) = {GxQorToken::MakeStr(QOR_TK_TEXT, u"ok")};
  GxQorToken close = GxQorToken::Make(QOR_TK_RBRACE);
  close.m_Int = 3;
  line(6) = {close};
  line(7) = {builtin(u"gosub"), GxQorToken::Make(QOR_TK_LPAREN), GxQorToken::MakeStr(QOR_TK_STRING, u"@s"),
             GxQorToken::Make(QOR_TK_RPAREN)};
  line(8) = {builtin(u"text"), GxQorToken::Make(QOR_TK_LPAREN), GxQorToken::MakeStr(QOR_TK_STRING, u"美咲"),
             GxQorToken::Make(QOR_TK_RPAREN)};
  line(9) = {GxQorToken::MakeStr(QOR_TK_TEXT, u"台詞")};
  line(10) = {builtin(u"endtext")};
  line(11) = {builtin(u"exit")};
  line(12) = {GxQorToken::MakeStr(QOR_TK_LABEL, u"@s")};
  line(13) = {builtin(u"return"), GxQorToken::Make(QOR_TK_LPAREN), GxQorToken::MakeInt(1), GxQorToken::Make(QOR_TK_RPAREN)};
  GxQorLabelDefinition local{u"@s", 11, 0, u"main", 1};
  s->m_Labels.Add(local);
  GxQorVariableDefinition n;
  n.m_Name = u"n";
  n.m_Scope = QOR_SCOPE_STATIC_INGAME;
  n.m_Value = GxQorVariable::Int(2);
  n.m_ScriptName = u"main";
  n.m_Line = 0;
  s->m_VariableDefine.push_back(n);

  const GxQorScript* got = compiled.FindScript(u"main");
  ASSERT_NE(got, nullptr);
  // Comparing line by line first names the line that differs; the whole-script == then also covers
  // labels and variables.
  for (size_t k = 0; k < s->m_Lines.size(); ++k) EXPECT_TRUE(got->m_Lines[k] == s->m_Lines[k]) << "line " << k + 1;
  EXPECT_TRUE(*got == *s);
  const GxQorLabelDefinition* start = compiled.FindGlobalLabel(u"start");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->m_Line, 1);
  EXPECT_EQ(start->m_Pos, 0);

#ifdef QORRUN_EXE
  // Both run alike.
  GxQor hand;
  // The hand program takes the compiled program's builtin definitions and its start label, so only
  // the script differs. It is written in form 'T' and run beside the compiled file.
  for (const auto& b : compiled.GetBuiltinDefinitions()) hand.AddBuiltinDefinition(b);
  hand.AddLabel(*start);
  hand.AddScript(std::move(s));
  ASSERT_TRUE(hand.WriteScriptCodeFile(d.str() + "/hand.mwb", 'T'));
  auto a = RunProgram({QORRUN_EXE, d.str() + "/bincode/qorcode.mwb", "--label", "start", "--trace-calls"});
  auto b = RunProgram({QORRUN_EXE, d.str() + "/hand.mwb", "--label", "start", "--trace-calls"});
  EXPECT_EQ(a.rc, 0) << a.err;
  EXPECT_EQ(a.out.rfind("美咲「やあ」\nok\ntext(\"美咲\")\n台詞\n", 0), 0u) << a.out;
  EXPECT_EQ(a.out, b.out);
#endif
}

#ifdef QORRUN_EXE
// Compiled programs run under qorrun: labels, conditions, subroutines,
// variables of every scope, text lines with and without speakers.
TEST(QorcBuild, CompiledProgramsRunUnderQorrun) {
  TempDir d;
  d.Write("scripts/main.qor", kMain);
  d.Write("scripts/helper.qor", kHelper);
  // Declarations of every scope with initial values. In *scopes the Print sums 1+2+3+4+5 = 15,
  // plus $en[0] 6 = 21, plus $ep 7 = 28, plus $local 8 = 36. $en has two elements, so the IF takes
  // the 健太 line.
  d.Write("scripts/scopes.qor",
          "#STATIC PERMAN $sp = 1\n#STATIC NOSAVE $sn = 2\n#GLOBAL NOSAVE $gn = 3\n#GLOBAL PERMAN $gp = 4\n"
          "#EXTERN $e = 5\n#EXTERN NOSAVE $en[2] = ARRAY(6)\n#EXTERN PERMAN $ep = \"7\"\n"
          "*scopes\n#$local = 8\n"
          "#Print($sp + $sn + $gn + $gp + $e + $en[0] + $ep + $local)\n"
          "#IF (ArraySize($en) == 2 && IsArray($en)) {\n健太「二つ」\n} ELSE {\nおかしい\n}\n");
  ASSERT_EQ(BuildDir(d, 'Z').errors, 0);
  auto r = RunProgram({QORRUN_EXE, d.str() + "/bincode/qorcode.mwb", "--label", "MAIN"});
  EXPECT_EQ(r.rc, 0) << r.err;
  // 20 + $g (1) + $calls (1) = 22, then the jump to @end prints 終わり.
  EXPECT_EQ(r.out, "ret 22\n終わり\n");
  r = RunProgram({QORRUN_EXE, d.str() + "/bincode/qorcode.mwb", "--label", "scopes"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, "36\n健太「二つ」\n");
}
#endif

// The engine's automatic compilation starts qorc with its own command line
// and relies on the exit code: a good folder gives a fresh code file, a
// broken one keeps the previous file.
TEST(QorcBuild, EngineAutomaticCompilation) {
  TempDir d;
  d.Write("scripts/main.qor", kMain);
  d.Write("scripts/helper.qor", kHelper);
  // RunScriptCompiler works from the current folder: it reads scripts/ and writes
  // bincode/qorcode.mwb there, as the relative load shows.
  tess_test::ScopedCwd cwd(d.path());
  GxQor q;
  q.SetCompilerPath(QORC_EXE);
  ASSERT_EQ(q.RunScriptCompiler(), 0);
  ASSERT_TRUE(q.LoadScriptCodeFromFile("bincode/qorcode.mwb"));
  EXPECT_NE(q.FindGlobalLabel(u"MAIN"), nullptr);
  // Nothing changed: the code file is left as it is.
  struct stat before, after;
  ASSERT_EQ(::stat("bincode/qorcode.mwb", &before), 0);
  ASSERT_EQ(q.RunScriptCompiler(), 0);
  ASSERT_EQ(::stat("bincode/qorcode.mwb", &after), 0);
  // Equal seconds and nanoseconds show the file was not rewritten when nothing changed.
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  // A broken script: exit code 1, the previous program still loads.
  const std::string good = ReadFile("bincode/qorcode.mwb");
  // Appends an IF whose condition lacks ')', so main.qor no longer compiles.
  d.Write("scripts/main.qor", std::string(kMain) + "#IF ($g {\n");
  EXPECT_EQ(q.RunScriptCompiler(), 1);
  EXPECT_EQ(ReadFile("bincode/qorcode.mwb"), good);
  ASSERT_TRUE(q.LoadScriptCodeFromFile("bincode/qorcode.mwb"));
}

#ifdef QORRUN_EXE
// The example scenario of tests/qorc/examples: several scripts in folders,
// shared declarations, a choice, a TEXT block, a loop, the shorthand.
TEST(QorcBuild, ExampleScenarioRunsAsExpected) {
  const fs::path src = fs::path(QORC_SOURCE_DIR) / "tests/qorc/examples";
  TempDir d;
  qorc::BuildOptions o;
  o.scriptDir = (src / "scripts").string();
  o.output = d.str() + "/qorcode.mwb";
  qorc::BuildResult r = qorc::Build(o);
  // The example must build with no errors and no warnings.
  ASSERT_EQ(r.errors + r.warnings, 0) << DiagText(r.diags);
  auto run = RunProgram({QORRUN_EXE, o.output, "--label", "MAIN", "--trace-calls"});
  EXPECT_EQ(run.rc, 0) << run.err;
  // The traced run from MAIN must print exactly expected.txt.
  EXPECT_EQ(run.out, ReadFile(src / "expected.txt"));
}
#endif
