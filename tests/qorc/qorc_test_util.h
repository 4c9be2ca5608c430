// Helpers of the compiler tests.
#pragma once

#include <string>
#include <vector>

#include "qorc.h"

namespace qorc_test {

struct Run {
  int rc = -1;
  std::string out;
  std::string err;
};

// Runs a program with arguments (no shell) and captures its output.
Run RunProgram(const std::vector<std::string>& argv);

// The diagnostics of a unit as "LINE:COL: error: message" lines.
std::string DiagText(const qorc::Unit& u);
std::string DiagText(const std::vector<qorc::Diagnostic>& diags);

// The token lines of a unit as text, one line per source line.
std::vector<std::string> LineTexts(const qorc::Unit& u);

}  // namespace qorc_test
