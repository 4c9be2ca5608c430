// Reading saved games: the check made before anything changes (the file
// whole, the resume record, each saved frame placed in the current
// scenario), the header for the slot screens, the load itself, and the
// reset of a new game or a load.
#include <algorithm>

#include "audio/sound_channels.h"
#include "avg/save_file.h"
#include "avg/user_data.h"
#include "base/log.h"
#include "content/content.h"
#include "script/qor.h"
#include "script/qor_worker.h"
#include "task/task_layer.h"
#include "task/task_manage.h"
#include "thread/player_files.h"

namespace {

// Player-facing texts; the log lines carry the details.
constexpr const char16_t* kBrokenText = u"セーブデータが壊れているため、ロードできません。";
constexpr const char16_t* kLostText =
    u"シナリオが更新され、セーブした場面が見つからないため、このデータはロードできません。";

// Wraps the bytes in a content reader. An empty buffer, or one too long for the reader's 32-bit
// size, gives null and creates no reader. When form is given, it receives the reader's form
// letter.
std::unique_ptr<GxContentReaderBase> OpenReader(const std::vector<uint8_t>& bytes, bool report, char* form) {
  if (bytes.empty() || bytes.size() > UINT32_MAX) return nullptr;
  auto r = GxCreateContentReader(bytes.data(), static_cast<uint32_t>(bytes.size()), report);
  if (r && form) *form = r->GetFormLetter();
  return r;
}

// Builds the magic for the reader's form from the binary magic and checks the header against it.
// The version read is thrown away, so any version passes.
bool ReadMagic(GxContentReaderBase& r) {
  uint32_t version = 0;
  const std::string magic = GxContentMagicForForm(kGameDataMagicBinary, r.GetFormLetter());
  return r.ReadHeader(magic.c_str(), version);
}

// Parses the resume record, a nested binary content with its own header ("BRESUME", version 1
// only): a list of frame anchors, then the text on screen. Anchors read before a failure stay
// appended to the caller's vector. The result is false on any read error.
bool ReadResumeRecord(const std::vector<uint8_t>& buffer, std::vector<GxQorAnchor>& anchors, GxString& savedText) {
  if (buffer.empty()) return false;
  GxContentBinaryReader r(buffer.data(), static_cast<uint32_t>(buffer.size()), false);
  uint32_t version = 0;
  if (!r.ReadHeader("BRESUME", version) || version != 1) return false;
  uint32_t n = 0;
  if (!r.ReadListBegin("m_Frames", n)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    GxQorAnchor a;
    if (!a.Read(r)) return false;
    anchors.push_back(std::move(a));
  }
  if (!r.ReadListEnd()) return false;
  savedText = r.ReadWString("m_SavedText");
  return r.GetErrorCount() == 0;
}

// Cuts log text to 40 characters plus an ellipsis. For example, a line of 55 characters is logged
// as its first 40 followed by "…".
GxString Short(const GxString& text) { return text.size() > 40 ? text.substr(0, 40) + u"…" : text; }

}  // namespace

bool CheckGameData(const std::vector<uint8_t>& bytes, const GxString& path, GxGameDataCheck& check,
                   const GxSaveContext& context) {
  // The check is reset first, so a refused check never carries frames or text from an earlier
  // call.
  check = GxGameDataCheck();
  auto refuse = [&](const GxString& log, const char16_t* player) {
    LogError(u"Error/GxUserData %s(%s)\n", log, path);
    check.m_Message = player;
    return false;
  };
  std::unique_ptr<GxContentReaderBase> r = OpenReader(bytes, false, nullptr);
  if (!r) return refuse(u"セーブデータが読み込めません", kBrokenText);
  if (!ReadMagic(*r)) return refuse(u"セーブデータではありません", kBrokenText);
  r->SetNameCheck(false);  // the walk reads values of any name
  // every value whole, every list and tree closed: a file cut short or
  // overwritten in the middle is refused before anything changes
  int depth = 0;
  // These keep the types of the last two top-level values, so that after the walk the end of the
  // file can be tested for a binary followed by the mark.
  int lastType = 0, prevType = 0;
  std::vector<uint8_t> lastBinary;
  GxU64 lastU64 = 0;
  while (!r->IsEnd()) {
    const int type = r->PeekValueType();
    bool ok = true;
    if (type == VALTYPE_GxBinary) {
      GxBinBuffer b;
      ok = r->ReadBinary("", b);
      // Only a top-level binary is kept: a binary inside a list or tree cannot be the resume
      // record.
      if (depth == 0 && ok) lastBinary.assign(b.GetData(), b.GetData() + b.GetSize());
    } else if (type == VALTYPE_GxU64) {
      GxU64 v = 0;
      ok = r->Read("", v);
      lastU64 = v;
    } else {
      // Depth counts open lists and trees. An end with no matching begin drives it below zero, and
      // that is refused as broken like a failed skip.
      if (type == VALTYPE_ListBegin || type == VALTYPE_TreeBegin || type == VALTYPE_TreeStratumBegin) ++depth;
      if (type == VALTYPE_ListEnd || type == VALTYPE_TreeEnd || type == VALTYPE_TreeStratumEnd) --depth;
      ok = depth >= 0 && r->SkipValue();
    }
    if (!ok || r->GetErrorCount() != 0) return refuse(u"セーブデータが壊れています", kBrokenText);
    // Only top-level values shift the pair, so values inside the last list never hide the binary
    // and mark behind it.
    if (depth == 0) {
      prevType = lastType;
      lastType = type;
    }
  }
  if (depth != 0 || r->GetErrorCount() != 0) return refuse(u"セーブデータが途中で切れています", kBrokenText);

  // the resume record closes the file; a save without one (written by an
  // older engine) loads at its stored position as before
  if (lastType == VALTYPE_GxU64 && lastU64 == kResumeRecordMark && prevType == VALTYPE_GxBinary) {
    std::vector<GxQorAnchor> anchors;
    // The binary just before the mark is the resume record. A damaged one refuses the whole load,
    // even though the rest of the file is whole.
    if (!ReadResumeRecord(lastBinary, anchors, check.m_SavedText))
      return refuse(u"セーブデータの再開位置が壊れています", kBrokenText);
    check.m_HasResumeRecord = true;
    const GxQor* qor = context.Qor();
    for (const GxQorAnchor& a : anchors) {
      GxQorAnchorResult found;
      // With no scenario in the context, every frame counts as Same and nothing is searched.
      if (qor) {
        found = GxQorFindAnchor(*qor, a);
      } else {
        found.m_Match = GxQorAnchorMatch::Same;
      }
      // One lost frame refuses the load. Frames already found are dropped, so m_Frames is empty
      // whenever m_Ok is false.
      if (found.m_Match == GxQorAnchorMatch::Lost) {
        LogError(u"Error/GxUserData シナリオが変更されたため、セーブした行が見つかりません(%s %s:%d ラベル[%s]「%s」)\n",
                 path, a.m_ScriptName, a.m_SavedLine + 1, a.m_Label, Short(a.m_LineText.empty() ? check.m_SavedText : a.m_LineText));
        check.m_Message = kLostText;
        check.m_Frames.clear();
        return false;
      }
      // m_Frames follows the anchors' order, bottom frame first, one result per anchor.
      check.m_Frames.push_back(found);
    }
    check.m_Anchors = std::move(anchors);
  }
  // A save without a resume record also passes, with m_HasResumeRecord false and both lists empty.
  check.m_Ok = true;
  return true;
}

bool CheckGameData(const GxString& path, GxGameDataCheck& check) {
  std::vector<uint8_t> bytes;
  // An unreadable file gets the broken-data message for the player but no log line. A readable one
  // is checked against the process's context.
  if (!GxReadPlayerFile(path, bytes)) {
    check = GxGameDataCheck();
    check.m_Message = kBrokenText;
    return false;
  }
  return CheckGameData(bytes, path, check, GxGetSaveContext());
}

bool LoadGameDataHeader(const GxString& path, GxGameDataHeader& header) {
  // The header is cleared up front and filled only from the local copy. A failed read therefore
  // leaves it invalid, never half filled.
  header = GxGameDataHeader();
  std::vector<uint8_t> bytes;
  if (!GxReadPlayerFile(path, bytes)) return false;
  std::unique_ptr<GxContentReaderBase> r = OpenReader(bytes, false, nullptr);
  if (!r || !ReadMagic(*r)) return false;
  GxGameDataHeader h;
  h.m_SaveTime = r->ReadWString("m_SaveTime");
  h.m_GameDataTitle = r->ReadWString("m_GameDataTitle");
  h.m_RestoreSequence = r->ReadWString("m_RestoreSequence");
  h.m_RestoreSubParam = r->ReadWString("m_RestoreSubParam");
  h.m_GameDataOption = r->GetBit32("m_GameDataOption").bits;
  // One error count covers all five reads. A file cut short anywhere in the header fails here, and
  // none of the values read so far are kept.
  if (r->GetErrorCount() != 0) return false;
  header = h;
  header.m_Valid = true;
  return true;
}
