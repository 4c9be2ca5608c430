// A small JSON reader and writer for the motion description: values keep
// the line and column they were read from (for diagnostics), objects keep
// their member order, and numbers are written so that a float reads back to
// the same float. Besides standard JSON the reader accepts // and /* */
// comments.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace json {

struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool b = false;
  double num = 0;
  bool integral = false;  // written without fraction or exponent
  std::string str;        // UTF-8
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;
  int line = 0, col = 0;  // where the value starts
  std::vector<int> keyLines, keyCols;  // where each member's name starts

  static Value MakeNumber(double v);
  static Value MakeInt(int64_t v);
  static Value MakeString(std::string s);
  static Value MakeBool(bool v);
  static Value MakeArray() { Value v; v.kind = Array; return v; }
  static Value MakeObject() { Value v; v.kind = Object; return v; }
  Value& Add(std::string key, Value v);  // objects
  Value& Push(Value v);                  // arrays
  const Value* Find(const std::string& key) const;
  bool IsNumber() const { return kind == Number; }
};

// Parses text; on failure gives the position and the reason.
bool Parse(const std::string& text, Value& out, int& line, int& col, std::string& error);
// Pretty-printed: containers that fit in `width` columns stay on one line.
std::string Write(const Value& v, int width = 100);
// The shortest decimal form that reads back to the same float.
std::string FloatText(float f);

}  // namespace json
