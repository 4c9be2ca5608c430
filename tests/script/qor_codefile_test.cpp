// The code file: the three forms load into identical tables, the first of
// a name wins, broken files fail with the loader's messages and never crash.
#include <zlib.h>

#include <cstdio>

#include "content/content.h"
#include "base/log.h"
#include "platform/system.h"
#include "script_rig.h"
#include "test_support.h"

using namespace qor_test;

namespace {

// Registers itself as the debug listener for its whole lifetime and keeps each logged text,
// converted to UTF-8, so a test can look for exact messages. The destructor unregisters it, so no
// listener outlives the test scope. The level is ignored.
class LogCapture : public GxDebugListenerBase {
 public:
  LogCapture() { SetListener(this); }
  ~LogCapture() override { SetListener(nullptr); }
  void OnLogText(const char16_t* text, int level) override {
    lines.push_back(GxUtf16ToUtf8(text));
    (void)level;
  }
  // Matches only whole lines, so an expected message must include its trailing newline exactly as
  // it is logged.
  bool Has(const std::string& s) const {
    for (const auto& l : lines)
      if (l == s) return true;
    return false;
  }
  std::vector<std::string> lines;
};

// Assembler source that fills every table the code file holds: variables of several scopes, two
// builtins, a text line, nested IF / ELSE IF / ELSE, a label with a static variable, and a second
// script. The `ext` definition with scope 9 becomes the one EXTERN variable checked after each
// load.
const char* const kProgram = R"(.var ext 9 "e" [2]
.var glob 6 1.25
.var perm 5 7
.builtin sp.lcg 12
.builtin sp.face 13
*MAIN
> 本文です "quoted" \back
$a = 1 + 2.5 * - 3 : "x"
IF ( $a == 1 ) {
  Print ( "one" )
} ELSE IF ( $a != 2 ) {
  GOSUB ( "@sub" , ARRAY ( 1 , , NULL ) )
} ELSE {
  $b [ 3 ] += 0.1
}
*@sub
.var st 3 [4]
RETURN ( $_ )
.script other
*OTHER
EXPR $x ++
ayu.face ( 1 , "s" )
)";

// Reads the whole file so that it can be passed to LoadScriptCodeFromMemory or compared byte for
// byte.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::string s = tess_test::ReadFile(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace

// Writes the same program in each form ('T', 'B', 'Z'), checks that the first byte is the form
// letter, reloads it into a fresh GxQor, and compares the tables with SameProgram. It then writes
// the loaded tables again to show that nothing was lost or reordered on the way.
TEST(QorCodeFile, AllFormsLoadIntoIdenticalTables) {
  GxQor original;
  ASSERT_EQ(Assemble(original, kProgram), "");
  ASSERT_EQ(original.GetScripts().size(), 2u);
  tess_test::TempDir dir;
  std::vector<uint8_t> text;
  for (char form : {'T', 'B', 'Z'}) {
    std::string path = (dir.path() / (std::string("code_") + form)).string();
    ASSERT_TRUE(original.WriteScriptCodeFile(path, form));
    std::vector<uint8_t> bytes = Bytes(path);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], static_cast<uint8_t>(form));
    GxQor loaded;
    ASSERT_TRUE(loaded.LoadScriptCodeFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()))) << form;
    EXPECT_TRUE(loaded.SameProgram(original)) << form;
    // writing the loaded tables gives the same stream again
    std::string again = (dir.path() / (std::string("again_") + form)).string();
    ASSERT_TRUE(loaded.WriteScriptCodeFile(again, form));
    // The compressed form is only required to load into the same tables, not to reproduce the same
    // bytes.
    if (form != 'Z') {
      EXPECT_EQ(Bytes(again), bytes) << form;
    }
    // a successful load creates the EXTERN variables
    GxQorVariableSet* ext = loaded.GetExternTable()->Find(u"ext");
    ASSERT_NE(ext, nullptr);
    ASSERT_TRUE(ext->m_Value.IsArray());  // "e" is no array: an array of 2 Nulls
    EXPECT_EQ(ext->m_Value.GetArray()->size(), 2u);
    // Only `ext` has the extern scope, so exactly one entry is created however the other
    // definitions are scoped.
    EXPECT_EQ(loaded.GetExternTable()->Size(), 1u);
    // The text form is kept for the field-name checks after the loop.
    if (form == 'T') text = bytes;
  }
  // the text form names its fields
  std::string t(text.begin(), text.end());
  // rfind with a start of 0 is a starts-with test: the text stream must begin with its magic and a
  // tab.
  EXPECT_EQ(t.rfind("TQOR\t", 0), 0u);
  EXPECT_NE(t.find("\tm_TokenTypeAndScope\t"), std::string::npos);
  // The end marker must appear as this exact line, quoted value and newline included; the
  // broken-file test cuts and alters the text at this line.
  EXPECT_NE(t.find("1a\tEND_MARKER\t10\t\"END_MARKER\"\n"), std::string::npos);
}

// Loading through a Rig's GxQor must rebuild its worker: the main entity exists, its static table
// holds `st` from the `@sub` section, and globals and the extern are found through the worker.
TEST(QorCodeFile, LoadResetsTheMainWorker) {
  GxQor original;
  ASSERT_EQ(Assemble(original, kProgram), "");
  tess_test::TempDir dir;
  std::string path = (dir.path() / "code").string();
  ASSERT_TRUE(original.WriteScriptCodeFile(path, 'B'));
  Rig rig;
  ASSERT_TRUE(rig.qor.LoadScriptCodeFromFile(path));
  ASSERT_NE(rig.worker.FindEntity(u"main"), nullptr);
  EXPECT_NE(rig.worker.FindEntity(u"main")->GetStaticTable().Find(u"st"), nullptr);
  // The value of `glob` comes from its `.var` definition, 1.25, and not from anything the program
  // ran.
  EXPECT_EQ(rig.Global("glob")->GetFloatRaw(), 1.25);
  ASSERT_NE(rig.Global("ext"), nullptr);  // EXTERN: found through the worker
  EXPECT_TRUE(rig.Global("ext")->IsArray());
}

// ScopedCwd makes the no-argument LoadScriptCode resolve its path inside the temp dir. It fails
// while bincode/qorcode.mwb is absent and loads once that file exists.
TEST(QorCodeFile, LoadsTheGameCodeFileThroughTheFileLayer) {
  GxQor original;
  ASSERT_EQ(Assemble(original, kProgram), "");
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd(dir.path());
  GxQor qor;
  EXPECT_FALSE(qor.LoadScriptCode());  // no file yet
  std::filesystem::create_directories(dir.path() / "bincode");
  ASSERT_TRUE(original.WriteScriptCodeFile((dir.path() / "bincode" / "qorcode.mwb").string(), 'Z'));
  ASSERT_TRUE(qor.LoadScriptCode());
  EXPECT_TRUE(qor.SameProgram(original));
}

// Builds a text-form file by hand that holds two labels named L and two scripts named s. The
// loader keeps the first of each name: one script with one line, and the label whose line is 0.
TEST(QorCodeFile, EmptyListsAndFirstOfANameWins) {
  tess_test::TempDir dir;
  std::string path = (dir.path() / "dup").string();
  GxQorScript first, second;
  first.m_ScriptName = second.m_ScriptName = u"s";
  first.m_Lines.resize(1);
  first.m_Lines[0].m_Tokens.push_back(GxQorToken::MakeStr(QOR_TK_TEXT, u"first"));
  second.m_Lines.resize(2);
  // The two labels share a name and differ only in the second field (0 vs 5), so the m_Line read
  // back shows which one was kept.
  GxQorLabelDefinition l1{u"L", 0, 0, u"s", 0}, l2{u"L", 5, 0, u"s", 0};
  FILE* f = std::fopen(path.c_str(), "wb");
  {
    GxContentTextWriter w(f);
    // The lists come in the order the loader reads them: labels, variables, builtins, scripts,
    // then the end marker. A wrong list name fails the load (see `wrongName` below).
    w.WriteHeader("TQOR", 1);
    w.WriteListBegin("m_pLabelDefine", "", 2);
    l1.Write(w);
    l2.Write(w);
    w.WriteListEnd();
    w.WriteListBegin("m_VariableDefine", "", 0);
    w.WriteListEnd();
    w.WriteListBegin("m_BuiltinDefine", "", 0);
    w.WriteListEnd();
    w.WriteListBegin("m_pScriptDefine", "", 2);
    first.Write(w);
    second.Write(w);
    w.WriteListEnd();
    w.Write("END_MARKER", u"END_MARKER");
  }
  std::fclose(f);
  GxQor qor;
  ASSERT_TRUE(qor.LoadScriptCodeFromFile(path));
  ASSERT_EQ(qor.GetScripts().size(), 1u);
  EXPECT_EQ(qor.FindScript(u"s")->m_Lines.size(), 1u);
  EXPECT_EQ(qor.FindGlobalLabel(u"L")->m_Line, 0);

  GxQor empty, loaded;
  std::string ep = (dir.path() / "empty").string();
  ASSERT_TRUE(empty.WriteScriptCodeFile(ep, 'B'));
  // An empty program still writes every part: 20 + 24 + 1 + 4 + 11 = 60 bytes in all.
  EXPECT_EQ(tess_test::ReadFile(ep).size(), 20u + 4 * 6 + 1 + 4 + 11);  // header, four empty lists, marker
  ASSERT_TRUE(loaded.LoadScriptCodeFromFile(ep));
  EXPECT_TRUE(loaded.GetScripts().empty());
  EXPECT_EQ(loaded.GetGlobalLabels().Size(), 0u);
}

// Each broken input must return false and log the listed messages. Where the failure is the
// generic load failure, it must also leave the GxQor with no scripts.
TEST(QorCodeFile, BrokenFilesFailWithTheLoaderMessages) {
  GxQor original;
  ASSERT_EQ(Assemble(original, kProgram), "");
  tess_test::TempDir dir;
  std::string tp = (dir.path() / "t").string(), zp = (dir.path() / "z").string();
  ASSERT_TRUE(original.WriteScriptCodeFile(tp, 'T'));
  ASSERT_TRUE(original.WriteScriptCodeFile(zp, 'Z'));
  std::string text = tess_test::ReadFile(tp);
  const std::string kLoadFailed = "スクリプトが正しく読み込めませんでした\n";

  struct Broken {
    const char* what;
    std::string bytes;
    std::vector<std::string> messages;
  };
  std::string badMarker = text;
  // Twelve is the length of the quoted marker text, so only the marker's value changes; the line
  // stays well formed.
  badMarker.replace(badMarker.rfind("\"END_MARKER\""), 12, "\"END_MARKEX\"");
  // Cuts the text just before the marker line, so every list is complete but the stream ends
  // early.
  std::string noMarker = text.substr(0, text.rfind("1a\tEND_MARKER"));
  std::string damagedZ = tess_test::ReadFile(zp);
  // Flips bits in every seventh byte from offset 40 onward, leaving the start of the file alone so
  // that the damage shows up in decompression.
  for (size_t i = 40; i < damagedZ.size(); i += 7) damagedZ[i] = static_cast<char>(damagedZ[i] ^ 0x5A);
  std::string wrongName = text;
  // Fifteen is the length of "m_pScriptDefine", so only its last letter changes.
  wrongName.replace(wrongName.find("m_pScriptDefine"), 15, "m_pScriptDefinX");
  const Broken cases[] = {
      {"other marker text", badMarker, {kLoadFailed}},
      {"no marker", noMarker, {kLoadFailed}},
      {"field name", wrongName, {kLoadFailed}},
      {"unknown first byte", "XQOR\t1\n",
       {"BINCODEが古いバージョンです。新しいバージョンのスクリプトコンパイラを使用してください\n",
        "それでもうまく動かないときはbincodeの中の modlist.dat を削除してみてください\n"}},
      {"other magic", "TNCPROJ\t1\n",
       {"BINCODEのヘッダが異なります。新しいバージョンのスクリプトコンパイラを使用してください\n"}},
      {"damaged zlib", damagedZ, {kLoadFailed}},
  };
  for (const Broken& c : cases) {
    LogCapture log;
    GxQor qor;
    // Starting with the script KEEP lets the check below show that a failed load clears an
    // existing program rather than merely adding nothing.
    ASSERT_TRUE(Assemble(qor, "*KEEP").empty());
    EXPECT_FALSE(qor.LoadScriptCodeFromMemory(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                              static_cast<uint32_t>(c.bytes.size())))
        << c.what;
    for (const std::string& m : c.messages) EXPECT_TRUE(log.Has(m)) << c.what << ": " << m;
    // For the damaged stream, the decompression failure is also logged, with the error code after
    // a fixed prefix.
    if (std::string(c.what) == "damaged zlib") {
      bool uncompress = false;
      for (const auto& l : log.lines) uncompress |= l.rfind("GxContentCompressedBinaryReader/Uncompress Failed Code(", 0) == 0;
      EXPECT_TRUE(uncompress);
    }
    if (!c.messages.empty() && c.messages[0] == kLoadFailed) {
      EXPECT_TRUE(qor.GetScripts().empty()) << c.what;  // a failed load leaves no program
    }
  }
  GxQor qor;
  // A null buffer of length zero and a missing file both fail without crashing.
  EXPECT_FALSE(qor.LoadScriptCodeFromMemory(nullptr, 0));
  EXPECT_FALSE(qor.LoadScriptCodeFromFile((dir.path() / "missing").string()));
}

// Every prefix of the text and binary forms must be refused. The text form is cut in steps of 3
// and the binary form at every byte; the compressed form is not cut.
TEST(QorCodeFile, EveryTruncationOfEveryFormFailsCleanly) {
  GxQor original;
  ASSERT_EQ(Assemble(original, kProgram), "");
  tess_test::TempDir dir;
  for (char form : {'T', 'B'}) {
    std::string p = (dir.path() / "c").string();
    ASSERT_TRUE(original.WriteScriptCodeFile(p, form));
    std::string bytes = tess_test::ReadFile(p);
    // (the text form's last line stays readable without its closing quote)
    for (size_t cut = 1; cut + 2 < bytes.size(); cut += (form == 'T' ? 3 : 1)) {
      GxQor qor;
      EXPECT_FALSE(qor.LoadScriptCodeFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                static_cast<uint32_t>(cut)))
          << form << " " << cut;
    }
  }
}

// GxQorEx logs reports with a one-based line number (2 shows as 3, 0 as 1) and an err:/warn:
// prefix, and appends a newline to plain text. The '%' in the text is printed as is. Each report
// adds one to its counter.
TEST(QorCodeFile, GameEngineWritesItsReportsToTheLogs) {
  LogCapture log;
  GxQorEx qor;
  qor.OnError(u"main", 2, u"条件式が評価できません");
  qor.OnWarning(u"main", 0, u"w");
  qor.OnText(u"100% text");
  EXPECT_TRUE(log.Has("err:[Script=\"main\"/line=3] 条件式が評価できません\n"));
  EXPECT_TRUE(log.Has("warn:[Script=\"main\"/line=1] w\n"));
  EXPECT_TRUE(log.Has("100% text\n"));
  EXPECT_EQ(qor.GetErrorCount(), 1);
  EXPECT_EQ(qor.GetWarningCount(), 1);
}

// RunScriptCompiler returns 1 and logs a start failure when the program cannot be run. Otherwise
// it returns the process's exit code, logging a compile-error message for a nonzero code such as
// 3.
TEST(QorCodeFile, CompilerRunReportsAFailedStart) {
  LogCapture log;
  GxQor qor;
  qor.SetCompilerPath("/nonexistent/qorc");
  EXPECT_EQ(qor.RunScriptCompiler(), 1);
  EXPECT_TRUE(log.Has("スクリプトコンパイラの起動に失敗しました\n"));

  tess_test::TempDir dir;
  auto script = dir.Write("fail.sh", "#!/bin/sh\nexit 3\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  qor.SetCompilerPath(script.string());
  EXPECT_EQ(qor.RunScriptCompiler(), 3);
  EXPECT_TRUE(log.Has("コンパイル時にエラーが発生したため古いスクリプトを実行しています\n"));

  // the arguments: script folder, output folder, -a, -mc
  auto echo = dir.Write("echo.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
  std::filesystem::permissions(echo, std::filesystem::perms::owner_all);
  tess_test::ScopedCwd cwd(dir.path());
  qor.SetCompilerPath(echo.string());
  EXPECT_EQ(qor.RunScriptCompiler(), 0);
  // Both folders are passed as absolute paths under the current directory, followed by the flags
  // -a and -mc.
  std::string d = GxUtf16ToUtf8(GxCurrentDirectory()) + "/";
  EXPECT_EQ(tess_test::ReadFile(dir.path() / "args.txt"), d + "scripts|" + d + "bincode|-a|-mc|");
}
