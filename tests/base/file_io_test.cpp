// Safe opens of regular files and whole-file replacement through a
// temporary file, and what they mean for the logs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "base/file_io.h"
#include "base/log.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

size_t FilesIn(const fs::path& dir) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

struct Capture : GxDebugListenerBase {
  std::string all;
  void OnLogText(const char16_t* text, int) override { all += GxUtf16ToUtf8(text); }
};

}  // namespace

// Only regular files open; a FIFO, a folder or a device is refused at once
// (a blocking open of a FIFO would wait for a writer forever).
TEST(FileIo, OpensOnlyRegularFilesWithoutBlocking) {
  tess_test::TempDir dir;
  dir.Write("plain.txt", "abc");
  ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* mode;
    bool opens;
  } cases[] = {
      {(dir.path() / "plain.txt").string(), "rb", true},
      {(dir.path() / "plain.txt").string(), "ab", true},
      {(dir.path() / "new.txt").string(), "wb", true},
      {(dir.path() / "missing.txt").string(), "rb", false},
      {(dir.path() / "pipe").string(), "rb", false},
      {(dir.path() / "pipe").string(), "ab", false},
      {(dir.path() / "pipe").string(), "wb", false},
      {dir.path().string(), "rb", false},
      {"/dev/null", "ab", false},
      {"/dev/zero", "rb", false},
  };
  for (const Case& c : cases) {
    FILE* f = GxOpenRegularFile(c.path, c.mode);
    EXPECT_EQ(f != nullptr, c.opens) << c.path << " " << c.mode;
    if (f) std::fclose(f);
  }
  errno = 0;
  EXPECT_EQ(GxOpenRegularFile((dir.path() / "pipe").string(), "rb"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  // "w" truncates a regular file, but only after the check
  FILE* f = GxOpenRegularFile((dir.path() / "plain.txt").string(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("x", f);
  std::fclose(f);
  EXPECT_EQ(tess_test::ReadFile(dir.path() / "plain.txt"), "x");
}

TEST(FileIo, AtomicWriteReplacesWholeOrKeepsTheOldFile) {
  tess_test::TempDir dir;
  Capture log;
  SetListener(&log);
  const GxString path = dir.wstr() + u"/save.dat";
  // a new file, then a replacement
  EXPECT_TRUE(GxWriteFileAtomic(path, [](FILE* f) { return std::fputs("first", f) >= 0; }));
  EXPECT_EQ(tess_test::ReadFile(dir.path() / "save.dat"), "first");
  EXPECT_TRUE(GxWriteFileAtomic(path, [](FILE* f) { return std::fputs("second!", f) >= 0; }));
  EXPECT_EQ(tess_test::ReadFile(dir.path() / "save.dat"), "second!");
  EXPECT_TRUE(log.all.empty());
  // a writer that fails half-way: the old file stays, the failure is logged
  EXPECT_FALSE(GxWriteFileAtomic(path, [](FILE* f) {
    std::fputs("half of a", f);
    return false;
  }));
  EXPECT_EQ(tess_test::ReadFile(dir.path() / "save.dat"), "second!");
  EXPECT_NE(log.all.find("Error/GxFile"), std::string::npos);
  EXPECT_NE(log.all.find("save.dat"), std::string::npos);
  EXPECT_FALSE(GxLastFileWriteError().empty());
  EXPECT_EQ(FilesIn(dir.path()), 1u);  // no temporary file is left
  // a folder that does not exist
  log.all.clear();
  EXPECT_FALSE(GxWriteFileAtomic(dir.wstr() + u"/no/such/folder/x.dat", [](FILE*) { return true; }));
  EXPECT_NE(log.all.find("x.dat"), std::string::npos);
  SetListener(nullptr);
}

// A FIFO named like a log in the save folder: logging goes on without
// hanging (the line is lost for that file, the count still counts).
TEST(FileIo, LogsNeverBlockOnAFifo) {
  tess_test::TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "error.log").c_str(), 0600), 0);
  ResetErrorCount();
  SetErrorLogPath(dir.wstr() + u"/error.log");
  LogError(u"Error/GxTest into a pipe\n");
  EXPECT_EQ(GetErrorCount(), 1);
  SetErrorLogPath(dir.wstr() + u"/other.log");
  LogError(u"Error/GxTest line\n");
  EXPECT_EQ(tess_test::ReadUtf16File(dir.path() / "other.log"), "Error/GxTest line\n");
  SetErrorLogPath(u"");
}
