/*
 * Implements the script value type, the operators on values and the named variable table. A value
 * is a type tag plus one 64-bit payload: an integer, a float's bits, or an owned pointer to a
 * string or an element array. The string and array setters build the new payload before Release
 * frees the old one, because the source may live inside the value being replaced. Conversions,
 * equality, ordering and the numbered operators in GxQorBinaryOp and GxQorUnaryOp work across
 * types, with saturating or wrapping integer rules. GxQorVariableTable keeps variables in
 * insertion order, adds a name index from eight entries on, and creates, resets and dumps
 * variables filtered by scope.
 */
#include "script/qor_variable.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "script/qor_code.h"

namespace {

const GxString kEmpty;

// Blank means a space or a control character from tab through carriage return.
bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The C library's wide-text-to-integer rule: blanks, a sign, decimal digits;
// stops at the first non-digit; no digits gives 0; out of range saturates.
int64_t ParseInteger(const GxString& s, int64_t lo, int64_t hi) {
  size_t i = 0, n = s.size();
  while (i < n && IsBlank(s[i])) ++i;
  bool neg = false;
  if (i < n && (s[i] == u'+' || s[i] == u'-')) {
    neg = s[i] == u'-';
    ++i;
  }
  // accumulate as a negative number so that the smallest value fits
  int64_t v = 0;
  bool over = false;
  for (; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    int d = s[i] - u'0';
    if (!over) {
      // The test catches v*10 - d dropping below the smallest int64 before it happens; after an
      // overflow the remaining digits are still consumed.
      if (v < (std::numeric_limits<int64_t>::min() + d) / 10) over = true;
      else v = v * 10 - d;
    }
  }
  if (over) return neg ? lo : hi;
  // Negatives are clamped to lo: with int32 bounds, "-2147483648" fits exactly and "-2147483649"
  // gives lo.
  if (neg) return v < lo ? lo : v;
  // Example with int32 bounds: "3000000000" accumulates to -3000000000, which is below -hi, so hi
  // (2147483647) is returned.
  if (v < -hi) return hi;
  return -v;
}

double ParseDouble(const GxString& s) {
  std::string narrow;
  narrow.reserve(s.size());
  for (char16_t c : s) {
    // strtod takes narrow text, so conversion stops at the first NUL or non-ASCII character and
    // only the text before it is parsed.
    if (c == 0 || c >= 0x80) break;
    narrow.push_back(static_cast<char>(c));
  }
  // No leading number gives 0.0, and only the longest leading number counts, so "2.5x" gives 2.5.
  return std::strtod(narrow.c_str(), nullptr);
}

int64_t DoubleToInt64(double d) {
  // NaN becomes 0 and out-of-range values saturate, because casting them to an integer would be
  // undefined.
  if (std::isnan(d)) return 0;
  // This constant rounds to 2^63 as a double, so >= catches every value that doesn't fit.
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

int32_t DoubleToInt32(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(d);
}

void AppendInt(GxString& out, int64_t v) {
  char buf[24];
  // to_chars writes decimal digits with a leading minus and no terminator; 24 bytes hold the 20
  // characters of the smallest int64.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  for (char* p = buf; p != r.ptr; ++p) out.push_back(static_cast<char16_t>(*p));
}

// "%f"; texts longer than the 69 characters this engine allows for a decimal
// switch to "%e" (see docs/script-engine.md).
void AppendFloat(GxString& out, double v) {
  char buf[80];
  int n = std::snprintf(buf, sizeof buf, "%f", v);
  // snprintf returns the full length even when truncated; 1e300 prints over 300 characters with
  // "%f" and is rewritten as "1.000000e+300".
  if (n < 0 || n >= 70) n = std::snprintf(buf, sizeof buf, "%e", v);
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(buf[i]));
}

}  // namespace

const char16_t* GxQorScopeName(int32_t scope) {
  static const char16_t* const kNames[] = {
      u"NONE", u"LOCAL", u"STATIC_PERMAN", u"STATIC_INGAME", u"STATIC_NOSAVE", u"GLOBAL_PERMAN",
      u"GLOBAL_INGAME", u"GLOBAL_NOSAVE", u"EXTERN_PERMAN", u"EXTERN_INGAME", u"EXTERN_NOSAVE"};
  // Scopes outside 0..10 have no name.
  if (scope < 0 || scope > 10) return u"ERROR";
  return kNames[scope];
}

const char16_t* GxQorValueTypeName(uint32_t type) {
  switch (type) {
    case QOR_VT_INT: return u"Int";
    case QOR_VT_FLOAT: return u"Float";
    case QOR_VT_STR: return u"Str";
    case QOR_VT_ARRAY: return u"Array";
    case QOR_VT_REFVAR: return u"RefVar";
    case QOR_VT_OPCODE: return u"Opcode";
    case QOR_VT_NULL: return u"Null";
    default: return u"Unknown";
  }
}

// Each save filter selects the scopes whose names in GxQorScopeName end in the same word, with
// LOCAL (1) counted as in-game; an unknown filter selects nothing.
bool GxQorFilterSelects(int32_t filter, int32_t scope) {
  switch (filter) {
    case QOR_FILTER_ALL: return true;
    case QOR_FILTER_PERMAN: return scope == 2 || scope == 5 || scope == 8;
    case QOR_FILTER_INGAME: return scope == 1 || scope == 3 || scope == 6 || scope == 9;
    case QOR_FILTER_NOSAVE: return scope == 4 || scope == 7 || scope == 10;
    default: return false;
  }
}

// ---------------------------------------------------------------- value

void GxQorVariable::Release() noexcept {
  // Only text and array types own heap payloads; the rest are just reset.
  if (m_Type == QOR_VT_STR || m_Type == QOR_VT_REFVAR) delete m_pStr;
  else if (m_Type == QOR_VT_ARRAY) delete m_pArray;
  m_Type = QOR_VT_NULL;
  m_Int = 0;
}

void GxQorVariable::CopyFrom(const GxQorVariable& o, int depth) {
  // build first: o may live inside this value
  if (o.m_Type == QOR_VT_STR || o.m_Type == QOR_VT_REFVAR) {
    GxString* s = new GxString(*o.m_pStr);
    Release();
    m_Type = o.m_Type;
    m_pStr = s;
  } else if (o.m_Type == QOR_VT_ARRAY) {
    // Arrays nested deeper than kQorMaxNesting are not copied; the target ends up null at that
    // level.
    if (depth >= kQorMaxNesting) {
      Release();
      return;
    }
    GxQorArray* a = new GxQorArray(o.m_pArray->size());
    for (size_t i = 0; i < a->size(); ++i) (*a)[i].CopyFrom((*o.m_pArray)[i], depth + 1);
    Release();
    m_Type = QOR_VT_ARRAY;
    m_pArray = a;
  } else {
    int64_t payload = o.m_Int;
    uint32_t type = o.m_Type;
    Release();
    m_Type = type;
    m_Int = payload;
  }
}

GxQorVariable& GxQorVariable::operator=(const GxQorVariable& o) {
  // Self-assignment is skipped; assigning from one's own element works because CopyFrom builds the
  // copy first.
  if (this != &o) CopyFrom(o, 0);
  return *this;
}

GxQorVariable& GxQorVariable::operator=(GxQorVariable&& o) noexcept {
  if (this != &o) {
    // o may be an element of this value: detach it before releasing
    uint32_t type = o.m_Type;
    int64_t payload = o.m_Int;
    // The source is left null, so its destructor frees nothing and any owned pointer now belongs
    // to this value.
    o.m_Type = QOR_VT_NULL;
    o.m_Int = 0;
    Release();
    m_Type = type;
    m_Int = payload;
  }
  return *this;
}

const GxString& GxQorVariable::GetStrRaw() const {
  // Non-text types get a shared empty string instead of touching m_pStr.
  return (m_Type == QOR_VT_STR || m_Type == QOR_VT_REFVAR) ? *m_pStr : kEmpty;
}

void GxQorVariable::SetStr(GxString v) {
  GxString* s = new GxString(std::move(v));
  Release();
  m_Type = QOR_VT_STR;
  m_pStr = s;
}

void GxQorVariable::SetRefVar(GxString name) {
  GxString* s = new GxString(std::move(name));
  Release();
  m_Type = QOR_VT_REFVAR;
  m_pStr = s;
}

void GxQorVariable::MakeArray(int32_t count) {
  // Counts are clamped into 0..kQorMaxArrayElements instead of failing.
  if (count < 0) count = 0;
  if (count > kQorMaxArrayElements) count = kQorMaxArrayElements;
  GxQorArray* a = new GxQorArray(static_cast<size_t>(count));
  Release();
  m_Type = QOR_VT_ARRAY;
  m_pArray = a;
}

void GxQorVariable::ResizeArray(int32_t count) {
  if (count < 0) count = 0;
  if (count > kQorMaxArrayElements) count = kQorMaxArrayElements;
  if (m_Type != QOR_VT_ARRAY) {
    MakeArray(count);
    return;
  }
  // An existing array keeps its leading elements; growth adds null elements.
  m_pArray->resize(static_cast<size_t>(count));
}

void GxQorVariable::SetArray(GxQorArray&& elements) {
  GxQorArray* a = new GxQorArray(std::move(elements));
  Release();
  m_Type = QOR_VT_ARRAY;
  m_pArray = a;
}

// Strings parse as whole numbers only: "12.9" gives 12 and "abc" gives 0; an array converts to its
// element count.
int64_t GxQorVariable::ToInt64() const {
  switch (m_Type) {
    case QOR_VT_INT: return m_Int;
    case QOR_VT_FLOAT: return DoubleToInt64(m_Float);
    case QOR_VT_STR: return ParseInteger(*m_pStr, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
    case QOR_VT_ARRAY: return static_cast<int64_t>(m_pArray->size());
    default: return 0;
  }
}

int32_t GxQorVariable::ToInt32() const {
  switch (m_Type) {
    // Integers keep only their low 32 bits, so 4294967297 gives 1, while floats and strings
    // saturate at the int32 bounds.
    case QOR_VT_INT: return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(m_Int)));
    case QOR_VT_FLOAT: return DoubleToInt32(m_Float);
    case QOR_VT_STR:
      return static_cast<int32_t>(ParseInteger(*m_pStr, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    case QOR_VT_ARRAY: return static_cast<int32_t>(m_pArray->size());
    default: return 0;
  }
}

double GxQorVariable::ToDouble() const {
  switch (m_Type) {
    case QOR_VT_INT: return static_cast<double>(m_Int);
    case QOR_VT_FLOAT: return m_Float;
    case QOR_VT_STR: return ParseDouble(*m_pStr);
    case QOR_VT_ARRAY: return static_cast<double>(m_pArray->size());
    default: return 0.0;
  }
}

// Arrays append their element count; null, opcodes and unknown types append nothing.
void GxQorVariable::AppendText(GxString& out) const {
  switch (m_Type) {
    case QOR_VT_INT: AppendInt(out, m_Int); break;
    case QOR_VT_FLOAT: AppendFloat(out, m_Float); break;
    case QOR_VT_STR:
    case QOR_VT_REFVAR: out += *m_pStr; break;
    case QOR_VT_ARRAY: AppendInt(out, static_cast<int64_t>(m_pArray->size())); break;
    default: break;
  }
}

GxString GxQorVariable::ToText() const {
  if (m_Type == QOR_VT_STR || m_Type == QOR_VT_REFVAR) return *m_pStr;
  GxString s;
  AppendText(s);
  return s;
}

size_t GxQorVariable::TextLength() const {
  // Only STR reads the size without a copy; other types are converted to text first.
  if (m_Type == QOR_VT_STR) return m_pStr->size();
  return ToText().size();
}

GxQorVariable* GxQorVariable::ElementForRead(int32_t index) {
  // Index -1 stands for the value itself rather than an element.
  if (index == -1) return this;
  if (m_Type != QOR_VT_ARRAY || index < 0) return nullptr;
  size_t i = static_cast<size_t>(index);
  // Reading past the end grows the array with null elements up to the limit, so a read can change
  // the array's size.
  if (i >= m_pArray->size()) {
    if (index >= kQorMaxArrayElements) return nullptr;
    m_pArray->resize(i + 1);
  }
  return &(*m_pArray)[i];
}

GxQorVariable* GxQorVariable::GrowForAssign(int32_t index) {
  // Unlike ElementForRead, a non-array value is replaced by a new array: assigning element 3 to an
  // int gives a 4-element array and the int is lost.
  if (index < 0 || index >= kQorMaxArrayElements) return nullptr;
  size_t i = static_cast<size_t>(index);
  if (m_Type != QOR_VT_ARRAY) {
    MakeArray(index + 1);
  } else if (i >= m_pArray->size()) {
    m_pArray->resize(i + 1);
  }
  return &(*m_pArray)[i];
}

bool GxQorVariable::AssignElement(int32_t index, const GxQorVariable& v) {
  if (index == -1) {
    *this = v;
    return true;
  }
  // The range is checked before anything is copied, so a bad index leaves the value untouched.
  if (index < 0 || index >= kQorMaxArrayElements) return false;
  GxQorVariable copy(v);  // v may be this value or one of its elements
  GxQorVariable* e = GrowForAssign(index);
  *e = std::move(copy);
  return true;
}

bool GxQorVariable::AssignElement(int32_t index, GxQorVariable&& v) {
  if (index == -1) {
    *this = std::move(v);
    return true;
  }
  if (index < 0 || index >= kQorMaxArrayElements) return false;
  // v is moved into a local first because it may live in this array, which GrowForAssign can
  // resize.
  GxQorVariable moved(std::move(v));
  GxQorVariable* e = GrowForAssign(index);
  *e = std::move(moved);
  return true;
}

bool GxQorVariable::SameAs(const GxQorVariable& o) const {
  // No conversions: int 1 and float 1.0 differ, unlike GxQorEquals; a NaN matches a NaN with the
  // same bits, and 0.0 differs from -0.0.
  if (m_Type != o.m_Type) return false;
  switch (m_Type) {
    case QOR_VT_STR:
    case QOR_VT_REFVAR: return *m_pStr == *o.m_pStr;
    case QOR_VT_FLOAT: return m_Int == o.m_Int;  // bit pattern
    case QOR_VT_ARRAY: {
      if (m_pArray->size() != o.m_pArray->size()) return false;
      for (size_t i = 0; i < m_pArray->size(); ++i)
        if (!(*m_pArray)[i].SameAs((*o.m_pArray)[i])) return false;
      return true;
    }
    default: return m_Int == o.m_Int;
  }
}

// ---------------------------------------------------------------- operators

namespace {

// True when b lies within kQorEpsilon of a.
inline bool Within(double a, double b) { return a - kQorEpsilon <= b && b <= a + kQorEpsilon; }

int CompareTexts(const GxQorVariable& a, const GxQorVariable& b) {
  // Two strings compare directly without copies; other pairs compare their text forms, such as an
  // array by its count as decimal text.
  if (a.GetType() == QOR_VT_STR && b.GetType() == QOR_VT_STR) return a.GetStrRaw().compare(b.GetStrRaw());
  GxString ta = a.ToText(), tb = b.ToText();
  return ta.compare(tb);
}

// Ordering result: -1, 0, 1, or 2 when unordered (NaN).
int Order(const GxQorVariable& a, const GxQorVariable& b) {
  uint32_t ta = a.GetType(), tb = b.GetType();
  auto cmpD = [](double x, double y) { return std::isnan(x) || std::isnan(y) ? 2 : (x < y ? -1 : x > y ? 1 : 0); };
  auto cmpI = [](int64_t x, int64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
  auto cmpS = [](const GxString& x, const GxString& y) { int c = x.compare(y); return c < 0 ? -1 : c > 0 ? 1 : 0; };
  // Null orders as 0, 0.0 or empty text against ints, floats and strings; against other types it
  // falls through to the text comparison.
  if (ta == QOR_VT_NULL && tb == QOR_VT_NULL) return 0;
  if (ta == QOR_VT_NULL) {
    if (tb == QOR_VT_INT) return cmpI(0, b.GetIntRaw());
    if (tb == QOR_VT_FLOAT) return cmpD(0.0, b.GetFloatRaw());
    if (tb == QOR_VT_STR) return cmpS(GxString(), b.GetStrRaw());
  } else if (tb == QOR_VT_NULL) {
    if (ta == QOR_VT_INT) return cmpI(a.GetIntRaw(), 0);
    if (ta == QOR_VT_FLOAT) return cmpD(a.GetFloatRaw(), 0.0);
    if (ta == QOR_VT_STR) return cmpS(a.GetStrRaw(), GxString());
  }
  // Two ints compare exactly; an int with a float compares as doubles, which can lose precision
  // above 2^53.
  if (ta == QOR_VT_INT && tb == QOR_VT_INT) return cmpI(a.GetIntRaw(), b.GetIntRaw());
  bool na = ta == QOR_VT_INT || ta == QOR_VT_FLOAT, nb = tb == QOR_VT_INT || tb == QOR_VT_FLOAT;
  if (na && nb) return cmpD(a.ToDouble(), b.ToDouble());
  // Any other pair, such as a number with a string, compares as text: 10 sorts before "9" because
  // '1' comes before '9'.
  int c = CompareTexts(a, b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Divisors within kQorEpsilon of zero count as zero.
bool IsZeroDivisor(double d) { return d >= -kQorEpsilon && d <= kQorEpsilon; }

}  // namespace

bool GxQorEquals(const GxQorVariable& a, const GxQorVariable& b) {
  uint32_t ta = a.GetType(), tb = b.GetType();
  // Null equals only null, 0, 0.0 and empty text; against arrays and other types it is unequal.
  if (ta == QOR_VT_NULL || tb == QOR_VT_NULL) {
    const GxQorVariable& o = ta == QOR_VT_NULL ? b : a;
    switch (o.GetType()) {
      case QOR_VT_NULL: return true;
      case QOR_VT_INT: return o.GetIntRaw() == 0;
      case QOR_VT_FLOAT: return o.GetFloatRaw() == 0.0;
      case QOR_VT_STR: return o.GetStrRaw().empty();
      default: return false;
    }
  }
  if (ta == QOR_VT_INT && tb == QOR_VT_INT) return a.GetIntRaw() == b.GetIntRaw();
  // Two floats compare exactly, while an int with a float allows a kQorEpsilon difference.
  if (ta == QOR_VT_FLOAT && tb == QOR_VT_FLOAT) return a.GetFloatRaw() == b.GetFloatRaw();
  if (ta == QOR_VT_STR && tb == QOR_VT_STR) return a.GetStrRaw() == b.GetStrRaw();
  if ((ta == QOR_VT_INT && tb == QOR_VT_FLOAT) || (ta == QOR_VT_FLOAT && tb == QOR_VT_INT))
    return Within(a.ToDouble(), b.ToDouble());
  // Other mixes compare text: "1" equals 1, but "1.5" does not equal the float 1.5, whose text is
  // "1.500000".
  return CompareTexts(a, b) == 0;
}

bool GxQorBinaryOp(int code, const GxQorVariable& a, const GxQorVariable& b, GxQorVariable& out) {
  switch (code) {
    // Codes 15 and 16 give 1 or 0 from GxQorEquals; codes 17 to 20 test Order as >, >=, < and <=.
    case 15: out.SetInt(GxQorEquals(a, b) ? 1 : 0); return true;
    case 16: out.SetInt(GxQorEquals(a, b) ? 0 : 1); return true;
    case 17: case 18: case 19: case 20: {
      int o = Order(a, b);
      bool r = false;
      // Unordered pairs, where a NaN is involved, make all four tests false.
      if (o != 2) {
        if (code == 17) r = o > 0;
        else if (code == 18) r = o >= 0;
        else if (code == 19) r = o < 0;
        else r = o <= 0;
      }
      out.SetInt(r ? 1 : 0);
      return true;
    }
    case 21: case 23: case 24: case 25: case 26: {
      // One float operand makes the whole operation float; otherwise both sides go through
      // ToInt64, so "7" plus 1 gives 8.
      if (a.IsFloat() || b.IsFloat()) {
        double x = a.ToDouble(), y = b.ToDouble();
        switch (code) {
          case 21: out.SetFloat(x + y); break;
          case 23: out.SetFloat(x - y); break;
          case 24: out.SetFloat(x * y); break;
          // Division or remainder by a near-zero divisor yields null rather than infinity or NaN.
          case 25: if (IsZeroDivisor(y)) out.SetNull(); else out.SetFloat(x / y); break;
          default: if (IsZeroDivisor(y)) out.SetNull(); else out.SetFloat(std::fmod(x, y)); break;
        }
        return true;
      }
      // Integer math runs on uint64_t so overflow wraps instead of being undefined: the largest
      // int64 plus 1 gives the smallest.
      uint64_t x = static_cast<uint64_t>(a.ToInt64()), y = static_cast<uint64_t>(b.ToInt64());
      switch (code) {
        case 21: out.SetInt(static_cast<int64_t>(x + y)); break;
        case 23: out.SetInt(static_cast<int64_t>(x - y)); break;
        case 24: out.SetInt(static_cast<int64_t>(x * y)); break;
        default: {
          int64_t sx = static_cast<int64_t>(x), sy = static_cast<int64_t>(y);
          if (sy == 0) {
            // Integer division or remainder by zero yields null.
            out.SetNull();
          } else if (sy == -1) {
            // the smallest integer divided by -1 wraps to itself; remainder 0
            out.SetInt(code == 25 ? static_cast<int64_t>(0 - x) : 0);
          } else {
            // Division truncates toward zero: -7 / 2 gives -3 and -7 % 2 gives -1.
            out.SetInt(code == 25 ? sx / sy : sx % sy);
          }
          break;
        }
      }
      return true;
    }
    case 22: {
      // When out is the left operand and already text, the right side is appended in place without
      // rebuilding the string.
      if (&out == &a && a.IsStr()) {  // in place: the left text grows
        b.AppendText(*out.GetStrMutable());
        return true;
      }
      // Otherwise both sides are turned into new text before SetStr, so out may be a or b; 1 and 2
      // give "12".
      GxString s;
      a.AppendText(s);
      b.AppendText(s);
      out.SetStr(std::move(s));
      return true;
    }
    // Bitwise codes act on ToInt64 of each side, so floats are truncated first.
    case 29: out.SetInt(a.ToInt64() & b.ToInt64()); return true;
    case 30: out.SetInt(a.ToInt64() | b.ToInt64()); return true;
    case 31: out.SetInt(a.ToInt64() ^ b.ToInt64()); return true;
    case 33: case 34: {
      uint64_t x = static_cast<uint64_t>(a.ToInt64());
      // Only the low 8 bits of the count are used: a count of 256 shifts by 0, and counts 64 to
      // 255 give 0.
      unsigned n = static_cast<unsigned>(static_cast<uint64_t>(b.ToInt64()) & 0xFF);
      // The right shift works on the unsigned value and fills with zeros: -1 shifted right by 1
      // gives the largest int64.
      uint64_t r = n >= 64 ? 0 : (code == 33 ? x << n : x >> n);
      out.SetInt(static_cast<int64_t>(r));
      return true;
    }
    case 36: out.SetInt(a.IsTrue() && b.IsTrue() ? 1 : 0); return true;
    case 37: out.SetInt(a.IsTrue() || b.IsTrue() ? 1 : 0); return true;
    // Unknown codes leave out untouched and return false.
    default: return false;
  }
}

bool GxQorUnaryOp(int code, const GxQorVariable& a, GxQorVariable& out) {
  switch (code) {
    case 27:
      // Code 27 copies the operand unless out already is it.
      if (&out != &a) out = a;
      return true;
    case 28:
      switch (a.GetType()) {
        // Negation wraps, so the smallest int64 negates to itself; strings are parsed to an
        // integer first, so "2.5" gives -2.
        case QOR_VT_INT: out.SetInt(static_cast<int64_t>(0 - static_cast<uint64_t>(a.GetIntRaw()))); break;
        case QOR_VT_FLOAT: out.SetFloat(-a.GetFloatRaw()); break;
        case QOR_VT_STR: out.SetInt(static_cast<int64_t>(0 - static_cast<uint64_t>(a.ToInt64()))); break;
        // Any other type gives 0.
        default: out.SetInt(0); break;
      }
      return true;
    case 32:
      switch (a.GetType()) {
        // Null and arrays count as 0 here, giving -1.
        case QOR_VT_INT: case QOR_VT_FLOAT: case QOR_VT_STR: out.SetInt(~a.ToInt64()); break;
        default: out.SetInt(-1); break;
      }
      return true;
    case 35:
      switch (a.GetType()) {
        // Float 0.5 truncates to 0, so this gives 1; types other than int, float and string always
        // give 1.
        case QOR_VT_INT: case QOR_VT_FLOAT: case QOR_VT_STR: out.SetInt(a.ToInt64() == 0 ? 1 : 0); break;
        default: out.SetInt(1); break;
      }
      return true;
    default: return false;
  }
}

// ---------------------------------------------------------------- tables

GxQorVariableTable::GxQorVariableTable(const GxQorVariableTable& o) : m_Kind(o.m_Kind) { *this = o; }

// The copy rebuilds through Append, so each variable gets its own entry and the index is rebuilt
// rather than copied.
GxQorVariableTable& GxQorVariableTable::operator=(const GxQorVariableTable& o) {
  if (this == &o) return *this;
  Clear();
  m_Kind = o.m_Kind;
  for (const auto& v : o.m_Vars) Append(v->m_Name, v->m_Scope, v->m_Value);
  return *this;
}

void GxQorVariableTable::Clear() {
  m_Vars.clear();
  m_Index.clear();
}

void GxQorVariableTable::Index(size_t i) {
  // Below eight variables lookups scan the vector; from eight on a name index is kept.
  constexpr size_t kIndexFrom = 8;
  if (m_Vars.size() < kIndexFrom) return;
  if (m_Index.empty()) {
    // The first time the table reaches the threshold the whole index is built; after that each
    // append adds only its own name, and emplace keeps an existing entry, so for duplicate names
    // the first wins, as in the linear scan.
    for (size_t k = 0; k < m_Vars.size(); ++k) m_Index.emplace(m_Vars[k]->m_Name, k);
  } else {
    m_Index.emplace(m_Vars[i]->m_Name, i);
  }
}

GxQorVariableSet* GxQorVariableTable::Find(const GxString& name) {
  // A non-empty index means the table has reached the threshold.
  if (!m_Index.empty()) {
    auto it = m_Index.find(name);
    return it == m_Index.end() ? nullptr : m_Vars[it->second].get();
  }
  for (auto& v : m_Vars)
    if (v->m_Name == name) return v.get();
  return nullptr;
}

const GxQorVariableSet* GxQorVariableTable::Find(const GxString& name) const {
  return const_cast<GxQorVariableTable*>(this)->Find(name);
}

GxQorVariableSet* GxQorVariableTable::Append(GxString name, int32_t scope, GxQorVariable value) {
  m_Vars.push_back(std::make_unique<GxQorVariableSet>(std::move(name), scope, std::move(value)));
  Index(m_Vars.size() - 1);
  return m_Vars.back().get();
}

bool GxQorVariableTable::Erase(const GxString& name) {
  for (size_t i = 0; i < m_Vars.size(); ++i) {
    if (m_Vars[i]->m_Name != name) continue;
    // Erasing shifts the later positions, so the index is dropped and rebuilt rather than patched.
    m_Vars.erase(m_Vars.begin() + static_cast<long>(i));
    m_Index.clear();
    if (!m_Vars.empty()) Index(m_Vars.size() - 1);  // rebuilds the whole index when large enough
    return true;
  }
  return false;
}

bool GxQorVariableTable::AddFromDefinition(const GxQorVariableDefinition& def) {
  // An existing variable is kept unchanged and false is returned.
  if (Find(def.m_Name)) return false;
  GxQorVariableSet* v = Append(def.m_Name, def.m_Scope, GxQorVariable());
  // Appending null and then resetting gives the definition's default value and array size.
  ResetVariable(*v, &def);
  return true;
}

int32_t GxQorVariableTable::ScopeForNewVariable() const {
  // Variables created at run time get the in-game scope of the table's kind; local tables and
  // unknown kinds use the local scope.
  switch (m_Kind) {
    case QOR_TABLE_STATIC: return QOR_SCOPE_STATIC_INGAME;
    case QOR_TABLE_GLOBAL: return QOR_SCOPE_GLOBAL_INGAME;
    case QOR_TABLE_EXTERN: return QOR_SCOPE_EXTERN_INGAME;
    default: return QOR_SCOPE_LOCAL;
  }
}

GxQorVariableSet* GxQorVariableTable::FindOrCreate(const GxString& name, int32_t index) {
  if (GxQorVariableSet* v = Find(name)) return v;
  GxQorVariable value;
  // Index -1 creates a null variable; an index creates an array just big enough for it, or an
  // empty array when the index is past the limit.
  if (index >= 0) value.MakeArray(index < kQorMaxArrayElements ? index + 1 : 0);
  return Append(name, ScopeForNewVariable(), std::move(value));
}

bool GxQorVariableTable::SetOrCreate(const GxString& name, int32_t index, const GxQorVariable& value) {
  GxQorVariableSet* v = Find(name);
  if (!v) {
    // Checked before Append, so a bad index creates no variable.
    if (index != -1 && (index < 0 || index >= kQorMaxArrayElements)) return false;
    v = Append(name, ScopeForNewVariable(), GxQorVariable());
  }
  return v->m_Value.AssignElement(index, value);
}

void GxQorVariableTable::ResetVariable(GxQorVariableSet& var, const GxQorVariableDefinition* def) {
  if (!def) {
    var.m_Value.SetNull();
    return;
  }
  var.m_Value = def->m_Value;
  // Example: a definition with array size 5 and a non-array default resets to a 5-element array of
  // nulls; a negative size keeps the default as is.
  if (def->m_ArraySize >= 0 && !var.m_Value.IsArray()) var.m_Value.MakeArray(def->m_ArraySize);
}

void GxQorVariableTable::Reset(int32_t filter, const GxQorDefinitionFinder& find) {
  for (auto& v : m_Vars) {
    if (!GxQorFilterSelects(filter, v->m_Scope)) continue;
    // Without a finder, or for names without a definition, selected variables become null.
    ResetVariable(*v, find ? find(v->m_Name) : nullptr);
  }
}

void GxQorVariableTable::DumpEntry(GxString& out, const GxString& name, const GxQorVariable& value, int level, int depth) {
  // Two spaces of indent per level.
  out.append(static_cast<size_t>(level) * 2, u' ');
  out += u'$';
  out += name;
  switch (value.GetType()) {
    case QOR_VT_INT:
    case QOR_VT_FLOAT:
      out += GxFormat(u"=%s(%s)\n", value.ToText(), GxQorValueTypeName(value.GetType()));
      break;
    case QOR_VT_STR:
      out += GxFormat(u"=\"%s\"(%s)\n", value.GetStrRaw(), GxQorValueTypeName(value.GetType()));
      break;
    case QOR_VT_OPCODE:
      out += GxFormat(u"=%s(%s)\n", GxQorOpcodeName(value.GetIntRaw()), u"Opcode");
      break;
    case QOR_VT_NULL: out += u"=Null\n"; break;
    case QOR_VT_ARRAY: {
      const GxQorArray* a = value.GetArray();
      out += GxFormat(u"[%d]=(Array)\n", static_cast<int>(a->size()));
      // Arrays past kQorMaxNesting print only their header line.
      if (depth >= kQorMaxNesting) break;
      for (size_t i = 0; i < a->size(); ++i)
        DumpEntry(out, GxFormat(u"[%d]", static_cast<int>(i)), (*a)[i], level + 1, depth + 1);
      break;
    }
    default: out += u"=Unknown\n"; break;
  }
}

void GxQorVariableTable::Dump(GxString& out, int level) const {
  for (const auto& v : m_Vars) {
    // Each variable is preceded by a line naming its scope.
    out += GxFormat(u"Scope:%s\n", GxQorScopeName(v->m_Scope));
    DumpEntry(out, v->m_Name, v->m_Value, level);
  }
}
