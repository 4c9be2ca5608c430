// CPU cost of motion playback and of loading image sets. Runs offscreen:
//   SDL_VIDEODRIVER=offscreen bench_motion
// Evaluate: one frame of a 60-layer motion (keys on every track, a layer
// tree three levels deep, two sub-motions, one layer in seven additive).
// EvaluateDraw: evaluating and drawing (building the vertex fans) the same
// motion with every layer alpha-blended, so that the frame is one batch whose
// sending is outside the timing: the engine's own CPU cost. EvaluateDrawSubmit:
// the mixed motion with every batch sent to the device (each change of blend
// mode sends one), the GL driver's work on this thread included; the wait for
// the rasteriser's threads is outside the timing. LoadImageSet: a set of four
// 1024 x 1024 pages read, decoded and uploaded, then released.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "content/content.h"
#include "graphics/draw2d.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "motion/image_set.h"
#include "motion/nc_snapshot.h"
#include "platform/window.h"

namespace fs = std::filesystem;

namespace {

template <class Body>
void WriteContent(const fs::path& path, const char* magic, Body body) {
  FILE* f = std::fopen(path.string().c_str(), "wb");
  GxContentBinaryWriter w(f);
  w.WriteHeader(magic, 100);
  body(w);
  w.Flush();
  std::fclose(f);
}

void WritePage(const fs::path& path, uint32_t size, uint32_t seed) {
  std::vector<uint32_t> px(static_cast<size_t>(size) * size);
  uint32_t h = seed * 2654435761u + 1;
  for (auto& p : px) {
    h ^= h << 13;
    h ^= h >> 17;
    h ^= h << 5;
    p = 0xFF000000u | (h & 0x00FFFFFFu);  // noise: a worst case for the decoder
  }
  PngWriteFile(GxUtf8ToUtf16(path.string()), size, size, px.data());
}

GxNcVector4Key V4(int32_t t, float x, float y, float z = 0, uint32_t mode = 1, float p = 0) {
  GxNcVector4Key k;
  k.m_Time = t;
  k.m_Value = {x, y, z, 0};
  k.m_InterMode = mode;
  k.m_InterParam0 = p;
  return k;
}

struct Scene {
  std::unique_ptr<GxWindowSystem> window;
  fs::path dir;
  GxNcCrammedImageSet* parts = nullptr;
  GxNcProject project;
  const GxNcMotion* motion = nullptr;       // one layer in seven additive
  const GxNcMotion* alphaMotion = nullptr;  // the same, every layer alpha-blended
  bool ok = false;

  Scene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    window = GxCreateSdlWindowSystem(true);
    GxWindowDesc desc;
    desc.title = u"bench";
    if (!window || !window->CreateMainWindow(desc) || !GxGraphics::Initialize(window.get())) return;
    dir = fs::temp_directory_path() / ("tess_bench_motion_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // parts.gis: one 256 x 256 page of 16 pieces of 64 x 64
    GxNcCrammedImageSet set;
    set.m_CrammedImageArray.emplace_back().m_FileName = u"parts_0.png";
    for (int i = 0; i < 16; ++i) {
      GxNcOriginImage& o = set.m_OriginImageArray.emplace_back();
      o.m_FileName = GxW("p" + std::to_string(i) + ".png");
      GxNcPattern& p = o.m_PatternArray.emplace_back();
      p.m_CrammedImageIndex = 0;
      p.m_CrammedLeft = (i % 4) * 64;
      p.m_CrammedTop = (i / 4) * 64;
      p.m_Width = p.m_Height = p.m_CrammedWidth = p.m_CrammedHeight = 64;
      p.m_CenterPosX = p.m_CenterPosY = 32;
      p.m_CrammedRawUV = {p.m_CrammedLeft / 256.0f, p.m_CrammedTop / 256.0f, (p.m_CrammedLeft + 64) / 256.0f,
                          (p.m_CrammedTop + 64) / 256.0f};
    }
    WriteContent(dir / "parts.gis", kGisMagicBinary, [&](GxContentWriterBase& w) { GxNcWriteImageSetBody(w, set); });
    WritePage(dir / "parts_0.png", 256, 1);
    // big.gis: four pages of 1024 x 1024
    GxNcCrammedImageSet big;
    for (int i = 0; i < 4; ++i) {
      big.m_CrammedImageArray.emplace_back().m_FileName = GxW("big_" + std::to_string(i) + ".png");
      WritePage(dir / ("big_" + std::to_string(i) + ".png"), 1024, 7 + i);
    }
    WriteContent(dir / "big.gis", kGisMagicBinary, [&](GxContentWriterBase& w) { GxNcWriteImageSetBody(w, big); });

    parts = GxNcCrammedImageSetFactory::Instance().GetCrammedImageSet(GxW((dir / "parts.gis").string()), true);
    if (!parts) return;
    // the motion: 60 layers, parents three deep, two sub-motion layers
    GxNcMotionGroup& g = *project.m_MotionGroupList.emplace_back(std::make_unique<GxNcMotionGroup>());
    g.m_MotionGroupName = u"g";
    GxNcMotion& sub = *g.m_MotionList.emplace_back(std::make_unique<GxNcMotion>());
    sub.m_MotionName = u"sub";
    sub.m_EndTime = 30;
    GxNcMotion& m = *g.m_MotionList.emplace_back(std::make_unique<GxNcMotion>());
    m.m_MotionName = u"main";
    m.m_EndTime = 120;
    GxNcMotion& a = *g.m_MotionList.emplace_back(std::make_unique<GxNcMotion>());
    a.m_MotionName = u"alpha";
    a.m_EndTime = 120;
    bool mixed = true;
    auto layer = [&](GxNcMotion& into, int i) {
      GxNcLayer l;
      l.m_LayerName = GxW("l" + std::to_string(i));
      l.m_LoopMode = 1;
      l.m_BlendMode = mixed && i % 7 == 0 ? 3 : 2;
      GxNcImageKey k;
      k.m_ImageSetName = u"parts.gis";
      k.m_ImageFileName = GxW("p" + std::to_string(i % 16) + ".png");
      k.m_pOriginImage = parts->FindOriginImage(k.m_ImageFileName);
      l.m_ImageTrack.push_back(k);
      l.m_PositionTrack = {V4(0, float(i * 13 % 900), float(i * 29 % 700)), V4(40, float(i * 7 % 900), 300, 0, 2, 0.5f),
                           V4(90, 100, float(i * 11 % 700), 0, 3, 1)};
      l.m_ScaleTrack = {V4(0, 1, 1, 1), V4(60, 1.5f, 0.75f, 1, 4, 0.5f)};
      l.m_RotationTrack = {V4(0, 0, 0, 0), V4(120, 0, 0, 360)};
      l.m_PivotTrack = {V4(0, 4, 4)};
      l.m_OpacityTrack = {GxNcFloatKey{0, 0.5f}, GxNcFloatKey{60, 1.0f}};
      GxNcVertexKey c;
      for (auto& v : c.m_Value) v = {1, 1, 1, 1};
      l.m_VertexColorTrack = {c};
      c.m_Time = 50;
      c.m_Value[4] = {1, 0.5f, 0.5f, 1};
      l.m_VertexColorTrack.push_back(c);
      into.m_LayerList.push_back(l);
    };
    for (int i = 0; i < 4; ++i) layer(sub, 100 + i);
    for (int i = 0; i < 60; ++i) layer(m, i);
    mixed = false;
    for (int i = 0; i < 60; ++i) layer(a, i);
    for (int i : {10, 40}) {  // two layers show the sub-motion
      GxNcImageKey k;
      k.m_MotionGroupName = u"g";
      k.m_MotionName = u"sub";
      m.m_LayerList[static_cast<size_t>(i)].m_ImageTrack = {k};
      a.m_LayerList[static_cast<size_t>(i)].m_ImageTrack = {k};
    }
    for (auto* mo : {&sub, &m, &a}) {
      GxNcLayerNode* parent = nullptr;
      GxSimpleNode* lastRoot = nullptr;
      for (size_t i = 0; i < mo->m_LayerList.size(); ++i) {
        auto node = std::make_unique<GxNcLayerNode>();
        node->m_LayerName = mo->m_LayerList[i].m_LayerName;
        GxNcLayerNode* raw = node.get();
        if (i % 3 == 0) {  // a root, then two generations below it
          if (lastRoot) mo->m_LayerTree.InsertAfter(lastRoot, std::move(node));
          else mo->m_LayerTree.AddFirstRoot(std::move(node));
          lastRoot = raw;
        } else {
          mo->m_LayerTree.AddFirstChild(parent, std::move(node));
        }
        parent = raw;
      }
      mo->ResolveLayerTree();
    }
    motion = &m;
    alphaMotion = &a;
    ok = true;
  }
  ~Scene() {
    GxNcCrammedImageSetFactory::Instance().ReleaseAll();
    GxGraphics::Finalize();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Scene& Get() {
  static Scene scene;
  return scene;
}

void BM_Evaluate60Layers(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("no device");
    return;
  }
  GxNcMotionSnapShotEx snap;
  const GxMatrix world = GxNcTranslation(100, 50, 0);
  int32_t t = 0;
  for (auto _ : state) {
    snap.Create(&s.project, s.motion, t, GxVector4{}, &world, GxFColor{}, 4, nullptr);
    t = (t + 1) % 120;
    benchmark::DoNotOptimize(snap.m_LayerSnapShots[59].m_Vertices[0]);
  }
}
BENCHMARK(BM_Evaluate60Layers)->Unit(benchmark::kMicrosecond);

// Evaluates and draws frame t of the motion; sends the batches when submit is set.
void Frame(Scene& s, const GxNcMotion* m, GxNcMotionSnapShotEx& snap, int32_t t) {
  static const GxMatrix world = GxNcTranslation(100, 50, 0);
  snap.Create(&s.project, m, t, GxVector4{}, &world, GxFColor{}, 4, nullptr);
  snap.Draw(GxMatrix{}, 1.0f, GxFColor{}, GxFColor{0, 0, 0, 0}, 0, 0, nullptr);
}

void BM_EvaluateDraw60Layers(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("no device");
    return;
  }
  GxNcMotionSnapShotEx snap;
  GxDraw2D::ResetStatesFor2D();
  int32_t t = 0;
  const uint64_t before = GxGraphics::GetDrawCallCount();
  for (auto _ : state) {
    Frame(s, s.alphaMotion, snap, t);
    state.PauseTiming();
    GxGraphics::Flush();   // one batch: the device's work, not the engine's
    GxGraphics::Finish();
    state.ResumeTiming();
    t = (t + 1) % 120;
  }
  state.counters["draws_per_frame"] =
      static_cast<double>(GxGraphics::GetDrawCallCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EvaluateDraw60Layers)->Unit(benchmark::kMicrosecond);

void BM_EvaluateDrawSubmit60Layers(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("no device");
    return;
  }
  GxNcMotionSnapShotEx snap;
  GxDraw2D::ResetStatesFor2D();
  int32_t t = 0;
  const uint64_t before = GxGraphics::GetDrawCallCount();
  for (auto _ : state) {
    Frame(s, s.motion, snap, t);
    GxGraphics::Flush();
    state.PauseTiming();
    GxGraphics::Finish();  // the rasteriser's threads are not the frame's CPU cost
    state.ResumeTiming();
    t = (t + 1) % 120;
  }
  state.counters["draws_per_frame"] =
      static_cast<double>(GxGraphics::GetDrawCallCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EvaluateDrawSubmit60Layers)->Unit(benchmark::kMicrosecond);

void BM_LoadImageSet4Pages(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("no device");
    return;
  }
  const GxString name = GxW((s.dir / "big.gis").string());
  for (auto _ : state) {
    GxNcCrammedImageSet* set = GxNcCrammedImageSetFactory::Instance().GetCrammedImageSet(name, true);
    if (!set) {
      state.SkipWithError("load failed");
      return;
    }
    GxGraphics::Finish();  // the upload is part of loading
    GxNcCrammedImageSetFactory::Instance().Release(set);
  }
}
BENCHMARK(BM_LoadImageSet4Pages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
