// Positional sound: the shared rules, and both back ends rendering the same
// levels for the same emitters and listener (OpenAL's 3D sources against the
// ring back end's own mix).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "audio/gx_audio.h"
#include "audio/gx_sound.h"
#include "audio/sound_3d.h"
#include "platform/clock.h"
#include "sound_fixtures.h"
#include "test_support.h"

using namespace tess_audio_test;

// The pan law against what OpenAL Soft's stereo output measures for a mono
// source at these directions (listener frame: x right, y up, z front).
TEST(Sound3D, StereoPanFollowsOpenALSoft) {
  const float s45 = 0.70710678f;
  struct Case {
    GxSoundVector dir;
    float left, right;
  } cases[] = {
      {{0, 0, 1}, 0.59566f, 0.59566f},          // ahead
      {{1, 0, 0}, 0.0f, 1.0f},                  // right
      {{-1, 0, 0}, 1.0f, 0.0f},                 // left
      {{0, 0, -1}, 0.40434f, 0.40434f},         // behind
      {{0, 1, 0}, 0.5f, 0.5f},                  // above
      {{s45, 0, s45}, 0.07467f, 0.99855f},      // 45 degrees right
      {{0.5f, 0, 0.8660254f}, 0.21409f, 0.92120f},
      {{0.8660254f, 0, -0.5f}, 0.01916f, 0.88518f},  // 120 degrees
      {{0.6123724f, 0.5f, 0.6123724f}, 0.13165f, 0.93176f},
      {{0, 0, 0}, 0.59566f, 0.59566f},          // at the listener: as ahead
  };
  for (const Case& c : cases) {
    float l = 0, r = 0;
    GxSound3DStereoPan(c.dir, l, r);
    EXPECT_NEAR(l, c.left, 2e-4) << c.dir.x << " " << c.dir.y << " " << c.dir.z;
    EXPECT_NEAR(r, c.right, 2e-4) << c.dir.x << " " << c.dir.y << " " << c.dir.z;
  }
}

TEST(Sound3D, DistanceConesAndDoppler) {
  // inverse distance, clamped to the minimum and maximum distances
  EXPECT_FLOAT_EQ(GxSound3DDistanceGain(50, 100, 500), 1.0f);
  EXPECT_FLOAT_EQ(GxSound3DDistanceGain(200, 100, 500), 0.5f);
  EXPECT_FLOAT_EQ(GxSound3DDistanceGain(5000, 100, 500), 0.2f);
  // the listener cone: full in front, 0.75 behind, linear between 75 and 165 degrees
  GxSound3DListener l;
  EXPECT_FLOAT_EQ(GxSound3DListenerConeGain(l, {0, 0, 10}), 1.0f);
  EXPECT_FLOAT_EQ(GxSound3DListenerConeGain(l, {0, 0, -10}), 0.75f);
  EXPECT_NEAR(GxSound3DListenerConeGain(l, {1, 0, 0}), 1.0f - 0.25f * 15.0f / 90.0f, 1e-4);
  // the emitter cone (OpenAL's rule): inside full, outside its outer gain
  GxSound3DEmitter e;
  e.position = {0, 0, 100};
  e.direction = {0, 0, -1};  // facing the listener
  e.coneInside = 60;
  e.coneOutside = 120;
  e.coneOutsideGain = 0.2f;
  EXPECT_FLOAT_EQ(GxSound3DEmitterConeGain(e, l), 1.0f);
  e.direction = {0, 0, 1};  // facing away
  EXPECT_FLOAT_EQ(GxSound3DEmitterConeGain(e, l), 0.2f);
  e.direction = {1, 0, -1};  // 90 degrees full angle: half way between the cones
  EXPECT_NEAR(GxSound3DEmitterConeGain(e, l), 0.6f, 1e-4);
  // Doppler: approaching raises the pitch, receding lowers it
  e.velocity = {0, 0, -34.35f};  // towards the listener at a tenth of the speed of sound
  EXPECT_NEAR(GxSound3DDoppler(e, l), 1.0 / 0.9, 1e-5);
  e.velocity = {0, 0, 34.35f};
  EXPECT_NEAR(GxSound3DDoppler(e, l), 1.0 / 1.1, 1e-5);
  l.velocity = {0, 0, 34.35f};  // the listener follows at the same speed: no shift
  EXPECT_NEAR(GxSound3DDoppler(e, l), 1.0, 1e-5);
}

namespace {

constexpr uint32_t kRate = 44100;
constexpr int16_t kLevel = 16000;

struct Levels {
  double left = 0, right = 0;
};

// Renders a while and averages the last frames (past any gain ramp).
Levels Measure(GxSoundEngineBase& e) {
  std::vector<int16_t> out(size_t(4096) * 2);
  e.Render(out.data(), 4096);
  Levels m;
  for (size_t i = 3072; i < 4096; ++i) {
    m.left += out[i * 2];
    m.right += out[i * 2 + 1];
  }
  m.left /= 1024;
  m.right /= 1024;
  return m;
}

std::unique_ptr<GxSoundEngineBase> Start(bool queued) {
  if (queued) {
    auto a = std::make_unique<GxAudio>();
    if (!a->Initialize(true, GxAudioOutput::Manual)) return nullptr;
    return a;
  }
  auto s = std::make_unique<GxSound>();
  if (!s->Initialize(nullptr, true, GxAudioOutput::Manual)) return nullptr;
  return s;
}

}  // namespace

// The same emitters and listeners give the same levels on both back ends,
// and those are the shared rules' levels.
TEST(Sound3D, BothBackEndsPositionAlike) {
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd(dir.path());
  WavOptions mono;
  mono.channels = 1;
  dir.Write("hum.wav", MakeWav(std::vector<int16_t>(kRate * 4, kLevel), mono));
  dir.Write("wide.wav", MakeWav(Constant(kRate * 4, kLevel, kLevel)));
  GxManualClock clock(1000);
  GxSetClock(&clock);
  struct Case {
    const char* what;
    GxSoundVector emitter;
    GxSound3DListener listener;
  };
  GxSound3DListener turned;
  turned.front = {1, 0, 0};  // the listener faces +x: +z is now on its left
  GxSound3DListener moved;
  moved.position = {0, 0, 300};
  const Case cases[] = {
      {"ahead", {0, 0, 100}, {}},
      {"right", {100, 0, 0}, {}},
      {"left and far", {-250, 0, 0}, {}},
      {"behind", {0, 0, -100}, {}},
      {"front right, past the maximum", {700, 0, 700}, {}},
      {"above", {0, 150, 10}, {}},
      {"turned listener", {0, 0, 100}, turned},
      {"moved listener", {0, 0, 200}, moved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Levels got[2];
    for (int queued = 0; queued < 2; ++queued) {
      auto e = Start(queued == 1);
      ASSERT_NE(e, nullptr);
      e->SetListener(c.listener);
      GxSoundVector position = c.emitter;
      ASSERT_TRUE(e->PlayStream3D(5, u"hum.wav", -1, 0, 0, e->FullVolume(), 0, &position, nullptr));
      got[queued] = Measure(*e);
      // the emitter is the caller's data: moving it moves the sound
      position = {0, 0, 100};
      e->SetListener({});
      e->Update3D();
      const Levels ahead = Measure(*e);
      EXPECT_NEAR(ahead.left, kLevel * 0.59566, 20) << (queued ? "queued" : "ring");
      EXPECT_NEAR(ahead.right, kLevel * 0.59566, 20) << (queued ? "queued" : "ring");
    }
    GxSound3DEmitter em;
    em.position = c.emitter;
    const GxSound3DMix m = GxSound3DCompute(em, c.listener);
    EXPECT_NEAR(got[0].left, kLevel * m.left * m.Gain(), 20);
    EXPECT_NEAR(got[0].right, kLevel * m.right * m.Gain(), 20);
    EXPECT_NEAR(got[1].left, got[0].left, 20);
    EXPECT_NEAR(got[1].right, got[0].right, 20);
  }
  // stereo sounds and plays without 3D stay as they are on both
  for (int queued = 0; queued < 2; ++queued) {
    auto e = Start(queued == 1);
    ASSERT_NE(e, nullptr);
    GxSoundVector right{100, 0, 0};
    ASSERT_TRUE(e->PlayStream3D(5, u"wide.wav", -1, 0, 0, e->FullVolume(), 0, &right, nullptr));
    const Levels stereo = Measure(*e);
    EXPECT_NEAR(stereo.left, kLevel, 2);
    EXPECT_NEAR(stereo.right, kLevel, 2);
    ASSERT_TRUE(e->PlayStream(5, u"hum.wav", -1, 0, 0, e->FullVolume(), 0));
    const Levels plain = Measure(*e);
    EXPECT_NEAR(plain.left, kLevel, 2);
    EXPECT_NEAR(plain.right, kLevel, 2);
  }
  GxSetClock(nullptr);
}

// Without 3D the flag is ignored: PlayStream3D plays flat, Update3D does
// nothing.
TEST(Sound3D, OffUnlessStartedWith3D) {
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd(dir.path());
  WavOptions mono;
  mono.channels = 1;
  dir.Write("hum.wav", MakeWav(std::vector<int16_t>(kRate, kLevel), mono));
  GxManualClock clock(1000);
  GxSetClock(&clock);
  GxSound flat;
  ASSERT_TRUE(flat.Initialize(nullptr, false, GxAudioOutput::Manual));
  EXPECT_FALSE(flat.Is3DEnabled());
  GxSoundVector right{100, 0, 0};
  ASSERT_TRUE(flat.PlayStream3D(5, u"hum.wav", -1, 0, 0, 0.0, 0, &right, nullptr));
  flat.Update3D();
  const Levels l = Measure(flat);
  EXPECT_NEAR(l.left, kLevel, 2);
  EXPECT_NEAR(l.right, kLevel, 2);
  flat.Finalize();
  GxSetClock(nullptr);
}

// An emitter approaching at a tenth of the speed of sound plays 1/0.9 times
// faster on both back ends: a one-second sound ends after 0.9 s.
TEST(Sound3D, DopplerShiftsThePlaybackRateOnBothBackEnds) {
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd(dir.path());
  WavOptions mono;
  mono.channels = 1;
  dir.Write("hum.wav", MakeWav(std::vector<int16_t>(kRate, kLevel), mono));
  GxManualClock clock(1000);
  GxSetClock(&clock);
  for (int queued = 0; queued < 2; ++queued) {
    SCOPED_TRACE(queued ? "queued" : "ring");
    auto e = Start(queued == 1);
    ASSERT_NE(e, nullptr);
    GxSoundVector position{0, 0, 100}, velocity{0, 0, -kGxSpeedOfSound / 10};
    ASSERT_TRUE(e->PlayStream3D(5, u"hum.wav", 0, 0, 0, e->FullVolume(), 0, &position, &velocity));
    std::vector<int16_t> out(size_t(kRate) * 2);
    e->Render(out.data(), uint32_t(kRate * 0.88));
    e->Update();
    EXPECT_TRUE(e->IsChannelPlaying(5));
    e->Render(out.data(), uint32_t(kRate * 0.04));
    e->Update();
    EXPECT_FALSE(e->IsChannelPlaying(5));
  }
  GxSetClock(nullptr);
}
