// The input is read as tokens, three bytes each: type, a small integer and
// a string selector; a type byte of 255 ends the line.
#include <memory>

#include "fuzz_qor_common.h"

namespace {

const char16_t* const kNames[] = {u"a", u"b", u"_", u"toint", u"strsub", u"go", u"gosub", u"return", u"@l", u"L"};

std::unique_ptr<GxQorScript> Decode(const uint8_t* data, size_t size) {
  auto s = std::make_unique<GxQorScript>();
  s->m_ScriptName = u"main";
  s->m_Lines.emplace_back();
  for (size_t i = 0; i + 2 < size; i += 3) {
    if (data[i] == 255) {
      s->m_Lines.emplace_back();
      continue;
    }
    uint32_t type = data[i] % 84;
    GxQorToken t = GxQorToken::MakeStr(type, kNames[data[i + 2] % 10], static_cast<int8_t>(data[i + 1]));
    if (type == QOR_TK_FLOAT) t = GxQorToken::MakeFloat(static_cast<int8_t>(data[i + 1]) / 4.0);
    if (data[i + 2] & 0x80) {
      int32_t line = (data[i + 1] >> 4) - 1, pos = (data[i + 1] & 15) - 1;
      for (int p = 0; p < 4; ++p) t.SetPosition(p, line + p % 2, pos);
    }
    s->m_Lines.back().m_Tokens.push_back(std::move(t));
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  FuzzMachine& m = FuzzMachine::Get();
  m.Start();
  FuzzQor& qor = m.qor;
  GxQorWorkerEx& worker = m.worker;
  FuzzBinder& binder = m.binder;
  std::unique_ptr<GxQorScript> script = Decode(data, size);
  const GxQorScript* s = script.get();
  qor.AddLabel({u"L", 0, 0, u"main", 0});
  qor.AddBuiltinDefinition({u"sp.lcg", 1, 0, 0});
  qor.AddScript(std::move(script));
  worker.Reset();

  // every line compiled as an expression and as an element list, with the
  // flags the input's length picks (each input tries one set)
  const uint32_t flags = (size % 4 == 0) ? 0u : (1u << ((size % 4) == 1 ? 0 : (size % 4) == 2 ? 2 : 3));
  for (size_t l = 0; l < s->m_Lines.size() && l < 64; ++l) {
    GxQorOpcodeList code;
    GxQorRunPos end;
    qor.CompileExpression(*s, code, GxQorRunPos{static_cast<int32_t>(l), 0}, end, flags);
    GxQorOpcodeList list;
    qor.CompileElementList(*s, list, GxQorRunPos{static_cast<int32_t>(l), 0}, end, flags);
  }
  // and run as a program: a few steps per line show all it does (loops and
  // lines that fail again after each reset only repeat themselves)
  if (worker.Goto(u"L", nullptr)) FuzzRun(qor, worker, binder, 32);
  // the machine on the raw bytes as code
  GxQorOpcodeList raw;
  for (size_t i = 0; i + 1 < size && raw.size() < 256; i += 2) {
    if (data[i] & 1) raw.push_back(GxQorVariable::Opcode(data[i + 1] % 56));
    else raw.push_back(GxQorVariable::Int(static_cast<int8_t>(data[i + 1])));
  }
  worker.ClearStacks();
  if (worker.Goto(u"L", nullptr)) worker.Exec_Opcode(raw, true, &binder);
  return 0;
}
