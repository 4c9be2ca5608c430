// The motion description to project records.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "gnc_json.h"
#include "gnc_names.h"

namespace gnc {

namespace {

using json::Value;

// Carries the file name and the diagnostics sink that every reader shares; Error and Warning
// attach the line and column of the JSON value they are given, so each message points at that
// value.
struct Ctx {
  const std::string& file;
  tool::Diag& diag;
  void Error(const Value& at, const std::string& msg) { diag.Error(file, at.line, at.col, msg); }
  void Warning(const Value& at, const std::string& msg) { diag.Warning(file, at.line, at.col, msg); }
};

// Edit distance in which each insertion, deletion or substitution costs 1, kept in one row: diag
// holds the previous row's entry at j-1 before it is overwritten. For example "colr" and "color"
// give 1.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// The members of one object: taken one by one; what is left at the end is
// reported as unknown (with the nearest known name).
class Obj {
 public:
  // Holds references to the context and the value, so an Obj must not outlive either; a non-object
  // value is reported once here, and after that every reader returns false without more messages.
  Obj(Ctx& c, const Value& v, const char* what, std::vector<const char*> known)
      : m_C(c), m_V(v), m_What(what), m_Known(std::move(known)) {
    m_Ok = v.kind == Value::Object;
    if (!m_Ok) c.Error(v, std::string(what) + " must be an object { ... }");
  }
  // Runs when the Obj leaves scope, so unknown-field errors follow the errors of the fields that
  // were read. The hint is the first known name at distance 1 or 2, since best starts at 3 and
  // only a smaller distance replaces it; "widht" against "width" gives 2 and the hint 'width'.
  ~Obj() {
    if (!m_Ok) return;
    for (size_t i = 0; i < m_V.members.size(); ++i) {
      const std::string& k = m_V.members[i].first;
      if (std::find(m_Known.begin(), m_Known.end(), k) != m_Known.end()) continue;
      std::string hint;
      size_t best = 3;
      for (const char* n : m_Known)
        if (const size_t d = Distance(k, n); d < best) {
          best = d;
          hint = n;
        }
      m_C.diag.Error(m_C.file, m_V.keyLines[i], m_V.keyCols[i],
                     "unknown field '" + k + "' in " + m_What + (hint.empty() ? "" : " (did you mean '" + hint + "'?)"));
    }
  }
  bool ok() const { return m_Ok; }
  // Returns null both for an absent key and for a non-object value, which is why callers test Get
  // before a read to tell a missing field from a wrong one.
  const Value* Get(const char* key) const { return m_Ok ? m_V.Find(key) : nullptr; }

  // out changes only on success; a missing key returns false without a message, a non-string one
  // with an error.
  bool Str(const char* key, GxString& out) {
    const Value* v = Get(key);
    if (!v) return false;
    if (v->kind != Value::String) {
      m_C.Error(*v, std::string("'") + key + "' must be a string");
      return false;
    }
    out = GxW(v->str);
    return true;
  }
  template <class T>
  bool Int(const char* key, T& out) {
    const Value* v = Get(key);
    return v && Number(m_C, *v, key, out);
  }
  bool Float(const char* key, float& out) {
    const Value* v = Get(key);
    if (!v) return false;
    // The 3.0e38 bound lies below the largest float, so the cast that follows always gives a
    // finite value.
    if (!v->IsNumber() || std::fabs(v->num) > 3.0e38) {
      m_C.Error(*v, std::string("'") + key + "' must be a number");
      return false;
    }
    out = static_cast<float>(v->num);
    return true;
  }
  // a flag: true/false or a number
  bool Flag(const char* key, GxU32& out) {
    // Booleans become 1 and 0; any other value must be a whole number in the range of GxU32.
    const Value* v = Get(key);
    if (!v) return false;
    if (v->kind == Value::Bool) {
      out = v->b ? 1 : 0;
      return true;
    }
    return Number(m_C, *v, key, out);
  }
  // a name from the table, or a number
  bool Named(const char* key, const NameTable& table, GxU32& out) {
    const Value* v = Get(key);
    if (!v) return false;
    if (v->kind == Value::String) {
      // A string must be one of the table's names; the error lists them through table.List() so
      // the user sees the choices.
      if (table.ToNumber(v->str, out)) return true;
      m_C.Error(*v, std::string("unknown ") + key + " '" + v->str + "' (" + table.List() + ", or a number)");
      return false;
    }
    return Number(m_C, *v, key, out);
  }

  // Shared by Int, Flag, Named and ValueCodec<GxU32>. It checks against the limits of T held as
  // double, so for int32_t the value must be whole and between -2147483648 and 2147483647; 1.5 and
  // 3e9 are both rejected before the cast.
  template <class T>
  static bool Number(Ctx& c, const Value& v, const char* key, T& out) {
    const double lo = static_cast<double>(std::numeric_limits<T>::min());
    const double hi = static_cast<double>(std::numeric_limits<T>::max());
    if (!v.IsNumber() || v.num != std::floor(v.num) || v.num < lo || v.num > hi) {
      c.Error(v, std::string("'") + key + "' must be a whole number from " + std::to_string(static_cast<long long>(lo)) +
                     " to " + std::to_string(static_cast<long long>(hi)));
      return false;
    }
    out = static_cast<T>(v.num);
    return true;
  }

 private:
  Ctx& m_C;
  const Value& m_V;
  const char* m_What;
  std::vector<const char*> m_Known;
  bool m_Ok;
};

// --- values -----------------------------------------------------------------------------

// 1 to 4 numbers (missing components are 0).
bool Vec(Ctx& c, const Value& v, const char* what, float* out, size_t n) {
  // Zeroing comes first, so every component that is not given, or not yet read when an error stops
  // the loop, is 0.
  for (size_t i = 0; i < n; ++i) out[i] = 0;
  if (v.kind != Value::Array || v.items.empty() || v.items.size() > n) {
    c.Error(v, std::string(what) + " must be an array of 1 to " + std::to_string(n) + " numbers");
    return false;
  }
  for (size_t i = 0; i < v.items.size(); ++i) {
    if (!v.items[i].IsNumber() || std::fabs(v.items[i].num) > 3.0e38) {
      c.Error(v.items[i], std::string(what) + " must hold numbers");
      return false;
    }
    out[i] = static_cast<float>(v.items[i].num);
  }
  return true;
}

// "#rrggbb" / "#rrggbbaa" or 1 to 4 numbers
bool Colour(Ctx& c, const Value& v, float* out) {
  if (v.kind == Value::String) {
    const std::string& s = v.str;
    unsigned long n = 0;
    char* end = nullptr;
    // end stays null unless the string starts with '#' and has at least 7 characters, so such
    // strings fail the next test; strtoul must then consume every digit, leaving end on the
    // terminating zero.
    if (s.size() >= 7 && s[0] == '#') n = std::strtoul(s.c_str() + 1, &end, 16);
    if (!end || *end || (s.size() != 7 && s.size() != 9)) {
      c.Error(v, "a colour is \"#rrggbb\", \"#rrggbbaa\" or numbers [r, g, b, a] from 0 to 1");
      return false;
    }
    // The 7-character form has no alpha, so an opaque FF is appended: "#ff8000" becomes
    // 0xff8000ff, which the shifts by 24, 16, 8 and 0 turn into 1, about 0.502, 0 and 1.
    if (s.size() == 7) n = (n << 8) | 0xFF;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((n >> (24 - 8 * i)) & 0xFF) / 255.0f;
    return true;
  }
  return Vec(c, v, "a colour", out, 4);
}

// Maps each track value type to its reader; ReadTrack can be used only with the four types
// specialised below.
template <class T>
struct ValueCodec;
template <>
struct ValueCodec<GxVector4> {
  static bool Read(Ctx& c, const Value& v, GxVector4& out, bool) {
    float f[4];
    if (!Vec(c, v, "this value", f, 4)) return false;
    out = {f[0], f[1], f[2], f[3]};
    return true;
  }
};
template <>
struct ValueCodec<GxVector2> {
  static bool Read(Ctx& c, const Value& v, GxVector2& out, bool) {
    float f[2];
    if (!Vec(c, v, "this value", f, 2)) return false;
    out = {f[0], f[1]};
    return true;
  }
};
template <>
struct ValueCodec<GxF32> {
  static bool Read(Ctx& c, const Value& v, GxF32& out, bool) {
    if (!v.IsNumber() || std::fabs(v.num) > 3.0e38) {
      c.Error(v, "this value must be a number");
      return false;
    }
    out = static_cast<float>(v.num);
    return true;
  }
};
template <>
struct ValueCodec<GxU32> {
  static bool Read(Ctx& c, const Value& v, GxU32& out, bool) {
    if (v.kind == Value::Bool) {
      out = v.b ? 1 : 0;
      return true;
    }
    // Visibility values: true and false become 1 and 0, otherwise a whole number in the GxU32
    // range; errors name the key 'visibility'.
    return Obj::Number(c, v, "visibility", out);
  }
};

// five vectors, or one for all five
bool FiveVectors(Ctx& c, const Value& v, GxVector4 (&out)[5], bool colours) {
  // Reads one entry either as a colour (hex string or numbers) or as up to four plain numbers.
  auto one = [&](const Value& e, GxVector4& o) {
    float f[4];
    if (!(colours ? Colour(c, e, f) : Vec(c, e, "a vertex value", f, 4))) return false;
    o = {f[0], f[1], f[2], f[3]};
    return true;
  };
  // Five separate vectors are recognised only as an array of exactly five whose first item is an
  // array or a string. [1, 0, 0, 1] is one vector copied to all five entries, while five bare
  // numbers count as one vector, which Vec rejects as longer than four.
  const bool listOfFive = v.kind == Value::Array && v.items.size() == 5 &&
                          (v.items[0].kind == Value::Array || v.items[0].kind == Value::String);
  if (!listOfFive) {
    if (!one(v, out[0])) return false;
    for (int i = 1; i < 5; ++i) out[i] = out[0];
    return true;
  }
  for (int i = 0; i < 5; ++i)
    if (!one(v.items[static_cast<size_t>(i)], out[i])) return false;
  return true;
}

// Field names a value key may have; ReadVertexKey copies this list and adds "flags".
const std::vector<const char*> kKeyFields = {"time", "value", "interp", "p", "p1", "selected"};

template <class T>
bool ReadValueKey(Ctx& c, const Value& v, GxNcValueKey<T>& k) {
  Obj o(c, v, "a key", kKeyFields);
  if (!o.ok()) return false;
  // Each read is written as "read && ok" so that it still runs after an earlier failure; one pass
  // then reports every bad field of the key instead of stopping at the first.
  bool ok = true;
  const Value* time = o.Get("time");
  if (!time) {
    c.Error(v, "a key needs its 'time'");
    ok = false;
  } else {
    // Get is tested first because Int on a missing key returns false silently, and a missing time
    // needs its own message.
    ok = o.Int("time", k.m_Time) && ok;
  }
  const Value* value = o.Get("value");
  if (!value) {
    c.Error(v, "a key needs its 'value'");
    ok = false;
  } else {
    ok = ValueCodec<T>::Read(c, *value, k.m_Value, false) && ok;
  }
  if (o.Get("interp")) ok = o.Named("interp", InterpNames(), k.m_InterMode) && ok;
  if (o.Get("p")) ok = o.Float("p", k.m_InterParam0) && ok;
  if (o.Get("p1")) ok = o.Float("p1", k.m_InterParam1) && ok;
  if (o.Get("selected")) ok = o.Flag("selected", k.m_Selected) && ok;
  return ok;
}

bool ReadVertexKey(Ctx& c, const Value& v, GxNcVertexKey& k, bool colours) {
  std::vector<const char*> known = kKeyFields;
  known.push_back("flags");
  Obj o(c, v, "a key", known);
  if (!o.ok()) return false;
  bool ok = true;
  if (!o.Get("time")) {
    c.Error(v, "a key needs its 'time'");
    ok = false;
  } else {
    ok = o.Int("time", k.m_Time) && ok;
  }
  if (const Value* value = o.Get("value")) {
    ok = FiveVectors(c, *value, k.m_Value, colours) && ok;
  } else {
    c.Error(v, "a key needs its 'value'");
    ok = false;
  }
  if (o.Get("interp")) ok = o.Named("interp", InterpNames(), k.m_InterMode) && ok;
  if (o.Get("p")) ok = o.Float("p", k.m_InterParam0) && ok;
  if (o.Get("p1")) ok = o.Float("p1", k.m_InterParam1) && ok;
  if (o.Get("selected")) ok = o.Flag("selected", k.m_Selected) && ok;
  if (o.Get("flags")) ok = o.Int("flags", k.m_SelectedLocalFlags) && ok;
  return ok;
}

template <class K>
void SortByTime(std::vector<K>& track) {
  // stable_sort keeps keys with equal times in the order the file gives them.
  std::stable_sort(track.begin(), track.end(), [](const K& a, const K& b) { return a.m_Time < b.m_Time; });
}

// A track: an array of key objects, or one value (a key at time 0).
template <class T>
bool ReadTrack(Ctx& c, const Value& v, std::vector<GxNcValueKey<T>>& track) {
  // Clearing first lets a caller preload a default key that a given track replaces, as ReadLayer
  // does for scale.
  track.clear();
  // An empty array, or one starting with an object, is a key list; anything else, including a
  // plain array of numbers such as [1, 2], is read as one value.
  const bool keys = v.kind == Value::Array && (v.items.empty() || v.items[0].kind == Value::Object);
  if (!keys) {
    GxNcValueKey<T> k;
    if (!ValueCodec<T>::Read(c, v, k.m_Value, false)) return false;
    track.push_back(k);
    return true;
  }
  bool ok = true;
  for (const Value& e : v.items) {
    GxNcValueKey<T> k;
    // A bad key is dropped but the others are still read, so the track keeps its valid keys while
    // the result is false.
    if (ReadValueKey(c, e, k)) track.push_back(k);
    else ok = false;
  }
  SortByTime(track);
  return ok;
}

bool ReadVertexTrack(Ctx& c, const Value& v, std::vector<GxNcVertexKey>& track, bool colours) {
  track.clear();
  const bool keys = v.kind == Value::Array && (v.items.empty() || v.items[0].kind == Value::Object);
  if (!keys) {
    GxNcVertexKey k;
    if (!FiveVectors(c, v, k.m_Value, colours)) return false;
    track.push_back(k);
    return true;
  }
  bool ok = true;
  for (const Value& e : v.items) {
    GxNcVertexKey k;
    if (ReadVertexKey(c, e, k, colours)) track.push_back(k);
    else ok = false;
  }
  SortByTime(track);
  return ok;
}

// A motion reference met in an image key, kept until every group has been read: at gives the
// message position and where names the layer.
struct MotionRefs {
  const Value* at;
  GxString group, motion;
  std::string where;
};

bool ReadImageKey(Ctx& c, const Value& v, GxNcImageKey& k, const GxString& group, const std::vector<GxString>& sets,
                  std::vector<MotionRefs>& refs, std::string where) {
  Obj o(c, v, "an image key",
        {"time", "set", "file", "pattern", "group", "motion", "width", "height", "offset", "loop", "interp", "p", "p1",
         "selected"});
  if (!o.ok()) return false;
  bool ok = true;
  if (o.Get("time")) ok = o.Int("time", k.m_Time) && ok;
  o.Str("set", k.m_ImageSetName);
  o.Str("file", k.m_ImageFileName);
  if (o.Get("pattern")) ok = o.Int("pattern", k.m_PatternIndex) && ok;
  o.Str("motion", k.m_MotionName);
  const bool hasMotion = o.Get("motion") != nullptr;
  // A key that names a motion but no group refers to a motion of the group being read.
  if (!o.Str("group", k.m_MotionGroupName) && hasMotion) k.m_MotionGroupName = group;  // this motion's group
  if (o.Get("width")) ok = o.Int("width", k.m_Width) && ok;
  if (o.Get("height")) ok = o.Int("height", k.m_Height) && ok;
  if (o.Get("offset")) ok = o.Int("offset", k.m_OffsetFrame) && ok;
  if (o.Get("loop")) ok = o.Flag("loop", k.m_LoopMode) && ok;
  if (o.Get("interp")) ok = o.Named("interp", InterpNames(), k.m_InterMode) && ok;
  if (o.Get("p")) ok = o.Float("p", k.m_InterParam0) && ok;
  if (o.Get("p1")) ok = o.Float("p1", k.m_InterParam1) && ok;
  if (o.Get("selected")) ok = o.Flag("selected", k.m_Selected) && ok;
  // A file given without a set goes to the one listed image set when exactly one is listed.
  if (!k.m_ImageFileName.empty() && !o.Get("set") && sets.size() == 1) k.m_ImageSetName = sets[0];  // the only set
  // This is only a warning: ok is unchanged, so the key is still kept.
  if (!k.m_ImageSetName.empty() && std::find(sets.begin(), sets.end(), k.m_ImageSetName) == sets.end())
    c.Warning(*o.Get("set"), "image set '" + GxUtf16ToUtf8(k.m_ImageSetName) +
                                 "' is not listed in 'imageSets', so the engine does not load it with the project");
  // Any key that has a group or a motion is recorded, so that Compile can check after all groups
  // are read that the motion exists, including one defined later in the file.
  if (!k.m_MotionGroupName.empty() || hasMotion) refs.push_back({&v, k.m_MotionGroupName, k.m_MotionName, where});
  return ok;
}

const std::vector<const char*> kLayerFields = {
    "name",       "enum",        "id",         "parent",      "blend",       "filter",     "loop",
    "loopLength", "type",        "visible",    "attach",      "vertexCount", "editLock",   "light",
    "alphaTest",  "zWrite",      "zTest",      "viewMode",    "stencilMode", "stencilTest", "selected",
    "expanded",   "image",       "position",   "scale",       "rotation",    "pivot",      "scaleMul",
    "opacity",    "visibility",  "vertexOffsets", "vertexColors", "texShift"};

// parent and parentAt pass the 'parent' name and its value back to ReadMotion, which builds the
// tree only after every layer is read; without a 'parent' field both keep the caller's values.
bool ReadLayer(Ctx& c, const Value& v, GxNcLayer& l, std::string& parent, const Value*& parentAt, const GxString& group,
               const std::vector<GxString>& sets, std::vector<MotionRefs>& refs, const std::string& where) {
  Obj o(c, v, "a layer", kLayerFields);
  if (!o.ok()) return false;
  bool ok = true;
  // The warning covers only a missing name; a name of the wrong type has already had an error from
  // Str.
  if (!o.Str("name", l.m_LayerName) && !o.Get("name")) c.Warning(v, "a layer without a 'name' cannot be in the layer tree");
  o.Str("enum", l.m_EnumName);
  if (o.Get("id")) ok = o.Int("id", l.m_LayerID) && ok;
  if (const Value* p = o.Get("parent")) {
    if (p->kind != Value::String) {
      c.Error(*p, "'parent' is the name of another layer of this motion");
      ok = false;
    } else {
      parent = p->str;
      parentAt = p;
    }
  }
  // PNG pieces have transparent edges: a layer blends by alpha unless it says otherwise
  l.m_BlendMode = kDefaultBlend;
  if (o.Get("blend")) ok = o.Named("blend", BlendNames(), l.m_BlendMode) && ok;
  if (o.Get("filter")) ok = o.Named("filter", FilterNames(), l.m_FilterMode) && ok;
  if (o.Get("loop")) ok = o.Named("loop", LoopNames(), l.m_LoopMode) && ok;
  if (o.Get("loopLength")) ok = o.Int("loopLength", l.m_LastTime) && ok;
  if (o.Get("type")) ok = o.Int("type", l.m_LayerType) && ok;
  if (o.Get("visible")) ok = o.Flag("visible", l.m_EditVisible) && ok;
  if (o.Get("attach")) ok = o.Int("attach", l.m_AttachIndex) && ok;
  if (o.Get("vertexCount")) ok = o.Int("vertexCount", l.m_VertexCount) && ok;
  if (o.Get("editLock")) ok = o.Flag("editLock", l.m_EditLock) && ok;
  if (o.Get("light")) ok = o.Flag("light", l.m_LightEnable) && ok;
  if (o.Get("alphaTest")) ok = o.Flag("alphaTest", l.m_AlphaTestEnable) && ok;
  if (o.Get("zWrite")) ok = o.Flag("zWrite", l.m_ZWriteEnable) && ok;
  if (o.Get("zTest")) ok = o.Flag("zTest", l.m_ZTestEnable) && ok;
  if (o.Get("viewMode")) ok = o.Int("viewMode", l.m_ViewMode) && ok;
  if (o.Get("stencilMode")) ok = o.Int("stencilMode", l.m_StencilMode) && ok;
  if (o.Get("stencilTest")) ok = o.Flag("stencilTest", l.m_StencilTestEnable) && ok;
  if (o.Get("selected")) ok = o.Flag("selected", l.m_Selected) && ok;
  if (o.Get("expanded")) ok = o.Flag("expanded", l.m_Expanded) && ok;

  if (const Value* img = o.Get("image")) {
    // where plus the layer name labels this layer's motion references in later warnings.
    const std::string at = where + " layer '" + GxUtf16ToUtf8(l.m_LayerName) + "'";
    if (img->kind == Value::Object) {
      GxNcImageKey k;
      if (ReadImageKey(c, *img, k, group, sets, refs, at)) l.m_ImageTrack.push_back(k);
      else ok = false;
    } else if (img->kind == Value::Array) {
      for (const Value& e : img->items) {
        GxNcImageKey k;
        if (ReadImageKey(c, e, k, group, sets, refs, at)) l.m_ImageTrack.push_back(k);
        else ok = false;
      }
      // Only the array form is sorted; a single object gives one key.
      SortByTime(l.m_ImageTrack);
    } else {
      c.Error(*img, "'image' is an image key { ... } or an array of them");
      ok = false;
    }
  }
  if (const Value* t = o.Get("position")) ok = ReadTrack(c, *t, l.m_PositionTrack) && ok;
  // without a scale track a layer has no size, and without colours it is
  // transparent black: a layer that gives neither gets the neutral key
  l.m_ScaleTrack = {GxNcVector4Key{0, GxVector4{1, 1, 1, 0}}};
  if (const Value* t = o.Get("scale")) ok = ReadTrack(c, *t, l.m_ScaleTrack) && ok;
  if (const Value* t = o.Get("rotation")) ok = ReadTrack(c, *t, l.m_RotationTrack) && ok;
  if (const Value* t = o.Get("pivot")) ok = ReadTrack(c, *t, l.m_PivotTrack) && ok;
  if (const Value* t = o.Get("scaleMul")) ok = ReadTrack(c, *t, l.m_ScaleMulTrack) && ok;
  if (const Value* t = o.Get("opacity")) ok = ReadTrack(c, *t, l.m_OpacityTrack) && ok;
  if (const Value* t = o.Get("visibility")) ok = ReadTrack(c, *t, l.m_VisibilityTrack) && ok;
  if (const Value* t = o.Get("vertexOffsets")) ok = ReadVertexTrack(c, *t, l.m_VertexOffsetTrack, false) && ok;
  // The same default scheme as scale: NeutralColours gives five (1, 1, 1, 1) vectors, and
  // ReadVertexTrack clears them when vertexColors is present.
  l.m_VertexColorTrack.assign(1, NeutralColours());
  if (const Value* t = o.Get("vertexColors")) ok = ReadVertexTrack(c, *t, l.m_VertexColorTrack, true) && ok;
  if (const Value* t = o.Get("texShift")) ok = ReadTrack(c, *t, l.m_TexShiftTrack) && ok;
  return ok;
}

// Limit on layer tree depth, used both for explicit 'tree' nodes and for 'parent' chains.
constexpr int kMaxDepth = 256;

// Explicit tree nodes: {"layer": name, "children": [...]}.
bool ReadTreeNodes(Ctx& c, const Value& v, GxNcMotion& m, GxNcLayerNode* parent, int depth) {
  if (v.kind != Value::Array) {
    c.Error(v, "'tree' and 'children' are arrays of nodes");
    return false;
  }
  // ReadMotion starts at depth 1 and each 'children' level adds 1, so nodes may nest 256 levels;
  // the array test comes first, so the depth error is reported on the first array that is too
  // deep.
  if (depth > kMaxDepth) {
    c.Error(v, "the layer tree is nested deeper than " + std::to_string(kMaxDepth) + " levels");
    return false;
  }
  bool ok = true;
  GxNcLayerNode* prev = nullptr;
  for (const Value& e : v.items) {
    Obj o(c, e, "a tree node", {"layer", "children"});
    if (!o.ok()) {
      ok = false;
      continue;
    }
    auto node = std::make_unique<GxNcLayerNode>();
    // raw is kept because node is moved into the tree below; it is where the next sibling is
    // linked and the children are attached.
    GxNcLayerNode* raw = node.get();
    if (!o.Str("layer", raw->m_LayerName)) {
      c.Error(e, "a tree node needs the name of its 'layer'");
      ok = false;
    }
    // An unknown layer name only warns; the node is still inserted.
    if (std::none_of(m.m_LayerList.begin(), m.m_LayerList.end(),
                     [&](const GxNcLayer& l) { return l.m_LayerName == raw->m_LayerName; }))
      c.Warning(e, "no layer is called '" + GxUtf16ToUtf8(raw->m_LayerName) + "'; the engine skips this node");
    // The first node of a list becomes the first child of parent (or the first root) and each
    // later one goes after the previous one, so siblings keep the file's order.
    if (prev)
      m.m_LayerTree.InsertAfter(prev, std::move(node));
    else if (parent)
      m.m_LayerTree.AddFirstChild(parent, std::move(node));
    else
      m.m_LayerTree.AddFirstRoot(std::move(node));
    prev = raw;
    if (const Value* ch = o.Get("children")) ok = ReadTreeNodes(c, *ch, m, raw, depth + 1) && ok;
  }
  return ok;
}

// The tree from the layers' "parent" names: roots and children in list order.
bool TreeFromParents(Ctx& c, GxNcMotion& m, const std::vector<std::string>& parents,
                     const std::vector<const Value*>& parentAt, const std::vector<const Value*>& layerAt) {
  const size_t n = m.m_LayerList.size();
  std::map<std::string, size_t> byName;
  bool ok = true;
  for (size_t i = 0; i < n; ++i) {
    const std::string name = GxUtf16ToUtf8(m.m_LayerList[i].m_LayerName);
    // Names are compared as UTF-8; a duplicate is an error because parents are looked up by name
    // and the lookup would be ambiguous.
    if (!byName.emplace(name, i).second) {
      c.Error(*layerAt[i], "layer name '" + name + "' is used twice in this motion; the layer tree finds layers by name");
      ok = false;
    }
  }
  if (!ok) return false;
  // -1 marks a root; otherwise the entry is the parent's index in m_LayerList.
  std::vector<long> parentOf(n, -1);
  for (size_t i = 0; i < n; ++i) {
    if (!parentAt[i]) continue;
    auto it = byName.find(parents[i]);
    if (it == byName.end()) {
      c.Error(*parentAt[i], "no layer of this motion is called '" + parents[i] + "'");
      ok = false;
      continue;
    }
    parentOf[i] = static_cast<long>(it->second);
  }
  if (!ok) return false;
  // loops and depth
  for (size_t i = 0; i < n; ++i) {
    // Each layer walks up its own parent chain. With A under B and B under A, the walk from A goes
    // to B and back to A and reports "A -> B -> A". Only the first problem found is reported,
    // since the function returns at once.
    std::string chain = GxUtf16ToUtf8(m.m_LayerList[i].m_LayerName);
    long at = parentOf[i];
    int depth = 1;
    while (at >= 0) {
      chain += " -> " + GxUtf16ToUtf8(m.m_LayerList[static_cast<size_t>(at)].m_LayerName);
      if (static_cast<size_t>(at) == i) {
        c.Error(*parentAt[i], "the layer tree has a loop: " + chain);
        return false;
      }
      // A loop that does not pass through the starting layer, such as A -> B -> C -> B, never
      // returns to A, so only this depth limit stops the walk.
      if (++depth > kMaxDepth) {
        c.Error(*parentAt[i], "the layer tree is deeper than " + std::to_string(kMaxDepth) + " levels (or has a loop)");
        return false;
      }
      at = parentOf[static_cast<size_t>(at)];
    }
  }
  // a node per layer, each appended after its parent's last child
  std::vector<GxNcLayerNode*> node(n, nullptr), lastChild(n, nullptr);
  GxNcLayerNode* lastRoot = nullptr;
  // owned holds each node until it is moved into the tree; node keeps the raw pointers, which stay
  // valid after the move and serve as insert positions.
  std::vector<std::unique_ptr<GxNcLayerNode>> owned(n);
  for (size_t i = 0; i < n; ++i) {
    owned[i] = std::make_unique<GxNcLayerNode>();
    owned[i]->m_LayerName = m.m_LayerList[i].m_LayerName;
    node[i] = owned[i].get();
  }
  // depth-first from the roots keeps every parent before its children
  std::vector<std::vector<size_t>> children(n);
  std::vector<size_t> roots;
  for (size_t i = 0; i < n; ++i)
    (parentOf[i] < 0 ? roots : children[static_cast<size_t>(parentOf[i])]).push_back(i);
  // Roots are pushed in reverse so the stack pops them in list order, and children are pushed
  // reversed in the same way, so siblings come out in list order too.
  std::vector<size_t> stack(roots.rbegin(), roots.rend());
  while (!stack.empty()) {
    const size_t i = stack.back();
    stack.pop_back();
    if (parentOf[i] < 0) {
      if (lastRoot) m.m_LayerTree.InsertAfter(lastRoot, std::move(owned[i]));
      else m.m_LayerTree.AddFirstRoot(std::move(owned[i]));
      lastRoot = node[i];
    } else {
      const size_t p = static_cast<size_t>(parentOf[i]);
      // lastChild[p] is the child of p inserted most recently, so the next one goes after it; the
      // first becomes p's first child.
      if (lastChild[p]) m.m_LayerTree.InsertAfter(lastChild[p], std::move(owned[i]));
      else m.m_LayerTree.AddFirstChild(node[p], std::move(owned[i]));
      lastChild[p] = node[i];
    }
    for (auto it = children[i].rbegin(); it != children[i].rend(); ++it) stack.push_back(*it);
  }
  return true;
}

// The index each node stores: the first layer of its name, else -1 (what the
// engine computes again on loading).
void NumberTree(GxNcMotion& m) {
  // Walks the tree in pre-order without recursion: it goes to the first child if there is one,
  // otherwise it climbs through Parent until a node has a Next sibling; n becomes null after the
  // last root's subtree.
  for (GxNcLayerNode* n = m.GetTreeRoot(); n;) {
    n->m_LayerIndex = -1;
    // The search stops at the first match, so with duplicate names the later layers are never
    // referenced; a name with no layer keeps -1.
    for (size_t i = 0; i < m.m_LayerList.size(); ++i)
      if (m.m_LayerList[i].m_LayerName == n->m_LayerName) {
        n->m_LayerIndex = static_cast<int32_t>(i);
        break;
      }
    if (n->Child()) {
      n = n->Child();
      continue;
    }
    while (n && !n->Next()) n = n->Parent();
    if (n) n = n->Next();
  }
}

bool ReadMotion(Ctx& c, const Value& v, GxNcMotion& m, const GxString& group, const std::vector<GxString>& sets,
                std::vector<MotionRefs>& refs) {
  Obj o(c, v, "a motion",
        {"name", "enum", "id", "length", "duration", "start", "play", "layers", "tree", "sounds", "events"});
  if (!o.ok()) return false;
  bool ok = true;
  // A name of the wrong type was already reported by Str, so this message is only for a missing
  // name; both cases fail the motion.
  if (!o.Str("name", m.m_MotionName)) {
    if (!o.Get("name")) c.Error(v, "a motion needs a 'name'");
    ok = false;
  }
  o.Str("enum", m.m_EnumName);
  if (o.Get("id")) ok = o.Int("id", m.m_MotionID) && ok;
  if (!o.Get("length")) {
    c.Error(v, "a motion needs its 'length' in frames (the loop length)");
    ok = false;
  } else {
    ok = o.Int("length", m.m_EndTime) && ok;
  }
  // duration defaults to the loop length and is overridden only when given.
  m.m_TotalDuration = m.m_EndTime;
  if (o.Get("duration")) ok = o.Int("duration", m.m_TotalDuration) && ok;
  if (o.Get("start")) ok = o.Int("start", m.m_StartTime) && ok;
  if (o.Get("play")) ok = o.Int("play", m.m_PlayTime) && ok;
  // where labels this motion as "motion 'group/name'" in later reference warnings.
  const std::string where = "motion '" + GxUtf16ToUtf8(group) + "/" + GxUtf16ToUtf8(m.m_MotionName) + "'";

  std::vector<std::string> parents;
  std::vector<const Value*> parentAt, layerAt;
  if (const Value* layers = o.Get("layers")) {
    if (layers->kind != Value::Array) {
      c.Error(*layers, "'layers' is an array of layers");
      ok = false;
    } else {
      // parents, parentAt and layerAt grow in step with m_LayerList, so index i in each of them
      // refers to the same layer, as TreeFromParents expects.
      m.m_LayerList.reserve(layers->items.size());
      for (const Value& e : layers->items) {
        GxNcLayer& l = m.m_LayerList.emplace_back();
        std::string parent;
        const Value* at = nullptr;
        // A layer that fails to read is still kept in the list, so the four vectors stay aligned.
        ok = ReadLayer(c, e, l, parent, at, group, sets, refs, where) && ok;
        parents.push_back(parent);
        parentAt.push_back(at);
        layerAt.push_back(&e);
      }
    }
  }
  if (const Value* tree = o.Get("tree")) {
    // An explicit 'tree' rules out 'parent'; one error is enough, so the loop stops at the first
    // layer that has a parent.
    for (const Value* p : parentAt)
      if (p) {
        c.Error(*p, "give the layer tree either with 'parent' or with 'tree', not both");
        ok = false;
        break;
      }
    ok = ReadTreeNodes(c, *tree, m, nullptr, 1) && ok;
  } else if (ok) {
    // Runs only when every earlier step succeeded, because it relies on complete names and
    // parents; ok is true here, so plain assignment matches the "&& ok" pattern. With no parents
    // at all, every layer becomes a root in list order.
    ok = TreeFromParents(c, m, parents, parentAt, layerAt);
  }
  // Indexes are filled even when the tree is partial, so every node that was inserted gets
  // m_LayerIndex.
  NumberTree(m);

  if (const Value* sounds = o.Get("sounds")) {
    if (sounds->kind != Value::Array) {
      c.Error(*sounds, "'sounds' is an array of sound keys");
      ok = false;
    } else {
      for (const Value& e : sounds->items) {
        Obj k(c, e, "a sound key", {"time", "name", "interp", "selected"});
        if (!k.ok()) {
          ok = false;
          continue;
        }
        GxNcSoundKey s;
        // Int on a missing time returns false silently, so the message is given here; the key is
        // still appended either way.
        if (!k.Get("time")) c.Error(e, "a sound key needs its 'time'");
        ok = k.Int("time", s.m_Time) && ok;
        if (!k.Str("name", s.m_SoundName)) {
          c.Error(e, "a sound key needs the sound's 'name'");
          ok = false;
        }
        if (k.Get("interp")) ok = k.Int("interp", s.m_InterMode) && ok;
        if (k.Get("selected")) ok = k.Flag("selected", s.m_Selected) && ok;
        m.m_SoundTrack.push_back(s);
      }
      SortByTime(m.m_SoundTrack);
    }
  }
  if (const Value* events = o.Get("events")) {
    if (events->kind != Value::Array) {
      c.Error(*events, "'events' is an array of event keys");
      ok = false;
    } else {
      for (const Value& e : events->items) {
        Obj k(c, e, "an event key", {"track", "time", "id", "param", "after", "interp", "p", "p1", "selected"});
        if (!k.ok()) {
          ok = false;
          continue;
        }
        GxNcEventKey ev;
        // track selects one of the four lists in m_EventTracks and defaults to 0.
        int32_t track = 0;
        if (k.Get("track")) ok = k.Int("track", track) && ok;
        // A value out of range is possible only when 'track' was given and read, because a failed
        // Int leaves 0, so Get("track") is non-null here; such a key is skipped instead of
        // appended.
        if (track < 0 || track > 3) {
          c.Error(*k.Get("track"), "'track' is 0, 1, 2 or 3");
          ok = false;
          continue;
        }
        if (!k.Get("time")) c.Error(e, "an event key needs its 'time'");
        ok = k.Int("time", ev.m_Time) && ok;
        if (k.Get("id")) ok = k.Int("id", ev.m_EventID) && ok;
        k.Str("param", ev.m_Param);
        if (k.Get("after")) ok = k.Flag("after", ev.m_AfterCallFlag) && ok;
        if (k.Get("interp")) ok = k.Int("interp", ev.m_InterMode) && ok;
        if (k.Get("p")) ok = k.Float("p", ev.m_InterParam0) && ok;
        if (k.Get("p1")) ok = k.Float("p1", ev.m_InterParam1) && ok;
        if (k.Get("selected")) ok = k.Flag("selected", ev.m_Selected) && ok;
        m.m_EventTracks[track].push_back(ev);
      }
      // Each event track is sorted by time, and keys with equal times keep the file's order.
      for (auto& t : m.m_EventTracks) SortByTime(t);
    }
  }
  return ok;
}

}  // namespace

// The default vertex-colour key: every one of its five vectors is (1, 1, 1, 1).
GxNcVertexKey NeutralColours() {
  GxNcVertexKey k;
  for (GxVector4& v : k.m_Value) v = GxVector4{1, 1, 1, 1};
  return k;
}

// Fills out from the parsed root. Most reads ignore their return value, because success is decided
// at the end by comparing diag's error count with its value on entry; warnings therefore never
// fail a compile.
bool Compile(const Value& root, const std::string& file, Description& out, tool::Diag& diag) {
  Ctx c{file, diag};
  const int before = diag.Errors();
  Obj o(c, root, "the description", {"project", "version", "imageSets", "stages", "ids", "groups"});
  if (!o.ok()) return false;
  GxNcProject& p = out.project;
  o.Str("project", p.m_ProjectName);
  if (o.Get("version")) o.Int("version", out.version);
  // imageSets is read before the groups because ReadImageKey checks and defaults set names against
  // this list.
  if (const Value* sets = o.Get("imageSets")) {
    if (sets->kind != Value::Array) {
      c.Error(*sets, "'imageSets' is an array of image set file names");
    } else {
      for (const Value& s : sets->items) {
        if (s.kind != Value::String) c.Error(s, "an image set is given by its file name");
        else out.imageSets.push_back(GxW(s.str));
      }
    }
  }
  if (o.Get("stages")) {
    uint32_t n = 0;
    if (o.Int("stages", n)) {
      // The count is capped at 100000 before the resize; only the count comes from the file, and
      // the records are left empty.
      if (n > 100000) c.Error(*o.Get("stages"), "'stages' is the number of (empty) stage records");
      else p.m_StageList.resize(n);
    }
  }
  if (const Value* ids = o.Get("ids")) {
    Obj i(c, *ids, "'ids'",
          {"motion", "layer", "group", "actor", "stage", "reserve0", "reserve1", "reserve2", "reserve3"});
    // Each issuable ID is optional; a missing one leaves the project's value as it was.
    i.Int("motion", p.m_IssuableMotionID);
    i.Int("layer", p.m_IssuableLayerID);
    i.Int("group", p.m_IssuableMotionGroupID);
    i.Int("actor", p.m_IssuableActorID);
    i.Int("stage", p.m_IssuableStageID);
    i.Int("reserve0", p.m_IssuableReserveID0);
    i.Int("reserve1", p.m_IssuableReserveID1);
    i.Int("reserve2", p.m_IssuableReserveID2);
    i.Int("reserve3", p.m_IssuableReserveID3);
  }
  std::vector<MotionRefs> refs;
  const Value* groups = o.Get("groups");
  if (!groups) {
    c.Error(root, "the description needs its 'groups' of motions");
  } else if (groups->kind != Value::Array) {
    c.Error(*groups, "'groups' is an array of motion groups");
  } else {
    std::set<std::string> groupNames;
    for (const Value& gv : groups->items) {
      Obj g(c, gv, "a motion group", {"name", "enum", "id", "motions"});
      if (!g.ok()) continue;
      auto group = std::make_unique<GxNcMotionGroup>();
      // As with motions, this message is for a missing name; a non-string name has already been
      // reported by Str.
      if (!g.Str("name", group->m_MotionGroupName) && !g.Get("name")) c.Error(gv, "a motion group needs a 'name'");
      // Duplicate group names are compared as UTF-8 and only warn; the second group is still
      // added.
      if (!groupNames.insert(GxUtf16ToUtf8(group->m_MotionGroupName)).second)
        c.Warning(gv, "a second group called '" + GxUtf16ToUtf8(group->m_MotionGroupName) +
                          "': the engine only ever finds the first");
      g.Str("enum", group->m_EnumName);
      if (g.Get("id")) g.Int("id", group->m_MotionGroupID);
      const Value* motions = g.Get("motions");
      if (motions && motions->kind != Value::Array) c.Error(*motions, "'motions' is an array of motions");
      if (motions && motions->kind == Value::Array) {
        std::set<std::string> names;
        for (const Value& mv : motions->items) {
          auto m = std::make_unique<GxNcMotion>();
          // The motion is added even when ReadMotion fails; its errors are counted in diag and
          // decide the result.
          ReadMotion(c, mv, *m, group->m_MotionGroupName, out.imageSets, refs);
          if (!names.insert(GxUtf16ToUtf8(m->m_MotionName)).second)
            c.Warning(mv, "a second motion called '" + GxUtf16ToUtf8(m->m_MotionName) +
                              "' in this group: the engine only ever finds the first");
          group->m_MotionList.push_back(std::move(m));
        }
      }
      p.m_MotionGroupList.push_back(std::move(group));
    }
  }
  // References are checked only now, when every group and motion is in p, so an image key may name
  // a motion defined later in the file; an unknown one only warns.
  for (const MotionRefs& r : refs)
    if (!FindMotion(&p, r.group, r.motion))
      c.Warning(*r.at, r.where + " shows motion '" + GxUtf16ToUtf8(r.group) + "/" + GxUtf16ToUtf8(r.motion) +
                           "', which this project does not have");
  return diag.Errors() == before;
}

}  // namespace gnc
