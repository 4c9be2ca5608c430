// Table files: tab-separated text tables under data/ with a schema compiled
// into the engine. Rows are addressed by ID (0 .. max - 1); some tables also
// map a name column to the ID.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/gxstring.h"

// Column type codes (as reported by GetColumnType).
enum GxDBColumnType : int { kDBInt = 5, kDBUInt = 6, kDBFloat = 9, kDBString = 25 };

struct GxDBColumn {
  const char* name;
  int type;
  int arraySize;     // 0 for a plain column
  int fileElements;  // elements supplied by the file (arrays; = arraySize normally)
  int firstElement;  // first element the file fills
  void* (*cell)(void* row);
};

class GxDBBase {
 public:
  virtual ~GxDBBase() = default;

  virtual int32_t GetHighestID() const { return m_HighestID; }
  virtual int GetColumnCount() const { return static_cast<int>(Columns().size()); }
  virtual int GetMaxRows() const = 0;
  virtual bool Load(const GxString& path);
  // The cell's storage (the first element for arrays), or null.
  virtual const void* GetCell(int id, const char* column) const;
  virtual int GetColumnIndex(const char* column) const;
  virtual int GetColumnType(const char* column) const;
  virtual int GetColumnArraySize(const char* column) const;
  virtual int32_t FindID(const GxString& name, int32_t def) const;
  virtual int32_t FindID(const char* name, int32_t def) const;
  virtual bool HasError() const { return m_Error; }
  virtual const GxString& GetFileName() const { return m_FileName; }
  virtual bool AddNameMap(const GxString& name, int32_t id);

  // Typed conveniences over GetCell.
  int32_t GetCellInt(int id, const char* column, int32_t def = 0) const;
  GxString GetCellString(int id, const char* column) const;

  // Loads from text already in memory (the bytes of the file).
  bool LoadFromMemory(const uint8_t* data, size_t size, const GxString& path);

  // Integer parsing of table cells: blanks, sign (also full-width), 0b/0x,
  // leading 0 = octal, else decimal; digits up to the first non-digit.
  static int64_t ParseInteger(GxStringView text);
  // True when the whole cell is such a number (blanks around it allowed).
  static bool IsWholeInteger(GxStringView text);

  // The loader takes what it can from a row and goes on; a writer checking
  // a game wants to hear about every row it had to guess at. Problems of a
  // table file's text, each at its line and the column (in characters,
  // 1-based) of the field: an ID that is no number, outside 0 .. max - 1 or
  // used twice; a name used twice in a table keyed by name; text in a number
  // column (errors); more fields than the table has (a warning).
  struct RowProblem {
    int line = 0, col = 0;
    bool error = true;
    std::string message;
  };
  std::vector<RowProblem> CheckRows(const uint8_t* data, size_t size) const;

 protected:
  virtual const std::vector<GxDBColumn>& Columns() const = 0;
  virtual const char* ClassName() const = 0;
  virtual int FileColumnCount() const = 0;
  virtual int NameColumn() const { return -1; }  // index into Columns()
  virtual void* RowPtr(int id) = 0;
  const void* RowPtrC(int id) const { return const_cast<GxDBBase*>(this)->RowPtr(id); }
  virtual void ResetRows() = 0;

  int32_t m_HighestID = -1;
  std::map<GxString, int32_t> m_NameMap;
  GxString m_FileName;
  bool m_Error = false;
};

template <typename Row, int kMax>
class GxDBTable : public GxDBBase {
 public:
  GxDBTable() : m_Rows(kMax) {}
  int GetMaxRows() const override { return kMax; }
  // The row of an ID, or null outside 0 .. max - 1.
  const Row* GetRow(int id) const { return (id >= 0 && id < kMax) ? &m_Rows[id] : nullptr; }

 protected:
  void* RowPtr(int id) override { return (id >= 0 && id < kMax) ? &m_Rows[id] : nullptr; }
  void ResetRows() override { m_Rows.assign(kMax, Row()); }
  std::vector<Row> m_Rows;
};

struct DBKeyMapRow {
  int32_t m_ID = 0;
  GxString m_Name, m_ShowName;
  int32_t m_Essential = 0, m_Group = 0, m_NotChange = 0, m_AllowDevice = 0;
  GxString m_KeyCodeStr[6];
  GxString m_Help;
};
struct DBAvgCharRow {
  int32_t m_ID = 0;
  GxString m_CharName;
  int32_t m_SubLayerNum = 0;
  GxString m_StandPath, m_NCProjFileName, m_VoicePath;
  int32_t m_VoiceVolumeID = 0;
  GxString m_Comment;
};
struct DBBGMModeRow {
  int32_t m_ID = 0;
  GxString m_Name, m_FileName;
  uint32_t m_LoopPosTime = 0;
  int32_t m_ButtonIndex = 0;
};
struct DBCGModeRow {
  int32_t m_ID = 0, m_Group = 0;
  GxString m_Thumbnail;
  GxString m_FileName[32];
  int32_t m_Count = 0;
};
struct DBRPModeRow {
  int32_t m_ID = 0, m_Group = 0;
  GxString m_Thumbnail, m_Label, m_Help;
};
struct DBUIModuleRow {
  int32_t m_ID = 0, m_UIType = 0;
  GxString m_Name, m_ImageSetName, m_ImageName;
  int32_t m_Width = 0, m_Height = 0, m_ClientLeft = 0, m_ClientTop = 0, m_ClientWidth = 0, m_ClientHeight = 0;
  int32_t m_ShapeType = 0, m_FontIndex = 0, m_AnimeSpeed = 0;
};
struct DBUILayoutRow {
  int32_t m_ID = 0;
  GxString m_ParentName;
  int32_t m_ParentIndex = 0;
  GxString m_ModuleName, m_TaskName;
  int32_t m_TaskIndex = 0, m_Create = 0, m_Visible = 0, m_Enabled = 0;
  float m_Left = 0, m_Top = 0, m_OrderZ = 0;
  int32_t m_GroupID = 0;
  GxString m_Text, m_Label;
  int32_t m_SystemSoundID = 0, m_Value = 0, m_Min = 0, m_Max = 0, m_AutoHelpTime = 0;
  GxString m_Descript;
};
struct DBVoiceVolumeRow {
  int32_t m_ID = 0, m_PanelVisible = 0, m_PanelOrder = 0;
  GxString m_FacePanelFileName, m_SoundTestFileName;
  int32_t m_SystemVoiceExist = 0, m_SystemVoiceEnabled = 0;
  GxString m_Comment;
};
struct DBSystemVoiceRow {
  int32_t m_ID = 0;
  GxString m_Comment, m_VoicePath;
  GxString m_VoiceFileName[24];  // the file fills 1 .. 23; 0 stays empty
};

#define TESS_DB_CLASS(Class, Max, FileCols)                                       \
  class Class : public GxDBTable<Class##Row, Max> {                               \
   public:                                                                        \
   protected:                                                                     \
    const std::vector<GxDBColumn>& Columns() const override;                      \
    const char* ClassName() const override { return #Class; }                     \
    int FileColumnCount() const override { return FileCols; }                     \
    int NameColumn() const override;                                              \
  };

TESS_DB_CLASS(DBKeyMap, 64, 14)
TESS_DB_CLASS(DBAvgChar, 80, 8)
TESS_DB_CLASS(DBBGMMode, 60, 5)
TESS_DB_CLASS(DBCGMode, 200, 36)
TESS_DB_CLASS(DBRPMode, 200, 5)
TESS_DB_CLASS(DBUIModule, 512, 14)
TESS_DB_CLASS(DBUILayout, 1024, 21)
TESS_DB_CLASS(DBVoiceVolume, 32, 8)
TESS_DB_CLASS(DBSystemVoice, 32, 26)
#undef TESS_DB_CLASS

// The files of the tables, in the order the engine loads them.
inline constexpr const char16_t* kDBKeyMapFile = u"data/db_keymap.txt";
inline constexpr const char16_t* kDBAvgCharFile = u"data/db_avgchar.txt";
inline constexpr const char16_t* kDBBGMModeFile = u"data/db_bgmmode.txt";
inline constexpr const char16_t* kDBCGModeFile = u"data/db_cgmode.txt";
inline constexpr const char16_t* kDBRPModeFile = u"data/db_rpmode.txt";
inline constexpr const char16_t* kDBUIModuleFile = u"data/db_uimodule.txt";
inline constexpr const char16_t* kDBUILayoutFile = u"data/db_uilayout.txt";
inline constexpr const char16_t* kDBVoiceVolumeFile = u"data/db_voicevolume.txt";
inline constexpr const char16_t* kDBSystemVoiceFile = u"data/db_systemvoice.txt";

// All tables of a game, loaded in the engine's order. The picture gallery
// uses two DBCGMode instances read from the same file.
struct GxDBTables {
  DBKeyMap keyMap;
  DBAvgChar avgChar;
  DBBGMMode bgmMode;
  DBCGMode cgMode;
  DBCGMode cgMode2;
  DBRPMode rpMode;
  DBUIModule uiModule;
  DBUILayout uiLayout;
  DBVoiceVolume voiceVolume;
  DBSystemVoice systemVoice;

  // db_keymap.txt only when it exists (loose or in a pack); a table that
  // fails keeps the rows read before the failure. Returns the number of
  // tables that failed.
  int LoadAll();
};
