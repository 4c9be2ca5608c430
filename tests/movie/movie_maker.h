// Small movies made at test time with FFmpeg's own encoders: every picture
// shows eight colour bars over its frame number in binary, and the sound
// is a steady tone, so a test can tell which picture it sees and whether
// sound came through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace movie_test {

struct MovieRecipe {
  std::string format;      // muxer: "mpeg", "avi", "asf", "webm", "matroska", "ogg", "mp4"
  std::string videoCodec;  // encoder, or empty for a movie without pictures
  std::string audioCodec;  // encoder, or empty for a movie without sound
  int width = 160, height = 120;
  int fps = 30;
  int frames = 30;
  double toneHz = 1000.0;
  int sampleRate = 44100;
  int64_t videoBitRate = 2000000;
};

// Writes the movie; false with a reason.
bool MakeMovie(const std::string& path, const MovieRecipe& recipe, std::string* error);

// The eight bar colours (0xRRGGBB), left to right over the top half.
extern const uint32_t kBarColors[8];
// Picture n as packed R, G, B rows (top half bars, bottom half eight blocks
// that are white for the 1 bits of n, most significant first).
void DrawFrame(int n, int width, int height, std::vector<uint8_t>& rgb);
// Reads the frame number back from 0xAARRGGBB pixels (-1 when unreadable).
int ReadFrameNumber(const uint32_t* pixels, uint32_t pitchPixels, int width, int height);
// The colour at the middle of bar i (0xRRGGBB).
uint32_t BarColorAt(const uint32_t* pixels, uint32_t pitchPixels, int width, int height, int bar);
bool ColorNear(uint32_t a, uint32_t b, int tolerance);

}  // namespace movie_test
