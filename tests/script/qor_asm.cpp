/*
 * Turns the test notation into engine data. Assemble reads the source line by line: dot directives
 * switch scripts or add variable and built-in definitions, and every other line goes to
 * TokenizeLine, which appends one token line to the current script. After all lines are read, each
 * script goes through Resolve, which fills in IF/ELSE condition positions and pairs braces. Its
 * label tokens are then registered, with '@' names kept in the script and the rest in the engine,
 * and the script is handed to the engine. The first failure stops assembly and its message is
 * returned.
 */
#include "qor_asm.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "script/qor_builtin.h"

namespace qor_test {
namespace {

// Maps an exact, case-sensitive word to its token type; TokenizeLine checks these before the
// built-in lookup, so a keyword is never read as a built-in name.
struct Keyword {
  const char* text;
  uint32_t type;
};
const Keyword kKeywords[] = {
    {"IF", QOR_TK_IF},         {"ELSE", QOR_TK_ELSE},       {"WHILE", QOR_TK_WHILE},   {"FOR", QOR_TK_FOR},
    {"DO", QOR_TK_DO},         {"CONTINUE", QOR_TK_CONTINUE}, {"BREAK", QOR_TK_BREAK}, {"NULL", QOR_TK_NULL},
    {"ARRAY", QOR_TK_ARRAY},   {"DEFINE", QOR_TK_DEFINE},   {"BUILTIN", QOR_TK_BUILTIN_DECL},
    {"STATIC", QOR_TK_STATIC}, {"GLOBAL", QOR_TK_GLOBAL},   {"EXTERN", QOR_TK_EXTERN}, {"NOSAVE", QOR_TK_NOSAVE},
    {"INGAME", QOR_TK_INGAME}, {"PERMAN", QOR_TK_PERMAN},   {"EXPR", QOR_TK_EXPR_START},
    {"BP", QOR_TK_BREAKPOINT}, {"CMD", QOR_TK_COMMAND_START}, {"END", QOR_TK_END}};

struct Op {
  const char* text;
  uint32_t type;
};
// Scanned in order and the first prefix match wins, so each two-character operator has to stay
// above its one-character prefix: with '<' listed first, "<=" would become '<' followed by '='.
const Op kOps[] = {
    {"<<", QOR_TK_SHL}, {">>", QOR_TK_SHR}, {"<=", QOR_TK_LE}, {">=", QOR_TK_GE}, {"==", QOR_TK_EQ},
    {"!=", QOR_TK_NE},  {"&&", QOR_TK_LAND}, {"||", QOR_TK_LOR}, {"++", QOR_TK_POSTINC}, {"--", QOR_TK_POSTDEC},
    {"+=", 70},         {":=", 71},         {"-=", 72},        {"*=", 73},        {"/=", 74},
    {"%=", 75},         {"&=", 76},         {"|=", 77},        {"^=", 78},        {"+", QOR_TK_ADD},
    {"-", QOR_TK_SUB},  {"*", QOR_TK_MUL},  {"/", QOR_TK_DIV}, {"%", QOR_TK_MOD}, {":", QOR_TK_CAT},
    {"<", QOR_TK_LT},   {">", QOR_TK_GT},   {"&", QOR_TK_BITAND}, {"|", QOR_TK_BITOR}, {"^", QOR_TK_BITXOR},
    {"~", QOR_TK_BITNOT}, {"!", QOR_TK_NOT}, {"=", QOR_TK_ASSIGN}, {"(", QOR_TK_LPAREN}, {")", QOR_TK_RPAREN},
    {"[", QOR_TK_LBRACKET}, {"]", QOR_TK_RBRACKET}, {"{", QOR_TK_LBRACE}, {"}", QOR_TK_RBRACE},
    {",", QOR_TK_COMMA}, {";", QOR_TK_SEMICOLON}, {"?", QOR_TK_QUESTION}};

// True for token types that can end an operand. The operator scan uses it to tell binary from
// unary signs: in "$a - 1" the '-' follows QOR_TK_VAR and stays QOR_TK_SUB, while in "( - 1" it
// becomes QOR_TK_UMINUS.
bool IsTermEnd(uint32_t t) {
  return t == QOR_TK_INT || t == QOR_TK_FLOAT || t == QOR_TK_STRING || t == QOR_TK_NULL || t == QOR_TK_VAR ||
         t == QOR_TK_BUILTIN || t == QOR_TK_RPAREN || t == QOR_TK_RBRACKET || t == QOR_TK_POSTINC ||
         t == QOR_TK_POSTDEC;
}

// Linear search of kNames[0..47], comparing in ASCII lower case; "rand" returns 47 and an unknown
// word returns -1.
int BuiltinIndex(const std::string& lower) {
  for (int i = 0; i < 48; ++i)
    if (GxToLowerAscii(GxQorBuiltinDefault::kNames[i]) == GxW(lower)) return i;
  return -1;
}

// '@' may start a name so that local labels such as *@inner tokenize; '.' and '/' may only
// continue a name, which is how dotted words reach the plain-word branch.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@'; }
bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '@' || c == '/';
}

// Reads a .var value. NULL or nothing gives a default variable; a leading quote gives the text
// between the outer quotes with no escape handling; any '.' gives a float ("1.5" becomes
// Float(1.5)); anything else is a base-10 integer.
GxQorVariable ParseLiteral(const std::string& s) {
  if (s == "NULL" || s.empty()) return GxQorVariable();
  if (s.front() == '"') return GxQorVariable::Str(GxW(s.substr(1, s.size() >= 2 ? s.size() - 2 : 0)));
  if (s.find('.') != std::string::npos) return GxQorVariable::Float(std::strtod(s.c_str(), nullptr));
  return GxQorVariable::Int(std::strtoll(s.c_str(), nullptr, 10));
}

// Tokenizes one line; false with an error text when malformed.
bool TokenizeLine(const std::string& line, std::vector<GxQorToken>& out, std::string& error) {
  size_t i = 0, n = line.size();
  // Type of the last token already emitted on this line, or QOR_TK_UNDEFINED at line start, which
  // IsTermEnd treats as no operand on the left.
  auto prevType = [&]() { return out.empty() ? QOR_TK_UNDEFINED : out.back().GetType(); };
  while (i < n) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // '>' marks a text line only as the first token and only when a blank or the line end follows;
    // everything after "> " becomes a single QOR_TK_TEXT token and is not tokenized further.
    if (c == '>' && out.empty() && (i + 1 == n || line[i + 1] == ' ')) {
      std::string rest = i + 2 <= n ? line.substr(i + 2) : std::string();
      out.push_back(GxQorToken::MakeStr(QOR_TK_TEXT, GxW(rest)));
      return true;
    }
    // A '*' counts as a label only at line start and before a name character; anywhere else it
    // falls through to the multiply operator.
    if (c == '*' && out.empty() && i + 1 < n && IsIdentStart(line[i + 1])) {
      size_t j = i + 1;
      while (j < n && IsIdentChar(line[j])) ++j;
      out.push_back(GxQorToken::MakeStr(QOR_TK_LABEL, GxW(line.substr(i + 1, j - i - 1))));
      i = j;
      continue;
    }
    if (c == '"') {
      std::string s;
      size_t j = i + 1;
      for (; j < n && line[j] != '"'; ++j) {
        // A backslash takes the next character literally except 'n', so \" does not close the
        // string.
        if (line[j] == '\\' && j + 1 < n) {
          ++j;
          s.push_back(line[j] == 'n' ? '\n' : line[j]);
        } else {
          s.push_back(line[j]);
        }
      }
      // The loop reached the line end without finding a closing quote.
      if (j >= n) {
        error = "unterminated string";
        return false;
      }
      out.push_back(GxQorToken::MakeStr(QOR_TK_STRING, GxW(s)));
      i = j + 1;
      continue;
    }
    // A number runs over letters, digits and dots; a '.' or 'e' makes it a float read by strtod,
    // otherwise strtoull reads it, so "123" is an integer and "1.5" a float.
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t j = i;
      bool dec = false;
      while (j < n && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '.')) {
        if (line[j] == '.' || line[j] == 'e') dec = true;
        ++j;
      }
      std::string num = line.substr(i, j - i);
      out.push_back(dec ? GxQorToken::MakeFloat(std::strtod(num.c_str(), nullptr))
                        : GxQorToken::MakeInt(static_cast<int64_t>(std::strtoull(num.c_str(), nullptr, 10))));
      i = j;
      continue;
    }
    if (c == '#' && i + 1 < n && IsIdentStart(line[i + 1])) {  // a built-in name, whatever follows
      size_t j = i + 1;
      while (j < n && IsIdentChar(line[j])) ++j;
      out.push_back(GxQorToken::MakeStr(QOR_TK_BUILTIN, GxToLowerAscii(GxW(line.substr(i + 1, j - i - 1))), 1000));
      i = j;
      continue;
    }
    if (c == '$') {
      size_t j = i + 1;
      while (j < n && IsIdentChar(line[j])) ++j;
      out.push_back(GxQorToken::MakeStr(QOR_TK_VAR, GxW(line.substr(i + 1, j - i - 1))));
      i = j;
      continue;
    }
    // Bare words resolve in order: keyword, then built-in, then plain word. "Print (" becomes the
    // built-in "print", while "layer.show" stays a QOR_TK_WORD because of its dot.
    if (IsIdentStart(c)) {
      size_t j = i;
      while (j < n && IsIdentChar(line[j])) ++j;
      std::string word = line.substr(i, j - i);
      i = j;
      bool done = false;
      for (const Keyword& k : kKeywords) {
        if (word == k.text) {
          out.push_back(GxQorToken::Make(k.type));
          done = true;
          break;
        }
      }
      if (done) continue;
      // Only spaces, not tabs, are skipped when looking for a following '('.
      size_t k = i;
      while (k < n && line[k] == ' ') ++k;
      std::string lower = GxUtf16ToUtf8(GxToLowerAscii(GxW(word)));
      int index = BuiltinIndex(lower);
      bool dotted = word.find('.') != std::string::npos;
      if (!dotted && ((k < n && line[k] == '(') || index >= 0))
        out.push_back(GxQorToken::MakeStr(QOR_TK_BUILTIN, GxW(lower), index >= 0 ? index : 1000));
      else
        out.push_back(GxQorToken::MakeStr(QOR_TK_WORD, GxW(word)));
      continue;
    }
    bool matched = false;
    for (const Op& op : kOps) {
      size_t len = std::char_traits<char>::length(op.text);
      if (line.compare(i, len, op.text) != 0) continue;
      uint32_t type = op.type;
      bool termLeft = IsTermEnd(prevType());
      if (type == QOR_TK_ADD && !termLeft) type = QOR_TK_UPLUS;
      if (type == QOR_TK_SUB && !termLeft) type = QOR_TK_UMINUS;
      // '++' and '--' stay postfix only directly after a variable or ']', so "++ $a" yields
      // QOR_TK_PREINC.
      if (type == QOR_TK_POSTINC && !(prevType() == QOR_TK_VAR || prevType() == QOR_TK_RBRACKET)) type = QOR_TK_PREINC;
      if (type == QOR_TK_POSTDEC && !(prevType() == QOR_TK_VAR || prevType() == QOR_TK_RBRACKET)) type = QOR_TK_PREDEC;
      // A '[' right after a variable retypes that variable token in place, so "$x [ 0 ]" becomes
      // VARARY, LBRACKET, INT, RBRACKET.
      if (type == QOR_TK_LBRACKET && prevType() == QOR_TK_VAR) {
        out.back().m_TokenTypeAndScope = QOR_TK_VARARY;
      }
      out.push_back(GxQorToken::Make(type));
      i += len;
      matched = true;
      break;
    }
    if (!matched) {
      error = std::string("unknown character '") + c + "'";
      return false;
    }
  }
  return true;
}

// Resolves IF/ELSE positions and block ends of a finished script.
bool Resolve(GxQorScript& s, std::string& error) {
  // An unclosed '{' and the block kind that was pending when it opened.
  struct Open {
    GxQorRunPos pos;
    int64_t kind;
  };
  std::vector<Open> stack;
  // Block kind for the next '{'. IF and ELSE set it and every '{' resets it to 1, so a brace with
  // no IF or ELSE before it records kind 1.
  int64_t pending = 1;
  // Gives mutable access by line and index, because SetPosition writes into the token itself.
  auto tokenAt = [&](const GxQorRunPos& p) -> GxQorToken& {
    return s.m_Lines[static_cast<size_t>(p.m_Line)].m_Tokens[static_cast<size_t>(p.m_Pos)];
  };
  // the position after the first '(' at or after p
  auto afterParen = [&](GxQorRunPos p) {
    while (!s.IsEnd(p) && s.TokenAt(p).GetType() != QOR_TK_LPAREN) s.Advance(p);
    if (!s.IsEnd(p)) ++p.m_Pos;
    return p;
  };
  // Walks every token of the script in order and calls Normalize on p before each end test.
  for (GxQorRunPos p{0, 0}; s.Normalize(p), !s.IsEnd(p); s.Advance(p)) {
    GxQorToken& t = tokenAt(p);
    switch (t.GetType()) {
      case QOR_TK_IF: {
        GxQorRunPos c = afterParen(p);
        t.SetPosition(1, c.m_Line, c.m_Pos);
        pending = QOR_BLOCK_IF;
        break;
      }
      case QOR_TK_ELSE: {
        GxQorRunPos q = p;
        s.Advance(q);
        if (!s.IsEnd(q) && s.TokenAt(q).GetType() == QOR_TK_IF) {
          GxQorRunPos c = afterParen(q);
          t.SetPosition(1, c.m_Line, c.m_Pos);
        } else {
          t.SetPosition(1, -1, -1);
        }
        // For ELSE IF, the loop visits the following IF token next, which resets pending to
        // QOR_BLOCK_IF before its '{' is reached.
        pending = QOR_BLOCK_ELSE;
        break;
      }
      case QOR_TK_LBRACE:
        stack.push_back({p, pending});
        pending = 1;
        break;
      // Pairs this '}' with the innermost open '{': the '{' gets this position as its position 0,
      // and the '}' keeps the opening block kind in m_Int.
      case QOR_TK_RBRACE: {
        if (stack.empty()) {
          error = "unbalanced }";
          return false;
        }
        Open o = stack.back();
        stack.pop_back();
        tokenAt(o.pos).SetPosition(0, p.m_Line, p.m_Pos);
        t.m_Int = o.kind;
        break;
      }
      default: break;
    }
  }
  // A '{' still open at script end is reported as unbalanced.
  if (!stack.empty()) {
    error = "unbalanced {";
    return false;
  }
  return true;
}

}  // namespace

std::string Assemble(GxQor& qor, const std::string& source) {
  std::istringstream in(source);
  std::string line;
  std::vector<std::unique_ptr<GxQorScript>> scripts;
  // If no .script directive came first, lines go into a script named main that is created on first
  // use.
  auto current = [&]() -> GxQorScript& {
    if (scripts.empty()) {
      scripts.push_back(std::make_unique<GxQorScript>());
      scripts.back()->m_ScriptName = u"main";
    }
    return *scripts.back();
  };
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    size_t first = line.find_first_not_of(" \t");
    // A line whose first non-blank is '.' is a directive and produces no token line.
    if (first != std::string::npos && line[first] == '.') {
      std::istringstream d(line.substr(first + 1));
      std::string cmd, name;
      d >> cmd >> name;
      if (cmd == "script") {
        scripts.push_back(std::make_unique<GxQorScript>());
        scripts.back()->m_ScriptName = GxW(name);
      } else if (cmd == "var") {
        GxQorVariableDefinition def;
        def.m_Name = GxW(name);
        d >> def.m_Scope;
        std::string item;
        while (d >> item) {
          // Each further item is either [N] for an array size or a literal; a later literal
          // replaces an earlier one.
          if (item.front() == '[') def.m_ArraySize = std::atoi(item.c_str() + 1);
          else def.m_Value = ParseLiteral(item);
        }
        // Scopes 1..4 attach to the current script, with m_Line set to the count of token lines
        // read so far, which is the line the definition precedes. Any other scope goes to the
        // engine, tagged with the latest script's name if one exists.
        if (def.m_Scope >= 1 && def.m_Scope <= 4) {
          GxQorScript& s = current();
          def.m_ScriptName = s.m_ScriptName;
          def.m_Line = static_cast<int32_t>(s.m_Lines.size());
          s.m_VariableDefine.push_back(def);
        } else {
          if (!scripts.empty()) def.m_ScriptName = scripts.back()->m_ScriptName;
          qor.AddVariableDefinition(def);
        }
      } else if (cmd == "builtin") {
        GxQorBuiltinDefinition def;
        def.m_Name = GxW(name);
        d >> def.m_BuiltinIndex;
        qor.AddBuiltinDefinition(def);
      } else {
        return "line " + std::to_string(lineNo) + ": unknown directive";
      }
      continue;
    }
    GxQorScriptStep step;
    std::string error;
    // Error messages give the 1-based source line, and directive lines are counted too.
    if (!TokenizeLine(line, step.m_Tokens, error)) return "line " + std::to_string(lineNo) + ": " + error;
    current().m_Lines.push_back(std::move(step));
  }
  for (auto& s : scripts) {
    std::string error;
    if (!Resolve(*s, error)) return GxUtf16ToUtf8(s->m_ScriptName) + ": " + error;
    for (size_t l = 0; l < s->m_Lines.size(); ++l) {
      const auto& tokens = s->m_Lines[l].m_Tokens;
      for (size_t p = 0; p < tokens.size(); ++p) {
        // A label definition records the token's line and its index within that line.
        if (tokens[p].GetType() != QOR_TK_LABEL) continue;
        GxQorLabelDefinition def;
        def.m_Name = tokens[p].m_Str;
        def.m_Line = static_cast<int32_t>(l);
        def.m_Pos = static_cast<int32_t>(p);
        def.m_ScriptName = s->m_ScriptName;
        // '@' labels go into the script's own table with scope 1; all other labels are registered
        // engine-wide.
        if (!def.m_Name.empty() && def.m_Name[0] == u'@') {
          def.m_Scope = 1;
          s->m_Labels.Add(def);
        } else {
          qor.AddLabel(def);
        }
      }
    }
    qor.AddScript(std::move(s));
  }
  // An empty string means success.
  return std::string();
}

}  // namespace qor_test
