// What every scenario command uses: its arguments with the "given" rule,
// the position keywords, colours, the wait masks and the failure report
// that stops the script. Private to the command files of src/avg.
#pragma once

#include <cstdint>
#include <vector>

#include "avg/avg_builtin.h"
#include "avg/seq_avg_main.h"
#include "base/gxstring.h"

class GxUserData;
class GxUserDataPerman;
class GxTaskLayer;

struct AvgCall {
  AvgBuiltin& builtin;
  const GxString& name;
  const GxQorVariable& args;
  GxQorWorker* worker;
  GxQorScriptEntity* entity;
  GxQorVariable& result;

  // Argument k, or null beyond the list.
  const GxQorVariable* At(int k) const;
  // A value at k that is not null and whose text is not empty.
  bool Given(int k) const;
  // The text of argument k ("" when not given).
  GxString Str(int k) const;
  int64_t Int(int k, int64_t def = 0) const;
  int32_t Int32(int k, int32_t def = 0) const;
  double Num(int k, double def = 0) const;

  // Horizontal keyword: a number as it is, "L" 0, "M" trunc(1024 - w) / 2,
  // "R" trunc(1024 - w); "N", other texts and nothing keep x.
  float HPos(int k, float current, int32_t width) const;
  // Vertical keyword: a number as it is, "T" 0, "M" trunc(768 - h) / 2,
  // "B" trunc(768 - h), "N" keeps y; other texts and nothing give 0.
  float VPos(int k, float current, int32_t height) const;
  // 0xRRGGBB with the alpha byte forced to 0xFF; white when not given.
  uint32_t Color(int k) const;
  // The player actions that end a wait: 15 when not given, else the value
  // with bit 0x1.
  int32_t Mask(int k) const;
  // A given non-zero hide flag hides the message window while waiting.
  void HideFlag(int k) const;

  // Reports the text through the worker (the script stops) and returns false.
  template <typename... Args>
  bool Fail(const char16_t* fmt, const Args&... a) const {
    return FailText(GxFormat(fmt, a...));
  }
  bool FailText(const GxString& message) const;
  // Reports the text without stopping the script; true.
  template <typename... Args>
  bool Warn(const char16_t* fmt, const Args&... a) const {
    FailText(GxFormat(fmt, a...));
    return true;
  }

  SeqAvgMain* Screen() const { return builtin.GetScreen(); }
  GxUserData& Data() const;
  GxUserDataPerman& Perman() const;
  const GxSystemConfig& System() const;
  const GxUserConfig& User() const;
  const GxDBTables& Tables() const;
  // The character layer named by argument k with the common failures:
  // "レイヤー名がありません" for an empty name, `missing` (formatted with the
  // name) when the character has no layer. Null after a failure.
  GxTaskLayer* CharacterLayer(int k, const char16_t* missing) const;
  // The character row of a name, or null.
  const struct DBAvgCharRow* CharacterRow(const GxString& charName) const;
};

// The argument list of every command method.
#define AVG_COMMAND(fn)                                                                                          \
  bool AvgBuiltin::fn(const GxString& name, int32_t, GxQorVariable& args, GxQorWorker* worker,                   \
                      GxQorScriptEntity* entity, GxQorExecStack&, GxQorVariable& result)
#define AVG_CALL AvgCall c{*this, name, args, worker, entity, result}
// Commands that drive the playing screen fail when there is none.
#define AVG_NEED_SCREEN \
  if (!c.Screen()) return c.Fail(u"アドベンチャー画面がありません");

// The lines of a TEXT or STAND block up to the built-in word endWord, and
// the position of the line after it (see avg_builtin.cpp).
bool AvgReadTextBlock(const AvgCall& c, const char16_t* endWord, const char16_t* badToken,
                      std::vector<GxString>& lines, GxQorRunPos& after);
void AvgMoveWorkerTo(GxQorWorker* worker, const GxQorRunPos& pos);

inline constexpr const char16_t* kMsgLayerMissing = u"レイヤーが見つかりません。命令が間違っているかキャラ名[%s]は未定義です";
// The lines of a TEXT or STAND block up to the built-in word endWord, and
// the position of the line after it (see avg_builtin.cpp).
bool AvgReadTextBlock(const AvgCall& c, const char16_t* endWord, const char16_t* badToken,
                      std::vector<GxString>& lines, GxQorRunPos& after);
void AvgMoveWorkerTo(GxQorWorker* worker, const GxQorRunPos& pos);

inline constexpr const char16_t* kMsgLayerMissingShort = u"レイヤーが見つかりません。キャラ名[%s]は未定義です";
