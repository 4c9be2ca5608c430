// Building a script folder: finding the scripts, the declaration pass, the
// incremental cache, compiling (in parallel), linking and the checks that
// need the whole program or the game folder, and writing the code file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "base/gxstring.h"
#include "qorc.h"
#include "qorc_lex.h"

#include "content/file.h"
#include "content/ini_file.h"
#define QORC_HAVE_FILE_LAYER 1

namespace fs = std::filesystem;

namespace qorc {

std::string FormatDiagnostic(const Diagnostic& d) {
  std::string s = d.file;
  if (d.line > 0) {
    s += ":" + std::to_string(d.line);
    if (d.col > 0) s += ":" + std::to_string(d.col);
  }
  s += d.sev == Severity::Error ? ": error: " : ": warning: ";
  s += d.message;
  return s;
}

namespace {

constexpr const char* kCacheMagic = "QORCMOD6";

// ---------------------------------------------------------------------------
// The cache file (modlist.dat): one record per script that compiled without
// errors, with its size, modification time and the environment hash it was
// compiled under.

class Out {
 public:
  void U8(uint8_t v) { m_Buf.push_back(static_cast<char>(v)); }
  void I32(int32_t v) { Raw(&v, 4); }
  void I64(int64_t v) { Raw(&v, 8); }
  void U64(uint64_t v) { Raw(&v, 8); }
  void F64(double v) { Raw(&v, 8); }
  void Str(const U16& s) {
    I32(static_cast<int32_t>(s.size()));
    Raw(s.data(), s.size() * 2);
  }
  void Str8(const std::string& s) {
    I32(static_cast<int32_t>(s.size()));
    Raw(s.data(), s.size());
  }
  void Raw(const void* p, size_t n) { m_Buf.append(static_cast<const char*>(p), n); }
  std::string m_Buf;
};

class In {
 public:
  In(const char* p, size_t n) : m_P(p), m_E(p + n) {}
  bool ok = true;
  uint8_t U8() {
    uint8_t v = 0;
    Raw(&v, 1);
    return v;
  }
  int32_t I32() {
    int32_t v = 0;
    Raw(&v, 4);
    return v;
  }
  int64_t I64() {
    int64_t v = 0;
    Raw(&v, 8);
    return v;
  }
  uint64_t U64() {
    uint64_t v = 0;
    Raw(&v, 8);
    return v;
  }
  double F64() {
    double v = 0;
    Raw(&v, 8);
    return v;
  }
  size_t Count(size_t unit) {
    int32_t n = I32();
    if (n < 0 || static_cast<size_t>(n) * unit > static_cast<size_t>(m_E - m_P)) {
      ok = false;
      return 0;
    }
    return static_cast<size_t>(n);
  }
  U16 Str() {
    size_t n = Count(2);
    U16 s(n, u'\0');
    Raw(s.data(), n * 2);
    return s;
  }
  std::string Str8() { return std::string(View()); }
  std::string_view View() {
    size_t n = Count(1);
    if (!ok) return {};
    std::string_view v(m_P, n);
    m_P += n;
    return v;
  }
  void Raw(void* p, size_t n) {
    if (!ok || static_cast<size_t>(m_E - m_P) < n) {
      ok = false;
      return;
    }
    std::memcpy(p, m_P, n);
    m_P += n;
  }

 private:
  const char* m_P;
  const char* m_E;
};

void PutValue(Out& o, const Value& v) {
  o.U8(v.kind);
  o.I64(v.i);
  o.F64(v.f);
  o.Str(v.s);
  o.I32(static_cast<int32_t>(v.elems.size()));
  for (const Value& e : v.elems) PutValue(o, e);
}

bool GetValue(In& in, Value& v, int depth) {
  if (depth > 64) return in.ok = false;
  v.kind = static_cast<Value::Kind>(in.U8());
  v.i = in.I64();
  v.f = in.F64();
  v.s = in.Str();
  size_t n = in.Count(1);
  v.elems.resize(n);
  for (Value& e : v.elems)
    if (!GetValue(in, e, depth + 1)) return false;
  return in.ok;
}

// A cached script is stored in two parts: what the link step needs
// (declarations, global labels, references, warnings), read at every build,
// and its lines, read only when a code file is written.
void PutMeta(Out& o, const Unit& u) {
  auto labels = [&](const std::vector<LabelDef>& v) {
    o.I32(static_cast<int32_t>(v.size()));
    for (const LabelDef& l : v) {
      o.Str(l.name);
      o.I32(l.line);
      o.I32(l.pos);
      o.I32(l.col);
    }
  };
  labels(u.globalLabels);
  o.I32(static_cast<int32_t>(u.globalVars.size()));
  for (const VarDef& d : u.globalVars) {
    o.Str(d.name);
    o.I32(d.arraySize);
    o.I32(d.scope);
    PutValue(o, d.value);
    o.I32(d.line);
    o.I32(d.col);
  }
  o.I32(static_cast<int32_t>(u.builtins.size()));
  for (const BuiltinDecl& b : u.builtins) {
    o.Str(b.name);
    o.I32(b.minArgs);
    o.I32(b.maxArgs);
    o.I32(b.line);
    o.I32(b.col);
  }
  o.I32(static_cast<int32_t>(u.defines.size()));
  for (const DefineDecl& d : u.defines) {
    o.Str(d.name);
    PutValue(o, d.value);
    o.I32(d.line);
    o.I32(d.col);
  }
  o.I32(static_cast<int32_t>(u.refs.size()));
  for (const Reference& r : u.refs) {
    o.U8(r.kind);
    o.U8(static_cast<uint8_t>(r.media));
    o.Str(r.text);
    o.Str(r.owner);
    o.Str(r.command);
    o.I32(r.line);
    o.I32(r.col);
  }
  o.I32(static_cast<int32_t>(u.diags.size()));
  for (const Diagnostic& d : u.diags) {
    o.U8(static_cast<uint8_t>(d.sev));
    o.I32(d.line);
    o.I32(d.col);
    o.Str8(d.message);
  }
}

void PutLines(Out& o, const Unit& u) {
  o.I32(static_cast<int32_t>(u.lines.size()));
  for (const Line& l : u.lines) {
    o.I32(static_cast<int32_t>(l.tokens.size()));
    for (const Token& t : l.tokens) {
      o.I32(static_cast<int32_t>(t.type | (t.scope << 16)));
      o.I64(t.ival);
      o.U8(static_cast<uint8_t>((t.hasPos ? 1 : 0) | (t.hasStr ? 2 : 0)));
      if (t.hasPos)
        for (const Pos& p : t.pos) {
          o.I32(p.line);
          o.I32(p.pos);
        }
      if (t.hasStr) o.Str(t.str);
    }
  }
  o.I32(static_cast<int32_t>(u.localLabels.size()));
  for (const LabelDef& l : u.localLabels) {
    o.Str(l.name);
    o.I32(l.line);
    o.I32(l.pos);
    o.I32(l.col);
  }
  o.I32(static_cast<int32_t>(u.staticVars.size()));
  for (const VarDef& d : u.staticVars) {
    o.Str(d.name);
    o.I32(d.arraySize);
    o.I32(d.scope);
    PutValue(o, d.value);
    o.I32(d.line);
    o.I32(d.col);
  }
}

void GetLabels(In& in, std::vector<LabelDef>& v) {
  v.resize(in.Count(16));
  for (LabelDef& l : v) {
    l.name = in.Str();
    l.line = in.I32();
    l.pos = in.I32();
    l.col = in.I32();
  }
}

bool GetVars(In& in, std::vector<VarDef>& v) {
  v.resize(in.Count(16));
  for (VarDef& d : v) {
    d.name = in.Str();
    d.arraySize = in.I32();
    d.scope = in.I32();
    if (!GetValue(in, d.value, 0)) return false;
    d.line = in.I32();
    d.col = in.I32();
  }
  return in.ok;
}

bool GetMeta(In& in, Unit& u) {
  GetLabels(in, u.globalLabels);
  if (!GetVars(in, u.globalVars)) return false;
  u.builtins.resize(in.Count(16));
  for (BuiltinDecl& b : u.builtins) {
    b.name = in.Str();
    b.minArgs = in.I32();
    b.maxArgs = in.I32();
    b.line = in.I32();
    b.col = in.I32();
  }
  u.defines.resize(in.Count(12));
  for (DefineDecl& d : u.defines) {
    d.name = in.Str();
    if (!GetValue(in, d.value, 0)) return false;
    d.line = in.I32();
    d.col = in.I32();
  }
  u.refs.resize(in.Count(14));
  for (Reference& r : u.refs) {
    r.kind = static_cast<Reference::Kind>(in.U8());
    r.media = static_cast<char>(in.U8());
    r.text = in.Str();
    r.owner = in.Str();
    r.command = in.Str();
    r.line = in.I32();
    r.col = in.I32();
  }
  u.diags.resize(in.Count(13));
  for (Diagnostic& d : u.diags) {
    d.sev = static_cast<Severity>(in.U8());
    d.line = in.I32();
    d.col = in.I32();
    d.message = in.Str8();
    if (d.sev == Severity::Warning) ++u.warnings;
  }
  return in.ok;
}

bool GetLines(In& in, Unit& u) {
  u.lines.resize(in.Count(4));
  for (Line& l : u.lines) {
    l.tokens.resize(in.Count(13));
    for (Token& t : l.tokens) {
      uint32_t ts = static_cast<uint32_t>(in.I32());
      t.type = ts & 0xFFFF;
      t.scope = ts >> 16;
      t.ival = in.I64();
      uint8_t f = in.U8();
      t.hasPos = f & 1;
      t.hasStr = (f & 2) != 0;
      if (t.hasPos)
        for (Pos& p : t.pos) {
          p.line = in.I32();
          p.pos = in.I32();
        }
      if (t.hasStr) t.str = in.Str();
      if (!in.ok) return false;
    }
  }
  GetLabels(in, u.localLabels);
  return GetVars(in, u.staticVars);
}

bool ReadAll(const std::string& path, std::string& out);

struct CacheEntry {
  uint64_t size = 0;
  int64_t mtime = 0;
  uint64_t envHash = 0;
  std::shared_ptr<Unit> unit;  // the link part; lines only once decoded
  std::string_view lines;      // the stored lines part (in the loaded cache file)
  bool linesDecoded = false;
};

// What the last build wrote: the code file's size, time and form.
struct OutputStamp {
  uint64_t size = 0;
  int64_t mtime = 0;
  uint8_t form = 0;
  bool operator==(const OutputStamp&) const = default;
};

OutputStamp StampOf(const std::string& path, char form) {
  OutputStamp o;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return o;
  o.size = static_cast<uint64_t>(st.st_size);
  o.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  o.form = static_cast<uint8_t>(form);
  return o;
}

std::unordered_map<std::string, CacheEntry> LoadCache(const std::string& path, OutputStamp& stamp, std::string& bytes) {
  std::unordered_map<std::string, CacheEntry> out;
  if (!ReadAll(path, bytes)) return out;
  if (bytes.size() < 8 || bytes.compare(0, 8, kCacheMagic) != 0) return out;
  In in(bytes.data() + 8, bytes.size() - 8);
  stamp.size = in.U64();
  stamp.mtime = in.I64();
  stamp.form = in.U8();
  size_t n = in.Count(1);
  for (size_t k = 0; k < n && in.ok; ++k) {
    std::string rel = in.Str8();
    CacheEntry e;
    e.size = in.U64();
    e.mtime = in.I64();
    e.envHash = in.U64();
    e.unit = std::make_shared<Unit>();
    e.unit->scriptName = in.Str();
    std::string_view meta = in.View();
    e.lines = in.View();
    In mi(meta.data(), meta.size());
    if (!in.ok || !GetMeta(mi, *e.unit)) {
      in.ok = false;
      break;
    }
    e.unit->relPath = rel;
    out[rel] = std::move(e);
  }
  if (!in.ok) out.clear();
  return out;
}

bool SaveCache(const std::string& path, const std::vector<std::pair<std::string, CacheEntry>>& entries,
               const OutputStamp& stamp) {
  Out o;
  o.Raw(kCacheMagic, 8);
  o.U64(stamp.size);
  o.I64(stamp.mtime);
  o.U8(stamp.form);
  o.I32(static_cast<int32_t>(entries.size()));
  for (const auto& [rel, e] : entries) {
    o.Str8(rel);
    o.U64(e.size);
    o.I64(e.mtime);
    o.U64(e.envHash);
    o.Str(e.unit->scriptName);
    Out meta;
    PutMeta(meta, *e.unit);
    o.Str8(meta.m_Buf);
    if (!e.lines.empty() && !e.linesDecoded) {
      o.I32(static_cast<int32_t>(e.lines.size()));
      o.Raw(e.lines.data(), e.lines.size());
    } else {
      Out lines;
      PutLines(lines, *e.unit);
      o.Str8(lines.m_Buf);
    }
  }
  std::string tmp = path + "." + std::to_string(::getpid()) + ".tmp";
  {
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(o.m_Buf.data(), 1, o.m_Buf.size(), f) == o.m_Buf.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) return false;
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  return !ec;
}

// ---------------------------------------------------------------------------

struct SourceFile {
  std::string rel;      // relative path, '/' separators
  std::string native;   // path to open
  std::string display;  // path shown in messages
  uint64_t size = 0;
  int64_t mtime = 0;
  bool haveBytes = false;
  U16 text;
  std::shared_ptr<Unit> unit;
  bool reuse = false;
  CacheEntry* cached = nullptr;
};

std::string JoinDisplay(const std::string& dir, const std::string& rel) {
  if (dir.empty() || dir == ".") return rel;
  if (dir.back() == '/') return dir + rel;
  return dir + "/" + rel;
}

bool ReadAll(const std::string& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  struct stat st;
  if (::fstat(fileno(f), &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Loose file lookup in the game folder with a case-insensitive fallback.
class GameFiles {
 public:
  explicit GameFiles(std::string dir) : m_Dir(std::move(dir)) {
#ifdef QORC_HAVE_FILE_LAYER
    // The packs the game registers: "syschs.gxp" and PACK_FILE_00..31 of
    // system/sysconf.ini.
    std::vector<std::string> packs = {"syschs.gxp"};
    std::string ini;
    if (ReadAll(m_Dir + "/system/sysconf.ini", ini)) {
      GxINIFile file;
      file.Parse(reinterpret_cast<const uint8_t*>(ini.data()), ini.size());
      for (int n = 0; n < 32; ++n) {
        GxString name = file.GetString(GxFormat(u"PACK_FILE_%02d", n), u"");
        if (!name.empty()) packs.push_back(GxUtf16ToUtf8(GxSlashes(name)));
      }
    }
    for (const std::string& p : packs)
      if (AddPackFile(GxUtf8ToUtf16(m_Dir + "/" + p))) m_HavePacks = true;
#endif
  }

  bool Exists(const U16& relPath) {
    std::string rel = ToUtf8(GxSlashes(relPath));
    if (Loose(rel)) return true;
#ifdef QORC_HAVE_FILE_LAYER
    if (m_HavePacks && FileExists(GxUtf8ToUtf16(rel)) == 2) return true;
#endif
    return false;
  }

 private:
  bool Loose(const std::string& rel) {
    std::string cur = m_Dir;
    size_t b = 0;
    while (b <= rel.size()) {
      size_t e = rel.find('/', b);
      if (e == std::string::npos) e = rel.size();
      std::string part = rel.substr(b, e - b);
      if (!part.empty()) {
        std::string next = cur + "/" + part;
        struct stat st;
        if (::stat(next.c_str(), &st) != 0) {
          // case-insensitive match in the folder
          const auto& names = Listing(cur);
          std::string found;
          for (const std::string& n : names)
            if (n.size() == part.size() &&
                std::equal(n.begin(), n.end(), part.begin(), [](char a, char c) { return std::tolower(a) == std::tolower(c); })) {
              found = n;
              break;
            }
          if (found.empty()) return false;
          next = cur + "/" + found;
        }
        cur = next;
      }
      if (e == rel.size()) break;
      b = e + 1;
    }
    struct stat st;
    return ::stat(cur.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  const std::vector<std::string>& Listing(const std::string& dir) {
    auto it = m_Listings.find(dir);
    if (it != m_Listings.end()) return it->second;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator d(dir, ec), end; !ec && d != end; d.increment(ec)) names.push_back(d->path().filename().string());
    return m_Listings[dir] = std::move(names);
  }

  std::string m_Dir;
  bool m_HavePacks = false;
  std::unordered_map<std::string, std::vector<std::string>> m_Listings;
};

size_t EditDistanceOf(const U16& a, const U16& b) {
  if (a.size() > b.size() + 2 || b.size() > a.size() + 2) return 99;
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

const char* MediaFolder(char kind) {
  switch (kind) {
    case 'b': return "cg/bg/";
    case 't': return "cg/tr/";
    case 'e': return "cg/ev/";
    case 'm': return "bgms/";
    case 'v': return "sounds/bgvs/";
    case 's': return "sounds/se/";
    case 'M': return "movies/";
    default: return "";
  }
}

const char* MediaWord(char kind) {
  switch (kind) {
    case 'b': return "background";
    case 't': return "transition mask";
    case 'e': return "event picture";
    case 'm': return "music";
    case 'v': return "background voice";
    case 's': return "sound effect";
    case 'M': return "movie";
    case 'f': return "character picture";
    case 'o': return "voice";
    default: return "file";
  }
}

}  // namespace

bool LoadCharacters(const std::string& gameDir, std::vector<Character>& out) {
  std::string bytes;
  if (!ReadAll(gameDir + "/data/db_avgchar.txt", bytes)) return false;
  U16 text;
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
      static_cast<unsigned char>(bytes[2]) == 0xBF)
    text = GxUtf8ToUtf16(std::string_view(bytes).substr(3));
  else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    text = DecodeSource(bytes);
  else
    text = GxSjisToUtf16(bytes);
  out.clear();
  int32_t nextId = 0;
  size_t b = 0;
  while (b < text.size()) {
    size_t e = text.find(u'\n', b);
    if (e == U16::npos) e = text.size();
    U16 line = text.substr(b, e - b);
    b = e + 1;
    line.erase(std::remove_if(line.begin(), line.end(), [](char16_t c) { return c == u'\r' || c == u'\f'; }), line.end());
    if (line.empty() || line[0] == u'#') continue;
    std::vector<U16> fields;
    size_t fb = 0;
    for (;;) {
      size_t fe = line.find(u'\t', fb);
      U16 f = line.substr(fb, fe == U16::npos ? U16::npos : fe - fb);
      if (!f.empty() && (f[0] == u'"' || f[0] == u'\'')) {
        char16_t q = f[0];
        size_t k = 1;
        while (k < f.size() && !(f[k] == q && f[k - 1] != u'\\')) ++k;
        f = f.substr(1, k - 1);
      }
      fields.push_back(f);
      if (fe == U16::npos) break;
      fb = fe + 1;
    }
    fields.resize(8);
    if (fields[0].empty()) continue;
    int32_t id;
    if (fields[0] == u"*") {
      id = nextId;
    } else {
      id = static_cast<int32_t>(std::wcstol(std::wstring(fields[0].begin(), fields[0].end()).c_str(), nullptr, 0));
    }
    if (id < 0 || id >= 80) break;
    nextId = std::max(nextId, id + 1);
    Character c;
    c.id = id;
    c.name = fields[1];
    c.standPath = fields[3];
    c.voicePath = fields[5];
    if (!c.name.empty()) out.push_back(std::move(c));
  }
  std::stable_sort(out.begin(), out.end(), [](const Character& a, const Character& b) { return a.id < b.id; });
  return true;
}

namespace {
struct PhaseTimer {
  bool on = std::getenv("QORC_TIMING") != nullptr;
  std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now();
  void Mark(const char* what) {
    if (!on) return;
    auto now = std::chrono::steady_clock::now();
    std::fprintf(stderr, "qorc: %-10s %8.1f ms\n", what, std::chrono::duration<double, std::milli>(now - t).count());
    t = now;
  }
};
}  // namespace

BuildResult Build(const BuildOptions& opt) {
  BuildResult res;
  PhaseTimer timer;
  auto fail = [&](const std::string& file, const std::string& msg) {
    Diagnostic d;
    d.file = file;
    d.message = msg;
    res.diags.push_back(d);
    ++res.errors;
  };

  // 1. The scripts of the folder (subfolders too), in name order.
  std::vector<SourceFile> files;
  {
    std::error_code ec;
    if (!fs::is_directory(opt.scriptDir, ec)) {
      fail(opt.scriptDir, "script folder not found");
      return res;
    }
    fs::recursive_directory_iterator it(opt.scriptDir, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      std::string name = p.filename().string();
      if (!name.empty() && name[0] == '.') {
        if (it->is_directory(ec)) it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file(ec)) continue;
      std::string ext = p.extension().string();
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (ext != ".qor") continue;
      SourceFile f;
      f.rel = fs::relative(p, opt.scriptDir, ec).generic_string();
      f.native = p.string();
      f.display = JoinDisplay(opt.scriptDir, f.rel);
      struct stat st;
      if (::stat(f.native.c_str(), &st) == 0) {
        f.size = static_cast<uint64_t>(st.st_size);
        f.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
      }
      files.push_back(std::move(f));
    }
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.rel < b.rel; });
  }
  res.scripts = static_cast<int>(files.size());

  // Script names must be unique without regard to case.
  {
    std::unordered_map<U16, size_t> names;
    for (size_t k = 0; k < files.size(); ++k) {
      U16 n = ScriptNameOf(files[k].rel);
      auto [it, fresh] = names.emplace(n, k);
      if (!fresh)
        fail(files[k].display, "script name '" + ToUtf8(n) + "' is also used by " + files[it->second].display +
                                   " (script names ignore letter case)");
      if (!fresh) res.diags.back().line = 1;
    }
    if (res.errors) return res;
  }

  // 2. The cache and the declaration pass.
  std::unordered_map<std::string, CacheEntry> cache;
  OutputStamp lastOutput;
  std::string cacheBytes;  // the loaded cache; cached lines point into it
  if (!opt.cacheFile.empty()) cache = LoadCache(opt.cacheFile, lastOutput, cacheBytes);

  auto loadText = [&](SourceFile& f) -> bool {
    if (f.haveBytes) return true;
    std::string bytes;
    if (!ReadAll(f.native, bytes)) return false;
    f.text = DecodeSource(bytes);
    f.haveBytes = true;
    return true;
  };

  timer.Mark("cache");
  std::vector<Unit> decls(files.size());
  std::vector<size_t> toScan;
  for (size_t k = 0; k < files.size(); ++k) {
    SourceFile& f = files[k];
    auto it = cache.find(f.rel);
    if (it != cache.end() && it->second.size == f.size && it->second.mtime == f.mtime) {
      f.reuse = true;
      f.cached = &it->second;
      f.unit = it->second.unit;
      decls[k].builtins = f.unit->builtins;
      decls[k].defines = f.unit->defines;
      decls[k].globalVars = f.unit->globalVars;
      continue;
    }
    toScan.push_back(k);
  }
  const unsigned jobs = opt.jobs > 0 ? static_cast<unsigned>(opt.jobs) : std::max(1u, std::thread::hardware_concurrency());
  // Runs fn(index) for every index of items on the worker threads.
  auto parallel = [&](const std::vector<size_t>& items, auto&& fn) {
    std::atomic<size_t> next{0};
    auto worker = [&] {
      for (size_t w; (w = next.fetch_add(1)) < items.size();) fn(items[w]);
    };
    unsigned n = std::min<unsigned>(jobs, static_cast<unsigned>(std::max<size_t>(items.size(), 1)));
    std::vector<std::thread> threads;
    for (unsigned j = 1; j < n; ++j) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();
  };
  std::vector<char> unreadable(files.size(), 0);
  parallel(toScan, [&](size_t k) {
    if (!loadText(files[k])) {
      unreadable[k] = 1;
      return;
    }
    ScanDeclarations(files[k].text, decls[k]);
  });
  for (size_t k : toScan)
    if (unreadable[k]) fail(files[k].display, "cannot read the file");
  if (res.errors) return res;

  timer.Mark("declare");
  // 3. The environment every script compiles in.
  Environment env;
  std::vector<Diagnostic> linkDiags;
  auto linkError = [&](const SourceFile& f, int32_t line, int32_t col, const std::string& msg) {
    Diagnostic d;
    d.file = f.display;
    d.line = line + 1;
    d.col = col;
    d.message = msg;
    linkDiags.push_back(std::move(d));
  };
  {
    std::vector<BuiltinDecl> declared;
    std::unordered_map<U16, std::pair<size_t, int32_t>> seen;
    Environment base;
    base.SetBuiltins({});
    for (size_t k = 0; k < files.size(); ++k)
      for (const BuiltinDecl& b : decls[k].builtins) {
        U16 lower = Lower(b.name);
        if (base.FindBuiltin(lower) || IsKeyword(Upper(b.name))) continue;  // reported by the script itself
        auto [it, fresh] = seen.emplace(lower, std::make_pair(k, b.line));
        if (!fresh) {
          if (it->second.first != k)
            linkError(files[k], b.line, b.col, "BUILTIN '" + ToUtf8(b.name) + "' is also declared in " +
                                                   files[it->second.first].display + ":" + std::to_string(it->second.second + 1));
          continue;
        }
        declared.push_back(b);
      }
    env.SetBuiltins(declared);
    std::unordered_map<U16, std::pair<size_t, int32_t>> defSeen, varSeen;
    for (size_t k = 0; k < files.size(); ++k) {
      for (const DefineDecl& d : decls[k].defines) {
        auto [it, fresh] = defSeen.emplace(d.name, std::make_pair(k, d.line));
        if (!fresh) {
          if (it->second.first != k)
            linkError(files[k], d.line, d.col, "constant '" + ToUtf8(d.name) + "' is also defined in " +
                                                   files[it->second.first].display + ":" + std::to_string(it->second.second + 1));
          continue;
        }
        env.defines[d.name] = d.value;
      }
      for (const VarDef& v : decls[k].globalVars) {
        auto [it, fresh] = varSeen.emplace(v.name, std::make_pair(k, v.line));
        if (!fresh) {
          if (it->second.first != k)
            linkError(files[k], v.line, v.col, "$" + ToUtf8(v.name) + " is also declared in " +
                                                   files[it->second.first].display + ":" + std::to_string(it->second.second + 1));
          continue;
        }
        env.globalScopes[v.name] = v.scope;
      }
    }
    if (!opt.gameDir.empty() && LoadCharacters(opt.gameDir, env.characters)) env.haveCharacters = true;
  }
  const uint64_t envHash = env.Hash();

  // 4. Compile what changed (in parallel).
  std::vector<size_t> work;
  for (size_t k = 0; k < files.size(); ++k) {
    SourceFile& f = files[k];
    if (f.reuse && cache[f.rel].envHash == envHash) {
      f.unit->displayPath = f.display;
      for (Diagnostic& d : f.unit->diags) d.file = f.display;
      continue;
    }
    f.reuse = false;
    work.push_back(k);
  }
  parallel(work, [&](size_t k) {
    SourceFile& f = files[k];
    auto unit = std::make_shared<Unit>();
    unit->relPath = f.rel;
    unit->displayPath = f.display;
    unit->scriptName = ScriptNameOf(f.rel);
    if (!f.haveBytes) {
      std::string bytes;
      if (!ReadAll(f.native, bytes)) {
        Diagnostic d;
        d.file = f.display;
        d.message = "cannot read the file";
        unit->diags.push_back(d);
        unit->errors = 1;
        f.unit = unit;
        return;
      }
      f.text = DecodeSource(bytes);
    }
    CompileUnit(f.text, env, *unit);
    f.text.clear();
    f.text.shrink_to_fit();
    f.unit = unit;
  });
  timer.Mark("compile");
  res.compiled = static_cast<int>(work.size());
  res.reused = static_cast<int>(files.size() - work.size());

  // 5. Link: global labels, jump targets, variables, media.
  Program prog;
  std::unordered_map<U16, std::pair<size_t, int32_t>> labelAt;
  for (size_t k = 0; k < files.size(); ++k) {
    const Unit& u = *files[k].unit;
    for (const LabelDef& l : u.globalLabels) {
      auto [it, fresh] = labelAt.emplace(l.name, std::make_pair(k, l.line));
      if (!fresh) {
        linkError(files[k], l.line, l.col, "duplicate label '" + ToUtf8(l.name) + "' (first defined at " +
                                               files[it->second.first].display + ":" + std::to_string(it->second.second + 1) + ")");
        continue;
      }
      prog.globalLabels.push_back({l, u.scriptName});
    }
  }
  std::unique_ptr<GameFiles> game;
  if (!opt.gameDir.empty()) game = std::make_unique<GameFiles>(opt.gameDir);
  // Variables some script sets (a local set before a GO into another script
  // is still there), and the declared ones.
  std::unordered_set<U16> varsSet;
  for (const auto& [name, scope] : env.globalScopes) varsSet.insert(name);
  for (const SourceFile& f : files)
    for (const Reference& r : f.unit->refs)
      if (r.kind == Reference::VarSet) varsSet.insert(r.text);
  for (size_t k = 0; k < files.size(); ++k) {
    const Unit& u = *files[k].unit;
    for (const Reference& r : u.refs) {
      if (r.kind == Reference::VarSet) continue;
      if (r.kind == Reference::VarRead) {
        if (varsSet.count(r.text)) continue;
        std::string hint;
        size_t best = 3;
        for (const U16& n : varsSet) {
          if (n.size() < 2 && r.text.size() < 2) continue;
          size_t dist = EditDistanceOf(n, r.text);
          if (dist < best) {
            best = dist;
            hint = "; did you mean $" + ToUtf8(n) + "?";
          }
        }
        Diagnostic d;
        d.sev = Severity::Warning;
        d.file = files[k].display;
        d.line = r.line + 1;
        d.col = r.col;
        d.message = "$" + ToUtf8(r.text) + " is read but no script sets or declares it" + hint;
        linkDiags.push_back(std::move(d));
        continue;
      }
      if (r.kind == Reference::Label) {
        if (!labelAt.count(r.text)) {
          std::string msg = "label '" + ToUtf8(r.text) + "' does not exist";
          if (!r.command.empty()) msg += " (" + ToUtf8(r.command) + ")";
          size_t best = 3;
          const U16* bestName = nullptr;
          for (const ProgramLabel& l : prog.globalLabels) {
            size_t dist = EditDistanceOf(l.def.name, r.text);
            if (dist < best) {
              best = dist;
              bestName = &l.def.name;
            }
          }
          if (bestName) msg += "; did you mean '" + ToUtf8(*bestName) + "'?";
          linkError(files[k], r.line, r.col, msg);
        }
        continue;
      }
      if (!game) continue;
      bool found = false;
      std::string shown;
      if (r.media == 'f' || r.media == 'o') {
        if (!env.haveCharacters) continue;
        if (r.media == 'f') {
          const Character* c = env.FindCharacter(r.owner);
          if (!c) continue;
          U16 path = c->standPath + r.text;
          found = game->Exists(path);
          shown = ToUtf8(path);
        } else {
          for (const Character& c : env.characters) {
            if (c.id < 1 || c.voicePath.empty() || c.voicePath == u"*") continue;
            U16 base = c.voicePath + r.text;
            if (game->Exists(base) || game->Exists(base + u".ogg") || game->Exists(base + u".wav")) {
              found = true;
              break;
            }
          }
          shown = ToUtf8(r.text) + " in the characters' voice folders";
        }
      } else {
        U16 path = FromUtf8(MediaFolder(r.media)) + r.text;
        found = game->Exists(path);
        shown = ToUtf8(path);
      }
      if (!found) {
        Diagnostic d;
        d.sev = Severity::Warning;
        d.file = files[k].display;
        d.line = r.line + 1;
        d.col = r.col;
        d.message = std::string(MediaWord(r.media)) + " not found: " + shown + " (" + ToUtf8(r.command) + ")";
        linkDiags.push_back(std::move(d));
      }
    }
    for (const VarDef& v : u.globalVars) prog.globalVars.push_back({v, u.scriptName});
  }
  // Variables declared in more than one script are reported once above;
  // keep the first definition.
  {
    std::unordered_set<U16> seen;
    std::vector<ProgramVar> uniq;
    for (ProgramVar& v : prog.globalVars)
      if (seen.insert(v.def.name).second) uniq.push_back(std::move(v));
    prog.globalVars = std::move(uniq);
  }
  for (const U16& n : env.builtinOrder) {
    BuiltinEntry e = env.builtins.at(n);
    e.name = n;
    prog.builtins.push_back(e);
  }
  for (SourceFile& f : files) prog.scripts.push_back(f.unit.get());

  // 6. Messages in file and line order.
  for (SourceFile& f : files)
    for (const Diagnostic& d : f.unit->diags) res.diags.push_back(d);
  for (Diagnostic& d : linkDiags) res.diags.push_back(std::move(d));
  std::stable_sort(res.diags.begin(), res.diags.end(), [](const Diagnostic& a, const Diagnostic& b) {
    if (a.file != b.file) return a.file < b.file;
    if (a.line != b.line) return a.line < b.line;
    return a.col < b.col;
  });
  for (const Diagnostic& d : res.diags) (d.sev == Severity::Error ? res.errors : res.warnings)++;

  timer.Mark("link");
  // 7. The code file and the cache.
  // Nothing changed since the code file was written: leave it as it is.
  const bool upToDate = work.empty() && cache.size() == files.size() && lastOutput.size > 0 &&
                        StampOf(opt.output, opt.form) == lastOutput;
  if (opt.output.empty()) return res;  // checking only
  if (res.errors == 0 && !(opt.werror && res.warnings > 0)) {
    std::string err;
    bool linesOk = true;
    if (!upToDate)
      for (SourceFile& f : files)
        if (f.reuse && f.cached && !f.cached->linesDecoded) {
          In in(f.cached->lines.data(), f.cached->lines.size());
          f.cached->linesDecoded = true;
          if (!GetLines(in, *f.unit)) linesOk = false;
        }
    if (!linesOk) {
      fail(opt.cacheFile, "the cache is damaged; build again (it was removed)");
      std::error_code ec;
      fs::remove(opt.cacheFile, ec);
      return res;
    } else if (upToDate) {
      res.written = true;
      res.upToDate = true;
    } else if (!WriteCodeFile(prog, opt.output, opt.form, err)) {
      fail(opt.output, err.empty() ? "cannot write the code file" : err);
    } else {
      res.written = true;
    }
  }
  timer.Mark("write");
  if (!opt.cacheFile.empty() && !upToDate) {
    std::vector<std::pair<std::string, CacheEntry>> entries;
    for (SourceFile& f : files) {
      if (f.unit->errors) continue;
      CacheEntry e;
      e.size = f.size;
      e.mtime = f.mtime;
      e.envHash = envHash;
      e.unit = f.unit;
      if (f.reuse && f.cached) {
        e.lines = f.cached->lines;
        e.linesDecoded = false;
      }
      entries.emplace_back(f.rel, std::move(e));
    }
    SaveCache(opt.cacheFile, entries, res.written ? StampOf(opt.output, opt.form) : OutputStamp());
    timer.Mark("save cache");
  }
  return res;
}

}  // namespace qorc
