// The debug overlay that the system sequence draws over every screen: the
// error state with device memory and the adventure layer's wait states, the
// script call stack, then the debug console's lines, each on a dark band.
// See docs/debug.md.
#pragma once

#include <cstdint>
#include <vector>

#include "base/gxstring.h"
#include "graphics/gfx_defs.h"

class GxDebugConsoleOutputEx;
class GxQorWorker;
struct GxQorExecStackElement;

// What the adventure layer waits for (its hold flags), shown on the first
// line; all clear while no adventure screen runs.
struct GxDebugWaitStates {
  int32_t m_Hold_WaitClick = 0;
  int32_t m_Hold_WaitTime = 0;
  int32_t m_Hold_EndOfMovie = 0;
  int32_t m_Hold_EndOfLayerActionAll = 0;
  int32_t m_Hold_EndOfLayerActionSeparate = 0;
  GxString m_Hold_EndOfLayerActionSeparate_LayerName;
  int32_t m_Hold_EndOfBGM = 0;
  int32_t m_Hold_EndOfBGV = 0;
  int32_t m_Hold_EndOfSE = 0;
  int32_t m_Hold_EndOfVoice = 0;
};

// One line of the overlay: its text, colour and the width of its band.
struct GxDebugOverlayRow {
  GxString m_Text;
  GxColor m_Color = 0xFFFFFFFFu;
  float m_BandWidth = 0;
  bool operator==(const GxDebugOverlayRow&) const = default;
};

// What the overlay shows, gathered from the engine.
struct GxDebugOverlayInput {
  int errorCount = 0;
  uint64_t usedMemory = 0;  // bytes of device memory the resources hold
  GxDebugWaitStates waits;
  GxQorWorker* worker = nullptr;        // null or not running: no script
  bool scriptStopped = false;           // the engine stopped on an error
  std::vector<GxString> console;        // oldest first
};

// The rows for a line height of h pixels.
std::vector<GxDebugOverlayRow> BuildDebugOverlayRows(const GxDebugOverlayInput& in, int h);

// The line a writer means by a frame's position, 1-based. A running worker
// stands after the statement it ran, at the end of that line or at the start
// of the next non-empty one; so a position at the start of a line (other
// than a label's) names the statement line before it. A worker stopped on an
// error (`stopped`, for the innermost frame) stands on the failing line.
int32_t GxDebugFrameLine(const GxQorWorker& worker, const GxQorExecStackElement& frame, bool stopped = false);

// Text width in half-width units: 1 for a half-width character, 2 for any other.
int32_t GxDebugHalfWidthUnits(GxStringView text);

// Gathers the engine's state (error count, device memory, the main worker)
// and draws the overlay with glyph map 1 at (x, y).
void DrawDebugOverlay(const GxDebugConsoleOutputEx& console, int x, int y, const GxDebugWaitStates& waits);
// The rows DrawDebugOverlay would draw now (for the redraw check).
std::vector<GxDebugOverlayRow> CurrentDebugOverlayRows(const GxDebugConsoleOutputEx& console,
                                                       const GxDebugWaitStates& waits);
