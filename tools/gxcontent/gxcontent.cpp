// gxcontent: inspects, checks and converts content files between the text,
// binary and compressed forms.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content/content.h"
#include "content/content_copy.h"
#include "content_check.h"
#include "config/config.h"
#include "base/log.h"
#include "motion/image_set.h"
#include "motion/nc_project.h"

namespace {

const char kUsage[] =
    "usage: gxcontent <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  dump FILE                                  print FILE in the text form\n"
    "  convert --to text|binary|compressed IN OUT convert IN into the given form\n"
    "  check FILE...                              read every value, report problems\n"
    "\n"
    "Known kinds (user configuration \"CD\", saved games \"GD\" (the header\n"
    "the slot screens show), permanent data \"PD\" (the flags), motion projects\n"
    "\"NCPROJ\", image sets \"GIMGSET\") are read and written through the\n"
    "engine's own layouts, so their value names survive the binary forms;\n"
    "other files are converted value by value (names are empty after a\n"
    "binary form). Diagnostics are file:line:col: error: message.\n"
    "Exit status 0 on success, 1 on any error.\n";

// Records every log line together with the reader's position.
class Diagnostics : public GxDebugListenerBase {
 public:
  // Installs itself as the log listener for its whole lifetime and removes itself when destroyed.
  explicit Diagnostics(std::string file) : m_File(std::move(file)) { SetListener(this); }
  ~Diagnostics() override { SetListener(nullptr); }
  // Every log line is printed at once as an error, whatever its level, and counted. Its position
  // comes from the reader given to SetReader: the line number in the text form, or the byte offset
  // + 1 as the column in other forms, and 1:1 when no reader is set.
  void OnLogText(const char16_t* text, int) override {
    std::string msg = GxUtf16ToUtf8(text);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r')) msg.pop_back();
    int line = 1, col = 1;
    if (m_pReader) {
      if (m_pReader->GetFormLetter() == 'T') {
        line = static_cast<GxContentTextReader*>(m_pReader)->GetLineNumber();
      } else {
        col = static_cast<int>(static_cast<GxContentBinaryReader*>(m_pReader)->GetOffset()) + 1;
      }
    }
    std::fprintf(stderr, "%s:%d:%d: error: %s\n", m_File.c_str(), line, col, msg.c_str());
    // Transcode reads this count to decide whether its generic failure message is needed.
    ++m_Count;
  }
  void SetReader(GxContentReaderBase* r) { m_pReader = r; }
  int Count() const { return m_Count; }

 private:
  std::string m_File;
  GxContentReaderBase* m_pReader = nullptr;
  int m_Count = 0;
};

// Reads in 64 KiB chunks and refuses anything over 4 GiB, since later calls take the size as
// uint32_t; trailing blank lines of a text file are dropped.
bool ReadWhole(const std::string& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  out.clear();
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  if (out.size() > 0xFFFFFFFFu) return false;
  out.resize(TrimTrailingBlankLines(out));  // blank lines may end a text file
  return true;
}

// The checks of the whole file; false (with the messages) when it is not
// well formed.
bool Checked(const std::string& path, const std::string& data) {
  std::string magic;
  uint32_t version = 0;
  // Without a header the file passes; Transcode then reports "not a content file".
  if (!GxPeekContentHeader(reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()), magic, version))
    return true;  // reported by the transcode
  std::vector<ContentProblem> problems = CheckContent(data);
  for (const ContentProblem& p : problems)
    std::fprintf(stderr, "%s:%d:%d: error: %s\n", path.c_str(), p.line, p.col, p.message.c_str());
  // Every problem has already been printed as file:line:col; the file is well formed only when
  // none were found.
  return problems.empty();
}

// Why a converted stream could not be read back, or empty when it can.
std::string ReadBackProblem(const std::string& out, const std::string& magic, char form) {
  // First checks that the magic's first letter fits the target form, then reads the converted
  // bytes with a fresh reader and copies every value into a binary writer whose output goes to
  // /dev/null, so that only the read outcome counts.
  if (magic.empty()) return "it has no magic";
  // Tabs and line breaks separate fields and lines in the text form, so a text magic must contain
  // none of them.
  if (form == 'T' && (magic[0] != 'T' || magic.find_first_of("\t\n\r") != std::string::npos))
    return "its magic '" + magic + "' does not name the text form (readers take a file for text only when it starts with 'T')";
  if (form == 'Z' && magic[0] != 'Z') return "its magic '" + magic + "' does not start with 'Z', the compressed form's letter";
  if (form == 'B' && (magic[0] == 'T' || magic[0] == 'Z'))
    return "its magic '" + magic + "' starts with the letter of another form";
  auto r = GxCreateContentReader(reinterpret_cast<const uint8_t*>(out.data()), static_cast<uint32_t>(out.size()), false);
  uint32_t v = 0;
  // If the sink cannot be opened, the result rests on ReadHeader alone.
  FILE* sink = std::fopen("/dev/null", "wb");
  bool ok = r->ReadHeader(magic.c_str(), v);
  if (ok && sink) {
    GxContentBinaryWriter w(sink);
    ok = GxCopyContentValues(*r, w) && r->GetErrorCount() == 0;
  }
  if (sink) std::fclose(sink);
  return ok ? std::string() : "a reader cannot read it back";
}

// Kinds the engine knows: the magic without its form letter, and a routine
// that carries the known fields through the engine's own reader and writer
// (keeping their names). Values after them are copied one by one. Other
// subsystems add their kinds here as their loaders join the tools.
struct Kind {
  // The magic without its leading form letter, so the same kind is found whichever form the file
  // is in.
  const char* magicTail;
  // Reads the kind's leading fields and writes them again; Transcode then copies whatever remains
  // value by value.
  bool (*transcode)(GxContentReaderBase& r, GxContentWriterBase& w);
};

// The read is not checked here; reader errors surface through the error count that Transcode
// checks afterwards.
bool TranscodeUserConfig(GxContentReaderBase& r, GxContentWriterBase& w) {
  GxUserConfig config;
  config.ReadFields(r);
  return config.WriteFields(w);
}

// Whether the stream starts like the kind (its first value's type, and in the
// text form its name). Streams that only borrow a kind's magic are left to
// the value-by-value copy.
bool StartsLike(GxContentReaderBase& r, int type, int otherType, const char* firstName) {
  const int t = r.PeekValueType();
  // Two types are allowed where a string may be stored in either encoding.
  if (t != type && t != otherType) return false;
  const std::string name = r.PeekValueName();
  return name.empty() || name == firstName;  // the binary forms carry no names
}

bool TranscodeProject(GxContentReaderBase& r, GxContentWriterBase& w) {
  // Returning true without reading leaves the whole stream to the value-by-value copy.
  if (!StartsLike(r, VALTYPE_GxStringUTF8, VALTYPE_GxStringSJIS, "m_ProjectName")) return true;
  GxNcProject project;
  std::vector<GxString> imageSets;
  const bool read = GxNcReadProjectBody(r, project, imageSets);
  // The project is written even when reading failed, so the output holds what was read; the result
  // is false if either the read or the write failed.
  return GxNcWriteProjectBody(w, project, imageSets) && read;
}

bool TranscodeImageSet(GxContentReaderBase& r, GxContentWriterBase& w) {
  if (!StartsLike(r, VALTYPE_GxBool, VALTYPE_GxBool, "m_EconomyMode")) return true;
  GxNcCrammedImageSet set;
  const bool read = GxNcReadImageSetBody(r, set);
  return GxNcWriteImageSetBody(w, set) && read;
}

// Saved games ("GD"): the header the slot screens show, by name; the
// variables, the worker, the scene and the resume record follow value by
// value (their shapes depend on the scenario and the scene).
bool TranscodeGameData(GxContentReaderBase& r, GxContentWriterBase& w) {
  if (!StartsLike(r, VALTYPE_GxStringUTF8, VALTYPE_GxStringSJIS, "m_SaveTime")) return true;
  bool ok = true;
  // The four strings are carried over in this order. Once a write fails, `ok && …` skips both the
  // remaining reads and writes.
  for (const char* name : {"m_SaveTime", "m_GameDataTitle", "m_RestoreSequence", "m_RestoreSubParam"})
    ok = ok && w.Write(name, r.ReadWString(name));
  GxBit32 option{};
  ok = ok && r.Read("m_GameDataOption", option) && w.Write("m_GameDataOption", option);
  return ok && r.GetErrorCount() == 0;
}

// permanent.dat ("PD"): the five flag fields by name (counts, keys, words);
// the PERMAN variables follow value by value.
bool TranscodePermanent(GxContentReaderBase& r, GxContentWriterBase& w) {
  if (!StartsLike(r, VALTYPE_GxU32, VALTYPE_GxU32, "m_ReadedMessageFlags")) return true;
  // Checked after every read, so a count from a failed read never drives a loop.
  auto good = [&] { return r.GetErrorCount() == 0; };
  // One flag map: an entry count, then for each entry a key, a word count and that many U32 words.
  // For example, 2 entries of 3 words read 1 + 2 × (2 + 3) values.
  auto wordMap = [&](const char* name) {
    const GxU32 n = r.GetU32(name);
    bool ok = good() && w.Write(name, n);
    for (GxU32 i = 0; ok && i < n; ++i) {
      const GxString key = r.ReadWString("Key");
      const GxU32 words = r.GetU32("Flags");
      ok = good() && w.Write("Key", key) && w.Write("Flags", words);
      for (GxU32 k = 0; ok && k < words; ++k) {
        const GxU32 v = r.GetU32("Value");
        ok = good() && w.Write("Value", v);
      }
    }
    return ok;
  };
  // The field order is fixed: two flag maps, the replay labels (a count and strings), the CG flags
  // (a count and key/S32 pairs), then m_ExtraOption. Each step runs only if the previous ones
  // succeeded.
  bool ok = wordMap("m_ReadedMessageFlags") && wordMap("m_SelectedMenuFlags");
  if (ok) {
    const GxU32 n = r.GetU32("m_PassedReplayLabels");
    ok = good() && w.Write("m_PassedReplayLabels", n);
    for (GxU32 i = 0; ok && i < n; ++i) {
      const GxString label = r.ReadWString("Value");
      ok = good() && w.Write("Value", label);
    }
  }
  if (ok) {
    const GxU32 n = r.GetU32("m_ShowedCGFlags");
    ok = good() && w.Write("m_ShowedCGFlags", n);
    for (GxU32 i = 0; ok && i < n; ++i) {
      const GxString name = r.ReadWString("Key");
      const GxS32 v = r.GetS32("Value");
      ok = good() && w.Write("Key", name) && w.Write("Value", v);
    }
  }
  GxBit32 option{};
  return ok && r.Read("m_ExtraOption", option) && w.Write("m_ExtraOption", option);
}

const Kind kKinds[] = {
    {"GD", TranscodeGameData},         // saved games (gamedata%03d.gd)
    {"PD", TranscodePermanent},        // permanent.dat
    {"CD", TranscodeUserConfig},       // userconf.dat
    {"NCPROJ", TranscodeProject},      // motion projects (.gnc)
    {"GIMGSET", TranscodeImageSet},    // image sets (.gis)
};

// A magic must have more than one character, and the comparison starts at index 1, so the form
// letter never takes part.
const Kind* FindKind(const std::string& magic) {
  for (const Kind& k : kKinds)
    if (magic.size() > 1 && magic.compare(1, std::string::npos, k.magicTail) == 0) return &k;
  return nullptr;
}

// Reads IN and writes it in form to out; diagnostics go to stderr.
bool Transcode(const std::string& inPath, const std::string& data, char form, FILE* out) {
  // Lives for the whole transcode, so every log line raised while reading gets the reader's
  // position.
  Diagnostics diag(inPath);
  const uint8_t* d = reinterpret_cast<const uint8_t*>(data.data());
  uint32_t n = static_cast<uint32_t>(data.size());
  std::string magic;
  uint32_t version = 0;
  if (!GxPeekContentHeader(d, n, magic, version)) {
    std::fprintf(stderr, "%s:1:1: error: not a content file (no header)\n", inPath.c_str());
    return false;
  }
  auto reader = GxCreateContentReader(d, n, true);
  diag.SetReader(reader.get());
  uint32_t v = 0;
  if (!reader->ReadHeader(magic.c_str(), v)) return false;
  auto writer = GxCreateContentWriter(form, out);
  // The peeked version is written unchanged; only the magic is adapted to the target form.
  if (!writer || !writer->WriteHeader(GxContentMagicForForm(magic, form).c_str(), version)) {
    std::fprintf(stderr, "%s:1:1: error: cannot write the header\n", inPath.c_str());
    return false;
  }
  bool ok = true;
  // The kind's routine runs first. The copy of the remaining values runs even if that routine
  // failed, and both results are combined.
  if (const Kind* kind = FindKind(magic)) ok = kind->transcode(*reader, *writer);
  ok = GxCopyContentValues(*reader, *writer) && ok;
  // Printed only when nothing was logged, so that the failure is never silent.
  if (!ok && diag.Count() == 0)
    std::fprintf(stderr, "%s:1:1: error: unknown value type or write failure\n", inPath.c_str());
  // Reader errors logged during the copy fail the transcode even when the copy itself returned
  // true.
  ok = ok && reader->GetErrorCount() == 0;
  if (!writer->Flush()) ok = false;
  return ok;
}

// Accepts the long name or the form letter; 0 means an unknown form.
char FormOf(const std::string& name) {
  if (name == "text" || name == "T") return 'T';
  if (name == "binary" || name == "B") return 'B';
  if (name == "compressed" || name == "Z") return 'Z';
  return 0;
}

}  // namespace

// Each command is matched with its exact argument count. Anything else, including a known command
// with the wrong count, prints the usage on stderr and exits 1.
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
  const std::string cmd = args[0];
  if (cmd == "dump" && args.size() == 2) {
    std::string data;
    if (!ReadWhole(args[1], data)) {
      std::fprintf(stderr, "%s: error: cannot read\n", args[1].c_str());
      return 1;
    }
    if (!Checked(args[1], data)) return 1;
    return Transcode(args[1], data, 'T', stdout) ? 0 : 1;
  }
  if (cmd == "check" && args.size() >= 2) {
    // Every file is processed even after a failure; the binary output goes to /dev/null, so only
    // the diagnostics matter.
    int bad = 0;
    for (size_t i = 1; i < args.size(); ++i) {
      std::string data;
      if (!ReadWhole(args[i], data)) {
        std::fprintf(stderr, "%s: error: cannot read\n", args[i].c_str());
        ++bad;
        continue;
      }
      if (!Checked(args[i], data)) {
        ++bad;
        continue;
      }
      FILE* sink = std::fopen("/dev/null", "wb");
      if (!Transcode(args[i], data, 'B', sink)) ++bad;
      if (sink) std::fclose(sink);
    }
    return bad ? 1 : 0;
  }
  // Converts in memory, checks that a reader can read the result back, then writes OUT.tmp and
  // renames it over OUT, so OUT is replaced only by a complete, readable file.
  if (cmd == "convert" && args.size() == 5 && args[1] == "--to") {
    char form = FormOf(args[2]);
    if (!form) {
      std::fprintf(stderr, "gxcontent: error: unknown form '%s' (text, binary or compressed)\n", args[2].c_str());
      return 1;
    }
    std::string data;
    if (!ReadWhole(args[3], data)) {
      std::fprintf(stderr, "%s: error: cannot read\n", args[3].c_str());
      return 1;
    }
    if (!Checked(args[3], data)) return 1;
    std::string converted;
    {
      GxMemoryStream mem;
      if (!mem.File() || !Transcode(args[3], data, form, mem.File())) return 1;
      converted = mem.Str();
    }
    // Nothing is written that no reader could read back.
    std::string magic;
    uint32_t version = 0;
    // The header was already read successfully during Transcode; this peek only recovers the magic
    // to adapt it to the target form.
    GxPeekContentHeader(reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()), magic, version);
    std::string why = ReadBackProblem(converted, GxContentMagicForForm(magic, form), form);
    if (!why.empty()) {
      std::fprintf(stderr, "%s: error: not converted to the %s form: %s\n", args[3].c_str(), args[2].c_str(), why.c_str());
      return 1;
    }
    std::string tmp = args[4] + ".tmp";
    FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out) {
      std::fprintf(stderr, "%s: error: cannot create %s: %s\n", args[4].c_str(), tmp.c_str(), std::strerror(errno));
      return 1;
    }
    bool ok = std::fwrite(converted.data(), 1, converted.size(), out) == converted.size();
    // The fclose result is checked because buffered write errors may show only when the file is
    // closed.
    if (std::fclose(out) != 0) ok = false;
    if (!ok) {
      std::fprintf(stderr, "%s: error: cannot write %s\n", args[4].c_str(), tmp.c_str());
      // On a failed write only the temporary file is removed; OUT keeps its previous contents.
      std::remove(tmp.c_str());
      return 1;
    }
    // The rename replaces OUT in one step; if it fails, the temporary file is removed.
    if (std::rename(tmp.c_str(), args[4].c_str()) != 0) {
      std::fprintf(stderr, "%s: error: cannot replace it with %s: %s\n", args[4].c_str(), tmp.c_str(), std::strerror(errno));
      std::remove(tmp.c_str());
      return 1;
    }
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 1;
}
