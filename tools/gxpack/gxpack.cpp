// gxpack: builds, lists, verifies and extracts the engine's pack archives.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "content/pack.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: gxpack <command> [options]\n"
    "\n"
    "commands:\n"
    "  create [--scramble] [--sjis] PACK DIR   pack every file under DIR (names relative to DIR)\n"
    "  list PACK                               print size, time and name of every entry\n"
    "  extract PACK DIR                        write every entry under DIR\n"
    "  verify PACK [DIR]                       check the directory and every entry's checksum;\n"
    "                                          with DIR also compare each entry with DIR's file\n"
    "\n"
    "--scramble   scramble the directory and the file data\n"
    "--sjis       store names in Shift-JIS (code page 932) instead of UTF-16\n"
    "Exit status 0 on success, 1 on any error.\n";

int Error(const std::string& file, const std::string& msg) {
  std::fprintf(stderr, "%s: error: %s\n", file.c_str(), msg.c_str());
  return 1;
}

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
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  size_t i = 0;
  while (i <= name.size()) {
    size_t j = name.find('/', i);
    if (j == std::string::npos) j = name.size();
    std::string part = name.substr(i, j - i);
    if (part == ".." || (part.empty() && j != name.size())) return false;
    i = j + 1;
  }
  return true;
}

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
  std::vector<GxPackInput> inputs;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string rel = fs::relative(it->path(), dir).generic_string();
    struct stat st {};
    if (stat(it->path().c_str(), &st) != 0) return Error(it->path().string(), "cannot read");
    GxPackInput in;
    in.name = GxUtf8ToUtf16(rel);
    in.sourcePath = it->path().string();
    in.fileTime = GxUnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    inputs.push_back(std::move(in));
  }
  if (ec) return Error(rest[1], ec.message());
  std::sort(inputs.begin(), inputs.end(), [](const GxPackInput& a, const GxPackInput& b) { return a.name < b.name; });
  std::string err;
  if (!GxWritePack(out, inputs, opt, err)) return Error(out, err);
  std::printf("%s: %zu files\n", out.c_str(), inputs.size());
  return 0;
}

int List(const std::vector<std::string>& args) {
  if (args.size() != 1) return Error("gxpack", "list needs PACK");
  GxPackFileHeaderCache pack;
  if (!LoadPack(args[0], pack)) return 1;
  std::printf("# %zu entries, %s names, %s\n", pack.Entries().size(), pack.Header().encoding ? "UTF-16" : "Shift-JIS",
              pack.IsScrambled() ? "scrambled" : "plain");
  for (const GxPackEntry& e : pack.Entries())
    std::printf("%10u  %08x  %s\n", e.size, e.crc, GxUtf16ToUtf8(e.name).c_str());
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
  for (const GxPackEntry& e : pack.Entries()) {
    std::string name = GxUtf16ToUtf8(e.name);
    std::string data;
    if (!GxReadPackEntry(pack, e, data)) return Error(args[0], "cannot read entry '" + name + "'");
    fs::path target = dir / fs::u8path(name);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    FILE* f = std::fopen(target.c_str(), "wb");
    if (!f) return Error(target.string(), "cannot create");
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (std::fclose(f) != 0 || !ok) return Error(target.string(), "write failed");
  }
  std::printf("%s: %zu files extracted\n", args[0].c_str(), pack.Entries().size());
  return 0;
}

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
    if (GxCrc32(reinterpret_cast<const uint8_t*>(data.data()), data.size()) != e.crc)
      bad += Error(args[0], "checksum mismatch in '" + name + "'");
    if (args.size() == 2) {
      fs::path p = fs::u8path(args[1]) / fs::u8path(name);
      FILE* f = std::fopen(p.c_str(), "rb");
      if (!f) {
        bad += Error(p.string(), "missing");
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
  std::printf("%s: %zu entries OK\n", args[0].c_str(), pack.Entries().size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 1;
  }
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
