// Building a script folder: finding the scripts, the declaration pass, the
// incremental cache, compiling (in parallel), linking and writing the code
// file from each script's chunk (see qorc_build.h).
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unordered_map>
#include <zlib.h>

#include "base/gxstring.h"
#include "qorc.h"
#include "qorc_build.h"
#include "qorc_lex.h"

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

struct SourceFile {
  std::string rel;      // relative path, '/' separators
  std::string native;   // path to open
  std::string display;  // path shown in messages
  uint64_t size = 0;
  int64_t mtime = 0;
  bool haveText = false;
  U16 text;
  std::shared_ptr<Unit> unit;  // compiled now, or the cached link part
  CacheEntry* cached = nullptr;
  bool reuse = false;          // its chunk comes from the previous code file
  Chunk chunk;                 // a fresh chunk
};

std::string JoinDisplay(const std::string& dir, const std::string& rel) {
  if (dir.empty() || dir == ".") return rel;
  if (dir.back() == '/') return dir + rel;
  return dir + "/" + rel;
}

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

// Frees what the link step does not need of a compiled script.
void DropLines(Unit& u) {
  std::vector<Line>().swap(u.lines);
  std::vector<LabelDef>().swap(u.localLabels);
}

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
      f.rel = p.lexically_relative(opt.scriptDir).generic_string();  // no system calls per file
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

  const bool writing = !opt.output.empty();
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
  auto loadText = [&](SourceFile& f) -> bool {
    if (f.haveText) return true;
    std::string bytes;
    if (!ReadAll(f.native, bytes)) return false;
    f.text = DecodeSource(bytes);
    f.haveText = true;
    return true;
  };

  // 2. The cache: it is good only for the code file it describes.
  Cache cache;
  OutputStamp lastOutput;
  if (writing && !opt.cacheFile.empty()) {
    cache = LoadCache(opt.cacheFile, lastOutput);
    if (lastOutput.size == 0 || !(StampOf(opt.output, opt.form) == lastOutput)) cache.clear();
  }
  timer.Mark("cache");

  // 3. The declaration pass over the scripts that changed; the others
  // bring their declarations from the cache.
  std::vector<std::shared_ptr<Unit>> decls(files.size());
  std::vector<size_t> toScan;
  for (size_t k = 0; k < files.size(); ++k) {
    SourceFile& f = files[k];
    auto it = cache.find(f.rel);
    if (it != cache.end() && it->second.size == f.size && it->second.mtime == f.mtime) {
      f.cached = &it->second;
      continue;
    }
    toScan.push_back(k);
  }
  std::vector<char> unreadable(files.size(), 0);
  parallel(toScan, [&](size_t k) {
    if (!loadText(files[k])) {
      unreadable[k] = 1;
      return;
    }
    decls[k] = std::make_shared<Unit>();
    ScanDeclarations(files[k].text, *decls[k]);
  });
  for (size_t k : toScan)
    if (unreadable[k]) fail(files[k].display, "cannot read the file");
  if (res.errors) return res;
  // A clean build takes the environment from every script's declaration
  // pass; the cache keeps what that pass found, so the environment is the
  // same whatever was reused.
  for (size_t k = 0; k < files.size(); ++k)
    if (files[k].cached) decls[k] = files[k].cached->decl;
  auto declsOf = [&](size_t k) -> const Unit& { return *decls[k]; };
  timer.Mark("declare");

  // 4. The environment every script compiles in.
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
      for (const BuiltinDecl& b : declsOf(k).builtins) {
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
      for (const DefineDecl& d : declsOf(k).defines) {
        auto [it, fresh] = defSeen.emplace(d.name, std::make_pair(k, d.line));
        if (!fresh) {
          if (it->second.first != k)
            linkError(files[k], d.line, d.col, "constant '" + ToUtf8(d.name) + "' is also defined in " +
                                                   files[it->second.first].display + ":" + std::to_string(it->second.second + 1));
          continue;
        }
        env.defines[d.name] = d.value;
      }
      for (const VarDef& v : declsOf(k).globalVars) {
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

  // 5. What can be reused: compiled in the same environment, and its chunk
  // still in the code file as it was written.
  std::vector<size_t> work;
  for (size_t k = 0; k < files.size(); ++k) {
    SourceFile& f = files[k];
    if (f.cached && f.cached->envHash == envHash) {
      f.reuse = true;
      f.unit = f.cached->unit;
      f.unit->displayPath = f.display;
      for (Diagnostic& d : f.unit->diags) d.file = f.display;
      continue;
    }
    work.push_back(k);
  }
  const bool upToDate = work.empty() && cache.size() == files.size();
  std::string old;  // the previous code file, for the chunks that stay
  if (writing && !upToDate && work.size() < files.size()) {
    if (!ReadAll(opt.output, old)) old.clear();
    for (size_t k = 0; k < files.size(); ++k) {
      SourceFile& f = files[k];
      if (!f.reuse) continue;
      const Chunk& c = f.cached->chunk;
      bool good = c.offset <= old.size() && old.size() - c.offset >= c.stored &&
                  crc32(0, reinterpret_cast<const Bytef*>(old.data() + c.offset), c.stored) == c.crc;
      if (!good) {
        f.reuse = false;
        f.unit.reset();
        work.push_back(k);
      }
    }
    std::sort(work.begin(), work.end());
  }

  // 6. Compile what changed (in parallel), each script straight into its
  // chunk; the lines are not kept.
  std::vector<char> chunkFailed(files.size(), 0);
  parallel(work, [&](size_t k) {
    SourceFile& f = files[k];
    auto unit = std::make_shared<Unit>();
    unit->relPath = f.rel;
    unit->displayPath = f.display;
    unit->scriptName = ScriptNameOf(f.rel);
    f.unit = unit;
    if (!loadText(f)) {
      Diagnostic d;
      d.file = f.display;
      d.message = "cannot read the file";
      unit->diags.push_back(d);
      unit->errors = 1;
      return;
    }
    CompileUnit(f.text, env, *unit);
    U16().swap(f.text);
    f.haveText = false;
    if (writing && unit->errors == 0 && !MakeChunk(*unit, opt.form, f.chunk)) chunkFailed[k] = 1;
    DropLines(*unit);
  });
  for (size_t k : work)
    if (chunkFailed[k]) fail(files[k].display, "cannot serialize the script");
  timer.Mark("compile");
  res.compiled = static_cast<int>(work.size());
  res.reused = static_cast<int>(files.size() - work.size());

  // 7. Link: global labels, jump targets, variables, media.
  Program prog;
  {
    LinkInput in;
    in.env = &env;
    in.gameDir = opt.gameDir;
    for (SourceFile& f : files) in.units.push_back(f.unit.get());
    Link(in, prog, linkDiags);
  }

  // 8. Messages in file and line order.
  for (SourceFile& f : files)
    for (const Diagnostic& d : f.unit->diags) res.diags.push_back(d);
  for (Diagnostic& d : linkDiags) res.diags.push_back(std::move(d));
  std::stable_sort(res.diags.begin(), res.diags.end(), [](const Diagnostic& a, const Diagnostic& b) {
    if (a.file != b.file) return a.file < b.file;
    if (a.line != b.line) return a.line < b.line;
    return a.col < b.col;
  });
  res.errors = 0;
  for (const Diagnostic& d : res.diags) (d.sev == Severity::Error ? res.errors : res.warnings)++;
  timer.Mark("link");

  // 9. The code file and the cache. A build that fails leaves both as they
  // were, so the cache keeps describing the code file.
  if (!writing || res.errors || (opt.werror && res.warnings > 0)) return res;
  if (upToDate) {
    res.written = true;
    res.upToDate = true;
    return res;
  }
  std::vector<const Chunk*> chunks;
  for (SourceFile& f : files) chunks.push_back(f.reuse ? &f.cached->chunk : &f.chunk);
  std::vector<uint64_t> offsets;
  std::string err;
  if (!WriteChunkedCodeFile(prog, chunks, old, opt.output, opt.form, offsets, err)) {
    fail(opt.output, err);
    return res;
  }
  res.written = true;
  timer.Mark("write");
  if (!opt.cacheFile.empty()) {
    std::vector<CacheEntry> fresh(files.size());
    std::vector<std::pair<std::string, const CacheEntry*>> entries;
    for (size_t k = 0; k < files.size(); ++k) {
      SourceFile& f = files[k];
      CacheEntry& e = fresh[k];
      e.size = f.size;
      e.mtime = f.mtime;
      e.envHash = envHash;
      e.unit = f.unit;
      e.decl = decls[k];
      e.chunk = *chunks[k];
      e.chunk.bytes.clear();
      e.chunk.offset = offsets[k];
      entries.emplace_back(f.rel, &e);
    }
    SaveCache(opt.cacheFile, entries, StampOf(opt.output, opt.form));
    timer.Mark("save cache");
  }
  return res;
}

}  // namespace qorc
