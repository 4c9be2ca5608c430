// Exact pixels of the 2D primitives: blend arithmetic, fill rule, texel-exact
// sprites, culling and the colour rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx_test_env.h"
#include "graphics/draw2d.h"
#include "graphics/texture.h"

using namespace gfx_test;

namespace {

// Fills all five diffuse entries with one colour and all five specular entries with one value, so
// DrawColorRect draws a flat rectangle; blend mode 1 is the mode the tests below expect to write
// the source unchanged.
void Rect(float l, float t, float r, float b, GxColor c, int blend = 1, GxColor specular = 0) {
  const GxColor d[5] = {c, c, c, c, c};
  const GxColor s[5] = {specular, specular, specular, specular, specular};
  GxDraw2D::DrawColorRect(GxGfxFRect{l, t, r, b}, d, s, blend);
}

// Extracts the 8-bit channel at bit shift s, for example Ch(0x80408CC0u, 16) is 0x40 and
// Ch(0x80408CC0u, 24) is 0x80.
int Ch(uint32_t c, int s) { return static_cast<int>((c >> s) & 0xFF); }

}  // namespace

// The rectangle 10,20 to 30,50 must cover x 10..29 and y 20..49; the scan runs two pixels beyond
// each edge, so column 30 and row 50 must stay black while 29 and 49 are red.
TEST(Draw2D, ColorRectFillRuleCoversHalfOpenPixelRange) {
  Fresh();
  Rect(10, 20, 30, 50, 0xFFFF0000u);
  Picture p = Read();
  Save(p, "fill_rule.png");
  for (int y = 18; y < 53; ++y) {
    for (int x = 8; x < 33; ++x) {
      const bool inside = x >= 10 && x < 30 && y >= 20 && y < 50;
      // Alpha is masked off so only the colour takes part in the comparison.
      EXPECT_EQ(p.at(x, y) & 0xFFFFFF, inside ? 0xFF0000u : 0u) << x << "," << y;
    }
  }
}

namespace {

// Reference arithmetic of the ten blend modes on 0..1 channels.
struct Rgba {
  // Each channel is a fraction from 0 to 1.
  double r, g, b, a;
};
// Reads the packed colour as ARGB, so 0x80408CC0u gives r 64/255, g 140/255, b 192/255 and a
// 128/255.
Rgba Unpack(uint32_t c) { return {Ch(c, 16) / 255.0, Ch(c, 8) / 255.0, Ch(c, 0) / 255.0, Ch(c, 24) / 255.0}; }

Rgba Expected(int mode, Rgba s, Rgba d) {
  // Doubled values saturate at 1 before the default alpha blend runs, so a source channel of 0x99
  // counts as 1.0.
  if (mode == 4) {  // modulate x2 on colour and alpha
    s = {std::min(1.0, s.r * 2), std::min(1.0, s.g * 2), std::min(1.0, s.b * 2), std::min(1.0, s.a * 2)};
  }
  auto f = [&](double cs, double cd) -> double {
    switch (mode) {
      case 1: return cs;
      case 3: return cs * s.a + cd;
      // Subtracts the weighted source from the weighted destination, so an opaque source always
      // yields 0 after clamping.
      case 5: return cd * (1 - s.a) - cs * s.a;
      case 6: return cd * cs;
      case 7: return cs * (1 - cd) + cd * (1 - cs);
      case 9: return cs * (1 - cd) + cd;
      case 10: return cs - cd;
      // Modes 8 and 11, which the loop below also draws, fall to this ordinary source-alpha blend.
      default: return cs * s.a + cd * (1 - s.a);  // 2, 4, 8 and others
    }
  };
  auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
  // Colour results are clamped to 0..1, so mode 10 with source 0x10 over destination 0x40 gives 0;
  // alpha is the source's own in mode 1 and the larger of the two in every other mode.
  Rgba o{clamp(f(s.r, d.r)), clamp(f(s.g, d.g)), clamp(f(s.b, d.b)), mode == 1 ? s.a : std::max(s.a, d.a)};
  return o;
}

}  // namespace

TEST(Draw2D, BlendModesFollowTheirArithmetic) {
  // Destinations: half-transparent mixed colour, opaque black and almost transparent white.
  const uint32_t kDst[] = {0x80408CC0u, 0xFF000000u, 0x20FFFFFFu};
  // Sources include an opaque white and a fully transparent red, the cases where alpha weights
  // reach their limits.
  const uint32_t kSrc[] = {0x9933CC66u, 0xFFFFFFFFu, 0x40808080u, 0x00FF0000u};
  for (int mode = 1; mode <= 11; ++mode) {
    Fresh();
    int cell = 0;
    for (uint32_t d : kDst) {
      for (uint32_t s : kSrc) {
        // Each destination and source pair gets its own 8-pixel cell along the top row, twelve
        // cells in all.
        const float x = static_cast<float>(cell * 8);
        // Mode 1 stores the destination exactly, alpha included, before the source is blended over
        // it.
        Rect(x, 0, x + 8, 8, d, 1);  // destination, written as is
        Rect(x, 0, x + 8, 8, s, mode);
        ++cell;
      }
    }
    Picture p = Read();
    cell = 0;
    for (uint32_t d : kDst) {
      for (uint32_t s : kSrc) {
        const Rgba e = Expected(mode, Unpack(s), Unpack(d));
        // The cell centre is sampled so edge coverage cannot affect the result.
        const uint32_t got = p.at(cell * 8 + 4, 4);
        // Expected channels are rounded to 0..255 and the checks allow a difference of one for
        // rounding in the blend hardware.
        const int er = static_cast<int>(std::lround(e.r * 255)), eg = static_cast<int>(std::lround(e.g * 255));
        const int eb = static_cast<int>(std::lround(e.b * 255)), ea = static_cast<int>(std::lround(e.a * 255));
        EXPECT_LE(std::abs(Ch(got, 16) - er), 1) << "mode " << mode << " src " << std::hex << s << " dst " << d;
        EXPECT_LE(std::abs(Ch(got, 8) - eg), 1) << "mode " << mode << " src " << std::hex << s << " dst " << d;
        EXPECT_LE(std::abs(Ch(got, 0) - eb), 1) << "mode " << mode << " src " << std::hex << s << " dst " << d;
        EXPECT_LE(std::abs(Ch(got, 24) - ea), 1) << "mode " << mode << " src " << std::hex << s << " dst " << d;
        ++cell;
      }
    }
  }
}

// Worked cases: mode 3 adds 0x102030 and 0x203040 to give 0x305070; mode 10 subtracts 0x102030
// from 0x405060 to give 0x303030, and the reverse order clamps to zero.
TEST(Draw2D, BlendModesAreExactOnOpaqueAndEmptySources) {
  // with source alpha 0 or 1 and whole-number channels no rounding is involved
  struct Case {
    int mode;
    uint32_t dst, src, want;
  } const cases[] = {
      {1, 0xFF123456u, 0x80ABCDEFu, 0x80ABCDEFu},  // blending off: the source as is
      {2, 0xFF123456u, 0xFFABCDEFu, 0xFFABCDEFu},
      {2, 0x40123456u, 0x00ABCDEFu, 0x40123456u},  // alpha is the maximum of both
      {3, 0xFF102030u, 0xFF203040u, 0xFF305070u},
      {5, 0xFF808080u, 0xFF202020u, 0xFF000000u},
      {6, 0xFF80FF00u, 0xFFFFFFFFu, 0xFF80FF00u},
      {9, 0xFF000000u, 0xFF406080u, 0xFF406080u},
      {10, 0xFF102030u, 0xFF405060u, 0xFF303030u},
      {10, 0xFF405060u, 0xFF102030u, 0xFF000000u},
  };
  for (const auto& c : cases) {
    // Each case relies on the cleared picture holding c.dst as the destination colour.
    Fresh(c.dst);
    Rect(0, 0, 4, 4, c.src, c.mode);
    EXPECT_EQ(Read().at(1, 1), c.want) << "mode " << c.mode;
  }
}

// The specular 0x102030 is added to the diffuse 0x204060, giving 0x306090; its zero alpha leaves
// the opaque alpha as it is.
TEST(Draw2D, SpecularColourIsAddedAfterTheTextureStage) {
  Fresh(0xFF000000u);
  Rect(0, 0, 4, 4, 0xFF204060u, 1, 0x00102030u);
  EXPECT_EQ(Read().at(1, 1), 0xFF306090u);
}

TEST(Draw2D, SpritesAreTexelExactAtOneToOne) {
  GxTexture tex;
  ASSERT_TRUE(tex.CreateTexture(u"sprite_exact", 4, 4, GXFMT_A8R8G8B8, 1));
  uint8_t* bits = nullptr;
  uint32_t pitch = 0;
  ASSERT_TRUE(tex.LockRect(nullptr, &bits, &pitch, nullptr, nullptr, nullptr, false));
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      // Each texel gets a unique colour, for example x 3, y 2 gives red 180, green 120 and blue
      // 50, so any shift or mix would be visible.
      const uint32_t v = 0xFF000000u | (x * 60) << 16 | (y * 60) << 8 | (x * 16 + y);
      // Rows are addressed through the returned pitch, which need not equal four bytes times the
      // width.
      std::memcpy(bits + y * pitch + x * 4, &v, 4);
    }
  ASSERT_TRUE(tex.UnlockRect());
  // Both filters must give identical exact texels, which holds only if every pixel centre samples
  // a texel centre at one to one.
  for (uint32_t filter : {GXTEXF_POINT, GXTEXF_LINEAR}) {
    Fresh();
    GxGraphics::SetTextureFilter(filter);
    GxDraw2D::DrawSprite(&tex, 100, 50, GxGfxFRect{0, 0, 4, 4}, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{},
                         GxGfxVec2{}, 0xFFFFFFFFu, 0, 2);
    Picture p = Read();
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(p.at(100 + x, 50 + y), 0xFF000000u | (x * 60) << 16 | (y * 60) << 8 | (x * 16 + y))
            << "filter " << filter << " at " << x << "," << y;
    // The pixel left of the sprite and the one right of its last column must stay black, so the
    // sprite neither grows nor shifts.
    EXPECT_EQ(p.at(99, 50) & 0xFFFFFF, 0u);
    EXPECT_EQ(p.at(104, 53) & 0xFFFFFF, 0u);
  }
  tex.ReleaseAll();
}

TEST(Draw2D, AlphaTestAndStageOpsSelectTheirProgram) {
  // one program per state combination: each function, reference and stage
  // op must reach the shader, and changing them between draws must switch
  GxTexture tex;
  ASSERT_TRUE(tex.CreateTexture(u"alpha_steps", 3, 1, GXFMT_A8R8G8B8, 1));
  uint8_t* bits = nullptr;
  uint32_t pitch = 0;
  ASSERT_TRUE(tex.LockRect(nullptr, &bits, &pitch, nullptr, nullptr, nullptr, false));
  // The three alphas lie below, equal to and above the reference 0x80 set below.
  const uint32_t texels[3] = {0x40FF0000u, 0x80FF0000u, 0xC0FF0000u};
  std::memcpy(bits, texels, sizeof(texels));
  ASSERT_TRUE(tex.UnlockRect());
  struct Case {
    uint32_t func;
    bool kept[3];  // alpha 0x40, 0x80, 0xC0 against the reference 0x80
  } const cases[] = {
      {GXCMP_NEVER, {false, false, false}},  {GXCMP_LESS, {true, false, false}},
      {GXCMP_EQUAL, {false, true, false}},   {GXCMP_LESSEQUAL, {true, true, false}},
      {GXCMP_GREATER, {false, false, true}}, {GXCMP_NOTEQUAL, {true, false, true}},
      {GXCMP_GREATEREQUAL, {false, true, true}}, {GXCMP_ALWAYS, {true, true, true}},
  };
  auto draw = [&tex] {
    GxDraw2D::DrawSprite(&tex, 10, 10, GxGfxFRect{0, 0, 3, 1}, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{}, GxGfxVec2{},
                         0xFFFFFFFFu, 0, 1);
  };
  for (const auto& c : cases) {
    // A blue background makes every discarded texel show blue instead of red.
    Fresh(0xFF0000FFu);
    GxGraphics::SetRenderState(GXRS_ALPHATESTENABLE, 1);
    GxGraphics::SetRenderState(GXRS_ALPHAREF, 0x80);
    GxGraphics::SetRenderState(GXRS_ALPHAFUNC, c.func);
    draw();
    const Picture p = Read();
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(p.at(10 + x, 10) & 0xFFFFFF, c.kept[x] ? 0xFF0000u : 0x0000FFu) << "func " << c.func << " x " << x;
  }
  // the stage op of the blend mode: modulate, then modulate doubled (mode 4),
  // then modulate again, drawn one after the other
  Fresh();
  // The diffuse 0x40 grey scales red 0xFF to 0x40, and mode 4 doubles that to 0x80; the third
  // entry checks that the doubled program does not stay selected.
  const int modes[3] = {1, 4, 1};
  for (int i = 0; i < 3; ++i)
    GxDraw2D::DrawSprite(&tex, 10, 20.0f + i, GxGfxFRect{0, 0, 3, 1}, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{},
                         GxGfxVec2{}, 0xFF404040u, 0, modes[i]);
  const Picture p = Read();
  // Each sprite row is drawn at y 20 plus its index, so row 21 is the doubled draw.
  EXPECT_NEAR(Ch(p.at(12, 20), 16), 0x40, 1);
  EXPECT_NEAR(Ch(p.at(12, 21), 16), 0x80, 1);
  EXPECT_NEAR(Ch(p.at(12, 22), 16), 0x40, 1);
  Fresh();
  tex.ReleaseAll();
}

TEST(Draw2D, SpriteTurnsAboutItsPivot) {
  // The corner equals the pivot, so the one-radian turn leaves it in place and it lands at 300,200
  // less half a pixel.
  GxGfxVec2 c = GxDraw2D::TransformCorner(20, 10, 300, 200, GxGfxVec2{20, 10}, GxGfxVec2{1, 1},
                                          GxGfxVec3{0, 0, 1.0f});
  EXPECT_FLOAT_EQ(c.x, 299.5f);  // the pivot lands on (x, y) minus the half pixel
  EXPECT_FLOAT_EQ(c.y, 199.5f);
  // a quarter turn about z maps (w, 0) - P to (0, w) - rotated
  GxGfxVec2 q = GxDraw2D::TransformCorner(40, 10, 300, 200, GxGfxVec2{20, 10}, GxGfxVec2{2, 1},
                                          GxGfxVec3{0, 0, static_cast<float>(M_PI / 2)});
  EXPECT_NEAR(q.x, 299.5f, 1e-3);
  EXPECT_NEAR(q.y, 239.5f, 1e-3);
}

TEST(Draw2D, QuadsOutsideTheViewportAreCulledWhole) {
  Fresh();
  // Only quads touching the 100..200 square may produce a draw call.
  GxGfxRect vp{100, 100, 200, 200};
  GxGraphics::SetViewport(&vp);
  const GxColor d[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  const GxColor s[4] = {};
  struct Case {
    GxGfxVec2 c[4];
    bool drawn;
  } const cases[] = {
      {{{10, 110}, {10, 150}, {99, 150}, {99, 110}}, false},     // all left (after the half pixel)
      {{{10, 110}, {10, 150}, {101, 150}, {99, 110}}, true},     // one corner inside
      {{{201.6f, 110}, {202, 150}, {300, 150}, {300, 110}}, false},  // all right
      {{{120, 10}, {120, 99}, {150, 99}, {150, 10}}, false},     // all above
      {{{120, 200.5f}, {120, 250}, {150, 250}, {150, 200.5f}}, true},  // top edge at 200: not strictly below
      {{{120, 202}, {120, 250}, {150, 250}, {150, 202}}, false},
  };
  for (const auto& c : cases) {
    // Flushing first keeps earlier batched work out of the count, and the flush after the quad
    // makes its own call show up.
    GxGraphics::Flush();
    const uint64_t before = GxGraphics::GetDrawCallCount();
    GxDraw2D::DrawQuad(nullptr, c.c, GxGfxFRect{0, 0, 1, 1}, d, s, 2);
    GxGraphics::Flush();
    EXPECT_EQ(GxGraphics::GetDrawCallCount() - before, c.drawn ? 1u : 0u) << c.c[0].x << "," << c.c[0].y;
  }
  // The full target is restored as viewport for the tests that follow.
  GxGraphics::SetViewport(nullptr);
}

TEST(Draw2D, ColorRectUsesFiveColoursAndNoHalfPixel) {
  Fresh();
  // The entries are placed red at top left, green at bottom left, blue at bottom right, yellow at
  // top right and white in the centre, as the checks below read them.
  const GxColor d[5] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFFFFFFFFu};
  const GxColor s[5] = {};
  GxDraw2D::DrawColorRect(GxGfxFRect{0, 0, 64, 64}, d, s, 1);
  Picture p = Read();
  Save(p, "color_rect.png");
  // corners pick up their own colour, the centre is near white
  EXPECT_GT(Ch(p.at(0, 0), 16), 230);
  EXPECT_LT(Ch(p.at(0, 0), 8), 25);
  EXPECT_GT(Ch(p.at(0, 63), 8), 230);
  EXPECT_GT(Ch(p.at(63, 63), 0), 230);
  EXPECT_GT(Ch(p.at(63, 0), 16), 230);
  EXPECT_GT(Ch(p.at(63, 0), 8), 230);
  EXPECT_GT(Ch(p.at(32, 32), 0), 230);
  // With no half-pixel shift the 64-pixel rectangle covers columns and rows 0..63 exactly, so 64
  // stays black.
  EXPECT_EQ(p.at(64, 10) & 0xFFFFFF, 0u);
  EXPECT_EQ(p.at(10, 64) & 0xFFFFFF, 0u);
}
