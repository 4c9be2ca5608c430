// qorrun: runs a compiled scenario's logic without the engine, or with
// --game DIR through the engine's playing screen, headless.
//
//   qorrun CODEFILE [--label NAME] [--max-steps N] [--trace-calls]
//   qorrun --game DIR [--label NAME] [--choose N,N,...] [--raw] [--stuck-frames N]
//
// Text lines and Print go to stdout, one UTF-8 line each; the engine's
// warnings and errors go to stderr. Exit status: 0 the worker ran to its
// end, 1 it stopped on an error (or at --max-steps), 2 the code file could
// not be loaded or the label does not exist.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/walk.h"
#include "base/log.h"
#include "platform/system.h"
#include "script/qor.h"
#include "script/qor_binder.h"
#include "script/qor_builtin.h"
#include "script/qor_worker.h"
#include "script/script_context.h"

namespace {

// Converts the text to UTF-8 and writes it with its newline in a single fwrite call, so each line
// reaches the stream in one piece. Nothing is flushed here; the callers flush stdout where
// ordering against stderr matters.
void PutLine(FILE* f, const GxString& text) {
  std::string s = GxUtf16ToUtf8(text);
  s.push_back('\n');
  std::fwrite(s.data(), 1, s.size(), f);
}

// Each override first lets the base class handle the event as usual, then echoes it to the
// console: text goes to stdout, and warnings and errors go to stderr.
class RunEngine : public GxQor {
 public:
  void OnText(const GxString& text) override {
    GxQor::OnText(text);
    PutLine(stdout, text);
  }
  void OnWarning(const GxString& script, int32_t line, const GxString& message) override {
    GxQor::OnWarning(script, line, message);
    // Flushing stdout first keeps earlier text lines ahead of the warning when both streams share
    // a terminal or file, since stdout may be buffered while stderr is written at once.
    std::fflush(stdout);
    // The printed line is one more than the value passed in, so a line value of 0 prints as
    // line=1.
    PutLine(stderr, GxFormat(u"warn:[Script=\"%s\"/line=%d] %s", script, line + 1, message));
  }
  void OnError(const GxString& script, int32_t line, const GxString& message) override {
    GxQor::OnError(script, line, message);
    std::fflush(stdout);
    PutLine(stderr, GxFormat(u"err:[Script=\"%s\"/line=%d] %s", script, line + 1, message));
  }
};

// Shows a value the way a call trace prints its arguments.
GxString Show(const GxQorVariable& v, int depth = 0) {
  // A string is wrapped in quotes with each quote or backslash escaped, so a"b prints as "a\"b".
  // An array prints its elements recursively. Every other type uses its own ToText form.
  switch (v.GetType()) {
    case QOR_VT_NULL: return u"NULL";
    case QOR_VT_STR: {
      GxString s = u"\"";
      for (char16_t c : v.GetStrRaw()) {
        if (c == u'"' || c == u'\\') s += u'\\';
        s += c;
      }
      return s + u"\"";
    }
    case QOR_VT_ARRAY: {
      GxString s = u"ARRAY(";
      const GxQorArray* a = v.GetArray();
      for (size_t i = 0; i < a->size(); ++i) {
        if (i) s += u", ";
        // Elements of arrays nested deeper than 8 levels print as "..." instead, which keeps the
        // recursion depth bounded.
        s += depth < 8 ? Show((*a)[i], depth + 1) : GxString(u"...");
      }
      return s + u")";
    }
    default: return v.ToText();
  }
}

// When m_Trace is set, a call to a name that FindFunction does not find is printed as
// name(args...) and succeeds with a null result. In every other case the call goes to the base
// binder.
class TraceBinder : public GxQorFunctionBinder {
 public:
  bool m_Trace = false;
  bool CallFunction(const GxString& name, int32_t index, GxQorVariable& args, GxQorWorker* worker,
                    GxQorScriptEntity* entity, GxQorExecStack& stack, GxQorVariable& result) override {
    if (m_Trace && !FindFunction(name)) {
      GxString line = name + u"(";
      // The arguments arrive as a single array variable; GxQorArgCount gives how many of its
      // elements to show.
      for (int i = 0; i < GxQorArgCount(args); ++i) {
        if (i) line += u", ";
        line += Show((*args.GetArray())[static_cast<size_t>(i)]);
      }
      PutLine(stdout, line + u")");
      result.SetNull();
      return true;
    }
    return GxQorFunctionBinder::CallFunction(name, index, args, worker, entity, stack, result);
  }
};

void Usage(FILE* f) {
  std::fputs(
      "usage: qorrun CODEFILE [--label NAME] [--max-steps N] [--trace-calls]\n"
      "       qorrun --game DIR [--label NAME] [--choose N,N,...] [--raw]\n"
      "              [--stuck-frames N]\n"
      "\n"
      "Runs the logic of a compiled scenario (code file in text, binary or\n"
      "compressed form) without the engine: resets the worker, starts at the\n"
      "label (default MAIN) and steps until the worker stops.\n"
      "\n"
      "  --label NAME     start label (default MAIN)\n"
      "  --max-steps N    stop with status 1 after N steps; 0 (the default) means\n"
      "                   no limit\n"
      "  --trace-calls    print calls of built-ins the default set lacks as\n"
      "                   name(arg1, arg2, ...) and let them return null\n"
      "  --help           this text\n"
      "\n"
      "Text lines and Print go to stdout; warnings and errors to stderr.\n"
      "Exit status: 0 ran to the end, 1 stopped on an error or at the step\n"
      "limit, 2 the code file could not be loaded or the label is missing.\n"
      "\n"
      "With --game DIR the game in DIR is played headless through the engine's\n"
      "playing screen (adventure commands run, skip on, nothing drawn, saves in\n"
      "a temporary folder) from the label. Each message is printed as\n"
      "'SPEAKER: text' (or the text alone; ruby as base《ruby》, colours, waits\n"
      "and click waits taken out, %r as a new line), each choice as its items\n"
      "'? N. text'\n"
      "and the item taken '> N. text'; errors and warnings the engine logs are\n"
      "printed as 'error: ...' and 'warning: ...' where they happen.\n"
      "\n"
      "  --game DIR       play the game in DIR instead of running a code file\n"
      "  --choose N,N,... the items (1-based) taken at the choices in order;\n"
      "                   later choices take their first item\n"
      "  --raw            print messages as written, markup and all\n"
      "  --stuck-frames N the run counts as stuck after N frames without a\n"
      "                   message or a choice (default 1800, 30 seconds of play)\n"
      "\n"
      "Exit status with --game: 0 the scenario reached its end or the title,\n"
      "1 the engine logged an error, a --choose item could not be taken or the\n"
      "run got stuck (no message or choice for --stuck-frames), 2 bad usage, DIR\n"
      "is not a game or the label is missing.\n",
      f);
}

}  // namespace

int main(int argc, char** argv) {
  // with --game the engine starts GL: in sanitizer builds its drivers stay
  // loaded so that their own leaks are named and suppressed
  GxKeepDriversLoadedForLeakChecks();
  std::string path, label = "MAIN";
  long long maxSteps = 0;
  bool trace = false;
  std::string game;
  // Options may come in any order, so misuse of the --game-only options is only judged after
  // parsing, once it is known whether --game was given.
  bool gameOnly = false;  // options that only --game takes
  GxWalkOptions walk;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--label" && i + 1 < argc) {
      label = argv[++i];
    } else if (a == "--max-steps" && i + 1 < argc) {
      char* end = nullptr;
      errno = 0;
      const char* text = argv[++i];
      maxSteps = std::strtoll(text, &end, 10);
      // This rejects empty text, trailing characters, out-of-range numbers and negatives. For
      // example, "10x" leaves end at 'x' and exits with 2. "0" is accepted and means no limit.
      if (!end || end == text || *end || errno == ERANGE || maxSteps < 0) {
        std::fprintf(stderr, "qorrun: error: bad step count '%s'\n", argv[i]);
        return 2;
      }
    } else if (a == "--game" && i + 1 < argc) {
      game = argv[++i];
    } else if (a == "--choose" && i + 1 < argc) {
      gameOnly = true;
      const std::string list = argv[++i];
      size_t at = 0;
      for (;;) {
        // The list is split at each comma. For example, "2,1" gives the items "2" and "1". A
        // doubled or trailing comma, as in "2," or "2,,1", produces an empty item and is rejected.
        const size_t comma = list.find(',', at);
        const std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(item.c_str(), &end, 10);
        // The empty check is needed because strtol on an empty item parses nothing, leaves *end as
        // the terminator and returns 0. Items must be between 1 and 1000.
        if (item.empty() || *end || errno == ERANGE || n < 1 || n > 1000) {
          std::fprintf(stderr, "qorrun: error: bad choice list '%s' (items are 1-based numbers)\n", list.c_str());
          return 2;
        }
        walk.choose.push_back(static_cast<int32_t>(n));
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
    } else if (a == "--raw") {
      walk.raw = true;
      gameOnly = true;
    } else if (a == "--stuck-frames" && i + 1 < argc) {
      char* end = nullptr;
      errno = 0;
      const char* text = argv[++i];
      const long long n = std::strtoll(text, &end, 10);
      if (!end || end == text || *end || errno == ERANGE || n < 1) {
        std::fprintf(stderr, "qorrun: error: bad frame count '%s'\n", text);
        return 2;
      }
      walk.stuckFrames = n;
      gameOnly = true;
    } else if (a == "--label" || a == "--max-steps" || a == "--game" || a == "--choose" || a == "--stuck-frames") {
      std::fprintf(stderr, "qorrun: error: %s needs a value\n", a.c_str());
      return 2;
    } else if (a == "--trace-calls") {
      trace = true;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "qorrun: error: unknown option '%s'\n", a.c_str());
      Usage(stderr);
      return 2;
    } else if (path.empty()) {
      path = a;
    } else {
      std::fprintf(stderr, "qorrun: error: more than one code file\n");
      return 2;
    }
  }
  if (!game.empty()) {
    // --max-steps 0 slips through this check because it equals the default. Any positive limit, a
    // code file or --trace-calls together with --game exits with 2.
    if (!path.empty() || maxSteps > 0 || trace) {
      std::fprintf(stderr, "qorrun: error: --game takes no code file, --max-steps or --trace-calls\n");
      return 2;
    }
    walk.label = label;
    // The game walker's own exit status becomes the program's status.
    return GxWalkGame(game, walk, stdout);
  }
  if (gameOnly) {
    std::fprintf(stderr, "qorrun: error: --choose, --raw and --stuck-frames go with --game\n");
    return 2;
  }
  if (path.empty()) {
    Usage(stderr);
    return 2;
  }

  SetLogEcho(true);  // the loader's and readers' messages go to stderr
  GxScriptSeedRandomFromClock();
  RunEngine qor;
  GxQorWorkerEx worker(&qor);
  // The worker is created for this engine and then registered as its main worker, before any
  // script is loaded.
  qor.SetMainWorker(&worker);
  GxQorBuiltinDefault builtins;
  TraceBinder binder;
  binder.m_Trace = trace;
  // The default built-ins are registered into the tracing binder. The binder is then passed to
  // every Step, so built-in calls resolve through it.
  builtins.RegisterFunctions(&binder);

  if (!qor.LoadScriptCodeFromFile(path)) {
    std::fprintf(stderr, "%s: error: cannot load the code file\n", path.c_str());
    return 2;
  }
  // Goto only positions the worker at the label; the steps below do the running.
  if (!worker.Goto(GxUtf8ToUtf16(label), nullptr)) {
    std::fprintf(stderr, "%s: error: label '%s' does not exist\n", path.c_str(), label.c_str());
    return 2;
  }
  long long steps = 0;
  // The loop ends when the worker finishes or the engine reports it has stopped. The limit is
  // checked before each step, so with --max-steps 3 exactly three steps run, and the fourth pass
  // exits with 1 if the worker is still running.
  while (worker.IsRunning() && !qor.IsStopped()) {
    if (maxSteps > 0 && steps >= maxSteps) {
      std::fflush(stdout);
      std::fprintf(stderr, "qorrun: stopped after %lld steps\n", steps);
      return 1;
    }
    worker.Step(&binder);
    ++steps;
  }
  std::fflush(stdout);
  // A stopped engine at this point means the worker halted on an error, which gives status 1. A
  // worker that simply finished gives 0.
  return qor.IsStopped() ? 1 : 0;
}
