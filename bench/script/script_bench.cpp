// Script engine benchmarks.
//   BM_Statements/cache:1   statements per second of a loop of assignments,
//                           arithmetic, text concatenation, GOIF jumps and
//                           GOSUB/RETURN (compiled code cached by position)
//   BM_Statements/cache:0   the same compiling every expression each time
//   BM_LoadCodeFile/form    loading a code file of 20000 lines in 100 scripts
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qor_asm.h"
#include "script/qor.h"
#include "script/qor_binder.h"
#include "script/qor_builtin.h"
#include "script/qor_worker.h"
#include <cstdio>
#include <cstdlib>

#include "content/content.h"

namespace {

// Assembler source with six variables, a MAIN loop and a SUB. GOIF jumps back while $i < 1000, so
// the loop body and the SUB each run 1000 times per pass.
const char* const kLoop =
    ".var total 6 0\n"
    ".var i 6 0\n"
    ".var a 6 0\n"
    ".var b 6 0\n"
    ".var s 6 \"\"\n"
    ".var t 6 0\n"
    "*MAIN\n"
    "$i = 0\n"
    "*@loop\n"
    "$a = $i * 3 + 7\n"
    "$b = ( $a % 5 ) << 2\n"
    "$s = \"ab\" : $i : \"-\" : $b\n"
    "$total += $a - $b\n"
    "GOSUB ( \"SUB\" , $i )\n"
    "$i ++\n"
    "GOIF ( $i < 1000 , \"@loop\" , \"\" )\n"
    "EXIT\n"
    "*SUB\n"
    "$t = $_ + 1\n"
    "RETURN ( $t )\n";

void BM_Statements(benchmark::State& state) {
  GxQor qor;
  GxQorWorker worker(&qor);
  GxQorBuiltinDefault builtins;
  GxQorFunctionBinder binder;
  builtins.RegisterFunctions(&binder);
  // A non-empty result from Assemble means the program did not assemble, and nothing is measured.
  if (!qor_test::Assemble(qor, kLoop).empty()) {
    state.SkipWithError("program");
    return;
  }
  // Arg 1 keeps compiled expressions cached by position and arg 0 compiles every expression again,
  // which is the difference the two runs show.
  qor.SetCompileCache(state.range(0) != 0);
  int64_t steps = 0;
  for (auto _ : state) {
    // Reset and Goto on every pass so each pass starts at MAIN. steps counts Step calls, not
    // source lines, across all passes.
    worker.Reset();
    worker.Goto(u"MAIN", nullptr);
    while (worker.IsRunning()) {
      worker.Step(&binder);
      ++steps;
    }
    if (qor.IsStopped()) {
      state.SkipWithError("stopped");
      return;
    }
  }
  state.SetItemsProcessed(steps);
  // kIsRate divides the step count by the elapsed time, giving statements per second.
  state.counters["statements/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Statements)->ArgName("cache")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A program of many scripts and lines, like a large game's scenario.
std::string LargeProgram() {
  std::string src = ".var flag 5 0\n";
  for (int s = 0; s < 100; ++s) {
    src += ".script scene" + std::to_string(s) + "\n";
    src += ".var seen 3 0\n";
    src += "*SCENE" + std::to_string(s) + "\n";
    for (int l = 0; l < 199; ++l) {
      switch (l % 5) {
        case 0: src += "> 「台詞です、これは " + std::to_string(l) + " 行目」\n"; break;
        case 1: src += "bg ( \"cg/bg/room" + std::to_string(l) + "\" , 500 , 1 )\n"; break;
        case 2: src += "$seen = $seen + 1 : \"x\"\n"; break;
        case 3: src += "IF ( $flag == " + std::to_string(l) + " ) { $flag ++ }\n"; break;
        default: src += "*@l" + std::to_string(l) + "\n"; break;
      }
    }
  }
  return src;
}

void BM_LoadCodeFile(benchmark::State& state) {
  // Arg 0, 1 or 2 picks the form. The code file is written once, outside the timing, and each
  // iteration loads it.
  static const char kForms[] = {'T', 'B', 'Z'};
  char form = kForms[state.range(0)];
  GxQor source;
  if (!qor_test::Assemble(source, LargeProgram()).empty()) {
    state.SkipWithError("program");
    return;
  }
  char* mem = nullptr;
  size_t memSize = 0;
  // open_memstream gathers everything written to f into a malloc'd buffer. mem and memSize hold
  // the final contents only once the stream is closed, hence the copy after fclose and then the
  // free.
  FILE* f = open_memstream(&mem, &memSize);
  {
    auto writer = GxCreateContentWriter(form, f);
    source.Write(*writer);
    writer->Flush();
  }
  std::fclose(f);
  std::string bytes(mem, memSize);
  std::free(mem);
  for (auto _ : state) {
    // A new GxQor on every pass, so each load starts from an empty program.
    GxQor qor;
    if (!qor.LoadScriptCodeFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()))) {
      state.SkipWithError("load");
      return;
    }
    benchmark::DoNotOptimize(qor.GetScripts().size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  // 100 scripts × 200 lines, matching what LargeProgram generates.
  state.counters["lines"] = 20000;
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_LoadCodeFile)->ArgName("form")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
