// Flat key = value settings files (system/sysconf.ini, setting.ini). No
// sections: every line with '=' adds one key; keys are case-sensitive and
// the first value of a key stays. Text is code page 932, or UTF-8 when the
// file starts with a byte-order mark.
#pragma once

#include <cstdint>
#include <map>

#include "base/gxstring.h"

class GxINIFile {
 public:
  virtual ~GxINIFile() = default;

  // Empties the map, then reads the file through the file layer (loose or
  // in a pack). False when it cannot be read ("File open error:%s\n" unless
  // quiet).
  bool Load(const GxString& path, bool quiet);
  // Parses text already in memory (bytes up to the first 0).
  void Parse(const uint8_t* data, size_t size);
  void Clear() { m_Map.clear(); }

  GxString GetString(const GxString& key, const GxString& def) const;
  int32_t GetInt(const GxString& key, int32_t def) const;
  int64_t GetInt64(const GxString& key, int64_t def) const;
  // True when the value's leading decimal number is not 0.
  bool GetBool(const GxString& key, bool def) const;
  bool Has(const GxString& key) const { return m_Map.count(key) != 0; }
  const std::map<GxString, GxString>& Map() const { return m_Map; }

  // Number parsing of values: blanks and tabs, a sign (also full-width),
  // 0x / 0b prefixes, otherwise decimal (a leading 0 is a decimal digit).
  static int64_t ParseNumber(GxStringView text);

 private:
  std::map<GxString, GxString> m_Map;
};
