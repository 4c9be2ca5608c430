// A movie's sound through the engine's sound engines (both back ends,
// rendered by hand): it is heard, at the movie volume, and the picture
// follows the frames really played.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "audio/audio_system.h"
#include "audio/stream_voice.h"
#include "movie_test_env.h"

using namespace movie_test;

namespace {

double Rms(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += double(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

class MovieSound : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartDevice());
    GxAudioSystem& audio = GxGetAudioSystem();
    ASSERT_TRUE(audio.StartXAudio2(GxAudioOutput::Manual));
    ASSERT_TRUE(audio.StartDirectSound(nullptr, GxAudioOutput::Manual));
    audio.SelectSoundEngine(GetParam());
    engine = audio.GetEngine();
    ASSERT_TRUE(texture.Create(u"sound", 160, 120));
    MovieSetSynchronous(true);
  }
  void TearDown() override {
    MovieClose(0);
    MovieSetAttenuationSource(nullptr);
    GxGetAudioSystem().Stop();
    texture.ReleaseAll();
  }
  // Waits (bounded) until the voice holds at least frames of sound.
  bool Buffered(GxSoundStreamVoice& voice, uint32_t frames) {
    for (int i = 0; i < 2000; ++i) {
      if (voice.GetQueuedFrames() >= frames) return true;
      MovieUpdateAll(0);  // wakes the worker without moving the clock
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  std::vector<int16_t> Render(uint32_t frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    engine->Render(out.data(), frames);
    return out;
  }
  GxSoundEngineBase* engine = nullptr;
  GxTextureMovie texture;
};

TEST_P(MovieSound, ThePictureFollowsTheSoundPlayed) {
  ASSERT_TRUE(MovieOpen(0, MoviePathW(kMpegSystem), &texture));
  GxMoviePlayerFile* player = MovieGetPlayer(0);
  auto voice = player->GetVoice();
  ASSERT_NE(voice, nullptr);
  ASSERT_TRUE(voice->IsClockSource());
  ASSERT_TRUE(MoviePlay(0, 0, 0));
  MovieUpdateAll(kFrameUs);
  EXPECT_EQ(ReadCurrent(texture).Frame(), 0);

  const Timing& timing = MeasureTiming(kMpegSystem);
  double heard = 0;
  for (int step = 0; step < 6; ++step) {
    ASSERT_TRUE(Buffered(*voice, 4410));
    const std::vector<int16_t> out = Render(4410);  // 0.1 s
    heard += 0.1;
    EXPECT_GT(Rms(out), 2000.0) << "the tone is heard";
    // a long frame time changes nothing: the sound leads
    MovieUpdateAll(5000000);
    EXPECT_TRUE(player->IsFollowingSound());
    const double pos = MovieGetPosition(0);
    // the queued back end holds a few short buffers more than it has played
    EXPECT_NEAR(pos, heard, 0.15) << "step " << step;
    EXPECT_LE(pos, heard + 0.001);
    EXPECT_EQ(ReadCurrent(texture).Frame(), timing.Due(pos));
  }
}

TEST_P(MovieSound, TheMovieVolumeReachesTheVoice) {
  int attenuation = 0;
  MovieSetAttenuationSource([&attenuation] { return attenuation; });
  ASSERT_TRUE(MovieOpen(0, MoviePathW(kMpegSystem), &texture));
  auto voice = MovieGetPlayer(0)->GetVoice();
  ASSERT_NE(voice, nullptr);
  ASSERT_TRUE(MoviePlay(0, 0, MovieGetAttenuation()));
  MovieUpdateAll(kFrameUs);
  auto measure = [&] {
    MovieUpdateAll(kFrameUs);
    EXPECT_TRUE(Buffered(*voice, 4410));
    return Rms(Render(4410));
  };
  measure();  // past the start of the queued back end
  const double full = measure();
  attenuation = -2000;  // -20 dB
  MovieApplyVolume();
  EXPECT_EQ(MovieGetPlayer(0)->GetVolume(), -2000);
  measure();  // past what the ring back end mixed at the old gain
  const double quiet = measure();
  EXPECT_GT(full, 2000.0);
  EXPECT_NEAR(quiet / full, 0.1, 0.02);
  MovieGetPlayer(0)->SetVolume(-10000);
  measure();
  EXPECT_LT(measure(), 1.0) << "-10000 is silence";
}

TEST_P(MovieSound, ClosedMoviesGiveTheirVoiceBackAndStopSounding) {
  ASSERT_TRUE(MovieOpen(0, MoviePathW(kVp8WebM), &texture));
  ASSERT_NE(MovieGetPlayer(0)->GetVoice(), nullptr);
  ASSERT_TRUE(MoviePlay(0, 0, 0));
  MovieUpdateAll(kFrameUs);
  ASSERT_TRUE(Buffered(*MovieGetPlayer(0)->GetVoice(), 4410));
  EXPECT_EQ(engine->GetStreamVoiceCount(), 1);
  MovieClose(0);
  engine->Update();
  EXPECT_EQ(engine->GetStreamVoiceCount(), 0);
  Render(8192);
  EXPECT_LT(Rms(Render(2205)), 1.0);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, MovieSound, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Queued" : "Ring";
                         });

}  // namespace
