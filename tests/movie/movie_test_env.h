// Shared set-up of the movie tests: an offscreen graphics device for the
// whole program, the test movies (made once, at first use, with FFmpeg's
// encoders) and helpers to drive a player frame by frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/gxstring.h"
#include "movie/movie.h"
#include "movie_maker.h"

namespace movie_test {

struct MovieFile {
  const char* name;  // file name inside the movie folder
  MovieRecipe recipe;
};

// The movies every test may use: 30 pictures at 30 fps (one second), 160 x 120.
enum MovieId {
  kMpegSystem,   // .mpg: MPEG-1 video + MP2 sound in an MPEG-1 system stream
  kMpeg4Avi,     // .avi: MPEG-4 part 2 + MP2
  kWmvAsf,       // .wmv: WMV 8 + WMA 2 in ASF
  kVp8WebM,      // .webm: VP8 + Vorbis
  kTheoraOgg,    // .ogv: Theora + Vorbis
  kH264Mp4,      // .mp4: H.264 + AAC
  kAv1Mkv,       // .mkv: AV1 + Vorbis in Matroska
  kSilentAvi,    // .avi: MPEG-4 part 2 without sound
  kLargeAvi,     // .avi: 640 x 480, 300 pictures (ten seconds), MP2 sound
  kMovieCount
};
const MovieFile& Movie(MovieId id);
// Makes the movies on first use; the folder lives until the program ends.
const std::string& MovieDir();
std::string MoviePath(MovieId id);
GxString MoviePathW(MovieId id);

// The graphics device the movie textures need (offscreen).
bool StartDevice();

// The current buffer of a movie texture as 0xAARRGGBB pixels.
struct Picture {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  int Frame() const { return px.empty() ? -1 : ReadFrameNumber(px.data(), uint32_t(w), w, h); }
  uint32_t Bar(int i) const { return BarColorAt(px.data(), uint32_t(w), w, h, i); }
};
// Reads the image area (or the given size) of the current buffer.
Picture ReadCurrent(GxTextureMovie& texture, int width = 0, int height = 0);

// What the decoder itself reports for a movie: the time of each picture and
// the end of the last picture or sound.
struct Timing {
  std::vector<double> pts;
  double end = 0;
  // The picture a player shows at a clock of t seconds: the last one due
  // (1 ms of slack), or the first before any is due.
  int Due(double t) const;
  // The update (1-based, 60 Hz frames, the first at 0) that reports the end.
  int EndUpdate() const;
};
const Timing& MeasureTiming(MovieId id);

constexpr int64_t kFrameUs = 16666;  // one 60 Hz frame, as the fixed-step timer makes it

// Updates the player n times, one frame each; returns the frame numbers
// shown after each update.
std::vector<int> Run(GxMoviePlayerFile& player, GxTextureMovie& texture, int updates);

}  // namespace movie_test
