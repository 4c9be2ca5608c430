// A whole scene of the test game played by the real core, headless, driven
// by scripted input in the engine's --input format: a background wiped in
// through a mask, two characters (a picture, and a stack of two), music, a
// voice, sound effects, a movie, messages with a name plate, a text name
// and ruby, and a choice taken by a click. Screenshots taken by the input
// script at chosen frames are compared with checked-in pictures region by
// region (and each region must show what belongs there); the sound commands
// must come in order, and the read flags must name the lines that were
// shown. Set TESS_UPDATE_GOLDEN=1 to write the pictures anew (and look at
// them before checking them in).
#include <gtest/gtest.h>

#include <cstdlib>

#include "../movie/movie_maker.h"
#include "avg/avg_sound.h"
#include "avg_test_env.h"
#include "graphics/image.h"
#include "script/qor.h"
#include "task/task_layer.h"
#include "script/script_context.h"
#include "ui/ui_manage.h"
#include "ui/ui_text_widgets.h"

using namespace avg_test;
namespace fs = std::filesystem;

namespace {

// Line numbers matter: the read flags are by line.
const char kScene[] =
    "*scene\n"                                          // 1
    "#BGM(\"theme.wav\")\n"                             // 2
    "#BG(\"room.png\", 500, \"wipe.png\")\n"            // 3
    "#SP.LCG(\"葵\", \"normal.png\", 80, \"B\", 0, 300)\n"  // 4
    "#STAND(\"蓮\", 660, \"B\", 0, 300)\n"              // 5
    "body.png\n"                                        // 6
    "face.png\n"                                        // 7
    "#endstand\n"                                       // 8
    "#WA.LAYER\n"                                       // 9
    "#SE(\"door.wav\")\n"                               // 10
    "#VO(\"a001\")\n"                                   // 11
    "葵「≪今日／きょう≫はいい天気ですね」\n"           // 12
    "#VO(\"r001\")\n"                                   // 13
    "#MSGN(\"蓮\", \"そうだね。散歩に行こうか。\")\n"   // 14
    "#MV(\"clip.avi\", 0, 320, 240, 1)\n"                  // 15
    "#MV.WA\n"                                          // 16
    "#SEL.GO(\"@park\", \"@home\")\n"                   // 17
    "#SEL(\"公園へ\", \"家へ\")\n"                      // 18
    "*@park\n"                                          // 19
    "#SE_1(\"door.wav\")\n"                             // 20
    "公園に着いた。\n"                                  // 21
    "#EXIT\n"                                           // 22
    "*@home\n"                                          // 23
    "家に帰った。\n"                                    // 24
    "#EXIT\n";                                          // 25

// The player: the scene's messages are clicked on well after they are
// complete, the choice on its first plate once the menu stands still.
const char kInput[] =
    "# the background is wiped in over frames 62 to 94\n"
    "78 screenshot shot_wipe.png\n"
    "# the first message waits for a click from frame 154\n"
    "180 screenshot shot_line1.png\n"
    "200 click 512 300\n"
    "270 screenshot shot_line2.png\n"
    "280 click 512 300\n"
    "# the movie plays from frame 280 for a second, then fades out by itself\n"
    "310 screenshot shot_movie.png\n"
    "# the menu opens at frame 341\n"
    "380 screenshot shot_choice.png\n"
    "400 click 302 234\n"
    "470 screenshot shot_after.png\n"
    "480 click 512 300\n";

struct Picture {
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + static_cast<size_t>(x)] & 0xFFFFFFu; }
};

bool ReadPng(const fs::path& file, Picture& p) {
  const std::string bytes = tess_test::ReadFile(file);
  return !bytes.empty() && PngDecodeMemory(reinterpret_cast<const uint8_t*>(bytes.data()),
                                           static_cast<uint32_t>(bytes.size()), p.px, p.w, p.h);
}

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }
bool Differs(uint32_t a, uint32_t b, int limit) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(Channel(a, s) - Channel(b, s)) > limit) return true;
  return false;
}

// What a region of a screenshot must show besides looking like the golden
// picture: a solid colour (a picture of the test game), writing (letters
// of some colour over a plainer ground), anything but a colour, or nothing
// drawn over what the rows just above show (columns of one colour).
struct Region {
  const char* name;
  int x0, y0, x1, y1;
  enum Kind { Solid, Ink, Not, Columns } kind;
  uint32_t rgb = 0;
};

// The share of the region's pixels that differ from `rgb` by more than
// `limit` in some channel.
double ShareOff(const Picture& p, const Region& r, uint32_t rgb, int limit) {
  int off = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) off += Differs(p.at(x, y), rgb, limit);
  return static_cast<double>(off) / ((r.x1 - r.x0) * (r.y1 - r.y0));
}

// Letters: some pixels stand out from the most common colour of the region.
double InkShare(const Picture& p, const Region& r) {
  std::map<uint32_t, int> counts;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) ++counts[p.at(x, y) & 0xF0F0F0u];
  uint32_t ground = 0;
  int best = 0;
  for (const auto& [c, n] : counts)
    if (n > best) best = n, ground = c;
  return ShareOff(p, r, ground | 0x080808u, 40);
}

void ExpectRegions(const std::string& shot, const std::vector<Region>& regions) {
  SCOPED_TRACE(shot);
  Picture p;
  ASSERT_TRUE(ReadPng(shot + ".png", p)) << "the input script's screenshot was not written";
  ASSERT_EQ(p.w, 1024u);
  ASSERT_EQ(p.h, 768u);
  fs::create_directories(TESS_AVG_PICTURES);
  fs::copy_file(shot + ".png", fs::path(TESS_AVG_PICTURES) / ("scene_" + shot + ".png"),
                fs::copy_options::overwrite_existing);
  const fs::path golden = fs::path(TESS_AVG_GOLDEN) / ("scene_" + shot + ".png");
  if (std::getenv("TESS_UPDATE_GOLDEN")) {
    fs::create_directories(golden.parent_path());
    fs::copy_file(shot + ".png", golden, fs::copy_options::overwrite_existing);
  }
  Picture g;
  ASSERT_TRUE(ReadPng(golden, g)) << "missing golden picture " << golden;
  ASSERT_EQ(g.w, p.w);
  ASSERT_EQ(g.h, p.h);
  int bad = 0;
  for (size_t i = 0; i < p.px.size(); ++i) bad += Differs(p.px[i], g.px[i], 24);
  EXPECT_LE(bad, static_cast<int>(p.px.size() / 200)) << bad << " pixels differ from the golden picture";
  for (const Region& r : regions) {
    SCOPED_TRACE(r.name);
    int regionBad = 0;
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) regionBad += Differs(p.at(x, y), g.at(x, y), 24);
    const int area = (r.x1 - r.x0) * (r.y1 - r.y0);
    EXPECT_LE(regionBad, area / 50) << "differs from the golden picture in " << regionBad << " of " << area;
    switch (r.kind) {
      case Region::Solid:
        EXPECT_LE(ShareOff(p, r, r.rgb, 12), 0.02) << std::hex << "not filled with " << r.rgb;
        break;
      case Region::Ink:
        EXPECT_GE(InkShare(p, r), r.rgb / 1000.0) << "no writing";
        break;
      case Region::Not:
        EXPECT_GE(ShareOff(p, r, r.rgb, 24), 0.5) << std::hex << "shows only " << r.rgb;
        break;
      case Region::Columns: {
        int off = 0;
        for (int y = r.y0; y < r.y1; ++y)
          for (int x = r.x0; x < r.x1; ++x) off += Differs(p.at(x, y), p.at(x, r.y0 - 10), 12);
        EXPECT_LE(off, area / 100) << "something is drawn over the scene";
        break;
      }
    }
  }
}

}  // namespace

TEST(AvgScene, AScriptedSceneLooksSoundsAndIsRememberedAsPlayed) {
  tess_test::TempDir dir;
  std::string errors;
  ASSERT_TRUE(WriteTestGame(dir.path(), {{"scene", kScene}}, "", &errors)) << errors;
  // a second of a silent movie, 160 x 120, drawn over the 320 x 240 it is
  // given
  movie_test::MovieRecipe recipe;
  recipe.format = "avi";
  recipe.videoCodec = "mpeg4";
  recipe.frames = 30;
  fs::create_directories(dir.path() / "movies");
  ASSERT_TRUE(movie_test::MakeMovie((dir.path() / "movies/clip.avi").string(), recipe, &errors)) << errors;

  AvgEngine e(dir.path());
  ASSERT_TRUE(e.Start());
  AvgSound::SetTrace(true);
  ASSERT_TRUE(e.Play("scene"));
  LogCapture log;
  ASSERT_TRUE(e.SetInput(kInput, &errors)) << errors;
  int frames = 0;
  while ((e.ScriptRunning() || !e.InputDone()) && frames < 700) {
    e.Frames(1);
    ++frames;
  }
  AvgSound::SetTrace(false);
  EXPECT_FALSE(e.ScriptRunning()) << "the scene did not end; shown: " << e.recorder.lines.size();
  EXPECT_LE(frames, 490);

  // what was shown, with the voices the backlog keeps
  const std::vector<std::string> shown = {"葵|「≪今日／きょう≫はいい天気ですね」", "蓮|そうだね。散歩に行こうか。",
                                          "公園に着いた。"};
  EXPECT_EQ(e.recorder.lines, shown);
  EXPECT_EQ(e.recorder.selects, 1);
  EXPECT_EQ(e.Data().m_LastSelectNum, 1);
  ASSERT_EQ(e.Data().m_MessageLog.size(), 3u);
  EXPECT_EQ(e.Data().m_MessageLog[0].m_Voices[0].m_VoiceFileName, u"voices/aoi/a001.wav");
  EXPECT_EQ(e.Data().m_MessageLog[1].m_Voices[0].m_VoiceFileName, u"voices/ren/r001.wav");
  EXPECT_EQ(e.Data().m_MessageLog[1].m_Voices[0].m_VoiceCharID, 2);
  EXPECT_TRUE(e.Data().m_MessageLog[2].m_Voices[0].m_VoiceFileName.empty());

  // the sound commands in order: each page turned by a click stops the voices
  std::vector<std::string> sounds;
  for (const std::string& l : log.lines)
    if (l.rfind("sound: ", 0) == 0) sounds.push_back(l.substr(7, l.size() - 8));
  const std::vector<std::string> stops = {"VO_0 stop", "VO_1 stop", "VO_2 stop", "VO_3 stop"};
  std::vector<std::string> expected = {"BGM play bgms/theme.wav count=0 loop=250 fade=0",
                                       "SE_0 play sounds/se/door.wav count=1 loop=0 fade=0",
                                       "VO_0 play voices/aoi/a001.wav char=1"};
  expected.insert(expected.end(), stops.begin(), stops.end());
  expected.push_back("VO_0 play voices/ren/r001.wav char=2");
  expected.insert(expected.end(), stops.begin(), stops.end());
  expected.push_back("SE_1 play sounds/se/door.wav count=1 loop=0 fade=0");
  expected.insert(expected.end(), stops.begin(), stops.end());
  EXPECT_EQ(sounds, expected);
  // the music loops on after the scene; the effects and voices have ended
  EXPECT_TRUE(AvgSound::IsBGMPlaying());
  EXPECT_FALSE(AvgSound::IsSEPlaying());
  EXPECT_FALSE(AvgSound::IsVoicePlaying());

  // the read flags: the lines shown, not the branch that was not taken
  for (int line : {12, 14, 21}) EXPECT_TRUE(e.Perman().IsMessageRead(u"scene", line)) << line;
  for (int line : {3, 24}) EXPECT_FALSE(e.Perman().IsMessageRead(u"scene", line)) << line;
  EXPECT_TRUE(e.Perman().IsChoiceTaken(u"scene:18", 1));
  EXPECT_FALSE(e.Perman().IsChoiceTaken(u"scene:18", 2));

  // the pictures
  using R = Region;
  const R aoi{"葵", 100, 200, 460, 500, R::Solid, kAoi};
  const R renFace{"蓮's face", 680, 340, 940, 500, R::Solid, kFace};
  const R renBody{"蓮's body", 680, 525, 940, 550, R::Solid, kBody};
  const R room{"the room", 500, 20, 640, 160, R::Solid, kRoom};
  ExpectRegions("shot_wipe", {
                                 // dark mask pixels go first, each pixel of the old (black)
                                 // screen keeps alpha m - 510 p + 255 for its mask value m:
                                 // a little past the middle the left edge is the new room,
                                 // the middle half of it, the right edge nearly the old black
                                 {"wiped in", 0, 0, 32, 540, R::Solid, kRoom},
                                 {"half", 496, 0, 528, 540, R::Solid, 0x112265},
                                 {"still old", 1000, 0, 1024, 540, R::Solid, 0x010306},
                                 {"no window", 12, 560, 1012, 760, R::Columns},
                             });
  ExpectRegions("shot_line1", {aoi, renFace, renBody, room,
                               {"message with ruby", 52, 580, 700, 660, R::Ink, 20},
                               {"name plate", 30, 512, 150, 540, R::Solid, 0xF0C0D0}});
  ExpectRegions("shot_line2", {aoi, renFace, room,
                               {"message", 52, 580, 700, 660, R::Ink, 20},
                               {"name", 36, 512, 250, 546, R::Ink, 20}});
  ExpectRegions("shot_movie", {{"movie", 0, 0, 320, 240, R::Not, kRoom}, {"the white bar", 4, 4, 36, 116, R::Solid, 0xFFFFFF},
                               {"the black bar", 284, 4, 316, 116, R::Solid, 0x000000}, aoi, renFace});
  ExpectRegions("shot_choice", {{"first choice", 202, 214, 822, 268, R::Ink, 5},
                                {"second choice", 202, 278, 822, 332, R::Ink, 5}, renFace});
  ExpectRegions("shot_after", {aoi, renFace, room, {"message", 52, 580, 700, 660, R::Ink, 20},
                               {"the movie went by itself", 0, 0, 320, 160, R::Solid, kRoom}});
}
