// The double-buffered movie texture, the sink's conversions and the
// file-layer source the decoder reads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "../content/log_capture.h"
#include "graphics/draw2d.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "movie/movie_renderer.h"
#include "movie/movie_source.h"
#include "movie_test_env.h"
#include "platform/clock.h"
#include "test_support.h"

using namespace movie_test;

namespace {

TEST(MovieTexture, SizesFormatsAndRegistry) {
  ASSERT_TRUE(StartDevice());
  GxTextureMovie t;
  ASSERT_TRUE(t.Create(u"Movie:OP", 640, 480));
  EXPECT_EQ(t.GetName(), u"movie:op");
  EXPECT_EQ(t.GetWidth(), 1024u);
  EXPECT_EQ(t.GetHeight(), 512u);
  EXPECT_EQ(t.GetImageWidth(), 640u);
  EXPECT_EQ(t.GetImageHeight(), 480u);
  EXPECT_EQ(t.GetFormat(), GxGraphics::GetTextureFormat());
  EXPECT_EQ(t.GetPool(), uint32_t(GXPOOL_MANAGED));
  EXPECT_FLOAT_EQ(t.ToU(640), 0.625f);
  EXPECT_FLOAT_EQ(t.ToV(480), 0.9375f);
  EXPECT_EQ(t.GetUsedMemory(), 4ull * 1024 * 512 * 2);
  EXPECT_EQ(t.GetRefCount(), 1);
  EXPECT_TRUE(GxD3DResourceManage::Instance().IsRegistered(&t));
  EXPECT_FALSE(t.SetToRenderTarget(0));
  // Release unregisters the texture, zeroes its size and moves it back to the scratch pool.
  t.Release();
  EXPECT_FALSE(GxD3DResourceManage::Instance().IsRegistered(&t));
  EXPECT_EQ(t.GetWidth(), 0u);
  EXPECT_EQ(t.GetPool(), uint32_t(GXPOOL_SCRATCH));

  // Square textures take the larger rounded side for both, so 300 x 200 becomes 512 x 512; the
  // flag is reset so later tests get normal sizes.
  GxGraphics::Param().SquareTexture = 1;
  ASSERT_TRUE(t.Create(u"square", 300, 200));
  EXPECT_EQ(t.GetWidth(), 512u);
  EXPECT_EQ(t.GetHeight(), 512u);
  GxGraphics::Param().SquareTexture = 0;
  t.ReleaseAll();
}

TEST(MovieTexture, ClearColoursInEachFormat) {
  ASSERT_TRUE(StartDevice());
  struct Case {
    uint32_t format;
    GxColor color;
    uint32_t texel;
  };
  // Expected texels keep the top bits of each channel: for A4R4G4B4, 0x80FF8040 gives 8, F, 8, 4.
  // For A1R5G5B5, red FF gives 31, green 80 gives 16 and blue 40 gives 8, with the alpha bit set
  // at 0x80 but not at 0x7F.
  const Case cases[] = {
      {GXFMT_A8R8G8B8, 0x80FF8040u, 0x80FF8040u},
      {GXFMT_X8R8G8B8, 0x12345678u, 0x12345678u},
      {GXFMT_A4R4G4B4, 0x80FF8040u, 0x8F84u},
      {GXFMT_A1R5G5B5, 0x80FF8040u, 0x8000u | 31u << 10 | 16u << 5 | 8u},  // its own packing
      {GXFMT_A1R5G5B5, 0x7FFF8040u, 31u << 10 | 16u << 5 | 8u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    GxTextureMovie t;
    ASSERT_TRUE(t.Create(u"clear", 16, 16, c.format, c.color));
    for (int buffer = 0; buffer < 2; ++buffer) {
      uint8_t* bits = nullptr;
      uint32_t pitch = 0, w = 0, h = 0, format = 0;
      ASSERT_TRUE(t.LockRect(buffer, nullptr, &bits, &pitch, &w, &h, &format, true));
      uint32_t texel = 0;
      // Both buffers are checked at their bottom-right texel, copying only as many bytes as the
      // format's texel holds.
      std::memcpy(&texel, bits + pitch * 15 + (w - 1) * GxBytesPerTexel(format), GxBytesPerTexel(format));
      EXPECT_EQ(texel, c.texel);
      ASSERT_TRUE(t.UnlockRect(buffer));
    }
    t.ReleaseAll();
  }
}

TEST(MovieTexture, LocksFlipsAndFrames) {
  ASSERT_TRUE(StartDevice());
  GxTextureMovie t;
  ASSERT_TRUE(t.Create(u"flip", 8, 8));
  EXPECT_FALSE(t.HasFrame());
  uint8_t* bits = nullptr;
  // Only one buffer may be locked at a time: a lock on buffer 0 fails and logs while buffer 1 is
  // held.
  ASSERT_TRUE(t.LockRect(1, nullptr, &bits, nullptr, nullptr, nullptr, nullptr, false));
  {
    LogCapture log;
    EXPECT_FALSE(t.LockRect(0, nullptr, &bits, nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_TRUE(log.Has("Error/Texture LockRect Failed(Name:\"flip\" Size:8,8 Texture Already Locked)")) << log.All();
  }
  EXPECT_FALSE(t.UnlockRect(0)) << "only the buffer that is locked unlocks";
  ASSERT_TRUE(t.UnlockRect(1));
  EXPECT_EQ(t.GetBackTexture(), t.GetBackTexture());
  GxDeviceTexture* back = t.GetBackTexture();
  // The returns follow the index that was current before each flip. Buffer 1 starts as the back
  // buffer, as the sink test also shows by landing its sample in index 1.
  EXPECT_EQ(t.Flip(), 0);
  EXPECT_EQ(t.GetTexture(), back) << "the back buffer became current";
  EXPECT_TRUE(t.HasFrame()) << "a picture was flipped in";
  EXPECT_EQ(t.Flip(), 1);
  EXPECT_EQ(t.GetCurrentIndex(), 0);
  t.ReleaseAll();
}

TEST(MovieTexture, TheSinkConvertsPicturesIntoTheBackBufferAndDrawingShowsThem) {
  ASSERT_TRUE(StartDevice());
  // Arguments come in blue, green, red order. For 16 bits, each channel keeps its top bits: 0x08
  // gives red 1 in five bits but 0 in four.
  EXPECT_EQ(GxMovieRenderer::ToX8R8G8B8(0x10, 0x20, 0x30), 0xFF302010u);
  EXPECT_EQ(GxMovieRenderer::ToA1R5G5B5(0xFF, 0x80, 0x08), 0x8000u | 1u << 10 | 16u << 5 | 31u);
  EXPECT_EQ(GxMovieRenderer::ToA4R4G4B4(0xFF, 0x80, 0x08), 0xF000u | 0u << 8 | 8u << 4 | 15u);

  GxTextureMovie t;
  ASSERT_TRUE(t.Create(u"sink", 4, 2));
  GxMovieRenderer sink(&t, false);
  // A width of 5 at 3 bytes per pixel is 15 bytes, rounded up to a 4-byte multiple, which gives a
  // stride of 16.
  sink.SetMediaType(5, -2);  // a bottom-up header height: the absolute value
  EXPECT_EQ(sink.GetVideoStride(), 16);
  GxMovieVideoFrame f;
  f.width = 5;
  f.height = 2;
  f.stride = 16;
  // Two rows of 16 bytes each. Bytes are in blue, green, red order, so offset 0 is blue.
  f.bgr.assign(32, 0);
  // row 0 blue then red, row 1 green
  for (int x = 0; x < 5; ++x) {
    f.bgr[x * 3 + 0] = x == 0 ? 0xFF : 0;
    f.bgr[x * 3 + 2] = x == 0 ? 0 : 0xFF;
    f.bgr[16 + x * 3 + 1] = 0xFF;
  }
  // The sample is written to the back buffer and flipped in, which makes index 1 current. Only the
  // texture's 4 x 2 area is read, so the fifth source column is not checked.
  ASSERT_TRUE(sink.DoRenderSample(f));
  EXPECT_EQ(t.GetCurrentIndex(), 1);
  const Picture p = ReadCurrent(t, 4, 2);
  EXPECT_EQ(p.px[0], 0xFF0000FFu);
  EXPECT_EQ(p.px[3], 0xFFFF0000u);
  EXPECT_EQ(p.px[4], 0xFF00FF00u);

  // drawing uploads the current buffer on this (the device's) thread
  GxGraphics::SetRenderTarget(0, nullptr);
  ASSERT_TRUE(GxGraphics::BeginScene());
  GxGraphics::Clear(GXCLEAR_TARGET, 0xFF000000u);
  GxDraw2D::ResetStatesFor2D();
  GxGraphics::SetTextureFilter(GXTEXF_POINT);
  GxDraw2D::DrawSprite(&t, 0, 0, GxGfxFRect{0, 0, 4, 2}, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{},
                       GxGfxVec2{}, 0xFFFFFFFFu, 0, 1);
  GxGraphics::Flush();
  std::vector<uint32_t> screen;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(GxGraphics::ReadPixels(nullptr, screen, w, h));
  GxGraphics::EndScene();
  // Alpha is masked off; screen[w] is the first pixel of the second row, the green row.
  EXPECT_EQ(screen[0] & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(screen[3] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(screen[w] & 0xFFFFFF, 0x00FF00u);
  t.ReleaseAll();
}

// Each byte is its offset times 7, truncated to 8 bits, so a read's first byte shows where it
// started.
TEST(MovieSource, ReadsThroughTheFileLayer) {
  tess_test::TempDir dir;
  std::string bytes(1000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  const auto path = dir.Write("m.avi", bytes);
  GxMovieSourceFilterFile s;
  EXPECT_FALSE(s.SetPointer(0)) << "not open";
  ASSERT_TRUE(s.Open(GxUtf8ToUtf16(path.string())));
  int64_t available = 0;
  EXPECT_EQ(s.SizeAvailable(&available), 1000);
  EXPECT_EQ(available, 1000);
  EXPECT_EQ(s.Alignment(), 1u);
  // Negative offsets, offsets past the 1000-byte size and 2^32 are rejected, while the end itself
  // (1000) is accepted.
  for (int64_t bad : {int64_t(-1), int64_t(1001), int64_t(1) << 32}) EXPECT_FALSE(s.SetPointer(bad)) << bad;
  ASSERT_TRUE(s.SetPointer(990));
  uint8_t buf[64];
  uint32_t got = 0;
  ASSERT_TRUE(s.ReadAt(buf, 64, &got));
  EXPECT_EQ(got, 10u) << "a read past the end is cut";
  EXPECT_EQ(buf[0], uint8_t(990 * 7));
  // A read at the end succeeds with zero bytes rather than failing.
  ASSERT_TRUE(s.ReadAt(buf, 64, &got));
  EXPECT_EQ(got, 0u);
  ASSERT_TRUE(s.SetPointer(1000));
  ASSERT_TRUE(s.SetPointer(3));
  // Read from offset 3 fills buf[1] with byte 4, which is 28.
  EXPECT_EQ(s.Read(buf, 2), 2);
  EXPECT_EQ(buf[1], uint8_t(4 * 7));
}

// A manual clock makes the rate limit visible as clock time rather than real waiting, and the
// global clock is reset at the end for later tests.
TEST(MovieSource, ARateLimitHoldsReadsBack) {
  tess_test::TempDir dir;
  const auto path = dir.Write("m.mpg", std::string(4000, 'x'));
  GxManualClock clock(5000);
  GxSetClock(&clock);
  GxMovieSourceFilterFile s;
  ASSERT_TRUE(s.Open(GxUtf8ToUtf16(path.string()), 100));  // 100 bytes per ms
  int64_t available = 0;
  s.SizeAvailable(&available);
  // With a rate limit nothing is reported available at the start, even though the whole file
  // exists.
  EXPECT_EQ(available, 0);
  uint8_t buf[2000];
  uint32_t got = 0;
  ASSERT_TRUE(s.ReadAt(buf, 2000, &got));
  EXPECT_EQ(got, 2000u);
  EXPECT_GE(clock.Peek(), 5020u) << "2000 bytes at 100 per ms: 20 ms after the start";
  s.SizeAvailable(&available);
  EXPECT_GE(available, 2000);
  GxSetClock(nullptr);
}

}  // namespace

namespace {

TEST(MovieTexture, APlayingMovieDrawsLikeAnyPicture) {
  ASSERT_TRUE(StartDevice());
  GxTextureMovie texture;
  ASSERT_TRUE(texture.Create(u"drawn", 160, 120));
  // Synchronous mode lets a single update decode and show the sought picture before it is read
  // back.
  MovieSetSynchronous(true);
  ASSERT_TRUE(MovieOpen(3, MoviePathW(kH264Mp4), &texture));
  ASSERT_TRUE(MovieSeek(3, 0.5));
  ASSERT_TRUE(MoviePlay(3, 0, 0));
  MovieUpdateAll(kFrameUs);
  const Picture inTexture = ReadCurrent(texture);
  ASSERT_EQ(inTexture.Frame(), MeasureTiming(kH264Mp4).Due(0.5));

  GxGraphics::SetRenderTarget(0, nullptr);
  ASSERT_TRUE(GxGraphics::BeginScene());
  GxGraphics::Clear(GXCLEAR_TARGET, 0xFF202020u);
  GxDraw2D::ResetStatesFor2D();
  GxGraphics::SetTextureFilter(GXTEXF_POINT);
  // twice the size, at (100, 50)
  GxDraw2D::DrawSprite(&texture, 100, 50, GxGfxFRect{0, 0, 160, 120}, GxGfxVec2{2, 2}, GxGfxVec3{}, GxGfxVec2{},
                       GxGfxVec2{}, 0xFFFFFFFFu, 0, 1);
  GxGraphics::Flush();
  std::vector<uint32_t> screen;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(GxGraphics::ReadPixels(nullptr, screen, w, h));
  GxGraphics::EndScene();
  // the picture's frame number and bars, read from the screen
  EXPECT_EQ(ReadFrameNumber(screen.data() + size_t(50) * w + 100, w, 320, 240), inTexture.Frame());
  for (int bar = 0; bar < 8; ++bar) {
    EXPECT_TRUE(ColorNear(BarColorAt(screen.data() + size_t(50) * w + 100, w, 320, 240, bar), kBarColors[bar], 40))
        << bar;
  }
  // (90, 40) lies above and left of the sprite, so it keeps the clear colour.
  EXPECT_EQ(screen[size_t(40) * w + 90] & 0xFFFFFF, 0x202020u) << "outside the sprite";
  std::filesystem::create_directories(std::string(TESS_MOVIE_CACHE) + "/pictures");
  // Alpha is forced to opaque before the screen is written as a PNG under the cache folder.
  for (auto& v : screen) v |= 0xFF000000u;
  PngWriteFile(GxUtf8ToUtf16(std::string(TESS_MOVIE_CACHE) + "/pictures/drawn_movie.png"), w, h, screen.data());
  MovieClose(3);
  texture.ReleaseAll();
}

}  // namespace
