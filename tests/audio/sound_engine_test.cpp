// Both back ends rendered by hand: loops, fades, crossfades, the music
// restraint, streaming through the ring, end-of-sound timing and one-shots.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "audio/gx_audio.h"
#include "audio/gx_sound.h"
#include "audio/sound_channels.h"
#include "content/file.h"
#include "content/pack.h"
#include "platform/clock.h"
#include "sound_fixtures.h"
#include "test_support.h"

using namespace tess_audio_test;

namespace {

// Queued selects GxAudio and Ring selects GxSound; both are driven through GxSoundEngineBase.
enum class Backend { Queued, Ring };

// Gives each parameterized test a readable suffix instead of an index.
std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Queued ? "Queued" : "Ring";
}

constexpr uint32_t kRate = 44100;
// 500 ms gives 22050 frames; ms × 44100 is computed in 32 bits, which holds for up to about 97,000
// ms.
constexpr uint32_t FramesOfMs(uint32_t ms) { return ms * kRate / 1000; }

// Owns one back end through the common base; the two Initialize calls differ, so both construction
// and Finalize dispatch on the concrete type.
class Engine {
 public:
  explicit Engine(Backend b) {
    if (b == Backend::Queued) {
      auto a = std::make_unique<GxAudio>();
      m_Ok = a->Initialize(false, GxAudioOutput::Manual);
      m_pEngine = std::move(a);
    } else {
      auto s = std::make_unique<GxSound>();
      m_Ok = s->Initialize(nullptr, false, GxAudioOutput::Manual);
      m_pEngine = std::move(s);
    }
  }
  ~Engine() {
    if (auto* a = dynamic_cast<GxAudio*>(m_pEngine.get())) a->Finalize();
    if (auto* s = dynamic_cast<GxSound*>(m_pEngine.get())) s->Finalize();
  }
  bool ok() const { return m_Ok; }
  GxSoundEngineBase* operator->() { return m_pEngine.get(); }
  GxSoundEngineBase* get() { return m_pEngine.get(); }
  // True for the queued back end, whose volumes are linear gains; the ring back end works in
  // attenuations.
  bool linear() { return dynamic_cast<GxAudio*>(m_pEngine.get()) != nullptr; }
  // Renders interleaved stereo, two samples a frame; a failed render is reported, but the buffer
  // is still returned.
  std::vector<int16_t> Render(uint32_t frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    EXPECT_TRUE(m_pEngine->Render(out.data(), frames));
    return out;
  }

 private:
  std::unique_ptr<GxSoundEngineBase> m_pEngine;
  bool m_Ok = false;
};

class EngineTest : public ::testing::TestWithParam<Backend> {
 protected:
  // Members are built in declaration order, so the working directory is set before the engine
  // starts; the clock is installed only in the body.
  EngineTest() : m_Cwd(m_Dir.path()), m_Engine(GetParam()) { GxSetClock(&m_Clock); }
  ~EngineTest() override { GxSetClock(nullptr); }
  // If the engine failed to start, a fatal assertion here stops the test before its body runs.
  void SetUp() override { ASSERT_TRUE(m_Engine.ok()); }

  GxString File(const std::string& name, const std::string& bytes) {
    m_Dir.Write(name, bytes);
    return GxUtf8ToUtf16(name);
  }
  double Full() { return m_Engine->FullVolume(); }
  // 0.0 as a linear gain, -9600 as the ring back end's attenuation.
  double Silent() { return m_Engine.linear() ? 0.0 : -9600.0; }
  double Gain(double volume) { return m_Engine->VolumeToGain(volume); }
  // Advances the engine clock by ms, services the players and renders the
  // same time of output; returns the last frame rendered.
  std::vector<int16_t> Step(uint32_t ms) {
    m_Clock.Advance(ms);
    m_Engine->Update();
    return m_Engine.Render(FramesOfMs(ms));
  }

  tess_test::TempDir m_Dir;
  tess_test::ScopedCwd m_Cwd;
  GxManualClock m_Clock{1000};
  Engine m_Engine;
};

// The frame indices a looping play of an IndexSignal sound produces.
std::vector<int64_t> ExpectedLoop(uint32_t length, uint32_t start, uint32_t loop, int plays, uint32_t frames) {
  std::vector<int64_t> e;
  uint32_t pos = start;
  int played = 0;
  while (e.size() < frames) {
    if (pos >= length) {
      if (plays > 0 && ++played >= plays) break;
      pos = loop;
    }
    e.push_back(pos++);
  }
  while (e.size() < frames) e.push_back(-1);
  return e;
}

// Reads each frame's index with FrameIndex and compares it; every mismatch is counted, but only
// the first five are reported.
void ExpectIndices(const std::vector<int16_t>& out, const std::vector<int64_t>& expected) {
  ASSERT_EQ(out.size(), expected.size() * 2);
  size_t bad = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const int64_t got = FrameIndex(&out[i * 2]);
    if (got != expected[i] && bad++ < 5) {
      ADD_FAILURE() << "frame " << i << ": expected " << expected[i] << ", got " << got;
    }
  }
  EXPECT_EQ(bad, 0u);
}

}  // namespace

TEST_P(EngineTest, LoopedMusicReturnsToItsLoopPositionWithoutAGap) {
  const uint32_t length = 60000;
  const GxString name = File("bgm.wav", MakeWav(IndexSignal(length)));
  // Loop count -1 repeats endlessly, returning to 500 ms, frame 22050; four lengths of output
  // cross the loop point several times.
  ASSERT_TRUE(m_Engine->PlayStream(0, name, -1, 0, 0, Full(), 500));
  const uint32_t frames = length * 4;
  ExpectIndices(m_Engine.Render(frames), ExpectedLoop(length, 0, FramesOfMs(500), 0, frames));
  EXPECT_TRUE(m_Engine->IsChannelPlaying(0));
}

TEST_P(EngineTest, PlayCountsAndStartPositions) {
  const uint32_t length = 30000;
  const GxString name = File("se.wav", MakeWav(IndexSignal(length)));
  // Every case reuses channel 3 once the previous case has ended there.
  struct Case {
    int loopCount;
    uint32_t startMs, loopMs;
    int plays;
  } cases[] = {
      {0, 0, 200, 1},    // once
      {1, 0, 200, 2},    // whole, then once more from the loop position
      {2, 100, 0, 3},    // from 100 ms, then twice from the start
      {1, 0, 5000, 2},   // a loop position beyond the length loops from 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loopCount * 1000 + c.startMs);
    ASSERT_TRUE(m_Engine->PlayStream(3, name, c.loopCount, c.startMs, 0, Full(), c.loopMs));
    // Applies the same rule in 64-bit arithmetic: 5000 ms is 220500 frames, past the 30000, so the
    // loop starts at frame 0.
    const uint32_t loop = c.loopMs * 44100ull / 1000 > length ? 0 : FramesOfMs(c.loopMs);
    // Three full plays plus 2000 frames, so the trailing silence and the stopped channel are
    // checked too.
    const uint32_t frames = length * 3 + 2000;
    ExpectIndices(m_Engine.Render(frames), ExpectedLoop(length, FramesOfMs(c.startMs), loop, c.plays, frames));
    EXPECT_FALSE(m_Engine->IsChannelPlaying(3));
  }
}

TEST_P(EngineTest, OggLoopsAreSampleAccurateToo) {
  const uint32_t length = 40000;
  const GxString name = File("bgm.ogg", MakeOgg(Sine(length, 220.0, 44100, 10000), 2, 44100));
  // A separate Ogg loader decodes the whole file once as the reference, four bytes a frame,
  // reading until every byte has arrived or a read returns nothing.
  GxSoundLoaderOgg ref;
  ASSERT_TRUE(ref.Open(name));
  std::vector<int16_t> decoded(size_t(length) * 2);
  uint32_t got = 0, total = 0;
  while (total < length * 4 && ref.Read(reinterpret_cast<char*>(decoded.data()) + total, length * 4 - total, &got) &&
         got) {
    total += got;
  }
  ASSERT_EQ(total, length * 4);
  const uint32_t loop = FramesOfMs(300);
  ASSERT_TRUE(m_Engine->PlayStream(1, name, -1, 0, 0, Full(), 300));
  const auto out = m_Engine.Render(length * 3);
  // The loop is endless, so every output frame maps to a decoded frame and no -1 index is used.
  const auto order = ExpectedLoop(length, 0, loop, 0, length * 3);
  size_t bad = 0;
  // Each output frame must equal, on both sides, the decoded frame that the loop order puts there.
  for (size_t i = 0; i < order.size(); ++i) {
    for (int c = 0; c < 2; ++c) {
      if (out[i * 2 + c] != decoded[size_t(order[i]) * 2 + c] && bad++ < 5) {
        ADD_FAILURE() << "frame " << i << " channel " << c;
      }
    }
  }
  EXPECT_EQ(bad, 0u);
}

TEST_P(EngineTest, StreamLongerThanTheRingPlaysThroughWithoutDroppedOrRepeatedChunks) {
  // Ten seconds and 123 frames, started 1000 ms (kRate frames) in; the rest plays once, followed
  // by 5000 frames of silence.
  const uint32_t length = 10 * kRate + 123;
  const GxString name = File("long.wav", MakeWav(IndexSignal(length)));
  ASSERT_TRUE(m_Engine->PlayStream(2, name, 0, 1000, 0, Full(), 0));
  const uint32_t frames = length - kRate + 5000;
  // rendered in uneven pieces, as a device would ask
  std::vector<int16_t> out;
  uint32_t done = 0, piece = 333;
  while (done < frames) {
    const uint32_t n = std::min(piece, frames - done);
    const auto part = m_Engine.Render(n);
    out.insert(out.end(), part.begin(), part.end());
    done += n;
    // Piece sizes vary between 1 and 4001: 333, 2332, 321 and so on.
    piece = piece * 7 % 4001 + 1;
  }
  ExpectIndices(out, ExpectedLoop(length, kRate, 0, 1, frames));
  EXPECT_FALSE(m_Engine->IsChannelPlaying(2));
}

TEST_P(EngineTest, FadeInAndFadeOutFollowTheLinearCurve) {
  // One second of a constant 16000 on both sides, so each output sample is 16000 times the current
  // gain.
  const GxString name = File("dc.wav", MakeWav(Constant(kRate, 16000, 16000)));
  // Endless loop with a 1000 ms fade-in; the volume starts at Silent.
  ASSERT_TRUE(m_Engine->PlayStream(4, name, -1, 0, 1000, Full(), 0));
  double v = 0;
  ASSERT_TRUE(m_Engine->GetChannelVolume(4, &v));
  EXPECT_EQ(v, Silent());
  // No Update has run yet, so the first 10 ms stay silent.
  const auto first = m_Engine.Render(FramesOfMs(10));
  EXPECT_NEAR(first.back(), 0, 1);
  for (uint32_t ms = 10; ms <= 1100; ms += 10) {
    SCOPED_TRACE(ms);
    // Each Step advances 10 ms, and its Update sets the volume on the straight line from Silent to
    // Full in the back end's own unit; past 1000 ms t stays at 1.
    const auto out = Step(10);
    const double t = std::min(1.0, ms / 1000.0);
    ASSERT_TRUE(m_Engine->GetChannelVolume(4, &v));
    EXPECT_NEAR(v, Silent() + (Full() - Silent()) * t, 1e-6);
    EXPECT_NEAR(out.back(), 16000 * Gain(Silent() + (Full() - Silent()) * t), 2.0);
  }
  // The finished fade-in leaves fade mode 0.
  EXPECT_EQ(m_Engine->GetStreamPlayer(4)->GetFadeMode(), 0);

  ASSERT_TRUE(m_Engine->FadeOutChannel(4, 500));
  // Through 490 ms the level falls along the line from Full to Silent and the channel still plays;
  // the Step that reaches 500 ms stops it.
  for (uint32_t ms = 10; ms < 500; ms += 10) {
    SCOPED_TRACE(ms);
    const auto out = Step(10);
    const double t = ms / 500.0;
    EXPECT_NEAR(out.back(), 16000 * Gain(Full() + (Silent() - Full()) * t), 2.0);
    EXPECT_TRUE(m_Engine->IsChannelPlaying(4));
  }
  Step(10);
  EXPECT_FALSE(m_Engine->IsChannelPlaying(4));
  const auto after = m_Engine.Render(100);
  // Once the channel has stopped, the output is silence.
  EXPECT_EQ(after.back(), 0);

  // a fade-out of 0 stops at once
  ASSERT_TRUE(m_Engine->PlayStream(4, name, -1, 0, 0, Full(), 0));
  ASSERT_TRUE(m_Engine->FadeOutChannel(4, 0));
  EXPECT_FALSE(m_Engine->IsChannelPlaying(4));
}

TEST_P(EngineTest, SetVolumeDuringFadesMovesTheTargetOrTheStart) {
  const GxString name = File("dc.wav", MakeWav(Constant(kRate, 16000, 16000)));
  // 0.5 as a linear gain, or -1000 as an attenuation.
  const double half = m_Engine.linear() ? 0.5 : -1000.0;
  ASSERT_TRUE(m_Engine->PlayStream(5, name, -1, 0, 1000, Full(), 0));
  Step(500);
  ASSERT_TRUE(m_Engine->SetChannelVolume(5, half));  // new target of the fade-in
  // The fade keeps its clock but now heads for half: at 750 ms the volume is three quarters of the
  // way from Silent, e.g. 0.375 linear or -9600 + 8600 × 0.75 = -3150.
  Step(250);
  double v = 0;
  m_Engine->GetChannelVolume(5, &v);
  EXPECT_NEAR(v, Silent() + (half - Silent()) * 0.75, 1e-6);
  Step(250);
  m_Engine->GetChannelVolume(5, &v);
  EXPECT_EQ(v, half);
  ASSERT_TRUE(m_Engine->FadeOutChannel(5, 1000));
  // Setting the volume during a fade-out moves its start, so at 500 of 1000 ms the volume is
  // halfway from Full to Silent.
  ASSERT_TRUE(m_Engine->SetChannelVolume(5, Full()));  // new start of the fade-out
  Step(500);
  m_Engine->GetChannelVolume(5, &v);
  EXPECT_NEAR(v, Full() + (Silent() - Full()) * 0.5, 1e-6);
}

TEST_P(EngineTest, CrossfadeKeepsTheLevelsOfBothMusics) {
  // a is on the left only and b on the right only, so the left sample follows a and the right
  // sample follows b.
  const GxString a = File("a.wav", MakeWav(Constant(kRate, 12000, 0)));
  const GxString b = File("b.wav", MakeWav(Constant(kRate, 0, 12000)));
  ASSERT_TRUE(m_Engine->PlayBGM(a, -1, 0, 0, Full(), 0));
  EXPECT_TRUE(m_Engine->IsChannelPlaying(0));
  Step(100);
  // A second music while channel 0 plays puts channel 0 into fade mode 2 (fading out) and starts b
  // on channel 1 with a 1000 ms fade-in.
  ASSERT_TRUE(m_Engine->PlayBGM(b, -1, 0, 1000, Full(), 0));
  EXPECT_EQ(m_Engine->GetStreamPlayer(0)->GetFadeMode(), 2);
  EXPECT_TRUE(m_Engine->IsChannelPlaying(1));
  // At each 20 ms step the left falls and the right rises along the same line, with t = ms / 1000.
  for (uint32_t ms = 20; ms < 1000; ms += 20) {
    SCOPED_TRACE(ms);
    const auto out = Step(20);
    const double t = ms / 1000.0;
    EXPECT_NEAR(out[out.size() - 2], 12000 * Gain(Full() + (Silent() - Full()) * t), 2.0);
    EXPECT_NEAR(out.back(), 12000 * Gain(Silent() + (Full() - Silent()) * t), 2.0);
  }
  // After 1000 ms channel 0 has stopped, the left is silent and the right is at full level.
  const auto out = Step(20);
  EXPECT_EQ(out[out.size() - 2], 0);
  EXPECT_NEAR(out.back(), 12000, 1.0);
  EXPECT_FALSE(m_Engine->IsChannelPlaying(0));
  // only channel 1 plays: it fades out and channel 0 takes the new music
  ASSERT_TRUE(m_Engine->PlayBGM(a, -1, 0, 300, Full(), 0));
  EXPECT_EQ(m_Engine->GetStreamPlayer(1)->GetFadeMode(), 2);
  EXPECT_TRUE(m_Engine->IsChannelPlaying(0));
  // FadeOutBGM with 0 stops both channels at once.
  ASSERT_TRUE(m_Engine->FadeOutBGM(0));
  EXPECT_FALSE(m_Engine->IsChannelPlaying(0));
  EXPECT_FALSE(m_Engine->IsChannelPlaying(1));
}

TEST_P(EngineTest, AVoiceRestrainsTheMusicAndReleasesIt) {
  GxSoundVolumes volumes;
  volumes.m_Bgm = 80;
  volumes.m_RestrainBgm = 50;
  GxGameSound game;
  // The game table drives this engine in its own unit, with BGM 80 and a restrain setting of 50.
  game.SetEngine(m_Engine.get(), m_Engine.linear());
  game.SetVolumeSource(&volumes);
  const GxString music = File("bgm.wav", MakeWav(Constant(kRate, 16000, 0)));
  // The voice is half a second on the right only, so the left sample measures the music alone.
  const GxString voice = File("v.wav", MakeWav(Constant(kRate / 2, 0, 100)));
  ASSERT_TRUE(game.PlayBGM(music, 0, 0, 0, 0));
  // Renders 16 ms, 705 frames, and returns the left sample of the last frame.
  auto level = [&] { return Step(16)[FramesOfMs(16) * 2 - 2]; };
  const double full = 16000 * Gain(game.BgmVolume());
  EXPECT_NEAR(level(), full, 2.0);
  if (m_Engine.linear()) {
    EXPECT_NEAR(full, 16000 * 0.8, 1.0);
  }
  ASSERT_TRUE(game.PlayVoice(voice, 3, 7));
  EXPECT_EQ(game.GetRecord(GxGameSound::kChVoice).m_CharID, 7);
  // While the voice plays, each step lowers the restraint by 4, reaching 0 after 25 steps, and the
  // music level follows every step; as linear gain it falls from 0.8 to 0.4.
  for (int i = 1; i <= 25; ++i) {
    game.StepBgmRestraint();
    EXPECT_EQ(game.GetBgmRestraint(), 100 - 4 * i);
    EXPECT_NEAR(level(), 16000 * Gain(game.BgmVolume()), 2.0);
  }
  const double restrained = 16000 * Gain(game.BgmVolume());
  if (m_Engine.linear()) {
    EXPECT_NEAR(restrained, 16000 * 0.4, 1.0);
  }
  EXPECT_LT(restrained, full);
  while (game.IsVoicePlaying()) level();
  // With no voice playing, each step raises the restraint by 4, back to 100, and the music returns
  // to its full level.
  for (int i = 1; i <= 25; ++i) {
    game.StepBgmRestraint();
    EXPECT_EQ(game.GetBgmRestraint(), 4 * i);
  }
  EXPECT_NEAR(level(), full, 2.0);
}

TEST_P(EngineTest, EndOfSoundIsReportedWhenEachChannelEnds) {
  struct Case {
    int channel;
    uint32_t frames;
    int loopCount;
  } cases[] = {{2, 5000, 0}, {4, 30000, 0}, {14, 12345, 0}, {16, 2000, 2}, {31, 70000, 0}};
  for (const auto& c : cases) {
    const GxString name = File("s" + std::to_string(c.channel) + ".wav", MakeWav(IndexSignal(c.frames)));
    ASSERT_TRUE(m_Engine->PlayStream(c.channel, name, c.loopCount, 0, 0, Full(), 0));
  }
  const uint32_t block = 64;
  std::vector<uint32_t> ended(std::size(cases), 0);
  // Renders in 64-frame blocks and notes the end of the first block after which each channel
  // reports stopped.
  for (uint32_t done = 0; done < 80000; done += block) {
    m_Engine.Render(block);
    for (size_t i = 0; i < std::size(cases); ++i) {
      if (!ended[i] && !m_Engine->IsChannelPlaying(cases[i].channel)) ended[i] = done + block;
    }
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].channel);
    // Each channel must stop no earlier than its length and within two blocks after it.
    const uint32_t length = cases[i].frames * uint32_t(cases[i].loopCount + 1);
    EXPECT_GE(ended[i], length);
    EXPECT_LE(ended[i], length + 2 * block);
  }
}

TEST_P(EngineTest, OneShotsArePlayedFromTheCacheWithTheirLimits) {
  const GxString se = File("se/push.wav", MakeWav(IndexSignal(2000)));
  uint32_t id = 0;
  ASSERT_TRUE(m_Engine->PlayOneShot(&id, se, 0, 0, 0, Full()));
  EXPECT_NE(id, 0u);
  // The one-shot's sound goes into the engine's cache, which is looked up ignoring case.
  EXPECT_TRUE(m_Engine->GetCache().Contains(u"SE/PUSH.wav"));
  // A second one-shot of the same name is refused in the same ms and still 3 ms later; the loop
  // below shows that 4 ms apart is accepted.
  EXPECT_FALSE(m_Engine->PlayOneShot(nullptr, se, 0, 0, 0, Full()));  // same name, same ms
  m_Clock.Advance(3);
  EXPECT_FALSE(m_Engine->PlayOneShot(nullptr, se, 0, 0, 0, Full()));  // 3 ms later
  // The 2000-frame sound plays once, then silence follows.
  ExpectIndices(m_Engine.Render(2100), ExpectedLoop(2000, 0, 0, 1, 2100));
  // The one-shot reports finished once output has passed its end, but it leaves the count only at
  // the next Update.
  EXPECT_FALSE(m_Engine->IsOneShotPlaying(id));
  m_Engine->Update();
  EXPECT_EQ(m_Engine->GetOneShotCount(), 0);

  // Sixteen endless one-shots 4 ms apart fill the limit, so a seventeenth is refused; a missing
  // file is refused as well.
  for (int i = 0; i < 16; ++i) {
    m_Clock.Advance(4);
    ASSERT_TRUE(m_Engine->PlayOneShot(nullptr, se, -1, 0, 0, Full())) << i;
  }
  m_Clock.Advance(4);
  EXPECT_FALSE(m_Engine->PlayOneShot(nullptr, se, 0, 0, 0, Full()));  // the 17th
  EXPECT_EQ(m_Engine->GetOneShotCount(), 16);
  EXPECT_FALSE(m_Engine->PlayOneShot(nullptr, u"missing.wav", 0, 0, 0, Full()));
  ASSERT_TRUE(m_Engine->StopAllOneShots());
  EXPECT_EQ(m_Engine->GetOneShotCount(), 0);
}

TEST_P(EngineTest, RefusedRequestsGiveTheirMessages) {
  const GxString se = File("se.wav", MakeWav(IndexSignal(4410)));
  const GxString empty = File("empty.wav", MakeWav({}));
  // WAV content under an .mp3 name: the loader is chosen by the extension, and none is made for
  // this one.
  File("se.mp3", MakeWav(IndexSignal(10)));
  const std::string player = m_Engine.linear() ? "GxAudioPlayer" : "GxSoundPlayer";
  {
    LogCapture log;
    EXPECT_FALSE(m_Engine->PlayStream(4, u"se.mp3", 0, 0, 0, Full(), 0));
    EXPECT_TRUE(log.Contains(player + "Static::PlayFromFile ローダー作成に失敗(se.mp3)\n")) << log.All();
  }
  {
    LogCapture log;
    // se.wav is 4410 frames, exactly 100 ms, so a start at 100 ms is refused and a start at 99 ms
    // is accepted.
    EXPECT_FALSE(m_Engine->PlayStream(4, se, 0, 100, 0, Full(), 0));  // the length is 100 ms
    EXPECT_TRUE(log.Contains(player + "Stream::PlayFromFile シーク不可能な位置が指定されました(se.wav)\n"))
        << log.All();
    EXPECT_TRUE(m_Engine->PlayStream(4, se, 0, 99, 0, Full(), 0));
  }
  {
    LogCapture log;
    // A WAV with no frames is refused, and each back end logs its own message.
    EXPECT_FALSE(m_Engine->PlayStream(4, empty, 0, 0, 0, Full(), 0));
    if (m_Engine.linear()) {
      EXPECT_TRUE(log.Contains("GxAudioPlayerStream::PlayFromFile シーク不可能な位置が指定されました(empty.wav)\n"));
    } else {
      EXPECT_TRUE(log.Contains("GxSoundPlayerStatic::PlayFromFile 長さ0のファイルを再生しようとしました(empty.wav)\n"))
          << log.All();
    }
  }
  // Channel numbers outside 0 to 31 are refused: play with 32 or -1, stop with 32 and volume with
  // 40 all fail.
  EXPECT_FALSE(m_Engine->PlayStream(32, se, 0, 0, 0, Full(), 0));
  EXPECT_FALSE(m_Engine->PlayStream(-1, se, 0, 0, 0, Full(), 0));
  EXPECT_FALSE(m_Engine->IsChannelPlaying(32));
  EXPECT_FALSE(m_Engine->StopChannel(32));
  EXPECT_FALSE(m_Engine->SetChannelVolume(40, Full()));
}

TEST_P(EngineTest, ConeAnglesMustOpenOutwards) {
  LogCapture log;
  GxPlayerCore* p = m_Engine->GetStreamPlayer(0);
  // An outside angle smaller than the inside one is refused; the accepted pair reads back
  // unchanged, and the ring back end logs the refusal.
  EXPECT_FALSE(p->SetConeAngle(90, 60));
  EXPECT_TRUE(p->SetConeAngle(60, 90));
  uint32_t in = 0, out = 0;
  p->GetConeAngle(&in, &out);
  EXPECT_EQ(in, 60u);
  EXPECT_EQ(out, 90u);
  if (!m_Engine.linear()) {
    EXPECT_TRUE(log.Contains("OutAngleはInAngle以上である必要があります"));
  }
}

// Runs every parameterized test above once for each back end.
INSTANTIATE_TEST_SUITE_P(Backends, EngineTest, ::testing::Values(Backend::Queued, Backend::Ring), BackendName);

// The same commands give the same samples on both back ends.
TEST(EngineParity, BothBackEndsRenderTheSameOutput) {
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd(dir.path());
  dir.Write("a.wav", MakeWav(IndexSignal(50000)));
  dir.Write("b.ogg", MakeOgg(Sine(60000, 330.0, 44100, 6000), 2, 44100));
  dir.Write("c.wav", MakeWav(Sine(20000, 1000.0, 44100, 3000)));
  // Each run gets a fresh manual clock from 1000 and its own engine, so both back ends see the
  // same times; all rendered output is joined in order.
  auto run = [&](Backend backend) {
    GxManualClock clock(1000);
    GxSetClock(&clock);
    Engine e(backend);
    EXPECT_TRUE(e.ok());
    std::vector<int16_t> all;
    auto render = [&](uint32_t frames) {
      auto part = e.Render(frames);
      all.insert(all.end(), part.begin(), part.end());
    };
    const double full = e->FullVolume();
    // Overlaps a WAV looping twice more, an Ogg started 250 ms in, an endless loop added later, a
    // stop in the middle and a one-shot, over 150000 frames in total.
    e->PlayStream(2, u"a.wav", 2, 0, 0, full, 300);
    e->PlayStream(6, u"b.ogg", 0, 250, 0, full, 0);
    render(30000);
    e->PlayStream(7, u"c.wav", -1, 100, 0, full, 200);
    render(20000);
    e->StopChannel(6);
    render(40000);
    e->PlayOneShot(nullptr, u"c.wav", 0, 0, 0, full);
    render(60000);
    GxSetClock(nullptr);
    return all;
  };
  const auto queued = run(Backend::Queued);
  const auto ring = run(Backend::Ring);
  ASSERT_EQ(queued.size(), ring.size());
  size_t diff = 0;
  // Counts the differing samples instead of asserting on each one.
  for (size_t i = 0; i < queued.size(); ++i) diff += queued[i] != ring[i];
  EXPECT_EQ(diff, 0u);
}

// Sounds inside a (scrambled) pack archive play exactly like loose ones:
// the WAVE loader and the Ogg callbacks read through the file layer.
TEST_P(EngineTest, SoundsPlayFromPackArchives) {
  const std::string wav = MakeWav(IndexSignal(30000));
  const std::string ogg = MakeOgg(Sine(30000, 523.0, 44100, 7000), 2, 44100);
  std::string err;
  // Stores a WAV and an Ogg in sound.gxp under bgm/ and then registers the archive; the same bytes
  // are also written as loose files.
  ASSERT_TRUE(GxWritePack("sound.gxp", {{u"bgm/p.wav", "", wav, 0}, {u"bgm/p.ogg", "", ogg, 0}}, {true, false}, err))
      << err;
  ASSERT_TRUE(AddPackFile(u"sound.gxp"));
  File("loose.wav", wav);
  File("loose.ogg", ogg);
  // Both sounds play twice, looping at 200 and 300 ms, over 65000 frames on channels 0 and 1.
  auto play = [&](const char16_t* a, const char16_t* b) {
    EXPECT_TRUE(m_Engine->PlayStream(0, a, 1, 0, 0, Full(), 200));
    EXPECT_TRUE(m_Engine->PlayStream(1, b, 1, 0, 0, Full(), 300));
    return m_Engine.Render(65000);
  };
  const auto packed = play(u"bgm/p.wav", u"bgm/p.ogg");
  const auto loose = play(u"loose.wav", u"loose.ogg");
  // Unregisters the archive before comparing, so later tests do not see it.
  ReleasePackFiles();
  EXPECT_TRUE(packed == loose);
  // The left sample of frame 40000 is nonzero, so the match cannot be between two silent buffers.
  EXPECT_NE(packed[2 * 40000], 0);
}

// A loop position exactly at the end leaves nothing to repeat: an endless
// loop count must end the sound instead of spinning on empty reads.
TEST_P(EngineTest, AnEmptyLoopRegionEndsTheSound) {
  const GxString name = File("one.wav", MakeWav(IndexSignal(kRate)));
  // A loop position of 1000 ms is frame 44100, the sound's length, so the region to repeat is
  // empty; one pass followed by silence is expected.
  ASSERT_TRUE(m_Engine->PlayStream(4, name, -1, 0, 0, Full(), 1000));
  ExpectIndices(m_Engine.Render(kRate + 1000), ExpectedLoop(kRate, 0, 0, 1, kRate + 1000));
  EXPECT_FALSE(m_Engine->IsChannelPlaying(4));
}

// Mono, 8-bit and other rates: full level on both sides, the right duration.
TEST_P(EngineTest, OtherLayoutsAndRatesPlayAtLevelForTheirDuration) {
  struct Case {
    int channels, bits, rate;
  } cases[] = {{1, 16, 22050}, {2, 8, 11025}, {1, 8, 44100}, {2, 16, 48000}};
  for (const auto& c : cases) {
    // Labels a case as channels × 100000 + bits × 1000 + kHz, e.g. 116022.
    SCOPED_TRACE(c.channels * 100000 + c.bits * 1000 + c.rate / 1000);
    WavOptions o;
    o.channels = c.channels;
    o.bits = c.bits;
    o.rate = c.rate;
    const uint32_t frames = uint32_t(c.rate / 2);  // half a second
    // A constant 0x2000 in every source sample; the output should show that level on both sides,
    // mono included.
    const GxString name = File("l.wav", MakeWav(std::vector<int16_t>(size_t(frames) * c.channels, 0x2000), o));
    ASSERT_TRUE(m_Engine->PlayStream(9, name, 0, 0, 0, Full(), 0));
    const auto out = m_Engine.Render(FramesOfMs(250));
    EXPECT_NEAR(out[out.size() - 2], 0x2000, 2);
    EXPECT_NEAR(out.back(), 0x2000, 2);
    // 256 frames before the half second the channel still plays, and 512 frames later it has
    // stopped, counted in 44100 output frames whatever the source rate.
    m_Engine.Render(FramesOfMs(250) - 256);
    EXPECT_TRUE(m_Engine->IsChannelPlaying(9));
    m_Engine.Render(512);
    EXPECT_FALSE(m_Engine->IsChannelPlaying(9));
  }
}

TEST_P(EngineTest, FormatsTheOutputCannotTakeAreRefused) {
  WavOptions o;
  o.bits = 24;  // 6-byte frames
  const GxString name = File("deep.wav", MakeWav(IndexSignal(3000), o));
  LogCapture log;
  // The play is refused, the channel stays idle, and each back end logs its own error.
  EXPECT_FALSE(m_Engine->PlayStream(0, name, 0, 0, 0, Full(), 0));
  EXPECT_FALSE(m_Engine->IsChannelPlaying(0));
  EXPECT_TRUE(log.Contains(m_Engine.linear()
                               ? "Error/GxAudio プライマリサウンドバッファのフォーマット設定に失敗しました\n"
                               : "Error/GxSoundBufferStream::Create セカンダリバッファ作成に失敗しました 88780032\n"))
      << log.All();
}

// The queued back end's pump sleeps until the next buffer a stream has to
// refill ends: the time it waits for is the rest of the playing chunk.
TEST(QueuedPump, WaitsUntilTheNextBufferEnds) {
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd(dir.path());
  dir.Write("long.wav", MakeWav(IndexSignal(kRate * 3)));
  GxManualClock clock(1000);
  GxSetClock(&clock);
  GxAudio audio;
  ASSERT_TRUE(audio.Initialize(false, GxAudioOutput::Manual));
  EXPECT_EQ(audio.UsUntilNextBufferEnd(), -1);  // nothing plays: sleep until something starts
  ASSERT_TRUE(audio.PlayStream(3, u"long.wav", 0, 0, 0, 1.0, 0));
  const int64_t chunkUs = 500000;  // half a second a chunk
  // Allows 50 µs either way.
  auto near = [](int64_t got, int64_t want) { return got >= want - 50 && got <= want + 50; };
  EXPECT_PRED2(near, audio.UsUntilNextBufferEnd(), chunkUs);
  std::vector<int16_t> out(size_t(kRate) * 2);
  // A quarter second of output leaves half of the first chunk, 250000 µs.
  ASSERT_TRUE(audio.Render(out.data(), kRate / 4));
  EXPECT_PRED2(near, audio.UsUntilNextBufferEnd(), chunkUs / 2);
  // Another 0.35 s brings the total to 0.6 s, 0.1 s into the second chunk, so 400000 µs remain.
  ASSERT_TRUE(audio.Render(out.data(), kRate / 4 + kRate / 10));  // the first chunk ended and was refilled
  EXPECT_PRED2(near, audio.UsUntilNextBufferEnd(), chunkUs - 100000);
  audio.StopChannel(3);
  // After the stop nothing plays, so the result is -1 again.
  EXPECT_EQ(audio.UsUntilNextBufferEnd(), -1);
  audio.Finalize();
  GxSetClock(nullptr);
}
