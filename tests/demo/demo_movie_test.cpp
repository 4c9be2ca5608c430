// The demo's opening movie (games/demo/movies/opening.mpg, made by the demo's
// asset build) plays in the engine's own movie player: it opens, has the
// size of the logical screen and the expected length, shows the pictures it
// was composed from in order (the blue seaside first, the warm library and
// the dusk title later) and reports its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "graphics/graphics.h"
#include "movie/movie.h"
#include "platform/window.h"

namespace {

constexpr int64_t kFrameUs = 16666;  // one 60 Hz frame of the fixed-step timer

struct Mean {
  double r = 0, g = 0, b = 0;
};

// The average colour of the movie texture's current picture (every 8th
// pixel of every 8th row is enough).
Mean Average(GxTextureMovie& texture) {
  Mean m;
  GxMutexScopedLock lock(texture.GetMovieLock());
  uint8_t* bits = nullptr;
  uint32_t pitch = 0, w = 0, h = 0, format = 0;
  if (!texture.LockRect(texture.GetCurrentIndex(), nullptr, &bits, &pitch, &w, &h, &format, true)) return m;
  const uint32_t iw = std::min(w, texture.GetImageWidth()), ih = std::min(h, texture.GetImageHeight());
  int n = 0;
  for (uint32_t y = 0; y < ih; y += 8) {
    const auto* row = reinterpret_cast<const uint32_t*>(bits + size_t(y) * pitch);
    for (uint32_t x = 0; x < iw; x += 8) {
      const uint32_t px = row[x];  // 0xAARRGGBB
      m.r += (px >> 16) & 0xFF;
      m.g += (px >> 8) & 0xFF;
      m.b += px & 0xFF;
      ++n;
    }
  }
  texture.UnlockRect(texture.GetCurrentIndex());
  if (n) {
    m.r /= n;
    m.g /= n;
    m.b /= n;
  }
  return m;
}

TEST(DemoOpeningMovie, PlaysInTheEnginesPlayerFromTheSeasideToTheTitle) {
  const std::filesystem::path file = std::filesystem::path(TESS_SOURCE_DIR) / "games/demo/movies/opening.mpg";
  ASSERT_TRUE(std::filesystem::exists(file)) << "build the demo's assets first: " << file;

  auto window = GxCreateSdlWindowSystem(true);
  ASSERT_TRUE(window);
  GxWindowDesc desc;
  desc.title = u"tess demo movie test";
  ASSERT_TRUE(window->CreateMainWindow(desc));
  ASSERT_TRUE(GxGraphics::Initialize(window.get()));
  {
    GxTextureMovie texture;
    ASSERT_TRUE(texture.Create(u"demo_opening", 1024, 768));
    MovieSetSynchronous(true);
    ASSERT_TRUE(MovieOpen(0, GxUtf8ToUtf16(file.string()), &texture));
    GxMoviePlayerFile* player = MovieGetPlayer(0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetVideoWidth(), 1024);
    EXPECT_EQ(player->GetVideoHeight(), 768);
    EXPECT_NEAR(player->GetDuration(), 16.0, 0.5);
    ASSERT_TRUE(MoviePlay(0, 0, 0));

    // (seconds, what the picture must look like then)
    struct Probe {
      double at;
      bool blueOverRed;
      Mean seen;
    } probes[] = {{2.0, true, {}}, {6.0, false, {}}, {14.5, false, {}}};
    int ended = -1;
    for (int k = 1; k <= 20 * 60; ++k) {
      MovieUpdateAll(kFrameUs);
      if (!MovieIsPlaying(0)) {
        ended = k;
        break;
      }
      const double t = (k - 1) * kFrameUs / 1e6;
      for (Probe& p : probes)
        if (t <= p.at && p.at < t + kFrameUs / 1e6) p.seen = Average(texture);
    }
    EXPECT_GE(ended, int(15.5 * 60)) << "the movie ended early";
    EXPECT_LE(ended, int(16.6 * 60)) << "the movie did not report its end";
    for (const Probe& p : probes) {
      const double bright = (p.seen.r + p.seen.g + p.seen.b) / 3;
      EXPECT_GT(bright, 60) << "a dark picture at " << p.at << " s";
      if (p.blueOverRed)
        EXPECT_GT(p.seen.b, p.seen.r + 20) << "not the seaside at " << p.at << " s";
      else
        EXPECT_GT(p.seen.r, p.seen.b + 20) << "not a warm picture at " << p.at << " s";
    }
    MovieClose(0);
    texture.ReleaseAll();
  }
  MovieFinalize();
  GxGraphics::Finalize();
}

}  // namespace
