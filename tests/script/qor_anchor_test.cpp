// Anchors of script positions: a worker plays a scenario to a message, its
// exec stack is anchored, the scenario is edited and recompiled, and the
// anchors are looked up in the new program; the worker then resumes there
// and the next message it shows must be the one the player expects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/content.h"
#include "qorc.h"
#include "script/qor.h"
#include "script/qor_anchor.h"
#include "script/qor_binder.h"
#include "script/qor_builtin.h"
#include "script/qor_worker.h"
#include "test_support.h"

using tess_test::TempDir;

namespace {

struct Texts : GxQorTextHandler {
  std::vector<GxString> shown;
  void OnScenarioText(GxQorWorker&, const GxString& text) override { shown.push_back(text); }
};

using Files = std::vector<std::pair<std::string, std::string>>;

// A compiled program with a worker that can play it.
class Game {
 public:
  explicit Game(const Files& files) {
    TempDir& d = m_Dir;
    for (const auto& [name, text] : files) d.Write("scripts/" + name, text);
    qorc::BuildOptions o;
    o.scriptDir = d.str() + "/scripts";
    o.output = d.str() + "/qorcode.mwb";
    o.form = 'B';
    o.jobs = 1;
    qorc::BuildResult r = qorc::Build(o);
    m_Built = r.errors == 0 && m_Qor.LoadScriptCodeFromFile(d.str() + "/qorcode.mwb");
    m_Qor.SetMainWorker(&m_Worker);
    m_Worker.Reset();
    m_Worker.SetTextHandler(&m_Texts);
    m_Builtins.RegisterFunctions(&m_Binder);
  }
  bool Built() const { return m_Built; }

  // Steps until the text is shown (or the script ends).
  bool PlayTo(const std::string& label, const std::u16string& text) {
    if (!m_Worker.Goto(GxUtf8ToUtf16(label), nullptr)) return false;
    return Continue(text);
  }
  bool Continue(const std::u16string& text) {
    for (int i = 0; i < 10000 && m_Worker.IsRunning() && !m_Qor.IsStopped(); ++i) {
      size_t before = m_Texts.shown.size();
      m_Worker.Step(&m_Binder);
      if (m_Texts.shown.size() > before && m_Texts.shown.back() == text) return true;
    }
    return false;
  }
  // The next message the worker shows ("" when it ends first).
  GxString NextText() {
    for (int i = 0; i < 10000 && m_Worker.IsRunning() && !m_Qor.IsStopped(); ++i) {
      size_t before = m_Texts.shown.size();
      m_Worker.Step(&m_Binder);
      if (m_Texts.shown.size() > before) return m_Texts.shown.back();
    }
    return GxString();
  }
  GxQor& Qor() { return m_Qor; }
  GxQorWorkerEx& Worker() { return m_Worker; }

 private:
  TempDir m_Dir;
  GxQor m_Qor;
  GxQorWorkerEx m_Worker{&m_Qor};
  GxQorBuiltinDefault m_Builtins;
  GxQorFunctionBinder m_Binder;
  Texts m_Texts;
  bool m_Built = false;
};

// The scenario as the player saved it: the save is taken while
// "四つ目の台詞です。少し長めの文にしておきます。" is on screen.
const char* kOriginal =
    "*MAIN\n"
    "一つ目の台詞です。まだ何も起きていません。\n"
    "二つ目の台詞です。図書館の扉が開きます。\n"
    "*SCENE2\n"
    "三つ目の台詞です。先輩が本を取り出しました。\n"
    "#$a = 1\n"
    "四つ目の台詞です。少し長めの文にしておきます。\n"
    "五つ目の台詞です。ここから再開されるはずです。\n"
    "六つ目の台詞です。場面の終わりです。\n"
    "*SCENE3\n"
    "七つ目の台詞です。次の場面が始まりました。\n"
    "#$a = 2\n"
    "八つ目の台詞です。\n";

const std::u16string kSaved = u"四つ目の台詞です。少し長めの文にしておきます。";

// Anchors the worker's stack after playing to the saved message.
std::vector<GxQorAnchor> SaveAt(const std::string& script, const std::string& label, const std::u16string& text) {
  Game g(Files{{"main.qor", script}});
  EXPECT_TRUE(g.Built());
  EXPECT_TRUE(g.PlayTo(label, text));
  return GxQorMakeStackAnchors(g.Qor(), g.Worker().GetExecStack());
}

// Loads the anchors into a game of the edited files: true and the next
// message, or false when an anchor is lost.
struct Resumed {
  GxQorAnchorMatch match = GxQorAnchorMatch::Lost;
  GxString next;
};
Resumed ResumeIn(const Files& files, const std::vector<GxQorAnchor>& anchors) {
  Game g(files);
  EXPECT_TRUE(g.Built());
  Resumed out;
  g.Worker().ClearStacks();
  GxQorExecStack& stack = g.Worker().GetExecStack();
  out.match = GxQorAnchorMatch::Same;
  for (const GxQorAnchor& a : anchors) {
    GxQorAnchorResult r = GxQorFindAnchor(g.Qor(), a);
    if (r.m_Match == GxQorAnchorMatch::Lost) return Resumed{};
    if (static_cast<int>(r.m_Match) > static_cast<int>(out.match)) out.match = r.m_Match;
    GxQorExecStackElement f;
    f.m_Pos = r.m_Position;
    stack.push_back(std::move(f));
  }
  out.next = g.NextText();
  return out;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

}  // namespace

TEST(QorAnchor, LineHashIgnoresJumpPositionsAndScriptHashDoesNot) {
  GxQorScriptStep a, b;
  a.m_Tokens.push_back(GxQorToken::Make(QOR_TK_LBRACE).SetPosition(0, 10, 0));
  b.m_Tokens.push_back(GxQorToken::Make(QOR_TK_LBRACE).SetPosition(0, 13, 0));
  EXPECT_EQ(GxQorLineHash(a), GxQorLineHash(b));
  EXPECT_EQ(GxQorLineHash(GxQorScriptStep()), 0u);
  GxQorScript s1, s2;
  s1.m_Lines.push_back(a);
  s2.m_Lines.push_back(b);
  EXPECT_NE(GxQorScriptHash(s1), GxQorScriptHash(s2));
}

TEST(QorAnchor, TextSimilarity) {
  EXPECT_DOUBLE_EQ(GxQorTextSimilarity(u"abcd", u"abcd"), 1.0);
  EXPECT_DOUBLE_EQ(GxQorTextSimilarity(u"abcd", u"abce"), 0.75);
  EXPECT_DOUBLE_EQ(GxQorTextSimilarity(u"", u"abc"), 0.0);
  EXPECT_DOUBLE_EQ(GxQorTextSimilarity(u"ab", u"abcdefghij"), 0.0);
}

// Each edit of the scenario, and where the save must resume afterwards.
TEST(QorAnchor, ResumesAtTheSameLineAfterEdits) {
  const std::vector<GxQorAnchor> anchors = SaveAt(kOriginal, "MAIN", kSaved);
  ASSERT_EQ(anchors.size(), 1u);
  EXPECT_EQ(anchors[0].m_Label, u"SCENE2");
  EXPECT_EQ(anchors[0].m_LineText, kSaved);
  const std::u16string kNext = u"五つ目の台詞です。ここから再開されるはずです。";

  struct Case {
    const char* what;
    std::string script;
    GxQorAnchorMatch match;
    std::u16string next;
  };
  const std::string inserted = Replace(kOriginal, "*MAIN\n", "*MAIN\n新しい台詞を足しました。\n\n#$b = 3\n");
  const std::string corrected = Replace(kOriginal, "少し長めの文にしておきます。", "少し長めの文にしておきました。");
  const std::string nextCorrected = Replace(kOriginal, "ここから再開されるはずです。", "ここから再開されるはずでした。");
  const std::string insertedBetween =
      Replace(kOriginal, "少し長めの文にしておきます。\n", "少し長めの文にしておきます。\n間に足した台詞です。\n");
  // SCENE2 moves behind SCENE3
  const std::string scene2 = kOriginal + std::string(kOriginal).find("*SCENE2");
  const std::string head = std::string(kOriginal).substr(0, std::string(kOriginal).find("*SCENE2"));
  const std::string s2 = scene2.substr(0, scene2.find("*SCENE3"));
  const std::string s3 = scene2.substr(scene2.find("*SCENE3"));
  const std::string moved = head + s3 + "#EXIT()\n" + s2;
  const std::string savedDeleted = Replace(kOriginal, "四つ目の台詞です。少し長めの文にしておきます。\n", "");
  const std::string lineAndLabelDeleted =
      Replace(Replace(kOriginal, "四つ目の台詞です。少し長めの文にしておきます。\n", ""), "*SCENE2\n", "");

  const Case cases[] = {
      {"unchanged", kOriginal, GxQorAnchorMatch::Same, kNext},
      {"lines inserted above", inserted, GxQorAnchorMatch::Moved, kNext},
      {"the saved line corrected", corrected, GxQorAnchorMatch::Moved, kNext},
      {"the next line corrected", nextCorrected, GxQorAnchorMatch::Moved,
       u"五つ目の台詞です。ここから再開されるはずでした。"},
      {"a line inserted after the saved one", insertedBetween, GxQorAnchorMatch::Moved, u"間に足した台詞です。"},
      {"the scene moved", moved, GxQorAnchorMatch::Moved, kNext},
      {"the saved line deleted", savedDeleted, GxQorAnchorMatch::AtLabel, u"三つ目の台詞です。先輩が本を取り出しました。"},
      {"the saved line and its label deleted", lineAndLabelDeleted, GxQorAnchorMatch::Lost, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Resumed r = ResumeIn({{"main.qor", c.script}}, anchors);
    EXPECT_EQ(static_cast<int>(r.match), static_cast<int>(c.match));
    EXPECT_EQ(GxUtf16ToUtf8(r.next), GxUtf16ToUtf8(c.next));
  }
}

// A scene that moved into another script file takes its label along; the
// frame follows it there.
TEST(QorAnchor, FollowsASceneIntoAnotherScript) {
  const std::vector<GxQorAnchor> anchors = SaveAt(kOriginal, "MAIN", kSaved);
  const std::string text(kOriginal);
  const size_t from = text.find("*SCENE2"), to = text.find("*SCENE3");
  const std::string main = text.substr(0, from) + text.substr(to);
  const std::string other = "// moved here\n\n" + text.substr(from, to - from);
  Resumed r = ResumeIn({{"main.qor", main}, {"chapter2.qor", other}}, anchors);
  EXPECT_EQ(static_cast<int>(r.match), static_cast<int>(GxQorAnchorMatch::Moved));
  EXPECT_EQ(GxUtf16ToUtf8(r.next), "五つ目の台詞です。ここから再開されるはずです。");
}

// Repeated lines (the same command or text in several scenes) are told apart
// by their neighbours and their label.
TEST(QorAnchor, RepeatedLinesAreToldApartByContext) {
  const char* script =
      "*MAIN\n"
      "#$a = 1\n"
      "はい。\n"
      "一つ目の場面の続き。\n"
      "*SECOND\n"
      "#$a = 1\n"
      "はい。\n"
      "二つ目の場面の続き。\n";
  Game g(Files{{"main.qor", script}});
  ASSERT_TRUE(g.Built());
  ASSERT_TRUE(g.PlayTo("SECOND", u"はい。"));
  std::vector<GxQorAnchor> anchors = GxQorMakeStackAnchors(g.Qor(), g.Worker().GetExecStack());
  const std::string edited = Replace(script, "*MAIN\n", "*MAIN\n最初に足した行。\n");
  Resumed r = ResumeIn({{"main.qor", edited}}, anchors);
  EXPECT_EQ(GxUtf16ToUtf8(r.next), "二つ目の場面の続き。");
}

// A subroutine's return position is anchored too: after the edit the
// callee's message comes first, then the caller continues after its call.
TEST(QorAnchor, CallFramesResumeAfterTheirCall) {
  const char* script =
      "*MAIN\n"
      "呼ぶ前の台詞。\n"
      "#GOSUB(\"SUB\")\n"
      "戻った後の台詞。\n"
      "#EXIT()\n"
      "*SUB\n"
      "サブの一つ目。\n"
      "サブの二つ目。\n"
      "#RETURN()\n";
  std::vector<GxQorAnchor> anchors = SaveAt(script, "MAIN", u"サブの一つ目。");
  ASSERT_EQ(anchors.size(), 2u);
  const std::string edited = Replace(Replace(script, "*MAIN\n", "*MAIN\n足した台詞。\n"), "*SUB\n", "*SUB\n#$x = 0\n");
  Game g(Files{{"main.qor", edited}});
  ASSERT_TRUE(g.Built());
  g.Worker().ClearStacks();
  for (const GxQorAnchor& a : anchors) {
    GxQorAnchorResult r = GxQorFindAnchor(g.Qor(), a);
    ASSERT_EQ(static_cast<int>(r.m_Match), static_cast<int>(GxQorAnchorMatch::Moved));
    GxQorExecStackElement f;
    f.m_Pos = r.m_Position;
    g.Worker().GetExecStack().push_back(std::move(f));
  }
  EXPECT_EQ(GxUtf16ToUtf8(g.NextText()), "サブの二つ目。");
  EXPECT_EQ(GxUtf16ToUtf8(g.NextText()), "戻った後の台詞。");
}

TEST(QorAnchor, RecordRoundTripsAndRejectsBrokenContext) {
  const std::vector<GxQorAnchor> anchors = SaveAt(kOriginal, "MAIN", kSaved);
  std::string bytes;
  {
    char* mem = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&mem, &size);
    GxContentBinaryWriter w(f);
    w.WriteHeader("BANCHOR", 1);
    EXPECT_TRUE(anchors[0].Write(w));
    w.Flush();
    std::fclose(f);
    bytes.assign(mem, size);
    free(mem);
  }
  GxContentBinaryReader r(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), false);
  uint32_t version = 0;
  ASSERT_TRUE(r.ReadHeader("BANCHOR", version));
  GxQorAnchor back;
  ASSERT_TRUE(back.Read(r));
  EXPECT_EQ(back.m_ScriptHash, anchors[0].m_ScriptHash);
  EXPECT_EQ(back.m_Before, anchors[0].m_Before);
  EXPECT_EQ(back.m_After, anchors[0].m_After);
  EXPECT_EQ(back.m_Label, anchors[0].m_Label);
  EXPECT_EQ(back.m_Position, anchors[0].m_Position);
  // cut short at every byte: never a success, never a crash
  for (size_t n = 0; n + 1 < bytes.size(); ++n) {
    GxContentBinaryReader cut(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(n), false);
    uint32_t v = 0;
    GxQorAnchor a;
    EXPECT_FALSE(cut.ReadHeader("BANCHOR", v) && a.Read(cut)) << n;
  }
}
