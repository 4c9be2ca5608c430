// Compiling one script: the line walker (text lines, labels, code lines,
// comments, here-documents, TEXT and STAND blocks), the statement and
// expression parser, and the lowering to token lines.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "base/gxstring.h"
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

namespace {

int32_t ColOf(const U16& text, int32_t idx) {
  int32_t col = 1;
  for (int32_t k = 0; k < idx && k < static_cast<int32_t>(text.size()); ++k) {
    char16_t c = text[static_cast<size_t>(k)];
    if (c < 0xDC00 || c > 0xDFFF) ++col;
  }
  return col;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v'; }

size_t SkipBlanks(const U16& s, size_t i) {
  while (i < s.size() && IsBlank(s[i])) ++i;
  return i;
}

U16 TrimAscii(const U16& s) {
  size_t b = SkipBlanks(s, 0);
  size_t e = s.size();
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool IsAsciiWord(const U16& s) {
  for (char16_t c : s)
    if (c >= 0x80) return false;
  return true;
}

size_t EditDistance(const U16& a, const U16& b) {
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return prev[b.size()];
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
  void EndOfSource();

  // --- statements
  void Statement();
  int32_t m_HeaderCol = 0;
  int m_Depth = 0;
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

std::string Compiler::Shown(const LexTok& t) const {
  switch (t.kind) {
    case Lx::End: return "end of line";
    case Lx::Ident: return "'" + ToUtf8(t.text) + "'";
    case Lx::Var: return "'$" + ToUtf8(t.text) + "'";
    case Lx::Int:
    case Lx::Float: return "number";
    case Lx::Str: return "string";
    case Lx::Heredoc: return "here-document";
    case Lx::Op: return "'" + ToUtf8(t.text) + "'";
  }
  return "?";
}

bool Compiler::Expect(uint32_t op, const char* what) {
  if (IsOp(op)) return true;
  Error(Cur().col, std::string("expected ") + what + " before " + Shown(Cur()));
  return false;
}

std::string Compiler::Suggest(const U16& lower) const {
  size_t best = 3;
  U16 bestName;
  if (lower.size() < 2) return std::string();
  size_t bestPrefix = 0, bestLenDiff = 99;
  if (!IsAsciiWord(lower)) return std::string();
  for (const U16& name : m_Env.builtinOrder) {
    size_t d = EditDistance(lower, name);
    size_t prefix = 0;
    while (prefix < name.size() && prefix < lower.size() && name[prefix] == lower[prefix]) ++prefix;
    size_t lenDiff = name.size() > lower.size() ? name.size() - lower.size() : lower.size() - name.size();
    if (d < best || (d == best && d < 3 && (prefix > bestPrefix || (prefix == bestPrefix && lenDiff < bestLenDiff)))) {
      bestPrefix = prefix;
      bestLenDiff = lenDiff;
      best = d;
      bestName = name;
    }
  }
  if (bestName.empty()) return std::string();
  const BuiltinEntry* e = FindBuiltin(bestName);
  return "; did you mean '" + ToUtf8(e ? e->name : bestName) + "'?";
}

// ---------------------------------------------------------------------------
// Lines

void Compiler::Run() {
  m_Unit.lines.clear();
  const size_t n = m_Src.size();
  size_t b = 0;
  if (n == 0) return;
  while (b <= n) {
    size_t e = m_Src.find(u'\n', b);
    if (e == U16::npos) e = n;
    size_t len = e - b;
    if (len > 0 && m_Src[b + len - 1] == u'\r') --len;
    m_Text.assign(m_Src, b, len);
    m_Unit.lines.emplace_back();
    m_OutLine = m_LineNo;
    ProcessLine();
    ++m_LineNo;
    if (e >= n) break;
    b = e + 1;
    if (b == n) break;  // a final line break ends the last line
  }
  EndOfSource();
}

void Compiler::ProcessLine() {
  if (!m_Heredocs.empty()) {
    PendingHeredoc& h = m_Heredocs[m_HeredocIndex];
    if (TrimAscii(m_Text) == h.name) {
      if (++m_HeredocIndex == m_Heredocs.size()) {
        // All bodies are in: parse the line that opened them.
        int32_t saveLine = m_LineNo;
        U16 saveText = m_Text;
        m_LineNo = m_PendingLine;
        m_OutLine = m_PendingLine;
        m_Text = m_PendingText;
        m_Lex = std::move(m_PendingLex);
        for (LexTok& t : m_Lex)
          if (t.kind == Lx::Heredoc) {
            t.kind = Lx::Str;
            t.text = m_Heredocs[static_cast<size_t>(t.heredoc)].body;
          }
        m_Heredocs.clear();
        m_HeredocIndex = 0;
        FinishCodeLine();
        m_LineNo = saveLine;
        m_OutLine = saveLine;
        m_Text = std::move(saveText);
      }
      return;
    }
    if (!h.first) h.body += u"%r";
    h.first = false;
    h.body += m_Text;
    return;
  }
  if (m_InComment) {
    size_t e = m_Text.find(u"*/");
    if (e == U16::npos) return;
    m_InComment = false;
    if (SkipBlanks(m_Text, e + 2) < m_Text.size()) Error(static_cast<int32_t>(e + 2), "text after '*/' on the line that ends a comment");
    return;
  }
  size_t first = SkipBlanks(m_Text, 0);
  if (m_TextBlock) {
    ProcessTextBlockLine(first);
    return;
  }
  ProcessNormal(first);
}

void Compiler::ProcessNormal(size_t first) {
  const U16& s = m_Text;
  if (first >= s.size()) return;  // blank line
  char16_t c = s[first];
  if (c == u'/' && first + 1 < s.size() && s[first + 1] == u'/') return;
  if (c == u'/' && first + 1 < s.size() && s[first + 1] == u'*') {
    size_t e = s.find(u"*/", first + 2);
    if (e == U16::npos) {
      m_InComment = true;
      m_CommentLine = m_LineNo;
      m_CommentCol = ColOf(s, static_cast<int32_t>(first));
    } else if (SkipBlanks(s, e + 2) < s.size()) {
      Error(static_cast<int32_t>(e + 2), "text after '*/' on the line that ends a comment");
    }
    return;
  }
  if (m_PendingBrace && c != u'{') {
    Diag(Severity::Error, m_PendingBraceLine, m_PendingBraceCol, "expected '{' after the condition (on the same line or alone on the next line)");
    m_PendingBrace = 0;
    m_PendingLoop = 0;
  }
  if (c == u'*') {
    m_ChainOpen = false;
    ProcessLabel(first);
    return;
  }
  if (c == u'#') {
    ProcessCodeLine(first + 1);
    return;
  }
  if (c == u'}' || c == u'{') {
    ProcessCodeLine(first);
    return;
  }
  m_ChainOpen = false;
  if (m_DeclOnly) return;
  if (c == u'\\') {
    ProcessText(TrimAscii(s.substr(first + 1)), static_cast<int32_t>(first), true);
    return;
  }
  ProcessText(TrimAscii(s), static_cast<int32_t>(first));
}

void Compiler::ProcessText(const U16& text, int32_t idx, bool escaped) {
  // A code line or label typed with a full-width mark.
  if (!escaped && !text.empty() && (text[0] == 0xFF03 || text[0] == 0xFF0A))
    Warning(idx, std::string("this text line starts with a full-width '") + (text[0] == 0xFF03 ? "＃" : "＊") +
                     "'; code lines start with '#' and labels with '*'");
  // A text line that looks like a forgotten command.
  if (!escaped && !text.empty() && text[0] < 0x80) {
    size_t j = 0;
    while (j < text.size() && text[j] < 0x80 &&
           ((text[j] >= u'A' && text[j] <= u'Z') || (text[j] >= u'a' && text[j] <= u'z') || text[j] == u'_' ||
            text[j] == u'.' || (j > 0 && text[j] >= u'0' && text[j] <= u'9')))
      ++j;
    size_t k = SkipBlanks(text, j);
    if (j > 0 && k < text.size() && text[k] == u'(' && FindBuiltin(Lower(text.substr(0, j))))
      Warning(idx, "this text line looks like the command '" + ToUtf8(text.substr(0, j)) +
                       "'; start code lines with '#' (write '\\' first to keep it as text)");
    else if (text[0] == u'$')
      Warning(idx, "this text line starts with '$'; start code lines with '#' (write '\\' first to keep it as text)");
  }
  EmitStr(TK_TEXT, text);
}

void Compiler::ProcessTextBlockLine(size_t first) {
  const U16& s = m_Text;
  if (first >= s.size()) return;
  char16_t c = s[first];
  if (c == u'/' && first + 1 < s.size() && s[first + 1] == u'/') return;
  if (c == u'/' && first + 1 < s.size() && s[first + 1] == u'*') {
    size_t e = s.find(u"*/", first + 2);
    if (e == U16::npos) {
      m_InComment = true;
      m_CommentLine = m_LineNo;
      m_CommentCol = ColOf(s, static_cast<int32_t>(first));
    }
    return;
  }
  const char16_t* endWord = m_TextBlock == 1 ? u"endtext" : u"endstand";
  if (c == u'#') {
    U16 word = Lower(TrimAscii(s.substr(first + 1)));
    size_t cut = word.find(u"//");
    if (cut != U16::npos) word = TrimAscii(word.substr(0, cut));
    if (word == endWord) {
      const BuiltinEntry* end = FindBuiltin(endWord);
      EmitStr(TK_BUILTIN, endWord, end ? end->index : 0);
      m_TextBlock = 0;
      return;
    }
    Error(static_cast<int32_t>(first),
          std::string("only text lines may stand between ") + (m_TextBlock == 1 ? "TEXT and #endtext" : "STAND and #endstand") +
              " (write '\\#' for a line that begins with '#')");
    return;
  }
  if (m_DeclOnly) return;
  U16 text = (c == u'\\') ? TrimAscii(s.substr(first + 1)) : TrimAscii(s);
  if (m_TextBlock == 2 && !text.empty() && m_StandOwnerKnown) {
    Reference r;
    r.kind = Reference::Media;
    r.media = 'f';
    r.text = text;
    r.owner = m_StandOwner;
    r.command = u"STAND";
    r.line = m_LineNo;
    r.col = ColOf(s, static_cast<int32_t>(first));
    m_Unit.refs.push_back(std::move(r));
  }
  EmitStr(TK_TEXT, std::move(text));
}

void Compiler::ProcessLabel(size_t first) {
  const U16& s = m_Text;
  size_t i = first + 1;
  size_t b = i;
  if (i < s.size() && s[i] == u'@') ++i;
  while (i < s.size() && !IsBlank(s[i]) && !(s[i] == u'/' && i + 1 < s.size() && s[i + 1] == u'/')) ++i;
  U16 name = s.substr(b, i - b);
  size_t rest = SkipBlanks(s, i);
  if (rest < s.size() && !(s[rest] == u'/' && rest + 1 < s.size() && s[rest + 1] == u'/')) {
    Error(static_cast<int32_t>(rest), "only a comment may follow a label on its line");
    return;
  }
  if (name.empty() || name == u"@") {
    Error(static_cast<int32_t>(first), "'*' must be followed by a label name (write '\\*' for a text line that begins with '*')");
    return;
  }
  for (size_t k = 0; k < name.size(); ++k) {
    char16_t c = name[k];
    bool ok = c >= 0x80 || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
              c == u'.' || (k == 0 && c == u'@');
    if (!ok || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F)) {
      Error(static_cast<int32_t>(b + k), "invalid character '" + ToUtf8(U16(1, c)) + "' in label name");
      return;
    }
  }
  if (name.rfind(u"@__", 0) == 0) {
    Error(static_cast<int32_t>(first), "label names beginning with '@__' are reserved for the compiler");
    return;
  }
  if (m_DeclOnly) return;
  LabelDef def;
  def.name = name;
  def.line = m_OutLine;
  def.pos = OutPos();
  def.col = ColOf(s, static_cast<int32_t>(first));
  bool local = name[0] == u'@';
  auto& index = local ? m_LocalLabelIndex : m_GlobalLabelIndex;
  auto& list = local ? m_Unit.localLabels : m_Unit.globalLabels;
  auto it = index.find(name);
  if (it != index.end()) {
    Error(static_cast<int32_t>(first), "duplicate label '" + ToUtf8(name) + "' (first defined at line " +
                                           std::to_string(list[it->second].line + 1) + ")");
  } else {
    index.emplace(name, list.size());
    list.push_back(def);
  }
  EmitStr(TK_LABEL, name);
}

void Compiler::ProcessCodeLine(size_t start) {
  std::vector<LexTok> lex;
  LexError err;
  if (!LexCodeLine(m_Text, start, lex, err)) {
    m_ChainOpen = false;
    Error(err.col, err.message);
    return;
  }
  int hd = 0;
  for (LexTok& t : lex)
    if (t.kind == Lx::Heredoc) {
      t.heredoc = hd++;
      PendingHeredoc h;
      h.name = t.text;
      m_Heredocs.push_back(std::move(h));
    }
  if (hd > 0) {
    m_PendingLex = std::move(lex);
    m_PendingText = m_Text;
    m_PendingLine = m_LineNo;
    for (const LexTok& t : m_PendingLex)
      if (t.kind == Lx::Heredoc) {
        m_PendingCol = ColOf(m_Text, t.col);
        break;
      }
    m_HeredocIndex = 0;
    return;
  }
  m_Lex = std::move(lex);
  FinishCodeLine();
}

void Compiler::FinishCodeLine() {
  m_Pos = 0;
  m_Quiet = false;
  m_Depth = 0;
  m_UnaryRun = 0;
  m_StmtFailed = false;
  if (Cur().kind == Lx::End) return;  // a '#' alone
  Statement();
}

void Compiler::EndOfSource() {
  if (!m_Heredocs.empty()) {
    Diag(Severity::Error, m_PendingLine, m_PendingCol,
         "unterminated here-document: no line '" + ToUtf8(m_Heredocs[m_HeredocIndex].name) + "' ends it");
    m_Heredocs.clear();
  }
  if (m_InComment) Diag(Severity::Error, m_CommentLine, m_CommentCol, "unterminated comment: '/*' without '*/'");
  if (m_TextBlock)
    Diag(Severity::Error, m_TextBlockLine, m_TextBlockCol,
         m_TextBlock == 1 ? "unterminated TEXT block: missing '#endtext'" : "unterminated STAND block: missing '#endstand'");
  if (m_PendingBrace) Diag(Severity::Error, m_PendingBraceLine, m_PendingBraceCol, "expected '{' after the condition");
  for (const Block& b : m_Blocks)
    Diag(Severity::Error, b.srcLine, b.srcCol, std::string("unterminated block: this ") +
                                                          (b.loop ? "WHILE" : b.kind == 3 ? "IF" : "ELSE") + " block has no closing '}'");
  if (m_DeclOnly) return;
  // Local jump targets.
  for (const Reference& r : m_LocalRefs)
    if (!m_LocalLabelIndex.count(r.text)) {
      std::string msg = "label '" + ToUtf8(r.text) + "' does not exist in this script";
      if (r.command.size()) msg += " (" + ToUtf8(r.command) + ")";
      size_t best = 3;
      const U16* bestName = nullptr;
      for (const LabelDef& l : m_Unit.localLabels)
        if (l.name.rfind(u"@__", 0) != 0 && EditDistance(l.name, r.text) < best) {
          best = EditDistance(l.name, r.text);
          bestName = &l.name;
        }
      if (bestName) msg += "; did you mean '" + ToUtf8(*bestName) + "'?";
      Diag(Severity::Error, r.line, r.col, msg);
    }
  // Reads of declared variables need no check.
  m_Unit.refs.erase(std::remove_if(m_Unit.refs.begin(), m_Unit.refs.end(),
                                   [&](const Reference& r) {
                                     return r.kind == Reference::VarRead &&
                                            (m_StaticScopes.count(r.text) || m_Env.globalScopes.count(r.text) ||
                                             m_DeclaredHere.count(r.text) || m_VarsSet.count(r.text));
                                   }),
                    m_Unit.refs.end());
  // Scopes of variable tokens.
  for (auto [line, idx] : m_VarTokens) {
    Token& t = m_Unit.lines[static_cast<size_t>(line)].tokens[static_cast<size_t>(idx)];
    auto it = m_StaticScopes.find(t.str);
    if (it != m_StaticScopes.end()) {
      t.scope = static_cast<uint32_t>(it->second);
      continue;
    }
    auto gt = m_Env.globalScopes.find(t.str);
    if (gt != m_Env.globalScopes.end()) t.scope = static_cast<uint32_t>(gt->second);
  }
}

// ---------------------------------------------------------------------------
// Statements

bool Compiler::EndOfStatement() {
  if (IsOp(TK_SEMI)) Advance();
  if (Cur().kind == Lx::End) return true;
  if (m_Pos > 0 && m_Lex[m_Pos - 1].kind == Lx::Op && m_Lex[m_Pos - 1].op == TK_SEMI)
    Error(Cur().col, "one statement per line: start a new line for " + Shown(Cur()));
  else
    Error(Cur().col, "unexpected " + Shown(Cur()) + " after the statement");
  return false;
}

void Compiler::Statement() {
  const LexTok& t = Cur();
  bool chain = m_ChainOpen;
  m_ChainOpen = false;
  m_HeaderCol = ColOf(m_Text, t.col);
  if (t.kind == Lx::Op && t.op == TK_RBRACE) {
    CloseBrace();
    return;
  }
  if (t.kind == Lx::Op && t.op == TK_LBRACE) {
    OpenBrace();
    if (!m_StmtFailed) EndOfStatement();
    return;
  }
  if (m_PendingBrace) {
    Diag(Severity::Error, m_PendingBraceLine, m_PendingBraceCol, "expected '{' after the condition (on the same line or alone on the next line)");
    m_PendingBrace = 0;
    m_PendingLoop = 0;
  }
  if (t.kind == Lx::Ident) {
    U16 up = Upper(t.text);
    uint32_t kw = 0;
    if (IsKeyword(up, &kw)) {
      switch (kw) {
        case TK_IF: {
          if (m_DeclOnly) return;
          int before = m_Unit.errors;
          Emit(TK_IF);
          IfHeader();
          RecoverBrace(3, before);
          return;
        }
        case TK_ELSE:
          if (m_DeclOnly) return;
          if (!chain) {
            Error(t.col, "ELSE without a preceding IF block ('}' of an IF or ELSE IF block must come right before it)");
            return;
          }
          {
            int before = m_Unit.errors;
            ElseHeader();
            RecoverBrace(4, before);
          }
          return;
        case TK_WHILE: {
          if (m_DeclOnly) return;
          int before = m_Unit.errors;
          While();
          RecoverBrace(3, before);
          return;
        }
        case 32: case 33:
          if (m_DeclOnly) return;
          LoopJump(kw == 33);
          return;
        case 30: case 31:
          Error(t.col, ToUtf8(up) + " is not part of the language; write the loop with WHILE, or with a label and "
                                    "GO/GOIF (see \"Loops\" in docs/qor-language.md)");
          return;
        case TK_DEFINE: case TK_BUILTIN_DECL: case TK_STATIC: case TK_GLOBAL: case TK_EXTERN:
        case TK_NOSAVE: case TK_INGAME: case TK_PERMAN:
          Declaration();
          return;
        case TK_BREAKPOINT:
          if (m_DeclOnly) return;
          Emit(TK_BREAKPOINT);
          Advance();
          EndOfStatement();
          return;
        default:
          break;  // NULL, ARRAY: an expression without effect
      }
    }
  }
  if (m_DeclOnly) return;
  if (t.kind == Lx::Op && t.op == TK_ASSIGN) {
    Emit(TK_EXPR_START);
    m_Quiet = true;
    Advance();
    if (Cur().kind == Lx::End) {
      Error(Cur().col, "'#=' must be followed by an expression");
      return;
    }
    if (Expr()) EndOfStatement();
    return;
  }
  if (t.kind == Lx::Var) {
    if (Expr()) EndOfStatement();
    return;
  }
  if (t.kind == Lx::Ident) {
    U16 lower = Lower(t.text);
    if (lower == u"endtext" || lower == u"endstand") {
      Shorthand();  // reports the end word without its block
      return;
    }
    const BuiltinEntry* e = FindBuiltin(lower);
    if (e) {
      if (e->block) {
        // TEXT and STAND: a block of lines follows, up to #endtext / #endstand.
        LexTok nameTok = t;
        Advance();
        std::vector<LiteralArg> lits;
        EmitStr(TK_BUILTIN, lower, e->index);
        int argc = 0;
        if (IsOp(TK_LPAREN)) {
          Emit(TK_LPAREN);
          Advance();
          if (!ElementList(TK_RPAREN, &argc, &lits)) return;
          Emit(TK_RPAREN);
          Advance();
        }
        CheckArgs(*e, e->name, argc, 0, lits, U16(), nameTok.col);
        m_TextBlock = e->block;
        m_TextBlockLine = m_LineNo;
        m_TextBlockCol = ColOf(m_Text, nameTok.col);
        m_StandOwnerKnown = e->block == 2 && !lits.empty() && lits[0].literal;
        m_StandOwner = m_StandOwnerKnown ? lits[0].text : U16();
        EndOfStatement();
        return;
      }
      if (Expr()) EndOfStatement();
      return;
    }
    if (FindDefine(t.text)) {
      Error(t.col, "a statement cannot start with the constant '" + ToUtf8(t.text) + "'; use '#=' to evaluate an expression");
      return;
    }
    Shorthand();
    return;
  }
  if (t.kind == Lx::Op && (t.op == TK_POSTINC || t.op == TK_POSTDEC)) {
    Error(t.col, "prefix " + ToUtf8(t.text) + " is not supported; write $name" + ToUtf8(t.text) + " or $name " +
                     ToUtf8(t.text.substr(0, 1)) + "= 1");
    return;
  }
  Error(t.col, "a statement must start with a command, a variable, IF or a declaration, not " + Shown(t) +
                   " (use '#=' to evaluate any expression)");
}

void Compiler::ElseHeader() {
  // At ELSE: "ELSE {", "ELSE IF (cond) {", or the same with '{' on the next line.
  Emit(TK_ELSE);
  int32_t elseIdx = OutPos() - 1;
  m_HeaderCol = ColOf(m_Text, Cur().col);
  Advance();
  if (IsIdentKw(u"IF")) {
    Emit(TK_IF);
    int32_t ifIdx = OutPos() - 1;
    Advance();
    if (!Expect(TK_LPAREN, "'(' after IF")) return;
    Emit(TK_LPAREN);
    Advance();
    int32_t condPos = OutPos();
    Out().tokens[static_cast<size_t>(elseIdx)].hasPos = true;
    Out().tokens[static_cast<size_t>(elseIdx)].pos[1] = {m_OutLine, condPos};
    Out().tokens[static_cast<size_t>(ifIdx)].hasPos = true;
    Out().tokens[static_cast<size_t>(ifIdx)].pos[1] = {m_OutLine, condPos};
    if (IsOp(TK_RPAREN)) {
      Error(Cur().col, "empty condition");
      return;
    }
    if (!Expr()) return;
    if (!Expect(TK_RPAREN, "')' to close the condition")) return;
    Emit(TK_RPAREN);
    Advance();
    m_PendingPlainElse = false;
  } else {
    Token& e = Out().tokens[static_cast<size_t>(elseIdx)];
    e.hasPos = true;
    e.pos[1] = {-1, -1};
    m_PendingPlainElse = true;
  }
  if (Cur().kind == Lx::End) {
    m_PendingBrace = 4;
    m_PendingBraceLine = m_LineNo;
    m_PendingBraceCol = m_HeaderCol;
    return;
  }
  if (!Expect(TK_LBRACE, "'{'")) return;
  m_PendingBrace = 4;
  OpenBrace();
  if (!m_StmtFailed) EndOfStatement();
}

void Compiler::RecoverBrace(int kind, int errorsBefore) {
  if (m_Unit.errors == errorsBefore || m_PendingBrace) return;
  if (!m_Blocks.empty() && m_Blocks.back().srcLine == m_LineNo) return;
  if (m_Lex.size() < 2) return;
  const LexTok& last = m_Lex[m_Lex.size() - 2];
  if (last.kind != Lx::Op || last.op != TK_LBRACE) return;
  Block b;
  b.kind = kind;
  b.srcLine = m_LineNo;
  b.srcCol = ColOf(m_Text, last.col);
  m_Blocks.push_back(b);
  m_PendingLoop = 0;
}

void Compiler::IfHeader() {
  int32_t ifIdx = OutPos() - 1;
  Advance();
  if (!IsOp(TK_LPAREN)) {
    Error(Cur().col, "the condition of IF is written in parentheses: #IF (condition) {");
    return;
  }
  Emit(TK_LPAREN);
  Advance();
  Token& ifTok = Out().tokens[static_cast<size_t>(ifIdx)];
  ifTok.hasPos = true;
  ifTok.pos[1] = {m_OutLine, OutPos()};
  if (IsOp(TK_RPAREN)) {
    Error(Cur().col, "empty condition");
    return;
  }
  if (!Expr()) return;
  if (!IsOp(TK_RPAREN)) {
    Error(Cur().col, "expected ')' to close the condition before " + Shown(Cur()) +
                         " (the whole condition stands in one pair of parentheses)");
    return;
  }
  Emit(TK_RPAREN);
  Advance();
  m_PendingPlainElse = false;
  if (Cur().kind == Lx::End) {
    m_PendingBrace = 3;
    m_PendingBraceLine = m_LineNo;
    m_PendingBraceCol = m_HeaderCol;
    return;
  }
  if (!IsOp(TK_LBRACE)) {
    Error(Cur().col, "expected '{' after the condition, found " + Shown(Cur()) +
                         " (the whole condition stands in one pair of parentheses)");
    return;
  }
  m_PendingBrace = 3;
  OpenBrace();
  if (!m_StmtFailed) EndOfStatement();
}

void Compiler::AddLocalLabel(const U16& name, int32_t pos, int32_t col) {
  LabelDef def;
  def.name = name;
  def.line = m_OutLine;
  def.pos = pos;
  def.col = col;
  if (m_LocalLabelIndex.emplace(name, m_Unit.localLabels.size()).second) m_Unit.localLabels.push_back(def);
}

void Compiler::EmitGo(const U16& label) {
  const BuiltinEntry* go = FindBuiltin(u"go");
  EmitStr(TK_BUILTIN, u"go", go ? go->index : 0);
  Emit(TK_LPAREN);
  EmitStr(TK_STRING, label);
  Emit(TK_RPAREN);
}

// WHILE (cond) { ... } is an IF block behind a local label; its '}' jumps
// back to the label.
void Compiler::While() {
  U16 name = u"@__while" + FromUtf8(std::to_string(m_LineNo + 1));
  AddLocalLabel(name, OutPos(), ColOf(m_Text, Cur().col));
  EmitStr(TK_LABEL, name);
  Emit(TK_IF);
  m_PendingLoop = m_LineNo + 1;
  IfHeader();
  if (!m_PendingBrace && (m_Blocks.empty() || m_Blocks.back().loop != m_LineNo + 1)) m_PendingLoop = 0;
}

void Compiler::LoopJump(bool isBreak) {
  const LexTok t = Cur();
  int32_t loop = 0;
  for (auto it = m_Blocks.rbegin(); it != m_Blocks.rend(); ++it)
    if (it->loop) {
      loop = it->loop;
      break;
    }
  if (!loop) {
    Error(t.col, std::string(isBreak ? "BREAK" : "CONTINUE") + " outside a WHILE block");
    return;
  }
  EmitGo((isBreak ? u"@__wend" : u"@__while") + FromUtf8(std::to_string(loop)));
  Advance();
  EndOfStatement();
}

void Compiler::OpenBrace() {
  if (m_DeclOnly) return;
  if (!m_PendingBrace) {
    Error(Cur().col, "'{' opens only the block of an IF or ELSE");
    m_StmtFailed = true;
    return;
  }
  Block b;
  b.kind = m_PendingBrace;
  b.loop = m_PendingLoop;
  m_PendingLoop = 0;
  b.plainElse = m_PendingBrace == 4 && m_PendingPlainElse;
  b.braceLine = m_OutLine;
  b.bracePos = OutPos();
  b.srcLine = m_LineNo;
  b.srcCol = ColOf(m_Text, Cur().col);
  Token& t = Emit(TK_LBRACE);
  t.hasPos = true;
  m_Blocks.push_back(b);
  m_PendingBrace = 0;
  Advance();
}

void Compiler::CloseBrace() {
  if (m_DeclOnly) return;
  if (m_Blocks.empty()) {
    Error(Cur().col, "'}' without an open block");
    return;
  }
  Block b = m_Blocks.back();
  m_Blocks.pop_back();
  // The end of a WHILE block jumps back to the condition; the label after
  // the '}' is where BREAK goes.
  if (b.loop) EmitGo(u"@__while" + FromUtf8(std::to_string(b.loop)));
  int32_t pos = OutPos();
  Token& t = Emit(TK_RBRACE);
  t.ival = b.kind;
  if (b.braceLine >= 0) {
    Token& open = m_Unit.lines[static_cast<size_t>(b.braceLine)].tokens[static_cast<size_t>(b.bracePos)];
    open.pos[0] = {m_OutLine, pos};
  }
  int32_t braceIdx = Cur().col;
  Advance();
  if (b.loop) {
    AddLocalLabel(u"@__wend" + FromUtf8(std::to_string(b.loop)), OutPos(), ColOf(m_Text, braceIdx));
    EmitStr(TK_LABEL, u"@__wend" + FromUtf8(std::to_string(b.loop)));
    if (IsIdentKw(u"ELSE")) {
      Error(Cur().col, "ELSE cannot follow a WHILE block");
      return;
    }
    EndOfStatement();
    return;
  }
  if (IsIdentKw(u"ELSE")) {
    if (b.plainElse) {
      Error(Cur().col, "ELSE after a plain ELSE block");
      return;
    }
    int before = m_Unit.errors;
    ElseHeader();
    RecoverBrace(4, before);
    return;
  }
  m_ChainOpen = !b.plainElse;
  EndOfStatement();
}

// --- declarations

bool Compiler::ConstValue(Value& v, int depth) {
  const LexTok& t = Cur();
  if (depth > 32) {
    Error(t.col, "initial value nested too deeply");
    return false;
  }
  bool neg = false;
  if (t.kind == Lx::Op && (t.op == TK_SUB || t.op == TK_ADD)) {
    neg = t.op == TK_SUB;
    Advance();
    if (Cur().kind != Lx::Int && Cur().kind != Lx::Float) {
      Error(Cur().col, "a sign must be followed by a number in an initial value");
      return false;
    }
  }
  const LexTok& u = Cur();
  switch (u.kind) {
    case Lx::Int:
      v.kind = Value::Int;
      v.i = neg ? static_cast<int64_t>(0ull - static_cast<uint64_t>(u.i)) : u.i;
      Advance();
      return true;
    case Lx::Float:
      v.kind = Value::Float;
      v.f = neg ? -u.f : u.f;
      Advance();
      return true;
    case Lx::Str:
      v.kind = Value::Str;
      v.s = u.text;
      Advance();
      return true;
    case Lx::Ident: {
      U16 up = Upper(u.text);
      if (up == u"NULL") {
        v = Value();
        Advance();
        return true;
      }
      if (up == u"ARRAY") {
        Advance();
        if (!Expect(TK_LPAREN, "'(' after ARRAY")) return false;
        Advance();
        v = Value();
        v.kind = Value::Array;
        if (IsOp(TK_RPAREN)) {
          Advance();
          return true;
        }
        for (;;) {
          Value e;
          if (IsOp(TK_COMMA) || IsOp(TK_RPAREN)) {
            // an empty element is NULL
          } else if (!ConstValue(e, depth + 1)) {
            return false;
          }
          v.elems.push_back(std::move(e));
          if (IsOp(TK_COMMA)) {
            Advance();
            continue;
          }
          if (IsOp(TK_RPAREN)) {
            Advance();
            return true;
          }
          Error(Cur().col, "expected ',' or ')' in ARRAY(...) before " + Shown(Cur()));
          return false;
        }
      }
      if (const Value* d = FindDefine(u.text)) {
        v = *d;
        Advance();
        return true;
      }
      Error(u.col, "an initial value must be a constant (number, string, NULL, ARRAY(...) or a DEFINE name), not " + Shown(u));
      return false;
    }
    default:
      Error(u.col, "an initial value must be a constant (number, string, NULL, ARRAY(...) or a DEFINE name), not " + Shown(u));
      return false;
  }
}

void Compiler::EmitNaive(const LexTok& t) {
  if (m_DeclOnly) return;
  switch (t.kind) {
    case Lx::Ident: {
      uint32_t kw;
      if (IsKeyword(Upper(t.text), &kw)) {
        Emit(kw);
        return;
      }
      EmitStr(TK_WORD, t.text);
      return;
    }
    case Lx::Var: EmitStr(TK_VAR, t.text); return;
    case Lx::Int: Emit(TK_INT).ival = t.i; return;
    case Lx::Float: {
      Token& k = Emit(TK_FLOAT);
      std::memcpy(&k.ival, &t.f, sizeof t.f);
      return;
    }
    case Lx::Str: EmitStr(TK_STRING, t.text); return;
    case Lx::Op: Emit(t.op == TK_SUB ? TK_SUB : t.op); return;
    default: return;
  }
}

void Compiler::Declaration() {
  // Emit the whole line as written (the engine skips it); then read it.
  if (!m_DeclOnly)
    for (const LexTok& t : m_Lex)
      if (t.kind != Lx::End) EmitNaive(t);
  U16 up = Upper(Cur().text);
  if (up == u"DEFINE") {
    DefineDeclaration();
    return;
  }
  if (up == u"BUILTIN") {
    BuiltinDeclaration();
    return;
  }
  int cls = 0, life = 0;  // cls: 1 STATIC 2 GLOBAL 3 EXTERN; life: 1 PERMAN 2 INGAME 3 NOSAVE
  while (Cur().kind == Lx::Ident) {
    U16 w = Upper(Cur().text);
    int c = w == u"STATIC" ? 1 : w == u"GLOBAL" ? 2 : w == u"EXTERN" ? 3 : 0;
    int l = w == u"PERMAN" ? 1 : w == u"INGAME" ? 2 : w == u"NOSAVE" ? 3 : 0;
    if (!c && !l) break;
    if ((c && cls) || (l && life)) {
      Error(Cur().col, "conflicting or repeated declaration keyword '" + ToUtf8(Cur().text) + "'");
      return;
    }
    if (c) cls = c;
    if (l) life = l;
    Advance();
  }
  VarDeclaration(cls ? cls : 2, life ? life : 2);
}

void Compiler::VarDeclaration(int cls, int life) {
  int32_t scope = (cls == 1 ? 2 : cls == 2 ? 5 : 8) + (life - 1);
  if (Cur().kind != Lx::Var) {
    Error(Cur().col, "expected a variable name ($name) in the declaration, found " + Shown(Cur()));
    return;
  }
  for (;;) {
    if (Cur().kind != Lx::Var) {
      Error(Cur().col, "expected a variable name ($name), found " + Shown(Cur()));
      return;
    }
    VarDef def;
    def.name = Cur().text;
    def.scope = scope;
    def.line = m_LineNo;
    def.col = ColOf(m_Text, Cur().col);
    int32_t nameIdx = Cur().col;
    Advance();
    bool isArray = false;
    bool sized = false;
    if (IsOp(TK_LBRACKET)) {
      isArray = true;
      Advance();
      if (!IsOp(TK_RBRACKET)) {
        Value size;
        int32_t at = Cur().col;
        if (!ConstValue(size, 0)) return;
        if (size.kind != Value::Int || size.i < 0 || size.i > (1 << 20)) {
          Error(at, "the size of an array must be an integer from 0 to 1048576");
          return;
        }
        def.arraySize = static_cast<int32_t>(size.i);
        sized = true;
      }
      if (!Expect(TK_RBRACKET, "']'")) return;
      Advance();
    }
    if (IsOp(TK_ASSIGN)) {
      Advance();
      int32_t at = Cur().col;
      if (!ConstValue(def.value, 0)) return;
      if (isArray && def.value.kind != Value::Array && def.value.kind != Value::Null) {
        Error(at, "the initial value of an array is written ARRAY(...)");
        return;
      }
      if (!isArray && def.value.kind == Value::Array) def.arraySize = static_cast<int32_t>(def.value.elems.size());
      if (isArray && def.value.kind == Value::Array) {
        if (sized && def.value.elems.size() > static_cast<size_t>(def.arraySize)) {
          Error(at, "ARRAY(...) has " + std::to_string(def.value.elems.size()) + " elements but $" + ToUtf8(def.name) +
                        " is declared with " + std::to_string(def.arraySize));
          return;
        }
        if (sized) def.value.elems.resize(static_cast<size_t>(def.arraySize));
        else def.arraySize = static_cast<int32_t>(def.value.elems.size());
      }
    } else if (isArray && !sized) {
      def.arraySize = 0;
    }
    if (isArray && def.arraySize < 0) def.arraySize = 0;
    if (!m_DeclaredHere.insert(def.name).second) {
      Error(nameIdx, "$" + ToUtf8(def.name) + " is declared twice in this script");
    } else if (cls == 1) {
      m_StaticScopes[def.name] = scope;
      m_Unit.staticVars.push_back(def);
    } else {
      m_Unit.globalVars.push_back(def);
    }
    if (IsOp(TK_COMMA)) {
      Advance();
      continue;
    }
    EndOfStatement();
    return;
  }
}

void Compiler::DefineDeclaration() {
  Advance();
  for (;;) {
    if (Cur().kind != Lx::Ident) {
      Error(Cur().col, "expected a constant name after DEFINE, found " + Shown(Cur()));
      return;
    }
    DefineDecl d;
    d.name = Cur().text;
    d.line = m_LineNo;
    d.col = ColOf(m_Text, Cur().col);
    int32_t at = Cur().col;
    if (IsKeyword(Upper(d.name)) || FindBuiltin(Lower(d.name))) {
      Error(at, "'" + ToUtf8(d.name) + "' is a keyword or command and cannot name a constant");
      return;
    }
    Advance();
    if (!Expect(TK_ASSIGN, "'=' after the constant name")) return;
    Advance();
    if (!ConstValue(d.value, 0)) return;
    if (m_LocalDefines.count(d.name)) {
      Error(at, "constant '" + ToUtf8(d.name) + "' is defined twice in this script");
    } else {
      m_LocalDefines[d.name] = d.value;
      m_Unit.defines.push_back(d);
    }
    if (IsOp(TK_COMMA)) {
      Advance();
      continue;
    }
    EndOfStatement();
    return;
  }
}

void Compiler::BuiltinDeclaration() {
  Advance();
  for (;;) {
    if (Cur().kind != Lx::Ident) {
      Error(Cur().col, "expected a command name after BUILTIN, found " + Shown(Cur()));
      return;
    }
    BuiltinDecl d;
    d.name = Cur().text;
    d.line = m_LineNo;
    d.col = ColOf(m_Text, Cur().col);
    int32_t at = Cur().col;
    Advance();
    if (IsOp(TK_LPAREN)) {
      Advance();
      Value a, b;
      int32_t ac = Cur().col;
      if (!ConstValue(a, 0)) return;
      if (a.kind != Value::Int || a.i < 0 || a.i > 255) {
        Error(ac, "an argument count must be an integer from 0 to 255");
        return;
      }
      d.minArgs = d.maxArgs = static_cast<int32_t>(a.i);
      if (IsOp(TK_COMMA)) {
        Advance();
        int32_t bc = Cur().col;
        if (!ConstValue(b, 0)) return;
        if (b.kind != Value::Int || b.i < a.i || b.i > 255) {
          Error(bc, "the largest argument count must be an integer from the smallest to 255");
          return;
        }
        d.maxArgs = static_cast<int32_t>(b.i);
      }
      if (!Expect(TK_RPAREN, "')'")) return;
      Advance();
    }
    if (IsKeyword(Upper(d.name))) {
      Error(at, "'" + ToUtf8(d.name) + "' is a keyword");
    } else {
      U16 lower = Lower(d.name);
      const BuiltinEntry* known = m_Env.FindBuiltin(lower);
      if ((known && known->set != 2) || m_LocalBuiltins.count(lower)) {
        Error(at, "'" + ToUtf8(d.name) + "' is already a command");
      } else {
        BuiltinEntry e;
        e.index = -1;
        e.minArgs = d.minArgs;
        e.maxArgs = d.maxArgs;
        e.set = 2;
        e.name = d.name;
        m_LocalBuiltins[lower] = e;
        m_Unit.builtins.push_back(d);
      }
    }
    if (IsOp(TK_COMMA)) {
      Advance();
      continue;
    }
    EndOfStatement();
    return;
  }
}

// --- layer command shorthand: name(args), name.ext(args)

void Compiler::Shorthand() {
  const LexTok t = Cur();
  const U16& word = t.text;
  if (Lower(word) == u"endtext" || Lower(word) == u"endstand") {
    Error(t.col, "'#" + ToUtf8(word) + "' without a " + (Lower(word) == u"endtext" ? "TEXT" : "STAND") + " block before it");
    return;
  }
  size_t dot = word.rfind(u'.');
  U16 base = dot == U16::npos ? word : word.substr(0, dot);
  U16 ext = dot == U16::npos ? U16() : word.substr(dot);
  U16 cmd = ext.empty() ? U16(u"sp.lcg") : u"sp" + Lower(ext);
  const BuiltinEntry* e = FindBuiltin(cmd);
  if (!e) {
    std::string hint = Suggest(Lower(word));
    if (hint.empty() && !IsAsciiWord(base))
      hint = " (a layer command '" + ToUtf8(base) + ToUtf8(ext) + "(...)' needs the command SP" + ToUtf8(Upper(ext)) + ")";
    Error(t.col, "unknown command '" + ToUtf8(word) + "'" + hint);
    return;
  }
  if (m_Env.haveCharacters) {
    if (!m_Env.FindCharacter(base)) {
      Error(t.col, (ext.empty() ? "unknown command or character '" : "unknown character '") + ToUtf8(base) +
                       "' (characters come from data/db_avgchar.txt)" + (ext.empty() ? Suggest(Lower(word)) : std::string()));
      return;
    }
  } else if (ext.empty() && IsAsciiWord(base)) {
    Error(t.col, "unknown command '" + ToUtf8(word) + "'" + Suggest(Lower(word)) +
                     " (for a character, write SP.LCG(\"" + ToUtf8(word) + "\", ...) or compile with --game)");
    return;
  }
  EmitStr(TK_WORD, word);
  Advance();
  std::vector<LiteralArg> lits;
  int argc = 0;
  if (IsOp(TK_LPAREN)) {
    Emit(TK_LPAREN);
    Advance();
    if (!ElementList(TK_RPAREN, &argc, &lits)) return;
    Emit(TK_RPAREN);
    Advance();
  }
  CheckArgs(*e, u"" + word, argc, 1, lits, base, t.col);
  EndOfStatement();
}

// ---------------------------------------------------------------------------
// Expressions (the engine's grammar, level by level)

bool Compiler::Expr() {
  // Parentheses, calls and unary operators nest; a bound keeps the
  // recursion (and the engine's own expression compiler) safe.
  if (m_Depth >= 64) {
    Error(Cur().col, "expression nested too deeply (at most 64 levels of parentheses, calls and arrays)");
    return false;
  }
  ++m_Depth;
  bool ok = Binary(0);
  --m_Depth;
  return ok;
}

namespace {
// Binary operator levels from the loosest: logical, bitwise, equality,
// ordering, shifts, additive, multiplicative.
bool OpAtLevel(int level, uint32_t op) {
  switch (level) {
    case 0: return op == 63 || op == 64;
    case 1: return op == 56 || op == 57 || op == 58;
    case 2: return op == 42 || op == 43;
    case 3: return op >= 44 && op <= 47;
    case 4: return op == 60 || op == 61;
    case 5: return op == 48 || op == 49 || op == 50;
    case 6: return op >= 51 && op <= 53;
    default: return false;
  }
}
}  // namespace

bool Compiler::Binary(int level) {
  if (level > 6) return Unary();
  if (!Binary(level + 1)) return false;
  while (Cur().kind == Lx::Op && OpAtLevel(level, Cur().op)) {
    Emit(Cur().op);
    Advance();
    if (Cur().kind == Lx::End || (Cur().kind == Lx::Op && (Cur().op == TK_RPAREN || Cur().op == TK_RBRACKET ||
                                                              Cur().op == TK_COMMA || Cur().op == TK_SEMI))) {
      Error(Cur().col, "missing operand after '" + ToUtf8(m_Lex[m_Pos - 1].text) + "'");
      return false;
    }
    if (!Binary(level + 1)) return false;
  }
  return true;
}

bool Compiler::Unary() {
  const LexTok& t = Cur();
  if (t.kind == Lx::Op) {
    uint32_t u = 0;
    if (t.op == TK_ADD) u = TK_UPLUS;
    else if (t.op == TK_SUB) u = TK_UMINUS;
    else if (t.op == TK_BITNOT || t.op == TK_NOT) u = t.op;
    if (u) {
      if (++m_UnaryRun > 64) {
        Error(t.col, "too many unary operators in a row");
        m_UnaryRun = 0;
        return false;
      }
      Emit(u);
      Advance();
      bool ok = Unary();
      m_UnaryRun = 0;
      return ok;
    }
    if (t.op == 67 || t.op == 68) {
      Error(t.col, "prefix " + ToUtf8(t.text) + " is not supported; write $name" + ToUtf8(t.text) + " or $name " +
                       ToUtf8(t.text.substr(0, 1)) + "= 1");
      return false;
    }
  }
  return Term();
}

void Compiler::NoteVariable(const LexTok& t, bool set) {
  if (m_DeclOnly) return;
  auto& seen = set ? m_VarsSet : m_VarsRead;
  if (!set && (m_Quiet || t.text == u"_")) return;
  if (!seen.insert(t.text).second) return;
  Reference r;
  r.kind = set ? Reference::VarSet : Reference::VarRead;
  r.text = t.text;
  r.line = m_LineNo;
  r.col = ColOf(m_Text, t.col);
  m_Unit.refs.push_back(std::move(r));
}

bool Compiler::VarTerm() {
  const LexTok t = Cur();
  Advance();
  bool isArray = IsOp(TK_LBRACKET);
  EmitStr(isArray ? TK_VARARY : TK_VAR, t.text);
  m_VarTokens.emplace_back(m_OutLine, OutPos() - 1);
  if (isArray) {
    Emit(TK_LBRACKET);
    Advance();
    if (IsOp(TK_RBRACKET)) {
      Error(Cur().col, "missing index in '[]'");
      return false;
    }
    if (!Expr()) return false;
    if (!IsOp(TK_RBRACKET)) {
      Error(Cur().col, "expected ']' before " + Shown(Cur()));
      return false;
    }
    Emit(TK_RBRACKET);
    Advance();
    if (IsOp(TK_LBRACKET)) {
      Error(Cur().col, "only one index is allowed: arrays of arrays are read through a second variable");
      return false;
    }
  }
  const bool sets = (Cur().kind == Lx::Op && Cur().op >= TK_ASSIGN && Cur().op <= TK_ASSIGN_LAST) || IsOp(TK_POSTINC) ||
                    IsOp(TK_POSTDEC);
  NoteVariable(t, sets);
  if (Cur().kind == Lx::Op && Cur().op >= TK_ASSIGN && Cur().op <= TK_ASSIGN_LAST) {
    Emit(Cur().op);
    Advance();
    if (Cur().kind == Lx::End || IsOp(TK_RPAREN) || IsOp(TK_COMMA)) {
      Error(Cur().col, "missing value after '" + ToUtf8(m_Lex[m_Pos - 1].text) + "'");
      return false;
    }
    return Expr();
  }
  if (IsOp(TK_POSTINC) || IsOp(TK_POSTDEC)) {
    Emit(Cur().op);
    Advance();
  }
  return true;
}

void Compiler::EmitValue(const Value& v) {
  switch (v.kind) {
    case Value::Null: Emit(TK_NULL); break;
    case Value::Int: Emit(TK_INT).ival = v.i; break;
    case Value::Float: {
      Token& t = Emit(TK_FLOAT);
      std::memcpy(&t.ival, &v.f, sizeof v.f);
      break;
    }
    case Value::Str: EmitStr(TK_STRING, v.s); break;
    case Value::Array:
      Emit(TK_ARRAY);
      Emit(TK_LPAREN);
      for (size_t k = 0; k < v.elems.size(); ++k) {
        if (k) Emit(TK_COMMA);
        EmitValue(v.elems[k]);
      }
      Emit(TK_RPAREN);
      break;
  }
}

bool Compiler::Term() {
  const LexTok& t = Cur();
  switch (t.kind) {
    case Lx::Int:
      Emit(TK_INT).ival = t.i;
      Advance();
      return true;
    case Lx::Float: {
      Token& k = Emit(TK_FLOAT);
      std::memcpy(&k.ival, &t.f, sizeof t.f);
      Advance();
      return true;
    }
    case Lx::Str:
      EmitStr(TK_STRING, t.text);
      Advance();
      return true;
    case Lx::Var:
      return VarTerm();
    case Lx::Ident: {
      U16 up = Upper(t.text);
      uint32_t kw = 0;
      if (IsKeyword(up, &kw)) {
        if (kw == TK_NULL) {
          Emit(TK_NULL);
          Advance();
          return true;
        }
        if (kw == TK_ARRAY) {
          Emit(TK_ARRAY);
          Advance();
          if (!IsOp(TK_LPAREN)) {
            Error(Cur().col, "ARRAY is followed by its elements in parentheses: ARRAY(1, 2, 3)");
            return false;
          }
          Emit(TK_LPAREN);
          Advance();
          int n = 0;
          if (!ElementList(TK_RPAREN, &n, nullptr)) return false;
          Emit(TK_RPAREN);
          Advance();
          return true;
        }
        Error(t.col, "keyword '" + ToUtf8(t.text) + "' cannot stand in an expression");
        return false;
      }
      U16 lower = Lower(t.text);
      if (const BuiltinEntry* e = FindBuiltin(lower)) {
        if (e->block) {
          Error(t.col, ToUtf8(e->name) + " must stand at the start of its own line");
          return false;
        }
        LexTok nameTok = t;
        Advance();
        return Call(e, lower, nameTok, 0, U16());
      }
      if (const Value* d = FindDefine(t.text)) {
        EmitValue(*d);
        Advance();
        return true;
      }
      if (Peek().kind == Lx::Op && Peek().op == TK_LPAREN)
        Error(t.col, "unknown command '" + ToUtf8(t.text) + "'" + Suggest(lower));
      else
        Error(t.col, "unknown name '" + ToUtf8(t.text) + "' (variables are written $" + ToUtf8(t.text) +
                         ", strings in double quotes)" + Suggest(lower));
      return false;
    }
    case Lx::Op:
      if (t.op == TK_LPAREN) {
        Emit(TK_LPAREN);
        Advance();
        if (IsOp(TK_RPAREN)) {
          Error(Cur().col, "empty parentheses");
          return false;
        }
        if (!Expr()) return false;
        if (!IsOp(TK_RPAREN)) {
          Error(Cur().col, "expected ')' before " + Shown(Cur()));
          return false;
        }
        Emit(TK_RPAREN);
        Advance();
        return true;
      }
      if (t.op == TK_LBRACKET) {
        Error(t.col, "'[' must follow an array variable");
        return false;
      }
      if (t.op == TK_QUESTION) {
        Error(t.col, "the '?' operator is not supported; use IF");
        return false;
      }
      if (t.op == TK_LBRACE || t.op == TK_RBRACE) {
        Error(t.col, "braces belong to IF and ELSE blocks");
        return false;
      }
      Error(t.col, "expected a value before " + Shown(t));
      return false;
    case Lx::End:
      Error(t.col, "expected a value at the end of the line");
      return false;
    default:
      Error(t.col, "expected a value before " + Shown(t));
      return false;
  }
}

bool Compiler::Call(const BuiltinEntry* e, const U16& lower, const LexTok& nameTok, int argShift, const U16& implicitFirst) {
  if (Cur().kind == Lx::Str || Cur().kind == Lx::Int || Cur().kind == Lx::Float || Cur().kind == Lx::Var ||
      Cur().kind == Lx::Heredoc) {
    Error(Cur().col, "the arguments of " + ToUtf8(e->name) + " are written in parentheses: " + ToUtf8(nameTok.text) + "(...)");
    return false;
  }
  EmitStr(TK_BUILTIN, lower, e->index);
  std::vector<LiteralArg> lits;
  int argc = 0;
  if (IsOp(TK_LPAREN)) {
    Emit(TK_LPAREN);
    Advance();
    if (!ElementList(TK_RPAREN, &argc, &lits)) return false;
    Emit(TK_RPAREN);
    Advance();
  }
  CheckArgs(*e, e->name, argc, argShift, lits, implicitFirst, nameTok.col);
  return true;
}

bool Compiler::ElementList(uint32_t close, int* count, std::vector<LiteralArg>* lits) {
  *count = 0;
  if (IsOp(close)) return true;
  for (;;) {
    LiteralArg lit;
    lit.col = Cur().col;
    if (IsOp(TK_COMMA) || IsOp(close)) {
      // an empty element passes NULL
    } else {
      size_t before = m_Pos;
      if (!Expr()) return false;
      if (m_Pos == before + 1 && m_Lex[before].kind == Lx::Str) {
        lit.literal = true;
        lit.text = m_Lex[before].text;
      } else if (m_Pos == before + 1 && m_Lex[before].kind == Lx::Ident) {
        if (const Value* d = FindDefine(m_Lex[before].text))
          if (d->kind == Value::Str) {
            lit.literal = true;
            lit.text = d->s;
          }
      }
    }
    ++*count;
    if (lits) lits->push_back(std::move(lit));
    if (IsOp(TK_COMMA)) {
      Emit(TK_COMMA);
      Advance();
      if (IsOp(close)) {
        ++*count;  // a ',' before the closing bracket adds a NULL element
        if (lits) lits->emplace_back();
        return true;
      }
      continue;
    }
    if (IsOp(close)) return true;
    if (Cur().kind == Lx::End)
      Error(Cur().col, std::string("missing '") + (close == TK_RPAREN ? ")" : "]") + "' at the end of the line");
    else
      Error(Cur().col, std::string("expected ',' or '") + (close == TK_RPAREN ? ")" : "]") + "' before " + Shown(Cur()));
    return false;
  }
}

void Compiler::CheckArgs(const BuiltinEntry& e, const U16& shown, int argc, int argShift,
                         const std::vector<LiteralArg>& lits, const U16& implicitFirst, int32_t callIdx) {
  int total = argc + argShift;
  auto plural = [](int n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); };
  if (total < e.minArgs || (e.maxArgs >= 0 && total > e.maxArgs)) {
    std::string want;
    if (e.maxArgs == e.minArgs)
      want = plural(e.minArgs);
    else if (e.maxArgs < 0)
      want = "at least " + plural(e.minArgs);
    else
      want = std::to_string(e.minArgs) + " to " + std::to_string(e.maxArgs) + " arguments";
    if (argShift)
      Error(callIdx, "'" + ToUtf8(shown) + "' (" + ToUtf8(e.name) + " with the character first) takes " + want + ", given " +
                         std::to_string(total));
    else
      Error(callIdx, ToUtf8(e.name) + " takes " + want + ", given " + std::to_string(total));
  }
  const char* kinds = e.kinds ? e.kinds : "";
  size_t nk = std::strlen(kinds);
  U16 owner = implicitFirst;
  bool ownerKnown = argShift > 0;
  if (!argShift && !lits.empty() && lits[0].literal) {
    owner = lits[0].text;
    ownerKnown = true;
  }
  for (int k = 0; k < total && static_cast<size_t>(k) < nk; ++k) {
    char kind = kinds[k];
    if (kind == '.') continue;
    U16 text;
    int32_t col;
    if (k < argShift) {
      text = implicitFirst;
      col = callIdx;
    } else {
      const LiteralArg& a = lits[static_cast<size_t>(k - argShift)];
      if (!a.literal) continue;
      text = a.text;
      col = a.col;
    }
    if (text.empty()) continue;
    Reference r;
    r.text = text;
    r.command = e.name;
    r.line = m_LineNo;
    r.col = ColOf(m_Text, col);
    if (kind == 'L') {
      r.kind = Reference::Label;
      if (text[0] == u'@')
        m_LocalRefs.push_back(std::move(r));
      else
        m_Unit.refs.push_back(std::move(r));
      continue;
    }
    if (kind == 'c') {
      if (m_Env.haveCharacters && k >= argShift && !m_Env.FindCharacter(text))
        Error(col, "unknown character '" + ToUtf8(text) + "' (characters come from data/db_avgchar.txt)");
      continue;
    }
    if (kind == 'f') {
      if (!ownerKnown) continue;
      r.owner = owner;
    }
    r.kind = Reference::Media;
    r.media = kind;
    m_Unit.refs.push_back(std::move(r));
  }
}

}  // namespace

// ---------------------------------------------------------------------------

const BuiltinEntry* Environment::FindBuiltin(const U16& lowerName) const {
  auto it = builtins.find(lowerName);
  return it == builtins.end() ? nullptr : &it->second;
}

const Character* Environment::FindCharacter(const U16& name) const {
  for (const Character& c : characters)
    if (c.name == name) return &c;
  return nullptr;
}

void Environment::SetBuiltins(const std::vector<BuiltinDecl>& declared) {
  builtins.clear();
  builtinOrder.clear();
  for (const CommandInfo& c : KnownCommands()) {
    U16 lower = Lower(FromUtf8(c.name));
    if (builtins.count(lower)) continue;
    BuiltinEntry e;
    e.index = static_cast<int32_t>(builtinOrder.size());
    e.minArgs = c.minArgs;
    e.maxArgs = c.maxArgs;
    e.kinds = c.kinds;
    e.set = c.set;
    e.block = c.block;
    e.name = FromUtf8(c.name);
    builtins.emplace(lower, e);
    builtinOrder.push_back(lower);
  }
  for (const BuiltinDecl& d : declared) {
    U16 lower = Lower(d.name);
    if (builtins.count(lower)) continue;
    BuiltinEntry e;
    e.index = static_cast<int32_t>(builtinOrder.size());
    e.minArgs = d.minArgs;
    e.maxArgs = d.maxArgs;
    e.set = 2;
    e.name = d.name;
    builtins.emplace(lower, e);
    builtinOrder.push_back(lower);
  }
}

namespace {
struct Hasher {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  void Int(int64_t v) { Bytes(&v, sizeof v); }
  void Str(const U16& s) {
    Int(static_cast<int64_t>(s.size()));
    Bytes(s.data(), s.size() * 2);
  }
  void Val(const Value& v) {
    Int(v.kind);
    Int(v.i);
    Bytes(&v.f, sizeof v.f);
    Str(v.s);
    Int(static_cast<int64_t>(v.elems.size()));
    for (const Value& e : v.elems) Val(e);
  }
};
}  // namespace

uint64_t Environment::Hash() const {
  Hasher h;
  h.Str(u"qorc-env-2 " + FromUtf8(TESS_VERSION));
  for (const U16& n : builtinOrder) {
    const BuiltinEntry& e = builtins.at(n);
    h.Str(n);
    h.Int(e.index);
    h.Int(e.minArgs);
    h.Int(e.maxArgs);
  }
  std::vector<std::pair<U16, const Value*>> defs;
  for (const auto& [k, v] : defines) defs.emplace_back(k, &v);
  std::sort(defs.begin(), defs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [k, v] : defs) {
    h.Str(k);
    h.Val(*v);
  }
  std::vector<std::pair<U16, int32_t>> scopes(globalScopes.begin(), globalScopes.end());
  std::sort(scopes.begin(), scopes.end());
  for (const auto& [k, v] : scopes) {
    h.Str(k);
    h.Int(v);
  }
  h.Int(haveCharacters);
  for (const Character& c : characters) {
    h.Str(c.name);
    h.Str(c.standPath);
    h.Str(c.voicePath);
  }
  return h.h;
}

void ScanDeclarations(const U16& source, Unit& unit) {
  static const Environment kEmpty = [] {
    Environment e;
    e.SetBuiltins({});
    return e;
  }();
  Unit scratch;
  scratch.scriptName = unit.scriptName;
  Compiler c(source, kEmpty, scratch, true);
  c.Run();
  unit.builtins = std::move(scratch.builtins);
  unit.defines = std::move(scratch.defines);
  unit.globalVars = std::move(scratch.globalVars);
}

void CompileUnit(const U16& source, const Environment& env, Unit& unit) {
  unit.lines.clear();
  unit.globalLabels.clear();
  unit.localLabels.clear();
  unit.globalVars.clear();
  unit.staticVars.clear();
  unit.builtins.clear();
  unit.defines.clear();
  unit.refs.clear();
  unit.diags.clear();
  unit.errors = unit.warnings = 0;
  Compiler c(source, env, unit, false);
  c.Run();
  // Lines of files that are not UTF-8 or whose last line has no line break
  // are all kept; nothing more to do.
}

Unit CompileText(const std::string& bytes, const std::string& name) {
  U16 text = DecodeSource(bytes);
  Unit decl;
  ScanDeclarations(text, decl);
  Environment env;
  env.SetBuiltins(decl.builtins);
  for (const DefineDecl& d : decl.defines) env.defines.emplace(d.name, d.value);
  for (const VarDef& v : decl.globalVars) env.globalScopes.emplace(v.name, v.scope);
  Unit unit;
  unit.relPath = name;
  unit.displayPath = name;
  unit.scriptName = ScriptNameOf(name);
  CompileUnit(text, env, unit);
  return unit;
}

U16 ScriptNameOf(const std::string& relPath) {
  std::string p = relPath;
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.size() > 4) {
    std::string ext = p.substr(p.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".qor") p.resize(p.size() - 4);
  }
  return Lower(FromUtf8(p));
}

U16 DecodeSource(const std::string& bytes, const char** encoding) {
  auto set = [&](const char* e) {
    if (encoding) *encoding = e;
  };
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    set("UTF-16LE");
    U16 out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return out;
  }
  size_t start = 0;
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
      static_cast<unsigned char>(bytes[2]) == 0xBF)
    start = 3;
  // Valid UTF-8?
  bool valid = true;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + start;
  const unsigned char* e = reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size();
  while (p < e) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : -1;
    if (n < 0 || e - p <= n) {
      valid = false;
      break;
    }
    for (int k = 1; k <= n; ++k)
      if ((p[k] & 0xC0) != 0x80) {
        valid = false;
        break;
      }
    if (!valid) break;
    p += n + 1;
  }
  if (valid || start == 3) {
    set("UTF-8");
    return GxUtf8ToUtf16(std::string_view(bytes).substr(start));
  }
  set("Shift-JIS");
  return GxSjisToUtf16(bytes);
}

}  // namespace qorc
