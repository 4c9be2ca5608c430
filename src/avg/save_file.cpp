/*
 * Turns the play-through held in GxUserData into one save stream, and reads it back in the same
 * order: the fields, the script variables and worker, the sound records, the scene layers, the
 * stand layers, the windows, the choice buttons, the extensions and then a resume record.
 * GxSaveContext supplies the task manager, script engine, channel table and callbacks, and falls
 * back to the global script state and the audio system when its own pointers are null. Writing
 * fills a memory stream first and reaches disk through the player-file writer. Reading checks the
 * bytes first, takes the fields only when all of them were read, and moves stack frames that the
 * check found again in a changed scenario. ResetAdventureState clears the same state before a new
 * game.
 */
#include "avg/save_file.h"

#include <cstdio>
#include <ctime>

#include "audio/audio_system.h"
#include "audio/sound_channels.h"
#include "avg/user_data.h"
#include "base/log.h"
#include "content/content.h"
#include "content/content_copy.h"
#include "content/db_table.h"
#include "script/qor.h"
#include "script/qor_worker.h"
#include "script/script_context.h"
#include "task/task_folder.h"
#include "task/task_layer.h"
#include "task/task_manage.h"
#include "thread/player_files.h"

// ------------------------------------------------------------------ context

GxSaveContext& GxGetSaveContext() {
  // Function-local static, created on first use and shared by every caller that does not bring its
  // own context.
  static GxSaveContext context;
  return context;
}

// Each of these three prefers the pointer set on the context and otherwise uses the global script
// state or the audio system's channels, so a context with nothing set still reaches the running
// game.
GxQor* GxSaveContext::Qor() const { return m_pQor ? m_pQor : GxScript().m_pQor; }
GxQorWorker* GxSaveContext::Worker() const { return m_pWorker ? m_pWorker : GxScript().m_pMainWorker; }
GxGameSound* GxSaveContext::Sound() const { return m_pSound ? m_pSound : &GxGetAudioSystem().GetChannels(); }

GxString GxSaveTimeText() {
  // tm_year counts from 1900 and tm_mon counts from 0, hence the +1900 and the +1. The fixed
  // widths always give 19 characters.
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return GxFormat(u"%04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec);
}

// The scene parts of the adventure screen, by their global names.
namespace {

// Saved and loaded in this order, and ReadScene walks the same array, so reordering or inserting a
// name breaks existing saves.
const char16_t* const kSceneLayers[] = {u"$VISUAL:SeqAvgMain",     u"$BGLAYER:SeqAvgMain",
                                        u"$BGWLAYER:SeqAvgMain",   u"$MOVIELAYER:SeqAvgMain",
                                        u"$GLOBALFLASH:SeqAvgMain", u"$GLOBALFADE:SeqAvgMain"};
const char16_t* const kWindows[] = {u"$MESWIN:SeqAvgMain", u"$NAMEWIN:SeqAvgMain", u"$NAMEIMAGE:SeqAvgMain"};
constexpr const char16_t* kStandFolder = u"$STAND:SeqAvgMain";
constexpr const char16_t* kSelectFolder = u"$SELECT:SeqAvgMain";

// Null when the context has no task manager or no task has that name; callers treat null as a
// missing part.
GxTaskBase* Find(const GxSaveContext& c, const char16_t* name) {
  return c.m_pTaskManage ? c.m_pTaskManage->FindTask(name) : nullptr;
}

// Null when the folder is missing or is not a GxTaskFolder, as well as when it has no local task
// with that name and index.
GxTaskBase* FindLocal(const GxSaveContext& c, const char16_t* folder, const GxString& name, int32_t index) {
  auto* f = dynamic_cast<GxTaskFolder*>(Find(c, folder));
  return f ? f->FindLocalTask(name, index) : nullptr;
}

// Loads a task of the scene; a layer then makes the pictures its fields
// name again (a missing picture shows the error picture and is no failure).
bool LoadTask(GxTaskBase* t, GxContentReaderBase& r, const GxSaveContext& c) {
  if (!t || !t->Load(r)) return false;
  // Only layers are restored, only when the context asks for it, and only after Load has filled
  // their fields.
  if (auto* layer = dynamic_cast<GxTaskLayer*>(t); layer && c.m_RestoreContents) layer->RestoreContents();
  return true;
}

const DBAvgChar* Characters(const GxSaveContext& c) {
  const GxDBTables* t = c.m_pTaskManage ? c.m_pTaskManage->GetTables() : nullptr;
  return t ? &t->avgChar : nullptr;
}

// A row of the character table that has a layer ("*" rows and unused IDs
// have none).
bool IsCharacterRow(const DBAvgCharRow* row) { return row && !row->m_CharName.empty() && row->m_CharName != u"*"; }

// The bytes written so far to a memory stream.
bool TakeBytes(GxMemoryStream& mem, std::vector<uint8_t>& out) {
  // A null file means the memory stream could not be opened, and nothing is copied then.
  if (!mem.File()) return false;
  const std::string bytes = mem.Str();
  out.assign(bytes.begin(), bytes.end());
  return true;
}

// ------------------------------------------------------- step 1: the fields

bool WriteItem(GxContentWriterBase& w, const GxSelectMenuItem& i) {
  bool ok = w.Write("m_Text", i.m_Text);
  ok &= w.Write("m_Label", i.m_Label);
  ok &= w.Write("m_Enable", static_cast<GxBool>(i.m_Enable));
  ok &= w.Write("m_Visible", static_cast<GxBool>(i.m_Visible));
  ok &= w.Write("m_BeforeSelected", static_cast<GxBool>(i.m_BeforeSelected));
  ok &= w.Write("m_UseGosub", static_cast<GxBool>(i.m_UseGosub));
  return ok;
}

bool WriteLogElement(GxContentWriterBase& w, const GxMessageLogElement& e) {
  bool ok = w.Write("m_Name", e.m_Name);
  ok &= w.Write("m_Message", e.m_Message);
  ok &= w.Write("m_IgnoreKinsoku", static_cast<GxBool>(e.m_IgnoreKinsoku));
  ok &= w.Write("m_DisenableAutoNewline", static_cast<GxBool>(e.m_DisenableAutoNewline));
  ok &= w.Write("m_ShowNameByText", static_cast<GxBool>(e.m_ShowNameByText));
  // No count is written here; the reader loops over the slots of a freshly made element, so the
  // number of slots written must match what a new element holds.
  for (const GxMessageLogElement::Voice& v : e.m_Voices) {
    ok &= w.Write("m_VoiceFileName", v.m_VoiceFileName);
    ok &= w.Write("m_VoiceCharID", static_cast<GxS32>(v.m_VoiceCharID));
  }
  return ok;
}

// The field order here is the file format: ReadFields reads the same names in the same order, and
// the first five fields also serve as the header that a save list reads.
bool WriteFields(GxContentWriterBase& w, const GxUserData& d) {
  // The time of writing, not a stored field; ReadFields keeps it only in the header.
  bool ok = w.Write("m_SaveTime", GxSaveTimeText());
  ok &= w.Write("m_GameDataTitle", d.m_GameDataTitle);
  ok &= w.Write("m_RestoreSequence", d.m_RestoreSequence);
  ok &= w.Write("m_RestoreSubParam", d.m_RestoreSubParam);
  ok &= w.Write("m_GameDataOption", GxBit32{d.m_GameDataOption});
  ok &= w.Write("m_IsSelecting", static_cast<GxBool>(d.m_IsSelecting));
  ok &= w.Write("m_LastSelectNum", static_cast<GxS32>(d.m_LastSelectNum));
  ok &= w.Write("m_CancelSelectNum", static_cast<GxS32>(d.m_CancelSelectNum));
  ok &= w.Write("m_SelectHash", d.m_SelectHash);
  // Each list carries its element count up front, and each element is framed by an item begin and
  // an item end.
  ok &= w.WriteListBegin("m_SelectMenuItemList", "GxSelectMenuItem", static_cast<uint32_t>(d.m_SelectMenuItemList.size()));
  for (const GxSelectMenuItem& i : d.m_SelectMenuItemList) ok &= w.WriteListItemBegin() && WriteItem(w, i) && w.WriteListItemEnd();
  ok &= w.WriteListEnd();
  ok &= w.Write("m_Hold_WaitClick", static_cast<GxS32>(d.m_Hold_WaitClick));
  ok &= w.Write("m_Hold_WaitTime", static_cast<GxS32>(d.m_Hold_WaitTime));
  ok &= w.Write("m_Hold_WaitTime_TimeLeft", static_cast<GxS32>(d.m_Hold_WaitTime_TimeLeft));
  ok &= w.Write("m_Hold_EndOfMovie", static_cast<GxS32>(d.m_Hold_EndOfMovie));
  ok &= w.Write("m_Hold_EndOfLayerActionAll", static_cast<GxS32>(d.m_Hold_EndOfLayerActionAll));
  ok &= w.Write("m_Hold_EndOfLayerActionSeparate", static_cast<GxS32>(d.m_Hold_EndOfLayerActionSeparate));
  ok &= w.Write("m_Hold_EndOfLayerActionSeparate_LayerName", d.m_Hold_EndOfLayerActionSeparate_LayerName);
  ok &= w.Write("m_Hold_EndOfBGM", static_cast<GxS32>(d.m_Hold_EndOfBGM));
  ok &= w.Write("m_Hold_EndOfBGV", static_cast<GxS32>(d.m_Hold_EndOfBGV));
  ok &= w.Write("m_Hold_EndOfSE", static_cast<GxS32>(d.m_Hold_EndOfSE));
  ok &= w.Write("m_Hold_EndOfVoice", static_cast<GxS32>(d.m_Hold_EndOfVoice));
  ok &= w.Write("m_NameIdentifyMode", static_cast<GxS32>(d.m_NameIdentifyMode));
  ok &= w.Write("m_IgnoreKinsoku", static_cast<GxBool>(d.m_IgnoreKinsoku));
  ok &= w.Write("m_LastDialogResult", static_cast<GxS32>(d.m_LastDialogResult));
  ok &= w.WriteListBegin("m_MessageLog", "GxMessageLogElement", static_cast<uint32_t>(d.m_MessageLog.size()));
  for (const GxMessageLogElement& e : d.m_MessageLog) ok &= w.WriteListItemBegin() && WriteLogElement(w, e) && w.WriteListItemEnd();
  ok &= w.WriteListEnd();
  ok &= w.WriteListBegin("m_UserNoticeQueue", "GxNoticeParam", static_cast<uint32_t>(d.m_UserNoticeQueue.size()));
  for (const GxNoticeParam& n : d.m_UserNoticeQueue) ok &= w.WriteListItemBegin() && n.Save(w) && w.WriteListItemEnd();
  ok &= w.WriteListEnd();
  ok &= w.Write("m_HideWindowByCommandFlag", static_cast<GxBool>(d.m_HideWindowByCommandFlag));
  return ok;
}

// Reads a list whose elements the callback reads; false on the first
// failing element (the rest of a broken list is not read).
template <typename Fn>
bool ReadList(GxContentReaderBase& r, const char* name, Fn&& element) {
  const int before = r.GetErrorCount();
  uint32_t n = 0;
  if (!r.ReadListBegin(name, n)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    r.ReadListItemBegin();
    // An element fails on a false from the callback and also on any new reader error, so a
    // callback that returns true after a bad read still stops the list.
    if (!element(i) || r.GetErrorCount() != before) return false;
    r.ReadListItemEnd();
  }
  return r.ReadListEnd() && r.GetErrorCount() == before;
}

// With a non-null header, only the five header fields are read and copied out, and d stays
// untouched; otherwise they go into d and the remaining fields follow.
bool ReadFields(GxContentReaderBase& r, GxUserData& d, GxGameDataHeader* header) {
  const int before = r.GetErrorCount();
  GxGameDataHeader h;
  h.m_SaveTime = r.ReadWString("m_SaveTime");
  h.m_GameDataTitle = r.ReadWString("m_GameDataTitle");
  h.m_RestoreSequence = r.ReadWString("m_RestoreSequence");
  h.m_RestoreSubParam = r.ReadWString("m_RestoreSubParam");
  h.m_GameDataOption = r.GetBit32("m_GameDataOption").bits;
  // A damaged header fails both uses before anything in d changes.
  if (r.GetErrorCount() != before) return false;
  if (header) {
    *header = h;
    return true;
  }
  d.m_GameDataTitle = h.m_GameDataTitle;
  d.m_RestoreSequence = h.m_RestoreSequence;
  d.m_RestoreSubParam = h.m_RestoreSubParam;
  d.m_GameDataOption = h.m_GameDataOption;
  d.m_IsSelecting = r.GetBool("m_IsSelecting");
  d.m_LastSelectNum = r.GetS32("m_LastSelectNum");
  d.m_CancelSelectNum = r.GetS32("m_CancelSelectNum");
  d.m_SelectHash = r.ReadWString("m_SelectHash");
  std::vector<GxSelectMenuItem> items;
  bool ok = ReadList(r, "m_SelectMenuItemList", [&](uint32_t) {
    GxSelectMenuItem i;
    i.m_Text = r.ReadWString("m_Text");
    i.m_Label = r.ReadWString("m_Label");
    i.m_Enable = r.GetBool("m_Enable");
    i.m_Visible = r.GetBool("m_Visible");
    i.m_BeforeSelected = r.GetBool("m_BeforeSelected");
    i.m_UseGosub = r.GetBool("m_UseGosub");
    items.push_back(std::move(i));
    return true;
  });
  // the menu always holds n + 1 items, whatever the file had
  items.resize(static_cast<size_t>(d.GetChoiceCount()) + 1);
  d.m_SelectMenuItemList = std::move(items);
  // When the list fails, d already holds the resized menu; the only caller reads into a copy and
  // drops it on failure.
  if (!ok) return false;
  d.m_Hold_WaitClick = r.GetS32("m_Hold_WaitClick");
  d.m_Hold_WaitTime = r.GetS32("m_Hold_WaitTime");
  d.m_Hold_WaitTime_TimeLeft = r.GetS32("m_Hold_WaitTime_TimeLeft");
  d.m_Hold_EndOfMovie = r.GetS32("m_Hold_EndOfMovie");
  d.m_Hold_EndOfLayerActionAll = r.GetS32("m_Hold_EndOfLayerActionAll");
  d.m_Hold_EndOfLayerActionSeparate = r.GetS32("m_Hold_EndOfLayerActionSeparate");
  d.m_Hold_EndOfLayerActionSeparate_LayerName = r.ReadWString("m_Hold_EndOfLayerActionSeparate_LayerName");
  d.m_Hold_EndOfBGM = r.GetS32("m_Hold_EndOfBGM");
  d.m_Hold_EndOfBGV = r.GetS32("m_Hold_EndOfBGV");
  d.m_Hold_EndOfSE = r.GetS32("m_Hold_EndOfSE");
  d.m_Hold_EndOfVoice = r.GetS32("m_Hold_EndOfVoice");
  d.m_NameIdentifyMode = r.GetS32("m_NameIdentifyMode");
  d.m_IgnoreKinsoku = r.GetBool("m_IgnoreKinsoku");
  d.m_LastDialogResult = r.GetS32("m_LastDialogResult");
  d.m_MessageLog.clear();
  // The log is read only if every plain field before it was read without error.
  ok = r.GetErrorCount() == before && ReadList(r, "m_MessageLog", [&](uint32_t) {
    GxMessageLogElement e;
    e.m_Name = r.ReadWString("m_Name");
    e.m_Message = r.ReadWString("m_Message");
    e.m_IgnoreKinsoku = r.GetBool("m_IgnoreKinsoku");
    e.m_DisenableAutoNewline = r.GetBool("m_DisenableAutoNewline");
    e.m_ShowNameByText = r.GetBool("m_ShowNameByText");
    for (GxMessageLogElement::Voice& v : e.m_Voices) {
      v.m_VoiceFileName = r.ReadWString("m_VoiceFileName");
      v.m_VoiceCharID = r.GetS32("m_VoiceCharID");
    }
    // Trimming as each entry arrives keeps the log within the capacity even for a long saved one;
    // with a capacity of 100 and 120 saved entries, the oldest 20 are popped.
    d.m_MessageLog.push_back(std::move(e));
    // a log longer than the capacity keeps its newest entries
    if (d.m_MessageLog.size() > static_cast<size_t>(d.GetBacklogCapacity())) d.m_MessageLog.pop_front();
    return true;
  });
  if (!ok) return false;
  d.m_UserNoticeQueue.clear();
  ok = ReadList(r, "m_UserNoticeQueue", [&](uint32_t) {
    GxNoticeParam n;
    const bool good = n.Load(r);
    // The notice is kept even when its Load failed, so the queue can end with one partly read
    // entry before the list reports failure.
    d.m_UserNoticeQueue.push_back(std::move(n));
    return good;
  });
  if (!ok) return false;
  d.m_HideWindowByCommandFlag = r.GetBool("m_HideWindowByCommandFlag");
  return r.GetErrorCount() == before;
}

// ------------------------------------------------------- step 3: the sounds

bool WriteRecord(GxContentWriterBase& w, const GxSoundRecord& s) {
  bool ok = w.Write("m_FileName", s.m_FileName);
  ok &= w.Write("m_Loop", static_cast<GxS32>(s.m_Loop));
  ok &= w.Write("m_StartSeekPosTime", static_cast<GxU32>(s.m_StartSeekPosTime));
  ok &= w.Write("m_LoopPosTime", static_cast<GxU32>(s.m_LoopPosTime));
  ok &= w.Write("m_FadeInTime", static_cast<GxS32>(s.m_FadeInTime));
  ok &= w.Write("m_CharID", static_cast<GxS32>(s.m_CharID));
  return ok;
}

void ReadRecord(GxContentReaderBase& r, GxSoundRecord& s) {
  s.m_FileName = r.ReadWString("m_FileName");
  s.m_Loop = r.GetS32("m_Loop");
  s.m_StartSeekPosTime = r.GetU32("m_StartSeekPosTime");
  s.m_LoopPosTime = r.GetU32("m_LoopPosTime");
  // Read back as a signed value and cast to unsigned, matching the signed cast in WriteRecord.
  s.m_FadeInTime = static_cast<uint32_t>(r.GetS32("m_FadeInTime"));
  s.m_CharID = r.GetS32("m_CharID");
}

// The records in file order: music, background voice, effects 0-3, voices 0-3.
std::vector<GxSoundRecord*> Records(GxUserData& d) {
  // Writing and reading both walk this list, so its order is the file order, and adding a record
  // changes the format.
  std::vector<GxSoundRecord*> out{&d.m_BGMRecord, &d.m_BGVRecord};
  for (GxSoundRecord& s : d.m_SERecords) out.push_back(&s);
  for (GxSoundRecord& s : d.m_VoiceRecords) out.push_back(&s);
  return out;
}

// Music stops only when asked. The background voice, each effect channel, each voice channel and
// channels 17 to 24 are always stopped by channel number.
void StopAdventureSounds(GxGameSound& sound, bool music) {
  if (music) sound.StopBGM(0);
  sound.StopChannel(GxGameSound::kChBgv);
  for (int c = 0; c < GxUserData::kSoundEffects; ++c) sound.StopChannel(GxGameSound::kChSe0 + c);
  for (int c = 0; c < GxUserData::kVoices; ++c) sound.StopChannel(GxGameSound::kChChar0 + c);
  for (int c = 17; c <= 24; ++c) sound.StopChannel(c);
}

// ------------------------------------------------------ steps 4-6: the scene

bool WriteScene(GxContentWriterBase& w, const GxSaveContext& c) {
  bool ok = true;
  for (const char16_t* name : kSceneLayers) {
    GxTaskBase* t = Find(c, name);
    // A missing scene layer aborts the save rather than writing a shorter stream, because the
    // reader expects every layer in this order.
    if (!t) {
      LogError(u"Error/GxUserData セーブするレイヤーが見つかりません(%s)\n", name);
      return false;
    }
    ok &= t->Save(w);
  }
  // Written with a count of 0: the reader does not use the count but walks the character rows and
  // peeks for one stratum per row.
  ok &= w.WriteListBegin("StandLayers", "GxTaskLayer", 0);
  if (const DBAvgChar* chars = Characters(c)) {
    for (int32_t id = 0; id <= chars->GetHighestID(); ++id) {
      const DBAvgCharRow* row = chars->GetRow(id);
      if (!IsCharacterRow(row)) continue;
      GxTaskBase* layer = FindLocal(c, kStandFolder, row->m_CharName, 0);
      // A character row without a stand layer writes nothing, and ReadScene then finds no stratum
      // for that row and skips it.
      if (!layer) continue;
      ok &= w.WriteTreeStratumBegin();
      ok &= w.Write("LayerName", layer->GetLocalName());
      ok &= layer->Save(w);
      ok &= w.WriteTreeStratumEnd();
    }
  }
  ok &= w.WriteListEnd();
  for (const char16_t* name : kWindows) {
    GxTaskBase* t = Find(c, name);
    if (!t) {
      LogError(u"Error/GxUserData セーブするウィンドウが見つかりません(%s)\n", name);
      return false;
    }
    ok &= t->Save(w);
  }
  ok &= w.WriteListBegin("SelectButtons", "GxTaskUI", static_cast<uint32_t>(c.m_ChoiceCount));
  // Buttons are numbered from 1 up to the context's choice count; any missing button aborts the
  // save.
  for (int k = 1; k <= c.m_ChoiceCount; ++k) {
    GxTaskBase* b = FindLocal(c, kSelectFolder, u"btn_select", k);
    if (!b) {
      LogError(u"Error/GxUserData セーブする選択肢ボタンが見つかりません(btn_select %d)\n", k);
      return false;
    }
    ok &= w.WriteListItemBegin() && b->Save(w) && w.WriteListItemEnd();
  }
  ok &= w.WriteListEnd();
  return ok;
}

bool ReadScene(GxContentReaderBase& r, const GxSaveContext& c) {
  const int before = r.GetErrorCount();
  for (const char16_t* name : kSceneLayers) {
    if (!LoadTask(Find(c, name), r, c)) return false;
  }
  uint32_t n = 0;
  if (!r.ReadListBegin("StandLayers", n)) return false;
  // rows drive the reading, as they drove the writing; a row whose value is
  // not a stratum was not written
  if (const DBAvgChar* chars = Characters(c)) {
    for (int32_t id = 0; id <= chars->GetHighestID(); ++id) {
      if (!IsCharacterRow(chars->GetRow(id))) continue;
      if (r.PeekValueType() != VALTYPE_TreeStratumBegin) continue;
      r.ReadTreeStratumBegin();
      const GxString name = r.ReadWString("LayerName");
      // The layer is found by the name stored in the file, not by the row's own name.
      if (!LoadTask(FindLocal(c, kStandFolder, name, 0), r, c)) return false;
      if (!r.ReadTreeStratumEnd()) return false;
    }
  }
  if (!r.ReadListEnd()) return false;
  for (const char16_t* name : kWindows)
    if (!LoadTask(Find(c, name), r, c)) return false;
  // Runs after the windows load and before the buttons do, so the callback sees loaded windows but
  // not yet loaded buttons.
  if (c.m_OnWindowsLoaded) c.m_OnWindowsLoaded();
  const bool buttons = ReadList(r, "SelectButtons", [&](uint32_t i) {
    // List index 0 is button 1, matching the 1-based numbering in WriteScene.
    GxTaskBase* b = FindLocal(c, kSelectFolder, u"btn_select", static_cast<int32_t>(i) + 1);
    if (!LoadTask(b, r, c)) return false;
    if (c.m_OnSelectButtonLoaded) c.m_OnSelectButtonLoaded(static_cast<int>(i) + 1, b);
    return true;
  });
  return buttons && r.GetErrorCount() == before;
}

// ------------------------------------------------------------ resume record

bool WriteResumeRecord(GxContentWriterBase& w, const GxUserData& d, GxSaveContext& c) {
  GxQor* qor = c.Qor();
  GxQorWorker* worker = c.Worker();
  std::vector<GxQorAnchor> anchors;
  // Without both an engine and a worker the record holds no frames but is still written, so the
  // layout stays the same.
  if (qor && worker) anchors = GxQorMakeStackAnchors(*qor, worker->GetExecStack());
  GxMemoryStream mem;
  // Always a binary stream with its own header, whatever form the outer file uses, stored in it as
  // one blob.
  GxContentBinaryWriter inner(mem.File());
  bool ok = inner.WriteHeader("BRESUME", 1);
  ok &= inner.WriteListBegin("m_Frames", "GxQorAnchor", static_cast<uint32_t>(anchors.size()));
  for (const GxQorAnchor& a : anchors) ok &= a.Write(inner);
  ok &= inner.WriteListEnd();
  ok &= inner.Write("m_SavedText", d.m_MessageLog.empty() ? GxString() : d.m_MessageLog.back().m_Message);
  std::vector<uint8_t> bytes;
  ok = inner.Flush() && TakeBytes(mem, bytes) && ok;
  ok &= w.WriteBinary("m_ResumeRecord", bytes.data(), static_cast<uint32_t>(bytes.size()));
  ok &= w.Write("m_ResumeMark", static_cast<GxU64>(kResumeRecordMark));
  return ok;
}

}  // namespace

// ------------------------------------------------------------------ writing

bool SerializeGameData(GxUserData& d, bool binary, GxSaveContext& c, std::vector<uint8_t>& bytes) {
  GxMemoryStream mem;
  if (!mem.File()) return false;
  std::unique_ptr<GxContentWriterBase> w = GxCreateContentWriter(binary ? 'B' : 'T', mem.File());
  bool ok = w->WriteHeader(binary ? kGameDataMagicBinary : kGameDataMagicText, kGameDataVersion);
  // 1. the play-through
  ok &= WriteFields(*w, d);
  // 2. variables and the worker
  GxQor* qor = c.Qor();
  GxQorWorker* worker = c.Worker();
  // Without both an engine and a worker no file is made; the fields already written are dropped
  // with the memory stream.
  if (!qor || !worker) {
    LogError(u"Error/GxUserData スクリプトエンジンがないためセーブできません\n");
    return false;
  }
  ok &= qor->WriteVariables(*w, 3);
  ok &= worker->WriteVariables(*w, 3);
  ok &= worker->WriteState(*w);
  // 3. sounds: what no longer plays, and effects that end by themselves,
  // are not restarted after loading
  GxGameSound* sound = c.Sound();
  // Music counts as playing when either music channel plays. A record whose sound has stopped is
  // cleared before writing, which also changes d itself.
  if (sound && !sound->IsPlaying(GxGameSound::kChBgm0) && !sound->IsPlaying(GxGameSound::kChBgm1))
    d.m_BGMRecord = GxSoundRecord();
  if (sound && !sound->IsPlaying(GxGameSound::kChBgv)) d.m_BGVRecord = GxSoundRecord();
  for (GxSoundRecord& s : d.m_SERecords)
    if (s.m_Loop > 0) s = GxSoundRecord();
  for (GxSoundRecord* s : Records(d)) ok &= WriteRecord(*w, *s);
  // 4-6. the scene, the windows, the choice buttons
  if (!WriteScene(*w, c)) return false;
  // 7. the extensions
  if (c.m_WriteExtensions && !c.m_WriteExtensions(*w)) ok = false;
  // behind everything an older reader reads: where the scenario stood
  ok &= WriteResumeRecord(*w, d, c);
  // Flush runs first, so it is never skipped by short-circuiting; the writer's own error count
  // also catches failures whose results were not folded into ok.
  ok = w->Flush() && ok && w->GetErrorCount() == 0;
  return ok && TakeBytes(mem, bytes);
}

bool SaveGameDataTo(GxUserData& d, const GxString& path, bool binary, GxSaveContext& c) {
  std::vector<uint8_t> bytes;
  if (!SerializeGameData(d, binary, c, bytes)) {
    LogError(u"Error/GxUserData セーブデータを作成できませんでした(%s)\n", path);
    return false;
  }
  // on disk in the background, through a temporary file and a rename; a
  // failure keeps the old file and reaches the player through the writer
  GxPlayerFileWriter::Instance().Write(path, std::move(bytes));
  // True once the bytes are handed to the writer; the disk write may still fail afterwards.
  return true;
}

bool GxUserData::SaveGameData(const GxString& path, bool binary) {
  return SaveGameDataTo(*this, path, binary, GxGetSaveContext());
}

bool GxUserData::LoadGameData(const GxString& path, bool full) {
  return LoadGameDataFrom(*this, path, full, GxGetSaveContext());
}

// ------------------------------------------------------------------ reading

namespace {

// Places the read worker's frames where the check found their lines again,
// and says so in the log.
void ApplyAnchors(GxUserData& d, GxQorWorker& worker, const GxGameDataCheck& check, const GxString& path) {
  // A file without a resume record leaves every frame where the worker read it.
  if (!check.m_HasResumeRecord) return;
  GxQorExecStack& stack = worker.GetExecStack();
  // Anchors are matched frame by frame, so a different frame count leaves every frame where the
  // worker read it.
  if (check.m_Frames.size() != stack.size()) {
    LogWarning(u"Warning/GxUserData 再開位置の記録が実行スタックと合わないため、保存された位置から再開します(%s)\n", path);
    return;
  }
  for (size_t i = 0; i < stack.size(); ++i) {
    const GxQorAnchor& a = check.m_Anchors[i];
    const GxQorAnchorResult& f = check.m_Frames[i];
    if (f.m_Match == GxQorAnchorMatch::Same) continue;
    GxQorExecStackElement& frame = stack[i];
    if (f.m_Match == GxQorAnchorMatch::AtLabel) {
      LogWarning(u"Warning/GxUserData シナリオが変更され、セーブした行(%s:%d)がないため、ラベル[%s]から再開します(%s)\n",
                 a.m_ScriptName, a.m_SavedLine + 1, a.m_Label, path);
    } else {
      LogWarning(u"Warning/GxUserData シナリオの変更に合わせて再開位置を移しました(%s:%d → %s:%d)(%s)\n", a.m_ScriptName,
                 a.m_SavedLine + 1, f.m_Position.m_ScriptName, f.m_FoundLine + 1, path);
    }
    // The cached entity is cleared along with the position it belonged to.
    frame.m_Pos = f.m_Position;
    frame.m_pEntity = nullptr;
    // the choice key made from the choice command's line follows the line
    if (i + 1 == stack.size() && d.m_IsSelecting && f.m_Match == GxQorAnchorMatch::Moved &&
        d.m_SelectHash == GxFormat(u"%s:%d", a.m_ScriptName, a.m_SavedLine + 1))
      d.m_SelectHash = GxFormat(u"%s:%d", f.m_Position.m_ScriptName, f.m_FoundLine + 1);
  }
}

void Notify(const GxSaveContext& c, const GxString& message) {
  if (c.m_NotifyPlayer && !message.empty()) c.m_NotifyPlayer(message);
}

}  // namespace

bool LoadGameDataFrom(GxUserData& d, const GxString& path, bool full, GxSaveContext& c) {
  std::vector<uint8_t> bytes;
  if (!GxReadPlayerFile(path, bytes)) return false;
  return LoadGameDataBytes(d, bytes, path, full, c);
}

bool LoadGameDataBytes(GxUserData& d, const std::vector<uint8_t>& bytes, const GxString& path, bool full,
                       GxSaveContext& c) {
  GxGameDataCheck check;
  // The check runs over all the bytes before any state changes, and its message, if it has one,
  // goes to the player.
  if (!CheckGameData(bytes, path, check, c)) {
    Notify(c, check.m_Message);
    return false;
  }
  std::unique_ptr<GxContentReaderBase> r = GxCreateContentReader(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
  uint32_t version = 0;
  // The form letter found in the bytes selects the text or binary magic, so either form loads.
  if (!r->ReadHeader(GxContentMagicForForm(kGameDataMagicBinary, r->GetFormLetter()).c_str(), version)) return false;
  // 1. the fields, taken over only when all of them were read
  {
    // Reading into a copy leaves d as it was when the file is broken; the copy replaces d whole on
    // success.
    GxUserData fields(d);
    if (!ReadFields(*r, fields, nullptr)) {
      LogError(u"Error/GxUserData セーブデータを読み込めませんでした(%s)\n", path);
      Notify(c, u"セーブデータが壊れているため、ロードできません。");
      return false;
    }
    d = fields;
  }
  // A fields-only load stops here, and the engine, sounds and scene keep their current state.
  if (!full) return r->GetErrorCount() == 0;
  // 2. variables and the worker, placed in the current scenario
  GxQor* qor = c.Qor();
  GxQorWorker* worker = c.Worker();
  if (!qor || !worker) return false;
  qor->ReadVariables(*r, 3);
  worker->ReadVariables(*r, 3);
  // Anchors are applied only when the worker state was read back.
  if (worker->ReadState(*r)) ApplyAnchors(d, *worker, check, path);
  // 3. the sounds: everything stopped, then what the records hold restarted
  GxGameSound* sound = c.Sound();
  if (sound) {
    // Every adventure sound, music included, and every one-shot stops before the records are read,
    // so old and loaded sounds never mix.
    StopAdventureSounds(*sound, true);
    if (GxSoundEngineBase* engine = sound->GetEngine()) engine->StopAllOneShots();
  }
  // The records are read even after an earlier failure; the error-count check below then restarts
  // nothing.
  for (GxSoundRecord* s : Records(d)) ReadRecord(*r, *s);
  if (sound && r->GetErrorCount() == 0) {
    const GxSoundRecord& bgm = d.m_BGMRecord;
    if (!bgm.m_FileName.empty())
      sound->PlayBGM(bgm.m_FileName, bgm.m_Loop, bgm.m_StartSeekPosTime, 1000, bgm.m_LoopPosTime, false);
    const GxSoundRecord& bgv = d.m_BGVRecord;
    if (!bgv.m_FileName.empty())
      sound->PlayBGV(0, bgv.m_FileName, bgv.m_Loop, bgv.m_StartSeekPosTime, 1000, bgv.m_LoopPosTime);
    for (int i = 0; i < GxUserData::kSoundEffects; ++i) {
      const GxSoundRecord& se = d.m_SERecords[static_cast<size_t>(i)];
      if (!se.m_FileName.empty()) sound->PlaySE(i, se.m_FileName, se.m_Loop, se.m_StartSeekPosTime, 0, se.m_LoopPosTime);
    }
  }
  // 4-6. the scene, the windows, the choice buttons
  bool ok = r->GetErrorCount() == 0 && ReadScene(*r, c);
  // 7. the extensions
  if (ok && c.m_ReadExtensions && !c.m_ReadExtensions(*r)) ok = false;
  ok = ok && r->GetErrorCount() == 0;
  if (!ok) {
    LogError(u"Error/GxUserData セーブデータを読み込めませんでした(%s)\n", path);
    Notify(c, u"セーブデータが壊れているため、ロードできません。");
  }
  return ok;
}

void ResetAdventureState(GxUserData& d, bool stopMusic, GxSaveContext& c) {
  // 1. sounds and movies
  if (GxGameSound* sound = c.Sound()) {
    StopAdventureSounds(*sound, stopMusic);
    sound->SetBgmRestraint(100);
  }
  if (c.m_StopMovies) c.m_StopMovies();
  // 2. the play-through
  d.ResetUserData();
  // 3. the adventure screen
  if (c.m_ResetScreen) c.m_ResetScreen();
  // 4. the worker and the session variables
  if (GxQorWorker* worker = c.Worker()) {
    // The stacks are cleared before NewGame, so the new game starts with an empty execution stack.
    worker->ClearStacks();
    worker->NewGame();
  }
  if (GxQor* qor = c.Qor()) qor->ResetSessionVariables();
  // 5. the window stays hidden until the scenario shows it
  d.m_HideWindowByCommandFlag = true;
  // 6. the screen starts black; the scenario fades in
  if (auto* fade = dynamic_cast<GxTaskActor*>(Find(c, u"$GLOBALFADE:SeqAvgMain"))) fade->SetAlpha(255);
}
