/*
 * Builds the inputs of the motion tests: it serialises image sets and projects through the
 * engine's content writers, writes those bytes and generated PNG pages to disk, and assembles
 * patterns, layers, keys, motions and layer trees in memory. Bytes runs a writer over an in-memory
 * stream and returns a std::string, which callers can write to disk, cut, flip or compare.
 * TexelColour gives each texel of each page a fixed opaque colour computed from its coordinates,
 * so the tests can predict the colour of any pixel drawn from a page. AddMotion, AddRoot and
 * AddChild grow a project's groups and a motion's layer tree, and FlatTree rebuilds that tree from
 * the layer list.
 */
#include "motion_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "graphics/image.h"

namespace motion_test {
namespace {

template <class WriteBody>
std::string Bytes(char form, const char* magic, uint32_t version, WriteBody body) {
  char* mem = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&mem, &size);
  {
    auto w = GxCreateContentWriter(form, f);
    w->WriteHeader(GxContentMagicForForm(magic, form).c_str(), version);
    body(*w);
    w->Flush();
  }
  // mem and size are final only once the stream is closed, so the writer is flushed and destroyed
  // in its own scope before fclose and the copy.
  std::fclose(f);
  std::string out(mem, size);
  // The buffer open_memstream allocated belongs to the caller, hence free.
  std::free(mem);
  return out;
}

}  // namespace

std::string GisBytes(const GxNcCrammedImageSet& set, char form) {
  return Bytes(form, kGisMagicBinary, kGisVersion, [&](GxContentWriterBase& w) { GxNcWriteImageSetBody(w, set); });
}

std::string GncBytes(const GxNcProject& p, const std::vector<GxString>& sets, char form) {
  return Bytes(form, kGncMagicBinary, kGncVersion, [&](GxContentWriterBase& w) { GxNcWriteProjectBody(w, p, sets); });
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

uint32_t TexelColour(uint32_t page, uint32_t x, uint32_t y) {
  uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (page * 83492791u) ^ 0x9E3779B9u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  // Alpha is forced to 0xFF and the lowest bit is set, so no texel is black and a black pixel
  // always means nothing was drawn there.
  return 0xFF000001u | (h & 0xFFFFFFu);  // never black
}

void WritePage(const std::filesystem::path& path, uint32_t w, uint32_t h, uint32_t page) {
  // Widened before multiplying, so w * h cannot overflow 32 bits.
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) px[y * w + x] = TexelColour(page, x, y);
  std::filesystem::create_directories(path.parent_path());
  PngWriteFile(GxUtf8ToUtf16(path.string()), w, h, px.data());
}

void WriteSolid(const std::filesystem::path& path, uint32_t w, uint32_t h, uint32_t argb) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, argb);
  std::filesystem::create_directories(path.parent_path());
  PngWriteFile(GxUtf8ToUtf16(path.string()), w, h, px.data());
}

GxNcPattern Pattern(int32_t page, int32_t left, int32_t top, int32_t w, int32_t h, int32_t ol, int32_t ot, float ax,
                    float ay) {
  GxNcPattern p;
  p.m_CrammedImageIndex = page;
  p.m_Left = 0;
  p.m_Top = 0;
  // The origin size is the crammed size plus the left/top offset: Pattern(0, 20, 0, 30, 30) gives
  // 30 x 30, while w 20 with ol 3 gives width 23.
  p.m_Width = w + ol;
  p.m_Height = h + ot;
  p.m_CrammedLeft = left;
  p.m_CrammedTop = top;
  p.m_CrammedWidth = w;
  p.m_CrammedHeight = h;
  p.m_CrammedOffsetLeft = ol;
  p.m_CrammedOffsetTop = ot;
  p.m_CenterPosX = ax;
  p.m_CenterPosY = ay;
  return p;
}

GxNcLayer VisibleLayer(const GxString& name) {
  GxNcLayer l;
  l.m_LayerName = name;
  l.m_ScaleTrack.push_back(V4(0, 1, 1, 1));
  l.m_VertexColorTrack.push_back(Colours(0, GxFColor{1, 1, 1, 1}));
  return l;
}

GxNcImageKey ImageKey(int32_t time, const GxString& set, const GxString& file, int32_t pattern) {
  GxNcImageKey k;
  k.m_Time = time;
  k.m_ImageSetName = set;
  k.m_ImageFileName = file;
  k.m_PatternIndex = pattern;
  return k;
}

GxNcImageKey SubMotionKey(int32_t time, const GxString& group, const GxString& motion, int32_t offset, uint32_t loop) {
  GxNcImageKey k;
  k.m_Time = time;
  k.m_MotionGroupName = group;
  k.m_MotionName = motion;
  k.m_OffsetFrame = offset;
  k.m_LoopMode = loop;
  return k;
}

GxNcVector4Key V4(int32_t time, float x, float y, float z, uint32_t mode, float p) {
  GxNcVector4Key k;
  k.m_Time = time;
  k.m_Value = GxVector4{x, y, z, 0};
  k.m_InterMode = mode;
  k.m_InterParam0 = p;
  return k;
}

GxNcFloatKey F1(int32_t time, float v, uint32_t mode, float p) {
  GxNcFloatKey k;
  k.m_Time = time;
  k.m_Value = v;
  k.m_InterMode = mode;
  k.m_InterParam0 = p;
  return k;
}

GxNcVertexKey Colours(int32_t time, const GxFColor& c) {
  GxNcVertexKey k;
  k.m_Time = time;
  for (GxVector4& v : k.m_Value) v = GxVector4{c.r, c.g, c.b, c.a};
  return k;
}

GxNcMotion& AddMotion(GxNcProject& p, const GxString& group, const GxString& name, int32_t endTime) {
  GxNcMotionGroup* g = FindMotionGroup(&p, group);
  // A group of the same name is reused, so several motions can share one; otherwise a new group is
  // appended.
  if (!g) {
    p.m_MotionGroupList.push_back(std::make_unique<GxNcMotionGroup>());
    g = p.m_MotionGroupList.back().get();
    g->m_MotionGroupName = group;
  }
  g->m_MotionList.push_back(std::make_unique<GxNcMotion>());
  GxNcMotion& m = *g->m_MotionList.back();
  m.m_MotionName = name;
  m.m_EndTime = endTime;
  m.m_TotalDuration = endTime;
  return m;
}

void AddRoot(GxNcMotion& m, const GxString& layer) {
  auto node = std::make_unique<GxNcLayerNode>();
  node->m_LayerName = layer;
  // Walks to the last root so roots stay in call order; an empty tree needs AddFirstRoot instead.
  GxSimpleNode* last = m.m_LayerTree.GetRoot();
  while (last && last->m_pNext) last = last->m_pNext;
  if (last)
    m.m_LayerTree.InsertAfter(last, std::move(node));
  else
    m.m_LayerTree.AddFirstRoot(std::move(node));
}

GxNcLayerNode* AddChild(GxNcMotion& m, GxNcLayerNode* parent, const GxString& layer) {
  auto node = std::make_unique<GxNcLayerNode>();
  node->m_LayerName = layer;
  // Taken before the move, since node is empty afterwards; the tree owns the object from then on
  // and the pointer stays valid while it does.
  GxNcLayerNode* raw = node.get();
  GxSimpleNode* last = parent->m_pChild;
  while (last && last->m_pNext) last = last->m_pNext;
  if (last)
    m.m_LayerTree.InsertAfter(last, std::move(node));
  else
    m.m_LayerTree.AddFirstChild(parent, std::move(node));
  return raw;
}

void FlatTree(GxNcMotion& m) {
  // Clearing first lets FlatTree be called again without doubling roots; the nodes carry only
  // names, not links to layers.
  m.m_LayerTree.Clear();
  for (const GxNcLayer& l : m.m_LayerList) AddRoot(m, l.m_LayerName);
}

}  // namespace motion_test
