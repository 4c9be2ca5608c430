// The game's screens in the real engine. The test writes a small game of
// its own (tables, solid-colour pictures, image sets packed with gisbuild, a
// scenario compiled with qorc), runs the engine headless with scripted
// input and checks the screenshots region by region: every element a screen
// should show has its colour (or, for text and thumbnails, some content),
// and the title's regions match the golden picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "screens_test_game.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace screens_test;

namespace {

// Region checks against a golden picture: each listed rectangle matches
// within a small tolerance. TESS_UPDATE_GOLDEN=1 writes the golden instead.
void CompareGolden(const Shot& s, const fs::path& shotFile, const std::string& name,
                   const std::vector<std::array<int, 4>>& regions) {
  const fs::path golden = fs::path(TESS_SCREENS_GOLDEN) / (name + ".png");
  if (std::getenv("TESS_UPDATE_GOLDEN")) {
    fs::create_directories(golden.parent_path());
    fs::copy_file(shotFile, golden, fs::copy_options::overwrite_existing);
    return;
  }
  Shot gold;
  ASSERT_TRUE(ReadShot(golden, gold)) << golden;
  ASSERT_EQ(gold.w, s.w);
  for (const auto& r : regions) {
    int bad = 0;
    for (int y = r[1]; y < r[1] + r[3]; ++y)
      for (int x = r[0]; x < r[0] + r[2]; ++x)
        if (!Near(s.at(x, y), gold.at(x, y), 8)) ++bad;
    EXPECT_LE(bad, r[2] * r[3] / 100) << name << " region " << r[0] << "," << r[1] << " " << r[2] << "x" << r[3];
  }
}

}  // namespace

// --- the whole path with the mouse ------------------------------------------------------------

TEST(ScreensEngine, BootTitleGameSaveLoadConfigAndGalleries) {
  tess_test::TempDir dir;
  Game g;
  MakeGame(dir.path(), g);
  if (HasFatalFailure()) return;
  const fs::path d = dir.path();
  auto shot = [&](int frame, const char* name) {
    return std::to_string(frame) + " screenshot " + (d / name).string() + "\n";
  };
  // run 1: title, new game, save to slot 3 of page 2 (slot 11), back to the
  // game, configuration (text speed and music volume), back to the title
  // through its confirmation, load the slot
  std::string in;
  in += shot(40, "title.png");
  in += "50 click " + TitleClick(0) + "\n";
  in += "120 click 512 300\n150 click 512 300\n";
  in += shot(200, "game.png");
  in += "210 click 610 736\n";  // btn_save on the message window
  in += shot(270, "save1.png");
  in += "280 click 180 80\n";   // b02
  in += "310 click 270 460\n";  // plate 2 (slot 11)
  in += "340 key RETURN\n350 key RETURN\n";
  in += shot(400, "save2.png");
  in += "410 click 940 724\n";  // back to the game
  in += shot(470, "back_in_game.png");
  in += "480 click 830 736\n";  // btn_config
  in += shot(540, "config_system.png");
  in += "550 click 210 216\n";  // text speed: slowest end
  in += "580 click 250 60\n";   // the sound tab
  in += "610 click 300 216\n";  // music volume: about a third
  in += shot(650, "config_sound.png");
  in += "660 click 110 724\n";  // btn_title
  in += "690 key RETURN\n700 key RETURN\n";
  in += shot(760, "title_again.png");
  in += "770 click " + TitleClick(1) + "\n";
  in += shot(830, "load.png");
  in += "840 click 270 460\n";
  in += "870 key RETURN\n880 key RETURN\n";
  in += shot(960, "loaded.png");
  ASSERT_EQ(RunEngine(d, g, in, 980, "run1"), 0) << tess_test::ReadFile(d / "run1.out");

  Shot s;
  // the title: every button, the extra one disabled (bit 10 is clear)
  ASSERT_TRUE(ReadShot(d / "title.png", s));
  for (int i = 0; i < 8; ++i)
    EXPECT_TRUE(RegionIs(s, TitleX(), TitleY(i), 224, 48, i == 6 ? kDisabled : kTitleColors[i], kTitleButtons[i]));
  EXPECT_TRUE(RegionIs(s, 20, 20, 300, 100, kTitleBg, "title background"));
  std::vector<std::array<int, 4>> titleRegions;
  for (int i = 0; i < 8; ++i) titleRegions.push_back({TitleX(), TitleY(i), 224, 48});
  titleRegions.push_back({0, 0, 380, 768});
  CompareGolden(s, d / "title.png", "title", titleRegions);

  // the game: the scene's background and the message window's buttons
  ASSERT_TRUE(ReadShot(d / "game.png", s));
  EXPECT_TRUE(RegionIs(s, 20, 20, 300, 300, 0xFFC06000, "the event picture"));

  // the save screen, page 1 then page 2 with the new save in slot 11
  ASSERT_TRUE(ReadShot(d / "save1.png", s));
  EXPECT_TRUE(RegionIs(s, 40, 60, 88, 40, kPageOnColor, "b01 on"));
  EXPECT_TRUE(RegionIs(s, 136, 60, 88, 40, kPageColor, "b02 off"));
  EXPECT_TRUE(HasContent(s, 204, 154, 300, 30, kPlateColor, "plate 0 text"));
  EXPECT_TRUE(RegionIs(s, 880, 700, 120, 48, kBackColor, "btn_back"));
  ASSERT_TRUE(ReadShot(d / "save2.png", s));
  EXPECT_TRUE(RegionIs(s, 136, 60, 88, 40, kPageOnColor, "b02 on"));
  EXPECT_TRUE(RegionIs(s, 40, 60, 88, 40, kPageColor, "b01 off"));
  EXPECT_TRUE(HasContent(s, 52, 412, 128, 96, kPlateColor, "slot 11 thumbnail"));
  EXPECT_TRUE(HasContent(s, 204, 416, 300, 30, kPlateColor, "slot 11 first line"));
  EXPECT_TRUE(RegionIs(s, 446, 413, 30, 16, kNewColor, "tip_new on plate 2"));
  EXPECT_TRUE(fs::exists(g.save / "gamedata011.gd"));
  EXPECT_TRUE(fs::exists(g.save / "thumb011.png"));

  ASSERT_TRUE(ReadShot(d / "back_in_game.png", s));
  EXPECT_TRUE(RegionIs(s, 20, 20, 300, 300, 0xFFC06000, "back in the game"));

  // the configuration screen: its tabs and common buttons
  ASSERT_TRUE(ReadShot(d / "config_system.png", s));
  EXPECT_TRUE(RegionIs(s, 40, 40, 130, 40, kTabOnColor, "system tab on"));
  EXPECT_TRUE(RegionIs(s, 180, 40, 130, 40, kTabColor, "sound tab off"));
  EXPECT_TRUE(HasContent(s, 200, 200, 320, 32, kConfigBg, "text speed slider"));
  ASSERT_TRUE(ReadShot(d / "config_sound.png", s));
  EXPECT_TRUE(RegionIs(s, 180, 40, 130, 40, kTabOnColor, "sound tab on"));

  ASSERT_TRUE(ReadShot(d / "title_again.png", s));
  EXPECT_TRUE(RegionIs(s, TitleX(), TitleY(0), 224, 48, kTitleColors[0], "title after the configuration"));

  // the load screen opens on page 2 (kept in the settings) with slot 11
  ASSERT_TRUE(ReadShot(d / "load.png", s));
  EXPECT_TRUE(RegionIs(s, 20, 120, 20, 20, kLoadBg, "load background"));
  EXPECT_TRUE(RegionIs(s, 136, 60, 88, 40, kPageOnColor, "b02 on in the load screen"));
  EXPECT_TRUE(HasContent(s, 52, 412, 128, 96, kPlateColor, "slot 11 thumbnail on the load screen"));
  EXPECT_TRUE(RegionIs(s, 446, 413, 30, 16, kNewColor, "tip_new on the load screen"));
  // an empty slot's plate is disabled
  EXPECT_TRUE(RegionIs(s, 40, 138, 460, 122, kDisabled, "empty plate disabled"));

  // loaded: back in the game at the saved scene
  ASSERT_TRUE(ReadShot(d / "loaded.png", s));
  EXPECT_TRUE(RegionIs(s, 20, 20, 300, 300, 0xFFC06000, "the loaded scene"));
  EXPECT_EQ(Errors(g), "") << "run 1";

  // run 2: the settings persisted; the galleries show the unlocked entries;
  // quit through the confirmation
  in.clear();
  in += "30 click " + TitleClick(5) + "\n";  // configuration
  in += shot(90, "config_again.png");
  in += "100 click 940 724\n";
  in += "150 click " + TitleClick(2) + "\n";  // picture gallery
  in += shot(210, "cg.png");
  in += "220 click 165 170\n";  // the unlocked entry
  in += shot(290, "cgview.png");
  in += "300 click 512 384\n";  // after its only shown picture: back
  in += shot(360, "cg_back.png");
  in += "370 click 940 724\n";
  in += "420 click " + TitleClick(3) + "\n";  // replay gallery
  in += shot(480, "rp.png");
  in += "490 click 940 724\n";
  in += "540 click " + TitleClick(4) + "\n";  // music room
  in += shot(600, "bgm.png");
  in += "610 click 940 724\n";
  in += "660 click " + TitleClick(7) + "\n";  // quit
  in += shot(700, "quit.png");
  in += "710 key RETURN\n720 key RETURN\n";
  in += shot(850, "not_reached.png");
  ASSERT_EQ(RunEngine(d, g, in, 900, "run2"), 0) << tess_test::ReadFile(d / "run2.out");

  ASSERT_TRUE(ReadShot(d / "config_again.png", s));
  Shot before;
  ASSERT_TRUE(ReadShot(d / "config_system.png", before));
  // the text-speed knob moved to the slow end and stayed there
  EXPECT_TRUE(RegionIs(s, 200, 200, 20, 32, kKnobColor, "text speed knob at the slow end"));
  EXPECT_FALSE(RegionIs(before, 200, 200, 20, 32, kKnobColor, "default knob"));

  ASSERT_TRUE(ReadShot(d / "cg.png", s));
  EXPECT_TRUE(RegionIs(s, 100, 120, 120, 90, kThumbCG, "unlocked picture entry"));
  EXPECT_TRUE(HasContent(s, 150, 170, 66, 36, kThumbCG, "1/3 on the entry"));
  EXPECT_TRUE(RegionIs(s, 100, 700, 60, 40, kPageOnColor, "page 1 selected"));
  ASSERT_TRUE(ReadShot(d / "cgview.png", s));
  EXPECT_TRUE(RegionIs(s, 100, 100, 800, 500, 0xFFC06000, "the viewer shows the shown picture"));
  ASSERT_TRUE(ReadShot(d / "cg_back.png", s));
  EXPECT_TRUE(RegionIs(s, 100, 120, 120, 90, kThumbCG, "back in the picture gallery"));
  ASSERT_TRUE(ReadShot(d / "rp.png", s));
  EXPECT_TRUE(RegionIs(s, 100, 120, 120, 90, kThumbRP, "unlocked replay entry"));
  ASSERT_TRUE(ReadShot(d / "bgm.png", s));
  EXPECT_TRUE(RegionIs(s, 200, 150, 300, 48, kTabColor, "track 1"));
  EXPECT_TRUE(RegionIs(s, 200, 210, 300, 48, kTabColor, "track 2"));
  EXPECT_TRUE(RegionIs(s, 300, 600, 80, 40, kPageOnColor, "stop selected"));
  ASSERT_TRUE(ReadShot(d / "quit.png", s));
  EXPECT_TRUE(HasContent(s, 300, 300, 424, 168, kTitleBg, "the quit confirmation"));
  // yes in the confirmation ended the run
  EXPECT_FALSE(fs::exists(d / "not_reached.png"));
  EXPECT_EQ(Errors(g), "") << "run 2";
}

// --- the keyboard alone, and the pad alone, reach every screen from the title ------------------

namespace {

enum class Nav { Down, Decide, Back };

// From the title to the load screen, both galleries, the music room and
// the configuration (each left with the cancel action), then into the game,
// with the input lines `press` writes for each step at frame f (it moves f
// on). Checks every screen on its screenshot; nothing may be logged.
void ReachEveryScreen(const char* tag, const std::function<void(Nav, std::string&, int&)>& press) {
  tess_test::TempDir dir;
  Game g;
  MakeGame(dir.path(), g);
  if (::testing::Test::HasFatalFailure()) return;
  const fs::path d = dir.path();
  const std::string t = tag;
  std::string in;
  int f = 30;
  auto shot = [&](const std::string& name) {
    f += 40;
    in += std::to_string(f) + " screenshot " + (d / (t + name)).string() + "\n";
    f += 10;
  };
  // title buttons in layout order: start, load, visual, event, music, config
  const std::pair<int, const char*> screens[] = {{2, "_load.png"}, {3, "_cg.png"}, {4, "_rp.png"},
                                                 {5, "_bgm.png"}, {6, "_config.png"}};
  for (const auto& [n, name] : screens) {
    for (int i = 0; i < n; ++i) press(Nav::Down, in, f);
    press(Nav::Decide, in, f);
    shot(name);
    press(Nav::Back, in, f);  // cancel presses btn_back (Escape is the debug tools')
    shot(std::string("_back") + name);
  }
  // the game itself
  press(Nav::Down, in, f);
  press(Nav::Decide, in, f);
  f += 80;  // the game fades in from black over a second
  shot("_game.png");
  ASSERT_EQ(RunEngine(d, g, in, f + 10, t), 0) << tess_test::ReadFile(d / (t + ".out"));
  Shot s;
  ASSERT_TRUE(ReadShot(d / (t + "_load.png"), s));
  EXPECT_TRUE(RegionIs(s, 20, 120, 20, 20, kLoadBg, "load screen")) << tag;
  ASSERT_TRUE(ReadShot(d / (t + "_cg.png"), s));
  EXPECT_TRUE(RegionIs(s, 100, 120, 130, 100, kLockedPlate, "picture gallery (locked entry)")) << tag;
  ASSERT_TRUE(ReadShot(d / (t + "_rp.png"), s));
  EXPECT_TRUE(RegionIs(s, 100, 120, 130, 100, kLockedPlate, "replay gallery (locked entry)")) << tag;
  ASSERT_TRUE(ReadShot(d / (t + "_bgm.png"), s));
  EXPECT_TRUE(RegionIs(s, 200, 150, 300, 48, kTabColor, "music room")) << tag;
  ASSERT_TRUE(ReadShot(d / (t + "_config.png"), s));
  EXPECT_TRUE(RegionIs(s, 40, 40, 130, 40, kTabOnColor, "configuration")) << tag;
  for (const auto& [n, name] : screens) {
    ASSERT_TRUE(ReadShot(d / (t + "_back" + name), s));
    EXPECT_TRUE(RegionIs(s, 20, 20, 300, 100, kTitleBg, name)) << tag << ": back to the title from " << name;
  }
  ASSERT_TRUE(ReadShot(d / (t + "_game.png"), s));
  EXPECT_TRUE(RegionIs(s, 20, 20, 300, 300, kRoomBg, "the game")) << tag;
  EXPECT_EQ(Errors(g), "") << tag;
}

}  // namespace

TEST(ScreensEngine, KeyboardReachesEveryScreen) {
  ReachEveryScreen("keys", [](Nav nav, std::string& in, int& f) {
    const char* key = nav == Nav::Down ? "DOWN" : nav == Nav::Decide ? "RETURN" : "BACK";
    in += std::to_string(f) + " key " + key + "\n";
    f += 8;
  });
}

// Only pad events: button 1 decides, button 2 cancels, and "down" comes in
// turn from the hat switch and from the stick pushed down and let go, all
// through the key map's pad codes.
TEST(ScreensEngine, PadReachesEveryScreen) {
  int downs = 0;
  ReachEveryScreen("pad", [&downs](Nav nav, std::string& in, int& f) {
    const std::string at = std::to_string(f), next = std::to_string(f + 1);
    if (nav == Nav::Decide) {
      in += at + " pad 1\n";
    } else if (nav == Nav::Back) {
      in += at + " pad 2\n";
    } else if (downs++ % 2 == 0) {
      in += at + " padhat down\n" + next + " padhat centre\n";
    } else {
      in += at + " padaxis y 1000\n" + next + " padaxis y 0\n";
    }
    f += 8;
  });
}
