// gxpack: builds, lists, verifies and extracts the engine's pack archives.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "content/pack.h"

namespace fs = std::filesystem;

namespace {

// Printed to stdout with exit status 0 when help is asked for, and to stderr with exit status 1
// when no command is given at all.
const char kUsage[] =
    "usage: gxpack <command> [options]\n"
    "\n"
    "commands:\n"
    "  create [--scramble] [--sjis] PACK DIR   pack every file under DIR (names relative to DIR;\n"
    "                                          names that differ only in letter case are refused)\n"
    "  list PACK                               print size, check sum and name of every entry\n"
    "  extract PACK DIR                        write every entry under DIR (of entries whose names\n"
    "                                          differ only in letter case, the first, as the engine)\n"
    "  verify PACK [DIR]                       check the directory and, in packs gxpack wrote, every\n"
    "                                          entry's check sum; with DIR also compare each entry\n"
    "                                          with DIR's file\n"
    "\n"
    "--scramble   scramble the directory and the file data\n"
    "--sjis       store names in Shift-JIS (code page 932) instead of UTF-16\n"
    "Packs of other tools carry no check sums (the engine ignores those bytes):\n"
    "list shows '--------' for them and verify reads every entry instead.\n"
    "Exit status 0 on success, 1 on any error.\n";

// Returns 1, so a caller can write `return Error(...)` to fail at once, or `bad += Error(...)` to
// count failures and keep going.
int Error(const std::string& file, const std::string& msg) {
  std::fprintf(stderr, "%s: error: %s\n", file.c_str(), msg.c_str());
  return 1;
}

// The load error is printed here under the pack's path, so callers just return 1 on false without
// printing again.
bool LoadPack(const std::string& path, GxPackFileHeaderCache& pack) {
  std::string err;
  if (!pack.Load(path, err)) {
    Error(path, err);
    return false;
  }
  return true;
}

// A name is safe to extract when it is relative and has no ".." part.
bool SafeName(const std::string& name) {
  // Refuses an empty name, one rooted at '/', and any name holding a backslash, whatever its
  // position.
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  // A drive prefix such as "C:x" also counts as absolute.
  if (name.size() >= 2 && name[1] == ':') return false;
  // Splits on '/'; because i may equal name.size(), the last part is checked too. For "a/../b" the
  // parts are "a", "..", "b", and the second refuses the name.
  size_t i = 0;
  while (i <= name.size()) {
    size_t j = name.find('/', i);
    if (j == std::string::npos) j = name.size();
    std::string part = name.substr(i, j - i);
    // An empty part is allowed only at the end: "a/" passes, while "a//b" and "/a" fail.
    if (part == ".." || (part.empty() && j != name.size())) return false;
    // When j is name.size(), i becomes size + 1 and the loop ends.
    i = j + 1;
  }
  return true;
}

// Writes bytes through a temporary file and a rename.
bool WriteFileSafely(const fs::path& target, const std::string& data, std::string& error) {
  // If the folders cannot be made, fopen below fails and reports it.
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  fs::path tmp = target;
  // The temporary file lies in the target's folder, so the rename stays within one folder, and an
  // existing target is untouched until the data is complete.
  tmp += ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    error = "cannot create " + tmp.string();
    return false;
  }
  // Empty data skips fwrite but still produces an empty file.
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose comes first in the expression, so the file is closed even when the write already
  // failed; a failed close also counts as a failed write.
  ok = std::fclose(f) == 0 && ok;
  if (ok) fs::rename(tmp, target, ec);
  if (!ok || ec) {
    error = ok ? "cannot replace it: " + ec.message() : "write failed";
    // On any failure the temporary file is deleted and the target keeps its old contents.
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

// The same file, whether or not both paths exist yet.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2;
  // weakly_canonical resolves the existing part of a path and normalizes the rest, so a pack not
  // written yet still matches a path that names it. Any error makes the paths count as different.
  fs::path ca = fs::weakly_canonical(a, ec1), cb = fs::weakly_canonical(b, ec2);
  return !ec1 && !ec2 && ca == cb;
}

// Flags may appear anywhere among the arguments; whatever is not a flag must be exactly PACK and
// DIR.
int Create(std::vector<std::string> args) {
  GxPackBuildOptions opt;
  std::vector<std::string> rest;
  for (auto& a : args) {
    if (a == "--scramble") opt.scramble = true;
    else if (a == "--sjis") opt.sjisNames = true;
    else rest.push_back(a);
  }
  if (rest.size() != 2) return Error("gxpack", "create needs PACK and DIR");
  const std::string& out = rest[0];
  fs::path dir = fs::u8path(rest[1]);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return Error(rest[1], "not a folder");
  // The pack is written beside its target and renamed over it; neither is
  // an input when the pack lies inside DIR.
  const fs::path target = fs::u8path(out);
  // GxWritePack writes to this name, and it is then renamed over the target, so a failed build
  // leaves an existing pack in place.
  fs::path tmp = target;
  tmp += ".tmp";
  std::vector<GxPackInput> inputs;
  // The iteration stops at the first error, which the check after the loop reports.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    // Skipping the target and its temporary keeps a pack that lies inside DIR, or a leftover
    // temporary file, from being packed into itself.
    if (SameFile(it->path(), target) || SameFile(it->path(), tmp)) continue;
    // Entry names use '/' whatever the platform: DIR/a/b.png becomes "a/b.png".
    std::string rel = fs::relative(it->path(), dir).generic_string();
    struct stat st {};
    // stat supplies the modification time in seconds and nanoseconds, which becomes the entry's
    // file time.
    if (stat(it->path().c_str(), &st) != 0) return Error(it->path().string(), "cannot read");
    GxPackInput in;
    in.name = GxUtf8ToUtf16(rel);
    in.sourcePath = it->path().string();
    in.fileTime = GxUnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    inputs.push_back(std::move(in));
  }
  if (ec) return Error(rest[1], ec.message());
  // Sorting by the UTF-16 name makes the entry order independent of the order in which the folder
  // is listed.
  std::sort(inputs.begin(), inputs.end(), [](const GxPackInput& a, const GxPackInput& b) { return a.name < b.name; });
  // The engine finds names without regard to case: two that differ only in
  // case would hide one another.
  std::map<GxString, const GxPackInput*> keys;
  int clashes = 0;
  for (const GxPackInput& in : inputs) {
    // emplace fails on an upper-cased name already present, and then it points at the earlier
    // input. Every later duplicate is reported, not only the first.
    auto [it, fresh] = keys.emplace(GxPackUpper(in.name), &in);
    if (!fresh)
      clashes += Error(rest[1], "'" + GxUtf16ToUtf8(in.name) + "' and '" + GxUtf16ToUtf8(it->second->name) +
                                    "' differ only in letter case; the engine would find only one of them");
  }
  // With any clash nothing is written.
  if (clashes) return 1;
  std::string err;
  if (!GxWritePack(tmp.string(), inputs, opt, err)) return Error(out, err);
  // The rename replaces the old pack only after the new one is complete.
  fs::rename(tmp, target, ec);
  if (ec) {
    std::error_code ec2;
    fs::remove(tmp, ec2);
    return Error(out, "cannot replace it with " + tmp.string() + ": " + ec.message());
  }
  std::printf("%s: %zu files\n", out.c_str(), inputs.size());
  return 0;
}

int List(const std::vector<std::string>& args) {
  if (args.size() != 1) return Error("gxpack", "list needs PACK");
  GxPackFileHeaderCache pack;
  if (!LoadPack(args[0], pack)) return 1;
  // Only packs marked as written by gxpack carry meaningful crc fields.
  const bool sums = pack.Header().toolMarked;
  std::printf("# %zu entries, %s names, %s, %s\n", pack.Entries().size(), pack.Header().encoding ? "UTF-16" : "Shift-JIS",
              pack.IsScrambled() ? "scrambled" : "plain",
              sums ? "written by gxpack (CRC-32 check sums)" : "written by another tool (no check sums)");
  for (const GxPackEntry& e : pack.Entries()) {
    // Stays "--------" when the pack has no check sums; otherwise it holds 8 hex digits.
    char crc[16] = "--------";
    if (sums) std::snprintf(crc, sizeof crc, "%08x", e.crc);
    std::printf("%10u  %s  %s\n", e.size, crc, GxUtf16ToUtf8(e.name).c_str());
  }
  return 0;
}

int Extract(const std::vector<std::string>& args) {
  if (args.size() != 2) return Error("gxpack", "extract needs PACK and DIR");
  GxPackFileHeaderCache pack;
  if (!LoadPack(args[0], pack)) return 1;
  // Refuse the whole pack before writing anything when a name is unsafe.
  for (const GxPackEntry& e : pack.Entries()) {
    std::string name = GxUtf16ToUtf8(e.name);
    if (!SafeName(name)) return Error(args[0], "refusing unsafe entry name '" + name + "'");
  }
  fs::path dir = fs::u8path(args[1]);
  // Of names that the engine cannot tell apart, it finds the first.
  std::set<GxString> seen;
  size_t written = 0;
  for (const GxPackEntry& e : pack.Entries()) {
    std::string name = GxUtf16ToUtf8(e.name);
    if (!seen.insert(GxPackUpper(e.name)).second) {
      std::fprintf(stderr, "%s: warning: '%s' skipped: an earlier entry has the same name (letter case aside)\n",
                   args[0].c_str(), name.c_str());
      continue;
    }
    std::string data, err;
    // A read failure stops extraction; files already written stay in DIR.
    if (!GxReadPackEntry(pack, e, data)) return Error(args[0], "cannot read entry '" + name + "'");
    fs::path target = dir / fs::u8path(name);
    if (!WriteFileSafely(target, data, err)) return Error(target.string(), err);
    ++written;
  }
  std::printf("%s: %zu files extracted\n", args[0].c_str(), written);
  return 0;
}

// Takes one or two arguments. Each problem is counted and the loop goes on, so a single run
// reports every bad entry.
int Verify(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) return Error("gxpack", "verify needs PACK [DIR]");
  GxPackFileHeaderCache pack;
  if (!LoadPack(args[0], pack)) return 1;
  int bad = 0;
  for (const GxPackEntry& e : pack.Entries()) {
    std::string name = GxUtf16ToUtf8(e.name);
    std::string data;
    if (!GxReadPackEntry(pack, e, data)) {
      bad += Error(args[0], "cannot read entry '" + name + "'");
      continue;
    }
    // Check sums are compared only in packs gxpack marked; for other packs, reading the entry
    // successfully is the only check.
    if (pack.Header().toolMarked && GxCrc32(reinterpret_cast<const uint8_t*>(data.data()), data.size()) != e.crc)
      bad += Error(args[0], "checksum mismatch in '" + name + "'");
    // The whole file is read and compared byte for byte with the entry data.
    if (args.size() == 2) {
      fs::path p = fs::u8path(args[1]) / fs::u8path(name);
      FILE* f = std::fopen(p.c_str(), "rb");
      if (!f) {
        bad += Error(p.string(), "missing");
        // A missing file is counted and the next entry is checked.
        continue;
      }
      std::string disk;
      char buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) disk.append(buf, n);
      std::fclose(f);
      if (disk != data) bad += Error(p.string(), "differs from the pack entry");
    }
  }
  if (bad) return 1;
  std::printf("%s: %zu entries OK%s\n", args[0].c_str(), pack.Entries().size(),
              pack.Header().toolMarked ? "" : " (read; no check sums: another tool wrote the pack)");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // args[0] is the command; after erase, args holds only that command's arguments.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  // Help is recognized only in the command position.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string cmd = args[0];
  args.erase(args.begin());
  if (cmd == "create") return Create(args);
  if (cmd == "list") return List(args);
  if (cmd == "extract") return Extract(args);
  if (cmd == "verify") return Verify(args);
  std::fprintf(stderr, "gxpack: error: unknown command '%s'\n", cmd.c_str());
  return 1;
}
