// The engine's save path in a loop, to be killed: writes version after
// version of a saved game, its thumbnail, the permanent data and the
// player's settings into a folder until it is killed. Version i carries i
// in each file (the title, the extra options, the page number, the
// thumbnail's colour), so the test can tell which version survived.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "avg/save_file.h"
#include "avg/user_data.h"
#include "avg/user_data_perman.h"
#include "config/config.h"
#include "graphics/image.h"
#include "save_test_util.h"
#include "thread/player_files.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  const int count = argc > 2 ? std::atoi(argv[2]) : 1000000;
  save_test::Scenario scenario(save_test::Files{{"main.qor", "*MAIN\n一つ目。\n二つ目。\n"}});
  if (!scenario.Built() || !scenario.PlayTo("MAIN", u"一つ目。")) return 3;
  save_test::AdventureScene scene;
  GxSaveContext context = scene.Context(&scenario.Qor(), &scenario.Worker());
  GxUserData data;
  GxUserDataPerman perman;
  GxUserConfig config;
  const GxString folder = GxUtf8ToUtf16(dir) + u"/";
  std::vector<uint32_t> thumb(128 * 96);
  for (int i = 1; i <= count; ++i) {
    data.m_GameDataTitle = GxFormat(u"v%d", i);
    // a save that grows with the version, so versions differ in length too
    data.RecordMessage(u"", GxFormat(u"メッセージ %d", i), false, false);
    if (!SaveGameDataTo(data, folder + u"gamedata001.gd", true, context)) return 4;
    for (uint32_t& p : thumb) p = 0xFF000000u | static_cast<uint32_t>(i & 0xFFFFFF);
    std::vector<uint8_t> png;
    if (!PngEncodeMemory(128, 96, thumb.data(), png)) return 5;
    GxPlayerFileWriter::Instance().Write(folder + u"thumb001.png", std::move(png));
    perman.m_ExtraOption = static_cast<uint32_t>(i);
    perman.MarkMessageRead(u"main", i % 2000);
    if (!perman.SavePermanent(folder + u"permanent.dat", true)) return 6;
    config.m_GameDataPage = i;
    config.SaveToFile(folder + u"userconf.dat", nullptr);
    // the first version is on disk before the test starts killing
    if (i == 1) {
      GxPlayerFileWriter::Instance().Flush();
      std::printf("ready\n");
      std::fflush(stdout);
    }
  }
  GxPlayerFileWriter::Instance().Flush();
  return 0;
}
