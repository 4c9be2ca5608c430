// Killing the engine while it writes: a child process writes saved games,
// thumbnails, permanent data and settings in a loop and is killed with
// SIGKILL at a random moment, 50 times; afterwards every file is a whole
// version (it reads completely and carries one version's number).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "avg/save_file.h"
#include "avg/user_data_perman.h"
#include "config/config.h"
#include "graphics/image.h"
#include "save_test_util.h"
#include "test_support.h"
#include "thread/player_files.h"

extern char** environ;

namespace {

std::vector<uint8_t> Bytes(const std::filesystem::path& p) {
  const std::string s = tess_test::ReadFile(p);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Starts the child and waits until its first version is on disk.
pid_t StartChild(const std::string& dir, FILE** out) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string exe = TESS_SAVE_CRASH_CHILD;
  char* argv[] = {exe.data(), const_cast<char*>(dir.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  *out = fdopen(fds[0], "r");
  char line[32] = {};
  if (pid > 0 && (!*out || !std::fgets(line, sizeof line, *out))) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

}  // namespace

TEST(SaveCrash, EveryFileIsAWholeVersionAfterSigkill) {
  std::mt19937 random(20261213);
  tess_test::TempDir dir;
  int versionsSeen = 0;
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    FILE* out = nullptr;
    const pid_t pid = StartChild(dir.str(), &out);
    ASSERT_GT(pid, 0);
    // a random moment in the writing: the first versions take a few
    // milliseconds each (one fsync per file)
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 120000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) std::fclose(out);

    // the saved game: whole, and one version's title
    GxGameDataCheck check;
    GxSaveContext context;
    const std::vector<uint8_t> save = Bytes(dir.path() / "gamedata001.gd");
    save_test::Scenario scenario(save_test::Files{{"main.qor", "*MAIN\n一つ目。\n二つ目。\n"}});
    context.m_pQor = &scenario.Qor();
    ASSERT_TRUE(CheckGameData(save, u"gamedata001.gd", check, context));
    GxGameDataHeader header;
    ASSERT_TRUE(LoadGameDataHeader(GxUtf8ToUtf16((dir.path() / "gamedata001.gd").string()), header));
    ASSERT_EQ(header.m_GameDataTitle.substr(0, 1), u"v");
    versionsSeen = std::max(versionsSeen, std::stoi(GxUtf16ToUtf8(header.m_GameDataTitle.substr(1))));
    // the thumbnail: a whole PNG of one colour
    const std::vector<uint8_t> png = Bytes(dir.path() / "thumb001.png");
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(PngDecodeMemory(png.data(), static_cast<uint32_t>(png.size()), px, w, h));
    ASSERT_EQ(w, 128u);
    ASSERT_EQ(h, 96u);
    ASSERT_EQ(px.front(), px.back());
    // the permanent data reads whole
    GxUserDataPerman perman;
    GxSaveContext none;
    ASSERT_TRUE(ReadPermanentBytes(perman, Bytes(dir.path() / "permanent.dat"), u"permanent.dat", none));
    ASSERT_GE(perman.m_ExtraOption, 1u);
    // the settings read whole
    GxUserConfig config;
    ASSERT_TRUE(config.LoadFromFile(GxUtf8ToUtf16((dir.path() / "userconf.dat").string()), nullptr));
    ASSERT_GE(config.m_GameDataPage, 1);
  }
  // the kills fell at different versions, not all before the first write
  EXPECT_GT(versionsSeen, 1);
  // what a killed writer leaves behind is only its temporary files, which
  // the next start clears
  EXPECT_GE(GxRemoveStaleTemporaries(dir.wstr() + u"/"), 0);
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}
