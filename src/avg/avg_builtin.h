// AvgBuiltin: the scenario commands. Each of the 97 names is registered
// with the script engine's function binder and runs inside the script step
// of the playing screen: it changes layers, sounds or the user data at once
// and, when the scenario has to wait, sets a hold of the user data instead
// of blocking. The commands live in four files by family (system and
// messages, pictures and characters, sound and movies, choices, waits and
// gallery flags). See docs/avg.md for the writer's reference.
#pragma once

#include <cstdint>
#include <vector>

#include "base/gxstring.h"
#include "script/qor_variable.h"
#include "script/qor_worker.h"

class GxCoreServices;
class GxQorFunctionBinder;
class SeqAvgMain;

// The methods behind the names (several names share one).
#define AVG_COMMAND_METHODS(X)                                                                                    \
  X(Print) X(Debug) X(GetSaveDir) X(GetSeqName) X(GetSeqParam) X(GetLastSelect) X(GetDialogResult)                \
  X(GetDebugModeFlag) X(GetSystemSignature) X(SetGameDataTitle) X(GetGameDataTitle) X(GetReplayMode)              \
  X(GetPassedLabel) X(SetNameIdentifyMode) X(Dlg) X(Msg) X(Msgn) X(MsgShowHide) X(MsgClear) X(Text) X(Notice)     \
  X(SpColor) X(SpAlpha) X(SpBlend) X(SpLcg) X(SpLnc) X(SpWa) X(SpShake) X(SpShakeEnd) X(SpSub) X(SpClearAll)      \
  X(SpActMove) X(SpActFinish) X(Stand) X(BgSw) X(EvSw) X(BgColor) X(BgActMove) X(BgWa) X(Fin) X(Fout) X(Flash)     \
  X(FlashWa) X(Shake) X(ShakeEnd) X(Mv) X(MvWa) X(MvAutoStop) X(Bgm) X(Bgv) X(Se) X(SoundWa) X(Vo) X(VoWa) X(Sel)  \
  X(SelGo) X(SelFlags) X(SelCancel) X(SelHash) X(WaClick) X(WaTime) X(WaLayer) X(RpSet) X(RpUnset) X(RpSetAll)     \
  X(RpUnsetAll) X(RpEnd) X(CgSet) X(CgSetGroup) X(CgSetAll) X(CgUnsetAll) X(JumpToTitle) X(SetExtraOption)         \
  X(GetExtraOption)

class AvgBuiltin {
 public:
  explicit AvgBuiltin(GxCoreServices* core);
  ~AvgBuiltin();

  // Registers the 97 names in their order ("Print" and "Debug" replace the
  // default functions of the same name).
  void Bind(GxQorFunctionBinder* binder);
  // The playing screen the commands drive (null: the commands that need it
  // fail with a message instead of touching nothing).
  void SetScreen(SeqAvgMain* screen) { m_pScreen = screen; }
  SeqAvgMain* GetScreen() const { return m_pScreen; }
  GxCoreServices* GetCore() const { return m_pCore; }

  // The command names in registration order.
  static const std::vector<GxString>& CommandNames();

#define AVG_DECLARE_COMMAND(fn)                                                                                  \
  bool fn(const GxString& name, int32_t index, GxQorVariable& args, GxQorWorker* worker, GxQorScriptEntity* entity, \
          GxQorExecStack& stack, GxQorVariable& result);
  AVG_COMMAND_METHODS(AVG_DECLARE_COMMAND)
#undef AVG_DECLARE_COMMAND

 private:
  GxCoreServices* m_pCore;
  SeqAvgMain* m_pScreen = nullptr;
};
