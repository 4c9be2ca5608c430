// Internal to the compiler: the compiler of one script (qorc_unit.cpp: the
// line walker, statements and blocks; qorc_parse.cpp: declarations, the
// layer command shorthand and expressions), with the token type codes and
// the small text helpers they share.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qorc.h"
#include "qorc_lex.h"

namespace qorc {

enum : uint32_t {
  TK_BUILTIN = 1, TK_WORD = 2, TK_INT = 3, TK_FLOAT = 4, TK_STRING = 5, TK_NULL = 6, TK_LABEL = 7,
  TK_TEXT = 8, TK_VAR = 9, TK_VARARY = 10, TK_ARRAY = 13, TK_BREAKPOINT = 15, TK_DEFINE = 18,
  TK_BUILTIN_DECL = 19, TK_EXPR_START = 20, TK_STATIC = 21, TK_GLOBAL = 22, TK_EXTERN = 23,
  TK_NOSAVE = 24, TK_INGAME = 25, TK_PERMAN = 26, TK_IF = 27, TK_ELSE = 28, TK_WHILE = 29,
  TK_BREAK = 33, TK_SEMI = 34, TK_COMMA = 35, TK_LBRACE = 36, TK_RBRACE = 37, TK_LBRACKET = 38,
  TK_RBRACKET = 39, TK_LPAREN = 40, TK_RPAREN = 41, TK_ADD = 48, TK_SUB = 50, TK_UPLUS = 54,
  TK_UMINUS = 55, TK_BITNOT = 59, TK_NOT = 62, TK_PREINC = 65, TK_PREDEC = 66, TK_POSTINC = 67,
  TK_POSTDEC = 68, TK_ASSIGN = 69, TK_ASSIGN_LAST = 78, TK_QUESTION = 79,
};

inline int32_t ColOf(const U16& text, int32_t idx) {
  int32_t col = 1;
  for (int32_t k = 0; k < idx && k < static_cast<int32_t>(text.size()); ++k) {
    char16_t c = text[static_cast<size_t>(k)];
    if (c < 0xDC00 || c > 0xDFFF) ++col;
  }
  return col;
}

inline bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v'; }

inline size_t SkipBlanks(const U16& s, size_t i) {
  while (i < s.size() && IsBlank(s[i])) ++i;
  return i;
}

inline U16 TrimAscii(const U16& s) {
  size_t b = SkipBlanks(s, 0);
  size_t e = s.size();
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

inline bool IsAsciiWord(const U16& s) {
  for (char16_t c : s)
    if (c >= 0x80) return false;
  return true;
}


// A literal argument of a call: its text and where it stands.
struct LiteralArg {
  bool literal = false;
  U16 text;
  int32_t col = 0;  // UTF-16 index
};

struct Block {
  int kind = 3;          // 3 IF block, 4 ELSE block
  bool plainElse = false;
  int32_t braceLine = -1;  // where its '{' token is
  int32_t bracePos = -1;
  int32_t srcLine = 0;
  int32_t srcCol = 0;
  int32_t loop = 0;  // for a WHILE block: its source line (names its labels)
};

struct PendingHeredoc {
  U16 name;
  U16 body;
  bool first = true;
};

class Compiler {
 public:
  Compiler(const U16& src, const Environment& env, Unit& unit, bool declOnly)
      : m_Src(src), m_Env(env), m_Unit(unit), m_DeclOnly(declOnly) {}

  void Run();

 private:
  // --- diagnostics
  void Diag(Severity sev, int32_t line, int32_t col1, const std::string& msg) {
    if (m_DeclOnly) return;
    Diagnostic d;
    d.sev = sev;
    d.file = m_Unit.displayPath;
    d.line = line + 1;
    d.col = col1;
    d.message = msg;
    m_Unit.diags.push_back(std::move(d));
    if (sev == Severity::Error)
      ++m_Unit.errors;
    else
      ++m_Unit.warnings;
  }
  void Error(int32_t idx, const std::string& msg) { Diag(Severity::Error, m_LineNo, ColOf(m_Text, idx), msg); }
  void Warning(int32_t idx, const std::string& msg) { Diag(Severity::Warning, m_LineNo, ColOf(m_Text, idx), msg); }

  // --- lines
  void ProcessLine();
  void ProcessNormal(size_t first);
  void ProcessTextBlockLine(size_t first);
  void ProcessCodeLine(size_t start);
  void FinishCodeLine();
  void ProcessLabel(size_t first);
  void ProcessText(const U16& text, int32_t idx, bool escaped = false);
  void WarnWideIndent(size_t first);
  void EndOfSource();

  // --- statements
  void Statement();
  int32_t m_HeaderCol = 0;
  int m_Depth = 0;
  // Where the statement's own expression starts (a jump command there is
  // the whole statement), and whether an IF/ELSE IF/WHILE condition is being
  // read: jumps are refused anywhere else.
  size_t m_StmtExprStart = SIZE_MAX;
  bool m_InCondition = false;
  bool m_Quiet = false;  // a '#=' statement: reads are not checked
  std::unordered_set<U16> m_VarsSet, m_VarsRead;
  void NoteVariable(const LexTok& t, bool set);
  int m_UnaryRun = 0;
  void ElseHeader();
  void IfHeader();
  // After a broken IF/ELSE/WHILE line that still ends in '{': a stand-in
  // block, so that its '}' does not give a second error.
  void RecoverBrace(int kind, int errorsBefore);
  void While();
  void LoopJump(bool isBreak);
  void EmitGo(const U16& label);
  void AddLocalLabel(const U16& name, int32_t pos, int32_t col);
  int32_t m_PendingLoop = 0;
  void OpenBrace();
  void CloseBrace();
  void Declaration();
  bool ConstValue(Value& v, int depth);
  void VarDeclaration(int cls, int life);
  void DefineDeclaration();
  void BuiltinDeclaration();
  void Shorthand();
  bool EndOfStatement();

  // --- expressions
  bool Expr();
  bool Condition() {
    m_InCondition = true;
    bool ok = Expr();
    m_InCondition = false;
    return ok;
  }
  bool Binary(int level);
  bool Unary();
  bool Term();
  bool VarTerm();
  bool Call(const BuiltinEntry* entry, const U16& lower, const LexTok& nameTok, int argShift, const U16& implicitFirst);
  bool ElementList(uint32_t close, int* count, std::vector<LiteralArg>* literals);
  void CheckArgs(const BuiltinEntry& e, const U16& shown, int argc, int argShift, const std::vector<LiteralArg>& lits,
                 const U16& implicitFirst, int32_t callIdx);
  void EmitValue(const Value& v);

  // --- lexical tokens
  const LexTok& Cur() const { return m_Lex[m_Pos]; }
  const LexTok& Peek(size_t k = 1) const { return m_Lex[std::min(m_Pos + k, m_Lex.size() - 1)]; }
  bool IsOp(uint32_t op) const { return Cur().kind == Lx::Op && Cur().op == op; }
  bool IsIdentKw(const char16_t* up) const { return Cur().kind == Lx::Ident && Upper(Cur().text) == up; }
  void Advance() {
    if (m_Pos + 1 < m_Lex.size()) ++m_Pos;
  }
  std::string Shown(const LexTok& t) const;
  bool Expect(uint32_t op, const char* what);

  // --- output
  Line& Out() { return m_Unit.lines[static_cast<size_t>(m_OutLine)]; }
  int32_t OutPos() { return static_cast<int32_t>(Out().tokens.size()); }
  Token& Emit(uint32_t type) {
    Token t;
    t.type = type;
    Out().tokens.push_back(std::move(t));
    return Out().tokens.back();
  }
  Token& EmitStr(uint32_t type, U16 s, int64_t v = 0) {
    Token& t = Emit(type);
    t.hasStr = true;
    t.str = std::move(s);
    t.ival = v;
    return t;
  }
  void EmitNaive(const LexTok& t);

  const BuiltinEntry* FindBuiltin(const U16& lower) const {
    if (const BuiltinEntry* e = m_Env.FindBuiltin(lower)) return e;
    auto it = m_LocalBuiltins.find(lower);
    return it == m_LocalBuiltins.end() ? nullptr : &it->second;
  }
  const Value* FindDefine(const U16& name) const {
    auto it = m_Env.defines.find(name);
    if (it != m_Env.defines.end()) return &it->second;
    auto jt = m_LocalDefines.find(name);
    return jt == m_LocalDefines.end() ? nullptr : &jt->second;
  }
  std::string Suggest(const U16& lower) const;

  const U16& m_Src;
  const Environment& m_Env;
  Unit& m_Unit;
  bool m_DeclOnly;

  // the current source line
  U16 m_Text;
  int32_t m_LineNo = 0;  // 0-based
  int32_t m_OutLine = 0;

  // walker state
  bool m_InComment = false;
  int32_t m_CommentLine = 0, m_CommentCol = 0;
  int m_TextBlock = 0;  // 1 TEXT, 2 STAND
  int32_t m_TextBlockLine = 0, m_TextBlockCol = 0;
  U16 m_StandOwner;
  bool m_StandOwnerKnown = false;

  // here-documents waiting for their bodies
  std::vector<PendingHeredoc> m_Heredocs;
  size_t m_HeredocIndex = 0;
  std::vector<LexTok> m_PendingLex;
  U16 m_PendingText;
  int32_t m_PendingLine = -1;
  int32_t m_PendingCol = 0;

  // the code line being parsed
  std::vector<LexTok> m_Lex;
  size_t m_Pos = 0;
  bool m_StmtFailed = false;

  // blocks
  std::vector<Block> m_Blocks;
  bool m_ChainOpen = false;       // the previous statement closed an IF/ELSE IF block
  int m_PendingBrace = 0;         // a header waiting for its '{' on the next line (3 or 4)
  bool m_PendingPlainElse = false;
  int32_t m_PendingBraceLine = 0;
  int32_t m_PendingBraceCol = 0;

  // labels and references checked at the end
  std::unordered_map<U16, size_t> m_LocalLabelIndex, m_GlobalLabelIndex;
  std::vector<Reference> m_LocalRefs;
  std::vector<std::pair<int32_t, int32_t>> m_VarTokens;  // (line, index)

  std::unordered_map<U16, Value> m_LocalDefines;
  std::unordered_map<U16, BuiltinEntry> m_LocalBuiltins;
  std::unordered_map<U16, int32_t> m_StaticScopes;
  std::unordered_set<U16> m_DeclaredHere;
};

}  // namespace qorc
