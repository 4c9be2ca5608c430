/*
 * Exercises the engine's file layer end to end: packs built with GxWritePack in a temporary folder
 * are registered with AddPackFile and read through FileExists, FileSizeOf, LoadFile and
 * handle-level OpenFile, FileRead and FileSeek, side by side with loose files in the same folder.
 * Pack registrations and the file cache are reached through global functions, so the fixture
 * releases packs before and after each test and switches the cache off and empties it on teardown.
 * Further tests drive GxFileCache directly under a manual clock, check that GxPackScramble can be
 * applied in pieces and undoes itself, and load from several threads through a cache that evicts
 * constantly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <atomic>
#include <random>
#include <thread>

#include "content/file.h"
#include "content/file_cache.h"
#include "content/pack.h"
#include "log_capture.h"
#include "platform/clock.h"
#include "test_support.h"

namespace fs = std::filesystem;
using tess_test::ScopedCwd;
using tess_test::TempDir;

namespace {

// Produces n bytes from a Mersenne Twister seeded with seed, keeping the low byte of each draw, so
// a given seed gives the same bytes on every run and different seeds give different contents.
std::string Pattern(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Reads the whole file through LoadFile and returns its bytes as a string; a failed load yields
// the text "<missing>", so an EXPECT_EQ against real contents fails with a readable value.
std::string Load(const GxString& path, bool cache = false) {
  GxBinBuffer b;
  if (!LoadFile(b, path, cache, true)) return "<missing>";
  return std::string(reinterpret_cast<char*>(b.GetData()), b.GetSize());
}

// Returns the time the file layer reports for path, the value GxFileCache::Lookup is given
// alongside the name; 0 when the file cannot be opened.
uint64_t FileLayerTestTime(const GxString& path) {
  GxFileHandle h;
  if (!OpenFile(h, path)) return 0;
  return h.GetFileTime();
}

class FileLayerTest : public ::testing::Test {
 protected:
  // Packs registered by an earlier test would otherwise still answer lookups here.
  void SetUp() override { ReleasePackFiles(); }
  // The file cache is reached through GetFileCache() and outlives each test, so it is switched off
  // and emptied here and the next test starts with no cached entries.
  void TearDown() override {
    ReleasePackFiles();
    EnableFileCache(false);
    ClearFileCache();
  }
  // Writes a pack into the test's temporary folder from name and content pairs, with the scramble
  // and Shift-JIS name options, and returns its path; a write failure is reported with the
  // writer's error text, but the path is returned anyway.
  std::string MakePack(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
                       bool scramble, bool sjis) {
    std::vector<GxPackInput> in;
    for (auto& [n, d] : files) in.push_back({GxUtf8ToUtf16(n), "", d, 12345});
    std::string err;
    std::string path = (dir.path() / name).string();
    EXPECT_TRUE(GxWritePack(path, in, {scramble, sjis}, err)) << err;
    return path;
  }
  // Each test gets its own temporary folder, shared by MakePack and the loose files it writes.
  TempDir dir;
};

}  // namespace

TEST_F(FileLayerTest, PackEntriesReadLikeLooseFilesInEveryForm) {
  const std::string big = Pattern(100000, 1), small = Pattern(37, 2);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"cg/bg/黒.png", big}, {"data/db_avgchar.txt", small}, {"empty.bin", ""}};
  // All four combinations of scrambling and name encoding are built from the same files, so any
  // difference in the bytes read comes from the pack options.
  for (bool scramble : {false, true}) {
    for (bool sjis : {false, true}) {
      // The previous iteration's pack is released first because every iteration writes to the same
      // path p.gxp.
      ReleasePackFiles();
      std::string pack = MakePack("p.gxp", files, scramble, sjis);
      ASSERT_TRUE(AddPackFile(GxUtf8ToUtf16(pack)));
      for (auto& [name, data] : files) {
        GxString n = GxUtf8ToUtf16(name);
        // FileExists reports 2 for an entry found in a pack, against 1 for a loose file in the
        // lookup test below.
        EXPECT_EQ(FileExists(n), 2) << name;
        EXPECT_EQ(FileSizeOf(n), data.size());
        EXPECT_EQ(Load(n), data) << name << scramble << sjis;
      }
      // Pieces of odd sizes and seeks give the same bytes.
      GxFileHandle h;
      ASSERT_TRUE(OpenFile(h, u"cg/bg/黒.png"));
      EXPECT_TRUE(h.IsInPack());
      std::string got;
      char buf[997];
      // The piece sizes run 1, 4, 13, 40, 121, 364, 96, 289, 868, 611 and so on, never above 997,
      // the size of buf; the n == 0 check ends the loop if a read returns nothing before the end
      // flag is set.
      for (uint32_t piece = 1; !h.IsEof(); piece = piece * 3 % 997 + 1) {
        uint32_t n = FileRead(buf, piece, h);
        got.append(buf, n);
        if (n == 0) break;
      }
      EXPECT_EQ(got, big);
      // Whence 0 seeks from the start; 99999 is the last byte, so that read returns one byte and
      // substr clips the expected text to match.
      for (int64_t pos : {int64_t(5), int64_t(99999), int64_t(4096), int64_t(0)}) {
        ASSERT_TRUE(FileSeek(h, pos, 0));
        EXPECT_EQ(h.GetPosition(), static_cast<uint64_t>(pos));
        uint32_t n = FileRead(buf, 100, h);
        EXPECT_EQ(std::string(buf, n), big.substr(static_cast<size_t>(pos), 100));
      }
      // Whence 2 counts from the end and whence 1 from the current position, as the reads that
      // follow show.
      ASSERT_TRUE(FileSeek(h, -10, 2));
      EXPECT_EQ(FileRead(buf, 100, h), 10u);  // cut at the end
      EXPECT_TRUE(h.IsEof());
      EXPECT_EQ(std::string(buf, 10), big.substr(big.size() - 10));
      EXPECT_EQ(FileRead(buf, 100, h), 0u);
      // Moving back from the end clears the end flag again.
      ASSERT_TRUE(FileSeek(h, -50, 1));
      EXPECT_FALSE(h.IsEof());
      ASSERT_TRUE(FileSeek(h, 1 << 30, 1));  // clamped to the size
      EXPECT_EQ(h.GetPosition(), big.size());
      EXPECT_TRUE(h.IsEof());
      CloseFile(h);
    }
  }
}

// A read of 0 bytes (the Ogg callback asks for that at times) reads nothing
// and leaves the end flag alone, loose and packed alike.
TEST_F(FileLayerTest, ReadingZeroBytesIsNotTheEnd) {
  const std::string data = Pattern(300, 7);
  dir.Write("loose.bin", data);
  std::string pack = MakePack("z.gxp", {{"packed.bin", data}}, true, false);
  ASSERT_TRUE(AddPackFile(GxUtf8ToUtf16(pack)));
  // The pack was registered by absolute path before this change of directory; the change only lets
  // the relative name loose.bin resolve.
  ScopedCwd cwd(dir.path());
  for (const char16_t* name : {u"loose.bin", u"packed.bin"}) {
    GxFileHandle h;
    ASSERT_TRUE(OpenFile(h, name));
    char buf[400];
    EXPECT_EQ(FileRead(buf, 0, h), 0u);
    EXPECT_FALSE(h.IsEof());
    ASSERT_EQ(FileRead(buf, 100, h), 100u);
    EXPECT_EQ(std::string(buf, 100), data.substr(0, 100));
    EXPECT_EQ(FileRead(buf, 0, h), 0u);
    EXPECT_FALSE(h.IsEof());
    // Asking for 400 bytes when 200 remain returns the short count and sets the end flag in the
    // same call.
    ASSERT_EQ(FileRead(buf, 400, h), 200u);  // the rest, then the end
    EXPECT_EQ(std::string(buf, 200), data.substr(100));
    EXPECT_TRUE(h.IsEof());
    EXPECT_EQ(FileRead(buf, 0, h), 0u);
    EXPECT_TRUE(h.IsEof());
    CloseFile(h);
  }
}

TEST_F(FileLayerTest, LookupOrderCaseAndSeparators) {
  ScopedCwd cwd(dir.path());
  dir.Write("data/both.txt", "loose");
  // a.gxp is scrambled with plain names and b.gxp is unscrambled with Shift-JIS names, so both
  // forms take part in the same lookups.
  MakePack("a.gxp", {{"data/both.txt", "packed"}, {"cg/bg/a.png", "first"}}, true, false);
  MakePack("b.gxp", {{"cg/bg/a.png", "second"}, {"only_b.txt", "b"}}, false, true);
  ASSERT_TRUE(AddPackFile(u"a.gxp"));
  ASSERT_TRUE(AddPackFile(u"B.GXP"));  // the pack file itself is found without regard to case
  // The loose file wins over the packed copy of the same name.
  EXPECT_EQ(FileExists(u"data/both.txt"), 1);
  EXPECT_EQ(Load(u"data/both.txt"), "loose");
  // The name matches despite backslashes and upper case, and a.gxp, added first, supplies the
  // entry that both packs hold.
  EXPECT_EQ(Load(u"CG\\bg\\A.png"), "first");
  EXPECT_EQ(Load(u"only_b.txt"), "b");
  EXPECT_EQ(FileExists(u"nothing.txt"), 0);
  // A missing file has size 0.
  EXPECT_EQ(FileSizeOf(u"nothing.txt"), 0u);
  LogCapture log;
  GxBinBuffer b;
  // The failed load logs a line naming the file, which LogCapture collects.
  EXPECT_FALSE(LoadFile(b, u"nothing.txt", false, false));
  EXPECT_TRUE(log.Has("File open error or not exist:nothing.txt\n"));
}

TEST_F(FileLayerTest, LooseLookupFallsBackToCaseInsensitiveMatch) {
  ScopedCwd cwd(dir.path());
  dir.Write("Data/DB_Keymap.TXT", "keys");
  dir.Write("system/SysConf.ini", "x=1");
  // Only letter case differs from the names on disk, in both the folder and the file part.
  EXPECT_EQ(FileExists(u"data/db_keymap.txt"), 1);
  EXPECT_EQ(Load(u"DATA\\db_KEYMAP.txt"), "keys");
  EXPECT_EQ(FileSizeOf(u"system/sysconf.ini"), 3u);
  EXPECT_EQ(FileExists(u"data"), 0);  // folders are not files
  // A file added later is found too (the listing is refreshed).
  dir.Write("Data/New.txt", "new");
  EXPECT_EQ(Load(u"data/new.txt"), "new");
  // An absolute path whose folder part differs in case, DATA against Data, is found as well.
  std::string abs = (dir.path() / "DATA/db_keymap.txt").string();
  EXPECT_EQ(Load(GxUtf8ToUtf16(abs)), "keys");
}

TEST_F(FileLayerTest, LoadTextFileAddsTwoZeroBytes) {
  ScopedCwd cwd(dir.path());
  dir.Write("t.ini", "ab");
  GxBinBuffer b;
  // The text loader appends two zero bytes after the data, so "ab" becomes 4 bytes; its error text
  // differs from the one LoadFile logs.
  ASSERT_TRUE(LoadTextFile(b, u"t.ini", false));
  ASSERT_EQ(b.GetSize(), 4u);
  EXPECT_EQ(std::memcmp(b.GetData(), "ab\0\0", 4), 0);
  LogCapture log;
  EXPECT_FALSE(LoadTextFile(b, u"none.ini", false));
  EXPECT_TRUE(log.Has("File open error:none.ini\n"));
}

TEST_F(FileLayerTest, MalformedPacksAreRejectedWithAMessage) {
  std::string good = MakePack("good.gxp", {{"a.txt", "hello"}, {"b.txt", "world"}}, false, false);
  std::string bytes = tess_test::ReadFile(good);
  // Stores v little-endian in the four bytes starting at offset at.
  auto set32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  // Each case names the damage it does; the offsets it overwrites lie in the pack written above,
  // whose entries start at byte 48.
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"truncated header", [](std::string& s) { s.resize(20); }},
      {"huge directory", [&](std::string& s) { set32(s, 28, 0x7fffffff); }},
      {"huge count", [&](std::string& s) { set32(s, 24, 0xffffffff); }},
      {"entry size too small", [&](std::string& s) { set32(s, 48, 8); }},
      {"entry size beyond directory", [&](std::string& s) { set32(s, 48, 5000); }},
      {"sizes do not add up", [&](std::string& s) { set32(s, 24, 1); }},
      {"data outside the pack", [&](std::string& s) { set32(s, 48 + 24, 0x10000000); }},
      {"stored size beyond the pack", [&](std::string& s) { set32(s, 48 + 4, 0xfffffff0); }},
      {"unterminated name", [&](std::string& s) { s[48 + 32 + 10] = 'x'; s[48 + 32 + 11] = 'y'; }},
      {"base beyond the pack", [&](std::string& s) { s[47] = '\x7f'; }},
  };
  for (const Case& c : cases) {
    // Each case starts from an undamaged copy and overwrites the same broken.gxp.
    std::string broken = bytes;
    c.damage(broken);
    std::string p = dir.Write("broken.gxp", broken).string();
    LogCapture log;
    EXPECT_FALSE(AddPackFile(GxUtf8ToUtf16(p))) << c.what;
    // The truncated-header case cuts the pack to 20 bytes, so only the longer cases are checked
    // for the log message.
    if (broken.size() >= 48) {
      EXPECT_TRUE(log.Has("GxPackFile/Broken pack")) << c.what;
    }
    // A rejected pack must leave none of its entries visible.
    EXPECT_EQ(FileExists(u"a.txt"), 0) << c.what;
  }
  // A path that does not exist is refused as well.
  EXPECT_FALSE(AddPackFile(u"/nonexistent/pack.gxp"));
}

TEST_F(FileLayerTest, NameLimitOf521Characters) {
  // 521 characters is the longest name accepted; one more makes GxWritePack fail.
  std::string ok(521, 'a'), tooLong(522, 'a');
  std::vector<GxPackInput> in = {{GxUtf8ToUtf16(ok), "", "x", 0}};
  std::string err;
  std::string path = (dir.path() / "n.gxp").string();
  ASSERT_TRUE(GxWritePack(path, in, {}, err));
  ASSERT_TRUE(AddPackFile(GxUtf8ToUtf16(path)));
  EXPECT_EQ(Load(GxUtf8ToUtf16(ok)), "x");
  in[0].name = GxUtf8ToUtf16(tooLong);
  EXPECT_FALSE(GxWritePack(path, in, {}, err));
}

TEST_F(FileLayerTest, CacheServesUnchangedFilesAndRereadsChangedOnes) {
  ScopedCwd cwd(dir.path());
  // The capacity is 188743680 bytes (180 × 1048576) and the per-file limit exactly 1048576, so
  // exact.bin sits at the limit and over.bin one byte past it.
  SetFileCacheCapacity(188743680);
  SetFileCacheFileLimit(1048576);
  EnableFileCache(true);
  dir.Write("exact.bin", std::string(1048576, 'a'));
  dir.Write("over.bin", std::string(1048577, 'b'));
  Load(u"exact.bin", true);
  Load(u"over.bin", true);
  EXPECT_NE(GetFileCache().Lookup(u"exact.bin", FileLayerTestTime(u"exact.bin")), nullptr);
  // Only exact.bin was cached: a file of exactly the limit is taken, one byte more is not.
  EXPECT_EQ(GetFileCache().GetCount(), 1u);
  // Changed on disk: new time, new contents.
  fs::path p = dir.path() / "exact.bin";
  dir.Write("exact.bin", std::string(1048576, 'c'));
  // The write time is moved 5 seconds ahead so the cached entry's time no longer matches, even if
  // the rewrite fell within the same clock tick.
  fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
  // The upper-case name still reaches the file, and the count staying at 1 shows the stale entry
  // is not kept beside the new one.
  EXPECT_EQ(Load(u"EXACT.bin", true)[0], 'c');
  EXPECT_EQ(GetFileCache().GetCount(), 1u);
}

TEST(FileCache, EvictsLeastRecentlyUsedUntilAQuarterIsFree) {
  // A manual clock starting at 1000 fixes each entry's time of use, so the least-recently-used
  // order is exact.
  GxManualClock clock(1000);
  GxSetClock(&clock);
  GxFileCache cache;
  cache.SetCapacity(400);
  cache.SetFileLimit(100);
  auto buf = [](uint32_t n) {
    auto b = std::make_unique<GxBinBuffer>();
    b->Allocate(n);
    return b;
  };
  // While the cache is disabled, Add refuses.
  EXPECT_FALSE(cache.Add(u"off", *buf(10), 1));  // disabled
  cache.Enable(true);
  // Eight 50-byte files, used at times 1010 to 1080, fill the 400-byte capacity exactly.
  for (int i = 0; i < 8; ++i) {
    clock.Advance(10);
    ASSERT_TRUE(cache.Add(GxString(u"f") + char16_t(u'0' + i), *buf(50), 7));
  }
  EXPECT_EQ(cache.GetTotal(), 400u);
  clock.Advance(10);
  ASSERT_NE(cache.Lookup(u"f0", 7), nullptr);  // f0 becomes the most recent
  EXPECT_EQ(cache.Lookup(u"f1", 8), nullptr);    // other file time: not used
  EXPECT_FALSE(cache.Add(u"big", *buf(101), 7)); // over the per-file limit
  clock.Advance(10);
  ASSERT_TRUE(cache.Add(u"new", *buf(20), 7));
  // A quarter of 400 = 100 bytes: the two oldest (f1, f2) go.
  EXPECT_EQ(cache.Lookup(u"f1", 7), nullptr);
  EXPECT_EQ(cache.Lookup(u"f2", 7), nullptr);
  EXPECT_NE(cache.Lookup(u"f3", 7), nullptr);
  EXPECT_NE(cache.Lookup(u"f0", 7), nullptr);
  // After the two evictions, 400 - 100 + 20 = 320 bytes are held.
  EXPECT_EQ(cache.GetTotal(), 320u);
  EXPECT_TRUE(cache.Remove(u"new"));
  // Removing a name that is already gone returns false.
  EXPECT_FALSE(cache.Remove(u"new"));
  cache.Clear();
  EXPECT_EQ(cache.GetTotal(), 0u);
  // The manual clock is a local, so it is unset before the test returns.
  GxSetClock(nullptr);
}

TEST(PackScramble, PiecewiseEqualsWholeAndIsItsOwnInverse) {
  std::string data = Pattern(20000, 3);
  std::string whole = data;
  GxPackScramble(reinterpret_cast<uint8_t*>(whole.data()), static_cast<uint32_t>(whole.size()), 7);
  EXPECT_NE(whole, data);
  // The cuts near 5888 fall on either side of the point where the mask repeats; each second piece
  // is given the stream offset of its first byte (7 + cut), so the pieces together must match the
  // whole.
  for (uint32_t cut : {1u, 255u, 5887u, 5888u, 5889u, 12000u}) {
    std::string parts = data;
    auto* p = reinterpret_cast<uint8_t*>(parts.data());
    GxPackScramble(p, cut, 7);
    GxPackScramble(p + cut, static_cast<uint32_t>(parts.size()) - cut, 7 + cut);
    EXPECT_EQ(parts, whole) << cut;
  }
  // Position 5888 (= 256 * 23) masks like position 0; 1 differs.
  uint8_t a[2] = {0, 0}, b[2] = {0, 0};
  GxPackScramble(a, 2, 0);
  GxPackScramble(b, 2, 5888);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
  // Applying the same mask again from the same start restores the original bytes.
  GxPackScramble(reinterpret_cast<uint8_t*>(whole.data()), static_cast<uint32_t>(whole.size()), 7);
  EXPECT_EQ(whole, data);
}

TEST_F(FileLayerTest, ConcurrentLoadsThroughASmallCache) {
  // Four threads load through a cache that evicts all the time; every load
  // must see the file's own bytes (run under the sanitizers as well).
  std::vector<std::pair<std::string, std::string>> files;
  // Sizes run from 3000 to 3663 bytes (3000 + 39 × 17), all under the 10000-byte file limit, while
  // the 20000-byte capacity holds only five or six of them at once.
  for (int i = 0; i < 40; ++i) files.push_back({"f" + std::to_string(i) + ".bin", Pattern(3000 + i * 17, i)});
  std::string pack = MakePack("c.gxp", files, true, false);
  ASSERT_TRUE(AddPackFile(GxUtf8ToUtf16(pack)));
  SetFileCacheCapacity(20000);
  SetFileCacheFileLimit(10000);
  EnableFileCache(true);
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 30; ++round) {
        // With a stride of 3 and four threads, thread 3 starts at index 3 and shares every later
        // index with thread 0, so some files are loaded by two threads at once.
        for (size_t i = t; i < files.size(); i += 3) {
          GxBinBuffer b;
          // A failed load and wrong bytes both count as bad.
          if (!LoadFile(b, GxUtf8ToUtf16(files[i].first), true, true) ||
              std::string(reinterpret_cast<char*>(b.GetData()), b.GetSize()) != files[i].second)
            ++bad;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  // The total must stay within the capacity after all the concurrent evictions.
  EXPECT_LE(GetFileCache().GetTotal(), 20000u);
}
