// Playback, evaluation half: tracks at a time, transforms down the layer
// tree, the quads, sub-motions, and the sound and event keys.
#include <cmath>

#include "base/log.h"
#include "graphics/texture.h"
#include "motion/image_set.h"
#include "motion/nc_snapshot.h"

namespace {

constexpr float kPi = 3.1415927f;

// An interpolation curve at one ratio r. Every mode is F + (G - F) * q,
// except the easing-out half of mode 2, which is G - (G - F) * q.
struct Curve {
  // Set only by mode 2 with a positive parameter. q then runs from 1 down to 0 and is measured
  // back from the later key.
  bool fromTarget = false;
  float q = 0.0f;
};

bool MakeCurve(uint32_t mode, float r, float p, Curve& c) {
  switch (mode) {
    case 1:
      c.q = r;
      return true;
    case 2:
      if (p <= 0.0f) {
        c.q = std::pow(r, 1.0f - 4.0f * p);
      } else {
        c.fromTarget = true;
        c.q = std::pow(1.0f - r, 4.0f * p + 1.0f);
      }
      return true;
    case 3:
      c.q = r + std::sin(kPi * r) * (p / kPi);
      return true;
    case 4:
      c.q = r + std::sin(2.0f * kPi * r) * (p / (2.0f * kPi));
      return true;
    default:
      return false;  // the value of the earlier key
  }
}

float Mix(float f, float g, const Curve& c) { return c.fromTarget ? g - (g - f) * c.q : f + (g - f) * c.q; }
void Mix(GxF32& out, GxF32 f, GxF32 g, const Curve& c) { out = Mix(f, g, c); }
void Mix(GxVector2& out, const GxVector2& f, const GxVector2& g, const Curve& c) {
  out = {Mix(f.x, g.x, c), Mix(f.y, g.y, c)};
}
void Mix(GxVector4& out, const GxVector4& f, const GxVector4& g, const Curve& c) {
  out = {Mix(f.x, g.x, c), Mix(f.y, g.y, c), Mix(f.z, g.z, c), Mix(f.w, g.w, c)};
}
template <class T>
void MixKey(GxNcValueKey<T>& out, const GxNcValueKey<T>& a, const GxNcValueKey<T>& b, const Curve& c) {
  Mix(out.m_Value, a.m_Value, b.m_Value, c);
}
void MixKey(GxNcVertexKey& out, const GxNcVertexKey& a, const GxNcVertexKey& b, const Curve& c) {
  // The four corners and the centre all use the same curve.
  for (int i = 0; i < 5; ++i) Mix(out.m_Value[i], a.m_Value[i], b.m_Value[i], c);
}

// The loop rule shared by every track: loop mode 2 loops over the layer's
// m_LastTime (below 1: always time 0), any other non-zero mode over the
// motion's loop length. Times are 64-bit here so that broken files cannot
// overflow them.
void LoopTime(const GxNcLayer& layer, uint32_t mode, int64_t& t, int64_t& len) {
  if (mode == 2) {
    len = layer.m_LastTime;
    if (len < 1) {
      t = 0;
      len = 1;
    }
  }
  // Mode 0 leaves t as it is, and so does a length that is not positive. For example, mode 1 with
  // a length of 60 turns 130 into 10.
  if (len > 0 && mode != 0) t %= len;
}

// Returns the index of the earlier key used, or -1 when def is taken (empty track, zero loop
// length, or a time before the first key without looping). With keys at 10 and 40 in a loop of 60,
// t = 50 pairs 40 with 10 + 60 = 70 (r = 1/3), and t = 5 pairs 40 - 60 = -20 with 10 (r = 25/30).
template <class Key>
int32_t EvaluateInterpolated(const std::vector<Key>& track, const GxNcLayer& layer, int32_t time, int32_t loopLength,
                             uint32_t mode, const Key& def, Key& out) {
  if (track.empty() || loopLength == 0) {
    out = def;
    return -1;
  }
  int64_t t = time, len = loopLength;
  LoopTime(layer, mode, t, len);
  const size_t n = track.size();
  const Key *a, *b;
  int64_t aTime, bTime;
  int32_t index;
  if (t < track[0].m_Time) {
    if (mode == 0) {
      out = def;
      return -1;
    }
    a = &track[n - 1];  // the last key one loop earlier, towards the first
    b = &track[0];
    aTime = a->m_Time - len;
    bTime = b->m_Time;
    index = static_cast<int32_t>(n - 1);
  } else if (t > track[n - 1].m_Time) {
    // Without looping, the last key is held after the end.
    if (mode == 0) {
      out = track[n - 1];
      return static_cast<int32_t>(n - 1);
    }
    a = &track[n - 1];  // the last key, towards the first one loop later
    b = &track[0];
    aTime = a->m_Time;
    bTime = b->m_Time + len;
    index = static_cast<int32_t>(n - 1);
  } else {
    index = GxNcSearchKey(track, t);
    a = &track[static_cast<size_t>(index)];
    b = &track[(static_cast<size_t>(index) + 1) % n];
    aTime = a->m_Time;
    bTime = b->m_Time;
    // Only the last key wraps, to the first key one loop later.
    if (bTime < aTime) bTime += len;
  }
  // out keeps the earlier key's own fields, with its time as adjusted above, which is negative in
  // the before-first case.
  out = *a;
  out.m_Time = static_cast<int32_t>(aTime);
  Curve c;
  // The earlier key's mode and parameter shape the segment. Mode 0, a time exactly on the key, or
  // two keys at the same time keep the earlier value, which also keeps the ratio from dividing by
  // zero.
  if (a->m_InterMode != 0 && t != aTime && bTime != aTime &&
      MakeCurve(a->m_InterMode, static_cast<float>(t - aTime) / static_cast<float>(bTime - aTime), a->m_InterParam0, c))
    MixKey(out, *a, *b, c);
  return index;
}

// Keys without interpolation: the key in force at t. Before the first key with looping, this is
// the last key, which still holds from the previous loop.
template <class Key>
int32_t EvaluateStep(const std::vector<Key>& track, const GxNcLayer& layer, int32_t time, int32_t loopLength,
                     uint32_t mode, const Key* def, const Key*& out) {
  if (track.empty() || loopLength == 0) {
    out = def;
    return -1;
  }
  int64_t t = time, len = loopLength;
  LoopTime(layer, mode, t, len);
  if (t < track[0].m_Time) {
    if (mode == 0) {
      out = def;
      return -1;
    }
    out = &track.back();
    return static_cast<int32_t>(track.size() - 1);
  }
  const int32_t index = GxNcSearchKey(track, t);
  out = &track[static_cast<size_t>(index)];
  return index;
}

// Defaults of empty tracks (and of times before the first key without
// looping): a layer without scale keys has no size, one without colour keys
// is transparent black.
const GxNcImageKey kNoImage{};
const GxNcVector4Key kZero4{};
// A scale multiplier of 1 on both axes, so a missing track leaves the scale track's value
// unchanged.
const GxNcVector2Key kOne2{0, GxVector2{1.0f, 1.0f}};
// Opacity and visibility default to 1.
const GxNcFloatKey kOpaque{0, 1.0f};
const GxNcUIntKey kShown{0, 1u};
const GxNcVertexKey kZeroVertices{};

GxMatrix Identity() { return GxMatrix{}; }

// Work of one frame: the nesting budget bounds the depth of sub-motions but
// not their breadth (a motion of 60 layers that all show it again would be
// 60^4 layers deep down). The layers evaluated under one outermost Create are
// counted, and sub-motions beyond this many are not evaluated.
constexpr int64_t kMaxLayersPerFrame = 1 << 16;
// Kept per thread, so evaluations on different threads count their own nesting and layers.
thread_local int tNesting = 0;
thread_local int64_t tLayers = 0;

struct NestingScope {
  NestingScope() {
    // Only the outermost Create resets the layer count; nested ones add to it.
    if (tNesting++ == 0) tLayers = 0;
  }
  ~NestingScope() { --tNesting; }
};

}  // namespace

int32_t GxNcEvaluateTrack(const std::vector<GxNcVector4Key>& track, const GxNcLayer& layer, int32_t t, int32_t len,
                          uint32_t mode, const GxNcVector4Key& def, GxNcVector4Key& out) {
  return EvaluateInterpolated(track, layer, t, len, mode, def, out);
}
int32_t GxNcEvaluateTrack(const std::vector<GxNcVector2Key>& track, const GxNcLayer& layer, int32_t t, int32_t len,
                          uint32_t mode, const GxNcVector2Key& def, GxNcVector2Key& out) {
  return EvaluateInterpolated(track, layer, t, len, mode, def, out);
}
int32_t GxNcEvaluateTrack(const std::vector<GxNcFloatKey>& track, const GxNcLayer& layer, int32_t t, int32_t len,
                          uint32_t mode, const GxNcFloatKey& def, GxNcFloatKey& out) {
  return EvaluateInterpolated(track, layer, t, len, mode, def, out);
}
int32_t GxNcEvaluateTrack(const std::vector<GxNcVertexKey>& track, const GxNcLayer& layer, int32_t t, int32_t len,
                          uint32_t mode, const GxNcVertexKey& def, GxNcVertexKey& out) {
  return EvaluateInterpolated(track, layer, t, len, mode, def, out);
}
int32_t GxNcEvaluateStepTrack(const std::vector<GxNcUIntKey>& track, const GxNcLayer& layer, int32_t t, int32_t len,
                              uint32_t mode, const GxNcUIntKey& def, GxNcUIntKey& out) {
  const GxNcUIntKey* k = nullptr;
  const int32_t index = EvaluateStep(track, layer, t, len, mode, &def, k);
  // k is never null here: it is either def or a key of the track.
  out = *k;
  return index;
}
int32_t GxNcEvaluateImageTrack(const std::vector<GxNcImageKey>& track, const GxNcLayer& layer, int32_t t, int32_t len,
                               uint32_t mode, const GxNcImageKey& def, const GxNcImageKey*& out) {
  return EvaluateStep(track, layer, t, len, mode, &def, out);
}

// --- layer snapshots -----------------------------------------------------------------------

GxNcLayerSnapShotEx::GxNcLayerSnapShotEx() : m_pImageKey(&kNoImage) {}
GxNcLayerSnapShotEx::~GxNcLayerSnapShotEx() = default;
GxNcLayerSnapShotEx::GxNcLayerSnapShotEx(GxNcLayerSnapShotEx&&) noexcept = default;
GxNcLayerSnapShotEx& GxNcLayerSnapShotEx::operator=(GxNcLayerSnapShotEx&&) noexcept = default;

// Copies through operator=, which copies a child snapshot deeply because m_pChild is a unique_ptr.
// The other pointers still point into the shared project data.
GxNcLayerSnapShotEx::GxNcLayerSnapShotEx(const GxNcLayerSnapShotEx& o) { *this = o; }

GxNcLayerSnapShotEx& GxNcLayerSnapShotEx::operator=(const GxNcLayerSnapShotEx& o) {
  if (this == &o) return *this;
  m_Time = o.m_Time;
  m_LoopLength = o.m_LoopLength;
  m_pLayer = o.m_pLayer;
  m_pChild = o.m_pChild ? std::make_unique<GxNcMotionSnapShotEx>(*o.m_pChild) : nullptr;
  m_pImageKey = o.m_pImageKey;
  m_Position = o.m_Position;
  m_Scale = o.m_Scale;
  m_Rotation = o.m_Rotation;
  m_Pivot = o.m_Pivot;
  m_ScaleMul = o.m_ScaleMul;
  m_Opacity = o.m_Opacity;
  m_Visibility = o.m_Visibility;
  m_VertexOffsets = o.m_VertexOffsets;
  m_VertexColors = o.m_VertexColors;
  m_TexShift = o.m_TexShift;
  m_BlendMode = o.m_BlendMode;
  m_LocalMatrix = o.m_LocalMatrix;
  m_WorldMatrix = o.m_WorldMatrix;
  for (int i = 0; i < 5; ++i) {
    m_Vertices[i] = o.m_Vertices[i];
    m_TexCoords[i] = o.m_TexCoords[i];
    m_Colors[i] = o.m_Colors[i];
  }
  return *this;
}

// Every track uses the layer's loop mode. The image key is kept as a pointer into the track; the
// other values are copies.
void GxNcLayerSnapShotEx::EvaluateLayer(int32_t len, const GxNcLayer& layer, int32_t t, uint32_t mode) {
  m_Time = t;
  m_LoopLength = len;
  m_pLayer = &layer;
  GxNcEvaluateImageTrack(layer.m_ImageTrack, layer, t, len, mode, kNoImage, m_pImageKey);
  GxNcEvaluateTrack(layer.m_PositionTrack, layer, t, len, mode, kZero4, m_Position);
  GxNcEvaluateTrack(layer.m_ScaleTrack, layer, t, len, mode, kZero4, m_Scale);
  GxNcEvaluateTrack(layer.m_RotationTrack, layer, t, len, mode, kZero4, m_Rotation);
  GxNcEvaluateTrack(layer.m_PivotTrack, layer, t, len, mode, kZero4, m_Pivot);
  GxNcEvaluateTrack(layer.m_ScaleMulTrack, layer, t, len, mode, kOne2, m_ScaleMul);
  GxNcEvaluateTrack(layer.m_OpacityTrack, layer, t, len, mode, kOpaque, m_Opacity);
  GxNcEvaluateStepTrack(layer.m_VisibilityTrack, layer, t, len, mode, kShown, m_Visibility);
  GxNcEvaluateTrack(layer.m_VertexOffsetTrack, layer, t, len, mode, kZeroVertices, m_VertexOffsets);
  GxNcEvaluateTrack(layer.m_VertexColorTrack, layer, t, len, mode, kZeroVertices, m_VertexColors);
}

// --- motion snapshots ----------------------------------------------------------------------

void GxNcMotionSnapShotEx::Reset() {
  m_LayerSnapShots.clear();
  m_Time = 0;
  m_LoopLength = 0;
  m_pMotion = nullptr;
  m_Offset = GxVector4{};
}

// Evaluates the motion at time t in three passes: every layer's tracks, then the world matrices
// down the layer tree (which need all layers' values), then each quad, where a sub-motion takes
// its layer's world matrix as parent. Sound and event keys go to the listener only when a key sits
// exactly on t, so a frame that steps over a key does not report it.
void GxNcMotionSnapShotEx::Create(const GxNcProject* project, const GxNcMotion* motion, int32_t t,
                                  const GxVector4& offset, const GxMatrix* parent, const GxFColor& colour,
                                  int32_t budget, GxNcKeyListener* listener) {
  // A null motion leaves the previous snapshot as it was.
  if (!motion) return;
  NestingScope scope;
  m_Time = t;
  m_LoopLength = motion->GetLoopLength();
  m_pMotion = motion;
  m_Offset = offset;
  const size_t n = motion->m_LayerList.size();
  tLayers += static_cast<int64_t>(n);
  // Grown but not shrunk, and only the first n entries are written here. An entry that already
  // holds a child snapshot keeps it for reuse.
  if (m_LayerSnapShots.size() < n) m_LayerSnapShots.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const GxNcLayer& layer = motion->m_LayerList[i];
    m_LayerSnapShots[i].EvaluateLayer(m_LoopLength, layer, t, layer.m_LoopMode);
  }
  // The root starts with blend mode 1, the value that a top layer with mode 0 inherits.
  CreateCombinedParam_Sub(1, motion->GetTreeRoot(), parent ? *parent : Identity());
  for (size_t i = 0; i < n; ++i) BuildQuad(m_LayerSnapShots[i], project, colour, budget, listener);
  if (!listener) return;
  const std::vector<GxNcSoundKey>& sounds = motion->m_SoundTrack;
  if (!sounds.empty()) {
    const GxNcSoundKey& k = sounds[static_cast<size_t>(GxNcSearchKey(sounds, t))];
    if (k.m_Time == t) listener->OnSoundKey(*this, budget, 0, k);
  }
  // Four event tracks, each reported with its index.
  for (int32_t track = 0; track < 4; ++track) {
    const std::vector<GxNcEventKey>& events = motion->m_EventTracks[track];
    if (events.empty()) continue;
    const GxNcEventKey& k = events[static_cast<size_t>(GxNcSearchKey(events, t))];
    if (k.m_Time == t) listener->OnEventKey(*this, budget, track, k);
  }
}

// Walks a sibling chain, recursing into each child with this layer's world matrix. Local × parent
// applies the layer's own transform first, since points are row vectors. The x and y scale take
// the multiplier track; z does not. A layer's non-zero blend mode replaces the inherited one and
// passes down to its children.
void GxNcMotionSnapShotEx::CreateCombinedParam_Sub(int32_t inheritedBlend, const GxNcLayerNode* node,
                                                   const GxMatrix& parent) {
  for (; node; node = node->Next()) {
    const int32_t index = node->m_LayerIndex;
    if (index < 0 || static_cast<size_t>(index) >= m_LayerSnapShots.size() || !node->m_pLayer) {
      // Reported once per node: at frame rate the log would fill with it.
      if (!node->m_Reported)
        LogError(u"GxNcMotionSnapShotEx::CreateCombinedParam_Sub/Layer:%s Tree is not prepared\n", node->m_LayerName);
      node->m_Reported = true;
      // A broken node ends the walk of its whole sibling chain, later siblings included.
      return;
    }
    GxNcLayerSnapShotEx& s = m_LayerSnapShots[static_cast<size_t>(index)];
    s.m_LocalMatrix = GxNcLocalMatrix(s.m_Pivot.m_Value, s.m_Scale.m_Value.x * s.m_ScaleMul.m_Value.x,
                                      s.m_Scale.m_Value.y * s.m_ScaleMul.m_Value.y, s.m_Scale.m_Value.z,
                                      s.m_Rotation.m_Value, s.m_Position.m_Value);
    s.m_WorldMatrix = GxNcMatMul(s.m_LocalMatrix, parent);
    const int32_t blend = node->m_pLayer->m_BlendMode != 0 ? static_cast<int32_t>(node->m_pLayer->m_BlendMode)
                                                           : inheritedBlend;
    s.m_BlendMode = blend;
    if (node->Child()) CreateCombinedParam_Sub(blend, node->Child(), s.m_WorldMatrix);
  }
}

namespace {

// Vertex order: top-left, bottom-left, bottom-right, top-right, then the centre.
void SetQuad(GxNcLayerSnapShotEx& s, float left, float top, float right, float bottom) {
  s.m_Vertices[0] = {left, top, 0, 0};
  s.m_Vertices[1] = {left, bottom, 0, 0};
  s.m_Vertices[2] = {right, bottom, 0, 0};
  s.m_Vertices[3] = {right, top, 0, 0};
  s.m_Vertices[4] = {(left + right) * 0.5f, (top + bottom) * 0.5f, 0, 0};
}

void SetUV(GxNcLayerSnapShotEx& s, float l, float t, float r, float b) {
  s.m_TexCoords[0] = {l, t};
  s.m_TexCoords[1] = {l, b};
  s.m_TexCoords[2] = {r, b};
  s.m_TexCoords[3] = {r, t};
  s.m_TexCoords[4] = {(l + r) * 0.5f, (t + b) * 0.5f};
}

}  // namespace

// Fills the five vertices, texture coordinates and colours of one layer. Colours are the vertex
// colour × colour, with alpha also multiplied by opacity; without colour keys they stay
// transparent black. The quad comes from a pattern if the key has one, a 64×64 placeholder if it
// names an image set but has no pattern, and otherwise a box of the key's width and height, which
// may carry a sub-motion.
void GxNcMotionSnapShotEx::BuildQuad(GxNcLayerSnapShotEx& s, const GxNcProject* project, const GxFColor& colour,
                                     int32_t budget, GxNcKeyListener* listener) {
  const GxNcImageKey& key = *s.m_pImageKey;
  for (int i = 0; i < 5; ++i) {
    const GxVector4& v = s.m_VertexColors.m_Value[i];
    s.m_Colors[i] = GxFColor{v.x * colour.r, v.y * colour.g, v.z * colour.b, v.w * s.m_Opacity.m_Value * colour.a};
  }
  const GxNcPattern* p = key.m_pOriginImage ? key.m_pOriginImage->GetPattern(key.m_PatternIndex) : nullptr;
  if (p) {
    const float ox = static_cast<float>(p->m_CrammedOffsetLeft), oy = static_cast<float>(p->m_CrammedOffsetTop);
    SetQuad(s, ox, oy, ox + static_cast<float>(p->m_CrammedWidth), oy + static_cast<float>(p->m_CrammedHeight));
    GxTexture* tex = p->m_pCrammedImage ? p->m_pCrammedImage->m_pTexture : nullptr;
    if (tex) {
      GxFRect uv = p->m_CrammedRawUV;
      if (uv == GxFRect{}) {
        // Older files carry no texture coordinates: take them from the
        // pattern's place on its page, as DrawPattern does.
        uv = GxFRect{tex->ToU(static_cast<float>(p->m_CrammedLeft)), tex->ToV(static_cast<float>(p->m_CrammedTop)),
                     tex->ToU(static_cast<float>(p->m_CrammedLeft) + static_cast<float>(p->m_CrammedWidth)),
                     tex->ToV(static_cast<float>(p->m_CrammedTop) + static_cast<float>(p->m_CrammedHeight))};
      }
      // The shift counts in 1/1024 of the texture coordinate range, so a shift of 512 moves both
      // edges by 0.5.
      const float du = s.m_TexShift.m_Value.x / 1024.0f, dv = s.m_TexShift.m_Value.y / 1024.0f;
      SetUV(s, uv.left + du, uv.top + dv, uv.right + du, uv.bottom + dv);
    } else {
      SetUV(s, 0, 0, 1, 1);
    }
    for (int i = 0; i < 5; ++i) {
      // The vertex offsets move the corners, and subtracting the pattern's centre puts that centre
      // at the layer's origin.
      s.m_Vertices[i].x += s.m_VertexOffsets.m_Value[i].x - p->m_CenterPosX;
      s.m_Vertices[i].y += s.m_VertexOffsets.m_Value[i].y - p->m_CenterPosY;
    }
    // A pattern layer shows no sub-motion, so any older child snapshot is dropped.
    s.m_pChild.reset();
  } else if (!key.m_ImageSetName.empty()) {
    SetQuad(s, -32, -32, 32, 32);  // the named image is missing: a placeholder square
    SetUV(s, 0, 0, 1, 1);
    s.m_pChild.reset();
  } else {
    const float w = static_cast<float>(key.m_Width) * 0.5f, h = static_cast<float>(key.m_Height) * 0.5f;
    SetQuad(s, -w, -h, w, h);
    SetUV(s, 0, 0, 1, 1);
    const GxNcMotion* sub = nullptr;
    // A sub-motion needs a group name and budget left. Budget drops by one per level, so a
    // player's budget of 4 allows four levels below the shown motion.
    if (!key.m_MotionGroupName.empty() && budget > 0) {
      sub = key.m_pMotion;
      // keys of a project that was never linked are looked up by name
      if (!sub && project && !project->m_Loaded) sub = FindMotion(project, key.m_MotionGroupName, key.m_MotionName);
    }
    // Breadth limit: under one outermost Create at most 65536 layers are evaluated, and each
    // motion logs only once when it is left out.
    if (sub && tLayers + static_cast<int64_t>(sub->m_LayerList.size()) > kMaxLayersPerFrame) {
      if (!sub->m_TooMuchReported)
        LogError(u"GxNcMotionSnapShotEx::Create/Motion:%s more than %d layers in one frame; sub-motions left out\n",
                 sub->m_MotionName, static_cast<int>(kMaxLayersPerFrame));
      sub->m_TooMuchReported = true;
      sub = nullptr;
    }
    if (sub) {
      const GxNcLayer& layer = *s.m_pLayer;
      // Sub-motion time is the layer's time (wrapped by m_LastTime under loop mode 2), minus the
      // key's start, plus its offset frame. It never goes below 0 and is wrapped by the
      // sub-motion's loop when the key loops. Example: layer time 50, key at 30 and offset 5 give
      // 25, and a looping 20-frame sub-motion then plays frame 5.
      int64_t tc = s.m_Time;
      if (layer.m_LoopMode == 2) tc %= layer.m_LastTime < 1 ? 1 : layer.m_LastTime;
      tc = tc - key.m_Time + key.m_OffsetFrame;
      if (tc < 0) tc = 0;
      if (key.m_LoopMode != 0) tc %= sub->GetLoopLength();
      if (tc > INT32_MAX) tc = INT32_MAX;
      if (!s.m_pChild) s.m_pChild = std::make_unique<GxNcMotionSnapShotEx>();
      // The child is tinted by vertex 0's colour and placed under this layer's world matrix.
      s.m_pChild->Create(project, sub, static_cast<int32_t>(tc), m_Offset, &s.m_WorldMatrix, s.m_Colors[0],
                         budget - 1, listener);
    } else {
      s.m_pChild.reset();
    }
  }
  // Every vertex is moved into world space and then by the snapshot's offset. For a pattern layer
  // this runs after the centre shift above.
  for (GxVector4& v : s.m_Vertices) {
    const GxVector4 w = GxNcTransformPoint(v, s.m_WorldMatrix);
    v = GxVector4{w.x + m_Offset.x, w.y + m_Offset.y, w.z + m_Offset.z, 0.0f};
  }
}
