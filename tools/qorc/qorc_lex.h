// Lexical tokens of Qor code lines (internal to the compiler).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qorc.h"

namespace qorc {

enum class Lx : uint8_t {
  End,      // end of the line
  Ident,    // a name (may contain '.' and non-ASCII letters)
  Var,      // $name
  Int,
  Float,
  Str,      // "..." (text holds the decoded value)
  Heredoc,  // <<<NAME (text holds the name; filled in later)
  Op,       // an operator or bracket; op holds the token type code
};

struct LexTok {
  Lx kind = Lx::End;
  uint32_t op = 0;  // token type code for Op (binary forms for + and -)
  int64_t i = 0;
  double f = 0;
  U16 text;
  int32_t col = 0;  // UTF-16 index in the source line
  int32_t heredoc = -1;  // index of the here-document for Heredoc
  // An Int of 9223372036854775808: valid only right after a unary minus
  // (the smallest 64-bit integer); i holds that value.
  bool int64MinMagnitude = false;
};

struct LexError {
  int32_t col = 0;
  std::string message;
};

// Splits a code line (starting at index start of the line) into tokens.
// Stops at a "//" comment. Returns false with err on the first error.
bool LexCodeLine(const U16& line, size_t start, std::vector<LexTok>& out, LexError& err);

bool IsKeyword(const U16& upperName, uint32_t* tokenType = nullptr);
// The edit distance of two names when it is below limit, else limit (the
// suggestions only want near names, so far ones cost little).
size_t EditDistance(const U16& a, const U16& b, size_t limit = 3);
// The characters of a name as a set of bits (letters folded to one case),
// and a cheap test before EditDistance: false when the two names are limit
// or more edits apart, because one has that many characters the other lacks.
uint64_t NameCharSet(const U16& s);
bool MayBeNear(uint64_t setA, uint64_t setB, size_t limit = 3);
U16 Upper(const U16& s);
U16 Lower(const U16& s);
std::string ToUtf8(const U16& s);
U16 FromUtf8(const std::string& s);

}  // namespace qorc
