// Content records of the script engine: script values, variables and
// tables, the code file, the worker state and the worker variable stream.
//
// Lists announced by a stream are read element by element until the reader
// reports a failure; the rest of a broken list is not read (every later read
// would only fail again), and the caller sees the error count.
#include <cstring>

#include "content/content.h"
#include "base/log.h"
#include "script/qor.h"
#include "script/qor_worker.h"

namespace {

// Every text field of these records is read as a wide string through this helper.
GxString ReadStr(GxContentReaderBase& r, const char* name) { return r.ReadWString(name); }

// element() returns false for a record that is broken beyond what the
// reader counts (an impossible array size); the list stops there.
template <typename Fn>
bool ReadList(GxContentReaderBase& r, const char* name, Fn&& element) {
  // The reader fills count from the list header; if the header fails, count stays 0 and the loop
  // does not run.
  uint32_t count = 0;
  const int before = r.GetErrorCount();
  r.ReadListBegin(name, count);
  bool whole = true;
  // The error count is checked before each element, so an element whose read raised an error ends
  // the list on the next pass even when element() returned true.
  for (uint32_t i = 0; i < count && r.GetErrorCount() == before; ++i) {
    r.ReadListItemBegin();
    if (!element()) {
      whole = false;
      break;
    }
    r.ReadListItemEnd();
  }
  // After a broken element neither its item end nor the list end is read, and the false result
  // makes the callers here stop reading the enclosing records.
  if (!whole) return false;
  r.ReadListEnd();
  // True only if no read inside the list, the list end included, added an error.
  return r.GetErrorCount() == before;
}

template <typename Seq, typename Fn>
bool WriteList(GxContentWriterBase& w, const char* name, const Seq& seq, Fn&& element) {
  // The count goes into the list header before any element; it comes from seq.size() and must
  // equal the number of items the loop writes.
  bool ok = w.WriteListBegin(name, "", static_cast<uint32_t>(seq.size()));
  for (const auto& e : seq) {
    ok &= w.WriteListItemBegin();
    // ok is combined with &=, so later elements are still written after a failure and the result
    // is false if any write failed.
    ok &= element(e);
    ok &= w.WriteListItemEnd();
  }
  ok &= w.WriteListEnd();
  return ok;
}

}  // namespace

// ---------------------------------------------------------------- values

bool GxQorVariable::Write(GxContentWriterBase& w) const {
  // The type tag goes first because ReadDepth picks the fields that follow from it.
  bool ok = w.Write("m_ValueType", static_cast<GxU32>(m_Type));
  switch (m_Type) {
    case QOR_VT_INT:
    // Int and float share one 64-bit field: a float goes out as the bit pattern held in m_Int, and
    // ReadDepth puts the same bits back.
    case QOR_VT_FLOAT: ok &= w.Write("m_IntOfFloat", static_cast<GxS64>(m_Int)); break;
    case QOR_VT_STR:
    // Text and variable references both write their string; only the tag tells them apart on read.
    case QOR_VT_REFVAR: ok &= w.Write("m_Str", *m_pStr); break;
    case QOR_VT_ARRAY:
      // An array writes its size and then each element inline, with no list markers, matching the
      // counted loop in ReadDepth; nested arrays recurse.
      ok &= w.Write("m_ArraySize", static_cast<GxS32>(m_pArray->size()));
      for (const auto& e : *m_pArray) ok &= e.Write(w);
      break;
    case QOR_VT_OPCODE: ok &= w.Write("m_Int", static_cast<GxS64>(m_Int)); break;
    // Null and any other type write only the tag.
    default: break;
  }
  return ok;
}

bool GxQorVariable::ReadDepth(GxContentReaderBase& r, int depth) {
  // Starting from null means a read that fails early leaves a null value rather than the old
  // contents.
  SetNull();
  const int before = r.GetErrorCount();
  GxU32 type = 0;
  // Without a readable tag nothing else is read, since the fields that follow can't be chosen.
  if (!r.Read("m_ValueType", type)) return false;
  switch (type) {
    case QOR_VT_INT:
    case QOR_VT_FLOAT: {
      GxS64 v = 0;
      // A failed payload read still sets the type with payload 0; the failure shows only in the
      // error count checked at the end.
      r.Read("m_IntOfFloat", v);
      m_Type = type;
      m_Int = v;
      break;
    }
    case QOR_VT_STR: SetStr(ReadStr(r, "m_Str")); break;
    case QOR_VT_REFVAR: SetRefVar(ReadStr(r, "m_Str")); break;
    case QOR_VT_ARRAY: {
      GxS32 n = 0;
      r.Read("m_ArraySize", n);
      // Example: a size of -1, or any size at depth kQorMaxNesting, gives an empty array and false
      // without the error count rising, which is how callers tell a broken record from a counted
      // read error.
      if (n < 0 || n > kQorMaxArrayElements || depth >= kQorMaxNesting) {
        // an impossible size or nesting: the record is broken
        MakeArray(0);
        return false;
      }
      GxQorArray elements;
      // Stops once any element read adds an error; elements read so far are kept.
      for (GxS32 i = 0; i < n && r.GetErrorCount() == before; ++i) {
        elements.emplace_back();
        // A nested broken record is passed up; the partial array is still stored so the value
        // stays a well-formed array.
        if (!elements.back().ReadDepth(r, depth + 1)) {
          SetArray(std::move(elements));
          return false;
        }
      }
      SetArray(std::move(elements));
      break;
    }
    case QOR_VT_OPCODE: {
      GxS64 v = 0;
      r.Read("m_Int", v);
      SetOpcode(v);
      break;
    }
    case QOR_VT_NULL: break;
    // An unknown tag reads no payload, mirroring Write, and keeps the tag through SetUnknownType.
    default: SetUnknownType(type); break;
  }
  return r.GetErrorCount() == before;
}

bool GxQorVariableSet::Write(GxContentWriterBase& w) const {
  bool ok = m_Value.Write(w);
  ok &= w.Write("m_Scope", static_cast<GxS32>(m_Scope));
  ok &= w.Write("m_Name", m_Name);
  return ok;
}

bool GxQorVariableSet::Read(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  // Fields are read in the order Write emits them: value, scope, name.
  m_Value.Read(r);
  // When the value fails, scope and name are not read and keep their previous contents.
  if (r.GetErrorCount() != before) return false;
  GxS32 scope = 0;
  r.Read("m_Scope", scope);
  m_Scope = scope;
  m_Name = ReadStr(r, "m_Name");
  return r.GetErrorCount() == before;
}

bool GxQorVariableTable::Write(GxContentWriterBase& w, int32_t filter) const {
  // Both loops use the same filter test, so the written count equals the number of records that
  // follow.
  GxS32 count = 0;
  for (const auto& v : m_Vars)
    if (GxQorFilterSelects(filter, v->m_Scope)) ++count;
  bool ok = w.Write("m_VariablesSize", count);
  for (const auto& v : m_Vars)
    if (GxQorFilterSelects(filter, v->m_Scope)) ok &= v->Write(w);
  return ok;
}

bool GxQorVariableTable::Read(GxContentReaderBase& r, int32_t filter) {
  const int before = r.GetErrorCount();
  GxS32 count = 0;
  r.Read("m_VariablesSize", count);
  bool whole = true;
  // Every record is read even when the filter rejects it, because records lie back to back and the
  // next one starts only after this one.
  for (GxS32 i = 0; i < count && r.GetErrorCount() == before; ++i) {
    GxQorVariableSet rec;
    if (!rec.Read(r)) {
      whole = false;
      break;
    }
    // Records outside the filter are dropped after reading.
    if (!GxQorFilterSelects(filter, rec.m_Scope)) continue;
    // An existing name gets only the new value and keeps its scope; an unknown name is appended
    // with the stored scope.
    if (GxQorVariableSet* v = Find(rec.m_Name)) v->m_Value = std::move(rec.m_Value);
    else Append(std::move(rec.m_Name), rec.m_Scope, std::move(rec.m_Value));
  }
  return whole && r.GetErrorCount() == 0;
}

// ---------------------------------------------------------------- code file records

bool GxQorToken::Write(GxContentWriterBase& w) const {
  // The flags decide which optional fields follow, and Read tests the same bits in the same order.
  const uint32_t flags = StoredFlags();
  bool ok = w.Write("m_Flags", GxBit32(flags));
  ok &= w.Write("m_TokenTypeAndScope", static_cast<GxU32>(m_TokenTypeAndScope));
  if (flags & QOR_TOKEN_HAS_INT) ok &= w.Write("m_Int", static_cast<GxS64>(m_Int));
  if (flags & QOR_TOKEN_HAS_POS) {
    // Every entry of m_Positions is written, so Read fills the same number of entries.
    for (const auto& p : m_Positions) {
      ok &= w.Write("m_Line", static_cast<GxS32>(p.m_Line));
      ok &= w.Write("m_Pos", static_cast<GxS32>(p.m_Pos));
    }
  }
  if (flags & QOR_TOKEN_HAS_STR) ok &= w.Write("m_Str", m_Str);
  return ok;
}

bool GxQorToken::Read(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  GxBit32 flags;
  r.Read("m_Flags", flags);
  GxU32 ts = 0;
  r.Read("m_TokenTypeAndScope", ts);
  // Only the position and text bits are kept; the int bit only tells whether m_Int is in the
  // stream.
  m_Flags = flags.bits & (QOR_TOKEN_HAS_POS | QOR_TOKEN_HAS_STR);
  m_TokenTypeAndScope = ts;
  // Without the int bit m_Int becomes 0 rather than keeping the value of an earlier read.
  m_Int = 0;
  if (flags.bits & QOR_TOKEN_HAS_INT) {
    GxS64 v = 0;
    r.Read("m_Int", v);
    m_Int = v;
  }
  if (flags.bits & QOR_TOKEN_HAS_POS) {
    for (auto& p : m_Positions) {
      GxS32 line = 0, pos = 0;
      r.Read("m_Line", line);
      r.Read("m_Pos", pos);
      p.m_Line = line;
      p.m_Pos = pos;
    }
  }
  if (flags.bits & QOR_TOKEN_HAS_STR) m_Str = ReadStr(r, "m_Str");
  return r.GetErrorCount() == before;
}

bool GxQorLabelDefinition::Write(GxContentWriterBase& w) const {
  // Read takes these fields in this same order.
  bool ok = w.Write("m_Name", m_Name);
  ok &= w.Write("m_Line", static_cast<GxS32>(m_Line));
  ok &= w.Write("m_Pos", static_cast<GxS32>(m_Pos));
  ok &= w.Write("m_ScriptName", m_ScriptName);
  ok &= w.Write("m_Scope", static_cast<GxS32>(m_Scope));
  return ok;
}

bool GxQorLabelDefinition::Read(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  m_Name = ReadStr(r, "m_Name");
  m_Line = r.GetS32("m_Line");
  m_Pos = r.GetS32("m_Pos");
  m_ScriptName = ReadStr(r, "m_ScriptName");
  m_Scope = r.GetS32("m_Scope");
  return r.GetErrorCount() == before;
}

bool GxQorVariableDefinition::Write(GxContentWriterBase& w) const {
  bool ok = w.Write("m_Name", m_Name);
  ok &= w.Write("m_ArraySize", static_cast<GxS32>(m_ArraySize));
  ok &= w.Write("m_Scope", static_cast<GxS32>(m_Scope));
  ok &= m_Value.Write(w);
  ok &= w.Write("m_ScriptName", m_ScriptName);
  ok &= w.Write("m_Line", static_cast<GxS32>(m_Line));
  return ok;
}

bool GxQorVariableDefinition::Read(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  m_Name = ReadStr(r, "m_Name");
  m_ArraySize = r.GetS32("m_ArraySize");
  m_Scope = r.GetS32("m_Scope");
  // A failed default value stops the read; script name and line keep their previous contents.
  if (!m_Value.Read(r)) return false;
  m_ScriptName = ReadStr(r, "m_ScriptName");
  m_Line = r.GetS32("m_Line");
  return r.GetErrorCount() == before;
}

bool GxQorBuiltinDefinition::Write(GxContentWriterBase& w) const {
  bool ok = w.Write("m_Name", m_Name);
  ok &= w.Write("m_BuiltinIndex", static_cast<GxS32>(m_BuiltinIndex));
  ok &= w.Write("m_RelatedIndex", static_cast<GxS32>(m_RelatedIndex));
  ok &= w.Write("m_BuiltinType", static_cast<GxS32>(m_BuiltinType));
  return ok;
}

bool GxQorBuiltinDefinition::Read(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  m_Name = ReadStr(r, "m_Name");
  m_BuiltinIndex = r.GetS32("m_BuiltinIndex");
  m_RelatedIndex = r.GetS32("m_RelatedIndex");
  m_BuiltinType = r.GetS32("m_BuiltinType");
  return r.GetErrorCount() == before;
}

bool GxQorScript::Write(GxContentWriterBase& w) const {
  // A script holds its labels, variable definitions and lines; each line is itself a nested list
  // of tokens.
  bool ok = w.Write("m_ScriptName", m_ScriptName);
  ok &= WriteList(w, "m_pLabelDefine", m_Labels.All(), [&](const GxQorLabelDefinition& d) { return d.Write(w); });
  ok &= WriteList(w, "m_VariableDefine", m_VariableDefine, [&](const GxQorVariableDefinition& d) { return d.Write(w); });
  ok &= WriteList(w, "m_Lines", m_Lines, [&](const GxQorScriptStep& line) {
    return WriteList(w, "m_Tokens", line.m_Tokens, [&](const GxQorToken& t) { return t.Write(w); });
  });
  return ok;
}

bool GxQorScript::Read(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  m_ScriptName = ReadStr(r, "m_ScriptName");
  // Everything, compiled data included, is cleared before reading, so a failed read can't leave
  // entries of an earlier script.
  m_Labels.Clear();
  m_VariableDefine.clear();
  m_Lines.clear();
  ClearCompiled();
  bool whole = ReadList(r, "m_pLabelDefine", [&] {
    GxQorLabelDefinition d;
    // A label that fails is not added; its failure raised the error count, so ReadList stops after
    // it.
    if (d.Read(r)) m_Labels.Add(std::move(d));
    return true;
  });
  whole = whole && ReadList(r, "m_VariableDefine", [&] {
    m_VariableDefine.emplace_back();
    // False only when a definition failed without a counted error, that is, a broken default
    // value; the rest of the script is then not read.
    return m_VariableDefine.back().Read(r) || r.GetErrorCount() != before;
  });
  whole = whole && ReadList(r, "m_Lines", [&] {
    m_Lines.emplace_back();
    auto& tokens = m_Lines.back().m_Tokens;
    // The token list's own result is ignored; a token failure raises the error count, which stops
    // the line loop and fails the final check.
    ReadList(r, "m_Tokens", [&] {
      tokens.emplace_back();
      tokens.back().Read(r);
      return true;
    });
    return true;
  });
  return whole && r.GetErrorCount() == before;
}

// ---------------------------------------------------------------- the engine

bool GxQor::Write(GxContentWriterBase& w) const {
  // WriteTables writes the header and the definition tables and leaves the script list open with
  // scriptCount items announced; the loop writes exactly that many items.
  bool ok = WriteTables(w, static_cast<uint32_t>(m_Scripts.size()), true);
  for (const auto& s : m_Scripts) {
    ok &= w.WriteListItemBegin();
    ok &= s->Write(w);
    ok &= w.WriteListItemEnd();
  }
  // WriteEnd is evaluated first, so the list is closed and the end marker written even after an
  // earlier failure.
  return WriteEnd(w) && ok;
}

bool GxQor::WriteTables(GxContentWriterBase& w, uint32_t scriptCount, bool header) const {
  bool ok = true;
  // The magic text depends on the writer's form letter; Read builds it the same way from the
  // reader, so a stream is accepted only in its own form.
  if (header) ok = w.WriteHeader(GxContentMagicForForm(kQorMagicText, w.GetFormLetter()).c_str(), kQorCodeVersion);
  ok &= WriteList(w, "m_pLabelDefine", m_Labels.All(), [&](const GxQorLabelDefinition& d) { return d.Write(w); });
  ok &= WriteList(w, "m_VariableDefine", m_VariableDefine, [&](const GxQorVariableDefinition& d) { return d.Write(w); });
  ok &= WriteList(w, "m_BuiltinDefine", m_BuiltinDefine, [&](const GxQorBuiltinDefinition& d) { return d.Write(w); });
  ok &= w.WriteListBegin("m_pScriptDefine", "", scriptCount);
  return ok;
}

bool GxQor::WriteEnd(GxContentWriterBase& w) {
  // Closes the script list left open by WriteTables; the marker after it is what Read checks last.
  bool ok = w.WriteListEnd();
  ok &= w.Write("END_MARKER", u"END_MARKER");
  return ok;
}

bool GxQor::Read(GxContentReaderBase& r) {
  uint32_t version = 0;
  // On a header mismatch the engine keeps its current contents; Clear runs only after the header
  // passes.
  if (!r.ReadHeader(GxContentMagicForForm(kQorMagicText, r.GetFormLetter()).c_str(), version)) {
    LogError(u"BINCODEのヘッダが異なります。新しいバージョンのスクリプトコンパイラを使用してください\n");
    return false;
  }
  Clear();
  bool whole = ReadList(r, "m_pLabelDefine", [&] {
    GxQorLabelDefinition d;
    if (d.Read(r)) m_Labels.Add(std::move(d));
    return true;
  });
  whole = whole && ReadList(r, "m_VariableDefine", [&] {
    m_VariableDefine.emplace_back();
    // Same rule as in the script reader: false only for a definition broken without a counted
    // error.
    return m_VariableDefine.back().Read(r) || r.GetErrorCount() != 0;
  });
  whole = whole && ReadList(r, "m_BuiltinDefine", [&] {
    m_BuiltinDefine.emplace_back();
    m_BuiltinDefine.back().Read(r);
    return true;
  });
  whole = whole && ReadList(r, "m_pScriptDefine", [&] {
    auto s = std::make_unique<GxQorScript>();
    bool ok = s->Read(r);
    // A script is added only when it read completely.
    if (ok) AddScript(std::move(s));
    return ok || r.GetErrorCount() != 0;
  });
  // The end marker is read only if everything before it succeeded; otherwise an empty string makes
  // the check below fail.
  GxString marker = whole && r.GetErrorCount() == 0 ? r.ReadWString("END_MARKER") : GxString();
  if (!whole || marker != u"END_MARKER" || r.GetErrorCount() != 0) {
    LogError(u"スクリプトが正しく読み込めませんでした\n");
    // Any failure clears the engine, so it never keeps a partly read code file.
    Clear();
    return false;
  }
  return true;
}

bool GxQor::WriteVariables(GxContentWriterBase& w, int32_t kind) const { return m_Extern.Write(w, kind); }

bool GxQor::ReadVariables(GxContentReaderBase& r, int32_t kind) {
  m_Extern.Read(r, kind);
  return r.GetErrorCount() == 0;
}

bool GxQor::ReloadVariables(GxContentReaderBase& r, int32_t kind) {
  // Resetting first returns variables of this kind to their defaults, so names missing from the
  // stream don't keep old values.
  ResetVariables(kind);
  return ReadVariables(r, kind);
}

// ---------------------------------------------------------------- the worker

bool GxQorScriptEntity::Write(GxContentWriterBase& w, int32_t filter) const { return m_Static.Write(w, filter); }

bool GxQorScriptEntity::Read(GxContentReaderBase& r, int32_t filter) { return m_Static.Read(r, filter); }

bool GxQorScriptEntity::Reload(GxContentReaderBase& r, int32_t filter) {
  // Same reset-then-read order as the engine's reload, limited to this entity's static table.
  ResetVariables(filter);
  return m_Static.Read(r, filter);
}

bool GxQorExecStackElement::Write(GxContentWriterBase& w) const {
  // A frame stores block type, source position, its local table with all scopes, the opcode list
  // and the opcode position, in that order.
  bool ok = w.Write("m_BlockType", static_cast<GxS32>(m_BlockType));
  ok &= w.Write("m_Line", static_cast<GxS32>(m_Pos.m_Line));
  ok &= w.Write("m_Pos", static_cast<GxS32>(m_Pos.m_Pos));
  ok &= w.Write("m_ScriptName", m_Pos.m_ScriptName);
  ok &= m_Local.Write(w, QOR_FILTER_ALL);
  static const GxQorOpcodeList kEmpty;
  // A frame without an opcode list writes an empty list.
  const GxQorOpcodeList& code = m_OpcodeList ? *m_OpcodeList : kEmpty;
  ok &= WriteList(w, "m_OpcodeList", code, [&](const GxQorVariable& v) { return v.Write(w); });
  ok &= w.Write("m_OpcodePos", static_cast<GxS32>(m_OpcodePos));
  return ok;
}

bool GxQorExecStackElement::Read(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  m_BlockType = r.GetS32("m_BlockType");
  m_Pos.m_Line = r.GetS32("m_Line");
  m_Pos.m_Pos = r.GetS32("m_Pos");
  m_Pos.m_ScriptName = ReadStr(r, "m_ScriptName");
  // The entity link is not in the stream and is left null here.
  m_pEntity = nullptr;
  // The local table is emptied and marked local before reading, so the read only appends.
  m_Local.Clear();
  m_Local.SetKind(QOR_TABLE_LOCAL);
  // Opcodes go into a new shared list, so other holders of the previous list don't see the change.
  auto code = std::make_shared<GxQorOpcodeList>();
  bool whole = m_Local.Read(r, QOR_FILTER_ALL);
  whole = whole && ReadList(r, "m_OpcodeList", [&] {
    code->emplace_back();
    return code->back().Read(r) || r.GetErrorCount() != before;
  });
  m_OpcodeList = std::move(code);
  // On a broken list the opcode position is not read.
  if (!whole) return false;
  m_OpcodePos = r.GetS32("m_OpcodePos");
  return r.GetErrorCount() == before;
}

bool GxQorWorker::WriteState(GxContentWriterBase& w) const {
  bool ok = w.Write("m_Name", m_Name);
  ok &= WriteList(w, "m_ExecStack", m_ExecStack, [&](const GxQorExecStackElement& f) { return f.Write(w); });
  ok &= WriteList(w, "m_ValueStack", m_ValueStack, [&](const GxQorVariable& v) { return v.Write(w); });
  ok &= m_Result.Write(w);
  return ok;
}

bool GxQorWorker::ReadState(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  // Each part goes into a local copy first and is moved into the worker only when all parts read
  // without errors, so a failed read leaves the worker state unchanged.
  GxString name = ReadStr(r, "m_Name");
  GxQorExecStack frames;
  bool whole = ReadList(r, "m_ExecStack", [&] {
    frames.emplace_back();
    return frames.back().Read(r) || r.GetErrorCount() != before;
  });
  std::vector<GxQorVariable> values;
  whole = whole && ReadList(r, "m_ValueStack", [&] {
    values.emplace_back();
    return values.back().Read(r) || r.GetErrorCount() != before;
  });
  GxQorVariable result;
  whole = whole && result.Read(r);
  if (!whole || r.GetErrorCount() != before) return false;
  m_Name = std::move(name);
  m_ExecStack = std::move(frames);
  m_ValueStack = std::move(values);
  m_Result = std::move(result);
  return r.GetErrorCount() == 0;
}

bool GxQorWorker::WriteVariables(GxContentWriterBase& w, int32_t kind) const {
  // Layout: global table, entity count, then for each entity its script name followed by its
  // table.
  bool ok = m_Global.Write(w, kind);
  ok &= w.Write("m_pScriptEntitySize", static_cast<GxS32>(m_Entities.size()));
  for (const auto& [name, e] : m_Entities) {
    ok &= w.Write("m_ScriptName", name);
    ok &= e->Write(w, kind);
  }
  return ok;
}

bool GxQorWorker::ReadWorkerTables(GxContentReaderBase& r, int32_t kind) {
  const int before = r.GetErrorCount();
  bool whole = m_Global.Read(r, kind);
  GxS32 n = 0;
  // The entity count is read only if the global table was read whole.
  if (whole && r.GetErrorCount() == before) r.Read("m_pScriptEntitySize", n);
  for (GxS32 i = 0; whole && i < n && r.GetErrorCount() == before; ++i) {
    GxString name = ReadStr(r, "m_ScriptName");
    // Entities are matched by script name.
    if (GxQorScriptEntity* e = FindEntity(name)) {
      whole = e->Read(r, kind);
    } else {
      // A name with no entity still has its records read into a throwaway table, so the stream
      // stays aligned for the entities after it.
      GxQorVariableTable scratch(QOR_TABLE_STATIC);
      whole = scratch.Read(r, kind);
    }
  }
  return whole && r.GetErrorCount() == 0;
}

bool GxQorWorker::ReadVariables(GxContentReaderBase& r, int32_t kind) {
  return ReadWorkerTables(r, kind);
}

bool GxQorWorker::ReloadVariables(GxContentReaderBase& r, int32_t kind) {
  GxQor* q = m_pQor;
  // Globals of this kind go back to the engine's definitions (null for names without one), then
  // the entities' variables are reset, before the stream is read.
  m_Global.Reset(kind, [q](const GxString& name) { return q->FindVariableDefinition(name); });
  for (auto& [name, e] : m_Entities) e->ResetVariables(kind);
  bool ok = ReadWorkerTables(r, kind);
  // These run even when the read failed.
  CreateGlobals();
  for (auto& [name, e] : m_Entities) e->CreateVariables();
  return ok;
}
