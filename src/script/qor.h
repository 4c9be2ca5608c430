// The script engine object (GxQor, in the game GxQorEx): the loaded program
// of the code file, named constants, the engine-wide (EXTERN) variables, the
// stop and break flags and the reporting hooks.
//
// Code file API (for the compiler and the debug tools): fill the tables with
// AddLabel, AddVariableDefinition, AddBuiltinDefinition and AddScript, then
// Write them through a content writer (or WriteScriptCodeFile). Read and
// LoadScriptCode* replace the tables from a stream. See docs/script-engine.md.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/gxstring.h"
#include "script/qor_code.h"
#include "script/qor_variable.h"

class GxContentReaderBase;
class GxContentWriterBase;
class GxQorWorker;
class GxQorScriptEntity;

// Magic words and the version this engine writes.
inline constexpr const char* kQorMagicText = "TQOR";
inline constexpr const char* kQorMagicBinary = "BQOR";
inline constexpr const char* kQorMagicCompressed = "ZQOR";
inline constexpr uint32_t kQorCodeVersion = 100;

// Flags of the expression compiler.
enum : uint32_t {
  QOR_COMPILE_NO_VARIABLES = 1u << 0,
  QOR_COMPILE_NO_BUILTINS = 1u << 2,
  QOR_COMPILE_NO_ASSIGN = 1u << 3,
};

class GxQor {
 public:
  GxQor();
  virtual ~GxQor();
  GxQor(const GxQor&) = delete;
  GxQor& operator=(const GxQor&) = delete;

  // --- operations in the engine's slot order
  virtual void Clear();       // empties all program tables
  virtual void ResetFlags();  // clears the stop and break flags
  virtual bool AddLabel(const GxQorLabelDefinition& def);  // a global label; false if the name exists
  virtual bool AddVariableDefinition(const GxQorVariableDefinition& def);  // false if the name exists
  virtual bool AddBuiltinDefinition(const GxQorBuiltinDefinition& def);    // false if the name exists
  virtual void AddConstant(const GxString& name, const GxQorVariable& value);
  virtual const GxQorLabelDefinition* FindGlobalLabel(const GxString& name) const;
  virtual const GxQorVariableDefinition* FindVariableDefinition(const GxString& name) const;
  virtual const GxQorBuiltinDefinition* FindBuiltinDefinition(const GxString& name) const;
  virtual const GxQorVariable* FindConstant(const GxString& name) const;
  virtual GxQorScript* FindScript(const GxString& name) const;
  virtual GxQorVariableTable* GetExternTable() { return &m_Extern; }
  // A name beginning with '@' among the script's local labels, any other
  // among the global labels.
  virtual const GxQorLabelDefinition* FindLabel(const GxString& name, const GxQorScriptEntity* entity) const;
  virtual const GxQorLabelDefinition* FindLabel(const GxString& name, const GxQorScript* script) const;
  virtual bool LabelExists(const GxString& name, const GxString& scriptName) const;
  virtual bool Write(GxContentWriterBase& writer) const;  // the whole code file stream
  virtual bool Read(GxContentReaderBase& reader);         // replaces the tables; true on success
  // The same stream in pieces, for a compiler that keeps each script's part
  // of it: WriteTables writes the header (when asked), the label, variable
  // and built-in tables and opens the script list of scriptCount scripts;
  // each script then writes itself (GxQorScript::Write); WriteEnd closes the
  // list and the stream.
  bool WriteTables(GxContentWriterBase& writer, uint32_t scriptCount, bool header = true) const;
  static bool WriteEnd(GxContentWriterBase& writer);
  virtual bool WriteVariables(GxContentWriterBase& writer, int32_t kind) const;  // EXTERN table
  virtual bool ReadVariables(GxContentReaderBase& reader, int32_t kind);
  virtual bool ReloadVariables(GxContentReaderBase& reader, int32_t kind);
  virtual void CreateExternVariables();  // empties the EXTERN table, then one variable per definition of scope 8..10
  virtual void AddExternVariables();     // the same without emptying
  virtual void ResetVariables(int32_t kind);
  virtual void ResetSessionVariables();  // kinds INGAME and NOSAVE
  virtual void Dump(GxString& out) const;  // "--QorInstance:\n" and the EXTERN table
  virtual void OnText(const GxString& text);
  // line is the 0-based line index; messages print it 1-based.
  virtual void OnWarning(const GxString& script, int32_t line, const GxString& message);
  virtual void OnError(const GxString& script, int32_t line, const GxString& message);

  // --- program tables
  // Adds a script; false (and the script is dropped) when the name exists.
  bool AddScript(std::unique_ptr<GxQorScript> script);
  const std::vector<std::unique_ptr<GxQorScript>>& GetScripts() const { return m_Scripts; }
  const GxQorLabelTable& GetGlobalLabels() const { return m_Labels; }
  const std::vector<GxQorVariableDefinition>& GetVariableDefinitions() const { return m_VariableDefine; }
  const std::vector<GxQorBuiltinDefinition>& GetBuiltinDefinitions() const { return m_BuiltinDefine; }
  // True when both engines hold the same program.
  bool SameProgram(const GxQor& other) const;

  // --- the code file
  // Reads "bincode/qorcode.mwb" through the file layer.
  bool LoadScriptCode();
  // The same from bytes in memory (any of the three forms) or a native file.
  bool LoadScriptCodeFromMemory(const uint8_t* data, uint32_t size);
  bool LoadScriptCodeFromFile(const std::string& nativePath);
  // Writes the tables as a code file in the form 'T', 'B' or 'Z'.
  bool WriteScriptCodeFile(const std::string& nativePath, char form) const;
  // Runs the external compiler on "scripts" into "bincode" and waits;
  // its exit code, or 1 when it could not be started.
  int RunScriptCompiler();
  void SetCompilerPath(const std::string& path) { m_CompilerPath = path; }
  std::string GetCompilerPath() const;  // default: qorc next to the executable

  // --- flags and counters
  bool IsStopped() const { return m_Stop; }
  void SetStop() { m_Stop = true; }
  bool IsBreak() const { return m_Break; }
  void SetBreak() { m_Break = true; }
  int GetWarningCount() const { return m_WarningCount; }
  int GetErrorCount() const { return m_ErrorCount; }

  // --- expression compiler
  // Compiles one expression of the script (see qor_compiler.h); errors go
  // to OnError. breakpoints receives the number of breakpoint tokens passed.
  bool CompileExpression(const GxQorScript& script, GxQorOpcodeList& out, const GxQorRunPos& start,
                         GxQorRunPos& end, uint32_t flags, int* breakpoints = nullptr);
  bool CompileElementList(const GxQorScript& script, GxQorOpcodeList& out, const GxQorRunPos& start,
                          GxQorRunPos& end, uint32_t flags, int* breakpoints = nullptr);
  // The compiled code of the expression at start (flags 0), compiled once and
  // then served from the script's cache; null after a compile error.
  const GxQorCompiledExpr* CompileCached(const GxQorScript& script, const GxQorRunPos& start);
  void SetCompileCache(bool enable) { m_UseCompileCache = enable; }
  bool UsesCompileCache() const { return m_UseCompileCache; }

  // --- workers: the main worker is reset after a successful load; every
  // worker is told when the program tables go away.
  void SetMainWorker(GxQorWorker* worker) { m_pMainWorker = worker; }
  GxQorWorker* GetMainWorker() const { return m_pMainWorker; }
  void AttachWorker(GxQorWorker* worker);
  void DetachWorker(GxQorWorker* worker);

 protected:
  void CountWarning() { ++m_WarningCount; }
  void CountError() { ++m_ErrorCount; }

 private:
  GxQorLabelTable m_Labels;
  std::vector<GxQorVariableDefinition> m_VariableDefine;
  std::vector<GxQorBuiltinDefinition> m_BuiltinDefine;
  // name -> first index, extended lazily as the vectors grow
  mutable std::unordered_map<GxString, size_t> m_VariableIndex, m_BuiltinIndex;
  mutable size_t m_VariableIndexed = 0, m_BuiltinIndexed = 0;
  std::vector<std::unique_ptr<GxQorScript>> m_Scripts;  // file order
  std::unordered_map<GxString, size_t> m_ScriptIndex;
  std::map<GxString, GxQorVariable> m_Constants;
  GxQorVariableTable m_Extern{QOR_TABLE_EXTERN};
  bool m_Stop = false;
  bool m_Break = false;
  int m_WarningCount = 0;
  int m_ErrorCount = 0;
  bool m_UseCompileCache = true;
  std::string m_CompilerPath;
  GxQorWorker* m_pMainWorker = nullptr;
  std::vector<GxQorWorker*> m_Workers;
};

// The engine of the game: writes texts to the debug log, warnings to the
// warning log and errors to the error log.
class GxQorEx : public GxQor {
 public:
  void OnText(const GxString& text) override;
  void OnWarning(const GxString& script, int32_t line, const GxString& message) override;
  void OnError(const GxString& script, int32_t line, const GxString& message) override;
};
