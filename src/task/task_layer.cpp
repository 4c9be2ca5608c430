/*
 * Shows one content out of two slots: m_IndexPos marks the current slot, and every content change
 * goes through ChangeContent, which flips to the other slot, fills it through LoadInto and either
 * starts a local transition or drops the old slot at once. Update advances actions,
 * auto-disappearing movies, world matrices, shaking, frame counts and the transition, then lets
 * the folder dispatch queued UI events. Load reads plain fields back without making textures, so
 * RestoreContents must follow to recreate textures, content kinds, sub-layer pictures and the
 * mask.
 */
#include "task/task_layer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "base/log.h"
#include "content/content.h"
#include "content/file.h"
#include "graphics/texture.h"
#include "task/task_manage.h"

namespace {

// Counter for render-target names; it is incremented before use, so the first target is
// $layer_target_1, and it is never reset, so names stay distinct while the program runs.
uint32_t gRenderTargetSerial = 0;

// Builds the key for a stacked texture: {"a.png", "b.png"} gives "$stack:a.png|b.png|", with a
// separator after every name.
GxString JoinNames(const std::vector<GxString>& files) {
  GxString s = u"$stack:";
  for (const GxString& f : files) s += f + u"|";
  return s;
}

}  // namespace

GxTaskLayer::GxTaskLayer(GxTaskManage* manager, GxTaskBase* parent, GxStringView name, GxStringView localName,
                         int32_t localIndex)
    : GxTaskActor(manager, parent, name, localName, localIndex) {
  AddClassFlags(TASKCLASS_LAYER);
}

GxTaskLayer::~GxTaskLayer() { ReleaseMask(); }

// --- contents ------------------------------------------------------------------------

bool GxTaskLayer::LoadInto(GxLayerContent& c) {
  // Null without a manager; the cases then fall back to fixed values.
  const GxTaskSettings* s = GetManager() ? &GetManager()->Settings() : nullptr;
  switch (c.m_ContentType) {
    case LAYERCONTENT_NONE:
      return true;
    case LAYERCONTENT_PICTURE: {
      GxString file = c.m_ContentFileName;
      // A missing file is replaced by the settings' error picture, or cg/error.png without a
      // manager.
      if (!FileExists(file)) {
        // the error picture stands in, and the missing name is drawn on it
        m_ErrorPicture = true;
        file = s ? s->m_ErrorPicture : GxString(u"cg/error.png");
      }
      c.m_pFlexTexture = GxTextureFlexFactory::Instance().Create(file, TEXTYPE_FILE);
      if (c.m_pFlexTexture) {
        c.m_Width = static_cast<int32_t>(c.m_pFlexTexture->GetImageWidth());
        c.m_Height = static_cast<int32_t>(c.m_pFlexTexture->GetImageHeight());
      }
      // A substituted error picture reports success even if that picture failed to load too; width
      // and height are set only when a texture exists.
      return c.m_pFlexTexture != nullptr || m_ErrorPicture;
    }
    case LAYERCONTENT_COLOR:
      // A colour takes the screen size, 1024 by 768 without a manager.
      c.m_Width = s ? s->m_ScreenWidth : 1024;
      c.m_Height = s ? s->m_ScreenHeight : 768;
      return true;
    case LAYERCONTENT_RENDERTARGET: {
      c.m_pOwnTexture = std::make_unique<GxTexture>();
      // The serial advances even when the size check below fails.
      const GxString name = GxFormat(u"$layer_target_%u", ++gRenderTargetSerial);
      // A width or height of 0 or less fails before any target is made; on failure the owned
      // texture is dropped so the slot holds nothing.
      if (c.m_Width <= 0 || c.m_Height <= 0 ||
          !c.m_pOwnTexture->CreateRenderTarget(name, static_cast<uint32_t>(c.m_Width), static_cast<uint32_t>(c.m_Height))) {
        c.m_pOwnTexture.reset();
        return false;
      }
      return true;
    }
    case LAYERCONTENT_TEXTURE: {
      // One file comes from the factory into m_pTexture; several are combined into an owned
      // texture keyed by JoinNames, dropped again if that fails.
      if (c.m_MultiContentFileName.empty()) {
        c.m_pTexture = GxTextureFactory::Instance().Create(c.m_ContentFileName, TEXTYPE_FILE);
      } else {
        c.m_pOwnTexture = std::make_unique<GxTexture>();
        if (!c.m_pOwnTexture->CreateFromFileMultiBlend(JoinNames(c.m_MultiContentFileName), c.m_MultiContentFileName))
          c.m_pOwnTexture.reset();
      }
      // When neither texture exists the load fails and the size is left as it was.
      GxTexture* t = c.GetDrawTexture();
      if (!t) return false;
      c.m_Width = static_cast<int32_t>(t->GetImageWidth());
      c.m_Height = static_cast<int32_t>(t->GetImageHeight());
      return true;
    }
    default: {
      // image-set pieces, motions and movies come from their own subsystems
      c.m_pKind = GxMakeLayerContentKind(c.m_ContentType);
      if (!c.m_pKind) {
        LogError(u"GxTaskLayer:この種類の内容は表示できません(type:%d %s)\n", c.m_ContentType, c.m_ContentFileName);
        return false;
      }
      // A kind that fails to load is dropped so the slot keeps no half-made object.
      if (!c.m_pKind->Load(c, GetManager())) {
        c.m_pKind.reset();
        return false;
      }
      // A size given by the caller, such as a movie's width and height, wins; 0 or less takes the
      // kind's own size.
      if (c.m_Width <= 0) c.m_Width = c.m_pKind->GetWidth();
      if (c.m_Height <= 0) c.m_Height = c.m_pKind->GetHeight();
      return true;
    }
  }
}

template <typename Fill>
bool GxTaskLayer::ChangeContent(int32_t transitMs, Fill fill) {
  FinishActions();
  // XOR flips between 0 and 1. The slot taken is the old one, so a change made during a transition
  // releases the content still fading out, and the new fade starts from the content that was
  // current.
  m_IndexPos ^= 1;
  GxLayerContent& c = m_Content[m_IndexPos];
  c.Release();
  // Cleared before filling so only a failure in this load sets the flag.
  m_ErrorPicture = false;
  const bool ok = fill(c);
  // m_TransitTimeLeft is counted down in Update, which releases the old slot when it reaches 0.
  if (transitMs >= 1) {
    m_LocalTransit.m_Transit = true;
    m_LocalTransit.m_TransitTimeLeft = m_LocalTransit.m_TransitTimeTotal = transitMs;
  } else {
    m_LocalTransit.m_Transit = false;
    m_LocalTransit.m_TransitTimeLeft = 0;
    m_Content[m_IndexPos ^ 1].Release();
  }
  RequestRedraw();
  // Returns the fill's result; the slot switch and the transition happen even when loading failed.
  return ok;
}

bool GxTaskLayer::SetContentMotion(const GxString& project, const GxString& imageFolder, const GxString& group,
                                   const GxString& motion, int32_t start, int32_t t) {
  return ChangeContent(t, [&](GxLayerContent& c) {
    c.m_ContentType = LAYERCONTENT_MOTION;
    c.m_ContentFileName = project;
    c.m_ImageFolder = imageFolder;
    c.m_MotionGroupName = group;
    c.m_MotionName = motion;
    c.m_MotionStart = start;
    return LoadInto(c);
  });
}

bool GxTaskLayer::SetContentImageSet(const GxString& imageSet, const GxString& image, int32_t pattern, int32_t t) {
  return ChangeContent(t, [&](GxLayerContent& c) {
    c.m_ContentType = LAYERCONTENT_IMAGESET;
    c.m_ContentFileName = imageSet;
    c.m_ImageName = image;
    c.m_PatternIndex = pattern;
    return LoadInto(c);
  });
}

bool GxTaskLayer::SetContentPicture(const GxString& file, int32_t t) {
  return ChangeContent(t, [&](GxLayerContent& c) {
    c.m_ContentType = LAYERCONTENT_PICTURE;
    c.m_ContentFileName = file;
    return LoadInto(c);
  });
}

bool GxTaskLayer::SetContentColor(uint32_t argb, int32_t t) {
  return ChangeContent(t, [&](GxLayerContent& c) {
    c.m_ContentType = LAYERCONTENT_COLOR;
    // 0xAARRGGBB unpacked to 0..1 floats: 0x80FF0000 gives red 1, green 0, blue 0 and alpha
    // 128/255, about 0.5.
    c.m_SolidColor = GxFColor{((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                              ((argb >> 24) & 0xFF) / 255.0f};
    return LoadInto(c);
  });
}

bool GxTaskLayer::SetContentMovie(const GxString& file, int32_t width, int32_t height, int32_t playCount,
                                  double startSec, int32_t volume, bool playNow, int32_t t) {
  return ChangeContent(t, [&](GxLayerContent& c) {
    c.m_ContentType = LAYERCONTENT_MOVIE;
    c.m_ContentFileName = file;
    c.m_Width = width;
    c.m_Height = height;
    // Stored as one less than the play count, so a count of 1 gives 0.
    c.m_LoopCount = playCount - 1;
    c.m_MovieCurrentTime = startSec;
    c.m_MovieVolume = volume;
    c.m_MoviePlayNow = playNow;
    // Slot 0 uses channel 1 and slot 1 channel 2, so the old and the new movie during a fade get
    // different channels.
    c.m_MyChannel = static_cast<uint32_t>(m_IndexPos + 1);
    // a layer given an auto-disappear time lets its movies go away by
    // themselves once they stop: a finite one at its end, any one when a
    // wait for it is skipped; a movie repeating for ever never stops alone
    c.m_MovieAutoDisappear = m_MovieAutoDisappearTime > 0;
    return LoadInto(c);
  });
}

bool GxTaskLayer::SetContentRenderTarget(int32_t width, int32_t height, int32_t t) {
  return ChangeContent(t, [&](GxLayerContent& c) {
    c.m_ContentType = LAYERCONTENT_RENDERTARGET;
    c.m_Width = width;
    c.m_Height = height;
    return LoadInto(c);
  });
}

bool GxTaskLayer::SetContentTexture(const GxString& file, int32_t t) {
  return ChangeContent(t, [&](GxLayerContent& c) {
    c.m_ContentType = LAYERCONTENT_TEXTURE;
    c.m_ContentFileName = file;
    return LoadInto(c);
  });
}

bool GxTaskLayer::SetContentTextures(const std::vector<GxString>& files, int32_t t) {
  // An empty list fails before ChangeContent, so the current content and any transition are left
  // as they are.
  if (files.empty()) {
    LogError(u"GxTaskLayer:読み込むファイルが指定されていません\n");
    return false;
  }
  return ChangeContent(t, [&](GxLayerContent& c) {
    c.m_ContentType = LAYERCONTENT_TEXTURE;
    c.m_ContentFileName = files.front();
    c.m_MultiContentFileName = files;
    return LoadInto(c);
  });
}

bool GxTaskLayer::ClearContent(int32_t t) {
  // The fill loads nothing, so the new slot stays as Release left it while the old content fades
  // out over t.
  return ChangeContent(t, [](GxLayerContent&) { return true; });
}

int32_t GxTaskLayer::GetContentWidth() const {
  // Only pictures and textures report their stored size and movies ask their kind; every other
  // type gives 0.
  const GxLayerContent& c = m_Content[m_IndexPos];
  switch (c.m_ContentType) {
    case LAYERCONTENT_PICTURE:
    case LAYERCONTENT_TEXTURE:
      return c.m_Width;
    case LAYERCONTENT_MOVIE:
      return c.m_pKind ? c.m_pKind->GetWidth() : 0;
    default:
      return 0;
  }
}

int32_t GxTaskLayer::GetContentHeight() const {
  const GxLayerContent& c = m_Content[m_IndexPos];
  switch (c.m_ContentType) {
    case LAYERCONTENT_PICTURE:
    case LAYERCONTENT_TEXTURE:
      return c.m_Height;
    case LAYERCONTENT_MOVIE:
      return c.m_pKind ? c.m_pKind->GetHeight() : 0;
    default:
      return 0;
  }
}

void GxTaskLayer::CenterOnScreen() {
  const int32_t sw = GetManager() ? GetManager()->Settings().m_ScreenWidth : 1024;
  const int32_t sh = GetManager() ? GetManager()->Settings().m_ScreenHeight : 768;
  // Integer division happens before the cast: a 1280-wide screen and an 801-wide content give
  // (1280 - 801) / 2 = 239.
  SetPosition(GxVector3{static_cast<float>((sw - GetContentWidth()) / 2), static_cast<float>((sh - GetContentHeight()) / 2), 0});
}

// --- sub-layers --------------------------------------------------------------------------

void GxTaskLayer::SetSubLayerCount(int count) {
  // Negative counts become 0. Both slots are resized together so they hold the same number of
  // sub-layers; new entries get empty sub-layers, shrinking destroys the last ones.
  if (count < 0) count = 0;
  for (GxLayerContent& c : m_Content) {
    c.m_pSubLayerList.resize(static_cast<size_t>(count));
    for (auto& sub : c.m_pSubLayerList)
      if (!sub) sub = std::make_unique<GxSubLayerContent>();
  }
  RequestRedraw();
}

GxSubLayerContent* GxTaskLayer::GetSubLayer(int index) {
  // Only the current slot's list is reached; an out-of-range index logs and returns null.
  auto& list = GetCurrentContent().m_pSubLayerList;
  if (index < 0 || static_cast<size_t>(index) >= list.size()) {
    LogError(u"GxTaskLayer:サブレイヤーにアクセスできません。インデックスを超えている可能性がありますindex:%d\n", index);
    return nullptr;
  }
  return list[static_cast<size_t>(index)].get();
}

bool GxTaskLayer::SetSubLayerOffset(int index, float x, float y) {
  GxSubLayerContent* sub = GetSubLayer(index);
  if (!sub) return false;
  sub->m_OffsetPos = GxVector2{x, y};
  RequestRedraw();
  return true;
}

bool GxTaskLayer::SetSubLayerAlpha(int index, int32_t alpha) {
  GxSubLayerContent* sub = GetSubLayer(index);
  if (!sub) return false;
  sub->m_Alpha = alpha;
  RequestRedraw();
  return true;
}

bool GxTaskLayer::LoadSubLayer(const GxString& file, int index) {
  auto& list = GetCurrentContent().m_pSubLayerList;
  if (index < 0 || static_cast<size_t>(index) >= list.size()) {
    LogError(u"GxTaskLayer:サブレイヤーに読み込めません。インデックスを超えている可能性があります:%s index:%d\n", file, index);
    return false;
  }
  // The redraw is requested before the load, so a failed load still triggers one.
  RequestRedraw();
  return list[static_cast<size_t>(index)]->LoadPicture(file);
}

bool GxTaskLayer::ShowSubLayer(int index) {
  // The index is checked against slot 0, which SetSubLayerCount keeps the same size as slot 1; the
  // per-slot check below guards the loop as well.
  if (index < 0 || static_cast<size_t>(index) >= m_Content[0].m_pSubLayerList.size()) {
    LogError(u"GxTaskLayer:サブレイヤーにアクセスできません。インデックスを超えている可能性がありますindex:%d\n", index);
    return false;
  }
  for (GxLayerContent& c : m_Content)
    if (static_cast<size_t>(index) < c.m_pSubLayerList.size()) c.m_pSubLayerList[static_cast<size_t>(index)]->m_Visible = true;
  RequestRedraw();
  return true;
}

bool GxTaskLayer::HideSubLayer(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_Content[0].m_pSubLayerList.size()) {
    LogError(u"GxTaskLayer:サブレイヤーにアクセスできません。インデックスを超えている可能性がありますindex:%d\n", index);
    return false;
  }
  for (GxLayerContent& c : m_Content)
    if (static_cast<size_t>(index) < c.m_pSubLayerList.size()) c.m_pSubLayerList[static_cast<size_t>(index)]->m_Visible = false;
  RequestRedraw();
  return true;
}

// --- reset, movies, shakes, transitions ---------------------------------------------------------

void GxTaskLayer::ResetLayer() {
  // StopShake also zeroes the shake offset. Releasing both slots leaves the layer empty, with no
  // transition running.
  StopShake();
  m_ActionPause = false;
  m_MovieAutoDisappearTime = 0;
  m_ErrorPicture = false;
  m_LocalTransitMode = 1;
  ReleaseMask();
  m_LocalTransitMask.clear();
  m_LocalTransit = GxTransitParam();
  for (GxLayerContent& c : m_Content) c.Release();
  RequestRedraw();
}

GxLayerContentKind* GxTaskLayer::GetMoviePlayer() {
  GxLayerContent& c = GetCurrentContent();
  // Null unless the current slot holds a movie; the kind stays owned by the content.
  return c.m_ContentType == LAYERCONTENT_MOVIE ? c.m_pKind.get() : nullptr;
}

void GxTaskLayer::StopMovie() {
  if (GxLayerContentKind* k = GetMoviePlayer()) k->Stop();
  RequestRedraw();
}

void GxTaskLayer::PlayMovie(bool start) {
  if (GxLayerContentKind* k = GetMoviePlayer()) k->Play(start);
  RequestRedraw();
}

bool GxTaskLayer::IsMoviePlaying() {
  GxLayerContentKind* k = GetMoviePlayer();
  return k && k->IsPlaying();
}

double GxTaskLayer::GetMovieTime() {
  GxLayerContentKind* k = GetMoviePlayer();
  return k ? k->GetTime() : 0.0;
}

// A negative timeMs shakes until StopShake; 0 still shakes for one Update, which then stops it.
void GxTaskLayer::StartShake(const GxVector3& amplitude, int32_t timeMs) {
  m_Shake = true;
  m_ShakeAmplitude = amplitude;
  m_ShakeTimeLeft = m_ShakeTimeTotal = timeMs;
  RequestRedraw();
}

void GxTaskLayer::StopShake() {
  m_Shake = false;
  m_ShakeAmplitude = GxVector3{};
  m_ShakeTimeLeft = m_ShakeTimeTotal = 0;
  SetShakeOffset(GxVector3{});
}

void GxTaskLayer::CancelLocalTransit() {
  // With no transition running nothing changes; otherwise the new content shows at once and the
  // old slot is released.
  if (!m_LocalTransit.m_Transit) return;
  m_LocalTransit.m_Transit = false;
  m_LocalTransit.m_TransitTimeLeft = 0;
  m_Content[m_IndexPos ^ 1].Release();
  RequestRedraw();
}

void GxTaskLayer::SetLocalTransitMode(int32_t mode) {
  m_LocalTransitMode = mode;
  if (m_LocalTransit.m_Transit) RequestRedraw();
}

void GxTaskLayer::ReleaseMask() {
  // The mask comes from the texture factory, so it is handed back there rather than deleted.
  if (m_pMask) GxTextureFactory::Instance().Release(m_pMask);
  m_pMask = nullptr;
}

bool GxTaskLayer::SetLocalTransitMask(const GxString& file) {
  // The old mask and name go first, so a failed load leaves no mask and an empty name; an empty
  // file turns masking off and succeeds.
  ReleaseMask();
  m_LocalTransitMask.clear();
  if (file.empty()) return true;
  if (!FileExists(file)) {
    LogError(u"GxTaskLayer:トランジション画像ファイルが見つかりません[%s]\n", file);
    return false;
  }
  m_pMask = GxTextureFactory::Instance().Create(file, TEXTYPE_FILE);
  if (!m_pMask) return false;
  // The name is stored only once the texture exists, so name and texture agree.
  m_LocalTransitMask = file;
  return true;
}

void GxTaskLayer::TransitAlphas(int32_t mode, float p, float& oldAlpha, float& newAlpha) {
  constexpr float kPi = 3.14159265f;
  // s bends p with a sine: s(0) = 0 and s(1) = 1, while k = 1 lifts the midpoint to 0.5 + 1/π,
  // about 0.82, and k = -1 lowers it to about 0.18.
  auto s = [](float x, float k) { return x + k * std::sin(kPi * x) / kPi; };
  switch (mode) {
    // Mode 1: at p = 0.5 both alphas are about 0.82, so both contents stay above half opacity
    // midway.
    case 1:
      newAlpha = s(p, 1);
      oldAlpha = 1 - s(p, -1);
      break;
    case 2:
      // Mode 2 mixes three quarters of mode 1 with a quarter linear; at p = 0.5 each alpha is
      // about 0.74.
      newAlpha = 0.75f * s(p, 1) + 0.25f * p;
      oldAlpha = 0.75f * (1 - s(p, -1)) + 0.25f * (1 - p);
      break;
    case 3:
      // Mode 3 fades the old content out over the first half and the new in over the second: p =
      // 0.25 gives old 0.5, new 0; p = 0.75 gives old 0, new 0.5.
      newAlpha = p < 0.5f ? 0.0f : 2 * (p - 0.5f);
      oldAlpha = p < 0.5f ? 1 - 2 * p : 0.0f;
      break;
    default:
      // Any other mode, 0 included, is a linear cross-fade.
      newAlpha = p;
      oldAlpha = 1 - p;
      break;
  }
}

// --- per frame ---------------------------------------------------------------------------------

int GxTaskLayer::Update(int step, int64_t delta) {
  // delta is divided by 1000 and clamped: 16667 becomes 16 ms, and a negative delta becomes 0.
  const int32_t ms = static_cast<int32_t>(std::clamp<int64_t>(delta / 1000, 0, INT32_MAX));
  // 1. actions
  RunActions(ms);
  // 2. a movie that ended goes away by itself
  {
    GxLayerContent& c = GetCurrentContent();
    // Skipped while a transition runs. ClearContent flips the slot, so the stopped movie becomes
    // the old content fading out over m_MovieAutoDisappearTime.
    if (c.m_ContentType == LAYERCONTENT_MOVIE && !m_LocalTransit.m_Transit && c.m_MovieAutoDisappear && c.m_pKind &&
        c.m_pKind->HasStopped())
      ClearContent(m_MovieAutoDisappearTime);
  }
  // 3. world matrices of what is shown (the old content first)
  for (int i : {m_IndexPos ^ 1, m_IndexPos}) {
    // The old slot is placed only during a transition, and empty slots are skipped; a kind's
    // Update returning true asks for a redraw.
    if (i != m_IndexPos && !m_LocalTransit.m_Transit) continue;
    GxLayerContent& c = m_Content[i];
    if (c.IsEmpty()) continue;
    const GxLayerDrawParam place = Placement(1.0f, c);
    c.m_MatWorld = GxLayerWorldMatrix(place);
    if (c.m_pKind && c.m_pKind->Update(c, place)) RequestRedraw();
  }
  // 4. shaking (the generator's range is taken from the library, so the
  // displacement spans -amplitude .. amplitude on every platform)
  if (m_Shake) {
    const float u = (static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX) - 0.5f) * 2.0f;
    const float v = (static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX) - 0.5f) * 2.0f;
    auto sign = [](float x) { return x < 0 ? -1.0f : x > 0 ? 1.0f : 0.0f; };
    // u * u * sign(u) keeps the sign but squares the size, favouring small moves: amplitude 10 and
    // u = 0.5 give 2.5, truncated to 2.
    SetShakeOffset(GxVector3{std::trunc(m_ShakeAmplitude.x * u * u * sign(u)),
                             std::trunc(m_ShakeAmplitude.y * v * v * sign(v)), 0});
    // A negative total shakes until StopShake; a negative time left counts as 0 before the
    // subtraction.
    if (m_ShakeTimeTotal >= 0) {
      m_ShakeTimeLeft = std::max(m_ShakeTimeLeft, 0) - ms;
      if (m_ShakeTimeLeft <= 0) StopShake();
    }
  }
  // 5. frame counts drive motions
  for (GxLayerContent& c : m_Content) ++c.m_FrameCount;
  // 6. the local transition
  if (m_LocalTransit.m_Transit) {
    // Counted down like the shake; at 0 the transition ends and the old slot is released, leaving
    // only the current one.
    m_LocalTransit.m_TransitTimeLeft = std::max(m_LocalTransit.m_TransitTimeLeft, 0) - ms;
    RequestRedraw();
    if (m_LocalTransit.m_TransitTimeLeft <= 0) {
      m_LocalTransit.m_TransitTimeLeft = 0;
      m_LocalTransit.m_Transit = false;
      m_Content[m_IndexPos ^ 1].Release();
    }
  }
  // 7.
  CountUpdate();
  // Calls the folder's Update directly, so queued UI events are dispatched after the layer's own
  // steps.
  return GxTaskFolder::Update(step, delta);
}

int GxTaskLayer::PostUpdate(int, int64_t) {
  if (GetManager()) GetManager()->GetRenderList(5).Add(RENDERMODE_ASCEND, this, m_Visual.m_OrderZ, 0);
  return 0;
}

// --- saving ----------------------------------------------------------------------------------

bool GxTaskLayer::Save(GxContentWriterBase& w) {
  // Each movie kind's StoreState runs on its content before the contents are written.
  for (GxLayerContent& c : m_Content)
    if (c.m_ContentType == LAYERCONTENT_MOVIE && c.m_pKind) c.m_pKind->StoreState(c);
  bool ok = GxTaskActor::Save(w);
  // Both slots are written in index order; Load reads them, and every field below, in the same
  // order.
  for (const GxLayerContent& c : m_Content) ok = c.Save(w) && ok;
  ok = w.Write("m_LayerType", static_cast<GxS32>(m_LayerType)) && ok;
  ok = w.Write("m_IndexPos", static_cast<GxS32>(m_IndexPos)) && ok;
  ok = m_LocalTransit.Save(w) && ok;
  ok = w.Write("m_Shake", static_cast<GxBool>(m_Shake)) && ok;
  ok = w.Write("m_ShakeAmplitude", m_ShakeAmplitude) && ok;
  ok = w.Write("m_ShakeTimeLeft", static_cast<GxS32>(m_ShakeTimeLeft)) && ok;
  ok = w.Write("m_ShakeTimeTotal", static_cast<GxS32>(m_ShakeTimeTotal)) && ok;
  ok = w.Write("m_MovieAutoDisappearTime", static_cast<GxS32>(m_MovieAutoDisappearTime)) && ok;
  ok = w.Write("m_LocalTransitMode", static_cast<GxS32>(m_LocalTransitMode)) && ok;
  // the mask of the local transition is this engine's addition, kept last
  ok = w.Write("m_LocalTransitMask", m_LocalTransitMask) && ok;
  return ok && w.GetErrorCount() == 0;
}

bool GxTaskLayer::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  GxTaskActor::Load(r);
  for (GxLayerContent& c : m_Content) c.Load(r);
  // The locals start at mode 1, as in ResetLayer, and at 0 or false elsewhere.
  GxS32 type = 0, index = 0, left = 0, total = 0, disappear = 0, mode = 1;
  GxBool shake = false;
  r.Read("m_LayerType", type);
  r.Read("m_IndexPos", index);
  m_LocalTransit.Load(r);
  r.Read("m_Shake", shake);
  r.Read("m_ShakeAmplitude", m_ShakeAmplitude);
  r.Read("m_ShakeTimeLeft", left);
  r.Read("m_ShakeTimeTotal", total);
  r.Read("m_MovieAutoDisappearTime", disappear);
  r.Read("m_LocalTransitMode", mode);
  GxString mask;
  r.Read("m_LocalTransitMask", mask);
  m_LayerType = type;
  // Keeping the low bit makes m_IndexPos 0 or 1; a stored 3 becomes 1.
  m_IndexPos = index & 1;
  m_Shake = shake;
  m_ShakeTimeLeft = left;
  m_ShakeTimeTotal = total;
  m_MovieAutoDisappearTime = disappear;
  m_LocalTransitMode = mode;
  // Only the mask's name is kept; RestoreContents reloads the texture.
  ReleaseMask();
  m_LocalTransitMask = mask;
  m_ErrorPicture = false;
  RequestRedraw();
  return r.GetErrorCount() == before;
}

bool GxTaskLayer::RestoreContents() {
  bool ok = true;
  m_ErrorPicture = false;
  for (GxLayerContent& c : m_Content) {
    // A slot that already holds a texture or kind is skipped, sub-layers included, so a second
    // call does not reload it.
    if (c.GetDrawTexture() || c.m_pFlexTexture || c.m_pKind) continue;  // already there
    // A failed slot makes the result false, but the other slots still load.
    if (!LoadInto(c)) ok = false;
    for (auto& sub : c.m_pSubLayerList) {
      if (sub->m_ContentFileName.empty() || sub->GetTexture()) continue;
      const GxString file = sub->m_ContentFileName;
      if (!sub->LoadPicture(file)) ok = false;
    }
  }
  if (!m_LocalTransitMask.empty() && !m_pMask) {
    // A copy, because SetLocalTransitMask clears m_LocalTransitMask before it reads its argument;
    // a reference to the member would arrive empty.
    const GxString mask = m_LocalTransitMask;
    if (!SetLocalTransitMask(mask)) ok = false;
  }
  RequestRedraw();
  return ok;
}
