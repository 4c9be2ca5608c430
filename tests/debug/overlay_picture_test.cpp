// The overlay as the system sequence draws it over a screen, on an offscreen
// device: a golden picture, and region by region the bands and the text
// where each line is.
#include <gtest/gtest.h>

#include "base/log.h"
#include "debug/debug_tools.h"
#include "graphics/font_table.h"
#include "picture_env.h"
#include "script/script_context.h"
#include "script_rig.h"
#include "task/seq_system.h"

using pic_test::Picture;
using pic_test::RegionIs;

namespace {

constexpr int kH = 15;  // FONTSIZE_1

// Pixels in the rectangle that the predicate likes.
template <typename Pred>
int Count(const Picture& p, int x0, int y0, int x1, int y1, Pred pred) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += pred(p.at(x, y) & 0xFFFFFFu) ? 1 : 0;
  return n;
}
bool Yellow(uint32_t c) { return (c >> 16 & 0xFF) > 180 && (c >> 8 & 0xFF) > 180 && (c & 0xFF) < 110; }
bool White(uint32_t c) { return (c >> 16 & 0xFF) > 180 && (c >> 8 & 0xFF) > 180 && (c & 0xFF) > 180; }

// The band over the grey screen: 0x80000050 blended over 0x808080.
constexpr uint32_t kBandOverGrey = 0x404068;

}  // namespace

TEST(DebugOverlayPicture, SystemSequenceDrawsTheOverlayLines) {
  ASSERT_TRUE(GxFontTable::CreateFontMap(1, kH));
  ResetErrorCount();
  pic_test::Scene scene;
  GxTaskManage& tm = scene.Manager();
  tm.Settings().m_ScreenClearColor = 0xFF808080u;
  auto* system = new SeqSystem(&tm, tm.GetRoot());
  tm.SetSystemSequence(system);
  GxDebugTools tools;
  tools.SetTaskManage(&tm);
  tools.AttachConsole();
  system->SetDebugOverlay(&tools);

  // a script standing in a subroutine
  qor_test::Rig rig;
  ASSERT_EQ(rig.Load(".script story\n*MAIN\n$a = 1\nGOSUB ( \"SUB\" )\n*SUB\n> text\n"), "");
  ASSERT_TRUE(rig.worker.Goto(u"MAIN", nullptr));
  while (rig.qor.texts.empty() && rig.worker.Step(&rig.binder)) {
  }
  GxScript().m_pMainWorker = &rig.worker;

  LogError(u"Error/GxTest 画像ファイルが見つかりません[cg/none.png]\n");
  LogDebug(u"two\nlines\n");
  LogDebug(u"%s\n", GxString(90, u'w'));

  // off while warnings are suppressed and the switch is off, even with errors
  SetSuppressSlightErrors(true);
  Picture off = scene.Frame();
  SetSuppressSlightErrors(false);
  EXPECT_TRUE(RegionIs(off, 0, 0, 1024, 120, 0x808080, 0.5));
  tm.Settings().m_DebugConsole = true;
  Picture p = scene.Frame();
  GxScript().m_pMainWorker = nullptr;
  tools.DetachConsole();
  ResetErrorCount();
  GxFontTable::Release();
  EXPECT_TRUE(pic_test::LikeGolden(p.Crop(0, 0, 1024, 128), "overlay.png"));

  // row 0: the error notice in yellow, its band to x = 800
  EXPECT_GT(Count(p, 0, 0, 310, kH, Yellow), 150);
  EXPECT_EQ(Count(p, 315, 0, 1024, kH, Yellow), 0);
  EXPECT_TRUE(RegionIs(p, 330, 1, 800, kH - 1, kBandOverGrey, 3));
  EXPECT_TRUE(RegionIs(p, 801, 0, 1024, kH, 0x808080, 0.5));
  // row 1: the caller, band 24 line heights wide
  const int callerEnd = 15 * GxDebugHalfWidthUnits(u"呼出し元:story/Line=3/通常ブロック") / 2;
  EXPECT_GT(Count(p, 0, kH, callerEnd, 2 * kH, White), 150);
  EXPECT_TRUE(RegionIs(p, callerEnd + 5, kH + 1, 24 * kH, 2 * kH - 1, kBandOverGrey, 3));
  EXPECT_TRUE(RegionIs(p, 24 * kH + 1, kH, 1024, 2 * kH, 0x808080, 0.5));
  // row 2: where the script stands, its band as wide as its text
  const int hereEnd = 15 * GxDebugHalfWidthUnits(u"実行位置:story/Line=5/通常ブロック") / 2;
  EXPECT_GT(Count(p, 0, 2 * kH, hereEnd, 3 * kH, White), 150);
  EXPECT_TRUE(RegionIs(p, hereEnd + 1, 2 * kH, 1024, 3 * kH, 0x808080, 0.5));
  // rows 3 to 6: the console, oldest first, each band at least 360 wide
  const struct {
    int row;
    int textEnd;
  } console[] = {{3, 15 * GxDebugHalfWidthUnits(u"Error/GxTest 画像ファイルが見つかりません[cg/none.png]") / 2},
                 {4, 3 * 15 / 2},
                 {5, 5 * 15 / 2},
                 {6, 90 * 15 / 2}};
  for (const auto& c : console) {
    const int y0 = c.row * kH, y1 = y0 + kH;
    EXPECT_GT(Count(p, 0, y0, c.textEnd, y1, White), 10) << c.row;
    EXPECT_EQ(Count(p, c.textEnd + 2, y0, 1024, y1, White), 0) << c.row;
    const int band = std::max(24 * kH, c.textEnd);
    if (c.textEnd + 4 < band) {
      EXPECT_TRUE(RegionIs(p, c.textEnd + 4, y0 + 1, band, y1 - 1, kBandOverGrey, 3)) << c.row;
    }
    EXPECT_TRUE(RegionIs(p, band + 1, y0, 1024, y1, 0x808080, 0.5)) << c.row;
  }
  // nothing below the last line
  EXPECT_TRUE(RegionIs(p, 0, 7 * kH, 1024, 768, 0x808080, 0.5));
}
