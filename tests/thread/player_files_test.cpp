// The player-file writer: queued versions reach the disk whole and in
// order, a newer version replaces one still waiting, readers see bytes on
// their way to disk, a failed write keeps the old file and is reported.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/log.h"
#include "test_support.h"
#include "thread/player_files.h"

using tess_test::ReadFile;
using tess_test::TempDir;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

TEST(PlayerFiles, QueuedVersionsLandWholeAndTheNewestWins) {
  TempDir dir;
  GxPlayerFileWriter writer;
  const GxString a = dir.wstr() + u"/a.dat", b = dir.wstr() + u"/b.dat";
  for (int i = 0; i < 20; ++i) writer.Write(a, Bytes("version " + std::to_string(i)));
  writer.Write(b, Bytes(std::string(100000, 'b')));
  writer.Flush();
  EXPECT_EQ(ReadFile(dir.path() / "a.dat"), "version 19");
  EXPECT_EQ(ReadFile(dir.path() / "b.dat").size(), 100000u);
  EXPECT_TRUE(writer.TakeFailures().empty());
  // an empty file is a file
  writer.Write(a, {});
  writer.Flush();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "a.dat"));
  EXPECT_EQ(ReadFile(dir.path() / "a.dat"), "");
  // WriteNow lands after what was queued for the same file
  writer.Write(a, Bytes("queued"));
  EXPECT_TRUE(writer.WriteNow(a, Bytes("now")));
  writer.Flush();
  EXPECT_EQ(ReadFile(dir.path() / "a.dat"), "now");
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos);
  }
}

TEST(PlayerFiles, ReadersSeeTheNewestVersion) {
  TempDir dir;
  const GxString path = dir.wstr() + u"/save.gd";
  dir.Write("save.gd", "old");
  std::vector<uint8_t> got;
  ASSERT_TRUE(GxReadPlayerFile(path, got));
  EXPECT_EQ(std::string(got.begin(), got.end()), "old");
  GxPlayerFileWriter::Instance().Write(path, Bytes("new"));
  ASSERT_TRUE(GxReadPlayerFile(path, got));
  EXPECT_EQ(std::string(got.begin(), got.end()), "new");
  EXPECT_TRUE(GxPlayerFileExists(dir.wstr() + u"/save.gd"));
  GxPlayerFileWriter::Instance().Flush();
  EXPECT_EQ(ReadFile(dir.path() / "save.gd"), "new");
  // too large, missing, not a regular file: refused
  EXPECT_FALSE(GxReadPlayerFile(path, got, 2));
  EXPECT_FALSE(GxReadPlayerFile(dir.wstr() + u"/none.gd", got));
  EXPECT_FALSE(GxReadPlayerFile(dir.wstr(), got));
  EXPECT_FALSE(GxPlayerFileExists(dir.wstr() + u"/none.gd"));
}

TEST(PlayerFiles, AFailedWriteKeepsWhatWasThereAndIsReported) {
  TempDir dir;
  GxPlayerFileWriter writer;
  // the folder is gone: no temporary file can be made
  writer.Write(dir.wstr() + u"/gone/save.gd", Bytes("new"));
  // something that is not a file stands where the file goes: the rename
  // fails after the whole new version was written and synced
  dir.Write("save.gd/keep.txt", "the player's");
  writer.Write(dir.wstr() + u"/save.gd", Bytes("new"));
  writer.Flush();
  EXPECT_EQ(ReadFile(dir.path() / "save.gd/keep.txt"), "the player's");
  std::vector<GxPlayerFileFailure> failures = writer.TakeFailures();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].m_Path, dir.wstr() + u"/gone/save.gd");
  EXPECT_EQ(failures[1].m_Path, dir.wstr() + u"/save.gd");
  EXPECT_NE(failures[1].m_Cause.find("rename"), std::string::npos) << failures[1].m_Cause;
  EXPECT_TRUE(writer.TakeFailures().empty());
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    ++entries;
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos);
  }
  EXPECT_EQ(entries, 1u);
}

TEST(PlayerFiles, StaleTemporariesAreRemovedAndNothingElse) {
  TempDir dir;
  dir.Write("gamedata001.gd.tmp-Ab12Cd", "half");
  dir.Write("permanent.dat.tmp-zzzzzz", "half");
  dir.Write("gamedata001.gd", "whole");
  dir.Write("notes.tmp-1", "a player's own file");
  dir.Write("x.tmp-abcdefg", "seven characters");
  EXPECT_EQ(GxRemoveStaleTemporaries(dir.wstr() + u"/"), 2);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "gamedata001.gd.tmp-Ab12Cd"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "gamedata001.gd"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "notes.tmp-1"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "x.tmp-abcdefg"));
  EXPECT_EQ(GxRemoveStaleTemporaries(dir.wstr() + u"/missing/"), -1);
}
