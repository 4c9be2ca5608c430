// A layer showing a movie: the picture is drawn while it plays, over the
// size the layer was given, every frame is drawn again, the time goes into
// a save, and a self-disappearing movie clears its layer when it stops.
#include <gtest/gtest.h>

#include <filesystem>

#include "content/content.h"
#include "movie/movie.h"
#include "movie_maker.h"
#include "picture_env.h"

using namespace pic_test;

namespace {

// One second of 160 x 120 MPEG-1 pictures without sound, made once.
const GxString& MovieFile() {
  static const GxString path = [] {
    const std::string p = GameFolder() + "/movies/bars.mpg";
    std::filesystem::create_directories(GameFolder() + "/movies");
    movie_test::MovieRecipe recipe;
    recipe.format = "mpeg";
    recipe.videoCodec = "mpeg1video";
    std::string error;
    EXPECT_TRUE(movie_test::MakeMovie(p, recipe, &error)) << error;
    return GxUtf8ToUtf16(p);
  }();
  return path;
}

class LayerMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MovieInitialize());
    MovieSetSynchronous(true);
  }
  void TearDown() override {
    MovieSetSynchronous(false);
    MovieFinalize();
  }
  // One pass of the engine: the movies, then the frame.
  Picture Pass(Scene& s) {
    MovieUpdateAll(16666);
    return s.Frame();
  }
};

}  // namespace

TEST_F(LayerMovie, AMoviePlaysOnALayerAndGoesAwayWhenItEnds) {
  Scene s;
  GxTaskLayer* l = s.AddLayer(u"$MOVIELAYER", 100, 100);
  ASSERT_TRUE(l->SetContentMovie(MovieFile(), 160, 120, 1, 0.0, 0, true, 0));
  EXPECT_EQ(l->GetCurrentContent().m_MyChannel, static_cast<uint32_t>(l->GetIndexPos() + 1));
  EXPECT_EQ(l->GetCurrentContent().m_LoopCount, 0);
  EXPECT_EQ(l->GetContentWidth(), 160);
  l->SetMovieAutoDisappear(true);
  l->SetMovieAutoDisappearTime(0);
  Picture p;
  for (int i = 0; i < 10; ++i) p = Pass(s);
  EXPECT_TRUE(l->IsMoviePlaying());
  // the colour bars of the top half are on screen where the layer is
  const Mean bars = MeanOf(p, 100, 100, 260, 150);
  EXPECT_GT(bars.r + bars.g + bars.b, 150.0);
  EXPECT_TRUE(RegionIs(p, 0, 0, 90, 90, 0x000000, 0));
  // while it plays, every frame asks to be drawn
  s.Step();
  EXPECT_TRUE(s.Manager().NeedsDraw());
  s.Draw();
  // a save takes the movie's time from its player
  char* mem = nullptr;
  size_t size = 0;
  FILE* fp = open_memstream(&mem, &size);
  GxContentTextWriter w(fp);
  w.WriteHeader("TLAYER", 1);
  ASSERT_TRUE(l->Save(w));
  std::fclose(fp);
  std::free(mem);
  EXPECT_GT(l->GetCurrentContent().m_MovieCurrentTime, 0.1);
  EXPECT_NEAR(l->GetMovieTime(), l->GetCurrentContent().m_MovieCurrentTime, 0.05);
  // the end clears the layer by itself
  for (int i = 0; i < 120 && l->GetCurrentContent().m_ContentType == LAYERCONTENT_MOVIE; ++i) Pass(s);
  EXPECT_EQ(l->GetCurrentContent().m_ContentType, LAYERCONTENT_NONE);
  EXPECT_FALSE(l->IsMoviePlaying());
  EXPECT_EQ(MovieGetPlayer(1), nullptr);
  EXPECT_EQ(MovieGetPlayer(2), nullptr);
  EXPECT_TRUE(RegionIs(Pass(s), 100, 100, 260, 220, 0x000000, 0));
}

TEST_F(LayerMovie, AMovieThatCannotBeOpenedLeavesTheSlotTypedButEmpty) {
  Scene s;
  GxTaskLayer* l = s.AddLayer(u"$MOVIELAYER", 100, 100);
  EXPECT_FALSE(l->SetContentMovie(u"movies/none.mpg", 160, 120, 1, 0.0, 0, true, 0));
  EXPECT_EQ(l->GetCurrentContent().m_ContentType, LAYERCONTENT_MOVIE);
  EXPECT_FALSE(l->IsMoviePlaying());
  s.Frame();
  // a content kind nobody supplies is refused with a message
  EXPECT_FALSE(l->SetContentImageSet(u"ui/none.gis", u"piece", 0, 0));
  EXPECT_EQ(l->GetCurrentContent().m_ContentType, LAYERCONTENT_IMAGESET);
  s.Frame();
}

// A 160 x 120 movie given 320 x 240 fills that area at the layer's place:
// its eight bars, 20 pixels of the video each, are 40 pixels wide.
TEST_F(LayerMovie, AMovieIsStretchedOverTheSizeItIsGiven) {
  Scene s;
  GxTaskLayer* l = s.AddLayer(u"$MOVIELAYER", 100, 100);
  ASSERT_TRUE(l->SetContentMovie(MovieFile(), 320, 240, 0, 0.0, 0, true, 0));
  EXPECT_EQ(l->GetContentWidth(), 320);
  EXPECT_EQ(l->GetContentHeight(), 240);
  Picture p;
  for (int i = 0; i < 5; ++i) p = Pass(s);
  const uint32_t bars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF};
  for (int i = 0; i < 7; ++i)
    EXPECT_TRUE(RegionIs(p, 100 + 40 * i + 10, 110, 100 + 40 * i + 30, 200, bars[i], 40)) << "bar " << i;
  // nothing beside or below the area
  EXPECT_TRUE(RegionIs(p, 430, 100, 500, 340, 0x000000, 0));
  EXPECT_TRUE(RegionIs(p, 100, 350, 420, 400, 0x000000, 0));
  // no size given: the video's own, 20 pixels a bar
  ASSERT_TRUE(l->SetContentMovie(MovieFile(), 0, 0, 0, 0.0, 0, true, 0));
  for (int i = 0; i < 5; ++i) p = Pass(s);
  for (int i = 0; i < 7; ++i)
    EXPECT_TRUE(RegionIs(p, 100 + 20 * i + 5, 110, 100 + 20 * i + 15, 150, bars[i], 40)) << "bar " << i;
  EXPECT_TRUE(RegionIs(p, 270, 100, 500, 340, 0x000000, 0));
}

// The layer's auto-disappear time, when a movie is set, decides whether it
// clears the layer once it stops, at its end or stopped by its owner; the
// time is the fade.
TEST_F(LayerMovie, ALayerWithAnAutoDisappearTimeClearsItselfWhenItsMovieStops) {
  struct Case {
    int32_t time;
    int32_t playCount;  // 0: for ever
    bool stop;          // stopped after 10 passes
    bool clears;
  };
  const Case cases[] = {
      {300, 1, false, true}, {300, 0, true, true}, {50, 1, false, true},
      {0, 1, false, false},  {0, 0, true, false},  {300, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "time " << c.time << " count " << c.playCount << (c.stop ? " stopped" : ""));
    Scene s;
    GxTaskLayer* l = s.AddLayer(u"$MOVIELAYER", 0, 0);
    l->SetMovieAutoDisappearTime(c.time);
    ASSERT_TRUE(l->SetContentMovie(MovieFile(), 160, 120, c.playCount, 0.0, 0, true, 0));
    EXPECT_EQ(l->GetCurrentContent().m_MovieAutoDisappear, c.time > 0);
    int clearedAt = -1, fade = -1;
    for (int i = 0; i < 100 && clearedAt < 0; ++i) {
      if (c.stop && i == 10) l->StopMovie();
      Pass(s);
      if (l->GetCurrentContent().IsEmpty()) {
        clearedAt = i;
        fade = l->IsLocalTransiting() ? l->GetLocalTransit().m_TransitTimeTotal : 0;
      }
    }
    if (!c.clears) {
      EXPECT_EQ(clearedAt, -1);
      continue;
    }
    // a second of movie is 60 passes; a stop is seen in the same pass
    EXPECT_EQ(fade, c.time);
    EXPECT_NEAR(clearedAt, c.stop ? 10 : 60, c.stop ? 0 : 3);
    // ResetLayer takes the time away
    l->ResetLayer();
    EXPECT_EQ(l->GetMovieAutoDisappearTime(), 0);
  }
}
