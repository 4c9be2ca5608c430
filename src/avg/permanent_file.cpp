// "permanent.dat": the read flags, the taken choices, the replay scenes
// passed, the pictures seen and the extra options, then the PERMAN script
// variables and the extensions' data. Written through the player-file
// writer (a temporary file and a rename, off the main thread); read once at
// start-up.
#include "avg/save_file.h"
#include "avg/user_data_perman.h"
#include "base/log.h"
#include "content/content.h"
#include "content/content_copy.h"
#include "script/qor.h"
#include "script/qor_worker.h"
#include "thread/player_files.h"

namespace {

bool WriteWordMap(GxContentWriterBase& w, const char* name, const std::map<GxString, GxFlagWords>& map) {
  bool ok = w.Write(name, static_cast<GxU32>(map.size()));
  for (const auto& [key, words] : map) {
    ok &= w.Write("Key", key);
    ok &= w.Write("Flags", static_cast<GxU32>(words.size()));
    for (uint32_t v : words) ok &= w.Write("Value", static_cast<GxU32>(v));
  }
  return ok;
}

// Entries are read one by one; an entry cut by damage is dropped, the
// whole ones before it stay. A count beyond the data ends at the first
// failed read (nothing is sized from a count).
bool ReadWordMap(GxContentReaderBase& r, const char* name, std::map<GxString, GxFlagWords>& map) {
  const int before = r.GetErrorCount();
  const uint32_t n = r.GetU32(name);
  for (uint32_t i = 0; i < n && r.GetErrorCount() == before; ++i) {
    GxString key = r.ReadWString("Key");
    const uint32_t count = r.GetU32("Flags");
    GxFlagWords words;
    for (uint32_t k = 0; k < count && r.GetErrorCount() == before; ++k) words.push_back(r.GetU32("Value"));
    if (r.GetErrorCount() == before) map[std::move(key)] = std::move(words);
  }
  return r.GetErrorCount() == before;
}

}  // namespace

bool SerializePermanent(const GxUserDataPerman& p, bool binary, GxSaveContext& c, std::vector<uint8_t>& bytes) {
  GxMemoryStream mem;
  if (!mem.File()) return false;
  std::unique_ptr<GxContentWriterBase> w = GxCreateContentWriter(binary ? 'B' : 'T', mem.File());
  bool ok = w->WriteHeader(binary ? kPermanentMagicBinary : "TPD", kPermanentVersion);
  ok &= WriteWordMap(*w, "m_ReadedMessageFlags", p.m_ReadedMessageFlags);
  ok &= WriteWordMap(*w, "m_SelectedMenuFlags", p.m_SelectedMenuFlags);
  ok &= w->Write("m_PassedReplayLabels", static_cast<GxU32>(p.m_PassedReplayLabels.size()));
  for (const GxString& label : p.m_PassedReplayLabels) ok &= w->Write("Value", label);
  ok &= w->Write("m_ShowedCGFlags", static_cast<GxU32>(p.m_ShowedCGFlags.size()));
  for (const auto& [name, value] : p.m_ShowedCGFlags) {
    ok &= w->Write("Key", name);
    ok &= w->Write("Value", static_cast<GxS32>(value));
  }
  ok &= w->Write("m_ExtraOption", GxBit32{p.m_ExtraOption});
  if (GxQor* qor = c.Qor()) ok &= qor->WriteVariables(*w, 2);
  if (GxQorWorker* worker = c.Worker()) ok &= worker->WriteVariables(*w, 2);
  if (c.m_WritePermanentExtensions && !c.m_WritePermanentExtensions(*w)) ok = false;
  ok = w->Flush() && ok && w->GetErrorCount() == 0;
  if (!ok || !mem.File()) return false;
  const std::string out = mem.Str();
  bytes.assign(out.begin(), out.end());
  return true;
}

bool ReadPermanentBytes(GxUserDataPerman& p, const std::vector<uint8_t>& bytes, const GxString& path, GxSaveContext& c) {
  if (bytes.empty() || bytes.size() > UINT32_MAX) return false;
  std::unique_ptr<GxContentReaderBase> r =
      GxCreateContentReader(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
  uint32_t version = 0;
  if (!r->ReadHeader(GxContentMagicForForm(kPermanentMagicBinary, r->GetFormLetter()).c_str(), version)) {
    LogError(u"Error/GxUserDataPerman 永続データではありません(%s)\n", path);
    return false;
  }
  p.m_ReadedMessageFlags.clear();
  p.m_SelectedMenuFlags.clear();
  p.m_PassedReplayLabels.clear();
  p.m_ShowedCGFlags.clear();
  bool ok = ReadWordMap(*r, "m_ReadedMessageFlags", p.m_ReadedMessageFlags) &&
            ReadWordMap(*r, "m_SelectedMenuFlags", p.m_SelectedMenuFlags);
  if (ok) {
    const uint32_t n = r->GetU32("m_PassedReplayLabels");
    for (uint32_t i = 0; i < n && r->GetErrorCount() == 0; ++i) {
      GxString label = r->ReadWString("Value");
      if (r->GetErrorCount() == 0) p.m_PassedReplayLabels.insert(std::move(label));
    }
  }
  if (ok && r->GetErrorCount() == 0) {
    const uint32_t n = r->GetU32("m_ShowedCGFlags");
    for (uint32_t i = 0; i < n && r->GetErrorCount() == 0; ++i) {
      GxString name = r->ReadWString("Key");
      const GxS32 value = r->GetS32("Value");
      if (r->GetErrorCount() == 0) p.m_ShowedCGFlags[std::move(name)] = value;
    }
  }
  if (r->GetErrorCount() == 0) p.m_ExtraOption = r->GetBit32("m_ExtraOption").bits;
  if (r->GetErrorCount() == 0) {
    if (GxQor* qor = c.Qor()) qor->ReadVariables(*r, 2);
    if (GxQorWorker* worker = c.Worker()) worker->ReadVariables(*r, 2);
  }
  if (r->GetErrorCount() == 0 && c.m_ReadPermanentExtensions) c.m_ReadPermanentExtensions(*r);
  ok = r->GetErrorCount() == 0;
  if (!ok) LogError(u"Error/GxUserDataPerman 永続データの一部が読み込めませんでした(%s)\n", path);
  return ok;
}

bool GxUserDataPerman::SavePermanent(const GxString& path, bool binary) {
  std::vector<uint8_t> bytes;
  if (!SerializePermanent(*this, binary, GxGetSaveContext(), bytes)) {
    LogError(u"Error/GxUserDataPerman 永続データを作成できませんでした(%s)\n", path);
    return false;
  }
  GxPlayerFileWriter::Instance().Write(path, std::move(bytes));
  return true;
}

bool GxUserDataPerman::LoadPermanent(const GxString& path) {
  if (!GxPlayerFileExists(path)) return true;  // a first start: nothing yet
  std::vector<uint8_t> bytes;
  if (!GxReadPlayerFile(path, bytes)) {
    LogError(u"Error/GxUserDataPerman 永続データを読み込めませんでした(%s)\n", path);
    return false;
  }
  if (ReadPermanentBytes(*this, bytes, path, GxGetSaveContext())) return true;
  // The next write at exit would replace the damaged file with what could
  // be read: the damaged one is kept beside it for the player.
  GxPlayerFileWriter::Instance().Write(path + u".broken", std::move(bytes));
  return false;
}
