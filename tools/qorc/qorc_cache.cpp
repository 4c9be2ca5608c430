// The incremental cache (modlist.dat): one record per script of the code
// file last written, with the script file's size and time, the environment
// it was compiled in, what the link step needs of it, and where its chunk
// stands in the code file. The records are deflated: they are mostly names
// that repeat.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "qorc_build.h"

namespace fs = std::filesystem;

namespace qorc {

namespace {

// Part of the string that CacheVersion builds. A cache whose stored version differs makes
// ParseCache return an empty cache, so any change to the record layout below also needs a change
// here.
constexpr char kCacheMagic[] = "QORCMOD7";

// Each number is written by copying its bytes as they sit in memory, and In reads them back the
// same way. A cache therefore reads back correctly only on a machine with the same byte order and
// type sizes.
class Out {
 public:
  void U8(uint8_t v) { m_Buf.push_back(static_cast<char>(v)); }
  void I32(int32_t v) { Raw(&v, 4); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void I64(int64_t v) { Raw(&v, 8); }
  void U64(uint64_t v) { Raw(&v, 8); }
  void F64(double v) { Raw(&v, 8); }
  // The length is a count of UTF-16 code units, not bytes. For example, a 3-unit string takes 4 +
  // 6 = 10 bytes.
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

// Once any read runs short, ok becomes false and stays false. Every later read then returns a zero
// value without copying anything. Callers can read a whole record and check ok once at the end.
class In {
 public:
  In(const char* p, size_t n) : m_P(p), m_E(p + n) {}
  bool ok = true;
  uint8_t U8() { return Get<uint8_t>(); }
  int32_t I32() { return Get<int32_t>(); }
  uint32_t U32() { return Get<uint32_t>(); }
  int64_t I64() { return Get<int64_t>(); }
  uint64_t U64() { return Get<uint64_t>(); }
  double F64() { return Get<double>(); }
  // An element count; each element takes at least unit bytes.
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
    // When Count fails, n is 0 and Raw copies nothing, so the result is an empty string.
    U16 s(n, u'\0');
    Raw(s.data(), n * 2);
    return s;
  }
  std::string Str8() {
    size_t n = Count(1);
    std::string s(n, '\0');
    Raw(s.data(), n);
    return s;
  }
  void Raw(void* p, size_t n) {
    if (!ok || static_cast<size_t>(m_E - m_P) < n) {
      ok = false;
      return;
    }
    if (n) std::memcpy(p, m_P, n);
    m_P += n;
  }
  bool AtEnd() const { return m_P == m_E; }

 private:
  template <typename T>
  T Get() {
    T v{};
    Raw(&v, sizeof v);
    return v;
  }
  const char* m_P;
  const char* m_E;
};

// Every field is written whatever the kind is, followed by the element count and each element in
// turn. GetValue reads them back in exactly this order.
void PutValue(Out& o, const Value& v) {
  o.U8(v.kind);
  o.I64(v.i);
  o.F64(v.f);
  o.Str(v.s);
  o.I32(static_cast<int32_t>(v.elems.size()));
  for (const Value& e : v.elems) PutValue(o, e);
}

bool GetValue(In& in, Value& v, int depth) {
  // The depth limit of 64 bounds the recursion when a damaged file nests elements without end. The
  // assignment sets ok to false, so the caller also sees the failure.
  if (depth > 64) return in.ok = false;
  v.kind = static_cast<Value::Kind>(in.U8());
  v.i = in.I64();
  v.f = in.F64();
  v.s = in.Str();
  // Each element takes at least 25 bytes (1 + 8 + 8 + 4 + 4). A unit of 1 is looser than that, but
  // it still keeps the count within the bytes that remain.
  size_t n = in.Count(1);
  v.elems.resize(n);
  for (Value& e : v.elems)
    if (!GetValue(in, e, depth + 1)) return false;
  return in.ok;
}

void PutLabels(Out& o, const std::vector<LabelDef>& v) {
  o.I32(static_cast<int32_t>(v.size()));
  for (const LabelDef& l : v) {
    o.Str(l.name);
    o.I32(l.line);
    o.I32(l.pos);
    o.I32(l.col);
  }
}

// The unit of 16 is the name's 4-byte length plus three 4-byte numbers, the smallest a label
// record can be.
void GetLabels(In& in, std::vector<LabelDef>& v) {
  v.resize(in.Count(16));
  for (LabelDef& l : v) {
    l.name = in.Str();
    l.line = in.I32();
    l.pos = in.I32();
    l.col = in.I32();
  }
}

void PutVars(Out& o, const std::vector<VarDef>& v) {
  o.I32(static_cast<int32_t>(v.size()));
  for (const VarDef& d : v) {
    o.Str(d.name);
    o.I32(d.arraySize);
    o.I32(d.scope);
    PutValue(o, d.value);
    o.I32(d.line);
    o.I32(d.col);
  }
}

// A variable record takes at least 45 bytes. The unit of 16 is below that but still bounds the
// count, and the function stops at the first value that fails.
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

// What the link step needs of a script (global labels, variables, STATIC
// names, references, its own messages) and the program-wide declarations
// its declaration pass found (decl), from which the environment is built.
void PutMeta(Out& o, const Unit& u, const Unit& decl) {
  // The order of fields here must match GetMeta field for field. Any difference shifts every later
  // read.
  o.Str(u.scriptName);
  PutLabels(o, u.globalLabels);
  PutVars(o, u.globalVars);
  PutVars(o, u.staticVars);
  PutVars(o, decl.globalVars);
  o.I32(static_cast<int32_t>(decl.builtins.size()));
  for (const BuiltinDecl& b : decl.builtins) {
    o.Str(b.name);
    o.I32(b.minArgs);
    o.I32(b.maxArgs);
    o.I32(b.line);
    o.I32(b.col);
  }
  o.I32(static_cast<int32_t>(decl.defines.size()));
  for (const DefineDecl& d : decl.defines) {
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

bool GetMeta(In& in, Unit& u, Unit& decl) {
  u.scriptName = in.Str();
  GetLabels(in, u.globalLabels);
  if (!GetVars(in, u.globalVars) || !GetVars(in, u.staticVars) || !GetVars(in, decl.globalVars)) return false;
  // The units here are lower bounds on each record. A built-in takes at least 20 bytes, a constant
  // at least 37 and a reference at least 22. A message takes exactly 13 bytes when its text is
  // empty.
  decl.builtins.resize(in.Count(16));
  for (BuiltinDecl& b : decl.builtins) {
    b.name = in.Str();
    b.minArgs = in.I32();
    b.maxArgs = in.I32();
    b.line = in.I32();
    b.col = in.I32();
  }
  decl.defines.resize(in.Count(12));
  for (DefineDecl& d : decl.defines) {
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
    // Only the warnings count is rebuilt here, from the stored severities.
    if (d.sev == Severity::Warning) ++u.warnings;
  }
  return in.ok;
}

// Stored chunks are only good for the zlib that deflated them.
std::string CacheVersion() { return std::string(kCacheMagic) + " " + TESS_VERSION + " " + zlibVersion(); }

}  // namespace

// A missing output file gives size 0. Build treats that as "no previous code file" and clears the
// cache. The time is in nanoseconds, the same as the script times that Build records.
OutputStamp StampOf(const std::string& path, char form) {
  OutputStamp o;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return o;
  o.size = static_cast<uint64_t>(st.st_size);
  o.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  o.form = static_cast<uint8_t>(form);
  return o;
}

Cache LoadCache(const std::string& path, OutputStamp& stamp) {
  std::string bytes;
  if (!ReadAll(path, bytes)) return Cache();
  return ParseCache(bytes, stamp);
}

Cache ParseCache(std::string_view bytes, OutputStamp& stamp) {
  Cache out;
  In head(bytes.data(), bytes.size());
  // The first field must equal the current version, which includes the zlib version, because
  // stored chunks are checked against the zlib that deflated them.
  if (head.Str8() != CacheVersion()) return out;
  uint64_t rawSize = head.U64();
  // The 4 is the length prefix that Str8 writes and the 8 is the U64 size. For example, a
  // 30-character version gives a header of 42 bytes.
  const size_t headLen = 4 + CacheVersion().size() + 8;  // the version string and the size
  // deflate expands at most 1032 times: a larger size is a damaged file
  if (!head.ok || bytes.size() < headLen || rawSize > (bytes.size() - headLen) * 1032 + 64) return out;
  std::string raw(static_cast<size_t>(rawSize), '\0');
  uLongf rawLen = static_cast<uLongf>(rawSize);
  // The stream must inflate to exactly the recorded size. A shorter result counts as damage.
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawLen, reinterpret_cast<const Bytef*>(bytes.data() + headLen),
                 static_cast<uLong>(bytes.size() - headLen)) != Z_OK ||
      rawLen != rawSize)
    return out;
  return ParseCacheRecords(raw, stamp);
}

Cache ParseCacheRecords(std::string_view raw, OutputStamp& stamp) {
  Cache out;
  In in(raw.data(), raw.size());
  stamp.size = in.U64();
  stamp.mtime = in.I64();
  stamp.form = in.U8();
  // Records are read in the order SaveCache writes them. The path is not part of GetMeta, so
  // relPath is set below from the map key.
  size_t n = in.Count(1);
  for (size_t k = 0; k < n && in.ok; ++k) {
    std::string rel = in.Str8();
    CacheEntry e;
    e.size = in.U64();
    e.mtime = in.I64();
    e.envHash = in.U64();
    e.chunk.offset = in.U64();
    e.chunk.stored = in.U32();
    e.chunk.raw = in.U32();
    e.chunk.adler = in.U32();
    e.chunk.crc = in.U32();
    e.unit = std::make_shared<Unit>();
    e.decl = std::make_shared<Unit>();
    // GetMeta returns false only after a read has failed, so this break always ends in the cache
    // being cleared below.
    if (!GetMeta(in, *e.unit, *e.decl)) break;
    e.unit->relPath = rel;
    out[rel] = std::move(e);
  }
  // Loading is all or nothing. A short read or any trailing bytes discard every record, so a
  // partly damaged cache is never used.
  if (!in.ok || !in.AtEnd()) out.clear();
  return out;
}

bool SaveCache(const std::string& path, const std::vector<std::pair<std::string, const CacheEntry*>>& entries,
               const OutputStamp& stamp) {
  Out o;
  o.U64(stamp.size);
  o.I64(stamp.mtime);
  o.U8(stamp.form);
  o.I32(static_cast<int32_t>(entries.size()));
  for (const auto& [rel, e] : entries) {
    o.Str8(rel);
    o.U64(e->size);
    o.I64(e->mtime);
    o.U64(e->envHash);
    o.U64(e->chunk.offset);
    o.U32(e->chunk.stored);
    o.U32(e->chunk.raw);
    o.U32(e->chunk.adler);
    o.U32(e->chunk.crc);
    PutMeta(o, *e->unit, *e->decl);
  }
  Out file;
  file.Str8(CacheVersion());
  // The uncompressed size is stored so that ParseCache can size its buffer and check it against
  // the bound.
  file.U64(o.m_Buf.size());
  std::string packed(compressBound(static_cast<uLong>(o.m_Buf.size())), '\0');
  uLongf packedLen = static_cast<uLongf>(packed.size());
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLen, reinterpret_cast<const Bytef*>(o.m_Buf.data()),
                static_cast<uLong>(o.m_Buf.size()), Z_BEST_SPEED) != Z_OK)
    return false;
  file.Raw(packed.data(), packedLen);
  // The file is first written to a temporary name that includes the process id, then renamed over
  // the path. A reader sees either the old cache or the new one in full.
  std::string tmp = path + "." + std::to_string(::getpid()) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(file.m_Buf.data(), 1, file.m_Buf.size(), f) == file.m_Buf.size();
  // fclose is checked as well, because buffered write errors can first appear when the file is
  // closed.
  ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  if (ok) fs::rename(tmp, path, ec);
  // On any failure the temporary file is removed and the existing cache at path is left as it was.
  if (!ok || ec) {
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace qorc
