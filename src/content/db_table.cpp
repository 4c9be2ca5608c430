/*
 * Reads tab-separated table files into fixed-size row arrays and answers lookups on the loaded
 * cells. Load reads the file bytes and hands them to LoadFromMemory. LoadFromMemory decodes the
 * text, splits each line into fields and writes them into the row of the line's ID through each
 * column's cell accessor. For tables with a name column, it also records name-to-ID pairs that
 * FindID later searches. CheckRows walks the same text without storing anything and reports each
 * row problem with its line and character column. The schema lists at the end give each table its
 * columns in file order.
 */
#include "content/db_table.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "content/file.h"
#include "base/log.h"

namespace {

// Returns 99 for any non-digit because 99 is at least every base used, so the callers' "d >= base"
// or "< base" test ends the digit run there.
int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return 99;
}

// Field text: a field starting with a quote runs to the next quote of the
// same kind not preceded by a backslash (the backslash stays).
GxString Unquote(GxStringView f) {
  // An unquoted field comes back as is. For a quoted field, the text between the quotes is
  // returned with any backslash kept: the field 'it\'s' becomes it\'s. With no closing quote, the
  // field runs to its end.
  if (f.empty() || (f[0] != u'"' && f[0] != u'\'')) return GxString(f);
  char16_t q = f[0];
  GxString out;
  for (size_t i = 1; i < f.size(); ++i) {
    if (f[i] == q && f[i - 1] != u'\\') break;
    out.push_back(f[i]);
  }
  return out;
}

// Picks the encoding from a leading byte-order mark and drops the mark. Only the big-endian UTF-16
// mark sets ok to false. Text with no mark goes to GxSjisToUtf16.
GxString Decode(const uint8_t* d, size_t n, bool& ok) {
  ok = true;
  if (n >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF)
    return GxUtf8ToUtf16(std::string_view(reinterpret_cast<const char*>(d + 3), n - 3));
  if (n >= 2 && d[0] == 0xFF && d[1] == 0xFE) {
    // Each UTF-16 little-endian unit is built low byte first. An odd trailing byte after the mark
    // is not included in the (n - 2) / 2 units.
    GxString s((n - 2) / 2, u'\0');
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char16_t>(d[2 + 2 * i] | d[3 + 2 * i] << 8);
    return s;
  }
  if (n >= 2 && d[0] == 0xFE && d[1] == 0xFF) {
    ok = false;
    return GxString();
  }
  return GxSjisToUtf16(std::string_view(reinterpret_cast<const char*>(d), n));
}

template <typename Row>
void* CellOf(void* row, ptrdiff_t offset) {
  return static_cast<char*>(row) + offset;
}

}  // namespace

// Traces of the parser: "0x1F" gives 31; "-0b101" gives -5; "012" is octal and gives 10; "12abc"
// stops at 'a' and gives 12. Text with no digits yields 0.
int64_t GxDBBase::ParseInteger(GxStringView s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-' || s[i] == 0xFF0B || s[i] == 0xFF0D)) {
    neg = s[i] == u'-' || s[i] == 0xFF0D;
    ++i;
  }
  // maxDigits caps how many digits are read. A decimal "12345678901" stops after ten digits and
  // gives 1234567890.
  int base = 10, maxDigits = 10;
  if (i < s.size() && s[i] == u'0' && i + 1 < s.size() && (s[i + 1] == u'b' || s[i + 1] == u'B')) {
    base = 2, maxDigits = 32, i += 2;
  } else if (i < s.size() && s[i] == u'0' && i + 1 < s.size() && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    base = 16, maxDigits = 8, i += 2;
  } else if (i < s.size() && s[i] == u'0') {
    // The leading 0 of an octal number is consumed here. A lone "0" therefore reads no further
    // digits and still returns 0.
    base = 8, maxDigits = 11, i += 1;
  }
  uint64_t v = 0;
  for (int n = 0; i < s.size() && n < maxDigits; ++i, ++n) {
    int d = DigitValue(s[i]);
    if (d >= base) break;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  return neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

// Unlike ParseInteger, every character must belong to the number apart from surrounding blanks.
// "0x" has no digits and fails. "08" fails because 8 is no octal digit. " 12 " passes.
bool GxDBBase::IsWholeInteger(GxStringView s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+' || s[i] == 0xFF0D || s[i] == 0xFF0B)) ++i;
  int base = 10;
  if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'b' || s[i + 1] == u'B')) base = 2, i += 2;
  else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) base = 16, i += 2;
  else if (i < s.size() && s[i] == u'0') base = 8;
  size_t digits = 0;
  while (i < s.size() && DigitValue(s[i]) < base) ++i, ++digits;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  return digits > 0 && i == s.size();
}

// Splits lines and fields the same way LoadFromMemory does, but it checks every row instead of
// stopping at the first bad ID. It keeps its own highest ID, so "*" rows number as they would on
// load.
std::vector<GxDBBase::RowProblem> GxDBBase::CheckRows(const uint8_t* data, size_t size) const {
  std::vector<RowProblem> out;
  bool ok = true;
  const GxString text = Decode(data, data ? size : 0, ok);
  if (!ok) {
    out.push_back({1, 1, true, "the file is UTF-16 big-endian, which tables cannot be"});
    return out;
  }
  const std::vector<GxDBColumn>& cols = Columns();
  const int fileCols = FileColumnCount();
  // the column of each field the file supplies
  std::vector<const GxDBColumn*> fieldColumn;
  // Expands each array column to its file elements, capped at the file's field count, so
  // fieldColumn[k] is the column that field k fills. For DBSystemVoice, that is ID, Comment,
  // VoicePath and then 23 VoiceFileName entries.
  for (const GxDBColumn& c : cols)
    for (int e = 0; e < (c.arraySize ? c.fileElements : 1) && static_cast<int>(fieldColumn.size()) < fileCols; ++e)
      fieldColumn.push_back(&c);
  const int nameCol = NameColumn();
  std::map<int64_t, int> idLine;
  std::map<GxString, int> nameLine;
  int64_t highest = -1;
  size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    size_t end = text.find(u'\n', pos);
    if (end == GxString::npos) end = text.size();
    GxString line;
    for (size_t i = pos; i < end; ++i)
      if (text[i] != u'\r' && text[i] != u'\f') line.push_back(text[i]);
    pos = end + 1;
    ++lineNo;
    // A byte-order mark that survived decoding is removed from the first line so that it cannot
    // make the ID look like text.
    if (lineNo == 1 && !line.empty() && line[0] == 0xFEFF) line.erase(0, 1);
    if (line.empty() || line[0] == u'#') continue;
    std::vector<std::pair<GxString, int>> fields;  // text, column
    for (size_t start = 0;;) {
      size_t tab = line.find(u'\t', start);
      if (tab == GxString::npos) tab = line.size();
      // The recorded column is the field's 1-based character offset in the line after CR and form
      // feeds are removed. For "5\tabc", the second field is at column 3.
      fields.push_back({Unquote(GxStringView(line).substr(start, tab - start)), static_cast<int>(start) + 1});
      if (tab == line.size()) break;
      start = tab + 1;
    }
    // A row whose ID field is empty is skipped silently, matching the loader.
    if (fields[0].first.empty()) continue;
    const std::string where = std::string(ClassName()) + ": ";
    int64_t id = 0;
    if (fields[0].first == u"*") {
      // "*" takes the next ID after the highest valid one seen so far, so a first "*" row gets 0.
      id = highest + 1;
    } else if (!IsWholeInteger(fields[0].first)) {
      out.push_back({lineNo, 1, true, where + "the ID '" + GxUtf16ToUtf8(fields[0].first) + "' is not a number"});
      continue;
    } else {
      id = ParseInteger(fields[0].first);
    }
    // An out-of-range row is skipped without raising highest, so later "*" rows number as if it
    // were absent.
    if (id < 0 || id >= GetMaxRows()) {
      out.push_back({lineNo, 1, true,
                     where + "the ID " + std::to_string(id) + " is outside 0 .. " + std::to_string(GetMaxRows() - 1)});
      continue;
    }
    highest = std::max(highest, id);
    // A repeated ID is reported against the first line that used it, because emplace keeps the
    // original line number.
    if (auto [it, fresh] = idLine.emplace(id, lineNo); !fresh)
      out.push_back({lineNo, 1, true,
                     where + "the ID " + std::to_string(id) + " is also used on line " + std::to_string(it->second)});
    // a field past the table's columns that starts with '#' is a comment
    if (static_cast<int>(fields.size()) > fileCols && !fields[static_cast<size_t>(fileCols)].first.empty() &&
        fields[static_cast<size_t>(fileCols)].first[0] != u'#')
      out.push_back({lineNo, fields[static_cast<size_t>(fileCols)].second, false,
                     where + "the row has " + std::to_string(fields.size()) + " fields; the table has " +
                         std::to_string(fileCols) + " (the rest is ignored)"});
    // Field 0 is the ID, so checking starts at 1. Empty cells and string columns need no check;
    // float cells must be fully consumed by strtof apart from trailing blanks.
    for (size_t f = 1; f < fields.size() && f < fieldColumn.size(); ++f) {
      const GxDBColumn& c = *fieldColumn[f];
      const GxString& v = fields[f].first;
      bool number = true;
      if (v.empty() || c.type == kDBString) {
        continue;
      } else if (c.type == kDBFloat) {
        const std::string u8 = GxUtf16ToUtf8(v);
        char* e = nullptr;
        std::strtof(u8.c_str(), &e);
        while (e && (*e == ' ' || *e == '\t')) ++e;
        number = e && e != u8.c_str() && *e == 0;
      } else {
        number = IsWholeInteger(v);
      }
      if (!number)
        out.push_back({lineNo, fields[f].second, true,
                       where + "column " + c.name + " expects a number, not '" + GxUtf16ToUtf8(v) + "'"});
    }
    if (nameCol >= 0) {
      // the name column's field
      size_t f = 0;
      // Finds the first file field that belongs to the name column, so that duplicates can be
      // reported at that field's position.
      for (size_t k = 0; k < fieldColumn.size(); ++k)
        if (fieldColumn[k] == &cols[static_cast<size_t>(nameCol)]) {
          f = k;
          break;
        }
      if (f < fields.size() && !fields[f].first.empty())
        if (auto [it, fresh] = nameLine.emplace(fields[f].first, lineNo); !fresh)
          out.push_back({lineNo, fields[f].second, true,
                         where + "the name '" + GxUtf16ToUtf8(fields[f].first) + "' is also used on line " +
                             std::to_string(it->second)});
    }
  }
  return out;
}

// m_FileName is set before reading, so it is kept even when the file cannot be read.
bool GxDBBase::Load(const GxString& path) {
  m_FileName = path;
  GxBinBuffer buf;
  if (!LoadFile(buf, path, false, false)) return false;
  return LoadFromMemory(buf.GetData(), buf.GetSize(), path);
}

bool GxDBBase::LoadFromMemory(const uint8_t* data, size_t size, const GxString& path) {
  m_FileName = path;
  // Each load starts from empty rows, an empty name map, highest ID -1 and a cleared error flag.
  ResetRows();
  m_NameMap.clear();
  m_HighestID = -1;
  m_Error = false;
  bool ok = true;
  GxString text = Decode(data, data ? size : 0, ok);
  if (!ok) return false;
  const std::vector<GxDBColumn>& cols = Columns();
  const int fileCols = FileColumnCount();
  const int nameCol = NameColumn();
  // Reused for every line and always sized to the file's field count, so every index below is
  // valid.
  std::vector<GxString> fields(static_cast<size_t>(fileCols));
  GxString line;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(u'\n', pos);
    if (end == GxString::npos) end = text.size();
    line.clear();
    for (size_t i = pos; i < end; ++i)
      if (text[i] != u'\r' && text[i] != u'\f') line.push_back(text[i]);
    pos = end + 1;
    if (line.empty() || line[0] == u'#') continue;
    // Exactly fileCols fields: surplus ignored, missing ones empty.
    size_t start = 0;
    for (int f = 0; f < fileCols; ++f) {
      // Once the line's text is used up, the remaining fields are empty. A trailing tab still
      // gives one empty field, via substr at the end of the line.
      if (start > line.size()) {
        fields[f].clear();
        continue;
      }
      size_t tab = line.find(u'\t', start);
      if (tab == GxString::npos) tab = line.size();
      fields[f] = Unquote(GxStringView(line).substr(start, tab - start));
      start = tab + 1;
    }
    if (fields[0].empty()) continue;
    // A field that is not a number becomes 0 through ParseInteger, so it still loads as row 0.
    int64_t id = fields[0] == u"*" ? static_cast<int64_t>(m_HighestID) + 1 : ParseInteger(fields[0]);
    if (id < 0 || id >= GetMaxRows()) {
      // An out-of-range ID ends the whole load, and the rows already read stay filled.
      LogError(GxFormat(u"%s/ID out of range[%s/%d]\n", ClassName(), path, static_cast<int32_t>(id)).c_str());
      return false;
    }
    int32_t rid = static_cast<int32_t>(id);
    if (rid > m_HighestID) m_HighestID = rid;
    void* row = RowPtr(rid);
    *static_cast<int32_t*>(cols[0].cell(row)) = rid;
    int f = 1;
    for (size_t c = 1; c < cols.size(); ++c) {
      const GxDBColumn& col = cols[c];
      // Plain columns take one field. Arrays take fileElements fields, placed from firstElement
      // on, so DBSystemVoice fills VoiceFileName[1..23]. Fields run out at fileCols even if
      // columns remain.
      int n = col.arraySize ? col.fileElements : 1;
      for (int e = 0; e < n && f < fileCols; ++e, ++f) {
        int element = col.arraySize ? col.firstElement + e : 0;
        const GxString& v = fields[f];
        switch (col.type) {
          case kDBInt: static_cast<int32_t*>(col.cell(row))[element] = static_cast<int32_t>(ParseInteger(v)); break;
          case kDBUInt: static_cast<uint32_t*>(col.cell(row))[element] = static_cast<uint32_t>(ParseInteger(v)); break;
          case kDBFloat: static_cast<float*>(col.cell(row))[element] = std::strtof(GxUtf16ToUtf8(v).c_str(), nullptr); break;
          default: static_cast<GxString*>(col.cell(row))[element] = v; break;
        }
      }
    }
    // The name is read back from the row, so an empty name adds nothing. A duplicate is logged and
    // flagged while the load goes on.
    if (nameCol >= 0) AddNameMap(*static_cast<GxString*>(cols[nameCol].cell(row)), rid);
  }
  return true;
}

// The first ID stored for a name wins, and a later duplicate sets m_Error without replacing it.
bool GxDBBase::AddNameMap(const GxString& name, int32_t id) {
  if (name.empty()) return false;
  auto [it, inserted] = m_NameMap.emplace(name, id);
  if (!inserted) {
    LogError(u"GxDBBase::AddNameMap/同じ名前キーがあるようです。テーブルを確認してください (File:%s/Name:%s/ID=%d)\n",
             m_FileName, name, id);
    m_Error = true;
    return false;
  }
  return true;
}

// An empty name or an unknown name gives def.
int32_t GxDBBase::FindID(const GxString& name, int32_t def) const {
  if (name.empty()) return def;
  auto it = m_NameMap.find(name);
  return it == m_NameMap.end() ? def : it->second;
}

// A null name is treated as empty, so it returns def.
int32_t GxDBBase::FindID(const char* name, int32_t def) const {
  return FindID(name ? GxSjisToUtf16(name) : GxString(), def);
}

int GxDBBase::GetColumnIndex(const char* column) const {
  const auto& cols = Columns();
  for (size_t i = 0; i < cols.size(); ++i)
    if (std::strcmp(cols[i].name, column) == 0) return static_cast<int>(i);
  return -1;
}

int GxDBBase::GetColumnType(const char* column) const {
  int i = GetColumnIndex(column);
  // An unknown column reports type 0, which matches none of the GxDBColumnType codes.
  return i < 0 ? 0 : Columns()[i].type;
}

int GxDBBase::GetColumnArraySize(const char* column) const {
  int i = GetColumnIndex(column);
  return i < 0 ? 0 : Columns()[i].arraySize;
}

const void* GxDBBase::GetCell(int id, const char* column) const {
  int i = GetColumnIndex(column);
  if (i < 0) return nullptr;
  const void* row = RowPtrC(id);
  if (!row) return nullptr;
  // The column accessors take a non-const row, so the pointer is cast back here. Callers receive
  // it as const.
  return Columns()[i].cell(const_cast<void*>(row));
}

// Float cells are truncated toward zero, so 2.9 gives 2. String cells, unknown columns and IDs out
// of range give def.
int32_t GxDBBase::GetCellInt(int id, const char* column, int32_t def) const {
  const void* c = GetCell(id, column);
  switch (GetColumnType(column)) {
    case kDBInt: return c ? *static_cast<const int32_t*>(c) : def;
    case kDBUInt: return c ? static_cast<int32_t>(*static_cast<const uint32_t*>(c)) : def;
    case kDBFloat: return c ? static_cast<int32_t>(*static_cast<const float*>(c)) : def;
    default: return def;
  }
}

// The cell is copied only for a string column. In every other case, the result is an empty string.
GxString GxDBBase::GetCellString(int id, const char* column) const {
  const void* c = GetCell(id, column);
  return (c && GetColumnType(column) == kDBString) ? *static_cast<const GxString*>(c) : GxString();
}

// ---------------------------------------------------------------------------
// Schemas

#define COL(Row, Name, Type) {#Name, Type, 0, 0, 0, [](void* r) -> void* { return &static_cast<Row*>(r)->m_##Name; }}
// Each entry gives name, type, array size, file elements, first filled element and an accessor.
// COL leaves the three counts 0. ARR's accessor returns element 0, which the loader indexes from.
#define ARR(Row, Name, Type, N, FileN, First) \
  {#Name, Type, N, FileN, First, [](void* r) -> void* { return &static_cast<Row*>(r)->m_##Name[0]; }}

const std::vector<GxDBColumn>& DBKeyMap::Columns() const {
  using R = DBKeyMapRow;
  // Built once on first call and shared by every instance. The order of the entries must match the
  // order of the fields in the file.
  static const std::vector<GxDBColumn> c = {
      COL(R, ID, kDBInt), COL(R, Name, kDBString), COL(R, ShowName, kDBString), COL(R, Essential, kDBInt),
      COL(R, Group, kDBInt), COL(R, NotChange, kDBInt), COL(R, AllowDevice, kDBInt),
      ARR(R, KeyCodeStr, kDBString, 6, 6, 0), COL(R, Help, kDBString)};
  return c;
}
// Index 1 in Columns() is Name, so FindID looks up key names.
int DBKeyMap::NameColumn() const { return 1; }

const std::vector<GxDBColumn>& DBAvgChar::Columns() const {
  using R = DBAvgCharRow;
  static const std::vector<GxDBColumn> c = {
      COL(R, ID, kDBInt), COL(R, CharName, kDBString), COL(R, SubLayerNum, kDBInt), COL(R, StandPath, kDBString),
      COL(R, NCProjFileName, kDBString), COL(R, VoicePath, kDBString), COL(R, VoiceVolumeID, kDBInt),
      COL(R, Comment, kDBString)};
  return c;
}
int DBAvgChar::NameColumn() const { return -1; }

const std::vector<GxDBColumn>& DBBGMMode::Columns() const {
  using R = DBBGMModeRow;
  static const std::vector<GxDBColumn> c = {COL(R, ID, kDBInt), COL(R, Name, kDBString), COL(R, FileName, kDBString),
                                            COL(R, LoopPosTime, kDBUInt), COL(R, ButtonIndex, kDBInt)};
  return c;
}
int DBBGMMode::NameColumn() const { return 1; }

const std::vector<GxDBColumn>& DBCGMode::Columns() const {
  using R = DBCGModeRow;
  static const std::vector<GxDBColumn> c = {COL(R, ID, kDBInt), COL(R, Group, kDBInt), COL(R, Thumbnail, kDBString),
                                            ARR(R, FileName, kDBString, 32, 32, 0), COL(R, Count, kDBInt)};
  return c;
}
int DBCGMode::NameColumn() const { return -1; }

const std::vector<GxDBColumn>& DBRPMode::Columns() const {
  using R = DBRPModeRow;
  static const std::vector<GxDBColumn> c = {COL(R, ID, kDBInt), COL(R, Group, kDBInt), COL(R, Thumbnail, kDBString),
                                            COL(R, Label, kDBString), COL(R, Help, kDBString)};
  return c;
}
int DBRPMode::NameColumn() const { return -1; }

const std::vector<GxDBColumn>& DBUIModule::Columns() const {
  using R = DBUIModuleRow;
  static const std::vector<GxDBColumn> c = {
      COL(R, ID, kDBInt), COL(R, UIType, kDBInt), COL(R, Name, kDBString), COL(R, ImageSetName, kDBString),
      COL(R, ImageName, kDBString), COL(R, Width, kDBInt), COL(R, Height, kDBInt), COL(R, ClientLeft, kDBInt),
      COL(R, ClientTop, kDBInt), COL(R, ClientWidth, kDBInt), COL(R, ClientHeight, kDBInt), COL(R, ShapeType, kDBInt),
      COL(R, FontIndex, kDBInt), COL(R, AnimeSpeed, kDBInt)};
  return c;
}
// Index 2 is Name, which follows UIType.
int DBUIModule::NameColumn() const { return 2; }

const std::vector<GxDBColumn>& DBUILayout::Columns() const {
  using R = DBUILayoutRow;
  static const std::vector<GxDBColumn> c = {
      COL(R, ID, kDBInt), COL(R, ParentName, kDBString), COL(R, ParentIndex, kDBInt), COL(R, ModuleName, kDBString),
      COL(R, TaskName, kDBString), COL(R, TaskIndex, kDBInt), COL(R, Create, kDBInt), COL(R, Visible, kDBInt),
      COL(R, Enabled, kDBInt), COL(R, Left, kDBFloat), COL(R, Top, kDBFloat), COL(R, OrderZ, kDBFloat),
      COL(R, GroupID, kDBInt), COL(R, Text, kDBString), COL(R, Label, kDBString), COL(R, SystemSoundID, kDBInt),
      COL(R, Value, kDBInt), COL(R, Min, kDBInt), COL(R, Max, kDBInt), COL(R, AutoHelpTime, kDBInt),
      COL(R, Descript, kDBString)};
  return c;
}
int DBUILayout::NameColumn() const { return -1; }

const std::vector<GxDBColumn>& DBVoiceVolume::Columns() const {
  using R = DBVoiceVolumeRow;
  static const std::vector<GxDBColumn> c = {
      COL(R, ID, kDBInt), COL(R, PanelVisible, kDBInt), COL(R, PanelOrder, kDBInt),
      COL(R, FacePanelFileName, kDBString), COL(R, SoundTestFileName, kDBString), COL(R, SystemVoiceExist, kDBInt),
      COL(R, SystemVoiceEnabled, kDBInt), COL(R, Comment, kDBString)};
  return c;
}
int DBVoiceVolume::NameColumn() const { return -1; }

const std::vector<GxDBColumn>& DBSystemVoice::Columns() const {
  using R = DBSystemVoiceRow;
  static const std::vector<GxDBColumn> c = {COL(R, ID, kDBInt), COL(R, Comment, kDBString),
                                            COL(R, VoicePath, kDBString),
                                            ARR(R, VoiceFileName, kDBString, 24, 23, 1)};
  // The four columns fill 3 + 23 = 26 file fields, which is DBSystemVoice's FileColumnCount.
  return c;
}
int DBSystemVoice::NameColumn() const { return -1; }

#undef COL
#undef ARR

// Every table is tried even after a failure, and the count of failures is returned.
int GxDBTables::LoadAll() {
  int failed = 0;
  // A missing key map file is neither loaded nor counted as a failure.
  if (FileExists(kDBKeyMapFile) != 0 && !keyMap.Load(kDBKeyMapFile)) ++failed;
  if (!avgChar.Load(kDBAvgCharFile)) ++failed;
  if (!bgmMode.Load(kDBBGMModeFile)) ++failed;
  if (!cgMode.Load(kDBCGModeFile)) ++failed;
  // A second instance is loaded from the same file as cgMode.
  if (!cgMode2.Load(kDBCGModeFile)) ++failed;
  if (!rpMode.Load(kDBRPModeFile)) ++failed;
  if (!uiModule.Load(kDBUIModuleFile)) ++failed;
  if (!uiLayout.Load(kDBUILayoutFile)) ++failed;
  if (!voiceVolume.Load(kDBVoiceVolumeFile)) ++failed;
  if (!systemVoice.Load(kDBSystemVoiceFile)) ++failed;
  return failed;
}
