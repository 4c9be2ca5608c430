// The screens tests' own small game: tables, solid-colour pictures, image
// sets packed with gisbuild and a scenario compiled with qorc, written at
// test time; and the helpers that run the engine on it and look at its
// screenshots region by region.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace screens_test {

namespace fs = std::filesystem;

// --- pictures ---------------------------------------------------------------------------------

struct Shot {
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + static_cast<size_t>(x)] & 0xFFFFFFu; }
};

bool ReadShot(const fs::path& file, Shot& s);
bool Near(uint32_t a, uint32_t b, int tol = 6);
// Most of the rectangle (inset by 4) has the colour.
::testing::AssertionResult RegionIs(const Shot& s, int x, int y, int w, int h, uint32_t color, const char* what);
// Some of the rectangle differs from the background colour (text, a
// thumbnail): the element has content.
::testing::AssertionResult HasContent(const Shot& s, int x, int y, int w, int h, uint32_t background, const char* what);
void WriteRect(const fs::path& file, int w, int h, uint32_t color);
void WriteSolid(const fs::path& file, int w, int h, uint32_t color);
// A RIFF WAVE of a quiet tone: 22 050 Hz mono 16-bit, `ms` long.
void WriteTone(const fs::path& file, int ms);
std::string UniqueTitle(const char* base);
int Run(const std::string& cmd);

// --- the test game ------------------------------------------------------------------------------

inline constexpr uint32_t kTitleBg = 0xFF102040, kSaveBg = 0xFF103020, kLoadBg = 0xFF302010, kConfigBg = 0xFF202020,
                   kGalleryBg = 0xFF201030, kRoomBg = 0xFF405060;
inline constexpr uint32_t kDisabled = 0xFF606060;
inline constexpr uint32_t kTitleColors[8] = {0xFFE04040, 0xFF40C040, 0xFF4060E0, 0xFFE0C040,
                                      0xFFC040C0, 0xFF40C0C0, 0xFFE08040, 0xFF8080E0};
inline constexpr const char* kTitleButtons[8] = {"btn_title_start", "btn_title_load",  "btn_title_visual", "btn_title_event",
                                          "btn_title_music", "btn_title_config", "btn_title_extra", "btn_title_exit"};
inline constexpr uint32_t kPlateColor = 0xFF284060, kPageColor = 0xFFA0A0A0, kPageOnColor = 0xFFF0F060,
                   kBackColor = 0xFFC06060, kNewColor = 0xFFFFFF00, kThumbCG = 0xFFFF8000, kThumbRP = 0xFF00C080,
                   kLockedPlate = 0xFF505050, kTabColor = 0xFF6080A0, kTabOnColor = 0xFFA0E0FF,
                   kKnobColor = 0xFFFFFFFF, kTrackColor = 0xFF404080;

// the debug screen's lists: the scripts' and the labels' (rows of 17
// pixels from the top of the list)
inline constexpr int kDebugScriptsX = 40, kDebugLabelsX = 500, kDebugListY = 80;

// the configuration's voice plates, two a row
inline int VoicePlateX(int i) { return 40 + (i % 2) * 460; }
inline int VoicePlateY(int i) { return 100 + (i / 2) * 170; }

inline int TitleX() { return 400; }
inline int TitleY(int i) { return 176 + i * 64; }

class Tables {
 public:
  // one module row; returns its name
  // (clientW and clientH: the client rectangle of panels and lists, font:
  // their text's glyph map)
  void Module(int type, const std::string& name, const std::string& set, const std::string& image, int w, int h,
              int clientW = 0, int clientH = 0, int font = 0) {
    modules << ++m_ModuleID << '\t' << type << '\t' << name << '\t' << set << '\t' << image << '\t' << w << '\t' << h
            << "\t0\t0\t" << clientW << '\t' << clientH << "\t0\t" << font << "\t0\n";
  }
  void Layout(const std::string& parent, const std::string& module, const std::string& task, int index, int x, int y,
              int group = 0, const std::string& value = "", const std::string& min = "", const std::string& max = "",
              int visible = 1, int orderZ = 0) {
    layout << ++m_LayoutID << '\t' << parent << "\t0\t" << module << '\t' << task << '\t' << index << "\t1\t" << visible
           << "\t1\t" << x << '\t' << y << '\t' << orderZ << '\t' << group << "\t\t\t0\t" << value << '\t' << min << '\t' << max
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

struct GameOptions {
  std::string opening;     // MOV_NAME_OPENING
  bool debugMode = false;  // setting.ini with DebugModeFlag
  std::string settingIni;  // more lines of setting.ini
  bool titleMusic = false; // BGM_NAME_TITLE: a looping tone, bgms/title.wav
};

// Pictures of an image-set widget under `folder`: the normal, pressed,
// hovered and disabled looks, and for toggles the "on" looks.
void ButtonPictures(const fs::path& folder, const std::string& image, int w, int h, uint32_t color, uint32_t on,
                    bool toggle);
// Writes the game into root/game (its save folder is root/save).
void MakeGame(const fs::path& root, Game& g, const GameOptions& options = {});
// Runs the engine on the game with the input lines; its exit status.
int RunEngine(const fs::path& root, const Game& g, const std::string& input, int frames, const std::string& tag);
std::string Errors(const Game& g);
// The centre of title button i.
std::string TitleClick(int i);

}  // namespace screens_test
