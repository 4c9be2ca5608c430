// The scenario walk (`qorrun --game DIR`): plays a game's scenario headless
// through the real playing screen with skip on, one path, and prints each
// message (speaker and text) and each choice as it happens, taking the
// first item of a choice or the items the caller gives. See
// docs/script-engine.md.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct GxWalkOptions {
  std::string label = "MAIN";
  std::vector<int32_t> choose;  // items (1-based) for the choices in order; then the first item
  int64_t stuckFrames = 1800;   // frames without a message or a choice before the run counts as stuck
  bool raw = false;             // messages as written (ruby, colour and wait markup kept)
  int64_t maxFrames = 500000;
  int64_t maxStepsPerFrame = 2000000;
  uint32_t seed = 1;
};

// Plays the game in `gameDir` and prints to `out`. Returns the exit status:
// 0 the scenario reached its end (or the title), 1 the engine logged an
// error or the run got stuck, 2 the folder is not a game or the label is
// missing.
int GxWalkGame(const std::string& gameDir, const GxWalkOptions& options, FILE* out);
