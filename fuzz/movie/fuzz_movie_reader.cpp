// Arbitrary bytes as a movie file, read the way a channel reads one: the
// file layer's source under the FFmpeg decoder, then decoding to the end (a
// bounded number of results) and a seek back. Set-up (the file's folder)
// happens once, outside the loop.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "movie/movie_source.h"
#include "platform/movie_decoder.h"

namespace {

struct Setup {
  std::string path;
  Setup() {
    path = (std::filesystem::temp_directory_path() / ("fuzz_movie_" + std::to_string(getpid()) + ".avi")).string();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  FILE* f = std::fopen(setup.path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  GxMovieSourceFilterFile source;
  if (!source.Open(GxUtf8ToUtf16(setup.path))) return 0;
  auto decoder = GxCreateMovieDecoder();
  GxMovieDecoderError error;
  if (!decoder->Open(&source, &error)) return 0;
  GxMovieVideoFrame video;
  GxMovieAudioChunk audio;
  for (int i = 0; i < 200; ++i) {
    const GxMovieDecodeResult r = decoder->Decode(video, audio, &error);
    if (r == GxMovieDecodeResult::End || r == GxMovieDecodeResult::Error) break;
    if (i == 20) decoder->Seek(0.5);
  }
  return 0;
}
