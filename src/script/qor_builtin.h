// The default built-in function set of the script engine (48 functions:
// conversions, texts, files, time, control flow and arithmetic).
#pragma once

#include <cstdint>

#include "base/gxstring.h"
#include "script/qor_binder.h"

#define TESS_QOR_BUILTIN(fn)                                                                                     \
  bool fn(const GxString& name, int32_t index, GxQorVariable& args, GxQorWorker* worker, GxQorScriptEntity* entity, \
          GxQorExecStack& stack, GxQorVariable& result)

class GxQorBuiltinDefault {
 public:
  virtual ~GxQorBuiltinDefault() = default;
  // Adds one delegate per function, in the order of the table below.
  virtual void RegisterFunctions(GxQorFunctionBinder* binder);

  // The names, in registration order.
  static const char16_t* const kNames[48];

  TESS_QOR_BUILTIN(ToInt);
  TESS_QOR_BUILTIN(ToFloat);
  TESS_QOR_BUILTIN(ToStr);
  TESS_QOR_BUILTIN(IsArray);
  TESS_QOR_BUILTIN(ArraySize);
  TESS_QOR_BUILTIN(Print);
  TESS_QOR_BUILTIN(Debug);
  TESS_QOR_BUILTIN(Error);
  TESS_QOR_BUILTIN(IsFileExist);
  TESS_QOR_BUILTIN(GetFileSize);
  TESS_QOR_BUILTIN(StrLen);
  TESS_QOR_BUILTIN(StrSub);
  TESS_QOR_BUILTIN(StrLower);
  TESS_QOR_BUILTIN(StrUpper);
  TESS_QOR_BUILTIN(StrFind);
  TESS_QOR_BUILTIN(IsLabelExist);
  TESS_QOR_BUILTIN(DumpVarToFile);
  TESS_QOR_BUILTIN(GetLocaleID);
  TESS_QOR_BUILTIN(GetTimeZoneName);
  TESS_QOR_BUILTIN(GetTimeZoneBias);
  TESS_QOR_BUILTIN(GetUTime);
  TESS_QOR_BUILTIN(GetYearFromUtime);
  TESS_QOR_BUILTIN(GetMonthFromUtime);
  TESS_QOR_BUILTIN(GetDayFromUtime);
  TESS_QOR_BUILTIN(GetHourFromUtime);
  TESS_QOR_BUILTIN(GetMinFromUtime);
  TESS_QOR_BUILTIN(GetSecFromUtime);
  TESS_QOR_BUILTIN(GetWeekFromUtime);
  TESS_QOR_BUILTIN(GetYDayFromUtime);
  TESS_QOR_BUILTIN(GetCurrentDir);
  TESS_QOR_BUILTIN(GO);
  TESS_QOR_BUILTIN(GOIF);
  TESS_QOR_BUILTIN(GOSUB);
  TESS_QOR_BUILTIN(GOSUBIF);
  TESS_QOR_BUILTIN(RETURN);
  TESS_QOR_BUILTIN(RETURNIF);
  TESS_QOR_BUILTIN(EXIT);
  TESS_QOR_BUILTIN(RETVAL);
  TESS_QOR_BUILTIN(Sgn);
  TESS_QOR_BUILTIN(Abs);
  TESS_QOR_BUILTIN(Fsgn);
  TESS_QOR_BUILTIN(Fabs);
  TESS_QOR_BUILTIN(Fmod);
  TESS_QOR_BUILTIN(Pow);
  TESS_QOR_BUILTIN(Sqrt);
  TESS_QOR_BUILTIN(Exp);
  TESS_QOR_BUILTIN(Log);
  TESS_QOR_BUILTIN(Rand);

 private:
  bool Jump(const GxString& name, const GxString& label, GxQorWorker* worker, GxQorScriptEntity* entity,
            GxQorExecStack& stack, bool sub, const GxQorVariable* arg);
};

// The local time parts of a time in seconds since 1970 (-1 for every part
// when the time is before 1970 or after the year 3000).
struct GxQorTimeParts {
  int year = -1, month = -1, day = -1, hour = -1, min = -1, sec = -1, week = -1, yday = -1;
};
GxQorTimeParts GxQorLocalTime(int64_t utime);
// A Windows-style locale identifier for the process's locale (1041 for
// Japanese, 1033 for US English, ...).
int32_t GxQorLocaleId();
