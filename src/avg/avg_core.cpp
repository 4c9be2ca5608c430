/*
 * Wires the adventure module into the core. Initialize creates the command set and registers the
 * layer content kinds. BindBuiltins hands the commands to the script binder. CreateSequences
 * builds the playing screen, runs each registered sequence maker, and makes the screen both the
 * commands' screen and the main worker's text handler. Terminate removes the text-handler link
 * only while the worker still points at this screen, then drops the screen pointer and the
 * commands. CreateSequences does nothing before Initialize has stored a core.
 */
#include "avg/avg_core.h"

#include <vector>

#include "avg/avg_builtin.h"
#include "avg/avg_layer_kinds.h"
#include "avg/avg_sound.h"
#include "avg/seq_avg_main.h"
#include "avg/user_data.h"
#include "config/config.h"
#include "script/qor_worker.h"
#include "script/script_context.h"
#include "task/seq_system.h"
#include "task/shared_asset.h"
#include "task/task_manage.h"

namespace {

// Constructed on first use, so the list exists whenever AddSequenceMaker is first called.
std::vector<AvgCore::SequenceMaker>& Makers() {
  static std::vector<AvgCore::SequenceMaker> makers;
  return makers;
}

}  // namespace

AvgCore::AvgCore() = default;
AvgCore::~AvgCore() = default;

void AvgCore::AddSequenceMaker(SequenceMaker maker) {
  // Duplicates are ignored, so a maker added twice still runs once per CreateSequences.
  for (SequenceMaker m : Makers())
    if (m == maker) return;
  Makers().push_back(maker);
}

void AvgCore::Initialize(GxCoreServices* core) {
  m_pCore = core;
  m_pBuiltin = std::make_unique<AvgBuiltin>(core);
  AvgRegisterLayerContentKinds();
  if (core && core->GetSystemConfig()) AvgSound::SetTrace(core->GetSystemConfig()->IsDebugMode());
}

void AvgCore::Terminate() {
  // The handler is cleared only when it is this screen, so a handler set by someone else stays in
  // place.
  if (GxQorWorkerEx* w = GxScript().m_pMainWorker; w && w->GetTextHandler() == m_pScreen) w->SetTextHandler(nullptr);
  m_pScreen = nullptr;
  m_pBuiltin.reset();
}

void AvgCore::BindBuiltins(GxQorFunctionBinder* binder) {
  if (m_pBuiltin) m_pBuiltin->Bind(binder);
}

void AvgCore::CreateSequences(GxTaskFolder* root) {
  if (!root || !m_pCore) return;
  GxTaskManage* tm = root->GetManager();
  if (GxSharedAssetManage* shared = tm->GetSharedAssetManage()) {
    shared->CreateScope(3);
    for (const char16_t* n : {u"SeqConfig", u"SeqSave", u"SeqLoad", u"SeqAvgMain", u"SeqAvgLog", u"SeqDebug"})
      shared->RegisterSequenceName(3, n);
  }
  m_pScreen = new SeqAvgMain(tm, root, m_pCore);
  for (SequenceMaker m : Makers()) m(root, m_pCore);
  if (m_pBuiltin) m_pBuiltin->SetScreen(m_pScreen);
  if (GxQorWorkerEx* w = GxScript().m_pMainWorker) w->SetTextHandler(m_pScreen);
  // the user notices wait in the saved game until the system sequence shows them
  if (auto* sys = dynamic_cast<SeqSystem*>(tm->GetSystemSequence()); sys && m_pCore->GetUserData())
    sys->SetUserNoticeQueue(&m_pCore->GetUserData()->m_UserNoticeQueue);
}
