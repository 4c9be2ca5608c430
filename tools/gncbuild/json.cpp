#include "json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace json {

Value Value::MakeNumber(double v) {
  Value r;
  r.kind = Number;
  r.num = v;
  return r;
}
// Stored as a double with the integral flag set, so Scalar prints it with %lld and no fraction.
Value Value::MakeInt(int64_t v) {
  Value r = MakeNumber(static_cast<double>(v));
  r.integral = true;
  return r;
}
Value Value::MakeString(std::string s) {
  Value r;
  r.kind = String;
  r.str = std::move(s);
  return r;
}
Value Value::MakeBool(bool v) {
  Value r;
  r.kind = Bool;
  r.b = v;
  return r;
}
Value& Value::Add(std::string key, Value v) {
  members.emplace_back(std::move(key), std::move(v));
  return members.back().second;
}
Value& Value::Push(Value v) {
  items.push_back(std::move(v));
  return items.back();
}
// Linear search giving the first match. Objects from the reader never hold a name twice.
const Value* Value::Find(const std::string& key) const {
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

// --- reading ------------------------------------------------------------------------------

namespace {

// Keeps a reference to the text, so the text must outlive the reader.
class Reader {
 public:
  explicit Reader(const std::string& t) : m_T(t) {}

  // The whole text must be one value, optionally surrounded by white space and comments.
  bool Document(Value& out) {
    if (!Skip()) return false;
    if (!ParseValue(out, 0)) return false;
    if (!Skip()) return false;
    if (m_Pos < m_T.size()) return Fail("unexpected text after the end of the document");
    return true;
  }
  // Position of the next character, 1-based. After a failure it points where the error was found.
  int line = 1, col = 1;
  std::string error;

 private:
  static constexpr int kMaxDepth = 512;

  bool Fail(const std::string& why) {
    error = why;
    return false;
  }
  char Peek() const { return m_Pos < m_T.size() ? m_T[m_Pos] : '\0'; }
  // Advances one byte and keeps line and col current; at the end of the text it does nothing.
  void Step() {
    if (m_Pos >= m_T.size()) return;
    if (m_T[m_Pos] == '\n') {
      ++line;
      col = 1;
    } else if ((static_cast<unsigned char>(m_T[m_Pos]) & 0xC0) != 0x80) {
      ++col;  // columns count characters, not UTF-8 bytes
    }
    ++m_Pos;
  }
  // white space and comments
  bool Skip() {
    for (;;) {
      const char c = Peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        Step();
      } else if (c == '/' && m_Pos + 1 < m_T.size() && m_T[m_Pos + 1] == '/') {
        while (m_Pos < m_T.size() && Peek() != '\n') Step();
      } else if (c == '/' && m_Pos + 1 < m_T.size() && m_T[m_Pos + 1] == '*') {
        Step();
        Step();
        while (m_Pos < m_T.size() && !(Peek() == '*' && m_Pos + 1 < m_T.size() && m_T[m_Pos + 1] == '/')) Step();
        if (m_Pos >= m_T.size()) return Fail("a comment is not closed");
        Step();
        Step();
      } else {
        return true;
      }
    }
  }
  // Matches only the word's bytes. "trueX" takes "true" and then fails on the X at the next
  // separator check.
  bool Literal(const char* word) {
    const size_t n = std::strlen(word);
    if (m_T.compare(m_Pos, n, word) != 0) return false;
    for (size_t i = 0; i < n; ++i) Step();
    return true;
  }
  bool ParseValue(Value& v, int depth) {
    if (depth > kMaxDepth) return Fail("nested too deeply");
    // The position is recorded before parsing, so diagnostics can point at the start of the value.
    v.line = line;
    v.col = col;
    const char c = Peek();
    if (c == '{') return ParseObject(v, depth);
    if (c == '[') return ParseArray(v, depth);
    if (c == '"') {
      v.kind = Value::String;
      return ParseString(v.str);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return ParseNumber(v);
    if (Literal("true")) {
      v.kind = Value::Bool;
      v.b = true;
      return true;
    }
    if (Literal("false")) {
      v.kind = Value::Bool;
      return true;
    }
    // null leaves v at its default kind.
    if (Literal("null")) return true;
    if (m_Pos >= m_T.size()) return Fail("the document ends where a value should follow");
    return Fail(std::string("unexpected character '") + c + "'");
  }
  bool ParseObject(Value& v, int depth) {
    v.kind = Value::Object;
    Step();
    if (!Skip()) return false;
    if (Peek() == '}') {
      Step();
      return true;
    }
    for (;;) {
      if (!Skip()) return false;
      if (Peek() != '"') return Fail("a member name in double quotes is expected");
      // The key's position is kept for keyLines and keyCols and for the duplicate error below.
      const int kl = line, kc = col;
      std::string key;
      if (!ParseString(key)) return false;
      for (size_t i = 0; i < v.members.size(); ++i)
        if (v.members[i].first == key) {
          // Rewinds the reported position to the second occurrence of the key, so the error points
          // at it rather than past it.
          line = kl;
          col = kc;
          return Fail("'" + key + "' is given twice in this object");
        }
      if (!Skip()) return false;
      if (Peek() != ':') return Fail("':' is expected after a member name");
      Step();
      if (!Skip()) return false;
      Value item;
      if (!ParseValue(item, depth + 1)) return false;
      v.members.emplace_back(std::move(key), std::move(item));
      // keyLines and keyCols stay parallel to members, one entry per member.
      v.keyLines.push_back(kl);
      v.keyCols.push_back(kc);
      if (!Skip()) return false;
      if (Peek() == ',') {
        Step();
        continue;
      }
      if (Peek() == '}') {
        Step();
        return true;
      }
      return Fail("',' or '}' is expected");
    }
  }
  bool ParseArray(Value& v, int depth) {
    v.kind = Value::Array;
    Step();
    if (!Skip()) return false;
    if (Peek() == ']') {
      Step();
      return true;
    }
    for (;;) {
      if (!Skip()) return false;
      Value item;
      if (!ParseValue(item, depth + 1)) return false;
      v.items.push_back(std::move(item));
      if (!Skip()) return false;
      if (Peek() == ',') {
        Step();
        continue;
      }
      if (Peek() == ']') {
        Step();
        return true;
      }
      return Fail("',' or ']' is expected");
    }
  }
  // Standard UTF-8 encoding; for example, 0xE9 becomes 0xC3 0xA9.
  static void PutUtf8(std::string& s, uint32_t cp) {
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  // Reads exactly four hex digits of either case, so "00e9" gives 0xE9.
  bool Hex4(uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = Peek();
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return Fail("\\u needs four hexadecimal digits");
      v = v * 16 + static_cast<uint32_t>(d);
      Step();
    }
    return true;
  }
  // Plain bytes are copied as they are; escapes are decoded into UTF-8.
  bool ParseString(std::string& s) {
    Step();  // the opening quote
    for (;;) {
      if (m_Pos >= m_T.size()) return Fail("a string is not closed");
      const char c = Peek();
      if (c == '"') {
        Step();
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character inside a string (write \\n, \\t ...)");
      if (c != '\\') {
        s += c;
        Step();
        continue;
      }
      Step();
      const char e = Peek();
      Step();
      switch (e) {
        case '"': s += '"'; break;
        case '\\': s += '\\'; break;
        case '/': s += '/'; break;
        case 'b': s += '\b'; break;
        case 'f': s += '\f'; break;
        case 'n': s += '\n'; break;
        case 'r': s += '\r'; break;
        case 't': s += '\t'; break;
        case 'u': {
          uint32_t cp;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00 && Peek() == '\\' && m_Pos + 1 < m_T.size() && m_T[m_Pos + 1] == 'u') {
            Step();
            Step();
            uint32_t lo;
            if (!Hex4(lo)) return false;
            if (lo >= 0xDC00 && lo < 0xE000) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            } else {
              // If the second escape is no low surrogate, the high one becomes U+FFFD and the
              // second is processed on its own.
              PutUtf8(s, 0xFFFD);
              cp = lo;
            }
          }
          if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;  // a lone surrogate
          PutUtf8(s, cp);
          break;
        }
        default:
          return Fail(std::string("unknown escape '\\") + e + "'");
      }
    }
  }
  // Digits are checked first; strtod then converts the whole span.
  bool ParseNumber(Value& v) {
    const size_t start = m_Pos;
    bool fraction = false;
    if (Peek() == '-') Step();
    if (!(Peek() >= '0' && Peek() <= '9')) return Fail("a digit is expected");
    while (Peek() >= '0' && Peek() <= '9') Step();
    if (Peek() == '.') {
      fraction = true;
      Step();
      if (!(Peek() >= '0' && Peek() <= '9')) return Fail("a digit is expected after '.'");
      while (Peek() >= '0' && Peek() <= '9') Step();
    }
    if (Peek() == 'e' || Peek() == 'E') {
      fraction = true;
      Step();
      if (Peek() == '+' || Peek() == '-') Step();
      if (!(Peek() >= '0' && Peek() <= '9')) return Fail("a digit is expected in the exponent");
      while (Peek() >= '0' && Peek() <= '9') Step();
    }
    const std::string text = m_T.substr(start, m_Pos - start);
    v.kind = Value::Number;
    v.num = std::strtod(text.c_str(), nullptr);
    // Only numbers without '.' or an exponent count as integral, so 1e2 is not integral even
    // though its value is whole.
    v.integral = !fraction;
    // A value such as 1e999 overflows to infinity and is rejected.
    if (!std::isfinite(v.num)) return Fail("the number is too large");
    return true;
  }

  const std::string& m_T;
  size_t m_Pos = 0;
};

}  // namespace

// out is reset first. The error position and message are copied out only on failure.
bool Parse(const std::string& text, Value& out, int& line, int& col, std::string& error) {
  Reader r(text);
  out = Value{};
  if (r.Document(out)) return true;
  line = r.line;
  col = r.col;
  error = r.error;
  return false;
}

// --- writing ------------------------------------------------------------------------------

std::string FloatText(float f) {
  // Zero is handled first so that -0 keeps its sign, which %g with a comparison would not tell
  // apart.
  if (f == 0) return std::signbit(f) ? "-0" : "0";
  char buf[48];
  // Tries 6 to 9 significant digits and keeps the first text that reads back to f; 9 digits always
  // suffice for a float. For 0.1f, "%.6g" gives "0.1", which reads back equal, so "0.1" is
  // written.
  for (int precision = 6; precision <= 9; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(f));
    // compared the way the reader takes numbers: as doubles, then to float
    if (static_cast<float>(std::strtod(buf, nullptr)) == f) break;
  }
  return buf;
}

namespace {

void Quote(std::string& out, const std::string& s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Arrays and objects are not handled here; Inline and Pretty take care of them.
void Scalar(std::string& out, const Value& v) {
  switch (v.kind) {
    case Value::Null: out += "null"; break;
    case Value::Bool: out += v.b ? "true" : "false"; break;
    case Value::Number:
      if (v.integral) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v.num));
        out += buf;
      } else {
        // Non-integral numbers are narrowed to float before printing, so they are written at float
        // precision.
        out += FloatText(static_cast<float>(v.num));
      }
      break;
    case Value::String: Quote(out, v.str); break;
    default: break;
  }
}

// Writes the value on one line, using ", " between elements and ": " after names.
void Inline(std::string& out, const Value& v) {
  if (v.kind == Value::Array) {
    out += '[';
    for (size_t i = 0; i < v.items.size(); ++i) {
      if (i) out += ", ";
      Inline(out, v.items[i]);
    }
    out += ']';
  } else if (v.kind == Value::Object) {
    out += '{';
    for (size_t i = 0; i < v.members.size(); ++i) {
      if (i) out += ", ";
      Quote(out, v.members[i].first);
      out += ": ";
      Inline(out, v.members[i].second);
    }
    out += '}';
  } else {
    Scalar(out, v);
  }
}

// used counts the columns already taken on the current line. The one-line form is kept when it
// fits within width, and empty containers are always written as [] or {}.
void Pretty(std::string& out, const Value& v, int indent, int width, size_t used) {
  if (v.kind != Value::Array && v.kind != Value::Object) {
    Scalar(out, v);
    return;
  }
  std::string flat;
  Inline(flat, v);
  if (static_cast<int>(used + flat.size()) <= width || (v.items.empty() && v.members.empty())) {
    out += flat;
    return;
  }
  const std::string pad(static_cast<size_t>(indent + 2), ' ');
  out += v.kind == Value::Array ? "[\n" : "{\n";
  const size_t n = v.kind == Value::Array ? v.items.size() : v.members.size();
  for (size_t i = 0; i < n; ++i) {
    out += pad;
    // The member name and ": " are counted so the nested value knows how much of the line is left.
    size_t lineUsed = pad.size();
    if (v.kind == Value::Object) {
      const size_t before = out.size();
      Quote(out, v.members[i].first);
      out += ": ";
      lineUsed += out.size() - before;
    }
    // One extra column is reserved for the comma that may follow. At top level a member "position"
    // arrives with 2 + 12 + 1 = 15 columns used, so its one-line form must fit in 65 columns when
    // width is 80.
    Pretty(out, v.kind == Value::Array ? v.items[i] : v.members[i].second, indent + 2, width, lineUsed + 1);
    if (i + 1 < n) out += ',';
    out += '\n';
  }
  out += std::string(static_cast<size_t>(indent), ' ');
  out += v.kind == Value::Array ? "]" : "}";
}

}  // namespace

// Ends the text with a newline.
std::string Write(const Value& v, int width) {
  std::string out;
  Pretty(out, v, 0, width, 0);
  out += '\n';
  return out;
}

}  // namespace json
