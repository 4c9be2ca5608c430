// The expression compiler: token line -> stack code, by precedence levels
// (loosest first): logical, bit, equality, ordering, shift, additive,
// multiplicative, unary, term.
#include "script/qor.h"

namespace {

// Phase_Expr, Phase_SingleOp and Phase_Element each count one level through m_Depth. Going past
// 200 reports an error instead of recursing further.
constexpr int kMaxDepth = 200;  // nesting of parentheses, calls and unary operators

// A one-shot recursive-descent compiler that appends stack code to m_Out. It reads a single token
// line only, because Cur returns null past the line's last token and that reads as QOR_TK_END,
// which ends any expression.
class Compiler {
 public:
  Compiler(GxQor& qor, const GxQorScript& script, GxQorOpcodeList& out, const GxQorRunPos& start, uint32_t flags)
      : m_Qor(qor), m_Script(script), m_Out(out), m_Line(start.m_Line), m_Pos(start.m_Pos), m_Flags(flags) {}

  bool Expression() {
    if (!StartValid()) return Error(u"Phase_Expr 指定位置にトークンが存在しません");
    return Phase_Expr();
  }
  bool ElementList() {
    if (!StartValid()) return Error(u"Phase_Element 指定位置にトークンが存在しません");
    return Phase_Element();
  }
  // This is where compiling stopped: the terminator token, or one past the last token of the line.
  GxQorRunPos End() const { return GxQorRunPos{m_Line, m_Pos}; }
  int Breakpoints() const { return m_Breakpoints; }

 private:
  // ---- tokens
  bool StartValid() const {
    if (m_Line < 0 || static_cast<size_t>(m_Line) >= m_Script.m_Lines.size()) return false;
    // A position equal to the token count is accepted. The expression is then empty: it compiles
    // to no code and gives no error.
    return m_Pos >= 0 && static_cast<size_t>(m_Pos) <= Tokens().size();
  }
  const std::vector<GxQorToken>& Tokens() const { return m_Script.m_Lines[static_cast<size_t>(m_Line)].m_Tokens; }
  // Null past the end of the line (the position stops there).
  const GxQorToken* Cur() const {
    if (m_Line < 0 || static_cast<size_t>(m_Line) >= m_Script.m_Lines.size() || m_Pos < 0) return nullptr;
    const auto& t = Tokens();
    return static_cast<size_t>(m_Pos) < t.size() ? &t[static_cast<size_t>(m_Pos)] : nullptr;
  }
  uint32_t CurType() const {
    const GxQorToken* t = Cur();
    return t ? t->GetType() : QOR_TK_END;
  }
  uint32_t PrevType() const {
    // Gives QOR_TK_UNDEFINED at token 0 or past the line's end.
    if (m_Pos <= 0 || !Cur()) return QOR_TK_UNDEFINED;
    return Tokens()[static_cast<size_t>(m_Pos) - 1].GetType();
  }
  void Advance() {
    // Never moves past the end of the line, so repeated calls there change nothing.
    if (Cur()) ++m_Pos;
  }
  static bool IsTerminator(uint32_t t) {
    return t == QOR_TK_END || t == QOR_TK_SEMICOLON || t == QOR_TK_COMMA || t == QOR_TK_RBRACE ||
           t == QOR_TK_RBRACKET || t == QOR_TK_RPAREN;
  }

  static bool IsBinaryOperator(uint32_t t) {
    // The range EQ..MOD covers the comparisons as well as + : - * / %.
    return (t >= QOR_TK_EQ && t <= QOR_TK_MOD) || (t >= QOR_TK_BITAND && t <= QOR_TK_BITXOR) || t == QOR_TK_SHL ||
           t == QOR_TK_SHR || t == QOR_TK_LAND || t == QOR_TK_LOR;
  }

  // ---- output
  void Op(int32_t code) { m_Out.push_back(GxQorVariable::Opcode(code)); }
  void Op(int32_t code, GxQorVariable operand) {
    Op(code);
    m_Out.push_back(std::move(operand));
  }

  bool Error(const char16_t* message) { return ErrorText(GxString(message)); }
  bool ErrorText(const GxString& message) {
    // Appends the current token, or the no-token text past the end, to the message. It always
    // returns false, so callers can return it directly.
    m_Qor.OnError(m_Script.m_ScriptName, m_Line, GxFormat(u"%s[%s]", message, GxQorTokenDisplay(Cur())));
    return false;
  }

  // Restores m_Depth on every return path, including the error returns.
  struct DepthGuard {
    explicit DepthGuard(int& d) : d(d) { ++d; }
    ~DepthGuard() { --d; }
    int& d;
  };

  // ---- levels
  bool Phase_Expr() {
    DepthGuard g(m_Depth);
    if (m_Depth > kMaxDepth) return Error(u"Phase_Expr 式が複雑すぎます");
    if (!Phase_LogicalOp()) return false;
    // Leftover input is rejected here. For example, in "a b" the term a stops at the variable b,
    // which is not a terminator.
    if (!IsTerminator(CurType())) return Error(u"Phase_Expr 式に間違いがあります");
    return true;
  }

  template <typename Next, typename Map>
  bool Binary(Next next, Map map) {
    size_t start = m_Out.size();
    if (!(this->*next)()) return false;
    for (;;) {
      int code = map(CurType());
      if (code < 0) return true;
      if (m_Out.size() == start) return Error(u"Phase_IsTermLeft 左側に項が存在しないか不正な式です");
      Advance();
      size_t right = m_Out.size();
      if (!(this->*next)()) return false;
      if (m_Out.size() == right) return Error(u"Phase_IsTermRight 右側に項が存在しないか不正な式です");
      Op(code);
    }
  }

  bool Phase_LogicalOp() {
    // && and || share this loosest level, so they bind left to right with no precedence between
    // them.
    return Binary(&Compiler::Phase_BitOp, [](uint32_t t) {
      return t == QOR_TK_LAND ? OPC_LAND : t == QOR_TK_LOR ? OPC_LOR : -1;
    });
  }
  bool Phase_BitOp() {
    // This level is looser than ==, so "a & b == c" compiles as a & (b == c).
    return Binary(&Compiler::Phase_CompEqNeOp, [](uint32_t t) {
      return t == QOR_TK_BITAND ? OPC_AND : t == QOR_TK_BITOR ? OPC_OR : t == QOR_TK_BITXOR ? OPC_XOR : -1;
    });
  }
  bool Phase_CompEqNeOp() {
    return Binary(&Compiler::Phase_CompLeGeOp, [](uint32_t t) {
      return t == QOR_TK_EQ ? OPC_EQ : t == QOR_TK_NE ? OPC_NE : -1;
    });
  }
  bool Phase_CompLeGeOp() {
    return Binary(&Compiler::Phase_BitShiftOp, [](uint32_t t) {
      switch (t) {
        case QOR_TK_GT: return static_cast<int>(OPC_GT);
        case QOR_TK_GE: return static_cast<int>(OPC_GE);
        case QOR_TK_LT: return static_cast<int>(OPC_LT);
        case QOR_TK_LE: return static_cast<int>(OPC_LE);
        default: return -1;
      }
    });
  }
  bool Phase_BitShiftOp() {
    return Binary(&Compiler::Phase_AddOp, [](uint32_t t) {
      return t == QOR_TK_SHL ? OPC_SHL : t == QOR_TK_SHR ? OPC_SHR : -1;
    });
  }
  bool Phase_AddOp() {
    return Binary(&Compiler::Phase_MulOp, [](uint32_t t) {
      // The ':' operator (OPC_CAT) binds as tightly as + and -.
      return t == QOR_TK_ADD ? OPC_ADD : t == QOR_TK_SUB ? OPC_SUB : t == QOR_TK_CAT ? OPC_CAT : -1;
    });
  }
  bool Phase_MulOp() {
    return Binary(&Compiler::Phase_SingleOp, [](uint32_t t) {
      return t == QOR_TK_MUL ? OPC_MUL : t == QOR_TK_DIV ? OPC_DIV : t == QOR_TK_MOD ? OPC_MOD : -1;
    });
  }

  // The operator is emitted after its operand, so "-!x" gives x, LNOT, MINUS. Chains recurse, so
  // each operator counts toward kMaxDepth.
  bool Phase_SingleOp() {
    int code;
    switch (CurType()) {
      case QOR_TK_UPLUS: code = OPC_PLUS; break;
      case QOR_TK_UMINUS: code = OPC_MINUS; break;
      case QOR_TK_BITNOT: code = OPC_NOT; break;
      case QOR_TK_NOT: code = OPC_LNOT; break;
      default: return Phase_Term();
    }
    DepthGuard g(m_Depth);
    if (m_Depth > kMaxDepth) return Error(u"Phase_Expr 式が複雑すぎます");
    Advance();
    size_t operand = m_Out.size();
    if (!Phase_SingleOp()) return false;
    // A unary operator without an operand, as in "-)", is rejected.
    if (m_Out.size() == operand) return Error(u"Phase_IsTermRight 右側に項が存在しないか不正な式です");
    Op(code);
    return true;
  }

  bool Phase_Skip(uint32_t type) {
    if (CurType() != type)
      return ErrorText(GxString(u"Phase_Skip 次に来るべき記号 ") + GxQorTokenTypeName(type) + u" がありません");
    Advance();
    return true;
  }

  // A variable or array variable after its name (and index): an assignment,
  // a postfix step or a read.
  bool VariableUse(const GxString& name, bool array) {
    uint32_t t = CurType();
    int32_t alter = array ? OPC_ALTER_VARARY : OPC_ALTER_VAR;
    // QOR_COMPILE_NO_ASSIGN rejects both assignments and postfix steps. For an array, its index
    // code was already emitted before this.
    if (t >= QOR_TK_ASSIGN && t <= QOR_TK_ASSIGN_LAST) {
      if (m_Flags & QOR_COMPILE_NO_ASSIGN) return Error(u"Phase_Term この式で変数の内容を変えることはできません");
      return Phase_AssignOp(alter, name);
    }
    if (t == QOR_TK_POSTINC || t == QOR_TK_POSTDEC) {
      if (m_Flags & QOR_COMPILE_NO_ASSIGN) return Error(u"Phase_Term この式で変数の内容を変えることはできません");
      Advance();
      // Layout: step opcode, ALTER opcode, then the variable reference as operand.
      Op(t == QOR_TK_POSTINC ? OPC_POSTINC : OPC_POSTDEC);
      Op(alter);
      m_Out.push_back(GxQorVariable::RefVar(name));
      return true;
    }
    Op(array ? OPC_PUSH_VARARY : OPC_PUSH_VAR, GxQorVariable::RefVar(name));
    return true;
  }

  bool Phase_AssignOp(int32_t alter, const GxString& name) {
    uint32_t t = CurType();
    if (t < QOR_TK_ASSIGN || t > QOR_TK_ASSIGN_LAST) return Error(u"Phase_AssignOp 代入式が不正です");
    Advance();
    size_t right = m_Out.size();
    // The right side is a full expression up to a terminator, so "a = b = 1" nests right to left.
    if (!Phase_Expr()) return false;
    if (m_Out.size() == right) return Error(u"Phase_AssignOp 代入式が不正です");
    // Token codes 69..78 map in order onto opcodes 42..51, e.g. "+=" (token 70) becomes opcode 43.
    Op(OPC_ASSIGN + static_cast<int32_t>(t - QOR_TK_ASSIGN));
    Op(alter);
    m_Out.push_back(GxQorVariable::RefVar(name));
    return true;
  }

  bool Phase_Term() {
    const GxQorToken* tok = Cur();
    uint32_t t = tok ? tok->GetType() : QOR_TK_END;
    switch (t) {
      case QOR_TK_INT:
        Op(OPC_PUSH_INT, GxQorVariable::Int(tok->m_Int));
        Advance();
        return true;
      case QOR_TK_FLOAT:
        Op(OPC_PUSH_FLT, GxQorVariable::Float(tok->GetFloat()));
        Advance();
        return true;
      case QOR_TK_STRING:
        Op(OPC_PUSH_STR, GxQorVariable::Str(tok->m_Str));
        Advance();
        return true;
      case QOR_TK_NULL:
        Op(OPC_PUSH_NULL);
        Advance();
        return true;
      case QOR_TK_VAR: {
        if (m_Flags & QOR_COMPILE_NO_VARIABLES) return Error(u"Phase_Term この式に変数を使用することはできません");
        // The name is copied before Advance, since tok is not used after that.
        GxString name = tok->m_Str;
        Advance();
        return VariableUse(name, false);
      }
      case QOR_TK_VARARY: {
        if (m_Flags & QOR_COMPILE_NO_VARIABLES) return Error(u"Phase_Term この式に変数を使用することはできません");
        GxString name = tok->m_Str;
        Advance();
        // The index expression must sit between brackets. Its code comes before the PUSH_VARARY or
        // ALTER entry that uses it.
        if (!Phase_Skip(QOR_TK_LBRACKET)) return false;
        if (!Phase_Expr()) return false;
        if (!Phase_Skip(QOR_TK_RBRACKET)) return false;
        return VariableUse(name, true);
      }
      case QOR_TK_BUILTIN: {
        if (m_Flags & QOR_COMPILE_NO_BUILTINS)
          return Error(u"Phase_Term この式に組み込み関数を使用することはできません");
        int64_t index = tok->m_Int;
        GxString name = tok->m_Str;
        Advance();
        // With parentheses, Phase_Element emits the arguments and their ELEMENTNUM count; without
        // them the count is 0. For example, "strlen(s)" gives PUSH_VAR s, ELEMENTNUM 1,
        // CALL_BUILTIN, Int(index), Str("strlen").
        if (CurType() == QOR_TK_LPAREN) {
          Advance();
          if (!Phase_Element()) return false;
          if (!Phase_Skip(QOR_TK_RPAREN)) return false;
        } else {
          Op(OPC_ELEMENTNUM, GxQorVariable::Int(0));
        }
        Op(OPC_CALL_BUILTIN);
        // The index stored in the token is narrowed to 32 bits.
        m_Out.push_back(GxQorVariable::Int(static_cast<int32_t>(index)));
        m_Out.push_back(GxQorVariable::Str(std::move(name)));
        return true;
      }
      // ARRAY(...) emits its elements and ELEMENTNUM n, then ARRAYINIT.
      case QOR_TK_ARRAY:
        Advance();
        if (!Phase_Skip(QOR_TK_LPAREN)) return false;
        if (!Phase_Element()) return false;
        Op(OPC_ARRAYINIT);
        return Phase_Skip(QOR_TK_RPAREN);
      case QOR_TK_LPAREN:
        Advance();
        if (!Phase_Expr()) return false;
        return Phase_Skip(QOR_TK_RPAREN);
      case QOR_TK_LBRACKET: {
        // Accepted only when the token just before is an array variable name. It emits the index
        // code, then ARRAYINDEX.
        if (PrevType() != QOR_TK_VARARY) return Error(u"Phase_Term []演算子の前に配列変数名がありません");
        Advance();
        if (!Phase_Expr()) return false;
        Op(OPC_ARRAYINDEX);
        return Phase_Skip(QOR_TK_RBRACKET);
      }
      case QOR_TK_BREAKPOINT:
        // Breakpoint tokens are skipped and counted; the count is reported through Breakpoints().
        ++m_Breakpoints;
        Advance();
        return Phase_Term();
      default:
        // an empty term; a binary operator here is reported by its level
        // as having no term to its left
        if (IsTerminator(t) || IsBinaryOperator(t)) return true;
        return Error(u"Phase_Term 式として認識できないトークンです");
    }
  }

  // Leaves the closing ) or ] for the caller to consume, and either bracket is accepted here.
  // Empty slots push NULL, so "(1,,2)" gives PUSH_INT 1, PUSH_NULL, PUSH_INT 2, ELEMENTNUM 3, and
  // "()" gives only ELEMENTNUM 0.
  bool Phase_Element() {
    DepthGuard g(m_Depth);
    if (m_Depth > kMaxDepth) return Error(u"Phase_Expr 式が複雑すぎます");
    uint32_t t = CurType();
    if (t == QOR_TK_RPAREN || t == QOR_TK_RBRACKET) {
      Op(OPC_ELEMENTNUM, GxQorVariable::Int(0));
      return true;
    }
    int64_t count = 0;
    for (;;) {
      size_t start = m_Out.size();
      // Uses Phase_LogicalOp rather than Phase_Expr, because the comma and closer checks below
      // replace the terminator check.
      if (!Phase_LogicalOp()) return false;
      if (m_Out.size() == start) Op(OPC_PUSH_NULL);
      ++count;
      t = CurType();
      if (t == QOR_TK_COMMA) {
        Advance();
        continue;
      }
      if (t == QOR_TK_RPAREN || t == QOR_TK_RBRACKET) {
        Op(OPC_ELEMENTNUM, GxQorVariable::Int(count));
        return true;
      }
      return Error(u"Phase_Element 式に予期しない記号を見つけました。式が間違っています");
    }
  }

  GxQor& m_Qor;
  const GxQorScript& m_Script;
  GxQorOpcodeList& m_Out;
  int32_t m_Line;
  int32_t m_Pos;
  uint32_t m_Flags;
  // One counter shared by all levels, so nesting of any kind counts toward kMaxDepth.
  int m_Depth = 0;
  int m_Breakpoints = 0;
};

}  // namespace

// The code is appended to out, which is not cleared first. end is written even when compiling
// fails and then marks where it stopped.
bool GxQor::CompileExpression(const GxQorScript& script, GxQorOpcodeList& out, const GxQorRunPos& start,
                              GxQorRunPos& end, uint32_t flags, int* breakpoints) {
  Compiler c(*this, script, out, start, flags);
  bool ok = c.Expression();
  end = c.End();
  if (breakpoints) *breakpoints = c.Breakpoints();
  return ok;
}

bool GxQor::CompileElementList(const GxQorScript& script, GxQorOpcodeList& out, const GxQorRunPos& start,
                               GxQorRunPos& end, uint32_t flags, int* breakpoints) {
  Compiler c(*this, script, out, start, flags);
  bool ok = c.ElementList();
  end = c.End();
  if (breakpoints) *breakpoints = c.Breakpoints();
  return ok;
}

const GxQorCompiledExpr* GxQor::CompileCached(const GxQorScript& script, const GxQorRunPos& start) {
  // The cache is read only when m_UseCompileCache is set, but each successful compile is still
  // stored. A failed compile returns null and stores nothing.
  if (m_UseCompileCache) {
    if (const GxQorCompiledExpr* hit = script.FindCompiled(start)) return hit;
  }
  auto code = std::make_shared<GxQorOpcodeList>();
  GxQorCompiledExpr expr;
  // Compiles with flags 0, so cached entries are always unrestricted expressions.
  if (!CompileExpression(script, *code, start, expr.m_End, 0, &expr.m_Breakpoints)) return nullptr;
  expr.m_pCode = std::move(code);
  script.StoreCompiled(start, std::move(expr));
  // Looks the entry up again because expr was moved into the cache. The pointer stays valid until
  // that entry is replaced or the cache is cleared.
  return script.FindCompiled(start);
}
