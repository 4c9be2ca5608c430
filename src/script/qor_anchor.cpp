#include "script/qor_anchor.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "content/content.h"
#include "script/qor.h"

namespace {

// FNV-1a, 64 bits: stable across runs and builds (the hashes are stored in
// saved games).
class Hasher {
 public:
  void Bytes(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
      m_H ^= p[i];
      m_H *= 0x100000001b3ull;
    }
  }
  template <typename T>
  void Value(T v) {
    uint8_t b[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
    Bytes(b, sizeof(T));
  }
  void Text(const GxString& s) {
    Value(static_cast<uint32_t>(s.size()));
    for (char16_t c : s) Value(static_cast<uint16_t>(c));
  }
  uint64_t Get() const { return m_H; }

 private:
  uint64_t m_H = 0xcbf29ce484222325ull;
};

bool IsBuiltinName(uint32_t type) {
  return type == QOR_TK_BUILTIN || type == QOR_TK_WORD || type == QOR_TK_BUILTIN_DECL;
}

// The statement lines (lines with tokens) of a script, with their hashes,
// and the index of each line among them.
struct StatementLines {
  std::vector<int32_t> m_Lines;        // compact index -> line index
  std::vector<uint64_t> m_Hashes;      // compact index -> line hash
  std::vector<int32_t> m_CompactOf;    // line index -> compact index of the line or the next statement line

  explicit StatementLines(const GxQorScript& s) {
    m_CompactOf.resize(s.m_Lines.size() + 1);
    for (size_t l = 0; l < s.m_Lines.size(); ++l) {
      m_CompactOf[l] = static_cast<int32_t>(m_Lines.size());
      if (s.m_Lines[l].m_Tokens.empty()) continue;
      m_Lines.push_back(static_cast<int32_t>(l));
      m_Hashes.push_back(GxQorLineHash(s.m_Lines[l]));
    }
    m_CompactOf[s.m_Lines.size()] = static_cast<int32_t>(m_Lines.size());
  }
  int32_t Count() const { return static_cast<int32_t>(m_Lines.size()); }
  // Compact index of a line (the next statement line for an empty one).
  int32_t CompactOf(int32_t line) const {
    if (line < 0) return 0;
    if (static_cast<size_t>(line) >= m_CompactOf.size()) return Count();
    return m_CompactOf[static_cast<size_t>(line)];
  }
  uint64_t HashAt(int32_t c) const { return c >= 0 && c < Count() ? m_Hashes[static_cast<size_t>(c)] : 0; }
};

// A label of the script and where execution really starts at it.
struct LabelPlace {
  const GxQorLabelDefinition* m_Def;
  GxQorRunPos m_Start;  // normalized
};

std::vector<LabelPlace> LabelsOf(const GxQor& qor, const GxQorScript& s) {
  std::vector<LabelPlace> out;
  auto add = [&](const GxQorLabelDefinition& d) {
    GxQorRunPos p{d.m_Line, d.m_Pos};
    s.Normalize(p);
    out.push_back({&d, p});
  };
  for (const GxQorLabelDefinition& d : qor.GetGlobalLabels().All())
    if (d.m_ScriptName == s.m_ScriptName && qor.FindLabel(d.m_Name, &s) == &d) add(d);
  for (const GxQorLabelDefinition& d : s.m_Labels.All()) add(d);
  // in script order; a global label before a local one at the same place
  std::stable_sort(out.begin(), out.end(), [](const LabelPlace& a, const LabelPlace& b) {
    return a.m_Start.m_Line != b.m_Start.m_Line ? a.m_Start.m_Line < b.m_Start.m_Line
                                                : a.m_Start.m_Pos < b.m_Start.m_Pos;
  });
  return out;
}

// The last label whose start lies at or before the line, or null.
const LabelPlace* LabelBefore(const std::vector<LabelPlace>& labels, int32_t line) {
  const LabelPlace* best = nullptr;
  for (const LabelPlace& l : labels) {
    if (l.m_Start.m_Line > line) break;
    best = &l;
  }
  return best;
}

GxString TextOfLine(const GxQorScriptStep& line) {
  if (line.m_Tokens.size() == 1 && line.m_Tokens[0].GetType() == QOR_TK_TEXT) return line.m_Tokens[0].m_Str;
  return GxString();
}

// The shape of a command line: its token types and command names, without
// the values (a corrected argument keeps the shape).
uint64_t ShapeHash(const GxQorScriptStep& line) {
  if (line.m_Tokens.empty()) return 0;
  Hasher h;
  for (const GxQorToken& t : line.m_Tokens) {
    h.Value(t.GetType());
    if (IsBuiltinName(t.GetType())) h.Text(t.m_Str);
  }
  return h.Get() ? h.Get() : 1;
}

// A line the writer may have corrected: a text line with at least half of
// the saved text in common, or a command line of the same shape.
bool LineSimilar(const GxQorAnchor& a, const GxQorScriptStep& line) {
  if (!a.m_LineText.empty()) return GxQorTextSimilarity(a.m_LineText, TextOfLine(line)) >= 0.5;
  return a.m_ShapeHash != 0 && TextOfLine(line).empty() && ShapeHash(line) == a.m_ShapeHash;
}

constexpr int kWeights[GxQorAnchor::kContext] = {4, 3, 2, 1};

struct Candidate {
  const GxQorScript* m_Script = nullptr;
  int32_t m_Compact = -1;
  int m_Score = -1;
  int64_t m_Distance = std::numeric_limits<int64_t>::max();
};

}  // namespace

uint64_t GxQorLineHash(const GxQorScriptStep& line) {
  if (line.m_Tokens.empty()) return 0;
  Hasher h;
  h.Value(static_cast<uint32_t>(line.m_Tokens.size()));
  for (const GxQorToken& t : line.m_Tokens) {
    h.Value(t.m_TokenTypeAndScope);
    if (!IsBuiltinName(t.GetType())) h.Value(t.m_Int);
    h.Text(t.m_Str);
  }
  // 0 stands for "no line"
  return h.Get() ? h.Get() : 1;
}

uint64_t GxQorScriptHash(const GxQorScript& s) {
  Hasher h;
  h.Text(s.m_ScriptName);
  h.Value(static_cast<uint64_t>(s.m_Lines.size()));
  for (const GxQorScriptStep& line : s.m_Lines) {
    h.Value(static_cast<uint32_t>(line.m_Tokens.size()));
    for (const GxQorToken& t : line.m_Tokens) {
      h.Value(t.m_Flags);
      h.Value(t.m_TokenTypeAndScope);
      h.Value(t.m_Int);
      if (t.HasPositions())
        for (const GxQorRunPos& p : t.m_Positions) {
          h.Value(p.m_Line);
          h.Value(p.m_Pos);
        }
      h.Text(t.m_Str);
    }
  }
  for (const GxQorLabelDefinition& l : s.m_Labels.All()) {
    h.Text(l.m_Name);
    h.Value(l.m_Line);
    h.Value(l.m_Pos);
  }
  return h.Get();
}

double GxQorTextSimilarity(const GxString& a, const GxString& b) {
  if (a == b) return 1.0;
  const size_t n = a.size(), m = b.size();
  if (n == 0 || m == 0) return 0.0;
  // texts far apart in length cannot reach one half; skip the table
  if (std::max(n, m) > 2 * std::min(n, m) + 2) return 0.0;
  std::vector<uint32_t> row(m + 1);
  for (size_t j = 0; j <= m; ++j) row[j] = static_cast<uint32_t>(j);
  for (size_t i = 1; i <= n; ++i) {
    uint32_t diag = row[0];
    row[0] = static_cast<uint32_t>(i);
    for (size_t j = 1; j <= m; ++j) {
      const uint32_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0u : 1u)});
      diag = up;
    }
  }
  return 1.0 - static_cast<double>(row[m]) / static_cast<double>(std::max(n, m));
}

GxQorAnchor GxQorMakeAnchor(const GxQor& qor, const GxQorScriptPos& position) {
  GxQorAnchor a;
  a.m_ScriptName = position.m_ScriptName;
  a.m_Position = {position.m_Line, position.m_Pos};
  const GxQorScript* s = qor.FindScript(position.m_ScriptName);
  if (!s) return a;
  a.m_ScriptHash = GxQorScriptHash(*s);
  const StatementLines lines(*s);
  GxQorRunPos p = position;
  s->Normalize(p);
  const std::vector<LabelPlace> labels = LabelsOf(qor, *s);

  int32_t saved = -1;  // compact index of the saved line
  if (s->IsEnd(p)) {
    saved = lines.Count() - 1;
    a.m_Steps = -1;
  } else {
    const int32_t at = lines.CompactOf(p.m_Line);
    if (p.m_Pos > 0 || at == 0) {
      saved = at;
      a.m_Steps = 0;
    } else {
      saved = at - 1;
      a.m_Steps = 1;
    }
    for (const LabelPlace& l : labels)
      if (l.m_Start == p) {
        a.m_AtLabel = true;
        a.m_Label = l.m_Def->m_Name;
        break;
      }
  }
  if (saved < 0) return a;  // a script without statements
  const int32_t line = lines.m_Lines[static_cast<size_t>(saved)];
  a.m_SavedLine = line;
  a.m_LineHash = lines.HashAt(saved);
  a.m_LineText = TextOfLine(s->m_Lines[static_cast<size_t>(line)]);
  a.m_ShapeHash = ShapeHash(s->m_Lines[static_cast<size_t>(line)]);
  for (int i = 1; i <= GxQorAnchor::kContext; ++i) {
    if (saved - i >= 0) a.m_Before.push_back(lines.HashAt(saved - i));
    if (saved + i < lines.Count()) a.m_After.push_back(lines.HashAt(saved + i));
  }
  if (!a.m_AtLabel) {
    if (const LabelPlace* l = LabelBefore(labels, line)) {
      a.m_Label = l->m_Def->m_Name;
      a.m_LabelOffset = saved - lines.CompactOf(l->m_Start.m_Line);
    }
  }
  return a;
}

std::vector<GxQorAnchor> GxQorMakeStackAnchors(const GxQor& qor, const GxQorExecStack& stack) {
  std::vector<GxQorAnchor> out;
  out.reserve(stack.size());
  for (const GxQorExecStackElement& f : stack) out.push_back(GxQorMakeAnchor(qor, f.m_Pos));
  return out;
}

namespace {

// The label the anchor names, looked up as the worker would from the
// anchor's script.
const GxQorLabelDefinition* FindSavedLabel(const GxQor& qor, const GxQorAnchor& a) {
  if (a.m_Label.empty()) return nullptr;
  return qor.FindLabel(a.m_Label, qor.FindScript(a.m_ScriptName));
}

// Scores every statement line of a script as the saved line; keeps the best
// acceptable one in best.
void ScoreScript(const GxQor& qor, const GxQorAnchor& a, const GxQorScript& s, Candidate& best) {
  const StatementLines lines(s);
  const std::vector<LabelPlace> labels = LabelsOf(qor, s);
  // where the line is expected: its label plus the offset, else its old index
  int64_t expected = a.m_SavedLine >= 0 ? lines.CompactOf(a.m_SavedLine) : 0;
  for (const LabelPlace& l : labels)
    if (l.m_Def->m_Name == a.m_Label) expected = lines.CompactOf(l.m_Start.m_Line) + a.m_LabelOffset;
  int exactCount = 0;
  for (int32_t c = 0; c < lines.Count(); ++c) exactCount += lines.HashAt(c) == a.m_LineHash;

  size_t labelIndex = 0;
  const LabelPlace* label = nullptr;
  for (int32_t c = 0; c < lines.Count(); ++c) {
    const int32_t line = lines.m_Lines[static_cast<size_t>(c)];
    while (labelIndex < labels.size() && labels[labelIndex].m_Start.m_Line <= line) label = &labels[labelIndex++];
    int before = 0, after = 0;
    for (size_t i = 0; i < a.m_Before.size(); ++i)
      if (lines.HashAt(c - 1 - static_cast<int32_t>(i)) == a.m_Before[i]) before += kWeights[i];
    for (size_t i = 0; i < a.m_After.size(); ++i)
      if (lines.HashAt(c + 1 + static_cast<int32_t>(i)) == a.m_After[i]) after += kWeights[i];
    const bool sameLabel = !a.m_Label.empty() && label && label->m_Def->m_Name == a.m_Label;
    const int labelScore = sameLabel ? (c - lines.CompactOf(label->m_Start.m_Line) == a.m_LabelOffset ? 6 : 4) : 0;
    const bool exact = lines.HashAt(c) == a.m_LineHash;
    bool accept = false;
    int score = before + after + labelScore;
    if (exact) {
      // the line itself plus some agreement around it; a scenario text that
      // occurs once in the script is evidence enough on its own
      accept = before + after + labelScore >= 3 || (exactCount == 1 && !a.m_LineText.empty());
      score += 10;
    } else {
      // a corrected line: the same kind of line with its neighbours on both
      // sides still in place
      accept = before > 0 && after > 0 && before + after >= 8 && LineSimilar(a, s.m_Lines[static_cast<size_t>(line)]);
    }
    if (!accept) continue;
    const int64_t distance = std::llabs(c - expected);
    if (score > best.m_Score || (score == best.m_Score && distance < best.m_Distance)) {
      best.m_Script = &s;
      best.m_Compact = c;
      best.m_Score = score;
      best.m_Distance = distance;
    }
  }
}

// The position m_Steps statement lines after the found line.
GxQorScriptPos PositionAfter(const GxQorAnchor& a, const GxQorScript& s, int32_t foundLine, bool exact) {
  GxQorScriptPos out;
  out.m_ScriptName = s.m_ScriptName;
  if (a.m_Steps < 0) {
    out.m_Line = static_cast<int32_t>(s.m_Lines.size());
    out.m_Pos = 0;
    return out;
  }
  out.m_Line = foundLine;
  if (a.m_Steps == 0) {
    // inside the line: the same token when the line is unchanged
    out.m_Pos = exact ? a.m_Position.m_Pos : 0;
    s.Normalize(out);
    return out;
  }
  out.m_Pos = static_cast<int32_t>(s.m_Lines[static_cast<size_t>(foundLine)].m_Tokens.size()) - 1;
  s.Advance(out);
  return out;
}

}  // namespace

GxQorAnchorResult GxQorFindAnchor(const GxQor& qor, const GxQorAnchor& a) {
  GxQorAnchorResult r;
  const GxQorScript* s = qor.FindScript(a.m_ScriptName);
  if (s && GxQorScriptHash(*s) == a.m_ScriptHash) {
    r.m_Match = GxQorAnchorMatch::Same;
    r.m_Position.m_ScriptName = a.m_ScriptName;
    r.m_Position.m_Line = a.m_Position.m_Line;
    r.m_Position.m_Pos = a.m_Position.m_Pos;
    r.m_FoundLine = a.m_SavedLine;
    return r;
  }
  const GxQorLabelDefinition* label = FindSavedLabel(qor, a);
  if (a.m_AtLabel && label) {
    r.m_Match = GxQorAnchorMatch::Moved;
    r.m_Position.m_ScriptName = label->m_ScriptName;
    r.m_Position.m_Line = label->m_Line;
    r.m_Position.m_Pos = label->m_Pos;
    r.m_FoundLine = label->m_Line;
    return r;
  }
  if (a.m_LineHash != 0) {
    Candidate best;
    if (s) ScoreScript(qor, a, *s, best);
    // a scene moved into another script: its label went with it
    if (label && (!s || label->m_ScriptName != s->m_ScriptName))
      if (const GxQorScript* other = qor.FindScript(label->m_ScriptName)) ScoreScript(qor, a, *other, best);
    if (best.m_Script) {
      const StatementLines lines(*best.m_Script);
      const int32_t line = lines.m_Lines[static_cast<size_t>(best.m_Compact)];
      const bool exact = lines.HashAt(best.m_Compact) == a.m_LineHash;
      r.m_Match = GxQorAnchorMatch::Moved;
      r.m_FoundLine = line;
      r.m_Position = PositionAfter(a, *best.m_Script, line, exact);
      return r;
    }
  }
  if (label) {
    r.m_Match = GxQorAnchorMatch::AtLabel;
    r.m_Position.m_ScriptName = label->m_ScriptName;
    r.m_Position.m_Line = label->m_Line;
    r.m_Position.m_Pos = label->m_Pos;
    return r;
  }
  r.m_Match = GxQorAnchorMatch::Lost;
  return r;
}

// ------------------------------------------------------------------ stream

bool GxQorAnchor::Write(GxContentWriterBase& w) const {
  bool ok = w.Write("m_ScriptName", m_ScriptName);
  ok &= w.Write("m_ScriptHash", static_cast<GxU64>(m_ScriptHash));
  ok &= w.Write("m_Line", static_cast<GxS32>(m_Position.m_Line));
  ok &= w.Write("m_Pos", static_cast<GxS32>(m_Position.m_Pos));
  ok &= w.Write("m_SavedLine", static_cast<GxS32>(m_SavedLine));
  ok &= w.Write("m_Steps", static_cast<GxS32>(m_Steps));
  ok &= w.Write("m_LineHash", static_cast<GxU64>(m_LineHash));
  ok &= w.Write("m_LineText", m_LineText);
  ok &= w.Write("m_ShapeHash", static_cast<GxU64>(m_ShapeHash));
  auto hashes = [&](const char* name, const std::vector<uint64_t>& v) {
    bool good = w.WriteListBegin(name, "GxU64", static_cast<uint32_t>(v.size()));
    for (uint64_t h : v) good &= w.Write("Value", static_cast<GxU64>(h));
    return good && w.WriteListEnd();
  };
  ok &= hashes("m_Before", m_Before);
  ok &= hashes("m_After", m_After);
  ok &= w.Write("m_Label", m_Label);
  ok &= w.Write("m_LabelOffset", static_cast<GxS32>(m_LabelOffset));
  ok &= w.Write("m_AtLabel", static_cast<GxBool>(m_AtLabel));
  return ok;
}

bool GxQorAnchor::Read(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  m_ScriptName = r.ReadWString("m_ScriptName");
  m_ScriptHash = r.GetU64("m_ScriptHash");
  m_Position.m_Line = r.GetS32("m_Line");
  m_Position.m_Pos = r.GetS32("m_Pos");
  m_SavedLine = r.GetS32("m_SavedLine");
  m_Steps = r.GetS32("m_Steps");
  m_LineHash = r.GetU64("m_LineHash");
  m_LineText = r.ReadWString("m_LineText");
  m_ShapeHash = r.GetU64("m_ShapeHash");
  auto hashes = [&](const char* name, std::vector<uint64_t>& v) {
    v.clear();
    uint32_t n = 0;
    if (!r.ReadListBegin(name, n)) return false;
    // more context than the writer keeps is a broken record
    if (n > static_cast<uint32_t>(kContext)) return false;
    for (uint32_t i = 0; i < n; ++i) v.push_back(r.GetU64("Value"));
    return r.ReadListEnd();
  };
  if (!hashes("m_Before", m_Before) || !hashes("m_After", m_After)) return false;
  m_Label = r.ReadWString("m_Label");
  m_LabelOffset = r.GetS32("m_LabelOffset");
  m_AtLabel = r.GetBool("m_AtLabel");
  if (m_Steps < -1 || m_Steps > 1) return false;
  return r.GetErrorCount() == before;
}
