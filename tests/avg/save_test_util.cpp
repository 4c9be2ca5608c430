/*
 * Builds the fixtures the save tests share. Scenario writes the given scripts into a temporary
 * directory, compiles them with qorc into one code file, loads it, and connects the worker to a
 * text recorder and a builtin binder; PlayTo and NextText then step the worker and watch that
 * recorder. AdventureScene fills its own task manager with a sequence and a tree of named layers
 * and folders. Context bundles that manager with a script engine and worker for save and load
 * calls.
 */
#include "save_test_util.h"

#include <gtest/gtest.h>

#include "qorc.h"

namespace save_test {

Scenario::Scenario(const Files& files) {
  for (const auto& [name, text] : files) m_Dir.Write("scripts/" + name, text);
  qorc::BuildOptions o;
  o.scriptDir = m_Dir.str() + "/scripts";
  o.output = m_Dir.str() + "/qorcode.mwb";
  o.form = 'B';
  o.jobs = 1;
  qorc::BuildResult r = qorc::Build(o);
  // True only when the build had no errors and loading succeeded; the && skips loading after a
  // failed build, but the wiring below still runs.
  m_Built = r.errors == 0 && m_Qor.LoadScriptCodeFromFile(m_Dir.str() + "/qorcode.mwb");
  m_Qor.SetMainWorker(&m_Worker);
  m_Worker.Reset();
  m_Worker.SetTextHandler(&m_Texts);
  m_Builtins.RegisterFunctions(&m_Binder);
}

bool Scenario::PlayTo(const std::string& label, const std::u16string& text) {
  if (!m_Worker.Goto(GxUtf8ToUtf16(label), nullptr)) return false;
  // The 10000-step cap ends a script that loops without showing the wanted text, so a test fails
  // instead of hanging.
  for (int i = 0; i < 10000 && m_Worker.IsRunning() && !m_Qor.IsStopped(); ++i) {
    const size_t before = m_Texts.shown.size();
    m_Worker.Step(&m_Binder);
    // Only a text added during this step counts, so an earlier identical line cannot match.
    if (m_Texts.shown.size() > before && m_Texts.shown.back() == text) return true;
  }
  return false;
}

GxString Scenario::NextText() {
  for (int i = 0; i < 10000 && m_Worker.IsRunning() && !m_Qor.IsStopped(); ++i) {
    const size_t before = m_Texts.shown.size();
    m_Worker.Step(&m_Binder);
    if (m_Texts.shown.size() > before) return m_Texts.shown.back();
  }
  // Empty when the worker stops, the engine stops or the cap is reached first.
  return GxString();
}

namespace {

// Tab-separated character rows below a header line; row 0 is the narration entry.
const char kCharacters[] =
    "# ID\tCharName\tSubLayerNum\tStandPath\tNCProjFileName\tVoicePath\tVoiceVolumeID\tComment\n"
    "0\t*\t0\t\t\t\t0\tnarration\n"
    "1\tshiori\t1\tstand/\t\tvoice/shiori/\t1\theroine\n"
    "2\tkaho\t1\tstand/\t\tvoice/kaho/\t2\theroine\n";

}  // namespace

AdventureScene::AdventureScene(int choices)
    : m_pRoot(new GxTaskFolder(&m_Tm, nullptr)), m_pSeq(new GxSeqBase(&m_Tm, m_pRoot, u"SeqAvgMain")), m_Choices(choices) {
  // Minus one drops the literal's terminating NUL.
  m_Tables.avgChar.LoadFromMemory(reinterpret_cast<const uint8_t*>(kCharacters), sizeof(kCharacters) - 1,
                                  u"data/db_avgchar.txt");
  m_Tm.SetTables(&m_Tables);
  m_Tm.Settings().m_ErrorPicture = u"cg/error.png";
  m_Tm.ChangeSequence(m_pSeq, 0, 0, 0);
  m_Tm.ApplySequenceChanges();
  auto* visual = new GxTaskLayer(&m_Tm, m_pSeq, u"$VISUAL:SeqAvgMain");
  auto* bg = new GxTaskLayer(&m_Tm, visual, u"$BGLAYER:SeqAvgMain");
  // Background at -100, characters at 5000, flash and fade at 10000 and 10001 set the drawing
  // order.
  bg->SetOrderZ(-100);
  new GxTaskLayer(&m_Tm, bg, u"$BGWLAYER:SeqAvgMain");
  new GxTaskLayer(&m_Tm, visual, u"$MOVIELAYER:SeqAvgMain");
  auto* flash = new GxTaskLayer(&m_Tm, visual, u"$GLOBALFLASH:SeqAvgMain");
  flash->SetOrderZ(10000);
  auto* fade = new GxTaskLayer(&m_Tm, visual, u"$GLOBALFADE:SeqAvgMain");
  fade->SetOrderZ(10001);
  auto* stand = new GxTaskFolder(&m_Tm, visual, u"$STAND:SeqAvgMain");
  for (const char16_t* name : {u"shiori", u"kaho"}) {
    // Empty global name; Character finds these by local name and index 0 inside $STAND.
    auto* c = new GxTaskLayer(&m_Tm, stand, u"", name, 0);
    c->SetOrderZ(5000);
    c->SetSubLayerCount(1);
  }
  // the windows stand in as layers: the file holds whatever their Save writes
  auto* ui = new GxTaskFolder(&m_Tm, m_pSeq, u"$UI:SeqAvgMain");
  new GxTaskLayer(&m_Tm, ui, u"$MESWIN:SeqAvgMain");
  auto* name = new GxTaskLayer(&m_Tm, ui, u"$NAMEWIN:SeqAvgMain");
  new GxTaskLayer(&m_Tm, name, u"$NAMEIMAGE:SeqAvgMain");
  auto* select = new GxTaskFolder(&m_Tm, ui, u"$SELECT:SeqAvgMain");
  // Buttons share one local name with indices 1 to choices, which Button(k) looks up.
  for (int k = 1; k <= choices; ++k) new GxTaskLayer(&m_Tm, select, u"", u"btn_select", k);
}

GxTaskLayer* AdventureScene::Layer(const char16_t* globalName) {
  return dynamic_cast<GxTaskLayer*>(m_Tm.FindTask(globalName));
}

GxTaskLayer* AdventureScene::Character(const GxString& name) {
  auto* f = dynamic_cast<GxTaskFolder*>(m_Tm.FindTask(u"$STAND:SeqAvgMain"));
  // Null when the folder is missing or the task found is not a layer.
  return f ? dynamic_cast<GxTaskLayer*>(f->FindLocalTask(name, 0)) : nullptr;
}

GxTaskLayer* AdventureScene::Button(int k) {
  auto* f = dynamic_cast<GxTaskFolder*>(m_Tm.FindTask(u"$SELECT:SeqAvgMain"));
  return f ? dynamic_cast<GxTaskLayer*>(f->FindLocalTask(u"btn_select", k)) : nullptr;
}

void AdventureScene::Step(int64_t delta) {
  m_Tm.ClearRenderLists(m_Tm.GetRenderBank());
  m_Tm.MaintenancePass();
  m_Tm.UpdateTasks(0, delta);
  m_Tm.PostUpdateTasks(0, delta);
}

GxSaveContext AdventureScene::Context(GxQor* qor, GxQorWorker* worker) {
  GxSaveContext c;
  c.m_pTaskManage = &m_Tm;
  c.m_pQor = qor;
  c.m_pWorker = worker;
  c.m_ChoiceCount = m_Choices;
  return c;
}

}  // namespace save_test
