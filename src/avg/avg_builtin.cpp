// The command set: registration, the shared argument rules, and the
// queries, system commands, messages, dialogs and notices.
#include "avg/avg_builtin.h"

#include <cstdlib>

#include "avg/avg_command.h"
#include "avg/avg_sound.h"
#include "avg/user_data.h"
#include "avg/user_data_perman.h"
#include "base/core_remainder.h"
#include "base/log.h"
#include "config/config.h"
#include "content/db_table.h"
#include "script/qor.h"
#include "script/qor_binder.h"
#include "script/script_context.h"
#include "task/seq_system.h"
#include "task/task_layer.h"
#include "task/task_manage.h"

namespace {

using Method = bool (AvgBuiltin::*)(const GxString&, int32_t, GxQorVariable&, GxQorWorker*, GxQorScriptEntity*,
                                    GxQorExecStack&, GxQorVariable&);
// Pairs a script name with the member that serves it; several names share one member, which tells
// them apart by the name it was called with.
struct Entry {
  const char16_t* name;
  Method method;
};

// The registration order of the command set.
const Entry kCommands[] = {
    {u"Print", &AvgBuiltin::Print},
    {u"Debug", &AvgBuiltin::Debug},
    {u"GetSaveDir", &AvgBuiltin::GetSaveDir},
    {u"GetCurSeqName", &AvgBuiltin::GetSeqName},
    {u"GetPrevSeqName", &AvgBuiltin::GetSeqName},
    {u"GetCurSeqParam0", &AvgBuiltin::GetSeqParam},
    {u"GetCurSeqParam1", &AvgBuiltin::GetSeqParam},
    {u"GetPrevSeqParam0", &AvgBuiltin::GetSeqParam},
    {u"GetPrevSeqParam1", &AvgBuiltin::GetSeqParam},
    {u"GetLastSelect", &AvgBuiltin::GetLastSelect},
    {u"GetDialogResult", &AvgBuiltin::GetDialogResult},
    {u"GetDebugModeFlag", &AvgBuiltin::GetDebugModeFlag},
    {u"GetSystemSignature", &AvgBuiltin::GetSystemSignature},
    {u"SetGameDataTitle", &AvgBuiltin::SetGameDataTitle},
    {u"GetGameDataTitle", &AvgBuiltin::GetGameDataTitle},
    {u"GetReplayMode", &AvgBuiltin::GetReplayMode},
    {u"GetPassedLabel", &AvgBuiltin::GetPassedLabel},
    {u"SetNameIdentifyMode", &AvgBuiltin::SetNameIdentifyMode},
    {u"DLG", &AvgBuiltin::Dlg},
    {u"MSG", &AvgBuiltin::Msg},
    {u"MSGN", &AvgBuiltin::Msgn},
    {u"MSG.SHOW", &AvgBuiltin::MsgShowHide},
    {u"MSG.HIDE", &AvgBuiltin::MsgShowHide},
    {u"MSG.CLEAR", &AvgBuiltin::MsgClear},
    {u"TEXT", &AvgBuiltin::Text},
    {u"NOTICE.SYS", &AvgBuiltin::Notice},
    {u"NOTICE.USER", &AvgBuiltin::Notice},
    {u"SP.COLOR", &AvgBuiltin::SpColor},
    {u"SP.ALPHA", &AvgBuiltin::SpAlpha},
    {u"SP.BLEND", &AvgBuiltin::SpBlend},
    {u"SP.LCG", &AvgBuiltin::SpLcg},
    {u"SP.LNC", &AvgBuiltin::SpLnc},
    {u"SP.WA", &AvgBuiltin::SpWa},
    {u"SP.SHAKE", &AvgBuiltin::SpShake},
    {u"SP.SHAKE_END", &AvgBuiltin::SpShakeEnd},
    {u"SP.SUB", &AvgBuiltin::SpSub},
    {u"SP.CLEARALL", &AvgBuiltin::SpClearAll},
    {u"SP.ACT_MOVE", &AvgBuiltin::SpActMove},
    {u"SP.ACT_FINISH", &AvgBuiltin::SpActFinish},
    {u"STAND", &AvgBuiltin::Stand},
    {u"BG", &AvgBuiltin::BgSw},
    {u"BG.SW", &AvgBuiltin::BgSw},
    {u"BG.COLOR", &AvgBuiltin::BgColor},
    {u"BG.ACT_MOVE", &AvgBuiltin::BgActMove},
    {u"BG.WA", &AvgBuiltin::BgWa},
    {u"EV", &AvgBuiltin::EvSw},
    {u"EV.SW", &AvgBuiltin::EvSw},
    {u"EV.COLOR", &AvgBuiltin::BgColor},
    {u"EV.ACT_MOVE", &AvgBuiltin::BgActMove},
    {u"EV.WA", &AvgBuiltin::BgWa},
    {u"FIN", &AvgBuiltin::Fin},
    {u"FOUT", &AvgBuiltin::Fout},
    {u"FLASH", &AvgBuiltin::Flash},
    {u"FLASH.WA", &AvgBuiltin::FlashWa},
    {u"SHAKE", &AvgBuiltin::Shake},
    {u"SHAKE.END", &AvgBuiltin::ShakeEnd},
    {u"MV", &AvgBuiltin::Mv},
    {u"MV.WA", &AvgBuiltin::MvWa},
    {u"MV.AUTOSTOP", &AvgBuiltin::MvAutoStop},
    {u"BGM", &AvgBuiltin::Bgm},
    {u"BGM.WA", &AvgBuiltin::SoundWa},
    {u"BGV", &AvgBuiltin::Bgv},
    {u"BGV.WA", &AvgBuiltin::SoundWa},
    {u"SE", &AvgBuiltin::Se},
    {u"SE_0", &AvgBuiltin::Se},
    {u"SE_1", &AvgBuiltin::Se},
    {u"SE_2", &AvgBuiltin::Se},
    {u"SE_3", &AvgBuiltin::Se},
    {u"SE.WA", &AvgBuiltin::SoundWa},
    {u"VO", &AvgBuiltin::Vo},
    {u"VO_0", &AvgBuiltin::Vo},
    {u"VO_1", &AvgBuiltin::Vo},
    {u"VO_2", &AvgBuiltin::Vo},
    {u"VO_3", &AvgBuiltin::Vo},
    {u"VO.WA", &AvgBuiltin::VoWa},
    {u"SEL", &AvgBuiltin::Sel},
    {u"SEL.GO", &AvgBuiltin::SelGo},
    {u"SEL.GOSUB", &AvgBuiltin::SelGo},
    {u"SEL.VISIBLE", &AvgBuiltin::SelFlags},
    {u"SEL.ENABLE", &AvgBuiltin::SelFlags},
    {u"SEL.CANCEL", &AvgBuiltin::SelCancel},
    {u"SEL.HASH", &AvgBuiltin::SelHash},
    {u"WA.CLICK", &AvgBuiltin::WaClick},
    {u"WA.TIME", &AvgBuiltin::WaTime},
    {u"WA.LAYER", &AvgBuiltin::WaLayer},
    {u"RP.SET", &AvgBuiltin::RpSet},
    {u"RP.UNSET", &AvgBuiltin::RpUnset},
    {u"RP.SETALL", &AvgBuiltin::RpSetAll},
    {u"RP.UNSETALL", &AvgBuiltin::RpUnsetAll},
    {u"RP.END", &AvgBuiltin::RpEnd},
    {u"CG.SET", &AvgBuiltin::CgSet},
    {u"CG.SETGROUP", &AvgBuiltin::CgSetGroup},
    {u"CG.SETALL", &AvgBuiltin::CgSetAll},
    {u"CG.UNSETALL", &AvgBuiltin::CgUnsetAll},
    {u"JumpToTitle", &AvgBuiltin::JumpToTitle},
    {u"SetExtraOption", &AvgBuiltin::SetExtraOption},
    {u"GetExtraOption", &AvgBuiltin::GetExtraOption},
};

// Names arrive as the code file spells them (lower case): compare that way.
bool Is(const GxString& name, const char16_t* command) { return GxEqualsNoCaseAscii(name, command); }

}  // namespace

AvgBuiltin::AvgBuiltin(GxCoreServices* core) : m_pCore(core) {}
AvgBuiltin::~AvgBuiltin() = default;

// Built once, on the first call, from kCommands, so the names keep the table's order, and a member
// shared by several names appears once under each.
const std::vector<GxString>& AvgBuiltin::CommandNames() {
  static const std::vector<GxString> names = [] {
    std::vector<GxString> v;
    for (const Entry& e : kCommands) v.emplace_back(e.name);
    return v;
  }();
  return names;
}

// print and debug are removed first, so the table's Print and Debug take their place; each
// delegate holds this, so these commands reach this object whenever they are called.
void AvgBuiltin::Bind(GxQorFunctionBinder* binder) {
  if (!binder) return;
  binder->RemoveFunction(u"print");
  binder->RemoveFunction(u"debug");
  for (const Entry& e : kCommands) binder->AddFunction(e.name, new GxQorDelegate<AvgBuiltin>(this, e.method));
}

// --- the shared argument rules ---------------------------------------------------------------------

const GxQorVariable* AvgCall::At(int k) const {
  // Null when args is not an array or k is out of range, so every accessor below treats that as an
  // absent argument.
  const GxQorArray* a = args.GetArray();
  if (!a || k < 0 || static_cast<size_t>(k) >= a->size()) return nullptr;
  return &(*a)[static_cast<size_t>(k)];
}

bool AvgCall::Given(int k) const {
  // An argument counts only if present, not null and with non-empty text, so an empty string falls
  // back to the default like a missing one.
  const GxQorVariable* v = At(k);
  return v && !v->IsNull() && v->TextLength() > 0;
}

// Example: Int(2, 5) with only two arguments returns 5; Str returns an empty string.
GxString AvgCall::Str(int k) const { return Given(k) ? At(k)->ToText() : GxString(); }
int64_t AvgCall::Int(int k, int64_t def) const { return Given(k) ? At(k)->ToInt64() : def; }
int32_t AvgCall::Int32(int k, int32_t def) const { return Given(k) ? At(k)->ToInt32() : def; }
double AvgCall::Num(int k, double def) const { return Given(k) ? At(k)->ToDouble() : def; }

namespace {

// A text argument that spells a number ("120", "-8.5") counts as one.
bool ParseNumber(const GxQorVariable& v, double& out) {
  // Numeric values pass directly; text must parse completely: "120" gives 120, "12px" fails
  // because strtod stops at 'p', and empty text fails.
  if (v.IsInt() || v.IsFloat()) {
    out = v.ToDouble();
    return true;
  }
  const std::string s = GxUtf16ToUtf8(v.ToText());
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end && *end == '\0';
}

}  // namespace

float AvgCall::HPos(int k, float current, int32_t width) const {
  // Horizontal place on a 1024-wide screen: a number is the x itself, and L, M and R align left,
  // centre and right. Example: width 200 with M gives (1024 - 200) * 0.5 = 412, and R gives 824.
  // Other words keep current.
  if (!Given(k)) return current;
  double n = 0;
  if (ParseNumber(*At(k), n)) return static_cast<float>(n);
  const GxString key = GxToUpperAscii(Str(k));
  if (key == u"L") return 0;
  if (key == u"M") return static_cast<float>(static_cast<int32_t>(1024 - width)) * 0.5f;
  if (key == u"R") return static_cast<float>(static_cast<int32_t>(1024 - width));
  return current;
}

float AvgCall::VPos(int k, float current, int32_t height) const {
  // Unlike HPos, an absent or unrecognised argument gives 0; only N keeps current. Example: height
  // 168 with M gives (768 - 168) * 0.5 = 300, and B gives 600.
  if (!Given(k)) return 0;
  double n = 0;
  if (ParseNumber(*At(k), n)) return static_cast<float>(n);
  const GxString key = GxToUpperAscii(Str(k));
  if (key == u"T") return 0;
  if (key == u"M") return static_cast<float>(static_cast<int32_t>(768 - height)) * 0.5f;
  if (key == u"B") return static_cast<float>(static_cast<int32_t>(768 - height));
  if (key == u"N") return current;
  return 0;
}

uint32_t AvgCall::Color(int k) const {
  // Absent gives opaque white; otherwise only the low 24 bits are kept and alpha is forced to FF:
  // 0x123456 becomes 0xFF123456, and 0x7F00FF00 becomes 0xFF00FF00.
  if (!Given(k)) return 0xFFFFFFFFu;
  return 0xFF000000u | (static_cast<uint32_t>(Int(k)) & 0xFFFFFFu);
}

// When given, bit 0 is always set (6 becomes 7); when absent the mask is 15.
int32_t AvgCall::Mask(int k) const { return Given(k) ? (Int32(k) | 0x1) : 15; }

void AvgCall::HideFlag(int k) const {
  // Only ever sets the flag; a zero or absent argument leaves an earlier hide in place.
  if (Given(k) && Int(k) != 0) Data().m_HideWindowByCommandFlag = true;
}

bool AvgCall::FailText(const GxString& message) const {
  // With a worker the error is reported against the script entity; without one it only goes to the
  // log. Always false, so commands can return it directly.
  if (worker) worker->ReportErrorText(name, entity, message);
  else LogError(u"%s:%s\n", name, message);
  return false;
}

GxUserData& AvgCall::Data() const { return *builtin.GetCore()->GetUserData(); }
GxUserDataPerman& AvgCall::Perman() const { return *builtin.GetCore()->GetUserDataPerman(); }
const GxSystemConfig& AvgCall::System() const { return *builtin.GetCore()->GetSystemConfig(); }
const GxUserConfig& AvgCall::User() const { return *builtin.GetCore()->GetUserConfig(); }
const GxDBTables& AvgCall::Tables() const { return *builtin.GetCore()->GetTables(); }

GxTaskLayer* AvgCall::CharacterLayer(int k, const char16_t* missing) const {
  const GxString who = Str(k);
  // An empty name fails before the screen is consulted; with no screen, or no layer of that name,
  // missing is reported with the name.
  if (who.empty()) {
    Fail(u"レイヤー名がありません");
    return nullptr;
  }
  GxTaskLayer* layer = Screen() ? Screen()->GetCharacterLayer(who) : nullptr;
  if (!layer) Fail(missing, who);
  return layer;
}

const DBAvgCharRow* AvgCall::CharacterRow(const GxString& charName) const {
  const DBAvgChar& chars = Tables().avgChar;
  // Scans ids 0 through GetHighestID and skips empty ids; the first row whose m_CharName matches
  // wins, and an empty name matches no row.
  for (int id = 0; id <= chars.GetHighestID(); ++id)
    if (const DBAvgCharRow* row = chars.GetRow(id); row && !charName.empty() && row->m_CharName == charName) return row;
  return nullptr;
}

// --- queries and system ---------------------------------------------------------------------------

AVG_COMMAND(Print) {
  AVG_CALL;
  // Print and Debug do nothing outside debug mode.
  if (c.System().IsDebugMode())
    if (GxQorEx* q = GxScript().m_pQor) q->OnText(c.Str(0));
  return true;
}

AVG_COMMAND(Debug) {
  AVG_CALL;
  // Only the first 1000 characters of the argument are logged.
  if (c.System().IsDebugMode()) LogDebug(u"%s\n", c.Str(0).substr(0, 1000));
  return true;
}

AVG_COMMAND(GetSaveDir) {
  result.SetStr(m_pCore->GetSaveFolder());
  return true;
}

AVG_COMMAND(GetSeqName) {
  AVG_CALL;
  // The slot defaults to 0; a slot out of range yields an empty name, not an error.
  const int slot = c.Int32(0, 0);
  if (slot < 0 || slot >= GxTaskManage::kWorkSlots) {
    result.SetStr(GxString());
    return true;
  }
  const GxSeqWorkSlot& s = m_pCore->GetTaskManage()->GetWorkSlot(slot);
  // One member serves both names: GetCurSeqName reads the current sequence, and any other name
  // reads the previous one.
  result.SetStr(Is(name, u"GetCurSeqName") ? s.m_CurrentName : s.m_PreviousName);
  return true;
}

AVG_COMMAND(GetSeqParam) {
  AVG_CALL;
  const int slot = c.Int32(0, 0);
  if (slot < 0 || slot >= GxTaskManage::kWorkSlots) {
    result.SetInt(0);
    return true;
  }
  const GxSeqWorkSlot& s = m_pCore->GetTaskManage()->GetWorkSlot(slot);
  int32_t v = 0;
  // The names ending in 0 read the slot's Param1 field and those ending in 1 read Param2; the
  // final branch covers GetPrevSeqParam1.
  if (Is(name, u"GetCurSeqParam0")) v = s.m_CurrentParam1;
  else if (Is(name, u"GetCurSeqParam1")) v = s.m_CurrentParam2;
  else if (Is(name, u"GetPrevSeqParam0")) v = s.m_PreviousParam1;
  else v = s.m_PreviousParam2;
  result.SetInt(v);
  return true;
}

AVG_COMMAND(GetLastSelect) {
  AVG_CALL;
  result.SetInt(c.Data().m_LastSelectNum);
  return true;
}

AVG_COMMAND(GetDialogResult) {
  AVG_CALL;
  result.SetInt(c.Data().m_LastDialogResult);
  return true;
}

AVG_COMMAND(GetDebugModeFlag) {
  AVG_CALL;
  result.SetInt(c.System().IsDebugMode() ? 1 : 0);
  return true;
}

// The signature is the checksum of the program's embedded picture resource;
// this engine embeds none, which the rule answers with "00000000".
AVG_COMMAND(GetSystemSignature) {
  result.SetStr(u"00000000");
  return true;
}

AVG_COMMAND(SetGameDataTitle) {
  AVG_CALL;
  c.Data().m_GameDataTitle = c.Str(0);
  return true;
}

AVG_COMMAND(GetGameDataTitle) {
  AVG_CALL;
  result.SetStr(c.Data().m_GameDataTitle);
  return true;
}

AVG_COMMAND(GetReplayMode) {
  AVG_CALL;
  result.SetInt(c.Data().m_ReplayFlag ? 1 : 0);
  return true;
}

AVG_COMMAND(GetPassedLabel) {
  AVG_CALL;
  // Without a label name the command fails rather than answering 0.
  if (!c.Given(0)) return c.Fail(u"ラベル名を指定してください");
  result.SetInt(c.Perman().IsReplayLabelPassed(c.Str(0)) ? 1 : 0);
  return true;
}

AVG_COMMAND(SetNameIdentifyMode) {
  AVG_CALL;
  c.Data().m_NameIdentifyMode = c.Int32(0, 0);
  return true;
}

AVG_COMMAND(JumpToTitle) {
  // Switches straight to the sequence named SeqTitle, with both parameters 0.
  m_pCore->GetTaskManage()->ChangeSequenceByName(u"SeqTitle", 0, 0, 6);
  return true;
}

AVG_COMMAND(SetExtraOption) {
  AVG_CALL;
  const int bit = c.Int32(0, -1);
  // A missing argument defaults to -1, so it is rejected with a warning here, like any bit outside
  // 0 to 31, before the permanent data is touched.
  if (bit < 0 || bit > 31) return c.Warn(u"オプション番号は0から31で指定してください[%d]", bit);
  c.Perman().SetExtraOption(bit, c.Int(1) != 0);
  return true;
}

AVG_COMMAND(GetExtraOption) {
  AVG_CALL;
  result.SetInt(c.Perman().GetExtraOption(c.Int32(0, -1)) ? 1 : 0);
  return true;
}

// --- messages, dialogs, notices --------------------------------------------------------------------

AVG_COMMAND(Msg) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  // The message is tagged with the script name and the 1-based line number; MSG passes no speaker,
  // while MSGN takes the speaker from argument 0 and the text from argument 1.
  c.Screen()->ShowScenarioMessage(worker->GetScriptName(), worker->GetLineIndex() + 1, GxString(), false, c.Str(0),
                                  c.Data().m_IgnoreKinsoku, false);
  return true;
}

AVG_COMMAND(Msgn) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  c.Screen()->ShowScenarioMessage(worker->GetScriptName(), worker->GetLineIndex() + 1, c.Str(0), true, c.Str(1),
                                  c.Data().m_IgnoreKinsoku, false);
  return true;
}

AVG_COMMAND(MsgShowHide) {
  AVG_CALL;
  // MSG.HIDE sets the flag and MSG.SHOW clears it; the window itself is not touched here.
  c.Data().m_HideWindowByCommandFlag = Is(name, u"MSG.HIDE");
  return true;
}

AVG_COMMAND(MsgClear) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  c.Screen()->ClearMessageWindow();
  return true;
}

namespace {

// The lines of a TEXT or STAND block: from the worker's position up to the
// built-in word `endWord`. Words, strings and text lines are collected;
// command starts and end-of-script tokens are passed; the end of the script
// ends the block. The worker then continues on the line after the end word.
// False (reported) for any other token.
bool ReadBlock(const AvgCall& c, const char16_t* endWord, const char16_t* badToken, std::vector<GxString>& lines,
               GxQorRunPos& after) {
  // The block is read from the innermost frame's current position, without moving the worker; the
  // caller moves it afterwards.
  GxQorExecStack& stack = c.worker->GetExecStack();
  if (stack.empty()) return false;
  GxQorExecStackElement& frame = stack.back();
  GxQorScriptEntity* e = c.worker->ResolveEntity(frame);
  if (!e) return false;
  const GxQorScript& s = *e->GetScript();
  GxQorRunPos p = frame.m_Pos;
  for (;;) {
    // Normalize runs before every look, so p is valid for IsEnd and TokenAt.
    s.Normalize(p);
    if (s.IsEnd(p)) break;
    const GxQorToken& t = s.TokenAt(p);
    switch (t.GetType()) {
      case QOR_TK_BUILTIN:
        if (t.m_Str == endWord) {
          // Work resumes at column 0 of the line after the end word, so anything else on that line
          // is skipped.
          after = GxQorRunPos{p.m_Line + 1, 0};
          return true;
        }
        // any other command inside the block ends it as a broken block
        return c.Fail(badToken, GxQorTokenDisplay(&t) + u":" + t.m_Str);
      case QOR_TK_WORD:
      case QOR_TK_STRING:
      case QOR_TK_TEXT:
        lines.push_back(t.m_Str);
        break;
      case QOR_TK_COMMAND_START:
      case QOR_TK_END:
        break;
      default:
        // Fail logs the token and returns false; after is left unchanged on failure.
        return c.Fail(badToken, GxQorTokenDisplay(&t));
    }
    s.Advance(p);
  }
  // Without an end word the block runs to the script's end, which is not an error.
  after = p;  // the end of the script
  return true;
}

}  // namespace

// Makes the same block reader available outside the anonymous namespace.
bool AvgReadTextBlock(const AvgCall& c, const char16_t* endWord, const char16_t* badToken,
                      std::vector<GxString>& lines, GxQorRunPos& after) {
  return ReadBlock(c, endWord, badToken, lines, after);
}

// Only the innermost frame moves; with an empty stack nothing happens.
void AvgMoveWorkerTo(GxQorWorker* worker, const GxQorRunPos& pos) {
  GxQorExecStack& stack = worker->GetExecStack();
  if (stack.empty()) return;
  stack.back().m_Pos.m_Line = pos.m_Line;
  stack.back().m_Pos.m_Pos = pos.m_Pos;
}

AVG_COMMAND(Text) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  std::vector<GxString> lines;
  GxQorRunPos after;
  if (!ReadBlock(c, u"endtext", u"ENDTEXTに到達する前に処理できないトークンがあります[%s]", lines, after)) return false;
  // the message belongs to the TEXT line; the block's lines are never run
  // as text, whatever happens below
  const GxString script = worker->GetScriptName();
  const int32_t line = worker->GetLineIndex() + 1;
  AvgMoveWorkerTo(worker, after);
  if (c.Given(1)) {
    GxString path;
    int32_t row = 0;
    // The voice is found through the character table, and its row supplies the volume id (0 when
    // the row is missing). A voice that is not found is an error only when the system config asks
    // for that; otherwise the text shows without a voice.
    if (AvgSound::FindVoiceFile(c.Tables().avgChar, c.Str(1), path, row)) {
      const DBAvgCharRow* r = c.Tables().avgChar.GetRow(row);
      AvgSound::PlayVoice(c.Data(), 0, path, row, r ? r->m_VoiceVolumeID : 0);
    } else if (c.System().IsErrorStopNotFoundVO()) {
      return c.Fail(u"ボイスファイルが見つかりません[%s]", c.Str(1));
    }
  }
  // The lines are joined with the %r marker between them: "a" and "b" give "a%rb", with no marker
  // after the last line.
  GxString text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += u"%r";
    text += lines[i];
  }
  // Argument 0 is the speaker's name; script and line were taken before the worker moved.
  c.Screen()->ShowScenarioMessage(script, line, c.Str(0), true, text, true, true);
  return true;
}

AVG_COMMAND(Dlg) {
  AVG_CALL;
  GxUserData& d = c.Data();
  // The result is cleared before the checks, so a failed DLG leaves 0 for GetDialogResult; the
  // callback later writes the answer into the same user data.
  d.m_LastDialogResult = 0;
  // The dynamic_cast makes a system sequence of another type fail with an error instead of being
  // used.
  auto* sys = dynamic_cast<SeqSystem*>(m_pCore->GetTaskManage()->GetSystemSequence());
  if (!sys) return c.Fail(u"ダイアログを開けません");
  if (sys->IsUserDialogOpen()) return c.Fail(u"ダイアログは二重に開けません");
  // Argument 0 is the dialog's text and argument 1 defaults to 1.
  sys->OpenUserDialog(SeqSystem::kScenarioDialogOwner, c.Str(0), c.Int32(1, 1),
                      [&d](int r) { d.m_LastDialogResult = r; });
  return true;
}

AVG_COMMAND(Notice) {
  AVG_CALL;
  GxNoticeParam n;
  n.m_Text = c.Str(0);
  n.m_IconName = c.Str(1);
  // Icon alignment defaults to 1, the notice shows for 2500 ms, and a missing colour gives white
  // through Color.
  n.m_IconAlign = c.Int32(2, 1);
  n.m_ShowTime = 2500;
  n.m_NoticeID = 0;
  n.m_TextColor = c.Color(3);
  // NOTICE.SYS goes to the system sequence at once, and is dropped without an error when that is
  // not a SeqSystem; NOTICE.USER is queued in user data.
  if (Is(name, u"NOTICE.SYS")) {
    n.m_UISoundID = 7;
    if (auto* sys = dynamic_cast<SeqSystem*>(m_pCore->GetTaskManage()->GetSystemSequence())) sys->PushSystemNotice(n);
  } else {
    n.m_UISoundID = 8;
    c.Data().m_UserNoticeQueue.push_back(n);
  }
  return true;
}
