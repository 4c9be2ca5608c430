// Compiling a generated scenario of about 30 MB of source in 300 scripts: a
// full build (one and two threads), a build with nothing changed, and a
// build after one script changed; with the code file's and the cache's
// sizes and the process's peak memory.
//
//   qorc_bench [--benchmark_filter=...]   (QORC_BENCH_MB sets the size,
//                                          QORC_BENCH_FILES the script count,
//                                          QORC_BENCH_DIR a folder to generate
//                                          into and keep, to time the qorc
//                                          command on the same scenario)
//
// The story text is made of random words, so that it compresses like a real
// scenario's text rather than like one line repeated.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "qorc.h"

namespace fs = std::filesystem;

namespace {

std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

struct Scenario {
  fs::path dir;
  size_t bytes = 0;
  int files = 0;

  bool keep = false;

  Scenario() {
    const char* keepDir = std::getenv("QORC_BENCH_DIR");
    keep = keepDir != nullptr;
    dir = keep ? fs::path(keepDir) : fs::temp_directory_path() / ("qorc_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "scripts");
    const char* mb = std::getenv("QORC_BENCH_MB");
    const char* count = std::getenv("QORC_BENCH_FILES");
    const size_t target = static_cast<size_t>(mb ? std::atof(mb) * 1e6 : 30e6);
    const int fileCount = count ? std::max(1, std::atoi(count)) : 300;
    const size_t perFile = target / static_cast<size_t>(fileCount);
    std::mt19937 rng(7);
    // A vocabulary of 3000 words of hiragana, katakana and kanji.
    std::vector<std::string> words;
    for (int w = 0; w < 3000; ++w) {
      std::string word;
      int len = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < len; ++k) {
        switch (rng() % 3) {
          case 0: word += Utf8(0x3042 + rng() % 80); break;   // hiragana
          case 1: word += Utf8(0x30A2 + rng() % 80); break;   // katakana
          default: word += Utf8(0x4E00 + rng() % 3000); break;  // kanji
        }
      }
      words.push_back(word);
    }
    std::geometric_distribution<int> zipf(0.02);
    auto sentence = [&](int n) {
      std::string s;
      for (int k = 0; k < n; ++k) s += words[static_cast<size_t>(zipf(rng)) % words.size()];
      return s + (rng() % 3 ? "。" : "……");
    };
    const char* names[] = {"美咲", "健太", "先生", "ユイ"};
    const char* commands[] = {
        "#BG(\"room_day.png\", 1000)\n", "#美咲(\"smile.png\", \"M\", \"B\")\n", "#SE(\"door.ogg\", 0, 1)\n",
        "#WA.TIME(WAIT)\n",           "#$affection += 1\n",                 "// scene note\n",
        "\n",
    };
    for (files = 0; files < fileCount; ++files) {
      std::string text = "#GLOBAL $var" + std::to_string(files) + " = 0\n*scene" + std::to_string(files) + "\n";
      if (files == 0) text += "#GLOBAL $affection = 0, $route = \"\"\n#DEFINE WAIT = 500\n";
      int label = 0;
      while (text.size() < perFile) {
        switch (rng() % 10) {
          case 0: case 1: case 2: case 3:
            text += sentence(6 + static_cast<int>(rng() % 12)) + "\n";
            break;
          case 4: case 5: case 6:
            text += std::string(names[rng() % 4]) + "「" + sentence(4 + static_cast<int>(rng() % 10)) + "」\n";
            break;
          case 7:
            text += "#VO(\"v" + std::to_string(rng() % 100000) + "\")\n";
            break;
          case 8:
            text += commands[rng() % 7];
            break;
          default:
            if (rng() % 20 == 0) {
              text += "*@l" + std::to_string(label) + "\n#GOIF($affection > 3, \"@l" + std::to_string(label) + "\", \"\")\n";
              ++label;
            } else {
              text += "#IF ($affection > " + std::to_string(rng() % 20) + ") {\n  " + sentence(8) + "\n} ELSE {\n  " +
                      sentence(8) + "\n}\n";
            }
        }
      }
      text += "#GO(\"scene" + std::to_string(files + 1) + "\")\n";
      bytes += text.size();
      char name[32];
      std::snprintf(name, sizeof name, "s%03d.qor", files);
      std::ofstream(dir / "scripts" / name, std::ios::binary) << text;
    }
    // the last scene jumps back to the first
    std::ofstream(dir / "scripts" / "zz_end.qor", std::ios::binary)
        << "*scene" + std::to_string(files) + "\n#GO(\"scene0\")\n";
  }
  ~Scenario() {
    std::error_code ec;
    if (!keep) fs::remove_all(dir, ec);
  }
  qorc::BuildOptions Options(bool cache) const {
    qorc::BuildOptions o;
    o.scriptDir = (dir / "scripts").string();
    o.output = (dir / "bincode" / "qorcode.mwb").string();
    o.cacheFile = cache ? (dir / "bincode" / "modlist.dat").string() : "";
    o.form = 'Z';
    o.jobs = 2;
    return o;
  }
};

Scenario& Data() {
  static Scenario s;
  return s;
}

double PeakMB() {
  struct rusage ru {};
  ::getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void Report(benchmark::State& state, const qorc::BuildResult& r) {
  if (r.errors) state.SkipWithError("the generated scenario did not compile");
  Scenario& s = Data();
  state.counters["compiled"] = r.compiled;
  state.counters["reused"] = r.reused;
  state.counters["source_MB"] = static_cast<double>(s.bytes) / 1e6;
  std::error_code ec;
  state.counters["code_MB"] = static_cast<double>(fs::file_size(s.dir / "bincode" / "qorcode.mwb", ec)) / 1e6;
  if (fs::exists(s.dir / "bincode" / "modlist.dat"))
    state.counters["cache_MB"] = static_cast<double>(fs::file_size(s.dir / "bincode" / "modlist.dat", ec)) / 1e6;
  state.counters["peak_MB"] = PeakMB();
}

// A build that reuses nothing (no cache).
void BM_FullBuild(benchmark::State& state) {
  Scenario& s = Data();
  qorc::BuildOptions o = s.Options(false);
  o.jobs = static_cast<int>(state.range(0));
  qorc::BuildResult r;
  for (auto _ : state) r = qorc::Build(o);
  Report(state, r);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
}
BENCHMARK(BM_FullBuild)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Arg 0: nothing changed (the code file is up to date); arg 1: one script
// changed (its time moves, as an editor's save does).
void BM_IncrementalBuild(benchmark::State& state) {
  Scenario& s = Data();
  qorc::BuildOptions o = s.Options(true);
  qorc::Build(o);  // fill the cache
  fs::path one = s.dir / "scripts" / "s150.qor";
  qorc::BuildResult r;
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (state.range(0)) {
      struct stat st;
      ::stat(one.c_str(), &st);
      struct utimbuf t {st.st_atime, st.st_mtime + (++step)};
      ::utime(one.c_str(), &t);
    }
    state.ResumeTiming();
    r = qorc::Build(o);
  }
  Report(state, r);
}
BENCHMARK(BM_IncrementalBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
