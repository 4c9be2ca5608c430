/*
 * Implements both configuration classes. GxSystemConfig starts from built-in folder and
 * system-sound paths; LoadSystemIni and LoadSettingIni then overlay INI keys, and each key falls
 * back to the value already held, so order matters. setting.ini's SaveToMyDocuments overrides the
 * sysconf value only when applied after it. GxUserConfig turns its stored fields into bytes
 * through a content writer, hands them to the player-file writer and reads them back through a
 * content reader. Key bindings reach the input layer through hooks held in one file-level struct,
 * and the volume getters delegate to the shared volume rules.
 */
#include "config/config.h"

#include <cmath>
#include <cstdio>

#include "base/context.h"
#include "thread/player_files.h"
#include "base/log.h"
#include "base/volume_rules.h"
#include "content/content.h"
#include "content/db_table.h"
#include "content/file.h"
#include "content/ini_file.h"
#include "platform/system.h"
#include "ui/text_rules.h"

namespace {

// Shared by every GxUserConfig instance and set by SetKeyBindingHooks; each null member turns its
// step into a no-op, and a null keyNameToCode makes every name convert to 0.
GxKeyBindingHooks g_KeyHooks;

// Indexed by GxFolderRole, so entries must stay in the enum's order and number.
const char16_t* const kFolderTable[kFolderCount] = {
    u"scripts/",     u"cg/",          u"cg/bg/",           u"cg/ev/",          u"cg/name/",      u"cg/stand/",
    u"cg/ui/",       u"cg/tr/",       u"cg/extras/",       u"data/",           u"gnc/",          u"gnc/gis/",
    u"uigis/",       u"fonts/",       u"models/",          u"models/textures/", u"models/extras/", u"models/shaders/",
    u"bgms/",        u"sounds/",      u"sounds/sys/",      u"sounds/se/",      u"sounds/bgvs/",  u"sounds/test/",
    u"voices/",      u"voices/battle/", u"voices/sys/",    u"movies/"};

// Fills system-sound slots 0..9; the constructor prefixes each name with the system-sounds folder,
// and slots 10..15 stay empty. At most kSystemSoundSlots (16) names may be listed.
const char16_t* const kSystemSoundNames[] = {u"push.wav",   u"cancel.wav",  u"open.wav",    u"close.wav",
                                             u"drag.wav",   u"drop.wav",    u"decide.wav",  u"notice0.wav",
                                             u"notice1.wav", u"direct.wav"};

// Gives the bounded getters something to return by reference when an index is out of range.
const GxString kEmpty;

}  // namespace

// ---------------------------------------------------------------------------
// System configuration

GxSystemConfig::GxSystemConfig() {
  for (int i = 0; i < kFolderCount; ++i) m_Folders[i] = kFolderTable[i];
  // Runs after the folder loop because it reads m_Folders[kFolderSystemSounds]; slot 0, for
  // example, becomes sounds/sys/push.wav.
  for (size_t i = 0; i < std::size(kSystemSoundNames); ++i)
    m_SystemSounds[i] = m_Folders[kFolderSystemSounds] + kSystemSoundNames[i];
  m_LineStartProhibited = GxDefaultLineStartProhibited();  // the text widgets' kinsoku tables
  m_LineEndProhibited = GxDefaultLineEndProhibited();
}

// Each bounded getter returns the shared empty string outside its range, for example
// GetPackFile(32) or GetFolder(kFolderCount).
const GxString& GxSystemConfig::GetPackFile(int i) const {
  return (i >= 0 && i < kPackKeys) ? m_PackFile[i] : kEmpty;
}
const GxString& GxSystemConfig::GetFolder(GxFolderRole role) const {
  return (role >= 0 && role < kFolderCount) ? m_Folders[role] : kEmpty;
}
const GxString& GxSystemConfig::GetSystemSound(int slot) const {
  return (slot >= 0 && slot < kSystemSoundSlots) ? m_SystemSounds[slot] : kEmpty;
}
int32_t GxSystemConfig::GetDefaultDuration(int i) const {
  // Only indices 0..2 are defined; any other index gives 0.
  static const int32_t d[3] = {800, 1000, 400};
  return (i >= 0 && i < 3) ? d[i] : 0;
}

bool GxSystemConfig::LoadSystemIni() {
  GxINIFile ini;
  // When sysconf.ini is missing or unreadable, every built-in default stays in place and no pack
  // is registered.
  if (!ini.Load(u"system/sysconf.ini", true)) return false;
  ApplySystemIni(ini, true);
  return true;
}

void GxSystemConfig::ApplySystemIni(const GxINIFile& ini, bool registerPacks) {
  // Each lambda passes the member's current value as the fallback, so a key absent from the INI
  // leaves the built-in default unchanged.
  auto str = [&ini](const char16_t* key, GxString& v) { v = ini.GetString(key, v); };
  auto num = [&ini](const char16_t* key, int32_t& v) { v = ini.GetInt(key, v); };
  // Read as 64-bit, so colours with the top bit set, such as 0xFFAAEEFF, fit before being narrowed
  // back to 32 bits.
  auto color = [&ini](const char16_t* key, uint32_t& v) { v = static_cast<uint32_t>(ini.GetInt64(key, v)); };
  // Flags are stored as integers: any nonzero value means true, and the fallback writes true as 1.
  auto flag = [&ini](const char16_t* key, bool& v) { v = ini.GetInt(key, v ? 1 : 0) != 0; };
  str(u"APP_TITLE", m_AppTitle);
  str(u"APP_SAVEDIR", m_AppSaveDir);
  // Reads keys FONTSIZE_0 to FONTSIZE_5, one per m_FontSize entry.
  for (int i = 0; i < kFontCount; ++i) num(GxFormat(u"FONTSIZE_%d", i).c_str(), m_FontSize[i]);
  color(u"SYSTEM_TEXT_COLOR0", m_SystemTextColor0);
  color(u"SYSTEM_TEXT_COLOR1", m_SystemTextColor1);
  color(u"SYSTEM_SHADOW_COLOR", m_SystemShadowColor);
  color(u"SYSTEM_EDGE_COLOR", m_SystemEdgeColor);
  color(u"MESWIN_TEXT_COLOR0", m_MeswinTextColor0);
  color(u"MESWIN_TEXT_COLOR1", m_MeswinTextColor1);
  color(u"MESWIN_SHADOW_COLOR", m_MeswinShadowColor);
  color(u"MESWIN_EDGE_COLOR", m_MeswinEdgeColor);
  num(u"MESWIN_LETTER_MARGINWIDTH", m_MeswinLetterMarginWidth);
  str(u"MESWIN_TEXT_BUILTINFONTNAME", m_MeswinTextBuiltinFontName);
  color(u"AVGLOG_TEXT_COLOR0", m_AvglogTextColor0);
  color(u"AVGLOG_TEXT_COLOR1", m_AvglogTextColor1);
  color(u"AVGLOG_EDGE_COLOR", m_AvglogEdgeColor);
  color(u"SELECT_TEXT_COLOR0", m_SelectTextColor0);
  color(u"SELECT_TEXT_COLOR1", m_SelectTextColor1);
  color(u"SELECT_EDGE_COLORNA", m_SelectEdgeColorNA);
  str(u"BGM_NAME_TITLE", m_BgmNameTitle);
  num(u"BGM_LOOP_TITLE", m_BgmLoopTitle);
  str(u"BGM_NAME_CGMODE", m_BgmNameCGMode);
  num(u"BGM_LOOP_CGMODE", m_BgmLoopCGMode);
  str(u"BGM_NAME_RPMODE", m_BgmNameRPMode);
  num(u"BGM_LOOP_RPMODE", m_BgmLoopRPMode);
  str(u"BGM_NAME_EXTRA", m_BgmNameExtra);
  num(u"BGM_LOOP_EXTRA", m_BgmLoopExtra);
  str(u"MOV_NAME_OPENING", m_MovNameOpening);
  str(u"LABEL_NAME_EXTRA", m_LabelNameExtra);
  str(u"FILE_CG_ERROR", m_FileCGError);
  str(u"FILE_CG_BG_DEFAULT", m_FileCGBGDefault);
  flag(u"SAVE_TO_MYDOCUMENTS", m_SaveToMyDocumentsIni);
  // The sysconf value is kept separately in m_SaveToMyDocumentsIni so that ApplySettingIni can
  // start again from it.
  m_SaveToMyDocuments = m_SaveToMyDocumentsIni;
  for (int n = 0; n < kPackKeys; ++n) {
    // Unlike the other keys, a missing PACK_FILE_nn clears the stored name rather than keeping the
    // previous one. n = 3 reads PACK_FILE_03.
    m_PackFile[n] = ini.GetString(GxFormat(u"PACK_FILE_%02d", n), u"");
    // Packs are registered only when registerPacks is true; empty names, as left by gaps in the
    // numbering, are skipped.
    if (registerPacks && !m_PackFile[n].empty()) AddPackFile(m_PackFile[n]);  // failures skipped silently
  }
}

bool GxSystemConfig::LoadSettingIni() {
  // Checked first, so a missing setting.ini returns false without loading an INI object.
  if (FileExists(u"setting.ini") == 0) return false;
  GxINIFile ini;
  if (!ini.Load(u"setting.ini", false)) return false;
  ApplySettingIni(ini);
  return true;
}

void GxSystemConfig::ApplySettingIni(const GxINIFile& ini) {
  auto flag = [&ini](const char16_t* key, bool& v) { v = ini.GetInt(key, v ? 1 : 0) != 0; };
  flag(u"DebugModeFlag", m_DebugModeFlag);
  flag(u"DebugConsoleFlag", m_DebugConsoleFlag);
  flag(u"AutoCompile", m_AutoCompile);
  // Resetting first means a setting.ini key, when present, overrides the sysconf value; when
  // absent, the sysconf value stands, even if this runs a second time.
  m_SaveToMyDocuments = m_SaveToMyDocumentsIni;
  flag(u"SaveToMyDocuments", m_SaveToMyDocuments);
  m_TextEditorCommand = ini.GetString(u"TextEditorCommand", m_TextEditorCommand);
  flag(u"SkipSlightError", m_SkipSlightError);
  flag(u"CleanErrorLog", m_CleanErrorLog);
  flag(u"ErrorStopNotFound_BGM", m_ErrorStopNotFound_BGM);
  flag(u"ErrorStopNotFound_BGV", m_ErrorStopNotFound_BGV);
  flag(u"ErrorStopNotFound_SE", m_ErrorStopNotFound_SE);
  flag(u"ErrorStopNotFound_VO", m_ErrorStopNotFound_VO);
  flag(u"ErrorStopNotFound_BG", m_ErrorStopNotFound_BG);
  flag(u"ErrorStopNotFound_EV", m_ErrorStopNotFound_EV);
}

// ---------------------------------------------------------------------------
// User configuration

void GxUserConfig::SetDefaults() {
  // A default-constructed instance supplies every default. The four kept members are copied out
  // before the whole-object assignment and put back after it, because that assignment overwrites
  // everything, including m_AsyncThreadNum and m_EngineModeInUse.
  GxUserConfig d;
  const int32_t page = m_GameDataPage, last = m_LastGameDataFileNum;
  auto keys = m_KeyBindings;
  auto input = m_InputSettings;
  *this = d;
  m_GameDataPage = page;
  m_LastGameDataFileNum = last;
  m_KeyBindings = keys;
  m_InputSettings = input;
}

// Every write is attempted even after one fails; ok only records whether all of them succeeded.
// ReadFields reads the same names in the same order, so keep the two lists in step.
bool GxUserConfig::WriteFields(GxContentWriterBase& w) const {
  bool ok = true;
  ok &= w.Write("m_ScreenMode", m_ScreenMode);
  ok &= w.Write("m_TextWaitTime", m_TextWaitTime);
  ok &= w.Write("m_TextLongWaitTime", m_TextLongWaitTime);
  ok &= w.Write("m_AutoWaitTime", m_AutoWaitTime);
  ok &= w.Write("m_TextWindowOpacity", m_TextWindowOpacity);
  ok &= w.Write("m_AllowSkipUnreadText", m_AllowSkipUnreadText);
  ok &= w.Write("m_FastShowReadedText", m_FastShowReadedText);
  ok &= w.Write("m_ChangeColorReadedText", m_ChangeColorReadedText);
  ok &= w.Write("m_ChangeColorSelectedMenu", m_ChangeColorSelectedMenu);
  ok &= w.Write("m_KeepAutoModeAfterSelect", m_KeepAutoModeAfterSelect);
  ok &= w.Write("m_KeepSkipModeAfterSelect", m_KeepSkipModeAfterSelect);
  ok &= w.Write("m_StopScreenSaver", m_StopScreenSaver);
  ok &= w.Write("m_VoiceStopTiming", m_VoiceStopTiming);
  ok &= w.Write("m_WaitVoiceEndOnAutoMode", m_WaitVoiceEndOnAutoMode);
  ok &= w.Write("m_NoVoiceSkipMode", m_NoVoiceSkipMode);
  ok &= w.Write("m_UseSystemVoice", m_UseSystemVoice);
  ok &= w.Write("m_SoundEngineMode", m_SoundEngineMode);
  ok &= w.Write("m_GameDataPage", m_GameDataPage);
  ok &= w.Write("m_LastGameDataFileNum", m_LastGameDataFileNum);
  ok &= w.Write("m_Volume_Master", m_Volume_Master);
  ok &= w.Write("m_Volume_BGM", m_Volume_BGM);
  ok &= w.Write("m_Volume_BGV", m_Volume_BGV);
  ok &= w.Write("m_Volume_System", m_Volume_System);
  ok &= w.Write("m_Volume_Sound", m_Volume_Sound);
  ok &= w.Write("m_Volume_Movie", m_Volume_Movie);
  ok &= w.Write("m_Volume_RestrainBGM", m_Volume_RestrainBGM);
  ok &= w.Write("m_Volume_VoiceMaster", m_Volume_VoiceMaster);
  ok &= w.Write("m_Volume_SystemVoice", m_Volume_SystemVoice);
  // Each voice id contributes an interleaved volume/switch pair under repeated names, kVoiceIDs
  // (32) pairs in all.
  for (int i = 0; i < kVoiceIDs; ++i) {
    ok &= w.Write("m_Volume_Voice", m_Volume_Voice[i]);
    ok &= w.Write("m_SystemVoice_Activated", m_SystemVoice_Activated[i]);
  }
  ok &= w.Write("m_AsyncThreadNum", m_AsyncThreadNum);
  return ok;
}

// Individual read results are ignored here; LoadFromFile decides success afterwards from the
// reader's error count.
void GxUserConfig::ReadFields(GxContentReaderBase& r) {
  r.Read("m_ScreenMode", m_ScreenMode);
  r.Read("m_TextWaitTime", m_TextWaitTime);
  r.Read("m_TextLongWaitTime", m_TextLongWaitTime);
  r.Read("m_AutoWaitTime", m_AutoWaitTime);
  r.Read("m_TextWindowOpacity", m_TextWindowOpacity);
  r.Read("m_AllowSkipUnreadText", m_AllowSkipUnreadText);
  r.Read("m_FastShowReadedText", m_FastShowReadedText);
  r.Read("m_ChangeColorReadedText", m_ChangeColorReadedText);
  r.Read("m_ChangeColorSelectedMenu", m_ChangeColorSelectedMenu);
  r.Read("m_KeepAutoModeAfterSelect", m_KeepAutoModeAfterSelect);
  r.Read("m_KeepSkipModeAfterSelect", m_KeepSkipModeAfterSelect);
  r.Read("m_StopScreenSaver", m_StopScreenSaver);
  r.Read("m_VoiceStopTiming", m_VoiceStopTiming);
  r.Read("m_WaitVoiceEndOnAutoMode", m_WaitVoiceEndOnAutoMode);
  r.Read("m_NoVoiceSkipMode", m_NoVoiceSkipMode);
  r.Read("m_UseSystemVoice", m_UseSystemVoice);
  r.Read("m_SoundEngineMode", m_SoundEngineMode);
  r.Read("m_GameDataPage", m_GameDataPage);
  r.Read("m_LastGameDataFileNum", m_LastGameDataFileNum);
  r.Read("m_Volume_Master", m_Volume_Master);
  r.Read("m_Volume_BGM", m_Volume_BGM);
  r.Read("m_Volume_BGV", m_Volume_BGV);
  r.Read("m_Volume_System", m_Volume_System);
  r.Read("m_Volume_Sound", m_Volume_Sound);
  r.Read("m_Volume_Movie", m_Volume_Movie);
  r.Read("m_Volume_RestrainBGM", m_Volume_RestrainBGM);
  r.Read("m_Volume_VoiceMaster", m_Volume_VoiceMaster);
  r.Read("m_Volume_SystemVoice", m_Volume_SystemVoice);
  for (int i = 0; i < kVoiceIDs; ++i) {
    r.Read("m_Volume_Voice", m_Volume_Voice[i]);
    r.Read("m_SystemVoice_Activated", m_SystemVoice_Activated[i]);
  }
  r.Read("m_AsyncThreadNum", m_AsyncThreadNum);
  // m_EngineModeInUse is not stored, so it is derived from the loaded mode here.
  m_EngineModeInUse = m_SoundEngineMode;
  // Clamped to 1..6 after reading: a stored 0 becomes 1 and a stored 9 becomes 6.
  if (m_AsyncThreadNum < 1) m_AsyncThreadNum = 1;
  if (m_AsyncThreadNum > 6) m_AsyncThreadNum = 6;
}

bool GxUserConfig::Serialize(const WriteHook& modules, std::vector<uint8_t>& bytes) {
  char* mem = nullptr;
  size_t size = 0;
  // The stream writes into a growing heap buffer; mem and size describe the finished bytes only
  // after fclose.
  FILE* f = open_memstream(&mem, &size);
  if (!f) return false;
  bool ok;
  {
    // The writer is scoped so that it is destroyed before fclose finalizes the buffer.
    GxContentBinaryWriter w(f);
    // Magic BCD, version 100: the binary form that LoadFromFile accepts.
    ok = w.WriteHeader("BCD", 100);
    // WriteFields is evaluated before the && test, so the fields are written even if the header
    // write failed.
    ok = WriteFields(w) && ok;
    // The extension modules append their values after the fixed fields; an empty hook adds
    // nothing.
    if (modules && !modules(&w)) ok = false;
    // Flush pushes buffered bytes into the stream before the writer goes away; any error the
    // writer counted also fails the save.
    ok = w.Flush() && ok && w.GetErrorCount() == 0;
  }
  ok = std::fclose(f) == 0 && ok;
  // Bytes are copied out only when every step, including fclose, succeeded; otherwise the output
  // vector is left untouched.
  if (ok) bytes.assign(reinterpret_cast<uint8_t*>(mem), reinterpret_cast<uint8_t*>(mem) + size);
  // Freed on both success and failure once the stream was opened.
  std::free(mem);
  return ok;
}

bool GxUserConfig::SaveToFile(const GxString& path, const WriteHook& modules) {
  // Through the player-file writer: a temporary file and a rename, after
  // any version still queued for the file; a failed or interrupted write
  // keeps the previous settings whole (it is logged).
  std::vector<uint8_t> bytes;
  // If serialization fails, nothing reaches the file writer, so the file on disk is not touched.
  if (!Serialize(modules, bytes)) {
    LogError(u"Error/GxFile ファイルを保存できませんでした(%s: the contents could not be written)\n", path);
    return false;
  }
  return GxPlayerFileWriter::Instance().WriteNow(path, std::move(bytes));
}

bool GxUserConfig::QueueSaveToFile(const GxString& path, const WriteHook& modules) {
  std::vector<uint8_t> bytes;
  if (!Serialize(modules, bytes)) return false;
  // The writer's outcome is not reported here; true only means the bytes were built and queued.
  GxPlayerFileWriter::Instance().Write(path, std::move(bytes));
  return true;
}

bool GxUserConfig::LoadFromFile(const GxString& path, const ReadHook& modules) {
  // the newest version, also when it is still on its way to disk
  std::vector<uint8_t> buf;
  // Sizes above UINT32_MAX are rejected because the reader is given a 32-bit length.
  if (!GxReadPlayerFile(path, buf) || buf.empty() || buf.size() > UINT32_MAX) return false;
  // Another magic: keep the defaults, say nothing.
  const uint8_t* d = buf.data();
  uint32_t n = static_cast<uint32_t>(buf.size());
  // The first byte picks the form: 'T' selects magic TCD, and anything else is checked as BCD.
  const char* magic = d[0] == 'T' ? "TCD" : "BCD";
  if (d[0] == 'T') {
    // A TCD file must begin with TCD and a tab; a BCD file needs at least 16 bytes starting with
    // BCD and a NUL. Either mismatch returns false before any field changes.
    if (n < 4 || std::string_view(reinterpret_cast<const char*>(d), 4) != "TCD\t") return false;
  } else if (n < 16 || std::string_view(reinterpret_cast<const char*>(d), 4) != std::string_view("BCD\0", 4)) {
    return false;
  }
  auto r = GxCreateContentReader(d, n, true);
  uint32_t version = 0;
  // A header failure returns before ReadFields, so no field changes. After this point, fields may
  // be partly overwritten even when false is returned.
  if (!r->ReadHeader(magic, version)) return false;
  ReadFields(*r);
  // An empty hook counts as success; otherwise the modules read the values they appended when
  // saving.
  bool ok = !modules || modules(r.get());
  return ok && r->GetErrorCount() == 0;
}

// One set of hooks serves every instance. Install it before BuildKeyBindings or ApplyKeyBindings,
// or names convert to 0 and nothing is registered.
void GxUserConfig::SetKeyBindingHooks(const GxKeyBindingHooks& hooks) { g_KeyHooks = hooks; }

void GxUserConfig::BuildKeyBindings(const DBKeyMap& keyMap) {
  // Stored codes are zeroed and the input layer cleared first, so actions absent from the key map
  // end up with no keys.
  for (auto& a : m_KeyBindings) a.fill(0);
  if (g_KeyHooks.clearKeys) g_KeyHooks.clearKeys();
  // Stops at the table's highest id or at kKeyActions (64), whichever comes first; ids without a
  // row are skipped.
  for (int id = 0; id <= keyMap.GetHighestID() && id < kKeyActions; ++id) {
    const DBKeyMapRow* row = keyMap.GetRow(id);
    if (!row) continue;
    for (int k = 0; k < kKeysPerAction; ++k) {
      const GxString& name = row->m_KeyCodeStr[k];
      if (name.empty()) continue;
      int code = g_KeyHooks.keyNameToCode ? g_KeyHooks.keyNameToCode(name) : 0;
      // a name the input layer does not know binds code 0 and is reported
      // with where it stands in the key map
      if (g_KeyHooks.keyNameToCode && code == 0 && name != u"KC_NONE")
        LogError(u"Error/GxInput 不明なキー名です(ID %d/%d番目:%s)\n", row->m_ID, k + 1, name);
      // The code is stored under the same action and position it is registered with, so
      // ApplyKeyBindings can replay it later.
      m_KeyBindings[row->m_ID][k] = code;
      if (g_KeyHooks.registerKey) g_KeyHooks.registerKey(row->m_ID, k, code);
    }
  }
  // Sent only after every key is registered; the third input setting is kept but not passed on.
  if (g_KeyHooks.setInputSettings) g_KeyHooks.setInputSettings(m_InputSettings[0], m_InputSettings[1]);
}

void GxUserConfig::ApplyKeyBindings() {
  // Replays the stored codes without the key map and skips zero entries. Unlike BuildKeyBindings,
  // it does not call clearKeys first.
  for (int a = 0; a < kKeyActions; ++a)
    for (int k = 0; k < kKeysPerAction; ++k)
      if (m_KeyBindings[a][k] != 0 && g_KeyHooks.registerKey) g_KeyHooks.registerKey(a, k, m_KeyBindings[a][k]);
  if (g_KeyHooks.setInputSettings) g_KeyHooks.setInputSettings(m_InputSettings[0], m_InputSettings[1]);
}

void GxUserConfig::ResetSystemVoiceSwitches(const DBVoiceVolume& vv) {
  for (int i = 0; i < kVoiceIDs; ++i) {
    const DBVoiceVolumeRow* row = vv.GetRow(i);
    // An id beyond the table's highest id, or without a row, is switched off, as is a row missing
    // either flag; SystemVoiceExist 1 with SystemVoiceEnabled 0 gives false.
    m_SystemVoice_Activated[i] =
        i <= vv.GetHighestID() && row && row->m_SystemVoiceExist != 0 && row->m_SystemVoiceEnabled != 0;
  }
}

// Static wrapper over the shared attenuation curve.
int GxUserConfig::Attenuation(double x) { return GxLinearToAttenuation(x); }

// The rules themselves live in base/volume_rules.h, shared with the audio
// layer.
float GxUserConfig::GetBgmVolume(float restrainPercent) const {
  // Example: BGM 80, restraint-BGM 50, master 100 and restraint 0 give v = 50 x 0.8 / 100 = 0.4,
  // so 0.4; restraint 100 gives v = b = 0.8.
  return static_cast<float>(GxBgmVolumeOf(m_Volume_BGM, m_Volume_RestrainBGM, m_Volume_Master, restrainPercent).linear);
}
// Reads the restraint from the engine context on every call, so the result follows changes to
// m_BgmRestraint.
float GxUserConfig::GetBgmVolume() const { return GetBgmVolume(static_cast<float>(GxContext().m_BgmRestraint)); }

int GxUserConfig::GetBgmAttenuation(float restrainPercent) const {
  // Uses the truncated percentage, not the exact factor: v = 0.4 gives 40, 0.4^0.2 ≈ 0.8326,
  // trunc(16.74) = 16, so -1536.
  return GxBgmVolumeOf(m_Volume_BGM, m_Volume_RestrainBGM, m_Volume_Master, restrainPercent).Attenuation();
}
int GxUserConfig::GetBgmAttenuation() const { return GetBgmAttenuation(static_cast<float>(GxContext().m_BgmRestraint)); }

int GxUserConfig::GetBgvAttenuation(bool muted) const {
  // Muted gives x = 0, the silent end of the curve: -9600.
  return muted ? GxLinearToAttenuation(0.0) : GxVolumeOf(m_Volume_BGV, m_Volume_Master).Attenuation();
}
// Example: sound 50 with master 100 gives p = 5000 and percent 50, so 0.5^0.2 ≈ 0.8706,
// trunc(12.94) = 12, and -1152.
int GxUserConfig::GetSoundAttenuation() const { return GxVolumeOf(m_Volume_Sound, m_Volume_Master).Attenuation(); }
int GxUserConfig::GetMovieAttenuation() const { return GxVolumeOf(m_Volume_Movie, m_Volume_Master).Attenuation(); }
int GxUserConfig::GetSystemVoiceAttenuation() const {
  return GxVolumeOf(m_Volume_SystemVoice, m_Volume_Master).Attenuation();
}

int GxUserConfig::GetVoiceAttenuation(int id) const {
  // An out-of-range id falls back to entry 0 instead of failing.
  if (id < 0 || id >= kVoiceIDs) id = 0;
  // Three percentages multiply: voice 50, voice master 50 and master 100 give 250000, so percent
  // 25 and linear 0.25.
  return GxVoiceVolumeOf(m_Volume_Voice[id], m_Volume_VoiceMaster, m_Volume_Master).Attenuation();
}

int GxUserConfig::GetVoiceAttenuationByCharacter(const DBAvgChar& chars, int index) const {
  const DBAvgCharRow* row = chars.GetRow(index);
  // A character index with no row uses voice-volume id 0.
  return GetVoiceAttenuation(row ? row->m_VoiceVolumeID : 0);
}

float GxUserConfig::GetVoiceVolume(int id) const {
  // Same fallback to entry 0 as GetVoiceAttenuation, so both getters read the same entry.
  if (id < 0 || id >= kVoiceIDs) id = 0;
  return static_cast<float>(GxVoiceVolumeOf(m_Volume_Voice[id], m_Volume_VoiceMaster, m_Volume_Master).linear);
}
