// gxcontent's checks of a whole content file before anything is read into
// a loader: the text form line by line (value codes, blank lines, numbers
// that do not fit their type, binary data lines), and in every form the
// structure (lists and trees closed in order, list counts that the values
// can hold).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ContentProblem {
  int line = 1;  // text form: the line; binary forms: 1
  int col = 1;   // binary forms: the byte offset + 1
  std::string message;
};

// The text form may end in blank lines; they are not values. Returns the
// length of the data without them.
size_t TrimTrailingBlankLines(const std::string& data);

// Problems of the stream (its header already recognised); none when it is
// well formed.
std::vector<ContentProblem> CheckContent(const std::string& data);
