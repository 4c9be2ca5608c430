// qorc: the Qor script compiler.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "qorc.h"

namespace fs = std::filesystem;

namespace {

// Printed to stdout by --help; errors point the user to it instead of printing it.
const char* kUsage =
    "usage: qorc [options] SCRIPT_DIR [OUTPUT]\n"
    "       qorc --disasm CODEFILE\n"
    "\n"
    "Compiles every .qor script of SCRIPT_DIR (and its subfolders) into one code\n"
    "file. OUTPUT is the code file when it ends in .mwb, otherwise a folder\n"
    "(created when missing) that receives qorcode.mwb; the default is\n"
    "SCRIPT_DIR/../bincode/qorcode.mwb. Only scripts that changed since\n"
    "the last build are compiled again (the cache is modlist.dat next to the code\n"
    "file). On errors the previous code file is left in place.\n"
    "\n"
    "options:\n"
    "  -o OUTPUT        the same as giving OUTPUT as the second argument\n"
    "  --text, -mt      write the text form (for reading and tests)\n"
    "  --binary, -mb    write the binary form\n"
    "  --compressed, -mc  write the compressed form (the default)\n"
    "  --game DIR       check media named in the scripts against the game folder\n"
    "                   and characters against DIR/data/db_avgchar.txt\n"
    "  -a               automatic compilation as the engine starts it: SCRIPT_DIR\n"
    "                   and OUTPUT are folders; the game folder is SCRIPT_DIR/..;\n"
    "                   the messages are also written to OUTPUT/qorc.log\n"
    "  --rebuild        compile every script, ignoring the cache\n"
    "  --check          only report problems; write no code file\n"
    "  -j N             compile with N threads (default: one per processor)\n"
    "  -Werror          treat warnings as errors\n"
    "  -v, --verbose    print a summary (scripts compiled and reused)\n"
    "  --no-source      print messages without the source line and caret\n"
    "  --disasm FILE    print the token lines of a code file readably\n"
    "  --help           this text\n"
    "  --version        the compiler version\n"
    "\n"
    "exit status: 0 success, 1 errors in the scripts, 2 bad usage or files.\n";

// The source line of a message with a caret under its column, as compilers
// show them. Wide (CJK) characters take two columns.
class SourceExcerpts {
 public:
  // Loads each file once and caches its lines in m_Files, including an empty list for a file that
  // cannot be opened. Returns nothing when the message has no line, the line lies past the end of
  // the file, or the line is longer than 300 UTF-16 units.
  std::string For(const qorc::Diagnostic& d) {
    if (d.line <= 0) return std::string();
    auto it = m_Files.find(d.file);
    if (it == m_Files.end()) {
      std::vector<std::u16string> lines;
      if (FILE* f = std::fopen(d.file.c_str(), "rb")) {
        std::string bytes;
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
        // DecodeSource accepts UTF-8, UTF-16LE with a mark, or Shift-JIS, so excerpts show the
        // same text the compiler read.
        std::u16string text = qorc::DecodeSource(bytes);
        size_t b = 0;
        // The loop condition b <= size also yields a final line after a trailing newline: "a\nb\n"
        // gives "a", "b" and "".
        while (b <= text.size()) {
          size_t e = text.find(u'\n', b);
          if (e == std::u16string::npos) e = text.size();
          std::u16string line = text.substr(b, e - b);
          // Strips the CR of CRLF endings, so it is not printed.
          if (!line.empty() && line.back() == u'\r') line.pop_back();
          lines.push_back(std::move(line));
          b = e + 1;
        }
      }
      it = m_Files.emplace(d.file, std::move(lines)).first;
    }
    const auto& lines = it->second;
    if (static_cast<size_t>(d.line) > lines.size()) return std::string();
    const std::u16string& line = lines[static_cast<size_t>(d.line - 1)];
    if (line.size() > 300) return std::string();
    std::string out = " " + Utf8(line) + "\n";
    // For each column before d.col the caret line gets one space, two for a wide character, or a
    // tab where the source has a tab, so it lines up on a terminal. For "a漢b" with col 3, it adds
    // " " and then "  ", putting "^" under 'b'.
    if (d.col > 0) {
      std::string caret = " ";
      int32_t col = 1;
      for (size_t k = 0; k < line.size() && col < d.col; ++k) {
        char16_t c = line[k];
        // Low surrogates are skipped, so a surrogate pair counts as a single column.
        if (c >= 0xDC00 && c <= 0xDFFF) continue;
        caret += c == u'\t' ? "\t" : Wide(c) ? "  " : " ";
        ++col;
      }
      out += caret + "^\n";
    }
    return out;
  }

 private:
  // East Asian wide ranges. A high surrogate is counted wide, so a character outside the BMP takes
  // two columns.
  static bool Wide(char16_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0xD800 && c <= 0xDBFF);
  }
  // Joins a valid surrogate pair into one code point and encodes it in four bytes; other values
  // take one to three bytes, for example U+00E9 becomes C3 A9.
  static std::string Utf8(const std::u16string& s) {
    std::string out;
    for (size_t k = 0; k < s.size(); ++k) {
      uint32_t c = s[k];
      if (c >= 0xD800 && c <= 0xDBFF && k + 1 < s.size() && s[k + 1] >= 0xDC00 && s[k + 1] <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (s[++k] - 0xDC00);
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  }
  // Lines of each file, keyed by the diagnostic's file path as shown.
  std::map<std::string, std::vector<std::u16string>> m_Files;
};

// Bad usage has exit status 2, apart from script errors (1).
int Usage(const char* msg) {
  std::fprintf(stderr, "qorc: error: %s\n(qorc --help shows the options)\n", msg);
  return 2;
}

}  // namespace

// Parses the options, handles --disasm on its own, resolves the output path and cache, builds,
// prints the diagnostics with excerpts, writes the log in automatic mode, and maps the result to
// exit status 0, 1 or 2.
int main(int argc, char** argv) {
  qorc::BuildOptions opt;
  std::string output, outFile, disasm;
  bool automatic = false, rebuild = false, verbose = false, check = false, source = true;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Consumes the next argument as the option's value; it returns null when none is left, so the
    // caller can report the missing value.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)what;
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("qorc %s\n", TESS_VERSION);
      return 0;
    } else if (a == "-o") {
      const char* v = value("-o");
      if (!v) return Usage("-o needs a file name");
      outFile = v;
    } else if (a == "--text" || a == "-mt") {
      opt.form = 'T';
    } else if (a == "--binary" || a == "-mb") {
      opt.form = 'B';
    } else if (a == "--compressed" || a == "-mc") {
      opt.form = 'Z';
    } else if (a == "--game") {
      const char* v = value("--game");
      if (!v) return Usage("--game needs a folder");
      opt.gameDir = v;
    } else if (a == "-a") {
      automatic = true;
    } else if (a == "--rebuild") {
      rebuild = true;
    } else if (a == "--check") {
      check = true;
    } else if (a == "--no-source") {
      source = false;
    } else if (a == "-j" || (a.rfind("-j", 0) == 0 && a.size() > 2)) {
      const char* v = a.size() > 2 ? argv[i] + 2 : value("-j");
      // atoi gives 0 for a non-number, so "-j x" is refused like "-j 0".
      if (!v || std::atoi(v) <= 0) return Usage("-j needs a positive number");
      opt.jobs = std::atoi(v);
    } else if (a == "-Werror") {
      opt.werror = true;
    } else if (a == "-v" || a == "--verbose") {
      verbose = true;
    } else if (a == "--disasm") {
      const char* v = value("--disasm");
      if (!v) return Usage("--disasm needs a code file");
      disasm = v;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return Usage(("unknown option '" + a + "'").c_str());
    } else {
      positional.push_back(a);
    }
  }

  // --disasm takes precedence: any script folder or output given is ignored.
  if (!disasm.empty()) {
    std::string text, err;
    if (!qorc::Disassemble(disasm, text, err)) {
      std::fprintf(stderr, "qorc: error: %s\n", err.c_str());
      return 2;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }

  if (positional.empty()) return Usage("no script folder given");
  if (positional.size() > 2) return Usage("too many arguments");
  opt.scriptDir = positional[0];
  while (opt.scriptDir.size() > 1 && opt.scriptDir.back() == '/') opt.scriptDir.pop_back();
  if (positional.size() == 2) output = positional[1];
  if (!outFile.empty() && !output.empty()) return Usage("give the output either with -o or as the second argument");
  if (!outFile.empty()) output = outFile;

  std::error_code ec;
  // The default sits beside the script folder: "game/scripts" gives "game/bincode/qorcode.mwb",
  // and "scripts" (no parent) gives "./bincode/qorcode.mwb".
  if (output.empty()) {
    fs::path parent = fs::path(opt.scriptDir).parent_path();
    output = ((parent.empty() ? fs::path(".") : parent) / "bincode" / "qorcode.mwb").string();
  } else {
    // An output that does not name a code file (extension .mwb) is a folder,
    // also one that does not exist yet: it receives qorcode.mwb.
    std::string ext = fs::path(output).extension().string();
    // The extension test ignores case, so "OUT.MWB" names a file.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // In automatic mode OUTPUT is always a folder; a trailing '/' marks a folder that may not
    // exist yet. For example "build" becomes "build/qorcode.mwb".
    if (automatic || fs::is_directory(output, ec) || output.back() == '/' || ext != ".mwb")
      output = (fs::path(output) / "qorcode.mwb").string();
  }
  opt.output = output;
  // In automatic mode, an explicit --game folder still wins over the parent of the absolute script
  // folder.
  if (automatic && opt.gameDir.empty()) {
    fs::path parent = fs::absolute(fs::path(opt.scriptDir), ec).parent_path();
    opt.gameDir = parent.string();
  }
  if (!rebuild) opt.cacheFile = (fs::path(output).parent_path() / "modlist.dat").string();
  // With --rebuild the cache file is deleted before the build, so no earlier entry can be reused.
  if (rebuild) {
    opt.cacheFile = (fs::path(output).parent_path() / "modlist.dat").string();
    fs::remove(opt.cacheFile, ec);
  }

  // Empty output and cache fields make Build check only, writing neither file.
  if (check) {
    opt.output.clear();
    opt.cacheFile.clear();
  }
  qorc::BuildResult r = qorc::Build(opt);
  SourceExcerpts excerpts;
  // Each message goes to stderr, followed by its source excerpt unless --no-source was given.
  for (const qorc::Diagnostic& d : r.diags)
    std::fprintf(stderr, "%s\n%s", qorc::FormatDiagnostic(d).c_str(), source ? excerpts.For(d).c_str() : "");
  if (automatic) {
    // The messages of an automatic compilation also stay in the output
    // folder, for whoever looks after a game that would not start.
    std::error_code lec;
    // The log lies beside the code file and replaces any earlier log; it holds messages and a
    // count but no excerpts.
    fs::path log = fs::path(opt.output).parent_path() / "qorc.log";
    fs::create_directories(log.parent_path(), lec);
    if (FILE* f = std::fopen(log.string().c_str(), "wb")) {
      for (const qorc::Diagnostic& d : r.diags) std::fprintf(f, "%s\n", qorc::FormatDiagnostic(d).c_str());
      std::fprintf(f, "qorc: %d error%s, %d warning%s\n", r.errors, r.errors == 1 ? "" : "s", r.warnings,
                   r.warnings == 1 ? "" : "s");
      std::fclose(f);
    }
  }
  if (check) {
    if (verbose || r.errors)
      std::fprintf(stderr, "qorc: %d script%s checked, %d error%s, %d warning%s\n", r.scripts, r.scripts == 1 ? "" : "s",
                   r.errors, r.errors == 1 ? "" : "s", r.warnings, r.warnings == 1 ? "" : "s");
    bool lineless = false;
    for (const auto& d : r.diags)
      if (d.sev == qorc::Severity::Error && d.line == 0) lineless = true;
    // In check mode an error without a line (a file or folder problem) gives status 2, script
    // errors give 1, and with -Werror any warning gives 1.
    return r.errors ? (lineless ? 2 : 1) : (opt.werror && r.warnings ? 1 : 0);
  }
  // The summary is printed only with -v or when there are errors.
  if (verbose || r.errors)
    std::fprintf(stderr, "qorc: %d script%s (%d compiled, %d reused), %d error%s, %d warning%s%s\n", r.scripts,
                 r.scripts == 1 ? "" : "s", r.compiled, r.reused, r.errors, r.errors == 1 ? "" : "s", r.warnings,
                 r.warnings == 1 ? "" : "s", r.written ? (r.upToDate ? (", " + opt.output + " is up to date").c_str() : (", wrote " + opt.output).c_str())
                                            : ", code file not written");
  if (r.errors) {
    // Folder or file problems (no line) are usage-level failures.
    bool scriptErrors = false;
    for (const auto& d : r.diags)
      if (d.sev == qorc::Severity::Error && d.line > 0) scriptErrors = true;
    return scriptErrors ? 1 : 2;
  }
  if (!r.written) return 1;  // -Werror with warnings
  return 0;
}
