// Arbitrary bytes as a movie file, read the way a channel reads one: the
// file layer's source under the FFmpeg decoder, then decoding to the end (a
// bounded number of results) and a seek back. Set-up (the file) happens
// once, outside the loop.
//
// The file lives in memory (a memfd, opened by its /proc/self/fd path like
// any file): rewriting a file on a disk for every input cost a fifth of the
// processor time, as the file system flushes a file truncated and rewritten
// when it is closed.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "movie/movie_source.h"
#include "platform/movie_decoder.h"

namespace {

struct Setup {
  int fd = -1;
  std::string path;
  Setup() {
    fd = memfd_create("fuzz_movie", MFD_CLOEXEC);
    if (fd >= 0) {
      path = "/proc/self/fd/" + std::to_string(fd);
    } else {
      path = (std::filesystem::temp_directory_path() / ("fuzz_movie_" + std::to_string(getpid()) + ".avi")).string();
    }
  }
  bool Write(const uint8_t* data, size_t size) {
    if (fd < 0) {
      FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) return false;
      if (size) std::fwrite(data, 1, size, f);
      std::fclose(f);
      return true;
    }
    if (ftruncate(fd, 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
};

}  // namespace

// FFmpeg's libraries are not instrumented: AddressSanitizer checks only the
// engine's own reads and writes around them, yet every block FFmpeg frees
// still waits in its quarantine. With the default 256 MiB each new block
// lands on fresh pages, and page faults and zeroing took a third of the
// time. With 4 MiB, a block stays poisoned for the next 4 MiB of frees: a
// use right after a free, the usual slip, is still caught.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (!setup.Write(data, size)) return 0;

  GxMovieSourceFilterFile source;
  if (!source.Open(GxUtf8ToUtf16(setup.path))) return 0;
  auto decoder = GxCreateMovieDecoder();
  GxMovieDecoderError error;
  if (!decoder->Open(&source, &error)) return 0;
  // the picture and sound buffers live on from input to input, as a
  // player's do from frame to frame
  static GxMovieVideoFrame video;
  static GxMovieAudioChunk audio;
  for (int i = 0; i < 200; ++i) {
    const GxMovieDecodeResult r = decoder->Decode(video, audio, &error);
    if (r == GxMovieDecodeResult::End || r == GxMovieDecodeResult::Error) break;
    if (i == 20) decoder->Seek(0.5);
  }
  return 0;
}
