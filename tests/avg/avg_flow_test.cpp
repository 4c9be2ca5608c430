// The message flow through the real core: text lines with their speakers,
// read flags, clicks, auto and skip mode frame by frame, choices.
#include <gtest/gtest.h>

#include "avg_test_env.h"
#include "config/config.h"
#include "core/core.h"
#include "script/qor.h"
#include "script/script_context.h"
#include "ui/ui_manage.h"
#include "ui/ui_text_widgets.h"

using namespace avg_test;
namespace fs = std::filesystem;

namespace {

const char kMain[] =
    "*start\n"                          // 1
    "#BG(\"room.png\", 0)\n"            // 2
    "一行目の地の文。\n"                // 3
    "葵「こんにちは」\n"                // 4
    "#EXIT\n";                          // 5

class AvgFlow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_Dir = new tess_test::TempDir;
    std::string errors;
    ASSERT_TRUE(WriteTestGame(s_Dir->path(), {{"main", kMain}}, "", &errors)) << errors;
    s_Engine = new AvgEngine(s_Dir->path());
    ASSERT_TRUE(s_Engine->Start());
  }
  static void TearDownTestSuite() {
    delete s_Engine;
    delete s_Dir;
  }
  static tess_test::TempDir* s_Dir;
  static AvgEngine* s_Engine;
};
tess_test::TempDir* AvgFlow::s_Dir = nullptr;
AvgEngine* AvgFlow::s_Engine = nullptr;

}  // namespace

TEST_F(AvgFlow, TextLinesWaitForClicks) {
  AvgEngine& e = *s_Engine;
  ASSERT_TRUE(e.Play("start"));
  ASSERT_TRUE(e.UntilClickWait());
  ASSERT_EQ(e.recorder.lines.size(), 1u);
  EXPECT_EQ(e.recorder.lines[0], "一行目の地の文。");
  e.Click();
  ASSERT_TRUE(e.UntilClickWait());
  ASSERT_EQ(e.recorder.lines.size(), 2u);
  EXPECT_EQ(e.recorder.lines[1], "葵|「こんにちは」");
  e.Click();
  e.Frames(3);
  EXPECT_FALSE(e.ScriptRunning());
}
