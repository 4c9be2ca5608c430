// The game's channel table: where each kind of sound plays, its volume from
// the player's settings, and the records kept for saved games.
#include <gtest/gtest.h>

#include "audio/gx_audio.h"
#include "audio/gx_sound.h"
#include "audio/sound_channels.h"
#include "base/context.h"
#include "config/config.h"
#include "platform/clock.h"
#include "sound_fixtures.h"
#include "test_support.h"

using namespace tess_audio_test;

// With the linear back end each volume is the product of its settings as fractions: BGM 80 ×
// master 50 = 0.4, BGV 60 × 50 = 0.3, sound 40 × 50 = 0.2, system voice 70 × 50 = 0.35, and voice
// 3 at 20 × 90 × 50.
TEST(SoundVolumes, EachChannelKindFollowsItsSettings) {
  GxSoundVolumes vol;
  vol.m_Master = 50;
  vol.m_Bgm = 80;
  vol.m_RestrainBgm = 50;
  vol.m_Bgv = 60;
  vol.m_Sound = 40;
  vol.m_VoiceMaster = 90;
  vol.m_SystemVoice = 70;
  vol.m_Voice[3] = 20;
  GxGameSound linear;
  linear.SetVolumeSource(&vol);
  linear.SetEngine(nullptr, true);
  // The shared restraint stands at 100 here, so the restrain setting has no effect yet.
  EXPECT_DOUBLE_EQ(linear.BgmVolume(), 0.4);
  EXPECT_DOUBLE_EQ(linear.BgvVolume(false), 0.3);
  EXPECT_DOUBLE_EQ(linear.SoundVolume(), 0.2);
  EXPECT_DOUBLE_EQ(linear.SystemVoiceVolume(), 0.35);
  EXPECT_DOUBLE_EQ(linear.VoiceVolume(3), 20 * 90 * 50 / 1000000.0);
  // At restraint 0 the BGM is scaled by its restrain setting of 50%, so 0.4 becomes 0.2.
  linear.SetBgmRestraint(0);
  EXPECT_DOUBLE_EQ(linear.BgmVolume(), 0.2);
  // The flag passed to BgvVolume chooses whether the mute counts: true gives 0, false still gives
  // 0.3.
  linear.SetBgvMuted(true);
  EXPECT_DOUBLE_EQ(linear.BgvVolume(true), 0.0);
  EXPECT_DOUBLE_EQ(linear.BgvVolume(false), 0.3);

  // SetBgmRestraint above left the shared value at 0, so it is put back before the second table is
  // built.
  GxContext().m_BgmRestraint = 100;  // the restraint is the engine's, shared by every channel table
  GxGameSound ring;
  ring.SetVolumeSource(&vol);
  // With the ring back end the same products come back as attenuations through
  // GxLinearToAttenuation, and the voice product is truncated in integers first.
  ring.SetEngine(nullptr, false);
  EXPECT_EQ(ring.BgmVolume(), GxLinearToAttenuation(0.40));
  EXPECT_EQ(ring.SoundVolume(), GxLinearToAttenuation(0.20));
  EXPECT_EQ(ring.VoiceVolume(3), GxLinearToAttenuation(0.09));  // trunc(20 x 90 x 50 / 10000) = 9
  // The table reads its source live, so changed settings show in the next result without another
  // call.
  vol.m_Master = 100;
  vol.m_Sound = 50;
  EXPECT_EQ(ring.SoundVolume(), -1152);
  vol.m_Sound = 0;
  // A sound setting of 0 gives -9600, the value the engine tests use as silence for this back end.
  EXPECT_EQ(ring.SoundVolume(), -9600);
  // Leaves the shared restraint at its full value for the tests that follow.
  GxContext().m_BgmRestraint = 100;
}

TEST(SoundVolumes, NoSourceMeansTheDefaultVolumes) {
  // the engine's devices take their source away at exit; playing after that
  // uses the defaults instead of reading through a null source
  GxSoundVolumes vol;
  vol.m_Sound = 10;
  GxGameSound linear;
  linear.SetEngine(nullptr, true);
  // Read before any source is set, so this is the default.
  const double defaults = linear.SoundVolume();
  linear.SetVolumeSource(&vol);
  EXPECT_NE(linear.SoundVolume(), defaults);
  // Clearing the source brings back exactly the default.
  linear.SetVolumeSource(nullptr);
  EXPECT_DOUBLE_EQ(linear.SoundVolume(), defaults);
}

namespace {

// Drives a GxGameSound over the ring back end with manual output, so nothing advances until a test
// renders or updates; it uses a manual clock from 1000 and its own volume settings.
class ChannelsTest : public ::testing::Test {
 protected:
  ChannelsTest() : m_Cwd(m_Dir.path()) {
    GxSetClock(&m_Clock);
    m_Sound.Initialize(nullptr, false, GxAudioOutput::Manual);
    m_Game.SetEngine(&m_Sound, false);
    m_Game.SetVolumeSource(&m_Volumes);
  }
  // The engine is finalized before the clock is removed and before any member is destroyed.
  ~ChannelsTest() override {
    m_Sound.Finalize();
    GxSetClock(nullptr);
  }
  // One second of IndexSignal by default, 44100 frames.
  GxString File(const std::string& name, uint32_t frames = 44100) {
    m_Dir.Write(name, MakeWav(IndexSignal(frames)));
    return GxUtf8ToUtf16(name);
  }
  tess_test::TempDir m_Dir;
  tess_test::ScopedCwd m_Cwd;
  GxManualClock m_Clock{1000};
  GxSound m_Sound;
  GxSoundVolumes m_Volumes;
  GxGameSound m_Game;
};

}  // namespace

TEST_F(ChannelsTest, EachKindPlaysOnItsChannelAndIsRecorded) {
  const GxString a = File("a.wav");
  // The record on channel 2 keeps this call's loop count 0, start 100 and loop position 200.
  ASSERT_TRUE(m_Game.PlayBGV(0, a, 0, 100, 0, 200));
  ASSERT_TRUE(m_Game.PlayBGV(1, a, 1, 0, 0, 0));
  ASSERT_TRUE(m_Game.PlaySE(2, a, 3, 0, 0, 0));
  ASSERT_TRUE(m_Game.PlaySystemSoundStream(a));
  ASSERT_TRUE(m_Game.PlayCharSound(1, a, 5, 12, 1, 0, 0, 0));
  ASSERT_TRUE(m_Game.PlayVoice(a, 4, 9));
  ASSERT_TRUE(m_Game.PlaySystemVoiceFile(a));
  // The seven plays leave these seven channels playing; the record checks tie the first BGV to 2,
  // the character sound to 11 and the voice to 14.
  for (int c : {2, 3, 6, 8, 11, 14, 16}) EXPECT_TRUE(m_Game.IsPlaying(c)) << c;
  for (int c : {0, 1, 4, 5, 7, 10, 15}) EXPECT_FALSE(m_Game.IsPlaying(c)) << c;
  const GxSoundChannelRecord& bgv = m_Game.GetRecord(2);
  EXPECT_EQ(bgv.m_FileName, u"a.wav");
  EXPECT_EQ(bgv.m_Loop, 0);
  EXPECT_EQ(bgv.m_StartSeekPosTime, 100u);
  EXPECT_EQ(bgv.m_LoopPosTime, 200u);
  EXPECT_EQ(m_Game.GetRecord(11).m_CharID, 12);
  EXPECT_EQ(m_Game.GetRecord(14).m_CharID, 9);
  EXPECT_EQ(m_Game.GetLastVoice(), u"a.wav");
  EXPECT_EQ(m_Game.GetLastVoiceIndex(), 4);
  // The voice start is the clock's value when the voice began, 1000 here.
  EXPECT_EQ(m_Game.GetLastVoiceStart(), 1000u);
  EXPECT_TRUE(m_Game.IsVoicePlaying());

  // Of the seven, channels 3, 8, 14 and 16 stop and the voice record is cleared, while 2, 6 and 11
  // play on.
  m_Game.StopSecondaryChannels();
  for (int c : {3, 8, 14, 16}) EXPECT_FALSE(m_Game.IsPlaying(c)) << c;
  for (int c : {2, 6, 11}) EXPECT_TRUE(m_Game.IsPlaying(c)) << c;
  EXPECT_TRUE(m_Game.GetRecord(14).m_FileName.empty());
}

TEST_F(ChannelsTest, MusicAlreadyCurrentIsNotRestartedWhenAsked) {
  const GxString a = File("bgm/a.wav");
  ASSERT_TRUE(m_Game.PlayBGM(a, 0, 0, 0, 0));
  EXPECT_TRUE(m_Game.IsPlaying(0));
  // The name matches the current music when case is ignored, and the last argument asks not to
  // restart it, so channel 0 plays on and channel 1 stays idle.
  ASSERT_TRUE(m_Game.PlayBGM(u"BGM/A.WAV", 0, 0, 500, 0, true));
  EXPECT_TRUE(m_Game.IsPlaying(0));
  EXPECT_FALSE(m_Game.IsPlaying(1));  // no crossfade started
  // With false the same music crossfades into channel 1, and the record keeps the new fade-in
  // time.
  ASSERT_TRUE(m_Game.PlayBGM(a, 0, 0, 500, 0, false));
  EXPECT_TRUE(m_Game.IsPlaying(1));
  EXPECT_EQ(m_Game.GetBgmRecord().m_FadeInTime, 500u);
  // Stopping the music stops both music channels and clears the BGM record.
  ASSERT_TRUE(m_Game.StopBGM(0));
  EXPECT_FALSE(m_Game.IsPlaying(0));
  EXPECT_FALSE(m_Game.IsPlaying(1));
  EXPECT_TRUE(m_Game.GetBgmRecord().m_FileName.empty());
}

TEST_F(ChannelsTest, SystemVoicesPickAnExistingFileOrReportNone) {
  const GxString b = File("voices/sys/b.wav");
  // The candidates are tried in order; the first file that exists, b, plays on channel 15.
  ASSERT_TRUE(m_Game.PlaySystemVoice(3, {u"voices/sys/a.wav", b, u"voices/sys/c.wav"}, true));
  EXPECT_TRUE(m_Game.IsPlaying(15));
  EXPECT_EQ(m_Game.GetRecord(15).m_FileName, b);
  LogCapture log;
  // With no existing candidate the call fails; with the last argument true it logs the ID and the
  // names tried, and with false it logs nothing.
  EXPECT_FALSE(m_Game.PlaySystemVoice(4, {u"voices/sys/x.wav"}, true));
  EXPECT_TRUE(log.Contains("システムボイスが見つかりません SystemVoiceID=4 (voices/sys/x.wav)\n")) << log.All();
  log.Clear();
  EXPECT_FALSE(m_Game.PlaySystemVoice(4, {u"voices/sys/x.wav"}, false));
  EXPECT_EQ(log.All(), "");

  // a system sound effect can first fade the system voice out over 200 ms
  const GxString se = File("se.wav", 441);
  // Plays the effect as a one-shot and puts channel 15 into fade mode 2, the mode the outgoing
  // music shows in the engine's crossfade test.
  ASSERT_TRUE(m_Game.PlaySystemSE(se, true));
  EXPECT_EQ(m_Sound.GetOneShotCount(), 1);
  EXPECT_EQ(m_Sound.GetStreamPlayer(15)->GetFadeMode(), 2);
  // At 199 ms the voice still plays; the Update at the 200th ms ends it.
  m_Clock.Advance(199);
  m_Sound.Update();
  EXPECT_TRUE(m_Game.IsPlaying(15));
  m_Clock.Advance(1);
  m_Sound.Update();
  EXPECT_FALSE(m_Game.IsPlaying(15));
}

TEST_F(ChannelsTest, ReapplyingVolumesReachesPlayingChannels) {
  const GxString a = File("a.wav");
  ASSERT_TRUE(m_Game.PlaySE(0, a, 0, 0, 0, 0));
  double v = 1;
  // v starts at 1, so a call that wrote nothing could not pass as 0.
  m_Sound.GetChannelVolume(4, &v);
  // The effect plays on engine channel 4 at attenuation 0 with the fixture's settings.
  EXPECT_EQ(v, 0.0);
  m_Volumes.m_Sound = 50;
  // A changed setting reaches the playing channel only through ReapplyVolumes; -1152 is the value
  // the ring table gave above for sound 50 at master 100.
  m_Game.ReapplyVolumes();
  m_Sound.GetChannelVolume(4, &v);
  EXPECT_EQ(v, -1152.0);
}

// The restraint is the engine context's: whoever moves it (the system
// sequence while a voice plays), the music volume follows, and applying it
// reaches the playing music.
TEST_F(ChannelsTest, MusicFollowsTheEngineContextsRestraint) {
  m_Volumes.m_Bgm = 80;
  m_Volumes.m_RestrainBgm = 50;
  GxGameSound linear;
  linear.SetVolumeSource(&m_Volumes);
  linear.SetEngine(nullptr, true);
  // At restraint 100 the BGM is its 0.8; at 0 it is scaled by the restrain setting to 0.4, and at
  // 50 it lies halfway, at 0.6.
  GxContext().m_BgmRestraint = 100;
  EXPECT_DOUBLE_EQ(linear.BgmVolume(), 0.8);
  GxContext().m_BgmRestraint = 0;  // as the system sequence sets it
  EXPECT_DOUBLE_EQ(linear.BgmVolume(), 0.4);
  EXPECT_EQ(linear.GetBgmRestraint(), 0);
  GxContext().m_BgmRestraint = 50;
  EXPECT_DOUBLE_EQ(linear.BgmVolume(), 0.6);

  GxContext().m_BgmRestraint = 100;
  ASSERT_TRUE(m_Game.PlayBGM(File("m.wav"), 0, 0, 0, 0));
  double before = 0, after = 0;
  m_Sound.GetChannelVolume(0, &before);
  // Moving the context value alone leaves the playing channel as it was; ApplyBgmRestraint pushes
  // the new BGM volume to channel 0.
  GxContext().m_BgmRestraint = 0;
  m_Game.ApplyBgmRestraint();
  m_Sound.GetChannelVolume(0, &after);
  EXPECT_EQ(before, GxLinearToAttenuation(0.8));
  EXPECT_EQ(after, GxLinearToAttenuation(0.4));
  EXPECT_EQ(after, m_Game.BgmVolume());
  // Restores the shared restraint for later tests.
  GxContext().m_BgmRestraint = 100;
}

// The adapter reads a configuration with the user configuration's field names.
TEST(SoundVolumes, ConfigurationAdapterReadsTheFieldsByName) {
  // A plain struct with these field names is enough, because the adapter is a template that reads
  // the fields by name.
  struct Config {
    int m_Volume_Master = 90, m_Volume_BGM = 80, m_Volume_BGV = 70, m_Volume_Sound = 60, m_Volume_RestrainBGM = 50,
        m_Volume_VoiceMaster = 40, m_Volume_SystemVoice = 30;
    int m_Volume_Voice[32] = {};
  } config;
  config.m_Volume_Voice[5] = 25;
  GxUserConfigVolumes<Config> v(config);
  EXPECT_EQ(v.GetMasterVolume(), 90);
  EXPECT_EQ(v.GetBgmVolume(), 80);
  EXPECT_EQ(v.GetBgvVolume(), 70);
  EXPECT_EQ(v.GetSoundVolume(), 60);
  EXPECT_EQ(v.GetRestrainBgmVolume(), 50);
  EXPECT_EQ(v.GetVoiceMasterVolume(), 40);
  EXPECT_EQ(v.GetSystemVoiceVolume(), 30);
  EXPECT_EQ(v.GetVoiceVolume(5), 25);
  // An index past the 32 voice slots gives 100.
  EXPECT_EQ(v.GetVoiceVolume(40), 100);
  config.m_Volume_Master = 10;  // read live, not copied
  EXPECT_EQ(v.GetMasterVolume(), 10);
}

// The adapter fits the engine's user configuration (compile-time check).
[[maybe_unused]] GxSoundVolumeSource* MakeUserConfigVolumes(const GxUserConfig& config) {
  // Never called; instantiating the template on GxUserConfig is what makes the compiler check it.
  return new GxUserConfigVolumes<GxUserConfig>(config);
}
