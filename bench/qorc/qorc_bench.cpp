// Compiling a generated scenario of about 30 MB of source: a full build,
// a build that reuses everything, and an incremental build after one
// script changed.
//
//   qorc_bench [--benchmark_filter=...]   (QORC_BENCH_MB sets the size)
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "qorc.h"

namespace fs = std::filesystem;

namespace {

struct Scenario {
  fs::path dir;
  size_t bytes = 0;
  int files = 0;

  Scenario() {
    dir = fs::temp_directory_path() / ("qorc_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "scripts");
    const char* env = std::getenv("QORC_BENCH_MB");
    const size_t target = static_cast<size_t>(env ? std::atof(env) * 1e6 : 30e6);
    std::mt19937 rng(7);
    const char* lines[] = {
        "美咲「今日はいい天気だね。どこかへ出かけようか」\n",
        "窓の外では、春の風が桜の花びらを運んでいる。俺はしばらくその光景を眺めていた。\n",
        "健太（まさか、あいつがそんなことを言うなんて……）\n",
        "#BG(\"room_day.png\", 1000)\n",
        "#美咲(\"smile.png\", \"M\", \"B\")\n",
        "#VO(\"m0001\")\n",
        "#$affection += 1\n",
        "#IF ($affection > 10 && $route == \"misaki\") {\n  特別な台詞。\n} ELSE {\n  普通の台詞。\n}\n",
        "#SE(\"door.ogg\", 0, 1)\n",
        "#WA.TIME(WAIT)\n",
        "// scene note\n",
        "\n",
    };
    const int weights[] = {30, 40, 20, 2, 2, 3, 2, 2, 2, 2, 2, 6};
    std::discrete_distribution<int> pick(std::begin(weights), std::end(weights));
    while (bytes < target) {
      std::string text = "#GLOBAL $var" + std::to_string(files) + " = 0\n*scene" + std::to_string(files) + "\n";
      if (files == 0) text += "#GLOBAL $affection = 0, $route = \"\"\n#DEFINE WAIT = 500\n";
      int label = 0;
      while (text.size() < 500000) {
        if (rng() % 200 == 0) {
          text += "*@l" + std::to_string(label) + "\n#GOIF($affection > 3, \"@l" + std::to_string(label) + "\", \"\")\n";
          ++label;
        }
        text += lines[pick(rng)];
      }
      text += "#GO(\"scene" + std::to_string((files + 1) % 10000) + "\")\n";
      bytes += text.size();
      std::ofstream(dir / "scripts" / ("s" + std::to_string(files) + ".qor"), std::ios::binary) << text;
      ++files;
    }
    // the last script jumps back to the first
    std::ofstream(dir / "scripts" / "zz_end.qor", std::ios::binary)
        << "*scene" + std::to_string(files) + "\n#GO(\"scene0\")\n";
  }
  ~Scenario() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  qorc::BuildOptions Options(bool cache) const {
    qorc::BuildOptions o;
    o.scriptDir = (dir / "scripts").string();
    o.output = (dir / "bincode" / "qorcode.mwb").string();
    o.cacheFile = cache ? (dir / "bincode" / "modlist.dat").string() : "";
    o.form = 'Z';
    return o;
  }
};

Scenario& Data() {
  static Scenario s;
  return s;
}

void Report(benchmark::State& state, const qorc::BuildResult& r) {
  if (r.errors) state.SkipWithError("the generated scenario did not compile");
  state.counters["compiled"] = r.compiled;
  state.counters["reused"] = r.reused;
}

void BM_FullBuild(benchmark::State& state) {
  Scenario& s = Data();
  qorc::BuildOptions o = s.Options(false);
  o.jobs = static_cast<int>(state.range(0));
  qorc::BuildResult r;
  for (auto _ : state) r = qorc::Build(o);
  Report(state, r);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
  state.counters["source_MB"] = static_cast<double>(s.bytes) / 1e6;
}
BENCHMARK(BM_FullBuild)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_IncrementalBuild(benchmark::State& state) {
  Scenario& s = Data();
  qorc::BuildOptions o = s.Options(true);
  qorc::Build(o);  // fill the cache
  fs::path one = s.dir / "scripts" / "s1.qor";
  qorc::BuildResult r;
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (state.range(0)) {
      struct stat st;
      ::stat(one.c_str(), &st);
      struct utimbuf t{st.st_atime, st.st_mtime + (++step)};
      ::utime(one.c_str(), &t);
    }
    state.ResumeTiming();
    r = qorc::Build(o);
  }
  Report(state, r);
}
BENCHMARK(BM_IncrementalBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
