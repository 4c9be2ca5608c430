/*
 * Parses the two flat settings files into GxSystemConfig: ReadKeys yields key/value pairs in file
 * order, and each loader matches known keys, ignoring others. Run after LoadSystemIni,
 * LoadSettingIni's SaveToMyDocuments overrides the sysconf value, while m_SaveToMyDocumentsIni
 * keeps it.
 */
#include "core/config.h"

#include <fstream>
#include <sstream>

// Minimal reading of the flat key = value files; the full INI reader and the
// complete key tables replace this.
namespace {

bool ReadKeys(const char* path, std::vector<std::pair<std::string, std::string>>& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::string line;
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto eq = line.find('=');
    // Skips lines without '=' and lines starting with ';'. The key ends at the first '=', so a
    // value may contain '='.
    if (eq == std::string::npos || line.empty() || line[0] == ';') continue;
    auto trim = [](std::string s) {
      size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
      return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    std::string v = trim(line.substr(eq + 1));
    // One pair of enclosing quotes is stripped: "a b" becomes a b.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    out.emplace_back(trim(line.substr(0, eq)), v);
  }
  return true;
}

}  // namespace

bool GxSystemConfig::LoadSystemIni() {
  std::vector<std::pair<std::string, std::string>> kv;
  if (!ReadKeys("system/sysconf.ini", kv)) return false;
  // A repeated key's last value wins.
  for (auto& [k, v] : kv) {
    if (k == "APP_TITLE") m_AppTitle = GxUtf8ToUtf16(v);
    else if (k == "APP_SAVEDIR") m_AppSaveDir = GxUtf8ToUtf16(v);
    else if (k == "SAVE_TO_MYDOCUMENTS") m_SaveToMyDocuments = m_SaveToMyDocumentsIni = std::atoi(v.c_str()) != 0;
  }
  return true;
}

bool GxSystemConfig::LoadSettingIni() {
  std::vector<std::pair<std::string, std::string>> kv;
  if (!ReadKeys("setting.ini", kv)) return false;
  for (auto& [k, v] : kv) {
    // atoi reads a leading integer: "2" is true; "yes" or empty is false.
    bool b = std::atoi(v.c_str()) != 0;
    if (k == "DebugModeFlag") m_DebugModeFlag = b;
    else if (k == "DebugConsoleFlag") m_DebugConsoleFlag = b;
    else if (k == "AutoCompile") m_AutoCompile = b;
    else if (k == "SaveToMyDocuments") m_SaveToMyDocuments = b;
    else if (k == "SkipSlightError") m_SkipSlightError = b;
    else if (k == "CleanErrorLog") m_CleanErrorLog = b;
  }
  return true;
}

bool GxUserConfig::Save(GxCore*) { return true; }
// Always false, leaving defaults.
bool GxUserConfig::Load(GxCore*) { return false; }
