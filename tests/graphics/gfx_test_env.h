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

}  // namespace gfx_test
