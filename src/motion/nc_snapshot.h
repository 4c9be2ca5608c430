// Motion playback: the state of one motion at one integer frame time.
// GxNcMotionSnapShotEx::Create evaluates every layer's tracks (key search,
// looping, interpolation), combines transforms and blend modes down the
// layer tree, builds one five-vertex quad per layer and evaluates the
// sub-motions that image keys show; Draw puts the quads on screen, last
// layer first. The result depends only on the time and the data, so a jump
// in time needs no replay. See docs/motion.md.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "motion/nc_project.h"

class GxNcMotionSnapShotEx;
class GxNcLayerSnapShotEx;

// Told about sound and event keys whose time equals the time given to Create
// (no looping; keys between two times more than a frame apart are missed).
class GxNcKeyListener {
 public:
  virtual ~GxNcKeyListener() = default;
  // track is always 0.
  virtual void OnSoundKey(const GxNcMotionSnapShotEx& motion, int32_t budget, int32_t track,
                          const GxNcSoundKey& key) = 0;
  // track: the event track, 0 to 3.
  virtual void OnEventKey(const GxNcMotionSnapShotEx& motion, int32_t budget, int32_t track,
                          const GxNcEventKey& key) = 0;
};

// Asked before each layer is drawn; true means the hook drew it.
class GxNcDrawHook {
 public:
  virtual ~GxNcDrawHook() = default;
  virtual bool DrawLayer(const GxNcMotionSnapShotEx& motion, const GxNcLayerSnapShotEx& layer, const GxMatrix& view,
                         float opacity, const GxFColor& colour, const GxFColor& colour2, int32_t blendOverride) = 0;
};

class GxNcLayerSnapShotEx {
 public:
  GxNcLayerSnapShotEx();
  virtual ~GxNcLayerSnapShotEx();
  GxNcLayerSnapShotEx(const GxNcLayerSnapShotEx& other);  // deep-copies the child
  GxNcLayerSnapShotEx& operator=(const GxNcLayerSnapShotEx& other);
  GxNcLayerSnapShotEx(GxNcLayerSnapShotEx&&) noexcept;
  GxNcLayerSnapShotEx& operator=(GxNcLayerSnapShotEx&&) noexcept;

  // Evaluates the tracks of the layer at the time.
  void EvaluateLayer(int32_t loopLength, const GxNcLayer& layer, int32_t time, uint32_t loopMode);

  int32_t m_Time = 0;
  int32_t m_LoopLength = 0;
  const GxNcLayer* m_pLayer = nullptr;
  std::unique_ptr<GxNcMotionSnapShotEx> m_pChild;  // the sub-motion shown, or none
  // The current image key: points into the project (or at an empty key), so
  // that evaluation copies no strings.
  const GxNcImageKey* m_pImageKey;
  GxNcVector4Key m_Position, m_Scale, m_Rotation, m_Pivot;
  GxNcVector2Key m_ScaleMul;
  GxNcFloatKey m_Opacity;
  GxNcUIntKey m_Visibility;
  GxNcVertexKey m_VertexOffsets, m_VertexColors;
  GxNcVector2Key m_TexShift;  // track 11: stays at zero
  int32_t m_BlendMode = 0;    // effective blend mode (0 until the tree sets it)
  GxMatrix m_LocalMatrix, m_WorldMatrix;
  GxVector4 m_Vertices[5];  // corners 0-3 and centre 4, in motion space
  GxVector2 m_TexCoords[5];
  GxFColor m_Colors[5];
};

class GxNcMotionSnapShotEx {
 public:
  // Evaluates the motion at time (frames; the caller wraps it into the loop
  // length). offset is added to every vertex after its world transform;
  // parent null means identity; colour multiplies the vertex colours; budget
  // is how many levels of sub-motions may still follow (the engine passes 4).
  void Create(const GxNcProject* project, const GxNcMotion* motion, int32_t time, const GxVector4& offset,
              const GxMatrix* parent, const GxFColor& colour, int32_t budget, GxNcKeyListener* listener);
  // Draws from the last layer of the list to the first (the first ends up on
  // top). view transforms the vertices; opacity multiplies the alpha; colour
  // and colour2 are the vertex colour and the added second colour; non-zero
  // overrides replace each layer's blend mode and texture filter.
  void Draw(const GxMatrix& view, float opacity, const GxFColor& colour, const GxFColor& colour2,
            int32_t blendOverride, uint32_t filterOverride, GxNcDrawHook* hook) const;
  // Empties the layers and clears time, loop length, motion and offset.
  void Reset();

  int32_t m_Time = 0;
  int32_t m_LoopLength = 0;
  const GxNcMotion* m_pMotion = nullptr;
  GxVector4 m_Offset;
  std::vector<GxNcLayerSnapShotEx> m_LayerSnapShots;  // grown on demand, never shrunk

 private:
  void CreateCombinedParam_Sub(int32_t inheritedBlend, const GxNcLayerNode* node, const GxMatrix& parent);
  void BuildQuad(GxNcLayerSnapShotEx& s, const GxNcProject* project, const GxFColor& colour, int32_t budget,
                 GxNcKeyListener* listener);
};

// --- track evaluation (exposed for tests and tools) ----------------------------------------
// The key of the track at time t: the index of the key found (-1 for the
// track's default), out receiving the key with its value interpolated
// towards the next one. loopLength is the motion's; loopMode the layer's.
int32_t GxNcEvaluateTrack(const std::vector<GxNcVector4Key>& track, const GxNcLayer& layer, int32_t t,
                          int32_t loopLength, uint32_t loopMode, const GxNcVector4Key& defaultKey,
                          GxNcVector4Key& out);
int32_t GxNcEvaluateTrack(const std::vector<GxNcVector2Key>& track, const GxNcLayer& layer, int32_t t,
                          int32_t loopLength, uint32_t loopMode, const GxNcVector2Key& defaultKey,
                          GxNcVector2Key& out);
int32_t GxNcEvaluateTrack(const std::vector<GxNcFloatKey>& track, const GxNcLayer& layer, int32_t t,
                          int32_t loopLength, uint32_t loopMode, const GxNcFloatKey& defaultKey, GxNcFloatKey& out);
int32_t GxNcEvaluateTrack(const std::vector<GxNcVertexKey>& track, const GxNcLayer& layer, int32_t t,
                          int32_t loopLength, uint32_t loopMode, const GxNcVertexKey& defaultKey,
                          GxNcVertexKey& out);
// Step tracks: no interpolation; before the first key the last one when
// looping, else the default.
int32_t GxNcEvaluateStepTrack(const std::vector<GxNcUIntKey>& track, const GxNcLayer& layer, int32_t t,
                              int32_t loopLength, uint32_t loopMode, const GxNcUIntKey& defaultKey, GxNcUIntKey& out);
// The image track; the result points into the track or at defaultKey.
int32_t GxNcEvaluateImageTrack(const std::vector<GxNcImageKey>& track, const GxNcLayer& layer, int32_t t,
                               int32_t loopLength, uint32_t loopMode, const GxNcImageKey& defaultKey,
                               const GxNcImageKey*& out);
// The last key whose time is <= t (an exact match winning), for a track of
// at least one key sorted by time. Unsorted tracks (broken files) still give
// an index inside the track.
template <class Key>
int32_t GxNcSearchKey(const std::vector<Key>& keys, int64_t t) {
  const int32_t n = static_cast<int32_t>(keys.size());
  if (t <= keys[0].m_Time) return 0;
  if (t >= keys[static_cast<size_t>(n - 1)].m_Time) return n - 1;
  int32_t lo = 0, hi = n - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (t < keys[static_cast<size_t>(mid)].m_Time) {
      hi = mid - 1;
    } else {
      // mid < n - 1 here, since t < the last key's time
      lo = mid + 1;
      const int64_t next = keys[static_cast<size_t>(mid) + 1].m_Time;
      if (next >= t) return next == t ? mid + 1 : mid;
    }
  }
  return hi < 0 ? 0 : hi;
}
