/*
 * Checks a whole content file before it is loaded and collects problems instead of printing them.
 * The text form is cut into lines the way the reader cuts them, each line is split at tabs, and
 * its fields are checked for a known hexadecimal value code and for numbers that fit their type.
 * Binary forms are walked value by value with the engine's reader. Both paths feed every value to
 * Structure, which keeps a stack of open lists, trees and strata and reports stray ends, lists
 * holding fewer values than announced, and anything left open.
 */
#include "content_check.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <algorithm>

#include "base/log.h"
#include "content/content.h"

namespace {

// Open lists and trees.
struct Open {
  int code = 0;  // VALTYPE_ListBegin, VALTYPE_TreeBegin or VALTYPE_TreeStratumBegin
  int line = 0, col = 0;
  std::string name;
  uint64_t count = 0;  // lists: the announced element count
  uint64_t items = 0;  // values directly inside
};

// Matches container begin and end codes through a stack of Open entries; Value must see the values
// in stream order, and End is called once after the last one.
class Structure {
 public:
  explicit Structure(std::vector<ContentProblem>& out) : m_Out(out) {}

  // A value starts at (line, col).
  void Value(int code, int line, int col, const std::string& name, uint64_t count) {
    // An end must match the innermost opener. A stray end is reported and otherwise ignored,
    // leaving the stack unchanged, so an opener that is never closed is reported again by End.
    if (code == VALTYPE_ListEnd || code == VALTYPE_TreeEnd || code == VALTYPE_TreeStratumEnd) {
      const int opener = code == VALTYPE_ListEnd ? VALTYPE_ListBegin
                         : code == VALTYPE_TreeEnd ? VALTYPE_TreeBegin
                                                   : VALTYPE_TreeStratumBegin;
      if (m_Stack.empty() || m_Stack.back().code != opener) {
        Add(line, col, std::string("'}' (") + Kind(code) + " end) closes no open " + Kind(opener) +
                           (m_Stack.empty() ? "" : std::string("; the innermost open one is the ") +
                                                       Kind(m_Stack.back().code) + " of line " + std::to_string(m_Stack.back().line)));
        return;
      }
      Open o = m_Stack.back();
      m_Stack.pop_back();
      // Only a shortfall is reported: a count of 3 with 2 values gives "announces 3 elements but
      // holds only 2 values", while extra values pass.
      if (o.code == VALTYPE_ListBegin && o.count > o.items)
        Add(o.line, o.col, "list '" + o.name + "' announces " + std::to_string(o.count) + " elements but holds only " +
                               std::to_string(o.items) + " values");
      return;
    }
    // End codes have already returned, so every other value counts once for its enclosing
    // container, and a nested list counts as a single element.
    if (!m_Stack.empty()) ++m_Stack.back().items;
    if (code == VALTYPE_ListBegin || code == VALTYPE_TreeBegin || code == VALTYPE_TreeStratumBegin)
      m_Stack.push_back({code, line, col, name, count, 0});
  }
  // Reports each container still open, from the outermost to the innermost, then clears the stack.
  void End() {
    for (const Open& o : m_Stack)
      Add(o.line, o.col, std::string(Kind(o.code)) + (o.name.empty() ? "" : " '" + o.name + "'") + " is not closed");
    m_Stack.clear();
  }

 private:
  // The default branch covers the stratum codes; callers pass only container codes.
  static const char* Kind(int code) {
    switch (code) {
      case VALTYPE_ListBegin: case VALTYPE_ListEnd: return "list";
      case VALTYPE_TreeBegin: case VALTYPE_TreeEnd: return "tree";
      default: return "tree stratum";
    }
  }
  void Add(int line, int col, std::string msg) { m_Out.push_back({line, col, std::move(msg)}); }
  std::vector<ContentProblem>& m_Out;
  std::vector<Open> m_Stack;
};

// --- the text form

struct NumberRule {
  // The value code this rule applies to.
  int code;
  const char* type;
  int first, count;  // fields holding numbers (0-based)
  // Chooses the parser in CheckNumber; min and max are used only by 's' and 'u'.
  char kind;         // 's' signed, 'u' unsigned, 'f' single, 'd' double
  int64_t min;
  uint64_t max;
};

// Field 0 is the code and field 1 the name, so numbers start at field 2. For example, GxVector3
// checks fields 2, 3 and 4 as single-precision floats.
const NumberRule kRules[] = {
    {VALTYPE_GxS8, "GxS8", 2, 1, 's', INT8_MIN, INT8_MAX},
    {VALTYPE_GxU8, "GxU8", 2, 1, 'u', 0, UINT8_MAX},
    {VALTYPE_GxS16, "GxS16", 2, 1, 's', INT16_MIN, INT16_MAX},
    {VALTYPE_GxU16, "GxU16", 2, 1, 'u', 0, UINT16_MAX},
    {VALTYPE_GxS32, "GxS32", 2, 1, 's', INT32_MIN, INT32_MAX},
    {VALTYPE_GxU32, "GxU32", 2, 1, 'u', 0, UINT32_MAX},
    {VALTYPE_GxS64, "GxS64", 2, 1, 's', INT64_MIN, INT64_MAX},
    {VALTYPE_GxU64, "GxU64", 2, 1, 'u', 0, UINT64_MAX},
    {VALTYPE_GxBool, "GxBool", 2, 1, 's', INT64_MIN, INT64_MAX},
    {VALTYPE_GxBit32, "GxBit32", 2, 1, 'u', 0, UINT32_MAX},
    {VALTYPE_GxF32, "GxF32", 2, 1, 'f', 0, 0},
    {VALTYPE_GxF64, "GxF64", 2, 1, 'd', 0, 0},
    {VALTYPE_GxVector2, "GxVector2", 2, 2, 'f', 0, 0},
    {VALTYPE_GxVector3, "GxVector3", 2, 3, 'f', 0, 0},
    {VALTYPE_GxVector4, "GxVector4", 2, 4, 'f', 0, 0},
    {VALTYPE_GxQuat, "GxQuat", 2, 4, 'f', 0, 0},
    {VALTYPE_GxFColor, "GxFColor", 2, 4, 'f', 0, 0},
    {VALTYPE_GxMatrix, "GxMatrix", 2, 16, 'f', 0, 0},
    {VALTYPE_GxFRect, "GxFRect", 2, 4, 'f', 0, 0},
    {VALTYPE_GxRect, "GxRect", 2, 4, 's', INT32_MIN, INT32_MAX},
    {VALTYPE_GxPoint2, "GxPoint2", 2, 2, 's', INT32_MIN, INT32_MAX},
    {VALTYPE_GxPoint3, "GxPoint3", 2, 3, 's', INT32_MIN, INT32_MAX},
    {VALTYPE_GxPoint4, "GxPoint4", 2, 4, 's', INT32_MIN, INT32_MAX},
};

// Linear search; null for codes without numeric fields, such as strings and list markers, which
// are then not checked for numbers.
const NumberRule* RuleOf(int code) {
  for (const NumberRule& r : kRules)
    if (r.code == code) return &r;
  return nullptr;
}

// Empty when the field holds a number of the rule's type.
std::string CheckNumber(const std::string& f, const NumberRule& r) {
  if (f.empty()) return "an empty number";
  const char* s = f.c_str();
  char* end = nullptr;
  // Cleared so that an ERANGE seen below comes from this field's conversion alone.
  errno = 0;
  if (r.kind == 's') {
    // Trailing characters are rejected by the `*end` test: "12x" is not a whole number, while
    // "300" for GxS8 is parsed but does not fit.
    long long v = std::strtoll(s, &end, 10);
    if (end == s || *end) return "'" + f + "' is not a whole number";
    if (errno == ERANGE || v < r.min || v > static_cast<long long>(r.max))
      return f + " does not fit in " + r.type;
  } else if (r.kind == 'u') {
    const char* p = s;
    while (*p == ' ') ++p;
    // strtoull accepts a minus sign and negates modulo 2^64, so "-1" would otherwise pass as
    // UINT64_MAX; the sign is looked at after leading spaces.
    if (*p == '-') return f + " does not fit in " + r.type + " (no negative values)";
    unsigned long long v = std::strtoull(s, &end, 10);
    if (end == s || *end) return "'" + f + "' is not a whole number";
    if (errno == ERANGE || v > r.max) return f + " does not fit in " + r.type;
  } else {
    double v = std::strtod(s, &end);
    if (end == s || *end) return "'" + f + "' is not a number";
    // An infinity written as inf or INF is accepted; one that comes from overflow, such as
    // "1e999", is not.
    bool written = std::isinf(v) && (std::strstr(s, "inf") || std::strstr(s, "INF"));
    // Single-precision fields also reject finite doubles beyond FLT_MAX, e.g. "1e39"; an underflow
    // that ends at exactly 0 is accepted.
    if (!written && (std::isinf(v) || (errno == ERANGE && v != 0) || (r.kind == 'f' && std::fabs(v) > FLT_MAX)))
      return f + " does not fit in " + r.type;
  }
  return std::string();
}

// Every line gives at least one field, and empty fields are kept: "a\t\tb" gives "a", "", "b".
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  size_t b = 0;
  for (;;) {
    size_t e = line.find('\t', b);
    out.push_back(line.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) return out;
    b = e + 1;
  }
}

// The value codes the checker accepts; any other code marks a text line as unknown and stops the
// binary walk.
bool KnownCode(int c) {
  return (c >= 1 && c <= 21) || c == 24 || c == 26 || c == 27 || (c >= 32 && c <= 37) || (c >= 50 && c <= 52);
}

void CheckText(const std::string& data, std::vector<ContentProblem>& out) {
  // Lines as the reader cuts them: CR and FF dropped, a 0 byte ends it all.
  std::vector<std::string> lines;
  std::string cur;
  bool any = false;
  for (char c : data) {
    // A 0 byte ends the scan and everything after it is ignored, as in the reader.
    if (c == 0) break;
    any = true;
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
      continue;
    }
    if (c != '\r' && c != '\f') cur.push_back(c);
  }
  // A last line without a final newline is still kept.
  if (any && !cur.empty()) lines.push_back(cur);
  Structure st(out);
  auto add = [&](size_t i, const std::string& msg) { out.push_back({static_cast<int>(i + 1), 1, msg}); };
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Trailing blank lines have already been trimmed by TrimTrailingBlankLines in ReadWhole, so
    // any blank line reaching this point lies between values.
    if (line.empty()) {
      add(i, "blank line: every line holds one value (blank lines may only end the file)");
      continue;
    }
    std::vector<std::string> f = Split(line);
    char* end = nullptr;
    // The code is hexadecimal, so "1A" is code 26.
    long code = std::strtol(f[0].c_str(), &end, 16);
    if (f[0].empty() || *end || !KnownCode(static_cast<int>(code))) {
      add(i, "unknown value type code '" + f[0] + "'");
      continue;
    }
    const int c = static_cast<int>(code);
    // Field 2 holds the byte count n, and the data lines that follow hold 32 bytes each: n = 70
    // skips (70 + 31) / 32 = 3 lines. A missing or unreadable length skips only this line and is
    // not given to Structure.
    if (c == VALTYPE_GxBinary) {
      // (missing or broken lengths and data lines are the reader's to report)
      errno = 0;
      unsigned long long n = f.size() < 3 ? 0 : std::strtoull(f[2].c_str(), &end, 10);
      if (f.size() < 3 || *end || errno == ERANGE || n > 0xFFFFFFFFull) continue;
      st.Value(c, static_cast<int>(i + 1), 1, f[1], 0);
      if (n == 0) {
        // A zero-length value is followed by one empty data line, which would otherwise be
        // reported as a blank line.
        if (i + 1 < lines.size() && lines[i + 1].empty()) ++i;  // its one empty data line
        continue;
      }
      uint64_t dataLines = (n + 31) / 32;
      // Clamped to lines.size() so that a truncated file ends the loop instead of running past the
      // end.
      i = static_cast<size_t>(std::min<uint64_t>(i + dataLines, lines.size()));
      continue;
    }
    uint64_t count = 0;
    // The element count is an optional fourth field; without it the count stays 0 and no shortfall
    // can be reported.
    if (c == VALTYPE_ListBegin) {
      if (f.size() >= 4) {
        errno = 0;
        unsigned long long n = std::strtoull(f[3].c_str(), &end, 10);
        if (f[3].empty() || *end || errno == ERANGE || n > 0xFFFFFFFFull) {
          add(i, "'" + f[3] + "' is not an element count");
          continue;
        }
        count = n;
      }
    }
    if (const NumberRule* r = RuleOf(c)) {
      // Lines with too few fields are not number-checked here, and only the first bad number of a
      // line is reported.
      if (f.size() >= static_cast<size_t>(r->first + r->count)) {
        for (int k = 0; k < r->count; ++k) {
          std::string why = CheckNumber(f[static_cast<size_t>(r->first + k)], *r);
          if (!why.empty()) {
            add(i, why);
            break;
          }
        }
      }
    }
    // Field 1, the name, travels with the value so that structure messages can name the list or
    // tree.
    st.Value(c, static_cast<int>(i + 1), 1, f.size() > 1 ? f[1] : std::string(), count);
  }
  st.End();
}

// --- the binary forms: walked with the engine's reader

void CheckBinary(const std::string& data, std::vector<ContentProblem>& out) {
  const uint8_t* d = reinterpret_cast<const uint8_t*>(data.data());
  std::unique_ptr<GxContentReaderBase> r = GxCreateContentReader(d, static_cast<uint32_t>(data.size()), false);
  // The magic given to ReadHeader is taken from the data itself: the bytes before the first 0, at
  // most 15 of them.
  std::string magic(data.data(), strnlen(data.data(), std::min<size_t>(data.size(), 15)));
  uint32_t version = 0;
  if (!r->ReadHeader(magic.c_str(), version)) return;  // the reader reports it
  auto* bin = static_cast<GxContentBinaryReader*>(r.get());
  Structure st(out);
  while (!r->IsEnd()) {
    const int col = static_cast<int>(bin->GetOffset()) + 1;
    const int c = r->PeekValueType();
    // An unknown code stops the walk, because the size of that value cannot be known.
    if (!KnownCode(c)) {
      out.push_back({1, col, "unknown value type code " + std::to_string(c)});
      return;
    }
    uint32_t count = 0;
    bool ok;
    // A list begin is read explicitly so that its count is available; its elements are then met
    // one by one in the loop. Every other value is skipped whole.
    if (c == VALTYPE_ListBegin) ok = r->ReadListBegin(nullptr, count);
    else ok = r->SkipValue();
    // On a reader failure the walk stops without calling End, so no "not closed" messages are
    // added on top of the reader's own.
    if (!ok || r->GetErrorCount()) return;  // the reader reports it when the file is read
    st.Value(c, 1, col, std::string(), count);
  }
  st.End();
}

}  // namespace

// Only text data, whose first byte is 'T', is trimmed. For "…abc\n\r\n\n", cut stops after "c" and
// keep moves to the next "\n", so "…abc\n" is kept. A trailing run without any LF, like "abc\r",
// leaves the length unchanged.
size_t TrimTrailingBlankLines(const std::string& data) {
  if (data.empty() || data[0] != 'T') return data.size();
  size_t n = data.size();
  size_t cut = n;
  // Walk back over lines that hold only CR, FF, LF (or nothing).
  while (cut > 0 && (data[cut - 1] == '\n' || data[cut - 1] == '\r' || data[cut - 1] == '\f')) --cut;
  if (cut == n) return n;
  // keep the line break that ends the last value
  size_t keep = cut;
  while (keep < n && data[keep] != '\n') ++keep;
  return keep < n ? keep + 1 : n;
}

// The first byte picks the path: 'T' means the text form, anything else is walked as a binary
// form.
std::vector<ContentProblem> CheckContent(const std::string& data) {
  std::vector<ContentProblem> out;
  if (!data.empty() && data[0] == 'T')
    CheckText(data, out);
  else
    CheckBinary(data, out);
  return out;
}
