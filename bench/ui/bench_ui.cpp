// CPU cost of the message window's text. Runs offscreen:
//   SDL_VIDEODRIVER=offscreen bench_ui
// BM_MessageLayout: laying out a full four-line message (ruby, colour,
// kinsoku) from its text. BM_MessageDraw: drawing it (ruby, shadow, edge,
// glyph for every letter) with its glyphs cached, built and sent to the
// device; the wait for the rasteriser is outside the timing, as in
// bench_graphics. BM_MessageFrame: both, as the frame in which a message
// appears. BM_NewKanji500: the first appearance of 500 kanji no map has
// rendered yet (FreeType rasterising and cache pages filled).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "graphics/font.h"
#include "graphics/graphics.h"
#include "platform/window.h"
#include "ui/message_render.h"

namespace {

const char16_t* const kMessage =
    u"≪吾輩／わがはい≫は猫である。名前はまだ無い。%a(0xFFC040)どこで生れたか%aとんと見当がつかぬ。"
    u"何でも薄暗いじめじめした所で泣いていた事だけは記憶している。吾輩はここで始めて"
    u"≪人間／にんげん≫というものを見た。しかもあとで聞くとそれは書生という「獰悪な種族」であったそうだ。";

struct Scene {
  std::unique_ptr<GxWindowSystem> window;
  GxGlyphMapCache cache;
  GxTextFonts fonts;
  GxTextSettings settings;
  std::unique_ptr<GxMessageLayout> layout;
  bool ok = false;

  Scene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    window = GxCreateSdlWindowSystem(true);
    GxWindowDesc desc;
    desc.title = u"bench";
    if (!window || !window->CreateMainWindow(desc) || !GxGraphics::Initialize(window.get())) return;
    fonts.m_pCache = &cache;
    settings.m_TextWaitTime = 0;
    layout = std::make_unique<GxMessageLayout>(&settings);
    layout->SetTextRegion(0, 0, 800, 160);
    layout->SetMessage(kMessage, true, false, false, false);
    layout->Update(16667);
    Draw();  // the glyphs rendered once, as in a running game
    GxGraphics::Flush();
    GxGraphics::Finish();
    ok = true;
  }
  ~Scene() {
    layout.reset();
    cache.Release();
    GxGraphics::Finalize();
  }
  void Draw() {
    GxTextDrawParams p;
    p.x = 112;
    p.y = 580;
    GxDrawMessageLayout(*layout, fonts, p);
  }
};

Scene& Get() {
  static Scene scene;
  return scene;
}

void BM_MessageLayout(benchmark::State& state) {
  Scene& s = Get();
  for (auto _ : state) {
    s.layout->SetMessage(kMessage, true, false, false, false);
    s.layout->Update(16667);
    benchmark::DoNotOptimize(s.layout->GetShownCount());
  }
  state.counters["letters"] = s.layout->GetShownCount();
  state.counters["lines"] = s.layout->GetCursorY() / s.layout->GetTextTotalHeight() + 1;
}
BENCHMARK(BM_MessageLayout)->Unit(benchmark::kMicrosecond);

void BM_MessageDraw(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    GxGraphics::BeginScene();
    s.Draw();
    GxGraphics::EndScene();
    GxGraphics::Flush();
    state.PauseTiming();
    GxGraphics::Finish();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MessageDraw)->Unit(benchmark::kMicrosecond);

// The engine's part of the draw alone: the quads built and queued; sending
// them to the device (where llvmpipe transforms and bins every vertex on
// this thread) is outside the timing.
void BM_MessageQueue(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    GxGraphics::BeginScene();
    s.Draw();
    state.PauseTiming();
    GxGraphics::EndScene();
    GxGraphics::Flush();
    GxGraphics::Finish();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MessageQueue)->Unit(benchmark::kMicrosecond);

void BM_MessageFrame(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    s.layout->SetMessage(kMessage, true, false, false, false);
    s.layout->Update(16667);
    GxGraphics::BeginScene();
    s.Draw();
    GxGraphics::EndScene();
    GxGraphics::Flush();
    state.PauseTiming();
    GxGraphics::Finish();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MessageFrame)->Unit(benchmark::kMicrosecond);

void BM_NewKanji500(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("no device");
    return;
  }
  char16_t next = 0x4E00;
  for (auto _ : state) {
    state.PauseTiming();
    GxGDIFontMap map;  // a fresh map: none of the 500 is cached
    map.Create(23);
    state.ResumeTiming();
    for (int i = 0; i < 500; ++i) map.GetGlyph(static_cast<char16_t>(next + i));
    state.PauseTiming();
    next = static_cast<char16_t>(next + 500 > 0x9F00 ? 0x4E00 : next + 500);
    map.Release();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NewKanji500)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
