// Real output devices, the silent run without a device, and the entry API.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <thread>

#include <SDL.h>

#include "audio/audio_system.h"
#include "platform/clock.h"
#include "sound_fixtures.h"
#include "test_support.h"

using namespace tess_audio_test;

namespace {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : m_Name(name) {
    if (const char* old = std::getenv(name)) m_Old = old, m_Had = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_Had) {
      setenv(m_Name, m_Old.c_str(), 1);
    } else {
      unsetenv(m_Name);
    }
  }

 private:
  const char* m_Name;
  std::string m_Old;
  bool m_Had = false;
};

// Waits for a condition that a device thread makes true; bounded, so a
// broken device fails the test instead of hanging it.
template <typename F>
bool WaitFor(F done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

namespace {
// Starts, changes and stops streams while the device thread mixes and the
// streaming threads refill: no deadlock, no crash, and every channel ends.
void HammerChannels(GxSoundEngineBase& e) {
  uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int i = 0; i < 300; ++i) {
    const int ch = int(next() % 8);
    switch (next() % 5) {
      case 0: e.PlayStream(ch, next() % 2 ? u"a.wav" : u"b.ogg", -1, next() % 500, next() % 50, e.FullVolume(), 0); break;
      case 1: e.StopChannel(ch); break;
      case 2: e.FadeOutChannel(ch, next() % 30); break;
      case 3: e.SetChannelVolume(ch, e.FullVolume()); break;
      default: e.IsChannelPlaying(ch); e.Update(); break;
    }
  }
  for (int ch = 0; ch < 8; ++ch) e.StopChannel(ch);
  for (int ch = 0; ch < 8; ++ch) EXPECT_FALSE(e.IsChannelPlaying(ch));
}
}  // namespace

// The SDL disk driver writes the mixed device output to a file: a stream
// longer than the ring must come out whole, refilled by its streaming thread.
TEST(SoundOutput, RingBackEndPlaysThroughTheDeviceIntoTheDiskDriverFile) {
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd(dir.path());
  const uint32_t length = 44100 * 6;
  dir.Write("long.wav", MakeWav(IndexSignal(length)));
  const std::string raw = (dir.path() / "out.raw").string();
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv file("SDL_DISKAUDIOFILE", raw);
  ScopedEnv delay("SDL_DISKAUDIODELAY", "10");  // about twice real time
  GxSound sound;
  ASSERT_TRUE(sound.Initialize(nullptr, false));
  ASSERT_EQ(sound.GetOutputState(), GxAudioOutputState::Device);
  ASSERT_TRUE(sound.PlayStream(0, u"long.wav", 0, 0, 0, 0.0, 0));
  EXPECT_TRUE(WaitFor([&] { return !sound.IsChannelPlaying(0); }));
  sound.Finalize();

  const std::string bytes = tess_test::ReadFile(raw);
  const auto* frames = reinterpret_cast<const int16_t*>(bytes.data());
  const size_t count = bytes.size() / 4;
  size_t first = 0;
  while (first < count && FrameIndex(frames + first * 2) < 0) ++first;
  ASSERT_LT(first + length, count + 1) << "the sound did not reach the output";
  size_t bad = 0;
  for (uint32_t i = 0; i < length; ++i) {
    if (FrameIndex(frames + (first + i) * 2) != int64_t(i) && bad++ < 5) ADD_FAILURE() << "frame " << i;
  }
  EXPECT_EQ(bad, 0u);
}

// Without a device both back ends run on silently: sounds end after their
// length by the engine clock, so nothing waits forever.
TEST(SoundOutput, WithoutADeviceSoundsEndAfterTheirLength) {
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd(dir.path());
  dir.Write("voice.ogg", MakeOgg(Sine(44100, 440.0, 44100, 8000), 2, 44100));
  dir.Write("long.wav", MakeWav(IndexSignal(44100 * 5)));
  ScopedEnv driver("SDL_AUDIODRIVER", "no_such_driver");
  ScopedEnv al("ALSOFT_DRIVERS", "no_such_driver");
  const std::string log = (dir.path() / "device.log").string();
  SetDeviceLogPath(GxUtf8ToUtf16(log));
  GxManualClock clock(1000);
  GxSetClock(&clock);
  {
    GxAudioSystem system;
    system.StartXAudio2();
    system.StartDirectSound(nullptr);
    ASSERT_EQ(system.GetDirectSound().GetOutputState(), GxAudioOutputState::Silent);
    const bool alSilent = system.GetXAudio2().GetOutputState() == GxAudioOutputState::Silent;
    for (GxSoundEngineBase* e : {static_cast<GxSoundEngineBase*>(&system.GetDirectSound()),
                                 static_cast<GxSoundEngineBase*>(&system.GetXAudio2())}) {
      if (e == &system.GetXAudio2() && !alSilent) continue;  // a device exists here
      SCOPED_TRACE(e == &system.GetXAudio2() ? "queued" : "ring");
      ASSERT_TRUE(e->IsReady());
      ASSERT_TRUE(e->PlayStream(14, u"voice.ogg", 0, 0, 0, e->FullVolume(), 0));
      ASSERT_TRUE(e->PlayStream(3, u"long.wav", 0, 0, 0, e->FullVolume(), 0));  // longer than the ring
      for (int i = 0; i < 60; ++i) {  // 60 services of 16 ms
        clock.Advance(16);
        system.Service();
      }
      EXPECT_TRUE(e->IsChannelPlaying(14));
      clock.Advance(100);
      system.Service();
      EXPECT_FALSE(e->IsChannelPlaying(14));
      EXPECT_TRUE(e->IsChannelPlaying(3));
      clock.Advance(3850);
      system.Service();
      EXPECT_TRUE(e->IsChannelPlaying(3));
      clock.Advance(100);
      system.Service();
      EXPECT_FALSE(e->IsChannelPlaying(3));
    }
  }
  GxSetClock(nullptr);
  const std::string text = tess_test::ReadUtf16File(log);
  EXPECT_NE(text.find("DirectSound8を初期化できませんでした"), std::string::npos) << text;
  SetDeviceLogPath(u"");
}

TEST(AudioSystem, EngineChoiceFollowsTheSoundEngineMode) {
  struct Case {
    int mode;
    bool xaudio2;
    const char* line;
  } cases[] = {{0, true, "サウンドエンジンにXAudio2が選択されました\n"},
               {1, false, "サウンドエンジンにDirectSoundが選択されました\n"},
               {2, true, "サウンドエンジンにXAudio2が選択されました\n"},
               {7, true, "サウンドエンジンにXAudio2が選択されました\n"}};
  tess_test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string log = (dir.path() / ("device" + std::to_string(c.mode) + ".log")).string();
    SetDeviceLogPath(GxUtf8ToUtf16(log));
    GxAudioSystem system;
    EXPECT_EQ(GxAudioSystem::ChoosesXAudio2(c.mode), c.xaudio2);
    system.SelectByMode(c.mode);
    EXPECT_EQ(system.IsXAudio2Selected(), c.xaudio2);
    EXPECT_EQ(system.GetChannels().GetEngine(), system.GetEngine());
    EXPECT_EQ(tess_test::ReadUtf16File(log), c.line);
  }
  SetDeviceLogPath(u"");
}

// OpenAL Soft's wave-file output stands in for a sound card: the queued
// back end streams through its device with the pump and streaming threads.
// OpenAL reads its configuration once per process, so the test skips itself
// when another test opened OpenAL first.
TEST(SoundOutput, QueuedBackEndPlaysThroughTheDeviceIntoAWaveFile) {
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd(dir.path());
  const uint32_t length = 44100 * 3 / 2;  // three chunks of half a second
  dir.Write("music.wav", MakeWav(IndexSignal(length)));
  const std::string wav = (dir.path() / "out.wav").string();
  dir.Write("alsoft.conf",
            "drivers = wave\nsample-type = int16\nchannels = stereo\nfrequency = 44100\ndither = false\n"
            "output-limiter = false\n[wave]\nfile = " + wav + "\n");
  ScopedEnv conf("ALSOFT_CONF", (dir.path() / "alsoft.conf").string());
  ScopedEnv drivers("ALSOFT_DRIVERS", "wave");
  {
    GxAudio audio;
    ASSERT_TRUE(audio.Initialize(false));
    if (audio.GetOutputState() != GxAudioOutputState::Device || !std::filesystem::exists(wav)) {
      GTEST_SKIP() << "OpenAL was configured before this test";
    }
    ASSERT_TRUE(audio.PlayStream(0, u"music.wav", 0, 0, 0, 1.0, 0));
    EXPECT_TRUE(WaitFor([&] { return !audio.IsChannelPlaying(0); }));
    dir.Write("a.wav", MakeWav(IndexSignal(44100)));
    dir.Write("b.ogg", MakeOgg(Sine(44100, 440.0, 44100, 8000), 2, 44100));
    HammerChannels(audio);  // with the pump and streaming threads running
    audio.Finalize();
  }
  const std::string bytes = tess_test::ReadFile(wav);
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  const auto* frames = reinterpret_cast<const int16_t*>(bytes.data() + data + 8);
  const size_t count = (bytes.size() - data - 8) / 4;
  size_t first = 0;
  while (first < count && FrameIndex(frames + first * 2) < 0) ++first;
  ASSERT_LE(first + length, count) << "the sound did not reach the output";
  size_t bad = 0;
  for (uint32_t i = 0; i < length; ++i) {
    if (FrameIndex(frames + (first + i) * 2) != int64_t(i) && bad++ < 5) ADD_FAILURE() << "frame " << i;
  }
  EXPECT_EQ(bad, 0u);
}

// Clock output (headless and fixed-step runs): no device is touched and the
// sounds advance with the engine clock alone.
TEST(SoundOutput, ClockOutputEndsSoundsByTheEngineClock) {
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd(dir.path());
  dir.Write("v.wav", MakeWav(IndexSignal(44100 * 2)));
  GxManualClock clock(1000);
  GxSetClock(&clock);
  {
    GxAudioSystem system;
    ASSERT_TRUE(system.StartXAudio2(GxAudioOutput::Clock));
    ASSERT_TRUE(system.StartDirectSound(nullptr, GxAudioOutput::Clock));
    for (bool xaudio2 : {true, false}) {
      SCOPED_TRACE(xaudio2);
      system.SelectSoundEngine(xaudio2);
      GxSoundEngineBase* e = system.GetEngine();
      EXPECT_EQ(e->GetOutputState(), GxAudioOutputState::Silent);
      GxGameSound& game = system.GetChannels();
      ASSERT_TRUE(game.PlayVoice(u"v.wav", 0, 1));
      ASSERT_TRUE(game.PlayBGV(0, u"v.wav", 2, 0, 0, 500));  // 2 s, then 1.5 s from 500 ms
      clock.Advance(1990);
      system.Service();
      EXPECT_TRUE(game.IsPlaying(14));
      clock.Advance(20);
      system.Service();
      EXPECT_FALSE(game.IsPlaying(14));
      EXPECT_TRUE(game.IsPlaying(2));
      clock.Advance(1480);
      system.Service();
      EXPECT_TRUE(game.IsPlaying(2));
      clock.Advance(20);
      system.Service();
      EXPECT_FALSE(game.IsPlaying(2));
    }
  }
  GxSetClock(nullptr);
}


TEST(SoundOutput, ChannelsChangeSafelyWhileTheDeviceThreadsRun) {
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd(dir.path());
  dir.Write("a.wav", MakeWav(IndexSignal(44100)));
  dir.Write("b.ogg", MakeOgg(Sine(44100, 440.0, 44100, 8000), 2, 44100));
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv file("SDL_DISKAUDIOFILE", (dir.path() / "out.raw").string());
  ScopedEnv delay("SDL_DISKAUDIODELAY", "1");  // the device thread runs far ahead of real time
  GxSound sound;
  ASSERT_TRUE(sound.Initialize(nullptr, false));
  ASSERT_EQ(sound.GetOutputState(), GxAudioOutputState::Device);
  HammerChannels(sound);
  sound.Finalize();
}

// The sound servers are asked once: when the queued-buffer engine found no
// device, the ring-buffer engine goes silent without asking SDL (which here
// would find its dummy device); asked on its own, SDL still opens one.
TEST(SoundOutput, TheServersAreNotProbedAgainWhenTheFirstEngineFoundNone) {
  tess_test::TempDir dir;
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  ScopedEnv al("ALSOFT_DRIVERS", "no_such_driver");
  const std::string log = (dir.path() / "device.log").string();
  SetDeviceLogPath(GxUtf8ToUtf16(log));
  {
    GxAudioSystem system;
    system.StartXAudio2();
    if (system.GetXAudio2().GetOutputState() != GxAudioOutputState::Silent) GTEST_SKIP() << "OpenAL found a device";
    system.StartDirectSound(nullptr);
    EXPECT_EQ(system.GetDirectSound().GetOutputState(), GxAudioOutputState::Silent);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_TRUE(system.GetDirectSound().IsReady());
  }
  const std::string text = tess_test::ReadUtf16File(log);
  EXPECT_NE(text.find("出力デバイスが無いため、サウンドは無音で進行します"), std::string::npos) << text;
  SetDeviceLogPath(u"");
  {
    GxAudioSystem system;
    system.StartDirectSound(nullptr);
    EXPECT_EQ(system.GetDirectSound().GetOutputState(), GxAudioOutputState::Device);
  }
}
