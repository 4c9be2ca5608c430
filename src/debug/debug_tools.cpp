#include "debug/debug_tools.h"

#include "base/log.h"
#include "debug/editor_jump.h"
#include "debug/var_dump.h"
#include "graphics/texture.h"
#include "script/qor.h"
#include "script/qor_worker.h"
#include "script/script_context.h"
#include "task/task_manage.h"

namespace {

GxDebugAdventureSource*& AdventureSource() {
  static GxDebugAdventureSource* source = nullptr;
  return source;
}

GxDebugWaitStates CurrentWaitStates() {
  GxDebugAdventureSource* s = AdventureSource();
  return s ? s->GetWaitStates() : GxDebugWaitStates{};
}

// bit 30 of the key data: the key was already down (an auto-repeat)
bool IsRepeat(uint32_t keyData) { return (keyData & (1u << 30)) != 0; }

}  // namespace

void GxSetDebugAdventureSource(GxDebugAdventureSource* source) { AdventureSource() = source; }
GxDebugAdventureSource* GxGetDebugAdventureSource() { return AdventureSource(); }

namespace {
GxDebugTools*& CurrentTools() {
  static GxDebugTools* tools = nullptr;
  return tools;
}
}  // namespace

GxDebugTools* GxDebugTools::Current() { return CurrentTools(); }

GxDebugTools::~GxDebugTools() { DetachConsole(); }

void GxDebugTools::AttachConsole() {
  SetListener(&m_Console);
  CurrentTools() = this;
}

void GxDebugTools::DetachConsole() {
  if (GetListener() == &m_Console) SetListener(nullptr);
  if (CurrentTools() == this) CurrentTools() = nullptr;
}

// --- the overlay ---------------------------------------------------------------------------------

bool GxDebugTools::Update() {
  std::vector<GxDebugOverlayRow> rows = CurrentDebugOverlayRows(m_Console, CurrentWaitStates());
  if (rows == m_LastRows) return false;
  m_LastRows = std::move(rows);
  return true;
}

void GxDebugTools::Draw(int x, int y) { DrawDebugOverlay(m_Console, x, y, CurrentWaitStates()); }

// --- the keys ------------------------------------------------------------------------------------

int GxDebugTools::OnKeyDown(uint32_t vk, uint32_t keyData) {
  // Escape and F4 always; the others only in debug mode (F9 and F10 belong
  // to the screens)
  const bool debugKey = (vk >= DEBUGKEY_F1 && vk <= DEBUGKEY_F8 && vk != DEBUGKEY_F4) || vk == DEBUGKEY_F11;
  if (!(vk == DEBUGKEY_ESCAPE || vk == DEBUGKEY_F4 || (debugKey && m_Settings.m_DebugMode))) return 0;
  if (IsRepeat(keyData)) return 1;
  switch (vk) {
    case DEBUGKEY_ESCAPE:
      return OnEscape();
    case DEBUGKEY_F1:
      DumpVariables(m_Settings.m_SaveFolder, u"vardump.txt", DUMP_ORDINARY);
      break;
    case DEBUGKEY_F2:
      DumpVariables(m_Settings.m_SaveFolder, u"vardump_extern.txt", DUMP_EXTERN);
      break;
    case DEBUGKEY_F3:
      // the names of every live texture go to the debug log
      GxTextureFactory::Instance().Dump();
      GxTextureFlexFactory::Instance().Dump();
      break;
    case DEBUGKEY_F4:
      return OnScreenModeKey();
    case DEBUGKEY_F5:
    case DEBUGKEY_F6:
    case DEBUGKEY_F7:
      if (m_Hooks.setTargetFps) m_Hooks.setTargetFps(vk == DEBUGKEY_F5 ? 60 : vk == DEBUGKEY_F6 ? 30 : 10);
      break;
    case DEBUGKEY_F8:
      if (m_pManager) {
        bool& on = m_pManager->Settings().m_DebugConsole;
        on = !on;
        m_pManager->RequestRedraw();
      }
      break;
    case DEBUGKEY_F11:
      OpenCurrentScriptLine();
      break;
  }
  return 1;
}

int GxDebugTools::OnEscape() {
  GxDebugAdventureSource* adventure = AdventureSource();
  if (adventure && adventure->IsMessageWindowHidden()) return 1;
  auto* system = m_pManager ? dynamic_cast<SeqSystem*>(m_pManager->GetSystemSequence()) : nullptr;
  if (!system) return 1;
  // the quit confirmation: a second Escape closes it again
  if (system->IsShutdownDialogOpen()) system->CloseShutdownDialog(true);
  else system->OnClose();
  return 1;
}

int GxDebugTools::OnScreenModeKey() {
  if (!m_Hooks.changeScreenMode) return 1;
  const bool windowed = !m_Hooks.isWindowedMode || m_Hooks.isWindowedMode();
  // window -> full screen (display mode 2, player's setting 1) and back (0, 0)
  const int to = windowed ? 2 : 0;
  // The player's setting first: the hook (the core's ChangeScreenMode)
  // tells the tasks of the change, and they read the setting (the
  // configuration screen's window and full-screen buttons). A switch that
  // fails leaves the display as it was, and the setting with it.
  if (m_Hooks.setUserScreenMode) m_Hooks.setUserScreenMode(windowed ? 1 : 0);
  if (!m_Hooks.changeScreenMode(to) && m_Hooks.setUserScreenMode) m_Hooks.setUserScreenMode(windowed ? 0 : 1);
  return 1;
}

bool GxDebugTools::OpenCurrentScriptLine() {
  GxQorWorker* worker = GxScript().m_pMainWorker;
  if (!worker || !worker->IsRunning()) {
    LogDebug(u"実行中のスクリプトがないため、エディタで開けません\n");
    return false;
  }
  const GxQorExecStackElement& top = worker->GetExecStack().back();
  const bool stopped = GxScript().m_pQor && GxScript().m_pQor->IsStopped();
  return OpenScriptLine(top.m_Pos.m_ScriptName, GxDebugFrameLine(*worker, top, stopped));
}

bool GxDebugTools::OpenScriptLine(const GxString& scriptName, int line) {
  if (scriptName.empty()) return false;
  const GxString path = GxScriptSourcePath(m_Settings.m_ScriptsFolder, scriptName);
  return GxOpenScriptLine(m_Settings.m_TextEditorCommand, path, line < 1 ? 1 : line);
}
