// gncbuild: compiles a motion description (JSON: groups, motions, layers,
// key tracks) into a motion project (".gnc"), and with --decompile turns any
// project back into that description. See docs/gncbuild.md.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/log.h"
#include "content/content.h"
#include "content/content_copy.h"
#include "gnc_json.h"

namespace {

const char kUsage[] =
    "usage: gncbuild [options] DESCRIPTION.json [OUTPUT.gnc]\n"
    "       gncbuild --decompile PROJECT.gnc [OUTPUT.json]\n"
    "\n"
    "Compiles a motion description into a motion project; the output defaults\n"
    "to the description's name with .gnc. --decompile writes the description\n"
    "of any project (text or binary form), to standard output when no output\n"
    "is given.\n"
    "\n"
    "options:\n"
    "  -o FILE         the output file\n"
    "  --text          write the text form of the project (default: binary)\n"
    "  --images DIR    check every image key against the image sets in DIR\n"
    "                  (missing pictures and patterns are errors)\n"
    "  --decompile     project to description\n"
    "  --help          this text\n"
    "\n"
    "exit status: 0 success, 1 errors in the description or project,\n"
    "2 bad usage or files that cannot be read or written.\n";

// Prints the message with a pointer to --help on stderr and returns the bad-usage exit status, so
// callers can write `return Usage(...)`.
int Usage(const std::string& msg) {
  std::fprintf(stderr, "gncbuild: error: %s\n(gncbuild --help shows the options)\n", msg.c_str());
  return tool::kExitUsage;
}

// The engine's reader reports through the log; each line becomes a
// diagnostic with the text reader's line (or the binary offset as column).
class ReaderDiagnostics : public GxDebugListenerBase {
 public:
  ReaderDiagnostics(std::string file, tool::Diag& diag) : m_File(std::move(file)), m_Diag(diag) { SetListener(this); }
  ~ReaderDiagnostics() override { SetListener(nullptr); }
  void OnLogText(const char16_t* text, int level) override {
    std::string msg = GxUtf16ToUtf8(text);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r')) msg.pop_back();
    // unresolved tree names are what the engine reports when it loads the
    // project; the file itself reads fine
    const bool treeReport = msg.rfind("LayerNotFound:", 0) == 0 || msg.rfind("LayerNodeDuplicated:", 0) == 0;
    // The level and the two tree-name prefixes decide the kind: warnings and tree reports go to
    // diag as warnings, every other log line as an error, all at position 0,0 because the listener
    // is given no reader position.
    if (level == kLogWarning || treeReport)
      m_Diag.Warning(m_File, 0, 0, msg);
    else
      m_Diag.Error(m_File, 0, 0, msg);
  }

 private:
  std::string m_File;
  tool::Diag& m_Diag;
};

// Reads the whole project, parses it while ReaderDiagnostics collects the engine's log lines,
// turns the parsed project into a JSON description and writes it to stdout or atomically to `out`;
// unreadable input or output files give the usage status, reader problems the input status.
int Decompile(const std::string& in, const std::string& out) {
  std::string bytes;
  if (!tool::ReadFile(in, bytes)) {
    std::fprintf(stderr, "%s: error: cannot read\n", in.c_str());
    return tool::kExitUsage;
  }
  tool::Diag diag;
  GxNcProject project;
  std::vector<GxString> sets;
  std::string magic;
  uint32_t version = kGncVersion;
  // The peek's result is ignored; a file without a readable header is left to GxNcParseProject to
  // reject.
  GxPeekContentHeader(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), magic, version);
  bool parsed;
  {
    ReaderDiagnostics listen(in, diag);
    parsed = GxNcParseProject(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                              project, sets);
  }
  if (!parsed) {
    // A failed parse that logged nothing still yields one error, so the input-error exit is never
    // silent.
    if (!diag.Errors()) diag.Error(in, "not a motion project");
    return tool::kExitInput;
  }
  const std::string text = json::Write(gnc::Decompile(project, sets, version));
  if (out.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else {
    std::string why;
    if (!tool::WriteFileAtomic(out, text, why)) {
      std::fprintf(stderr, "%s: error: %s\n", out.c_str(), why.c_str());
      return tool::kExitUsage;
    }
  }
  // what was read is written; a project the reader stumbled over still fails
  return diag.Errors() ? tool::kExitInput : tool::kExitOk;
}

}  // namespace

// Options and positional arguments may come in any order; the first positional is the input and an
// optional second one is the output, which conflicts with -o.
int main(int argc, char** argv) {
  bool decompile = false, text = false;
  std::string output, images;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return tool::kExitOk;
    } else if (a == "--decompile") {
      decompile = true;
    } else if (a == "--text") {
      text = true;
    } else if (a == "-o") {
      if (i + 1 >= argc) return Usage("-o needs a file name");
      output = argv[++i];
    } else if (a == "--images") {
      if (i + 1 >= argc) return Usage("--images needs a folder");
      images = argv[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option '" + a + "'");
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty()) return Usage(decompile ? "no project given" : "no description given");
  if (positional.size() > 2) return Usage("too many arguments");
  if (positional.size() == 2) {
    if (!output.empty()) return Usage("give the output either with -o or as the second argument");
    output = positional[1];
  }
  const std::string in = positional[0];
  if (decompile) return Decompile(in, output);

  // Default output, e.g. "motions/walk.json" becomes "motions/walk.gnc".
  if (output.empty()) output = std::filesystem::path(in).replace_extension(".gnc").string();
  std::string source;
  if (!tool::ReadFile(in, source)) {
    std::fprintf(stderr, "%s: error: cannot read\n", in.c_str());
    return tool::kExitUsage;
  }
  json::Value root;
  int line = 0, col = 0;
  std::string error;
  tool::Diag diag;
  if (!json::Parse(source, root, line, col, error)) {
    diag.Error(in, line, col, error);
    return tool::kExitInput;
  }
  gnc::Description d;
  if (!gnc::Compile(root, in, d, diag)) return tool::kExitInput;
  // The image check runs only with --images and only on a description that compiled, and any error
  // it adds stops the build before anything is written.
  if (!images.empty()) {
    gnc::CheckImages(d, images, in, diag);
    if (diag.Errors()) return tool::kExitInput;
  }
  bool ok = false;
  // 'T' or 'B' selects the written form; the lambda writes the project body after the header, and
  // `ok` reports whether encoding succeeded.
  const std::string bytes = tool::ContentBytes(
      text ? 'T' : 'B', kGncMagicBinary, d.version,
      [&](GxContentWriterBase& w) { return GxNcWriteProjectBody(w, d.project, d.imageSets); }, &ok);
  std::string why;
  // Encoding and writing failures share the usage exit status; the message tells which of the two
  // happened.
  if (!ok || !tool::WriteFileAtomic(output, bytes, why)) {
    std::fprintf(stderr, "%s: error: %s\n", output.c_str(), ok ? why.c_str() : "cannot encode the project");
    return tool::kExitUsage;
  }
  return tool::kExitOk;
}
