// The jump into the writer's editor: the configured command split into an
// argument vector with the placeholders put in, the $VISUAL / $EDITOR /
// xdg-open default, and real starts of a stub editor that writes down its
// arguments.
#include <gtest/gtest.h>

#include "base/log.h"
#include "debug/editor_jump.h"
#include "debug_test_util.h"
#include "test_support.h"

namespace fs = std::filesystem;
using debug_test::ScopedEnv;

namespace {

std::vector<std::string> Utf8(const std::vector<GxString>& v) {
  std::vector<std::string> out;
  for (const GxString& s : v) out.push_back(GxUtf16ToUtf8(s));
  return out;
}

using Words = std::vector<std::string>;

// Collects what the log hands its listener.
struct LogLines : GxDebugListenerBase {
  std::vector<std::string> lines;
  LogLines() { SetListener(this); }
  ~LogLines() override { SetListener(nullptr); }
  void OnLogText(const char16_t* text, int) override { lines.push_back(GxUtf16ToUtf8(text)); }
  bool Has(const std::string& part) const {
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST(EditorCommand, SettingsSplitIntoWords) {
  const struct {
    const char* text;
    bool ok;
    Words words;
  } cases[] = {
      {"gedit +%line %file", true, {"gedit", "+%line", "%file"}},
      {"  spaced\t out  ", true, {"spaced", "out"}},
      {"", true, {}},
      {"'/opt/My Editor/bin/ed' -l", true, {"/opt/My Editor/bin/ed", "-l"}},
      {"\"C:/Program Files/ed\" \"say \\\"hi\\\"\" \"a\\\\b\" \"a\\nb\"", true,
       {"C:/Program Files/ed", "say \"hi\"", "a\\b", "a\\nb"}},
      {"one\\ word two\\'s", true, {"one word", "two's"}},
      {"ed ''", true, {"ed", ""}},
      {"x'y z'\"w\"", true, {"xy zw"}},
      {"'$(rm -rf ~)' ;", true, {"$(rm -rf ~)", ";"}},
      {"ed 'open", false, {}},
      {"ed \"open \\\"", false, {}},
  };
  for (const auto& c : cases) {
    std::vector<GxString> words;
    GxString error;
    EXPECT_EQ(GxSplitCommandWords(GxW(c.text), words, &error), c.ok) << c.text;
    EXPECT_EQ(Utf8(words), c.words) << c.text;
    EXPECT_EQ(error.empty(), c.ok) << c.text;
  }
}

TEST(EditorCommand, PlaceholdersStayInsideTheirArgument) {
  const struct {
    const char* tmpl;
    const char* path;
    int line;
    Words argv;
  } cases[] = {
      // the editor name, a blank and the three placeholders joined by colons
      {"editor %file:%line:%pos", "/game/scripts/a.qor", 12, {"editor", "/game/scripts/a.qor:12:0"}},
      {"vim +%line %file", "/g/s/a.qor", 40, {"vim", "+40", "/g/s/a.qor"}},
      {"code --goto '%file:%line' -n", "/g/s/a.qor", 3, {"code", "--goto", "/g/s/a.qor:3", "-n"}},
      // a path with blanks and shell syntax is still one argument
      {"ed %file", "/g/my scripts/a; rm -rf ~ $(x) `y`.qor", 1, {"ed", "/g/my scripts/a; rm -rf ~ $(x) `y`.qor"}},
      // what the file name holds is never read as a placeholder
      {"ed %file %line", "/g/%line%pos.qor", 7, {"ed", "/g/%line%pos.qor", "7"}},
      {"ed -l%line%line", "/a.qor", 5, {"ed", "-l55", "/a.qor"}},  // no %file: the path comes last
      {"'my ed' %pos", "/a.qor", 5, {"my ed", "0", "/a.qor"}},
      {"   ", "/a.qor", 5, {}},
      {"ed 'open %file", "/a.qor", 5, {}},  // a quote left open starts nothing
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utf8(ExpandEditorCommand(GxW(c.tmpl), GxW(c.path), c.line)), c.argv) << c.tmpl;
}

TEST(EditorCommand, DefaultEditorComesFromTheEnvironment) {
  const struct {
    const char* visual;
    const char* editor;
    Words argv;
  } cases[] = {
      {"gvim -f", "nano", {"gvim", "-f", "+8", "/s/a.qor"}},
      {nullptr, "nano", {"nano", "+8", "/s/a.qor"}},
      {"", "'/opt/ed it/ed'", {"/opt/ed it/ed", "+8", "/s/a.qor"}},
      {nullptr, nullptr, {"xdg-open", "/s/a.qor"}},
      {"", "", {"xdg-open", "/s/a.qor"}},
  };
  for (const auto& c : cases) {
    ScopedEnv v("VISUAL", c.visual), e("EDITOR", c.editor);
    EXPECT_EQ(Utf8(DefaultEditorCommand(u"/s/a.qor", 8)), c.argv)
        << (c.visual ? c.visual : "-") << " / " << (c.editor ? c.editor : "-");
  }
}

TEST(EditorCommand, ScriptNamesFindTheirSourceFile) {
  tess_test::TempDir game;
  game.Write("scripts/Chapter1/Day1.qor", "*d1\n");
  game.Write("scripts/plain", "*p\n");
  const GxString folder = game.wstr() + u"/scripts/";
  const std::string base = game.str() + "/scripts/";
  // script names are lower-cased paths without ".qor"
  EXPECT_EQ(GxUtf16ToUtf8(GxScriptSourcePath(folder, u"chapter1/day1")), base + "Chapter1/Day1.qor");
  EXPECT_EQ(GxUtf16ToUtf8(GxScriptSourcePath(folder, u"plain")), base + "plain");
  EXPECT_EQ(GxUtf16ToUtf8(GxScriptSourcePath(game.wstr() + u"/scripts", u"missing")), base + "missing");
}

// Real starts: the stub writes down what it was given.
class EditorStart : public ::testing::Test {
 protected:
  void SetUp() override {
    script = dir.Write("scripts/day 1; $(touch pwned).qor", "*start\n");
    debug_test::WriteStubEditor(dir.path() / "stub-editor", out);
  }
  tess_test::TempDir dir;
  fs::path script;
  fs::path out = dir.path() / "args.txt";
  std::string Stub() const { return (dir.path() / "stub-editor").string(); }
};

TEST_F(EditorStart, ConfiguredCommandGetsFileAndLine) {
  LogLines log;
  // the stub stands for the writer's editor in TextEditorCommand
  const GxString command = GxW("'" + Stub() + "' --line=%line %file:%line:%pos");
  ASSERT_TRUE(GxOpenScriptLine(command, GxW(script.string()), 12));
  EXPECT_EQ(debug_test::WaitForEditorArgs(out), (Words{"--line=12", script.string() + ":12:0"}));
  // no shell saw the file name
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
  EXPECT_TRUE(log.Has("エディタを起動しました"));
}

TEST_F(EditorStart, EditorVariableOpensTheLine) {
  ScopedEnv visual("VISUAL", nullptr), editor("EDITOR", Stub().c_str());
  ASSERT_TRUE(GxOpenScriptLine(u"", GxW(script.string()), 33));
  EXPECT_EQ(debug_test::WaitForEditorArgs(out), (Words{"+33", script.string()}));
}

TEST_F(EditorStart, VisualComesBeforeEditor) {
  ScopedEnv visual("VISUAL", (Stub() + " -f").c_str()), editor("EDITOR", "/nonexistent/editor");
  ASSERT_TRUE(GxOpenScriptLine(u"  ", GxW(script.string()), 2));
  EXPECT_EQ(debug_test::WaitForEditorArgs(out), (Words{"-f", "+2", script.string()}));
}

TEST_F(EditorStart, MissingEditorOrFileIsLoggedNotFatal) {
  LogLines log;
  const int errors = GetErrorCount();
  {
    ScopedEnv visual("VISUAL", nullptr), editor("EDITOR", "tessaloom-no-such-editor --wait");
    EXPECT_FALSE(GxOpenScriptLine(u"", GxW(script.string()), 4));
    EXPECT_TRUE(log.Has("Error/GxDebug エディタを起動できませんでした(tessaloom-no-such-editor --wait +4 '"));
  }
  EXPECT_FALSE(GxOpenScriptLine(u"/no/such/dir/editor %file", GxW(script.string()), 4));
  EXPECT_TRUE(log.Has("エディタを起動できませんでした(/no/such/dir/editor"));
  // a program that exists but cannot run
  const fs::path plain = dir.Write("not-executable", "text");
  EXPECT_FALSE(GxOpenScriptLine(GxW(plain.string()), GxW(script.string()), 4));
  // the default editor only opens a file that exists
  {
    ScopedEnv editor("EDITOR", Stub().c_str());
    EXPECT_FALSE(GxOpenScriptLine(u"", GxW((dir.path() / "scripts/none.qor").string()), 4));
    EXPECT_TRUE(log.Has("Error/GxDebug スクリプトファイルが見つかりません("));
  }
  EXPECT_FALSE(GxOpenScriptLine(u"ed 'open %file", GxW(script.string()), 4));
  EXPECT_TRUE(log.Has("Error/GxDebug TextEditorCommandを読めません"));
  EXPECT_EQ(GetErrorCount(), errors + 5);
  EXPECT_FALSE(fs::exists(out));
}
