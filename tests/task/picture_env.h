// Shared set-up of the task tests that draw: one offscreen device for the
// program, a game folder of small generated pictures, a scene (a sequence in
// work slot 0 with layers under it) and picture checks: golden comparison
// with a small tolerance, and the mean colour of a region.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "task/seq_base.h"
#include "task/task_layer.h"
#include "task/task_manage.h"
#include "test_support.h"

namespace pic_test {

struct Picture {
  std::vector<uint32_t> px;  // 0xAARRGGBB, rows top to bottom
  uint32_t w = 0, h = 0;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + static_cast<size_t>(x)]; }
  bool operator==(const Picture& o) const { return w == o.w && h == o.h && px == o.px; }
  Picture Crop(int x, int y, int cw, int ch) const;
};

// The back buffer as it is now.
Picture ReadScreen();

// Mean red, green and blue of a rectangle.
struct Mean {
  double r = 0, g = 0, b = 0;
};
Mean MeanOf(const Picture& p, int x0, int y0, int x1, int y1);
// The mean of a region is within `tolerance` of the colour (0xRRGGBB).
::testing::AssertionResult RegionIs(const Picture& p, int x0, int y0, int x1, int y1, uint32_t rgb, double tolerance = 6);

// Compares the picture with tests/task/golden/<name> (each channel within
// 24, at most one pixel in 200 off) and writes it to the build's picture
// folder so that a person can look at it.
::testing::AssertionResult LikeGolden(const Picture& p, const std::string& name);

// The game folder of the picture tests (the working directory while a test
// runs): cg/a.png, cg/b.png (64 x 64), cg/mask.png (64 x 64, dark at the
// left), cg/error.png, stand/base.png, stand/face.png, stand/sub.png.
const std::string& GameFolder();
// The colours of the generated pictures at a point.
uint32_t PictureA(int x, int y);
uint32_t PictureB(int x, int y);

// A sequence in work slot 0 of its own manager; layers go under it.
class Scene {
 public:
  Scene();
  ~Scene();
  GxTaskManage& Manager() { return m_Tm; }
  GxSeqBase* Sequence() { return m_pSeq; }
  GxTaskLayer* AddLayer(const char16_t* name, float x, float y, float order = 1000);
  // One update step of `delta` microseconds, then the frame drawn.
  Picture Frame(int64_t delta = 16666);
  // Only the update step.
  void Step(int64_t delta = 16666);
  Picture Draw();

 private:
  GxTaskManage m_Tm;
  GxTaskFolder* m_pRoot;
  GxSeqBase* m_pSeq;
};

}  // namespace pic_test
