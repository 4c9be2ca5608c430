/*
 * Plays a game without a window, starting from a label, and walks every menu choice depth-first.
 * It reports how each path ended, the labels and log lines each path met, and which script lines
 * and labels no path reached. An Explorer drives GxCore one pass at a time through Play, which
 * returns at a choice, an ending, a stall or a script error. At each choice the Explorer
 * serializes the game and permanent data into an OpenChoice, takes the first enabled item, and
 * later restores those bytes to take the others. A Watcher, installed as step observer, log
 * listener and scene observer, records reached lines and entered labels. GxRunHeadless gives the
 * core a private save folder, and the text and JSON writers only format the finished report.
 */
#include "app/explore.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "app/engine_devices.h"
#include "avg/save_file.h"
#include "avg/seq_avg_main.h"
#include "avg/user_data.h"
#include "avg/user_data_perman.h"
#include "base/log.h"
#include "config/config.h"
#include "core/core.h"
#include "script/qor.h"
#include "script/qor_code.h"
#include "script/qor_worker.h"
#include "script/script_context.h"
#include "task/seq_base.h"
#include "task/task_manage.h"
#include "ui/ui_manage.h"

namespace fs = std::filesystem;

namespace {

std::string U8(const GxString& s) { return GxUtf16ToUtf8(s); }

// A log line without its line end.
std::string LogLine(const char16_t* text) {
  // Trailing CR and LF are dropped so each log message fits on one report line.
  std::string s = GxUtf16ToUtf8(GxString(text));
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// The scripts' token lines that hold a statement the worker steps onto:
// declarations, block ends and the closing token of a script are passed
// over without a step of their own, so they never count as unreached.
bool IsStatementLine(const GxQorScriptStep& step) {
  if (step.m_Tokens.empty()) return false;
  switch (step.m_Tokens.front().GetType()) {
    case QOR_TK_BUILTIN:
    case QOR_TK_WORD:
    case QOR_TK_LABEL:
    case QOR_TK_TEXT:
    case QOR_TK_VAR:
    case QOR_TK_VARARY:
    case QOR_TK_COMMAND_START:
    case QOR_TK_EXPR_START:
    case QOR_TK_IF:
    case QOR_TK_WHILE:
    case QOR_TK_FOR:
    case QOR_TK_DO:
    case QOR_TK_CONTINUE:
    case QOR_TK_BREAK:
      return true;
    default:
      return false;
  }
}

// Matches builtin tokens only, so a word or text token with the same spelling does not count.
bool HasBuiltin(const GxQorScriptStep& step, const GxString& name) {
  for (const GxQorToken& t : step.m_Tokens)
    if (t.GetType() == QOR_TK_BUILTIN && t.m_Str == name) return true;
  return false;
}

// The end word of the block a line's command opens ("endtext" after TEXT,
// "endstand" after STAND), or "".
GxString BlockEnd(const GxQorScriptStep& step) {
  // TEXT is tested first, so a line that names both builtins yields "endtext".
  if (HasBuiltin(step, u"text")) return u"endtext";
  if (HasBuiltin(step, u"stand")) return u"endstand";
  return GxString();
}

// Everything the explorer learns from the engine while it plays: the lines
// the worker steps onto, the labels it enters, the log lines.
class Watcher : public GxQorStepObserver, public GxDebugListenerBase, public AvgSceneObserver {
 public:
  // Each script gets an index into m_Reached and one flag per token line. Every global label is
  // keyed by its script and line, so OnStep can name the labels it lands on.
  explicit Watcher(const GxQor& qor) {
    for (const auto& s : qor.GetScripts()) {
      const size_t i = m_Reached.size();
      m_ScriptIndex[s->m_ScriptName] = i;
      m_Reached.emplace_back(s->m_Lines.size(), false);
    }
    for (const GxQorLabelDefinition& l : qor.GetGlobalLabels().All()) m_LabelAt[{l.m_ScriptName, l.m_Line}] = l.m_Name;
  }

  void OnStep(const GxQorWorker&, const GxString& script, int32_t line, uint32_t type) override {
    ++m_Steps;
    ++m_FrameSteps;
    // The index lookup is cached and redone only when the name's address or its text changes, so a
    // run of steps that pass the same name costs one hash lookup.
    if (&script != m_LastName || script != m_LastNameCopy) {
      auto it = m_ScriptIndex.find(script);
      // An unknown script leaves m_Last at SIZE_MAX, and no line is marked.
      m_Last = it == m_ScriptIndex.end() ? SIZE_MAX : it->second;
      m_LastName = &script;
      m_LastNameCopy = script;
    }
    // Negative and out-of-range lines are ignored instead of indexing past the flags.
    if (m_Last != SIZE_MAX && line >= 0 && static_cast<size_t>(line) < m_Reached[m_Last].size())
      m_Reached[m_Last][static_cast<size_t>(line)] = true;
    m_Script = script;
    m_Line = line;
    // A label step is recorded only when a global label is defined at that exact script and line.
    if (type == QOR_TK_LABEL) {
      auto it = m_LabelAt.find({script, line});
      if (it != m_LabelAt.end()) m_Labels.push_back(U8(it->second));
    }
    // Equality fires once per pass, at the step that reaches the limit, because Play resets
    // m_FrameSteps before each pass. At the default INT64_MAX the limit is never reached.
    if (m_FrameSteps == m_RunawayLimit) {
      m_Runaway = true;
      if (GxQorEx* q = GxScript().m_pQor) q->SetStop();
    }
  }

  void OnLogText(const char16_t* text, int level) override {
    // Other levels are ignored. Errors and warnings go to separate lists, which Run drains after
    // each stretch of play.
    if (level == kLogError) m_Errors.push_back(LogLine(text));
    else if (level == kLogWarning) m_Warnings.push_back(LogLine(text));
  }

  void OnSelectOpened() override {
    // The menu's place is the last line stepped before it opened; Run reports this place as the
    // choice's script and line.
    m_MenuScript = m_Script;
    m_MenuLine = m_Line;
    ++m_Shown;
  }
  // Messages and menus both count as shown; this is the signal Play uses to tell a waiting game
  // from a stalled one.
  void OnMessage(const GxString&, const GxString&, bool) override { ++m_Shown; }

  // Indexed by script, then by token line. A flag is set once any path steps onto that line, is
  // shared by all paths and is never reset.
  std::vector<std::vector<bool>> m_Reached;
  std::unordered_map<GxString, size_t> m_ScriptIndex;
  std::map<std::pair<GxString, int32_t>, GxString> m_LabelAt;
  int64_t m_Steps = 0;
  // Steps within the current pass only, for the runaway check.
  int64_t m_FrameSteps = 0;
  int64_t m_Shown = 0;  // messages and menus put before the player
  int64_t m_RunawayLimit = INT64_MAX;
  bool m_Runaway = false;
  GxString m_Script;
  int32_t m_Line = -1;
  GxString m_MenuScript;
  int32_t m_MenuLine = -1;
  // what the path played since its last choice
  std::vector<std::string> m_Labels, m_Errors, m_Warnings;

 private:
  // m_LastName is compared by address; m_LastNameCopy catches a different name stored at a reused
  // address.
  const GxString* m_LastName = nullptr;
  GxString m_LastNameCopy;
  size_t m_Last = SIZE_MAX;
};

// A stand-in for a screen the playing screen hands over to (the title, the
// replay gallery) in a build or a test without it: the path ends there
// instead of logging that the screen is missing.
class SeqStandIn : public GxSeqBase {
 public:
  SeqStandIn(GxTaskManage* manager, GxTaskBase* parent, const char16_t* name) : GxSeqBase(manager, parent, name) {}
};

// What a path carries from its start to its end: the choices and what was
// played before each of them.
struct Prefix {
  std::vector<GxExploreChoice> choices;
  std::vector<std::string> labels, errors, warnings;
  // Summed over every stretch played so far on the path.
  int64_t frames = 0;
};

// A choice whose other items are still to be played.
struct OpenChoice {
  // The serialized game and permanent data at the menu, restored before each remaining item is
  // taken.
  std::vector<uint8_t> game, perman;
  std::vector<int32_t> items;  // left to take
  std::vector<GxString> texts;  // by item - 1
  Prefix prefix;                // up to the menu
  std::string script;
  int32_t line = 0;
};

class Explorer {
 public:
  // Keeps a reference to the options, so they must outlive the Explorer.
  Explorer(const GxExploreOptions& o, GxCore& core) : m_Options(o), m_Core(core) {}

  GxExploreReport Run();

 private:
  enum class Stop { Choice, Ending, Stuck, Error };
  Stop Play(GxExplorePath& path);
  std::string FileOf(const GxString& script) const {
    return U8(m_ScriptsFolder + script + u".qor");
  }
  void Take(int32_t item, const OpenChoice& at, Prefix& prefix);
  void ReturnToScreen();

  const GxExploreOptions& m_Options;
  GxCore& m_Core;
  SeqAvgMain* m_pScreen = nullptr;
  std::unique_ptr<Watcher> m_Watch;
  GxString m_ScriptsFolder;
  // Counts every pass run, including those spent returning to the screen, for the report's total.
  int64_t m_Frames = 0;
};

// Choice text goes into the report as UTF-8, at most 200 bytes.
std::string ChoiceText(const GxString& s) {
  std::string t = U8(s);
  if (t.size() > 200) t.resize(200);
  return t;
}

// Runs passes until something ends the current stretch, checking in a fixed order: runaway loop,
// stopped script, open menu, quit, leaving the playing screen, finished worker, then the idle and
// length limits. path.script, path.line and path.frames are updated after every pass, so whichever
// check fires, the path records where the script last stepped.
Explorer::Stop Explorer::Play(GxExplorePath& path) {
  GxTaskManage* tm = m_Core.GetTaskManage();
  GxUserData& data = *m_Core.GetUserData();
  int64_t idle = 0, frames = 0;
  bool onScreen = false;
  for (;;) {
    // skip mode stays on whatever the script or a choice did to it
    if (GxUIManage* ui = m_Core.GetUIManage()) ui->SetSkipMode(true);
    const int64_t before = m_Watch->m_Shown;
    m_Watch->m_FrameSteps = 0;
    m_Core.RunPass();
    ++frames;
    ++m_Frames;
    path.frames = frames;
    path.script = FileOf(m_Watch->m_Script);
    // Lines are reported 1-based; the watcher's -1, before any step, becomes 0.
    path.line = m_Watch->m_Line + 1;
    GxQorEx* qor = GxScript().m_pQor;
    GxQorWorkerEx* worker = GxScript().m_pMainWorker;
    if (m_Watch->m_Runaway) {
      path.how = "the script ran " + std::to_string(m_Options.maxStepsPerFrame) +
                 " statements in one frame without waiting (a loop?)";
      return Stop::Stuck;
    }
    if (qor && qor->IsStopped()) {
      path.how = "the script stopped on an error";
      return Stop::Error;
    }
    // An open menu is checked before quitting and screen changes, so it takes precedence over
    // them.
    if (data.m_IsSelecting) return Stop::Choice;
    if (m_Core.IsQuit()) {
      path.how = "the game quits";
      return Stop::Ending;
    }
    const GxSeqWorkSlot& slot = tm->GetWorkSlot(0);
    // A pending sequence counts as the target, so a hand-over is seen in the pass that requests
    // it. Leaving counts only after the playing screen has been the target once, so the passes
    // before it takes over do not end the path.
    const GxSeqBase* target = slot.m_Pending ? slot.m_pPending : slot.m_pCurrent;
    if (target == m_pScreen) onScreen = true;
    else if (onScreen) {
      const GxString& name = slot.m_Pending ? slot.m_PendingName : slot.m_CurrentName;
      path.how = "goes to " + U8(name);
      return Stop::Ending;
    }
    // On the playing screen, a main worker that is missing or no longer running ends the path as a
    // finished script.
    if (onScreen && (!worker || !worker->IsRunning())) {
      path.how = "the script ended";
      return Stop::Ending;
    }
    // a player would have nothing to answer: no message, no choice
    idle = m_Watch->m_Shown == before ? idle + 1 : 0;
    if (idle >= m_Options.stuckFrames) {
      path.how = "no message or choice for " + std::to_string(idle) + " frames";
      return Stop::Stuck;
    }
    // maxPathFrames caps the passes of this Play call, that is one stretch between choices, not
    // the whole path.
    if (frames >= m_Options.maxPathFrames) {
      path.how = "still playing after " + std::to_string(frames) + " frames";
      return Stop::Stuck;
    }
  }
}

// Brings the core back to the playing screen before a kept choice is restored. settle runs up to
// 120 passes, until slot 0 has no pending sequence and one running, so a hand-over already
// requested finishes first.
void Explorer::ReturnToScreen() {
  GxTaskManage* tm = m_Core.GetTaskManage();
  auto settle = [&] {
    for (int i = 0; i < 120; ++i) {
      const GxSeqWorkSlot& s = tm->GetWorkSlot(0);
      if (!s.m_Pending && s.m_Running) return;
      m_Core.RunPass();
      ++m_Frames;
    }
  };
  settle();
  if (tm->GetWorkSlot(0).m_pCurrent == m_pScreen) return;
  // the worker is not running (the path ended), so entering the screen steps nothing
  if (GxQorWorkerEx* worker = GxScript().m_pMainWorker) worker->ClearStacks();
  // Asks slot 0 to change back to the playing screen, then settles again so the change completes
  // before the caller loads data.
  tm->ChangeSequence(m_pScreen, 0, 0, 2);
  settle();
}

// Resets prefix to the state kept at the menu, appends the choice taken (item is 1-based and
// indexes texts at item - 1), and tells the screen to decide it; the next Play continues from
// there.
void Explorer::Take(int32_t item, const OpenChoice& at, Prefix& prefix) {
  prefix = at.prefix;
  GxExploreChoice c;
  c.script = at.script;
  c.line = at.line;
  c.item = item;
  c.text = ChoiceText(at.texts[static_cast<size_t>(item - 1)]);
  prefix.choices.push_back(std::move(c));
  m_pScreen->DecideSelect(item);
}

// Sets the engine up for unattended play, starts the label, then repeats Play. A choice met while
// budget remains is kept and its first enabled item is taken at once; any other stop completes a
// path, after which the newest choice with items left is restored and its next item is taken.
// Finally, coverage is built from the watcher's reached lines.
GxExploreReport Explorer::Run() {
  GxExploreReport report;
  report.label = m_Options.label;
  GxTaskManage* tm = m_Core.GetTaskManage();
  m_pScreen = SeqAvgMain::Find(tm);
  GxQorEx* qor = GxScript().m_pQor;
  if (!m_pScreen || !qor || !GxScript().m_pMainWorker) {
    report.startError = "the playing screen or the script engine did not start (see error.log)";
    return report;
  }
  if (qor->GetScripts().empty()) {
    report.startError = "the game has no compiled scenario (bincode/qorcode.mwb)";
    return report;
  }
  m_ScriptsFolder = m_Core.GetSystemConfig()->GetFolder(kFolderScripts);
  // A trailing slash is added so FileOf can join the folder and the script name, e.g. "scenario"
  // and "a" give "scenario/a.qor".
  if (!m_ScriptsFolder.empty() && m_ScriptsFolder.back() != u'/') m_ScriptsFolder += u'/';
  // stand-ins for the screens the playing screen leaves to
  GxAddStandInScreens(tm, m_pScreen);

  GxUserConfig& config = *m_Core.GetUserConfig();
  // Skipping unread text and keeping skip mode after a choice let each stretch run on to its next
  // stop; auto mode is dropped after a choice.
  config.m_AllowSkipUnreadText = true;
  config.m_KeepSkipModeAfterSelect = true;
  config.m_KeepAutoModeAfterSelect = false;
  SetSuppressSlightErrors(false);

  m_Watch = std::make_unique<Watcher>(*qor);
  m_Watch->m_RunawayLimit = m_Options.maxStepsPerFrame;
  // The previous log listener is kept and put back after the walk; the step observer and the scene
  // observer are cleared then, not restored.
  GxDebugListenerBase* oldListener = GetListener();
  SetListener(m_Watch.get());
  GxQorSetStepObserver(m_Watch.get());
  m_pScreen->SetObserver(m_Watch.get());

  m_pScreen->ResetAdventureState(true);
  if (!m_pScreen->StartScenario(GxUtf8ToUtf16(m_Options.label), 0)) {
    report.startError = "the label '" + m_Options.label + "' does not exist";
  } else {
    report.started = true;
    std::vector<OpenChoice> open;
    Prefix prefix;
    GxSaveContext& save = GxGetSaveContext();
    // Drops what the watcher logged, so each stretch is added to a path only once.
    auto forget = [this] {
      m_Watch->m_Labels.clear();
      m_Watch->m_Errors.clear();
      m_Watch->m_Warnings.clear();
    };
    forget();
    for (;;) {
      GxExplorePath path;
      m_Watch->m_Runaway = false;
      const Stop stop = Play(path);
      // what this stretch played joins what the path played before it
      Prefix now = prefix;
      auto join = [](std::vector<std::string>& to, const std::vector<std::string>& from) {
        to.insert(to.end(), from.begin(), from.end());
      };
      join(now.labels, m_Watch->m_Labels);
      join(now.errors, m_Watch->m_Errors);
      join(now.warnings, m_Watch->m_Warnings);
      forget();
      now.frames += path.frames;

      // The budget counts completed paths; a choice met after it is spent ends the path as
      // unfinished.
      const bool budgetLeft = static_cast<int64_t>(report.paths.size()) < m_Options.budget;
      if (stop == Stop::Choice && budgetLeft) {
        OpenChoice c;
        GxUserData& data = *m_Core.GetUserData();
        // Items are read from 1 until GetSelectItem returns null. Every item's text is kept, so
        // texts stays indexed by item - 1, but only visible and enabled items are queued to be
        // taken.
        for (int32_t k = 1; const GxSelectMenuItem* item = data.GetSelectItem(k); ++k) {
          c.texts.push_back(item->m_Text);
          if (item->m_Visible && item->m_Enable) c.items.push_back(k);
        }
        c.script = FileOf(m_Watch->m_MenuScript);
        c.line = m_Watch->m_MenuLine + 1;
        c.prefix = now;
        if (c.items.empty()) {
          path.how = "a choice with no item to take";
          path.result = "stuck";
        } else {
          // Both game and permanent data are kept, so a later branch does not inherit permanent
          // state that earlier branches set.
          const bool saved = SerializeGameData(data, true, save, c.game) &&
                             SerializePermanent(*m_Core.GetUserDataPerman(), true, save, c.perman);
          if (!saved) {
            now.errors.push_back("the explorer could not keep the state at this choice");
            path.result = "error";
            path.how = "the state at a choice could not be saved";
          } else {
            // The first item is taken right away, with no restore, because the engine already sits
            // at this menu; the rest stay queued.
            const int32_t first = c.items.front();
            c.items.erase(c.items.begin());
            open.push_back(std::move(c));
            Take(first, open.back(), prefix);
            // The path goes on past the choice, so no path is completed here.
            continue;
          }
        }
      } else if (stop == Stop::Choice) {
        path.result = "unfinished";
        path.how = "the budget ran out at this choice";
      } else {
        path.result = stop == Stop::Ending ? "ending" : stop == Stop::Stuck ? "stuck" : "error";
      }
      // the path is complete
      path.id = static_cast<int>(report.paths.size()) + 1;
      path.choices = now.choices;
      path.labels = now.labels;
      path.errors = now.errors;
      path.warnings = now.warnings;
      path.frames = now.frames;
      report.paths.push_back(std::move(path));

      // back to the newest choice with an item left
      while (!open.empty() && open.back().items.empty()) open.pop_back();
      if (open.empty()) break;
      // Once the budget is spent, the items still queued on every open choice are counted as
      // unexplored.
      if (static_cast<int64_t>(report.paths.size()) >= m_Options.budget) {
        for (const OpenChoice& c : open) report.unexplored += static_cast<int64_t>(c.items.size());
        break;
      }
      OpenChoice& c = open.back();
      GxUserData& data = *m_Core.GetUserData();
      // a path that stopped on an error or a runaway loop left the engine stopped
      qor->ResetFlags();
      // a path that left the playing screen (to the title) comes back to it
      // first; what the other screens logged meanwhile is no path's
      ReturnToScreen();
      forget();
      // Permanent data is restored before game data. If either step fails, or the restored game is
      // not at its menu, the walk ends with a start error instead of taking an item from the wrong
      // place.
      const bool restored = ReadPermanentBytes(*m_Core.GetUserDataPerman(), c.perman, u"explore", save) &&
                            LoadGameDataBytes(data, c.game, u"explore", true, save);
      if (!restored || !data.m_IsSelecting) {
        report.startError = "the state kept at a choice could not be restored (" + c.script + ":" +
                            std::to_string(c.line) + ")";
        break;
      }
      const int32_t item = c.items.front();
      c.items.erase(c.items.begin());
      Take(item, c, prefix);
    }
  }
  m_pScreen->SetObserver(nullptr);
  GxQorSetStepObserver(nullptr);
  SetListener(oldListener);
  report.frames = m_Frames;

  // coverage
  for (size_t i = 0; i < qor->GetScripts().size(); ++i) {
    const GxQorScript& s = *qor->GetScripts()[i];
    GxExploreScript out;
    out.name = U8(s.m_ScriptName);
    out.file = FileOf(s.m_ScriptName);
    // A copy, so the block fix-up below leaves the watcher's flags as they are.
    std::vector<bool> reached = m_Watch->m_Reached[i];
    // the lines of a TEXT or STAND block are read by its command, never stepped
    for (size_t l = 0; l < s.m_Lines.size(); ++l) {
      const GxString end = BlockEnd(s.m_Lines[l]);
      if (end.empty()) continue;
      // Every line after a TEXT or STAND command, up to and including its end word, takes the
      // command's reached flag, and l jumps to that end line. Without an end word, the block runs
      // to the script's last line.
      size_t k = l + 1;
      for (; k < s.m_Lines.size(); ++k) {
        reached[k] = reached[l];
        if (HasBuiltin(s.m_Lines[k], end)) break;
      }
      l = k;
    }
    for (size_t l = 0; l < s.m_Lines.size(); ++l) {
      if (!IsStatementLine(s.m_Lines[l])) continue;
      ++out.lines;
      const int32_t n = static_cast<int32_t>(l) + 1;
      if (reached[l]) {
        ++out.reached;
      } else if (!out.unreached.empty() && [&] {
                   // joins the last range when only lines without a statement lie between
                   for (int32_t k = out.unreached.back().second; k < n - 1; ++k)
                     if (IsStatementLine(s.m_Lines[static_cast<size_t>(k)])) return false;
                   return true;
                 }()) {
        out.unreached.back().second = n;
      } else {
        out.unreached.push_back({n, n});
      }
    }
    report.scripts.push_back(std::move(out));
  }
  // A global label is unreached when no path stepped onto its own line; labels in scripts the
  // watcher did not index are skipped.
  for (const GxQorLabelDefinition& l : qor->GetGlobalLabels().All()) {
    auto it = m_Watch->m_ScriptIndex.find(l.m_ScriptName);
    if (it == m_Watch->m_ScriptIndex.end()) continue;
    const std::vector<bool>& reached = m_Watch->m_Reached[it->second];
    if (l.m_Line >= 0 && static_cast<size_t>(l.m_Line) < reached.size() && reached[static_cast<size_t>(l.m_Line)])
      continue;
    report.unreachedLabels.push_back({U8(l.m_Name), FileOf(l.m_ScriptName), l.m_Line + 1});
  }
  GxNameExploreEndings(report.paths);
  return report;
}

std::string JsonString(const std::string& s) {
  std::string o = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': o += "\\\""; break;
      case '\\': o += "\\\\"; break;
      case '\n': o += "\\n"; break;
      case '\r': o += "\\r"; break;
      case '\t': o += "\\t"; break;
      default:
        if (c < 0x20) {
          char b[8];
          std::snprintf(b, sizeof b, "\\u%04x", c);
          o += b;
        } else {
          o += static_cast<char>(c);
        }
    }
  }
  return o + "\"";
}

std::string JsonStrings(const std::vector<std::string>& v) {
  std::string o = "[";
  for (size_t i = 0; i < v.size(); ++i) o += (i ? ", " : "") + JsonString(v[i]);
  return o + "]";
}

// One line listing a path's choices, e.g. a.qor:12 #2 "Go left" > a.qor:40 #1 "Stay".
std::string ChoiceList(const std::vector<GxExploreChoice>& choices) {
  if (choices.empty()) return "(no choice)";
  std::string o;
  for (size_t i = 0; i < choices.size(); ++i) {
    const GxExploreChoice& c = choices[i];
    if (i) o += " > ";
    o += c.script + ":" + std::to_string(c.line) + " #" + std::to_string(c.item) + " \"" + c.text + "\"";
  }
  return o;
}

}  // namespace

void GxAddStandInScreens(GxTaskManage* tm, SeqAvgMain* screen) {
  // A SeqStandIn is created only for a name that FindTask does not find, so a game's own screen is
  // kept.
  for (const char16_t* name : {u"SeqTitle", u"SeqRPMode"})
    if (!tm->FindTask(name)) new SeqStandIn(tm, screen->GetParent(), name);
}

bool GxExploreReport::Failed() const {
  // A run fails when it did not start, or when any path got stuck, failed or logged an error;
  // warnings and unfinished paths alone do not fail it.
  if (!started || !startError.empty()) return true;
  for (const GxExplorePath& p : paths)
    if (p.result == "stuck" || p.result == "error" || !p.errors.empty()) return true;
  return false;
}

// Groups ending and error paths by the place they stopped and names each path from its labels,
// skipping the trailing labels the whole group shares. E.g. labels [a, x, end] and [b, end] share
// 1 trailing label, so the paths are named x and b. A path whose labels all lie in the shared tail
// takes its last label; one with no labels takes script:line.
void GxNameExploreEndings(std::vector<GxExplorePath>& paths) {
  std::map<std::pair<std::string, int32_t>, std::vector<GxExplorePath*>> byPlace;
  for (GxExplorePath& p : paths)
    if (p.result == "ending" || p.result == "error") byPlace[{p.script, p.line}].push_back(&p);
  for (auto& [place, group] : byPlace) {
    // the labels every path of the group ends with
    size_t common = group.front()->labels.size();
    for (const GxExplorePath* p : group) {
      const std::vector<std::string>& a = group.front()->labels;
      const std::vector<std::string>& b = p->labels;
      size_t n = 0;
      while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
      common = std::min(common, n);
    }
    for (GxExplorePath* p : group) {
      const std::vector<std::string>& l = p->labels;
      if (l.empty()) p->ending = place.first + ":" + std::to_string(place.second);
      else if (l.size() > common) p->ending = l[l.size() - 1 - common];
      else p->ending = l.back();
    }
  }
}

// Lists each ending once, in the order first reached, with where and how its first path ended and
// every path that reached it. Then come the paths that are not clean endings, in the compiler's
// message form, then coverage, unreached ranges and labels, and a summary.
std::string GxExploreText(const GxExploreReport& r) {
  std::string o;
  if (!r.startError.empty()) o += "explore: error: " + r.startError + "\n";
  // endings in the order first reached
  std::vector<std::string> endings;
  for (const GxExplorePath& p : r.paths)
    if (p.result == "ending" && std::find(endings.begin(), endings.end(), p.ending) == endings.end())
      endings.push_back(p.ending);
  for (const std::string& e : endings) {
    const GxExplorePath* first = nullptr;
    for (const GxExplorePath& p : r.paths)
      if (p.result == "ending" && p.ending == e && !first) first = &p;
    o += "ending " + e + " (" + first->script + ":" + std::to_string(first->line) + ", " + first->how + ")\n";
    for (const GxExplorePath& p : r.paths)
      if (p.result == "ending" && p.ending == e)
        o += "  path " + std::to_string(p.id) + ": " + ChoiceList(p.choices) + "\n";
  }
  int stuck = 0, failed = 0, withWarnings = 0;
  for (const GxExplorePath& p : r.paths) {
    if (p.result == "stuck") ++stuck;
    if (p.result == "error" || !p.errors.empty()) ++failed;
    if (!p.warnings.empty()) ++withWarnings;
    // A clean ending is listed only under its ending above.
    if (p.result == "ending" && p.errors.empty() && p.warnings.empty()) continue;
    if (p.result == "ending") {
      o += "path " + std::to_string(p.id) + " (ending " + p.ending + "): " + ChoiceList(p.choices) + "\n";
    } else {
      // An unfinished path is a note and a stuck or failed one an error, each placed at the line
      // where play last stood.
      o += p.script + ":" + std::to_string(p.line) + ": " + (p.result == "unfinished" ? "note" : "error") +
           ": path " + std::to_string(p.id) + " " +
           (p.result == "stuck" ? "got stuck: " : p.result == "error" ? "failed: " : "not finished: ") + p.how +
           "\n  path " + std::to_string(p.id) + ": " + ChoiceList(p.choices) + "\n";
    }
    for (const std::string& e : p.errors) o += "  error: " + e + "\n";
    for (const std::string& w : p.warnings) o += "  warning: " + w + "\n";
  }
  o += "coverage:\n";
  for (const GxExploreScript& s : r.scripts) {
    char pct[16];
    // A script with no statement line counts as fully covered.
    std::snprintf(pct, sizeof pct, "%.1f", s.lines ? 100.0 * s.reached / s.lines : 100.0);
    o += "  " + s.file + ": " + std::to_string(s.reached) + "/" + std::to_string(s.lines) + " lines (" + pct + "%)\n";
  }
  for (const GxExploreScript& s : r.scripts)
    for (const auto& [a, b] : s.unreached)
      o += s.file + ":" + std::to_string(a) + ": warning: never reached" +
           (b != a ? " (lines " + std::to_string(a) + "-" + std::to_string(b) + ")" : std::string()) + "\n";
  for (const GxExploreLabel& l : r.unreachedLabels)
    o += l.file + ":" + std::to_string(l.line) + ": warning: label '" + l.name + "' is never reached\n";
  o += "explore: " + std::to_string(r.paths.size()) + " path" + (r.paths.size() == 1 ? "" : "s") + ", " +
       std::to_string(endings.size()) + " ending" + (endings.size() == 1 ? "" : "s") + ", " + std::to_string(stuck) +
       " stuck, " + std::to_string(failed) + " with errors, " + std::to_string(withWarnings) + " with warnings, " +
       std::to_string(r.frames) + " frames";
  if (r.unexplored > 0) o += "; the budget ran out with " + std::to_string(r.unexplored) + " choice items unexplored";
  return o + "\n";
}

std::string GxExploreJson(const GxExploreReport& r) {
  // complete is true only when the walk started without error and no item was left unexplored;
  // failed repeats Failed().
  std::string o = "{\n  \"label\": " + JsonString(r.label) + ",\n  \"complete\": " +
                  (r.unexplored == 0 && r.started && r.startError.empty() ? "true" : "false") +
                  ",\n  \"failed\": " + (r.Failed() ? "true" : "false") + ",\n  \"frames\": " + std::to_string(r.frames) +
                  ",\n  \"unexplored\": " + std::to_string(r.unexplored) + ",\n";
  if (!r.startError.empty()) o += "  \"error\": " + JsonString(r.startError) + ",\n";
  o += "  \"paths\": [";
  for (size_t i = 0; i < r.paths.size(); ++i) {
    const GxExplorePath& p = r.paths[i];
    o += std::string(i ? "," : "") + "\n    {\"id\": " + std::to_string(p.id) + ", \"result\": " + JsonString(p.result) +
         ", \"ending\": " + JsonString(p.ending) + ", \"how\": " + JsonString(p.how) + ", \"script\": " +
         JsonString(p.script) + ", \"line\": " + std::to_string(p.line) + ", \"frames\": " + std::to_string(p.frames) +
         ",\n     \"choices\": [";
    for (size_t k = 0; k < p.choices.size(); ++k) {
      const GxExploreChoice& c = p.choices[k];
      o += std::string(k ? ", " : "") + "{\"script\": " + JsonString(c.script) + ", \"line\": " + std::to_string(c.line) +
           ", \"item\": " + std::to_string(c.item) + ", \"text\": " + JsonString(c.text) + "}";
    }
    o += "],\n     \"labels\": " + JsonStrings(p.labels) + ",\n     \"errors\": " + JsonStrings(p.errors) +
         ",\n     \"warnings\": " + JsonStrings(p.warnings) + "}";
  }
  o += "\n  ],\n  \"endings\": [";
  std::vector<std::string> endings;
  for (const GxExplorePath& p : r.paths)
    if (p.result == "ending" && std::find(endings.begin(), endings.end(), p.ending) == endings.end())
      endings.push_back(p.ending);
  for (size_t i = 0; i < endings.size(); ++i) {
    std::string ids;
    for (const GxExplorePath& p : r.paths)
      if (p.result == "ending" && p.ending == endings[i]) ids += (ids.empty() ? "" : ", ") + std::to_string(p.id);
    o += std::string(i ? "," : "") + "\n    {\"name\": " + JsonString(endings[i]) + ", \"paths\": [" + ids + "]}";
  }
  o += "\n  ],\n  \"scripts\": [";
  for (size_t i = 0; i < r.scripts.size(); ++i) {
    const GxExploreScript& s = r.scripts[i];
    std::string ranges;
    for (size_t k = 0; k < s.unreached.size(); ++k)
      ranges += std::string(k ? ", " : "") + "[" + std::to_string(s.unreached[k].first) + ", " +
                std::to_string(s.unreached[k].second) + "]";
    o += std::string(i ? "," : "") + "\n    {\"script\": " + JsonString(s.name) + ", \"file\": " + JsonString(s.file) +
         ", \"lines\": " + std::to_string(s.lines) + ", \"reached\": " + std::to_string(s.reached) +
         ", \"unreached\": [" + ranges + "]}";
  }
  o += "\n  ],\n  \"unreachedLabels\": [";
  for (size_t i = 0; i < r.unreachedLabels.size(); ++i) {
    const GxExploreLabel& l = r.unreachedLabels[i];
    o += std::string(i ? "," : "") + "\n    {\"name\": " + JsonString(l.name) + ", \"file\": " + JsonString(l.file) +
         ", \"line\": " + std::to_string(l.line) + "}";
  }
  return o + "\n  ]\n}\n";
}

// Makes a core for an unattended run: fixed step, the given seed, no drawing and no
// single-instance check. Saves go to saveDirOption or, when it is empty, to a fresh folder under
// the system temp path that is removed afterwards. The core is scoped so it is destroyed before
// the folder goes. Returns an empty string on success, otherwise the reason.
std::string GxRunHeadless(const std::string& saveDirOption, uint32_t seed, GxWindowSystem* windows,
                          GxEngineDevices* devices, const std::function<void(GxCore&)>& run) {
  std::string error;
  // saves, settings and logs of the run go to a folder of its own, so the
  // player's permanent data never learns what the run read
  fs::path saveDir = saveDirOption;
  bool temporary = false;
  if (saveDir.empty()) {
    std::string pattern = (fs::temp_directory_path() / "tessaloom-headless-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place and returns null on failure.
    if (!mkdtemp(pattern.data())) return "no temporary folder for the run's saves";
    saveDir = pattern;
    temporary = true;
  }
  {
    GxCore core;
    core.SetWindowSystem(windows);
    core.SetDevices(devices);
    GxCoreOptions o;
    o.saveDirOverride = GxUtf8ToUtf16(saveDir.string());
    o.fixedStep = true;
    o.hasSeed = true;
    o.seed = seed;
    o.singleInstance = false;
    o.draw = false;
    core.SetOptions(o);
    if (!core.Initialize(nullptr)) {
      error = "the game did not start (see the messages above)";
    } else {
      // run is called only after Initialize succeeds, and Exit follows it.
      run(core);
      core.Exit();
    }
  }
  if (temporary) {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing; the failure is ignored.
    fs::remove_all(saveDir, ec);
  }
  return error;
}

GxExploreReport GxExploreGame(const GxExploreOptions& options, GxWindowSystem* windows, GxEngineDevices* devices) {
  GxExploreReport report;
  report.label = options.label;
  // The report filled in by the callback is kept; only a core that did not start adds a start
  // error to it.
  const std::string error = GxRunHeadless(options.saveDir, options.seed, windows, devices, [&](GxCore& core) {
    Explorer explorer(options, core);
    report = explorer.Run();
  });
  if (!error.empty()) report.startError = error;
  return report;
}
