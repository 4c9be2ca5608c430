// The checks that need the whole program or the game folder: global labels
// and jump targets, variables that no script sets, media files and
// characters; and the helpers they share with the build.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "base/gxstring.h"
#include "content/file.h"
#include "content/ini_file.h"
#include "qorc_build.h"
#include "qorc_lex.h"

namespace fs = std::filesystem;

namespace qorc {

// Reads the whole file as raw bytes into out, whose old contents are dropped. It returns false
// when the file cannot be opened or a read error occurs. A zero-length file gives an empty out and
// true.
bool ReadAll(const std::string& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  struct stat st;
  // The size from fstat only reserves room. The read loop below still decides the length, so a
  // file that grows or shrinks while it is read is still copied in full.
  if (::fstat(fileno(f), &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  // A 64 KiB stack buffer. The loop appends each chunk until fread returns 0, which means end of
  // file or an error; ferror tells the two apart.
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}



namespace {

// Loose file lookup in the game folder with a case-insensitive fallback.
class GameFiles {
 public:
  // Registers each pack the game would load, so that Exists can also find files that live inside
  // packs. m_HavePacks becomes true as soon as any one AddPackFile call succeeds.
  explicit GameFiles(std::string dir) : m_Dir(std::move(dir)) {
    // The packs the game registers: "syschs.gxp" and PACK_FILE_00..31 of
    // system/sysconf.ini.
    std::vector<std::string> packs = {"syschs.gxp"};
    std::string ini;
    // A missing sysconf.ini is not an error; only syschs.gxp is then tried.
    if (ReadAll(m_Dir + "/system/sysconf.ini", ini)) {
      GxINIFile file;
      file.Parse(reinterpret_cast<const uint8_t*>(ini.data()), ini.size());
      // Slots PACK_FILE_00 to PACK_FILE_31 are all checked, and an empty slot does not stop the
      // scan. For example, entries 00 and 05 with nothing between them both get registered.
      for (int n = 0; n < 32; ++n) {
        GxString name = file.GetString(GxFormat(u"PACK_FILE_%02d", n), u"");
        if (!name.empty()) packs.push_back(GxUtf16ToUtf8(GxSlashes(name)));
      }
    }
    for (const std::string& p : packs)
      if (AddPackFile(GxUtf8ToUtf16(m_Dir + "/" + p))) m_HavePacks = true;
  }

  // Looks first for a loose file on disk, then in the registered packs. relPath may use either
  // slash, because GxSlashes normalizes it before the UTF-8 conversion.
  bool Exists(const U16& relPath) {
    std::string rel = ToUtf8(GxSlashes(relPath));
    if (Loose(rel)) return true;
    // The pack lookup is skipped entirely when no pack was registered.
    if (m_HavePacks && FileExists(GxUtf8ToUtf16(rel)) == 2) return true;
    return false;
  }

 private:
  // Walks rel one segment at a time from m_Dir. Each segment is matched exactly first and, if that
  // fails, case-insensitively against the folder listing, so "CG/BG/a.png" finds cg/bg/a.png on a
  // case-sensitive file system. The first segment with no match at all returns false.
  bool Loose(const std::string& rel) {
    std::string cur = m_Dir;
    size_t b = 0;
    while (b <= rel.size()) {
      size_t e = rel.find('/', b);
      if (e == std::string::npos) e = rel.size();
      std::string part = rel.substr(b, e - b);
      // Empty segments, as in a leading slash or "a//b", are skipped instead of turning into cur +
      // "/".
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
          // No entry with the same length and the same letters ignoring case, so the path cannot
          // exist here.
          if (found.empty()) return false;
          next = cur + "/" + found;
        }
        cur = next;
      }
      // The last segment has just been handled. The loop condition b <= size lets a path ending in
      // '/' reach this check once more with an empty segment.
      if (e == rel.size()) break;
      b = e + 1;
    }
    struct stat st;
    // Only a regular file counts: a path that resolves to a folder is reported as missing.
    return ::stat(cur.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  // Caches each folder listing by its path string, so checking many media files in one folder
  // lists it only once. An unreadable folder gives an empty list, and that empty list is cached
  // too.
  const std::vector<std::string>& Listing(const std::string& dir) {
    auto it = m_Listings.find(dir);
    if (it != m_Listings.end()) return it->second;
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code form of directory_iterator stops at the first error instead of throwing. A
    // partial listing is kept.
    for (fs::directory_iterator d(dir, ec), end; !ec && d != end; d.increment(ec)) names.push_back(d->path().filename().string());
    return m_Listings[dir] = std::move(names);
  }

  std::string m_Dir;
  bool m_HavePacks = false;
  std::unordered_map<std::string, std::vector<std::string>> m_Listings;
};

// The folder searched for each media kind letter that CheckArgs records. 'f' and 'o' get "",
// because Link builds their paths from the character table instead.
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

// The noun used in "not found" warnings, including the two character-based kinds that have no
// folder.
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

// Reads data/db_avgchar.txt into a list of characters sorted by id. It returns false only when the
// file cannot be read, and a file with no usable lines gives an empty list and true. The text
// encoding is picked from the first bytes: a UTF-8 BOM, a UTF-16LE BOM (decoded by DecodeSource),
// or Shift-JIS otherwise.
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
  // The id that the next "*" entry gets: one past the largest id seen so far. For example, the ids
  // 3, *, * become 3, 4, 5.
  int32_t nextId = 0;
  size_t b = 0;
  while (b < text.size()) {
    size_t e = text.find(u'\n', b);
    if (e == U16::npos) e = text.size();
    U16 line = text.substr(b, e - b);
    b = e + 1;
    // Carriage returns and form feeds are removed anywhere in the line, not only at its end. Lines
    // that are then empty or start with '#' are skipped.
    line.erase(std::remove_if(line.begin(), line.end(), [](char16_t c) { return c == u'\r' || c == u'\f'; }), line.end());
    if (line.empty() || line[0] == u'#') continue;
    std::vector<U16> fields;
    size_t fb = 0;
    // Splits the line on tabs. A field that starts with a quote keeps only the text up to the
    // matching unescaped quote. A backslash before a quote stops it from closing the field, and
    // the backslash stays in the value.
    for (;;) {
      size_t fe = line.find(u'\t', fb);
      U16 f = line.substr(fb, fe == U16::npos ? U16::npos : fe - fb);
      if (!f.empty() && (f[0] == u'"' || f[0] == u'\'')) {
        char16_t q = f[0];
        size_t k = 1;
        while (k < f.size() && !(f[k] == q && f[k - 1] != u'\\')) ++k;
        // When no closing quote is found, k equals the field size and everything after the opening
        // quote is kept.
        f = f.substr(1, k - 1);
      }
      fields.push_back(f);
      if (fe == U16::npos) break;
      fb = fe + 1;
    }
    // Pads short lines with empty fields (and drops any past the eighth), so fields[1], [3] and
    // [5] can be read without bounds checks.
    fields.resize(8);
    if (fields[0].empty()) continue;
    int32_t id;
    // An id of "*" takes the next free id. Any other id goes through wcstol with base 0, so "0x10"
    // reads as 16, "010" as 8, and text that is not a number as 0.
    if (fields[0] == u"*") {
      id = nextId;
    } else {
      id = static_cast<int32_t>(std::wcstol(std::wstring(fields[0].begin(), fields[0].end()).c_str(), nullptr, 0));
    }
    // An id outside 0..79 ends the whole file: later lines are not read, yet the function still
    // returns true with the characters gathered so far.
    if (id < 0 || id >= 80) break;
    // Ids are updated even for lines skipped below for an empty name, so such a line still uses up
    // its id.
    nextId = std::max(nextId, id + 1);
    Character c;
    c.id = id;
    c.name = fields[1];
    c.standPath = fields[3];
    c.voicePath = fields[5];
    // Fields 3 and 5 are stored as path prefixes. Link appends a picture name to standPath and a
    // voice name to voicePath.
    if (!c.name.empty()) out.push_back(std::move(c));
  }
  // stable_sort keeps the file order among entries with the same id.
  std::stable_sort(out.begin(), out.end(), [](const Character& a, const Character& b) { return a.id < b.id; });
  return true;
}

// Checks the whole program once every unit has been compiled. It reports duplicate global labels,
// jumps to labels that do not exist, variables that are read but never set, and missing media
// files. It also fills prog with the labels, the global variables, the builtins and the scripts.
void Link(const LinkInput& in, Program& prog, std::vector<Diagnostic>& diags) {
  // Unit lines are stored from 0, while diagnostics count from 1. Only the file, line, column and
  // message are set here.
  auto linkError = [&](const Unit& u, int32_t line, int32_t col, const std::string& msg) {
    Diagnostic d;
    d.file = u.displayPath;
    d.line = line + 1;
    d.col = col;
    d.message = msg;
    diags.push_back(std::move(d));
  };
  // Maps a global label to the index of its unit and its line. The first definition met in unit
  // order wins, and every later one is reported against it.
  std::unordered_map<U16, std::pair<size_t, int32_t>> labelAt;
  for (size_t k = 0; k < in.units.size(); ++k) {
    const Unit& u = *in.units[k];
    for (const LabelDef& l : u.globalLabels) {
      // emplace leaves the existing entry alone, so `fresh` is false exactly for a repeated name,
      // and the error quotes the first place it was defined.
      auto [it, fresh] = labelAt.emplace(l.name, std::make_pair(k, l.line));
      if (!fresh) {
        linkError(u, l.line, l.col, "duplicate label '" + ToUtf8(l.name) + "' (first defined at " +
                                               in.units[it->second.first]->displayPath + ":" + std::to_string(it->second.second + 1) + ")");
        continue;
      }
      prog.globalLabels.push_back({l, u.scriptName});
    }
  }
  std::unique_ptr<GameFiles> game;
  // Without a game folder, all media checks below are skipped, because the `if (!game) continue`
  // guard stops them.
  if (!in.gameDir.empty()) game = std::make_unique<GameFiles>(in.gameDir);
  // Variables some script sets (a local set before a GO into another script
  // is still there), and the declared ones.
  std::unordered_set<U16> varsSet;
  // Declared global names count as set even if no script assigns them.
  for (const auto& [name, scope] : in.env->globalScopes) varsSet.insert(name);
  for (const Unit* u : in.units)
    for (const Reference& r : u->refs)
      if (r.kind == Reference::VarSet) varsSet.insert(r.text);
  // STATIC variables by name, for the hint when another script reads one.
  std::unordered_map<U16, size_t> staticOwner;
  // emplace keeps the first unit that declares a given STATIC name.
  for (size_t k = 0; k < in.units.size(); ++k)
    for (const VarDef& v : in.units[k]->staticVars) staticOwner.emplace(v.name, k);
  for (size_t k = 0; k < in.units.size(); ++k) {
    const Unit& u = *in.units[k];
    for (const Reference& r : u.refs) {
      if (r.kind == Reference::VarSet) continue;
      if (r.kind == Reference::VarRead) {
        // Only names that no unit declares or assigns anywhere reach the warning.
        if (varsSet.count(r.text)) continue;
        std::string hint;
        // EditDistance caps at 3 by default, so starting at 3 keeps only names 0 to 2 edits away.
        // With ties, the first name the unordered set yields wins.
        size_t best = 3;
        for (const U16& n : varsSet) {
          // When both names have fewer than 2 characters, every short name would look near, so no
          // hint is offered.
          if (n.size() < 2 && r.text.size() < 2) continue;
          size_t dist = EditDistance(n, r.text);
          if (dist < best) {
            best = dist;
            hint = "; did you mean $" + ToUtf8(n) + "?";
          }
        }
        Diagnostic d;
        d.sev = Severity::Warning;
        d.file = u.displayPath;
        d.line = r.line + 1;
        d.col = r.col;
        // A STATIC variable of another unit replaces any spelling hint, because it explains the
        // read more directly than a near name does.
        auto st = staticOwner.find(r.text);
        if (st != staticOwner.end() && in.units[st->second] != &u)
          hint = "; $" + ToUtf8(r.text) + " is a STATIC variable of " + in.units[st->second]->displayPath +
                 ", which only that script sees";
        d.message = "$" + ToUtf8(r.text) + " is read but no script sets or declares it" + hint;
        diags.push_back(std::move(d));
        continue;
      }
      if (r.kind == Reference::Label) {
        if (!labelAt.count(r.text)) {
          std::string msg = "label '" + ToUtf8(r.text) + "' does not exist";
          if (!r.command.empty()) msg += " (" + ToUtf8(r.command) + ")";
          size_t best = 3;
          const U16* bestName = nullptr;
          for (const ProgramLabel& l : prog.globalLabels) {
            size_t dist = EditDistance(l.def.name, r.text);
            if (dist < best) {
              best = dist;
              bestName = &l.def.name;
            }
          }
          if (bestName) msg += "; did you mean '" + ToUtf8(*bestName) + "'?";
          linkError(u, r.line, r.col, msg);
        }
        continue;
      }
      // Media references are checked only when a game folder was given.
      if (!game) continue;
      bool found = false;
      std::string shown;
      if (r.media == 'f' || r.media == 'o') {
        // Character pictures and voices need the character table, and without it they are skipped
        // rather than warned about.
        if (!in.env->haveCharacters) continue;
        if (r.media == 'f') {
          const Character* c = in.env->FindCharacter(r.owner);
          if (!c) continue;
          U16 path = c->standPath + r.text;
          found = game->Exists(path);
          shown = ToUtf8(path);
        } else {
          for (const Character& c : in.env->characters) {
            // Characters with id 0, or with no voice folder or "*", are skipped. A voice is
            // accepted if any other character's folder has the name as written, or with .ogg or
            // .wav added.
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
        // For example, kind 'b' with the text "sky.png" looks for cg/bg/sky.png.
        U16 path = FromUtf8(MediaFolder(r.media)) + r.text;
        found = game->Exists(path);
        shown = ToUtf8(path);
      }
      if (!found) {
        Diagnostic d;
        d.sev = Severity::Warning;
        d.file = u.displayPath;
        d.line = r.line + 1;
        d.col = r.col;
        d.message = std::string(MediaWord(r.media)) + " not found: " + shown + " (" + ToUtf8(r.command) + ")";
        diags.push_back(std::move(d));
      }
    }
    // Collects global variables in unit order. The next block keeps the first definition of each
    // name.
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
  // Copies each builtin out of the environment, with the name taken from the key the environment
  // hands over.
  in.env->ForEachBuiltin([&](const U16& n, const BuiltinEntry& entry) {
    BuiltinEntry e = entry;
    e.name = n;
    prog.builtins.push_back(e);
  });
  // The program shares the same unit pointers as the input.
  prog.scripts = in.units;
}

}  // namespace qorc
