// A small notation for building script programs in tests and benchmarks,
// token by token, without a compiler.
//
// One source line per token line. Tokens are separated by blanks:
//   *NAME            label declaration (first token of a line; '@' names are local)
//   > text           a text line (the rest of the line)
//   123  1.5  "s"    integer, decimal and string literals ("\"", "\\", "\n" escapes)
//   $name            variable ($name followed by '[' is an array variable)
//   name             a built-in name when followed by '(' or when it is one of
//                    the default built-ins (stored in lower case), else an
//                    unrecognized word (layer command shorthand); a name with
//                    a '.' is always a word
//   #name            always a built-in name
//   IF ELSE WHILE FOR DO CONTINUE BREAK NULL ARRAY DEFINE BUILTIN STATIC GLOBAL
//   EXTERN NOSAVE INGAME PERMAN   keywords
//   EXPR BP CMD END  expression start (20), breakpoint, command start, end of script
//   operators        + - * / % : == != > >= < <= & | ^ ~ << >> ! && || ++ --
//                    = += := -= *= /= %= &= |= ^= ( ) [ ] { } , ; ?
//                    (+ and - are unary where no term stands to their left;
//                    ++ and -- are postfix after a variable or ']')
// Directives (they produce no line):
//   .script NAME                         the lines that follow belong to script NAME
//   .var NAME SCOPE [VALUE] [[N]]        a variable definition (scope 1..4 in the
//                                        current script, else global); VALUE is a
//                                        literal without blanks or NULL, [N] an
//                                        array size
//   .builtin NAME INDEX                  a built-in definition
// IF/ELSE positions and block ends are resolved as the compiler does: an IF's
// position 1 is the token after the '(' that follows it, an ELSE's position 1
// likewise for ELSE IF or line -1 for a plain ELSE, every '{' gets the position
// of its '}', and a '}' closing an IF or ELSE block carries 3 or 4.
#pragma once

#include <string>

#include "script/qor.h"

namespace qor_test {

// Adds the scripts, labels and definitions of the source to the engine.
// Returns an empty string, or a description of the first malformed line.
std::string Assemble(GxQor& qor, const std::string& source);

}  // namespace qor_test
