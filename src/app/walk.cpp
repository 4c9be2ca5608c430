/*
 * Plays the game without a display from one label and prints, as it happens, each message, each
 * choice with the item taken, and each logged error or warning, ending with one "end:" line that
 * says how the run stopped. GxWalkGame enters the game folder, sets up the window system, file
 * cache, packs and devices, then runs Walk inside GxRunHeadless. Walk hooks one Printer in as log
 * listener, script step observer and scene observer, and unhooks it on every way out. Each frame
 * runs one engine pass, then checks in turn for a runaway, a stopped script, an open choice, a
 * quit, a change of screen, the script's end, idleness and the frame limit. It returns 0 on a
 * clean end, 1 when an error was logged or the path stopped or got stuck, and 2 when nothing could
 * start.
 */
#include "app/walk.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "app/engine_devices.h"
#include "app/explore.h"
#include "avg/seq_avg_main.h"
#include "avg/user_data.h"
#include "base/log.h"
#include "config/config.h"
#include "content/file.h"
#include "core/core.h"
#include "input/input.h"
#include "platform/window.h"
#include "script/qor.h"
#include "script/qor_worker.h"
#include "script/script_context.h"
#include "task/seq_base.h"
#include "task/task_manage.h"
#include "ui/text_rules.h"
#include "ui/ui_manage.h"

namespace {

std::string U8(const GxString& s) { return GxUtf16ToUtf8(s); }

// Prints what the playing screen shows and what the engine logs, as it
// happens.
class Printer : public GxQorStepObserver, public GxDebugListenerBase, public AvgSceneObserver {
 public:
  Printer(FILE* out, const GxTextSettings* plain) : m_Out(out), m_pPlain(plain) {}

  void OnStep(const GxQorWorker&, const GxString&, int32_t, uint32_t) override {
    // The test is for equality, so the stop is requested once, when the count reaches the limit
    // exactly; with the default INT64_MAX it never fires. Walk sets m_FrameSteps back to 0 before
    // each pass.
    if (++m_FrameSteps == m_RunawayLimit) {
      m_Runaway = true;
      if (GxQorEx* q = GxScript().m_pQor) q->SetStop();
    }
  }
  void OnLogText(const char16_t* text, int level) override {
    // Every other log level is dropped, so only errors and warnings reach the output and only
    // errors count.
    if (level != kLogError && level != kLogWarning) return;
    std::string s = U8(GxString(text));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // the log's own "err:" / "warn:" gives way to the words a writer reads
    for (const char* tag : {"err:", "warn:"})
      if (s.rfind(tag, 0) == 0) s.erase(0, std::strlen(tag));
    if (level == kLogError) ++m_Errors;
    Put((level == kLogError ? "error: " : "warning: ") + s);
  }
  void OnMessage(const GxString& name, const GxString& text, bool) override {
    ++m_Shown;
    // a message of several lines goes on indented lines of its own
    std::string t;
    // A carriage return is dropped and each line feed is followed by two spaces, so "a\r\nb"
    // prints as "a", then "  b" on the next line.
    for (char c : U8(m_pPlain ? GxMessagePlainText(text, *m_pPlain) : text)) {
      if (c == '\r') continue;
      t += c;
      if (c == '\n') t += "  ";
    }
    Put(name.empty() ? t : U8(name) + ": " + t);
  }
  // An opened choice counts as something shown, so waiting at a menu never adds to the idle count.
  void OnSelectOpened() override { ++m_Shown; }

  void Put(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), m_Out);
    std::fputc('\n', m_Out);
    std::fflush(m_Out);
  }

  int64_t m_Shown = 0, m_Errors = 0, m_FrameSteps = 0;
  int64_t m_RunawayLimit = INT64_MAX;
  bool m_Runaway = false;

 private:
  FILE* m_Out;
  const GxTextSettings* m_pPlain;  // markup taken out with these rules; null: as written
};

// The order of checks in the loop matters: a runaway or stopped script ends the run before an open
// menu is answered, and a choice is taken before the quit, screen and idle checks, which the
// continue then skips for that frame.
int Walk(const GxWalkOptions& options, GxCore& core, FILE* out) {
  GxTaskManage* tm = core.GetTaskManage();
  SeqAvgMain* screen = SeqAvgMain::Find(tm);
  GxQorEx* qor = GxScript().m_pQor;
  if (!screen || !qor || !GxScript().m_pMainWorker) {
    std::fprintf(stderr, "qorrun: error: the playing screen or the script engine did not start (see error.log)\n");
    return 2;
  }
  if (qor->GetScripts().empty()) {
    std::fprintf(stderr, "qorrun: error: the game has no compiled scenario (bincode/qorcode.mwb)\n");
    return 2;
  }
  GxAddStandInScreens(tm, screen);
  GxUserConfig& config = *core.GetUserConfig();
  // Skip also covers unread text and stays on after each choice, so the whole path plays at skip
  // speed; auto mode is turned off after a choice.
  config.m_AllowSkipUnreadText = true;
  config.m_KeepSkipModeAfterSelect = true;
  config.m_KeepAutoModeAfterSelect = false;
  SetSuppressSlightErrors(false);

  // With raw output the markup is printed as written; otherwise the UI's text rules are used, or
  // the defaults when there is no UI.
  const GxTextSettings* plain = nullptr;
  if (!options.raw && core.GetUIManage()) plain = core.GetUIManage()->GetTextSettings();
  if (!options.raw && !plain) plain = &GxTextSettings::Defaults();
  Printer p(out, plain);
  p.m_RunawayLimit = options.maxStepsPerFrame;
  GxDebugListenerBase* oldListener = GetListener();
  SetListener(&p);
  GxQorSetStepObserver(&p);
  screen->SetObserver(&p);
  // The destructor unhooks the Printer on every return, including the early return when the label
  // is missing, so the engine never keeps a pointer to the Printer, which lives on this stack
  // frame, after Walk returns.
  struct Detach {
    SeqAvgMain* s;
    GxDebugListenerBase* l;
    ~Detach() {
      s->SetObserver(nullptr);
      GxQorSetStepObserver(nullptr);
      SetListener(l);
    }
  } detach{screen, oldListener};

  screen->ResetAdventureState(true);
  if (!screen->StartScenario(GxUtf8ToUtf16(options.label), 0)) {
    std::fprintf(stderr, "qorrun: error: the label '%s' does not exist\n", options.label.c_str());
    return 2;
  }
  GxUserData& data = *core.GetUserData();
  // Index of the next entry in options.choose; once all are used, each later menu takes its first
  // open item.
  size_t nextChoice = 0;
  int64_t idle = 0, frames = 0;
  bool onScreen = false;
  std::string how;
  int status = 0;
  for (;;) {
    // Set again before each pass, so skip stays on even where the game turns it off.
    if (GxUIManage* ui = core.GetUIManage()) ui->SetSkipMode(true);
    const int64_t before = p.m_Shown;
    p.m_FrameSteps = 0;
    core.RunPass();
    ++frames;
    GxQorWorkerEx* worker = GxScript().m_pMainWorker;
    if (p.m_Runaway) {
      how = "stuck: the script ran " + std::to_string(options.maxStepsPerFrame) +
            " statements in one frame without waiting (a loop?)";
      status = 1;
      break;
    }
    if (qor->IsStopped()) {
      how = "the script stopped on an error";
      status = 1;
      break;
    }
    if (data.m_IsSelecting) {
      std::vector<int32_t> open;
      // Items are read from 1 until GetSelectItem returns null. Hidden items are neither printed
      // nor taken, disabled ones are printed but never taken: with 1 hidden, 2 disabled and 3
      // enabled, open is {3} and 3 is taken unless a scripted choice says otherwise.
      for (int32_t k = 1; const GxSelectMenuItem* item = data.GetSelectItem(k); ++k) {
        if (!item->m_Visible) continue;
        p.Put("? " + std::to_string(k) + ". " + U8(item->m_Text) + (item->m_Enable ? "" : " (disabled)"));
        if (item->m_Enable) open.push_back(k);
      }
      int32_t take = open.empty() ? 0 : open.front();
      // A scripted choice replaces the default and must be one of the open items, or the run ends
      // with status 1.
      if (nextChoice < options.choose.size()) {
        take = options.choose[nextChoice++];
        if (std::find(open.begin(), open.end(), take) == open.end()) {
          how = "choice item " + std::to_string(take) + " cannot be taken here";
          status = 1;
          break;
        }
      }
      // Take is 0 only when no scripted choice applied and the menu had no open item.
      if (take == 0) {
        how = "stuck: a choice with no item to take";
        status = 1;
        break;
      }
      p.Put("> " + std::to_string(take) + ". " + U8(data.GetSelectItem(take)->m_Text));
      screen->DecideSelect(take);
      // A choice counts as activity, so the idle count starts again from 0.
      idle = 0;
      continue;
    }
    if (core.IsQuit()) {
      how = "the game quits";
      break;
    }
    // A pending screen takes precedence over the current one. Screens before the playing screen
    // first appears do not end the run; once it has been the target, any other target ends it with
    // that screen's name.
    const GxSeqWorkSlot& slot = tm->GetWorkSlot(0);
    const GxSeqBase* target = slot.m_Pending ? slot.m_pPending : slot.m_pCurrent;
    if (target == screen) {
      onScreen = true;
    } else if (onScreen) {
      how = "goes to " + U8(slot.m_Pending ? slot.m_PendingName : slot.m_CurrentName);
      break;
    }
    if (onScreen && (!worker || !worker->IsRunning())) {
      how = "the script ended";
      break;
    }
    // Counts consecutive frames in which nothing new was shown; any message or opened menu sets it
    // back to 0.
    idle = p.m_Shown == before ? idle + 1 : 0;
    if (idle >= options.stuckFrames) {
      how = "stuck: no message or choice for " + std::to_string(idle) + " frames";
      status = 1;
      break;
    }
    if (frames >= options.maxFrames) {
      how = "stuck: still playing after " + std::to_string(frames) + " frames";
      status = 1;
      break;
    }
  }
  // A path that ended normally still fails when it logged an error.
  if (status == 0 && p.m_Errors > 0) status = 1;
  p.Put("end: " + how + " (" + std::to_string(frames) + " frames)");
  return status;
}

}  // namespace

// The folder change is not undone. Status stays 2 if GxRunHeadless never calls the run function,
// and any start error sets it to 2 even after Walk ran.
int GxWalkGame(const std::string& gameDir, const GxWalkOptions& options, FILE* out) {
  if (chdir(gameDir.c_str()) != 0) {
    std::fprintf(stderr, "qorrun: error: cannot enter the game folder '%s': %s\n", gameDir.c_str(),
                 std::strerror(errno));
    return 2;
  }
  // The headless SDL system is tried first, with the plain headless system as a fallback when SDL
  // cannot start.
  std::unique_ptr<GxWindowSystem> windows = GxCreateSdlWindowSystem(true);
  if (!windows) windows = GxCreateHeadlessWindowSystem();
  SetFileCacheCapacity(188743680);
  SetFileCacheFileLimit(1048576);
  AddPackFile(u"syschs.gxp");
  GxEngineDeviceOptions deviceOptions;
  deviceOptions.audioOnClock = true;
  deviceOptions.deterministicMovies = true;
  GxEngineDevices devices(deviceOptions);
  GxUserConfig::SetKeyBindingHooks(
      {&GxInputKeyNameToCode, &GxInputRegisterKey, &GxInputClearKeys, &GxInputSetPadSettings});
  int status = 2;
  const std::string error = GxRunHeadless({}, options.seed, windows.get(), &devices,
                                          [&](GxCore& core) { status = Walk(options, core, out); });
  if (!error.empty()) {
    std::fprintf(stderr, "qorrun: error: %s\n", error.c_str());
    status = 2;
  }
  ClearFileCache();
  ReleasePackFiles();
  return status;
}
