// CPU cost of a typical frame: one full-screen picture, five large sprites
// with alpha and 400 glyphs of text through a glyph map. Runs offscreen:
//   SDL_VIDEODRIVER=offscreen bench_graphics
// "Submit" measures building and sending the frame (the engine's own cost;
// the wait for the rasteriser is outside the timing); "Present" adds Present
// and the wait, so its wall time is what llvmpipe needs to draw the frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "graphics/draw2d.h"
#include "graphics/font.h"
#include "graphics/graphics.h"
#include "graphics/texture.h"
#include "platform/window.h"

namespace {

struct Scene {
  std::unique_ptr<GxWindowSystem> window;
  GxTexture background, sprite;
  GxGDIFontMap font;
  GxString text;
  bool ok = false;

  Scene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    window = GxCreateSdlWindowSystem(true);
    GxWindowDesc desc;
    desc.title = u"bench";
    if (!window || !window->CreateMainWindow(desc) || !GxGraphics::Initialize(window.get())) return;
    background.CreateTexture(u"bench_bg", 1024, 768, 0, 1);
    background.Fill(0xFF203040u);
    sprite.CreateTexture(u"bench_sprite", 512, 512, 0, 1);
    sprite.Fill(0x80FFC080u);
    font.Create(24);
    const GxString line = u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。ABCabc123";
    while (text.size() < 400) text += line.substr(0, std::min(line.size(), 400 - text.size()));
    for (char16_t c : text) font.GetGlyph(c);  // glyphs rendered once, as in a running game
    ok = true;
  }
  ~Scene() {
    font.Release();
    background.ReleaseAll();
    sprite.ReleaseAll();
    GxGraphics::Finalize();
  }

  void Draw() {
    GxGraphics::BeginScene();
    GxGraphics::Clear(GXCLEAR_TARGET, 0xFF000000u);
    GxDraw2D::ResetStatesFor2D();
    const GxGfxVec2 one{1, 1};
    GxDraw2D::DrawSprite(&background, 0, 0, GxGfxFRect{0, 0, 1024, 768}, one, GxGfxVec3{}, GxGfxVec2{}, GxGfxVec2{},
                         0xFFFFFFFFu, 0, 1);
    for (int i = 0; i < 5; ++i)
      GxDraw2D::DrawSprite(&sprite, 100.0f + i * 120, 80.0f + i * 20, GxGfxFRect{0, 0, 512, 512}, one,
                           GxGfxVec3{0, 0, 0.1f * i}, GxGfxVec2{0.5f, 0.5f}, GxGfxVec2{}, 0xFFFFFFFFu, 0, 2);
    for (int line = 0; line < 10; ++line)
      GxDraw2D::DrawGlyphText(&font, GxStringView(text).substr(line * 40, 40), 40, 400.0f + line * 30, one,
                              0xFFFFFFFFu, 0, 2);
    GxGraphics::EndScene();
  }
};

Scene& Get() {
  static Scene scene;
  return scene;
}

void BM_FrameSubmit(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("no device");
    return;
  }
  const uint64_t before = GxGraphics::GetDrawCallCount();
  for (auto _ : state) {
    s.Draw();
    GxGraphics::Flush();
    state.PauseTiming();
    GxGraphics::Finish();  // the rasteriser's threads are not the frame's CPU cost
    state.ResumeTiming();
  }
  state.counters["draws_per_frame"] =
      static_cast<double>(GxGraphics::GetDrawCallCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FrameSubmit)->Unit(benchmark::kMicrosecond);

void BM_FramePresent(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    s.Draw();
    GxGraphics::Present();
    GxGraphics::Finish();
  }
}
BENCHMARK(BM_FramePresent)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
