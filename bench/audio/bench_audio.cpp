// Audio throughput: the time to decode one streaming chunk must stay far
// below the chunk's own duration, and a full mix of every channel far below
// real time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "audio/gx_audio.h"
#include "audio/gx_sound.h"
#include "platform/clock.h"
#include "sound_fixtures.h"

using namespace tess_audio_test;

namespace {

struct Folder {
  Folder() {
    path = std::filesystem::temp_directory_path() / ("tess_bench_audio_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    std::filesystem::current_path(path);
    std::ofstream("music.wav", std::ios::binary) << MakeWav(IndexSignal(44100 * 8));
    std::ofstream("music.ogg", std::ios::binary) << MakeOgg(Sine(44100 * 8, 440, 44100, 9000), 2, 44100);
    std::ofstream("se.wav", std::ios::binary) << MakeWav(Sine(4410, 880, 44100, 9000));
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

Folder& Files() {
  static Folder f;
  return f;
}

// Decoding half a second of Ogg Vorbis (one chunk of the queued back end).
void BM_OggDecodeHalfSecondChunk(benchmark::State& state) {
  Files();
  GxSoundLoaderOgg ogg;
  ogg.Open(u"music.ogg");
  std::vector<uint8_t> chunk(44100 * 4 / 2);
  for (auto _ : state) {
    uint32_t got = 0;
    if (ogg.IsEnd()) ogg.Seek(0);
    ogg.Read(chunk.data(), uint32_t(chunk.size()), &got);
    benchmark::DoNotOptimize(got);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chunk.size()));
}
BENCHMARK(BM_OggDecodeHalfSecondChunk);

// One second of output from every stream channel of each back end.
template <typename Engine>
void RenderAllChannels(benchmark::State& state, Engine& engine) {
  for (int c = 0; c < GxSoundEngineBase::kStreamPlayers; ++c) {
    engine.PlayStream(c, c % 2 ? u"music.ogg" : u"music.wav", -1, 0, 0, engine.FullVolume(), 0);
  }
  std::vector<int16_t> out(44100 * 2);
  for (auto _ : state) engine.Render(out.data(), 44100);
  state.counters["x_realtime"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RingMix32StreamsOneSecond(benchmark::State& state) {
  Files();
  GxSound sound;
  sound.Initialize(nullptr, false, GxAudioOutput::Manual);
  RenderAllChannels(state, sound);
  sound.Finalize();
}
BENCHMARK(BM_RingMix32StreamsOneSecond)->Unit(benchmark::kMillisecond);

void BM_QueuedRender32StreamsOneSecond(benchmark::State& state) {
  Files();
  GxAudio audio;
  audio.Initialize(false, GxAudioOutput::Manual);
  RenderAllChannels(state, audio);
  audio.Finalize();
}
BENCHMARK(BM_QueuedRender32StreamsOneSecond)->Unit(benchmark::kMillisecond);

// A one-shot of a cached effect: no file access after the first play.
void BM_OneShotFromCache(benchmark::State& state) {
  Files();
  GxManualClock clock(1000);
  GxSetClock(&clock);
  GxSound sound;
  sound.Initialize(nullptr, false, GxAudioOutput::Manual);
  for (auto _ : state) {
    clock.Advance(10);
    sound.PlayOneShot(nullptr, u"se.wav", 0, 0, 0, 0.0);
    sound.StopAllOneShots();
  }
  sound.Finalize();
  GxSetClock(nullptr);
}
BENCHMARK(BM_OneShotFromCache);

}  // namespace

BENCHMARK_MAIN();
