#include "gfx_test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "graphics/draw2d.h"
#include "graphics/image.h"
#include "platform/window.h"

namespace gfx_test {
namespace {
std::unique_ptr<GxWindowSystem> gWindow;
}

GxWindowSystem* Window() { return gWindow.get(); }

bool StartDevice() {
  if (!gWindow) {
    gWindow = GxCreateSdlWindowSystem(true);
    if (!gWindow) return false;
    GxWindowDesc desc;
    desc.title = u"tess graphics test";
    if (!gWindow->CreateMainWindow(desc)) return false;
  }
  if (GxGraphics::IsInitialized()) return true;
  return GxGraphics::Initialize(gWindow.get());
}

void StopDevice() { GxGraphics::Finalize(); }

Picture Read(GxSurfaceBase* target) {
  Picture p;
  GxGraphics::ReadPixels(target, p.px, p.w, p.h);
  return p;
}

std::string PicturePath(const std::string& name) {
  std::filesystem::create_directories(TESS_GFX_PICTURES);
  return std::string(TESS_GFX_PICTURES) + "/" + name;
}

void Save(const Picture& p, const std::string& name) {
  std::vector<uint32_t> opaque = p.px;
  for (auto& v : opaque) v |= 0xFF000000u;
  PngWriteFile(GxUtf8ToUtf16(PicturePath(name)), p.w, p.h, opaque.data());
}

void Fresh(uint32_t color) {
  while (GxGraphics::GetRenderTargetDepth(0) > 0) GxGraphics::PopRenderTarget(0);
  GxGraphics::SetRenderTarget(0, nullptr);
  GxGraphics::SetDepthStencil(nullptr);
  GxGraphics::Clear(GXCLEAR_TARGET, color);
  GxDraw2D::ResetStatesFor2D();
  GxGraphics::SetTextureFilter(GXTEXF_POINT);
}

class Env : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(StartDevice()); }
  void TearDown() override {
    StopDevice();
    gWindow.reset();
  }
};

static ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new Env);

}  // namespace gfx_test
