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

#include "graphics/image.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// --- pictures ---------------------------------------------------------------------------------

struct Shot {
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + static_cast<size_t>(x)] & 0xFFFFFFu; }
};

bool ReadShot(const fs::path& file, Shot& s) {
  const std::string bytes = tess_test::ReadFile(file);
  return !bytes.empty() && PngDecodeMemory(reinterpret_cast<const uint8_t*>(bytes.data()),
                                           static_cast<uint32_t>(bytes.size()), s.px, s.w, s.h);
}

bool Near(uint32_t a, uint32_t b, int tol = 6) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > tol) return false;
  return true;
}

// Most of the rectangle (inset by 4) has the colour.
::testing::AssertionResult RegionIs(const Shot& s, int x, int y, int w, int h, uint32_t color, const char* what) {
  int hit = 0, all = 0;
  for (int yy = y + 4; yy < y + h - 4; yy += 2)
    for (int xx = x + 4; xx < x + w - 4; xx += 2, ++all)
      if (Near(s.at(xx, yy), color & 0xFFFFFF)) ++hit;
  if (all > 0 && hit * 10 >= all * 8) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << ": " << hit << " of " << all << " pixels have colour " << std::hex
                                       << (color & 0xFFFFFF) << " (centre " << s.at(x + w / 2, y + h / 2) << ")";
}

// Some of the rectangle differs from the background colour (text, a
// thumbnail): the element has content.
::testing::AssertionResult HasContent(const Shot& s, int x, int y, int w, int h, uint32_t background, const char* what) {
  int differ = 0;
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx)
      if (!Near(s.at(xx, yy), background & 0xFFFFFF, 12)) ++differ;
  if (differ >= 20) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << ": only " << differ << " pixels differ from the background";
}

void WriteRect(const fs::path& file, int w, int h, uint32_t color) {
  std::vector<uint32_t> px(static_cast<size_t>(w * h), color);
  // a darker 2-pixel frame, so that neighbouring widgets stay apart
  const uint32_t frame = (color & 0xFF000000u) | ((color >> 1) & 0x7F7F7Fu);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) px[static_cast<size_t>(y * w + x)] = frame;
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(PngWriteFile(GxUtf8ToUtf16(file.string()), static_cast<uint32_t>(w), static_cast<uint32_t>(h), px.data()));
}

void WriteSolid(const fs::path& file, int w, int h, uint32_t color) {
  std::vector<uint32_t> px(static_cast<size_t>(w * h), color);
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(PngWriteFile(GxUtf8ToUtf16(file.string()), static_cast<uint32_t>(w), static_cast<uint32_t>(h), px.data()));
}

std::string UniqueTitle(const char* base) {
  std::random_device rd;
  return base + std::to_string(rd()) + std::to_string(rd());
}

int Run(const std::string& cmd) {
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// --- the test game ------------------------------------------------------------------------------

constexpr uint32_t kTitleBg = 0xFF102040, kSaveBg = 0xFF103020, kLoadBg = 0xFF302010, kConfigBg = 0xFF202020,
                   kGalleryBg = 0xFF201030, kRoomBg = 0xFF405060;
constexpr uint32_t kDisabled = 0xFF606060;
constexpr uint32_t kTitleColors[8] = {0xFFE04040, 0xFF40C040, 0xFF4060E0, 0xFFE0C040,
                                      0xFFC040C0, 0xFF40C0C0, 0xFFE08040, 0xFF8080E0};
constexpr const char* kTitleButtons[8] = {"btn_title_start", "btn_title_load",  "btn_title_visual", "btn_title_event",
                                          "btn_title_music", "btn_title_config", "btn_title_extra", "btn_title_exit"};
constexpr uint32_t kPlateColor = 0xFF284060, kPageColor = 0xFFA0A0A0, kPageOnColor = 0xFFF0F060,
                   kBackColor = 0xFFC06060, kNewColor = 0xFFFFFF00, kThumbCG = 0xFFFF8000, kThumbRP = 0xFF00C080,
                   kLockedPlate = 0xFF505050, kTabColor = 0xFF6080A0, kTabOnColor = 0xFFA0E0FF,
                   kKnobColor = 0xFFFFFFFF, kTrackColor = 0xFF404080;

int TitleX() { return 400; }
int TitleY(int i) { return 176 + i * 64; }

class Tables {
 public:
  // one module row; returns its name
  void Module(int type, const std::string& name, const std::string& set, const std::string& image, int w, int h) {
    modules << ++m_ModuleID << '\t' << type << '\t' << name << '\t' << set << '\t' << image << '\t' << w << '\t' << h
            << "\t0\t0\t0\t0\t0\t0\t0\n";
  }
  void Layout(const std::string& parent, const std::string& module, const std::string& task, int index, int x, int y,
              int group = 0, const std::string& value = "", const std::string& min = "", const std::string& max = "",
              int visible = 1) {
    layout << ++m_LayoutID << '\t' << parent << "\t0\t" << module << '\t' << task << '\t' << index << "\t1\t" << visible
           << "\t1\t" << x << '\t' << y << "\t0\t" << group << "\t\t\t0\t" << value << '\t' << min << '\t' << max
           << "\t-1\t\n";
  }
  std::ostringstream modules, layout;

 private:
  int m_ModuleID = 0, m_LayoutID = 0;
};

struct Game {
  fs::path dir;
  fs::path save;
};

// Pictures of an image-set widget under `folder`: the normal, pressed,
// hovered and disabled looks, and for toggles the "on" looks.
void ButtonPictures(const fs::path& folder, const std::string& image, int w, int h, uint32_t color, uint32_t on,
                    bool toggle) {
  WriteRect(folder / (image + "_off.png"), w, h, color);
  WriteRect(folder / (image + "_over.png"), w, h, color | 0xFF202020u);
  WriteRect(folder / (image + "_na.png"), w, h, kDisabled);
  WriteRect(folder / (image + "_on.png"), w, h, toggle ? on : color);
  if (toggle) {
    WriteRect(folder / (image + "_onover.png"), w, h, on);
    WriteRect(folder / (image + "_onna.png"), w, h, kDisabled);
  }
}

void MakeGame(const fs::path& root, Game& g, const std::string& opening = "") {
  g.dir = root / "game";
  g.save = root / "save";
  const fs::path parts = root / "parts";
  std::ofstream(root / "dummy").close();
  fs::create_directories(g.dir / "system");
  std::ofstream(g.dir / "system/sysconf.ini")
      << "APP_TITLE = " << UniqueTitle("ScreensTest") << "\nAPP_SAVEDIR = SAVE\n"
      << (opening.empty() ? "" : "MOV_NAME_OPENING = " + opening + "\n");

  // screen backgrounds and the scene's pictures
  const fs::path ui = g.dir / "cg/ui";
  WriteSolid(ui / "bg_title.png", 1024, 768, kTitleBg);
  WriteSolid(ui / "bg_save.png", 1024, 768, kSaveBg);
  WriteSolid(ui / "bg_load.png", 1024, 768, kLoadBg);
  for (const char* tab : {"system", "sound", "voice", "game"})
    WriteSolid(ui / (std::string("bg_config_") + tab + ".png"), 1024, 768, kConfigBg);
  for (const char* gal : {"bg_cgmode.png", "bg_rpmode.png", "bg_bgmmode.png"}) WriteSolid(ui / gal, 1024, 768, kGalleryBg);
  WriteSolid(ui / "meswin.png", 1000, 200, 0xC0000000);
  WriteSolid(ui / "namewin.png", 240, 40, 0xC0000000);
  WriteSolid(g.dir / "cg/bg/room.png", 1024, 768, kRoomBg);
  WriteSolid(g.dir / "cg/bg/黒.png", 1024, 768, 0xFF000000);
  WriteSolid(g.dir / "cg/ev/ev01a.png", 1024, 768, 0xFF800000);
  WriteSolid(g.dir / "cg/ev/ev01b.png", 1024, 768, 0xFFC06000);
  WriteSolid(g.dir / "cg/ev/ev01c.png", 1024, 768, 0xFF008000);

  Tables t;
  // title
  for (int i = 0; i < 8; ++i) {
    t.Module(18, kTitleButtons[i], "ui_title", kTitleButtons[i], 224, 48);
    ButtonPictures(parts / "ui_title", kTitleButtons[i], 224, 48, kTitleColors[i], 0, false);
    t.Layout("$UI:SeqTitle", kTitleButtons[i], kTitleButtons[i], -1, TitleX(), TitleY(i));
  }
  // save and load
  t.Module(20, "btn_page", "ui_saveload", "btn_page", 88, 40);
  ButtonPictures(parts / "ui_saveload", "btn_page", 88, 40, kPageColor, kPageOnColor, true);
  t.Module(18, "btn_fileplate", "ui_saveload", "btn_fileplate", 460, 122);
  ButtonPictures(parts / "ui_saveload", "btn_fileplate", 460, 122, kPlateColor, 0, false);
  t.Module(15, "tip_new", "ui_saveload", "tip_new", 30, 16);
  WriteRect(parts / "ui_saveload/tip_new.png", 30, 16, kNewColor);
  // shared by every screen, in the set the core loads at start-up
  t.Module(18, "btn_back", "ui_common", "btn_back", 120, 48);
  ButtonPictures(parts / "ui_common", "btn_back", 120, 48, kBackColor, 0, false);
  // the system's two dialogs from the tables (the keys answer them)
  t.Module(15, "dlg_frame", "ui_common", "dlg_frame", 520, 220);
  WriteRect(parts / "ui_common/dlg_frame.png", 520, 220, 0xF0303840);
  t.Module(18, "btn_dlg", "ui_common", "btn_dlg", 160, 44);
  ButtonPictures(parts / "ui_common", "btn_dlg", 160, 44, 0xFF8090A0, 0, false);
  t.Layout("dlg_user", "dlg_frame", "dlg_frame", -1, 0, 0);
  for (const char* b : {"btn_dlguser_yes", "btn_dlguser_no", "btn_dlguser_ok", "btn_dlguser_cancel"})
    t.Layout("dlg_user", "btn_dlg", b, -1, 0, 160);
  t.Layout("dlg_shutdown", "dlg_frame", "dlg_frame", -1, 0, 0);
  for (const char* b : {"btn_dlgshutdown_yes", "btn_dlgshutdown_no"}) t.Layout("dlg_shutdown", "btn_dlg", b, -1, 0, 160);
  // sets the screens always add
  WriteRect(parts / "ui_facepanel/face_none.png", 8, 8, 0xFF000000);
  WriteRect(parts / "ui_bgmname/bgm01.png", 8, 8, 0xFF000000);
  // the engine's bitmap fonts (plain blocks: the tests look at places, not letters)
  WriteSolid(g.dir / "fonts/FONT16SYS.png", 128, 96, 0xFFFFFFFF);
  WriteSolid(g.dir / "fonts/FONT8NUM.png", 56, 64, 0xFFFFFFFF);
  WriteSolid(g.dir / "fonts/FONT22NUM.png", 110, 64, 0xFFFFFFFF);
  for (const char* screen : {"$UI:SeqSave", "$UI:SeqLoad"}) {
    for (int p = 0; p < 10; ++p) {
      char name[8];
      std::snprintf(name, sizeof name, "b%02d", p + 1);
      t.Layout(screen, "btn_page", name, -1, 40 + p * 96, 60, 1);
    }
    for (int i = 0; i < 8; ++i) t.Layout(screen, "btn_fileplate", "btn_fileplate", i, (i / 4) * 484 + 40, (i % 4) * 131 + 138);
    t.Layout(screen, "tip_new", "tip_new", -1, 0, 0);
    t.Layout(screen, "btn_back", "btn_back", -1, 880, 700);
  }
  // configuration
  t.Module(20, "btn_tab", "ui_config", "btn_tab", 130, 40);
  ButtonPictures(parts / "ui_config", "btn_tab", 130, 40, kTabColor, kTabOnColor, true);
  t.Module(18, "btn_cfg", "ui_config", "btn_cfg", 140, 48);
  ButtonPictures(parts / "ui_config", "btn_cfg", 140, 48, kBackColor, 0, false);
  t.Module(30, "hsld", "ui_config", "hsld", 320, 32);
  WriteRect(parts / "ui_config/hsld_off.png", 20, 32, kKnobColor);
  WriteRect(parts / "ui_config/hsld_back.png", 320, 32, kTrackColor);
  const char* tabs[4] = {"btn_tabconf_system", "btn_tabconf_sound", "btn_tabconf_voice", "btn_tabconf_game"};
  for (int i = 0; i < 4; ++i) t.Layout("$UI:SeqConfig", "btn_tab", tabs[i], -1, 40 + i * 140, 40, 2, i == 0 ? "1" : "0");
  const char* common[4] = {"btn_title", "btn_init", "btn_exit", "btn_back"};
  const int commonX[4] = {40, 200, 360, 880};
  for (int i = 0; i < 4; ++i) t.Layout("$UI:SeqConfig", "btn_cfg", common[i], -1, commonX[i], 700);
  t.Layout("$UI_SYSTEM:SeqConfig", "hsld", "hsld_textspeed", -1, 200, 200, 0, "-50", "-100", "0");
  t.Layout("$UI_SOUND:SeqConfig", "hsld", "hsld_vol_bgm", -1, 200, 200, 0, "100", "0", "100");
  // galleries
  t.Module(18, "btn_thumb", "ui_extra", "btn_thumb", 130, 100);
  ButtonPictures(parts / "ui_extra", "btn_thumb", 130, 100, 0xFF303030, 0, false);
  t.Module(20, "btn_pageselect", "ui_extra", "btn_pageselect", 60, 40);
  ButtonPictures(parts / "ui_extra", "btn_pageselect", 60, 40, kPageColor, kPageOnColor, true);
  t.Module(18, "btn_arrow", "ui_extra", "btn_arrow", 80, 40);
  ButtonPictures(parts / "ui_extra", "btn_arrow", 80, 40, kPageColor, 0, false);
  t.Module(20, "btn_track", "ui_extra", "btn_track", 300, 48);
  ButtonPictures(parts / "ui_extra", "btn_track", 300, 48, kTabColor, kTabOnColor, true);
  t.Module(15, "tip_playing", "ui_extra", "tip_playing", 30, 30);
  WriteRect(parts / "ui_extra/tip_playing.png", 30, 30, kNewColor);
  WriteRect(parts / "ui_extra/tip_cgplate.png", 130, 100, kLockedPlate);
  WriteRect(parts / "ui_extra/tip_rpplate.png", 130, 100, kLockedPlate);
  for (const char* screen : {"$UI:SeqCGMode", "$UI:SeqRPMode"}) {
    const std::string button = std::string(screen) == "$UI:SeqCGMode" ? "btn_cgselect" : "btn_rpselect";
    for (int i = 0; i < 25; ++i)
      t.Layout(screen, "btn_thumb", button, i, 100 + (i % 5) * 170, 120 + (i / 5) * 112);
    t.Layout(screen, "btn_pageselect", "btn_pageselect", 1, 100, 700, 3, "1");
    t.Layout(screen, "btn_arrow", "btn_prev", -1, 300, 700);
    t.Layout(screen, "btn_arrow", "btn_next", -1, 400, 700);
    t.Layout(screen, "btn_back", "btn_back", -1, 880, 700);
  }
  t.Layout("$UI:SeqBGMMode", "btn_track", "btn_bgmselect", 1, 200, 150, 1);
  t.Layout("$UI:SeqBGMMode", "btn_track", "btn_bgmselect", 2, 200, 210, 1);
  t.Module(20, "btn_mode", "ui_extra", "btn_mode", 80, 40);
  ButtonPictures(parts / "ui_extra", "btn_mode", 80, 40, kPageColor, kPageOnColor, true);
  t.Layout("$UI:SeqBGMMode", "btn_mode", "btn_bgmplay", -1, 200, 600, 1);
  t.Layout("$UI:SeqBGMMode", "btn_mode", "btn_bgmstop", -1, 300, 600, 1);
  t.Layout("$UI:SeqBGMMode", "btn_arrow", "btn_bgmprev", -1, 400, 600);
  t.Layout("$UI:SeqBGMMode", "btn_arrow", "btn_bgmnext", -1, 500, 600);
  t.Layout("$UI:SeqBGMMode", "tip_playing", "tip_playing", -1, 0, 0);
  t.Layout("$UI:SeqBGMMode", "btn_back", "btn_back", -1, 880, 700);
  // the playing screen: its windows and the menu buttons on the message window
  t.Module(9, "meswin", "cg/ui", "meswin", 1000, 200);
  t.Module(11, "namewin", "cg/ui", "namewin", 240, 40);
  t.Layout("$UI:SeqAvgMain", "meswin", "$MESWIN:SeqAvgMain", -1, 12, 560);
  t.Layout("$UI:SeqAvgMain", "namewin", "$NAMEWIN:SeqAvgMain", -1, 12, 516);
  t.Module(21, "btn_select0", "ui_avgmain", "btn_select", 600, 48);
  ButtonPictures(parts / "ui_avgmain", "btn_select", 600, 48, 0xFF304070, 0, false);
  for (const char* b : {"btn_save", "btn_load", "btn_config"}) {
    t.Module(18, b, "ui_avgmain", b, 100, 32);
    ButtonPictures(parts / "ui_avgmain", b, 100, 32, 0xFF70A0D0, 0, false);
  }
  t.Layout("$MESWIN:SeqAvgMain", "btn_save", "btn_save", -1, 560, 160);
  t.Layout("$MESWIN:SeqAvgMain", "btn_load", "btn_load", -1, 670, 160);
  t.Layout("$MESWIN:SeqAvgMain", "btn_config", "btn_config", -1, 780, 160);
  // thumbnails
  WriteRect(parts / "th_cgmode/th_ev01.png", 120, 90, kThumbCG);
  WriteRect(parts / "th_rpmode/th_rp01.png", 120, 90, kThumbRP);

  const fs::path data = g.dir / "data";
  fs::create_directories(data);
  std::ofstream(data / "db_uimodule.txt")
      << "# ID\tUIType\tName\tImageSetName\tImageName\tWidth\tHeight\tClientLeft\tClientTop\tClientWidth\tClientHeight\t"
         "ShapeType\tFontIndex\tAnimeSpeed\n"
      << t.modules.str();
  std::ofstream(data / "db_uilayout.txt")
      << "# ID\tParentName\tParentIndex\tModuleName\tTaskName\tTaskIndex\tCreate\tVisible\tEnabled\tLeft\tTop\tOrderZ\t"
         "GroupID\tText\tLabel\tSystemSoundID\tValue\tMin\tMax\tAutoHelpTime\tDescript\n"
      << t.layout.str();
  std::ofstream(data / "db_keymap.txt")
      << "# ID\tName\tShowName\tEssential\tGroup\tNotChange\tAllowDevice\tKey1\tKey2\tKey3\tKey4\tKey5\tKey6\tHelp\n"
         "0\tDECIDE\t決定\t1\t0\t0\t7\tKC_KEYB_RETURN\tKC_PAD_BTN01\n"
         "1\tCANCEL\t戻る\t1\t0\t0\t7\tKC_KEYB_BACK\tKC_PAD_BTN02\n"
         "2\tUP\t上\t0\t0\t0\t7\tKC_KEYB_UP\tKC_PAD_POV1_UP\tKC_PAD_DIR1_UP\n"
         "3\tDOWN\t下\t0\t0\t0\t7\tKC_KEYB_DOWN\tKC_PAD_POV1_DOWN\tKC_PAD_DIR1_DOWN\n"
         "4\tLEFT\t左\t0\t0\t0\t7\tKC_KEYB_LEFT\tKC_PAD_POV1_LEFT\tKC_PAD_DIR1_LEFT\n"
         "5\tRIGHT\t右\t0\t0\t0\t7\tKC_KEYB_RIGHT\tKC_PAD_POV1_RIGHT\tKC_PAD_DIR1_RIGHT\n";
  std::string cgRow = "0\t1\tth_ev01.png\tev01a\tev01b\tev01c";
  for (int i = 3; i < 32; ++i) cgRow += "\t";
  std::ofstream(data / "db_cgmode.txt") << "# ID\tGroup\tThumbnail\tFileName x32\tCount\n" << cgRow << "\t3\n";
  std::ofstream(data / "db_rpmode.txt") << "# ID\tGroup\tThumbnail\tLabel\tHelp\n0\t1\tth_rp01.png\tRP_ONE\tthe scene\n";
  std::ofstream(data / "db_bgmmode.txt")
      << "# ID\tName\tFileName\tLoopPosTime\tButtonIndex\n1\tbgm01\ttrack1.ogg\t0\t1\n2\tbgm02\ttrack2.ogg\t0\t1\n";
  std::ofstream(data / "db_avgchar.txt")
      << "# ID\tCharName\tSubLayerNum\tStandPath\tNCProjFileName\tVoicePath\tVoiceVolumeID\tComment\n"
         "0\t語り\t0\t\t\t\t0\tnarration\n";
  std::ofstream(data / "db_voicevolume.txt")
      << "# ID\tPanelVisible\tPanelOrder\tFacePanelFileName\tSoundTestFileName\tSystemVoiceExist\tSystemVoiceEnabled\t"
         "Comment\n0\t0\t0\t\t\t0\t0\tnarration\n";
  std::ofstream(data / "db_systemvoice.txt") << "# ID\tComment\tVoicePath\tVoiceFileName\n";

  // the image sets
  for (const char* set : {"ui_common", "ui_title", "ui_saveload", "ui_config", "ui_extra", "ui_avgmain", "th_cgmode",
                          "th_rpmode", "ui_facepanel", "ui_bgmname"}) {
    const std::string cmd = std::string("'") + TESS_GISBUILD + "' --quiet '" + (parts / set).string() + "' '" +
                            (g.dir / "uigis" / (std::string(set) + ".gis")).string() + "'";
    fs::create_directories(g.dir / "uigis");
    ASSERT_EQ(Run(cmd), 0) << cmd;
  }

  // the scenario
  fs::create_directories(g.dir / "scripts");
  std::ofstream(g.dir / "scripts/main.qor")
      << "*MAIN\n"
         "#BG(\"room.png\", 0)\n"
         "はじめのメッセージです。\n"
         "#EV(\"ev01b.png\", 0)\n"
         "#RP.SET(\"RP_ONE\")\n"
         "ふたつめのメッセージです。\n"
         "みっつめのメッセージです。\n"
         "よっつめのメッセージです。\n"
         "いつつめのメッセージです。\n"
         "*RP_ONE\n"
         "リプレイの場面です。\n"
         "#RP.END()\n";
  const std::string qorc = std::string("'") + TESS_QORC + "' '" + (g.dir / "scripts").string() + "' -o '" +
                           (g.dir / "bincode/qorcode.mwb").string() + "' > '" + (root / "qorc.txt").string() + "' 2>&1";
  ASSERT_EQ(Run(qorc), 0) << tess_test::ReadFile(root / "qorc.txt");
}

// Runs the engine on the game with the input lines; true on exit status 0.
int RunEngine(const fs::path& root, const Game& g, const std::string& input, int frames, const std::string& tag) {
  const fs::path in = root / (tag + ".input");
  std::ofstream(in) << input;
  const std::string cmd = "HOME='" + root.string() + "' SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" +
                          TESS_ENGINE + "' --game '" + g.dir.string() + "' --headless --fixed-step --frames " +
                          std::to_string(frames) + " --save-dir '" + g.save.string() + "' --input '" + in.string() +
                          "' > '" + (root / (tag + ".out")).string() + "' 2>&1";
  return Run(cmd);
}

std::string Errors(const Game& g) { return tess_test::ReadUtf16File(g.save / "error.log"); }

// The centre of title button i.
std::string TitleClick(int i) { return std::to_string(TitleX() + 112) + " " + std::to_string(TitleY(i) + 24); }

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
