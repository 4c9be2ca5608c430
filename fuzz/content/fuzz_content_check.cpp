// Fuzzes gxcontent's whole-file checks (structure, value codes, blank lines
// and number ranges of the text form; structure of the binary forms): any
// bytes give a list of problems, never a crash or a hang.
#include <cstdint>
#include <string>

#include "content_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bytes.resize(TrimTrailingBlankLines(bytes));
  CheckContent(bytes);
  return 0;
}
