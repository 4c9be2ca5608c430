// The playing screen on the real core, headless (SDL offscreen video, Mesa's
// software renderer, sound on the engine clock, fixed steps):
//   TESS_BUILD_BENCH=ON, then bench_avg
// "SkipScene200" plays a scene of a background, a character, looping music
// and 200 text lines with instant text in skip mode, from its first line to
// its end (several pages a frame, every frame drawn and presented); the
// figure is the wall time per line (target: at most 2 ms a line, drawing
// included).
// "MessageShownFrame" is one frame of the screen resting on a message that
// waits for a click: the main thread's CPU time per frame and the whole
// process's (the renderer's threads included) are reported as counters.
// These are measurements, never test assertions.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "avg_test_env.h"
#include "config/config.h"
#include "core/core.h"
#include "ui/ui_manage.h"
#include "ui/ui_text_widgets.h"

using namespace avg_test;

namespace {

std::string SceneScript() {
  std::string s =
      "*scene\n"
      "#BGM(\"theme.wav\")\n"
      "#BG(\"room.png\", 0)\n"
      "#SP.LCG(\"葵\", \"normal.png\", \"M\", \"B\", 0, 0)\n";
  for (int i = 1; i <= 200; ++i)
    s += (i % 3 == 0 ? "葵「これは" : "これは") + std::to_string(i) + "行目の文章です。少し長めに書いておく。" +
         (i % 3 == 0 ? "」" : "") + "\n";
  s += "#EXIT\n";
  return s;
}

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One engine for the program: start-up is not what is measured.
struct Bench {
  tess_test::TempDir dir;
  std::unique_ptr<AvgEngine> engine;
  bool ok = false;
  Bench() {
    std::string errors;
    if (!WriteTestGame(dir.path(), {{"scene", SceneScript()}}, "", &errors)) {
      std::fprintf(stderr, "the bench game does not compile:\n%s", errors.c_str());
      return;
    }
    engine = std::make_unique<AvgEngine>(dir.path());
    ok = engine->Start();
  }
  // The scene from its start to its first message, the fade in over.
  bool ToFirstLine() {
    GxUserConfig& u = *engine->Core().GetUserConfig();
    u.m_TextWaitTime = 0;  // instant text
    u.m_AllowSkipUnreadText = true;
    engine->Core().RefreshTextSettings();
    GxUIManage::Get().SetSkipMode(false);
    if (!engine->Play("scene")) return false;
    engine->Screen().FadeFromBlack(0);
    return engine->UntilClickWait(300);
  }
};

Bench* g_Bench = nullptr;
Bench& TheBench() {
  if (!g_Bench) g_Bench = new Bench;
  return *g_Bench;
}

void SkipScene200(benchmark::State& state) {
  Bench& b = TheBench();
  if (!b.ok) {
    state.SkipWithError("the engine did not start");
    return;
  }
  int64_t lines = 0, frames = 0;
  double wall = 0, process = 0;
  for (auto _ : state) {
    if (!b.ToFirstLine()) {
      state.SkipWithError("the scene did not start");
      return;
    }
    b.engine->recorder.lines.clear();
    GxUIManage::Get().SetSkipMode(true);
    const auto t0 = std::chrono::steady_clock::now();
    const double p0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    int f = 0;
    while (b.engine->ScriptRunning() && f < 2000) {
      b.engine->Frames(1);
      ++f;
    }
    const auto t1 = std::chrono::steady_clock::now();
    process += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0;
    wall += std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    GxUIManage::Get().SetSkipMode(false);
    lines += static_cast<int64_t>(b.engine->recorder.lines.size()) + 1;  // and the first one
    frames += f;
  }
  state.counters["lines"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kAvgIterations);
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  // the benchmark's CPU column is the main thread's; the process's includes
  // the software renderer's threads
  state.counters["wall_ms_per_line"] = wall * 1000 / static_cast<double>(lines);
  state.counters["process_cpu_ms_per_line"] = process * 1000 / static_cast<double>(lines);
}
BENCHMARK(SkipScene200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void MessageShownFrame(benchmark::State& state) {
  Bench& b = TheBench();
  if (!b.ok || !b.ToFirstLine()) {
    state.SkipWithError("the scene did not start");
    return;
  }
  b.engine->Frames(30);  // settled: the line complete, the wait mark shown
  const double thread0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID), process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  int64_t frames = 0;
  for (auto _ : state) {
    b.engine->Frames(1);
    ++frames;
  }
  const double thread = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
  const double process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
  state.counters["main_cpu_us_per_frame"] = thread * 1e6 / static_cast<double>(frames);
  state.counters["process_cpu_us_per_frame"] = process * 1e6 / static_cast<double>(frames);
  state.counters["still_waiting"] = b.engine->Screen().GetMessageWindow()->IsClickWaiting() ? 1 : 0;
}
BENCHMARK(MessageShownFrame)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete g_Bench;  // the engine ends before the program's statics go
  return 0;
}
