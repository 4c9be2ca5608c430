// The authoring tools as a user runs them: gisbuild output drawn
// texel-exact, rebuilt byte for byte, and its diagnostics; gncbuild on the
// documented example, round trips through --decompile, and its diagnostics;
// fontbake fonts loaded and drawn by the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "content/content.h"
#include "gfx_test_env.h"
#include "graphics/draw2d.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "motion/image_set.h"
#include "motion_fixtures.h"
#include "test_support.h"
#include "tool_runner.h"

namespace fs = std::filesystem;
using namespace motion_test;
using gfx_test::Picture;

namespace {

// Each tool path is the first word of every RunTool command line below.
const std::string kGis = TESS_GISBUILD, kGnc = TESS_GNCBUILD, kFont = TESS_FONTBAKE;
// Cleared to before each draw; any texel outside the drawn pattern must still have this colour.
constexpr uint32_t kBackground = 0xFF102030u;

void Png(const fs::path& path, uint32_t w, uint32_t h, const std::vector<uint32_t>& px) {
  fs::create_directories(path.parent_path());
  // ASSERT in a void helper returns only from the helper, so the calling test continues after a
  // failed write.
  ASSERT_TRUE(PngWriteFile(GxUtf8ToUtf16(path.string()), w, h, px.data()));
}

// Pictures of every kind the packer meets: opaque and with transparent
// borders, sheets cut by grid and by rectangles, a duplicate, an empty one.
void WriteMixedPictures(const fs::path& dir) {
  // A fixed seed makes each call draw the same pictures, so every variant in the drawing test
  // packs identical input.
  std::mt19937 rng(11);
  auto noise = [&](uint32_t w, uint32_t h, int margin) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        if (static_cast<int>(x) >= margin && static_cast<int>(y) >= margin && x + margin < w && y + margin < h)
          px[y * w + x] = 0xFF000000u | (rng() & 0xFFFFFFu) | 1u;
    return px;
  };
  Png(dir / "bg.png", 100, 60, noise(100, 60, 0));
  const auto framed = noise(40, 33, 5);
  Png(dir / "framed.png", 40, 33, framed);
  // The duplicate must still appear as its own origin image, which the drawing test asserts.
  Png(dir / "copy/framed.png", 40, 33, framed);  // the same pixels in another folder
  Png(dir / "dot.png", 1, 1, noise(1, 1, 0));
  Png(dir / "empty.png", 8, 8, std::vector<uint32_t>(64, 0));
  Png(dir / "sheet.png", 96, 48, noise(96, 48, 0));
  // 96 x 48 on a 4 by 2 grid gives 24 x 24 cells. count keeps seven of the eight, and anchor
  // bottom puts CenterPosY at 24. Text after # is a comment.
  WriteBytes(dir / "sheet.cut", "grid 4 2   # eight frames\ncount 7\nanchor bottom\n");
  Png(dir / "parts.png", 64, 64, noise(64, 64, 0));
  // The first rect is centred (15 for a width of 30), the second gives its own anchor 3.5 60, and
  // the third takes the file's anchor 1 2.
  WriteBytes(dir / "parts.cut", "rect 0 0 30 20 center\nrect 30 0 34 64 3.5 60\nrect 0 20 30 44\nanchor 1 2\n");
  std::vector<uint32_t> soft = noise(20, 20, 2);
  // Opaque texels become alpha 0x80; transparent ones stay at alpha 0.
  for (auto& p : soft) p = (p & 0x00FFFFFFu) | ((p >> 24) ? 0x80000000u : 0u);  // half transparent
  Png(dir / "soft.png", 20, 20, soft);
}

// The destructor body runs before the members are destroyed. Sets are released while cwd still
// points into the temporary directory, and only then is the old cwd restored and the directory
// removed.
struct Built {
  tess_test::TempDir dir;
  // The cwd is moved into the temporary directory because sets are looked up by the relative name
  // passed to GetCrammedImageSet.
  tess_test::ScopedCwd cwd{dir.path()};
  ~Built() { GxNcCrammedImageSetFactory::Instance().ReleaseAll(); }
};

}  // namespace

TEST(GisBuild, EveryPatternOfTheOutputDrawsTexelExact) {
  // Each option string gets its own Built and its own output folder out0 to out4, so runs do not
  // see each other's files.
  const char* variants[] = {"", "--no-trim", "--padding 0 --no-extrude", "--max-size 128 --padding 3", "--text --anchor center"};
  int v = 0;
  for (const char* options : variants) {
    Built b;
    WriteMixedPictures(b.dir.path() / "in");
    const std::string name = "out" + std::to_string(v++) + "/set.gis";
    std::string log;
    ASSERT_EQ(RunTool(kGis + " " + options + " " + Q(b.dir.path() / "in") + " " + Q(b.dir.path() / name), &log), 0) << log;
    GxNcCrammedImageSet* set = GxNcCrammedImageSetFactory::Instance().GetCrammedImageSet(GxW(name), true);
    ASSERT_TRUE(set) << options;
    if (std::strstr(options, "max-size 128")) {
      // bg (100 x 60), sheet (96 x 48) and parts (64 x 64) cannot all share one 128-pixel page.
      EXPECT_GT(set->m_CrammedImageArray.size(), 1u);
    }
    // bg, framed, copy/framed, dot, empty, sheet, parts and soft: the empty picture and the
    // duplicate are both kept.
    EXPECT_EQ(set->m_OriginImageArray.size(), 8u);
    ASSERT_TRUE(set->FindOriginImage(u"copy/framed.png"));
    EXPECT_EQ(set->FindOriginImage(u"sheet.png")->GetPatternCount(), 7);
    const GxNcPattern& part1 = set->FindOriginImage(u"parts.png")->m_PatternArray[1];
    EXPECT_EQ(part1.m_Left, 30);
    EXPECT_EQ(part1.m_Width, 34);
    EXPECT_EQ(part1.m_CenterPosX, 3.5f);
    EXPECT_EQ(set->FindOriginImage(u"parts.png")->m_PatternArray[0].m_CenterPosX, 15.0f);  // center of 30 x 20
    EXPECT_EQ(set->FindOriginImage(u"parts.png")->m_PatternArray[2].m_CenterPosY, 2.0f);   // the file's anchor
    EXPECT_EQ(set->FindOriginImage(u"sheet.png")->m_PatternArray[6].m_CenterPosY, 24.0f);  // bottom of 24 x 24
    for (const GxNcOriginImage& o : set->m_OriginImageArray) {
      uint32_t w = 0, h = 0;
      // The source picture is found through the file name stored in the set, relative to the input
      // folder.
      const std::vector<uint32_t> src = ReadPng(b.dir.path() / "in" / GxUtf16ToUtf8(o.m_FileName), w, h);
      ASSERT_FALSE(src.empty());
      for (int32_t i = 0; i < o.GetPatternCount(); ++i) {
        const GxNcPattern& p = o.m_PatternArray[static_cast<size_t>(i)];
        const std::string what = std::string(options) + " " + GxUtf16ToUtf8(o.m_FileName) + " #" + std::to_string(i);
        // Each pattern is drawn once whole and once clipped, each time on a freshly cleared
        // target.
        for (int clipped = 0; clipped < 2; ++clipped) {
          gfx_test::Fresh(kBackground);
          const int x0 = 300, y0 = 200;
          // clipped: only the left half and the top 3/4 of the pattern
          const GxRect clip{0, 0, p.m_Width / 2, p.m_Height * 3 / 4};
          if (clipped)
            DrawPatternClipped(i, &o, clip, GxNcTranslation(x0, y0, 0), 1, GxFColor{}, GxFColor{0, 0, 0, 0}, 1);
          else
            DrawPattern(i, &o, GxNcTranslation(x0, y0, 0), 1, GxFColor{}, GxFColor{0, 0, 0, 0}, 1);
          const Picture pic = gfx_test::Read();
          int bad = 0;
          // The scan reaches 2 texels past every side, so padding or extruded edges that leak onto
          // the target count as bad.
          for (int y = -2; y < p.m_Height + 2; ++y)
            for (int x = -2; x < p.m_Width + 2; ++x) {
              const uint32_t got = pic.at(x0 + x, y0 + y) & 0xFFFFFF;
              const bool inPattern = x >= 0 && y >= 0 && x < p.m_Width && y < p.m_Height;
              // a clip's width and height count from the pattern's packed offset
              const bool inClip = !clipped || (x < p.m_CrammedOffsetLeft + clip.right &&
                                               y < p.m_CrammedOffsetTop + clip.bottom);
              // Pattern coordinates are mapped back into the source through the pattern's m_Left
              // and m_Top.
              const uint32_t s = inPattern ? src[static_cast<size_t>(p.m_Top + y) * w + (p.m_Left + x)] : 0;
              // A texel with alpha 0 inside the visible area matches neither branch and is not
              // checked.
              if (inPattern && inClip && (s >> 24)) {
                bad += got != (s & 0xFFFFFF);  // every visible texel, exactly
              } else if (!inPattern || !inClip) {
                bad += got != (kBackground & 0xFFFFFF);  // nothing outside
              }
            }
          // bad counts mismatched texels; the message names the options, file, pattern index and
          // whether the draw was clipped.
          EXPECT_EQ(bad, 0) << what << (clipped ? " clipped" : "");
        }
      }
    }
  }
}

TEST(GisBuild, RebuildingGivesTheSameBytes) {
  Built b;
  WriteMixedPictures(b.dir.path() / "a");
  // the same pictures written in the opposite order elsewhere
  std::vector<fs::path> files;
  for (auto& e : fs::recursive_directory_iterator(b.dir.path() / "a"))
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), b.dir.path() / "a"));
  // Reverse-sorted paths are copied in the opposite order to the order they were written in folder
  // a.
  std::sort(files.rbegin(), files.rend());
  for (const fs::path& f : files) {
    fs::create_directories((b.dir.path() / "b" / f).parent_path());
    fs::copy_file(b.dir.path() / "a" / f, b.dir.path() / "b" / f);
  }
  std::string log;
  ASSERT_EQ(RunTool(kGis + " --max-size 128 " + Q(b.dir.path() / "a") + " " + Q(b.dir.path() / "o1/set.gis"), &log), 0)
      << log;
  ASSERT_EQ(RunTool(kGis + " --max-size 128 " + Q(b.dir.path() / "b") + " " + Q(b.dir.path() / "o2/set.gis"), &log), 0);
  // Folder o2 first gets b's output, then a's is written over it. The loop below compares each
  // file in o1 with the file of the same name in o2.
  ASSERT_EQ(RunTool(kGis + " --max-size 128 " + Q(b.dir.path() / "a") + " " + Q(b.dir.path() / "o2/set.gis"), &log), 0);
  int pages = 0;
  for (auto& e : fs::directory_iterator(b.dir.path() / "o1")) {
    const fs::path other = b.dir.path() / "o2" / e.path().filename();
    EXPECT_TRUE(tess_test::ReadFile(e.path()) == tess_test::ReadFile(other)) << e.path();
    pages += e.path().extension() == ".png";
  }
  // More than one PNG confirms that the 128 limit really split the output into several pages.
  EXPECT_GT(pages, 1);
  // Rebuilding over existing output must leave no .tmp files behind.
  for (auto& e : fs::directory_iterator(b.dir.path() / "o2")) EXPECT_NE(e.path().extension(), ".tmp");
}

TEST(GisBuild, BadInputIsReportedAndNothingIsWritten) {
  struct Case {
    const char* cut;  // side file of pic.png (32 x 16); null: none
    const char* options;
    // A content error in the input exits with 1; a bad command-line argument exits with 2.
    int status;
    const char* message;
  } cases[] = {
      {"grid 3 1\n", "", 1, "pic.cut:1:6: error: the picture (32x16) does not divide into 3 columns and 1 rows"},
      {"cell 16 16\nrect 0 0 4 4\n", "", 1, "pic.cut:2:1: error: the patterns are already given on line 1"},
      {"rect 0 0 40 4\n", "", 1, "pic.cut:1:6: error: the rectangle 0,0 40x4 is not inside the picture (32x16)"},
      {"  frames 4\n", "", 1, "pic.cut:1:3: error: unknown line 'frames'"},
      {"anchor middle\n", "", 1, "pic.cut:1:8: error: unknown anchor 'middle'"},
      {"grid 2 1\ncount 3\n", "", 1, "pic.cut:2:7: error: 'count' 3 is more than the 2 cells"},
      {"trim maybe\n", "", 1, "pic.cut:1:6: error: 'trim' is 'on' or 'off'"},
      {nullptr, "--max-size 16", 1, "does not fit on a page of 16"},
      {nullptr, "--max-size 100", 2, "--max-size needs a power of two"},
      {nullptr, "--frobnicate", 2, "unknown option '--frobnicate'"},
  };
  for (const Case& c : cases) {
    Built b;
    // 512 = 32 x 16 grey texels.
    Png(b.dir.path() / "in/pic.png", 32, 16, std::vector<uint32_t>(512, 0xFF808080u));
    if (c.cut) WriteBytes(b.dir.path() / "in/pic.cut", c.cut);
    std::string log;
    EXPECT_EQ(RunTool(kGis + " " + c.options + " " + Q(b.dir.path() / "in") + " " + Q(b.dir.path() / "out/s.gis"), &log),
              c.status)
        << log;
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(b.dir.path() / "out/s.gis"));
    // On failure neither the set file nor its first page s_0.png may exist.
    EXPECT_FALSE(fs::exists(b.dir.path() / "out/s_0.png"));
  }
  Built b;
  std::string log;
  // A valid PNG signature followed by garbage must be reported as a decode error with status 1.
  b.dir.Write("in/broken.png", "\x89PNG\r\n\x1a\nnot really");
  EXPECT_EQ(RunTool(kGis + " " + Q(b.dir.path() / "in") + " " + Q(b.dir.path() / "s.gis"), &log), 1);
  EXPECT_NE(log.find("broken.png: error: not a PNG picture"), std::string::npos) << log;
  // A missing input folder is a usage error with status 2, while --help succeeds with status 0.
  EXPECT_EQ(RunTool(kGis + " " + Q(b.dir.path() / "none") + " " + Q(b.dir.path() / "s.gis"), &log), 2);
  EXPECT_EQ(RunTool(kGis + " --help", &log), 0);
  EXPECT_NE(log.find("usage: gisbuild"), std::string::npos);
}

namespace {

// gnc/gis/title.gis from the example's pictures, and the example itself.
void BuildTitle(const fs::path& root, std::string& log, int& status) {
  WriteTitlePictures(root / "pictures");
  WriteBytes(root / "title.json", DocExample());
  status = RunTool(kGis + " --quiet --anchor center " + Q(root / "pictures") + " " + Q(root / "gnc/gis/title.gis"), &log);
  // log is overwritten by each RunTool call, so on failure it holds the failing tool's output
  // only.
  if (status) return;
  // --images tells gncbuild where to find the .gis the example refers to.
  status = RunTool(kGnc + " --images " + Q(root / "gnc/gis") + " " + Q(root / "title.json") + " " + Q(root / "gnc/title.gnc"), &log);
}

}  // namespace

TEST(GncBuild, DocumentedExampleBuildsAndRoundTrips) {
  tess_test::TempDir dir;
  ASSERT_FALSE(DocExample().empty());
  std::string log;
  int status = 0;
  BuildTitle(dir.path(), log, status);
  ASSERT_EQ(status, 0) << log;
  // log holds only gncbuild's output here, because the second RunTool replaced gisbuild's log.
  EXPECT_TRUE(log.empty()) << log;  // no warnings either
  const std::string built = tess_test::ReadFile(dir.path() / "gnc/title.gnc");
  ASSERT_EQ(built.substr(0, 7), "BNCPROJ");
  // decompile, compile: the same bytes; through the text form as well
  ASSERT_EQ(RunTool(kGnc + " --decompile " + Q(dir.path() / "gnc/title.gnc") + " " + Q(dir.path() / "back.json"), &log), 0)
      << log;
  // The output may also be named with -o instead of as a second path.
  ASSERT_EQ(RunTool(kGnc + " " + Q(dir.path() / "back.json") + " -o " + Q(dir.path() / "again.gnc"), &log), 0) << log;
  EXPECT_TRUE(tess_test::ReadFile(dir.path() / "again.gnc") == built);
  ASSERT_EQ(RunTool(kGnc + " --text " + Q(dir.path() / "title.json") + " " + Q(dir.path() / "t.gnc"), &log), 0);
  EXPECT_EQ(tess_test::ReadFile(dir.path() / "t.gnc").substr(0, 8), "TNCPROJ\t");
  // the text form keeps six decimals of every float, so it decompiles to
  // the same description up to those digits
  ASSERT_EQ(RunTool(kGnc + " --decompile " + Q(dir.path() / "t.gnc"), &log), 0);
  EXPECT_NE(log.find("\"vertexColors\": [0.501961, 0.501961, 0.501961, 1]"), std::string::npos) << log;
  // and the engine reads it: the example's references all resolve
  GxNcProject p;
  std::vector<GxString> sets;
  // The engine's own parser reads the built bytes; sets receives the image set names the project
  // lists.
  ASSERT_TRUE(GxNcParseProject(reinterpret_cast<const uint8_t*>(built.data()), static_cast<uint32_t>(built.size()), p, sets));
  const GxNcMotion* main = FindMotion(&p, u"title", u"main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->m_LayerList.size(), 6u);
  EXPECT_EQ(main->m_LayerList[0].m_BlendMode, 3u);
  EXPECT_EQ(main->GetTreeRoot()->m_LayerName, u"bar");  // roots and children follow the list
}

TEST(GncBuild, DecompileKeepsTreesThatParentsCannotSay) {
  tess_test::TempDir dir;
  GxNcProject p;
  GxNcMotion& m = AddMotion(p, u"g", u"odd", 10);
  for (const char16_t* n : {u"a", u"b", u"a", u"c"}) m.m_LayerList.push_back(VisibleLayer(n));
  m.m_LayerList[3].m_ScaleTrack.clear();  // an empty track stays empty
  m.m_LayerList[1].m_VertexColorTrack[0].m_Value[2] = GxVector4{0.25f, 0.5f, 1.0f / 3.0f, -0.0f};
  // Values such as 1e-7, 1e9, 1/3 and -0.0 must come back bit for bit, or the recompiled bytes
  // differ.
  m.m_LayerList[1].m_PositionTrack = {V4(5, 1e-7f, -3.25f, 1e9f, 7, -0.0f)};
  AddRoot(m, u"c");
  AddChild(m, m.GetTreeRoot(), u"a");
  // The ghost root names no layer, and layer b is placed in no node.
  AddRoot(m, u"ghost");  // "b" is in no node
  m.ResolveLayerTree();
  p.m_IssuableActorID = 7;
  // Non-default project fields are set so that the round trip covers them as well.
  p.m_StageList.resize(2);
  const std::string bytes = GncBytes(p, {u"x.gis"}, 'B');
  WriteBytes(dir.path() / "odd.gnc", bytes);
  std::string log;
  ASSERT_EQ(RunTool(kGnc + " --decompile " + Q(dir.path() / "odd.gnc") + " " + Q(dir.path() / "odd.json"), &log), 0) << log;
  const std::string json = tess_test::ReadFile(dir.path() / "odd.json");
  EXPECT_NE(json.find("\"tree\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"scale\": []"), std::string::npos) << json;
  ASSERT_EQ(RunTool(kGnc + " " + Q(dir.path() / "odd.json") + " " + Q(dir.path() / "odd2.gnc"), &log), 0) << log;
  // An unknown node name is only a warning: the exit status stays 0 and the output still matches
  // the original bytes.
  EXPECT_NE(log.find("no layer is called 'ghost'"), std::string::npos) << log;  // a warning, as the engine would report
  EXPECT_TRUE(tess_test::ReadFile(dir.path() / "odd2.gnc") == bytes);
}

// Each JSON text is written as d.json in its own temporary directory and compiled with no output
// path; d.gnc must exist exactly when the expected status is 0.
TEST(GncBuild, MistakesPointAtTheDescription) {
  struct Case {
    const char* json;
    int status;
    const char* message;
  } cases[] = {
      {"{\"groups\": [}", 1, "d.json:1:13: error: unexpected character '}'"},
      {"{\"groups\": []", 1, "d.json:1:14: error: ',' or '}' is expected"},
      {"{\"groups\": [{\"name\": \"g\", \"motions\": [{\"name\": \"m\", \"length\": 5,\n"
       "  \"layers\": [{\"name\": \"a\", \"positon\": [1, 2]}]}]}]}",
       1, "d.json:2:28: error: unknown field 'positon' in a layer (did you mean 'position'?)"},
      {"{\"groups\": [{\"name\": \"g\", \"motions\": [{\"name\": \"m\", \"length\": 5, \"layers\": [\n"
       "  {\"name\": \"a\", \"parent\": \"b\"}, {\"name\": \"b\", \"parent\": \"a\"}]}]}]}",
       1, "error: the layer tree has a loop: a -> b -> a"},
      {"{\"groups\": [{\"name\": \"g\", \"motions\": [{\"name\": \"m\", \"length\": 5, \"layers\": [\n"
       "  {\"name\": \"a\", \"parent\": \"nobody\"}]}]}]}",
       1, "d.json:2:27: error: no layer of this motion is called 'nobody'"},
      {"{\"groups\": [{\"name\": \"g\", \"motions\": [{\"name\": \"m\", \"length\": 5, \"layers\": [\n"
       "  {\"name\": \"a\"}, {\"name\": \"a\", \"parent\": \"a\"}]}]}]}",
       1, "error: layer name 'a' is used twice in this motion"},
      {"{\"groups\": [{\"name\": \"g\", \"motions\": [{\"name\": \"m\", \"length\": 5.5}]}]}", 1,
       "error: 'length' must be a whole number"},
      {"{\"groups\": [{\"name\": \"g\", \"motions\": [{\"name\": \"m\", \"length\": 5, \"layers\": [\n"
       "  {\"name\": \"a\", \"blend\": \"glow\"}]}]}]}",
       1, "d.json:2:26: error: unknown blend 'glow'"},
      {"{\"groups\": [{\"name\": \"g\", \"motions\": [{\"name\": \"m\", \"length\": 5, \"layers\": [\n"
       "  {\"name\": \"a\", \"opacity\": [{\"time\": 0}]}]}]}]}",
       1, "d.json:2:29: error: a key needs its 'value'"},
      {"{\"groups\": [{\"name\": \"g\", \"motions\": [{\"name\": \"m\", \"length\": 5}]}], \"groups\": []}", 1,
       "error: 'groups' is given twice in this object"},
      {"{\"groups\": [{\"name\": \"g\", \"motions\": [{\"name\": \"m\", \"length\": 5, \"layers\": [\n"
       "  {\"name\": \"a\", \"image\": {\"motion\": \"nothing\"}}]}]}]}",
       0, "d.json:2:26: warning: motion 'g/m' layer 'a' shows motion 'g/nothing', which this project does not have"},
  };
  for (const Case& c : cases) {
    tess_test::TempDir dir;
    WriteBytes(dir.path() / "d.json", c.json);
    std::string log;
    // The cwd change makes messages start with the relative name d.json.
    tess_test::ScopedCwd cwd(dir.path());
    EXPECT_EQ(RunTool(kGnc + " d.json", &log), c.status) << c.json << "\n" << log;
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_EQ(fs::exists(dir.path() / "d.gnc"), c.status == 0);
  }
  std::string log;
  EXPECT_EQ(RunTool(kGnc + " --decompile /nonexistent.gnc", &log), 2);
  EXPECT_EQ(RunTool(kGnc, &log), 2);
  tess_test::TempDir dir;
  dir.Write("cut.gnc", GncBytes(GxNcProject{}, {u"a.gis"}, 'T').substr(0, 40));
  EXPECT_EQ(RunTool(kGnc + " --decompile " + Q(dir.path() / "cut.gnc"), &log), 1);
  EXPECT_NE(log.find("cut.gnc: error: GxContentTextReader"), std::string::npos) << log;
}

TEST(FontBake, BakesAFontTheEngineLoadsAndDraws) {
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd(dir.path());
  std::string log;
  // The test needs the IPA Gothic font at this system path.
  ASSERT_EQ(RunTool(kFont + " /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf fonts/msg --size 24 --edge 2"
                            " --shadow 2,3 --color '#ffffff' --edge-color '#0000ff' --range 0x41-0x43 --chars 'あ漢'"
                            " --name メッセージ用フォント",
                    &log),
            0)
      << log;
  GxFontData font;
  ASSERT_TRUE(font.CreateFromFile(GxString(u"fonts/msg.fmp"), GxString(u"fonts/msg.png")));
  const GxFontHeader& h = font.GetHeader();
  EXPECT_EQ(h.m_First, 0x41u);
  // The baked set is 0x41 to 0x43 plus あ and 漢, so the header spans from A to 漢.
  EXPECT_EQ(h.m_Last, 0x6F22u);  // 漢
  // Size 24, plus an edge of 2 on each side, plus a shadow offset of 3 downwards.
  EXPECT_EQ(font.GetCellHeight(), 24u + 4 + 3);
  // The name is 10 UTF-16 units long.
  EXPECT_EQ(GxString(h.m_Name, 10), u"メッセージ用フォント");
  EXPECT_TRUE(font.HasGlyph(u'B'));
  EXPECT_GT(font.GetAdvance(u'あ'), font.GetAdvance(u'A'));
  // D lies between m_First and m_Last but was not baked, so it has the blank cell's advance.
  EXPECT_EQ(font.GetAdvance(u'D'), font.GetCellWidth());  // in range, not baked: a blank cell
  EXPECT_EQ(font.GetAdvance(0x20), font.GetCellWidth());  // outside the range
  // the glyph boxes hold fill, edge and shadow
  uint32_t w = 0, hh = 0;
  const std::vector<uint32_t> px = ReadPng("fonts/msg.png", w, hh);
  GxGfxRect r;
  ASSERT_TRUE(font.GetGlyphRect(r, u'あ'));
  int white = 0, blue = 0, shadow = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const uint32_t c = px[static_cast<size_t>(y) * w + x];
      white += c == 0xFFFFFFFFu;
      // Blue edge texels: alpha and blue above 0xC0, red and green below 0x60. Shadow texels are
      // partly transparent black.
      blue += (c >> 24) > 0xC0 && (c & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) < 0x60 && ((c >> 16) & 0xFF) < 0x60;
      shadow += (c >> 24) > 0 && (c >> 24) < 0xA0 && (c & 0xFFFFFF) == 0;
    }
  EXPECT_GT(white, 30);
  EXPECT_GT(blue, 30);
  EXPECT_GT(shadow, 5);
  ASSERT_TRUE(font.GetGlyphRect(r, u'D'));
  // The glyph rect of an unbaked character must be fully transparent.
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) EXPECT_EQ(px[static_cast<size_t>(y) * w + x], 0u);
  // drawn through the engine
  gfx_test::Fresh(0xFF000000u);
  GxDraw2D::DrawFontText(u"Aあ漢", &font, 100, 100, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{}, 0xFFFFFFFFu, 0, 2);
  const Picture p = gfx_test::Read();
  int ink = 0;
  // The rows cover the 31-pixel cell height from y 100; the count is of pure white texels from the
  // three drawn glyphs.
  for (int y = 100; y < 131; ++y)
    for (int x = 100; x < 200; ++x) ink += (p.at(x, y) & 0xFFFFFF) == 0xFFFFFF;
  EXPECT_GT(ink, 100);
  font.Release();
}

TEST(FontBake, TakesTheCharactersOfTheScripts) {
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd(dir.path());
  // The first file starts with a UTF-8 byte order mark; the second is written in Shift-JIS.
  dir.Write("scripts/a.qor", "\xEF\xBB\xBF" "【花子】「おはよう！」\n");
  dir.Write("scripts/old/b.qor", GxUtf16ToSjis(u"猫です。\n"));  // Shift-JIS
  dir.Write("scripts/.hidden/c.qor", "龍");
  dir.Write("scripts/notes.md", "鬱");
  std::string log;
  ASSERT_EQ(RunTool(kFont + " /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf f --chars-from scripts", &log), 0) << log;
  GxFontData font;
  ASSERT_TRUE(font.CreateFromFile(GxString(u"f.fmp"), GxString(u"f.png")));
  const GxFontHeader& h = font.GetHeader();
  // 。 is the lowest and ！ the highest code among the characters in the two scripts.
  EXPECT_EQ(h.m_First, 0x3002u);  // 。
  EXPECT_EQ(h.m_Last, 0xFF01u);   // ！
  for (char16_t c : GxString(u"【花子】「おはよう」猫です。")) {
    GxGfxRect r;
    ASSERT_TRUE(font.GetGlyphRect(r, c));
    // Characters that are in range but not baked share the blank cell at 0,0, so a non-zero corner
    // shows the glyph got its own cell.
    EXPECT_NE(r.left + r.top, 0) << static_cast<int>(c);  // its own cell, not the blank one at 0,0
  }
  GxGfxRect r;
  // ぁ lies between 。 and ！ but appears in no script.
  ASSERT_TRUE(font.GetGlyphRect(r, u'ぁ'));  // in range, not used: the blank cell
  EXPECT_EQ(r.left + r.top, 0);
  font.Release();

  struct Case {
    const char* args;
    int status;
    const char* message;
  } cases[] = {
      {"/nonexistent.ttf f", 2, "not a font FreeType can read"},
      {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf f --chars ''", 1, "no characters to bake"},
      {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf f --range 0x50-0x40", 2, "--range needs A-B"},
      {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf f --edge 12", 2, "--edge is a number from 0 to 8"},
      {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf f --chars '😀A'", 0, "outside the 16-bit range"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunTool(kFont + " " + c.args, &log), c.status) << c.args << "\n" << log;
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
}

#ifdef TESS_GXCONTENT
// This test runs only when TESS_GXCONTENT is defined.
TEST(GxContentTool, KnowsImageSetsAndMotionProjects) {
  tess_test::TempDir dir;
  std::string log;
  int status = 0;
  BuildTitle(dir.path(), log, status);
  ASSERT_EQ(status, 0) << log;
  const std::string content = TESS_GXCONTENT;
  // binary files dump with their field names, read through the engine's loaders
  ASSERT_EQ(RunTool(content + " dump " + Q(dir.path() / "gnc/title.gnc"), &log), 0) << log;
  // dump prints each field with its name, and check passes for the project together with its set.
  EXPECT_NE(log.find("1a\tm_LayerName\t4\t\"glow\""), std::string::npos) << log.substr(0, 400);
  ASSERT_EQ(RunTool(content + " dump " + Q(dir.path() / "gnc/gis/title.gis"), &log), 0) << log;
  EXPECT_NE(log.find("13\tm_CrammedRawUV\t"), std::string::npos) << log.substr(0, 400);
  EXPECT_EQ(RunTool(content + " check " + Q(dir.path() / "gnc/title.gnc") + " " + Q(dir.path() / "gnc/gis/title.gis"), &log), 0)
      << log;
  const std::string gis = tess_test::ReadFile(dir.path() / "gnc/gis/title.gis");
  dir.Write("cut.gis", gis.substr(0, gis.size() / 2));
  // A set cut in half must fail check with status 1 and a message that gives a file:line:
  // location.
  EXPECT_EQ(RunTool(content + " check " + Q(dir.path() / "cut.gis"), &log), 1);
  EXPECT_NE(log.find("cut.gis:1:"), std::string::npos) << log;
}
#endif
