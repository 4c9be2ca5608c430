// Movies on the playing screen through the real core: "MV" draws the movie
// over the width and height it is given where the movie layer places
// pictures, whatever the video's own size, and the movie layer's movies go
// away by themselves with the layer's fade once they stop (a finite movie
// at its end, any movie when the player skips the wait for it), unless the
// auto-disappear time is 0; a movie repeating for ever stays.
#include <gtest/gtest.h>

#include "../movie/movie_maker.h"
#include "avg_test_env.h"
#include "movie/movie.h"
#include "task/task_layer.h"

using namespace avg_test;
namespace fs = std::filesystem;

namespace {

const char kMovies[] =
    "*full\n"
    "#BG(\"room.png\", 0)\n"
    "#MV(\"clip.webm\", 0, 1024, 768, 1)\n"
    "#MSG(\"full\")\n"
    "#EXIT\n"
    "*half\n"
    "#BG(\"room.png\", 0)\n"
    "#MV(\"clip.webm\", 0, 512, 384, 1)\n"
    "#MSG(\"half\")\n"
    "#EXIT\n"
    "*shrunk\n"
    "#BG(\"room.png\", 0)\n"
    "#MV(\"big.webm\", 0, 320, 240, 1)\n"
    "#MSG(\"shrunk\")\n"
    "#EXIT\n"
    "*once\n"
    "#BG(\"room.png\", 0)\n"
    "#MV(\"clip.webm\", 0, 320, 240, 1)\n"
    "#MSG(\"once\")\n"
    "#EXIT\n"
    "*loop\n"
    "#BG(\"room.png\", 0)\n"
    "#MV(\"clip.webm\", 0, 320, 240)\n"
    "#MSG(\"loop\")\n"
    "#EXIT\n"
    "*twice\n"
    "#BG(\"room.png\", 0)\n"
    "#MV(\"clip.webm\", 0, 320, 240, 2)\n"
    "#MSG(\"twice\")\n"
    "#EXIT\n"
    "*kept\n"
    "#BG(\"room.png\", 0)\n"
    "#MV.AUTOSTOP(0)\n"
    "#MV(\"clip.webm\", 0, 320, 240, 1)\n"
    "#MSG(\"kept\")\n"
    "#EXIT\n"
    "*short\n"
    "#BG(\"room.png\", 0)\n"
    "#MV.AUTOSTOP(300)\n"
    "#MV(\"clip.webm\", 0, 320, 240, 1)\n"
    "#MSG(\"short\")\n"
    "#EXIT\n"
    "*skipped\n"
    "#BG(\"room.png\", 0)\n"
    "#MV(\"clip.webm\", 0, 320, 240)\n"
    "#MV.WA\n"
    "#MSG(\"skipped\")\n"
    "#EXIT\n";

class AvgMovie : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_Dir = new tess_test::TempDir;
    std::string errors;
    ASSERT_TRUE(WriteTestGame(s_Dir->path(), {{"movies", kMovies}}, "", &errors)) << errors;
    // a second of 320 x 240 VP8 pictures at 30 a second, without sound
    movie_test::MovieRecipe recipe;
    recipe.format = "webm";
    recipe.videoCodec = "libvpx";
    recipe.width = 320;
    recipe.height = 240;
    recipe.frames = 30;
    fs::create_directories(s_Dir->path() / "movies");
    ASSERT_TRUE(movie_test::MakeMovie((s_Dir->path() / "movies/clip.webm").string(), recipe, &errors)) << errors;
    // and one of 640 x 480, larger than its place on the screen
    recipe.width = 640;
    recipe.height = 480;
    recipe.frames = 10;
    ASSERT_TRUE(movie_test::MakeMovie((s_Dir->path() / "movies/big.webm").string(), recipe, &errors)) << errors;
    s_Engine = new AvgEngine(s_Dir->path());
    ASSERT_TRUE(s_Engine->Start());
  }
  static void TearDownTestSuite() {
    delete s_Engine;
    delete s_Dir;
  }
  AvgEngine& E() { return *s_Engine; }
  GxTaskLayer& Layer() { return *E().Screen().GetMovieLayer(); }
  // The scenario from the label until its movie is set.
  bool Play(const char* label) {
    if (!E().Play(label)) return false;
    E().Screen().FadeFromBlack(0);  // the scenario's fade in would cover the picture
    for (int i = 0; i < 10 && Layer().GetCurrentContent().m_ContentType != LAYERCONTENT_MOVIE; ++i) E().Frames(1);
    return Layer().GetCurrentContent().m_ContentType == LAYERCONTENT_MOVIE;
  }
  static tess_test::TempDir* s_Dir;
  static AvgEngine* s_Engine;
};
tess_test::TempDir* AvgMovie::s_Dir = nullptr;
AvgEngine* AvgMovie::s_Engine = nullptr;

}  // namespace

// The bars of the movie's top half, each an eighth of the video wide,
// stretched over the area the layer was given (a video larger than the
// area is shrunk whole into it, not cut); the room around it.
TEST_F(AvgMovie, AMovieFillsTheSizeItIsGivenAtTheLayersPlace) {
  struct Case {
    const char* label;
    int width, height;
  };
  for (const Case& c : {Case{"full", 1024, 768}, Case{"half", 512, 384}, Case{"shrunk", 320, 240}}) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(Play(c.label));
    E().Frames(10);
    ASSERT_TRUE(Layer().IsMoviePlaying());
    EXPECT_EQ(Layer().GetContentWidth(), c.width);
    EXPECT_EQ(Layer().GetContentHeight(), c.height);
    std::vector<uint32_t> px;
    ASSERT_TRUE(E().Screenshot(px));
    auto at = [&px](int x, int y) { return px[static_cast<size_t>(y) * 1024 + static_cast<size_t>(x)] & 0xFFFFFFu; };
    const int bar = c.width / 8;
    for (int i = 0; i < 8; ++i) {
      // the middle of each bar, and near both of its edges, at a quarter
      // and three quarters of the bars' height
      for (int x : {bar * i + bar / 2, bar * i + bar / 4, bar * i + bar - bar / 4})
        for (int y : {c.height / 8, c.height * 3 / 8})
          EXPECT_TRUE(movie_test::ColorNear(at(x, y), movie_test::kBarColors[i], 40))
              << std::hex << "bar " << i << " at " << std::dec << x << "," << y << ": " << std::hex << at(x, y);
    }
    if (c.width < 1024) {
      // beside and below it the background shows
      for (auto [x, y] : {std::pair{c.width + 40, c.height / 4}, std::pair{c.width / 2, c.height + 40},
                          std::pair{c.width + 40, c.height + 40}})
        EXPECT_TRUE(movie_test::ColorNear(at(x, y), kRoom, 12)) << x << "," << y << ": " << std::hex << at(x, y);
    }
  }
}

// Frame by frame: when the movie layer's content is cleared, with which
// fade, and whether it was cleared at all.
TEST_F(AvgMovie, TheMovieLayerClearsItselfWhenItsMovieStops) {
  struct Case {
    const char* label;
    int clickAt;    // frame of a click (-1: none)
    bool clears;
    int fadeMs;     // the local transition that takes the movie away
    int earliest, latest;  // frames within which it goes
  };
  // the movie lasts 60 frames of the engine's 60 a second
  const Case cases[] = {
      {"once", -1, true, 800, 55, 70},
      {"twice", -1, true, 800, 115, 130},
      {"short", -1, true, 300, 55, 70},
      {"loop", -1, false, 0, 0, 0},
      {"kept", -1, false, 0, 0, 0},
      // a looping movie whose wait the player clicks away goes at once
      {"skipped", 20, true, 800, 20, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(Play(c.label));
    int clearedAt = -1, fade = 0;
    for (int f = 0; f < 200 && clearedAt < 0; ++f) {
      if (f == c.clickAt) E().Click();
      else E().Frames(1);
      if (Layer().GetCurrentContent().m_ContentType == LAYERCONTENT_NONE) {
        clearedAt = f;
        fade = Layer().IsLocalTransiting() ? Layer().GetLocalTransit().m_TransitTimeTotal : 0;
      }
    }
    if (!c.clears) {
      EXPECT_EQ(clearedAt, -1);
      EXPECT_EQ(Layer().GetCurrentContent().m_ContentType, LAYERCONTENT_MOVIE);
      if (std::string(c.label) == "loop") {
        EXPECT_TRUE(Layer().IsMoviePlaying());
      }
      // the last picture stays on screen
      EXPECT_TRUE(movie_test::ColorNear(E().Pixel(20, 30), movie_test::kBarColors[0], 40));
      continue;
    }
    EXPECT_GE(clearedAt, c.earliest);
    EXPECT_LE(clearedAt, c.latest);
    EXPECT_EQ(fade, c.fadeMs);
    // the old movie fades out over the room, then only the room is left
    E().Frames(c.fadeMs * 60 / 1000 / 2);
    EXPECT_TRUE(Layer().IsLocalTransiting());
    const uint32_t mid = E().Pixel(20, 30);
    EXPECT_FALSE(movie_test::ColorNear(mid, kRoom, 12)) << std::hex << mid;
    EXPECT_FALSE(movie_test::ColorNear(mid, movie_test::kBarColors[0], 12)) << std::hex << mid;
    E().Frames(c.fadeMs * 60 / 1000 / 2 + 4);
    EXPECT_FALSE(Layer().IsLocalTransiting());
    EXPECT_TRUE(movie_test::ColorNear(E().Pixel(20, 30), kRoom, 12));
    EXPECT_EQ(MovieGetPlayer(1), nullptr);
    EXPECT_EQ(MovieGetPlayer(2), nullptr);
    EXPECT_TRUE(E().ScriptRunning());
  }
  // starting over gives the movie layer its auto-disappear time back
  ASSERT_TRUE(Play("kept"));
  ASSERT_TRUE(Play("once"));
  EXPECT_EQ(Layer().GetMovieAutoDisappearTime(), 800);
  EXPECT_TRUE(Layer().GetCurrentContent().m_MovieAutoDisappear);
}
