// The writer's tools run as a writer runs them (the engine binary):
// --check on a small original test game written here, on broken copies of
// it and on folders that are no game; --explore on a game with two routes,
// two endings and some lines no player reaches, and on games that get stuck,
// loop forever or log an error.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/gxstring.h"
#include "content/content.h"
#include "graphics/image.h"
#include "motion/image_set.h"
#include "qorc.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Put in front of every configuration and table file WriteGame writes; scripts are written without
// it.
const std::string kBom = "\xEF\xBB\xBF";

// Parent folders are created first. Binary mode writes the bytes unchanged and replaces any
// existing file.
void Text(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The whole file as bytes. A file that cannot be opened reads as an empty string.
std::string Read(const fs::path& file) {
  std::ifstream f(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A picture of one solid ARGB colour. The pixel count is computed in size_t, so 1024 x 768 is no
// trouble.
void Png(const fs::path& file, int w, int h, uint32_t argb) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h), argb);
  fs::create_directories(file.parent_path());
  PngWriteFile(GxUtf8ToUtf16(file.string()), static_cast<uint32_t>(w), static_cast<uint32_t>(h), px.data());
}

// A quiet tone: 22 050 Hz mono 16-bit.
void Wav(const fs::path& file, int ms) {
  // For 300 ms: n = 22050 * 300 / 1000 = 6615 samples, that is 13 230 data bytes.
  const uint32_t rate = 22050, n = rate * static_cast<uint32_t>(ms) / 1000u;
  std::string d = "RIFF";
  auto u32 = [&d](uint32_t v) { d.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&d](uint16_t v) { d.append(reinterpret_cast<const char*>(&v), 2); };
  // The RIFF size counts everything after this field: 4 + 24 + 8 + data = 36 + data bytes, 13 266
  // for the 300 ms tone.
  u32(36 + n * 2);
  d += "WAVEfmt ";
  // The standard PCM format chunk: size 16, format 1, one channel, the rate, bytes per second
  // (rate * 2), block align 2, 16 bits.
  u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  d += "data";
  u32(n * 2);
  // A sine of amplitude 2000 out of 32767, advancing 0.05 radians per sample.
  for (uint32_t i = 0; i < n; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(2000 * std::sin(i * 0.05))));
  Text(file, d);
}

// An image set with one page and one picture per name, each `w` x `h`,
// side by side on the page.
void ImageSet(const fs::path& gis, const std::vector<std::string>& names, int w, int h) {
  GxNcCrammedImageSet set;
  // The page file is named after the set, for example uigis/ui_title.gis gets ui_title_0.png in
  // the same folder.
  const std::string page = gis.stem().string() + "_0.png";
  GxNcCrammedImage p;
  p.m_FileName = GxUtf8ToUtf16(page);
  // Pictures lie side by side, so two 200 x 40 pictures make a 400 x 40 page, with the second
  // picture at left 200.
  p.m_ImageWidth = w * static_cast<int>(names.size());
  p.m_ImageHeight = h;
  p.m_Count = static_cast<int>(names.size());
  set.m_CrammedImageArray.push_back(p);
  for (size_t i = 0; i < names.size(); ++i) {
    GxNcOriginImage o;
    o.m_FileName = GxUtf8ToUtf16(names[i]);
    o.m_ImageWidth = w;
    o.m_ImageHeight = h;
    GxNcPattern pat;
    pat.m_Width = pat.m_CrammedWidth = w;
    pat.m_Height = pat.m_CrammedHeight = h;
    // The i-th picture starts at w * i on the one page (page index 0), uncropped.
    pat.m_CrammedLeft = w * static_cast<int>(i);
    pat.m_CrammedImageIndex = 0;
    o.m_PatternArray.push_back(pat);
    set.m_OriginImageArray.push_back(o);
  }
  fs::create_directories(gis.parent_path());
  FILE* f = std::fopen(gis.c_str(), "wb");
  // A failed open ends only this helper; the test that called it goes on running.
  ASSERT_NE(f, nullptr);
  {
    // The inner scope destroys the writer before the file is closed.
    auto wr = GxCreateContentWriter('B', f);
    wr->WriteHeader(GxContentMagicForForm(kGisMagicBinary, 'B').c_str(), kGisVersion);
    GxNcWriteImageSetBody(*wr, set);
    wr->Flush();
  }
  std::fclose(f);
  // The page picture is a single colour; only its size has to match the set's description.
  Png(gis.parent_path() / page, w * static_cast<int>(names.size()), h, 0xFF406080);
}

// Two random numbers, so each game written in the same run carries a different title.
std::string UniqueTitle() {
  std::random_device rd;
  return "DevToolsTest" + std::to_string(rd()) + std::to_string(rd());
}

// The test game: a room, an event picture, a character with a voice, music,
// a sound effect, the message window's pictures, an image set for the title
// button and the gallery thumbnails, the nine tables, and the scripts given
// (compiled into the code file). False with the compiler's messages when
// they do not compile.
bool WriteGame(const fs::path& dir, const std::map<std::string, std::string>& scripts, std::string* errors = nullptr) {
  // The configuration names the default background and the title music. The broken-copy cases
  // change this music to a missing file.
  Text(dir / "system/sysconf.ini", kBom + "APP_TITLE = " + UniqueTitle() +
                                       "\nAPP_SAVEDIR = SAVE\nFILE_CG_BG_DEFAULT = cg/bg/black.png\n"
                                       "BGM_NAME_TITLE = theme.wav\n");
  // The picture, sound and image-set names here are the ones the scripts and tables below refer
  // to. The broken-copy cases remove or spoil some of them.
  Png(dir / "cg/bg/black.png", 1024, 768, 0xFF000000);
  Png(dir / "cg/bg/room.png", 1024, 768, 0xFF2040C0);
  Png(dir / "cg/ev/ev01.png", 1024, 768, 0xFFE08020);
  Png(dir / "cg/tr/wipe.png", 64, 64, 0xFF808080);
  Png(dir / "cg/stand/aoi/normal.png", 400, 600, 0xFFD03040);
  Png(dir / "cg/error.png", 64, 64, 0xFFFF00FF);
  Png(dir / "cg/ui/meswin.png", 1000, 200, 0xC0101828);
  Png(dir / "cg/ui/namewin.png", 240, 44, 0xE0283048);
  Png(dir / "cg/ui/wait.png", 24, 24, 0xFFFFFFFF);
  Png(dir / "cg/ui/select.png", 620, 54, 0xE0304060);
  Wav(dir / "bgms/theme.wav", 300);
  Wav(dir / "sounds/se/door.wav", 100);
  Wav(dir / "voices/aoi/a001.wav", 100);
  ImageSet(dir / "uigis/ui_title.gis", {"btn_start_n", "btn_start_h"}, 200, 40);
  ImageSet(dir / "uigis/th_cgmode.gis", {"th_ev01"}, 128, 96);
  ImageSet(dir / "uigis/th_rpmode.gis", {"th_rp1"}, 128, 96);

  // Tab-separated rows; lines starting with # are headers. Character 1 takes stand pictures and
  // voices from the folders created above.
  Text(dir / "data/db_avgchar.txt", kBom +
                                        "# ID\tCharName\tSubLayerNum\tStandPath\tNCProjFileName\tVoicePath\tVoiceVolumeID\tComment\n"
                                        "0\t語り\t0\t\t\t\t0\tnarration\n"
                                        "1\t葵\t1\tcg/stand/aoi/\t\tvoices/aoi/\t1\tAoi\n");
  Text(dir / "data/db_cgmode.txt", kBom + "0\t1\tth_ev01\tev01\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t1\n");
  Text(dir / "data/db_rpmode.txt", kBom + "0\t1\tth_rp1\tROUTE_A\tthe first route\n");
  Text(dir / "data/db_bgmmode.txt", kBom + "# ID\tName\tFileName\tLoopPosTime\tButtonIndex\n1\tbgm01\ttheme.wav\t250\t1\n");
  Text(dir / "data/db_voicevolume.txt", kBom + "# nothing yet\n");
  Text(dir / "data/db_systemvoice.txt", kBom + "# nothing yet\n");
  // The modules for the message window, name window, wait icon, choice button and title button,
  // each sized like its picture.
  Text(dir / "data/db_uimodule.txt",
       kBom +
           "# ID\tUIType\tName\tImageSetName\tImageName\tWidth\tHeight\tClientLeft\tClientTop\tClientWidth\tClientHeight\tShapeType\tFontIndex\tAnimeSpeed\n"
           "1\t9\ttip_msgwindow\tcg/ui\tmeswin\t1000\t200\t40\t36\t920\t140\t0\t2\t0\n"
           "2\t11\ttip_namewindow\tcg/ui\tnamewin\t240\t44\t12\t8\t216\t28\t0\t2\t0\n"
           "3\t8\ticon_wait\tcg/ui\twait\t24\t24\t0\t0\t0\t0\t0\t0\t0\n"
           "4\t11\tbtn_select0\tcg/ui\tselect\t620\t54\t20\t12\t580\t30\t0\t2\t0\n"
           "5\t18\tbtn_start\tui_title\tbtn_start\t200\t40\t0\t0\t200\t40\t0\t2\t0\n");
  // Layout rows placing those modules under the main and title screens.
  Text(dir / "data/db_uilayout.txt",
       kBom +
           "# ID\tParentName\tParentIndex\tModuleName\tTaskName\tTaskIndex\tCreate\tVisible\tEnabled\tLeft\tTop\tOrderZ\tGroupID\tText\tLabel\tSystemSoundID\tValue\tMin\tMax\tAutoHelpTime\tDescript\n"
           "1\t$UI:SeqAvgMain\t0\ttip_msgwindow\t$MESWIN:SeqAvgMain\t0\t0\t1\t1\t12\t556\t15000\t0\t\t\t0\t0\t0\t0\t-1\t\n"
           "2\t$UI:SeqAvgMain\t0\ttip_namewindow\t$NAMEWIN:SeqAvgMain\t0\t0\t0\t1\t24\t508\t15001\t0\t\t\t0\t0\t0\t0\t-1\t\n"
           "3\t$MESWIN:SeqAvgMain\t0\ticon_wait\ticon_wait\t-1\t1\t0\t1\t950\t160\t1\t0\t\t\t0\t0\t0\t0\t-1\t\n"
           "4\t$UI:SeqTitle\t0\tbtn_start\tbtn_start\t-1\t1\t1\t1\t400\t500\t1\t0\t\t\t0\t0\t0\t0\t-1\t\n");
  // Every script becomes scripts/<name>.qor, and all of them are compiled into one code file.
  for (const auto& [name, text] : scripts) Text(dir / "scripts" / (name + ".qor"), text);
  qorc::BuildOptions o;
  o.scriptDir = (dir / "scripts").string();
  o.output = (dir / "bincode/qorcode.mwb").string();
  o.form = 'B';
  // A single job, so the build does not run scripts in parallel.
  o.jobs = 1;
  const qorc::BuildResult r = qorc::Build(o);
  if (errors) {
    errors->clear();
    // Every diagnostic is returned, warnings included, even when the build succeeds.
    for (const qorc::Diagnostic& d : r.diags) *errors += qorc::FormatDiagnostic(d) + "\n";
  }
  // whatever the file system's time resolution, a freshly compiled code
  // file counts as newer than its scripts
  fs::last_write_time(dir / "bincode/qorcode.mwb", fs::file_time_type::clock::now() + std::chrono::hours(1));
  // A build counts only when it had no errors and actually wrote the code file.
  return r.errors == 0 && r.written;
}

// Two routes from one choice, two endings; a line after the menu that only a
// run without a player reaches, and a label nothing jumps to.
const std::string kTwoRoutes =
    "*MAIN\n"                                      // 1
    "#BG(\"room.png\", 0)\n"                       // 2
    "#BGM(\"theme.wav\", 0)\n"                     // 3
    "#葵(\"normal.png\", \"C\", \"B\", 0, 0)\n"    // 4
    "#VO(\"a001\")\n"                              // 5
    "葵「どっちに行く？」\n"                        // 6
    "#SEL.GO(\"ROUTE_A\", \"ROUTE_B\")\n"          // 7
    "#SEL(\"海へ\", \"山へ\")\n"                    // 8
    "#GO(\"ROUTE_A\")\n"                           // 9: only without a player
    "*ROUTE_A\n"                                   // 10
    "#SE(\"door.wav\")\n"                          // 11
    "　海に着いた。\n"                              // 12
    "#EV(\"ev01.png\", 0, \"wipe.png\")\n"         // 13
    "#GO(\"END_A\")\n"                             // 14
    "*ROUTE_B\n"                                   // 15
    "　山に着いた。\n"                              // 16
    "#GO(\"END_B\")\n"                             // 17
    "*END_A\n"                                     // 18
    "　海の終わり。\n"                              // 19
    "#JumpToTitle\n"                               // 20
    "#EXIT\n"                                      // 21
    "*END_B\n"                                     // 22
    "　山の終わり。\n"                              // 23
    "#EXIT\n"                                      // 24
    "*UNUSED\n"                                    // 25
    "　誰も来ない場所。\n"                          // 26
    "　ここにも。\n";                               // 27

struct Result {
  // -1 when the process could not be started or did not exit normally.
  int status = -1;
  std::string out;
};

// Single quotes keep spaces in temporary paths together for the shell.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// The engine with these options, started in `cwd` when given.
Result Engine(const std::string& args, const fs::path& cwd = {}) {
  Result r;
  const std::string cmd =
      (cwd.empty() ? std::string() : "cd " + Quote(cwd) + " && ") + std::string(TESS_ENGINE) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  // The exit code when the engine exited normally; a crash gives -1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// --- the data check ---------------------------------------------------------------------------

TEST(DataCheck, ACleanGameIsClean) {
  tess_test::TempDir dir;
  std::string errors;
  ASSERT_TRUE(WriteGame(dir.path(), {{"main", kTwoRoutes}}, &errors)) << errors;
  const Result r = Engine("--check --game " + Quote(dir.path()));
  // Exit status 0 means the check found no errors.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("check: 0 errors, 0 warnings"), std::string::npos) << r.out;
}

TEST(DataCheck, EachBrokenCopyGivesItsMessage) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> breakIt;
    // Each case breaks one file in a fresh copy and expects one message.
    std::string expect;  // a part of the output, file:line:col included
  };
  // Appends a line to a file: it reads the file and writes it back with the line at the end.
  auto append = [](const fs::path& f, const std::string& line) { Text(f, Read(f) + line); };
  auto replace = [](const fs::path& f, const std::string& from, const std::string& to) {
    std::string s = Read(f);
    // Only the first occurrence is replaced.
    s.replace(s.find(from), from.size(), to);
    Text(f, s);
  };
  const std::vector<Case> cases = {
      {"a missing background", [](const fs::path& d) { fs::remove(d / "cg/bg/room.png"); },
       "scripts/main.qor:2:5: error: background not found: cg/bg/room.png"},
      {"a picture that does not decode", [](const fs::path& d) { Text(d / "cg/ev/ev01.png", "not a picture"); },
       "scripts/main.qor:13:5: error: event picture does not load: cg/ev/ev01.png"},
      {"a missing voice", [](const fs::path& d) { fs::remove(d / "voices/aoi/a001.wav"); },
       "scripts/main.qor:5:5: error: voice not found: a001"},
      {"a sound that does not decode", [](const fs::path& d) { Text(d / "bgms/theme.wav", "RIFF....WAVEjunk"); },
       "error: music does not load: bgms/theme.wav"},
      {"a jump to a missing label",
       [&](const fs::path& d) { replace(d / "scripts/main.qor", "#GO(\"END_B\")", "#GO(\"END_C\")"); },
       "scripts/main.qor:17:5: error: label 'END_C' does not exist"},
      {"a choice naming a missing label",
       [&](const fs::path& d) { replace(d / "scripts/main.qor", "\"ROUTE_B\")\n#SEL", "\"ROUTE_Z\")\n#SEL"); },
       "error: label 'ROUTE_Z' does not exist"},
      {"a table row whose ID is no number",
       [&](const fs::path& d) { append(d / "data/db_bgmmode.txt", "two\tbgm02\ttheme.wav\t0\t2\n"); },
       "data/db_bgmmode.txt:3:1: error: DBBGMMode: the ID 'two' is not a number"},
      {"a table row with text in a number column",
       [&](const fs::path& d) { append(d / "data/db_bgmmode.txt", "2\tbgm02\ttheme.wav\tlong\t2\n"); },
       "data/db_bgmmode.txt:3:19: error: DBBGMMode: column LoopPosTime expects a number, not 'long'"},
      {"a table row using an ID twice",
       [&](const fs::path& d) { append(d / "data/db_bgmmode.txt", "1\tbgm02\ttheme.wav\t0\t2\n"); },
       "data/db_bgmmode.txt:3:1: error: DBBGMMode: the ID 1 is also used on line 2"},
      {"a table row naming missing music",
       [&](const fs::path& d) { append(d / "data/db_bgmmode.txt", "2\tbgm02\tgone.wav\t0\t2\n"); },
       "data/db_bgmmode.txt:3:1: error: music not found: bgms/gone.wav"},
      {"a replay scene at a missing label",
       [&](const fs::path& d) { replace(d / "data/db_rpmode.txt", "ROUTE_A", "ROUTE_Q"); },
       "data/db_rpmode.txt:1:1: error: label 'ROUTE_Q' does not exist (replay scene)"},
      {"a broken image set", [](const fs::path& d) { Text(d / "uigis/ui_title.gis", "BGIMGSET\x64"); },
       "data/db_uimodule.txt:6:1: error: image set does not load: uigis/ui_title.gis"},
      {"an image set whose page is missing", [](const fs::path& d) { fs::remove(d / "uigis/th_cgmode_0.png"); },
       "data/db_cgmode.txt:1:1: error: image set uigis/th_cgmode.gis: page not found: uigis/th_cgmode_0.png"},
      {"a thumbnail the image set lacks",
       [&](const fs::path& d) { replace(d / "data/db_rpmode.txt", "th_rp1", "th_rp9"); },
       "data/db_rpmode.txt:1:1: error: thumbnail th_rp9 is not in the image set uigis/th_rpmode.gis"},
      {"a layout row with a missing module",
       [&](const fs::path& d) { replace(d / "data/db_uilayout.txt", "\tbtn_start\tbtn_start", "\tbtn_stop\tbtn_start"); },
       "data/db_uilayout.txt:5:1: error: layout btn_start: module 'btn_stop' does not exist"},
      {"a character motion that is missing",
       [&](const fs::path& d) { replace(d / "data/db_avgchar.txt", "aoi/\t\t", "aoi/\taoi.gnc\t"); },
       "data/db_avgchar.txt:3:1: error: motion not found: gnc/aoi.gnc"},
      {"music in the configuration that is missing",
       [&](const fs::path& d) { replace(d / "system/sysconf.ini", "BGM_NAME_TITLE = theme.wav", "BGM_NAME_TITLE = old.wav"); },
       "system/sysconf.ini:4:1: error: music not found: bgms/old.wav"},
      {"a code file older than the scripts",
       [](const fs::path& d) {
         // An hour older than the script, whatever the clocks' resolution.
         fs::last_write_time(d / "bincode/qorcode.mwb", fs::last_write_time(d / "scripts/main.qor") - std::chrono::hours(1));
       },
       "bincode/qorcode.mwb: error: the code file is older than"},
  };
  tess_test::TempDir base;
  std::string errors;
  // Built once; every case works on a copy, so the build runs only once.
  ASSERT_TRUE(WriteGame(base.path() / "game", {{"main", kTwoRoutes}}, &errors)) << errors;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path copy = base.path() / "copy";
    // The previous case's broken copy is deleted, so each case starts from the intact game.
    fs::remove_all(copy);
    fs::copy(base.path() / "game", copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // the copy's scripts are new files: its code file is made newer still
    fs::last_write_time(copy / "bincode/qorcode.mwb", fs::file_time_type::clock::now() + std::chrono::hours(1));
    // Broken after the timestamp reset, so the older-code-file case is what sets the final time.
    c.breakIt(copy);
    // run from the game folder, so the messages name files as the writer sees them
    const Result r = Engine("--check", copy);
    // Status 1 means the game was checked and had errors.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.expect), std::string::npos) << r.out;
    // The summary line is printed even when errors are found.
    EXPECT_NE(r.out.find("check: "), std::string::npos) << r.out;
  }
}

TEST(DataCheck, AFolderThatIsNoGameIsUnusable) {
  tess_test::TempDir dir;
  fs::create_directories(dir.path() / "empty");
  Text(dir.path() / "file", "x");
  // A missing path, an empty folder and a plain file all end with status 2, apart from games that
  // merely have errors.
  for (const fs::path& p : {dir.path() / "missing", dir.path() / "empty", dir.path() / "file"}) {
    SCOPED_TRACE(p.string());
    const Result r = Engine("--check --game " + Quote(p));
    EXPECT_EQ(r.status, 2) << r.out;
  }
  const Result r = Engine("--check --game " + Quote(dir.path() / "empty"));
  // For an empty folder the message names the configuration file as missing.
  EXPECT_NE(r.out.find("system/sysconf.ini: error: missing or unreadable"), std::string::npos) << r.out;
}

// --- the branch explorer --------------------------------------------------------------------------

TEST(Explore, ReachesBothEndingsAndListsWhatNoPathReaches) {
  tess_test::TempDir dir;
  std::string errors;
  ASSERT_TRUE(WriteGame(dir.path(), {{"main", kTwoRoutes}}, &errors)) << errors;
  const fs::path json = dir.path() / "report.json";
  const Result r = Engine("--explore --game " + Quote(dir.path()) + " --json " + Quote(json));
  // Exploring succeeds (status 0) even though some lines are never reached; those are only
  // warnings.
  EXPECT_EQ(r.status, 0) << r.out;
  // the endings, each with the choice that leads there
  EXPECT_NE(r.out.find("ending END_A (scripts/main.qor:20, goes to SeqTitle)\n"
                       "  path 1: scripts/main.qor:8 #1 \"海へ\"\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("ending END_B (scripts/main.qor:24, the script ended)\n"
                       "  path 2: scripts/main.qor:8 #2 \"山へ\"\n"),
            std::string::npos)
      << r.out;
  // the line after the menu, the #EXIT after the jump to the title, the unused label
  EXPECT_NE(r.out.find("scripts/main.qor:9: warning: never reached\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("scripts/main.qor:21: warning: never reached\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("scripts/main.qor:25: warning: never reached (lines 25-27)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("scripts/main.qor:25: warning: label 'UNUSED' is never reached\n"), std::string::npos) << r.out;
  // 27 lines minus the 5 unreached gives 22 reached, and 22 / 27 = 81.5% when rounded to one
  // decimal.
  EXPECT_NE(r.out.find("scripts/main.qor: 22/27 lines (81.5%)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("explore: 2 paths, 2 endings, 0 stuck, 0 with errors"), std::string::npos) << r.out;

  // the JSON says the same
  const std::string j = Read(json);
  // The JSON report must agree with the text output: the exploration finished and no path failed.
  EXPECT_NE(j.find("\"complete\": true"), std::string::npos) << j;
  EXPECT_NE(j.find("\"failed\": false"), std::string::npos) << j;
  EXPECT_NE(j.find("{\"name\": \"END_A\", \"paths\": [1]}"), std::string::npos) << j;
  EXPECT_NE(j.find("{\"name\": \"END_B\", \"paths\": [2]}"), std::string::npos) << j;
  EXPECT_NE(j.find("{\"id\": 2, \"result\": \"ending\", \"ending\": \"END_B\", \"how\": \"the script ended\", "
                   "\"script\": \"scripts/main.qor\", \"line\": 24"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("\"choices\": [{\"script\": \"scripts/main.qor\", \"line\": 8, \"item\": 2, \"text\": \"山へ\"}]"),
            std::string::npos)
      << j;
  // Path 2's labels in the order it passed them, with ROUTE_A never entered.
  EXPECT_NE(j.find("\"labels\": [\"MAIN\", \"ROUTE_B\", \"END_B\"]"), std::string::npos) << j;
  EXPECT_NE(j.find("{\"script\": \"main\", \"file\": \"scripts/main.qor\", \"lines\": 27, \"reached\": 22, "
                   "\"unreached\": [[9, 9], [21, 21], [25, 27]]}"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("{\"name\": \"UNUSED\", \"file\": \"scripts/main.qor\", \"line\": 25}"), std::string::npos) << j;
}

// Choices inside choices: the state kept at the inner menu is restored for
// its second item, and both routes still end where they should.
TEST(Explore, NestedChoicesArePlayedDepthFirstFromTheirKeptState) {
  tess_test::TempDir dir;
  std::string errors;
  // $seen grows by one on each pass through A. If path 4 saw values left from paths 1-3, END would
  // log the leak error.
  const std::string script =
      "#GLOBAL $seen = 0\n"
      "*MAIN\n"
      "　はじまり。\n"
      "#SEL.GO(\"A\", \"B\")\n"
      "#SEL(\"A\", \"B\")\n"
      "*A\n"
      "#$seen++\n"
      "　Aの道。\n"
      "#SEL.GO(\"A1\", \"A2\", \"A3\")\n"
      "#SEL(\"A1\", \"A2\", \"A3\")\n"
      "*A1\n"
      "#GO(\"END\")\n"
      "*A2\n"
      "#GO(\"END\")\n"
      "*A3\n"
      "#GO(\"END\")\n"
      "*B\n"
      "　Bの道。\n"
      "*END\n"
      "#IF ($seen > 1) {\n"
      "  #Error(\"the state of another path leaked in\")\n"
      "}\n"
      "　おわり。\n";
  ASSERT_TRUE(WriteGame(dir.path(), {{"main", script}}, &errors)) << errors;
  const Result r = Engine("--explore --game " + Quote(dir.path()));
  EXPECT_EQ(r.status, 0) << r.out;
  // Paths 1-3 try A1, A2 and A3 from the state saved at the inner menu; path 4 goes back to the
  // outer menu.
  EXPECT_NE(r.out.find("  path 1: scripts/main.qor:5 #1 \"A\" > scripts/main.qor:10 #1 \"A1\"\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  path 3: scripts/main.qor:5 #1 \"A\" > scripts/main.qor:10 #3 \"A3\"\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  path 4: scripts/main.qor:5 #2 \"B\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("explore: 4 paths"), std::string::npos) << r.out;
  // The leak message never appears, so every path started from its own saved state.
  EXPECT_EQ(r.out.find("leaked"), std::string::npos) << r.out;

  // a budget of two paths stops with the rest unexplored, and says so
  const Result b = Engine("--explore --budget 2 --game " + Quote(dir.path()));
  EXPECT_EQ(b.status, 0) << b.out;
  EXPECT_NE(b.out.find("explore: 2 paths"), std::string::npos) << b.out;
  EXPECT_NE(b.out.find("the budget ran out with 2 choice items unexplored"), std::string::npos) << b.out;
}

TEST(Explore, APathThatGetsStuckLoopsOrLogsAnErrorFailsTheRun) {
  struct Case {
    const char* what;
    std::string route;  // what the second route does
    std::string expect;
  };
  // The stuck limit is set to 120 frames in the run below, and each message names path 2, the bad
  // route.
  const std::vector<Case> cases = {
      {"a wait that skip cannot pass", "#WA.TIME(600000, 0, 1)\n　終わらない。\n",
       "scripts/main.qor:8: error: path 2 got stuck: no message or choice for 120 frames"},
      {"a jump back that never waits", "*LOOP\n#$n++\n#GO(\"LOOP\")\n",
       "error: path 2 got stuck: the script ran 2000000 statements in one frame without waiting"},
      {"a loop that never waits", "#WHILE (1) {\n  #$n++\n}\n",
       "error: path 2 got stuck: the script ran 2000000 statements in one frame without waiting"},
      {"a script error", "#GO($nowhere)\n　ここには来ない。\n", "error: path 2 failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tess_test::TempDir dir;
    std::string errors;
    const std::string script =
        "#GLOBAL $n = 0, $nowhere = \"NOWHERE\"\n"
        "*MAIN\n"
        "#SEL.GO(\"FINE\", \"BAD\")\n"
        "#SEL(\"fine\", \"bad\")\n"
        "*FINE\n"
        "#EXIT\n"
        "*BAD\n" +
        c.route;
    ASSERT_TRUE(WriteGame(dir.path(), {{"main", script}}, &errors)) << errors;
    const Result r = Engine("--explore --stuck-frames 120 --game " + Quote(dir.path()));
    // One bad path makes the whole run end with status 1.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.expect), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  path 2: scripts/main.qor:4 #2 \"bad\"\n"), std::string::npos) << r.out;
    // the other path is not blamed
    EXPECT_NE(r.out.find("ending FINE"), std::string::npos) << r.out;
  }
}

TEST(Explore, AFolderThatIsNoGameOrALabelThatIsMissingEndsAtOnce) {
  tess_test::TempDir dir;
  fs::create_directories(dir.path() / "empty");
  // A folder that is no game ends with status 2 before any exploring.
  EXPECT_EQ(Engine("--explore --game " + Quote(dir.path() / "empty")).status, 2);
  std::string errors;
  ASSERT_TRUE(WriteGame(dir.path() / "game", {{"main", kTwoRoutes}}, &errors)) << errors;
  // An unknown starting label also ends at once with status 2.
  const Result r = Engine("--explore --label NOPE --game " + Quote(dir.path() / "game"));
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("the label 'NOPE' does not exist"), std::string::npos) << r.out;
}

#ifdef TESS_QORRUN
// --- qorrun --game --------------------------------------------------------------------------

// qorrun with these arguments (stdout and stderr together).
Result Qorrun(const std::string& args) {
  Result r;
  // Runs qorrun like Engine, but without changing folder; stdout and stderr are merged.
  const std::string cmd = std::string(TESS_QORRUN) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  // -1 when qorrun did not exit normally.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// The lines of `out` that `want` lists appear in this order (others may lie between).
::testing::AssertionResult InOrder(const std::string& out, const std::vector<std::string>& want) {
  size_t at = 0;
  for (const std::string& w : want) {
    // Each wanted line is searched for with its newline, starting after the previous match.
    const size_t f = out.find(w + "\n", at);
    // The first match must start a line; if it sits inside a longer line, the check fails without
    // looking for a later match.
    if (f == std::string::npos || (f > 0 && out[f - 1] != '\n'))
      return ::testing::AssertionFailure() << "missing (in order) line '" << w << "' in:\n" << out;
    // The next search starts after this line's newline, which enforces the order.
    at = f + w.size() + 1;
  }
  return ::testing::AssertionSuccess();
}

TEST(QorrunGame, PrintsMessagesWithSpeakersAndTheChoicesTaken) {
  tess_test::TempDir dir;
  std::string errors;
  // SetNameIdentifyMode(1) makes the speaker print as a prefix; there are two menus, one in route
  // B.
  const std::string script =
      "*MAIN\n"
      "#SetNameIdentifyMode(1)\n"
      "#BG(\"room.png\", 0)\n"
      "#葵(\"normal.png\", \"C\", \"B\", 0, 0)\n"
      "葵「どっちに行く？」\n"
      "　風が吹いた。\n"
      "#SEL.GO(\"ROUTE_A\", \"ROUTE_B\")\n"
      "#SEL(\"海へ\", \"山へ\")\n"
      "*ROUTE_A\n"
      "　海に着いた。\n"
      "　≪水平線／すいへいせん≫が%a(0xFF0000)光った%a。%w(300)%r波の音。\n"
      "#EXIT\n"
      "*ROUTE_B\n"
      "葵「山だね。」\n"
      "#SEL.GO(\"B1\", \"B2\")\n"
      "#SEL(\"登る\", \"帰る\")\n"
      "*B1\n"
      "　頂上。\n"
      "#EXIT\n"
      "*B2\n"
      "　家に帰った。\n"
      "#EXIT\n";
  ASSERT_TRUE(WriteGame(dir.path(), {{"main", script}}, &errors)) << errors;

  // without --choose: the first item of each choice
  Result r = Qorrun("--game " + Quote(dir.path()));
  EXPECT_EQ(r.status, 0) << r.out;
  // The ≪…／…≫ form prints as 水平線《すいへいせん》. The percent codes are removed, and %r starts a new
  // output line indented by two spaces.
  EXPECT_TRUE(InOrder(r.out, {"葵: 「どっちに行く？」", "　風が吹いた。", "? 1. 海へ", "? 2. 山へ", "> 1. 海へ",
                              "　海に着いた。", "　水平線《すいへいせん》が光った。", "  波の音。"}));
  EXPECT_EQ(r.out.find("山だね"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;

  // --raw: the markup as written
  r = Qorrun("--game " + Quote(dir.path()) + " --raw");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(InOrder(r.out, {"　≪水平線／すいへいせん≫が%a(0xFF0000)光った%a。%w(300)%r波の音。"}));
  // bad uses of the options
  EXPECT_EQ(Qorrun("--game " + Quote(dir.path()) + " --stuck-frames 0").status, 2);
  EXPECT_EQ(Qorrun(Quote(dir.path()) + " --raw").status, 2);  // only with --game

  // --choose 2,2: the second item at both choices
  r = Qorrun("--game " + Quote(dir.path()) + " --choose 2,2");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(InOrder(r.out, {"葵: 「どっちに行く？」", "> 2. 山へ", "葵: 「山だね。」", "? 1. 登る", "> 2. 帰る",
                              "　家に帰った。"}));
  EXPECT_EQ(r.out.find("海に着いた"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("頂上"), std::string::npos) << r.out;

  // an item a choice does not have
  r = Qorrun("--game " + Quote(dir.path()) + " --choose 3");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("choice item 3 cannot be taken here"), std::string::npos) << r.out;
}

TEST(QorrunGame, AWaitSkipCannotPassIsStuckAfterTheGivenFrames) {
  tess_test::TempDir dir;
  std::string errors;
  // The 600 000 ms wait cannot be skipped, so the run stops after 90 frames with no message or
  // choice.
  ASSERT_TRUE(WriteGame(dir.path(), {{"main", "*MAIN\n　待つ。\n#WA.TIME(600000, 0, 1)\n　終わらない。\n"}}, &errors))
      << errors;
  const Result r = Qorrun("--game " + Quote(dir.path()) + " --stuck-frames 90");
  EXPECT_EQ(r.status, 1) << r.out;
  // The message gives both the limit (90) and the frames actually run (92).
  EXPECT_TRUE(InOrder(r.out, {"　待つ。", "end: stuck: no message or choice for 90 frames (92 frames)"}));
}

TEST(QorrunGame, ALoggedErrorExitsOneAndAFolderThatIsNoGameTwo) {
  tess_test::TempDir dir;
  std::string errors;
  // The jump to $nowhere fails after the first line is printed.
  ASSERT_TRUE(WriteGame(dir.path() / "game",
                        {{"main", "#GLOBAL $nowhere = \"NOWHERE\"\n*MAIN\n　最初の行。\n#GO($nowhere)\n　ここには来ない。\n"}},
                        &errors))
      << errors;
  // A logged error exits with 1, after the lines printed so far, and the text after the failed
  // jump never prints.
  Result r = Qorrun("--game " + Quote(dir.path() / "game"));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(InOrder(r.out, {"　最初の行。"}));
  EXPECT_NE(r.out.find("\nerror: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("NOWHERE"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ここには来ない"), std::string::npos) << r.out;

  // a missing label, a folder that is no game, a folder that does not exist, bad usage
  EXPECT_EQ(Qorrun("--game " + Quote(dir.path() / "game") + " --label NOPE").status, 2);
  fs::create_directories(dir.path() / "empty");
  EXPECT_EQ(Qorrun("--game " + Quote(dir.path() / "empty")).status, 2);
  EXPECT_EQ(Qorrun("--game " + Quote(dir.path() / "none")).status, 2);
  EXPECT_EQ(Qorrun("--game " + Quote(dir.path() / "game") + " --choose 0").status, 2);
  EXPECT_EQ(Qorrun("--choose 1 code.mwb").status, 2);
}

#endif  // TESS_QORRUN

}  // namespace
