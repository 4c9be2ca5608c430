// The function binder and the default built-in set.
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "base/log.h"
#include "platform/system.h"
#include "script/script_context.h"
#include "script_rig.h"
#include "test_support.h"

using namespace qor_test;

namespace {

// Installs itself as the debug listener for its lifetime and records each log text with its level;
// the destructor sets the listener back to null rather than to any earlier one.
class LogCapture : public GxDebugListenerBase {
 public:
  LogCapture() { SetListener(this); }
  ~LogCapture() override { SetListener(nullptr); }
  void OnLogText(const char16_t* text, int level) override { lines.push_back({GxUtf16ToUtf8(text), level}); }
  std::vector<std::pair<std::string, int>> lines;
};

// Sets TZ for the lifetime of the object.
class ScopedTz {
 public:
  // Remembers whether TZ was set and its value, then sets the new zone and calls tzset so that
  // local-time conversions use it.
  explicit ScopedTz(const char* tz) {
    const char* old = std::getenv("TZ");
    m_Had = old != nullptr;
    if (old) m_Old = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  // Restores or removes TZ and calls tzset again, so later tests run in the previous zone.
  ~ScopedTz() {
    if (m_Had) setenv("TZ", m_Old.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool m_Had = false;
  std::string m_Old;
};

// A delegate target whose result is its own call count, which lets a test tell which of two
// registered targets ran.
struct Counter {
  int calls = 0;
  bool Call(const GxString&, int32_t, GxQorVariable&, GxQorWorker*, GxQorScriptEntity*, GxQorExecStack&,
            GxQorVariable& result) {
    result.SetInt(++calls);
    return true;
  }
};

}  // namespace

TEST(QorBinder, RegistrationKeysAndDuplicates) {
  GxQorFunctionBinder binder;
  GxQorBuiltinDefault builtins;
  builtins.RegisterFunctions(&binder);
  EXPECT_EQ(binder.GetFunctions().size(), 48u);
  EXPECT_NE(binder.FindFunction(u"getyearfromutime"), nullptr);
  EXPECT_EQ(binder.FindFunction(u"GetYearFromUtime"), nullptr);  // lookups do not change case
  EXPECT_EQ(GxUtf16ToUtf8(GxQorBuiltinDefault::kNames[0]), "ToInt");
  EXPECT_EQ(GxUtf16ToUtf8(GxQorBuiltinDefault::kNames[30]), "GO");
  EXPECT_EQ(GxUtf16ToUtf8(GxQorBuiltinDefault::kNames[47]), "Rand");

  LogCapture log;
  Counter first, second;
  EXPECT_TRUE(binder.AddFunction(u"Foo", new GxQorDelegate<Counter>(&first, &Counter::Call)));
  // Adding stores names in lower case, so "FOO" collides with the stored "foo"; it is refused and
  // exactly one error line is logged.
  EXPECT_FALSE(binder.AddFunction(u"FOO", new GxQorDelegate<Counter>(&second, &Counter::Call)));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].first, "GxQorFunctionBinder::AddFunction/同名関数が既に登録されています (FOO)\n");
  EXPECT_EQ(log.lines[0].second, kLogError);
  GxQorVariable args = GxQorVariable::Array(0), result;
  GxQorExecStack stack;
  EXPECT_TRUE(binder.CallFunction(u"foo", 0, args, nullptr, nullptr, stack, result));
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 0);
  // Calls do not lower the name, so the mixed-case "Foo" misses the stored "foo" key.
  EXPECT_FALSE(binder.CallFunction(u"Foo", 0, args, nullptr, nullptr, stack, result));
  // replacing a function: remove, then add
  EXPECT_TRUE(binder.RemoveFunction(u"FOO"));
  // RemoveFunction does lower its argument: "FOO" already removed the "foo" entry, so a second
  // removal finds nothing.
  EXPECT_FALSE(binder.RemoveFunction(u"foo"));
  EXPECT_TRUE(binder.AddFunction(u"foo", new GxQorDelegate<Counter>(&second, &Counter::Call)));
  EXPECT_TRUE(binder.CallFunction(u"foo", 0, args, nullptr, nullptr, stack, result));
  EXPECT_EQ(second.calls, 1);
  binder.Clear();
  EXPECT_TRUE(binder.GetFunctions().empty());
}

// Each case uses ':' to join several results into one text. Out-of-range arguments are clamped,
// e.g. StrSub with start -3 and length 2 gives "ab", and StrLen(1.5) measures "1.500000", which is
// 8 characters.
TEST(QorBuiltin, TextFunctions) {
  const struct {
    const char* expr;
    const char* value;
  } cases[] = {
      {"StrSub ( \"abcdef\" , 2 , 3 )", "cde"},
      {"StrSub ( \"abcdef\" , 2 )", "cdef"},
      {"StrSub ( \"abcdef\" , 2 , NULL )", "cdef"},
      {"StrSub ( \"abcdef\" , 1 , -1 )", "bcdef"},
      {"StrSub ( \"abcdef\" , 1 , 99 )", "bcdef"},
      {"StrSub ( \"abcdef\" , 6 )", ""},
      {"StrSub ( \"abcdef\" , 60 , 2 )", ""},
      {"StrSub ( \"abcdef\" , -3 , 2 )", "ab"},
      {"StrSub ( \"かなカナ\" , 1 , 2 )", "なカ"},
      {"StrSub ( 12345 , \"1\" , 2.9 )", "23"},
      {"StrFind ( \"abcabc\" , \"c\" , 3 )", "5"},
      {"StrFind ( \"abcabc\" , \"c\" )", "2"},
      {"StrFind ( \"abcabc\" , \"x\" )", "-1"},
      {"StrFind ( \"abcabc\" , \"\" , 4 )", "4"},
      {"StrFind ( \"abcabc\" , \"a\" , -5 )", "0"},
      {"StrFind ( \"abcabc\" , \"a\" , 7 )", "-1"},
      {"StrLen ( \"日本語\" )", "3"},
      {"StrLen ( 1.5 )", "8"},
      {"StrLen ( NULL )", "0"},
      {"StrLower ( \"AbC\uff21\u00c4\" )", "abc\uff21\u00c4"},
      {"StrUpper ( \"aBc\uff41\u00e4\" )", "ABC\uff41\u00e4"},
      {"ToInt ( \"12abc\" )", "12"},
      {"ToFloat ( \"2\" )", "2.000000"},
      {"ToStr ( 1.5 ) : \"\"", "1.500000"},
      {"IsArray ( ARRAY ( ) ) : IsArray ( 1 )", "10"},
      {"ArraySize ( ARRAY ( 1 , 2 ) ) : ArraySize ( \"ab\" )", "20"},
      {"Sgn ( -5 ) : Sgn ( 0 ) : Sgn ( \"7\" )", "-101"},
      {"Abs ( -9223372036854775807 - 1 )", "-9223372036854775808"},
      {"Abs ( -3.7 )", "3"},
      {"Fsgn ( -0.1 ) : Fsgn ( ToFloat ( \"nan\" ) )", "-1.0000000.000000"},
      {"Fabs ( -2 )", "2.000000"},
      {"Fmod ( 7 , 2.5 )", "2.000000"},
      {"Pow ( 2 , 10 )", "1024.000000"},
      {"Sqrt ( 2.25 )", "1.500000"},
      {"Exp ( 0 )", "1.000000"},
      {"Log ( 1 )", "0.000000"},
  };
  for (const auto& c : cases) {
    Rig rig;
    EXPECT_EQ(Text(rig.Eval(c.expr)), c.value) << c.expr;
    // A case also fails if the call logged any engine error, even when its value matched.
    EXPECT_TRUE(rig.qor.errors.empty()) << c.expr;
  }
}

TEST(QorBuiltin, RandDrawsAreExact) {
  Rig rig;
  ASSERT_EQ(rig.Load("*MAIN\n"), "");
  ASSERT_TRUE(rig.worker.Goto(u"MAIN", nullptr));
  // Reseeding restarts the exact same sequence. The bounds need not be in low-high order: Rand(5,
  // 1) still draws within 1..5.
  GxScriptSeedRandom(5489);
  std::vector<int> draws;
  for (int i = 0; i < 8; ++i) draws.push_back(GxScriptRand(0, 9));
  EXPECT_EQ(draws, (std::vector<int>{6, 2, 8, 6, 2, 8, 9, 3}));
  GxScriptSeedRandom(5489);
  draws.clear();
  for (int i = 0; i < 8; ++i) draws.push_back(GxScriptRand(5, 1));
  EXPECT_EQ(draws, (std::vector<int>{4, 2, 5, 4, 2, 5, 5, 2}));
  GxScriptSeedRandom(12345);
  draws.clear();
  for (int i = 0; i < 4; ++i) draws.push_back(GxScriptRand(999499, -500));
  EXPECT_EQ(draws, (std::vector<int>{974273, 932894, 331243, 136556}));

  // every value of a small range appears, nothing outside it
  std::vector<int> seen(7, 0);
  // seen has 7 slots so any index a draw could reach is valid; 500 draws make a missing value in
  // 1..5 very unlikely.
  for (int i = 0; i < 500; ++i) {
    int v = static_cast<int>(rig.Eval("Rand ( 5 , 1 )").GetIntRaw());
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 5);
    ++seen[static_cast<size_t>(v)];
  }
  for (int v = 1; v <= 5; ++v) EXPECT_GT(seen[static_cast<size_t>(v)], 0) << v;
  EXPECT_EQ(Text(rig.Eval("Rand ( 3 , 3 )")), "3");
  EXPECT_EQ(Text(rig.Eval("Rand ( -2147483647 - 1 , 2147483647 )")), "-2147483648");  // the span wraps to 0
  // GxScriptDraw returns 0 for a zero or negative bound instead of drawing.
  EXPECT_EQ(GxScriptDraw(0), 0);
  EXPECT_EQ(GxScriptDraw(-4), 0);
}

TEST(QorBuiltin, TimeFunctions) {
  // Epoch 0 falls on the first day of its year, a Thursday (week day 4), in UTC and in zones ahead
  // by 9 and 14 hours alike.
  for (const char* tz : {"UTC0", "JST-9", "LINT-14"}) {
    ScopedTz zone(tz);
    Rig rig;
    EXPECT_EQ(Text(rig.Eval("GetMonthFromUtime ( 0 )")), "1") << tz;
    EXPECT_EQ(Text(rig.Eval("GetYearFromUtime ( 0 )")), "1970") << tz;
    EXPECT_EQ(Text(rig.Eval("GetWeekFromUtime ( 0 )")), "4") << tz;
    EXPECT_EQ(Text(rig.Eval("GetYDayFromUtime ( 0 )")), "0") << tz;
  }
  {
    ScopedTz zone("JST-9");
    Rig rig;
    // 2024-02-29 23:59:30 UTC is 2024-03-01 08:59:30 in Japan
    const char* t = "1709251170";
    EXPECT_EQ(Text(rig.Eval(std::string("GetYearFromUtime ( ") + t + " )")), "2024");
    EXPECT_EQ(Text(rig.Eval(std::string("GetMonthFromUtime ( ") + t + " )")), "3");
    EXPECT_EQ(Text(rig.Eval(std::string("GetDayFromUtime ( ") + t + " )")), "1");
    EXPECT_EQ(Text(rig.Eval(std::string("GetHourFromUtime ( ") + t + " )")), "8");
    EXPECT_EQ(Text(rig.Eval(std::string("GetMinFromUtime ( ") + t + " )")), "59");
    EXPECT_EQ(Text(rig.Eval(std::string("GetSecFromUtime ( ") + t + " )")), "30");
    EXPECT_EQ(Text(rig.Eval(std::string("GetYDayFromUtime ( ") + t + " )")), "60");
    // The bias is in minutes with the sign opposite to the offset: JST is UTC+9, so -9 × 60 =
    // -540.
    EXPECT_EQ(Text(rig.Eval("GetTimeZoneBias")), "-540");
    EXPECT_EQ(Text(rig.Eval("GetTimeZoneName")), "JST");
    // times the calendar functions do not convert
    EXPECT_EQ(Text(rig.Eval("GetYearFromUtime ( -1 )")), "-1");
    EXPECT_EQ(Text(rig.Eval("GetDayFromUtime ( 32535216000 )")), "-1");
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    int64_t got = rig.Eval("GetUTime").GetIntRaw();
    // Allows up to five seconds between the two clock reads.
    EXPECT_LE(std::llabs(got - now), 5);
  }
}

TEST(QorBuiltin, OutputFilesAndEnvironment) {
  LogCapture log;
  Rig rig;
  ASSERT_EQ(rig.Load("*MAIN\nPrint ( \"100%s done\" )\nDebug ( 5 )\nError ( \"bad %d\" )\nPrint ( 1 )\n"), "");
  rig.Run();
  // Print output goes to rig.qor.texts with '%' copied literally; Debug and Error go only to the
  // log, and Error does not stop the run.
  EXPECT_EQ(rig.qor.texts, (Lines{"100%s done", "1"}));
  EXPECT_FALSE(rig.qor.IsStopped());
  bool debug = false, error = false;
  for (const auto& [text, level] : log.lines) {
    debug |= text == "5\n" && level == kLogDebug;
    error |= text == "bad %d\n" && level == kLogError;
  }
  EXPECT_TRUE(debug);
  EXPECT_TRUE(error);

  tess_test::TempDir dir;
  dir.Write("data/a.txt", "12345");
  tess_test::ScopedCwd cwd(dir.path());
  Rig files;
  // ':' joins the results, so "15" means the file exists (1) and is 5 bytes long; the missing file
  // gives 0 and 0.
  EXPECT_EQ(Text(files.Eval("IsFileExist ( \"data/a.txt\" ) : GetFileSize ( \"data/a.txt\" )")), "15");
  EXPECT_EQ(Text(files.Eval("IsFileExist ( \"data/none\" ) : GetFileSize ( \"data/none\" )")), "00");
  std::string dirText = Text(files.Eval("GetCurrentDir"));
  // GetCurrentDir appends a '/' to the platform's current directory.
  EXPECT_EQ(dirText, GxUtf16ToUtf8(GxCurrentDirectory()) + "/");

  const char* old = std::getenv("LANG");
  std::string saved = old ? old : "";
  // LC_ALL and LC_MESSAGES are unset so that LANG alone decides the locale.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "ja_JP.UTF-8", 1);
  EXPECT_EQ(Text(files.Eval("GetLocaleID")), "1041");
  setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(Text(files.Eval("GetLocaleID")), "1033");
  if (old) setenv("LANG", saved.c_str(), 1);
  else unsetenv("LANG");
}

TEST(QorBuiltin, LabelExistence) {
  Rig rig;
  // Plain labels are found with an empty script name, while an '@' label is found only in its own
  // script, whose name matches regardless of case ("FIRST"); the four checks therefore give
  // "1100".
  ASSERT_EQ(rig.Load(".script first\n*START\n*@inner\n.script second\n*MAIN\n"
                     "Print ( IsLabelExist ( \"START\" , \"\" ) : IsLabelExist ( \"@inner\" , \"FIRST\" ) : "
                     "IsLabelExist ( \"@inner\" , \"second\" ) : IsLabelExist ( \"nowhere\" , \"first\" ) )\n"),
            "");
  rig.Run();
  EXPECT_EQ(rig.qor.texts, (Lines{"1100"}));
}
