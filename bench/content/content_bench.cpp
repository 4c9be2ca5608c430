// Reading and writing a large content stream in each form, and loading
// files through packs versus loose files.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <unistd.h>

#include "content/content.h"
#include "content/content_copy.h"
#include "content/file.h"
#include "content/pack.h"

namespace fs = std::filesystem;

namespace {

// Each stream holds this many records, and the records/s counters multiply it by the iteration
// count.
constexpr int kRecords = 20000;

// One record: the kinds of values a motion project or a saved game holds.
void WriteStream(GxContentWriterBase& w) {
  // The magic is built from "TBENCH" and the writer's form letter; ReadStream builds it the same
  // way from the reader's letter, so writer and reader must agree on the form.
  w.WriteHeader(GxContentMagicForForm("TBENCH", w.GetFormLetter()).c_str(), 1);
  // The record count is written up front; ReadListBegin hands it back as n, and the read loop runs
  // exactly that many items.
  w.WriteListBegin("m_Records", "", kRecords);
  GxMatrix m;
  for (int i = 0; i < kRecords; ++i) {
    w.WriteListItemBegin();
    w.Write("m_ID", static_cast<GxS32>(i));
    w.Write("m_Time", static_cast<GxU64>(i) * 1000);
    w.Write("m_Pos", GxVector3{i * 0.5f, -i * 0.25f, 1});
    w.Write("m_Color", GxFColor{0.5f, 0.25f, 1, 1});
    w.Write("m_Visible", (i & 1) != 0);
    w.Write("m_Name", u"レイヤー名前 layer");
    // Only element 12 changes per record, so each stored matrix differs from the last (record 5
    // stores 5.0f there) while the other elements keep their default values.
    m.m[12] = static_cast<float>(i);
    w.Write("m_Matrix", m);
    w.WriteListItemEnd();
  }
  w.WriteListEnd();
  w.Flush();
}

// The read values are overwritten each record and then dropped; the result is true only when the
// reader counted no errors.
bool ReadStream(GxContentReaderBase& r) {
  uint32_t version = 0;
  r.ReadHeader(GxContentMagicForForm("TBENCH", r.GetFormLetter()).c_str(), version);
  uint32_t n = 0;
  r.ReadListBegin("m_Records", n);
  GxS32 id;
  GxU64 t;
  GxVector3 p;
  GxFColor c;
  GxBool v;
  GxString s;
  GxMatrix m;
  for (uint32_t i = 0; i < n; ++i) {
    r.ReadListItemBegin();
    r.Read("m_ID", id);
    r.Read("m_Time", t);
    r.Read("m_Pos", p);
    r.Read("m_Color", c);
    r.Read("m_Visible", v);
    r.Read("m_Name", s);
    r.Read("m_Matrix", m);
    r.ReadListItemEnd();
  }
  r.ReadListEnd();
  return r.GetErrorCount() == 0;
}

std::string Make(char form) {
  GxMemoryStream ms;
  auto w = GxCreateContentWriter(form, ms.File());
  WriteStream(*w);
  // The writer is destroyed before the stream's contents are taken, so the string holds everything
  // the writer produced, its teardown included.
  w.reset();
  return ms.Str();
}

void BM_Write(benchmark::State& state, char form) {
  size_t bytes = 0;
  for (auto _ : state) {
    FILE* f = std::fopen("/dev/null", "wb");
    GxMemoryStream ms;
    auto w = GxCreateContentWriter(form, ms.File());
    WriteStream(*w);
    w.reset();
    // Every pass writes the same stream, so the last size times the iteration count gives the
    // bytes processed.
    bytes = ms.Str().size();
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  // As a rate, 50 passes in one second would report 20000 × 50 = 1,000,000 records/s.
  state.counters["records/s"] = benchmark::Counter(kRecords * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Read(benchmark::State& state, char form) {
  std::string data = Make(form);
  for (auto _ : state) {
    // A new reader is built on every pass, so header parsing is timed along with the records.
    auto r = GxCreateContentReader(reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()), true);
    if (!ReadStream(*r)) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(data.size()) * state.iterations());
  state.counters["records/s"] = benchmark::Counter(kRecords * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The capture names pair with the form letters: 'T' text, 'B' binary, 'Z' compressed.
BENCHMARK_CAPTURE(BM_Write, text, 'T')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, binary, 'B')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, compressed, 'Z')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, text, 'T')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, binary, 'B')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, compressed, 'Z')->Unit(benchmark::kMillisecond);

// 300 files of 1 KiB to 64 KiB, loose and in packs.
struct FileSet {
  fs::path dir;
  std::vector<GxString> names;
  size_t bytes = 0;
  FileSet() {
    dir = fs::temp_directory_path() / ("tess_bench_" + std::to_string(getpid()));
    fs::create_directories(dir / "loose");
    std::mt19937 rng(1);
    std::vector<GxPackInput> in;
    for (int i = 0; i < 300; ++i) {
      std::string name = "cg/bg/画像" + std::to_string(i) + ".png";
      // Sizes cycle through 1024 << (i % 7): file 0 is 1 KiB, file 6 is 64 KiB, file 7 is 1 KiB
      // again; the generator seeded with 1 gives the same bytes on every run.
      std::string data(1024u << (i % 7), '\0');
      for (char& c : data) c = static_cast<char>(rng());
      fs::create_directories((dir / "loose" / fs::u8path(name)).parent_path());
      FILE* f = std::fopen((dir / "loose" / fs::u8path(name)).c_str(), "wb");
      std::fwrite(data.data(), 1, data.size(), f);
      std::fclose(f);
      names.push_back(GxUtf8ToUtf16(name));
      // The same name and bytes go to the loose tree and to the pack input, so all three modes
      // load identical content.
      in.push_back({names.back(), "", data, 0});
      bytes += data.size();
    }
    std::string err;
    // The two packs differ only in the first option flag.
    GxWritePack((dir / "plain.gxp").string(), in, {false, false}, err);
    GxWritePack((dir / "scrambled.gxp").string(), in, {true, false}, err);
  }
  ~FileSet() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// The file set is built on the first call and removed when the program's statics are destroyed.
FileSet& Files() {
  static FileSet set;
  return set;
}

void BM_LoadFiles(benchmark::State& state, int mode) {
  FileSet& set = Files();
  // Releasing first drops any pack a previous run left registered, so mode 0 finds only loose
  // files.
  ReleasePackFiles();
  fs::path old = fs::current_path();
  if (mode == 0) {
    fs::current_path(set.dir / "loose");
  } else {
    // The loose copies live under dir/loose, so with dir as the working directory the names can be
    // found only through the registered pack.
    fs::current_path(set.dir);
    AddPackFile(GxUtf8ToUtf16((set.dir / (mode == 1 ? "plain.gxp" : "scrambled.gxp")).string()));
  }
  GxBinBuffer b;
  for (auto _ : state) {
    for (const GxString& n : set.names)
      if (!LoadFile(b, n, false, true)) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(set.bytes) * state.iterations());
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(set.names.size()) * state.iterations(), benchmark::Counter::kIsRate);
  // The pack and the working directory are restored so the next benchmark starts from the same
  // state.
  ReleasePackFiles();
  fs::current_path(old);
}

BENCHMARK_CAPTURE(BM_LoadFiles, loose, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadFiles, pack_plain, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadFiles, pack_scrambled, 2)->Unit(benchmark::kMillisecond);

}  // namespace
