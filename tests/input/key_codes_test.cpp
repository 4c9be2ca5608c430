/*
 * Checks the table between key code numbers and their names. This covers exact lookup by name,
 * name back to code for every named code, and the display text shown for a code.
 */
#include <gtest/gtest.h>

#include "input/key_codes.h"

namespace {

TEST(KeyCodes, LookupByExactName) {
  struct Case { const char16_t* name; int code; };
  const Case cases[] = {
      {u"KC_KEYB_T", 20}, {u"KC_NONE", 0}, {u"KC_KEYB_ESCAPE", 1}, {u"KC_KEYB_RETURN", 28},
      {u"KC_KEYB_NUMPADENTER", 156}, {u"KC_KEYB_KANJI", 148}, {u"KC_KEYB_MEDIASELECT", 237},
      {u"KC_MOUSE_LEFT", 257}, {u"KC_MOUSE_WHEEL_DOWN", 290}, {u"KC_PAD_BTN16", 528},
      {u"KC_PAD_DIR2_LEFT", 563}, {u"KC_PAD_POV2_RIGHT", 596},
      // not in the table: exact comparison, no prefixes, no case folding
      {u"KC_KEYB_t", 0}, {u"T", 0}, {u"", 0}, {u"KC_KEYB_", 0}, {u"KC_KEYB_T ", 0}, {u"KC_PAD_BTN17", 0},
  };
  // A name the table does not know gives 0, so 0 serves both as KC_NONE and as not found.
  for (const Case& c : cases) EXPECT_EQ(GxLookupKeyCode(c.name), c.code) << GxUtf16ToUtf8(c.name);
}

TEST(KeyCodes, EveryNamedCodeRoundTripsAndCodesMatchTheirSets) {
  int named = 0;
  // Codes split into ranges: 0 is KC_NONE, 1..255 keyboard, 256..511 mouse, 512 and up pad; for
  // example 257 is KC_MOUSE_LEFT and 528 is KC_PAD_BTN16.
  for (int code = 0; code < kInputMappedCodes; ++code) {
    const char16_t* name = GxKeyCodeName(code);
    if (!name) {
      EXPECT_TRUE(GxGetKeyDisplayName(code).empty()) << code;
      continue;
    }
    ++named;
    EXPECT_EQ(GxLookupKeyCode(name), code);
    EXPECT_FALSE(GxGetKeyDisplayName(code).empty()) << code;
    const std::string n = GxUtf16ToUtf8(name);
    // rfind with a start position of 0 can only match at the very start, so this checks that the
    // name begins with the prefix of its range.
    const char* prefix = code == 0 ? "KC_NONE" : code < 256 ? "KC_KEYB_" : code < 512 ? "KC_MOUSE_" : "KC_PAD_";
    EXPECT_EQ(n.rfind(prefix, 0), 0u) << n;
  }
  EXPECT_EQ(named, 187);
}

TEST(KeyCodes, DisplayNames) {
  struct Case { int code; const char* display; };
  const Case cases[] = {
      {0, "無し"}, {1, "ESC"}, {20, "T"}, {28, "ENTER"}, {57, "SPACE"}, {125, "\\"}, {148, "漢字"},
      {203, "←"}, {236, "MAIL"}, {230, "WEBお気に入り"}, {257, "左ボタン"}, {290, "ホイール↓"},
      {522, "ボタン10"}, {545, "方向[1]↑"}, {596, "方向[4]→"}, {84, ""}, {700, ""},
  };
  // 84 is a code without a name and 700 lies past the table, and both give empty text.
  for (const Case& c : cases) EXPECT_EQ(GxUtf16ToUtf8(GxGetKeyDisplayName(c.code)), c.display) << c.code;
}

}  // namespace
