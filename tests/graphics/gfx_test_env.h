// Shared set-up of the graphics tests: one offscreen window and device for
// the whole program, read-back helpers and the picture folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/graphics.h"

namespace gfx_test {

// Starts the device if needed (the tests that restart it call this again).
bool StartDevice();
void StopDevice();
GxWindowSystem* Window();

struct Picture {
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};
// The back buffer (or a render target) as it is now.
Picture Read(GxSurfaceBase* target = nullptr);
// Writes a picture into the build's picture folder.
void Save(const Picture& p, const std::string& name);
std::string PicturePath(const std::string& name);
// Clears the whole back buffer and resets the 2D states.
void Fresh(uint32_t color = 0xFF000000u);

// Pixels inside a box that differ from the background colour (RGB only).
int Ink(const Picture& p, int x0, int y0, int x1, int y1, uint32_t background = 0xFF000000u);
// Compares a crop of the picture with a checked-in picture goldenDir/name:
// at most 0.5% of the pixels may differ by more than 24 in a channel. The
// crop is also saved in the picture folder; with TESS_UPDATE_GOLDEN=1 in
// the environment it replaces the checked-in picture (for a deliberate
// change of the drawing).
void ExpectLikeGolden(const Picture& p, int x0, int y0, int w, int h, const std::string& goldenDir,
                      const std::string& name);

}  // namespace gfx_test
