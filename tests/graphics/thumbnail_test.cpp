// Save thumbnails: each pixel the truncated mean of its 8 x 8 block,
// opaque; the captured scene read back and encoded as a 128 x 96 PNG.
#include <gtest/gtest.h>

#include "graphics/global_targets.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "graphics/thumbnail.h"

TEST(Thumbnail, EachPixelIsTheTruncatedMeanOfItsBlock) {
  const uint32_t w = 32, h = 16;
  std::vector<uint32_t> px(w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t c;
      if (x < 8 && y < 8) c = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;  // black and white: grey 127
      else if (x < 16 && y < 8) c = 0x00000000u | (x + y * 8) << 16;      // red 0..63 + 8..63: alpha ignored
      else c = 0x80102030u;
      px[y * w + x] = c;
    }
  std::vector<uint32_t> out(4 * 2);
  GxReduceThumbnail(px.data(), w, h, out.data());
  EXPECT_EQ(out[0], 0xFF7F7F7Fu);
  uint32_t sum = 0;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 8; x < 16; ++x) sum += x + y * 8;
  EXPECT_EQ(out[1], 0xFF000000u | (sum / 64) << 16);
  EXPECT_EQ(out[2], 0xFF102030u);
  EXPECT_EQ(out[7], 0xFF102030u);
}

TEST(Thumbnail, TheCapturedSceneBecomesA128By96Png) {
  ASSERT_TRUE(GxGlobalTargets::Create(1024, 768));
  GxTexture* target = GxGlobalTargets::GetRenderTexture();
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(GxGraphics::PushRenderTarget(0, target, nullptr));
  GxGraphics::Clear(GXCLEAR_TARGET, 0xFF336699u);
  GxGraphics::PopRenderTarget(0);
  ASSERT_TRUE(GxTakeThumbnail());
  std::vector<uint8_t> png;
  ASSERT_TRUE(GxEncodeThumbnailPng(png));
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(PngDecodeMemory(png.data(), static_cast<uint32_t>(png.size()), px, w, h));
  EXPECT_EQ(w, 128u);
  EXPECT_EQ(h, 96u);
  EXPECT_EQ(px[0], 0xFF336699u);
  EXPECT_EQ(px[128 * 96 - 1], 0xFF336699u);
  GxGlobalTargets::Release();
}
