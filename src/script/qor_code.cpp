/*
 * Supplies the display names of token types and opcodes, the builders, flag logic and equality of
 * tokens, a name-indexed label table, and the position handling of a script. A run position is a
 * (line, token) pair. TokenAt, Advance and Normalize turn out-of-range positions into the end of
 * the script instead of indexing past the vectors. Each script also caches compiled expressions by
 * start position in a mutable map, so a const script can still fill its cache.
 */
#include "script/qor_code.h"

#include <cstring>

// The token type indexes the table directly. Index 20 has an empty name, and codes 80 and above
// get the unknown-token text.
const char16_t* GxQorTokenTypeName(uint32_t type) {
  static const char16_t* const kNames[] = {
      u"未定義", u"組み込み関数名", u"不明文字列", u"整数値", u"小数値", u"文字列", u"NULL", u"ラベル宣言",
      u"テキスト", u"変数名", u"配列変数名", u"&変数名", u"&配列変数名", u"ARRAY", u"コマンド開始",
      u"ブレークポイント", u"ヒアドキュメント終端", u"スクリプト終端", u"DEFINE", u"BUILTIN", u"",
      u"STATIC", u"GLOBAL", u"EXTERN", u"NOSAVE", u"INGAME", u"PERMAN", u"IF", u"ELSE", u"WHILE", u"FOR",
      u"DO", u"CONTINUE", u"BREAK", u";", u",", u"{", u"}", u"[", u"]", u"(", u")", u"==", u"!=", u">",
      u">=", u"<", u"<=", u"+", u":", u"-", u"*", u"/", u"%", u"単項+", u"単項-", u"&", u"|", u"^", u"~",
      u"<<", u">>", u"!", u"&&", u"||", u"++単項", u"--単項", u"単項++", u"単項--", u"=", u"+=", u":=",
      u"-=", u"*=", u"/=", u"%=", u"&=", u"|=", u"^=", u"?"};
  // Ties the table length to the bound checked below, so adding a token type needs both the table
  // and the check changed.
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == 80);
  if (type >= 80) return u"**不明トークン**";
  return kNames[type];
}

const char16_t* GxQorOpcodeName(int64_t code) {
  static const char16_t* const kNames[] = {
      u"NONE", u"セパレータ", u"PUSH_INT", u"PUSH_FLT", u"PUSH_STR", u"PUSH_NULL", u"PUSH_VAR",
      u"PUSH_VARARY", u"OPC_ALTER_VAR", u"OPC_ALTER_VARARY", u"CALL_BUILTIN", u"ELEMENT", u"ELEMENTNUM",
      u"ARRAYINIT", u"ARRAYINDEX", u"==", u"!=", u">", u">=", u"<", u"<=", u"+", u":", u"-", u"*", u"/",
      u"%", u"単項+", u"単項-", u"&", u"|", u"^", u"単項~", u"<<", u">>", u"単項!", u"&&", u"||",
      u"++単項", u"--単項", u"単項++", u"単項--", u"=", u"+=", u":=", u"-=", u"*=", u"/=", u"%=", u"&=",
      u"|=", u"^="};
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == 52);
  if (code < 0 || code > 51) return u"不明";
  return kNames[code];
}

// The double is kept as the raw bit pattern of m_Int, which is copied out with memcpy exactly as
// MakeFloat copies it in.
double GxQorToken::GetFloat() const {
  double d;
  std::memcpy(&d, &m_Int, sizeof d);
  return d;
}

GxQorToken GxQorToken::Make(uint32_t type, uint32_t scope) {
  GxQorToken t;
  // The type is cut to its low 16 bits and the scope is shifted into the high 16 bits, e.g.
  // Make(7, 2) gives 0x00020007; scope bits above 16 are lost.
  t.m_TokenTypeAndScope = (type & 0xFFFF) | (scope << 16);
  return t;
}

GxQorToken GxQorToken::MakeInt(int64_t v) {
  GxQorToken t = Make(QOR_TK_INT);
  t.m_Int = v;
  return t;
}

GxQorToken GxQorToken::MakeFloat(double v) {
  GxQorToken t = Make(QOR_TK_FLOAT);
  std::memcpy(&t.m_Int, &v, sizeof v);
  return t;
}

GxQorToken GxQorToken::MakeStr(uint32_t type, GxString text, int64_t value, uint32_t scope) {
  GxQorToken t = Make(type, scope);
  // HAS_STR is set even for an empty text, so equality then compares the strings.
  t.m_Flags |= QOR_TOKEN_HAS_STR;
  t.m_Str = std::move(text);
  t.m_Int = value;
  return t;
}

GxQorToken& GxQorToken::SetPosition(int index, int32_t line, int32_t pos) {
  // An index outside 0..3 is ignored without error; the token is still returned so calls can be
  // chained.
  if (index >= 0 && index < 4) {
    m_Flags |= QOR_TOKEN_HAS_POS;
    m_Positions[index].m_Line = line;
    m_Positions[index].m_Pos = pos;
  }
  return *this;
}

// HAS_INT is derived from m_Int rather than taken from m_Flags, so a stray HAS_INT bit in m_Flags
// never affects equality.
uint32_t GxQorToken::StoredFlags() const {
  uint32_t f = m_Flags & (QOR_TOKEN_HAS_POS | QOR_TOKEN_HAS_STR);
  if (m_Int != 0) f |= QOR_TOKEN_HAS_INT;
  return f;
}

bool GxQorToken::operator==(const GxQorToken& o) const {
  if (m_TokenTypeAndScope != o.m_TokenTypeAndScope || m_Int != o.m_Int || StoredFlags() != o.StoredFlags())
    return false;
  // The positions are compared only when present; the StoredFlags check above already made both
  // tokens agree on HAS_POS and HAS_STR.
  if (HasPositions())
    for (int i = 0; i < 4; ++i)
      if (!(m_Positions[i] == o.m_Positions[i])) return false;
  return !HasString() || m_Str == o.m_Str;
}

GxString GxQorTokenDisplay(const GxQorToken* token) {
  if (!token) return u"トークン無し";
  switch (token->GetType()) {
    case QOR_TK_INT: return GxFormat(u"整数値[%I64d]", token->m_Int);
    case QOR_TK_FLOAT: return GxFormat(u"小数値[%f]", token->GetFloat());
    default: return GxQorTokenTypeName(token->GetType());
  }
}

bool GxQorVariableDefinition::operator==(const GxQorVariableDefinition& o) const {
  return m_Name == o.m_Name && m_ArraySize == o.m_ArraySize && m_Scope == o.m_Scope && m_Value.SameAs(o.m_Value) &&
         m_ScriptName == o.m_ScriptName && m_Line == o.m_Line;
}

// A duplicate name is rejected and the first definition stays. m_Index holds the vector index,
// which stays valid because entries are only appended.
bool GxQorLabelTable::Add(GxQorLabelDefinition def) {
  if (m_Index.count(def.m_Name)) return false;
  m_Index.emplace(def.m_Name, m_Labels.size());
  m_Labels.push_back(std::move(def));
  return true;
}

const GxQorLabelDefinition* GxQorLabelTable::Find(const GxString& name) const {
  auto it = m_Index.find(name);
  // The pointer is into m_Labels, so a later Add that grows the vector can invalidate it.
  return it == m_Index.end() ? nullptr : &m_Labels[it->second];
}

void GxQorLabelTable::Clear() {
  m_Labels.clear();
  m_Index.clear();
}

const GxQorVariableDefinition* GxQorScript::FindVariableDefinition(const GxString& name) const {
  // A linear search, in which the first definition of a name wins.
  for (const auto& d : m_VariableDefine)
    if (d.m_Name == name) return &d;
  return nullptr;
}

const GxQorToken& GxQorScript::EndToken() {
  static const GxQorToken kEnd = GxQorToken::Make(QOR_TK_END);
  return kEnd;
}

const GxQorToken& GxQorScript::TokenAt(const GxQorRunPos& p) const {
  // Any invalid position, including the "no position" (0, -1), yields the end token rather than an
  // out-of-range access.
  if (!IsValidPos(p)) return EndToken();
  return m_Lines[static_cast<size_t>(p.m_Line)].m_Tokens[static_cast<size_t>(p.m_Pos)];
}

void GxQorScript::Advance(GxQorRunPos& p) const {
  if (IsEnd(p)) {
    p.m_Line = static_cast<int32_t>(m_Lines.size());
    p.m_Pos = 0;
    return;
  }
  const auto& line = m_Lines[static_cast<size_t>(p.m_Line)].m_Tokens;
  // A position of -1 steps to token 0 of the same line when the line is non-empty. For example, on
  // a line of 3 tokens, position 2 falls through to the next non-empty line, or to (line count, 0)
  // when none is left.
  if (p.m_Pos >= -1 && static_cast<int64_t>(p.m_Pos) + 1 < static_cast<int64_t>(line.size())) {
    ++p.m_Pos;
    return;
  }
  size_t l = static_cast<size_t>(p.m_Line) + 1;
  while (l < m_Lines.size() && m_Lines[l].m_Tokens.empty()) ++l;
  p.m_Line = static_cast<int32_t>(l);
  p.m_Pos = 0;
}

void GxQorScript::Normalize(GxQorRunPos& p) const {
  if (IsEnd(p)) {
    p.m_Line = static_cast<int32_t>(m_Lines.size());
    p.m_Pos = 0;
    return;
  }
  const auto& line = m_Lines[static_cast<size_t>(p.m_Line)].m_Tokens;
  // A valid position is left untouched, and an empty line is skipped like a past-the-end position.
  if (p.m_Pos >= 0 && static_cast<size_t>(p.m_Pos) < line.size()) return;
  size_t l = static_cast<size_t>(p.m_Line) + 1;
  while (l < m_Lines.size() && m_Lines[l].m_Tokens.empty()) ++l;
  p.m_Line = static_cast<int32_t>(l);
  p.m_Pos = 0;
}

bool GxQorScript::operator==(const GxQorScript& o) const {
  // Labels are compared by their vectors only, and the compiled cache is never compared.
  if (m_ScriptName != o.m_ScriptName || !(m_Labels == o.m_Labels) || m_Lines != o.m_Lines) return false;
  return m_VariableDefine == o.m_VariableDefine;
}

const GxQorCompiledExpr* GxQorScript::FindCompiled(const GxQorRunPos& p, int kind) const {
  auto it = m_Compiled.find(Key(p, kind));
  return it == m_Compiled.end() ? nullptr : &it->second;
}

void GxQorScript::StoreCompiled(const GxQorRunPos& p, GxQorCompiledExpr expr, int kind) const {
  // Replaces any entry with the same position and kind. The value behind an earlier FindCompiled
  // pointer changes, and ClearCompiled invalidates such pointers.
  m_Compiled[Key(p, kind)] = std::move(expr);
}
