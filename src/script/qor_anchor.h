// Script anchors: what identifies a place in the scenario well enough to
// find it again after the scripts were edited and recompiled. A saved game
// keeps one anchor per frame of the worker's exec stack; when the program
// it is loaded into differs, each position is looked up again by the line
// it followed, that line's neighbours and its label. See docs/saves.md.
#pragma once

#include <cstdint>
#include <vector>

#include "base/gxstring.h"
#include "script/qor_code.h"
#include "script/qor_worker.h"

class GxContentReaderBase;
class GxContentWriterBase;
class GxQor;

// Hash of everything in a script (tokens with their positions, the local
// labels and the line count): equal hashes mean the position needs no
// looking up.
uint64_t GxQorScriptHash(const GxQorScript& script);
// Hash of one token line as written by the writer: token types, scopes,
// numbers and texts, without the jump positions (they move when lines are
// inserted above) and without built-in table indices (they move when
// declarations change). 0 for an empty line.
uint64_t GxQorLineHash(const GxQorScriptStep& line);

// One place: a run position and its context in the program it was taken in.
struct GxQorAnchor {
  static constexpr int kContext = 4;  // neighbouring statement lines kept on each side

  GxString m_ScriptName;
  uint64_t m_ScriptHash = 0;
  GxQorRunPos m_Position;      // as saved
  // The statement line the position follows (the message shown, the
  // command that waits, the call that returns here); the position is
  // m_Steps statement lines after it: 0 on the line itself (a position
  // inside the line), 1 at the start of the next one, -1 at the end of the
  // script.
  int32_t m_SavedLine = -1;
  int32_t m_Steps = 0;
  uint64_t m_LineHash = 0;
  GxString m_LineText;         // the scenario text of that line, or "" for other lines
  uint64_t m_ShapeHash = 0;    // token types and command names of that line (without values)
  std::vector<uint64_t> m_Before;  // hashes of the statement lines before it, nearest first
  std::vector<uint64_t> m_After;   // and after it
  GxString m_Label;            // the nearest label at or before it ("" none)
  int32_t m_LabelOffset = 0;   // statement lines from that label to the saved line
  bool m_AtLabel = false;      // the position is the label's own position

  bool Write(GxContentWriterBase& writer) const;
  bool Read(GxContentReaderBase& reader);
};

// The anchor of a position in the program. A script the program lacks
// gives an anchor with only the name and the position.
GxQorAnchor GxQorMakeAnchor(const GxQor& qor, const GxQorScriptPos& position);

enum class GxQorAnchorMatch {
  Same,     // the script is unchanged: the position stands
  Moved,    // the saved line was found again (maybe corrected, maybe moved)
  AtLabel,  // the saved line is gone; the position is its label
  Lost,     // neither the line nor its label exists any more
};

struct GxQorAnchorResult {
  GxQorAnchorMatch m_Match = GxQorAnchorMatch::Lost;
  GxQorScriptPos m_Position;   // where to resume (not for Lost)
  int32_t m_FoundLine = -1;    // the saved line's index in the new script (Moved)
};

// Looks the anchor up in the program. Searches the script of the same name
// and, when the saved label now lives in another script, that one too.
GxQorAnchorResult GxQorFindAnchor(const GxQor& qor, const GxQorAnchor& anchor);

// The anchors of every frame of an exec stack, bottom first.
std::vector<GxQorAnchor> GxQorMakeStackAnchors(const GxQor& qor, const GxQorExecStack& stack);

// How similar two texts are, 0 (nothing in common) to 1 (equal): one minus
// the edit distance over the longer length, in UTF-16 units.
double GxQorTextSimilarity(const GxString& a, const GxString& b);
