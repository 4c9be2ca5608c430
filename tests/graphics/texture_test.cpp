// Textures and their registry: factory sharing, names, image loading (PNG and
// DDS), pixel access, copies, memory estimates, flex textures, bad input.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "content/file.h"
#include "base/log.h"
#include "gfx_test_env.h"
#include "graphics/draw2d.h"
#include "graphics/image.h"
#include "graphics/texel_internal.h"
#include "graphics/texture.h"
#include "platform/gl/gl_api.h"
#include "test_support.h"

using namespace gfx_test;

namespace {

// Gives a test a fresh temporary directory as its working directory, so relative names such as
// u"pic.png" resolve inside it, and sends the error log there. cwd is declared after dir, so it is
// built from a directory that already exists and is restored before that directory goes. The
// destructor clears the log path first.
struct Folder {
  Folder() : cwd(dir.path()) {
    SetErrorLogPath(GxUtf8ToUtf16((dir.path() / "error.log").string()));
    // Lesser messages are logged as well, so the tests can search the log for them.
    SetSuppressSlightErrors(false);
  }
  ~Folder() { SetErrorLogPath(u""); }
  // The whole log is read on each call, so a later search sees every message written since this
  // Folder was made.
  std::string Error() const { return tess_test::ReadUtf16File(dir.path() / "error.log"); }
  // Each pixel is f(x, y) as packed ARGB. The ASSERT returns only from this helper when the write
  // fails, so the calling test goes on and fails at its own next check.
  void Png(const std::string& name, uint32_t w, uint32_t h, uint32_t (*f)(uint32_t, uint32_t)) const {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) px[y * w + x] = f(x, y);
    ASSERT_TRUE(PngWriteFile(GxUtf8ToUtf16((dir.path() / name).string()), w, h, px.data()));
  }
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd;
};

// Opaque, with red = x, green = y and blue = x + y, each mod 256, so texels differ within 256×256;
// e.g. (299, 199) gives 0xFF2BC7F2.
uint32_t Pattern(uint32_t x, uint32_t y) { return 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x + y) & 0xFF); }

// Little-endian, low byte first, as the DDS fields are laid out.
std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A DDS header (128 bytes) for the given pixel format.
std::string DdsHeader(uint32_t w, uint32_t h, uint32_t pfFlags, uint32_t fourcc, uint32_t bits = 0,
                      uint32_t r = 0, uint32_t g = 0, uint32_t b = 0, uint32_t a = 0, uint32_t depth = 0) {
  std::string s = "DDS ";
  // Height comes before width in this layout; the depth argument lands in the field that the probe
  // test reads back as Depth.
  s += Le32(124) + Le32(0x1007) + Le32(h) + Le32(w) + Le32(0) + Le32(depth) + Le32(1);
  s += std::string(44, '\0');
  // Pixel-format block: callers pass a fourcc for compressed data, or a bit count and four channel
  // masks for plain texels.
  s += Le32(32) + Le32(pfFlags) + Le32(fourcc) + Le32(bits) + Le32(r) + Le32(g) + Le32(b) + Le32(a);
  s += Le32(0x1000) + std::string(16, '\0');
  // 4 magic + 7×4 + 44 + 8×4 + 4 + 16 = 128, so the check catches an edit that shifts a field.
  EXPECT_EQ(s.size(), 128u);
  return s;
}

// A PNG chunk with its length and check sum.
std::string PngChunk(const char* type, const std::string& data) {
  std::string s = std::string(4, '\0') + type + data;
  const uint32_t n = static_cast<uint32_t>(data.size());
  s[0] = char(n >> 24), s[1] = char(n >> 16), s[2] = char(n >> 8), s[3] = char(n);
  // The length is big-endian and is not covered by the check sum; the CRC runs over the type and
  // data only, from offset 4.
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(s.data() + 4), static_cast<uInt>(s.size() - 4)));
  return s + std::string{char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
}

// The highest resident memory of the process so far, in kilobytes.
long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // A high-water mark, so a difference of two readings shows only growth past the earlier peak.
  return u.ru_maxrss;
}

// Used for both PNG and DDS bytes in these tests, so the format is taken from the data itself.
bool Decode(const std::string& bytes, std::vector<uint32_t>& px, uint32_t& w, uint32_t& h) {
  return ImageDecodeMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), px, w, h);
}

}  // namespace

TEST(Texture, ResourceNamesLowerOnlyLatinCapitals) {
  // Only ASCII capitals are lowered; the full-width letters stay as they are.
  EXPECT_EQ(GxResourceName(u"BG/Title_ＡＢＣ.PNG"), u"bg/title_ＡＢＣ.png");
  GxTexture t;
  t.SetName(u"MiXeD");
  EXPECT_EQ(t.GetName(), u"mixed");
}

TEST(Texture, FactorySharesByNameIgnoringCase) {
  Folder f;
  auto& fac = GxTextureFactory::Instance();
  const int32_t before = fac.GetCount();
  GxTexture* a = fac.Create(u"Shared/One", TEXTYPE_TEXTURE, 16, 16);
  GxTexture* b = fac.Create(u"SHARED/ONE", TEXTYPE_RENDERTARGET, 64, 64);  // kind and size are ignored
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // The second Create returned the same object and added a reference to it.
  EXPECT_EQ(a->GetRefCount(), 2);
  EXPECT_EQ(a->GetWidth(), 16u);
  EXPECT_EQ(fac.Find(u"shared/one"), a);
  EXPECT_EQ(a->GetRefCount(), 2);  // Find adds no reference
  fac.Release(a);
  // After one release the texture is still registered with one reference; the release by name in
  // another case removes it.
  EXPECT_EQ(fac.GetCount(), before + 1);
  EXPECT_EQ(a->GetRefCount(), 1);
  fac.Release(u"Shared/ONE");
  EXPECT_EQ(fac.GetCount(), before);
  EXPECT_EQ(fac.Find(u"shared/one"), nullptr);

  GxTexture outsider;
  // Releasing a texture that was never registered, or a name never made, changes no count and only
  // logs a warning.
  fac.Release(&outsider);
  fac.Release(u"never/made");
  EXPECT_EQ(fac.GetCount(), before);
  EXPECT_NE(f.Error().find("Warning/GxTextureFactory You tried to release the texture does not exist(0x"), std::string::npos);
  EXPECT_NE(f.Error().find("You tried to release the texture does not exist(never/made)"), std::string::npos);
  EXPECT_EQ(fac.Create(u"x", 4), nullptr);  // unknown type
}

TEST(Texture, FactoryDumpListsNames) {
  tess_test::TempDir dir;
  SetDebugLogPath(GxUtf8ToUtf16((dir.path() / "debug.log").string()));
  auto& fac = GxTextureFactory::Instance();
  // The expected dump text says "total 1 textures", so it holds only if every other test has
  // released what it registered with this factory.
  GxTexture* t = fac.Create(u"Dump/Me", TEXTYPE_TEXTURE, 4, 4);
  fac.Dump();
  fac.Release(t);
  SetDebugLogPath(u"");
  const std::string log = tess_test::ReadUtf16File(dir.path() / "debug.log");
  EXPECT_NE(log.find("---GxTextureFactory dump start---\ntotal 1 textures\ndump/me\n---GxTextureFactory dump end---\n"),
            std::string::npos) << log;
}

TEST(Texture, PngLoadsAtTheTopLeftOfAPowerOfTwoTexture) {
  Folder f;
  f.Png("pic.png", 300, 200, Pattern);
  // 300×200 rounds up to 512×256; SquareTexture makes the texture 512×512; stretch keeps 512×256
  // but scales the picture to fill it.
  struct Case {
    uint8_t square;
    uint32_t stretch, w, h;
  } const cases[] = {{0, 0, 512, 256}, {1, 0, 512, 512}, {0, 1, 512, 256}};
  for (const auto& c : cases) {
    // A global parameter, reset straight after the load so later cases and tests see the default.
    GxGraphics::Param().SquareTexture = c.square;
    GxTexture t;
    ASSERT_TRUE(t.CreateFromFile(u"pic.png", 0, 1, 0, c.stretch));
    GxGraphics::Param().SquareTexture = 0;
    EXPECT_EQ(t.GetWidth(), c.w);
    EXPECT_EQ(t.GetHeight(), c.h);
    EXPECT_EQ(t.GetImageWidth(), 300u);
    EXPECT_EQ(t.GetImageHeight(), 200u);
    EXPECT_EQ(t.GetObjType(), OBJTYPE_TEXTURE);
    EXPECT_EQ(t.GetRefCount(), 1);
    GxColor px = 0;
    ASSERT_TRUE(t.GetPixel(299, 199, &px));
    if (c.stretch) {
      // With stretch, (299, 199) no longer holds the file's corner texel, and (500, 250) lies
      // inside the scaled picture.
      EXPECT_NE(px, Pattern(299, 199));  // scaled to fill the texture
      ASSERT_TRUE(t.GetPixel(500, 250, &px));
      EXPECT_NE(px, 0u);
    } else {
      EXPECT_EQ(px, Pattern(299, 199));
      ASSERT_TRUE(t.GetPixel(300, 10, &px));
      EXPECT_EQ(px, 0u);  // the rest of the texture stays empty
    }
    // ReleaseAll also clears the object type and the name.
    t.ReleaseAll();
    EXPECT_EQ(t.GetObjType(), OBJTYPE_NONE);
    EXPECT_TRUE(t.GetName().empty());
  }
  // stretch with sizes already equal: the texels are the file's
  f.Png("square.png", 256, 256, Pattern);
  GxTexture s;
  // 256 is already a power of two, so stretching changes nothing.
  ASSERT_TRUE(s.CreateFromFile(u"square.png", 0, 1, 0, 1));
  GxColor px = 0;
  ASSERT_TRUE(s.GetPixel(77, 200, &px));
  EXPECT_EQ(px, Pattern(77, 200));
  s.ReleaseAll();
}

TEST(Texture, ColourKeyBecomesTransparentBlack) {
  Folder f;
  f.Png("key.png", 4, 4, [](uint32_t x, uint32_t) { return x == 1 ? 0xFFFF00FFu : 0xFF112233u; });
  GxTexture t;
  // The fourth argument is the colour that becomes transparent; column 1 holds it.
  ASSERT_TRUE(t.CreateFromFile(u"key.png", GXFMT_A8R8G8B8, 1, 0xFFFF00FFu, 0));
  GxColor a = 0, b = 0;
  t.GetPixel(1, 2, &a);
  t.GetPixel(2, 2, &b);
  // The keyed texel loses its alpha as well, while the other texels keep theirs.
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0xFF112233u);
  t.ReleaseAll();
}

// Each case writes a 2×1 PNG with libpng and checks that the decoder widens texel 0 to ARGB. A
// 4-bit gray of 4 becomes 0x44. A 16-bit channel keeps its high byte. A palette index takes its
// alpha from tRNS.
TEST(Texture, PngDecodingExpandsEveryColourType) {
  // gray 8-bit, gray+alpha, palette with transparency, 16-bit RGB
  struct Case {
    int colorType, depth;
    uint32_t want;
  } const cases[] = {
      {PNG_COLOR_TYPE_GRAY, 8, 0xFF404040u},
      {PNG_COLOR_TYPE_GRAY, 4, 0xFF444444u},
      {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 0x80404040u},
      {PNG_COLOR_TYPE_PALETTE, 8, 0x7F102030u},
      {PNG_COLOR_TYPE_RGB, 16, 0xFF123456u},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out, [](png_structp p, png_bytep d, png_size_t n) {
          auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
          v->insert(v->end(), d, d + n);
        },
        nullptr);
    // No interlacing, and default compression and filter.
    png_set_IHDR(png, info, 2, 1, c.depth, c.colorType, 0, 0, 0);
    png_color pal[1] = {{0x10, 0x20, 0x30}};
    png_byte trans[1] = {0x7F};
    if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
      png_set_PLTE(png, info, pal, 1);
      png_set_tRNS(png, info, trans, 1, nullptr);
    }
    png_write_info(png, info);
    // 16 bytes cover the widest row, two 16-bit RGB texels of 6 bytes each; zeros give palette
    // index 0 to both texels.
    uint8_t row[16] = {};
    if (c.colorType == PNG_COLOR_TYPE_GRAY && c.depth == 8) row[0] = row[1] = 0x40;
    if (c.colorType == PNG_COLOR_TYPE_GRAY && c.depth == 4) row[0] = 0x44;
    if (c.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) { row[0] = 0x40; row[1] = 0x80; row[2] = 0x40; row[3] = 0x80; }
    if (c.colorType == PNG_COLOR_TYPE_RGB) {
      const uint8_t px[6] = {0x12, 0x00, 0x34, 0x00, 0x56, 0x00};
      std::memcpy(row, px, 6);
      std::memcpy(row + 6, px, 6);
    }
    png_write_row(png, row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(PngDecodeMemory(out.data(), static_cast<uint32_t>(out.size()), px, w, h)) << c.colorType;
    ASSERT_EQ(w, 2u);
    EXPECT_EQ(px[0], c.want) << "colour type " << c.colorType << " depth " << c.depth;
  }
}

TEST(Texture, PngWriteRoundTrips) {
  tess_test::TempDir dir;
  // The samples include alpha 0, 1 and 0x7F, so exact equality shows that the writer stores
  // straight alpha without premultiplying.
  std::vector<uint32_t> px = {0xFF102030u, 0x80FFFFFFu, 0x00000000u, 0xFFABCDEFu, 0x7F7F7F7Fu, 0x01020304u};
  const GxString path = GxUtf8ToUtf16((dir.path() / "rt.png").string());
  ASSERT_TRUE(PngWriteFile(path, 3, 2, px.data()));
  std::string bytes = tess_test::ReadFile(dir.path() / "rt.png");
  std::vector<uint32_t> back;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(Decode(bytes, back, w, h));
  EXPECT_EQ(w, 3u);
  EXPECT_EQ(h, 2u);
  EXPECT_EQ(back, px);
  // The writer does not create missing directories; it reports failure.
  EXPECT_FALSE(PngWriteFile(GxUtf8ToUtf16((dir.path() / "no/such/dir/x.png").string()), 3, 2, px.data()));
}

TEST(Texture, DdsDecodesCompressedAndPlainFormats) {
  // colour block: c0 red, c1 blue; indices 0,1,2,3 in the first row
  const std::string block = std::string("\x00\xF8\x1F\x00", 4) + std::string("\xE4\x00\x00\x00", 4);
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<uint32_t> row;  // first four texels
  };
  // Only compared as fourcc values in the header; the decoder tells the formats apart by them.
  const uint32_t DXT1 = 0x31545844, DXT3 = 0x33545844, DXT5 = 0x35545844;
  std::vector<Case> cases;
  // Index 2 is (2·c0 + c1)/3 and index 3 is (c0 + 2·c1)/3: 2·255/3 = 170 = 0xAA and 255/3 = 85 =
  // 0x55.
  cases.push_back({"dxt1", DdsHeader(4, 4, 4, DXT1) + block, {0xFFFF0000u, 0xFF0000FFu, 0xFFAA0055u, 0xFF5500AAu}});
  // c0 <= c1: index 2 is the average, index 3 transparent black
  cases.push_back({"dxt1 1-bit alpha",
                   DdsHeader(4, 4, 4, DXT1) + std::string("\x1F\x00\x00\xF8", 4) + std::string("\xE4\x00\x00\x00", 4),
                   {0xFF0000FFu, 0xFFFF0000u, 0xFF7F007Fu, 0x00000000u}});
  // 4 bits of alpha per texel, low nibble first: 0x0F and then 0xF0 give 255, 0, 0, 255 ahead of
  // the same colour block.
  cases.push_back({"dxt3", DdsHeader(4, 4, 4, DXT3) + std::string("\x0F\xF0", 2) + std::string(6, '\0') + block,
                   {0xFFFF0000u, 0x000000FFu, 0x00AA0055u, 0xFF5500AAu}});
  // alpha 255 and 0 interpolated in eighths; indices 0, 1, 2, 7
  cases.push_back({"dxt5",
                   DdsHeader(4, 4, 4, DXT5) + std::string("\xFF\x00", 2) + std::string("\x88\x0E\x00\x00\x00\x00", 6) + block,
                   {0xFFFF0000u, 0x000000FFu, 0xDAAA0055u, 0x245500AAu}});
  std::string plain = DdsHeader(2, 1, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
  // Stored little-endian with the masks above, so each texel comes back equal to the 32-bit value
  // written.
  plain += Le32(0x80112233u) + Le32(0xFFFFFFFFu);
  cases.push_back({"a8r8g8b8", plain, {0x80112233u, 0xFFFFFFFFu}});
  std::string rgb565 = DdsHeader(2, 1, 0x40, 0, 16, 0xF800, 0x07E0, 0x001F);
  // Full 5- and 6-bit channels widen to 0xFF: red 0xF800 gives 0xFFFF0000 and green 0x07E0 gives
  // 0xFF00FF00.
  rgb565 += std::string("\x00\xF8\xE0\x07", 4);
  cases.push_back({"r5g6b5", rgb565, {0xFFFF0000u, 0xFF00FF00u}});
  for (const auto& c : cases) {
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(Decode(c.bytes, px, w, h)) << c.what;
    // Only the first row is compared; the ASSERT stops the test at the first case that does not
    // decode.
    for (size_t i = 0; i < c.row.size(); ++i) EXPECT_EQ(px[i], c.row[i]) << c.what << " texel " << i;
  }
}

TEST(Texture, ProbesReportSizesAndTheDdsDepthField) {
  Folder f;
  f.Png("probe.png", 33, 17, Pattern);
  // A 64×32 DXT1 picture has 16×8 blocks of 8 bytes, 1024 bytes in all, after a header whose depth
  // field is 7.
  std::string dds = DdsHeader(64, 32, 4, 0x31545844, 0, 0, 0, 0, 0, 7) + std::string(16 * 8 * 8, '\0');
  f.dir.Write("probe.dds", dds);
  GxImageInfo info;
  ASSERT_TRUE(GetInfoFromFile(u"probe.png", info));
  EXPECT_EQ(info.Width, 33u);
  EXPECT_EQ(info.Height, 17u);
  ASSERT_TRUE(GetInfoFromFile(u"probe.dds", info));
  EXPECT_EQ(info.Width, 64u);
  EXPECT_EQ(info.Height, 32u);
  EXPECT_EQ(info.Depth, 7u);
  GxTexture t;
  ASSERT_TRUE(t.CreateFromFile(u"probe.dds", 0, 1, 0, 0));
  EXPECT_EQ(t.GetWidth(), 64u);
  t.ReleaseAll();
}

TEST(Texture, BrokenPicturesFailWithAMessage) {
  Folder f;
  f.Png("good.png", 8, 8, Pattern);
  std::string good = tess_test::ReadFile(f.dir.path() / "good.png");
  f.dir.Write("truncated.png", good.substr(0, good.size() / 2));
  f.dir.Write("notpng.png", std::string(64, 'x'));
  f.dir.Write("short.png", "\x89PNG");
  f.dir.Write("bad.dds", DdsHeader(8, 8, 4, 0x31545844));  // no block data
  f.dir.Write("badformat.dds", DdsHeader(8, 8, 4, 0x12345678) + std::string(64, '\0'));
  // Bytes 16 to 23 are the IHDR width and height (8 signature, 4 length and 4 type bytes come
  // first); both become 0x7FFFFFFF.
  f.dir.Write("huge.png", good.substr(0, 16) + std::string("\x7F\xFF\xFF\xFF\x7F\xFF\xFF\xFF", 8) + good.substr(24));
  f.dir.Write("junk.bmp", "BMjunk");
  struct Case {
    const char16_t* name;
    const char* message;
  } const cases[] = {
      {u"missing.png", "Error/GetInfoFromFile Open error(Name:missing.png)"},
      {u"truncated.png", "Error/Texture CreateFromFile Failed(Name:\"truncated.png\" Size:8,8 データが無効です。)"},
      {u"notpng.png", "Error/GetInfoFromFile This file is not PNG image(Name:notpng.png)"},
      {u"short.png", "Error/GetInfoFromFile Read error(Name:short.png)"},
      {u"bad.dds", "Error/Texture CreateFromFile Failed(Name:\"bad.dds\""},
      {u"badformat.dds", "Error/Texture CreateFromFile Failed(Name:\"badformat.dds\""},
      {u"huge.png", "Error/Texture CreateFromFile Failed(Name:\"huge.png\""},
      {u"junk.bmp", "Error/GetInfoFromFile Failed(Name:junk.bmp)"},
  };
  // An unchanged count at the end shows that no failed load leaves a device resource registered.
  const size_t before = GxD3DResourceManage::Instance().GetCount();
  for (const auto& c : cases) {
    GxTexture t;
    EXPECT_FALSE(t.CreateFromFile(c.name, 0, 1, 0, 0));
    EXPECT_TRUE(t.IsFailed());
    // Missing, non-PNG and short files fail already in the probe; the others pass it and fail
    // while decoding.
    EXPECT_NE(f.Error().find(c.message), std::string::npos) << c.message << "\n" << f.Error();
    // The factory also returns null for these names, so no broken texture is registered for
    // sharing.
    EXPECT_EQ(GxTextureFactory::Instance().Create(c.name, TEXTYPE_FILE), nullptr);
  }
  EXPECT_EQ(GxD3DResourceManage::Instance().GetCount(), before);
}

TEST(Texture, PngWhoseFirstChunkIsNotTheHeaderIsTurnedDown) {
  // The probes read the size where the IHDR chunk must be; a file with
  // another chunk first had them report its bytes as the size while the
  // decoder gave the real one, so textures were made at a size that was
  // not the picture's.
  const uint32_t one = 0xFF336699u;
  std::vector<uint8_t> good;
  ASSERT_TRUE(PngEncodeMemory(1, 1, &one, good));
  const std::string sig(reinterpret_cast<const char*>(good.data()), 8);
  const std::string rest(reinterpret_cast<const char*>(good.data()) + 8, good.size() - 8);
  // The extra chunk sits between the signature and IHDR, where the probe expects the size.
  const std::string bad = sig + PngChunk("prVt", std::string("\x00\x00\x7F\xFF\x00\x00\x7F\xFF", 8)) + rest;
  const auto* b = reinterpret_cast<const uint8_t*>(bad.data());
  GxImageInfo info;
  EXPECT_FALSE(GetInfoFromMemory(b, static_cast<uint32_t>(bad.size()), info));
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  EXPECT_FALSE(PngDecodeMemory(b, static_cast<uint32_t>(bad.size()), px, w, h));
  EXPECT_FALSE(Decode(bad, px, w, h));
  // The failed decode leaves px empty.
  EXPECT_TRUE(px.empty());
  Folder f;
  f.dir.Write("chunkfirst.png", bad);
  EXPECT_FALSE(GetInfoFromFile(u"chunkfirst.png", info));
  EXPECT_NE(f.Error().find("This file is not PNG image(Name:chunkfirst.png)"), std::string::npos) << f.Error();
  // the picture without the extra chunk still loads
  ASSERT_TRUE(Decode(sig + rest, px, w, h));
  EXPECT_EQ(px, std::vector<uint32_t>{one});
}

TEST(Texture, HeadersClaimingMoreThanTheFileHoldsAllocateNoPixels) {
  // 16384 x 16384 pixels (1 GiB decoded) claimed by files of a few hundred
  // bytes: they fail before the pixels are allocated, so the peak memory of
  // the process does not grow by anything near that.
  const std::string dxt1 = DdsHeader(16384, 16384, 4, 0x31545844) + std::string(64, '\0');
  // A plain 32-bit picture whose header asks for 16384² texels but which has 4 bytes of texel
  // data.
  const std::string plain = DdsHeader(16384, 16384, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u) + Le32(0);
  const std::string ihdr("\x00\x00\x40\x00\x00\x00\x40\x00\x08\x06\x00\x00\x00", 13);  // RGBA, 8 bits
  const std::string raw(1000, '\0');
  std::vector<uint8_t> z(compressBound(static_cast<uLong>(raw.size())));
  uLongf zn = static_cast<uLongf>(z.size());
  // 1000 zero bytes packed, while 16384 rows of 1 + 65536 bytes, about 1 GiB, would be needed; the
  // decoder must give up before it allocates them.
  ASSERT_EQ(compress(z.data(), &zn, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size())), Z_OK);
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", ihdr) +
                          PngChunk("IDAT", std::string(reinterpret_cast<const char*>(z.data()), zn)) +
                          PngChunk("IEND", "");
  const long before = PeakKb();
  for (const std::string* bytes : {&dxt1, &plain, &png}) {
    GxImageInfo info;
    ASSERT_TRUE(GetInfoFromMemory(reinterpret_cast<const uint8_t*>(bytes->data()),
                                  static_cast<uint32_t>(bytes->size()), info));
    EXPECT_EQ(info.Width, 16384u);
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    EXPECT_FALSE(Decode(*bytes, px, w, h)) << bytes->substr(0, 4);
    EXPECT_TRUE(px.empty());
  }
  // 256 MiB is far below the 1 GiB that any allocation of these pictures would need.
  EXPECT_LT(PeakKb() - before, 256 * 1024) << "kilobytes";
  // a picture that packs very well is still within what its file can hold
  std::vector<uint32_t> flat(1024 * 1024, 0xFF000000u), back;
  std::vector<uint8_t> small;
  // 1024×1024 black texels pack into a small file, and the size check must still let this real
  // picture decode.
  ASSERT_TRUE(PngEncodeMemory(1024, 1024, flat.data(), small));
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(PngDecodeMemory(small.data(), static_cast<uint32_t>(small.size()), back, w, h));
  EXPECT_EQ(back, flat);
}

TEST(Texture, LockingTwiceFails) {
  Folder f;
  GxTexture t;
  // The error text below shows the name lowered to "lockme".
  ASSERT_TRUE(t.CreateTexture(u"LockMe", 4, 4, 0, 1));
  uint8_t* bits = nullptr;
  ASSERT_TRUE(t.LockRect(nullptr, &bits, nullptr, nullptr, nullptr, nullptr, false));
  EXPECT_TRUE(t.IsLocked());
  // The second lock fails and leaves the first one held, so the unlock below still succeeds.
  EXPECT_FALSE(t.LockRect(nullptr, &bits, nullptr, nullptr, nullptr, nullptr, false));
  EXPECT_NE(f.Error().find("Error/Texture LockRect Failed(Name:\"lockme\" Size:4,4 Texture Already Locked)"),
            std::string::npos);
  EXPECT_TRUE(t.UnlockRect());
  EXPECT_FALSE(t.IsLocked());
  t.ReleaseAll();
}

TEST(Texture, MultiBlendCompositesStraightAlpha) {
  Folder f;
  f.Png("base.png", 4, 4, [](uint32_t, uint32_t) { return 0x80C80000u; });       // alpha 128, red 200
  f.Png("layer.png", 2, 2, [](uint32_t, uint32_t) { return 0x40640000u; });      // alpha 64, red 100
  GxTexture t;
  // The missing middle layer is logged and skipped; the load still succeeds with the two layers
  // that exist.
  ASSERT_TRUE(t.CreateFromFileMultiBlend(u"blend", {u"base.png", u"missing.png", u"layer.png"}, GXFMT_A8R8G8B8, 1));
  GxColor in = 0, out = 0;
  t.GetPixel(1, 1, &in);
  t.GetPixel(3, 3, &out);
  EXPECT_EQ(in, 0x9F9F0000u);  // C = 255*64 + 128*191 = 40768: alpha 159, red 6521600 / 40768 = 159
  EXPECT_EQ(out, 0x80C80000u);
  EXPECT_NE(f.Error().find("Error/Texture CreateFromFileMultiBlend Failed(Name:\"missing.png\")"), std::string::npos);
  t.ReleaseAll();
}

TEST(Texture, CopyFromConvertsAndClips) {
  GxTexture src32, dst16, dst32;
  ASSERT_TRUE(src32.CreateTexture(u"copy_src", 8, 8, GXFMT_A8R8G8B8, 1));
  ASSERT_TRUE(dst16.CreateTexture(u"copy_dst16", 8, 8, GXFMT_A4R4G4B4, 1));
  ASSERT_TRUE(dst32.CreateTexture(u"copy_dst32", 8, 8, GXFMT_A8R8G8B8, 1));
  src32.Fill(0xFFF0A050u);
  GxGfxRect r{0, 0, 8, 8};
  EXPECT_TRUE(dst16.CopyFrom(&src32, &r, 6, 6));  // only 2 x 2 fit
  GxColor c = 0;
  dst16.GetPixel(7, 7, &c);
  // 0xF0A050 in 4 bits is F, A, 5; reading back repeats each nibble, giving FF, AA, 55.
  EXPECT_EQ(c, 0xFFFFAA55u);  // 4 bits per channel, read back widened
  dst16.GetPixel(5, 5, &c);
  EXPECT_EQ(c, 0u);
  // A null rectangle copies the whole source, converting 4-bit texels back to 8-bit.
  EXPECT_TRUE(dst32.CopyFrom(&dst16, nullptr, 0, 0));
  dst32.GetPixel(7, 7, &c);
  EXPECT_EQ(c, 0xFFFFAA55u);
  src32.ReleaseAll();
  dst16.ReleaseAll();
  dst32.ReleaseAll();
}

TEST(Texture, UsedMemoryCountsBytesPerTexelAndMipChains) {
  EXPECT_EQ(GxBytesPerTexel(GXFMT_A8R8G8B8), 4u);
  EXPECT_EQ(GxBytesPerTexel(GXFMT_A4R4G4B4), 2u);
  EXPECT_EQ(GxBytesPerTexel(GXFMT_L8), 1u);
  EXPECT_EQ(GxBytesPerTexel(GXFMT_A16B16G16R16F), 8u);
  EXPECT_EQ(GxBytesPerTexel(GXFMT_A32B32G32R32F), 16u);
  EXPECT_EQ(GxBytesPerTexel(GXFMT_DXT1), 4u);
  GxTexture full, single;
  ASSERT_TRUE(full.CreateTexture(u"mem_full", 256, 256, GXFMT_A8R8G8B8, 0));
  ASSERT_TRUE(single.CreateTexture(u"mem_one", 100, 60, GXFMT_A4R4G4B4, 1));
  // A full chain (0 levels asked) is counted as one and a half times level 0: 256·256·4·3/2 =
  // 393216 bytes.
  EXPECT_EQ(full.GetUsedMemory(), 256u * 256 * 4 * 3 / 2);
  // 100×60 rounds up to 128×64 at 2 bytes per texel: 16384 bytes.
  EXPECT_EQ(single.GetUsedMemory(), 128u * 64 * 2);
  const uint64_t total = GxD3DResourceManage::Instance().GetUsedMemory();
  EXPECT_GE(total, full.GetUsedMemory() + single.GetUsedMemory());
  full.ReleaseAll();
  single.ReleaseAll();
  EXPECT_EQ(GxTextureSizeFor(0), 1u);
  EXPECT_EQ(GxTextureSizeFor(129), 256u);
  // No 32-bit power of two is at least 0x80000001, so 0 is returned.
  EXPECT_EQ(GxTextureSizeFor(0x80000001u), 0u);
}

TEST(Texture, FlexTextureTilesDrawTexelExact) {
  Folder f;
  f.Png("wide.png", 300, 140, Pattern);
  auto& fac = GxTextureFlexFactory::Instance();
  GxTextureFlex* t = fac.Create(u"Wide.png", TEXTYPE_FILE);
  ASSERT_NE(t, nullptr);
  // 300×140 becomes 3 tiles across and 2 down.
  EXPECT_EQ(t->GetTilesX(), 3u);
  EXPECT_EQ(t->GetTilesY(), 2u);
  // A case-insensitive match returns the same flex texture with another reference, hence the two
  // releases below.
  EXPECT_EQ(fac.Create(u"WIDE.PNG", TEXTYPE_FILE), t);
  Fresh();
  GxDraw2D::DrawFlexSprite(t, 10, 20, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{}, 0xFFFFFFFFu, 0, 1);
  Picture p = Read();
  Save(p, "flex_sprite.png");
  // Columns and rows on both sides of 128 and at the far edges check, with point filtering, that
  // every sampled texel matches the file across tiles.
  for (uint32_t x : {0u, 127u, 128u, 200u, 299u})
    for (uint32_t y : {0u, 127u, 128u, 139u}) EXPECT_EQ(p.at(10 + x, 20 + y), Pattern(x, y)) << x << "," << y;
  fac.Release(t);
  fac.Release(t);
  EXPECT_EQ(fac.Find(u"wide.png"), nullptr);
}

TEST(Texture, DeferredTextureLoadsWhenItsJobRuns) {
  Folder f;
  f.Png("later.png", 20, 10, Pattern);
  auto& fac = GxTextureFactory::Instance();
  GxTexture* t = fac.CreateDeferred(u"later.png", TEXTYPE_FILE);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetRefCount(), 1);
  // A deferred texture is registered with no device texture until its job runs.
  EXPECT_EQ(t->GetTexture(), nullptr);
  EXPECT_EQ(t->GetJobName(), u"later.png");
  // Running the job on this thread loads the file and adds no reference.
  t->Execute(nullptr, nullptr);
  ASSERT_NE(t->GetTexture(), nullptr);
  EXPECT_EQ(t->GetImageWidth(), 20u);
  EXPECT_EQ(t->GetRefCount(), 1);
  fac.Release(t);
}

TEST(Texture, LoadingJobOnAWorkerThreadDrawsOnTheDeviceThread) {
  Folder f;
  f.Png("worker.png", 16, 8, Pattern);
  auto& fac = GxTextureFactory::Instance();
  GxTexture* t = fac.CreateDeferred(u"worker.png", TEXTYPE_FILE);
  ASSERT_NE(t, nullptr);
  std::thread job([t] { t->Execute(nullptr, nullptr); });
  job.join();
  ASSERT_NE(t->GetTexture(), nullptr);
  // A load on a worker only marks the texture pending; the upload happens when the device thread
  // next uses it.
  EXPECT_TRUE(t->GetTexture()->m_Pending);
  Fresh();
  GxDraw2D::DrawSprite(t, 40, 40, GxGfxFRect{0, 0, 16, 8}, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{}, GxGfxVec2{},
                       0xFFFFFFFFu, 0, 1);
  EXPECT_FALSE(t->GetTexture()->m_Pending);
  Picture p = Read();
  EXPECT_EQ(p.at(40 + 15, 40 + 7), Pattern(15, 7));
  // texels changed on a worker reach the device at the next use
  std::thread fill([t] { t->Fill(0xFF00FF00u); });
  fill.join();
  Fresh();
  GxDraw2D::DrawSprite(t, 40, 40, GxGfxFRect{0, 0, 16, 8}, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{}, GxGfxVec2{},
                       0xFFFFFFFFu, 0, 1);
  EXPECT_EQ(Read().at(41, 41), 0xFF00FF00u);
  fac.Release(t);
}

// A texture's GL name released on another thread is not leaked: it is
// queued and deleted by the device thread at the next present.
TEST(Texture, NamesReleasedOffTheDeviceThreadAreDeletedAtThePresent) {
  ASSERT_TRUE(StartDevice());
  auto* t = new GxTexture;
  ASSERT_TRUE(t->CreateTexture(u"offthread", 64, 64));
  const uint32_t name = t->GetGLTexture();
  ASSERT_NE(name, 0u);
  EXPECT_EQ(gGL.IsTexture(name), GL_TRUE);
  std::thread worker([t] {
    t->ReleaseAll();
    delete t;
  });
  worker.join();
  // The worker's release queued the name instead of deleting it.
  EXPECT_EQ(GxGraphics::GetQueuedDeletionCount(), 1u);
  EXPECT_EQ(gGL.IsTexture(name), GL_TRUE);  // not yet: only the device thread deletes
  GxGraphics::BeginScene();
  GxGraphics::EndScene();
  // Present drains the queue on the device thread.
  GxGraphics::Present();
  EXPECT_EQ(GxGraphics::GetQueuedDeletionCount(), 0u);
  EXPECT_EQ(gGL.IsTexture(name), GL_FALSE);
}

// A loading job reloads a texture on a worker while the device thread keeps
// drawing it: the device thread never sees a half-replaced texture (it
// draws the old one, the new one, or nothing while the load holds the
// lock), and the replaced GL names are all deleted.
TEST(Texture, DrawingWhileAWorkerReloadsIsSafe) {
  Folder f;
  f.Png("reload.png", 32, 32, Pattern);
  ASSERT_TRUE(StartDevice());
  auto& fac = GxTextureFactory::Instance();
  GxTexture* t = fac.Create(u"reload.png", TEXTYPE_FILE);
  ASSERT_NE(t, nullptr);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    // At most 40 reloads; stop is set only by the worker, and it ends the drawing loop below.
    for (int i = 0; i < 40 && !stop; ++i) t->ReloadFromFile();
    stop = true;
  });
  int drawn = 0;
  // at least one draw, however soon the worker is done on a busy machine
  do {
    Fresh();
    GxDraw2D::DrawSprite(t, 0, 0, GxGfxFRect{0, 0, 32, 32}, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{}, GxGfxVec2{},
                         0xFFFFFFFFu, 0, 1);
    // Flushing on each pass makes the draws run between reloads, not in one batch at the end.
    GxGraphics::Flush();
    ++drawn;
  } while (!stop);
  worker.join();
  GxGraphics::BeginScene();
  GxGraphics::EndScene();
  GxGraphics::Present();
  // Every name replaced by a reload has been deleted by this present.
  EXPECT_EQ(GxGraphics::GetQueuedDeletionCount(), 0u);
  Fresh();
  GxDraw2D::DrawSprite(t, 0, 0, GxGfxFRect{0, 0, 32, 32}, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{}, GxGfxVec2{},
                       0xFFFFFFFFu, 0, 1);
  EXPECT_EQ(Read().at(31, 31), Pattern(31, 31));
  EXPECT_GT(drawn, 0);
  fac.Release(t);
}

// Surfaces stretch-copy between device surfaces (a blit) and through memory
// (scratch surfaces, mixed pairs), with point or linear filtering.
TEST(Surface, StretchRectFromCopiesAndScales) {
  ASSERT_TRUE(StartDevice());
  Folder f;
  GxSurface scratch, bigScratch, target, bigTarget;
  ASSERT_TRUE(scratch.CreateScratch(std::string("src"), 2, 2, GXFMT_A8R8G8B8));  // the narrow-name twin
  ASSERT_TRUE(bigScratch.CreateScratch(u"dst", 4, 4, GXFMT_A8R8G8B8));
  const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  // Texels 0 to 3 fill the 2×2 scratch row by row: red, green / blue, white.
  for (int i = 0; i < 4; ++i) GxStoreTexel(&scratch.GetMemory()[i * 4], 4, colours[i]);
  // memory to memory, point filter: each source texel becomes a 2 x 2 block
  ASSERT_TRUE(bigScratch.StretchRectFrom(nullptr, &scratch, nullptr, GXTEXF_POINT));
  auto texel = [](GxSurface& s, int x, int y) {
    return GxLoadTexel(&s.GetMemory()[(static_cast<size_t>(y) * s.GetWidth() + x) * 4], 4);
  };
  // Point doubling maps (1, 1) to source (0, 0), (2, 1) to (1, 0), (1, 3) to (0, 1) and (3, 3) to
  // (1, 1).
  EXPECT_EQ(texel(bigScratch, 1, 1), colours[0]);
  EXPECT_EQ(texel(bigScratch, 2, 1), colours[1]);
  EXPECT_EQ(texel(bigScratch, 1, 3), colours[2]);
  EXPECT_EQ(texel(bigScratch, 3, 3), colours[3]);
  // memory to device, then device to device (blit), read back
  ASSERT_TRUE(target.CreateRenderTarget(u"rt_small", 4, 4, GXFMT_A8R8G8B8));
  ASSERT_TRUE(bigTarget.CreateRenderTarget(u"rt_big", 8, 8, GXFMT_A8R8G8B8));
  ASSERT_TRUE(target.StretchRectFrom(nullptr, &bigScratch, nullptr, GXTEXF_POINT));
  const GxGfxRect quarter{4, 4, 8, 8};
  // The destination rectangle is the bottom-right 4×4 of the 8×8 target; right and bottom are
  // exclusive, since 8 is accepted while 9 is refused.
  ASSERT_TRUE(bigTarget.StretchRectFrom(&quarter, &target, nullptr, GXTEXF_POINT));
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(GxGraphics::ReadPixels(&bigTarget, px, w, h));
  // Target texel (5, 5) is small-target texel (1, 1), which came from the red 2×2 block.
  EXPECT_EQ(px[5 * 8 + 5], colours[0]);
  EXPECT_EQ(px[7 * 8 + 7], colours[3]);
  EXPECT_EQ(px[1 * 8 + 1], 0u);  // outside the destination rectangle
  // device to memory
  GxSurface back;
  ASSERT_TRUE(back.CreateSystemMemory(u"back", 4, 4, GXFMT_A8R8G8B8));
  ASSERT_TRUE(back.StretchRectFrom(nullptr, &bigTarget, &quarter, GXTEXF_POINT));
  // The quarter is read back whole, so back (3, 0) is bigScratch (3, 0), which is source (1, 0),
  // green.
  EXPECT_EQ(texel(back, 3, 0), colours[1]);
  // bad rectangles and the surface itself are refused
  const GxGfxRect outside{0, 0, 9, 9};
  EXPECT_FALSE(bigTarget.StretchRectFrom(&outside, &target, nullptr, GXTEXF_POINT));
  EXPECT_FALSE(target.StretchRectFrom(nullptr, &target, nullptr, GXTEXF_POINT));
  EXPECT_NE(f.Error().find("Error/Surface StretchRectFrom Failed"), std::string::npos) << f.Error();
  // a reference taken through GetSurfaceRef keeps the surface alive
  EXPECT_EQ(target.GetSurfaceRef(), &target);
  // GetSurfaceRef returns the surface itself with one more reference; Release drops it again
  // without destroying the surface.
  EXPECT_EQ(target.GetRefCount(), 2);
  target.Release();
  EXPECT_EQ(target.GetRefCount(), 1);
  EXPECT_EQ(target.GetObjType(), OBJTYPE_RENDERTARGET);
  // narrow-name saving writes a PNG
  ASSERT_TRUE(bigScratch.SaveToFile(std::string("stretched.png")));
  std::vector<uint32_t> png;
  ASSERT_TRUE(Decode(tess_test::ReadFile(f.dir.path() / "stretched.png"), png, w, h));
  EXPECT_EQ(png[0], colours[0]);
  for (GxSurface* s : {&scratch, &bigScratch, &target, &bigTarget, &back}) s->ReleaseAll();
}

// A texture's level 0 as a surface: the managed texture's system copy, the
// render target's memory texture; changes made through the apply operations
// reach the device; the reference operations add references.
TEST(Texture, SurfacesOfATextureShareItsStorage) {
  ASSERT_TRUE(StartDevice());
  Folder f;
  GxTexture managed;
  ASSERT_TRUE(managed.CreateTexture(u"managed", 4, 4, GXFMT_A8R8G8B8));
  ASSERT_TRUE(managed.Fill(0xFF112233u));
  std::unique_ptr<GxSurface> s = managed.GetSurface();
  ASSERT_NE(s, nullptr);
  // The view shares the texture's GL name and memory rather than owning storage.
  EXPECT_TRUE(s->IsView());
  EXPECT_EQ(s->GetWidth(), 4u);
  EXPECT_EQ(s->GetGLTexture(), managed.GetGLTexture());
  EXPECT_EQ(GxLoadTexel(s->GetMemory().data(), 4), 0xFF112233u);
  EXPECT_EQ(managed.GetMemorySurface(), nullptr);  // only render targets have one
  // Changes made through the view are visible to GetPixel at once and reach the device at the next
  // draw.
  ASSERT_TRUE(managed.ApplyToSurface([](GxSurface& view) {
    GxStoreTexel(view.GetMemory().data(), 4, 0xFF00FF00u);
    return true;
  }));
  GxColor c = 0;
  ASSERT_TRUE(managed.GetPixel(0, 0, &c));
  EXPECT_EQ(c, 0xFF00FF00u);
  Fresh();
  GxDraw2D::DrawSprite(&managed, 10, 10, GxGfxFRect{0, 0, 4, 4}, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{},
                       GxGfxVec2{}, 0xFFFFFFFFu, 0, 1);
  EXPECT_EQ(Read().at(10, 10), 0xFF00FF00u);  // uploaded
  s.reset();  // the view goes; the texture keeps its storage
  EXPECT_NE(managed.GetGLTexture(), 0u);

  GxTexture rt;
  ASSERT_TRUE(rt.CreateRenderTarget(u"rt", 4, 4, GXFMT_A8R8G8B8));
  // A render target's memory surface is in system memory; the apply step pushes the write to the
  // device, as the read-back shows.
  ASSERT_TRUE(rt.ApplyToMemorySurface([](GxSurface& mem) {
    EXPECT_EQ(mem.GetPool(), static_cast<uint32_t>(GXPOOL_SYSTEMMEM));
    GxStoreTexel(mem.GetMemory().data() + 4, 4, 0xFF0000FFu);  // texel (1, 0)
    return true;
  }));
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(GxGraphics::ReadPixels(&rt, px, w, h));
  EXPECT_EQ(px[1], 0xFF0000FFu);
  EXPECT_NE(rt.GetSurface(), nullptr);

  EXPECT_EQ(rt.GetTextureRef(), rt.GetTexture());
  EXPECT_NE(rt.GetMemoryTextureRef(), nullptr);
  // GetTextureRef and GetMemoryTextureRef each add a reference to the one the texture already
  // held: 1 + 2 = 3.
  EXPECT_EQ(rt.GetRefCount(), 3);
  rt.Release();
  rt.Release();
  // A managed texture has no memory texture, so the call returns null and adds no reference.
  EXPECT_EQ(managed.GetMemoryTextureRef(), nullptr);
  EXPECT_EQ(managed.GetRefCount(), 1);
  rt.ReleaseAll();
  managed.ReleaseAll();
}
