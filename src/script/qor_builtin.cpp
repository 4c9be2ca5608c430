/*
 * Implements the default set of built-in script functions: conversions, output and logging, file
 * checks, text functions, locale and time queries, control flow and arithmetic. RegisterFunctions
 * pairs each name in kNames with the member at the same index of a method table and registers one
 * delegate per pair, each bound to this object. Every built-in reads its arguments through
 * GxQorArg, so a missing argument reads as Null, and writes its answer into result. Only the
 * built-ins that go through Jump can return false; all others return true even when they did
 * nothing.
 */
#include "script/qor_builtin.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>

#include "content/file.h"
#include "base/log.h"
#include "platform/system.h"
#include "script/qor.h"
#include "script/script_context.h"

namespace {

using Method = GxQorDelegate<GxQorBuiltinDefault>::Method;

// Log texts pass through a line buffer of 1024 characters: longer texts are
// cut to 1000 characters.
GxString CutForLog(GxString s) {
  // For example, a text of 1500 UTF-16 units keeps its first 1000, and a shorter text passes
  // unchanged.
  if (s.size() > 1000) s.resize(1000);
  return s;
}

constexpr int64_t kLastTime = 32535215999;  // 3000-12-31 23:59:59 UTC

}  // namespace

// Entry i is registered with kMethods[i], so adding a function means adding to both arrays at the
// same index and raising every 48. AddFunction lowers the names, so "GO" is stored as "go".
const char16_t* const GxQorBuiltinDefault::kNames[48] = {
    u"ToInt", u"ToFloat", u"ToStr", u"IsArray", u"ArraySize", u"Print", u"Debug", u"Error", u"IsFileExist",
    u"GetFileSize", u"StrLen", u"StrSub", u"StrLower", u"StrUpper", u"StrFind", u"IsLabelExist", u"DumpVarToFile",
    u"GetLocaleID", u"GetTimeZoneName", u"GetTimeZoneBias", u"GetUTime", u"GetYearFromUtime", u"GetMonthFromUtime",
    u"GetDayFromUtime", u"GetHourFromUtime", u"GetMinFromUtime", u"GetSecFromUtime", u"GetWeekFromUtime",
    u"GetYDayFromUtime", u"GetCurrentDir", u"GO", u"GOIF", u"GOSUB", u"GOSUBIF", u"RETURN", u"RETURNIF", u"EXIT",
    u"RETVAL", u"Sgn", u"Abs", u"Fsgn", u"Fabs", u"Fmod", u"Pow", u"Sqrt", u"Exp", u"Log", u"Rand"};

void GxQorBuiltinDefault::RegisterFunctions(GxQorFunctionBinder* binder) {
  // Static, so the table of member pointers is built once; its size, the size of kNames and the
  // loop bound must agree.
  static const Method kMethods[48] = {
      &GxQorBuiltinDefault::ToInt, &GxQorBuiltinDefault::ToFloat, &GxQorBuiltinDefault::ToStr,
      &GxQorBuiltinDefault::IsArray, &GxQorBuiltinDefault::ArraySize, &GxQorBuiltinDefault::Print,
      &GxQorBuiltinDefault::Debug, &GxQorBuiltinDefault::Error, &GxQorBuiltinDefault::IsFileExist,
      &GxQorBuiltinDefault::GetFileSize, &GxQorBuiltinDefault::StrLen, &GxQorBuiltinDefault::StrSub,
      &GxQorBuiltinDefault::StrLower, &GxQorBuiltinDefault::StrUpper, &GxQorBuiltinDefault::StrFind,
      &GxQorBuiltinDefault::IsLabelExist, &GxQorBuiltinDefault::DumpVarToFile, &GxQorBuiltinDefault::GetLocaleID,
      &GxQorBuiltinDefault::GetTimeZoneName, &GxQorBuiltinDefault::GetTimeZoneBias, &GxQorBuiltinDefault::GetUTime,
      &GxQorBuiltinDefault::GetYearFromUtime, &GxQorBuiltinDefault::GetMonthFromUtime,
      &GxQorBuiltinDefault::GetDayFromUtime, &GxQorBuiltinDefault::GetHourFromUtime,
      &GxQorBuiltinDefault::GetMinFromUtime, &GxQorBuiltinDefault::GetSecFromUtime,
      &GxQorBuiltinDefault::GetWeekFromUtime, &GxQorBuiltinDefault::GetYDayFromUtime,
      &GxQorBuiltinDefault::GetCurrentDir, &GxQorBuiltinDefault::GO, &GxQorBuiltinDefault::GOIF,
      &GxQorBuiltinDefault::GOSUB, &GxQorBuiltinDefault::GOSUBIF, &GxQorBuiltinDefault::RETURN,
      &GxQorBuiltinDefault::RETURNIF, &GxQorBuiltinDefault::EXIT, &GxQorBuiltinDefault::RETVAL,
      &GxQorBuiltinDefault::Sgn, &GxQorBuiltinDefault::Abs, &GxQorBuiltinDefault::Fsgn, &GxQorBuiltinDefault::Fabs,
      &GxQorBuiltinDefault::Fmod, &GxQorBuiltinDefault::Pow, &GxQorBuiltinDefault::Sqrt, &GxQorBuiltinDefault::Exp,
      &GxQorBuiltinDefault::Log, &GxQorBuiltinDefault::Rand};
  if (!binder) return;
  // Each delegate holds this raw pointer, so this object must outlive the binder's entries. The
  // result of AddFunction is ignored, so a name that is already registered keeps its old delegate
  // and the new one is destroyed.
  for (int i = 0; i < 48; ++i) binder->AddFunction(kNames[i], new GxQorDelegate<GxQorBuiltinDefault>(this, kMethods[i]));
}

// ---------------------------------------------------------------- conversions

TESS_QOR_BUILTIN(GxQorBuiltinDefault::ToInt) {
  result.SetInt(GxQorArg(args, 0).ToInt64());
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::ToFloat) {
  result.SetFloat(GxQorArg(args, 0).ToDouble());
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::ToStr) {
  result.SetStr(GxQorArg(args, 0).ToText());
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::IsArray) {
  // The answer is the integer 1 or 0.
  result.SetInt(GxQorArg(args, 0).IsArray() ? 1 : 0);
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::ArraySize) {
  // A non-array argument, Null included, has size 0.
  const GxQorArray* a = GxQorArg(args, 0).GetArray();
  result.SetInt(a ? static_cast<int64_t>(a->size()) : 0);
  return true;
}

// ---------------------------------------------------------------- output

TESS_QOR_BUILTIN(GxQorBuiltinDefault::Print) {
  GxString text = GxQorArg(args, 0).ToText();
  // Without a worker the text is dropped; with one it goes to the program's OnText.
  if (worker) worker->GetQor()->OnText(text);
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::Debug) {
  // Debug goes to the debug log and Error to the error log; neither sets result, so it stays Null.
  LogDebug(u"%s\n", CutForLog(GxQorArg(args, 0).ToText()));
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::Error) {
  LogError(u"%s\n", CutForLog(GxQorArg(args, 0).ToText()));
  return true;
}

// ---------------------------------------------------------------- files

TESS_QOR_BUILTIN(GxQorBuiltinDefault::IsFileExist) {
  GxString path = GxQorArg(args, 0).ToText();
  result.SetInt(FileExists(path));
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::GetFileSize) {
  GxString path = GxQorArg(args, 0).ToText();
  // A missing file gives 0, the same as an empty file.
  result.SetInt(FileExists(path) ? static_cast<int64_t>(FileSizeOf(path)) : 0);
  return true;
}

// ---------------------------------------------------------------- texts

TESS_QOR_BUILTIN(GxQorBuiltinDefault::StrLen) {
  result.SetInt(static_cast<int64_t>(GxQorArg(args, 0).TextLength()));
  return true;
}

// A start below 0 counts from 0; a start at or beyond the end gives "".
TESS_QOR_BUILTIN(GxQorBuiltinDefault::StrSub) {
  GxString text = GxQorArg(args, 0).ToText();
  int64_t start = GxQorArg(args, 1).ToInt32();
  const GxQorVariable& lenArg = GxQorArg(args, 2);
  if (start < 0) start = 0;
  // A start equal to the length also gives "": for example "abc" with start 3.
  if (start >= static_cast<int64_t>(text.size())) {
    result.SetStr(GxString());
    return true;
  }
  size_t rest = text.size() - static_cast<size_t>(start);
  size_t len = rest;
  // A Null or negative length, or one that reaches past the end, takes the rest. For example,
  // "abcdef" with start 2 has rest 4, so length 10 gives "cdef" and length 2 gives "cd".
  if (!lenArg.IsNull()) {
    int64_t l = lenArg.ToInt32();
    if (l >= 0 && static_cast<uint64_t>(l) < rest) len = static_cast<size_t>(l);
  }
  result.SetStr(text.substr(static_cast<size_t>(start), len));
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::StrLower) {
  result.SetStr(GxToLowerAscii(GxQorArg(args, 0).ToText()));
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::StrUpper) {
  result.SetStr(GxToUpperAscii(GxQorArg(args, 0).ToText()));
  return true;
}

// A start below 0 searches from 0; a start beyond the end gives -1.
TESS_QOR_BUILTIN(GxQorBuiltinDefault::StrFind) {
  GxString text = GxQorArg(args, 0).ToText();
  GxString pattern = GxQorArg(args, 1).ToText();
  int64_t start = GxQorArg(args, 2).ToInt32();
  if (start < 0) start = 0;
  // A start equal to the length is allowed here, unlike in StrSub, so "abc" searched from 3 finds
  // "" at 3 and any other pattern nowhere (-1).
  if (start > static_cast<int64_t>(text.size())) {
    result.SetInt(-1);
    return true;
  }
  // An empty pattern matches at the clamped start: "abc", "", -5 gives 0.
  if (pattern.empty()) {
    result.SetInt(start);
    return true;
  }
  // The index counts from the start of the whole text, not from start.
  size_t at = text.find(pattern, static_cast<size_t>(start));
  result.SetInt(at == GxString::npos ? -1 : static_cast<int64_t>(at));
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::IsLabelExist) {
  GxString label = GxQorArg(args, 0).ToText();
  GxString script = GxToLowerAscii(GxQorArg(args, 1).ToText());
  // Only the script name is lowered; the label is passed as given. Without a worker the program of
  // the global script context is asked, and a missing program gives 0.
  GxQor* qor = worker ? worker->GetQor() : GxScript().m_pQor;
  result.SetInt(qor && qor->LabelExists(label, script) ? 1 : 0);
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::DumpVarToFile) {
  GxString path = GxQorArg(args, 0).ToText();
  GxString text;
  if (worker) {
    // The dump holds the program's state followed by the worker's exec stack. Without a worker the
    // file holds only the byte-order mark.
    worker->GetQor()->Dump(text);
    worker->DumpExecStack(text, 1);
  }
  FILE* f = std::fopen(GxNativePath(path).c_str(), "wb");
  // A file that cannot be opened is no script error: the built-in still succeeds.
  if (!f) return true;
  std::string bytes;
  bytes.reserve(text.size() * 2 + 2);
  // Writes each UTF-16 unit low byte first, starting with the byte-order mark U+FEFF.
  auto put = [&bytes](char16_t c) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  };
  put(0xFEFF);
  for (char16_t c : text) {
    // Each line feed is written as a carriage return and line feed pair.
    if (c == u'\n') put(u'\r');
    put(c);
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return true;
}

// ---------------------------------------------------------------- locale and time

int32_t GxQorLocaleId() {
  const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::string loc;
  // The first of these variables that is set and non-empty decides the locale, in this order.
  for (const char* v : vars) {
    const char* s = std::getenv(v);
    if (s && *s) {
      loc = s;
      break;
    }
  }
  struct Entry {
    const char* prefix;
    int32_t id;
  };
  // Prefixes are tried in order, so each region-specific prefix sits before its language prefix:
  // "en_GB.UTF-8" matches "en_GB" before it reaches "en".
  static const Entry kTable[] = {{"ja", 1041}, {"en_GB", 2057}, {"en", 1033}, {"zh_TW", 1028}, {"zh_HK", 3076},
                                 {"zh", 2052}, {"ko", 1042},    {"fr", 1036}, {"de", 1031},    {"it", 1040},
                                 {"es", 3082}, {"pt_BR", 1046}, {"pt", 2070}, {"ru", 1049}};
  for (const Entry& e : kTable)
    if (loc.compare(0, std::strlen(e.prefix), e.prefix) == 0) return e.id;
  // An unset locale, or one that matches no prefix, gets the same id as the "en" entry.
  return 1033;
}

GxQorTimeParts GxQorLocalTime(int64_t utime) {
  GxQorTimeParts p;
  // A time below 0 or past kLastTime, or a failed conversion, gives the default-constructed parts.
  if (utime < 0 || utime > kLastTime) return p;
  time_t t = static_cast<time_t>(utime);
  struct tm tm {};
  // localtime_r converts in the process's local time zone and, unlike localtime, writes into a
  // caller-owned struct.
  if (!localtime_r(&t, &tm)) return p;
  // struct tm counts years from 1900 and months from 0, so both are shifted to calendar values
  // (month 1..12); week keeps 0 for Sunday and yday stays 0-based.
  p.year = tm.tm_year + 1900;
  p.month = tm.tm_mon + 1;
  p.day = tm.tm_mday;
  p.hour = tm.tm_hour;
  p.min = tm.tm_min;
  p.sec = tm.tm_sec;
  p.week = tm.tm_wday;
  p.yday = tm.tm_yday;
  return p;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::GetLocaleID) {
  result.SetInt(GxQorLocaleId());
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::GetTimeZoneName) {
  // tzset refreshes tzname and timezone from the environment before they are read.
  tzset();
  // tzname[0] is the standard-time name, even while daylight saving time is in effect.
  result.SetStr(GxUtf8ToUtf16(tzname[0] ? tzname[0] : ""));
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::GetTimeZoneBias) {
  tzset();
  // POSIX timezone holds seconds west of UTC, so the bias is in minutes and positive west of UTC:
  // a zone at UTC+9 gives -540.
  result.SetInt(static_cast<int64_t>(timezone / 60));
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::GetUTime) {
  // Seconds since the Unix epoch; the Get...FromUtime built-ins take such values apart in local
  // time.
  result.SetInt(static_cast<int64_t>(std::time(nullptr)));
  return true;
}

// Each expansion defines one built-in that splits its argument into local time parts and returns
// one field, or that field's default when the time is out of range.
#define TESS_QOR_TIME_PART(fn, field)                                  \
  TESS_QOR_BUILTIN(GxQorBuiltinDefault::fn) {                          \
    result.SetInt(GxQorLocalTime(GxQorArg(args, 0).ToInt64()).field); \
    return true;                                                       \
  }
TESS_QOR_TIME_PART(GetYearFromUtime, year)
TESS_QOR_TIME_PART(GetMonthFromUtime, month)
TESS_QOR_TIME_PART(GetDayFromUtime, day)
TESS_QOR_TIME_PART(GetHourFromUtime, hour)
TESS_QOR_TIME_PART(GetMinFromUtime, min)
TESS_QOR_TIME_PART(GetSecFromUtime, sec)
TESS_QOR_TIME_PART(GetWeekFromUtime, week)
TESS_QOR_TIME_PART(GetYDayFromUtime, yday)
#undef TESS_QOR_TIME_PART

TESS_QOR_BUILTIN(GxQorBuiltinDefault::GetCurrentDir) {
  GxString dir = GxSlashes(GxCurrentDirectory());
  // A trailing slash is always appended, so a script can append a file name directly.
  dir += u'/';
  result.SetStr(std::move(dir));
  return true;
}

// ---------------------------------------------------------------- control flow

bool GxQorBuiltinDefault::Jump(const GxString& name, const GxString& label, GxQorWorker* worker,
                               GxQorScriptEntity* entity, GxQorExecStack& stack, bool sub, const GxQorVariable* arg) {
  // Shared by GO, GOIF, GOSUB and GOSUBIF. The depth limit is checked before a subroutine call, so
  // a call that goes too deep never pushes a frame. Any failure reports an error, stops the
  // program with SetStop and returns false.
  if (!worker) return false;
  bool ok;
  if (sub && worker->AtCallDepthLimit()) {
    worker->ReportError(name, entity, &stack, u"サブルーチンの呼び出しが深すぎます(%d段まで)[%s]",
                        static_cast<int>(kQorMaxExecDepth), label);
    worker->GetQor()->SetStop();
    return false;
  }
  if (sub) {
    // The subroutine gets a fresh local table with the single variable "_", holding the passed
    // argument or Null when none is given.
    GxQorVariableTable set(QOR_TABLE_LOCAL);
    set.Append(u"_", QOR_SCOPE_LOCAL, arg ? *arg : GxQorVariable());
    ok = worker->Gosub(label, &set);
  } else {
    // A plain jump passes no variable table.
    ok = worker->Goto(label, nullptr);
  }
  if (!ok) {
    worker->ReportError(name, entity, &stack, u"飛び先のラベルが見つかりません[%s]", label);
    worker->GetQor()->SetStop();
  }
  return ok;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::GO) {
  return Jump(name, GxQorArg(args, 0).ToText(), worker, entity, stack, false, nullptr);
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::GOIF) {
  // A true condition takes argument 1 and a false one argument 2; an empty or missing label for
  // the chosen branch means no jump and no error.
  GxString label = GxQorArg(args, 0).IsTrue() ? GxQorArg(args, 1).ToText() : GxQorArg(args, 2).ToText();
  if (label.empty()) return true;
  return Jump(name, label, worker, entity, stack, false, nullptr);
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::GOSUB) {
  GxString label = GxQorArg(args, 0).ToText();
  // A missing second argument reaches the subroutine as a Null "_".
  GxQorVariable arg = GxQorArg(args, 1);
  return Jump(name, label, worker, entity, stack, true, &arg);
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::GOSUBIF) {
  GxString label = GxQorArg(args, 0).IsTrue() ? GxQorArg(args, 1).ToText() : GxQorArg(args, 2).ToText();
  if (label.empty()) return true;
  // The fourth argument is what the subroutine sees as "_".
  GxQorVariable arg = GxQorArg(args, 3);
  return Jump(name, label, worker, entity, stack, true, &arg);
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::RETURN) {
  // RETURN with no argument returns Null; without a worker it does nothing.
  GxQorVariable v = GxQorArg(args, 0);
  if (worker) worker->Return(v);
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::RETURNIF) {
  // A false condition returns nothing and execution goes on.
  if (GxQorArg(args, 0).IsTrue() && worker) {
    GxQorVariable v = GxQorArg(args, 1);
    worker->Return(v);
  }
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::EXIT) {
  GxQorVariable v = GxQorArg(args, 0);
  if (worker) worker->Exit(v);
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::RETVAL) {
  // Copies the worker's GetResult; without a worker result stays Null.
  if (worker) result = worker->GetResult();
  return true;
}

// ---------------------------------------------------------------- arithmetic

TESS_QOR_BUILTIN(GxQorBuiltinDefault::Sgn) {
  int64_t v = GxQorArg(args, 0).ToInt64();
  result.SetInt(v < 0 ? -1 : v > 0 ? 1 : 0);
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::Abs) {
  int64_t v = GxQorArg(args, 0).ToInt64();
  // The negation is done in uint64_t, where wrapping is defined, so no input causes signed
  // overflow.
  result.SetInt(v < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v);
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::Fsgn) {
  double v = GxQorArg(args, 0).ToDouble();
  // NaN compares false both ways and gives 0.0.
  result.SetFloat(v < 0 ? -1.0 : v > 0 ? 1.0 : 0.0);
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::Fabs) {
  result.SetFloat(std::fabs(GxQorArg(args, 0).ToDouble()));
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::Fmod) {
  double a = GxQorArg(args, 0).ToDouble(), b = GxQorArg(args, 1).ToDouble();
  // std::fmod keeps the sign of a: fmod(-7, 3) is -1, and b = 0 gives NaN.
  result.SetFloat(std::fmod(a, b));
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::Pow) {
  double a = GxQorArg(args, 0).ToDouble(), b = GxQorArg(args, 1).ToDouble();
  result.SetFloat(std::pow(a, b));
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::Sqrt) {
  result.SetFloat(std::sqrt(GxQorArg(args, 0).ToDouble()));
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::Exp) {
  result.SetFloat(std::exp(GxQorArg(args, 0).ToDouble()));
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::Log) {
  // The natural logarithm: 0 gives -infinity and a negative argument NaN.
  result.SetFloat(std::log(GxQorArg(args, 0).ToDouble()));
  return true;
}

TESS_QOR_BUILTIN(GxQorBuiltinDefault::Rand) {
  int32_t a = GxQorArg(args, 0).ToInt32(), b = GxQorArg(args, 1).ToInt32();
  // Both bounds are read as 32-bit ints and passed to GxScriptRand unchanged.
  result.SetInt(GxScriptRand(a, b));
  return true;
}
