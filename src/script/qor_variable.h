// Script values (GxQorVariable), named variables (GxQorVariableSet) and
// variable tables (GxQorVariableTable), with the conversion and operator
// rules shared by the script machine and every built-in function.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/gxstring.h"

class GxContentReaderBase;
class GxContentWriterBase;
class GxQorVariable;
struct GxQorVariableDefinition;

using GxQorArray = std::vector<GxQorVariable>;

// Type tags of a script value.
enum GxQorValueType : uint32_t {
  QOR_VT_INT = 7,
  QOR_VT_FLOAT = 10,
  QOR_VT_STR = 25,
  QOR_VT_ARRAY = 39,
  QOR_VT_REFVAR = 250,
  QOR_VT_OPCODE = 253,
  QOR_VT_NULL = 254,
};

// Scope codes of variables, variable definitions and variable tokens.
enum GxQorScope : int32_t {
  QOR_SCOPE_NONE = 0,
  QOR_SCOPE_LOCAL = 1,
  QOR_SCOPE_STATIC_PERMAN = 2,
  QOR_SCOPE_STATIC_INGAME = 3,
  QOR_SCOPE_STATIC_NOSAVE = 4,
  QOR_SCOPE_GLOBAL_PERMAN = 5,
  QOR_SCOPE_GLOBAL_INGAME = 6,
  QOR_SCOPE_GLOBAL_NOSAVE = 7,
  QOR_SCOPE_EXTERN_PERMAN = 8,
  QOR_SCOPE_EXTERN_INGAME = 9,
  QOR_SCOPE_EXTERN_NOSAVE = 10,
};

// Kinds of variable tables.
enum GxQorTableKind : int32_t {
  QOR_TABLE_LOCAL = 1,
  QOR_TABLE_STATIC = 2,
  QOR_TABLE_GLOBAL = 3,
  QOR_TABLE_EXTERN = 4,
};

// Save filters (the "kind" argument of the save, load and reset operations).
enum GxQorFilter : int32_t {
  QOR_FILTER_ALL = 0,
  QOR_FILTER_PERMAN = 2,
  QOR_FILTER_INGAME = 3,
  QOR_FILTER_NOSAVE = 4,
};

const char16_t* GxQorScopeName(int32_t scope);        // "LOCAL", ..., "ERROR"
const char16_t* GxQorValueTypeName(uint32_t type);    // "Int", ..., "Unknown"
bool GxQorFilterSelects(int32_t filter, int32_t scope);

// Bounds of this engine (see docs/script-engine.md).
constexpr int32_t kQorMaxArrayElements = 1 << 20;  // elements of one array
constexpr int kQorMaxNesting = 128;                // array-in-array levels
constexpr double kQorEpsilon = 2.220446e-16;       // division and equality tolerance

class GxQorVariable {
 public:
  GxQorVariable() noexcept : m_Type(QOR_VT_NULL), m_Int(0) {}
  ~GxQorVariable() { Release(); }
  GxQorVariable(const GxQorVariable& o) : m_Type(QOR_VT_NULL), m_Int(0) { CopyFrom(o, 0); }
  GxQorVariable(GxQorVariable&& o) noexcept : m_Type(o.m_Type), m_Int(o.m_Int) {
    o.m_Type = QOR_VT_NULL;
    o.m_Int = 0;
  }
  GxQorVariable& operator=(const GxQorVariable& o);
  GxQorVariable& operator=(GxQorVariable&& o) noexcept;

  static GxQorVariable Int(int64_t v) { GxQorVariable r; r.m_Type = QOR_VT_INT; r.m_Int = v; return r; }
  static GxQorVariable Float(double v) { GxQorVariable r; r.m_Type = QOR_VT_FLOAT; r.m_Float = v; return r; }
  static GxQorVariable Str(GxString v) { GxQorVariable r; r.SetStr(std::move(v)); return r; }
  static GxQorVariable RefVar(GxString name) { GxQorVariable r; r.SetRefVar(std::move(name)); return r; }
  static GxQorVariable Opcode(int64_t code) { GxQorVariable r; r.m_Type = QOR_VT_OPCODE; r.m_Int = code; return r; }
  static GxQorVariable Array(int32_t count) { GxQorVariable r; r.MakeArray(count); return r; }

  uint32_t GetType() const { return m_Type; }
  bool IsNull() const { return m_Type == QOR_VT_NULL; }
  bool IsInt() const { return m_Type == QOR_VT_INT; }
  bool IsFloat() const { return m_Type == QOR_VT_FLOAT; }
  bool IsStr() const { return m_Type == QOR_VT_STR; }
  bool IsArray() const { return m_Type == QOR_VT_ARRAY; }
  bool IsOpcode() const { return m_Type == QOR_VT_OPCODE; }

  // Raw payloads; only meaningful for the matching type.
  int64_t GetIntRaw() const { return m_Int; }
  double GetFloatRaw() const { return m_Float; }
  const GxString& GetStrRaw() const;  // Str and RefVar; empty otherwise
  GxString* GetStrMutable() { return m_Type == QOR_VT_STR ? m_pStr : nullptr; }
  GxQorArray* GetArray() { return m_Type == QOR_VT_ARRAY ? m_pArray : nullptr; }
  const GxQorArray* GetArray() const { return m_Type == QOR_VT_ARRAY ? m_pArray : nullptr; }

  void SetNull() { Release(); }
  void SetInt(int64_t v) { Release(); m_Type = QOR_VT_INT; m_Int = v; }
  void SetFloat(double v) { Release(); m_Type = QOR_VT_FLOAT; m_Float = v; }
  void SetStr(GxString v);
  void SetRefVar(GxString name);
  void SetOpcode(int64_t code) { Release(); m_Type = QOR_VT_OPCODE; m_Int = code; }
  // A tag outside the seven types, without payload (what reading such a
  // record gives).
  void SetUnknownType(uint32_t tag) { Release(); m_Type = tag; m_Int = 0; }
  // Replaces the value by an array of count Null elements (count clamped to
  // 0 .. kQorMaxArrayElements).
  void MakeArray(int32_t count);
  // Resizes an existing array (keeps the first elements, appends Nulls);
  // makes a new one when the value is not an array.
  void ResizeArray(int32_t count);
  // Takes ownership of the given elements as a new array.
  void SetArray(GxQorArray&& elements);

  // Conversions.
  int64_t ToInt64() const;
  int32_t ToInt32() const;
  double ToDouble() const;
  GxString ToText() const;
  void AppendText(GxString& out) const;
  bool IsTrue() const { return ToInt64() != 0; }
  size_t TextLength() const;

  // Element i for reading: -1 gives the value itself; a value that is not an
  // array or another negative index gives null (nullptr); an index at or
  // beyond the count extends the array (up to kQorMaxArrayElements; beyond
  // that nullptr and no change).
  GxQorVariable* ElementForRead(int32_t index);
  // Assigns v to element i (rules of the element assignment): false for a
  // negative index other than -1 and for an index at or beyond the bound.
  bool AssignElement(int32_t index, const GxQorVariable& v);
  bool AssignElement(int32_t index, GxQorVariable&& v);

  // Content record (m_ValueType and the payload fields).
  bool Write(GxContentWriterBase& writer) const;
  bool Read(GxContentReaderBase& reader) { return ReadDepth(reader, 0); }
  bool ReadDepth(GxContentReaderBase& reader, int depth);

  // Structural equality (same tag, same payload, arrays element-wise); used
  // by tests and table comparisons, not by the script operators.
  bool SameAs(const GxQorVariable& o) const;

 private:
  void Release() noexcept;
  void CopyFrom(const GxQorVariable& o, int depth);
  GxQorVariable* GrowForAssign(int32_t index);

  uint32_t m_Type;
  union {
    int64_t m_Int;
    double m_Float;
    GxString* m_pStr;
    GxQorArray* m_pArray;
  };
};

// Operators by operation code (Part of the script machine's table):
// 15..20 comparisons, 21..26 arithmetic and ':', 29..31 bit operations,
// 33..34 shifts, 36..37 logical. Returns false for other codes.
bool GxQorBinaryOp(int code, const GxQorVariable& a, const GxQorVariable& b, GxQorVariable& out);
// 27 unary +, 28 unary -, 32 ~, 35 !. Returns false for other codes.
bool GxQorUnaryOp(int code, const GxQorVariable& a, GxQorVariable& out);
bool GxQorEquals(const GxQorVariable& a, const GxQorVariable& b);

// A named variable.
class GxQorVariableSet {
 public:
  GxQorVariableSet() = default;
  GxQorVariableSet(GxString name, int32_t scope, GxQorVariable value)
      : m_Value(std::move(value)), m_Scope(scope), m_Name(std::move(name)) {}
  virtual ~GxQorVariableSet() = default;
  virtual bool Write(GxContentWriterBase& writer) const;
  virtual bool Read(GxContentReaderBase& reader);

  GxQorVariable m_Value;
  int32_t m_Scope = QOR_SCOPE_NONE;
  GxString m_Name;
};

// Looks up the definition a variable is reset from (null: none).
using GxQorDefinitionFinder = std::function<const GxQorVariableDefinition*(const GxString& name)>;

// Variables in insertion order with unique, case-sensitive names.
class GxQorVariableTable {
 public:
  explicit GxQorVariableTable(int32_t kind = QOR_TABLE_LOCAL) : m_Kind(kind) {}
  GxQorVariableTable(const GxQorVariableTable& o);
  GxQorVariableTable& operator=(const GxQorVariableTable& o);
  GxQorVariableTable(GxQorVariableTable&&) noexcept = default;
  GxQorVariableTable& operator=(GxQorVariableTable&&) noexcept = default;

  virtual bool Write(GxContentWriterBase& writer, int32_t filter) const;
  virtual bool Read(GxContentReaderBase& reader, int32_t filter);

  int32_t GetKind() const { return m_Kind; }
  void SetKind(int32_t kind) { m_Kind = kind; }
  size_t Size() const { return m_Vars.size(); }
  bool Empty() const { return m_Vars.empty(); }
  GxQorVariableSet* At(size_t i) { return m_Vars[i].get(); }
  const GxQorVariableSet* At(size_t i) const { return m_Vars[i].get(); }
  void Clear();

  GxQorVariableSet* Find(const GxString& name);
  const GxQorVariableSet* Find(const GxString& name) const;
  // Appends a variable; the caller makes sure the name is new.
  GxQorVariableSet* Append(GxString name, int32_t scope, GxQorVariable value);
  // Removes a variable; false when the name is unknown.
  bool Erase(const GxString& name);
  // Adds a variable from a definition unless the name exists.
  bool AddFromDefinition(const GxQorVariableDefinition& def);
  // The scope a variable created on the fly in this table gets.
  int32_t ScopeForNewVariable() const;
  // Gives the variable, creating it when missing (an array of index + 1
  // Nulls when index >= 0, else Null).
  GxQorVariableSet* FindOrCreate(const GxString& name, int32_t index = -1);
  // Assigns value at index (-1: the whole variable), creating the variable
  // when missing. False for an index the element assignment refuses.
  bool SetOrCreate(const GxString& name, int32_t index, const GxQorVariable& value);
  // Resets every variable the filter selects from its definition (Null
  // without one).
  void Reset(int32_t filter, const GxQorDefinitionFinder& find);
  static void ResetVariable(GxQorVariableSet& var, const GxQorVariableDefinition* def);

  // Text dump: per variable "Scope:%s\n" and its entry at the given level.
  void Dump(GxString& out, int level) const;
  static void DumpEntry(GxString& out, const GxString& name, const GxQorVariable& value, int level, int depth = 0);

 private:
  void Index(size_t i);

  std::vector<std::unique_ptr<GxQorVariableSet>> m_Vars;
  std::unordered_map<GxString, size_t> m_Index;  // built once the table grows
  int32_t m_Kind;
};
