// The program of a compiled scenario: tokens, token lines, scripts and the
// label, variable and built-in definitions of the code file.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/gxstring.h"
#include "script/qor_variable.h"

class GxContentReaderBase;
class GxContentWriterBase;

// Token types (low 16 bits of m_TokenTypeAndScope).
enum GxQorTokenType : uint32_t {
  QOR_TK_UNDEFINED = 0,
  QOR_TK_BUILTIN = 1,       // built-in function name (lower case)
  QOR_TK_WORD = 2,          // unrecognized word (layer command shorthand)
  QOR_TK_INT = 3,
  QOR_TK_FLOAT = 4,         // m_Int holds the bits of the double
  QOR_TK_STRING = 5,
  QOR_TK_NULL = 6,
  QOR_TK_LABEL = 7,
  QOR_TK_TEXT = 8,          // one line of scenario text
  QOR_TK_VAR = 9,
  QOR_TK_VARARY = 10,
  QOR_TK_REFVAR = 11,
  QOR_TK_REFVARARY = 12,
  QOR_TK_ARRAY = 13,
  QOR_TK_COMMAND_START = 14,
  QOR_TK_BREAKPOINT = 15,
  QOR_TK_HEREDOC_END = 16,
  QOR_TK_END = 17,          // end of script
  QOR_TK_DEFINE = 18,
  QOR_TK_BUILTIN_DECL = 19,
  QOR_TK_EXPR_START = 20,   // an expression evaluated without undefined-variable warnings
  QOR_TK_STATIC = 21,
  QOR_TK_GLOBAL = 22,
  QOR_TK_EXTERN = 23,
  QOR_TK_NOSAVE = 24,
  QOR_TK_INGAME = 25,
  QOR_TK_PERMAN = 26,
  QOR_TK_IF = 27,
  QOR_TK_ELSE = 28,
  QOR_TK_WHILE = 29,
  QOR_TK_FOR = 30,
  QOR_TK_DO = 31,
  QOR_TK_CONTINUE = 32,
  QOR_TK_BREAK = 33,
  QOR_TK_SEMICOLON = 34,
  QOR_TK_COMMA = 35,
  QOR_TK_LBRACE = 36,
  QOR_TK_RBRACE = 37,
  QOR_TK_LBRACKET = 38,
  QOR_TK_RBRACKET = 39,
  QOR_TK_LPAREN = 40,
  QOR_TK_RPAREN = 41,
  QOR_TK_EQ = 42, QOR_TK_NE = 43, QOR_TK_GT = 44, QOR_TK_GE = 45, QOR_TK_LT = 46, QOR_TK_LE = 47,
  QOR_TK_ADD = 48, QOR_TK_CAT = 49, QOR_TK_SUB = 50, QOR_TK_MUL = 51, QOR_TK_DIV = 52, QOR_TK_MOD = 53,
  QOR_TK_UPLUS = 54, QOR_TK_UMINUS = 55,
  QOR_TK_BITAND = 56, QOR_TK_BITOR = 57, QOR_TK_BITXOR = 58, QOR_TK_BITNOT = 59,
  QOR_TK_SHL = 60, QOR_TK_SHR = 61, QOR_TK_NOT = 62, QOR_TK_LAND = 63, QOR_TK_LOR = 64,
  QOR_TK_PREINC = 65, QOR_TK_PREDEC = 66, QOR_TK_POSTINC = 67, QOR_TK_POSTDEC = 68,
  QOR_TK_ASSIGN = 69,  // = += := -= *= /= %= &= |= ^= are 69 .. 78
  QOR_TK_ASSIGN_LAST = 78,
  QOR_TK_QUESTION = 79,
};

// Operation codes of the stack code.
enum GxQorOpcode : int32_t {
  OPC_NONE = 0,
  OPC_SEPARATOR = 1,
  OPC_PUSH_INT = 2,
  OPC_PUSH_FLT = 3,
  OPC_PUSH_STR = 4,
  OPC_PUSH_NULL = 5,
  OPC_PUSH_VAR = 6,
  OPC_PUSH_VARARY = 7,
  OPC_ALTER_VAR = 8,
  OPC_ALTER_VARARY = 9,
  OPC_CALL_BUILTIN = 10,
  OPC_ELEMENT = 11,
  OPC_ELEMENTNUM = 12,
  OPC_ARRAYINIT = 13,
  OPC_ARRAYINDEX = 14,
  OPC_EQ = 15, OPC_NE = 16, OPC_GT = 17, OPC_GE = 18, OPC_LT = 19, OPC_LE = 20,
  OPC_ADD = 21, OPC_CAT = 22, OPC_SUB = 23, OPC_MUL = 24, OPC_DIV = 25, OPC_MOD = 26,
  OPC_PLUS = 27, OPC_MINUS = 28,
  OPC_AND = 29, OPC_OR = 30, OPC_XOR = 31, OPC_NOT = 32, OPC_SHL = 33, OPC_SHR = 34,
  OPC_LNOT = 35, OPC_LAND = 36, OPC_LOR = 37,
  OPC_PREINC = 38, OPC_PREDEC = 39, OPC_POSTINC = 40, OPC_POSTDEC = 41,
  OPC_ASSIGN = 42,  // = += := -= *= /= %= &= |= ^= are 42 .. 51
  OPC_ASSIGN_LAST = 51,
};

const char16_t* GxQorTokenTypeName(uint32_t type);  // "**不明トークン**" for unknown codes
const char16_t* GxQorOpcodeName(int64_t code);

// A run position: line index and token index; (0, -1) is "no position".
struct GxQorRunPos {
  int32_t m_Line = 0;
  int32_t m_Pos = -1;
  bool operator==(const GxQorRunPos&) const = default;
};

struct GxQorScriptPos : GxQorRunPos {
  GxString m_ScriptName;
};

// Flag bits of a stored token.
enum : uint32_t {
  QOR_TOKEN_HAS_INT = 1u << 0,
  QOR_TOKEN_HAS_POS = 1u << 1,
  QOR_TOKEN_HAS_STR = 1u << 2,
};

struct GxQorToken {
  uint32_t m_Flags = 0;             // QOR_TOKEN_HAS_POS and QOR_TOKEN_HAS_STR matter; HAS_INT follows m_Int
  uint32_t m_TokenTypeAndScope = 0;
  int64_t m_Int = 0;
  GxQorRunPos m_Positions[4];
  GxString m_Str;

  uint32_t GetType() const { return m_TokenTypeAndScope & 0xFFFF; }
  uint32_t GetScope() const { return m_TokenTypeAndScope >> 16; }
  bool HasPositions() const { return (m_Flags & QOR_TOKEN_HAS_POS) != 0; }
  bool HasString() const { return (m_Flags & QOR_TOKEN_HAS_STR) != 0; }
  double GetFloat() const;

  // Builders for compilers and tests.
  static GxQorToken Make(uint32_t type, uint32_t scope = 0);
  static GxQorToken MakeInt(int64_t v);
  static GxQorToken MakeFloat(double v);
  static GxQorToken MakeStr(uint32_t type, GxString text, int64_t value = 0, uint32_t scope = 0);
  GxQorToken& SetPosition(int index, int32_t line, int32_t pos);

  // The flags as stored: HAS_INT when m_Int is not 0.
  uint32_t StoredFlags() const;
  bool Write(GxContentWriterBase& writer) const;
  bool Read(GxContentReaderBase& reader);
  bool operator==(const GxQorToken& o) const;
};

// How messages show a token: its type name, "整数値[%I64d]" or "小数値[%f]".
GxString GxQorTokenDisplay(const GxQorToken* token);

struct GxQorScriptStep {
  std::vector<GxQorToken> m_Tokens;
  bool operator==(const GxQorScriptStep&) const = default;
};

struct GxQorLabelDefinition {
  GxString m_Name;
  int32_t m_Line = 0;
  int32_t m_Pos = 0;
  GxString m_ScriptName;
  int32_t m_Scope = 0;
  bool Write(GxContentWriterBase& writer) const;
  bool Read(GxContentReaderBase& reader);
  bool operator==(const GxQorLabelDefinition&) const = default;
};

struct GxQorVariableDefinition {
  GxString m_Name;
  int32_t m_ArraySize = -1;  // < 0: plain variable; >= 0: array of that many elements
  int32_t m_Scope = 0;
  GxQorVariable m_Value;
  GxString m_ScriptName;
  int32_t m_Line = 0;
  bool Write(GxContentWriterBase& writer) const;
  bool Read(GxContentReaderBase& reader);
  bool operator==(const GxQorVariableDefinition& o) const;
};

struct GxQorBuiltinDefinition {
  GxString m_Name;  // lower case
  int32_t m_BuiltinIndex = 0;
  int32_t m_RelatedIndex = 0;
  int32_t m_BuiltinType = 0;
  bool Write(GxContentWriterBase& writer) const;
  bool Read(GxContentReaderBase& reader);
  bool operator==(const GxQorBuiltinDefinition&) const = default;
};

// Labels in file order with a name index; the first of a name wins.
class GxQorLabelTable {
 public:
  bool Add(GxQorLabelDefinition def);  // false when the name exists
  const GxQorLabelDefinition* Find(const GxString& name) const;
  const std::vector<GxQorLabelDefinition>& All() const { return m_Labels; }
  size_t Size() const { return m_Labels.size(); }
  void Clear();
  bool operator==(const GxQorLabelTable& o) const { return m_Labels == o.m_Labels; }

 private:
  std::vector<GxQorLabelDefinition> m_Labels;
  std::unordered_map<GxString, size_t> m_Index;
};

// The compiled stack code of one expression (entries of type Opcode and
// their operands).
using GxQorOpcodeList = std::vector<GxQorVariable>;

// A cached compilation: the code and where the expression ends.
struct GxQorCompiledExpr {
  std::shared_ptr<const GxQorOpcodeList> m_pCode;
  GxQorRunPos m_End;
  int m_Breakpoints = 0;  // breakpoint tokens passed while compiling
};

// One script of the program.
class GxQorScript {
 public:
  GxString m_ScriptName;
  GxQorLabelTable m_Labels;                           // local labels (names begin with '@')
  std::vector<GxQorVariableDefinition> m_VariableDefine;  // STATIC and LOCAL definitions
  std::vector<GxQorScriptStep> m_Lines;

  const GxQorVariableDefinition* FindVariableDefinition(const GxString& name) const;

  bool IsValidPos(const GxQorRunPos& p) const {
    return p.m_Line >= 0 && static_cast<size_t>(p.m_Line) < m_Lines.size() && p.m_Pos >= 0 &&
           static_cast<size_t>(p.m_Pos) < m_Lines[static_cast<size_t>(p.m_Line)].m_Tokens.size();
  }
  // The token at a position, or the shared end-of-script token.
  const GxQorToken& TokenAt(const GxQorRunPos& p) const;
  static const GxQorToken& EndToken();
  // Next token, continuing at token 0 of the next non-empty line; past the
  // last line the position is (line count, 0).
  void Advance(GxQorRunPos& p) const;
  // A position past its line (or before it) moves to the next non-empty
  // line; a line index out of range becomes the end.
  void Normalize(GxQorRunPos& p) const;
  bool IsEnd(const GxQorRunPos& p) const {
    return p.m_Line < 0 || static_cast<size_t>(p.m_Line) >= m_Lines.size();
  }

  bool Write(GxContentWriterBase& writer) const;
  bool Read(GxContentReaderBase& reader);
  bool operator==(const GxQorScript& o) const;

  // Compiled code by start position: kind 0 expressions (flags 0 only),
  // kind 1 the layer command shorthand of a word.
  const GxQorCompiledExpr* FindCompiled(const GxQorRunPos& p, int kind = 0) const;
  void StoreCompiled(const GxQorRunPos& p, GxQorCompiledExpr expr, int kind = 0) const;
  void ClearCompiled() const { m_Compiled.clear(); }

 private:
  static uint64_t Key(const GxQorRunPos& p, int kind) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(p.m_Line)) << 32 | static_cast<uint32_t>(p.m_Pos)) ^
           (static_cast<uint64_t>(kind) << 63);
  }
  mutable std::unordered_map<uint64_t, GxQorCompiledExpr> m_Compiled;
};
