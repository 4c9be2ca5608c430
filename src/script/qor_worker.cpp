/*
 * Runs script code for one worker. The worker keeps an execution stack of frames (position,
 * locals, cached opcode list), a value stack for expressions, its global table, and one entity per
 * loaded script that holds that script's static variables. Step reads tokens at the top frame's
 * position and hands each kind to a handler; expressions are compiled through the engine's cache
 * by Eval_Token and run by Exec_Opcode. Jumps, calls, returns and exits go through JumpTo, Return
 * and Exit, which bump a flow counter so callers can tell when a built-in moved execution.
 * GxQorWorkerEx ends a step after each text line and turns unknown words into cached built-in
 * calls.
 */
#include "script/qor_worker.h"

#include <iterator>

#include "script/qor.h"
#include "script/qor_binder.h"

namespace {

// Broken block structure (a '{' that cannot be found, a '}' target that
// does not lead forward to a '}').
constexpr const char16_t* kBrokenBlock = u"ブロックの対応が壊れています";
// A jump, call, return or exit inside a condition, or one whose value an
// expression goes on with (the compiler refuses both; broken code files).
constexpr const char16_t* kFlowInCondition = u"条件式の中で実行位置を変える命令は使えません";
constexpr const char16_t* kFlowAsValue = u"実行位置を変える命令の値は使えません";

// p lies after q in the script.
bool After(const GxQorRunPos& p, const GxQorRunPos& q) { return p.m_Line > q.m_Line || (p.m_Line == q.m_Line && p.m_Pos > q.m_Pos); }

}  // namespace

const char16_t* GxQorBlockTypeName(int32_t type) {
  static const char16_t* const kNames[] = {u"不明", u"通常ブロック", u"関数ブロック", u"IFブロック", u"ELSEブロック",
                                           u"WHILEブロック", u"FORブロック", u"DOブロック", u"通常SUBブロック"};
  // Codes below 0 or above 8 get the first entry, the same as code 0, so a bad code never indexes
  // outside the nine names.
  if (type < 0 || type > 8) return kNames[0];
  return kNames[type];
}

// ---------------------------------------------------------------- script instance

GxQorScriptEntity::GxQorScriptEntity(GxQor* qor, GxQorWorker* worker, const GxQorScript* script)
    : m_pQor(qor), m_pWorker(worker), m_pScript(script) {}

// Takes only the definitions with one of the three STATIC scopes (2..4). AddFromDefinition skips
// existing names, so running this again after a Clear rebuilds the table without duplicates.
void GxQorScriptEntity::CreateVariables() {
  for (const auto& def : m_pScript->m_VariableDefine)
    if (def.m_Scope >= QOR_SCOPE_STATIC_PERMAN && def.m_Scope <= QOR_SCOPE_STATIC_NOSAVE) m_Static.AddFromDefinition(def);
}

// Each selected static is reset from this entity's own script definitions; a name with no
// definition there becomes Null.
void GxQorScriptEntity::ResetVariables(int32_t filter) {
  const GxQorScript* s = m_pScript;
  m_Static.Reset(filter, [s](const GxString& name) { return s->FindVariableDefinition(name); });
}

// ---------------------------------------------------------------- worker

GxQorWorker::GxQorWorker(GxQor* qor, GxString name) : m_pQor(qor), m_Name(std::move(name)) {
  // The engine learns of the worker at construction. The destructor detaches it only while m_Pqor
  // is still set.
  m_pQor->AttachWorker(this);
}

GxQorWorker::~GxQorWorker() {
  if (m_pQor) m_pQor->DetachWorker(this);
}

// Entities point at the engine's scripts, so they are dropped with the stacks. Nulling m_pQor
// makes the destructor skip DetachWorker.
void GxQorWorker::OnEngineDestroyed() {
  OnProgramCleared();
  m_pQor = nullptr;
}

// The worker's globals are searched before the engine's extern table, so a global hides an extern
// of the same name.
GxQorVariableSet* GxQorWorker::FindGlobalVariable(const GxString& name) {
  if (GxQorVariableSet* v = m_Global.Find(name)) return v;
  return m_pQor->GetExternTable()->Find(name);
}

// Only GLOBAL scopes (5..7) go into the worker's table; extern variables are looked up in the
// engine's table.
void GxQorWorker::CreateGlobals() {
  for (const auto& def : m_pQor->GetVariableDefinitions())
    if (def.m_Scope >= QOR_SCOPE_GLOBAL_PERMAN && def.m_Scope <= QOR_SCOPE_GLOBAL_NOSAVE) m_Global.AddFromDefinition(def);
}

void GxQorWorker::CreateEntities() {
  for (const auto& s : m_pQor->GetScripts()) {
    // A script that already has an entity keeps it, along with its static values, so a later call
    // only adds entities for new scripts.
    if (m_Entities.count(s->m_ScriptName)) continue;
    auto e = std::make_unique<GxQorScriptEntity>(m_pQor, this, s.get());
    e->CreateVariables();
    m_Entities.emplace(s->m_ScriptName, std::move(e));
  }
}

// Clearing m_Entities before CreateEntities matters: CreateEntities skips names it already holds,
// so without the clear no statics would be rebuilt.
void GxQorWorker::Reset() {
  ClearStacks();
  m_Result.SetNull();
  m_Global.Clear();
  m_Entities.clear();
  CreateGlobals();
  CreateEntities();
}

// Unlike Reset, this keeps the stacks and the entity objects, whose pointers frames cache in
// m_pEntity. It refills each static table, and the final CreateEntities adds entities for newly
// loaded scripts.
void GxQorWorker::ReinitVariables() {
  m_Global.Clear();
  CreateGlobals();
  for (auto& [name, e] : m_Entities) {
    e->GetStaticTable().Clear();
    e->CreateVariables();
  }
  CreateEntities();
}

// kind is a save filter (QOR_FILTER_*). Globals reset from engine definitions and statics from
// each script's definitions. Locals in stack frames are left as they are.
void GxQorWorker::ResetVariables(int32_t kind) {
  GxQor* q = m_pQor;
  m_Global.Reset(kind, [q](const GxString& name) { return q->FindVariableDefinition(name); });
  for (auto& [name, e] : m_Entities) e->ResetVariables(kind);
}

// Static tables and each frame's locals are dumped one level deeper than the globals, each under a
// header naming its script or stack index.
void GxQorWorker::DumpExecStack(GxString& out, int level) const {
  out += GxFormat(u"----Worker:%s\n", m_Name);
  m_Global.Dump(out, level);
  for (const auto& [name, e] : m_Entities) {
    out += GxFormat(u"------Script:%s\n", name);
    e->GetStaticTable().Dump(out, level + 1);
  }
  for (size_t i = 0; i < m_ExecStack.size(); ++i) {
    out += GxFormat(u"------ExecStack:%d\n", static_cast<int>(i));
    m_ExecStack[i].m_Local.Dump(out, level + 1);
  }
}

// INGAME and NOSAVE variables are reset and PERMAN ones are not, so permanent values survive a new
// game.
void GxQorWorker::NewGame() {
  ClearStacks();
  ResetVariables(QOR_FILTER_INGAME);
  ResetVariables(QOR_FILTER_NOSAVE);
}

// Returns the innermost QOR_BLOCK_NORMAL frame, searching from the top past block frames; null
// when there is none.
GxQorExecStackElement* GxQorWorker::CurrentCallFrame() {
  for (auto it = m_ExecStack.rbegin(); it != m_ExecStack.rend(); ++it)
    if (it->m_BlockType == QOR_BLOCK_NORMAL) return &*it;
  return nullptr;
}

GxQorScriptEntity* GxQorWorker::ResolveEntity(GxQorExecStackElement& frame) const {
  // The entity is found from the frame's script name and cached. A null result is not cached, so
  // later calls look again.
  if (!frame.m_pEntity) frame.m_pEntity = FindEntity(frame.m_Pos.m_ScriptName);
  return frame.m_pEntity;
}

GxQorScriptEntity* GxQorWorker::FindEntity(const GxString& scriptName) const {
  auto it = m_Entities.find(scriptName);
  return it == m_Entities.end() ? nullptr : it->second.get();
}

void GxQorWorker::OnProgramCleared() {
  ClearStacks();
  m_Entities.clear();
}

// Pops frames with block types QOR_BLOCK_IF through QOR_BLOCK_SUB until a frame of another type,
// such as a call frame, is on top or the stack is empty.
void GxQorWorker::Unwind() {
  while (!m_ExecStack.empty() && m_ExecStack.back().m_BlockType >= QOR_BLOCK_IF &&
         m_ExecStack.back().m_BlockType <= QOR_BLOCK_SUB)
    m_ExecStack.pop_back();
}

// Arguments are copied in order. One whose name matches an existing local overwrites it; otherwise
// it is appended with the argument's own scope. Null args changes nothing.
void GxQorWorker::PutArgs(GxQorExecStackElement& frame, const GxQorVariableTable* args) {
  if (!args) return;
  for (size_t i = 0; i < args->Size(); ++i) {
    const GxQorVariableSet* a = args->At(i);
    if (GxQorVariableSet* v = frame.m_Local.Find(a->m_Name)) v->m_Value = a->m_Value;
    else frame.m_Local.Append(a->m_Name, a->m_Scope, a->m_Value);
  }
}

// push chooses a call, which adds a new frame checked against the depth limit, or a jump, which
// reuses the current call frame after unwinding blocks. For example, a jump from [call, IF, IF]
// leaves [call] with its position moved to the label.
bool GxQorWorker::JumpTo(const GxQorLabelDefinition& label, const GxQorVariableTable* args, bool push) {
  if (push && AtCallDepthLimit()) return false;
  ++m_FlowChanges;
  GxQorExecStackElement* frame = nullptr;
  if (!push) {
    Unwind();
    frame = CurrentCallFrame();
  }
  // Every call, and any jump with no call frame left, starts a new frame.
  if (!frame) {
    m_ExecStack.emplace_back();
    frame = &m_ExecStack.back();
  }
  frame->m_Pos.m_Line = label.m_Line;
  frame->m_Pos.m_Pos = label.m_Pos;
  frame->m_Pos.m_ScriptName = label.m_ScriptName;
  // The entity is set again here because the label may lie in a different script than the frame's
  // previous one.
  frame->m_pEntity = FindEntity(label.m_ScriptName);
  PutArgs(*frame, args);
  return true;
}

bool GxQorWorker::Goto(const GxString& label, const GxQorVariableTable* args) {
  GxQorExecStackElement* cf = CurrentCallFrame();
  // The label is looked up with the current call frame's entity, or null when nothing runs, so the
  // lookup knows which script the worker is in.
  const GxQorLabelDefinition* def = m_pQor->FindLabel(label, cf ? ResolveEntity(*cf) : nullptr);
  if (!def) return false;
  return JumpTo(*def, args, false);
}

bool GxQorWorker::ClearAndGoto(const GxString& label, const GxQorVariableTable* args) {
  GxQorExecStackElement* cf = CurrentCallFrame();
  const GxQorLabelDefinition* def = m_pQor->FindLabel(label, cf ? ResolveEntity(*cf) : nullptr);
  if (!def) return false;
  GxQorLabelDefinition copy = *def;
  ClearStacks();
  return JumpTo(copy, args, false);
}

// Same lookup as Goto, but it pushes a frame, so a later Return resumes the caller's frame at its
// saved position.
bool GxQorWorker::Gosub(const GxString& label, const GxQorVariableTable* args) {
  GxQorExecStackElement* cf = CurrentCallFrame();
  const GxQorLabelDefinition* def = m_pQor->FindLabel(label, cf ? ResolveEntity(*cf) : nullptr);
  if (!def) return false;
  return JumpTo(*def, args, true);
}

// The value is stored even when nothing runs. Example: [call A, call B, IF] unwinds to [call A,
// call B], pops B and returns true; false means the worker has finished.
bool GxQorWorker::Return(const GxQorVariable& value) {
  m_Result = value;
  if (m_ExecStack.empty()) return false;
  ++m_FlowChanges;
  Unwind();
  if (!m_ExecStack.empty()) m_ExecStack.pop_back();
  return !m_ExecStack.empty();
}

// Empties both stacks; Exec_Opcode and Step treat an empty execution stack as the worker having
// ended.
void GxQorWorker::Exit(const GxQorVariable& value) {
  ++m_FlowChanges;
  m_Result = value;
  m_ExecStack.clear();
  m_ValueStack.clear();
}

void GxQorWorker::ClearStacks() {
  m_ExecStack.clear();
  m_ValueStack.clear();
}

// Resets like NewGame, then jumps; with the stack empty, JumpTo creates the first frame.
bool GxQorWorker::StartInScript(const GxString& label, const GxString& script, const GxQorVariableTable* args) {
  ClearStacks();
  ResetVariables(QOR_FILTER_INGAME);
  ResetVariables(QOR_FILTER_NOSAVE);
  return GotoInScript(label, script, args);
}

bool GxQorWorker::GotoInScript(const GxString& label, const GxString& script, const GxQorVariableTable* args) {
  // The label is looked up in the named script rather than the current frame's script.
  const GxQorLabelDefinition* def = m_pQor->FindLabel(label, m_pQor->FindScript(script));
  if (!def) return false;
  return JumpTo(*def, args, false);
}

bool GxQorWorker::ClearAndGotoInScript(const GxString& label, const GxString& script, const GxQorVariableTable* args) {
  const GxQorLabelDefinition* def = m_pQor->FindLabel(label, m_pQor->FindScript(script));
  if (!def) return false;
  // The stacks are cleared only after the label is found, so an unknown label leaves the worker
  // where it was.
  ClearStacks();
  return JumpTo(*def, args, false);
}

bool GxQorWorker::GosubInScript(const GxString& label, const GxString& script, const GxQorVariableTable* args) {
  const GxQorLabelDefinition* def = m_pQor->FindLabel(label, m_pQor->FindScript(script));
  if (!def) return false;
  return JumpTo(*def, args, true);
}

GxString GxQorWorker::GetScriptName() const {
  return m_ExecStack.empty() ? GxString() : m_ExecStack.back().m_Pos.m_ScriptName;
}

// Gives a 1-based line for display, or 0 when idle; GetLineIndex gives the 0-based index, or -1.
int32_t GxQorWorker::GetSourceLine() const { return m_ExecStack.empty() ? 0 : m_ExecStack.back().m_Pos.m_Line + 1; }

int32_t GxQorWorker::GetLineIndex() const { return m_ExecStack.empty() ? -1 : m_ExecStack.back().m_Pos.m_Line; }

GxString GxQorWorker::TopScriptName() const {
  return m_ExecStack.empty() ? GxString(u"*") : m_ExecStack.back().m_Pos.m_ScriptName;
}

int32_t GxQorWorker::TopLine() const { return m_ExecStack.empty() ? -1 : m_ExecStack.back().m_Pos.m_Line; }

void GxQorWorker::ReportErrorText(const GxString& prefix, const GxQorScriptEntity* entity, const GxString& message) {
  // Only the message is cut to 1024 characters, so the prefix always survives.
  GxString text = prefix + u":" + message.substr(0, 1024);
  m_pQor->OnError(entity ? entity->GetName() : GxString(u"*"), TopLine(), text);
}

// ---------------------------------------------------------------- expressions

bool GxQorWorker::ExecError(const char16_t* message, size_t pc) { return ExecErrorText(GxString(message), pc); }

bool GxQorWorker::ExecErrorText(const GxString& message, size_t pc) {
  // Always returns false, so callers can write return ExecError(...). The pc in the text is the
  // opcode index where evaluation stopped.
  m_pQor->OnError(TopScriptName(), TopLine(), GxFormat(u"%s[pc=%d]", message, static_cast<int>(pc)));
  return false;
}

// Search order is top frame locals, that frame's script statics, worker globals, then externs, and
// the first hit wins. On a miss with create set, a local is appended: Null, or for index 4 an
// array of 5 Nulls, or an empty array once index reaches kQorMaxArrayElements. strict only adds a
// warning.
GxQorVariableSet* GxQorWorker::LookupVariable(const GxString& name, int32_t index, bool create, bool strict, size_t pc) {
  if (m_ExecStack.empty()) return nullptr;
  GxQorExecStackElement& f = m_ExecStack.back();
  if (GxQorVariableSet* v = f.m_Local.Find(name)) return v;
  if (GxQorScriptEntity* e = ResolveEntity(f))
    if (GxQorVariableSet* v = e->GetStaticTable().Find(name)) return v;
  if (GxQorVariableSet* v = m_Global.Find(name)) return v;
  if (GxQorVariableSet* v = m_pQor->GetExternTable()->Find(name)) return v;
  if (!create) return nullptr;
  GxQorVariable value;
  if (index >= 0) value.MakeArray(index < kQorMaxArrayElements ? index + 1 : 0);
  GxQorVariableSet* v = f.m_Local.Append(name, QOR_SCOPE_LOCAL, std::move(value));
  if (strict)
    m_pQor->OnWarning(TopScriptName(), TopLine(),
                      GxFormat(u"未定義の変数 $%s を使用しました[pc=%d]", name, static_cast<int>(pc)));
  return v;
}

// Each entry must be an opcode, and its operands follow inline: one for pushes, an index and a
// name for CALL_BUILTIN, and an ALTER code and a name for assignments. A well-formed expression
// leaves one value on m_ValueStack. Any fault returns false through ExecError.
bool GxQorWorker::Exec_Opcode(const GxQorOpcodeList& code, bool strict, GxQorFunctionBinder* binder) {
  static const char16_t* const kNeedOne = u"Exec_IsValueLastOne 計算スタックに必要なパラメータが積まれていません";
  static const char16_t* const kNeedTwo = u"Exec_IsValueLastTwo 計算スタックに必要なパラメータが積まれていません";
  static const char16_t* const kBadCode = u"Exec_Opcode 不正な演算コードです";
  if (m_ExecStack.empty()) return ExecError(u"Exec_Opcode ExecStackとValueStackが指定されていません", 0);
  std::vector<GxQorVariable>& vs = m_ValueStack;
  const size_t n = code.size();
  size_t pc = 0;
  while (pc < n) {
    const GxQorVariable& entry = code[pc];
    if (!entry.IsOpcode()) return ExecError(u"Exec_Opcode Opcodeではないパラメータを演算しようとしました", pc);
    const int64_t op = entry.GetIntRaw();
    // Codes past OPC_ASSIGN_LAST are refused here, so the default branch only sees codes up to
    // that bound.
    if (op < 0 || op > OPC_ASSIGN_LAST) return ExecError(kBadCode, pc);
    switch (op) {
      // These codes take no operand and do nothing at run time.
      case OPC_NONE:
      case OPC_SEPARATOR:
      case OPC_ELEMENT:
      case OPC_ARRAYINDEX:
      case OPC_PREINC:
      case OPC_PREDEC:
        pc += 1;
        break;
      case OPC_PUSH_INT:
      case OPC_PUSH_FLT:
      case OPC_PUSH_STR:
      case OPC_ELEMENTNUM: {
        // The value to push is the next entry. ELEMENTNUM pushes its count this way, and
        // CALL_BUILTIN and ARRAYINIT later pop it.
        if (pc + 1 >= n) return ExecError(kBadCode, pc);
        const GxQorVariable& v = code[pc + 1];
        if (v.IsOpcode()) return ExecError(u"Exec_PushStack 計算スタックに積むパラメータが不足しています", pc);
        vs.push_back(v);
        pc += 2;
        break;
      }
      case OPC_PUSH_NULL:
        vs.emplace_back();
        pc += 1;
        break;
      case OPC_PUSH_VAR: {
        if (pc + 1 >= n) return ExecError(kBadCode, pc);
        // An unknown name is created as a local before it is read, and the pushed value is a copy.
        GxQorVariableSet* var = LookupVariable(code[pc + 1].GetStrRaw(), -1, true, strict, pc);
        if (!var) return ExecError(u"Exec_Opcode ExecStackとValueStackが指定されていません", pc);
        vs.push_back(var->m_Value);
        pc += 2;
        break;
      }
      case OPC_PUSH_VARARY: {
        if (pc + 1 >= n) return ExecError(kBadCode, pc);
        if (vs.empty()) return ExecError(kNeedOne, pc);
        // The index on top is replaced in place by the element, so the stack depth is unchanged.
        // ElementForRead may extend the array; a refused index pushes Null.
        int32_t index = vs.back().ToInt32();
        GxQorVariableSet* var = LookupVariable(code[pc + 1].GetStrRaw(), index, true, strict, pc);
        if (!var) return ExecError(u"Exec_Opcode ExecStackとValueStackが指定されていません", pc);
        GxQorVariable* el = var->m_Value.ElementForRead(index);
        if (el) vs.back() = *el;
        else vs.back().SetNull();
        pc += 2;
        break;
      }
      // ALTER codes are only valid as the operand of an assignment or post step, which skip over
      // them with pc + 3.
      case OPC_ALTER_VAR: return ExecError(u"OPC_ALTER_VAR 単体でこのコードは実行できません", pc);
      case OPC_ALTER_VARARY: return ExecError(u"OPC_ALTER_VARARY 単体でこのコードは実行できません", pc);
      case OPC_CALL_BUILTIN: {
        if (pc + 2 >= n) return ExecError(kBadCode, pc);
        if (vs.empty()) return ExecError(kNeedOne, pc);
        // Arguments are pushed left to right, then their count. For example, f(1, 2) leaves [1, 2,
        // 2]: the 2 is popped, and 1 and 2 are moved into one array argument in that order.
        int64_t count = vs.back().ToInt64();
        vs.pop_back();
        if (count < 0 || static_cast<uint64_t>(count) > vs.size()) return ExecError(kNeedOne, pc);
        GxQorArray list(std::make_move_iterator(vs.end() - count), std::make_move_iterator(vs.end()));
        vs.resize(vs.size() - static_cast<size_t>(count));
        GxQorVariable args;
        args.SetArray(std::move(list));
        if (!binder) return ExecError(u"OPC_CALL_BUILTIN 組み込み関数ポインタが設定されていません", pc);
        const GxString& name = code[pc + 2].GetStrRaw();
        GxQorVariable result;
        GxQorScriptEntity* entity = ResolveEntity(m_ExecStack.back());
        // The flow counter and line are taken before the call, so a jump, call or return made by
        // the built-in can be detected and reported at the calling line.
        const uint64_t flow = m_FlowChanges;
        const int32_t line = TopLine();
        if (!binder->CallFunction(name, code[pc + 1].ToInt32(), args, this, entity, m_ExecStack, result)) {
          m_pQor->OnError(TopScriptName(), TopLine(),
                          GxFormat(u"%s[builtin:%s]", u"関数実行時にエラーが発生したので停止します", name));
          return false;
        }
        // The result is pushed before the checks, so an expression that ends with the call has it
        // as its value.
        vs.push_back(std::move(result));
        pc += 3;
        if (m_ExecStack.empty()) return true;  // EXIT (or the last RETURN) ended the worker
        if (flow != m_FlowChanges && pc < n) {
          // the rest of the expression would run in the frame the call moved to
          m_pQor->OnError(entity ? entity->GetName() : GxString(u"*"), line,
                          GxFormat(u"%s[builtin:%s]", kFlowAsValue, name));
          return false;
        }
        break;
      }
      case OPC_ARRAYINIT: {
        if (vs.empty()) return ExecError(kNeedOne, pc);
        // Same layout as a call: the elements, then their count. A count of 0 gives an empty
        // array.
        int64_t count = vs.back().ToInt64();
        vs.pop_back();
        if (count < 0 || static_cast<uint64_t>(count) > vs.size()) return ExecError(kNeedOne, pc);
        GxQorArray list(std::make_move_iterator(vs.end() - count), std::make_move_iterator(vs.end()));
        vs.resize(vs.size() - static_cast<size_t>(count));
        vs.emplace_back();
        vs.back().SetArray(std::move(list));
        pc += 1;
        break;
      }
      case OPC_PLUS:
      case OPC_MINUS:
      case OPC_NOT:
      case OPC_LNOT:
        if (vs.empty()) return ExecError(kNeedOne, pc);
        // The input and output are the same object, so the top value is rewritten in place.
        GxQorUnaryOp(static_cast<int>(op), vs.back(), vs.back());
        pc += 1;
        break;
      case OPC_POSTINC:
      case OPC_POSTDEC: {
        static const char16_t* const kPrefix = u"OPC_AFTER_*";
        if (pc + 2 >= n) return ExecError(kBadCode, pc);
        // Layout is the code, an ALTER code, then the name; the element form pops its index first.
        // The old value is pushed, and the variable is set to an Int.
        const GxQorVariable& alter = code[pc + 1];
        if (!alter.IsOpcode() || (alter.GetIntRaw() != OPC_ALTER_VAR && alter.GetIntRaw() != OPC_ALTER_VARARY))
          return ExecErrorText(GxString(kPrefix) + u" Opecodeが壊れています", pc);
        const bool element = alter.GetIntRaw() == OPC_ALTER_VARARY;
        const GxString& name = code[pc + 2].GetStrRaw();
        int32_t index = -1;
        if (element) {
          if (vs.empty()) return ExecError(kNeedOne, pc);
          index = vs.back().ToInt32();
          vs.pop_back();
        }
        GxQorVariableSet* var = LookupVariable(name, index, true, strict, pc);
        if (!var) return ExecError(u"Exec_Opcode ExecStackとValueStackが指定されていません", pc);
        GxQorVariable* cur = element ? var->m_Value.ElementForRead(index) : &var->m_Value;
        // The step is done in uint64_t so it wraps instead of overflowing as a signed value. A
        // missing element counts as 0.
        uint64_t old = cur ? static_cast<uint64_t>(cur->ToInt64()) : 0;
        vs.push_back(cur ? *cur : GxQorVariable());
        int64_t next = static_cast<int64_t>(op == OPC_POSTINC ? old + 1 : old - 1);
        if (!var->m_Value.AssignElement(index, GxQorVariable::Int(next)))
          return ExecErrorText(GxFormat(u"%s 変数の要素 $%s[%d] に代入できません", kPrefix, name, index), pc);
        pc += 3;
        break;
      }
      default: {
        if (op >= OPC_ASSIGN) {
          const char16_t* prefix = op == OPC_ASSIGN ? u"OPC_ASSIGN" : u"OPC_ASSIGN_*";
          if (pc + 2 >= n) return ExecError(kBadCode, pc);
          const GxQorVariable& alter = code[pc + 1];
          if (!alter.IsOpcode() || (alter.GetIntRaw() != OPC_ALTER_VAR && alter.GetIntRaw() != OPC_ALTER_VARARY))
            return ExecErrorText(GxString(prefix) + u" Opecodeが壊れています", pc);
          const bool element = alter.GetIntRaw() == OPC_ALTER_VARARY;
          // The value is on top with the index below it, so the element form needs two entries.
          if (vs.size() < (element ? 2u : 1u)) return ExecError(element ? kNeedTwo : kNeedOne, pc);
          const GxString& name = code[pc + 2].GetStrRaw();
          GxQorVariable value(std::move(vs.back()));
          vs.pop_back();
          int32_t index = -1;
          if (element) {
            index = vs.back().ToInt32();
            vs.pop_back();
          }
          GxQorVariableSet* var = LookupVariable(name, index, true, strict, pc);
          if (!var) return ExecError(u"Exec_Opcode ExecStackとValueStackが指定されていません", pc);
          if (op != OPC_ASSIGN) {
            // The compound codes follow OPC_ASSIGN in this order: OPC_ASSIGN + 1 uses OPC_ADD, + 2
            // uses OPC_CAT, up to + 9, which uses OPC_XOR.
            static const int kBase[] = {OPC_ADD, OPC_CAT, OPC_SUB, OPC_MUL, OPC_DIV, OPC_MOD, OPC_AND, OPC_OR, OPC_XOR};
            const int base = kBase[op - OPC_ASSIGN - 1];
            GxQorVariable* cur = element ? var->m_Value.ElementForRead(index) : &var->m_Value;
            if (cur && base == OPC_CAT && cur->IsStr()) {
              // ':=' on a text appends in place
              value.AppendText(*cur->GetStrMutable());
              // If this is the last code and Eval_Token wants no result, Null is pushed instead of
              // copying a text that may be long.
              const bool last = pc + 3 >= n;
              if (last && m_DiscardLast) vs.emplace_back();
              else vs.push_back(*cur);
              pc += 3;
              break;
            }
            GxQorVariable res;
            // A missing element acts as a Null left operand.
            GxQorBinaryOp(base, cur ? *cur : GxQorVariable(), value, res);
            value = std::move(res);
          }
          if (!var->m_Value.AssignElement(index, value))
            return ExecErrorText(GxFormat(u"%s 変数の要素 $%s[%d] に代入できません", prefix, name, index), pc);
          // The assigned value is also pushed as the assignment's own result.
          vs.push_back(std::move(value));
          pc += 3;
          break;
        }
        // binary operators
        if (vs.size() < 2) return ExecError(kNeedTwo, pc);
        // The result goes into the lower slot, which is also the left operand, and the right value
        // is then popped. For example, [7, 3] becomes one value computed with 7 on the left.
        GxQorVariable& a = vs[vs.size() - 2];
        GxQorBinaryOp(static_cast<int>(op), a, vs.back(), a);
        vs.pop_back();
        pc += 1;
        break;
      }
    }
  }
  // Records where evaluation stopped; after a full run this is the list size.
  if (!m_ExecStack.empty()) m_ExecStack.back().m_OpcodePos = static_cast<int32_t>(pc);
  return true;
}

// The frame's position moves to the expression's end before the code runs, so a jump made during
// the run is not overwritten. A result is taken only when exactly one value remains; otherwise it
// is Null. Any failure stops the engine.
bool GxQorWorker::Eval_Token(const GxQorRunPos& start, GxQorVariable* result, bool strict, GxQorFunctionBinder* binder) {
  if (m_ExecStack.empty()) {
    m_pQor->OnError(u"*", -1, u"GxQor::Eval_Token 実行中ではないWorkerを計算しようとしました");
    m_pQor->SetStop();
    return false;
  }
  GxQorExecStackElement& f = m_ExecStack.back();
  GxQorScriptEntity* e = ResolveEntity(f);
  if (!e) {
    m_pQor->OnError(f.m_Pos.m_ScriptName, f.m_Pos.m_Line, u"スクリプトが見つからないので実行できません");
    m_pQor->SetStop();
    return false;
  }
  // The old list and value stack are dropped first, so nothing from an earlier expression is left
  // if compilation fails.
  f.m_OpcodeList.reset();
  f.m_OpcodePos = 0;
  m_ValueStack.clear();
  const GxQorCompiledExpr* c = m_pQor->CompileCached(*e->GetScript(), start);
  if (!c) {
    m_pQor->SetStop();
    return false;
  }
  if (c->m_Breakpoints > 0) m_pQor->SetBreak();
  f.m_Pos.m_Line = c->m_End.m_Line;
  f.m_Pos.m_Pos = c->m_End.m_Pos;
  std::shared_ptr<const GxQorOpcodeList> code = c->m_pCode;
  // The frame holds a shared reference, which keeps the list alive while Exec_Opcode runs.
  f.m_OpcodeList = code;
  m_DiscardLast = result == nullptr;
  bool ok = Exec_Opcode(*code, strict, binder);
  // Cleared right after the run, so the discard only applies to this expression.
  m_DiscardLast = false;
  if (!ok) {
    m_pQor->SetStop();
    return false;
  }
  if (result) {
    if (m_ValueStack.size() == 1) *result = std::move(m_ValueStack.back());
    else result->SetNull();
  }
  return true;
}

// Runs an already compiled list without moving the frame's position; the caller must place it.
bool GxQorWorker::RunCompiled(std::shared_ptr<const GxQorOpcodeList> code, bool strict, GxQorFunctionBinder* binder) {
  if (m_ExecStack.empty()) return false;
  GxQorExecStackElement& f = m_ExecStack.back();
  f.m_OpcodeList = code;
  f.m_OpcodePos = 0;
  m_ValueStack.clear();
  if (!Exec_Opcode(*code, strict, binder)) {
    m_pQor->SetStop();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- statements

bool GxQorWorker::FindForward(const GxQorScript& script, GxQorRunPos& p, uint32_t type) const {
  // p is left on the first token of the given type, or at the end when there is none.
  script.Normalize(p);
  while (!script.IsEnd(p)) {
    if (script.TokenAt(p).GetType() == type) return true;
    script.Advance(p);
  }
  return false;
}

// p is at a '{': moves past the '}' its position 0 names. The target must
// lie after the '{' and hold a '}', so chains always move forward.
bool GxQorWorker::JumpPastBlock(const GxQorScript& script, GxQorRunPos& p) {
  const GxQorToken& open = script.TokenAt(p);
  GxQorRunPos target = open.m_Positions[0];
  bool forward = target.m_Line > p.m_Line || (target.m_Line == p.m_Line && target.m_Pos > p.m_Pos);
  if (!open.HasPositions() || !forward || !script.IsValidPos(target) ||
      script.TokenAt(target).GetType() != QOR_TK_RBRACE) {
    m_pQor->OnError(script.m_ScriptName, p.m_Line, kBrokenBlock);
    m_pQor->SetStop();
    return false;
  }
  p = target;
  // Stops on the token just after the '}'.
  script.Advance(p);
  return true;
}

// Runs after a taken branch ends. Each ELSE that follows is skipped together with its block, and
// the top position is set after the last one. For example, IF {a} ELSE IF {b} ELSE {c} skips both
// ELSE parts after running a.
bool GxQorWorker::SkipElseBlocks(const GxQorScript& script) {
  GxQorRunPos p = TopPos();
  for (;;) {
    script.Normalize(p);
    if (script.IsEnd(p) || script.TokenAt(p).GetType() != QOR_TK_ELSE) break;
    GxQorRunPos q = p;
    script.Advance(q);
    if (!FindForward(script, q, QOR_TK_LBRACE) || !JumpPastBlock(script, q)) {
      // JumpPastBlock reports and stops by itself, so a report is added only when the engine is
      // not stopped yet.
      if (!m_pQor->IsStopped()) {
        m_pQor->OnError(script.m_ScriptName, p.m_Line, kBrokenBlock);
        m_pQor->SetStop();
      }
      return false;
    }
    p = q;
  }
  GxQorRunPos& top = TopPos();
  top.m_Line = p.m_Line;
  top.m_Pos = p.m_Pos;
  return true;
}

GxQorWorker::StepAction GxQorWorker::StepBlockEnd(const GxQorScript& script, const GxQorToken& token) {
  // Only a '}' whose value marks an IF or ELSE block is handled. It steps past and skips the rest
  // of the chain; any other block end stops the engine.
  if (token.m_Int == QOR_BLOCK_IF || token.m_Int == QOR_BLOCK_ELSE) {
    script.Advance(TopPos());
    return SkipElseBlocks(script) ? StepAction::Continue : StepAction::Finish;
  }
  m_pQor->OnError(script.m_ScriptName, TopPos().m_Line, GxFormat(u"未実装のブロック終端です[%s]", GxQorTokenDisplay(&token)));
  m_pQor->SetStop();
  return StepAction::Finish;
}

// Position 1 of an IF or ELSE token is where its condition starts. Evaluating leaves the frame at
// the condition's end, and the next '{' opens the branch. For example, IF (0) {..} ELSE IF (1)
// {..} tests 0, jumps past the first block, loops, tests 1 and enters the second block.
GxQorWorker::StepAction GxQorWorker::StepIf(const GxQorScript& script, GxQorFunctionBinder* binder) {
  GxQorRunPos cur = TopPos();
  const GxString scriptName = script.m_ScriptName;
  for (;;) {
    const GxQorToken& head = script.TokenAt(cur);  // IF, or ELSE with a condition
    // The condition lies after its IF or ELSE, so the chain only moves forward.
    if (!head.HasPositions() || !After(head.m_Positions[1], cur)) {
      m_pQor->OnError(scriptName, cur.m_Line, kBrokenBlock);
      m_pQor->SetStop();
      return StepAction::Finish;
    }
    const uint64_t flow = m_FlowChanges;
    GxQorVariable cond;
    if (!Eval_Token(head.m_Positions[1], &cond, true, binder)) {
      m_pQor->OnError(scriptName, cur.m_Line, u"条件式が評価できません");
      m_pQor->SetStop();
      return StepAction::Finish;
    }
    // A condition must not move execution, because TopPos would then point elsewhere. Any change
    // of the counter stops the engine.
    if (flow != m_FlowChanges) {
      m_pQor->OnError(scriptName, cur.m_Line, kFlowInCondition);
      m_pQor->SetStop();
      return StepAction::Finish;
    }
    GxQorRunPos p = TopPos();
    script.Advance(p);
    if (!FindForward(script, p, QOR_TK_LBRACE)) {
      m_pQor->OnError(scriptName, cur.m_Line, kBrokenBlock);
      m_pQor->SetStop();
      return StepAction::Finish;
    }
    if (cond.IsTrue()) {
      script.Advance(p);
      TopPos().m_Line = p.m_Line;
      TopPos().m_Pos = p.m_Pos;
      return StepAction::Finish;
    }
    if (!JumpPastBlock(script, p)) return StepAction::Finish;
    script.Normalize(p);
    const GxQorToken& next = script.TokenAt(p);
    if (next.GetType() == QOR_TK_ELSE) {
      // An ELSE without a condition has line -1 in position 1, and its block is entered directly.
      if (next.m_Positions[1].m_Line == -1) {
        GxQorRunPos q = p;
        script.Advance(q);
        if (!FindForward(script, q, QOR_TK_LBRACE)) {
          m_pQor->OnError(scriptName, p.m_Line, kBrokenBlock);
          m_pQor->SetStop();
          return StepAction::Finish;
        }
        script.Advance(q);
        TopPos().m_Line = q.m_Line;
        TopPos().m_Pos = q.m_Pos;
        return StepAction::Finish;
      }
      cur = p;
      TopPos().m_Line = p.m_Line;
      TopPos().m_Pos = p.m_Pos;
      continue;
    }
    // No ELSE follows, so execution resumes just after the skipped block.
    TopPos().m_Line = p.m_Line;
    TopPos().m_Pos = p.m_Pos;
    return StepAction::Finish;
  }
}

GxQorWorker::StepAction GxQorWorker::StepTextLine(const GxQorToken& token, GxQorFunctionBinder*) {
  m_pQor->OnText(token.m_Str);
  // The raw increment can pass the line's end; Step normalizes the position before reading it
  // again.
  m_ExecStack.back().m_Pos.m_Pos++;
  return StepAction::Continue;
}

GxQorWorker::StepAction GxQorWorker::StepUnknownWord(const GxQorToken& token, GxQorFunctionBinder*) {
  GxQorRunPos& p = TopPos();
  // The line is saved before the position moves, so the warning names the line the word was on.
  int32_t line = p.m_Line;
  p.m_Line += 1;
  p.m_Pos = 0;
  m_pQor->OnWarning(TopScriptName(), line, GxFormat(u"不明な単語を発見。スキップされます[%s]", token.m_Str));
  return StepAction::Continue;
}

GxQorWorker::StepAction GxQorWorker::StepBuiltinName(const GxQorToken&, GxQorFunctionBinder* binder) {
  // The line is run as one expression from the current position. Eval_Token stops the engine on
  // failure, and the step ends either way.
  Eval_Token(TopPos(), nullptr, true, binder);
  return StepAction::Finish;
}

// Runs tokens until a handler returns Finish, the engine stops or the stack empties. Reaching the
// script's end exits the worker with Null. The return value says whether frames remain.
bool GxQorWorker::Step(GxQorFunctionBinder* binder) {
  if (m_ExecStack.empty()) return false;
  while (!m_pQor->IsStopped() && !m_ExecStack.empty()) {
    GxQorExecStackElement& f = m_ExecStack.back();
    GxQorScriptEntity* e = ResolveEntity(f);
    if (!e) {
      m_pQor->OnError(f.m_Pos.m_ScriptName, f.m_Pos.m_Line, u"スクリプトが見つからないので実行できません");
      OnScriptMissing();
      return false;
    }
    const GxQorScript& s = *e->GetScript();
    // The position is moved to a valid token or to the end before it is read.
    s.Normalize(f.m_Pos);
    if (s.IsEnd(f.m_Pos)) {
      Exit(GxQorVariable());
      break;
    }
    const GxQorToken& tok = s.TokenAt(f.m_Pos);
    const int32_t line = f.m_Pos.m_Line;
    // Cases that do not set action end the step, for example after one expression or declaration
    // line. Continue keeps the loop going.
    StepAction action = StepAction::Finish;
    switch (tok.GetType()) {
      case QOR_TK_BUILTIN:
        action = StepBuiltinName(tok, binder);
        break;
      case QOR_TK_VAR:
      case QOR_TK_VARARY:
        Eval_Token(f.m_Pos, nullptr, true, binder);
        break;
      case QOR_TK_EXPR_START: {
        // The expression starts on the token after the marker and runs without strict warnings.
        GxQorRunPos p{f.m_Pos.m_Line, f.m_Pos.m_Pos + 1};
        Eval_Token(p, nullptr, false, binder);
        break;
      }
      case QOR_TK_WORD:
        action = StepUnknownWord(tok, binder);
        break;
      case QOR_TK_LABEL:
      case QOR_TK_COMMAND_START:
        s.Advance(f.m_Pos);
        action = StepAction::Continue;
        break;
      case QOR_TK_END:
        // an explicit end-of-script token ends the script
        f.m_Pos.m_Line = static_cast<int32_t>(s.m_Lines.size());
        f.m_Pos.m_Pos = 0;
        action = StepAction::Continue;
        break;
      case QOR_TK_TEXT:
        action = StepTextLine(tok, binder);
        break;
      case QOR_TK_BREAKPOINT:
        m_pQor->SetBreak();
        s.Advance(f.m_Pos);
        break;
      case QOR_TK_DEFINE:
      case QOR_TK_BUILTIN_DECL:
      case QOR_TK_STATIC:
      case QOR_TK_GLOBAL:
      case QOR_TK_EXTERN:
      case QOR_TK_NOSAVE:
      case QOR_TK_INGAME:
      case QOR_TK_PERMAN:
        // Declaration lines do nothing at run time, and the whole line is skipped.
        f.m_Pos.m_Line += 1;
        f.m_Pos.m_Pos = 0;
        break;
      case QOR_TK_IF:
        action = StepIf(s, binder);
        break;
      case QOR_TK_ELSE:
        f.m_Pos.m_Line += 1;
        f.m_Pos.m_Pos = 0;
        // This ELSE was not reached through an IF chain. It is reported and its line skipped, but
        // the engine is not stopped.
        m_pQor->OnError(s.m_ScriptName, line, u"不正なELSE文です");
        break;
      case QOR_TK_WHILE:
      case QOR_TK_FOR:
      case QOR_TK_DO:
      case QOR_TK_CONTINUE:
      case QOR_TK_BREAK: {
        GxString shown = GxQorTokenDisplay(&tok);
        f.m_Pos.m_Line += 1;
        f.m_Pos.m_Pos = 0;
        // These statements report the token and stop the engine.
        m_pQor->OnError(s.m_ScriptName, line, GxFormat(u"未実装の制御構造です[%s]", shown));
        m_pQor->SetStop();
        break;
      }
      case QOR_TK_RBRACE:
        action = StepBlockEnd(s, tok);
        break;
      default:
        m_pQor->OnError(s.m_ScriptName, line, GxFormat(u"処理できないトークンです[%s]\n", GxQorTokenDisplay(&tok)));
        m_pQor->SetStop();
        return false;
    }
    // Fail makes Step return false at once. Finish ends this call, and the stack then decides the
    // result.
    if (action == StepAction::Fail) return false;
    if (action == StepAction::Finish) break;
  }
  return !m_ExecStack.empty();
}

// ---------------------------------------------------------------- the game's worker

GxString GxQorWorkerEx::LayerCommandName(const GxString& word, GxString* base) {
  // The name is sp plus the word's extension, lower-cased, or sp.lcg when it has none; a '.'
  // counts only when no '\\', '/' or ':' follows it. For example, Foo.PNG gives sp.png with base
  // Foo, and dir.x/bar gives sp.lcg with base dir.x/bar.
  size_t i = word.find_last_of(u".\\/:");
  GxString ext = u".lcg";
  if (i != GxString::npos && word[i] == u'.') {
    ext = word.substr(i);
    if (base) *base = word.substr(0, i);
  } else if (base) {
    *base = word;
  }
  return GxToLowerAscii(u"sp" + ext);
}

// A text handler, when set, takes the text instead of the engine. Each text line ends the step.
GxQorWorker::StepAction GxQorWorkerEx::StepTextLine(const GxQorToken& token, GxQorFunctionBinder*) {
  if (m_pTextHandler) m_pTextHandler->OnScenarioText(*this, token.m_Str);
  else GetQor()->OnText(token.m_Str);
  // The stack is checked again because the handler receives the worker and may have emptied it.
  if (!GetExecStack().empty()) {
    GxQorExecStackElement& f = GetExecStack().back();
    if (GxQorScriptEntity* e = ResolveEntity(f)) e->GetScript()->Advance(f.m_Pos);
  }
  return StepAction::Finish;
}

// Turns a bare word into a call of the built-in named by LayerCommandName. The word's base is the
// first argument, followed by any arguments in parentheses right after the word. The compiled list
// is cached at the word's position.
GxQorWorker::StepAction GxQorWorkerEx::StepUnknownWord(const GxQorToken& token, GxQorFunctionBinder* binder) {
  GxQor* qor = GetQor();
  GxQorExecStackElement& f = GetExecStack().back();
  const GxQorScript& s = *ResolveEntity(f)->GetScript();
  const GxQorRunPos at = f.m_Pos;
  // the next line first, so that a jump made by the command stands (and a
  // failing line is not met again when the stop flag is cleared)
  f.m_Pos.m_Line = at.m_Line + 1;
  f.m_Pos.m_Pos = 0;
  // The cache is read only when the engine uses one, but a new list is always stored.
  const GxQorCompiledExpr* hit = qor->UsesCompileCache() ? s.FindCompiled(at, 1) : nullptr;
  std::shared_ptr<const GxQorOpcodeList> code;
  int bp = 0;
  if (hit) {
    code = hit->m_pCode;
    bp = hit->m_Breakpoints;
  } else {
    GxString base;
    GxString name = LayerCommandName(token.m_Str, &base);
    const GxQorBuiltinDefinition* def = qor->FindBuiltinDefinition(name);
    if (!def) {
      qor->OnError(s.m_ScriptName, at.m_Line, GxFormat(u"レイヤー操作に使用できない命令です[%s]", token.m_Str));
      qor->SetStop();
      return StepAction::Finish;
    }
    // The list is PUSH_STR base, the argument pushes, ELEMENTNUM count, then CALL_BUILTIN index
    // name. For example, Foo.png(1, 2) gives ELEMENTNUM 3 and a call of sp.png.
    auto built = std::make_shared<GxQorOpcodeList>();
    built->push_back(GxQorVariable::Opcode(OPC_PUSH_STR));
    built->push_back(GxQorVariable::Str(base));
    GxQorRunPos after{at.m_Line, at.m_Pos + 1};
    if (s.IsValidPos(after) && s.TokenAt(after).GetType() == QOR_TK_LPAREN) {
      GxQorRunPos start{after.m_Line, after.m_Pos + 1}, end;
      if (!qor->CompileElementList(s, *built, start, end, 0, &bp)) {
        qor->SetStop();
        return StepAction::Finish;
      }
      if (!s.IsValidPos(end) || s.TokenAt(end).GetType() != QOR_TK_RPAREN) {
        qor->OnError(s.m_ScriptName, at.m_Line,
                     GxFormat(u"%s[%s]", GxString(u"Phase_Skip 次に来るべき記号 ) がありません"),
                              GxQorTokenDisplay(s.IsValidPos(end) ? &s.TokenAt(end) : nullptr)));
        qor->SetStop();
        return StepAction::Finish;
      }
      // the element list ends with ELEMENTNUM k: the word is one more argument
      GxQorVariable& count = built->back();
      count.SetInt(count.GetIntRaw() + 1);
    } else {
      // Without parentheses, the base is the only argument.
      built->push_back(GxQorVariable::Opcode(OPC_ELEMENTNUM));
      built->push_back(GxQorVariable::Int(1));
    }
    built->push_back(GxQorVariable::Opcode(OPC_CALL_BUILTIN));
    built->push_back(GxQorVariable::Int(def->m_BuiltinIndex));
    built->push_back(GxQorVariable::Str(name));
    code = built;
    GxQorCompiledExpr entry;
    entry.m_pCode = built;
    // The end is the start of the next line, the same position already set in the frame.
    entry.m_End = GxQorRunPos{at.m_Line + 1, 0};
    entry.m_Breakpoints = bp;
    s.StoreCompiled(at, std::move(entry), 1);
  }
  // Breakpoints in the arguments set the break flag on every run, whether the list came from the
  // cache or was just built.
  if (bp > 0) qor->SetBreak();
  // On failure RunCompiled has already stopped the engine, and the position stays on the next line
  // either way.
  RunCompiled(code, true, binder);
  return StepAction::Finish;
}

// A frame whose script cannot be found stops the engine.
void GxQorWorkerEx::OnScriptMissing() { GetQor()->SetStop(); }
