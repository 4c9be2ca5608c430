/*
 * Keeps a mutex-guarded registry that maps content types to makers of content kinds, builds a
 * content's world matrix, and releases, saves and loads content slots and their sub-layers.
 * Release returns every texture to the factory it came from and resets each field. Load first
 * releases and then reads only the fields, leaving textures and kinds unloaded. Save and Load use
 * the same field names in the same order, with list sections for the file names and the
 * sub-layers.
 */
#include "task/layer_content.h"

#include <cmath>
#include <map>

#include "base/mutex.h"
#include "content/content.h"
#include "graphics/texture.h"

namespace {
GxMutex gKindMutex;
// The map is built on first use, and in this file every access happens while gKindMutex is held.
std::map<int32_t, GxLayerContentKindMaker>& Kinds() {
  static std::map<int32_t, GxLayerContentKindMaker> kinds;
  return kinds;
}

// Row-major 4x4 product a·b; with row vectors, a's transform is applied first.
GxMatrix Multiply(const GxMatrix& a, const GxMatrix& b) {
  GxMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float v = 0;
      for (int k = 0; k < 4; ++k) v += a.m[i * 4 + k] * b.m[k * 4 + j];
      r.m[i * 4 + j] = v;
    }
  return r;
}
}  // namespace

void GxRegisterLayerContentKind(int32_t type, GxLayerContentKindMaker maker) {
  GxMutexScopedLock l(gKindMutex);
  // A maker replaces any earlier maker registered for the same type.
  if (maker) Kinds()[type] = std::move(maker);
  else Kinds().erase(type);
}

std::unique_ptr<GxLayerContentKind> GxMakeLayerContentKind(int32_t type) {
  GxMutexScopedLock l(gKindMutex);
  auto it = Kinds().find(type);
  // A registered maker takes precedence even for the movie type, and it runs while the lock is
  // held; the engine's movie kind is only the fallback.
  if (it != Kinds().end()) return it->second();
  return type == LAYERCONTENT_MOVIE ? GxMakeMovieContentKind() : nullptr;
}

GxMatrix GxLayerWorldMatrix(const GxLayerDrawParam& p) {
  constexpr float kDegToRad = 0.017453292f;
  // Each factor starts as a default-constructed matrix and sets only its own elements;
  // translations go in elements 12..14.
  GxMatrix toCentre, scale, rz, rx, ry, place;
  toCentre.m[12] = -p.m_Center.x;
  toCentre.m[13] = -p.m_Center.y;
  toCentre.m[14] = -p.m_Center.z;
  scale.m[0] = p.m_Scale.x;
  scale.m[5] = p.m_Scale.y;
  scale.m[10] = p.m_Scale.z;
  const float z = p.m_Rot.z * kDegToRad, x = p.m_Rot.x * kDegToRad, y = p.m_Rot.y * kDegToRad;
  rz.m[0] = std::cos(z), rz.m[1] = std::sin(z), rz.m[4] = -std::sin(z), rz.m[5] = std::cos(z);
  rx.m[5] = std::cos(x), rx.m[6] = std::sin(x), rx.m[9] = -std::sin(x), rx.m[10] = std::cos(x);
  ry.m[0] = std::cos(y), ry.m[2] = -std::sin(y), ry.m[8] = std::sin(y), ry.m[10] = std::cos(y);
  place.m[12] = p.m_WorldPos.x + p.m_Center.x;
  place.m[13] = p.m_WorldPos.y + p.m_Center.y;
  place.m[14] = p.m_WorldPos.z + p.m_Center.z;
  // The product applies the factors left to right: with centre (50,50,0), scale 2, no rotation and
  // world position (100,0,0), the point (60,50,0) becomes (10,0,0), then (20,0,0), then
  // (170,50,0).
  return Multiply(Multiply(Multiply(Multiply(Multiply(toCentre, scale), rz), rx), ry), place);
}

// --- GxSubLayerContent -------------------------------------------------------------

GxSubLayerContent::~GxSubLayerContent() { Release(); }

void GxSubLayerContent::Release() {
  // The texture goes back to the factory that created it; visibility, alpha and offset keep their
  // values.
  if (m_pTexture) GxTextureFactory::Instance().Release(m_pTexture);
  m_pTexture = nullptr;
  m_ContentFileName.clear();
  m_Width = m_Height = 0;
}

bool GxSubLayerContent::LoadPicture(const GxString& file) {
  Release();
  if (file.empty()) return true;
  m_ContentFileName = file;
  m_pTexture = GxTextureFactory::Instance().Create(file, TEXTYPE_FILE);
  // On failure the file name stays set while the texture is null and the size is 0; on success the
  // size is taken from the image itself.
  if (!m_pTexture) return false;
  m_Width = static_cast<int32_t>(m_pTexture->GetImageWidth());
  m_Height = static_cast<int32_t>(m_pTexture->GetImageHeight());
  return true;
}

bool GxSubLayerContent::Save(GxContentWriterBase& w) const {
  bool ok = w.Write("m_Visible", static_cast<GxBool>(m_Visible));
  ok = w.Write("m_Alpha", static_cast<GxS32>(m_Alpha)) && ok;
  ok = w.Write("m_ContentFileName", m_ContentFileName) && ok;
  ok = w.Write("m_Width", static_cast<GxS32>(m_Width)) && ok;
  ok = w.Write("m_Height", static_cast<GxS32>(m_Height)) && ok;
  ok = w.Write("m_OffsetPos", m_OffsetPos) && ok;
  return ok && w.GetErrorCount() == 0;
}

bool GxSubLayerContent::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  // Release drops the texture, and only the fields come back, with the locals starting at visible
  // and alpha 255; the picture is not reloaded here.
  Release();
  GxBool visible = true;
  GxS32 alpha = 255, width = 0, height = 0;
  r.Read("m_Visible", visible);
  r.Read("m_Alpha", alpha);
  r.Read("m_ContentFileName", m_ContentFileName);
  r.Read("m_Width", width);
  r.Read("m_Height", height);
  r.Read("m_OffsetPos", m_OffsetPos);
  m_Visible = visible;
  m_Alpha = alpha;
  m_Width = width;
  m_Height = height;
  // Success means the reader raised no new errors during this call.
  return r.GetErrorCount() == before;
}

// --- GxLayerContent ---------------------------------------------------------------------

GxLayerContent::~GxLayerContent() { Release(); }

void GxLayerContent::Release() {
  if (m_pKind) {
    // The kind is stopped before it is destroyed; the shared, owned and flexible textures each go
    // back through their own release path.
    m_pKind->Stop();
    m_pKind.reset();
  }
  if (m_pTexture) GxTextureFactory::Instance().Release(m_pTexture);
  m_pTexture = nullptr;
  if (m_pOwnTexture) m_pOwnTexture->ReleaseAll();
  m_pOwnTexture.reset();
  if (m_pFlexTexture) GxTextureFlexFactory::Instance().Release(m_pFlexTexture);
  m_pFlexTexture = nullptr;
  m_ContentType = LAYERCONTENT_NONE;
  m_Alpha = 255;
  m_ContentFileName.clear();
  m_MultiContentFileName.clear();
  m_Width = m_Height = 0;
  m_ImageName.clear();
  m_PatternIndex = 0;
  m_FrameCount = 0;
  m_MotionGroupName.clear();
  m_MotionName.clear();
  m_MatWorld = GxMatrix();
  m_SolidColor = GxFColor{1, 1, 1, 1};
  m_MyChannel = 0;
  m_LoopCount = 0;
  m_LoopStartPos = 0;
  m_MovieCurrentTime = 0;
  m_MovieAutoDisappear = false;
  m_MovieVolume = 0;
  m_MoviePlayNow = true;
  m_MotionStart = 0;
  m_ImageFolder.clear();
  // Sub-layers stay in the list but are emptied, and their visibility, alpha and offset go back to
  // the defaults that their own Release leaves unchanged.
  for (auto& sub : m_pSubLayerList) {
    sub->Release();
    sub->m_Visible = true;
    sub->m_Alpha = 255;
    sub->m_OffsetPos = GxVector2{};
  }
}

bool GxLayerContent::Save(GxContentWriterBase& w) const {
  // Runtime-only fields (volume, play-now, motion start, image folder) and the loaded objects are
  // not written.
  bool ok = w.Write("m_ContentType", static_cast<GxS32>(m_ContentType));
  ok = w.Write("m_Alpha", static_cast<GxS32>(m_Alpha)) && ok;
  ok = w.Write("m_ContentFileName", m_ContentFileName) && ok;
  // Each list item reuses the key m_ContentFileName, and Load reads each item back under that key.
  ok = w.WriteListBegin("m_MultiContentFileName", "GxString", static_cast<uint32_t>(m_MultiContentFileName.size())) && ok;
  for (const GxString& f : m_MultiContentFileName) {
    ok = w.WriteListItemBegin() && ok;
    ok = w.Write("m_ContentFileName", f) && ok;
    ok = w.WriteListItemEnd() && ok;
  }
  ok = w.WriteListEnd() && ok;
  ok = w.Write("m_Width", static_cast<GxS32>(m_Width)) && ok;
  ok = w.Write("m_Height", static_cast<GxS32>(m_Height)) && ok;
  ok = w.Write("m_ImageName", m_ImageName) && ok;
  ok = w.Write("m_PatternIndex", static_cast<GxS32>(m_PatternIndex)) && ok;
  ok = w.Write("m_FrameCount", static_cast<GxS32>(m_FrameCount)) && ok;
  ok = w.Write("m_MotionGroupName", m_MotionGroupName) && ok;
  ok = w.Write("m_MotionName", m_MotionName) && ok;
  ok = w.Write("m_MatWorld", m_MatWorld) && ok;
  ok = w.Write("m_SolidColor", m_SolidColor) && ok;
  ok = w.Write("m_MyChannel", static_cast<GxU32>(m_MyChannel)) && ok;
  ok = w.Write("m_LoopCount", static_cast<GxS32>(m_LoopCount)) && ok;
  ok = w.Write("m_LoopStartPos", static_cast<GxF64>(m_LoopStartPos)) && ok;
  ok = w.Write("m_MovieCurrentTime", static_cast<GxF64>(m_MovieCurrentTime)) && ok;
  ok = w.Write("m_MovieAutoDisappear", static_cast<GxBool>(m_MovieAutoDisappear)) && ok;
  // Each sub-layer writes its own fields inside a list item, and its own check sees the writer's
  // whole error count.
  ok = w.WriteListBegin("m_pSubLayerList", "GxSubLayerContent", static_cast<uint32_t>(m_pSubLayerList.size())) && ok;
  for (const auto& sub : m_pSubLayerList) {
    ok = w.WriteListItemBegin() && ok;
    ok = sub->Save(w) && ok;
    ok = w.WriteListItemEnd() && ok;
  }
  ok = w.WriteListEnd() && ok;
  return ok && w.GetErrorCount() == 0;
}

bool GxLayerContent::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  // Release empties the file-name list and the objects but keeps the sub-layer entries, so the
  // sub-layer list is cleared separately below.
  Release();
  GxS32 type = 0, alpha = 255, width = 0, height = 0, pattern = 0, frames = 0, loops = 0;
  GxU32 channel = 0;
  GxF64 loopStart = 0, current = 0;
  GxBool autoDisappear = false;
  r.Read("m_ContentType", type);
  r.Read("m_Alpha", alpha);
  r.Read("m_ContentFileName", m_ContentFileName);
  uint32_t count = 0;
  if (r.ReadListBegin("m_MultiContentFileName", count)) {
    // Reading stops at the first new reader error, so a damaged count adds no entries beyond that
    // point.
    for (uint32_t i = 0; i < count && r.GetErrorCount() == before; ++i) {
      r.ReadListItemBegin();
      GxString f;
      r.Read("m_ContentFileName", f);
      m_MultiContentFileName.push_back(f);
      r.ReadListItemEnd();
    }
    r.ReadListEnd();
  }
  r.Read("m_Width", width);
  r.Read("m_Height", height);
  r.Read("m_ImageName", m_ImageName);
  r.Read("m_PatternIndex", pattern);
  r.Read("m_FrameCount", frames);
  r.Read("m_MotionGroupName", m_MotionGroupName);
  r.Read("m_MotionName", m_MotionName);
  r.Read("m_MatWorld", m_MatWorld);
  r.Read("m_SolidColor", m_SolidColor);
  r.Read("m_MyChannel", channel);
  r.Read("m_LoopCount", loops);
  r.Read("m_LoopStartPos", loopStart);
  r.Read("m_MovieCurrentTime", current);
  r.Read("m_MovieAutoDisappear", autoDisappear);
  m_ContentType = type;
  m_Alpha = alpha;
  m_Width = width;
  m_Height = height;
  m_PatternIndex = pattern;
  m_FrameCount = frames;
  m_MyChannel = channel;
  m_LoopCount = loops;
  m_LoopStartPos = loopStart;
  m_MovieCurrentTime = current;
  m_MovieAutoDisappear = autoDisappear;
  m_pSubLayerList.clear();
  count = 0;
  if (r.ReadListBegin("m_pSubLayerList", count)) {
    for (uint32_t i = 0; i < count && r.GetErrorCount() == before; ++i) {
      r.ReadListItemBegin();
      auto sub = std::make_unique<GxSubLayerContent>();
      // The sub-layer's own result is not checked; its errors still appear in the reader's count,
      // which ends the loop and makes this call fail.
      sub->Load(r);
      m_pSubLayerList.push_back(std::move(sub));
      r.ReadListItemEnd();
    }
    r.ReadListEnd();
  }
  return r.GetErrorCount() == before;
}
