// The readers of saved games and permanent data on thousands of damaged
// versions of real files (bits flipped, bytes cut, inserted and
// overwritten, counts and lengths made huge): under the sanitizers nothing
// may crash, hang or read out of bounds, and a refused save changes
// nothing. The fuzz targets in fuzz/avg do the same open-ended; with
// TESS_FUZZ_SEED_DIR set this test also writes their seeds there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "avg/save_file.h"
#include "avg/user_data_perman.h"
#include "save_test_util.h"

using save_test::AdventureScene;
using save_test::Files;
using save_test::Scenario;

namespace {

const char* kScript = "#GLOBAL $g = 1\n*MAIN\n一つ目。\n#$g = 2\n二つ目。\n*NEXT\n三つ目。\n";

std::vector<uint8_t> Mutate(const std::vector<uint8_t>& in, std::mt19937& rng) {
  std::vector<uint8_t> out = in;
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits && !out.empty(); ++e) {
    const size_t at = rng() % out.size();
    switch (rng() % 6) {
      case 0: out[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
      case 1: out.resize(at); break;
      case 2: out.insert(out.begin() + static_cast<long>(at), static_cast<uint8_t>(rng())); break;
      case 3: out[at] = static_cast<uint8_t>(rng()); break;
      case 4:  // a count or length made huge
        for (size_t k = at; k < out.size() && k < at + 4; ++k) out[k] = 0x7F;
        break;
      default: out.erase(out.begin() + static_cast<long>(at)); break;
    }
  }
  return out;
}

void WriteSeed(const char* name, const std::vector<uint8_t>& bytes) {
  const char* dir = std::getenv("TESS_FUZZ_SEED_DIR");
  if (!dir) return;
  std::filesystem::create_directories(dir);
  std::ofstream(std::filesystem::path(dir) / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(SaveMutation, DamagedSavesNeverCrashAndRefusedOnesChangeNothing) {
  Scenario sc(Files{{"main.qor", kScript}});
  ASSERT_TRUE(sc.Built());
  ASSERT_TRUE(sc.PlayTo("MAIN", u"二つ目。"));
  AdventureScene scene;
  GxSaveContext c = scene.Context(&sc.Qor(), &sc.Worker());
  c.m_RestoreContents = false;
  GxUserData d;
  d.m_GameDataTitle = u"title";
  d.RecordMessage(u"栞", u"メッセージ", false, false);
  std::vector<uint8_t> good;
  ASSERT_TRUE(SerializeGameData(d, true, c, good));
  WriteSeed("save_binary.gd", good);
  std::vector<uint8_t> text;
  ASSERT_TRUE(SerializeGameData(d, false, c, text));
  WriteSeed("save_text.gd", text);
  std::mt19937 rng(7);
  int loaded = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::vector<uint8_t> bad = Mutate(i % 4 == 0 ? text : good, rng);
    GxUserData target;
    target.m_GameDataTitle = u"untouched";
    GxGameDataCheck check;
    const bool whole = CheckGameData(bad, u"mutated.gd", check, c);
    const bool ok = LoadGameDataBytes(target, bad, u"mutated.gd", true, c);
    if (!whole) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(target.m_GameDataTitle, u"untouched") << i;
    }
    loaded += ok;
  }
  // some mutations only touch texts and numbers: those still load
  EXPECT_GT(loaded, 0);
}

TEST(SaveMutation, DamagedPermanentDataNeverCrashes) {
  GxUserDataPerman p;
  for (int l = 1; l < 300; l += 7) p.MarkMessageRead(u"main", l);
  p.MarkChoiceTaken(u"main:12", 3);
  p.MarkReplayLabel(u"RP");
  p.MarkCGSeen(u"ev01");
  GxSaveContext none;
  std::vector<uint8_t> good, text;
  ASSERT_TRUE(SerializePermanent(p, true, none, good));
  ASSERT_TRUE(SerializePermanent(p, false, none, text));
  WriteSeed("permanent_binary.dat", good);
  WriteSeed("permanent_text.dat", text);
  std::mt19937 rng(11);
  for (int i = 0; i < 5000; ++i) {
    GxUserDataPerman q;
    ReadPermanentBytes(q, Mutate(i % 4 == 0 ? text : good, rng), u"permanent.dat", none);
    for (const auto& [key, words] : q.m_ReadedMessageFlags) ASSERT_LE(words.size(), good.size());
  }
}
