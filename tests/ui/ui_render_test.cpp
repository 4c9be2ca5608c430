// The widget family on the real device (SDL offscreen, llvmpipe), drawn
// through the task manager's render lists from a small image set made by
// gisbuild from pictures the test paints. Each row shows one class in each of its
// states; the row is compared with a golden picture and every state's box
// is checked for the colour of the picture that state must show, so a
// missing widget or a wrong state fails even within the golden tolerance.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "content/content.h"
#include "gfx_test_env.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "motion/image_set.h"
#include "test_support.h"
#include "ui/message_render.h"
#include "ui/ui_buttons.h"
#include "ui/ui_lists.h"
#include "ui/ui_sliders.h"
#include "ui/ui_text_widgets.h"
#include "ui_test_util.h"

using namespace gfx_test;
using namespace ui_test;

namespace {

// the state colours of the test pictures
constexpr uint32_t kOff = 0xFF4060A0u, kOn = 0xFFE08020u, kOver = 0xFF40C0E0u, kNa = 0xFF606060u;
// Each colour is the fill of exactly one test picture, so a box's colour tells which picture, and
// so which state, a widget drew.
constexpr uint32_t kOnOver = 0xFFF0C040u, kOnNa = 0xFF806040u, kBack = 0xFF303848u, kBackNa = 0xFF202020u;
constexpr uint32_t kMid = 0xFF40C040u, kHead = 0xFF8040A0u, kBody = 0xFF503060u, kPanel = 0xFF305030u;
constexpr uint32_t kTip = 0xFF202850u, kAnime[3] = {0xFFC03030u, 0xFF30C030u, 0xFF3030C0u};

// One picture to paint. frameOnly paints only the 2-pixel border and leaves the inside
// transparent. With patterns above 1, that many frames are laid side by side, each in a kAnime
// colour.
struct Pic {
  std::string name;
  int w, h;
  uint32_t color;
  bool frameOnly = false;
  int patterns = 1;
};

// The pictures as PNG files, packed into "uigis/ui_test.gis" by the
// image-set tool, as a game's interface pictures are.
void WriteImageSet(const std::vector<Pic>& pics) {
  std::filesystem::create_directories("pics");
  std::filesystem::create_directories("uigis");
  for (const Pic& p : pics) {
    // Total strip width: the 32-wide anime picture with 3 patterns is 96 pixels.
    const int w = p.w * p.patterns;
    // Starts all zero, so unpainted pixels are fully transparent.
    std::vector<uint32_t> px(static_cast<size_t>(w) * p.h, 0);
    for (int k = 0; k < p.patterns; ++k) {
      // A strip's frames cycle through kAnime by k % 3. A single picture uses its own colour.
      const uint32_t c = p.patterns > 1 ? kAnime[k % 3] : p.color;
      // The border is every channel halved with alpha kept opaque. For example, kOff 0xFF4060A0
      // gives 0xFF203050.
      const uint32_t edge = ((c >> 1) & 0x7F7F7F) | 0xFF000000u;
      for (int j = 0; j < p.h; ++j)
        for (int i = 0; i < p.w; ++i) {
          // The border is two pixels thick on every side, which is why the state boxes below start
          // 2 pixels inside each widget.
          const bool border = i < 2 || j < 2 || i >= p.w - 2 || j >= p.h - 2;
          if (p.frameOnly && !border) continue;
          // Row j of the whole strip, then frame k's column offset, then column i within the
          // frame.
          px[static_cast<size_t>(j) * w + k * p.w + i] = border ? edge : c;
        }
    }
    ASSERT_TRUE(PngWriteFile(GxUtf8ToUtf16("pics/" + p.name), static_cast<uint32_t>(w), static_cast<uint32_t>(p.h),
                             px.data()));
    // A strip also gets a .cut file with the same base name: ".png" is 4 characters, so anime.png
    // gives pics/anime.cut holding "grid 3 1".
    if (p.patterns > 1) {
      const std::string cut = "pics/" + p.name.substr(0, p.name.size() - 4) + ".cut";
      FILE* f = std::fopen(cut.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fprintf(f, "grid %d 1\n", p.patterns);
      std::fclose(f);
    }
  }
#ifdef TESS_GISBUILD
  // The tool runs only when the build supplies its path, and a non-zero exit fails the test.
  const std::string cmd = std::string(TESS_GISBUILD) + " --quiet --text pics uigis/ui_test.gis";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
#endif
}

std::vector<Pic> TestPictures() {
  std::vector<Pic> v;
  // Adds the four state pictures of a widget, plus the on-hover and on-disabled ones for toggles.
  // Only the four base pictures take the frame flag; the two toggle extras are always solid.
  auto states = [&](const std::string& base, int w, int h, bool toggle, bool frame = false) {
    v.push_back({base + "_off.png", w, h, kOff, frame});
    v.push_back({base + "_on.png", w, h, kOn, frame});
    v.push_back({base + "_over.png", w, h, kOver, frame});
    v.push_back({base + "_na.png", w, h, kNa, frame});
    if (toggle) {
      v.push_back({base + "_onover.png", w, h, kOnOver});
      v.push_back({base + "_onna.png", w, h, kOnNa});
    }
  };
  // 64×24 is the size the button test expects the widget to take from "btn_off".
  states("btn", 64, 24, false);
  states("tgl", 32, 24, true);
  states("knob", 12, 20, false);
  v.push_back({"knob_back.png", 120, 20, kBack});
  v.push_back({"knob_backna.png", 120, 20, kBackNa});
  v.push_back({"bar_on.png", 120, 16, kOn, true});
  v.push_back({"bar_mid.png", 120, 16, kMid});
  v.push_back({"bar_back.png", 120, 16, kBack});
  // Three four-state parts for the spin button, such as spin_down_off.png.
  for (const char* part : {"_down", "_up", "_clear"}) states(std::string("spin") + part, 16, 20, false);
  v.push_back({"spin_back.png", 120, 24, kBack});
  v.push_back({"spin_backna.png", 120, 24, kBackNa});
  v.push_back({"menu_head.png", 100, 16, kHead});
  v.push_back({"menu_body.png", 100, 16, kBody});
  v.push_back({"menu_foot.png", 100, 16, kHead});
  v.push_back({"panel.png", 80, 40, kPanel});
  // The colour 0 is never used, because a three-pattern strip takes its colours from kAnime.
  v.push_back({"anime.png", 32, 32, 0, false, 3});
  v.push_back({"tip.png", 64, 64, kTip});
  states("timer", 64, 24, false, true);  // frames: the fill shows through
  v.push_back({"timer_back.png", 64, 24, kBack});
  v.push_back({"timer_backna.png", 64, 24, kBackNa});
  v.push_back({"timer_mid.png", 64, 24, kMid});
  return v;
}

// Pixels in a box near a colour.
int Near(const Picture& p, int x0, int y0, int x1, int y1, uint32_t rgb, int tol = 24) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min<int>(p.h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min<int>(p.w, x1); ++x) {
      const uint32_t v = p.at(x, y);
      bool ok = true;
      for (int s = 0; s < 24; s += 8)
        ok = ok && std::abs(static_cast<int>((v >> s) & 0xFF) - static_cast<int>((rgb >> s) & 0xFF)) <= tol;
      n += ok;
    }
  return n;
}

// Most of a box shows the colour.
void ExpectMostly(const Picture& p, int x, int y, int w, int h, uint32_t rgb, const std::string& what) {
  // More than half of the box's pixels must match, so a stray edge or anti-aliased rim does not
  // fail the check.
  const int area = w * h;
  EXPECT_GT(Near(p, x, y, x + w, y + h, rgb), area / 2) << what << std::hex << " wants " << rgb;
}

class RenderWidgets : public ::testing::Test, public Screen {
 protected:
  // The device is started once for the whole suite, not once per test.
  static void SetUpTestSuite() { ASSERT_TRUE(StartDevice()); }
  void SetUp() override {
#ifndef TESS_GISBUILD
    GTEST_SKIP() << "the image-set tool is not part of this build";
#endif
  }

  // cwd is built from dir's path, so dir must stay declared before cwd: members are built in
  // declaration order. The pictures are therefore written inside the temporary directory before
  // the pool adds the set by its relative path.
  RenderWidgets() : cwd(dir.path()) {
#ifdef TESS_GISBUILD
    WriteImageSet(TestPictures());
#endif
    GxNcImageSetPool::Instance().Add(u"uigis/ui_test.gis");
    fonts.m_pCache = &cache;
    ui.SetTextFonts(&fonts);
  }
  ~RenderWidgets() override {
    // the widgets go before the set they point into
    root->KillChildren();
    for (int i = 0; i < 4; ++i) tm.MaintenancePass();
    // The set, the factory's crammed sets and the glyph cache are released only after the
    // maintenance passes have run over the killed widgets.
    GxNcImageSetPool::Instance().Release(u"uigis/ui_test.gis");
    GxNcCrammedImageSetFactory::Instance().ReleaseAll();
    cache.Release();
  }

  // A module row that points at a picture in the test set. Width and height default to 0, and font
  // 1 is the default.
  DBUIModuleRow Is(const char16_t* image, int w = 0, int h = 0, int cl = 0, int ct = 0, int font = 1) {
    DBUIModuleRow m = Module(0, w, h, cl, ct);
    m.m_ImageSetName = u"ui_test";
    m.m_ImageName = image;
    m.m_FontIndex = font;
    return m;
  }
  // Renders one updated frame into a fresh target and reads it back for checking.
  Picture Draw() {
    Step();
    Fresh();
    tm.DrawRenderLists();
    return Read();
  }

  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd;
  GxGlyphMapCache cache;
  GxTextFonts fonts;
};

}  // namespace

TEST_F(RenderWidgets, ButtonsInEveryState) {
  // normal, hovered, pressed, disabled; the size comes from "_off"
  GxTaskUIButtonIs* b[4];
  // Buttons sit at x 10, 90, 170 and 250, and each check box starts 2 pixels in to skip the
  // border.
  for (int i = 0; i < 4; ++i) b[i] = Make<GxTaskUIButtonIs>(UITYPE_BUTTON_IS, u"btn", 10 + 80.0f * i, 10, Is(u"btn"));
  GxTaskUIToggleButtonIs* t[6];
  for (int i = 0; i < 6; ++i) {
    // Odd toggles are on, so the six show off, on and the disabled variants of both.
    t[i] = Make<GxTaskUIToggleButtonIs>(UITYPE_TOGGLE_BUTTON_IS, u"tgl", 10 + 48.0f * i, 50, Is(u"tgl"));
    t[i]->SetValue(i % 2 == 1);
  }
  Step();
  EXPECT_EQ(b[0]->GetWidth(), 64);
  EXPECT_EQ(b[0]->GetHeight(), 24);
  // The press at (100, 20) lands on b1, which spans 90 to 154. Moving away to b0 leaves b1 showing
  // its pressed picture while b0 shows hover.
  Down(80 + 20, 20);  // b1 pressed ...
  Move(10 + 10, 20);  // ... and b0 hovered
  b[3]->SetEnabled(false);
  t[4]->SetEnabled(false);
  t[5]->SetEnabled(false);
  Picture p = Draw();
  ExpectLikeGolden(p, 0, 0, 340, 84, TESS_UI_GOLDEN, "widgets_buttons.png");
  ExpectMostly(p, 12, 12, 60, 20, kOver, "hovered button");
  ExpectMostly(p, 92, 12, 60, 20, kOn, "pressed button");
  ExpectMostly(p, 172, 12, 60, 20, kOff, "normal button");
  ExpectMostly(p, 252, 12, 60, 20, kNa, "disabled button");
  // Toggles 4 (off) and 5 (on) are disabled, so they show the off-disabled and on-disabled
  // pictures.
  const uint32_t toggles[6] = {kOff, kOn, kOff, kOn, kNa, kOnNa};
  for (int i = 0; i < 6; ++i) ExpectMostly(p, 12 + 48 * i, 52, 28, 20, toggles[i], "toggle " + std::to_string(i));
  // hovered toggles: off-hover and on-hover
  Move(10 + 48 * 2 + 5, 55);
  p = Draw();
  ExpectMostly(p, 12 + 96, 52, 28, 20, kOver, "toggle off, hovered");
  Move(10 + 48 * 3 + 5, 55);
  p = Draw();
  ExpectMostly(p, 12 + 144, 52, 28, 20, kOnOver, "toggle on, hovered");
}

TEST_F(RenderWidgets, SlidersBarsTimersAndSpin) {
  GxTaskUISliderIs* s[3];
  for (int i = 0; i < 3; ++i) {
    // Sliders run at y 10, 40 and 70, one per state: normal, dragged and disabled.
    s[i] = Make<GxTaskUISliderIs>(UITYPE_HSLIDER_IS, u"hsld", 10, 10 + 30.0f * i, Is(u"knob"));
    s[i]->SetValue(50);
  }
  s[2]->SetEnabled(false);
  auto* bar = Make<GxTaskUIHBarIs>(UITYPE_HBAR_IS, u"bar", 150, 10, Is(u"bar"));
  bar->SetMax(100);
  bar->SetValue(25);
  auto* timer = Make<GxTaskUITimerButtonIs>(UITYPE_TIMER_BUTTON_IS, u"timer", 150, 40, Is(u"timer"));
  timer->SetMax(100);
  timer->SetValue(50);
  auto* spin = Make<GxTaskUISpinButtonIs>(UITYPE_SPIN_BUTTON_IS, u"spin", 150, 70, Is(u"spin"));
  spin->SetMax(10);
  Step();
  // The point (70, 45) is on slider 1's knob. That knob's box at x 66 is 2 pixels inside a knob at
  // 64, which is 10 plus half of the 108 pixels a 12-wide knob can travel on a 120-wide track.
  Down(10 + 60, 45);  // drag slider 1 by its knob
  Picture p = Draw();
  ExpectLikeGolden(p, 0, 0, 300, 100, TESS_UI_GOLDEN, "widgets_sliders.png");
  ExpectMostly(p, 12, 12, 40, 16, kBack, "slider track");
  ExpectMostly(p, 66, 12, 6, 14, kOff, "slider knob at 50");
  ExpectMostly(p, 66, 42, 6, 14, kOn, "dragged knob");
  ExpectMostly(p, 12, 72, 40, 16, kBackNa, "disabled track");
  ExpectMostly(p, 66, 72, 6, 14, kNa, "disabled knob");
  // 25 of 100 on a 120-wide bar fills 30 pixels from x 150, so the box ends at 178 and the back is
  // checked from 182.
  ExpectMostly(p, 152, 12, 26, 12, kMid, "bar fill up to a quarter");
  ExpectMostly(p, 182, 12, 80, 12, kBack, "bar back beyond it");
  // Half of the 64-wide timer is 32 pixels. Its pictures are frames only, so the fill beneath
  // shows through.
  ExpectMostly(p, 152, 42, 28, 20, kMid, "timer fill up to half");
  // The spin button's value is still at its minimum, so its first 16-pixel part, the down button,
  // shows the disabled picture.
  ExpectMostly(p, 152, 72, 12, 16, kNa, "spin down at its minimum");
  // The up part is found in the second-to-last 16-pixel slot of the 120-wide back. More than 100
  // of the box's 384 pixels must match.
  EXPECT_GT(Near(p, 150 + 120 - 32, 70, 150 + 120 - 16, 94, kOff), 100) << "spin up";
}

TEST_F(RenderWidgets, PanelsMenusListsTipsAndText) {
  auto* panel = Make<GxTaskUIPanelIs>(UITYPE_PANEL_IS, u"panel", 10, 10, Is(u"panel"));
  auto* anime = Make<GxTaskUIAnimePanelIs>(UITYPE_ANIME_PANEL_IS, u"anime", 100, 10, Is(u"anime"));
  // Speed 0 holds the panel on pattern 1, which is the second frame's kAnime[1] colour.
  anime->SetAnimeSpeed(0);
  anime->SetPatternIndex(1);
  auto* menu = Make<GxTaskUIMenuIs>(UITYPE_MENU_IS, u"menu", 150, 10, Is(u"menu"));
  menu->AddRow({u"A"});
  menu->AddRow({u"B"});
  auto* tip = Make<GxTaskUITipHelpIs>(UITYPE_TIP_HELP_IS, u"tip_help", 0, 0, Is(u"tip"));
  // The tip is asked to show at (300, 0), and the check below looks for its box 24 pixels lower.
  tip->ShowTip(nullptr, u"ヒント", 300, 0);
  auto* text = Make<GxTaskUITextPanelIs>(UITYPE_TEXT_PANEL_IS, u"tp", 10, 60, Is(u"panel", 0, 0, 0, 0, 1));
  text->SetText(u"文字");
  Step();
  // The menu's 16-high head ends at y 26, so y 35 falls in row 0 and row 1 lies in 42 to 58, where
  // it is checked.
  Move(160, 35);  // over menu row 0
  Picture p = Draw();
  ExpectLikeGolden(p, 0, 0, 400, 110, TESS_UI_GOLDEN, "widgets_panels.png");
  ExpectMostly(p, 12, 12, 76, 36, kPanel, "image panel");
  ExpectMostly(p, 102, 12, 28, 28, kAnime[1], "animated panel at pattern 1");
  ExpectMostly(p, 152, 12, 96, 12, kHead, "menu head");
  EXPECT_GT(Near(p, 152, 44, 248, 56, kBody), 300) << "menu row 1";
  EXPECT_GT(Ink(p, 300, 24, 300 + tip->GetWidth(), 24 + tip->GetHeight()), tip->GetWidth() * tip->GetHeight() / 2)
      << "tool tip box";
  EXPECT_GT(Ink(p, 12, 62, 88, 98, kPanel | 0xFF000000u), 10) << "text over the text panel";
  (void)panel;
}

TEST_F(RenderWidgets, TextureWidgetsListsAndTextWidgets) {
  // a texture panel's picture, plain and fading away under the pointer
  {
    // This picture is written straight to a folder rather than packed into the set. The module
    // names the folder as its image set.
    std::vector<uint32_t> px(80 * 40, kPanel);
    std::filesystem::create_directories("cg/ui");
    ASSERT_TRUE(PngWriteFile(u"cg/ui/panel_fx.png", 80, 40, px.data()));
  }
  DBUIModuleRow fx = Module(0, 0, 0);
  fx.m_ImageSetName = u"cg/ui";
  fx.m_ImageName = u"panel_fx";
  auto* panel = Make<GxTaskUIPanelFx>(UITYPE_PANEL_FX, u"fx", 10, 10, fx);
  auto* fade = Make<GxTaskUIAutoHidePanelFx>(UITYPE_AUTOHIDE_PANEL_FX, u"fade", 100, 10, fx);
  DBUIModuleRow tfx = fx;
  tfx.m_FontIndex = 1;
  auto* textPanel = Make<GxTaskUITextPanelFx>(UITYPE_TEXT_PANEL_FX, u"tpanel", 190, 10, tfx);
  textPanel->SetText(u"本文");
  // The list is 51 pixels high for three rows of 17. Row 0 spans y 10 to 27 and the third row
  // spans 44 to 61.
  DBUIModuleRow lm = Module(0, 160, 51);
  lm.m_FontIndex = 1;
  auto* list = Make<GxTaskUIListBoxFx>(UITYPE_LIST_BOX_FX, u"lbox", 280, 10, lm);
  for (const char16_t* t : {u"first", u"second", u"third"}) list->AddItem(t);
  list->SetSelection(0);
  // buttons with text, radio buttons, a held press button, a drop-menu item
  auto* textBtn = Make<GxTaskUITextButtonIs>(UITYPE_TEXT_BUTTON_IS, u"tbtn", 10, 80, Is(u"btn", 0, 0, 0, 0, 1));
  textBtn->SetText(u"OK");
  auto* r0 = Make<GxTaskUIRadioButtonIs>(UITYPE_RADIO_BUTTON_IS, u"radio", 90, 80, Is(u"tgl"));
  auto* r1 = Make<GxTaskUIRadioButtonIs>(UITYPE_RADIO_BUTTON_IS, u"radio", 130, 80, Is(u"tgl"));
  auto* rep = Make<GxTaskUIPressButtonIs>(UITYPE_PRESS_BUTTON_IS, u"rep", 170, 80, Is(u"btn"));
  auto* item = Make<GxTaskUIDropMenuItemIs>(UITYPE_DROP_MENU_ITEM_IS, u"item", 250, 80, Is(u"btn", 0, 0, 0, 0, 1));
  item->SetText(u"項目");
  // the text windows without pictures of their own
  DBUIModuleRow win = Module(0, 200, 40);
  win.m_FontIndex = 1;
  GxTextSettings instant;
  instant.m_TextWaitTime = 0;
  // A wait of 0 puts the message up at once. The test resets this pointer at its end because
  // instant is a local.
  ui.SetTextSettings(&instant);
  auto* mes = Make<GxTaskUIMessageWindowFx>(UITYPE_MESSAGE_WINDOW_FX, u"meswin", 10, 120, win);
  mes->SetMessage(u"吾輩は猫である", false, false, false, false);
  auto* tw = Make<GxTaskUITextWindowFx>(UITYPE_TEXT_WINDOW_FX, u"textwin", 220, 120, win);
  tw->SetText(u"名前はまだ無い");
  DBUIModuleRow logm = Module(0, 150, 60);
  logm.m_FontIndex = 1;
  auto* log = Make<GxTaskUITextLogFx>(UITYPE_TEXT_LOG_FX, u"log", 10, 170, logm);
  for (const char16_t* t : {u"one", u"two", u"three"}) log->AddLine(t, u"", 0xFFFFFFFFu);
  auto* notice = Make<GxTaskUINoticePanelFx>(UITYPE_NOTICE_PANEL_FX, u"tip_sysnotice", 0, 0, tfx);
  notice->SetText(u"通知");
  Step();
  notice->ShowNotice(2000);  // its size is its picture's, known after the first update
  Down(140, 90);  // radio 1
  Down(180, 90);  // the press button, held
  // The fading panel spans x 100 to 180. It loses 32 alpha per step, so 3 steps leave 255 - 96 =
  // 159.
  Move(110, 20);  // over the fading panel: it fades out ...
  Steps(3);
  EXPECT_EQ(fade->GetAlpha(), 255 - 3 * 32);
  // The point (300, 47) is in the list's third row (44 to 61), which the hovered-row check covers.
  Move(300, 47);  // ... and back in when the pointer goes to the list's third row
  Steps(20);
  Picture p = Draw();
  ExpectLikeGolden(p, 0, 0, 440, 235, TESS_UI_GOLDEN, "widgets_text_lists.png");
  ExpectMostly(p, 12, 12, 76, 36, kPanel, "texture panel");
  EXPECT_EQ(panel->GetWidth(), 80);  // the texture's size
  EXPECT_EQ(fade->GetAlpha(), 255);
  // The selected row's back is checked against 0x009090 with a wide tolerance of 60.
  EXPECT_GT(Near(p, 282, 12, 438, 26, 0x009090u, 60), 300) << "selected row's back";
  EXPECT_GT(Ink(p, 282, 44, 438, 60), 200) << "hovered row";
  EXPECT_GT(Ink(p, 192, 12, 268, 48, kPanel), 10) << "text over the text panel";
  EXPECT_FALSE(r0->GetValueFlag());
  EXPECT_TRUE(r1->GetValueFlag());
  ExpectMostly(p, 92, 82, 28, 20, kOff, "radio off");
  ExpectMostly(p, 132, 82, 28, 20, kOn, "radio on");
  EXPECT_TRUE(rep->IsHolding());
  ExpectMostly(p, 172, 82, 20, 20, kOn, "held press button");
  EXPECT_GT(Near(p, 12, 82, 72, 102, 0xFFFFFF, 30), 10) << "text button label";
  EXPECT_GT(Near(p, 252, 82, 312, 102, 0xFFFFFF, 30), 10) << "drop-menu item label";
  EXPECT_GT(Ink(p, 10, 120, 210, 160), 50) << "message window letters";
  EXPECT_GT(Ink(p, 220, 120, 420, 160), 50) << "text window letters";
  EXPECT_GT(Ink(p, 10, 170, 160, 230), 50) << "text log lines";
  // the notice slid in at the top right
  EXPECT_EQ(notice->GetPosition().y, 8);
  // The notice sits 8 pixels from the right and top edges: 1024 - (80 + 8) = 936, where 80 is the
  // width of its picture.
  EXPECT_EQ(notice->GetPosition().x, 1024 - (80 + 8));
  ExpectMostly(p, 1024 - 86, 10, 40, 20, kPanel, "notice panel");
  // The held press button is released, and the text settings pointer is cleared before the local
  // instant goes out of scope.
  Up(180, 90);
  ui.SetTextSettings(nullptr);
}
