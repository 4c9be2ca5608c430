// Movie costs: decoding a 1024 x 768, 30 fps movie (demuxing, decoding and
// the conversion to BGR rows) on the worker side, with and without the
// sink's copy into the movie texture, and the main thread's share of a
// playing movie: the upload of each new picture.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "graphics/graphics.h"
#include "movie/movie.h"
#include "movie/movie_renderer.h"
#include "movie/movie_source.h"
#include "movie_maker.h"
#include "platform/window.h"

namespace {

constexpr int kFrames = 90;  // three seconds

const std::string& MoviePath(const char* format, const char* video, const char* ext) {
  static std::string paths[4];
  static int made = 0;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("bench_movie_" + std::to_string(getpid()) + ext)).string();
  for (int i = 0; i < made; ++i)
    if (paths[i] == path) return paths[i];
  movie_test::MovieRecipe recipe;
  recipe.format = format;
  recipe.videoCodec = video;
  recipe.audioCodec = "mp2";
  recipe.width = 1024;
  recipe.height = 768;
  recipe.frames = kFrames;
  recipe.videoBitRate = 8000000;
  std::string error;
  if (!movie_test::MakeMovie(path, recipe, &error)) std::fprintf(stderr, "cannot make the movie: %s\n", error.c_str());
  paths[made] = path;
  return paths[made++];
}

bool StartDevice() {
  static std::unique_ptr<GxWindowSystem> window;
  if (GxGraphics::IsInitialized()) return true;
  window = GxCreateSdlWindowSystem(true);
  GxWindowDesc desc;
  desc.title = u"bench movie";
  return window && window->CreateMainWindow(desc) && GxGraphics::Initialize(window.get());
}

// Decodes the whole movie; with a texture, every picture also goes through
// the sink.
void DecodeAll(benchmark::State& state, const std::string& path, GxTextureMovie* texture) {
  int64_t pictures = 0;
  GxMovieRenderer sink(texture, false);
  for (auto _ : state) {
    GxMovieSourceFilterFile source;
    source.Open(GxUtf8ToUtf16(path));
    auto decoder = GxCreateMovieDecoder();
    if (!decoder->Open(&source, nullptr)) {
      state.SkipWithError("cannot open the movie");
      return;
    }
    GxMovieVideoFrame video;
    GxMovieAudioChunk audio;
    for (;;) {
      const GxMovieDecodeResult r = decoder->Decode(video, audio, nullptr);
      if (r == GxMovieDecodeResult::Video) {
        ++pictures;
        if (texture) sink.DoRenderSample(video);
      } else if (r != GxMovieDecodeResult::Audio) {
        break;
      }
    }
  }
  // movie seconds decoded per second of wall time
  state.counters["x_realtime"] =
      benchmark::Counter(double(pictures) / 30.0, benchmark::Counter::kIsRate);
  state.counters["pictures"] = double(pictures) / double(state.iterations());
}

void BM_DecodeMpeg4Avi(benchmark::State& state) {
  DecodeAll(state, MoviePath("avi", "mpeg4", ".avi"), nullptr);
}
BENCHMARK(BM_DecodeMpeg4Avi)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeH264Mp4(benchmark::State& state) {
  DecodeAll(state, MoviePath("mp4", "libx264", ".mp4"), nullptr);
}
BENCHMARK(BM_DecodeH264Mp4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeMpeg1(benchmark::State& state) {
  DecodeAll(state, MoviePath("mpeg", "mpeg1video", ".mpg"), nullptr);
}
BENCHMARK(BM_DecodeMpeg1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeMpeg1IntoTexture(benchmark::State& state) {
  if (!StartDevice()) {
    state.SkipWithError("no graphics device");
    return;
  }
  GxTextureMovie texture;
  texture.Create(u"bench", 1024, 768);
  DecodeAll(state, MoviePath("mpeg", "mpeg1video", ".mpg"), &texture);
  texture.ReleaseAll();
}
BENCHMARK(BM_DecodeMpeg1IntoTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

// The main thread's cost per new picture of a playing 1024 x 768 movie: the
// upload of the current buffer when it is drawn.
void BM_UploadPerPicture(benchmark::State& state) {
  if (!StartDevice()) {
    state.SkipWithError("no graphics device");
    return;
  }
  GxTextureMovie texture;
  texture.Create(u"bench", 1024, 768);
  GxMovieRenderer sink(&texture, false);
  GxMovieVideoFrame frame;
  frame.width = 1024;
  frame.height = 768;
  frame.stride = 1024 * 3;
  frame.bgr.assign(size_t(frame.stride) * frame.height, 0x80);
  for (auto _ : state) {
    state.PauseTiming();
    sink.DoRenderSample(frame);  // the worker's side
    state.ResumeTiming();
    texture.PrepareDraw();
    GxGraphics::Finish();
  }
  texture.ReleaseAll();
}
BENCHMARK(BM_UploadPerPicture)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
