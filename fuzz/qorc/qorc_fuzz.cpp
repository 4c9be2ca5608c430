// Fuzzes the Qor compiler with arbitrary script bytes: every input must
// compile to token lines or diagnostics, without crashing or hanging, and
// keep one token line per source line; block positions and local labels
// point at lines of the script.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qorc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  qorc::Unit unit = qorc::CompileText(bytes, "fuzz.qor");
  // One token line per source line: a final line break ends the last line.
  const qorc::U16 text = qorc::DecodeSource(bytes);
  size_t lines = 0;
  for (char16_t c : text) lines += c == u'\n';
  if (!text.empty() && text.back() != u'\n') ++lines;
  if (unit.lines.size() != lines) std::abort();
  // Tokens only point at lines of the script.
  for (const qorc::Line& line : unit.lines)
    for (const qorc::Token& t : line.tokens)
      if (t.hasPos && (t.type == 36) && (t.pos[0].line < 0 || static_cast<size_t>(t.pos[0].line) >= unit.lines.size()))
        std::abort();
  for (const qorc::LabelDef& l : unit.localLabels)
    if (l.line < 0 || static_cast<size_t>(l.line) >= unit.lines.size()) std::abort();
  return 0;
}
