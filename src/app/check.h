// The whole-game data check (`tessaloom --check`): what a writer runs
// before shipping. The scripts compile (or, without sources, the code file
// loads; with both, the code file is not older than the scripts), every
// picture, sound, voice, movie, motion and image set that the scripts, the
// tables and system/sysconf.ini name exists (loose or in a pack) and loads,
// every table row is valid, every label that a choice, a jump, the replay
// table or the configuration names exists, and the UI layout rows build
// (known modules and types, parents that exist). Messages in the compiler's
// "file:line:col: error|warning: message" form; the readers are the
// engine's own. See docs/check-and-explore.md.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct GxCheckProblem {
  std::string file;  // relative to the game folder
  int32_t line = 0;  // 0: the whole file
  int32_t col = 0;
  bool error = true;
  std::string message;
};

struct GxCheckResult {
  bool usable = false;  // the folder is a game folder (system/sysconf.ini reads)
  std::vector<GxCheckProblem> problems;  // in file and line order
  int errors = 0, warnings = 0;
  int files = 0;  // files opened to see that they load
};

// Checks the game folder `dir` (the working directory is restored after).
GxCheckResult GxCheckGame(const std::string& dir);

// "file:line:col: error: message" (file shown under `shownDir`).
std::string GxFormatCheckProblem(const GxCheckProblem& p, const std::string& shownDir);

// --check: prints every problem and a summary to `out`; 0 clean (warnings
// allowed), 1 errors, 2 not a usable game folder.
int GxRunCheck(const std::string& dir, std::FILE* out);
