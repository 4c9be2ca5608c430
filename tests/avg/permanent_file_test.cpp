// "permanent.dat": the flags round trip in the documented shapes, a foreign
// or damaged file never costs the player the flags it still holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "avg/save_file.h"
#include "avg/user_data_perman.h"
#include "content/content.h"
#include "thread/player_files.h"
#include "test_support.h"

using tess_test::ReadFile;
using tess_test::TempDir;

namespace {

GxUserDataPerman Filled() {
  GxUserDataPerman p;
  p.MarkMessageRead(u"main", 40);
  p.MarkMessageRead(u"main", 3);
  p.MarkMessageRead(u"sub/route", 100);
  p.MarkChoiceTaken(u"main:12", 2);
  p.MarkReplayLabel(u"RP_OKUJOU");
  p.MarkCGSeen(u"ev01");
  p.SetExtraOption(5, true);
  return p;
}

std::vector<uint8_t> Bytes(const GxUserDataPerman& p, bool binary = true) {
  GxSaveContext c;  // no scenario: no PERMAN variables
  c.m_pQor = nullptr;
  std::vector<uint8_t> out;
  EXPECT_TRUE(SerializePermanent(p, binary, c, out));
  return out;
}

void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(PermanentFile, RoundTripsInBothFormsWithTheDocumentedShapes) {
  const GxUserDataPerman p = Filled();
  // line 40 is bit 8 of word 1; the script's entry has 2 words
  ASSERT_EQ(p.m_ReadedMessageFlags.at(u"main").size(), 2u);
  EXPECT_EQ(p.m_ReadedMessageFlags.at(u"main")[1], 1u << 8);
  for (bool binary : {true, false}) {
    GxSaveContext c;
    GxUserDataPerman back;
    ASSERT_TRUE(ReadPermanentBytes(back, Bytes(p, binary), u"permanent.dat", c));
    EXPECT_EQ(back.m_ReadedMessageFlags, p.m_ReadedMessageFlags);
    EXPECT_EQ(back.m_SelectedMenuFlags, p.m_SelectedMenuFlags);
    EXPECT_EQ(back.m_PassedReplayLabels, p.m_PassedReplayLabels);
    EXPECT_EQ(back.m_ShowedCGFlags, p.m_ShowedCGFlags);
    EXPECT_EQ(back.m_ExtraOption, p.m_ExtraOption);
  }
  // the text form names every value as the layout does
  const std::vector<uint8_t> text = Bytes(p, false);
  const std::string t(text.begin(), text.end());
  EXPECT_EQ(t.substr(0, 4), "TPD\t");
  for (const char* name : {"m_ReadedMessageFlags", "Key", "Flags", "Value", "m_SelectedMenuFlags",
                           "m_PassedReplayLabels", "m_ShowedCGFlags", "m_ExtraOption"})
    EXPECT_NE(t.find(std::string("\t") + name + "\t"), std::string::npos) << name;
}

TEST(PermanentFile, MissingForeignAndDamagedFiles) {
  TempDir dir;
  const GxString path = GxUtf8ToUtf16(dir.str() + "/permanent.dat");
  // missing: a first start, nothing to read
  GxUserDataPerman fresh;
  EXPECT_TRUE(fresh.LoadPermanent(path));
  EXPECT_TRUE(fresh.m_ReadedMessageFlags.empty());

  // a saved game's magic is refused and the data stays empty
  std::vector<uint8_t> foreign = Bytes(Filled());
  foreign[1] = 'G';
  Write(dir.path() / "permanent.dat", foreign);
  GxUserDataPerman p1;
  EXPECT_FALSE(p1.LoadPermanent(path));
  EXPECT_TRUE(p1.m_ReadedMessageFlags.empty());

  // damaged at every length: never a crash; whole entries before the
  // damage are kept, and the damaged file is kept beside the new one
  const std::vector<uint8_t> good = Bytes(Filled());
  const GxUserDataPerman full = Filled();
  for (size_t n = 0; n < good.size(); n += 3) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    GxSaveContext c;
    GxUserDataPerman p;
    ReadPermanentBytes(p, cut, u"permanent.dat", c);
    for (const auto& [key, words] : p.m_ReadedMessageFlags) {
      const auto& want = full.m_ReadedMessageFlags.at(key);
      EXPECT_EQ(words, want) << n;
    }
  }
  std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() - 2));
  Write(dir.path() / "permanent.dat", cut);
  GxUserDataPerman p2;
  EXPECT_FALSE(p2.LoadPermanent(path));
  EXPECT_EQ(p2.m_ReadedMessageFlags, Filled().m_ReadedMessageFlags);
  GxPlayerFileWriter::Instance().Flush();
  const std::string kept = ReadFile(dir.path() / "permanent.dat.broken");
  EXPECT_EQ(kept, std::string(cut.begin(), cut.end()));

  // a word count far beyond the data stops at the data's end
  std::vector<uint8_t> huge = good;
  // the first U32 after the header is the entry count; the first word count
  // follows the first key: patch the entry count instead
  huge[16 + 4 + 1] = 0x7F;
  GxSaveContext c;
  GxUserDataPerman p3;
  EXPECT_FALSE(ReadPermanentBytes(p3, huge, u"permanent.dat", c));
}

TEST(PermanentFile, SavedThroughTheWriter) {
  TempDir dir;
  const GxString path = GxUtf8ToUtf16(dir.str() + "/permanent.dat");
  GxUserDataPerman p = Filled();
  ASSERT_TRUE(p.SavePermanent(path, true));
  GxUserDataPerman back;
  // readable at once, before the writer has put it on disk
  ASSERT_TRUE(back.LoadPermanent(path));
  EXPECT_EQ(back.m_ShowedCGFlags, p.m_ShowedCGFlags);
  GxPlayerFileWriter::Instance().Flush();
  EXPECT_EQ(ReadFile(dir.path() / "permanent.dat")[0], 'B');
}
