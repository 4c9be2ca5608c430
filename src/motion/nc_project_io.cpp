// The stored form of motion projects.
//
// Order: the project name and the nine issuable IDs, the motion groups with
// their motions, the stage list (a count only), then the image set names.
// A motion holds its fields, its layers, the sound track, four event tracks
// and the layer tree; a layer its 21 fields and eleven tracks (lists named
// ""). In the file m_StencilMode and m_StencilTestEnable come before
// m_ViewMode, m_BlendMode and m_FilterMode.
//
// Reading follows the engine's rule for broken bodies: each group, motion and
// layer checks the reader's error count first and reads nothing once it is
// not 0 (a motion checks again after its layers, a layer after its fields),
// so one bad value leaves everything read before it in place. Lists stop
// taking records at the first error, so a broken count cannot make millions
// of empty ones.
#include "base/log.h"
#include "motion/nc_project.h"

namespace {

// The layer tree's nesting limit: deeper files are refused rather than
// recursed into (and gncbuild never writes them).
constexpr int kMaxTreeDepth = 256;

// Every guard and list loop in this file tests this one condition; reading stops only where such a
// guard is placed.
bool Ok(GxContentReaderBase& r) { return r.GetErrorCount() == 0; }

// --- reading ------------------------------------------------------------------------------

void ReadKey(GxContentReaderBase& r, GxNcImageKey& k) {
  // Fields are read in exactly the order Writer::Key writes them; moving one on either side shifts
  // every value after it.
  r.Read("m_Time", k.m_Time);
  k.m_ImageSetName = r.ReadWString("m_ImageSetName");
  k.m_ImageFileName = r.ReadWString("m_ImageFileName");
  k.m_MotionGroupName = r.ReadWString("m_MotionGroupName");
  k.m_MotionName = r.ReadWString("m_MotionName");
  r.Read("m_PatternIndex", k.m_PatternIndex);
  r.Read("m_Width", k.m_Width);
  r.Read("m_Height", k.m_Height);
  r.Read("m_OffsetFrame", k.m_OffsetFrame);
  r.Read("m_LoopMode", k.m_LoopMode);
  r.Read("m_InterMode", k.m_InterMode);
  r.Read("m_InterParam0", k.m_InterParam0);
  r.Read("m_InterParam1", k.m_InterParam1);
  r.Read("m_Selected", k.m_Selected);
}

// Serves all four value tracks; the Read overload for m_Value is chosen by T.
template <class T>
void ReadKey(GxContentReaderBase& r, GxNcValueKey<T>& k) {
  r.Read("m_Time", k.m_Time);
  r.Read("m_Value", k.m_Value);
  r.Read("m_InterMode", k.m_InterMode);
  r.Read("m_InterParam0", k.m_InterParam0);
  r.Read("m_InterParam1", k.m_InterParam1);
  r.Read("m_Selected", k.m_Selected);
}

void ReadKey(GxContentReaderBase& r, GxNcVertexKey& k) {
  r.Read("m_Time", k.m_Time);
  // All five vectors share the name "m_Value" and are read in array order: the four corners, then
  // the centre.
  for (GxVector4& v : k.m_Value) r.Read("m_Value", v);
  r.Read("m_InterMode", k.m_InterMode);
  r.Read("m_InterParam0", k.m_InterParam0);
  r.Read("m_InterParam1", k.m_InterParam1);
  r.Read("m_Selected", k.m_Selected);
  r.Read("m_SelectedLocalFlags", k.m_SelectedLocalFlags);
}

void ReadKey(GxContentReaderBase& r, GxNcSoundKey& k) {
  r.Read("m_Time", k.m_Time);
  k.m_SoundName = r.ReadWString("m_SoundName");
  r.Read("m_InterMode", k.m_InterMode);
  r.Read("m_Selected", k.m_Selected);
}

void ReadKey(GxContentReaderBase& r, GxNcEventKey& k) {
  r.Read("m_Time", k.m_Time);
  r.Read("m_EventID", k.m_EventID);
  r.Read("m_AfterCallFlag", k.m_AfterCallFlag);
  k.m_Param = r.ReadWString("m_Param");
  r.Read("m_InterMode", k.m_InterMode);
  r.Read("m_InterParam0", k.m_InterParam0);
  r.Read("m_InterParam1", k.m_InterParam1);
  r.Read("m_Selected", k.m_Selected);
}

// Keys are appended, not replacing what the track held. If the list cannot be opened the track is
// left as it was and no list end is read.
template <class Key>
void ReadTrack(GxContentReaderBase& r, std::vector<Key>& track) {
  uint32_t n = 0;
  if (!r.ReadListBegin("", n)) return;
  // With a stored count of 1000000 and an error in the first key, one key is appended and the loop
  // stops.
  for (uint32_t i = 0; i < n && Ok(r); ++i) {
    r.ReadListItemBegin();
    // The key is appended before it is read, so a key broken part way stays in the track with its
    // later fields at their defaults.
    ReadKey(r, track.emplace_back());
    r.ReadListItemEnd();
  }
  r.ReadListEnd();
}

void ReadLayer(GxContentReaderBase& r, GxNcLayer& l) {
  // A layer is still appended by the caller when this returns at once; it keeps its default field
  // values.
  if (!Ok(r)) return;
  l.m_LayerName = r.ReadWString("m_LayerName");
  l.m_EnumName = r.ReadWString("m_EnumName");
  r.Read("m_LayerID", l.m_LayerID);
  r.Read("m_LastTime", l.m_LastTime);
  r.Read("m_LoopMode", l.m_LoopMode);
  r.Read("m_LayerType", l.m_LayerType);
  r.Read("m_AttachIndex", l.m_AttachIndex);
  r.Read("m_VertexCount", l.m_VertexCount);
  r.Read("m_EditLock", l.m_EditLock);
  r.Read("m_EditVisible", l.m_EditVisible);
  r.Read("m_LightEnable", l.m_LightEnable);
  r.Read("m_AlphaTestEnable", l.m_AlphaTestEnable);
  r.Read("m_ZWriteEnable", l.m_ZWriteEnable);
  r.Read("m_ZTestEnable", l.m_ZTestEnable);
  // The two stencil fields come before the view, blend and filter modes here as in Writer::Layer.
  r.Read("m_StencilMode", l.m_StencilMode);
  r.Read("m_StencilTestEnable", l.m_StencilTestEnable);
  r.Read("m_ViewMode", l.m_ViewMode);
  r.Read("m_BlendMode", l.m_BlendMode);
  r.Read("m_FilterMode", l.m_FilterMode);
  r.Read("m_Selected", l.m_Selected);
  r.Read("m_Expanded", l.m_Expanded);
  // A layer whose fields failed gets no tracks at all.
  if (!Ok(r)) return;
  // Tracks 1 to 11 in order, matching the header's numbering and Writer::Layer.
  ReadTrack(r, l.m_ImageTrack);
  ReadTrack(r, l.m_PositionTrack);
  ReadTrack(r, l.m_ScaleTrack);
  ReadTrack(r, l.m_RotationTrack);
  ReadTrack(r, l.m_PivotTrack);
  ReadTrack(r, l.m_ScaleMulTrack);
  ReadTrack(r, l.m_OpacityTrack);
  ReadTrack(r, l.m_VisibilityTrack);
  ReadTrack(r, l.m_VertexOffsetTrack);
  ReadTrack(r, l.m_VertexColorTrack);
  ReadTrack(r, l.m_TexShiftTrack);
}

// The strata of one sibling run: each becomes the parent's first child (or
// the first root) and the next ones follow it, so file order is kept.
bool ReadStrata(GxContentReaderBase& r, GxSimpleTree& tree, GxNcLayerNode* parent, int depth) {
  // Roots are read at depth 1, so 256 nested levels are accepted and a 257th is refused; a false
  // return aborts every enclosing call.
  if (depth > kMaxTreeDepth) {
    LogError(u"GxNcProject/LayerTree nested deeper than %d levels\n", kMaxTreeDepth);
    return false;
  }
  GxNcLayerNode* prev = nullptr;
  // A run ends at the first value that is not a new stratum, which is the enclosing stratum's end
  // or the tree's end.
  while (r.PeekValueType() == VALTYPE_TreeStratumBegin) {
    r.ReadTreeStratumBegin();
    auto owned = std::make_unique<GxNcLayerNode>();
    GxNcLayerNode* node = owned.get();
    node->m_LayerName = r.ReadWString("m_LayerName");
    // The stored index is read but ResolveLayerTree overwrites it from the name lookup.
    r.Read("m_LayerIndex", node->m_LayerIndex);
    // Example: strata A, B, C under P: A becomes P's first child, B follows A and C follows B,
    // giving children A, B, C.
    if (prev)
      tree.InsertAfter(prev, std::move(owned));
    else if (parent)
      tree.AddFirstChild(parent, std::move(owned));
    else
      tree.AddFirstRoot(std::move(owned));
    // The recursion happens only when a nested stratum follows; a failure below skips this node's
    // stratum end and all later siblings.
    if (r.PeekValueType() == VALTYPE_TreeStratumBegin && !ReadStrata(r, tree, node, depth + 1)) return false;
    r.ReadTreeStratumEnd();
    // A reader error inside this stratum stops the run here.
    if (!Ok(r)) return false;
    prev = node;
  }
  return true;
}

void ReadMotion(GxContentReaderBase& r, GxNcMotion& m) {
  // A motion is still pushed by ReadGroup when this returns at once, with empty lists and tree.
  if (!Ok(r)) return;
  m.m_MotionName = r.ReadWString("m_MotionName");
  m.m_EnumName = r.ReadWString("m_EnumName");
  r.Read("m_MotionID", m.m_MotionID);
  r.Read("m_TotalDuration", m.m_TotalDuration);
  r.Read("m_StartTime", m.m_StartTime);
  r.Read("m_PlayTime", m.m_PlayTime);
  r.Read("m_EndTime", m.m_EndTime);
  uint32_t n = 0;
  // Layers use the same append-and-stop rule as ReadTrack; a layer cut short stays in the list.
  if (r.ReadListBegin("m_LayerList", n)) {
    for (uint32_t i = 0; i < n && Ok(r); ++i) {
      r.ReadListItemBegin();
      ReadLayer(r, m.m_LayerList.emplace_back());
      r.ReadListItemEnd();
    }
    r.ReadListEnd();
  }
  // A layer error stops the motion before its sound, event and tree data.
  if (!Ok(r)) return;
  ReadTrack(r, m.m_SoundTrack);
  for (auto& track : m.m_EventTracks) ReadTrack(r, track);
  // A missing tree leaves m_LayerTree empty; the tree end is read even when the strata stopped
  // early.
  if (r.ReadTreeBegin("m_LayerTree")) {
    if (r.PeekValueType() == VALTYPE_TreeStratumBegin) ReadStrata(r, m.m_LayerTree, nullptr, 1);
    r.ReadTreeEnd();
  }
  // Resolving runs after m_LayerList is complete, so the layer pointers it stores are not moved by
  // later appends; it also runs on a tree that was cut short, linking what was built.
  m.ResolveLayerTree();
}

void ReadGroup(GxContentReaderBase& r, GxNcMotionGroup& g) {
  if (!Ok(r)) return;
  g.m_MotionGroupName = r.ReadWString("m_MotionGroupName");
  g.m_EnumName = r.ReadWString("m_EnumName");
  r.Read("m_MotionGroupID", g.m_MotionGroupID);
  uint32_t n = 0;
  if (!r.ReadListBegin("m_MotionList", n)) return;
  for (uint32_t i = 0; i < n && Ok(r); ++i) {
    r.ReadListItemBegin();
    // The motion is added even when ReadMotion stopped part way, so a group keeps its partial last
    // motion.
    auto m = std::make_unique<GxNcMotion>();
    ReadMotion(r, *m);
    g.m_MotionList.push_back(std::move(m));
    r.ReadListItemEnd();
  }
  r.ReadListEnd();
}

// --- writing ------------------------------------------------------------------------------

struct Writer {
  GxContentWriterBase& w;
  // Writing goes on after a failure; the flag only collects the outcome.
  bool ok = true;

  template <class T>
  void Put(const char* name, const T& v) {
    // w.Write is evaluated before ok, so one failure does not short-circuit the writes that
    // follow.
    ok = w.Write(name, v) && ok;
  }
  void Key(const GxNcImageKey& k) {
    Put("m_Time", k.m_Time);
    Put("m_ImageSetName", k.m_ImageSetName);
    Put("m_ImageFileName", k.m_ImageFileName);
    Put("m_MotionGroupName", k.m_MotionGroupName);
    Put("m_MotionName", k.m_MotionName);
    Put("m_PatternIndex", k.m_PatternIndex);
    Put("m_Width", k.m_Width);
    Put("m_Height", k.m_Height);
    Put("m_OffsetFrame", k.m_OffsetFrame);
    Put("m_LoopMode", k.m_LoopMode);
    Put("m_InterMode", k.m_InterMode);
    Put("m_InterParam0", k.m_InterParam0);
    Put("m_InterParam1", k.m_InterParam1);
    Put("m_Selected", k.m_Selected);
  }
  template <class T>
  void Key(const GxNcValueKey<T>& k) {
    Put("m_Time", k.m_Time);
    Put("m_Value", k.m_Value);
    Put("m_InterMode", k.m_InterMode);
    Put("m_InterParam0", k.m_InterParam0);
    Put("m_InterParam1", k.m_InterParam1);
    Put("m_Selected", k.m_Selected);
  }
  void Key(const GxNcVertexKey& k) {
    Put("m_Time", k.m_Time);
    for (const GxVector4& v : k.m_Value) Put("m_Value", v);
    Put("m_InterMode", k.m_InterMode);
    Put("m_InterParam0", k.m_InterParam0);
    Put("m_InterParam1", k.m_InterParam1);
    Put("m_Selected", k.m_Selected);
    Put("m_SelectedLocalFlags", k.m_SelectedLocalFlags);
  }
  void Key(const GxNcSoundKey& k) {
    Put("m_Time", k.m_Time);
    Put("m_SoundName", k.m_SoundName);
    Put("m_InterMode", k.m_InterMode);
    Put("m_Selected", k.m_Selected);
  }
  void Key(const GxNcEventKey& k) {
    Put("m_Time", k.m_Time);
    Put("m_EventID", k.m_EventID);
    Put("m_AfterCallFlag", k.m_AfterCallFlag);
    Put("m_Param", k.m_Param);
    Put("m_InterMode", k.m_InterMode);
    Put("m_InterParam0", k.m_InterParam0);
    Put("m_InterParam1", k.m_InterParam1);
    Put("m_Selected", k.m_Selected);
  }
  template <class K>
  void Track(const std::vector<K>& track) {
    // Track lists carry empty name and type strings; the item begin and end calls' results are not
    // counted.
    ok = w.WriteListBegin("", "", static_cast<uint32_t>(track.size())) && ok;
    for (const K& k : track) {
      w.WriteListItemBegin();
      Key(k);
      w.WriteListItemEnd();
    }
    ok = w.WriteListEnd() && ok;
  }
  void Layer(const GxNcLayer& l) {
    Put("m_LayerName", l.m_LayerName);
    Put("m_EnumName", l.m_EnumName);
    Put("m_LayerID", l.m_LayerID);
    Put("m_LastTime", l.m_LastTime);
    Put("m_LoopMode", l.m_LoopMode);
    Put("m_LayerType", l.m_LayerType);
    Put("m_AttachIndex", l.m_AttachIndex);
    Put("m_VertexCount", l.m_VertexCount);
    Put("m_EditLock", l.m_EditLock);
    Put("m_EditVisible", l.m_EditVisible);
    Put("m_LightEnable", l.m_LightEnable);
    Put("m_AlphaTestEnable", l.m_AlphaTestEnable);
    Put("m_ZWriteEnable", l.m_ZWriteEnable);
    Put("m_ZTestEnable", l.m_ZTestEnable);
    Put("m_StencilMode", l.m_StencilMode);
    Put("m_StencilTestEnable", l.m_StencilTestEnable);
    Put("m_ViewMode", l.m_ViewMode);
    Put("m_BlendMode", l.m_BlendMode);
    Put("m_FilterMode", l.m_FilterMode);
    Put("m_Selected", l.m_Selected);
    Put("m_Expanded", l.m_Expanded);
    Track(l.m_ImageTrack);
    Track(l.m_PositionTrack);
    Track(l.m_ScaleTrack);
    Track(l.m_RotationTrack);
    Track(l.m_PivotTrack);
    Track(l.m_ScaleMulTrack);
    Track(l.m_OpacityTrack);
    Track(l.m_VisibilityTrack);
    Track(l.m_VertexOffsetTrack);
    Track(l.m_VertexColorTrack);
    Track(l.m_TexShiftTrack);
  }
  // Strata without recursion: down to the first child, else close and move
  // to the next sibling, closing parents on the way up.
  void Tree(const GxNcMotion& m) {
    // Example: root A with child B and next sibling C writes begin A, begin B, end B, end A, begin
    // C, end C, so each begin is matched by one end.
    ok = w.WriteTreeBegin("m_LayerTree", "") && ok;
    for (const GxNcLayerNode* n = m.GetTreeRoot(); n;) {
      ok = w.WriteTreeStratumBegin() && ok;
      Put("m_LayerName", n->m_LayerName);
      // The stored index is written as it stands: the resolved index, or -1 for an unlinked node.
      Put("m_LayerIndex", static_cast<GxS32>(n->m_LayerIndex));
      if (n->Child()) {
        n = n->Child();
        continue;
      }
      // A node without children closes its own stratum here before the walk moves on.
      ok = w.WriteTreeStratumEnd() && ok;
      while (n && !n->Next()) {
        n = n->Parent();
        // Each parent passed on the way up is closed; stepping past a root gives null and writes
        // no extra end.
        if (n) ok = w.WriteTreeStratumEnd() && ok;
      }
      if (n) n = n->Next();
    }
    ok = w.WriteTreeEnd() && ok;
  }
  // The order matches ReadMotion: fields, layer list, sound track, four event tracks, tree.
  void Motion(const GxNcMotion& m) {
    Put("m_MotionName", m.m_MotionName);
    Put("m_EnumName", m.m_EnumName);
    Put("m_MotionID", m.m_MotionID);
    Put("m_TotalDuration", m.m_TotalDuration);
    Put("m_StartTime", m.m_StartTime);
    Put("m_PlayTime", m.m_PlayTime);
    Put("m_EndTime", m.m_EndTime);
    ok = w.WriteListBegin("m_LayerList", "", static_cast<uint32_t>(m.m_LayerList.size())) && ok;
    for (const GxNcLayer& l : m.m_LayerList) {
      w.WriteListItemBegin();
      Layer(l);
      w.WriteListItemEnd();
    }
    ok = w.WriteListEnd() && ok;
    Track(m.m_SoundTrack);
    for (const auto& t : m.m_EventTracks) Track(t);
    Tree(m);
  }
};

}  // namespace

// Expects the header already read; the project is not cleared first, so lists are appended to
// whatever it holds.
bool GxNcReadProjectBody(GxContentReaderBase& r, GxNcProject& p, std::vector<GxString>& imageSets) {
  p.m_ProjectName = r.ReadWString("m_ProjectName");
  r.Read("m_IssuableMotionID", p.m_IssuableMotionID);
  r.Read("m_IssuableLayerID", p.m_IssuableLayerID);
  r.Read("m_IssuableMotionGroupID", p.m_IssuableMotionGroupID);
  r.Read("m_IssuableActorID", p.m_IssuableActorID);
  r.Read("m_IssuableStageID", p.m_IssuableStageID);
  r.Read("m_IssuableReserveID0", p.m_IssuableReserveID0);
  r.Read("m_IssuableReserveID1", p.m_IssuableReserveID1);
  r.Read("m_IssuableReserveID2", p.m_IssuableReserveID2);
  r.Read("m_IssuableReserveID3", p.m_IssuableReserveID3);
  uint32_t n = 0;
  if (r.ReadListBegin("m_MotionGroupList", n)) {
    for (uint32_t i = 0; i < n && Ok(r); ++i) {
      r.ReadListItemBegin();
      auto g = std::make_unique<GxNcMotionGroup>();
      // A group cut short is still added, with whatever motions it gained.
      ReadGroup(r, *g);
      p.m_MotionGroupList.push_back(std::move(g));
      r.ReadListItemEnd();
    }
    r.ReadListEnd();
  }
  // After a broken group the rest of the stream is out of step: reading on
  // would only turn its bytes into stages and image set names.
  if (!Ok(r)) return false;
  if (r.ReadListBegin("m_StageList", n)) {
    // Only the count is used: n default stages are made and no items are read, matching the
    // writer's empty list.
    p.m_StageList.resize(n);
    r.ReadListEnd();
  }
  if (r.ReadListBegin("m_ImageSetFileNameList", n)) {
    for (uint32_t i = 0; i < n && Ok(r); ++i) {
      r.ReadListItemBegin();
      GxString name = r.ReadWString("m_FileName");
      // A name is kept only if it was read without an error, so Load gets only complete names.
      if (Ok(r)) imageSets.push_back(std::move(name));
      r.ReadListItemEnd();
    }
    r.ReadListEnd();
  }
  return Ok(r);
}

bool GxNcWriteProjectBody(GxContentWriterBase& w, const GxNcProject& p, const std::vector<GxString>& imageSets) {
  // Group fields are written inline here, in ReadGroup's order: name, enum name, ID, then the
  // motion list.
  Writer out{w};
  out.Put("m_ProjectName", p.m_ProjectName);
  out.Put("m_IssuableMotionID", p.m_IssuableMotionID);
  out.Put("m_IssuableLayerID", p.m_IssuableLayerID);
  out.Put("m_IssuableMotionGroupID", p.m_IssuableMotionGroupID);
  out.Put("m_IssuableActorID", p.m_IssuableActorID);
  out.Put("m_IssuableStageID", p.m_IssuableStageID);
  out.Put("m_IssuableReserveID0", p.m_IssuableReserveID0);
  out.Put("m_IssuableReserveID1", p.m_IssuableReserveID1);
  out.Put("m_IssuableReserveID2", p.m_IssuableReserveID2);
  out.Put("m_IssuableReserveID3", p.m_IssuableReserveID3);
  out.ok = w.WriteListBegin("m_MotionGroupList", "", static_cast<uint32_t>(p.m_MotionGroupList.size())) && out.ok;
  for (const auto& g : p.m_MotionGroupList) {
    w.WriteListItemBegin();
    out.Put("m_MotionGroupName", g->m_MotionGroupName);
    out.Put("m_EnumName", g->m_EnumName);
    out.Put("m_MotionGroupID", g->m_MotionGroupID);
    out.ok = w.WriteListBegin("m_MotionList", "", static_cast<uint32_t>(g->m_MotionList.size())) && out.ok;
    for (const auto& m : g->m_MotionList) {
      w.WriteListItemBegin();
      out.Motion(*m);
      w.WriteListItemEnd();
    }
    out.ok = w.WriteListEnd() && out.ok;
    w.WriteListItemEnd();
  }
  out.ok = w.WriteListEnd() && out.ok;
  // Stages are written as a count with no items, which is all the reader takes from them.
  out.ok = w.WriteListBegin("m_StageList", "", static_cast<uint32_t>(p.m_StageList.size())) && out.ok;
  out.ok = w.WriteListEnd() && out.ok;
  out.ok = w.WriteListBegin("m_ImageSetFileNameList", "", static_cast<uint32_t>(imageSets.size())) && out.ok;
  for (const GxString& name : imageSets) {
    w.WriteListItemBegin();
    out.Put("m_FileName", name);
    w.WriteListItemEnd();
  }
  out.ok = w.WriteListEnd() && out.ok;
  return out.ok;
}

bool GxNcParseProject(const uint8_t* data, uint32_t size, GxNcProject& project, std::vector<GxString>& imageSets,
                      int* errorCount) {
  std::unique_ptr<GxContentReaderBase> r;
  const char* magic = kGncMagicBinary;
  // A first byte 'T' selects the text reader and "TNCPROJ"; anything else, including null data or
  // size 0, goes to the binary reader with "BNCPROJ".
  if (data && size && data[0] == 'T') {
    r = std::make_unique<GxContentTextReader>(data, size, true);
    magic = kGncMagicText;
  } else {
    r = std::make_unique<GxContentBinaryReader>(data, size, true);
  }
  uint32_t version = 0;
  // The version is read but not checked here.
  if (!r->ReadHeader(magic, version)) {
    if (errorCount) *errorCount = r->GetErrorCount();
    return false;
  }
  // The body's result is ignored: once the header matches this returns true, and body errors reach
  // the caller only through errorCount.
  GxNcReadProjectBody(*r, project, imageSets);
  if (errorCount) *errorCount = r->GetErrorCount();
  return true;
}
