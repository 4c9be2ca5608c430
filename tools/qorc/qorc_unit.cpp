// Compiling one script: the line walker (text lines, labels, code lines,
// comments, here-documents, TEXT and STAND blocks), statements and IF, ELSE
// and WHILE blocks. Declarations and expressions: qorc_parse.cpp.
#include <algorithm>
#include <cstring>

#include "base/gxstring.h"
#include "qorc_compiler.h"

namespace qorc {

// Turns a lexer token into the words an error message shows for it. Names, variables (with their
// '$') and operators are shown quoted. Numbers, strings and here-documents are shown by kind only.
// A kind outside the switch is shown as "?".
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

// Succeeds when the current token is the operator op. Otherwise it reports "expected <what> before
// <token>" at the current column and returns false without advancing, so the caller decides how to
// stop.
bool Compiler::Expect(uint32_t op, const char* what) {
  if (IsOp(op)) return true;
  Error(Cur().col, std::string("expected ") + what + " before " + Shown(Cur()));
  return false;
}

// Builds the "did you mean" tail of an error from a known or declared name within two edits of
// lower. It returns an empty string for names shorter than two characters, non-ASCII words, or no
// match. At an equal distance, a longer shared prefix wins, then a smaller length difference; for
// example, "prnt" against "print" gives distance 1, prefix 2 and length difference 1.
std::string Compiler::Suggest(const U16& lower) const {
  if (lower.size() < 2 || !IsAsciiWord(lower)) return std::string();
  const uint64_t chars = NameCharSet(lower);
  // best starts at 3, so only distances 0 to 2 are ever taken; bestLenDiff 99 loses to any real
  // length difference.
  size_t best = 3, bestPrefix = 0, bestLenDiff = 99;
  const U16* bestName = nullptr;
  auto consider = [&](const BuiltinTable& table) {
    for (size_t k = 0; k < table.order.size(); ++k) {
      const U16& name = table.order[k];
      // names whose lengths differ by 3 or more are 3 edits apart at least,
      // and so are names with 3 characters the other lacks
      if (name.size() + 2 < lower.size() || lower.size() + 2 < name.size()) continue;
      // The cheap character-set test runs first, and only names it lets through pay for the edit
      // distance.
      if (!MayBeNear(chars, table.charSets[k])) continue;
      size_t d = EditDistance(lower, name);
      // A candidate farther than the best so far is dropped; an equal distance still goes on to
      // the prefix and length tie-break.
      if (d >= 3 || d > best) continue;
      size_t prefix = 0;
      while (prefix < name.size() && prefix < lower.size() && name[prefix] == lower[prefix]) ++prefix;
      size_t lenDiff = name.size() > lower.size() ? name.size() - lower.size() : lower.size() - name.size();
      if (d < best || prefix > bestPrefix || (prefix == bestPrefix && lenDiff < bestLenDiff)) {
        bestPrefix = prefix;
        bestLenDiff = lenDiff;
        best = d;
        bestName = &name;
      }
    }
  };
  // The known table is optional and is searched first. On a full tie the name found first stays,
  // so a known name beats a declared one.
  if (m_Env.known) consider(*m_Env.known);
  consider(m_Env.declared);
  if (!bestName) return std::string();
  // When the match is a builtin, the message shows the builtin entry's own spelling of it.
  const BuiltinEntry* e = FindBuiltin(*bestName);
  return "; did you mean '" + ToUtf8(e ? e->name : *bestName) + "'?";
}

// ---------------------------------------------------------------------------
// Lines

void Compiler::Run() {
  // Splits the source at '\n' and drops one trailing '\r' per line. Each line gets a fresh output
  // line and goes through ProcessLine; EndOfSource then reports whatever is still open. An empty
  // source produces no lines and skips EndOfSource.
  m_Unit.lines.clear();
  const size_t n = m_Src.size();
  size_t b = 0;
  if (n == 0) return;
  // For "a\nb\n" (n = 4), the lines are "a" and "b", and b reaches 4 == n, so the final break adds
  // no empty third line.
  while (b <= n) {
    size_t e = m_Src.find(u'\n', b);
    if (e == U16::npos) e = n;
    size_t len = e - b;
    if (len > 0 && m_Src[b + len - 1] == u'\r') --len;
    m_Text.assign(m_Src, b, len);
    m_Unit.lines.emplace_back();
    // A line's output goes to the output line numbered like its source line; only the
    // here-document replay below writes to an earlier one.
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
    // A line that is only the here-document's name, blanks trimmed, ends the current body. Bodies
    // are filled in the order their names appeared on the opening line.
    if (TrimAscii(m_Text) == h.name) {
      if (++m_HeredocIndex == m_Heredocs.size()) {
        // All bodies are in: parse the line that opened them.
        int32_t saveLine = m_LineNo;
        U16 saveText = m_Text;
        m_LineNo = m_PendingLine;
        m_OutLine = m_PendingLine;
        m_Text = m_PendingText;
        m_Lex = std::move(m_PendingLex);
        // Each here-document token becomes a string token holding the body found through the index
        // that ProcessCodeLine gave it.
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
    // Body lines are joined by the two characters "%r", none before the first line, so lines "a"
    // and "b" give "a%rb".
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

namespace {

// An input method indents with U+3000 (the full-width space): a code line,
// label or brace indented so is no longer one. Returns the mark it hides.
char16_t MarkAfterWideIndent(const U16& s, size_t first) {
  if (first >= s.size() || s[first] != 0x3000) return 0;
  size_t j = first;
  while (j < s.size() && (s[j] == 0x3000 || IsBlank(s[j]))) ++j;
  if (j < s.size() && (s[j] == u'#' || s[j] == u'*' || s[j] == u'}' || s[j] == u'{')) return s[j];
  return 0;
}

}  // namespace

void Compiler::WarnWideIndent(size_t first) {
  char16_t mark = MarkAfterWideIndent(m_Text, first);
  if (!mark) return;
  // Warns only when the wide indent hides a '#', '*', '{' or '}', and the message names what the
  // line would have been.
  const char* what = mark == u'#' ? "code line" : mark == u'*' ? "label" : "brace";
  Warning(static_cast<int32_t>(first), std::string("this ") + what +
                                           " is indented with a full-width space (U+3000), so it is a text line; indent it "
                                           "with ASCII spaces or tabs");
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
  // A header waiting for '{' is answered only by a line starting with '{'. Any other line that
  // reaches here reports the missing brace at the header and drops the wait, including a pending
  // WHILE loop. Blank and comment lines returned earlier, so they keep the wait alive.
  if (m_PendingBrace && c != u'{') {
    Diag(Severity::Error, m_PendingBraceLine, m_PendingBraceCol, "expected '{' after the condition (on the same line or alone on the next line)");
    m_PendingBrace = 0;
    m_PendingLoop = 0;
  }
  // Labels and text lines close the ELSE chain, so a later ELSE is rejected. Code lines leave it
  // for Statement to read.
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
  // In declaration-only mode text lines emit nothing; labels are still checked, and code lines
  // still reach Statement.
  if (m_DeclOnly) return;
  WarnWideIndent(first);
  // A leading backslash keeps the rest as text even when it starts with '#', '*' or a brace, and
  // it turns off the look-alike warnings.
  if (c == u'\\') {
    ProcessText(TrimAscii(s.substr(first + 1)), static_cast<int32_t>(first), true);
    return;
  }
  ProcessText(TrimAscii(s), static_cast<int32_t>(first));
}

// Emits a TEXT token for a text line, first warning when an unescaped line looks like mistyped
// code; the warnings never change what is emitted.
void Compiler::ProcessText(const U16& text, int32_t idx, bool escaped) {
  // A code line or label typed with a full-width mark.
  if (!escaped && !text.empty() && (text[0] == 0xFF03 || text[0] == 0xFF0A))
    Warning(idx, std::string("this text line starts with a full-width '") + (text[0] == 0xFF03 ? "＃" : "＊") +
                     "'; code lines start with '#' and labels with '*'");
  // A text line that looks like a forgotten command.
  if (!escaped && !text.empty() && text[0] < 0x80) {
    // Reads a leading word of ASCII letters, '_' and '.', plus digits after the first character.
    // If '(' follows after blanks and the lowercased word names a builtin, the line is taken for a
    // forgotten command; for example, "wait (10)" warns if "wait" is a builtin.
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

// Inside TEXT (m_TextBlock 1) or STAND (2), every line is text except comments and the one '#'
// line naming the end word. Any other '#' line is an error and emits nothing.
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
    // The end word matches case-insensitively and may carry a trailing '//' comment, so "#
    // EndText // done" reduces to "endtext".
    U16 word = Lower(TrimAscii(s.substr(first + 1)));
    size_t cut = word.find(u"//");
    if (cut != U16::npos) word = TrimAscii(word.substr(0, cut));
    if (word == endWord) {
      const BuiltinEntry* end = FindBuiltin(endWord);
      // The end word is emitted as a builtin token with its table index, or 0 when the table lacks
      // it; clearing m_TextBlock returns later lines to normal reading.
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
  if (MarkAfterWideIndent(s, first) == u'#') WarnWideIndent(first);
  U16 text = (c == u'\\') ? TrimAscii(s.substr(first + 1)) : TrimAscii(s);
  // In a STAND block whose owner came as a literal first argument, each non-empty line is also
  // recorded as a media reference (media 'f') under that owner, at this line and column.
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

// Reads a label name after '*': an optional '@' marks a local label, and the name runs to a blank
// or '//'. It then checks the characters, records the definition at the current output position,
// and emits a LABEL token.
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
  // Allowed characters are ASCII letters, digits, '_', '.', '@' only as the first character, and
  // anything from U+0080 except the full-width ranges tested below. So "*a@b" fails at the '@'.
  for (size_t k = 0; k < name.size(); ++k) {
    char16_t c = name[k];
    bool ok = c >= 0x80 || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
              c == u'.' || (k == 0 && c == u'@');
    if (!ok || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F)) {
      Error(static_cast<int32_t>(b + k), "invalid character '" + ToUtf8(U16(1, c)) + "' in label name");
      return;
    }
  }
  // While and CloseBrace generate local labels starting with '@__', so a user label with that
  // prefix could collide with them.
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
  // Names starting with '@' go to the local table and the rest to the global one. A duplicate
  // reports the first definition's line counted from 1 and keeps that first entry, but the LABEL
  // token is still emitted.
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

// Lexes a code line from start, which is just after '#' or at a brace. Here-document tokens are
// numbered in order and a pending body is opened for each. The whole line is then parked until
// ProcessLine has read every body; a line without here-documents compiles at once.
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
        // The first here-document's column is kept for the unterminated here-document error.
        m_PendingCol = ColOf(m_Text, t.col);
        break;
      }
    m_HeredocIndex = 0;
    return;
  }
  m_Lex = std::move(lex);
  FinishCodeLine();
}

// Resets the per-statement parser state before each code line, since one line holds one statement;
// a lone '#' emits nothing.
void Compiler::FinishCodeLine() {
  m_Pos = 0;
  m_Quiet = false;
  m_Depth = 0;
  m_StmtExprStart = SIZE_MAX;
  m_InCondition = false;
  m_UnaryRun = 0;
  m_StmtFailed = false;
  if (Cur().kind == Lx::End) return;  // a '#' alone
  Statement();
}

// Reports everything still open at the end of the source, in a fixed order: here-document,
// comment, TEXT or STAND block, awaited '{', then each unclosed block. Outside declaration-only
// mode it then checks local jump targets, prunes variable references and gives variable tokens
// their scopes.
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
  // Block kind 3 is IF and 4 is ELSE, and a nonzero loop marks a WHILE, matching what IfHeader,
  // ElseHeader and While set.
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
      for (const LabelDef& l : m_Unit.localLabels) {
        if (l.name.rfind(u"@__", 0) == 0) continue;
        size_t d = EditDistance(l.name, r.text);
        if (d < best) {
          best = d;
          bestName = &l.name;
        }
      }
      if (bestName) msg += "; did you mean '" + ToUtf8(*bestName) + "'?";
      Diag(Severity::Error, r.line, r.col, msg);
    }
  // Reads of declared variables need no check; a script that sets its own
  // STATIC sets nothing that another script could read.
  m_Unit.refs.erase(std::remove_if(m_Unit.refs.begin(), m_Unit.refs.end(),
                                   [&](const Reference& r) {
                                     // A set of a STATIC declared in this script is dropped. A
                                     // read is dropped when the name is a STATIC here, a known
                                     // global, declared here or set here. What remains stays in
                                     // m_Unit.refs beside the media references.
                                     if (r.kind == Reference::VarSet) return m_StaticScopes.count(r.text) != 0;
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
  // Consumes one optional ';' and then requires the end of the line; a ';' followed by more code
  // gets its own one-statement-per-line message.
  if (IsOp(TK_SEMI)) Advance();
  if (Cur().kind == Lx::End) return true;
  if (m_Pos > 0 && m_Lex[m_Pos - 1].kind == Lx::Op && m_Lex[m_Pos - 1].op == TK_SEMI)
    Error(Cur().col, "one statement per line: start a new line for " + Shown(Cur()));
  else
    Error(Cur().col, "unexpected " + Shown(Cur()) + " after the statement");
  return false;
}

// Compiles one code line, dispatching on its first token: braces, keywords, '#=', variables,
// builtins, constants, then Shorthand. The ELSE chain is read and cleared first, so ELSE is
// accepted only on the first code line after the '}' of an IF or ELSE IF.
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
          // RecoverBrace gets the error count from before the header, so a broken header that
          // still ends in '{' opens a block whose '}' then matches.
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
          // LoopJump treats keyword 33 as BREAK and 32 as CONTINUE.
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
    // An empty '#=' reports an error after EXPR_START has already been emitted.
    if (Cur().kind == Lx::End) {
      Error(Cur().col, "'#=' must be followed by an expression");
      return;
    }
    // m_StmtExprStart marks where the statement's expression starts; a statement that begins with
    // a variable leaves it at SIZE_MAX.
    m_StmtExprStart = m_Pos;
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
        // The block starts on the next line even if EndOfStatement below reports trailing text,
        // because m_TextBlock is already set.
        m_TextBlock = e->block;
        m_TextBlockLine = m_LineNo;
        m_TextBlockCol = ColOf(m_Text, nameTok.col);
        // Only a STAND whose first argument is a literal has a known owner, and only then are its
        // lines recorded as references.
        m_StandOwnerKnown = e->block == 2 && !lits.empty() && lits[0].literal;
        m_StandOwner = m_StandOwnerKnown ? lits[0].text : U16();
        EndOfStatement();
        return;
      }
      m_StmtExprStart = m_Pos;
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
    // A leading '++' or '--' is a prefix form; for "#++$n" the message suggests "$name++" or
    // "$name += 1".
    Error(t.col, "prefix " + ToUtf8(t.text) + " is not supported; write $name" + ToUtf8(t.text) + " or $name " +
                     ToUtf8(t.text.substr(0, 1)) + "= 1");
    return;
  }
  Error(t.col, "a statement must start with a command, a variable, IF or a declaration, not " + Shown(t) +
                   " (use '#=' to evaluate any expression)");
}

// For ELSE IF, both the ELSE and the IF token get pos[1] pointing at the first condition token; a
// plain ELSE gets {-1, -1}. Brace handling then follows IfHeader with block kind 4, and
// m_PendingPlainElse tells OpenBrace whether more ELSE may follow.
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
    if (!Condition()) return;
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
  // With nothing after the header, '{' may come alone on the next line; the header's position is
  // kept for the missing-brace error.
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

// After a header that reported errors, a line whose last real token is '{' still gets a block, so
// its '}' does not cause a second error. Nothing happens if no new error came, a '{' is awaited,
// or a block was already opened on this line. The recovered block has no loop number, so its '}'
// emits no jump back.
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
  // The IF token was just emitted by the caller; its pos[1] is set to the output position right
  // after '('.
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
  if (!Condition()) return;
  // The whole condition must be one parenthesised group, so "#IF ($a) && ($b) {" stops at '&&'.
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

// Registers a compiler-made local label at an output position; a name already present keeps its
// first definition and no error is reported.
void Compiler::AddLocalLabel(const U16& name, int32_t pos, int32_t col) {
  LabelDef def;
  def.name = name;
  def.line = m_OutLine;
  def.pos = pos;
  def.col = col;
  if (m_LocalLabelIndex.emplace(name, m_Unit.localLabels.size()).second) m_Unit.localLabels.push_back(def);
}

void Compiler::EmitGo(const U16& label) {
  // Emits the call go("label") as tokens, with builtin index 0 when the table has no go.
  const BuiltinEntry* go = FindBuiltin(u"go");
  EmitStr(TK_BUILTIN, u"go", go ? go->index : 0);
  Emit(TK_LPAREN);
  EmitStr(TK_STRING, label);
  Emit(TK_RPAREN);
}

// WHILE (cond) { ... } is an IF block behind a local label; its '}' jumps
// back to the label.
void Compiler::While() {
  // The name holds the source line counted from 1: m_LineNo 9 gives "@__while10". The loop number
  // 10 then ties '}', BREAK and CONTINUE to "@__while10" and "@__wend10".
  U16 name = u"@__while" + FromUtf8(std::to_string(m_LineNo + 1));
  AddLocalLabel(name, OutPos(), ColOf(m_Text, Cur().col));
  EmitStr(TK_LABEL, name);
  Emit(TK_IF);
  m_PendingLoop = m_LineNo + 1;
  IfHeader();
  // If IfHeader neither left '{' awaited nor opened this loop's block, the loop number is cleared
  // so it cannot attach to a later block.
  if (!m_PendingBrace && (m_Blocks.empty() || m_Blocks.back().loop != m_LineNo + 1)) m_PendingLoop = 0;
}

// Finds the innermost enclosing WHILE by scanning the block stack from the top, past any IF or
// ELSE blocks. CONTINUE jumps to "@__while<n>", which retests the condition, and BREAK jumps to
// "@__wend<n>" after the '}'.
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

// Turns the awaited header into a block record: its kind, loop number, plain-ELSE flag, and the
// output place of '{' so CloseBrace can store the '}' position there. A '{' with no header sets
// m_StmtFailed so callers skip EndOfStatement.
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
  // Pops the innermost block. For a loop, the jump back is emitted before the '}', inside the
  // body, so it runs each time the body ends.
  Block b = m_Blocks.back();
  m_Blocks.pop_back();
  // The end of a WHILE block jumps back to the condition; the label after
  // the '}' is where BREAK goes.
  if (b.loop) EmitGo(u"@__while" + FromUtf8(std::to_string(b.loop)));
  // pos is taken after the jump, so the '{' token's pos[0] points at the '}' itself; the '}'
  // carries the block kind in ival.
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
  // "} ELSE" on one line continues the chain at once. Otherwise m_ChainOpen lets ELSE start the
  // next code line, except after a plain ELSE.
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

}  // namespace qorc
