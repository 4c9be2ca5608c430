// The sound cache: sharing by name, references, the resident flag, purges.
#include <gtest/gtest.h>

#include "audio/sound_cache.h"
#include "platform/clock.h"
#include "sound_fixtures.h"
#include "test_support.h"

using namespace tess_audio_test;

namespace {

// Each test runs in its own temporary directory, which is made the working directory, with a
// manual clock from 5000, so the last-use times the cache records are exact numbers.
class CacheTest : public ::testing::Test {
 protected:
  // m_Dir is declared before m_Cwd, so the directory exists before it becomes the working
  // directory; the clock is installed in the body, after every member is built, and removed again
  // in the destructor.
  CacheTest() : m_Cwd(m_Dir.path()) { GxSetClock(&m_Clock); }
  ~CacheTest() override { GxSetClock(nullptr); }
  // Writes an IndexSignal WAV of the given frames and returns its UTF-16 name; the cache counts
  // four bytes a frame, so 100 frames give the 400 bytes checked below.
  GxString Sound(const std::string& name, uint32_t frames) {
    m_Dir.Write(name, MakeWav(IndexSignal(frames)));
    return GxUtf8ToUtf16(name);
  }
  tess_test::TempDir m_Dir;
  tess_test::ScopedCwd m_Cwd;
  GxManualClock m_Clock{5000};
};

}  // namespace

TEST_F(CacheTest, NamesDifferingInCaseShareOneEntry) {
  Sound("se/Push.wav", 100);
  GxSoundCache cache;
  GxWavData* a = cache.Acquire(u"se/Push.wav");
  ASSERT_TRUE(a);
  m_Clock.Advance(10);
  // The lookup ignores case, so this returns the same entry, adds a second reference and stamps it
  // with the clock's 5010.
  GxWavData* b = cache.Acquire(u"SE/PUSH.WAV");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->GetRefCount(), 2);
  EXPECT_EQ(cache.GetCount(), 1u);
  EXPECT_EQ(cache.GetTotalBytes(), 400u);
  EXPECT_TRUE(cache.Contains(u"se/push.wav"));
  EXPECT_EQ(cache.GetLastUse(u"se/push.WAV"), 5010u);  // touched by the second acquire
  EXPECT_EQ(cache.GetLastUse("nothing.wav"), 0u);
  // Each Release of a known name drops one reference; at zero the entry stays cached, as the final
  // count of one shows, while an unknown name or a missing file changes nothing.
  EXPECT_TRUE(cache.Release(u"se/push.wav"));
  EXPECT_TRUE(cache.Release(u"se/push.wav"));
  EXPECT_EQ(a->GetRefCount(), 0);
  EXPECT_FALSE(cache.Release(u"other.wav"));
  EXPECT_FALSE(cache.Acquire(u"missing.wav"));
  EXPECT_EQ(cache.GetCount(), 1u);
}

TEST_F(CacheTest, PurgeKeepsReferencedAndResidentSounds) {
  GxSoundCache cache;
  Sound("held.wav", 10);
  Sound("resident.wav", 20);
  Sound("free.wav", 30);
  ASSERT_TRUE(cache.Acquire(u"held.wav"));
  ASSERT_TRUE(cache.Preload(u"resident.wav", true));
  ASSERT_TRUE(cache.Preload(u"free.wav", false));
  EXPECT_EQ(cache.GetCount(), 3u);
  // Only entries with no references and no resident flag go: held keeps its reference, resident
  // keeps its flag, leaving 10 + 20 frames, 120 bytes.
  EXPECT_TRUE(cache.Purge());
  EXPECT_TRUE(cache.Contains(u"held.wav"));
  EXPECT_TRUE(cache.Contains(u"resident.wav"));
  EXPECT_FALSE(cache.Contains(u"free.wav"));
  EXPECT_EQ(cache.GetTotalBytes(), 120u);
  // A purge that removes nothing reports false.
  EXPECT_FALSE(cache.Purge());
  EXPECT_TRUE(cache.SetResident(u"resident.wav", false));
  cache.Release(u"held.wav");
  EXPECT_TRUE(cache.Purge());
  EXPECT_EQ(cache.GetCount(), 0u);
  EXPECT_EQ(cache.GetTotalBytes(), 0u);
  // SetResident reports false for a name no longer cached.
  EXPECT_FALSE(cache.SetResident(u"resident.wav", true));
}

TEST_F(CacheTest, The1025thSoundPurgesUnreferencedOnesFirst) {
  GxSoundCache cache;
  for (int i = 0; i < 1024; ++i) {
    const GxString name = Sound("s" + std::to_string(i) + ".wav", 1);
    // Only s7 is preloaded as resident.
    ASSERT_TRUE(cache.Preload(name, i == 7));
  }
  ASSERT_TRUE(cache.Acquire(u"s3.wav"));  // referenced
  EXPECT_EQ(cache.GetCount(), 1024u);
  // At 1024 entries the new one triggers a purge first; of the 1024, only s3 (referenced) and s7
  // (resident) survive.
  ASSERT_TRUE(cache.Acquire(Sound("new.wav", 1)));
  EXPECT_EQ(cache.GetCount(), 3u);  // the referenced s3, the resident s7 and the new one
  EXPECT_TRUE(cache.Contains(u"s3.wav"));
  EXPECT_TRUE(cache.Contains(u"s7.wav"));
  EXPECT_TRUE(cache.Contains(u"new.wav"));
}

TEST_F(CacheTest, SizeBudgetPurgesBeforeAddingAnOversizedTotal) {
  GxSoundCache cache;
  // 3 x 6 MiB fit into 20 MiB; the fourth pushes the total over it.
  const uint32_t frames = 6 * 1024 * 1024 / 4;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(cache.Preload(Sound("big" + std::to_string(i) + ".wav", frames), false));
  // big1 gets a reference; big0 and big2 stay merely preloaded, without the resident flag.
  ASSERT_TRUE(cache.Acquire(u"big1.wav"));
  EXPECT_EQ(cache.GetTotalBytes(), 3u * frames * 4);
  // Adding 6 MiB to 18 MiB would pass the budget, so the purge takes big0 and big2 first, leaving
  // big1 and big3, 12 MiB.
  ASSERT_TRUE(cache.Acquire(Sound("big3.wav", frames)));
  EXPECT_EQ(cache.GetCount(), 2u);
  EXPECT_TRUE(cache.Contains(u"big1.wav"));
  EXPECT_TRUE(cache.Contains(u"big3.wav"));
  EXPECT_EQ(cache.GetTotalBytes(), 2u * frames * 4);
}
