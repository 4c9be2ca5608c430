// Playback without a screen: tracks at a time (looping, interpolation,
// defaults), transforms and blend modes down the layer tree, quads,
// sub-motions, sound and event keys, and play-versus-jump equality.
#include <gtest/gtest.h>

#include <cmath>

#include "log_capture.h"
#include "motion/nc_snapshot.h"
#include "motion_fixtures.h"

using namespace motion_test;

namespace {

// Builds a default layer in which only the loop mode and the loop end are set, the two fields the
// track evaluator reads when it wraps time.
GxNcLayer Looping(uint32_t mode, int32_t lastTime) {
  GxNcLayer l;
  l.m_LoopMode = mode;
  l.m_LastTime = lastTime;
  return l;
}

// Evaluates a float track with the layer's own loop mode and a default key of -99, so an expected
// value of -99 in a table means the default was used and not a key. The return value is the index
// of the key the result starts from, and it is handed back through index when asked for.
float Eval1(const std::vector<GxNcFloatKey>& track, const GxNcLayer& l, int32_t t, int32_t len, int32_t* index = nullptr) {
  GxNcFloatKey out;
  const int32_t i = GxNcEvaluateTrack(track, l, t, len, l.m_LoopMode, F1(0, -99.0f), out);
  if (index) *index = i;
  return out.m_Value;
}

}  // namespace

// With keys at 0 and 10 and a loop length of 20, mode 1 at t = 15 lies halfway from key 1 (value
// 10) to key 0 one loop later at time 20, which gives 5 with index 1. At t = 25 the wrapped time
// is 5, which gives 5 with index 0. Mode 2 wraps over m_LastTime instead: with 12, t = 17 becomes
// 5, and t = 11 lies halfway from key 1 at 10 to key 0 at 12.
TEST(MotionTrack, LoopingAndDefaultsOverTwoKeys) {
  const std::vector<GxNcFloatKey> track = {F1(0, 0), F1(10, 10)};
  struct Case {
    uint32_t mode;
    int32_t lastTime, len, t;
    float value;
    int32_t index;
  } cases[] = {
      {0, 0, 20, 5, 5, -0},  {0, 0, 20, 0, 0, 0},     {0, 0, 20, 10, 10, 1},  // inside
      {0, 0, 20, -3, -99, -1},                                             // before: the default key
      {0, 0, 20, 15, 10, 1},                                               // after: the last key
      {1, 0, 20, 15, 5, 1},   {1, 0, 20, 25, 5, 0},   {1, 0, 20, 20, 0, 0},  // towards key 0 one loop later
      {1, 0, 20, -5, 5, 1},                                                // remainder keeps the sign
      {3, 0, 20, 15, 5, 1},                                                // any non-zero mode but 2 loops too
      {2, 12, 20, 17, 5, 0},  {2, 12, 20, 11, 5, 1},                       // loop over m_LastTime
      {2, 0, 20, 7, 0, 0},    {2, -4, 20, 13, 0, 0},                       // m_LastTime below 1: always time 0
      {1, 0, 0, 5, -99, -1},                                               // loop length 0: the default
  };
  // Each case gets a fresh layer, so a mode or last time from one row never reaches the next.
  for (const Case& c : cases) {
    int32_t index = 7;
    const float v = Eval1(track, Looping(c.mode, c.lastTime), c.t, c.len, &index);
    EXPECT_FLOAT_EQ(v, c.value) << "mode " << c.mode << " t " << c.t;
    EXPECT_EQ(index, c.index) << "mode " << c.mode << " t " << c.t;
  }
}

TEST(MotionTrack, InterpolationModes) {
  constexpr float kPi = 3.1415927f;
  struct Case {
    uint32_t mode;
    float p;
    int32_t t;
    float value;
  } cases[] = {
      {0, 0, 5, 0},                                            // holds until the next key
      {1, 0, 5, 5},       {1, 0, 3, 3},
      {2, 0, 5, 5},                                            // p = 0 is linear
      {2, 0.5f, 5, 10 - 10 * 0.125f},                          // G - (G - F)(1 - r)^3
      {2, -0.5f, 5, 10 * 0.125f},                              // F + (G - F) r^3
      {3, 0, 5, 5},                                            // p = 0 is linear
      {3, 1, 5, 10 * (0.5f + std::sin(kPi * 0.5f) / kPi)},
      {4, 1, 2, 10 * (0.2f + std::sin(2 * kPi * 0.2f) / (2 * kPi))},
      {9, 0, 5, 0},                                            // unknown modes hold
  };
  GxNcLayer l;
  for (const Case& c : cases) {
    // Only the first key carries the mode and parameter, so the segment's curve is taken from the
    // key it starts at. The second key keeps the defaults.
    const std::vector<GxNcFloatKey> track = {F1(0, 0, c.mode, c.p), F1(10, 10)};
    // The expected sine terms are computed in float, hence a tolerance rather than exact equality.
    EXPECT_NEAR(Eval1(track, l, c.t, 20), c.value, 1e-5) << "mode " << c.mode << " p " << c.p;
  }
}

TEST(MotionTrack, EveryComponentAndVertexIsInterpolated) {
  GxNcLayer l;
  const std::vector<GxNcVector4Key> v4 = {V4(0, 0, 10, 20), V4(4, 4, 30, -20)};
  GxNcVector4Key out;
  // At t = 1 between keys at 0 and 4, r = 0.25. So x goes 0 to 4 and gives 1, y goes 10 to 30 and
  // gives 15, and z goes 20 to -20 and gives 10. The output key's time is that of the earlier key.
  GxNcEvaluateTrack(v4, l, 1, 10, 0, GxNcVector4Key{}, out);
  EXPECT_FLOAT_EQ(out.m_Value.x, 1);
  EXPECT_FLOAT_EQ(out.m_Value.y, 15);
  EXPECT_FLOAT_EQ(out.m_Value.z, 10);
  EXPECT_EQ(out.m_Time, 0);

  // Key 0 stays default-constructed, which the expected values treat as all zeros. Key 1 at time
  // 10 gives vertex i the target (i, 10i, 1, 2).
  std::vector<GxNcVertexKey> vk(2);
  vk[1].m_Time = 10;
  for (int i = 0; i < 5; ++i) vk[1].m_Value[i] = GxVector4{float(i), float(10 * i), 1, 2};
  GxNcVertexKey vout;
  // At t = 5 every vertex is halfway: x = i/2, y = 5i, and w goes from 0 to 2 and gives 1. The
  // return 0 is the index of the earlier key.
  EXPECT_EQ(GxNcEvaluateTrack(vk, l, 5, 20, 0, GxNcVertexKey{}, vout), 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(vout.m_Value[i].x, i * 0.5f);
    EXPECT_FLOAT_EQ(vout.m_Value[i].y, i * 5.0f);
    EXPECT_FLOAT_EQ(vout.m_Value[i].w, 1.0f);
  }
}

TEST(MotionTrack, StepTracksAndBrokenKeyOrder) {
  std::vector<GxNcUIntKey> vis(2);
  vis[0].m_Time = 5;
  vis[0].m_Value = 0;
  vis[1].m_Time = 9;
  vis[1].m_Value = 1;
  // The default key holds value 1, so a result of 1 before the first key shows the default was
  // taken.
  GxNcUIntKey def{0, 1u}, out;
  // The step evaluator takes the loop mode as its own argument. The layers here only provide the
  // loop end, which is why none and loop are passed together with mode 0 or 1.
  GxNcLayer none, loop = Looping(1, 0);
  EXPECT_EQ(GxNcEvaluateStepTrack(vis, none, 2, 20, 0, def, out), -1);  // before: the default (shown)
  EXPECT_EQ(out.m_Value, 1u);
  // With looping, t = 2 precedes key 0 at 5 and so falls in the wrap from key 1 to the next loop's
  // key 0, which yields key 1.
  EXPECT_EQ(GxNcEvaluateStepTrack(vis, loop, 2, 20, 1, def, out), 1);  // before, looping: the last key
  EXPECT_EQ(GxNcEvaluateStepTrack(vis, none, 7, 20, 0, def, out), 0);
  EXPECT_EQ(out.m_Value, 0u);  // never interpolated
  // Past the loop length without looping, the last key holds.
  EXPECT_EQ(GxNcEvaluateStepTrack(vis, none, 50, 20, 0, def, out), 1);

  // Keys out of order (a broken file) give some key, never a crash.
  std::vector<GxNcFloatKey> shuffled = {F1(30, 1), F1(2, 2), F1(50, 3), F1(-7, 4), F1(12, 5)};
  // The sweep runs before, across and beyond the loop length of 60 and checks only that the index
  // stays in range -1 to 4. The value of an unsorted track is not pinned down.
  for (int32_t t = -20; t < 80; ++t) {
    int32_t index = -2;
    Eval1(shuffled, none, t, 60, &index);
    EXPECT_GE(index, -1);
    EXPECT_LT(index, 5);
  }
}

namespace {

// A project with one motion; layers are added by the tests.
struct Rig {
  // Owns every motion. The sub-motion tests add further motions to the same project so they can be
  // looked up by group and name.
  GxNcProject project;
  GxNcMotion* motion;
  // (room for the layers up front, so that references to them stay valid)
  explicit Rig(int32_t endTime = 20) : motion(&AddMotion(project, u"g", u"m", endTime)) {
    motion->m_LayerList.reserve(64);
  }
  // Returns a reference into m_LayerList, so more than 64 layers would invalidate earlier
  // references held by a test.
  GxNcLayer& Add(const GxString& name) {
    motion->m_LayerList.push_back(VisibleLayer(name));
    return motion->m_LayerList.back();
  }
  // Create always passes a zero vector, a default colour and 4. The 4 reaches listeners as the
  // budget (b4 in Recorder) and bounds sub-motion nesting to four levels.
  void Create(GxNcMotionSnapShotEx& s, int32_t t, GxNcKeyListener* listener = nullptr, const GxMatrix* parent = nullptr) {
    s.Create(&project, motion, t, GxVector4{}, parent, GxFColor{}, 4, listener);
  }
};

// Turns each key callback into one string, so a test can compare both the order and the content of
// what was delivered in a frame.
struct Recorder : GxNcKeyListener {
  std::vector<std::string> seen;
  // Records the sound name, the snapshot's time and the budget passed along.
  void OnSoundKey(const GxNcMotionSnapShotEx& m, int32_t budget, int32_t track, const GxNcSoundKey& k) override {
    seen.push_back("sound " + GxUtf16ToUtf8(k.m_SoundName) + " t" + std::to_string(m.m_Time) + " b" +
                   std::to_string(budget));
  }
  // Records the event track index, the event id, the parameter and the budget.
  void OnEventKey(const GxNcMotionSnapShotEx& m, int32_t budget, int32_t track, const GxNcEventKey& k) override {
    seen.push_back("event" + std::to_string(track) + " " + std::to_string(k.m_EventID) + " " +
                   GxUtf16ToUtf8(k.m_Param) + " b" + std::to_string(budget));
  }
};

// Only x and y are compared, within 1e-3, because vertices come out of chained matrix products.
void ExpectVertex(const GxVector4& v, float x, float y, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-3) << what;
  EXPECT_NEAR(v.y, y, 1e-3) << what;
}

}  // namespace

TEST(MotionSnapShot, SoundAndEventKeysOnlyAtTheirExactTime) {
  Rig rig;
  rig.Add(u"a");
  FlatTree(*rig.motion);
  GxNcSoundKey s;
  s.m_Time = 7;
  s.m_SoundName = u"se/ぽん.ogg";
  rig.motion->m_SoundTrack.push_back(s);
  GxNcEventKey e;
  e.m_Time = 7;
  e.m_EventID = 42;
  e.m_Param = u"x";
  rig.motion->m_EventTracks[2].push_back(e);
  e.m_EventID = 5;
  e.m_Param = u"y";
  // Track 0 gets a key at 3 and another at 7. Only the one at 7 may fire when Create runs at 7.
  e.m_Time = 3;
  rig.motion->m_EventTracks[0].push_back(e);
  e.m_Time = 7;
  rig.motion->m_EventTracks[0].push_back(e);
  rig.motion->ResolveLayerTree();

  Recorder rec;
  GxNcMotionSnapShotEx snap;
  // The motion ends at 20, so t = 27 would land on 7 if keys wrapped with the loop. Getting
  // nothing shows they do not.
  for (int32_t t : {6, 8, 27}) rig.Create(snap, t, &rec);  // jumps over 7, no looping of keys
  EXPECT_TRUE(rec.seen.empty());
  rig.Create(snap, 7, &rec);
  // Sound keys come first, then event tracks in index order, with track 0 before track 2.
  EXPECT_EQ(rec.seen, (std::vector<std::string>{"sound se/ぽん.ogg t7 b4", "event0 5 y b4", "event2 42 x b4"}));
  rec.seen.clear();
  rig.Create(snap, 7);  // no listener: nothing delivered
  EXPECT_TRUE(rec.seen.empty());
}

TEST(MotionSnapShot, TransformsAndBlendModesCombineDownTheTree) {
  Rig rig;
  GxNcLayer& parent = rig.Add(u"parent");
  parent.m_ImageTrack.push_back([] {
    GxNcImageKey k;
    k.m_Width = 20;
    k.m_Height = 10;
    return k;
  }());
  // The image is 20 x 10 and scaled by 2, which makes half-extents of 20 and 10 around (100, 50).
  // So the corners are (80, 40) and (120, 60).
  parent.m_PositionTrack = {V4(0, 100, 50)};
  parent.m_ScaleTrack = {V4(0, 2, 2, 1)};
  parent.m_BlendMode = 3;
  GxNcLayer& child = rig.Add(u"child");
  child.m_ImageTrack = parent.m_ImageTrack;
  child.m_PositionTrack = {V4(0, 10, 0)};
  child.m_RotationTrack = {V4(0, 0, 0, 90)};  // about z, around the pivot
  child.m_PivotTrack = {V4(0, 5, 0)};
  child.m_ScaleMulTrack = {GxNcVector2Key{0, GxVector2{1, 0.5f}}};
  child.m_BlendMode = 0;  // inherits 3
  GxNcLayer& loose = rig.Add(u"loose");  // named by no node: identity
  loose.m_ImageTrack = parent.m_ImageTrack;
  loose.m_PositionTrack = {V4(0, 300, 300)};
  AddRoot(*rig.motion, u"parent");
  AddChild(*rig.motion, rig.motion->GetTreeRoot(), u"child");
  rig.motion->ResolveLayerTree();

  GxNcMotionSnapShotEx snap;
  rig.Create(snap, 0);
  // Layer snapshots keep the order of m_LayerList, not the order of the tree.
  const auto& ps = snap.m_LayerSnapShots[0];
  ExpectVertex(ps.m_Vertices[0], 100 - 20, 50 - 10, "parent top-left");
  ExpectVertex(ps.m_Vertices[2], 100 + 20, 50 + 10, "parent bottom-right");
  ExpectVertex(ps.m_Vertices[4], 100, 50, "parent centre");
  EXPECT_EQ(ps.m_BlendMode, 3);
  // child corner (-10, -5): scale (1, 0.5) -> (-10, -2.5); about pivot (5, 0)
  // turned 90 degrees: (-15, -2.5) -> (2.5, -15) -> (7.5, -15); + (10, 0)
  // -> (17.5, -15); then the parent: x2 and (100, 50) -> (135, 20).
  const auto& cs = snap.m_LayerSnapShots[1];
  ExpectVertex(cs.m_Vertices[0], 135, 20, "child top-left");
  EXPECT_EQ(cs.m_BlendMode, 3);
  const auto& ls = snap.m_LayerSnapShots[2];
  // The loose layer's own position key (300, 300) is not applied either: its centre stays at the
  // origin.
  ExpectVertex(ls.m_Vertices[4], 0, 0, "a layer outside the tree keeps the identity");

  // A parent matrix given to Create moves everything.
  GxMatrix world = GxNcTranslation(1000, 0, 0);
  // The parent matrix is applied over the tree, so the parent's centre moves from (100, 50) to
  // (1100, 50).
  rig.Create(snap, 0, nullptr, &world);
  ExpectVertex(snap.m_LayerSnapShots[0].m_Vertices[4], 1100, 50, "world");
}


TEST(MotionSnapShot, QuadsOfPatternsPlaceholdersAndSizes) {
  Rig rig;
  GxNcOriginImage origin;
  origin.m_FileName = u"hero.png";
  // The expectations below read this pattern as 40 x 30 at offset (3, 4) with anchor (10, 20).
  origin.m_PatternArray.push_back(Pattern(0, 0, 0, 40, 30, 3, 4, 10.0f, 20.0f));
  GxNcLayer& pat = rig.Add(u"pattern");
  pat.m_ImageTrack.push_back(ImageKey(0, u"set.gis", u"hero.png"));
  pat.m_ImageTrack.back().m_pOriginImage = &origin;
  GxNcVertexKey offsets;
  // Only vertex 2 gets an offset, so only the bottom-right corner moves by (5, 6).
  offsets.m_Value[2] = GxVector4{5, 6, 0, 0};
  pat.m_VertexOffsetTrack.push_back(offsets);
  GxNcLayer& missing = rig.Add(u"missing");
  missing.m_ImageTrack.push_back(ImageKey(0, u"set.gis", u"nothing.png"));
  GxNcLayer& bad = rig.Add(u"badindex");
  bad.m_ImageTrack.push_back(ImageKey(0, u"set.gis", u"hero.png", 1));
  bad.m_ImageTrack.back().m_pOriginImage = &origin;  // pattern 1 does not exist
  GxNcLayer& unset = rig.Add(u"unset");  // no scale and no colour keys
  unset.m_ScaleTrack.clear();
  unset.m_VertexColorTrack.clear();
  unset.m_ImageTrack.push_back(ImageKey(0, u"", u""));
  unset.m_ImageTrack.back().m_Width = 8;
  unset.m_ImageTrack.back().m_Height = 8;
  FlatTree(*rig.motion);
  rig.motion->ResolveLayerTree();

  GxNcMotionSnapShotEx snap;
  rig.Create(snap, 0);
  const auto& p = snap.m_LayerSnapShots[0];
  // Top-left is the offset minus the anchor: (3 - 10, 4 - 20) = (-7, -16). The centre lies at
  // offset plus half size, (23, 19), minus the anchor.
  ExpectVertex(p.m_Vertices[0], 3 - 10, 4 - 20, "offset minus anchor");
  ExpectVertex(p.m_Vertices[1], 3 - 10, 34 - 20, "bottom-left");
  ExpectVertex(p.m_Vertices[2], 43 - 10 + 5, 34 - 20 + 6, "bottom-right with its vertex offset");
  ExpectVertex(p.m_Vertices[4], 23 - 10, 19 - 20, "centre");
  EXPECT_FLOAT_EQ(p.m_TexCoords[2].x, 1.0f);  // no page texture: unit coordinates
  EXPECT_FLOAT_EQ(p.m_TexCoords[4].y, 0.5f);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.m_Colors[i], (GxFColor{1, 1, 1, 1}));
  // An image that cannot be found is drawn as a 64 x 64 placeholder centred on the layer.
  ExpectVertex(snap.m_LayerSnapShots[1].m_Vertices[0], -32, -32, "placeholder");
  ExpectVertex(snap.m_LayerSnapShots[1].m_Vertices[2], 32, 32, "placeholder");
  ExpectVertex(snap.m_LayerSnapShots[2].m_Vertices[2], 32, 32, "a pattern index out of range is a missing image");
  const auto& u = snap.m_LayerSnapShots[3];
  ExpectVertex(u.m_Vertices[0], 0, 0, "no scale keys: no size");
  ExpectVertex(u.m_Vertices[2], 0, 0, "no scale keys: no size");
  EXPECT_EQ(u.m_Colors[0], (GxFColor{0, 0, 0, 0}));  // no colour keys: transparent black
}

TEST(MotionSnapShot, OpacityAndColourMultiplyTheVertexColours) {
  Rig rig;
  GxNcLayer& l = rig.Add(u"a");
  // Expected colours multiply the vertex colour, the layer opacity and the colour given to Create.
  // For vertex 0: red 0.5 * 1, green 1 * 0.5, blue 1, alpha 0.8 * 0.5 * 0.5 = 0.2. The centre
  // vertex (1, 0, 0, 1) gives alpha 1 * 0.5 * 0.5 = 0.25.
  l.m_OpacityTrack = {F1(0, 0.5f)};
  l.m_VertexColorTrack = {Colours(0, GxFColor{0.5f, 1, 1, 0.8f})};
  l.m_VertexColorTrack[0].m_Value[4] = GxVector4{1, 0, 0, 1};
  FlatTree(*rig.motion);
  rig.motion->ResolveLayerTree();
  GxNcMotionSnapShotEx snap;
  // Called directly, not through Rig::Create, so that a non-default colour can be passed.
  snap.Create(&rig.project, rig.motion, 0, GxVector4{}, nullptr, GxFColor{1, 0.5f, 1, 0.5f}, 4, nullptr);
  EXPECT_EQ(snap.m_LayerSnapShots[0].m_Colors[0], (GxFColor{0.5f, 0.5f, 1, 0.8f * 0.5f * 0.5f}));
  EXPECT_EQ(snap.m_LayerSnapShots[0].m_Colors[4], (GxFColor{1, 0, 0, 0.25f}));
}

// Child time is (t - key time + offset), wrapped by the sub-motion's length when the key loops.
// For example key 5, offset 2, t = 9 gives 6, and key 0, t = 13, length 10 gives 3. A layer loop
// is applied first: last time 6 turns t = 13 into 1.
TEST(MotionSnapShot, SubMotionTimeFollowsKeyOffsetAndLoop) {
  struct Case {
    uint32_t layerLoop;
    int32_t lastTime, keyTime, offset;
    uint32_t keyLoop;
    int32_t subEnd, t, childTime;
  } cases[] = {
      {0, 0, 0, 0, 1, 10, 3, 3},     {0, 0, 0, 0, 1, 10, 13, 3},   // the sub-motion loops
      {0, 0, 0, 0, 0, 10, 13, 13},                                 // key loop off: runs on
      {0, 0, 5, 2, 1, 10, 9, 6},                                   // t - key time + offset
      {0, 0, 5, 0, 1, 10, 9, 4},     {0, 0, 12, 0, 1, 10, 15, 3},
      {2, 6, 0, 0, 0, 100, 13, 1},                                 // the layer loops over 6 first
      {0, 0, 0, 0, 1, 0, 57, 0},                                   // a sub-motion of length 0: frame 0
  };
  for (const Case& c : cases) {
    // A fresh rig per case, so the sub-motions of earlier cases do not pile up in the project. The
    // end time of 40 keeps every t inside the host motion.
    Rig rig(40);
    GxNcMotion& sub = AddMotion(rig.project, u"g", u"sub", c.subEnd);
    sub.m_LayerList.push_back(VisibleLayer(u"inner"));
    FlatTree(sub);
    sub.ResolveLayerTree();
    GxNcLayer& l = rig.Add(u"host");
    l.m_LoopMode = c.layerLoop;
    l.m_LastTime = c.lastTime;
    l.m_ImageTrack.push_back(SubMotionKey(c.keyTime, u"g", u"sub", c.offset, c.keyLoop));
    FlatTree(*rig.motion);
    rig.motion->ResolveLayerTree();
    GxNcMotionSnapShotEx snap;
    rig.Create(snap, c.t);
    // ASSERT rather than EXPECT, because the next lines dereference the child.
    ASSERT_TRUE(snap.m_LayerSnapShots[0].m_pChild) << "t " << c.t;
    EXPECT_EQ(snap.m_LayerSnapShots[0].m_pChild->m_Time, c.childTime) << "t " << c.t << " key " << c.keyTime;
    // The child plays the motion found by group g and name sub, the one built just above.
    EXPECT_EQ(snap.m_LayerSnapShots[0].m_pChild->m_pMotion, &sub);
  }
}

TEST(MotionSnapShot, NestingStopsAtTheBudgetAndMissingMotionsShowNothing) {
  Rig rig;
  GxNcLayer& l = rig.Add(u"self");
  l.m_ImageTrack.push_back(SubMotionKey(0, u"g", u"m"));  // the motion shows itself
  GxNcLayer& gone = rig.Add(u"gone");
  gone.m_ImageTrack.push_back(SubMotionKey(0, u"g", u"nowhere"));
  FlatTree(*rig.motion);
  rig.motion->ResolveLayerTree();
  GxNcMotionSnapShotEx snap;
  rig.Create(snap, 3);
  int depth = 0;
  // Counts how far the chain of children through layer 0 goes. A motion showing itself would
  // recurse without end, so the count shows where the budget of 4 stops it.
  for (const GxNcMotionSnapShotEx* s = &snap; s->m_LayerSnapShots[0].m_pChild; s = s->m_LayerSnapShots[0].m_pChild.get())
    ++depth;
  EXPECT_EQ(depth, 4);
  EXPECT_FALSE(snap.m_LayerSnapShots[1].m_pChild);
  // A later frame that shows no sub-motion drops the child snapshot.
  l.m_ImageTrack.push_back(ImageKey(5, u"", u""));
  rig.Create(snap, 6);
  EXPECT_FALSE(snap.m_LayerSnapShots[0].m_pChild);
}

TEST(MotionSnapShot, BrokenTreeNodesAreReportedOnceAndSkipped) {
  Rig rig;
  rig.Add(u"a").m_PositionTrack = {V4(0, 10, 0)};
  rig.Add(u"b").m_PositionTrack = {V4(0, 20, 0)};
  AddRoot(*rig.motion, u"a");
  // The tree holds a twice, with b hanging below the second a, and also holds a root naming no
  // layer. ResolveLayerTree reports both.
  GxNcLayerNode* again = AddChild(*rig.motion, rig.motion->GetTreeRoot(), u"a");  // a below itself
  AddChild(*rig.motion, again, u"b");
  AddRoot(*rig.motion, u"ghost");
  LogCapture log;
  rig.motion->ResolveLayerTree();
  EXPECT_TRUE(log.Has("LayerNodeDuplicated:a"));
  EXPECT_TRUE(log.Has("LayerNotFound:ghost"));
  GxNcMotionSnapShotEx snap;
  // Five frames are built, but the expected count of two reports shows each broken node is
  // reported once overall.
  for (int t = 0; t < 5; ++t) rig.Create(snap, t);
  int reports = 0;
  for (const auto& line : log.lines) reports += line.find("Tree is not prepared") != std::string::npos;
  EXPECT_EQ(reports, 2);  // once for each broken node, not once a frame
  // m[12] is read as the x translation: layer a gets its key's 10.
  EXPECT_NEAR(snap.m_LayerSnapShots[0].m_WorldMatrix.m[12], 10, 1e-4);
  // Layer b sits only below the duplicated node, so its key of 20 is never applied and its matrix
  // keeps x = 0.
  EXPECT_NEAR(snap.m_LayerSnapShots[1].m_WorldMatrix.m[12], 0, 1e-4);  // below the broken node: untouched
}

namespace {

// Compares two snapshots layer by layer, including which key each layer shows (by pointer), and
// recurses into child snapshots. Every frame check can then cover sub-motions too.
void ExpectSameState(const GxNcMotionSnapShotEx& a, const GxNcMotionSnapShotEx& b, int32_t t) {
  ASSERT_EQ(a.m_Time, b.m_Time);
  ASSERT_EQ(a.m_pMotion, b.m_pMotion);
  const size_t n = a.m_pMotion->m_LayerList.size();
  for (size_t i = 0; i < n; ++i) {
    const auto& x = a.m_LayerSnapShots[i];
    const auto& y = b.m_LayerSnapShots[i];
    EXPECT_EQ(x.m_pImageKey, y.m_pImageKey) << "t " << t << " layer " << i;
    EXPECT_EQ(x.m_BlendMode, y.m_BlendMode);
    EXPECT_EQ(x.m_Visibility.m_Value, y.m_Visibility.m_Value);
    EXPECT_EQ(x.m_WorldMatrix, y.m_WorldMatrix) << "t " << t << " layer " << i;
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(x.m_Vertices[k], y.m_Vertices[k]) << "t " << t << " layer " << i << " vertex " << k;
      EXPECT_EQ(x.m_TexCoords[k], y.m_TexCoords[k]);
      EXPECT_EQ(x.m_Colors[k], y.m_Colors[k]);
    }
    // Children must exist on both sides or on neither before the recursion dereferences them.
    ASSERT_EQ(!x.m_pChild, !y.m_pChild) << "t " << t << " layer " << i;
    if (x.m_pChild) ExpectSameState(*x.m_pChild, *y.m_pChild, t);
  }
}

}  // namespace

TEST(MotionSnapShot, PlayingAndJumpingGiveTheSameQuads) {
  Rig rig(48);
  GxNcMotion& sub = AddMotion(rig.project, u"g", u"spin", 12);
  sub.m_LayerList.push_back(VisibleLayer(u"blade"));
  sub.m_LayerList[0].m_ImageTrack.push_back(ImageKey(0, u"", u""));
  sub.m_LayerList[0].m_ImageTrack[0].m_Width = 30;
  sub.m_LayerList[0].m_RotationTrack = {V4(0, 0, 0, 0), V4(12, 0, 0, 360)};
  FlatTree(sub);
  sub.ResolveLayerTree();
  GxNcLayer& a = rig.Add(u"a");
  // Three position keys with different curve modes and parameters, including a negative one, so
  // eased segments are compared as well as linear ones.
  a.m_PositionTrack = {V4(0, 0, 0, 0, 2, 0.7f), V4(17, 300, 40, 0, 3, 1.5f), V4(40, 90, 200, 0, 4, -2)};
  // The layer switches from an image to the spin sub-motion at 10 (offset 3) and back to an image
  // at 30. Playing through creates the child snapshot and then drops it.
  a.m_ImageTrack = {ImageKey(0, u"", u""), SubMotionKey(10, u"g", u"spin", 3), ImageKey(30, u"", u"")};
  a.m_OpacityTrack = {F1(5, 0.2f), F1(25, 1, 0)};
  a.m_LoopMode = 1;
  GxNcLayer& b = rig.Add(u"b");
  b.m_LoopMode = 2;
  b.m_LastTime = 7;
  b.m_ScaleTrack = {V4(0, 1, 1, 1), V4(3, 2, 0.5f, 1, 2, -1)};
  FlatTree(*rig.motion);
  rig.motion->ResolveLayerTree();

  GxNcMotionSnapShotEx played;
  // 48 % 48 is 0, the frame after 47. The later 33 and 5 force playing forward through the wrap at
  // 48.
  const int32_t times[] = {0, 1, 9, 10, 11, 16, 17, 22, 29, 30, 31, 47, 48 % 48, 33, 5};
  int32_t reached = -1;
  for (int32_t t : times) {
    // play every frame up to t (wrapping like a layer does), then jump there
    while (reached != t) {
      // One snapshot is reused for every played frame. Any state it carries from one Create to the
      // next would show up as a difference from the freshly created jumped snapshot.
      reached = (reached + 1) % 48;
      rig.Create(played, reached);
    }
    GxNcMotionSnapShotEx jumped;
    rig.Create(jumped, t);
    ExpectSameState(played, jumped, t);
  }
}

TEST(MotionSnapShot, MotionOfLengthZeroLoopsOverOneFrame) {
  // A motion that ends at 0 still gets a loop length of 1, so looping layers wrap every time to 0
  // instead of dividing by zero length.
  Rig rig(0);
  rig.Add(u"a").m_PositionTrack = {V4(0, 0, 0), V4(10, 100, 0)};
  rig.motion->m_LayerList[0].m_LoopMode = 1;
  FlatTree(*rig.motion);
  rig.motion->ResolveLayerTree();
  GxNcMotionSnapShotEx snap;
  rig.Create(snap, 5);
  EXPECT_EQ(snap.m_LoopLength, 1);
  EXPECT_NEAR(snap.m_LayerSnapShots[0].m_WorldMatrix.m[12], 0, 1e-5);  // 5 mod 1 = 0
  // Reset forgets the motion and all layer snapshots.
  snap.Reset();
  EXPECT_EQ(snap.m_pMotion, nullptr);
  EXPECT_TRUE(snap.m_LayerSnapShots.empty());
}

TEST(MotionSnapShot, SubMotionsThatMultiplyAreCutOff) {
  // 60 layers that all show their own motion: 60^4 layers four levels down
  Rig rig(10);
  // Room for all 60 layers up front, so that each reference returned by Add stays valid.
  rig.motion->m_LayerList.reserve(60);
  for (int i = 0; i < 60; ++i) {
    GxNcLayer& l = rig.Add(GxW("l" + std::to_string(i)));
    l.m_ImageTrack.push_back(SubMotionKey(0, u"g", u"m"));
  }
  FlatTree(*rig.motion);
  rig.motion->ResolveLayerTree();
  LogCapture log;
  GxNcMotionSnapShotEx snap;
  // Three frames, but the cut-off message is expected exactly once.
  for (int t = 0; t < 3; ++t) rig.Create(snap, t);
  int reports = 0;
  for (const auto& line : log.lines) reports += line.find("layers in one frame; sub-motions left out") != std::string::npos;
  EXPECT_EQ(reports, 1);
  // the first levels are still there
  ASSERT_TRUE(snap.m_LayerSnapShots[0].m_pChild);
  ASSERT_TRUE(snap.m_LayerSnapShots[0].m_pChild->m_LayerSnapShots[0].m_pChild);
}
