// What layers draw: pictures, cross-fades plain and masked, shakes, a flash,
// stacked textures, sub-layers, the error picture, the screen capture and
// the screen cross-fade, and a saved scene drawing the same after loading.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "content/content.h"
#include "graphics/draw2d.h"
#include "graphics/font_table.h"
#include "graphics/global_targets.h"
#include "graphics/graphics.h"
#include "graphics/texture.h"
#include "picture_env.h"
#include "platform/clock.h"
#include "task/shared_asset.h"
#include "task_test_util.h"

using namespace pic_test;

namespace {

uint32_t Rgb(uint32_t c) { return c & 0xFFFFFFu; }

// Every pixel of the 64 x 64 picture at (x, y) on screen.
::testing::AssertionResult ShowsPicture(const Picture& p, int x, int y, uint32_t (*pic)(int, int)) {
  for (int j = 0; j < 64; j += 7)
    for (int i = 0; i < 64; i += 5)
      if (Rgb(p.at(x + i, y + j)) != Rgb(pic(i, j)))
        return ::testing::AssertionFailure() << "pixel " << i << "," << j << " of the picture at " << x << "," << y
                                             << " is " << std::hex << p.at(x + i, y + j) << " not " << pic(i, j);
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(LayerPictures, APictureIsDrawnWhereTheLayerIs) {
  Scene s;
  GxTaskLayer* l = s.AddLayer(u"$A", 100, 100);
  ASSERT_TRUE(l->SetContentPicture(u"cg/a.png", 0));
  EXPECT_EQ(l->GetContentWidth(), 64);
  EXPECT_EQ(l->GetContentHeight(), 64);
  Picture p = s.Frame();
  EXPECT_TRUE(ShowsPicture(p, 100, 100, PictureA));
  EXPECT_TRUE(RegionIs(p, 0, 0, 90, 90, 0x000000));  // the sequence's clear
  // the same picture as a plain texture, moved one pixel
  ASSERT_TRUE(l->SetContentTexture(u"cg/a.png", 0));
  l->SetPosition(GxVector3{101, 100, 0});
  p = s.Frame();
  EXPECT_TRUE(ShowsPicture(p, 101, 100, PictureA));
  // hidden, or fully transparent, it draws nothing
  l->Hide();
  EXPECT_TRUE(RegionIs(s.Frame(), 100, 100, 164, 164, 0x000000, 0));
  l->Show();
  l->SetAlpha(0);
  EXPECT_TRUE(RegionIs(s.Frame(), 100, 100, 164, 164, 0x000000, 0));
}

TEST(LayerPictures, OrderZDecidesWhatIsOnTop) {
  Scene s;
  GxTaskLayer* low = s.AddLayer(u"$LOW", 100, 100, 1500);
  GxTaskLayer* high = s.AddLayer(u"$HIGH", 132, 100, 1000);
  low->SetContentPicture(u"cg/a.png", 0);
  high->SetContentPicture(u"cg/b.png", 0);
  Picture p = s.Frame();
  // the overlap (132..163) belongs to the layer of order 1500
  EXPECT_EQ(Rgb(p.at(140, 110)), Rgb(PictureA(40, 10)));
  high->SetOrderZ(1500);  // equal orders: the one post-updated later is on top
  p = s.Frame();
  EXPECT_EQ(Rgb(p.at(140, 110)), Rgb(PictureB(8, 10)));
}

TEST(LayerPictures, CrossFadeWithTheCurveOfItsMode) {
  Scene s;
  GxTaskLayer* l = s.AddLayer(u"$BG", 100, 100);
  ASSERT_TRUE(l->SetContentPicture(u"cg/a.png", 0));
  ASSERT_TRUE(l->SetContentPicture(u"cg/b.png", 320));
  EXPECT_TRUE(l->IsLocalTransiting());
  EXPECT_EQ(l->GetOtherContent().m_ContentType, LAYERCONTENT_PICTURE);
  Picture p;
  for (int i = 0; i < 10; ++i) p = s.Frame();  // 160 of 320 ms
  EXPECT_FLOAT_EQ(l->GetLocalTransit().GetProgress(), 0.5f);
  // mode 1 at p = 0.5: both alphas 0.818 (209 / 255); the old picture first
  EXPECT_TRUE(RegionIs(p, 100, 100, 132, 132, 0x2B60AF));
  EXPECT_TRUE(LikeGolden(p.Crop(80, 80, 104, 104), "crossfade.png"));
  for (int i = 0; i < 10; ++i) p = s.Frame();
  EXPECT_FALSE(l->IsLocalTransiting());
  EXPECT_EQ(l->GetOtherContent().m_ContentType, LAYERCONTENT_NONE);  // released when it ended
  EXPECT_TRUE(ShowsPicture(p, 100, 100, PictureB));

  // the alphas of every mode at chosen points
  struct Case {
    int mode;
    float p, oldA, newA;
  };
  const std::vector<Case> cases = {
      {1, 0.0f, 1.0f, 0.0f},  {1, 0.5f, 0.81831f, 0.81831f}, {1, 1.0f, 0.0f, 1.0f},
      {2, 0.5f, 0.73873f, 0.73873f}, {3, 0.25f, 0.5f, 0.0f}, {3, 0.75f, 0.0f, 0.5f}, {0, 0.3f, 0.7f, 0.3f},
      {9, 0.6f, 0.4f, 0.6f},
  };
  for (const Case& c : cases) {
    float o = 0, n = 0;
    GxTaskLayer::TransitAlphas(c.mode, c.p, o, n);
    EXPECT_NEAR(o, c.oldA, 1e-4f) << c.mode << " " << c.p;
    EXPECT_NEAR(n, c.newA, 1e-4f) << c.mode << " " << c.p;
  }
}

TEST(LayerPictures, AMaskWipesTheOldPictureDarkPartsFirst) {
  Scene s;
  GxTaskLayer* l = s.AddLayer(u"$BG", 100, 100);
  ASSERT_TRUE(l->SetLocalTransitMask(u"cg/mask.png"));
  ASSERT_TRUE(l->SetContentPicture(u"cg/a.png", 0));
  ASSERT_TRUE(l->SetContentPicture(u"cg/b.png", 320));
  Picture p;
  for (int i = 0; i < 10; ++i) p = s.Frame();
  // at p = 0.5 a pixel keeps the old picture with alpha m / 255: the dark
  // left is the new picture, the bright right still the old one
  EXPECT_TRUE(RegionIs(p, 100, 100, 104, 108, 0x2020C0));
  EXPECT_TRUE(RegionIs(p, 160, 100, 164, 108, 0xF20D26));
  EXPECT_TRUE(LikeGolden(p.Crop(80, 80, 104, 104), "crossfade_mask.png"));
  // a quarter in (back to a), a pixel of mask m keeps (m + 127.5) / 255 of
  // the old picture: half at the dark left, all of it at the bright right
  ASSERT_TRUE(l->SetContentPicture(u"cg/a.png", 320));
  for (int i = 0; i < 5; ++i) p = s.Frame();
  EXPECT_TRUE(RegionIs(p, 100, 100, 104, 108, 0x311474));
  EXPECT_EQ(Rgb(p.at(163, 100)), Rgb(PictureB(63, 0)));
  // a missing mask is refused and the transition is a plain cross-fade again
  EXPECT_FALSE(l->SetLocalTransitMask(u"cg/nomask.png"));
  EXPECT_TRUE(l->GetLocalTransitMask().empty());
}

TEST(LayerPictures, AShakeDisplacesThePictureAndEnds) {
  std::srand(7);
  Scene s;
  GxTaskLayer* l = s.AddLayer(u"$BG", 100, 100);
  ASSERT_TRUE(l->SetContentPicture(u"cg/a.png", 0));
  l->StartShake(GxVector3{12, 8, 0}, 300);
  Picture p = s.Frame();
  const GxVector3 d = l->GetVisual().m_ShakeOffsetPos;
  EXPECT_LE(std::abs(d.x), 12.0f);
  EXPECT_LE(std::abs(d.y), 8.0f);
  EXPECT_TRUE(d.x != 0 || d.y != 0);
  EXPECT_TRUE(ShowsPicture(p, 100 + static_cast<int>(d.x), 100 + static_cast<int>(d.y), PictureA));
  EXPECT_TRUE(LikeGolden(p.Crop(80, 80, 104, 104), "shake.png"));
  for (int i = 0; i < 18; ++i) s.Step();  // 304 ms of shaking
  EXPECT_FALSE(l->IsShaking());
  EXPECT_TRUE(ShowsPicture(s.Frame(), 100, 100, PictureA));
  // an endless shake goes on until stopped
  l->StartShake(GxVector3{4, 4, 0}, -1);
  for (int i = 0; i < 100; ++i) s.Step();
  EXPECT_TRUE(l->IsShaking());
  l->StopShake();
  EXPECT_EQ(l->GetVisual().m_ShakeOffsetPos, GxVector3{});
}

TEST(LayerPictures, AFlashLightensEverythingAndFades) {
  Scene s;
  GxTaskLayer* pic = s.AddLayer(u"$BG", 100, 100);
  ASSERT_TRUE(pic->SetContentPicture(u"cg/a.png", 0));
  GxTaskLayer* flash = s.AddLayer(u"$GLOBALFLASH", 0, 0, 10000);
  ASSERT_TRUE(flash->SetContentColor(0xFFFFFFFFu, 0));
  flash->SetAlpha(0);
  flash->AddFadeIn(0, 64);
  flash->AddFadeOut(0, 64);
  s.Frame();
  Picture p = s.Frame();  // 32 ms: half way in
  EXPECT_EQ(flash->GetAlpha(), 127);
  EXPECT_TRUE(RegionIs(p, 0, 0, 64, 64, 0x7F7F7F, 1));
  // the picture under it: a * 0.5 + 127
  EXPECT_TRUE(RegionIs(p, 100, 100, 132, 132, 0xB68E8F, 3));
  EXPECT_TRUE(LikeGolden(p.Crop(80, 80, 104, 104), "flash.png"));
  for (int i = 0; i < 6; ++i) p = s.Frame();
  EXPECT_EQ(flash->GetAlpha(), 0);
  EXPECT_TRUE(ShowsPicture(p, 100, 100, PictureA));
}

TEST(LayerPictures, StackedTexturesAreOnePicture) {
  Scene s;
  GxTaskLayer* l = s.AddLayer(u"$STAND", 300, 100);
  ASSERT_TRUE(l->SetContentTextures({u"stand/base.png", u"stand/face.png"}, 0));
  EXPECT_EQ(l->GetContentWidth(), 48);
  Picture p = s.Frame();
  EXPECT_TRUE(RegionIs(p, 312, 108, 336, 124, 0xF0C080, 0));  // the face over the base
  EXPECT_TRUE(RegionIs(p, 300, 100, 312, 132, 0x30A030, 0));  // the base beside it
  EXPECT_TRUE(RegionIs(p, 300, 132, 348, 164, 0x206020, 0));
  EXPECT_TRUE(RegionIs(p, 348, 100, 360, 164, 0x000000, 0));
  EXPECT_TRUE(LikeGolden(p.Crop(290, 90, 68, 84), "stacked.png"));
  // an empty list is refused and changes nothing
  task_test::LogCapture log;
  EXPECT_FALSE(l->SetContentTextures({}, 0));
  EXPECT_TRUE(log.Has("GxTaskLayer:読み込むファイルが指定されていません"));
  EXPECT_EQ(l->GetCurrentContent().m_ContentType, LAYERCONTENT_TEXTURE);
  EXPECT_EQ(l->GetCurrentContent().m_MultiContentFileName.size(), 2u);
}

TEST(LayerPictures, SubLayersGoOverTheContentAtTheirOffset) {
  Scene s;
  GxTaskLayer* l = s.AddLayer(u"$STAND", 100, 100);
  l->SetSubLayerCount(2);
  ASSERT_TRUE(l->SetContentPicture(u"cg/a.png", 0));
  ASSERT_TRUE(l->LoadSubLayer(u"stand/sub.png", 1));
  ASSERT_TRUE(l->SetSubLayerOffset(1, 8, 24));
  Picture p = s.Frame();
  EXPECT_TRUE(RegionIs(p, 108, 124, 124, 140, 0xFFFF00, 0));
  EXPECT_EQ(Rgb(p.at(100, 100)), Rgb(PictureA(0, 0)));
  EXPECT_TRUE(LikeGolden(p.Crop(80, 80, 104, 104), "sublayers.png"));
  ASSERT_TRUE(l->HideSubLayer(1));
  p = s.Frame();
  EXPECT_EQ(Rgb(p.at(110, 130)), Rgb(PictureA(10, 30)));
  ASSERT_TRUE(l->ShowSubLayer(1));
  // the sub-layer moves with the layer
  l->SetPosition(GxVector3{200, 100, 0});
  EXPECT_TRUE(RegionIs(s.Frame(), 208, 124, 224, 140, 0xFFFF00, 0));
  // indices beyond the list are logged and change nothing
  task_test::LogCapture log;
  EXPECT_FALSE(l->LoadSubLayer(u"stand/sub.png", 2));
  EXPECT_TRUE(log.Has("GxTaskLayer:サブレイヤーに読み込めません。インデックスを超えている可能性があります:stand/sub.png index:2"));
  EXPECT_FALSE(l->ShowSubLayer(-1));
  EXPECT_TRUE(log.Has("GxTaskLayer:サブレイヤーにアクセスできません。インデックスを超えている可能性がありますindex:-1"));
  // a new content keeps the number of sub-layers, empty
  ASSERT_TRUE(l->SetContentPicture(u"cg/b.png", 0));
  EXPECT_EQ(l->GetSubLayerCount(), 2);
  EXPECT_EQ(l->GetSubLayer(1)->GetTexture(), nullptr);
}

TEST(LayerPictures, AMissingPictureShowsTheErrorPictureWithItsName) {
  // without the bitmap system font the name is written with glyph map 1
  ASSERT_TRUE(GxFontTable::CreateFontMap(1, 15));
  Scene s;
  GxTaskLayer* l = s.AddLayer(u"$BG", 500, 100);
  task_test::LogCapture log;
  EXPECT_TRUE(l->SetContentPicture(u"cg/missing.png", 0));  // reported as success
  EXPECT_TRUE(l->IsErrorPicture());
  EXPECT_EQ(l->GetCurrentContent().m_ContentFileName, u"cg/missing.png");
  Picture p = s.Frame();
  EXPECT_TRUE(RegionIs(p, 500, 100, 516, 116, 0x401040, 0));  // the error picture's checker
  // the name in white from (532, 164)
  int white = 0;
  for (int y = 164; y < 180; ++y)
    for (int x = 532; x < 532 + 14 * 8; ++x) {
      const uint32_t c = p.at(x, y);
      white += ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) > 200;
    }
  EXPECT_GT(white, 80);
  EXPECT_TRUE(LikeGolden(p.Crop(490, 90, 170, 116), "error_picture.png"));
  // a picture that exists clears the mark
  ASSERT_TRUE(l->SetContentPicture(u"cg/a.png", 0));
  EXPECT_FALSE(l->IsErrorPicture());
  GxFontTable::Release();
}

TEST(LayerPictures, CaptureDrawsTheSceneIntoATextureWithoutUpdating) {
  Scene s;
  GxTaskLayer* l = s.AddLayer(u"$BG", 100, 100);
  ASSERT_TRUE(l->SetContentPicture(u"cg/a.png", 0));
  l->AddWait(0, 1000);
  s.Frame();
  const int32_t updates = l->GetUpdateCounter();
  const int32_t waitLeft = l->GetActionQueue(0).front().m_TimeLeft;
  GxTexture* rt = GxGlobalTargets::GetRenderTexture();
  ASSERT_NE(rt, nullptr);
  EXPECT_FALSE(s.Manager().NeedsDraw());
  ASSERT_TRUE(s.Manager().CaptureScreen(rt, GxGlobalTargets::GetDepthSurface()));
  EXPECT_EQ(l->GetUpdateCounter(), updates);
  EXPECT_EQ(l->GetActionQueue(0).front().m_TimeLeft, waitLeft);
  EXPECT_EQ(s.Manager().GetRenderBank(), 0);
  for (int i = 0; i < GxTaskManage::kRenderLists; ++i) EXPECT_TRUE(s.Manager().GetRenderList(1, i).empty());
  EXPECT_FALSE(s.Manager().NeedsDraw());  // bank 0 is what it was
  EXPECT_EQ(GxGraphics::GetRenderTargetDepth(0), 0u);
  Picture c;
  ASSERT_TRUE(GxGraphics::ReadPixels(rt, c.px, c.w, c.h));
  EXPECT_TRUE(ShowsPicture(c, 100, 100, PictureA));
  EXPECT_TRUE(RegionIs(c, 0, 0, 64, 64, 0x000000, 0));
}

TEST(LayerPictures, TheScreenCrossFadeDrawsTheCapturedScreenOverTheNewOne) {
  GxTaskManage tm;
  auto* root = new GxTaskFolder(&tm, nullptr);
  auto* red = new GxSeqTransitBase(&tm, root, u"SeqRed");
  auto* blue = new GxSeqTransitBase(&tm, root, u"SeqBlue");
  (new GxTaskLayer(&tm, red))->SetContentColor(0xFFFF0000u, 0);
  (new GxTaskLayer(&tm, blue))->SetContentColor(0xFF0000FFu, 0);
  auto frame = [&](int64_t delta) {
    tm.ApplySequenceChanges();
    task_test::Step(tm, 0, delta);
    GxGraphics::BeginScene();
    tm.DrawRenderLists();
    GxGraphics::EndScene();
    return ReadScreen();
  };
  tm.ChangeSequence(red, 0, 0, 0);
  EXPECT_TRUE(RegionIs(frame(16666), 0, 0, 1024, 768, 0xFF0000, 0));
  frame(16666);
  tm.ChangeSequence(blue, 0, 0, 0);
  Picture p = frame(200000);  // the capture, then 200 of 400 ms
  EXPECT_TRUE(blue->IsTransiting());
  EXPECT_TRUE(RegionIs(p, 0, 0, 1024, 768, 0x7F0080, 1));
  p = frame(100000);
  EXPECT_TRUE(RegionIs(p, 0, 0, 1024, 768, 0x4000BF, 1));
  p = frame(100000);
  EXPECT_FALSE(blue->IsTransiting());
  EXPECT_TRUE(RegionIs(p, 0, 0, 1024, 768, 0x0000FF, 0));
}

namespace {

std::string SaveLayers(const std::vector<GxTaskLayer*>& layers) {
  char* mem = nullptr;
  size_t size = 0;
  FILE* fp = open_memstream(&mem, &size);
  GxContentBinaryWriter w(fp);
  w.WriteHeader("BSCENE", 1);
  for (GxTaskLayer* l : layers) EXPECT_TRUE(l->Save(w));
  std::fclose(fp);
  std::string bytes(mem, size);
  std::free(mem);
  return bytes;
}

}  // namespace

TEST(LayerPictures, ASavedSceneDrawsTheSameAfterLoading) {
  Scene a;
  std::vector<GxTaskLayer*> layersA;
  auto build = [](Scene& s, std::vector<GxTaskLayer*>& out) {
    out.push_back(s.AddLayer(u"$BG", 0, 0, 100));
    out.push_back(s.AddLayer(u"$EV", 100, 100, 1000));
    out.push_back(s.AddLayer(u"$STAND", 300, 100, 2000));
    out.push_back(s.AddLayer(u"$FLASH", 0, 0, 10000));
    out[2]->SetSubLayerCount(1);
  };
  build(a, layersA);
  layersA[0]->SetContentColor(0xFF203040u, 0);
  layersA[1]->SetLocalTransitMask(u"cg/mask.png");
  layersA[1]->SetContentPicture(u"cg/a.png", 0);
  layersA[1]->SetContentPicture(u"cg/b.png", 400);  // a wipe in progress
  layersA[1]->AddMove(GxVector3{160, 120, 0}, 600, INTER_EASE_INOUT);
  layersA[2]->SetContentTextures({u"stand/base.png", u"stand/face.png"}, 0);
  layersA[2]->LoadSubLayer(u"stand/sub.png", 0);
  layersA[2]->SetSubLayerOffset(0, 4, 40);
  layersA[2]->AddAction(1, GxMakeAction(ACTION_ROTATE_BY, 500, {0, 0, 20}));
  layersA[2]->SetCenter(GxVector3{24, 32, 0});
  layersA[3]->SetContentColor(0xFFFFFFFFu, 0);
  layersA[3]->SetAlpha(0);
  layersA[3]->AddFadeIn(0, 200);
  layersA[3]->AddFadeOut(0, 200);
  for (int i = 0; i < 6; ++i) a.Frame();
  const std::string bytes = SaveLayers(layersA);

  Scene b;
  std::vector<GxTaskLayer*> layersB;
  build(b, layersB);
  auto r = GxCreateContentReader(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), true);
  uint32_t version = 0;
  ASSERT_TRUE(r->ReadHeader("BSCENE", version));
  for (GxTaskLayer* l : layersB) {
    ASSERT_TRUE(l->Load(*r));
    ASSERT_TRUE(l->RestoreContents());
  }
  for (int i = 0; i < 30; ++i) {
    const Picture pa = a.Frame();
    const Picture pb = b.Frame();
    ASSERT_TRUE(pa == pb) << "frame " << i;
  }
  EXPECT_TRUE(layersB[3]->HasNoActions());
  EXPECT_FALSE(layersB[1]->IsLocalTransiting());
}

TEST(SharedAssets, ScopesKeepTexturesForTheirSequencesAndLoadInTheBackground) {
  GxSharedAssetManage shared;
  shared.StartWorkers(2);
  for (int i = 0; i < 3; ++i) ASSERT_NE(shared.CreateScope(i), nullptr);
  shared.RegisterSequenceName(2, u"SeqTitle");
  shared.RegisterSequenceName(2, u"SeqConfig");
  GxTexture* kept = shared.LoadTexture(0, u"cg/a.png");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(shared.LoadTexture(0, u"cg/a.png"), kept);  // one object per name
  ASSERT_NE(shared.LoadTexture(2, u"cg/b.png"), nullptr);
  GxSharedTextureLoad* load = shared.LoadTextureInBackground(1, u"stand/base.png");
  ASSERT_NE(load, nullptr);
  for (int i = 0; i < 500 && !load->IsReady(); ++i) {
    shared.ServiceScopes();
    if (!load->IsReady()) GxSleepMs(2);
  }
  ASSERT_TRUE(load->IsReady());
  EXPECT_FALSE(load->IsFailed());
  GxTexture* base = shared.FindTexture(1, u"stand/base.png");
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetImageWidth(), 48u);
  EXPECT_NE(base->GetGLTexture(), 0u);
  // a background load of a missing file ends failed, with nothing to find
  task_test::LogCapture log;
  GxSharedTextureLoad* missing = shared.LoadTextureInBackground(1, u"cg/none.png");
  for (int i = 0; i < 500 && missing && !missing->IsReady(); ++i) {
    shared.ServiceScopes();
    GxSleepMs(2);
  }
  EXPECT_TRUE(missing == nullptr || missing->IsFailed());
  EXPECT_EQ(shared.FindTexture(1, u"cg/none.png"), nullptr);
  // switching the primary sequence to the configuration keeps scope 2, empties 1
  shared.ReleaseScopesExcept(u"SeqConfig");
  EXPECT_EQ(shared.FindTexture(1, u"stand/base.png"), nullptr);
  EXPECT_NE(shared.FindTexture(2, u"cg/b.png"), nullptr);
  shared.ReleaseScopesExcept(u"SeqAvgMain");
  EXPECT_EQ(shared.FindTexture(2, u"cg/b.png"), nullptr);
  EXPECT_EQ(shared.GetScope(2)->GetSequenceNames().size(), 2u);  // the names stay
  EXPECT_EQ(shared.FindTexture(0, u"cg/a.png"), kept);  // scope 0 only goes at exit
  shared.ReleaseAll();
  EXPECT_EQ(shared.FindTexture(0, u"cg/a.png"), nullptr);
  EXPECT_EQ(GxTextureFactory::Instance().Find(u"cg/a.png"), nullptr);
}
