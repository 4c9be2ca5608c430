/*
 * Turns an editor setting into an argument vector and starts that program on a script at a line.
 * GxOpenScriptLine picks the route. A non-blank template is split by GxSplitCommandWords and
 * filled in by ExpandEditorCommand. A blank one goes to OpenScriptInEditor, which first resolves
 * the file and then builds the command from $VISUAL, $EDITOR or xdg-open. Both routes end in
 * RunCommandLine, which converts each word to UTF-8 for GxSpawnProcess and logs a quoted copy.
 * GxScriptSourcePath is separate: it joins a folder and a script name and looks for the file as
 * named or with ".qor" added.
 */
#include "debug/editor_jump.h"

#include <cstdlib>
#include <string>

#include "base/log.h"
#include "content/file.h"
#include "platform/system.h"

namespace {

// Any code unit at or below 32 counts as a separator (space, tab, line feed and the other control
// characters), so "a\tb" splits into two words.
bool IsBlank(char16_t c) { return c <= 32; }

// Every occurrence of `key` in `word` becomes `value`; the search goes on
// after the inserted text, so a value that holds the key is left alone.
void ReplaceAll(GxString& word, GxStringView key, const GxString& value) {
  size_t at = 0;
  while ((at = word.find(key, at)) != GxString::npos) {
    word.replace(at, key.size(), value);
    // Going on after the inserted value stops it from being scanned again; replacing "%file" with
    // "/x/%file" would otherwise loop forever.
    at += value.size();
  }
}

// The words of an environment variable that names an editor, or none.
std::vector<GxString> EditorFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // Unset and empty are treated alike, so the caller moves on to the next variable.
  if (!value || !*value) return {};
  std::vector<GxString> words;
  GxString error;
  // The variable is split with the same quoting rules as the configured setting, so EDITOR="code
  // --wait" gives the two words code and --wait.
  if (!GxSplitCommandWords(GxUtf8ToUtf16(value), words, &error)) {
    LogError(u"Error/GxDebug $%sを読めません: %s\n", name, error);
    return {};
  }
  return words;
}

// One argument as a person would type it again (for the debug log only).
GxString Quoted(const GxString& arg) {
  // The argument is returned bare only when it is non-empty and has no blank, tab, quote or
  // backslash. Otherwise it goes in single quotes, and each ' inside becomes '\'' (close, escaped
  // quote, reopen), so it's is logged as 'it'\''s'.
  if (!arg.empty() && arg.find_first_of(u" \t'\"\\") == GxString::npos) return arg;
  GxString q = u"'";
  for (char16_t c : arg) {
    if (c == u'\'') q += u"'\\''";
    else q += c;
  }
  return q + u"'";
}

}  // namespace

// Walks the text once with index i. inWord records whether a word has started, so "''" yields one
// empty word while "  " yields none.
bool GxSplitCommandWords(GxStringView text, std::vector<GxString>& words, GxString* error) {
  words.clear();
  GxString word;
  bool inWord = false;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (IsBlank(c)) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      ++i;
      continue;
    }
    inWord = true;
    if (c == u'\'') {
      // Single quotes take everything up to the next ' literally, backslashes included.
      const size_t end = text.find(u'\'', i + 1);
      if (end == GxStringView::npos) {
        if (error) *error = GxFormat(u"%d文字目の'が閉じていません", static_cast<int>(i + 1));
        // Words already collected are dropped, so on failure the caller never sees a partial
        // split.
        words.clear();
        return false;
      }
      word.append(text.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == u'"') {
      size_t j = i + 1;
      for (; j < text.size() && text[j] != u'"'; ++j) {
        // Inside double quotes a backslash only escapes " or \. Any other backslash is kept, so
        // "a\nb" keeps both the backslash and the n.
        if (text[j] == u'\\' && j + 1 < text.size() && (text[j + 1] == u'"' || text[j + 1] == u'\\')) ++j;
        word += text[j];
      }
      // The loop stops at the closing quote or at the end of the text; reaching the end means the
      // quote was never closed. The reported position is the 1-based index of the opening quote.
      if (j >= text.size()) {
        if (error) *error = GxFormat(u"%d文字目の\"が閉じていません", static_cast<int>(i + 1));
        words.clear();
        return false;
      }
      i = j + 1;
    } else if (c == u'\\' && i + 1 < text.size()) {
      word += text[i + 1];
      i += 2;
    } else {
      word += c;
      ++i;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return true;
}

std::vector<GxString> ExpandEditorCommand(GxStringView commandTemplate, const GxString& scriptPath, int line) {
  std::vector<GxString> words;
  GxString error;
  if (!GxSplitCommandWords(commandTemplate, words, &error)) {
    LogError(u"Error/GxDebug TextEditorCommandを読めません: %s(%s)\n", error, GxString(commandTemplate));
    return {};
  }
  // An all-blank template splits into no words; the empty result means there is nothing to run.
  if (words.empty()) return {};
  const GxString lineText = GxFormat(u"%d", line);
  bool hasFile = false;
  for (GxString& w : words) {
    ReplaceAll(w, u"%line", lineText);
    ReplaceAll(w, u"%pos", u"0");
    // This check comes before the %file replacement, because once the path is put in, the path
    // itself might contain "%file".
    if (w.find(u"%file") != GxString::npos) hasFile = true;
    ReplaceAll(w, u"%file", scriptPath);
  }
  // a command that names no place for the file still opens it
  if (!hasFile) words.push_back(scriptPath);
  return words;
}

std::vector<GxString> DefaultEditorCommand(const GxString& scriptPath, int line) {
  std::vector<GxString> argv = EditorFromEnvironment("VISUAL");
  if (argv.empty()) argv = EditorFromEnvironment("EDITOR");
  // xdg-open is given no line argument.
  if (argv.empty()) return {u"xdg-open", scriptPath};
  argv.push_back(GxFormat(u"+%d", line));
  argv.push_back(scriptPath);
  return argv;
}

bool RunCommandLine(const std::vector<GxString>& argv) {
  // An empty vector or an empty program name is rejected before anything is spawned.
  if (argv.empty() || argv[0].empty()) {
    LogError(u"Error/GxDebug 起動するエディタのコマンドが空です\n");
    return false;
  }
  std::vector<std::string> native;
  GxString shown;
  for (const GxString& a : argv) {
    native.push_back(GxUtf16ToUtf8(a));
    if (!shown.empty()) shown += u' ';
    shown += Quoted(a);
  }
  // Any non-zero result from GxSpawnProcess is treated as a failure to start.
  if (GxSpawnProcess(native, false) != 0) {
    LogError(u"Error/GxDebug エディタを起動できませんでした(%s)\n", shown);
    return false;
  }
  LogDebug(u"エディタを起動しました(%s)\n", shown);
  return true;
}

bool OpenScriptInEditor(const GxString& scriptPath, int line) {
  // The editor receives the resolved path, not the one passed in; an empty result means no file
  // was found.
  const std::string found = GxResolveLooseFile(scriptPath);
  if (found.empty()) {
    LogError(u"Error/GxDebug スクリプトファイルが見つかりません(%s)\n", scriptPath);
    return false;
  }
  return RunCommandLine(DefaultEditorCommand(GxUtf8ToUtf16(found), line));
}

bool GxOpenScriptLine(GxStringView editorCommand, const GxString& scriptPath, int line) {
  bool blank = true;
  // An empty setting counts as blank.
  for (char16_t c : editorCommand) blank = blank && IsBlank(c);
  if (blank) return OpenScriptInEditor(scriptPath, line);
  // The configured command receives scriptPath as given, without the existence check that
  // OpenScriptInEditor makes.
  const std::vector<GxString> argv = ExpandEditorCommand(editorCommand, scriptPath, line);
  return !argv.empty() && RunCommandLine(argv);
}

GxString GxScriptSourcePath(const GxString& scriptsFolder, const GxString& scriptName) {
  GxString base = GxSlashes(scriptsFolder);
  // A slash is added only to a non-empty folder, so an empty folder leaves the name relative.
  if (!base.empty() && base.back() != u'/') base += u'/';
  GxString joined = base + GxSlashes(scriptName);
  // The exact name is tried before the ".qor" form. "title" resolves to a file named title if one
  // exists, otherwise to title.qor.
  for (const GxString& candidate : {joined, joined + u".qor"}) {
    const std::string found = GxResolveLooseFile(candidate);
    if (!found.empty()) return GxUtf8ToUtf16(found);
  }
  // With no match the unresolved join is returned, so the caller still has a path to report.
  return joined;
}
