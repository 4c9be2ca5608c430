// Writing the code file through the script engine's own tables and writer,
// and reading one back for disassembly.
#include <unistd.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/gxstring.h"
#include "qorc.h"
#include "qorc_lex.h"
#include "script/qor.h"

namespace fs = std::filesystem;

namespace qorc {

namespace {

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
      std::memcpy(&d, &t.ival, sizeof d);
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.17g", d);
      s = buf;
      if (s.find_first_of(".en") == std::string::npos) s += ".0";
      break;
    }
    case 5: s = Quote(t.str); break;
    case 7: s = "*" + ToUtf8(t.str); break;
    case 8: s = "TEXT:" + ToUtf8(t.str); break;
    case 9: s = "$" + ToUtf8(t.str); break;
    case 10: s = "$" + ToUtf8(t.str) + "[]"; break;
    case 27: s = "IF(cond=" + PosText(t.pos[1]) + ")"; break;
    case 28: s = t.pos[1].line < 0 ? "ELSE" : "ELSE(cond=" + PosText(t.pos[1]) + ")"; break;
    case 36: s = "{(end=" + PosText(t.pos[0]) + ")"; break;
    case 37: s = "}(" + std::to_string(t.ival) + ")"; break;
    default: s = ToUtf8(GxQorTokenTypeName(t.type)); break;
  }
  if (t.type == 20) s = "EXPR";
  if ((t.type == 9 || t.type == 10) && t.scope) s += "@" + std::to_string(t.scope);
  return s;
}

bool WriteCodeFile(const Program& prog, const std::string& path, char form, std::string& error) {
  GxQor q;
  for (const ProgramLabel& l : prog.globalLabels) {
    GxQorLabelDefinition d;
    d.m_Name = l.def.name;
    d.m_Line = l.def.line;
    d.m_Pos = l.def.pos;
    d.m_ScriptName = l.scriptName;
    d.m_Scope = 0;
    q.AddLabel(d);
  }
  for (const ProgramVar& v : prog.globalVars) q.AddVariableDefinition(ToDefinition(v.def, v.scriptName));
  for (const BuiltinEntry& b : prog.builtins) {
    GxQorBuiltinDefinition d;
    d.m_Name = b.name;
    d.m_BuiltinIndex = b.index;
    d.m_RelatedIndex = b.maxArgs;
    d.m_BuiltinType = b.set;
    q.AddBuiltinDefinition(d);
  }
  for (const Unit* u : prog.scripts) {
    auto s = std::make_unique<GxQorScript>();
    s->m_ScriptName = u->scriptName;
    for (const LabelDef& l : u->localLabels) {
      GxQorLabelDefinition d;
      d.m_Name = l.name;
      d.m_Line = l.line;
      d.m_Pos = l.pos;
      d.m_ScriptName = u->scriptName;
      d.m_Scope = 1;
      s->m_Labels.Add(d);
    }
    for (const VarDef& v : u->staticVars) s->m_VariableDefine.push_back(ToDefinition(v, u->scriptName));
    s->m_Lines.resize(u->lines.size());
    for (size_t k = 0; k < u->lines.size(); ++k) {
      auto& dst = s->m_Lines[k].m_Tokens;
      dst.reserve(u->lines[k].tokens.size());
      for (const Token& t : u->lines[k].tokens) dst.push_back(ToToken(t));
    }
    q.AddScript(std::move(s));
  }
  std::error_code ec;
  fs::path out(path);
  if (out.has_parent_path()) fs::create_directories(out.parent_path(), ec);
  std::string tmp = path + "." + std::to_string(::getpid()) + ".tmp";
  if (!q.WriteScriptCodeFile(tmp, form)) {
    fs::remove(tmp, ec);
    error = "cannot write the code file " + path;
    return false;
  }
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp, ec);
    error = "cannot replace the code file " + path;
    return false;
  }
  return true;
}

bool Disassemble(const std::string& path, std::string& out, std::string& error) {
  GxQor q;
  if (!q.LoadScriptCodeFromFile(path)) {
    error = "cannot read the code file " + path;
    return false;
  }
  char buf[256];
  out += "; global labels\n";
  for (const GxQorLabelDefinition& l : q.GetGlobalLabels().All())
    out += "*" + ToUtf8(l.m_Name) + " = " + ToUtf8(l.m_ScriptName) + ":" + std::to_string(l.m_Line + 1) + "." +
           std::to_string(l.m_Pos) + "\n";
  auto var = [&](const GxQorVariableDefinition& d) {
    std::snprintf(buf, sizeof buf, " scope=%s", ToUtf8(GxQorScopeName(d.m_Scope)).c_str());
    std::string s = "$" + ToUtf8(d.m_Name) + buf;
    if (d.m_ArraySize >= 0) s += " size=" + std::to_string(d.m_ArraySize);
    if (!d.m_Value.IsNull()) {
      GxString dump;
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
