/*
 * Tests the action map and the key bindings that fill it. Keys are mapped into per-action slots,
 * and each frame Evaluate turns the four device sets into an action state with down, triggered and
 * released edges; it also copies assigned sticks with their moved flags. The KeyBindingsTest
 * fixture builds bindings the way the engine does: a tab-separated key map table is loaded, and
 * GxUserConfig turns it into bindings through the input layer's hooks. Those bindings are then
 * read back from GxInput and applied to a Rig's map and pad set. Rig::Frame is the one way the map
 * tests advance time: BeginFrame, SetDown and FinishFrame on each set, then Evaluate.
 */
#include <gtest/gtest.h>

#include <string>

#include "content/db_table.h"
#include "config/config.h"
#include "base/log.h"
#include "input/input.h"
#include "input/action_map.h"
#include "test_support.h"

namespace {

// Four device sets and the action set, advanced frame by frame.
struct Rig {
  GxInputDeviceState sets[kInputDeviceSets];
  GxKeyActionState action;
  GxActionMap map;
  // Each code is routed to its device set by GxKeyCodeSet and to a bit by GxKeyCodeBit, so one
  // list can mix keyboard, mouse and pad codes; any code not listed counts as up for this frame.
  void Frame(std::initializer_list<int> codesDown) {
    for (auto& s : sets) s.BeginFrame();
    for (int c : codesDown) sets[GxKeyCodeSet(c)].SetDown(GxKeyCodeBit(c));
    for (auto& s : sets) s.FinishFrame();
    // Evaluate takes one pointer per device set, given here in set order.
    const GxInputDeviceState* p[kInputDeviceSets] = {&sets[0], &sets[1], &sets[2], &sets[3]};
    map.Evaluate(p, action);
  }
};

TEST(ActionMap, TwoKeysOnOneActionKeepItDownAndTriggerOnlyOnce) {
  Rig r;
  ASSERT_TRUE(r.map.MapKey(KC_KEYB_RETURN, 3, 1));
  ASSERT_TRUE(r.map.MapKey(KC_PAD_BTN01, 3, 1));
  // The expected state of action 3 after the frame that holds exactly the codes in down.
  struct Step { std::initializer_list<int> down; bool isDown, triggered, released; };
  // Both keys feed one action, so its edges follow the pair rather than each key. Adding the pad
  // button in step 2 triggers nothing new. The release in step 4 comes only once neither key is
  // held.
  const Step steps[] = {
      {{}, false, false, false},
      {{KC_KEYB_RETURN}, true, true, false},
      {{KC_KEYB_RETURN, KC_PAD_BTN01}, true, false, false},
      {{KC_PAD_BTN01}, true, false, false},   // the first one let go: still down
      {{}, false, false, true},
      {{KC_PAD_BTN01}, true, true, false},
  };
  int i = 0;
  for (const Step& s : steps) {
    r.Frame(s.down);
    EXPECT_EQ(r.action.IsDown(3), s.isDown) << "step " << i;
    EXPECT_EQ(r.action.IsTriggered(3), s.triggered) << "step " << i;
    EXPECT_EQ(r.action.IsReleased(3), s.released) << "step " << i;
    ++i;
  }
}

TEST(ActionMap, EverySlotCountsAndOneKeyCanDriveSeveralActions) {
  Rig r;
  // The same key goes into every slot, each time for a different action, 10 up to 10 + kSlots - 1.
  for (int slot = 0; slot < GxActionMap::kSlots; ++slot) ASSERT_TRUE(r.map.MapKey(KC_MOUSE_LEFT, 10 + slot, slot));
  r.Frame({KC_MOUSE_LEFT});
  for (int slot = 0; slot < GxActionMap::kSlots; ++slot) EXPECT_TRUE(r.action.IsTriggered(10 + slot)) << slot;
  // Action 10 + kSlots, which is 18 because slot 8 is refused below, is one past the last action
  // mapped, so it must stay up.
  EXPECT_FALSE(r.action.IsDown(18));
  // action 0 is an action like any other
  r.map.ClearKeyMap();
  ASSERT_TRUE(r.map.BindKey(KC_KEYB_SPACE, 0));
  r.Frame({KC_KEYB_SPACE});
  EXPECT_TRUE(r.action.IsDown(0));
  EXPECT_EQ(r.map.GetAction(KC_MOUSE_LEFT, 0), -1);
}

TEST(ActionMap, RejectsOutOfRangeAndFullSlots) {
  GxActionMap m;
  // A code must lie in 0 to kInputMappedCodes - 1, an action must be below 256, a slot below
  // kSlots, and KC_NONE cannot be bound.
  EXPECT_FALSE(m.MapKey(-1, 1, 0));
  EXPECT_FALSE(m.MapKey(kInputMappedCodes, 1, 0));
  EXPECT_FALSE(m.MapKey(KC_KEYB_A, 256, 0));
  EXPECT_FALSE(m.MapKey(KC_KEYB_A, 1, 8));
  EXPECT_FALSE(m.BindKey(KC_NONE, 1));
  // BindKey takes a free slot for the key, so these eight calls fill slots 0 to 7 of KC_KEYB_A.
  for (int a = 0; a < GxActionMap::kSlots; ++a) EXPECT_TRUE(m.BindKey(KC_KEYB_A, a));
  EXPECT_TRUE(m.BindKey(KC_KEYB_A, 7));  // already there
  EXPECT_FALSE(m.BindKey(KC_KEYB_A, 8));
  // Mapping action -1 empties slot 0, so the next BindKey finds room again and lands in that slot,
  // as GetAction shows.
  EXPECT_TRUE(m.MapKey(KC_KEYB_A, -1, 0));
  EXPECT_TRUE(m.BindKey(KC_KEYB_A, 8));
  EXPECT_EQ(m.GetAction(KC_KEYB_A, 0), 8);
}

TEST(ActionMap, AssignedSticksAreCopiedWithTheirMovedFlags) {
  Rig r;
  // AssignStick feeds action stick 0 from pad 1's stick 1 and action stick 2 from the keyboard
  // set's stick 2. Stick 4 and the action set itself are refused.
  ASSERT_TRUE(r.map.AssignStick(0, kInputSetPad1, 1));
  ASSERT_TRUE(r.map.AssignStick(2, kInputSetKeyboard, 2));
  EXPECT_FALSE(r.map.AssignStick(4, kInputSetPad1, 0));
  EXPECT_FALSE(r.map.AssignStick(1, kInputSetAction, 0));
  // Sticks are written between BeginFrame and FinishFrame, the same window Rig::Frame uses for
  // keys.
  for (auto& s : r.sets) s.BeginFrame();
  r.sets[kInputSetPad1].analog.sticks[1] = {700, -20, 0, 0};
  r.sets[kInputSetPad1].analog.moved[1] = 1;
  r.sets[kInputSetKeyboard].analog.sticks[2] = {-600, 0, 0, 0};
  for (auto& s : r.sets) s.FinishFrame();
  const GxInputDeviceState* p[kInputDeviceSets] = {&r.sets[0], &r.sets[1], &r.sets[2], &r.sets[3]};
  r.map.Evaluate(p, r.action);
  EXPECT_EQ(r.action.Stick(0).x, 700);
  EXPECT_EQ(r.action.Stick(0).y, -20);
  EXPECT_TRUE(r.action.StickMoved(0));
  EXPECT_EQ(r.action.Stick(2).x, -600);
  // Stick 2's values are copied, but the keyboard set never raised its moved flag, so it does not
  // count as moved. Stick 1 has no source at all.
  EXPECT_FALSE(r.action.StickMoved(2));
  EXPECT_FALSE(r.action.StickMoved(1));
}

class KeyBindingsTest : public ::testing::Test {
 protected:
  // Each test logs errors into its own temporary directory, so ErrorLog sees only that test's
  // messages.
  void SetUp() override { SetErrorLogPath((dir.path() / "error.log").u16string()); }
  // Both the log path and the hooks are process-wide, so they are reset here for the tests that
  // follow.
  void TearDown() override {
    SetErrorLogPath(u"");
    GxUserConfig::SetKeyBindingHooks(GxKeyBindingHooks{});
  }
  std::string ErrorLog() const { return tess_test::ReadUtf16File(dir.path() / "error.log"); }
  // The one way bindings are built: the user configuration from the table,
  // through the input layer's hooks, into these input devices.
  void Build(GxInput& input, const std::string& tableText) {
    GxKeyBindingHooks hooks;
    hooks.keyNameToCode = &GxInputKeyNameToCode;
    hooks.registerKey = &GxInputRegisterKey;
    hooks.clearKeys = &GxInputClearKeys;
    hooks.setInputSettings = &GxInputSetPadSettings;
    GxUserConfig::SetKeyBindingHooks(hooks);
    DBKeyMap table;
    ASSERT_TRUE(table.LoadFromMemory(reinterpret_cast<const uint8_t*>(tableText.data()), tableText.size(),
                                     u"data/db_keymap.txt"));
    config.BuildKeyBindings(table);
  }
  GxUserConfig config;
  tess_test::TempDir dir;
};

TEST_F(KeyBindingsTest, ActionMapFromAKeyMapTableFile) {
  // The SKIP row has "*" for its ID, and the checks below find it as action 2, the ID after the
  // previous row's 1.
  const std::string text =
      "# ID\tName\tShowName\tEssential\tGroup\tNotChange\tAllowDevice\tKey1\tKey2\tKey3\tKey4\tKey5\tKey6\tHelp\n"
      "0\tOK\t決定\t1\t0\t0\t7\tKC_KEYB_RETURN\tKC_KEYB_SPACE\tKC_MOUSE_LEFT\tKC_PAD_BTN01\t\t\t決定\n"
      "1\tCANCEL\tキャンセル\t1\t0\t0\t7\tKC_KEYB_ESCAPE\tKC_MOUSE_RIGHT\tKC_PAD_BTN02\n"
      "*\tSKIP\tスキップ\t0\t0\t0\t7\tKC_KEYB_LCONTROL\tKC_KEYB_RCONTROL\tKC_KEYB_SPACE\n"
      "5\tUP\t上\t0\t0\t0\t7\tKC_KEYB_UP\tKC_PAD_DIR1_UP\tKC_PAD_POV1_UP\n";
  GxInput input;
  ASSERT_TRUE(input.Initialize(nullptr));
  Build(input, text);
  EXPECT_EQ(ErrorLog(), "");
  GxKeyBindings b = input.GetKeyBindings();
  b.padType = 1;
  b.padStick = 0;
  Rig r;
  // Apply copies padType into the pad set and, since padStick is 0, assigns action stick 0 to pad
  // 1.
  b.Apply(r.map, r.sets[kInputSetPad1]);
  EXPECT_EQ(r.sets[kInputSetPad1].padType, 1);
  EXPECT_EQ(r.map.GetStickSet(0), kInputSetPad1);

  // OK and SKIP share the space bar, so one press triggers both actions. The MENU/CANCEL action
  // stays up.
  r.Frame({KC_KEYB_SPACE});  // OK and SKIP share the space bar
  EXPECT_TRUE(r.action.IsTriggered(0));
  EXPECT_TRUE(r.action.IsTriggered(2));
  EXPECT_FALSE(r.action.IsDown(1));
  // Space is still held, so OK is down but not triggered again. The right mouse button reaches
  // CANCEL and POV1 up reaches UP.
  r.Frame({KC_KEYB_SPACE, KC_MOUSE_RIGHT, KC_PAD_POV1_UP});
  EXPECT_TRUE(r.action.IsDown(0));
  EXPECT_FALSE(r.action.IsTriggered(0));
  EXPECT_TRUE(r.action.IsTriggered(1));
  EXPECT_TRUE(r.action.IsTriggered(5));
  r.Frame({});
  EXPECT_TRUE(r.action.IsReleased(0));
  EXPECT_TRUE(r.action.IsReleased(1));
  EXPECT_TRUE(r.action.IsReleased(2));
  // After the release frame no action may still be down.
  EXPECT_FALSE(r.action.AnyActive() && r.action.current.any());

  // applying other bindings replaces the whole map
  GxKeyBindings other;
  // Default bindings with a single key, on action 4. Applying them also clears the stick
  // assignment and the pad type, as the last two checks show.
  other.codes[4][0] = KC_KEYB_SPACE;
  other.Apply(r.map, r.sets[kInputSetPad1]);
  r.Frame({KC_KEYB_SPACE});
  EXPECT_TRUE(r.action.IsDown(4));
  EXPECT_FALSE(r.action.IsDown(0));
  EXPECT_FALSE(r.action.IsDown(2));
  EXPECT_EQ(r.map.GetStickSet(0), -1);
  EXPECT_EQ(r.sets[kInputSetPad1].padType, 0);
}

// Unknown names bind nothing and are logged with their row ID and position;
// KC_NONE is a name for no key; building starts from nothing.
TEST_F(KeyBindingsTest, TheUserConfigurationBindsKeysThroughItsHooks) {
  GxInput input;
  ASSERT_TRUE(input.Initialize(nullptr));
  const std::string text =
      "0\tOK\t決定\t1\t0\t0\t7\tKC_KEYB_RETURN\tKC_KEYB_SPACE\n"
      "1\tMENU\tメニュー\t1\t0\t0\t7\tKC_KEYB_ESC\tKC_MOUSE_RIGHT\n"
      "5\tUP\t上\t0\t0\t0\t7\tKC_KEYB_UP\tKC_KEYB_RETRN\t\t\t\tKC_PAD_BTN02\n"
      "7\tNONE\tなし\t0\t0\t0\t7\tKC_NONE\n";
  // This binding is made before the build and must be gone afterwards, as codes[9][0] shows.
  input.RegisterKeyBinding(9, 0, KC_KEYB_SPACE);  // stale: building starts from nothing
  Build(input, text);
  // The message carries the row ID and the 1-based key column of the unknown name.
  EXPECT_NE(ErrorLog().find("(ID 1/1番目:KC_KEYB_ESC)"), std::string::npos) << ErrorLog();
  EXPECT_NE(ErrorLog().find("(ID 5/2番目:KC_KEYB_RETRN)"), std::string::npos) << ErrorLog();
  EXPECT_EQ(ErrorLog().find("KC_NONE"), std::string::npos) << ErrorLog();
  EXPECT_EQ(input.GetKeyBindings().codes[5][0], KC_KEYB_UP);
  // The unknown name leaves its column empty, and the later columns keep their positions, so the
  // sixth key stays at index 5.
  EXPECT_EQ(input.GetKeyBindings().codes[5][1], 0);
  EXPECT_EQ(input.GetKeyBindings().codes[5][5], KC_PAD_BTN02);
  EXPECT_EQ(input.GetKeyBindings().codes[7][0], 0);
  EXPECT_EQ(input.GetKeyBindings().codes[9][0], 0);
  EXPECT_NE(ErrorLog().find("KC_KEYB_ESC)"), std::string::npos) << ErrorLog();
  EXPECT_EQ(input.GetKeyBindings().codes[0][1], KC_KEYB_SPACE);
  EXPECT_EQ(input.GetKeyBindings().codes[1][0], 0);
  EXPECT_EQ(input.GetKeyBindings().padStick, -1);
  input.InjectKey(KC_KEYB_SPACE, true);
  // Mouse button 2 reaches action 1 through KC_MOUSE_RIGHT, while KC_KEYB_ESC was unknown, so
  // exactly two actions are down.
  input.InjectMouseButton(2, true);
  input.Update();
  const GxKeyActionState& a = input.GetActionState();
  EXPECT_TRUE(a.IsTriggered(0));
  EXPECT_TRUE(a.IsTriggered(1));
  EXPECT_FALSE(a.IsDown(9));
  EXPECT_EQ(a.current.count(), 2u);
}

}  // namespace
