// Playing real movies, made with FFmpeg's encoders, through the channel
// functions: pictures at known times, the end report, loops, start
// positions, rates, and packs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "../content/log_capture.h"
#include "content/file.h"
#include "content/pack.h"
#include "movie_test_env.h"
#include "test_support.h"

using namespace movie_test;

namespace {

// One player on channel 0 into a texture of the movie's size, updated
// synchronously one 60 Hz frame at a time.
struct Rig {
  GxTextureMovie texture;
  GxMoviePlayerFile* player = nullptr;

  bool Open(const GxString& path, int width = 160, int height = 120) {
    if (!texture.Create(u"rig", uint32_t(width), uint32_t(height))) return false;
    MovieSetSynchronous(true);
    const bool ok = MovieOpen(0, path, &texture);
    player = MovieGetPlayer(0);
    return ok;
  }
  ~Rig() {
    MovieClose(0);
    texture.ReleaseAll();
  }
  int Frame() { return ReadCurrent(texture).Frame(); }
  void Update() { MovieUpdateAll(kFrameUs); }
};

// The picture due at a clock of t seconds in a 30 fps movie whose first
// picture is at 0.
int Due(double t) { return int(std::floor((t + 0.001) * 30.0)); }

class MoviePlayback : public ::testing::TestWithParam<MovieId> {};

TEST_P(MoviePlayback, PicturesFollowTheClockAndTheEndIsReported) {
  const Timing& timing = MeasureTiming(GetParam());
  ASSERT_EQ(timing.pts.size(), 30u);
  // time 0 is the first picture (an AVI with B-frames stores them one
  // picture late), then one picture every 1/30 s
  EXPECT_LE(timing.pts[0], 1.0 / 30 + 0.002);
  EXPECT_NEAR(timing.pts[29] - timing.pts[0], 29.0 / 30, 0.002);

  Rig rig;
  ASSERT_TRUE(rig.Open(MoviePathW(GetParam())));
  EXPECT_EQ(rig.player->GetVideoWidth(), 160);
  EXPECT_EQ(rig.player->GetVideoHeight(), 120);
  EXPECT_EQ(rig.player->GetVideoStride(), 480);
  EXPECT_NEAR(rig.player->GetDuration(), 1.0, 0.1);
  ASSERT_TRUE(MoviePlay(0, 0, 0));
  EXPECT_TRUE(MovieIsPlaying(0));

  // update k shows the picture due after k - 1 frames of 60 Hz: the first
  // update shows the start
  int ended = -1;
  for (int k = 1; k <= 80; ++k) {
    rig.Update();
    if (!MovieIsPlaying(0)) {
      ended = k;
      break;
    }
    const double t = (k - 1) * kFrameUs / 1e6;
    ASSERT_EQ(rig.Frame(), timing.Due(t)) << "update " << k << " at " << t << " s";
  }
  // the update whose clock first reaches the end of the last picture (or of
  // the sound, padded to whole codec frames) reports the end
  EXPECT_EQ(ended, timing.EndUpdate());
  EXPECT_GE(ended, 61);
  EXPECT_EQ(rig.Frame(), 29) << "the last picture stays";
  EXPECT_DOUBLE_EQ(MovieGetPosition(0), 0.0) << "the position returns to the start";
  EXPECT_EQ(MovieGetLoopsLeft(0), 0);

  // the colour bars came through the codec and the conversion
  ASSERT_TRUE(MovieSeek(0, 0.5));
  ASSERT_TRUE(MoviePlay(0, 0, 0));
  rig.Update();
  const Picture p = ReadCurrent(rig.texture);
  EXPECT_EQ(p.Frame(), timing.Due(0.5));
  for (int bar = 0; bar < 8; ++bar) {
    EXPECT_TRUE(ColorNear(p.Bar(bar), kBarColors[bar], 40))
        << "bar " << bar << std::hex << " got " << p.Bar(bar) << " want " << kBarColors[bar];
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, MoviePlayback,
                         ::testing::Values(kMpegSystem, kMpeg4Avi, kWmvAsf, kVp8WebM, kTheoraOgg, kH264Mp4,
                                           kAv1Mkv, kSilentAvi),
                         [](const ::testing::TestParamInfo<MovieId>& info) {
                           std::string n = Movie(info.param).name;
                           for (char& c : n)
                             if (c == '.') c = '_';
                           return n;
                         });

TEST(MoviePlaybackRules, PlayCountTwoPlaysThreeTimesFromTheLoopStart) {
  Rig rig;
  ASSERT_TRUE(rig.Open(MoviePathW(kSilentAvi)));
  MovieSetLoopStart(0, 0.5);
  ASSERT_TRUE(MoviePlay(0, 2, 0));
  EXPECT_EQ(MovieGetLoopsLeft(0), 2);
  std::vector<int> loopsSeen;
  std::vector<int> firstAfterLoop;
  int last = 2;
  int updates = 0;
  while (MovieIsPlaying(0) && updates < 400) {
    rig.Update();
    ++updates;
    const int left = MovieGetLoopsLeft(0);
    if (left != last && MovieIsPlaying(0)) {
      loopsSeen.push_back(left);
      rig.Update();  // the update after a loop shows the loop start
      ++updates;
      firstAfterLoop.push_back(rig.Frame());
      last = left;
    }
  }
  EXPECT_EQ(loopsSeen, (std::vector<int>{1, 0}));
  const Timing& timing = MeasureTiming(kSilentAvi);
  const int atLoopStart = timing.Due(0.5);
  EXPECT_EQ(firstAfterLoop, (std::vector<int>{atLoopStart, atLoopStart})) << "each repeat starts at the loop start";
  EXPECT_FALSE(MovieIsPlaying(0));
  // a whole run, then twice the restart and the rest after the loop start
  const int whole = timing.EndUpdate();
  int rest = 1;
  while (0.5 + (rest - 1) * kFrameUs / 1e6 + 0.001 < timing.end) ++rest;
  EXPECT_EQ(updates, whole + 2 * rest);
}

TEST(MoviePlaybackRules, EndlessLoopRepeatsUntilStopped) {
  Rig rig;
  ASSERT_TRUE(rig.Open(MoviePathW(kSilentAvi)));
  ASSERT_TRUE(MoviePlay(0, -1, 0));
  int restarts = 0;
  double last = 0;
  for (int i = 0; i < 250; ++i) {
    rig.Update();
    const double pos = MovieGetPosition(0);
    if (pos < last) ++restarts;
    last = pos;
    ASSERT_TRUE(MovieIsPlaying(0));
    ASSERT_EQ(MovieGetLoopsLeft(0), -1);
  }
  EXPECT_GE(restarts, 3);
  EXPECT_TRUE(MovieStop(0));
  EXPECT_FALSE(MovieIsPlaying(0));
  EXPECT_EQ(MovieGetLoopsLeft(0), 0) << "loops left are reported only while playing";
}

TEST(MoviePlaybackRules, StartPositionShowsThatPictureFirst) {
  Rig rig;
  ASSERT_TRUE(rig.Open(MoviePathW(kMpegSystem)));
  ASSERT_TRUE(MovieSeek(0, 0.7));
  EXPECT_DOUBLE_EQ(MovieGetPosition(0), 0.7);
  ASSERT_TRUE(MoviePlay(0, 0, 0));
  rig.Update();
  EXPECT_EQ(rig.Frame(), 21);
  rig.Update();
  rig.Update();
  EXPECT_EQ(rig.Frame(), Due(0.7 + 2 * kFrameUs / 1e6));
  // a seek during play jumps both ways
  ASSERT_TRUE(MovieSeek(0, 0.2));
  rig.Update();
  EXPECT_EQ(rig.Frame(), 6);
}

TEST(MoviePlaybackRules, SeeksLandOnTheRightPictureInEveryContainer) {
  for (MovieId id : {kMpegSystem, kMpeg4Avi, kWmvAsf, kVp8WebM, kTheoraOgg, kH264Mp4, kAv1Mkv}) {
    SCOPED_TRACE(Movie(id).name);
    const Timing& timing = MeasureTiming(id);
    Rig rig;
    ASSERT_TRUE(rig.Open(MoviePathW(id)));
    ASSERT_TRUE(MoviePlay(0, 0, 0));
    for (double t : {0.7, 0.35, 0.9, 0.0, 0.5}) {
      ASSERT_TRUE(MovieSeek(0, t));
      rig.Update();
      EXPECT_EQ(rig.Frame(), timing.Due(t)) << "at " << t;
      rig.Update();
      EXPECT_EQ(rig.Frame(), timing.Due(t + kFrameUs / 1e6)) << "a frame after " << t;
    }
  }
}

TEST(MoviePlaybackRules, RateScalesTheClock) {
  Rig rig;
  ASSERT_TRUE(rig.Open(MoviePathW(kMpeg4Avi)));
  rig.player->SetRate(2.0);
  rig.player->SetRate(0.0);   // refused
  rig.player->SetRate(-1.0);  // refused
  EXPECT_DOUBLE_EQ(rig.player->GetRate(), 2.0);
  ASSERT_TRUE(MoviePlay(0, 0, 0));
  int updates = 0;
  while (MovieIsPlaying(0) && updates < 100) {
    rig.Update();
    ++updates;
    if (updates == 11) {
      EXPECT_EQ(rig.Frame(), MeasureTiming(kMpeg4Avi).Due(10 * 2 * kFrameUs / 1e6));
    }
  }
  int expected = 1;
  while ((expected - 1) * 2 * kFrameUs / 1e6 + 0.001 < MeasureTiming(kMpeg4Avi).end) ++expected;
  EXPECT_EQ(updates, expected) << "twice as fast: half a second of updates";
}

TEST(MoviePlaybackRules, SameUpdatesShowTheSamePicturesEveryTime) {
  std::vector<int> first, second;
  for (auto* out : {&first, &second}) {
    Rig rig;
    ASSERT_TRUE(rig.Open(MoviePathW(kVp8WebM)));
    ASSERT_TRUE(MoviePlay(0, 1, 0));
    *out = movie_test::Run(*rig.player, rig.texture, 140);
  }
  EXPECT_EQ(first, second);
}

TEST(MoviePlaybackRules, VideoSmallerThanTheTextureUsesItsTopLeft) {
  // 160 x 120 in a 256 x 128 texture, as 640 x 480 in 1024 x 512
  Rig rig;
  ASSERT_TRUE(rig.Open(MoviePathW(kSilentAvi), 160, 120));
  float u = 0, v = 0;
  rig.player->GetUVScale(&u, &v);
  EXPECT_FLOAT_EQ(u, 0.625f);
  EXPECT_FLOAT_EQ(v, 0.9375f);
  ASSERT_TRUE(MoviePlay(0, 0, 0));
  rig.Update();
  const Picture whole = ReadCurrent(rig.texture, 256, 128);
  EXPECT_EQ(whole.px[size_t(10) * 256 + 200], 0u) << "outside the picture: the clear colour";
  EXPECT_EQ(whole.px[size_t(125) * 256 + 10], 0u);
  EXPECT_TRUE(ColorNear(whole.px[size_t(10) * 256 + 10], 0xFFFFFF, 40));
}

TEST(MoviePlaybackRules, VideoLargerThanTheTextureIsCut) {
  Rig rig;
  ASSERT_TRUE(rig.Open(MoviePathW(kSilentAvi), 64, 64));
  float u = 0, v = 0;
  rig.player->GetUVScale(&u, &v);
  EXPECT_FLOAT_EQ(u, 2.5f);
  EXPECT_FLOAT_EQ(v, 120.0f / 64.0f);
  ASSERT_TRUE(MoviePlay(0, 0, 0));
  rig.Update();
  const Picture p = ReadCurrent(rig.texture, 64, 64);
  // bars are 20 pixels wide: x = 50 lies in the third bar (cyan) down to
  // row 59; rows 60 to 63 show the top of picture 0's number blocks (black)
  EXPECT_TRUE(ColorNear(p.px[size_t(10) * 64 + 50], 0x00FFFF, 40));
  EXPECT_TRUE(ColorNear(p.px[size_t(56) * 64 + 50], 0x00FFFF, 40));
  EXPECT_TRUE(ColorNear(p.px[size_t(63) * 64 + 50], 0x000000, 40)) << std::hex << p.px[size_t(63) * 64 + 50];
}

TEST(MoviePlaybackRules, MoviesPlayFromAPack) {
  tess_test::TempDir dir;
  std::vector<GxPackInput> inputs;
  for (MovieId id : {kMpegSystem, kWmvAsf}) {
    GxPackInput in;
    in.name = GxUtf8ToUtf16(std::string("movies/") + Movie(id).name);
    in.sourcePath = MoviePath(id);
    inputs.push_back(in);
  }
  GxPackBuildOptions options;
  options.scramble = true;
  std::string error;
  const std::string pack = dir.str() + "/movies.gxp";
  ASSERT_TRUE(GxWritePack(pack, inputs, options, error)) << error;
  tess_test::ScopedCwd cwd(dir.path());
  ASSERT_TRUE(AddPackFile(GxUtf8ToUtf16(pack)));
  for (const char16_t* name : {u"movies/bars.mpg", u"MOVIES\\BARS.WMV"}) {
    SCOPED_TRACE(GxUtf16ToUtf8(name));
    ASSERT_EQ(FileExists(name), 2);
    Rig rig;
    ASSERT_TRUE(rig.Open(name));
    ASSERT_TRUE(MoviePlay(0, 0, 0));
    const std::vector<int> shown = movie_test::Run(*rig.player, rig.texture, 40);
    for (int k = 0; k < 40; ++k) ASSERT_EQ(shown[size_t(k)], Due(k * kFrameUs / 1e6)) << "update " << k + 1;
  }
  ReleasePackFiles();
}

}  // namespace
