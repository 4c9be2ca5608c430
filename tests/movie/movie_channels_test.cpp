// The channel table, the file-type table and its refusals, damaged and
// missing movies, and threads: closing mid-decode and stopping the engine
// during playback leave nothing running.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "../content/log_capture.h"
#include "app/engine_devices.h"
#include "audio/audio_system.h"
#include "movie/movie_source.h"
#include "movie_test_env.h"
#include "test_support.h"

using namespace movie_test;

namespace {

// Counts the entries of /proc/self/task, one per thread of this process, skipping names that start
// with a dot ("." and ".."); gives 0 when the directory cannot be opened.
int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// Threads end a moment after their body returns: wait for the count, bounded.
bool ThreadsBackTo(int count) {
  // Polls up to 500 times, 10 ms apart, so it waits about five seconds before giving up. It
  // succeeds as soon as the count is at or below the target.
  for (int i = 0; i < 500; ++i) {
    if (ThreadCount() <= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The expectations fix the rules of GxMovieSubtypeOf. A directory ending in ".avi" gives None
// under either slash, so only the last path component counts. "c:avi" has no dot. A trailing space
// or a full-width "ＡＶＩ" gives None. A bare ".avi" still maps to Avi.
TEST(MovieFileTypes, ExtensionTable) {
  struct Case {
    const char16_t* path;
    GxMovieSubtype subtype;
  };
  const Case cases[] = {
      {u"op.avi", GxMovieSubtype::Avi},
      {u"movies/OP.MPG", GxMovieSubtype::MPEG1System},  // upper case is lowered
      {u"a.mpeg", GxMovieSubtype::MPEG1System},
      {u"a.mpv", GxMovieSubtype::MPEG1Video},
      {u"a.dat", GxMovieSubtype::MPEG1VideoCD},
      {u"a.mov", GxMovieSubtype::QTMovie},
      {u"a.mpa", GxMovieSubtype::MPEG1Audio},
      {u"a.wav", GxMovieSubtype::Wave},
      {u"a.asf", GxMovieSubtype::Asf},
      {u"a.WMV", GxMovieSubtype::Asf},
      {u"a.mpg2", GxMovieSubtype::MPEG2Video},
      {u"a.mp4", GxMovieSubtype::MP4},  // the current containers the engine adds
      {u"a.webm", GxMovieSubtype::WebM},
      {u"a.mkv", GxMovieSubtype::Matroska},
      {u"a.ogv", GxMovieSubtype::Ogg},
      {u"movie", GxMovieSubtype::None},  // no extension
      {u"dir.avi/movie", GxMovieSubtype::None},
      {u"dir.avi\\movie", GxMovieSubtype::None},
      {u"c:avi", GxMovieSubtype::None},
      {u"a.avi ", GxMovieSubtype::None},  // compared exactly
      {u"a.mpg3", GxMovieSubtype::None},
      {u"a.ＡＶＩ", GxMovieSubtype::None},  // only A-Z are lowered
      {u".avi", GxMovieSubtype::Avi},
  };
  // Streaming the path as UTF-8 names the failing case in the message.
  for (const Case& c : cases) EXPECT_EQ(GxMovieSubtypeOf(c.path), c.subtype) << GxUtf16ToUtf8(c.path);
}

class MovieChannels : public ::testing::Test {
 protected:
  // Synchronous mode is set before every test and each channel is closed after it. A test that
  // fails midway therefore leaves no player behind for the next one.
  void SetUp() override {
    ASSERT_TRUE(texture.Create(u"channels", 160, 120));
    MovieSetSynchronous(true);
  }
  void TearDown() override {
    for (int i = 0; i < kMovieChannels; ++i) MovieClose(i);
    texture.ReleaseAll();
  }
  // Plays channel 0 until it reports its end (bounded); the updates taken.
  int PlayToEnd(int limit = 600) {
    if (!MoviePlay(0, 0, 0)) return -1;
    for (int k = 1; k <= limit; ++k) {
      MovieUpdateAll(kFrameUs);
      if (!MovieIsPlaying(0)) return k;
    }
    return -1;
  }
  GxTextureMovie texture;
  tess_test::TempDir dir;
};

// Each refused file must log its reason with the path appended exactly as passed. It must also
// leave a player in channel 1 that refuses to play and stays at position 0.
TEST_F(MovieChannels, RefusedFilesAreLoggedAndTheirPlayerStays) {
  dir.Write("garbage.avi", std::string(4096, '\x5A'));
  dir.Write("empty.mpg", "");
  dir.Write("text.wmv", "this is not a movie\n");
  // sound only, at a damaged rate of 1.13 GHz or 2 Hz: not played, so
  // nothing is left (the resampler would build its filter for minutes, or
  // turn each second into six hours)
  std::string apc = "CRYO_APC";
  apc += std::string("\xff\xff\xf7\x7f" "\xe8\x03\x00\x00" "_APC", 12);  // version, samples, rate
  apc += std::string(12, '\0');                                              // predictors, mono
  apc += std::string(256, '\x5b');
  dir.Write("huge_rate.avi", apc);
  // Offset 16 is the eight-byte tag plus two four-byte fields, which lands on the third field
  // after the tag: the rate, by the comment above.
  apc.replace(16, 4, std::string("\x02\x00\x00\x00", 4));  // 2 Hz: 22,050 times longer once resampled
  dir.Write("tiny_rate.avi", apc);
  struct Case {
    std::string file;
    const char* message;
  };
  // An unknown or missing extension is refused before any file is touched, so the message carries
  // the bare name. A missing file fails at opening. The damaged files fail when the reader is
  // made.
  const Case cases[] = {
      {"movie.xyz", "GxMoviePlayerFile::この形式は再生できません (File="},
      {"movie", "GxMoviePlayerFile::この形式は再生できません (File="},
      {dir.str() + "/missing.avi", "GxMoviePlayerFile::動画ファイルオープンに失敗 (File="},
      {dir.str() + "/garbage.avi", "GxMoviePlayerFile::MovieReader作成失敗 (File="},
      {dir.str() + "/empty.mpg", "GxMoviePlayerFile::MovieReader作成失敗 (File="},
      {dir.str() + "/text.wmv", "GxMoviePlayerFile::MovieReader作成失敗 (File="},
      {dir.str() + "/huge_rate.avi", "GxMoviePlayerFile::MovieReader作成失敗 (File="},
      {dir.str() + "/tiny_rate.avi", "GxMoviePlayerFile::MovieReader作成失敗 (File="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    LogCapture log;
    // Channel 1 is reused for every case with no close between them.
    EXPECT_FALSE(MovieOpen(1, GxUtf8ToUtf16(c.file), &texture));
    EXPECT_TRUE(log.Has(std::string(c.message) + c.file)) << log.All();
    ASSERT_NE(MovieGetPlayer(1), nullptr) << "the failed player stays in its channel";
    EXPECT_FALSE(MoviePlay(1, 0, 0));
    EXPECT_FALSE(MovieIsPlaying(1));
    MovieUpdateAll(kFrameUs);
    // An exact 0.0 is expected: the update must not move a player that never opened.
    EXPECT_EQ(MovieGetPosition(1), 0.0);
  }
  // No refusal may draw into the shared texture.
  EXPECT_FALSE(texture.HasFrame()) << "the texture keeps its clear colour";
}

// Damaged sound whose frames change their format mid-way (found by
// fuzz_movie_reader): the resampler is made anew for the frame's format
// instead of reading planes the frame does not have.
TEST_F(MovieChannels, SoundThatChangesItsFormatIsResampledAnew) {
  static const char kBytes[] =
      "\x3c\x3c\x3c\x3c\x3c\x3c\x3c\x3c\x3c\x3c\x3c\x3c\x0e\x3c\x43\x0c"
      "\xff\xff\x13\x01\x00\xb5\x07\x08\x00\x30\x60\x00\x00\x6b\x69\x70"
      "\x5f\x63\x00\x00\x49\x5f\x41\xbc\x00\x00\x80\x33\x2a\x23\x2f\x58"
      "\x54\x2d\x50\x43\xff\xff\x13\x01\x00\x00\x00\x7f\x02\x02\x02\x02"
      "\x02\x02\x02\x02\x02\x02\x02\x02\x02\x02\x02\x02\x02\x02\x02\x02"
      "\x02\x02\x02\x02\x02\x02\xff\xff\xff\xff\x26\xff\xff\xff\xff";
  dir.Write("changing.avi", std::string(kBytes, sizeof kBytes - 1));
  // Drives the decoder directly, without a channel, so only the source, decode and resample path
  // runs.
  GxMovieSourceFilterFile source;
  ASSERT_TRUE(source.Open(GxUtf8ToUtf16(dir.str() + "/changing.avi")));
  auto decoder = GxCreateMovieDecoder();
  GxMovieDecoderError error;
  // Skipped, not failed, when the linked FFmpeg cannot open these bytes at all.
  if (!decoder->Open(&source, &error)) GTEST_SKIP() << "this FFmpeg does not read it: " << error.text;
  GxMovieVideoFrame video;
  GxMovieAudioChunk audio;
  // Capped at 200 decode calls so a decoder that never reports End cannot hang the test.
  for (int k = 0; k < 200; ++k) {
    const GxMovieDecodeResult r = decoder->Decode(video, audio, &error);
    if (r == GxMovieDecodeResult::End || r == GxMovieDecodeResult::Error) break;
    if (r == GxMovieDecodeResult::Audio) {
      EXPECT_GT(audio.frames, 0u);
      // Each sound chunk must hold at least frames × kGxMovieAudioChannels interleaved samples.
      EXPECT_GE(audio.samples.size(), size_t(audio.frames) * kGxMovieAudioChannels);
    }
  }
}

TEST_F(MovieChannels, EmptyChannelsAreHarmless) {
  EXPECT_FALSE(MoviePlay(2, 0, 0));
  EXPECT_FALSE(MovieStop(2));
  EXPECT_FALSE(MovieSeek(2, 1.0));
  EXPECT_EQ(MovieGetPosition(2), 0.0);
  EXPECT_EQ(MovieGetLoopsLeft(2), 0);
  MovieSetLoopStart(2, 1.0);
  MovieClose(2);
  MovieClose(2);
  MovieStopAll();
  MovieUpdateAll(kFrameUs);
  // outside 0 to 3 as well
  for (int channel : {-1, 4, 1000}) {
    EXPECT_FALSE(MovieOpen(channel, MoviePathW(kSilentAvi), &texture));
    EXPECT_FALSE(MoviePlay(channel, 0, 0));
    EXPECT_EQ(MovieGetPlayer(channel), nullptr);
    MovieClose(channel);
  }
}

// Channels alternate between two movies by i % 2, and channel i starts at 0.1 × i seconds.
TEST_F(MovieChannels, FourChannelsPlayAtOnceAndStopAllStopsThem) {
  GxTextureMovie textures[kMovieChannels];
  for (int i = 0; i < kMovieChannels; ++i) {
    ASSERT_TRUE(textures[i].Create(u"four", 160, 120));
    ASSERT_TRUE(MovieOpen(i, MoviePathW(i % 2 ? kVp8WebM : kSilentAvi), &textures[i]));
    ASSERT_TRUE(MovieSeek(i, 0.1 * i));
    ASSERT_TRUE(MoviePlay(i, 0, 0));
  }
  for (int k = 0; k < 10; ++k) MovieUpdateAll(kFrameUs);
  for (int i = 0; i < kMovieChannels; ++i) {
    EXPECT_TRUE(MovieIsPlaying(i));
    // The first update shows the start, so ten updates advance the clock by nine frames. Channel
    // 2, for example, is at 0.2 + 9 × kFrameUs / 1e6.
    EXPECT_NEAR(MovieGetPosition(i), 0.1 * i + 9 * kFrameUs / 1e6, 1e-9);
    EXPECT_EQ(ReadCurrent(textures[i]).Frame(), MeasureTiming(i % 2 ? kVp8WebM : kSilentAvi).Due(MovieGetPosition(i)));
  }
  MovieStopAll();
  for (int i = 0; i < kMovieChannels; ++i) EXPECT_FALSE(MovieIsPlaying(i));
  // The position of channel 3 is compared exactly, after one more update.
  const double held = MovieGetPosition(3);
  MovieUpdateAll(kFrameUs);
  EXPECT_EQ(MovieGetPosition(3), held) << "a stopped movie keeps its place";
  // The channels are closed before their local textures are released. TearDown then closes them
  // again, which empty channels allow.
  for (int i = 0; i < kMovieChannels; ++i) MovieClose(i);
  for (auto& t : textures) t.ReleaseAll();
}

TEST_F(MovieChannels, DamagedMoviesEndWithoutHanging) {
  const std::string good = tess_test::ReadFile(MoviePath(kMpegSystem));
  const std::string avi = tess_test::ReadFile(MoviePath(kMpeg4Avi));
  // The fixed seed gives the same damage on every run.
  std::mt19937 rng(7);
  std::string garbled = avi;  // the second half overwritten: decoding stops in the middle
  for (size_t i = garbled.size() / 2; i < garbled.size(); ++i) garbled[i] = char(rng());
  std::string holes = good;  // scattered damage
  // Flips one byte in every 997 from byte 2000 on (2000, 2997, 3994 …), so the bytes before 2000
  // stay intact.
  for (size_t i = 2000; i < holes.size(); i += 997) holes[i] ^= 0x5A;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"truncated.mpg", good.substr(0, good.size() / 3)},
      {"header_only.mpg", good.substr(0, 600)},
      {"garbled.avi", garbled},
      {"holes.mpg", holes},
      {"truncated.avi", avi.substr(0, avi.size() / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.Write(c.name, c.bytes);
    LogCapture log;
    // A refusal is accepted only with the reader-creation message. Otherwise the movie must reach
    // a reported end.
    if (!MovieOpen(0, GxUtf8ToUtf16(path.string()), &texture)) {
      EXPECT_TRUE(log.Has("MovieReader作成失敗")) << log.All();
      continue;
    }
    const int updates = PlayToEnd();
    EXPECT_GT(updates, 0) << "the end is reported";
    // The limit of 120 updates is two seconds at 60 Hz, well past these movies of about one
    // second.
    EXPECT_LT(updates, 120);
    EXPECT_DOUBLE_EQ(MovieGetPosition(0), 0.0);
  }
}

TEST_F(MovieChannels, AMovieWithoutTextureStillPlaysToItsEnd) {
  // a layer whose texture could not be made opens its channel anyway
  ASSERT_TRUE(MovieOpen(0, MoviePathW(kSilentAvi), nullptr));
  // Without a texture, the end still comes at the same update the timing table predicts for a
  // drawn movie.
  EXPECT_EQ(PlayToEnd(), MeasureTiming(kSilentAvi).EndUpdate());
}

TEST_F(MovieChannels, ClosingWhileTheWorkerDecodesLeavesNoThread) {
  // Eight rounds use an endless loop (-1). Even rounds run synchronously, and round n closes after
  // n updates, so closing meets the worker at a different point in each round.
  const int before = ThreadCount();
  for (int round = 0; round < 8; ++round) {
    ASSERT_TRUE(MovieOpen(0, MoviePathW(kLargeAvi), &texture));
    MovieSetSynchronous(round % 2 == 0);
    ASSERT_TRUE(MoviePlay(0, -1, 0));
    for (int k = 0; k < round; ++k) MovieUpdateAll(kFrameUs);
    // the worker is decoding ahead (a 640 x 480 movie) as the channel closes
    MovieClose(0);
    EXPECT_EQ(MovieGetPlayer(0), nullptr);
  }
  // Synchronous mode is restored for the tests that follow.
  MovieSetSynchronous(true);
  EXPECT_TRUE(ThreadsBackTo(before)) << ThreadCount() << " threads, " << before << " before";
}

TEST(MovieEngine, TheEngineServicesMoviesAndStopsThemAtExit) {
  ASSERT_TRUE(StartDevice());
  GxEngineDeviceOptions options;
  options.audioOnClock = true;
  options.deterministicMovies = true;
  // The baseline is taken before the devices exist, so every thread they start must end once the
  // scope closes.
  const int before = ThreadCount();
  {
    GxEngineDevices devices(options);
    ASSERT_TRUE(devices.StartXAudio2());
    ASSERT_TRUE(devices.StartDirectSound(nullptr));
    LogCapture log;
    ASSERT_TRUE(devices.StartMovie());
    EXPECT_TRUE(MovieIsSynchronous());

    GxMovieLayerContent content;
    // Opens on channel 1 starting at 0.2 s, which the picture check below relies on.
    ASSERT_TRUE(content.Open(1, MoviePathW(kMpegSystem), 160, 120, -1, 0.2, 0, true));
    ASSERT_NE(content.GetTexture(), nullptr);
    EXPECT_TRUE(content.IsPlaying());
    ASSERT_NE(content.GetPlayer()->GetVoice(), nullptr) << "the sound has its voice";
    // Exactly one stream voice exists: this movie's sound.
    EXPECT_EQ(GxGetAudioSystem().GetEngine()->GetStreamVoiceCount(), 1);
    // Twenty movie services, with audio serviced on passes 0, 4, 8, 12 and 16.
    for (int pass = 0; pass < 20; ++pass) {
      devices.ServiceMovie(kFrameUs);
      if (pass % 4 == 0) devices.ServiceAudio();
    }
    // After 20 services the clock is 0.2 s plus 19 frames, because the first service shows the
    // start picture.
    EXPECT_EQ(ReadCurrent(*content.GetTexture()).Frame(), MeasureTiming(kMpegSystem).Due(0.2 + 19 * kFrameUs / 1e6));
    EXPECT_FALSE(content.HasEnded());
    // exit in the core's order: the sound engines first, then the movies,
    // which are still playing
    devices.StopDirectSound();
    devices.StopXAudio2();
    devices.ServiceMovie(kFrameUs);  // a movie whose voice is gone goes on by the frame clock
    // Stops the movie that is still playing: its channel is emptied and the content no longer
    // plays.
    devices.StopMovie();
    EXPECT_EQ(MovieGetPlayer(1), nullptr);
    EXPECT_FALSE(content.IsPlaying());
    content.Clear();
  }
  EXPECT_TRUE(ThreadsBackTo(before)) << ThreadCount() << " threads, " << before << " before";
  // Called after StopMovie so later tests in this process run against an initialised movie system.
  MovieInitialize();
}

TEST(MovieLayerContent, OpenPlayEndAndClearInTheRightOrder) {
  ASSERT_TRUE(StartDevice());
  MovieSetSynchronous(true);
  GxMovieLayerContent content;
  content.SetAutoDisappear(true);
  ASSERT_TRUE(content.Open(2, MoviePathW(kSilentAvi), 160, 120, 0, 0.0, 0, true));
  EXPECT_EQ(content.GetChannel(), 2);
  EXPECT_EQ(content.GetTexture()->GetImageWidth(), 160u);
  EXPECT_FALSE(content.ShouldDisappear());
  int k = 0;
  // Bounded at 200 updates so a movie that never ends fails instead of hanging.
  while (content.IsPlaying() && k < 200) {
    MovieUpdateAll(kFrameUs);
    ++k;
    if (k == 30) {
      // At update 30 the clock is 29 frames in, about 0.48 s at 60 Hz.
      EXPECT_GT(content.GetPosition(), 0.4);
      EXPECT_EQ(content.GetLoopsLeft(), 0);
    }
  }
  EXPECT_TRUE(content.HasEnded());
  EXPECT_TRUE(content.ShouldDisappear()) << "the auto-disappear hook fires once the movie ended";
  // The last picture stays on the texture after the end.
  EXPECT_TRUE(content.GetTexture()->HasFrame());
  // a stop by the caller is no end
  ASSERT_TRUE(content.Play(-1, 0));
  MovieUpdateAll(kFrameUs);
  content.Stop();
  // The earlier end no longer counts: playing again cleared it, and a stop sets no new end.
  EXPECT_FALSE(content.HasEnded());
  // another content taking the channel leaves this one's texture alone
  GxMovieLayerContent other;
  ASSERT_TRUE(other.Open(2, MoviePathW(kVp8WebM), 160, 120, 0, 0.0, 0, true));
  // Clearing the first content must not close channel 2, which the other content now holds.
  content.Clear();
  EXPECT_TRUE(other.IsPlaying());
  other.Clear();
  // After the owner clears it, the channel is empty.
  EXPECT_EQ(MovieGetPlayer(2), nullptr);
}

}  // namespace
