// Writing the code file in pieces through the script engine's own records
// and writers (see qorc_build.h), and reading one back for disassembly.
#include <unistd.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <zlib.h>

#include "base/gxstring.h"
#include "content/content.h"
#include "content/content_copy.h"
#include "qorc.h"
#include "qorc_build.h"
#include "qorc_lex.h"
#include "script/qor.h"
#include "script/qor_code.h"

namespace fs = std::filesystem;

namespace qorc {

namespace {

// Converts a compiler constant into the engine's variable, recursing into array elements in order.
// Any kind other than Int, Float, Str or Array becomes a default-constructed variable.
GxQorVariable ToVariable(const Value& v) {
  switch (v.kind) {
    case Value::Int: return GxQorVariable::Int(v.i);
    case Value::Float: return GxQorVariable::Float(v.f);
    case Value::Str: return GxQorVariable::Str(v.s);
    case Value::Array: {
      GxQorArray elems;
      elems.reserve(v.elems.size());
      for (const Value& e : v.elems) elems.push_back(ToVariable(e));
      GxQorVariable r;
      r.SetArray(std::move(elems));
      return r;
    }
    default: return GxQorVariable();
  }
}

// Positions and the string are copied only when hasPos or hasStr is set, and each one also sets
// the matching engine flag. A token without them leaves the engine token's defaults in place.
GxQorToken ToToken(const Token& t) {
  GxQorToken g = GxQorToken::Make(t.type, t.scope);
  g.m_Int = t.ival;
  if (t.hasPos) {
    g.m_Flags |= QOR_TOKEN_HAS_POS;
    for (int k = 0; k < 4; ++k) {
      g.m_Positions[k].m_Line = t.pos[k].line;
      g.m_Positions[k].m_Pos = t.pos[k].pos;
    }
  }
  if (t.hasStr) {
    g.m_Flags |= QOR_TOKEN_HAS_STR;
    g.m_Str = t.str;
  }
  return g;
}

// This is the reverse of ToToken, used for disassembly. The two flags come from the engine token,
// but all four positions and the string are copied whatever the flags say, so readers must check
// hasPos and hasStr before trusting them.
Token FromToken(const GxQorToken& g) {
  Token t;
  t.type = g.GetType();
  t.scope = g.GetScope();
  t.ival = g.m_Int;
  t.hasPos = g.HasPositions();
  t.hasStr = g.HasString();
  for (int k = 0; k < 4; ++k) t.pos[k] = {g.m_Positions[k].m_Line, g.m_Positions[k].m_Pos};
  t.str = g.m_Str;
  return t;
}

// Each definition carries the name of the script that declared it. It is used both for a script's
// static variables (MakeChunk) and for program-wide globals (WriteChunkedCodeFile).
GxQorVariableDefinition ToDefinition(const VarDef& v, const U16& script) {
  GxQorVariableDefinition d;
  d.m_Name = v.name;
  d.m_ArraySize = v.arraySize;
  d.m_Scope = v.scope;
  d.m_Value = ToVariable(v.value);
  d.m_ScriptName = script;
  d.m_Line = v.line;
  return d;
}

// Escaping happens after conversion to UTF-8, so only the five listed ASCII characters change.
// Bytes of multi-byte characters fall to the default and pass through unchanged. Example: a"b
// becomes "a\"b".
std::string Quote(const U16& s) {
  std::string out = "\"";
  for (char c : ToUtf8(s)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

std::string PosText(const Pos& p) {
  if (p.line < 0) return "none";
  return std::to_string(p.line + 1) + "." + std::to_string(p.pos);
}

}  // namespace

std::string TokenText(const Token& t) {
  std::string s;
  switch (t.type) {
    case 1: s = "CALL:" + ToUtf8(t.str); break;
    case 2: s = "WORD:" + ToUtf8(t.str); break;
    case 3: s = std::to_string(t.ival); break;
    case 4: {
      double d;
      // A float token keeps its double's bit pattern in ival; memcpy reads those bits back as a
      // double.
      std::memcpy(&d, &t.ival, sizeof d);
      char buf[64];
      // Seventeen significant digits are enough for any double to read back as the same value.
      std::snprintf(buf, sizeof buf, "%.17g", d);
      s = buf;
      // ".0" is appended only when the text has no '.', 'e' or 'n' (the n covers inf and nan). So
      // 2.0 prints "2.0" rather than "2", while 1e+20 stays as it is.
      if (s.find_first_of(".en") == std::string::npos) s += ".0";
      break;
    }
    case 5: s = Quote(t.str); break;
    case 7: s = "*" + ToUtf8(t.str); break;
    case 8: s = "TEXT:" + ToUtf8(t.str); break;
    case 9: s = "$" + ToUtf8(t.str); break;
    case 10: s = "$" + ToUtf8(t.str) + "[]"; break;
    case 27: s = "IF(cond=" + PosText(t.pos[1]) + ")"; break;
    // ELSE shows a condition position only when pos[1] holds a line.
    case 28: s = t.pos[1].line < 0 ? "ELSE" : "ELSE(cond=" + PosText(t.pos[1]) + ")"; break;
    case 36: s = "{(end=" + PosText(t.pos[0]) + ")"; break;
    case 37: s = "}(" + std::to_string(t.ival) + ")"; break;
    default: s = ToUtf8(GxQorTokenTypeName(t.type)); break;
  }
  // Type 20 always prints as "EXPR", overriding whatever the switch produced.
  if (t.type == 20) s = "EXPR";
  // Variable and array tokens show a nonzero scope as a suffix, e.g. "$x@2"; scope 0 adds nothing.
  if ((t.type == 9 || t.type == 10) && t.scope) s += "@" + std::to_string(t.scope);
  return s;
}

namespace {

// The scope is 1 for labels local to one script (MakeChunk) and 0 for program-wide labels
// (WriteChunkedCodeFile).
GxQorLabelDefinition ToLabel(const LabelDef& l, const U16& script, int32_t scope) {
  GxQorLabelDefinition d;
  d.m_Name = l.name;
  d.m_Line = l.line;
  d.m_Pos = l.pos;
  d.m_ScriptName = script;
  d.m_Scope = scope;
  return d;
}

// Raw deflate of one piece from a fresh compressor, ended on a byte
// boundary (sync flush), or finished for the last piece of the stream.
bool DeflatePiece(std::string_view in, bool last, std::string& out) {
  z_stream z{};
  // Negative window bits give raw deflate with no zlib header or trailer. WriteChunkedCodeFile
  // adds one header and one Adler-32 trailer around all pieces, so the pieces join into a single
  // zlib stream.
  if (deflateInit2(&z, kChunkLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // The buffer is sized so a single deflate call is meant to hold everything; there is no loop, so
  // if it does not fit, the checks below fail the piece.
  out.resize(deflateBound(&z, static_cast<uLong>(in.size())) + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  // Success needs all input consumed and some output space left over: a completely full buffer
  // could mean deflate stopped with more still to write.
  bool ok = (last ? rc == Z_STREAM_END : rc == Z_OK) && z.avail_in == 0 && z.avail_out > 0;
  out.resize(z.total_out);
  deflateEnd(&z);
  return ok;
}

// A piece of the stream as the form stores it.
bool Seal(std::string raw, char form, bool last, Chunk& out) {
  // Sizes are kept in 32-bit fields, so a piece over 4 GiB is refused.
  if (raw.size() > 0xFFFFFFFFu) return false;
  out.raw = static_cast<uint32_t>(raw.size());
  // The Adler-32 covers the uncompressed bytes. This lets WriteChunkedCodeFile combine the pieces'
  // sums into the checksum of the whole stream without reading any piece again.
  out.adler = static_cast<uint32_t>(adler32(1, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size())));
  if (form == 'Z') {
    if (!DeflatePiece(raw, last, out.bytes)) return false;
  } else {
    out.bytes = std::move(raw);
  }
  out.stored = static_cast<uint32_t>(out.bytes.size());
  // The CRC covers the bytes as stored, compressed or not. zlib's starting value is 0 for crc32
  // and 1 for adler32.
  out.crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(out.bytes.data()), static_cast<uInt>(out.bytes.size())));
  return true;
}

// 'T' gives the text writer; every other form, 'Z' included, writes binary.
std::unique_ptr<GxContentWriterBase> PieceWriter(char form, FILE* f) {
  if (form == 'T') return std::make_unique<GxContentTextWriter>(f);
  return std::make_unique<GxContentBinaryWriter>(f);  // the compressed form's body is binary
}

}  // namespace

// Builds the engine's script record from one compiled unit (local labels with scope 1, static
// variables, each line's tokens) and serializes it into memory with the form's writer. It is then
// sealed as a non-last piece, because the tail piece always follows the scripts.
bool MakeChunk(const Unit& u, char form, Chunk& out) {
  GxQorScript s;
  s.m_ScriptName = u.scriptName;
  for (const LabelDef& l : u.localLabels) s.m_Labels.Add(ToLabel(l, u.scriptName, 1));
  for (const VarDef& v : u.staticVars) s.m_VariableDefine.push_back(ToDefinition(v, u.scriptName));
  s.m_Lines.resize(u.lines.size());
  for (size_t k = 0; k < u.lines.size(); ++k) {
    auto& dst = s.m_Lines[k].m_Tokens;
    dst.reserve(u.lines[k].tokens.size());
    for (const Token& t : u.lines[k].tokens) dst.push_back(ToToken(t));
  }
  GxMemoryStream mem;
  auto w = PieceWriter(form, mem.File());
  // A memory stream that failed to open gives a null file; that and a failed write are both
  // reported as false.
  if (!mem.File() || !s.Write(*w)) return false;
  return Seal(mem.Str(), form, false, out);
}

// Assembles the file as head (tables), the chunks in the given order, then tail (end record). A
// chunk with bytes is used as is; one without is copied from old at its offset, so unchanged
// scripts can be reused from earlier file contents. offsets receives each chunk's start within the
// written file.
bool WriteChunkedCodeFile(const Program& prog, const std::vector<const Chunk*>& chunks, std::string_view old,
                          const std::string& path, char form, std::vector<uint64_t>& offsets, std::string& error) {
  // The tables and the end, written fresh.
  GxQor q;
  for (const ProgramLabel& l : prog.globalLabels) q.AddLabel(ToLabel(l.def, l.scriptName, 0));
  for (const ProgramVar& v : prog.globalVars) q.AddVariableDefinition(ToDefinition(v.def, v.scriptName));
  for (const BuiltinEntry& b : prog.builtins) {
    GxQorBuiltinDefinition d;
    d.m_Name = b.name;
    d.m_BuiltinIndex = b.index;
    // The builtin's maximum argument count goes into m_RelatedIndex, which Disassemble prints as
    // "max".
    d.m_RelatedIndex = b.maxArgs;
    d.m_BuiltinType = b.set;
    q.AddBuiltinDefinition(d);
  }
  Chunk head, tail;
  {
    GxMemoryStream mem;
    auto w = PieceWriter(form, mem.File());
    // The compressed form gets its header from GxStoreCompressedHeader, outside the compressed
    // body. The writer's own header is therefore written only for the other forms.
    if (form != 'Z') w->WriteHeader(GxContentMagicForForm(kQorMagicText, form).c_str(), kQorCodeVersion);
    // WriteTables is told how many script pieces will follow the head.
    if (!mem.File() || !q.WriteTables(*w, static_cast<uint32_t>(chunks.size()), false) || !Seal(mem.Str(), form, false, head)) {
      error = "cannot write the code file " + path;
      return false;
    }
  }
  {
    GxMemoryStream mem;
    auto w = PieceWriter(form, mem.File());
    // The tail is sealed as the last piece. In the compressed form it ends with Z_FINISH and
    // closes the deflate stream that the head and the chunks leave open.
    if (!mem.File() || !GxQor::WriteEnd(*w) || !Seal(mem.Str(), form, true, tail)) {
      error = "cannot write the code file " + path;
      return false;
    }
  }
  // Sizes and the check sum of the whole.
  uint64_t body = head.raw + tail.raw, stored = head.stored + tail.stored;
  // Checksums are combined in file order (head, each chunk, tail), because adler32_combine depends
  // on order and needs the length of the right-hand part.
  uLong adler = head.adler;
  for (const Chunk* c : chunks) {
    body += c->raw;
    stored += c->stored;
    adler = adler32_combine(adler, c->adler, static_cast<z_off_t>(c->raw));
  }
  adler = adler32_combine(adler, tail.adler, static_cast<z_off_t>(tail.raw));
  // body and stored+6 go into 32-bit header fields, which is why stored may reach only 0xFFFFFFF0.
  // The 6 is the two-byte zlib header plus the four-byte Adler-32 trailer added below.
  if (body > 0xFFFFFFFFu || stored > 0xFFFFFFF0u) {
    error = "the program is too large for one code file (4 GiB)";
    return false;
  }
  std::string out;
  out.reserve(static_cast<size_t>(stored) + kContentCompressedHeaderSize + 6);
  if (form == 'Z') {
    out.resize(kContentCompressedHeaderSize);
    const std::string magic = GxContentMagicForForm(kQorMagicText, 'Z');
    GxStoreCompressedHeader(reinterpret_cast<uint8_t*>(out.data()), magic.c_str(), kQorCodeVersion,
                            static_cast<uint32_t>(body), static_cast<uint32_t>(stored + 6));
    // The two header bytes are chosen by kChunkLevel, the same constant DeflatePiece compresses
    // with.
    out += kChunkLevel == 1 ? std::string_view("\x78\x01", 2) : std::string_view("\x78\x9c", 2);  // zlib header
  }
  out += head.bytes;
  offsets.clear();
  for (const Chunk* c : chunks) {
    // Each offset points at the chunk's first stored byte in out, counted after any compressed
    // header, zlib header and the head. These are the same whole-file coordinates that c->offset
    // uses for old.
    offsets.push_back(out.size());
    // A chunk with its own bytes, or an empty one, is written directly. Any other chunk is a
    // reused piece copied from old.
    if (!c->bytes.empty() || c->stored == 0) {
      out += c->bytes;
      continue;
    }
    // The offset is checked before the subtraction so it cannot wrap. Example: old of 100 bytes,
    // offset 90, stored 20 leaves only 10 bytes, which is fewer than 20, so this fails.
    if (c->offset > old.size() || old.size() - c->offset < c->stored) {
      error = "the previous code file changed while it was read; build again";
      return false;
    }
    out += old.substr(static_cast<size_t>(c->offset), c->stored);
  }
  out += tail.bytes;
  // The Adler-32 trailer is written highest byte first, closing the zlib stream.
  if (form == 'Z')
    for (int k = 3; k >= 0; --k) out.push_back(static_cast<char>(adler >> (8 * k)));

  std::error_code ec;
  fs::path target(path);
  // A failure to create directories is left in ec; it surfaces as fopen failing below. A
  // successful rename then clears ec.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  // Writing to a process-specific temporary name and then renaming replaces the target whole.
  // Readers never see a half-written file, and two concurrent builds do not share one temporary.
  std::string tmp = path + "." + std::to_string(::getpid()) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  bool ok = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose's result counts as well, since buffered data can fail when it is flushed.
  if (f) ok = std::fclose(f) == 0 && ok;
  if (ok) fs::rename(tmp, path, ec);
  if (!ok || ec) {
    fs::remove(tmp, ec);
    error = (ok ? "cannot replace the code file " : "cannot write the code file ") + path;
    return false;
  }
  return true;
}

// Builds every script into a fresh chunk and passes an empty old view. Seal sets stored from the
// bytes it keeps, so a fresh chunk never takes the copy-from-old path. chunks is sized once before
// any pointer is taken, so the pointers in refs stay valid.
bool WriteCodeFile(const Program& prog, const std::string& path, char form, std::string& error) {
  std::vector<Chunk> chunks(prog.scripts.size());
  std::vector<const Chunk*> refs;
  for (size_t k = 0; k < prog.scripts.size(); ++k) {
    if (!MakeChunk(*prog.scripts[k], form, chunks[k])) {
      error = "cannot write the code file " + path;
      return false;
    }
    refs.push_back(&chunks[k]);
  }
  std::vector<uint64_t> offsets;
  return WriteChunkedCodeFile(prog, refs, std::string_view(), path, form, offsets, error);
}

bool Disassemble(const std::string& path, std::string& out, std::string& error) {
  GxQor q;
  // The file is read back with the engine's own loader, so the listing reflects what the engine
  // reads.
  if (!q.LoadScriptCodeFromFile(path)) {
    error = "cannot read the code file " + path;
    return false;
  }
  // buf is shared by the var lambda and the loops; snprintf truncates anything past 256 bytes.
  char buf[256];
  out += "; global labels\n";
  for (const GxQorLabelDefinition& l : q.GetGlobalLabels().All())
    out += "*" + ToUtf8(l.m_Name) + " = " + ToUtf8(l.m_ScriptName) + ":" + std::to_string(l.m_Line + 1) + "." +
           std::to_string(l.m_Pos) + "\n";
  // Formats one definition: scope name, a size only when m_ArraySize is at least 0, a value only
  // when it is not null, then the defining script and its one-based line.
  auto var = [&](const GxQorVariableDefinition& d) {
    std::snprintf(buf, sizeof buf, " scope=%s", ToUtf8(GxQorScopeName(d.m_Scope)).c_str());
    std::string s = "$" + ToUtf8(d.m_Name) + buf;
    if (d.m_ArraySize >= 0) s += " size=" + std::to_string(d.m_ArraySize);
    if (!d.m_Value.IsNull()) {
      GxString dump;
      // The value is dumped with an empty name and fitted onto one listing line. Trailing newlines
      // are stripped, inner ones become spaces, and the dump's first character is dropped.
      GxQorVariableTable::DumpEntry(dump, u"", d.m_Value, 0);
      std::string v = ToUtf8(dump);
      while (!v.empty() && v.back() == '\n') v.pop_back();
      for (char& c : v)
        if (c == '\n') c = ' ';
      s += " value" + v.substr(1);
    }
    s += " (" + ToUtf8(d.m_ScriptName) + ":" + std::to_string(d.m_Line + 1) + ")";
    return s;
  };
  out += "; global variables\n";
  for (const GxQorVariableDefinition& d : q.GetVariableDefinitions()) out += var(d) + "\n";
  out += "; built-in functions\n";
  for (const GxQorBuiltinDefinition& b : q.GetBuiltinDefinitions()) {
    std::snprintf(buf, sizeof buf, "%4d %s (max %d, set %d)\n", b.m_BuiltinIndex, ToUtf8(b.m_Name).c_str(), b.m_RelatedIndex,
                  b.m_BuiltinType);
    out += buf;
  }
  // For each script: local labels (without a script name, since the heading gives it), static
  // variables, then each nonempty line under its one-based number. Empty lines are skipped, so
  // line numbers can jump.
  for (const auto& s : q.GetScripts()) {
    out += "\n; script " + ToUtf8(s->m_ScriptName) + "\n";
    for (const GxQorLabelDefinition& l : s->m_Labels.All())
      out += "*" + ToUtf8(l.m_Name) + " = " + std::to_string(l.m_Line + 1) + "." + std::to_string(l.m_Pos) + "\n";
    for (const GxQorVariableDefinition& d : s->m_VariableDefine) out += var(d) + "\n";
    for (size_t k = 0; k < s->m_Lines.size(); ++k) {
      const auto& toks = s->m_Lines[k].m_Tokens;
      if (toks.empty()) continue;
      std::snprintf(buf, sizeof buf, "%5zu:", k + 1);
      out += buf;
      for (const GxQorToken& g : toks) out += " " + TokenText(FromToken(g));
      out += "\n";
    }
  }
  return true;
}

}  // namespace qorc
