// The environment every script compiles in (the built-in table, constants,
// global scopes, characters and their hash), the entry points that compile
// one script, and decoding source files.
#include <algorithm>
#include <cstring>

#include "base/gxstring.h"
#include "qorc_compiler.h"

namespace qorc {

// ---------------------------------------------------------------------------

const BuiltinEntry* Environment::FindBuiltin(const U16& lowerName) const {
  // Known commands are searched before declared ones. A declared name equal to a known one in
  // lowercase is therefore never returned from the declared table.
  if (known) {
    auto it = known->map.find(lowerName);
    if (it != known->map.end()) return &it->second;
  }
  auto it = declared.map.find(lowerName);
  return it == declared.map.end() ? nullptr : &it->second;
}

std::vector<U16> Environment::BuiltinNames() const {
  std::vector<U16> out;
  ForEachBuiltin([&](const U16& n, const BuiltinEntry&) { out.push_back(n); });
  return out;
}

const Character* Environment::FindCharacter(const U16& name) const {
  // Linear search with an exact, case-sensitive comparison of names.
  for (const Character& c : characters)
    if (c.name == name) return &c;
  return nullptr;
}

void Environment::SetBuiltins(const std::vector<BuiltinDecl>& declarations) {
  // The known table is built once and shared by every Environment through the shared_ptr. Names
  // are keyed in lowercase and the first command with a given lowercase name wins. Indexes follow
  // insertion order, counting 0, 1, 2 over the names kept.
  static const std::shared_ptr<const BuiltinTable> kKnown = [] {
    auto t = std::make_shared<BuiltinTable>();
    for (const CommandInfo& c : KnownCommands()) {
      U16 lower = Lower(FromUtf8(c.name));
      if (t->map.count(lower)) continue;
      BuiltinEntry e;
      e.index = static_cast<int32_t>(t->order.size());
      e.minArgs = c.minArgs;
      e.maxArgs = c.maxArgs;
      e.kinds = c.kinds;
      e.set = c.set;
      e.block = c.block;
      e.name = FromUtf8(c.name);
      t->map.emplace(lower, e);
      t->charSets.push_back(NameCharSet(lower));
      t->order.push_back(lower);
    }
    return t;
  }();
  known = kKnown;
  // The declared table is rebuilt on each call, and a declaration that repeats a known or earlier
  // declared name is dropped. Indexes continue after the known ones: with N known names, the first
  // kept declaration gets N and the next N+1.
  declared = BuiltinTable();
  for (const BuiltinDecl& d : declarations) {
    U16 lower = Lower(d.name);
    if (FindBuiltin(lower)) continue;
    BuiltinEntry e;
    e.index = static_cast<int32_t>(known->order.size() + declared.order.size());
    e.minArgs = d.minArgs;
    e.maxArgs = d.maxArgs;
    e.set = 2;
    e.name = d.name;
    declared.map.emplace(lower, e);
    declared.charSets.push_back(NameCharSet(lower));
    declared.order.push_back(lower);
  }
}

namespace {
// Hashes byte by byte: each byte is xored into the 64-bit state, which is then multiplied by a
// fixed constant.
struct Hasher {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  void Int(int64_t v) { Bytes(&v, sizeof v); }
  void Str(const U16& s) {
    // The length goes in before the bytes, so the strings "ab","c" and "a","bc" hash differently.
    Int(static_cast<int64_t>(s.size()));
    Bytes(s.data(), s.size() * 2);
  }
  // Every field is hashed whatever the kind, so values that differ only in fields their kind does
  // not use still hash differently.
  void Val(const Value& v) {
    Int(v.kind);
    Int(v.i);
    Bytes(&v.f, sizeof v.f);
    Str(v.s);
    Int(static_cast<int64_t>(v.elems.size()));
    for (const Value& e : v.elems) Val(e);
  }
};
}  // namespace

// Folds the version text, every builtin's name, index and argument bounds, the defines, the global
// scopes and the characters into one value. A change to any of them gives a different result,
// collisions aside.
uint64_t Environment::Hash() const {
  Hasher h;
  h.Str(u"qorc-env-2 " + FromUtf8(TESS_VERSION));
  ForEachBuiltin([&](const U16& n, const BuiltinEntry& e) {
    h.Str(n);
    h.Int(e.index);
    h.Int(e.minArgs);
    h.Int(e.maxArgs);
  });
  std::vector<std::pair<U16, const Value*>> defs;
  for (const auto& [k, v] : defines) defs.emplace_back(k, &v);
  // Defines and global scopes are sorted by name first, so the value depends only on their
  // contents, not on the order their containers yield them.
  std::sort(defs.begin(), defs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [k, v] : defs) {
    h.Str(k);
    h.Val(*v);
  }
  std::vector<std::pair<U16, int32_t>> scopes(globalScopes.begin(), globalScopes.end());
  std::sort(scopes.begin(), scopes.end());
  for (const auto& [k, v] : scopes) {
    h.Str(k);
    h.Int(v);
  }
  // haveCharacters is hashed on its own, so an empty list with the flag set differs from one with
  // the flag clear.
  h.Int(haveCharacters);
  for (const Character& c : characters) {
    h.Str(c.name);
    h.Str(c.standPath);
    h.Str(c.voicePath);
  }
  return h.h;
}

void ScanDeclarations(const U16& source, Unit& unit) {
  // Declarations are scanned against an environment holding only the known commands, built once.
  static const Environment kEmpty = [] {
    Environment e;
    e.SetBuiltins({});
    return e;
  }();
  // Scanning runs into a scratch unit; only builtins, defines and global variables are moved back,
  // so every other field of unit is left as it was.
  Unit scratch;
  scratch.scriptName = unit.scriptName;
  Compiler c(source, kEmpty, scratch, true);
  c.Run();
  unit.builtins = std::move(scratch.builtins);
  unit.defines = std::move(scratch.defines);
  unit.globalVars = std::move(scratch.globalVars);
}

void CompileUnit(const U16& source, const Environment& env, Unit& unit) {
  // Every output is cleared first, so a Unit can be compiled again in place.
  unit.lines.clear();
  unit.globalLabels.clear();
  unit.localLabels.clear();
  unit.globalVars.clear();
  unit.staticVars.clear();
  unit.builtins.clear();
  unit.defines.clear();
  unit.refs.clear();
  unit.diags.clear();
  unit.errors = unit.warnings = 0;
  Compiler c(source, env, unit, false);
  c.Run();
  // Lines of files that are not UTF-8 or whose last line has no line break
  // are all kept; nothing more to do.
}

// Two passes over the same text. The first collects the file's own builtin, define and global
// declarations; the second compiles against an environment built from them.
Unit CompileText(const std::string& bytes, const std::string& name) {
  U16 text = DecodeSource(bytes);
  Unit decl;
  ScanDeclarations(text, decl);
  Environment env;
  env.SetBuiltins(decl.builtins);
  for (const DefineDecl& d : decl.defines) env.defines.emplace(d.name, d.value);
  for (const VarDef& v : decl.globalVars) env.globalScopes.emplace(v.name, v.scope);
  Unit unit;
  unit.relPath = name;
  unit.displayPath = name;
  unit.scriptName = ScriptNameOf(name);
  CompileUnit(text, env, unit);
  return unit;
}

// Example: "Scripts\\Main.QOR" becomes "scripts/main". The extension is removed only from a path
// longer than four characters, so ".qor" by itself stays.
U16 ScriptNameOf(const std::string& relPath) {
  std::string p = relPath;
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.size() > 4) {
    std::string ext = p.substr(p.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".qor") p.resize(p.size() - 4);
  }
  return Lower(FromUtf8(p));
}

U16 DecodeSource(const std::string& bytes, const char** encoding) {
  auto set = [&](const char* e) {
    if (encoding) *encoding = e;
  };
  // A leading FF FE means UTF-16LE: the bytes after it are read in little-endian pairs, and an odd
  // final byte is dropped.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    set("UTF-16LE");
    U16 out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return out;
  }
  size_t start = 0;
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
      static_cast<unsigned char>(bytes[2]) == 0xBF)
    start = 3;
  // Valid UTF-8?
  bool valid = true;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + start;
  const unsigned char* e = reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size();
  while (p < e) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    // Lead bytes C2–DF take one continuation byte, E0–EF take two and F0–F4 take three. Any other
    // byte of 0x80 or more, including a stray continuation byte, C0 or C1, is invalid.
    int n = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : -1;
    // e - p <= n means fewer than n continuation bytes remain after the lead byte.
    if (n < 0 || e - p <= n) {
      valid = false;
      break;
    }
    for (int k = 1; k <= n; ++k)
      if ((p[k] & 0xC0) != 0x80) {
        valid = false;
        break;
      }
    if (!valid) break;
    p += n + 1;
  }
  if (valid || start == 3) {
    set("UTF-8");
    return GxUtf8ToUtf16(std::string_view(bytes).substr(start));
  }
  set("Shift-JIS");
  // Anything that is not UTF-16LE or UTF-8 is decoded as Shift-JIS from its first byte.
  return GxSjisToUtf16(bytes);
}


}  // namespace qorc
