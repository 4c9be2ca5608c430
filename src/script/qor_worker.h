// The script machine: a worker walks the token lines of the program one
// statement per Step, compiling expressions into stack code and running it
// on its value stack.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "base/gxstring.h"
#include "script/qor_code.h"
#include "script/qor_variable.h"

class GxContentReaderBase;
class GxContentWriterBase;
class GxQor;
class GxQorWorker;
class GxQorFunctionBinder;
class GxCore;

// Block types of exec stack frames; the worker creates only call frames (1).
enum GxQorBlockType : int32_t {
  QOR_BLOCK_NONE = 0,
  QOR_BLOCK_NORMAL = 1,
  QOR_BLOCK_FUNCTION = 2,
  QOR_BLOCK_IF = 3,
  QOR_BLOCK_ELSE = 4,
  QOR_BLOCK_WHILE = 5,
  QOR_BLOCK_FOR = 6,
  QOR_BLOCK_DO = 7,
  QOR_BLOCK_SUB = 8,
};
const char16_t* GxQorBlockTypeName(int32_t type);  // "不明", "通常ブロック", ...

// The deepest the exec stack grows: a GOSUB beyond it stops the script
// (runaway recursion would otherwise take all memory).
inline constexpr size_t kQorMaxExecDepth = 10000;

// A worker's instance of one script: its STATIC variables.
class GxQorScriptEntity {
 public:
  GxQorScriptEntity(GxQor* qor, GxQorWorker* worker, const GxQorScript* script);
  virtual ~GxQorScriptEntity() = default;
  virtual bool Write(GxContentWriterBase& writer, int32_t filter) const;  // the STATIC table
  virtual bool Read(GxContentReaderBase& reader, int32_t filter);         // merge into it
  virtual bool Reload(GxContentReaderBase& reader, int32_t filter);       // reset selected, then merge

  // Creates the variables of the script's definitions of scope 2..4 that
  // are missing.
  void CreateVariables();
  void ResetVariables(int32_t filter);

  const GxQorScript* GetScript() const { return m_pScript; }
  const GxString& GetName() const { return m_pScript->m_ScriptName; }
  GxQorVariableTable& GetStaticTable() { return m_Static; }
  const GxQorVariableTable& GetStaticTable() const { return m_Static; }
  GxQorWorker* GetWorker() const { return m_pWorker; }

 private:
  GxQor* m_pQor;
  GxQorWorker* m_pWorker;
  const GxQorScript* m_pScript;
  GxQorVariableTable m_Static{QOR_TABLE_STATIC};
};

// One frame of the exec stack.
struct GxQorExecStackElement {
  int32_t m_BlockType = QOR_BLOCK_NORMAL;
  GxQorScriptPos m_Pos;                       // line, token, script name
  GxQorScriptEntity* m_pEntity = nullptr;     // resolved from the script name
  GxQorVariableTable m_Local{QOR_TABLE_LOCAL};
  std::shared_ptr<const GxQorOpcodeList> m_OpcodeList;  // the expression last run
  int32_t m_OpcodePos = 0;

  bool Write(GxContentWriterBase& writer) const;
  bool Read(GxContentReaderBase& reader);
};
using GxQorExecStack = std::vector<GxQorExecStackElement>;

class GxQorWorker {
 public:
  explicit GxQorWorker(GxQor* qor, GxString name = u"MAIN_WORKER");
  virtual ~GxQorWorker();
  GxQorWorker(const GxQorWorker&) = delete;
  GxQorWorker& operator=(const GxQorWorker&) = delete;

  // --- operations in the worker's slot order
  // The GLOBAL table, then the engine's EXTERN table.
  virtual GxQorVariableSet* FindGlobalVariable(const GxString& name);
  virtual bool WriteState(GxContentWriterBase& writer) const;  // m_Name, exec stack, value stack, result
  virtual bool ReadState(GxContentReaderBase& reader);
  // The GLOBAL table and the STATIC tables of all script instances.
  virtual bool WriteVariables(GxContentWriterBase& writer, int32_t kind) const;
  virtual bool ReadVariables(GxContentReaderBase& reader, int32_t kind);
  virtual bool ReloadVariables(GxContentReaderBase& reader, int32_t kind);
  // Clears the worker; creates the GLOBAL variables (scopes 5..7) and one
  // script instance per script.
  virtual void Reset();
  virtual void ReinitVariables();
  virtual void ResetVariables(int32_t kind);
  // The worker's dump: "----Worker:%s\n", GLOBAL, scripts, exec stack frames.
  virtual void DumpExecStack(GxString& out, int level) const;
  virtual void NewGame();  // clear, then reset the INGAME and NOSAVE variables
  virtual bool Goto(const GxString& label, const GxQorVariableTable* args);
  virtual bool ClearAndGoto(const GxString& label, const GxQorVariableTable* args);
  virtual bool Gosub(const GxString& label, const GxQorVariableTable* args);
  virtual bool Return(const GxQorVariable& value);
  virtual void Exit(const GxQorVariable& value);
  virtual void ClearStacks();
  virtual bool StartInScript(const GxString& label, const GxString& script, const GxQorVariableTable* args);
  virtual bool GotoInScript(const GxString& label, const GxString& script, const GxQorVariableTable* args);
  virtual bool ClearAndGotoInScript(const GxString& label, const GxString& script, const GxQorVariableTable* args);
  virtual bool GosubInScript(const GxString& label, const GxString& script, const GxQorVariableTable* args);
  virtual bool IsRunning() const { return !m_ExecStack.empty(); }
  // True when a subroutine call would pass kQorMaxExecDepth frames.
  bool AtCallDepthLimit() const { return m_ExecStack.size() >= kQorMaxExecDepth; }
  virtual GxString GetScriptName() const;
  virtual int32_t GetSourceLine() const;  // 1-based
  virtual int32_t GetLineIndex() const;
  virtual GxQorExecStack& GetExecStack() { return m_ExecStack; }
  // Reports "prefix:message" (message cut to 1024 characters) through the
  // engine's OnError with the instance's script name ("*" without one) and
  // the top frame's line.
  virtual void ReportErrorText(const GxString& prefix, const GxQorScriptEntity* entity, const GxString& message);
  // Runs one statement. True while the exec stack is not empty.
  virtual bool Step(GxQorFunctionBinder* binder);

  template <typename... Args>
  void ReportError(const GxString& prefix, const GxQorScriptEntity* entity, const GxQorExecStack* stack,
                   const char16_t* fmt, const Args&... args) {
    (void)stack;
    ReportErrorText(prefix, entity, GxFormat(fmt, args...));
  }

  // --- evaluation
  // Compiles the expression at start in the top frame's script (the frame's
  // position moves past it) and runs it. result (optional) receives the one
  // value left, else Null. Errors set the engine's stop flag.
  bool Eval_Token(const GxQorRunPos& start, GxQorVariable* result, bool strict, GxQorFunctionBinder* binder);
  // Runs stack code on the value stack in the top frame.
  bool Exec_Opcode(const GxQorOpcodeList& code, bool strict, GxQorFunctionBinder* binder);

  // --- access
  GxQor* GetQor() const { return m_pQor; }
  const GxString& GetName() const { return m_Name; }
  GxQorVariableTable& GetGlobalTable() { return m_Global; }
  const GxQorVariableTable& GetGlobalTable() const { return m_Global; }
  GxQorScriptEntity* FindEntity(const GxString& scriptName) const;
  const std::map<GxString, std::unique_ptr<GxQorScriptEntity>>& GetEntities() const { return m_Entities; }
  std::vector<GxQorVariable>& GetValueStack() { return m_ValueStack; }
  const GxQorVariable& GetResult() const { return m_Result; }
  void SetResult(const GxQorVariable& v) { m_Result = v; }
  // The current call frame (nearest frame of block type 1 from the top).
  GxQorExecStackElement* CurrentCallFrame();
  // The top frame's script instance, resolved by name when needed.
  GxQorScriptEntity* ResolveEntity(GxQorExecStackElement& frame) const;
  // Called by the engine when its program tables are emptied.
  void OnProgramCleared();
  // Called by the engine's destructor: the worker keeps no reference to it.
  // (Release workers before their engine; a worker without an engine can
  // only be destroyed.)
  void OnEngineDestroyed();

 protected:
  enum class StepAction { Continue, Finish, Fail };
  // Hooks of the statement kinds that the game's worker handles itself.
  virtual StepAction StepTextLine(const GxQorToken& token, GxQorFunctionBinder* binder);
  virtual StepAction StepUnknownWord(const GxQorToken& token, GxQorFunctionBinder* binder);
  virtual StepAction StepBuiltinName(const GxQorToken& token, GxQorFunctionBinder* binder);
  virtual void OnScriptMissing() {}

  // The top frame's position as a run position.
  GxQorRunPos& TopPos() { return m_ExecStack.back().m_Pos; }
  // Runs already compiled code as one statement (used by the layer shorthand).
  bool RunCompiled(std::shared_ptr<const GxQorOpcodeList> code, bool strict, GxQorFunctionBinder* binder);

 private:
  bool JumpTo(const GxQorLabelDefinition& label, const GxQorVariableTable* args, bool push);
  void PutArgs(GxQorExecStackElement& frame, const GxQorVariableTable* args);
  void Unwind();
  StepAction StepIf(const GxQorScript& script, GxQorFunctionBinder* binder);
  StepAction StepBlockEnd(const GxQorScript& script, const GxQorToken& token);
  bool SkipElseBlocks(const GxQorScript& script);
  bool FindForward(const GxQorScript& script, GxQorRunPos& p, uint32_t type) const;
  bool JumpPastBlock(const GxQorScript& script, GxQorRunPos& p);
  GxQorVariableSet* LookupVariable(const GxString& name, int32_t index, bool create, bool strict, size_t pc);
  bool ExecError(const char16_t* message, size_t pc);
  bool ExecErrorText(const GxString& message, size_t pc);
  GxString TopScriptName() const;
  int32_t TopLine() const;
  bool ReadWorkerTables(GxContentReaderBase& reader, int32_t kind);
  void CreateGlobals();
  void CreateEntities();

  GxQor* m_pQor;
  GxString m_Name;
  GxQorVariableTable m_Global{QOR_TABLE_GLOBAL};
  std::map<GxString, std::unique_ptr<GxQorScriptEntity>> m_Entities;
  GxQorExecStack m_ExecStack;
  std::vector<GxQorVariable> m_ValueStack;
  GxQorVariable m_Result;
  bool m_DiscardLast = false;  // the running statement's value is not wanted
  // Counts jumps, calls, returns and exits: an expression that moved the
  // worker must not go on as if it had not.
  uint64_t m_FlowChanges = 0;
};

// How the game shows a scenario text line (the adventure layer implements it).
class GxQorTextHandler {
 public:
  virtual ~GxQorTextHandler() = default;
  virtual void OnScenarioText(GxQorWorker& worker, const GxString& text) = 0;
};

// The worker of the game: a text line goes to the text handler and ends the
// step; an unrecognized word is the layer command shorthand; a missing
// script also sets the stop flag.
class GxQorWorkerEx : public GxQorWorker {
 public:
  explicit GxQorWorkerEx(GxQor* qor, GxCore* core = nullptr, GxString name = u"MAIN_WORKER")
      : GxQorWorker(qor, std::move(name)), m_pCore(core) {}
  GxCore* GetCore() const { return m_pCore; }
  void SetCore(GxCore* core) { m_pCore = core; }
  void SetTextHandler(GxQorTextHandler* handler) { m_pTextHandler = handler; }
  GxQorTextHandler* GetTextHandler() const { return m_pTextHandler; }

  // The built-in name of the shorthand for a word: "sp" + its extension
  // (from its last '.', when no '\\', '/' or ':' follows), "sp.lcg" without
  // one, in lower case; base receives the word without the extension.
  static GxString LayerCommandName(const GxString& word, GxString* base = nullptr);

 protected:
  StepAction StepTextLine(const GxQorToken& token, GxQorFunctionBinder* binder) override;
  StepAction StepUnknownWord(const GxQorToken& token, GxQorFunctionBinder* binder) override;
  void OnScriptMissing() override;

 private:
  GxCore* m_pCore;
  GxQorTextHandler* m_pTextHandler = nullptr;
};
