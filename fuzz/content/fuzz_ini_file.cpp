/*
 * Parses any bytes as an INI file, then reads every parsed key back as integer, 64-bit integer,
 * boolean and string.
 */
#include "content/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  GxINIFile ini;
  ini.Parse(data, size);
  for (const auto& [key, value] : ini.Map()) {
    ini.GetInt(key, 0);
    ini.GetInt64(key, 0);
    ini.GetBool(key, false);
    ini.GetString(key, u"");
  }
  return 0;
}
