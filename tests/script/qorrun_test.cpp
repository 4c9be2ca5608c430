// qorrun end to end: hand-built code files in every form, run as a process.
#include <sys/wait.h>

#include <cstdlib>

#include "script_rig.h"
#include "test_support.h"

using namespace qor_test;

#ifdef QORRUN_PATH

namespace {

// Outcome of one qorrun process; status stays -1 when the process did not exit normally, for
// example when a signal ended it.
struct Result {
  int status = -1;
  std::string out, err;
};

class QorRun : public ::testing::Test {
 protected:
  // Assembles the program into a fresh GxQor and writes it as a code file in the given form ('T'
  // unless asked; the tests also use 'B' and 'Z'); m_Count numbers the files code0.mwb, code1.mwb
  // and so on, so earlier files of the same test are not overwritten, and a failed assembly is
  // recorded but the path is still returned.
  std::string Code(const std::string& program, char form = 'T') {
    GxQor qor;
    EXPECT_EQ(Assemble(qor, program), "");
    std::string path = (m_Dir.path() / ("code" + std::to_string(m_Count++) + ".mwb")).string();
    EXPECT_TRUE(qor.WriteScriptCodeFile(path, form));
    return path;
  }
  Result Run(const std::string& args) {
    std::string out = (m_Dir.path() / "out.txt").string(), err = (m_Dir.path() / "err.txt").string();
    // The tool and the output files are single-quoted for the shell, but args is not, so callers
    // can append several options such as " --label NOPE"; out.txt and err.txt are overwritten by
    // each run.
    std::string cmd = std::string("'") + QORRUN_PATH + "' " + args + " >'" + out + "' 2>'" + err + "'";
    int rc = std::system(cmd.c_str());
    Result r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = tess_test::ReadFile(out);
    r.err = tess_test::ReadFile(err);
    return r;
  }
  tess_test::TempDir m_Dir;
  int m_Count = 0;
};

// Each result in the expected output traces back here: 1 - 2 - 3 gives -4 and 2 + 3 * 4 gives 14;
// the unbracketed "a" : 1 + 2 prints 2 where the bracketed form prints a3; writing index 3 makes
// ArraySize 4; ADD is called with 0 to 3, so total is 0+1+2+3 = 6 and the last RETVAL is 3 * 10 =
// 30.
const char* const kProgram =
    ".var total 6 0\n"
    "*MAIN\n"
    "> 「始まり」\n"
    "Print ( 1 - 2 - 3 : \" \" : ( 1 | 2 == 2 ) : \" \" : ( 2 + 3 * 4 ) )\n"
    "Print ( \"a\" : 1 + 2 )\n"
    "Print ( \"a\" : ( 1 + 2 ) )\n"
    "Print ( 7 / 2 : \",\" : -7 % 2 : \",\" : 7.0 / 2 : \",\" : ( 5 / 0 == NULL ) : \",\" : ( 1 << 64 ) )\n"
    "$arr [ 3 ] = \"x\"\n"
    "Print ( ArraySize ( $arr ) : $arr [ 3 ] : IsArray ( $arr [ 0 ] ) )\n"
    "$i = 0\n"
    "*@loop\n"
    "GOSUB ( \"ADD\" , $i )\n"
    "$i ++\n"
    "GOIF ( $i < 4 , \"@loop\" , \"\" )\n"
    "Print ( \"total \" : $total : \" last \" : RETVAL )\n"
    "IF ( $total == 6 ) {\n"
    "  > six\n"
    "} ELSE {\n"
    "  > not six\n"
    "}\n"
    "EXIT\n"
    "*ADD\n"
    "$total += $_\n"
    "RETURN ( $_ * 10 )\n";

}  // namespace

TEST_F(QorRun, RunsProgramsInEveryForm) {
  const std::string expected =
      "「始まり」\n"
      "-4 1 14\n"
      "2\n"
      "a3\n"
      "3,-1,3.500000,1,0\n"
      "4x0\n"
      "total 6 last 30\n"
      "six\n";
  // Every form must give the same output and exit status 0; the form and stderr are printed on
  // failure.
  for (char form : {'T', 'B', 'Z'}) {
    Result r = Run(Code(kProgram, form));
    EXPECT_EQ(r.status, 0) << form << r.err;
    EXPECT_EQ(r.out, expected) << form;
  }
}

TEST_F(QorRun, ErrorsWarningsAndStatus) {
  // Using the undefined $nothing warns once on stderr but still prints "!", while the EXPR line
  // prints an empty line for $quiet with no warning.
  Result warn = Run(Code("*MAIN\nPrint ( $nothing : \"!\" )\nEXPR Print ( $quiet )\n"));
  EXPECT_EQ(warn.status, 0);
  EXPECT_EQ(warn.out, "!\n\n");
  EXPECT_EQ(warn.err, "warn:[Script=\"main\"/line=2] 未定義の変数 $nothing を使用しました[pc=0]\n");

  // An unsupported WHILE stops the script with status 1, so "after" is never printed.
  Result loop = Run(Code("*MAIN\n> before\nWHILE ( 1 ) {\n}\n> after\n"));
  EXPECT_EQ(loop.status, 1);
  EXPECT_EQ(loop.out, "before\n");
  EXPECT_EQ(loop.err, "err:[Script=\"main\"/line=3] 未実装の制御構造です[WHILE]\n");

  // The exit statuses seen here: 0 for success, 1 for a script error or a reached step limit, 2
  // for a bad option, an unknown label or a code file that cannot be loaded.
  Result label = Run(Code("*MAIN\n") + " --label NOPE");
  EXPECT_EQ(label.status, 2);
  EXPECT_NE(label.err.find("label 'NOPE' does not exist"), std::string::npos);

  std::string broken = m_Dir.Write("broken.mwb", "TQOR\t100\n20\tm_pLabelDefine\t\t5\t{\n").string();
  Result load = Run(broken);
  EXPECT_EQ(load.status, 2);
  EXPECT_NE(load.err.find("スクリプトが正しく読み込めませんでした"), std::string::npos) << load.err;
  EXPECT_EQ(Run((m_Dir.path() / "missing.mwb").string()).status, 2);

  Result help = Run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: qorrun CODEFILE"), std::string::npos);
}

TEST_F(QorRun, ScopesAndLookupOrder) {
  // Lookup order: inside script first its own $g shadows the global one; in OTHER of script second
  // $g is the global and $_ is the GOSUB argument; after RETURN $_ is global_ again, the global $g
  // change leaves first's $g unchanged, and $e := "!" makes e read extern!.
  Result r = Run(Code(".var e 9 \"extern\"\n"
                      ".var g 6 \"global\"\n"
                      ".var _ 6 \"global_\"\n"
                      ".script first\n"
                      ".var g 3 \"static\"\n"
                      "*MAIN\n"
                      "Print ( $g : \" \" : $e : \" \" : $_ )\n"
                      "GOSUB ( \"OTHER\" , \"arg\" )\n"
                      "Print ( $g : \" \" : $_ : \" \" : $e )\n"
                      "EXIT\n"
                      ".script second\n"
                      "*OTHER\n"
                      "Print ( $g : \" \" : $_ )\n"
                      "$g = \"changed\"\n"
                      "$e := \"!\"\n"
                      "RETURN\n"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "static extern global_\nglobal arg\nstatic global_ extern!\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(QorRun, LabelsStepLimitAndCallTrace) {
  std::string code = Code(
      "*MAIN\n"
      "bg ( \"room\" , 500 , ARRAY ( 1 , NULL ) , 1.5 )\n"
      "ayu.face ( \"smile\" )\n"
      "> done\n"
      "EXIT\n"
      ".builtin sp.face 3\n"
      "*FOREVER\n"
      "GO ( \"FOREVER\" )\n");
  // With --trace-calls, calls the tool does not provide are printed with their arguments instead
  // of failing, and ayu.face is printed as sp.face with "ayu" as its first argument.
  Result traced = Run(code + " --trace-calls");
  EXPECT_EQ(traced.status, 0) << traced.err;
  EXPECT_EQ(traced.out, "bg(\"room\", 500, ARRAY(1, NULL), 1.500000)\nsp.face(\"ayu\", \"smile\")\ndone\n");

  Result plain = Run(code);
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.err, "err:[Script=\"main\"/line=2] 関数実行時にエラーが発生したので停止します[builtin:bg]\n");

  // FOREVER jumps to itself, so only the step limit ends it.
  Result forever = Run(code + " --label FOREVER --max-steps 1000");
  EXPECT_EQ(forever.status, 1);
  EXPECT_NE(forever.err.find("stopped after 1000 steps"), std::string::npos);
  // Step counts that are not numbers of steps are refused.
  for (const char* bad : {"99999999999999999999", "-1", "1x", "\"\""}) {
    Result r = Run(code + " --max-steps " + bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("bad step count"), std::string::npos) << bad << r.err;
  }
  EXPECT_EQ(Run(code + " --max-steps").status, 2);
  EXPECT_NE(Run("--help").out.find("0 (the default) means"), std::string::npos);
}

// A code file of 0 bytes is reported like any broken one.
TEST_F(QorRun, EmptyCodeFileIsReported) {
  // Same status and message as the broken file in ErrorsWarningsAndStatus.
  Result r = Run(m_Dir.Write("empty.mwb", "").string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("スクリプトが正しく読み込めませんでした"), std::string::npos) << r.err;
}

#endif
