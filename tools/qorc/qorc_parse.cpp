// Compiling one script, continued: declarations, the layer command
// shorthand, expressions level by level, calls and their arguments.
#include <algorithm>
#include <cstring>

#include "base/gxstring.h"
#include "qorc_compiler.h"

namespace qorc {

// --- declarations

bool Compiler::ConstValue(Value& v, int depth) {
  // Reads one constant for a declaration: a signed number, a string, NULL, ARRAY(...) of
  // constants, or a DEFINE name. On success it leaves the cursor just past the constant. depth
  // counts nested ARRAY levels.
  const LexTok& t = Cur();
  // The bound stops ARRAY(ARRAY(ARRAY(...))) from recursing without limit. 33 nested levels fail.
  if (depth > 32) {
    Error(t.col, "initial value nested too deeply");
    return false;
  }
  bool neg = false;
  // A sign is allowed only directly before a numeric literal. "-X" for a DEFINE X is rejected.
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
      // The lexer allows 9223372036854775808 only so that a minus can turn it into the smallest
      // 64-bit integer. Without the minus it does not fit.
      if (u.int64MinMagnitude && !neg) {
        Error(u.col, "integer does not fit in 64 bits");
        return false;
      }
      v.kind = Value::Int;
      // The negation is done in unsigned arithmetic to avoid signed overflow. For the smallest
      // integer, i already holds -2^63; 0 - 2^63 wraps to 2^63, which casts back to -2^63.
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
      // NULL and ARRAY are matched in any letter case, while DEFINE names go through FindDefine as
      // written.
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
        // ARRAY() is an empty array with no elements.
        if (IsOp(TK_RPAREN)) {
          Advance();
          return true;
        }
        for (;;) {
          Value e;
          // A missing element, as in ARRAY(1,,3), becomes a default Value, which is NULL. A
          // trailing comma before ')' is not handled here, so it adds no element; the loop ends at
          // the ')'.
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
      // A DEFINE name is replaced by a copy of its value, which may itself be an array.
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

// Emits one lexical token as a plain output token without checking any grammar. Declaration uses
// it to copy a declaration line word for word.
void Compiler::EmitNaive(const LexTok& t) {
  if (m_DeclOnly) return;
  switch (t.kind) {
    case Lx::Ident: {
      uint32_t kw;
      // Keywords become their own token codes; any other identifier is emitted as a word.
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
      // The double's bits are stored in the integer slot of the token.
      std::memcpy(&k.ival, &t.f, sizeof t.f);
      return;
    }
    case Lx::Str: EmitStr(TK_STRING, t.text); return;
    case Lx::Op: Emit(t.op == TK_SUB ? TK_SUB : t.op); return;
    default: return;
  }
}

// Emits the line unchanged before reading it, so the output keeps the declaration as written even
// when the reading below stops with an error. Without a class keyword the default is GLOBAL, and
// without a lifetime keyword it is INGAME. The keywords may come in either order.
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
  // Each group may be given at most once. "STATIC GLOBAL" and "PERMAN PERMAN" are both errors.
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
  // The scope code is a base for the class plus an offset for the lifetime. For example, STATIC
  // NOSAVE is 2+2 = 4, GLOBAL INGAME is 5+1 = 6, and EXTERN PERMAN is 8+0 = 8. The test g->second
  // >= 8 below relies on EXTERN codes being the top ones.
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
    // "[]" with no size gives an array whose size comes from its initial value, or 0. "[n]" takes
    // a constant from 0 to 1048576.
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
      // An array may start as NULL or as ARRAY(...), but not as a scalar.
      if (isArray && def.value.kind != Value::Array && def.value.kind != Value::Null) {
        Error(at, "the initial value of an array is written ARRAY(...)");
        return;
      }
      // A plain variable given ARRAY(...) also gets an array size, equal to the number of
      // elements.
      if (!isArray && def.value.kind == Value::Array) def.arraySize = static_cast<int32_t>(def.value.elems.size());
      // For example, $a[5] = ARRAY(1,2) pads the array to five elements with NULLs, $a[] =
      // ARRAY(1,2,3) takes size 3, and $a[1] = ARRAY(1,2) is an error.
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
    // A repeated name is reported but parsing goes on, so the rest of a comma list is still read.
    // The repeat itself is not recorded anywhere.
    if (!m_DeclaredHere.insert(def.name).second) {
      Error(nameIdx, "$" + ToUtf8(def.name) + " is declared twice in this script");
    } else if (cls == 1) {
      auto g = m_Env.globalScopes.find(def.name);
      if (g != m_Env.globalScopes.end())
        Warning(nameIdx, "STATIC $" + ToUtf8(def.name) + " hides the " + (g->second >= 8 ? "EXTERN" : "GLOBAL") +
                             " variable $" + ToUtf8(def.name) + ": in this script $" + ToUtf8(def.name) +
                             " is the STATIC one (rename one of them)");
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

// Reads "DEFINE NAME = constant[, NAME = constant]...". Each value goes into m_LocalDefines, where
// later lines of this script find it through FindDefine.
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
    // A constant may not take the name of a keyword (in any case) or of a known command, since
    // those would be resolved before the DEFINE.
    if (IsKeyword(Upper(d.name)) || FindBuiltin(Lower(d.name))) {
      Error(at, "'" + ToUtf8(d.name) + "' is a keyword or command and cannot name a constant");
      return;
    }
    Advance();
    if (!Expect(TK_ASSIGN, "'=' after the constant name")) return;
    Advance();
    if (!ConstValue(d.value, 0)) return;
    // The duplicate check compares names exactly as written.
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

// Reads "BUILTIN name[(n)]" or "BUILTIN name(min, max)" to declare extra commands for this script.
// "(n)" means exactly n arguments. Without parentheses, d keeps the counts a BuiltinDecl starts
// with.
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
      // One count sets both limits. A second count must lie from the first up to 255, so (2, 1) is
      // rejected.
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
      // Names are compared in lowercase. A command that another BUILTIN declared (set 2) may be
      // declared again here, but not a built-in command or a name already declared in this script.
      if ((known && known->set != 2) || m_LocalBuiltins.count(lower)) {
        Error(at, "'" + ToUtf8(d.name) + "' is already a command");
      } else {
        BuiltinEntry e;
        // Index -1 and set 2 mark a command declared by BUILTIN rather than one the engine
        // numbers.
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
  // Handles a line that starts with a name that is not a command, treating it as a layer command
  // for a character. The name is split at its last '.' into the character and an extension, and
  // the extension chooses the command. For example, "hero" maps to sp.lcg, and "hero.xyz" maps to
  // "sp.xyz" for the base "hero".
  const LexTok t = Cur();
  const U16& word = t.text;
  if (Lower(word) == u"endtext" || Lower(word) == u"endstand") {
    Error(t.col, "'#" + ToUtf8(word) + "' without a " + (Lower(word) == u"endtext" ? "TEXT" : "STAND") + " block before it");
    return;
  }
  size_t dot = word.rfind(u'.');
  U16 base = dot == U16::npos ? word : word.substr(0, dot);
  U16 ext = dot == U16::npos ? U16() : word.substr(dot);
  // The extension keeps its dot, so "sp" + ".xyz" gives "sp.xyz".
  U16 cmd = ext.empty() ? U16(u"sp.lcg") : u"sp" + Lower(ext);
  const BuiltinEntry* e = FindBuiltin(cmd);
  if (!e) {
    std::string hint = Suggest(Lower(word));
    // The layer-command hint is added only when there is no spelling suggestion and the base is
    // not a plain ASCII word.
    if (hint.empty() && !IsAsciiWord(base))
      hint = " (a layer command '" + ToUtf8(base) + ToUtf8(ext) + "(...)' needs the command SP" + ToUtf8(Upper(ext)) + ")";
    Error(t.col, "unknown command '" + ToUtf8(word) + "'" + hint);
    return;
  }
  // With a character table, the base must be a known character. Without one, only plain ASCII
  // names are rejected, because they are more likely mistyped commands.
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
  // The word goes out unchanged. Its arguments are checked against the SP command with the
  // character counted as the first argument, which is why argShift is 1.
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
    // The depth is shared by Expr calls made from parentheses, array indices, call arguments and
    // ARRAY elements, so any mix of them counts toward the limit of 64.
    Error(Cur().col, "expression nested too deeply (at most 64 levels of parentheses, calls and arrays)");
    return false;
  }
  // The depth is restored on both success and failure, so a failed nested expression leaves the
  // count unchanged.
  ++m_Depth;
  bool ok = Binary(0);
  --m_Depth;
  return ok;
}

namespace {
// Binary operator levels from the loosest: logical, bitwise, equality,
// ordering, shifts, additive, multiplicative.
bool OpAtLevel(int level, uint32_t op) {
  // Level 0 binds loosest and level 6 tightest. Binary climbs from 0, so each higher level is
  // parsed first as an operand of the level below it.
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

// Parses by precedence climbing: each level parses an operand at the next level, then takes any
// number of its own operators, so they group from the left. Tokens are emitted in source order;
// the structure is only checked here. For example, in "1 + 2 * 3", the '+' level gets "1" from the
// '*' level, then "2 * 3" as its right operand.
bool Compiler::Binary(int level) {
  if (level > 6) return Unary();
  if (!Binary(level + 1)) return false;
  while (Cur().kind == Lx::Op && OpAtLevel(level, Cur().op)) {
    Emit(Cur().op);
    Advance();
    // An operator followed by the end of the line, a closing bracket, a comma or a ';' fails here
    // with a clear message, rather than falling into Term's generic "expected a value".
    if (Cur().kind == Lx::End || (Cur().kind == Lx::Op && (Cur().op == TK_RPAREN || Cur().op == TK_RBRACKET ||
                                                              Cur().op == TK_COMMA || Cur().op == TK_SEMI))) {
      Error(Cur().col, "missing operand after '" + ToUtf8(m_Lex[m_Pos - 1].text) + "'");
      return false;
    }
    if (!Binary(level + 1)) return false;
  }
  return true;
}

// Maps a sign written before an operand to its unary token. NOT and bitwise NOT keep their own
// codes. Any other operator falls through to Term, which reports it.
bool Compiler::Unary() {
  const LexTok& t = Cur();
  if (t.kind == Lx::Op) {
    uint32_t u = 0;
    if (t.op == TK_ADD) u = TK_UPLUS;
    else if (t.op == TK_SUB) u = TK_UMINUS;
    else if (t.op == TK_BITNOT || t.op == TK_NOT) u = t.op;
    if (u) {
      // "-9223372036854775808" is folded into one integer token holding the smallest 64-bit value,
      // since the magnitude alone does not fit.
      if (u == TK_UMINUS && Peek().kind == Lx::Int && Peek().int64MinMagnitude) {
        // -9223372036854775808: the smallest integer, as one literal
        Advance();
        Emit(TK_INT).ival = Cur().i;
        Advance();
        m_UnaryRun = 0;
        return true;
      }
      // m_UnaryRun counts unary operators in a row and is reset after each run, so "- - x" counts
      // 2. A run of more than 64 fails before the recursion gets deep.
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
    // These two operator codes are rejected before an operand. The message rebuilds the suffix
    // form and a compound-assignment form from the token's own text.
    if (t.op == 67 || t.op == 68) {
      Error(t.col, "prefix " + ToUtf8(t.text) + " is not supported; write $name" + ToUtf8(t.text) + " or $name " +
                       ToUtf8(t.text.substr(0, 1)) + "= 1");
      return false;
    }
  }
  return Term();
}

// Records the first set and the first read of each variable name in this unit as references for
// Link. Later uses of the same name add nothing.
void Compiler::NoteVariable(const LexTok& t, bool set) {
  if (m_DeclOnly) return;
  auto& seen = set ? m_VarsSet : m_VarsRead;
  // Reads are not recorded in quiet mode, or for "_". Sets are always recorded.
  if (!set && (m_Quiet || t.text == u"_")) return;
  if (!seen.insert(t.text).second) return;
  Reference r;
  r.kind = set ? Reference::VarSet : Reference::VarRead;
  r.text = t.text;
  r.line = m_LineNo;
  r.col = ColOf(m_Text, t.col);
  m_Unit.refs.push_back(std::move(r));
}

// Parses $name or $name[index] and an optional assignment or postfix step after it. An assignment
// parses the rest as the right-hand side, so "$a = $b = 1" nests to the right.
bool Compiler::VarTerm() {
  const LexTok t = Cur();
  Advance();
  // A variable immediately followed by '[' is emitted as an array variable token instead of a
  // plain one.
  bool isArray = IsOp(TK_LBRACKET);
  EmitStr(isArray ? TK_VARARY : TK_VAR, t.text);
  // Remembers where the variable token landed in the output, as its output line and position.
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
    // A second index, as in $a[1][2], is rejected.
    if (IsOp(TK_LBRACKET)) {
      Error(Cur().col, "only one index is allowed: arrays of arrays are read through a second variable");
      return false;
    }
  }
  // Any assignment operator, including compound ones such as +=, or a postfix step counts as
  // setting the variable. Such a use is not recorded as a read.
  const bool sets = (Cur().kind == Lx::Op && Cur().op >= TK_ASSIGN && Cur().op <= TK_ASSIGN_LAST) || IsOp(TK_POSTINC) ||
                    IsOp(TK_POSTDEC);
  NoteVariable(t, sets);
  if (Cur().kind == Lx::Op && Cur().op >= TK_ASSIGN && Cur().op <= TK_ASSIGN_LAST) {
    Emit(Cur().op);
    Advance();
    // An assignment with nothing after it, or followed by ')' or ',', is reported here.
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

// Writes a constant as output tokens. DEFINE names are expanded this way wherever they appear in
// expressions, and an array becomes ARRAY(elements separated by commas).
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

// Parses one operand: a literal, a variable, NULL, ARRAY(...), a command call, a DEFINE constant
// or a parenthesized expression. Each kind of misplaced token gets its own error.
bool Compiler::Term() {
  const LexTok& t = Cur();
  switch (t.kind) {
    case Lx::Int:
      // A bare 9223372036854775808 reaches Term only when no unary minus came first, so it cannot
      // fit.
      if (t.int64MinMagnitude) {
        Error(t.col, "integer does not fit in 64 bits");
        return false;
      }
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
      // Commands are looked up in lowercase, before DEFINE names. A DEFINE with the same name as a
      // command is refused at declaration.
      if (const BuiltinEntry* e = FindBuiltin(lower)) {
        // Block commands can only start a line, so they are rejected inside an expression.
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
      // The message depends on whether '(' follows, which decides whether the unknown name reads
      // as a command or as a bare word.
      if (Peek().kind == Lx::Op && Peek().op == TK_LPAREN)
        Error(t.col, "unknown command '" + ToUtf8(t.text) + "'" + Suggest(lower));
      else
        Error(t.col, "unknown name '" + ToUtf8(t.text) + "' (variables are written $" + ToUtf8(t.text) +
                         ", strings in double quotes)" + Suggest(lower));
      return false;
    }
    case Lx::Op:
      // "()" is an error here, while empty argument lists are handled in Call.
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

namespace {
// The default functions that move the worker (jump, call, return, end): the
// engine runs them only as whole statements.
bool ChangesFlow(const BuiltinEntry& e, const U16& lower) {
  // Only commands from the default set (set 0) can count. A BUILTIN-declared command named "go" is
  // not affected.
  if (e.set != 0) return false;
  return lower == u"go" || lower == u"goif" || lower == u"gosub" || lower == u"gosubif" || lower == u"return" ||
         lower == u"returnif" || lower == u"exit";
}
}  // namespace

// Emits a command call with its arguments and checks the argument count and the literal arguments.
// The caller has already moved past the name token. argShift and implicitFirst describe an
// argument that the shorthand supplies ahead of the written ones.
bool Compiler::Call(const BuiltinEntry* e, const U16& lower, const LexTok& nameTok, int argShift, const U16& implicitFirst) {
  // The position of the name token, compared below with the start of the statement's expression.
  const size_t namePos = m_Pos - 1;
  // A value written right after the name without parentheses (for example go "x") is rejected,
  // because only the parenthesized form is parsed.
  if (Cur().kind == Lx::Str || Cur().kind == Lx::Int || Cur().kind == Lx::Float || Cur().kind == Lx::Var ||
      Cur().kind == Lx::Heredoc) {
    Error(Cur().col, "the arguments of " + ToUtf8(e->name) + " are written in parentheses: " + ToUtf8(nameTok.text) + "(...)");
    return false;
  }
  // The token carries the lowercased name and the command's index, which is -1 for
  // BUILTIN-declared commands.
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
  // A flow-changing command passes only as a whole statement: its name must open the statement's
  // expression, outside a condition, with the line or a ';' right after the call. "$x = go(...)"
  // and "IF go(...)" both fail.
  if (ChangesFlow(*e, lower) && !(namePos == m_StmtExprStart && !m_InCondition && (Cur().kind == Lx::End || IsOp(TK_SEMI)))) {
    const std::string name = ToUtf8(e->name);
    Error(nameTok.col, name + (m_InCondition ? " cannot stand in a condition" : " cannot be used as a value") +
                           ": it changes where the script goes on, so it must be a statement of its own (#" + name +
                           "(...) on its own line; RETVAL gives the value a subroutine returned)");
  }
  return true;
}

// Parses comma-separated elements up to close, counting them into *count. When lits is given, it
// records for each element whether it was a string literal and its text, which CheckArgs uses. The
// closing bracket is not consumed.
bool Compiler::ElementList(uint32_t close, int* count, std::vector<LiteralArg>* lits) {
  *count = 0;
  // An immediately closing bracket means zero elements.
  if (IsOp(close)) return true;
  for (;;) {
    LiteralArg lit;
    lit.col = Cur().col;
    // An empty element emits no token but still counts. For example, "f(,1)" has two arguments,
    // the first empty.
    if (IsOp(TK_COMMA) || IsOp(close)) {
      // an empty element passes NULL
    } else {
      size_t before = m_Pos;
      if (!Expr()) return false;
      // An element counts as literal only if the expression was exactly one string token. "a" +
      // "b" is not literal.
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
        // For example, "f(1,)" counts 2, with an empty second argument recorded as not literal.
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

// Checks the argument count against the command's limits, then turns literal arguments into
// references according to the command's kinds string, one letter per argument position. Label
// arguments feed the label checks, and media arguments feed the file checks in Link.
void Compiler::CheckArgs(const BuiltinEntry& e, const U16& shown, int argc, int argShift,
                         const std::vector<LiteralArg>& lits, const U16& implicitFirst, int32_t callIdx) {
  int total = argc + argShift;
  auto plural = [](int n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); };
  // A negative maxArgs means no upper limit. With limits 1 and -1, "at least 1 argument" is
  // reported.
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
  // Positions beyond the kinds string, or every position when there is no kinds string, are not
  // checked.
  const char* kinds = e.kinds ? e.kinds : "";
  size_t nk = std::strlen(kinds);
  // The owner of a character picture ('f') is the shorthand's character or, otherwise, a literal
  // first argument. Without one, 'f' arguments are skipped.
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
    // The shorthand's implicit character takes the first position and is reported at the column of
    // the call.
    if (k < argShift) {
      text = implicitFirst;
      col = callIdx;
    } else {
      const LiteralArg& a = lits[static_cast<size_t>(k - argShift)];
      // Computed arguments cannot be checked at compile time, so they are skipped.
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
      // Names starting with '@' are labels local to this script and are kept apart in m_LocalRefs.
      // All others go to Link as global labels.
      if (text[0] == u'@')
        m_LocalRefs.push_back(std::move(r));
      else
        m_Unit.refs.push_back(std::move(r));
      continue;
    }
    if (kind == 'c') {
      // Only written arguments are checked here. The shorthand's character was already checked in
      // Shorthand.
      if (m_Env.haveCharacters && k >= argShift && !m_Env.FindCharacter(text))
        Error(col, "unknown character '" + ToUtf8(text) + "' (characters come from data/db_avgchar.txt)");
      continue;
    }
    if (kind == 'f') {
      if (!ownerKnown) continue;
      r.owner = owner;
    }
    // Any other kind letter is kept as the media kind, and Link maps it to a folder through
    // MediaFolder.
    r.kind = Reference::Media;
    r.media = kind;
    m_Unit.refs.push_back(std::move(r));
  }
}


}  // namespace qorc
