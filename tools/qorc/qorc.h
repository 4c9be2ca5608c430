// The Qor script compiler: turns the scripts of a folder into the token
// lines, label tables, variable definitions and built-in table of the
// engine's code file.
//
// One source line is one token line: line N of a script (1-based) is token
// line N - 1, so messages, read flags, choice keys and the editor jump all
// name the source line.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qorc {

using U16 = std::u16string;

// ---------------------------------------------------------------------------
// Diagnostics

enum class Severity : uint8_t { Warning = 0, Error = 1 };

struct Diagnostic {
  Severity sev = Severity::Error;
  std::string file;  // path as shown (script folder as given + relative path)
  int32_t line = 0;  // 1-based; 0 = the whole file
  int32_t col = 0;   // 1-based, in characters; 0 = none
  std::string message;
};

// "file:LINE:COL: error: message"
std::string FormatDiagnostic(const Diagnostic& d);

// ---------------------------------------------------------------------------
// The in-memory form of the token stream

struct Pos {
  int32_t line = 0;
  int32_t pos = -1;
  bool operator==(const Pos&) const = default;
};

struct Token {
  uint32_t type = 0;
  uint32_t scope = 0;
  int64_t ival = 0;
  bool hasPos = false;
  bool hasStr = false;
  Pos pos[4];
  U16 str;
  bool operator==(const Token&) const = default;
};

struct Line {
  std::vector<Token> tokens;
  bool operator==(const Line&) const = default;
};

// A constant value (initial values of variables, DEFINE constants).
struct Value {
  enum Kind : uint8_t { Null = 0, Int = 1, Float = 2, Str = 3, Array = 4 };
  Kind kind = Null;
  int64_t i = 0;
  double f = 0;
  U16 s;
  std::vector<Value> elems;
  bool operator==(const Value&) const = default;
};

struct LabelDef {
  U16 name;
  int32_t line = 0;  // token line (0-based)
  int32_t pos = 0;   // token index
  int32_t col = 1;
};

struct VarDef {
  U16 name;
  int32_t arraySize = -1;
  int32_t scope = 0;
  Value value;
  int32_t line = 0;  // token line (0-based)
  int32_t col = 1;
};

struct BuiltinDecl {
  U16 name;  // as written
  int32_t minArgs = 0;
  int32_t maxArgs = -1;  // -1: any
  int32_t line = 0;
  int32_t col = 1;
};

struct DefineDecl {
  U16 name;
  Value value;
  int32_t line = 0;
  int32_t col = 1;
};

// Something the link step checks against the whole program or the game.
struct Reference {
  // VarRead: the first read of a variable the script never declares;
  // VarSet: a variable the script assigns (one per name).
  enum Kind : uint8_t { Label = 0, Media = 1, VarRead = 2, VarSet = 3 };
  Kind kind = Label;
  char media = 0;  // media kind letter (see qorc_commands.cpp)
  U16 text;        // label name or file argument
  U16 owner;       // character name for character pictures and voices
  U16 command;     // the command that names it
  int32_t line = 0;
  int32_t col = 1;
};

// One compiled script.
struct Unit {
  U16 scriptName;       // lower-case relative path without ".qor"
  std::string relPath;  // relative path in the script folder (UTF-8, '/')
  std::string displayPath;
  std::vector<Line> lines;
  std::vector<LabelDef> globalLabels;
  std::vector<LabelDef> localLabels;
  std::vector<VarDef> globalVars;  // GLOBAL and EXTERN definitions
  std::vector<VarDef> staticVars;  // STATIC definitions
  std::vector<BuiltinDecl> builtins;
  std::vector<DefineDecl> defines;
  std::vector<Reference> refs;
  std::vector<Diagnostic> diags;
  int errors = 0;
  int warnings = 0;
};

// ---------------------------------------------------------------------------
// Commands known to the compiler

struct CommandInfo {
  const char* name;   // as the engine registers it
  int minArgs;
  int maxArgs;        // -1: any number
  const char* kinds;  // one letter per argument position (see qorc_commands.cpp)
  int set;            // 0 default set, 1 adventure commands, 2 BUILTIN declaration
  int block;          // 0, or 1 for TEXT and 2 for STAND (a block of lines follows)
};

// The built-in definitions in table order: the default functions, then the
// adventure commands (names already present are not repeated).
const std::vector<CommandInfo>& KnownCommands();

// ---------------------------------------------------------------------------
// Compilation of one script

struct BuiltinEntry {
  int32_t index = 0;
  int32_t minArgs = 0;
  int32_t maxArgs = -1;
  const char* kinds = "";
  int32_t set = 0;
  int32_t block = 0;
  U16 name;  // as registered / declared
};

// Character table rows that the compiler uses.
struct Character {
  int32_t id = 0;
  U16 name;
  U16 standPath;
  U16 voicePath;
};

struct BuiltinTable {
  std::unordered_map<U16, BuiltinEntry> map;  // key: lower-case name
  std::vector<U16> order;                     // lower-case names in index order
  std::vector<uint64_t> charSets;             // each name's characters (NameCharSet), in index order
};

// What every script sees of the rest of the program.
struct Environment {
  // The engine's commands (one table, built once for the whole process),
  // then the BUILTIN declarations, indexed after them.
  std::shared_ptr<const BuiltinTable> known;
  BuiltinTable declared;
  std::unordered_map<U16, Value> defines;
  std::unordered_map<U16, int32_t> globalScopes;   // variable name -> scope code
  bool haveCharacters = false;
  std::vector<Character> characters;

  const BuiltinEntry* FindBuiltin(const U16& lowerName) const;
  const Character* FindCharacter(const U16& name) const;
  // Builds the built-in table from the known commands and the declarations.
  void SetBuiltins(const std::vector<BuiltinDecl>& declarations);
  // Every built-in in index order: fn(lower-case name, entry).
  template <typename Fn>
  void ForEachBuiltin(Fn&& fn) const {
    if (known)
      for (const U16& n : known->order) fn(n, known->map.at(n));
    for (const U16& n : declared.order) fn(n, declared.map.at(n));
  }
  std::vector<U16> BuiltinNames() const;  // lower case, in index order
  // A hash of everything that changes how a script compiles.
  uint64_t Hash() const;
};

// Decodes a source file: UTF-8 (a byte-order mark is skipped), UTF-16LE with
// its mark, or Shift-JIS (code page 932) when the bytes are not UTF-8.
// encoding receives "UTF-8", "UTF-16LE" or "Shift-JIS".
U16 DecodeSource(const std::string& bytes, const char** encoding = nullptr);

// The first pass: collects the program-wide declarations (BUILTIN, DEFINE,
// GLOBAL and EXTERN variables) of one script into unit.builtins,
// unit.defines and unit.globalVars. Problems are left to CompileUnit.
void ScanDeclarations(const U16& source, Unit& unit);

// Compiles one script. unit.scriptName and unit.displayPath must be set.
void CompileUnit(const U16& source, const Environment& env, Unit& unit);

// Compiles one script on its own (both passes, its own declarations as
// the whole program's), for tests and tools. name is the file name.
Unit CompileText(const std::string& bytes, const std::string& name = "main.qor");

// The script name of a relative path: lower case, '/' separators, without
// the ".qor" extension.
U16 ScriptNameOf(const std::string& relPath);

// ---------------------------------------------------------------------------
// The whole program

struct ProgramLabel {
  LabelDef def;
  U16 scriptName;
};

struct ProgramVar {
  VarDef def;
  U16 scriptName;
};

struct Program {
  std::vector<ProgramLabel> globalLabels;
  std::vector<ProgramVar> globalVars;
  std::vector<BuiltinEntry> builtins;  // in index order, names lower-cased
  std::vector<const Unit*> scripts;    // sorted by script name
};

// ---------------------------------------------------------------------------
// Building a folder

struct BuildOptions {
  std::string scriptDir;
  std::string output;     // the code file; empty: check only, write nothing
  std::string cacheFile;  // empty: no incremental build
  std::string gameDir;    // empty: no media checks
  char form = 'Z';        // 'T', 'B' or 'Z'
  int jobs = 0;           // 0: one per processor
  bool werror = false;
  bool missingMediaIsError = false;  // the engine's data check: a missing file is an error
};

// A file a script names that the game folder has (with gameDir set): where
// it is named and the path found (relative to the game folder), for checks
// that go on to open it.
struct MediaUse {
  std::string file;  // the script as shown
  int32_t line = 0, col = 0;
  char media = 0;    // media kind letter (see qorc_commands.cpp)
  U16 path;
  U16 command;
};

struct BuildResult {
  int errors = 0;
  int warnings = 0;
  int compiled = 0;
  int reused = 0;
  int scripts = 0;
  bool written = false;   // the code file holds this program
  bool upToDate = false;  // it did already: nothing was written
  std::vector<Diagnostic> diags;  // in file and line order
  std::vector<MediaUse> media;    // with gameDir: every file found, in script order
};

BuildResult Build(const BuildOptions& options);

// Writes the program as a code file in the given form ('T', 'B', 'Z').
bool WriteCodeFile(const Program& program, const std::string& path, char form, std::string& error);

// Prints a code file's token lines readably.
bool Disassemble(const std::string& path, std::string& out, std::string& error);

// Reads the character table (data/db_avgchar.txt) of a game folder.
bool LoadCharacters(const std::string& gameDir, std::vector<Character>& out);

// A decoded token line as text, for disassembly and tests.
std::string TokenText(const Token& t);

}  // namespace qorc
