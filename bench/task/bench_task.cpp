// CPU cost of one frame of the task system: 50 picture layers and 200
// running actions (each layer and one actor under it run a move and a fade
// in their two queues), updated, post-updated and drawn. Runs offscreen:
//   SDL_VIDEODRIVER=offscreen bench_task
// "Frame" measures the maintenance pass, the update and post-update walks
// and the render submission (the draw calls sent; the wait for the
// rasteriser is outside the timing). Target: at most 1 ms a frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "graphics/global_targets.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "platform/window.h"
#include "task/seq_base.h"
#include "task/task_layer.h"
#include "task/task_manage.h"

namespace {

constexpr int kLayers = 50;
constexpr int64_t kStep = 16666;

struct Scene {
  std::unique_ptr<GxWindowSystem> window;
  std::filesystem::path folder;
  std::unique_ptr<GxTaskManage> tm;
  std::vector<GxTaskActor*> animated;
  bool ok = false;

  Scene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    window = GxCreateSdlWindowSystem(true);
    GxWindowDesc desc;
    desc.title = u"bench";
    if (!window || !window->CreateMainWindow(desc) || !GxGraphics::Initialize(window.get())) return;
    GxGlobalTargets::Create(1024, 768);
    folder = std::filesystem::temp_directory_path() / ("tess_bench_task_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::vector<uint32_t> px(128 * 128);
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xC0000000u | static_cast<uint32_t>(i * 2654435761u & 0xFFFFFF);
    for (int i = 0; i < 5; ++i)
      PngWriteFile(GxUtf8ToUtf16((folder / ("p" + std::to_string(i) + ".png")).string()), 128, 128, px.data());
    tm = std::make_unique<GxTaskManage>();
    auto* root = new GxTaskFolder(tm.get(), nullptr);
    auto* seq = new GxSeqBase(tm.get(), root, u"SeqBench");
    for (int i = 0; i < kLayers; ++i) {
      auto* layer = new GxTaskLayer(tm.get(), seq);
      layer->SetContentTexture(GxUtf8ToUtf16((folder / ("p" + std::to_string(i % 5) + ".png")).string()), 0);
      layer->SetPosition(GxVector3{static_cast<float>(i % 10) * 90, static_cast<float>(i / 10) * 140, 0});
      layer->SetOrderZ(static_cast<float>(1000 + i % 7));
      animated.push_back(layer);
      animated.push_back(new GxTaskActor(tm.get(), layer));
    }
    tm->ChangeSequence(seq, 0, 0, 0);
    tm->ApplySequenceChanges();
    ok = true;
  }
  ~Scene() {
    tm.reset();
    GxGlobalTargets::Release();
    GxTextureFactory::Instance().Clear();
    GxGraphics::Finalize();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  // Two running actions on every animated actor (a move in queue 0, a fade
  // in queue 1), renewed when they end.
  void KeepActionsRunning() {
    for (GxTaskActor* a : animated) {
      if (a->GetActionQueue(0).empty()) {
        const GxVector3 p = a->GetPosition();
        a->AddMove(GxVector3{p.x + 40, p.y + 20, 0}, 2000, INTER_EASE_INOUT);
        a->AddMove(p, 2000, INTER_EASE_INOUT);
      }
      if (a->GetActionQueue(1).empty()) {
        a->AddFadeOut(1, 1500);
        a->AddFadeIn(1, 1500);
      }
    }
  }

  void Frame(bool animate = true) {
    if (animate) KeepActionsRunning();
    tm->ClearRenderLists(tm->GetRenderBank());
    tm->MaintenancePass();
    tm->UpdateTasks(0, kStep);
    tm->PostUpdateTasks(0, kStep);
    GxGraphics::BeginScene();
    tm->DrawRenderLists();
    GxGraphics::EndScene();  // sends the batch
  }
};

Scene& TheScene() {
  static Scene s;
  return s;
}

void BM_TaskFrame(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no offscreen device");
    return;
  }
  int running = 0;
  for (GxTaskActor* a : s.animated) running += !a->GetActionQueue(0).empty() + !a->GetActionQueue(1).empty();
  for (auto _ : state) {
    s.Frame();
    state.PauseTiming();
    GxGraphics::Finish();  // the rasteriser's work is not the engine's
    state.ResumeTiming();
  }
  running = 0;
  for (GxTaskActor* a : s.animated) running += !a->GetActionQueue(0).empty() + !a->GetActionQueue(1).empty();
  state.counters["layers"] = kLayers;
  state.counters["running_actions"] = running;
  state.SetLabel("target: at most 1 ms of CPU per frame");
}
BENCHMARK(BM_TaskFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same frame when nothing changed: the core skips drawing it, so only
// the walks and the check remain.
void BM_TaskFrameUnchanged(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no offscreen device");
    return;
  }
  for (GxTaskActor* a : s.animated) a->ClearActions();
  s.Frame(false);
  for (auto _ : state) {
    s.tm->ClearRenderLists(0);
    s.tm->MaintenancePass();
    s.tm->UpdateTasks(0, kStep);
    s.tm->PostUpdateTasks(0, kStep);
    if (s.tm->NeedsDraw()) state.SkipWithError("an unchanged frame asked to be drawn");
  }
  state.SetLabel("skipped frame");
}
BENCHMARK(BM_TaskFrameUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::AddCustomContext("target", "at most 1 ms of CPU per frame (update + render submission), 50 layers, 200 running actions");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
