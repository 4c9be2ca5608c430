/*
 * Builds a small throwaway game on disk for the screens tests, runs the engine on it headless, and
 * checks the screenshots it leaves behind. MakeGame writes solid-colour PNGs and WAV tones,
 * collects module and layout rows in a Tables object, and writes them out as tab-separated tables.
 * It then packs each picture folder into an image set with the gisbuild tool and compiles the
 * scripts with qorc. The Game it fills holds the two paths every later call uses, so MakeGame must
 * run before RunEngine, and Errors reads only what a run has written. ReadShot, RegionIs and
 * HasContent then judge screen regions by colour rather than by exact pixels.
 */
#include "screens_test_game.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>

#include "graphics/image.h"
#include "test_support.h"

namespace screens_test {

// --- pictures ---------------------------------------------------------------------------------


bool ReadShot(const fs::path& file, Shot& s) {
  // An empty or unreadable file gives an empty string, and the function returns false without
  // calling the decoder. Otherwise the decoder fills the pixels, width and height of the Shot.
  const std::string bytes = tess_test::ReadFile(file);
  return !bytes.empty() && PngDecodeMemory(reinterpret_cast<const uint8_t*>(bytes.data()),
                                           static_cast<uint32_t>(bytes.size()), s.px, s.w, s.h);
}

// Only bits 0 to 23 (the three colour bytes) are compared, one byte at a time, so alpha never
// counts. For example, with the default tolerance of 6, 0x102040 and 0x122844 differ by 4 in the
// low byte but by 8 in the middle byte, so they are not near.
bool Near(uint32_t a, uint32_t b, int tol) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > tol) return false;
  return true;
}

::testing::AssertionResult RegionIs(const Shot& s, int x, int y, int w, int h, uint32_t color, const char* what) {
  // Samples every second pixel in both directions, inset 4 pixels from each edge, which skips
  // WriteRect's 2-pixel frame. For a 224 by 48 button this gives 20 rows of 108 samples, 2160 in
  // all, and at least 1728 of them must match.
  int hit = 0, all = 0;
  for (int yy = y + 4; yy < y + h - 4; yy += 2)
    for (int xx = x + 4; xx < x + w - 4; xx += 2, ++all)
      if (Near(s.at(xx, yy), color & 0xFFFFFF)) ++hit;
  // hit * 10 >= all * 8 is an integer test for 80 percent. A rectangle 8 pixels wide or high or
  // less gives no samples at all and always fails.
  if (all > 0 && hit * 10 >= all * 8) return ::testing::AssertionSuccess();
  // std::hex stays set for the rest of the stream, so the centre pixel after the colour is also
  // printed in hex.
  return ::testing::AssertionFailure() << what << ": " << hit << " of " << all << " pixels have colour " << std::hex
                                       << (color & 0xFFFFFF) << " (centre " << s.at(x + w / 2, y + h / 2) << ")";
}

::testing::AssertionResult HasContent(const Shot& s, int x, int y, int w, int h, uint32_t background, const char* what) {
  // Unlike RegionIs, this scans every pixel with no inset and a looser tolerance of 12. It needs a
  // fixed 20 differing pixels whatever the rectangle's size.
  int differ = 0;
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx)
      if (!Near(s.at(xx, yy), background & 0xFFFFFF, 12)) ++differ;
  if (differ >= 20) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << ": only " << differ << " pixels differ from the background";
}

// Fills the whole picture with the colour, then overwrites the outer 2 pixels. The frame keeps the
// alpha byte and halves each colour channel. The 0x7F7F7F mask drops the bit that the shift
// carries in from the next channel. For example, 0xFFC06060 gets the frame 0xFF603030, and white
// 0xFFFFFFFF gets 0xFF7F7F7F, not 0xFF7FFFFF.
void WriteRect(const fs::path& file, int w, int h, uint32_t color) {
  std::vector<uint32_t> px(static_cast<size_t>(w * h), color);
  // a darker 2-pixel frame, so that neighbouring widgets stay apart
  const uint32_t frame = (color & 0xFF000000u) | ((color >> 1) & 0x7F7F7Fu);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) px[static_cast<size_t>(y * w + x)] = frame;
  // The parent folders are created first so that nested paths such as parts/ui_config work.
  // PngWriteFile takes a UTF-16 path, hence the conversion. A failed write ends this function
  // through the fatal assertion and fails the test.
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(PngWriteFile(GxUtf8ToUtf16(file.string()), static_cast<uint32_t>(w), static_cast<uint32_t>(h), px.data()));
}

// The same as WriteRect but with no frame. It is used for full-screen backgrounds, windows and
// font sheets, where a frame would spoil a region check near the edges.
void WriteSolid(const fs::path& file, int w, int h, uint32_t color) {
  std::vector<uint32_t> px(static_cast<size_t>(w * h), color);
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(PngWriteFile(GxUtf8ToUtf16(file.string()), static_cast<uint32_t>(w), static_cast<uint32_t>(h), px.data()));
}

// Appends the decimal digits of two random_device values to the base, so each game made gets a
// different APP_TITLE.
std::string UniqueTitle(const char* base) {
  std::random_device rd;
  return base + std::to_string(rd()) + std::to_string(rd());
}

// Runs the command through the shell. It returns the exit code when the process ended normally,
// and -1 otherwise, for example when a signal killed it.
int Run(const std::string& cmd) {
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds a 44-byte RIFF header followed by the samples. For example, 2000 ms gives n = 22050 *
// 2000 / 1000 = 44100 samples, 88200 data bytes and a RIFF size of 88236. The fmt fields in order
// are: a chunk size of 16, PCM format 1, one channel, the rate, a byte rate of rate * 2, a block
// align of 2, and 16 bits per sample.
void WriteTone(const fs::path& file, int ms) {
  const uint32_t rate = 22050, n = rate * static_cast<uint32_t>(ms) / 1000u;
  std::string d;
  auto u32 = [&d](uint32_t v) { d.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&d](uint16_t v) { d.append(reinterpret_cast<const char*>(&v), 2); };
  d += "RIFF";
  u32(36 + n * 2);
  d += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  d += "data";
  u32(n * 2);
  // A step of 0.0628 radians per sample repeats about every 100 samples, which is roughly 220 Hz
  // at 22050 Hz. An amplitude of 3000 out of 32767 keeps the tone quiet.
  for (uint32_t i = 0; i < n; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(3000 * std::sin(i * 0.0628))));
  fs::create_directories(file.parent_path());
  // The temporary stream writes the whole buffer and closes at the end of the statement.
  std::ofstream(file, std::ios::binary) << d;
}

// --- the test game ------------------------------------------------------------------------------





void ButtonPictures(const fs::path& folder, const std::string& image, int w, int h, uint32_t color, uint32_t on,
                    bool toggle) {
  // The over look ORs 0x20 into each channel. For example, 0xFFC06060 becomes 0xFFE06060, but a
  // channel that already has that bit set stays the same. The on look uses `on` only for toggles.
  // Otherwise it repeats the normal colour, and the onover and onna pictures are written only for
  // toggles.
  WriteRect(folder / (image + "_off.png"), w, h, color);
  WriteRect(folder / (image + "_over.png"), w, h, color | 0xFF202020u);
  WriteRect(folder / (image + "_na.png"), w, h, kDisabled);
  WriteRect(folder / (image + "_on.png"), w, h, toggle ? on : color);
  if (toggle) {
    WriteRect(folder / (image + "_onover.png"), w, h, on);
    WriteRect(folder / (image + "_onna.png"), w, h, kDisabled);
  }
}

// g.dir holds the game and g.save the engine's save folder. The parts folder under root is only a
// staging area for the image-set sources that gisbuild packs below.
void MakeGame(const fs::path& root, Game& g, const GameOptions& options) {
  g.dir = root / "game";
  g.save = root / "save";
  const fs::path parts = root / "parts";
  std::ofstream(root / "dummy").close();
  fs::create_directories(g.dir / "system");
  // Optional lines are added only when an option asks for them. The title music line points at the
  // tone written a few lines later.
  std::ofstream(g.dir / "system/sysconf.ini")
      << "APP_TITLE = " << UniqueTitle("ScreensTest") << "\nAPP_SAVEDIR = SAVE\n"
      << (options.opening.empty() ? "" : "MOV_NAME_OPENING = " + options.opening + "\n")
      << (options.titleMusic ? "BGM_NAME_TITLE = title.wav\nBGM_LOOP_TITLE = 0\n" : "");
  // setting.ini is written only when debug mode or extra lines are requested, so the default game
  // has none.
  if (options.debugMode || !options.settingIni.empty())
    std::ofstream(g.dir / "setting.ini") << (options.debugMode ? "DebugModeFlag = 1\n" : "") << options.settingIni;
  if (options.titleMusic) WriteTone(g.dir / "bgms/title.wav", 2000);

  // screen backgrounds and the scene's pictures
  const fs::path ui = g.dir / "cg/ui";
  // Each screen gets a full-screen background of its own solid colour, so a test can tell which
  // screen is showing with RegionIs on an empty area.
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

  // Module and Layout calls number their rows from 1 in call order, so reordering the calls
  // changes the IDs in the written tables.
  Tables t;
  // title
  for (int i = 0; i < 8; ++i) {
    // Each title button has its own module, pictures and layout row. They are stacked 64 pixels
    // apart from y = 176, so button 7 sits at y = 624 to 672.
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
  // Every dialog button is placed at (0, 160) under its dialog, the same place for all of them.
  t.Layout("dlg_user", "dlg_frame", "dlg_frame", -1, 0, 0);
  for (const char* b : {"btn_dlguser_yes", "btn_dlguser_no", "btn_dlguser_ok", "btn_dlguser_cancel"})
    t.Layout("dlg_user", "btn_dlg", b, -1, 0, 160);
  t.Layout("dlg_shutdown", "dlg_frame", "dlg_frame", -1, 0, 0);
  for (const char* b : {"btn_dlgshutdown_yes", "btn_dlgshutdown_no"}) t.Layout("dlg_shutdown", "btn_dlg", b, -1, 0, 160);
  // sets the screens always add
  WriteRect(parts / "ui_facepanel/face_none.png", 8, 8, 0xFF000000);
  for (const char* name : {"bgm01", "bgm02", "bgm03"})
    WriteRect(parts / "ui_bgmname" / (std::string(name) + ".png"), 8, 8, 0xFF000000);
  // the engine's bitmap fonts (plain blocks: the tests look at places, not letters)
  WriteSolid(g.dir / "fonts/FONT16SYS.png", 128, 96, 0xFFFFFFFF);
  WriteSolid(g.dir / "fonts/FONT8NUM.png", 56, 64, 0xFFFFFFFF);
  WriteSolid(g.dir / "fonts/FONT22NUM.png", 110, 64, 0xFFFFFFFF);
  // Save and load share one layout. Ten page buttons b01 to b10 in group 1 sit at x = 40 + 96p.
  // Eight plates sit in two columns of four; for example, plate 5 is at (1 * 484 + 40, 1 * 131 +
  // 138) = (524, 269).
  for (const char* screen : {"$UI:SeqSave", "$UI:SeqLoad"}) {
    for (int p = 0; p < 10; ++p) {
      char name[8];
      // "b10" plus its terminator fits easily in the 8 bytes.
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
  // The four tabs share group 2, and only the first starts with the value "1".
  for (int i = 0; i < 4; ++i) t.Layout("$UI:SeqConfig", "btn_tab", tabs[i], -1, 40 + i * 140, 40, 2, i == 0 ? "1" : "0");
  const char* common[4] = {"btn_title", "btn_init", "btn_exit", "btn_back"};
  const int commonX[4] = {40, 200, 360, 880};
  for (int i = 0; i < 4; ++i) t.Layout("$UI:SeqConfig", "btn_cfg", common[i], -1, commonX[i], 700);
  // The text speed slider runs from -100 to 0 and starts at -50. The window and fullscreen toggles
  // below share group 4.
  t.Layout("$UI_SYSTEM:SeqConfig", "hsld", "hsld_textspeed", -1, 200, 200, 0, "-50", "-100", "0");
  t.Layout("$UI_SYSTEM:SeqConfig", "btn_tab", "btn_window", 1, 200, 300, 4);
  t.Layout("$UI_SYSTEM:SeqConfig", "btn_tab", "btn_fullscreen", 1, 340, 300, 4);
  t.Layout("$UI_SOUND:SeqConfig", "hsld", "hsld_vol_bgm", -1, 200, 200, 0, "100", "0", "100");
  t.Layout("$UI_SOUND:SeqConfig", "btn_cfg", "btn_test_se", -1, 600, 192);
  // the voice tab: six plates, two a row, and the scroll controls
  t.Module(15, "tip_voiceplate", "ui_config", "tip_voiceplate", 440, 150);
  WriteRect(parts / "ui_config/tip_voiceplate.png", 440, 150, kPlateColor);
  t.Module(18, "btn_small", "ui_config", "btn_small", 60, 40);
  ButtonPictures(parts / "ui_config", "btn_small", 60, 40, kPageColor, 0, false);
  t.Module(19, "btn_voiceswitch", "ui_config", "btn_voiceswitch", 60, 40);
  ButtonPictures(parts / "ui_config", "btn_voiceswitch", 60, 40, kTabColor, kTabOnColor, true);
  t.Module(31, "vsld_config", "ui_config", "vsld", 20, 300);
  WriteRect(parts / "ui_config/vsld_off.png", 20, 20, kKnobColor);
  WriteRect(parts / "ui_config/vsld_back.png", 20, 300, kTrackColor);
  // For example, plate 3 is at (500, 270), so its volume slider is at (600, 290), its test button
  // at (600, 350) and its switch at (700, 350).
  for (int i = 0; i < 6; ++i) {
    const int x = VoicePlateX(i), y = VoicePlateY(i);
    t.Layout("$UI_VOICE:SeqConfig", "hsld", "hsld_vol_voice", i, x + 100, y + 20, 0, "100", "0", "100");
    t.Layout("$UI_VOICE:SeqConfig", "btn_small", "btn_test_voice", i, x + 100, y + 80);
    t.Layout("$UI_VOICE:SeqConfig", "btn_voiceswitch", "btn_systemvoice", i, x + 200, y + 80);
  }
  // the plates after their controls (the first widget under the pointer
  // takes a press), drawn below them
  for (int i = 0; i < 6; ++i)
    t.Layout("$UI_VOICE:SeqConfig", "tip_voiceplate", "tip_voiceplate", i, VoicePlateX(i), VoicePlateY(i), 0, "", "",
             "", 1, -1);
  // The scroll slider's value, minimum and maximum all start at 0.
  t.Layout("$UI_VOICE:SeqConfig", "vsld_config", "hsld_scroll_voice", -1, 990, 150, 0, "0", "0", "0");
  t.Layout("$UI_VOICE:SeqConfig", "btn_small", "btn_scrollup_voice", -1, 960, 100);
  t.Layout("$UI_VOICE:SeqConfig", "btn_small", "btn_scrolldown_voice", -1, 960, 460);
  WriteTone(g.dir / "sounds/test/test_se.wav", 3000);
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
  // The locked plate pictures get no module rows. They are only packed into the ui_extra set.
  WriteRect(parts / "ui_extra/tip_cgplate.png", 130, 100, kLockedPlate);
  WriteRect(parts / "ui_extra/tip_rpplate.png", 130, 100, kLockedPlate);
  // CG and replay galleries share one layout with 25 thumbnails in a 5 by 5 grid. For example,
  // thumbnail 12 is at (100 + 2 * 170, 120 + 2 * 112) = (440, 344). The page selector is index 1
  // in group 3 with the value "1".
  for (const char* screen : {"$UI:SeqCGMode", "$UI:SeqRPMode"}) {
    const std::string button = std::string(screen) == "$UI:SeqCGMode" ? "btn_cgselect" : "btn_rpselect";
    for (int i = 0; i < 25; ++i)
      t.Layout(screen, "btn_thumb", button, i, 100 + (i % 5) * 170, 120 + (i / 5) * 112);
    t.Layout(screen, "btn_pageselect", "btn_pageselect", 1, 100, 700, 3, "1");
    t.Layout(screen, "btn_arrow", "btn_prev", -1, 300, 700);
    t.Layout(screen, "btn_arrow", "btn_next", -1, 400, 700);
    t.Layout(screen, "btn_back", "btn_back", -1, 880, 700);
  }
  // the tracks in a radio group of their own; play and stop are group 1
  for (int n = 1; n <= 3; ++n) t.Layout("$UI:SeqBGMMode", "btn_track", "btn_bgmselect", n, 200, 90 + n * 60, 2);
  t.Module(20, "btn_mode", "ui_extra", "btn_mode", 80, 40);
  ButtonPictures(parts / "ui_extra", "btn_mode", 80, 40, kPageColor, kPageOnColor, true);
  t.Layout("$UI:SeqBGMMode", "btn_mode", "btn_bgmplay", -1, 200, 600, 1);
  t.Layout("$UI:SeqBGMMode", "btn_mode", "btn_bgmstop", -1, 300, 600, 1);
  t.Layout("$UI:SeqBGMMode", "btn_arrow", "btn_bgmprev", -1, 400, 600);
  t.Layout("$UI:SeqBGMMode", "btn_arrow", "btn_bgmnext", -1, 500, 600);
  t.Layout("$UI:SeqBGMMode", "tip_playing", "tip_playing", -1, 0, 0);
  t.Layout("$UI:SeqBGMMode", "btn_back", "btn_back", -1, 880, 700);
  // the debug screen: the two lists with their sliders, run, edit, the
  // reset toggle and back
  t.Module(50, "lbox_debug", "", "", 420, 300, 420, 300, 1);
  t.Module(31, "vsld_debug", "ui_debug", "vsld", 20, 300);
  WriteRect(parts / "ui_debug/vsld_off.png", 20, 20, kKnobColor);
  WriteRect(parts / "ui_debug/vsld_back.png", 20, 300, kTrackColor);
  t.Module(18, "btn_debug", "ui_debug", "btn_debug", 140, 48);
  ButtonPictures(parts / "ui_debug", "btn_debug", 140, 48, kBackColor, 0, false);
  t.Module(19, "btn_debugtoggle", "ui_debug", "btn_debugtoggle", 140, 48);
  ButtonPictures(parts / "ui_debug", "btn_debugtoggle", 140, 48, kTabColor, kTabOnColor, true);
  // Each slider sits 424 pixels right of its list, just past the list's 420-pixel width.
  t.Layout("$UI:SeqDebug", "lbox_debug", "lbox_scriptselect", -1, kDebugScriptsX, kDebugListY);
  t.Layout("$UI:SeqDebug", "vsld_debug", "vsld_scriptselect", -1, kDebugScriptsX + 424, kDebugListY);
  t.Layout("$UI:SeqDebug", "lbox_debug", "lbox_labelselect", -1, kDebugLabelsX, kDebugListY);
  t.Layout("$UI:SeqDebug", "vsld_debug", "vsld_labelselect", -1, kDebugLabelsX + 424, kDebugListY);
  t.Layout("$UI:SeqDebug", "btn_debug", "btn_runlabel", -1, 40, 600);
  t.Layout("$UI:SeqDebug", "btn_debug", "btn_editlabel", -1, 200, 600);
  t.Layout("$UI:SeqDebug", "btn_debugtoggle", "btn_callfin", -1, 360, 600);
  t.Layout("$UI:SeqDebug", "btn_back", "btn_back", -1, 880, 700);
  // the playing screen: its windows and the menu buttons on the message window
  t.Module(9, "meswin", "cg/ui", "meswin", 1000, 200);
  t.Module(11, "namewin", "cg/ui", "namewin", 240, 40);
  t.Layout("$UI:SeqAvgMain", "meswin", "$MESWIN:SeqAvgMain", -1, 12, 560);
  t.Layout("$UI:SeqAvgMain", "namewin", "$NAMEWIN:SeqAvgMain", -1, 12, 516);
  // The module is named btn_select0 but draws the btn_select pictures.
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

  // Each table is a '#' header line followed by tab-separated rows. The module and layout rows
  // come from the Tables streams.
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
  // Six actions, each mapped to keyboard and pad key names.
  std::ofstream(data / "db_keymap.txt")
      << "# ID\tName\tShowName\tEssential\tGroup\tNotChange\tAllowDevice\tKey1\tKey2\tKey3\tKey4\tKey5\tKey6\tHelp\n"
         "0\tDECIDE\t決定\t1\t0\t0\t7\tKC_KEYB_RETURN\tKC_PAD_BTN01\n"
         "1\tCANCEL\t戻る\t1\t0\t0\t7\tKC_KEYB_BACK\tKC_PAD_BTN02\n"
         "2\tUP\t上\t0\t0\t0\t7\tKC_KEYB_UP\tKC_PAD_POV1_UP\tKC_PAD_DIR1_UP\n"
         "3\tDOWN\t下\t0\t0\t0\t7\tKC_KEYB_DOWN\tKC_PAD_POV1_DOWN\tKC_PAD_DIR1_DOWN\n"
         "4\tLEFT\t左\t0\t0\t0\t7\tKC_KEYB_LEFT\tKC_PAD_POV1_LEFT\tKC_PAD_DIR1_LEFT\n"
         "5\tRIGHT\t右\t0\t0\t0\t7\tKC_KEYB_RIGHT\tKC_PAD_POV1_RIGHT\tKC_PAD_DIR1_RIGHT\n";
  // ID, group, thumbnail and three file names, then 29 more tabs so that the 32 file-name columns
  // are filled before a Count of 3.
  std::string cgRow = "0\t1\tth_ev01.png\tev01a\tev01b\tev01c";
  for (int i = 3; i < 32; ++i) cgRow += "\t";
  std::ofstream(data / "db_cgmode.txt") << "# ID\tGroup\tThumbnail\tFileName x32\tCount\n" << cgRow << "\t3\n";
  // The labels RP_ONE and RP_TWO match the labels in the two scripts written below.
  std::ofstream(data / "db_rpmode.txt") << "# ID\tGroup\tThumbnail\tLabel\tHelp\n0\t1\tth_rp01.png\tRP_ONE\tthe scene\n"
                                       << "1\t1\tth_rp01.png\tRP_TWO\tthe scene at the end of a file\n";
  // three tracks; the second is not reached by previous / next
  std::ofstream(data / "db_bgmmode.txt") << "# ID\tName\tFileName\tLoopPosTime\tButtonIndex\n"
                                            "1\tbgm01\ttrack1.wav\t0\t1\n"
                                            "2\tbgm02\ttrack2.wav\t0\t0\n"
                                            "3\tbgm03\ttrack3.wav\t0\t2\n";
  for (int n = 1; n <= 3; ++n) WriteTone(g.dir / ("bgms/track" + std::to_string(n) + ".wav"), 2000);
  std::ofstream(data / "db_avgchar.txt")
      << "# ID\tCharName\tSubLayerNum\tStandPath\tNCProjFileName\tVoicePath\tVoiceVolumeID\tComment\n"
         "0\t語り\t0\t\t\t\t0\tnarration\n";
  std::ofstream(data / "db_voicevolume.txt")
      << "# ID\tPanelVisible\tPanelOrder\tFacePanelFileName\tSoundTestFileName\tSystemVoiceExist\tSystemVoiceEnabled\t"
         "Comment\n0\t0\t0\t\t\t0\t0\tnarration\n"
      // nine rows on the voice panel, ordered by PanelOrder (equal orders
      // in table order): IDs 2 4 6 7 3 9 1 8 5
      << "1\t1\t5\t\ttest1\t1\t1\tone\n"
         "2\t1\t1\t\t\t0\t0\ttwo\n"
         "3\t1\t3\t\ttest3\t0\t0\tthree\n"
         "4\t1\t1\t\t\t1\t1\tfour\n"
         "5\t1\t9\t\t\t0\t0\tfive\n"
         "6\t1\t2\t\ttest6\t1\t1\tsix\n"
         "7\t1\t2\t\t\t0\t0\tseven\n"
         "8\t1\t7\t\t\t0\t0\teight\n"
         "9\t1\t4\t\t\t0\t0\tnine\n"
         "10\t0\t0\t\t\t0\t0\tnot on the panel\n";
  // Only the header is written, so the system voice table has no rows.
  std::ofstream(data / "db_systemvoice.txt") << "# ID\tComment\tVoicePath\tVoiceFileName\n";

  // the image sets
  for (const char* set : {"ui_common", "ui_title", "ui_saveload", "ui_config", "ui_extra", "ui_avgmain", "ui_debug", "th_cgmode",
                          "th_rpmode", "ui_facepanel", "ui_bgmname"}) {
    const std::string cmd = std::string("'") + TESS_GISBUILD + "' --quiet '" + (parts / set).string() + "' '" +
                            (g.dir / "uigis" / (std::string(set) + ".gis")).string() + "'";
    fs::create_directories(g.dir / "uigis");
    ASSERT_EQ(Run(cmd), 0) << cmd;
  }

  // the scenario
  fs::create_directories(g.dir / "scripts");
  // The main script shows a background, then an event picture, marks RP_ONE with RP.SET, and ends
  // in the RP_ONE scene.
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
         "リプレイのつづきです。\n"
         "#RP.END()\n";
  // a second file: labels for the debug screen, and a replayed scene that
  // ends with its file
  std::ofstream(g.dir / "scripts/chapter2.qor") << "*CH2_START\n"
                                                   "第二章のはじまりです。\n"
                                                   "*CH2_MIDDLE\n"
                                                   "第二章のなかほどです。\n"
                                                   "第二章のおわりです。\n"
                                                   "*RP_TWO\n"
                                                   "ふたつめのリプレイです。\n";
  // Compiles the whole scripts folder into bincode/qorcode.mwb. Its output goes to qorc.txt, which
  // is printed if the compiler fails.
  const std::string qorc = std::string("'") + TESS_QORC + "' '" + (g.dir / "scripts").string() + "' -o '" +
                           (g.dir / "bincode/qorcode.mwb").string() + "' > '" + (root / "qorc.txt").string() + "' 2>&1";
  ASSERT_EQ(Run(qorc), 0) << tess_test::ReadFile(root / "qorc.txt");
}

// Writes the input lines to root/<tag>.input and the engine's output to root/<tag>.out, so runs in
// one root need different tags. HOME points at root, and SDL uses its offscreen video and dummy
// audio drivers. The engine runs a fixed number of frames at a fixed step, and the result is Run's
// exit status.
int RunEngine(const fs::path& root, const Game& g, const std::string& input, int frames, const std::string& tag) {
  const fs::path in = root / (tag + ".input");
  std::ofstream(in) << input;
  const std::string cmd = "HOME='" + root.string() + "' SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" +
                          TESS_ENGINE + "' --game '" + g.dir.string() + "' --headless --fixed-step --frames " +
                          std::to_string(frames) + " --save-dir '" + g.save.string() + "' --input '" + in.string() +
                          "' > '" + (root / (tag + ".out")).string() + "' 2>&1";
  return Run(cmd);
}

// Reads the engine's error log from the save folder as UTF-16.
std::string Errors(const Game& g) { return tess_test::ReadUtf16File(g.save / "error.log"); }

// Each title button is 224 by 48, so its centre is 112 and 24 in. For example, button 2 gives "512
// 328".
std::string TitleClick(int i) { return std::to_string(TitleX() + 112) + " " + std::to_string(TitleY(i) + 24); }

}  // namespace screens_test
