// Project records back to the motion description. Only values that differ
// from what the compiler assumes are written, so the description stays
// short; compiling it gives the same records again.
#include <cmath>
#include <filesystem>
#include <map>

#include "gnc_json.h"
#include "gnc_names.h"
#include "motion/image_set.h"

namespace gnc {

namespace {

using json::Value;

// Engine strings are UTF-16; the JSON document holds UTF-8.
Value Str(const GxString& s) { return Value::MakeString(GxUtf16ToUtf8(s)); }
// whole numbers without a fraction (but -0 keeps its sign)
Value Num(float f) {
  // Only whole values below 1e15 in magnitude become integers, which keeps the int64 cast in
  // range. For example, 3.0f is written as 3 and 2.5f stays a number. -0.0f also stays a number,
  // so the writer prints "-0" rather than "0".
  if (std::fabs(f) < 1e15f && f == std::trunc(f) && !(f == 0 && std::signbit(f)))
    return Value::MakeInt(static_cast<int64_t>(f));
  return Value::MakeNumber(f);
}
// Falls back to the raw number when the table has no name for it, so unnamed values still survive.
// For example, blend mode 8 is written as 8.
Value Named(const NameTable& t, uint32_t n) {
  const std::string name = t.ToName(n);
  return name.empty() ? Value::MakeInt(n) : Value::MakeString(name);
}

// 1 to 4 numbers: trailing zeros dropped (at least `keep` stay)
Value Vec(const float* f, size_t n, size_t keep = 1) {
  // Only positive zeros are dropped; a trailing -0 stops the trim so its sign is kept. For
  // example, {1, 2, 0, 0} gives [1, 2]. {0, 0, 0, 0} gives [0] with keep 1, and nothing is dropped
  // with keep 4.
  size_t used = n;
  while (used > keep && f[used - 1] == 0 && !std::signbit(f[used - 1])) --used;
  Value a = Value::MakeArray();
  for (size_t i = 0; i < used; ++i) a.Push(Num(f[i]));
  return a;
}
Value Of(const GxVector4& v) {
  const float f[4] = {v.x, v.y, v.z, v.w};
  return Vec(f, 4);
}
Value Of(const GxVector2& v) {
  const float f[2] = {v.x, v.y};
  return Vec(f, 2);
}
Value Of(GxF32 v) { return Num(v); }
Value Of(GxU32 v) { return Value::MakeInt(v); }
// The five corner vectors collapse to one vector when all are equal; otherwise they become an
// array of five. Colours keep all four channels so an RGBA value is never shortened, while offsets
// drop trailing zeros.
Value Five(const GxVector4 (&v)[5], bool colours) {
  bool same = true;
  for (int i = 1; i < 5; ++i) same = same && v[i] == v[0];
  auto one = [&](const GxVector4& x) {
    const float f[4] = {x.x, x.y, x.z, x.w};
    return Vec(f, 4, colours ? 4 : 1);
  };
  if (same) return one(v[0]);
  Value a = Value::MakeArray();
  for (const GxVector4& x : v) a.Push(one(x));
  return a;
}

// Writes the interpolation fields shared by every key kind, each only when it differs from its
// default. interp is compared with defInterp, which is 1 for value and vertex keys and 0 for image
// keys. p and p1 are written when non-zero or negative zero, and selected when non-zero.
void Common(Value& k, uint32_t interp, uint32_t defInterp, float p, float p1, uint32_t selected) {
  if (interp != defInterp) k.Add("interp", Named(InterpNames(), interp));
  if (p != 0 || std::signbit(p)) k.Add("p", Num(p));
  if (p1 != 0 || std::signbit(p1)) k.Add("p1", Num(p1));
  if (selected) k.Add("selected", Value::MakeInt(selected));
}

// A track counts as static when it is one key at time 0, linear (mode 1), with +0 parameters and
// nothing selected. Such a track is written as the bare value instead of a key list.
template <class T>
bool IsStatic(const std::vector<GxNcValueKey<T>>& t) {
  if (t.size() != 1) return false;
  const auto& k = t[0];
  return k.m_Time == 0 && k.m_InterMode == 1 && k.m_InterParam0 == 0 && !std::signbit(k.m_InterParam0) &&
         k.m_InterParam1 == 0 && !std::signbit(k.m_InterParam1) && k.m_Selected == 0;
}
// The vertex version also requires no per-vertex selection flags, since a bare value has nowhere
// to hold them.
bool IsStatic(const std::vector<GxNcVertexKey>& t) {
  if (t.size() != 1) return false;
  const auto& k = t[0];
  return k.m_Time == 0 && k.m_InterMode == 1 && k.m_InterParam0 == 0 && !std::signbit(k.m_InterParam0) &&
         k.m_InterParam1 == 0 && !std::signbit(k.m_InterParam1) && k.m_Selected == 0 && k.m_SelectedLocalFlags == 0;
}

template <class T>
Value Track(const std::vector<GxNcValueKey<T>>& t) {
  // A static track becomes just its value: a single position key {10, 20, 0, 0} at time 0 is
  // written as "position": [10, 20]. Any other track becomes a list of keys, each with time and
  // value always present.
  if (IsStatic(t)) return Of(t[0].m_Value);
  Value a = Value::MakeArray();
  for (const auto& k : t) {
    Value o = Value::MakeObject();
    o.Add("time", Value::MakeInt(k.m_Time));
    o.Add("value", Of(k.m_Value));
    Common(o, k.m_InterMode, 1, k.m_InterParam0, k.m_InterParam1, k.m_Selected);
    a.Push(std::move(o));
  }
  return a;
}

// Same shape as Track but for five-vertex keys, with the per-key selection flags added when set.
Value VertexTrack(const std::vector<GxNcVertexKey>& t, bool colours) {
  if (IsStatic(t)) return Five(t[0].m_Value, colours);
  Value a = Value::MakeArray();
  for (const auto& k : t) {
    Value o = Value::MakeObject();
    o.Add("time", Value::MakeInt(k.m_Time));
    o.Add("value", Five(k.m_Value, colours));
    Common(o, k.m_InterMode, 1, k.m_InterParam0, k.m_InterParam1, k.m_Selected);
    if (k.m_SelectedLocalFlags) o.Add("flags", Value::MakeInt(k.m_SelectedLocalFlags));
    a.Push(std::move(o));
  }
  return a;
}

template <class T>
void AddTrack(Value& layer, const char* name, const std::vector<GxNcValueKey<T>>& t) {
  // Empty tracks are left out entirely. Scale and vertex colours in Layer differ: there an empty
  // track must be written as [].
  if (!t.empty()) layer.Add(name, Track(t));
}

// Every field except time is written only when it differs from zero or empty. Loop mode 1 is the
// default, and interpolation defaults to 0 (hold) rather than 1.
Value ImageKey(const GxNcImageKey& k) {
  Value o = Value::MakeObject();
  o.Add("time", Value::MakeInt(k.m_Time));
  if (!k.m_ImageSetName.empty()) o.Add("set", Str(k.m_ImageSetName));
  if (!k.m_ImageFileName.empty()) o.Add("file", Str(k.m_ImageFileName));
  if (k.m_PatternIndex) o.Add("pattern", Value::MakeInt(k.m_PatternIndex));
  if (!k.m_MotionGroupName.empty()) o.Add("group", Str(k.m_MotionGroupName));
  // a motion name alone would take the current group: write it when either is set
  if (!k.m_MotionName.empty() || !k.m_MotionGroupName.empty()) o.Add("motion", Str(k.m_MotionName));
  // When only a motion name is set, an explicit empty group follows it, so the key does not take
  // the current group. When a group is set, it was already written above.
  if (k.m_MotionGroupName.empty() && !k.m_MotionName.empty()) o.Add("group", Str(k.m_MotionGroupName));
  if (k.m_Width) o.Add("width", Value::MakeInt(k.m_Width));
  if (k.m_Height) o.Add("height", Value::MakeInt(k.m_Height));
  if (k.m_OffsetFrame) o.Add("offset", Value::MakeInt(k.m_OffsetFrame));
  if (k.m_LoopMode != 1) o.Add("loop", Value::MakeInt(k.m_LoopMode));
  Common(o, k.m_InterMode, 0, k.m_InterParam0, k.m_InterParam1, k.m_Selected);
  return o;
}

// Nothing is written when v equals def. Otherwise 0 and 1 become false and true, and any other
// value stays an integer so nothing is lost.
void Flag(Value& o, const char* name, uint32_t v, uint32_t def) {
  if (v == def) return;
  o.Add(name, v <= 1 ? Value::MakeBool(v != 0) : Value::MakeInt(v));
}

// Whether the tree is what the layers' "parent" names would build: every
// layer named once, names unique, and sibling order = list order.
bool ParentsDescribeTree(const GxNcMotion& m, std::vector<long>& parentOf) {
  // parentOf receives, for each list index, the parent's list index, or -1 for a top-level node.
  // Any -2 left after the walk marks a layer the tree does not hold.
  const size_t n = m.m_LayerList.size();
  parentOf.assign(n, -2);  // -2: no node yet
  std::vector<long> expectNext(n, -1);
  // Duplicate names would make a parent name ambiguous, so the parents cannot describe the tree.
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < i; ++j)
      if (m.m_LayerList[i].m_LayerName == m.m_LayerList[j].m_LayerName) return false;
  // Linear search by name, giving -1 when no layer carries it.
  auto indexOf = [&](const GxString& name) -> long {
    for (size_t i = 0; i < n; ++i)
      if (m.m_LayerList[i].m_LayerName == name) return static_cast<long>(i);
    return -1;
  };
  // Depth-first pre-order walk without recursion. It descends to the first child when there is
  // one; otherwise it takes the next sibling, climbing until some ancestor has one.
  for (const GxNcLayerNode* node = m.GetTreeRoot(); node;) {
    const long i = indexOf(node->m_LayerName);
    // A tree node whose name is no layer, or a layer reached a second time, cannot be rebuilt from
    // parent names.
    if (i < 0 || parentOf[static_cast<size_t>(i)] != -2) return false;
    parentOf[static_cast<size_t>(i)] = node->Parent() ? indexOf(node->Parent()->m_LayerName) : -1;
    // siblings must follow list order
    if (node->Next()) {
      const long next = indexOf(node->Next()->m_LayerName);
      // Parent names only give sibling order through list order. So siblings B then A, with A
      // listed before B, fail here.
      if (next <= i) return false;
    }
    if (node->Child()) {
      node = node->Child();
      continue;
    }
    while (node && !node->Next()) node = node->Parent();
    if (node) node = node->Next();
  }
  // A layer the walk never reached still holds -2.
  for (long p : parentOf)
    if (p == -2) return false;
  // sibling runs must also hold every layer of that parent between them,
  // which list order guarantees when the next-sibling check above held for
  // all nodes and each parent's children are consecutive in the run
  return true;
}

// Each sibling chain becomes an array of {layer, children} objects, recursing into the children.
// Used when the parent names cannot describe the tree.
Value TreeNodes(const GxNcLayerNode* first) {
  Value a = Value::MakeArray();
  for (const GxNcLayerNode* n = first; n; n = n->Next()) {
    Value o = Value::MakeObject();
    o.Add("layer", Str(n->m_LayerName));
    if (n->Child()) o.Add("children", TreeNodes(n->Child()));
    a.Push(std::move(o));
  }
  return a;
}

// Each field is compared with the value the compiler assumes and left out when equal. Blend is
// compared with kDefaultBlend (alpha) rather than the record's stored default, so an opaque layer
// does get "blend".
Value Layer(const GxNcLayer& l, long parent, const GxNcMotion& m) {
  Value o = Value::MakeObject();
  o.Add("name", Str(l.m_LayerName));
  // parent is a list index from ParentsDescribeTree. It is -1 for a top-level layer and for every
  // layer when the tree is written separately.
  if (parent >= 0) o.Add("parent", Str(m.m_LayerList[static_cast<size_t>(parent)].m_LayerName));
  if (!l.m_EnumName.empty()) o.Add("enum", Str(l.m_EnumName));
  if (l.m_LayerID) o.Add("id", Value::MakeInt(l.m_LayerID));
  if (l.m_BlendMode != kDefaultBlend) o.Add("blend", Named(BlendNames(), l.m_BlendMode));
  if (l.m_FilterMode != 1) o.Add("filter", Named(FilterNames(), l.m_FilterMode));
  if (l.m_LoopMode != 0) o.Add("loop", Named(LoopNames(), l.m_LoopMode));
  if (l.m_LastTime) o.Add("loopLength", Value::MakeInt(l.m_LastTime));
  if (l.m_LayerType) o.Add("type", Value::MakeInt(l.m_LayerType));
  Flag(o, "visible", l.m_EditVisible, 1);
  if (l.m_AttachIndex != -1) o.Add("attach", Value::MakeInt(l.m_AttachIndex));
  if (l.m_VertexCount != 5) o.Add("vertexCount", Value::MakeInt(l.m_VertexCount));
  Flag(o, "editLock", l.m_EditLock, 0);
  Flag(o, "light", l.m_LightEnable, 1);
  Flag(o, "alphaTest", l.m_AlphaTestEnable, 0);
  Flag(o, "zWrite", l.m_ZWriteEnable, 0);
  Flag(o, "zTest", l.m_ZTestEnable, 0);
  if (l.m_ViewMode) o.Add("viewMode", Value::MakeInt(l.m_ViewMode));
  if (l.m_StencilMode) o.Add("stencilMode", Value::MakeInt(l.m_StencilMode));
  Flag(o, "stencilTest", l.m_StencilTestEnable, 0);
  Flag(o, "selected", l.m_Selected, 0);
  Flag(o, "expanded", l.m_Expanded, 0);
  if (!l.m_ImageTrack.empty()) {
    Value a = Value::MakeArray();
    for (const GxNcImageKey& k : l.m_ImageTrack) a.Push(ImageKey(k));
    o.Add("image", std::move(a));
  }
  AddTrack(o, "position", l.m_PositionTrack);
  // the compiler gives a layer without scale or colours the neutral key:
  // leave that key out, and write an empty track as []
  const GxNcVector4Key neutralScale{0, GxVector4{1, 1, 1, 0}};
  // Neutral means a single static key of {1, 1, 1, 0}. A scale key at another time, or one with
  // interpolation parameters, is still written.
  const bool scaleNeutral = IsStatic(l.m_ScaleTrack) && l.m_ScaleTrack[0].m_Value == neutralScale.m_Value;
  if (l.m_ScaleTrack.empty()) o.Add("scale", Value::MakeArray());
  else if (!scaleNeutral) o.Add("scale", Track(l.m_ScaleTrack));
  AddTrack(o, "rotation", l.m_RotationTrack);
  AddTrack(o, "pivot", l.m_PivotTrack);
  AddTrack(o, "scaleMul", l.m_ScaleMulTrack);
  AddTrack(o, "opacity", l.m_OpacityTrack);
  AddTrack(o, "visibility", l.m_VisibilityTrack);
  if (!l.m_VertexOffsetTrack.empty()) o.Add("vertexOffsets", VertexTrack(l.m_VertexOffsetTrack, false));
  // Colours are neutral only when the track is static and all five vertices are white and opaque,
  // {1, 1, 1, 1}.
  bool colourNeutral = IsStatic(l.m_VertexColorTrack);
  for (int i = 0; colourNeutral && i < 5; ++i) colourNeutral = l.m_VertexColorTrack[0].m_Value[i] == GxVector4{1, 1, 1, 1};
  if (l.m_VertexColorTrack.empty()) o.Add("vertexColors", Value::MakeArray());
  else if (!colourNeutral) o.Add("vertexColors", VertexTrack(l.m_VertexColorTrack, true));
  AddTrack(o, "texShift", l.m_TexShiftTrack);
  return o;
}

Value Motion(const GxNcMotion& m) {
  Value o = Value::MakeObject();
  o.Add("name", Str(m.m_MotionName));
  if (!m.m_EnumName.empty()) o.Add("enum", Str(m.m_EnumName));
  if (m.m_MotionID) o.Add("id", Value::MakeInt(m.m_MotionID));
  // The end time is always written as "length"; "duration" follows only when it differs.
  o.Add("length", Value::MakeInt(m.m_EndTime));
  if (m.m_TotalDuration != m.m_EndTime) o.Add("duration", Value::MakeInt(m.m_TotalDuration));
  if (m.m_StartTime) o.Add("start", Value::MakeInt(m.m_StartTime));
  if (m.m_PlayTime) o.Add("play", Value::MakeInt(m.m_PlayTime));
  std::vector<long> parentOf;
  // When the tree matches the parent names, each layer carries "parent" and no "tree" is written.
  // Otherwise all layers are written without parents and the whole tree follows separately.
  const bool parents = ParentsDescribeTree(m, parentOf);
  Value layers = Value::MakeArray();
  for (size_t i = 0; i < m.m_LayerList.size(); ++i)
    layers.Push(Layer(m.m_LayerList[i], parents ? parentOf[i] : -1, m));
  o.Add("layers", std::move(layers));
  if (!parents) o.Add("tree", TreeNodes(m.GetTreeRoot()));
  if (!m.m_SoundTrack.empty()) {
    Value a = Value::MakeArray();
    for (const GxNcSoundKey& k : m.m_SoundTrack) {
      Value s = Value::MakeObject();
      s.Add("time", Value::MakeInt(k.m_Time));
      s.Add("name", Str(k.m_SoundName));
      if (k.m_InterMode) s.Add("interp", Value::MakeInt(k.m_InterMode));
      if (k.m_Selected) s.Add("selected", Value::MakeInt(k.m_Selected));
      a.Push(std::move(s));
    }
    o.Add("sounds", std::move(a));
  }
  // Events from the four tracks are flattened into one list in track order. "track" appears only
  // for tracks 1 to 3, so a track 0 event has none.
  Value events = Value::MakeArray();
  for (int t = 0; t < 4; ++t)
    for (const GxNcEventKey& k : m.m_EventTracks[t]) {
      Value e = Value::MakeObject();
      if (t) e.Add("track", Value::MakeInt(t));
      e.Add("time", Value::MakeInt(k.m_Time));
      e.Add("id", Value::MakeInt(k.m_EventID));
      if (!k.m_Param.empty()) e.Add("param", Str(k.m_Param));
      Flag(e, "after", k.m_AfterCallFlag, 0);
      if (k.m_InterMode) e.Add("interp", Value::MakeInt(k.m_InterMode));
      if (k.m_InterParam0 != 0 || std::signbit(k.m_InterParam0)) e.Add("p", Num(k.m_InterParam0));
      if (k.m_InterParam1 != 0 || std::signbit(k.m_InterParam1)) e.Add("p1", Num(k.m_InterParam1));
      if (k.m_Selected) e.Add("selected", Value::MakeInt(k.m_Selected));
      events.Push(std::move(e));
    }
  // An empty event list is left out, unlike "layers" and "groups", which are always written.
  if (!events.items.empty()) o.Add("events", std::move(events));
  return o;
}

}  // namespace

// Project name, image set names and groups are always present. version is added only when it
// differs from kGncVersion.
Value Decompile(const GxNcProject& p, const std::vector<GxString>& sets, uint32_t version) {
  Value root = Value::MakeObject();
  root.Add("project", Str(p.m_ProjectName));
  if (version != kGncVersion) root.Add("version", Value::MakeInt(version));
  Value s = Value::MakeArray();
  for (const GxString& name : sets) s.Push(Str(name));
  root.Add("imageSets", std::move(s));
  // Only the number of stages is written, not their contents.
  if (!p.m_StageList.empty()) root.Add("stages", Value::MakeInt(static_cast<int64_t>(p.m_StageList.size())));
  // Issuable IDs are compared with a default-constructed project, so only counters that differ
  // appear under "ids". "ids" itself is left out when none differ.
  const GxNcProject defaults;
  Value ids = Value::MakeObject();
  auto id = [&](const char* name, uint32_t v, uint32_t def) {
    if (v != def) ids.Add(name, Value::MakeInt(v));
  };
  id("motion", p.m_IssuableMotionID, defaults.m_IssuableMotionID);
  id("layer", p.m_IssuableLayerID, defaults.m_IssuableLayerID);
  id("group", p.m_IssuableMotionGroupID, defaults.m_IssuableMotionGroupID);
  id("actor", p.m_IssuableActorID, defaults.m_IssuableActorID);
  id("stage", p.m_IssuableStageID, defaults.m_IssuableStageID);
  id("reserve0", p.m_IssuableReserveID0, defaults.m_IssuableReserveID0);
  id("reserve1", p.m_IssuableReserveID1, defaults.m_IssuableReserveID1);
  id("reserve2", p.m_IssuableReserveID2, defaults.m_IssuableReserveID2);
  id("reserve3", p.m_IssuableReserveID3, defaults.m_IssuableReserveID3);
  if (!ids.members.empty()) root.Add("ids", std::move(ids));
  Value groups = Value::MakeArray();
  for (const auto& g : p.m_MotionGroupList) {
    Value go = Value::MakeObject();
    go.Add("name", Str(g->m_MotionGroupName));
    if (!g->m_EnumName.empty()) go.Add("enum", Str(g->m_EnumName));
    if (g->m_MotionGroupID) go.Add("id", Value::MakeInt(g->m_MotionGroupID));
    Value motions = Value::MakeArray();
    for (const auto& m : g->m_MotionList) motions.Push(Motion(*m));
    go.Add("motions", std::move(motions));
    groups.Push(std::move(go));
  }
  root.Add("groups", std::move(groups));
  return root;
}

void CheckImages(const Description& d, const std::string& folder, const std::string& file, tool::Diag& diag) {
  // Each listed image set is read from folder and parsed once. A set that cannot be read or parsed
  // is reported and stored as null, so keys using it are skipped below rather than reported again.
  std::map<GxString, std::unique_ptr<GxNcCrammedImageSet>> sets;
  for (const GxString& name : d.imageSets) {
    const std::filesystem::path path = std::filesystem::path(folder) / GxUtf16ToUtf8(GxNcFileNameOf(name));
    std::string bytes;
    auto set = std::make_unique<GxNcCrammedImageSet>();
    if (!tool::ReadFile(path.string(), bytes)) {
      diag.Error(file, "image set " + path.string() + " cannot be read");
      set.reset();
    } else if (GxNcParseImageSet(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                                 *set) != GxNcParseResult::Ok) {
      diag.Error(file, "image set " + path.string() + " is broken");
      set.reset();
    }
    sets[name] = std::move(set);
  }
  for (const auto& g : d.project.m_MotionGroupList)
    for (const auto& m : g->m_MotionList)
      for (const GxNcLayer& l : m->m_LayerList)
        for (const GxNcImageKey& k : l.m_ImageTrack) {
          // A key without both a set and a file names no picture, so there is nothing to check.
          if (k.m_ImageSetName.empty() || k.m_ImageFileName.empty()) continue;
          // Locates the key as group/motion, layer and time, for example "walk/run layer 'arm' at
          // 12: ".
          const std::string where = GxUtf16ToUtf8(g->m_MotionGroupName) + "/" + GxUtf16ToUtf8(m->m_MotionName) +
                                    " layer '" + GxUtf16ToUtf8(l.m_LayerName) + "' at " + std::to_string(k.m_Time) +
                                    ": ";
          auto it = sets.find(k.m_ImageSetName);
          if (it == sets.end() || !it->second) continue;  // reported above or as a warning while compiling
          const GxNcOriginImage* o = it->second->FindOriginImage(k.m_ImageFileName);
          // The picture must exist in the set, and then the key's pattern index must be one it
          // has; the error shows the pattern count for comparison.
          if (!o)
            diag.Error(file, where + "image set '" + GxUtf16ToUtf8(k.m_ImageSetName) + "' has no picture '" +
                                 GxUtf16ToUtf8(k.m_ImageFileName) + "'");
          else if (!o->GetPattern(k.m_PatternIndex))
            diag.Error(file, where + "'" + GxUtf16ToUtf8(k.m_ImageFileName) + "' has " +
                                 std::to_string(o->GetPatternCount()) + " patterns, not pattern " +
                                 std::to_string(k.m_PatternIndex));
        }
}

}  // namespace gnc
