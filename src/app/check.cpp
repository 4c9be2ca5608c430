/*
 * Checks a game folder without running the game. GxCheckGame enters the folder, and a Checker
 * loads sysconf.ini and setting.ini, then checks the scripts (compiling them with qorc when .qor
 * sources exist), the data tables and the files the configuration names. Each picture, sound,
 * movie, image set and motion they refer to is opened at most once, and every problem is recorded
 * with a file, line and column. While a file is opened, LogCollector gathers the engine's error
 * and warning log lines so a message can say why the file failed; each check calls Take afterwards
 * so leftover lines never attach to the next file. At the end the problems are sorted and counted,
 * and GxRunCheck prints them as file:line:col lines and turns the result into an exit code.
 */
#include "app/check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "audio/sound_loader.h"
#include "base/gxstring.h"
#include "base/log.h"
#include "config/config.h"
#include "content/bin_buffer.h"
#include "content/db_table.h"
#include "content/file.h"
#include "graphics/image.h"
#include "motion/image_set.h"
#include "motion/nc_base.h"
#include "motion/nc_project.h"
#include "movie/movie_source.h"
#include "platform/movie_decoder.h"
#include "qorc.h"
#include "script/qor.h"
#include "ui/ui_layout.h"

namespace fs = std::filesystem;

namespace {

// Converts between the engine's UTF-16 strings and the UTF-8 used in messages and std::filesystem
// paths.
std::string U8(const GxString& s) { return GxUtf16ToUtf8(s); }
GxString U16(const std::string& s) { return GxUtf8ToUtf16(s); }

// Collects what the engine's readers log while one file is opened, so the
// check can say why it did not load.
class LogCollector : public GxDebugListenerBase {
 public:
  // Replaces the current log listener and remembers the old one; the destructor puts the old one
  // back, so the collector hears every log line for as long as it lives.
  LogCollector() : m_Old(GetListener()) { SetListener(this); }
  ~LogCollector() override { SetListener(m_Old); }
  void OnLogText(const char16_t* text, int level) override {
    // Info and debug levels are dropped, so only lines that can explain a failure are kept.
    if (level != kLogError && level != kLogWarning) return;
    std::string s = GxUtf16ToUtf8(GxString(text));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    m_Lines.push_back(std::move(s));
  }
  std::string Take() {
    std::string s;
    // Joins the gathered lines with "; ", so "bad header" and "no data" become "bad header; no
    // data". It then empties the list so the next file starts with none.
    for (const std::string& l : m_Lines) s += (s.empty() ? "" : "; ") + l;
    m_Lines.clear();
    return s;
  }

 private:
  GxDebugListenerBase* m_Old;
  std::vector<std::string> m_Lines;
};

// Where something is named: a file, a line and a column.
struct Where {
  std::string file;
  // A line of 0 means no line is known; GxFormatCheckProblem then prints the file alone.
  int32_t line = 0, col = 0;
};

// Runs one check of the current folder; Run is meant to be called once on a fresh instance, since
// the sets of seen files and results are never reset.
class Checker {
 public:
  GxCheckResult Run();

 private:
  // error false records a warning; Run counts the two kinds only after all checks are done.
  void Problem(const Where& w, bool error, std::string message) {
    m_Result.problems.push_back({w.file, w.line, w.col, error, std::move(message)});
  }
  // Reads the whole file into buf and returns true on success.
  bool Load(const GxString& path, GxBinBuffer& buf) { return LoadFile(buf, path, false, true); }
  // each file is opened once; later uses of a file that failed say nothing more
  bool Seen(const GxString& key) { return !m_Opened.insert(GxToLowerAscii(key)).second; }

  void CheckPicture(const GxString& path, const Where& w, const char* what);
  void CheckSound(const GxString& path, const Where& w, const char* what);
  void CheckMovie(const GxString& path, const Where& w);
  // a ".gis" file: it parses and every page decodes; the set, or null
  const GxNcCrammedImageSet* CheckImageSet(const GxString& path, const Where& w);
  void CheckMotion(const GxString& path, const Where& w);
  void CheckScripts();
  void CheckTables();
  void CheckConfiguredFiles();
  // Meaningful only when m_HaveLabels is true; otherwise the set is empty and every label would
  // look missing.
  bool LabelExists(const GxString& name) const { return m_Labels.count(name) != 0; }
  // the line of `key = ` in system/sysconf.ini
  Where IniKey(const char* key) const;

  GxCheckResult m_Result;
  GxSystemConfig m_Config;
  GxDBTables m_Tables;
  // Global label names from the compiled code file, filled by CheckScripts.
  std::set<GxString> m_Labels;
  // Stays false when the code file cannot be read, and every label check is then skipped.
  bool m_HaveLabels = false;
  // Lower-cased paths already tried, so "BG.png" and "bg.png" are checked once.
  std::set<GxString> m_Opened;
  // Only image sets that passed every check, keyed by lower-cased path, kept so later rows can
  // look up pictures in them.
  std::map<GxString, std::unique_ptr<GxNcCrammedImageSet>> m_Sets;
  // Raw text of sysconf.ini, searched by IniKey to place configuration problems on a line.
  std::string m_Ini;
  LogCollector m_Log;
};

// Walks the text line by line and strips a UTF-8 byte order mark from the first line. A key
// matches when it begins the line after spaces or tabs and is followed by the line end, a space, a
// tab or '='. For example, "BGM_NAME_TITLE" matches "  BGM_NAME_TITLE = t.ogg" at column 3 but not
// "BGM_NAME_TITLE2=x". When no line matches, line stays 0.
Where Checker::IniKey(const char* key) const {
  Where w{"system/sysconf.ini", 0, 0};
  const size_t n = std::strlen(key);
  int line = 1;
  for (size_t p = 0; p < m_Ini.size();) {
    size_t e = m_Ini.find('\n', p);
    if (e == std::string::npos) e = m_Ini.size();
    std::string l = m_Ini.substr(p, e - p);
    if (line == 1 && l.rfind("\xEF\xBB\xBF", 0) == 0) l.erase(0, 3);
    size_t s = l.find_first_not_of(" \t");
    if (s != std::string::npos && l.compare(s, n, key) == 0 && (l.size() == s + n || l[s + n] == ' ' || l[s + n] == '=' ||
                                                                l[s + n] == '\t')) {
      w.line = line;
      // s counts the skipped leading characters, so adding 1 gives a 1-based column.
      w.col = static_cast<int32_t>(s) + 1;
      return w;
    }
    // On a last line without a newline, e equals the size, so p passes the end and the loop stops.
    p = e + 1;
    ++line;
  }
  return w;
}

// Seen runs first, so a missing picture named in many places is reported only at its first use.
void Checker::CheckPicture(const GxString& path, const Where& w, const char* what) {
  if (Seen(path)) return;
  GxBinBuffer buf;
  if (!Load(path, buf)) {
    Problem(w, true, std::string(what) + " not found: " + U8(path));
    // Drops whatever the loader logged, since "not found" already says enough.
    m_Log.Take();
    return;
  }
  // files counts every file that was opened, including ones that then fail to decode.
  ++m_Result.files;
  std::vector<uint32_t> px;
  uint32_t width = 0, height = 0;
  // Decodes the whole image only to prove that it loads; the pixels are thrown away.
  if (!ImageDecodeMemory(buf.GetData(), static_cast<uint32_t>(buf.GetSize()), px, width, height)) {
    const std::string why = m_Log.Take();
    Problem(w, true, std::string(what) + " does not load: " + U8(path) + (why.empty() ? "" : " (" + why + ")"));
  }
}

void Checker::CheckSound(const GxString& path, const Where& w, const char* what) {
  if (Seen(path)) return;
  // A return of 0 means the file is missing; this is checked before a loader is created.
  if (FileExists(path) == 0) {
    Problem(w, true, std::string(what) + " not found: " + U8(path));
    return;
  }
  ++m_Result.files;
  std::unique_ptr<GxSoundLoaderBase> loader = GxCreateSoundLoader(path);
  bool ok = loader && loader->IsOpen();
  if (ok) {
    // the first block decodes
    uint8_t block[4096];
    uint32_t read = 0;
    // Only the first 4096-byte block is read; ok becomes Read's result.
    ok = loader->Read(block, sizeof block, &read);
  }
  // Taken on success as well, so lines logged while opening a good sound do not leak into the next
  // message.
  const std::string why = m_Log.Take();
  if (!ok)
    Problem(w, true, std::string(what) + " does not load: " + U8(path) +
                         (why.empty() ? std::string(" (a sound is a .wav or .ogg file)") : " (" + why + ")"));
}

void Checker::CheckMovie(const GxString& path, const Where& w) {
  if (Seen(path)) return;
  GxMovieSourceFilterFile source;
  // A source that fails to open is treated as a missing movie.
  if (!source.Open(path)) {
    Problem(w, true, "movie not found: " + U8(path));
    m_Log.Take();
    return;
  }
  ++m_Result.files;
  std::unique_ptr<GxMovieDecoder> decoder = GxCreateMovieDecoder();
  GxMovieDecoderError err;
  if (!decoder || !decoder->Open(&source, &err)) {
    // The decoder's own error text is preferred; the log lines are used only when it gives none.
    const std::string why = err.text.empty() ? m_Log.Take() : err.text;
    Problem(w, true, "movie does not load: " + U8(path) + (why.empty() ? "" : " (" + why + ")"));
  }
  // Clears lines logged by a successful open too.
  m_Log.Take();
}

// The cache lookup comes before Seen: a set that passed is returned from m_Sets on every later
// use. A set that failed is in m_Opened but not in m_Sets, so later uses return null without a
// second report.
const GxNcCrammedImageSet* Checker::CheckImageSet(const GxString& path, const Where& w) {
  const GxString key = GxToLowerAscii(path);
  if (auto it = m_Sets.find(key); it != m_Sets.end()) return it->second.get();
  if (Seen(path)) return nullptr;
  GxBinBuffer buf;
  if (!Load(path, buf)) {
    Problem(w, true, "image set not found: " + U8(path));
    m_Log.Take();
    return nullptr;
  }
  ++m_Result.files;
  auto set = std::make_unique<GxNcCrammedImageSet>();
  const GxNcParseResult r = GxNcParseImageSet(buf.GetData(), static_cast<uint32_t>(buf.GetSize()), *set);
  // UnknownForm gets a fixed explanation; any other failure uses the log text, or "broken" when
  // nothing was logged.
  if (r != GxNcParseResult::Ok) {
    const std::string why = m_Log.Take();
    Problem(w, true, "image set does not load: " + U8(path) + " (" +
                         (r == GxNcParseResult::UnknownForm ? std::string("not an image set file")
                          : why.empty()                     ? std::string("broken")
                                                            : why) +
                         ")");
    return nullptr;
  }
  // the pages are pictures in the set's folder
  const GxString folder = GxNcFolderOf(path);
  bool pagesOk = true;
  // The loop goes on after a bad page, so every bad page of the set is reported.
  for (const GxNcCrammedImage& page : set->m_CrammedImageArray) {
    const GxString file = folder + page.m_FileName;
    GxBinBuffer pb;
    std::vector<uint32_t> px;
    uint32_t width = 0, height = 0;
    if (!Load(file, pb)) {
      Problem(w, true, "image set " + U8(path) + ": page not found: " + U8(file));
      pagesOk = false;
    } else if (!ImageDecodeMemory(pb.GetData(), static_cast<uint32_t>(pb.GetSize()), px, width, height)) {
      Problem(w, true, "image set " + U8(path) + ": page does not load: " + U8(file));
      pagesOk = false;
    } else if (static_cast<int32_t>(width) < page.m_ImageWidth || static_cast<int32_t>(height) < page.m_ImageHeight) {
      Problem(w, true, "image set " + U8(path) + ": page " + U8(file) + " is " + std::to_string(width) + " x " +
                           std::to_string(height) + ", smaller than the " + std::to_string(page.m_ImageWidth) + " x " +
                           std::to_string(page.m_ImageHeight) + " the set records");
      pagesOk = false;
    }
  }
  // every pattern lies on a page
  for (const GxNcOriginImage& o : set->m_OriginImageArray)
    for (const GxNcPattern& p : o.m_PatternArray)
      if (p.m_CrammedImageIndex < 0 || static_cast<size_t>(p.m_CrammedImageIndex) >= set->m_CrammedImageArray.size()) {
        Problem(w, true, "image set " + U8(path) + ": picture " + U8(o.m_FileName) + " names page " +
                             std::to_string(p.m_CrammedImageIndex) + ", which the set does not have");
        pagesOk = false;
        break;
      }
  m_Log.Take();
  // A set with any problem is not cached, so thumbnail and module checks that need it are skipped
  // without further messages.
  if (!pagesOk) return nullptr;
  // The assignment returns the map's unique_ptr, so the pointer handed back is owned by m_Sets.
  return (m_Sets[key] = std::move(set)).get();
}

void Checker::CheckMotion(const GxString& path, const Where& w) {
  if (Seen(path)) return;
  if (FileExists(path) == 0) {
    Problem(w, true, "motion not found: " + U8(path));
    return;
  }
  ++m_Result.files;
  // the motion's image sets go through the same check first, so a broken
  // set is named as such
  const GxString setFolder = m_Config.GetFolder(kFolderMotionImageSet);
  GxNcProjectEx project;
  // Image sets are looked up in the configured image set folder.
  const bool ok = project.Load(path, setFolder, false);
  // The load's log lines are taken before the sets are checked, so each set's own problems get
  // their own messages.
  const std::string why = m_Log.Take();
  for (const GxString& set : project.m_ImageSetFileNameList) CheckImageSet(set, w);
  // Any error or warning logged during the load counts as a failure, even when Load returned true.
  if (!ok || !why.empty())
    Problem(w, true, "motion does not load: " + U8(path) + (why.empty() ? "" : " (" + why + ")"));
  // Frees the project and empties the image set factory, so one motion's sets are not kept while
  // the next is checked.
  project.Release();
  GxNcCrammedImageSetFactory::Instance().ReleaseAll();
  m_Log.Take();
}

void Checker::CheckScripts() {
  const GxString scriptFolder = m_Config.GetFolder(kFolderScripts);
  // Trailing slashes are removed, so the folder can be passed to qorc and printed as dir + "/".
  std::string dir = U8(scriptFolder);
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  bool haveSources = false;
  fs::file_time_type newest{};
  std::string newestName;
  std::error_code ec;
  if (fs::is_directory(dir, ec))
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::string ext = it->path().extension().string();
      // The extension is lower-cased, so ".QOR" files count as sources too.
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if (!it->is_regular_file(ec) || ext != ".qor") continue;
      haveSources = true;
      const auto t = it->last_write_time(ec);
      // Keeps the newest source's write time and path for the stale code file check below.
      if (!ec && (newestName.empty() || t > newest)) newest = t, newestName = it->path().string();
    }
  // Relative to the game folder, which GxCheckGame made the working folder.
  const std::string codeFile = "bincode/qorcode.mwb";
  if (haveSources) {
    qorc::BuildOptions o;
    o.scriptDir = dir;
    o.gameDir = ".";
    o.missingMediaIsError = true;
    o.jobs = 1;
    const qorc::BuildResult r = qorc::Build(o);
    for (const qorc::Diagnostic& d : r.diags)
      Problem({d.file, d.line, d.col}, d.sev == qorc::Severity::Error, d.message);
    m_Log.Take();
    // what the scripts name loads
    for (const qorc::MediaUse& m : r.media) {
      const Where w{m.file, m.line, m.col};
      switch (m.media) {
        case 'b': CheckPicture(m.path, w, "background"); break;
        case 'e': CheckPicture(m.path, w, "event picture"); break;
        case 't': CheckPicture(m.path, w, "transition mask"); break;
        case 'f': CheckPicture(m.path, w, "character picture"); break;
        case 'm': CheckSound(m.path, w, "music"); break;
        case 'v': CheckSound(m.path, w, "background voice"); break;
        case 's': CheckSound(m.path, w, "sound effect"); break;
        case 'o': CheckSound(m.path, w, "voice"); break;
        case 'M': CheckMovie(m.path, w); break;
        default: break;
      }
    }
    std::error_code e2;
    const bool haveCode = fs::exists(codeFile, e2);
    // With AutoCompile on, neither a missing nor a stale code file is reported.
    if (!haveCode && !m_Config.IsAutoCompile()) {
      Problem({codeFile, 0, 0}, true,
              "the code file is missing: compile the scripts with qorc (or set AutoCompile = 1 in setting.ini)");
    } else if (haveCode && fs::last_write_time(codeFile, e2) < newest && !m_Config.IsAutoCompile()) {
      Problem({codeFile, 0, 0}, true, "the code file is older than " + newestName + ": compile the scripts again");
    }
  } else {
    // Without sources, the code file must exist and load, or there is nothing to run.
    GxQor qor;
    if (!fs::exists(codeFile, ec)) {
      Problem({codeFile, 0, 0}, true, "there are no scripts (" + dir + "/) and no code file");
      return;
    }
    if (!qor.LoadScriptCodeFromFile(codeFile)) {
      const std::string why = m_Log.Take();
      Problem({codeFile, 0, 0}, true, "the code file does not load" + (why.empty() ? "" : " (" + why + ")"));
      return;
    }
  }
  // the labels of the program, for the tables and the configuration
  GxQor qor;
  // The code is loaded again only to read its global labels. If that fails, m_HaveLabels stays
  // false and the label checks are skipped.
  if (fs::exists(codeFile, ec) && qor.LoadScriptCodeFromFile(codeFile)) {
    for (const GxQorLabelDefinition& l : qor.GetGlobalLabels().All()) m_Labels.insert(l.m_Name);
    m_HaveLabels = true;
  }
  m_Log.Take();
}

void Checker::CheckTables() {
  struct Table {
    const char16_t* file;
    GxDBBase* table;
    bool optional;
  };
  const Table tables[] = {
      {kDBKeyMapFile, &m_Tables.keyMap, true},        {kDBAvgCharFile, &m_Tables.avgChar, false},
      {kDBBGMModeFile, &m_Tables.bgmMode, false},     {kDBCGModeFile, &m_Tables.cgMode, false},
      {kDBRPModeFile, &m_Tables.rpMode, false},       {kDBUIModuleFile, &m_Tables.uiModule, false},
      {kDBUILayoutFile, &m_Tables.uiLayout, false},   {kDBVoiceVolumeFile, &m_Tables.voiceVolume, false},
      {kDBSystemVoiceFile, &m_Tables.systemVoice, false}};
  // the line of each row, for the checks of what the rows name
  std::map<const GxDBBase*, std::map<int32_t, int32_t>> rowLine;
  for (const Table& t : tables) {
    GxBinBuffer buf;
    if (!Load(t.file, buf)) {
      // Only the key map may be absent silently; any other missing table is a warning, not an
      // error.
      if (!t.optional) Problem({U8(t.file), 0, 0}, false, "the table is missing (the engine starts with it empty)");
      m_Log.Take();
      continue;
    }
    ++m_Result.files;
    // Row problems are reported from the raw bytes before the table is loaded.
    for (const GxDBBase::RowProblem& p : t.table->CheckRows(buf.GetData(), buf.GetSize()))
      Problem({U8(t.file), p.line, p.col}, p.error, p.message);
    t.table->LoadFromMemory(buf.GetData(), buf.GetSize(), t.file);
    m_Log.Take();
    // row IDs to lines, read the way the loader reads them
    const std::string text(reinterpret_cast<const char*>(buf.GetData()), buf.GetSize());
    int32_t line = 0;
    int32_t highest = -1;
    // Mirrors the loader's reading: lines are split on '\n', and blank lines and lines starting
    // with '#' are skipped. The ID is the text before the first tab, and "*" means one more than
    // the highest ID so far. For example, rows "3", "*", "*" map IDs 3, 4 and 5 to their lines,
    // and a leading "*" gets 0 because highest starts at -1.
    for (size_t p = 0; p < text.size();) {
      size_t e = text.find('\n', p);
      if (e == std::string::npos) e = text.size();
      std::string l = text.substr(p, e - p);
      p = e + 1;
      ++line;
      if (line == 1 && l.rfind("\xEF\xBB\xBF", 0) == 0) l.erase(0, 3);
      if (l.empty() || l[0] == '#') continue;
      const std::string id = l.substr(0, l.find('\t'));
      if (id.empty()) continue;
      const int32_t n = id == "*" ? highest + 1 : static_cast<int32_t>(GxDBBase::ParseInteger(U16(id)));
      highest = std::max(highest, n);
      rowLine[t.table][n] = line;
    }
  }
  auto at = [&](const GxDBBase& t, const char16_t* file, int32_t id) {
    auto& m = rowLine[&t];
    auto it = m.find(id);
    return Where{U8(file), it == m.end() ? 0 : it->second, 1};
  };
  // Visits every ID from 0 to the highest, gaps included; GetRow may return null for a gap, so
  // each callback tests its row.
  auto rows = [](const GxDBBase& t, const std::function<void(int32_t)>& fn) {
    for (int32_t id = 0; id <= t.GetHighestID(); ++id) fn(id);
  };
  const GxSystemConfig& c = m_Config;
  // characters: their motions
  rows(m_Tables.avgChar, [&](int32_t id) {
    const DBAvgCharRow* r = m_Tables.avgChar.GetRow(id);
    if (r && !r->m_NCProjFileName.empty())
      CheckMotion(c.GetFolder(kFolderMotion) + r->m_NCProjFileName, at(m_Tables.avgChar, kDBAvgCharFile, id));
  });
  // the picture gallery: event pictures and thumbnails
  const GxString uiSets = c.GetFolder(kFolderUIImageSet);
  auto thumbnail = [&](const GxString& setName, const GxString& name, const Where& w) {
    if (name.empty()) return;
    const GxNcCrammedImageSet* set = CheckImageSet(uiSets + setName, w);
    if (set && !set->FindOriginImage(name))
      Problem(w, true, "thumbnail " + U8(name) + " is not in the image set " + U8(uiSets + setName));
  };
  rows(m_Tables.cgMode, [&](int32_t id) {
    const DBCGModeRow* r = m_Tables.cgMode.GetRow(id);
    // Rows with neither a thumbnail nor a count are empty slots and are skipped.
    if (!r || (r->m_Thumbnail.empty() && r->m_Count == 0)) return;
    const Where w = at(m_Tables.cgMode, kDBCGModeFile, id);
    thumbnail(u"th_cgmode.gis", r->m_Thumbnail, w);
    for (const GxString& f : r->m_FileName) {
      if (f.empty()) continue;
      GxString path = c.GetFolder(kFolderEV) + f;
      // A name given without an extension is checked as name.png when only that file exists.
      if (FileExists(path) == 0 && FileExists(path + u".png") != 0) path += u".png";
      CheckPicture(path, w, "event picture");
    }
  });
  rows(m_Tables.rpMode, [&](int32_t id) {
    const DBRPModeRow* r = m_Tables.rpMode.GetRow(id);
    if (!r || (r->m_Thumbnail.empty() && r->m_Label.empty())) return;
    const Where w = at(m_Tables.rpMode, kDBRPModeFile, id);
    thumbnail(u"th_rpmode.gis", r->m_Thumbnail, w);
    // The label check runs only when the labels could be read from the code file.
    if (m_HaveLabels && !r->m_Label.empty() && !LabelExists(r->m_Label))
      Problem(w, true, "label '" + U8(r->m_Label) + "' does not exist (replay scene)");
  });
  rows(m_Tables.bgmMode, [&](int32_t id) {
    const DBBGMModeRow* r = m_Tables.bgmMode.GetRow(id);
    if (r && !r->m_FileName.empty())
      CheckSound(c.GetFolder(kFolderBGM) + r->m_FileName, at(m_Tables.bgmMode, kDBBGMModeFile, id), "music");
  });
  rows(m_Tables.systemVoice, [&](int32_t id) {
    const DBSystemVoiceRow* r = m_Tables.systemVoice.GetRow(id);
    if (!r) return;
    for (const GxString& f : r->m_VoiceFileName)
      if (!f.empty()) CheckSound(r->m_VoicePath + f, at(m_Tables.systemVoice, kDBSystemVoiceFile, id), "system voice");
  });
  // UI modules: their image sets and pictures
  rows(m_Tables.uiModule, [&](int32_t id) {
    const DBUIModuleRow* r = m_Tables.uiModule.GetRow(id);
    if (!r || r->m_ImageSetName.empty()) return;
    const Where w = at(m_Tables.uiModule, kDBUIModuleFile, id);
    const char* cls = GxUITypeClassName(r->m_UIType);
    const std::string kind = cls ? std::string(cls) : std::string();
    // The class name decides the check. Names ending in "Fx" name one picture in a folder, names
    // ending in "Is" name an image set, and any other module is not checked.
    if (kind.size() > 2 && kind.compare(kind.size() - 2, 2, "Fx") == 0) {
      // a drawn widget shows one picture
      if (r->m_ImageName.empty()) return;
      GxString folder = r->m_ImageSetName;
      // m_ImageSetName is known to be non-empty here (tested above), so back() has a character to
      // read.
      if (folder.back() != u'/') folder += u'/';
      CheckPicture(folder + r->m_ImageName + u".png", w, "picture");
      return;
    }
    if (kind.size() <= 2 || kind.compare(kind.size() - 2, 2, "Is") != 0) return;
    const GxNcCrammedImageSet* set = CheckImageSet(uiSets + r->m_ImageSetName + u".gis", w);
    if (!set || r->m_ImageName.empty()) return;
    // widgets add their state suffixes to the name ("_n", "_0" ...)
    bool found = false;
    for (const GxNcOriginImage& o : set->m_OriginImageArray)
      if (o.m_FileName.compare(0, r->m_ImageName.size(), r->m_ImageName) == 0) found = true;
    if (!found)
      Problem(w, true, "module " + U8(r->m_Name) + ": no picture " + U8(r->m_ImageName) + " in the image set " +
                           U8(uiSets + r->m_ImageSetName) + ".gis");
  });
  // UI layouts: each row builds from a module, under a screen or a widget made before it
  GxUILayoutBuilder(m_Tables.uiModule, m_Tables.uiLayout)
      .CheckRows([&](int32_t id, bool error, const std::string& message) {
        Problem(at(m_Tables.uiLayout, kDBUILayoutFile, id), error, message);
      });
}

void Checker::CheckConfiguredFiles() {
  const GxSystemConfig& c = m_Config;
  auto picture = [&](const GxString& name, const char* key) {
    // Picture names are used as given; the music and movie names below are prefixed with their
    // configured folders.
    if (!name.empty()) CheckPicture(name, IniKey(key), "picture");
  };
  picture(c.GetFileCGError(), "FILE_CG_ERROR");
  picture(c.GetFileCGBGDefault(), "FILE_CG_BG_DEFAULT");
  const std::pair<const GxString*, const char*> music[] = {{&c.GetBgmNameTitle(), "BGM_NAME_TITLE"},
                                                          {&c.GetBgmNameCGMode(), "BGM_NAME_CGMODE"},
                                                          {&c.GetBgmNameRPMode(), "BGM_NAME_RPMODE"},
                                                          {&c.GetBgmNameExtra(), "BGM_NAME_EXTRA"}};
  for (const auto& [name, key] : music)
    if (!name->empty()) CheckSound(c.GetFolder(kFolderBGM) + *name, IniKey(key), "music");
  if (!c.GetMovNameOpening().empty()) CheckMovie(c.GetFolder(kFolderMovies) + c.GetMovNameOpening(), IniKey("MOV_NAME_OPENING"));
  if (m_HaveLabels && !c.GetLabelNameExtra().empty() && !LabelExists(c.GetLabelNameExtra()))
    Problem(IniKey("LABEL_NAME_EXTRA"), true, "label '" + U8(c.GetLabelNameExtra()) + "' does not exist");
  // the message font: a baked font's map and picture in fonts/
  const GxString& font = c.GetMeswinTextBuiltinFontName();
  if (!font.empty()) {
    const GxString base = c.GetFolder(kFolderFonts) + font;
    // The picture is checked only when the .fmp map exists, so a missing font gives one problem,
    // not two.
    if (FileExists(base + u".fmp") == 0)
      Problem(IniKey("MESWIN_TEXT_BUILTINFONTNAME"), true, "font not found: " + U8(base) + ".fmp");
    else
      CheckPicture(base + u".png", IniKey("MESWIN_TEXT_BUILTINFONTNAME"), "font picture");
  }
}

GxCheckResult Checker::Run() {
  // the configuration (it registers the packs), then the developer switches
  if (!m_Config.LoadSystemIni()) {
    Problem({"system/sysconf.ini", 0, 0}, true, "missing or unreadable: this is not a game folder");
    m_Log.Take();
    return m_Result;
  }
  m_Config.LoadSettingIni();
  {
    GxBinBuffer ini;
    if (Load(u"system/sysconf.ini", ini)) m_Ini.assign(reinterpret_cast<const char*>(ini.GetData()), ini.GetSize());
  }
  m_Result.usable = true;
  // Scripts come first because they fill the labels that the tables and configuration checks use.
  CheckScripts();
  CheckTables();
  CheckConfiguredFiles();
  // A stable sort by file, line and column, so problems at the same place keep the order they were
  // found in.
  std::stable_sort(m_Result.problems.begin(), m_Result.problems.end(), [](const GxCheckProblem& a, const GxCheckProblem& b) {
    if (a.file != b.file) return a.file < b.file;
    if (a.line != b.line) return a.line < b.line;
    return a.col < b.col;
  });
  // errors and warnings are counted only after every check has run.
  for (const GxCheckProblem& p : m_Result.problems) (p.error ? m_Result.errors : m_Result.warnings)++;
  return m_Result;
}

}  // namespace

std::string GxFormatCheckProblem(const GxCheckProblem& p, const std::string& shownDir) {
  std::string file = p.file;
  if (!shownDir.empty() && shownDir != "." && !file.empty() && file[0] != '/')
    file = shownDir + (shownDir.back() == '/' ? "" : "/") + file;
  std::string s = file;
  if (p.line > 0) {
    s += ":" + std::to_string(p.line);
    if (p.col > 0) s += ":" + std::to_string(p.col);
  }
  return s + (p.error ? ": error: " : ": warning: ") + p.message;
}

// Changes the process working folder to dir for the whole check, because every path the checker
// uses is relative, and changes it back afterwards.
GxCheckResult GxCheckGame(const std::string& dir) {
  GxCheckResult result;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    result.problems.push_back({dir, 0, 0, true, "not a folder"});
    result.errors = 1;
    return result;
  }
  const fs::path back = fs::current_path(ec);
  if (chdir(dir.c_str()) != 0) {
    result.problems.push_back({dir, 0, 0, true, std::string("cannot enter the folder: ") + std::strerror(errno)});
    result.errors = 1;
    return result;
  }
  {
    Checker checker;
    result = checker.Run();
  }
  // Releases the packs and the file cache, so nothing loaded from this folder stays in memory
  // after the check.
  ReleasePackFiles();
  ClearFileCache();
  if (chdir(back.c_str()) != 0) {
    // the caller's folder went away while the check ran; nothing else to do
  }
  return result;
}

int GxRunCheck(const std::string& dir, std::FILE* out) {
  const GxCheckResult r = GxCheckGame(dir);
  for (const GxCheckProblem& p : r.problems) {
    // Problems about the folder itself are printed without a prefix, since their file is already
    // dir.
    std::string line = GxFormatCheckProblem(p, p.file == dir ? std::string() : dir) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }
  // Returns 2 when the folder is not usable, 1 when there are errors, and 0 otherwise, even if
  // there are warnings.
  if (!r.usable) {
    std::fprintf(out, "check: %s is not a usable game folder\n", dir.c_str());
    return 2;
  }
  std::fprintf(out, "check: %d error%s, %d warning%s (%d files opened)\n", r.errors, r.errors == 1 ? "" : "s",
               r.warnings, r.warnings == 1 ? "" : "s", r.files);
  return r.errors ? 1 : 0;
}
