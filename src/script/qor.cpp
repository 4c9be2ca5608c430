/*
 * Implements the script engine's program tables, their lookups, and the loading, writing and
 * compiling of the code file. Definitions and scripts are appended to vectors and found through
 * hash indexes. The variable and built-in indexes catch up lazily on the first lookup after the
 * vectors grow. Loading picks a reader by the file's first byte, reads all tables, rebuilds the
 * EXTERN variables and resets the main worker. GxQorEx sends the reporting hooks to the log.
 */
#include "script/qor.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "content/content.h"
#include "content/file.h"
#include "base/log.h"
#include "platform/system.h"
#include "script/qor_worker.h"

GxQor::GxQor() = default;

GxQor::~GxQor() {
  // Every worker still attached is notified; the engine only holds pointers to them and does not
  // delete them.
  for (GxQorWorker* w : m_Workers) w->OnEngineDestroyed();
}

void GxQor::AttachWorker(GxQorWorker* worker) { m_Workers.push_back(worker); }

void GxQor::DetachWorker(GxQorWorker* worker) {
  m_Workers.erase(std::remove(m_Workers.begin(), m_Workers.end(), worker), m_Workers.end());
  // Detaching the main worker also clears it, so a later load cannot reset a detached worker.
  if (m_pMainWorker == worker) m_pMainWorker = nullptr;
}

void GxQor::Clear() {
  // Workers are told before the tables empty, while the program they refer to still exists.
  for (GxQorWorker* w : m_Workers) w->OnProgramCleared();
  m_Labels.Clear();
  m_VariableDefine.clear();
  m_BuiltinDefine.clear();
  m_VariableIndex.clear();
  m_BuiltinIndex.clear();
  // The lazy counters go back to zero together with the maps. Otherwise IndexedFind would skip
  // entries added after Clear.
  m_VariableIndexed = m_BuiltinIndexed = 0;
  m_Scripts.clear();
  // Constants and the EXTERN table are left untouched.
  m_ScriptIndex.clear();
}

void GxQor::ResetFlags() {
  m_Stop = false;
  m_Break = false;
}

bool GxQor::AddLabel(const GxQorLabelDefinition& def) { return m_Labels.Add(def); }

bool GxQor::AddVariableDefinition(const GxQorVariableDefinition& def) {
  // Duplicates are refused by name, so the first definition of a name is the one kept.
  if (FindVariableDefinition(def.m_Name)) return false;
  m_VariableDefine.push_back(def);
  return true;
}

bool GxQor::AddBuiltinDefinition(const GxQorBuiltinDefinition& def) {
  if (FindBuiltinDefinition(def.m_Name)) return false;
  m_BuiltinDefine.push_back(def);
  return true;
}

// Unlike definitions, a constant of an existing name is overwritten.
void GxQor::AddConstant(const GxString& name, const GxQorVariable& value) { m_Constants[name] = value; }

const GxQorLabelDefinition* GxQor::FindGlobalLabel(const GxString& name) const { return m_Labels.Find(name); }

namespace {
template <typename Vec>
size_t IndexedFind(const Vec& v, std::unordered_map<GxString, size_t>& index, size_t& indexed, const GxString& name) {
  // Entries added since the last lookup are indexed first, and emplace never replaces an entry.
  // With three definitions and indexed at 1, entries 1 and 2 are added, then the name is searched.
  for (; indexed < v.size(); ++indexed) index.emplace(v[indexed].m_Name, indexed);  // the first of a name stays
  auto it = index.find(name);
  // v.size() stands for not found.
  return it == index.end() ? v.size() : it->second;
}
}  // namespace

const GxQorVariableDefinition* GxQor::FindVariableDefinition(const GxString& name) const {
  // The index maps and counters are mutable, so this const lookup may extend them.
  size_t i = IndexedFind(m_VariableDefine, m_VariableIndex, m_VariableIndexed, name);
  return i < m_VariableDefine.size() ? &m_VariableDefine[i] : nullptr;
}

const GxQorBuiltinDefinition* GxQor::FindBuiltinDefinition(const GxString& name) const {
  size_t i = IndexedFind(m_BuiltinDefine, m_BuiltinIndex, m_BuiltinIndexed, name);
  return i < m_BuiltinDefine.size() ? &m_BuiltinDefine[i] : nullptr;
}

const GxQorVariable* GxQor::FindConstant(const GxString& name) const {
  auto it = m_Constants.find(name);
  return it == m_Constants.end() ? nullptr : &it->second;
}

GxQorScript* GxQor::FindScript(const GxString& name) const {
  auto it = m_ScriptIndex.find(name);
  return it == m_ScriptIndex.end() ? nullptr : m_Scripts[it->second].get();
}

bool GxQor::AddScript(std::unique_ptr<GxQorScript> script) {
  // A null script or a name already taken returns false, and the unique_ptr then destroys the
  // script.
  if (!script || m_ScriptIndex.count(script->m_ScriptName)) return false;
  // The index is taken before push_back, so it equals the script's position in m_Scripts.
  m_ScriptIndex.emplace(script->m_ScriptName, m_Scripts.size());
  m_Scripts.push_back(std::move(script));
  return true;
}

const GxQorLabelDefinition* GxQor::FindLabel(const GxString& name, const GxQorScriptEntity* entity) const {
  return FindLabel(name, entity ? entity->GetScript() : nullptr);
}

const GxQorLabelDefinition* GxQor::FindLabel(const GxString& name, const GxQorScript* script) const {
  // Names starting with '@' are local. Without a script they are never found, and they are never
  // looked up among the global labels.
  if (!name.empty() && name[0] == u'@') return script ? script->m_Labels.Find(name) : nullptr;
  return m_Labels.Find(name);
}

bool GxQor::LabelExists(const GxString& name, const GxString& scriptName) const {
  // An unknown scriptName gives a null script, so only global labels can be found then.
  return FindLabel(name, FindScript(scriptName)) != nullptr;
}

void GxQor::CreateExternVariables() {
  m_Extern.Clear();
  AddExternVariables();
}

void GxQor::AddExternVariables() {
  for (const auto& d : m_VariableDefine)
    if (d.m_Scope >= QOR_SCOPE_EXTERN_PERMAN && d.m_Scope <= QOR_SCOPE_EXTERN_NOSAVE) m_Extern.AddFromDefinition(d);
}

void GxQor::ResetVariables(int32_t kind) {
  // The table looks up each variable's definition by name through this engine.
  m_Extern.Reset(kind, [this](const GxString& name) { return FindVariableDefinition(name); });
}

void GxQor::ResetSessionVariables() {
  ResetVariables(QOR_FILTER_INGAME);
  ResetVariables(QOR_FILTER_NOSAVE);
}

void GxQor::Dump(GxString& out) const {
  out += u"--QorInstance:\n";
  m_Extern.Dump(out, 0);
}

void GxQor::OnText(const GxString&) {}
// The base hooks only count; GxQorEx calls them first and then logs.
void GxQor::OnWarning(const GxString&, int32_t, const GxString&) { CountWarning(); }
void GxQor::OnError(const GxString&, int32_t, const GxString&) { CountError(); }

bool GxQor::SameProgram(const GxQor& o) const {
  // Only the program is compared. Constants, the EXTERN table, flags and counters are not.
  if (!(m_Labels == o.m_Labels) || !(m_VariableDefine == o.m_VariableDefine) || !(m_BuiltinDefine == o.m_BuiltinDefine))
    return false;
  if (m_Scripts.size() != o.m_Scripts.size()) return false;
  // Scripts are compared pairwise in file order, so the same scripts in another order count as
  // different.
  for (size_t i = 0; i < m_Scripts.size(); ++i)
    if (!(*m_Scripts[i] == *o.m_Scripts[i])) return false;
  return true;
}

// ---------------------------------------------------------------- code file

bool GxQor::LoadScriptCode() {
  GxBinBuffer buffer;
  if (!LoadFile(buffer, u"bincode/qorcode.mwb", false, false)) return false;
  return LoadScriptCodeFromMemory(buffer.GetData(), buffer.GetSize());
}

bool GxQor::LoadScriptCodeFromFile(const std::string& nativePath) {
  FILE* f = std::fopen(nativePath.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    // Reading stops before the total would pass 0xFFFFFFFF, the largest size
    // LoadScriptCodeFromMemory's uint32_t takes. The bytes read so far are still loaded.
    if (bytes.size() + n > 0xFFFFFFFFu) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  std::fclose(f);
  return LoadScriptCodeFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool GxQor::LoadScriptCodeFromMemory(const uint8_t* data, uint32_t size) {
  if (!data || size == 0) {
    // an empty file (a compiler that died while writing it) is a broken one
    LogError(u"スクリプトが正しく読み込めませんでした\n");
    return false;
  }
  std::unique_ptr<GxContentReaderBase> reader;
  // The first byte of the magic word picks the reader: 'T' text, 'B' binary, 'Z' compressed,
  // matching kQorMagic*. Any other byte is reported as an old code file.
  switch (data[0]) {
    case 'T': reader = std::make_unique<GxContentTextReader>(data, size, true); break;
    case 'B': reader = std::make_unique<GxContentBinaryReader>(data, size, true); break;
    case 'Z': reader = std::make_unique<GxContentCompressedBinaryReader>(data, size, true); break;
    default:
      LogError(u"BINCODEが古いバージョンです。新しいバージョンのスクリプトコンパイラを使用してください\n");
      LogError(u"それでもうまく動かないときはbincodeの中の modlist.dat を削除してみてください\n");
      return false;
  }
  // A failed Read returns before the EXTERN table is rebuilt or the main worker is reset.
  if (!Read(*reader)) return false;
  CreateExternVariables();
  if (m_pMainWorker) m_pMainWorker->Reset();
  return true;
}

bool GxQor::WriteScriptCodeFile(const std::string& nativePath, char form) const {
  FILE* f = std::fopen(nativePath.c_str(), "wb");
  if (!f) return false;
  bool ok;
  {
    std::unique_ptr<GxContentWriterBase> writer = GxCreateContentWriter(form, f);
    ok = writer && Write(*writer) && writer->Flush();
  }
  // A failing fclose makes the result false even after a good write, because fclose flushes the
  // last buffered bytes.
  return std::fclose(f) == 0 && ok;
}

std::string GxQor::GetCompilerPath() const {
  if (!m_CompilerPath.empty()) return m_CompilerPath;
  return GxExecutableDir() + "qorc";
}

int GxQor::RunScriptCompiler() {
  std::string dir = GxUtf16ToUtf8(GxSlashes(GxCurrentDirectory()));
  // A trailing slash is ensured, so "scripts" and "bincode" become subfolders of the current
  // directory.
  if (dir.empty() || dir.back() != '/') dir += '/';
  std::string exe = GetCompilerPath();
  std::vector<std::string> argv = {exe, dir + "scripts", dir + "bincode", "-a", "-mc"};
  // A path containing a slash must be executable (access with X_OK), or the spawn is skipped and
  // rc is -1. A bare name is spawned without that check.
  int rc = (exe.find('/') == std::string::npos || ::access(exe.c_str(), X_OK) == 0) ? GxSpawnProcess(argv, true) : -1;
  // A negative rc, from the check or from GxSpawnProcess, means the compiler never ran, and it is
  // returned as 1.
  if (rc < 0) {
    LogError(u"スクリプトコンパイラの起動に失敗しました\n");
    return 1;
  }
  // A nonzero exit code is logged and returned as it is.
  if (rc != 0) LogError(u"コンパイル時にエラーが発生したため古いスクリプトを実行しています\n");
  return rc;
}

// ---------------------------------------------------------------- the game's engine

namespace {
// Log lines pass through a buffer of 1024 characters: longer texts are cut.
GxString Cut(const GxString& s) { return s.size() > 1000 ? s.substr(0, 1000) : s; }
}  // namespace

void GxQorEx::OnText(const GxString& text) {
  GxQor::OnText(text);
  // Texts longer than 1000 characters are cut before they reach the log.
  LogDebug(u"%s\n", Cut(text));
}

void GxQorEx::OnWarning(const GxString& script, int32_t line, const GxString& message) {
  GxQor::OnWarning(script, line, message);
  LogWarning(u"warn:[Script=\"%s\"/line=%d] %s\n", script, line + 1, Cut(message));
}

void GxQorEx::OnError(const GxString& script, int32_t line, const GxString& message) {
  GxQor::OnError(script, line, message);
  LogError(u"err:[Script=\"%s\"/line=%d] %s\n", script, line + 1, Cut(message));
}
