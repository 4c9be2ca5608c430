// The branch explorer (`tessaloom --explore`): plays the game headless at
// full speed with skip on from its first label, takes every choice depth
// first and keeps the state at each choice in memory (a saved game and the
// permanent data), so the shared start of two paths is played once. It
// reports the endings reached with the choices that lead there, the script
// lines and labels no path reached, the errors and warnings each path
// logged, the coverage of each script, and paths that got stuck (nothing
// for the player to answer, no message and no choice, for a number of
// frames) or ran away (a loop that never waits inside one frame). See docs/check-and-explore.md.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct GxExploreOptions {
  std::string label = "MAIN";   // where the scenario starts
  int64_t budget = 1000;        // the most paths played; the rest is reported as not explored
  int64_t stuckFrames = 1800;   // frames without a message or a choice before a path counts as stuck
  int64_t maxPathFrames = 500000;        // frames of one path (from its last choice)
  int64_t maxStepsPerFrame = 2000000;    // tokens in one frame before the script counts as a runaway loop
  uint32_t seed = 1;
  std::string jsonFile;         // empty: no JSON report (a path relative to the start folder, resolved by the caller)
  std::string saveDir;          // empty: a temporary folder, removed afterwards
};

// One choice taken on a path.
struct GxExploreChoice {
  std::string script;  // file as shown (scripts/common.qor)
  int32_t line = 0;    // the menu's line, 1-based
  int32_t item = 0;    // 1-based
  std::string text;
};

struct GxExplorePath {
  int id = 0;
  std::vector<GxExploreChoice> choices;
  // "ending", "stuck", "error" (the script stopped on an error), "unfinished"
  // (the budget ran out at a choice)
  std::string result;
  std::string ending;   // the ending's name (see NameEndings)
  std::string how;      // "returns to SeqTitle", "the script ended", ...
  std::string script;   // where it ended
  int32_t line = 0;
  int64_t frames = 0;
  std::vector<std::string> labels;    // global labels entered, in order
  std::vector<std::string> errors;    // log lines, without the line end
  std::vector<std::string> warnings;
};

struct GxExploreScript {
  std::string name;  // script name (lower case, no extension)
  std::string file;  // as shown
  int32_t lines = 0;    // lines holding a statement
  int32_t reached = 0;
  std::vector<std::pair<int32_t, int32_t>> unreached;  // 1-based ranges of statement lines
};

struct GxExploreLabel {
  std::string name, file;
  int32_t line = 0;
};

struct GxExploreReport {
  std::string label;
  std::vector<GxExplorePath> paths;
  std::vector<GxExploreScript> scripts;
  std::vector<GxExploreLabel> unreachedLabels;
  int64_t unexplored = 0;  // choice items left when the budget ran out
  int64_t frames = 0;
  bool started = false;
  std::string startError;
  bool Failed() const;     // a path logged an error, got stuck or stopped
};

// Runs the exploration in the current folder (the game folder). Needs no
// display (the window system is the caller's: headless SDL or none).
class GxWindowSystem;
class GxEngineDevices;
class GxCore;

// Starts the core on the current folder without a display: fixed steps, no
// drawing, no single-instance lock, saves and settings in `saveDir` (empty:
// a temporary folder, removed afterwards). Calls `run` with the started
// core, then shuts it down. Returns "" or why the game did not start.
std::string GxRunHeadless(const std::string& saveDir, uint32_t seed, GxWindowSystem* windows,
                          GxEngineDevices* devices, const std::function<void(GxCore&)>& run);
GxExploreReport GxExploreGame(const GxExploreOptions& options, GxWindowSystem* windows, GxEngineDevices* devices);

// Puts stand-ins for the screens the playing screen leaves to (the title,
// the replay gallery) where the game has none, so a run ends there.
class GxTaskManage;
class SeqAvgMain;
void GxAddStandInScreens(GxTaskManage* manager, SeqAvgMain* screen);

// Gives paths that end at the same place different names when they passed
// different labels on the way (the last label before the labels they all
// share), so that two routes meeting in one closing scene are two endings.
void GxNameExploreEndings(std::vector<GxExplorePath>& paths);

// The report as text (what the terminal shows) and as JSON.
std::string GxExploreText(const GxExploreReport& report);
std::string GxExploreJson(const GxExploreReport& report);
