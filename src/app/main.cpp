// The engine's process entry: command-line options, then the core's
// start-up, main loop and shutdown.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/check.h"
#include "app/engine_devices.h"
#include "app/explore.h"
#include "content/file.h"
#include "core/core.h"
#include "base/file_io.h"
#include "base/log.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "input/input_script.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

// Text printed by --help; the option loop in main parses exactly these names, and --json,
// --budget, --stuck-frames and --label only have an effect together with --explore.
const char kUsage[] =
    "Usage: tessaloom [options]\n"
    "Plays the game in the current folder (or the one given with --game).\n"
    "\n"
    "Options:\n"
    "  --game DIR         run the game in DIR\n"
    "  --save-dir DIR     keep saves, settings and logs in DIR\n"
    "  --headless         no display: offscreen video, message boxes to stderr\n"
    "  --log-stderr       also print every log line to stderr\n"
    "  --frames N         quit after N frames\n"
    "  --fixed-step       every frame is exactly 1/60 s and nothing sleeps\n"
    "  --seed N           seed of the random generators\n"
    "  --input FILE       scripted input events\n"
    "  --screenshot FILE  PNG of the last frame drawn\n"
    "  --frame-log FILE   write the frame timer's ticks and the presents to FILE\n"
    "                     (and when each start-up step ran)\n"
    "  --serial-start     start every step in turn, none beside the graphics device\n"
    "  --check            check the game folder's data and exit (0 clean, 1 problems,\n"
    "                     2 not a game folder)\n"
    "  --explore          play every choice path headless with skip on and report\n"
    "                     endings, unreached lines, errors and coverage (exit 1 when\n"
    "                     a path logs an error or gets stuck)\n"
    "  --json FILE        with --explore: also write the report as JSON\n"
    "  --budget N         with --explore: play at most N paths (default 1000)\n"
    "  --stuck-frames N   with --explore: a path that shows no message and no\n"
    "                     choice for N frames is stuck (default 1800)\n"
    "  --label NAME       with --explore: start at this label (default MAIN)\n"
    "  --help             show this text\n"
    "  --version          show the version\n";

// Accepts a whole base-10 number only: null or empty fails, trailing characters fail ("12x"), and
// a value beyond long long sets errno so it fails too. A sign is accepted ("-5" gives -5), so
// callers check the range themselves.
bool ParseInt(const char* s, long long& out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(s, &end, 10);
  return errno == 0 && end && *end == 0;
}

}  // namespace

// After the options are parsed, exactly one of three runs follows: the data check, the explorer,
// or normal play through the core. Exit status is 0 on success, 1 on a failed start or a failing
// exploration, 2 on bad usage or a report that could not be written, and 3 when a requested
// screenshot is missing.
int main(int argc, char** argv) {
  GxKeepDriversLoadedForLeakChecks();
  GxCoreOptions options;
  std::string gameDir;
  std::string inputFile;
  std::string screenshotFile;
  std::string saveDir;
  std::string frameLogFile;
  bool headless = false;
  bool check = false, explore = false;
  std::string jsonFile;
  GxExploreOptions exploreOptions;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Consumes the next argument as this option's value; an option given last with no value ends
    // the process with status 2 at once.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tessaloom: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("tessaloom %s\n", TESS_VERSION);
      return 0;
    } else if (a == "--game") {
      gameDir = value("--game");
    } else if (a == "--save-dir") {
      saveDir = value("--save-dir");
    } else if (a == "--headless") {
      headless = true;
    } else if (a == "--log-stderr") {
      SetLogEcho(true);
    } else if (a == "--serial-start") {
      options.serialStart = true;
    } else if (a == "--fixed-step") {
      options.fixedStep = true;
    } else if (a == "--frames" || a == "--seed") {
      long long n = 0;
      const char* v = value(a.c_str());
      // A seed must fit in 32 bits, so 4294967296 is refused while 4294967295 is taken; --frames 0
      // passes this check.
      if (!ParseInt(v, n) || n < 0 || (a == "--seed" && n > 0xFFFFFFFFll)) {
        std::fprintf(stderr, "tessaloom: %s expects a non-negative number, got '%s'\n", a.c_str(), v);
        return 2;
      }
      if (a == "--frames") {
        options.maxFrames = n;
      } else {
        options.hasSeed = true;
        options.seed = static_cast<uint32_t>(n);
      }
    } else if (a == "--input") {
      inputFile = value("--input");
    } else if (a == "--screenshot") {
      screenshotFile = value("--screenshot");
    } else if (a == "--frame-log") {
      frameLogFile = value("--frame-log");
    } else if (a == "--check") {
      check = true;
    } else if (a == "--explore") {
      explore = true;
    } else if (a == "--json") {
      jsonFile = value("--json");
    } else if (a == "--label") {
      exploreOptions.label = value("--label");
    } else if (a == "--budget" || a == "--stuck-frames") {
      long long n = 0;
      const char* v = value(a.c_str());
      // Both values must be at least 1, so an exploration can never be given a budget of 0.
      if (!ParseInt(v, n) || n < 1) {
        std::fprintf(stderr, "tessaloom: %s expects a positive number, got '%s'\n", a.c_str(), v);
        return 2;
      }
      (a == "--budget" ? exploreOptions.budget : exploreOptions.stuckFrames) = n;
    } else {
      std::fprintf(stderr, "tessaloom: unknown option '%s' (see --help)\n", a.c_str());
      return 2;
    }
  }
  // the scripted input is read before anything starts, so a bad file ends
  // the run at once with its line numbers
  GxInputScript inputScript;
  if (!inputFile.empty() && !inputScript.LoadFile(inputFile)) {
    for (const auto& e : inputScript.Errors()) std::fprintf(stderr, "%s\n", e.c_str());
    return 2;
  }
  std::error_code ec;
  // Taken before the chdir into the game folder below, so names given on the command line keep
  // meaning what they meant where the engine was started.
  const std::filesystem::path startDir = std::filesystem::current_path(ec);
  // file names on the command line are relative to where the engine was
  // started, not to the game folder it moves into
  auto fromStartDir = [startDir](const std::string& file) {
    std::filesystem::path p(file);
    if (p.is_relative()) p = startDir / p;
    return GxUtf8ToUtf16(p.string());
  };
  // Resolved here, while the start folder is still known, because the chdir into the game folder
  // happens later.
  if (!saveDir.empty()) options.saveDirOverride = fromStartDir(saveDir);
  if (check && explore) {
    std::fprintf(stderr, "tessaloom: --check and --explore are separate runs\n");
    return 2;
  }
  if (!jsonFile.empty() && !explore) {
    std::fprintf(stderr, "tessaloom: --json goes with --explore\n");
    return 2;
  }
  // the data check reads files only: no window, no devices
  if (check) return GxRunCheck(gameDir.empty() ? std::string(".") : gameDir, stdout);
  if (explore) {
    // the explorer always plays without a display, at fixed steps
    headless = true;
    options.fixedStep = true;
    // The last argument 0 keeps an audio driver already chosen in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The explorer's options hold UTF-8 strings, so the resolved UTF-16 path is converted back.
    if (!saveDir.empty()) exploreOptions.saveDir = GxUtf16ToUtf8(fromStartDir(saveDir));
    if (!jsonFile.empty()) jsonFile = GxUtf16ToUtf8(fromStartDir(jsonFile));
  }

  // Without a display SDL falls back to its offscreen driver and the game
  // would run invisibly until killed: say so and stop, unless a video
  // driver was chosen on purpose.
  if (!headless && !GxHasDisplay()) {
    std::fprintf(stderr,
                 "tessaloom: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                 "Run it from a desktop session, or without a display with --headless\n"
                 "(for example: ./scripts/play --headless --frames 600).\n");
    return 1;
  }

  // Every relative name was resolved against the start folder above, so changing folder here does
  // not move the files the caller named.
  if (!gameDir.empty() && chdir(gameDir.c_str()) != 0) {
    std::fprintf(stderr, "tessaloom: cannot enter the game folder '%s': %s\n", gameDir.c_str(), std::strerror(errno));
    return 1;
  }

  // A failed SDL start ends a windowed run, but a headless one falls back to the window system
  // that needs no SDL video.
  std::unique_ptr<GxWindowSystem> windows = GxCreateSdlWindowSystem(headless);
  if (!windows) {
    if (!headless) {
      std::fprintf(stderr, "tessaloom: no display could be opened (SDL video failed); use --headless to run without one\n");
      return 1;
    }
    windows = GxCreateHeadlessWindowSystem();
  }

  // the file cache keeps small files (at most 1 MiB each, 180 MiB in all);
  // the system pack is registered before the configuration is read, so the
  // configuration itself may come from it
  SetFileCacheCapacity(188743680);
  SetFileCacheFileLimit(1048576);
  AddPackFile(u"syschs.gxp");

  // the frame log (developer output, not a player file)
  std::unique_ptr<FILE, int (*)(FILE*)> frameLog(nullptr, &std::fclose);
  if (!frameLogFile.empty()) {
    frameLog.reset(std::fopen(GxUtf16ToUtf8(fromStartDir(frameLogFile)).c_str(), "w"));
    if (!frameLog) {
      std::fprintf(stderr, "tessaloom: cannot write the frame log '%s': %s\n", frameLogFile.c_str(),
                   std::strerror(errno));
      return 2;
    }
  }
  GxEngineDeviceOptions deviceOptions;
  deviceOptions.frameLog = frameLog.get();
  // Audio follows the engine clock whenever there is no display or frames have fixed length.
  deviceOptions.audioOnClock = headless || options.fixedStep;
  deviceOptions.deterministicMovies = options.fixedStep;
  if (!screenshotFile.empty()) deviceOptions.screenshotPath = fromStartDir(screenshotFile);
  GxEngineDevices devices(deviceOptions);
  GxUserConfig::SetKeyBindingHooks(
      {&GxInputKeyNameToCode, &GxInputRegisterKey, &GxInputClearKeys, &GxInputSetPadSettings});

  if (explore) {
    const GxExploreReport report = GxExploreGame(exploreOptions, windows.get(), &devices);
    const std::string text = GxExploreText(report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    // A game that never started gives 2; otherwise 1 when the report counts as failed and 0 when
    // it does not.
    int status = report.started ? (report.Failed() ? 1 : 0) : 2;
    const std::string json = GxExploreJson(report);
    // The callback reports success only when every byte of the JSON went out; a failed write turns
    // the status into 2 even when all paths passed.
    if (!jsonFile.empty() && !GxWriteFileAtomic(GxUtf8ToUtf16(jsonFile), [&json](FILE* f) {
          return std::fwrite(json.data(), 1, json.size(), f) == json.size();
        })) {
      std::fprintf(stderr, "tessaloom: cannot write the report '%s': %s\n", jsonFile.c_str(),
                   GxLastFileWriteError().c_str());
      status = 2;
    }
    // The explore run returns here, before the core singleton below is touched.
    ClearFileCache();
    ReleasePackFiles();
    return status;
  }

  GxCore& core = GxCore::Instance();
  core.SetOptions(options);
  if (FILE* log = frameLog.get()) {
    // The lambda keeps the raw FILE pointer, so it must be removed before the unique_ptr closes
    // the file at the end of main.
    core.GetFrameTimer().SetTickLog([log](int64_t now, int64_t delta, int steps) {
      std::fprintf(log, "tick %lld %lld %d\n", static_cast<long long>(now), static_cast<long long>(delta), steps);
    });
  }
  core.SetWindowSystem(windows.get());
  core.SetDevices(&devices);
  GxInputScriptPlayer player(windows.get(), &devices.Input());
  if (!inputFile.empty()) {
    player.SetScript(inputScript);
    player.SetScreenshotCallback([fromStartDir](const GxString& file) {
      GxGraphics::RequestScreenshot(fromStartDir(GxUtf16ToUtf8(file)));
    });
    // The player is only attached when an input file was given; it then runs at each engine pass.
    core.SetPassHook(&GxInputScriptPlayer::PassHook, &player);
  }
  // Stays 1 when Initialize fails, since the reason was already shown to the player.
  int status = 1;  // a failed start-up was shown in a message box
  const bool started = core.Initialize(nullptr);
  // The start-up profile is written even when start-up failed, so the log shows how far it got.
  if (FILE* log = frameLog.get()) {
    for (const GxStartupStep& step : core.GetStartupProfile().Steps())
      std::fprintf(log, "startup %llu %llu %s %s\n", static_cast<unsigned long long>(step.beginUs),
                   static_cast<unsigned long long>(step.endUs), step.worker ? "worker" : "main", step.name);
  }
  if (started) {
    core.Run();
    core.Exit();
    status = 0;
    // Status 3 marks a run that worked but left out the requested screenshot.
    if (!screenshotFile.empty() && !devices.ScreenshotWritten()) {
      // the run did its work, but what the caller asked for is missing
      std::fprintf(stderr, "tessaloom: the screenshot could not be written to '%s' (see error.log)\n",
                   screenshotFile.c_str());
      status = 3;
    }
  }
  // Removes the tick log before frameLog's destructor closes the file the lambda writes to.
  core.GetFrameTimer().SetTickLog(nullptr);
  ClearFileCache();
  ReleasePackFiles();
  return status;
}
