/*
 * Implements the panel widgets: an empty one, a panel drawn from a PNG texture file, a variant of
 * it that fades with the pointer, and panels, an animated panel and a horizontal bar drawn from an
 * image set. ApplyModule takes the image source from a module row, and LoadImage resolves it and
 * sets the widget's size. UpdateWidget advances per-step state, and Render draws only when the
 * visibility test passes. Save writes each class's fields after its base's, and Load reads them
 * back in the same order; the image-set widgets then call ReleaseImage and ResetUIState.
 */
#include "ui/ui_panels.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "content/content.h"
#include "content/db_table.h"
#include "graphics/texture.h"
#include "motion/image_set.h"

// --- GxTaskUINull ----------------------------------------------------------------------------

GxTaskUINull::GxTaskUINull(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln, int32_t li)
    : GxTaskUIBase(m, p, n, ln, li) {
  SetTypeCode(UITYPE_NULL);
}

// --- GxTaskUIPanelFx ---------------------------------------------------------------------------

GxTaskUIPanelFx::GxTaskUIPanelFx(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln, int32_t li)
    : GxTaskUIBase(m, p, n, ln, li) {
  SetTypeCode(UITYPE_PANEL_FX);
}

// The texture goes back to the factory it came from.
GxTaskUIPanelFx::~GxTaskUIPanelFx() { ReleaseImage(); }

void GxTaskUIPanelFx::ApplyModule(const DBUIModuleRow& row) {
  GxTaskUIBase::ApplyModule(row);
  // An empty image name leaves no path, and LoadImage then succeeds without a texture.
  if (row.m_ImageName.empty()) {
    m_TexturePath.clear();
    return;
  }
  GxString folder = row.m_ImageSetName;
  // A separator is added only when missing: set "ui" with image "btn" gives "ui/btn.png", and set
  // "ui/" gives the same.
  if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\') folder.push_back(u'/');
  m_TexturePath = folder + row.m_ImageName + u".png";
}

void GxTaskUIPanelFx::SetImage(GxStringView path) {
  // The old texture is released now; the new path loads only on the next LoadImage.
  ReleaseImage();
  m_TexturePath = GxString(path);
}

bool GxTaskUIPanelFx::LoadImage() {
  ReleaseImage();
  // Having no path is not an error: the result is true with nothing to draw.
  if (m_TexturePath.empty()) return true;
  m_pTexture = GxTextureFactory::Instance().Create(m_TexturePath, TEXTYPE_FILE);
  const uint32_t w = m_pTexture ? m_pTexture->GetImageWidth() : 0, h = m_pTexture ? m_pTexture->GetImageHeight() : 0;
  if (!m_pTexture || w == 0 || h == 0) {
    // the panel keeps reacting within its stored rectangle but draws nothing
    ReleaseImage();
    m_Width = m_Height = 0;
    return false;
  }
  m_Width = static_cast<int32_t>(w);
  m_Height = static_cast<int32_t>(h);
  // A client size of 0 means unset and is derived from the image with equal margins: a width of
  // 100 with m_ClientLeft 4 gives 92.
  if (m_ClientWidth == 0) m_ClientWidth = m_Width - 2 * m_ClientLeft;
  if (m_ClientHeight == 0) m_ClientHeight = m_Height - 2 * m_ClientTop;
  RequestRedraw();
  return true;
}

void GxTaskUIPanelFx::ReleaseImage() {
  if (m_pTexture) GxTextureFactory::Instance().Release(m_pTexture);
  m_pTexture = nullptr;
}

void GxTaskUIPanelFx::DrawPanel() const {
  // the image alpha (the window opacity of the player's settings) fades the
  // picture, the actor alpha fades everything
  const float actor = static_cast<float>(std::clamp(GetAlpha(), 0, 255)) / 255.0f;
  const float image = static_cast<float>(GetAlphaInChain()) / 255.0f;
  // Both alphas multiply: an actor alpha of 128 with a chain alpha of 255 draws at about 0.5.
  DrawTexture(m_pTexture, actor * image, actor * image);
}

int GxTaskUIPanelFx::Render(int, int) {
  if (PassesVisibilityTest()) DrawPanel();
  return 0;
}

// --- GxTaskUIAutoHidePanelFx ------------------------------------------------------------------

GxTaskUIAutoHidePanelFx::GxTaskUIAutoHidePanelFx(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln,
                                                 int32_t li)
    : GxTaskUIPanelFx(m, p, n, ln, li) {
  SetTypeCode(UITYPE_AUTOHIDE_PANEL_FX);
}

void GxTaskUIAutoHidePanelFx::UpdateWidget(int32_t) {
  // Modes other than 1 and 2 leave the alpha alone.
  if (m_AutoHideMode != 1 && m_AutoHideMode != 2) return;
  const GxUIManage& ui = GxUIManage::Get();
  const bool inside = ui.HasPointer() && HitTestClient(GetScreenPos(), ui.GetPointerX(), ui.GetPointerY());
  // Mode 1 fades out while the pointer is inside the client area and back in when it is outside;
  // mode 2 does the opposite; having no pointer counts as outside.
  const bool fadeOut = (m_AutoHideMode == 1) == inside;
  // Steps of 32 per update take a fully opaque 255 down to 0 in 8 updates.
  SetAlpha(std::clamp(GetAlpha() + (fadeOut ? -32 : 32), 0, 255));
}

bool GxTaskUIAutoHidePanelFx::Save(GxContentWriterBase& w) {
  bool ok = GxTaskUIPanelFx::Save(w);
  // The own field is written even when the base failed, and the result is false if either write
  // failed.
  return w.Write("m_AutoHideMode", m_AutoHideMode) && ok;
}

bool GxTaskUIAutoHidePanelFx::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  GxTaskUIPanelFx::Load(r);
  r.Read("m_AutoHideMode", m_AutoHideMode);
  // Success means the reader counted no new errors during this Load, the base's reads included.
  return r.GetErrorCount() == before;
}

// --- GxTaskUIPanelIs ------------------------------------------------------------------------------

GxTaskUIPanelIs::GxTaskUIPanelIs(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln, int32_t li)
    : GxTaskUIBase(m, p, n, ln, li) {
  SetTypeCode(UITYPE_PANEL_IS);
}

void GxTaskUIPanelIs::ApplyModule(const DBUIModuleRow& row) {
  GxTaskUIBase::ApplyModule(row);
  m_Source.FromModule(row);
}

void GxTaskUIPanelIs::SetImage(GxStringView path) {
  m_Source.FromPath(path);
  // The resolved image is dropped; the new source is looked up on the next LoadImage.
  m_pImage = nullptr;
}

bool GxTaskUIPanelIs::LoadImage() {
  m_pImage = nullptr;
  if (m_Source.m_ImageName.empty()) return true;
  // A set that is not loaded is logged and fails, leaving the panel without an image.
  if (!m_Source.IsSetLoaded()) {
    LogError(SetMissingFormat(), m_Source.m_ImageSetName, GetDebugName());
    return false;
  }
  m_pImage = m_Source.Find(u".png");
  if (!m_pImage) {
    LogError(ImageMissingFormat(), ImageMissingName(), GetDebugName());
    return false;
  }
  // The panel takes the size of the image that was found.
  TakeImageSize(GxUIImageWidth(m_pImage), GxUIImageHeight(m_pImage));
  RequestRedraw();
  return true;
}

void GxTaskUIPanelIs::SetPatternIndex(int32_t index) {
  // The same index requests no redraw.
  if (m_PatternIndex == index) return;
  m_PatternIndex = index;
  RequestRedraw();
}

int32_t GxTaskUIPanelIs::GetPatternCount() const { return GxUIPatternCount(m_pImage); }

void GxTaskUIPanelIs::DrawPanel() const { DrawImage(m_pImage, m_PatternIndex, 0, 0, PanelOpacity()); }

int GxTaskUIPanelIs::Render(int, int) {
  if (PassesVisibilityTest()) DrawPanel();
  return 0;
}

bool GxTaskUIPanelIs::Save(GxContentWriterBase& w) {
  bool ok = GxTaskUIBase::Save(w);
  ok = m_Source.Save(w) && ok;
  return w.Write("m_PatternIndex", m_PatternIndex) && ok;
}

bool GxTaskUIPanelIs::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  GxTaskUIBase::Load(r);
  m_Source.Load(r);
  r.Read("m_PatternIndex", m_PatternIndex);
  // Load itself does not look the image up; LoadImage does that from the restored source.
  ReleaseImage();
  ResetUIState();
  return r.GetErrorCount() == before;
}

// --- GxTaskUIAnimePanelIs --------------------------------------------------------------------------

GxTaskUIAnimePanelIs::GxTaskUIAnimePanelIs(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln,
                                           int32_t li)
    : GxTaskUIPanelIs(m, p, n, ln, li) {
  SetTypeCode(UITYPE_ANIME_PANEL_IS);
}

void GxTaskUIAnimePanelIs::UpdateWidget(int32_t) {
  const int32_t count = GetPatternCount();
  // The counter advances on every update, even when no pattern changes.
  const int32_t n = m_AnimeCounter++;
  // With speed 3 the pattern advances on updates 0, 3, 6 and so on; a speed of 0 or less, or
  // having no patterns, stops the animation.
  if (m_AnimeSpeed <= 0 || count <= 0 || n % m_AnimeSpeed != 0) return;
  // The index wraps: with 4 patterns, index 3 goes to 0.
  SetPatternIndex((m_PatternIndex + 1) % count);
}

// --- GxTaskUIHBarIs ---------------------------------------------------------------------------------

GxTaskUIHBarIs::GxTaskUIHBarIs(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln, int32_t li)
    : GxTaskUIBase(m, p, n, ln, li) {
  SetTypeCode(UITYPE_HBAR_IS);
}

void GxTaskUIHBarIs::ApplyModule(const DBUIModuleRow& row) {
  GxTaskUIBase::ApplyModule(row);
  m_Source.FromModule(row);
}

bool GxTaskUIHBarIs::LoadImage() {
  ReleaseImage();
  if (!m_Source.IsSetLoaded()) {
    LogError(u"GxTaskUIHBarIs/ImageSet wasn't Loaded:%s [%s]\n", m_Source.m_ImageSetName, GetDebugName());
    return false;
  }
  // The frame is the "_on" image, else the "_off" one; both may be missing.
  m_pFrame = m_Source.Find(u"_on.png");
  if (!m_pFrame) m_pFrame = m_Source.Find(u"_off.png");
  m_pMid = m_Source.Find(u"_mid.png");
  m_pBack = m_Source.Find(u"_back.png");
  // The fill image "_mid" is the only part that must exist.
  if (!m_pMid) {
    LogError(u"GxTaskUIHBarIs/Image not found:%s [%s]\n", m_Source.m_ImageName + u"_mid.png", GetDebugName());
    ReleaseImage();
    return false;
  }
  // The size comes from the back image, else from the frame, else from the fill.
  const GxNcOriginImage* normal = m_pBack ? m_pBack : m_pFrame ? m_pFrame : m_pMid;
  TakeImageSize(GxUIImageWidth(normal), GxUIImageHeight(normal));
  RequestRedraw();
  return true;
}

void GxTaskUIHBarIs::ReleaseImage() { m_pFrame = m_pMid = m_pBack = nullptr; }

double GxTaskUIHBarIs::Clamp(double v) const {
  // NaN becomes the minimum; when m_Min exceeds m_Max the result is always m_Min.
  if (std::isnan(v)) v = m_Min;
  return std::max(m_Min, std::min(v, m_Max));
}

void GxTaskUIHBarIs::SetValueF(double value) {
  // Setting a value directly cancels any glide, so the bar shows it at once.
  GxTaskUIBase::SetValueF(Clamp(value));
  m_OldValue = m_Value;
  m_ChangeTimeLeft = m_ChangeTimeTotal = 0;
  RequestRedraw();
}

void GxTaskUIHBarIs::SetMax(double max) {
  m_Max = max;
  // Both the target and the glide's start are clamped again to the new range.
  m_Value = Clamp(m_Value);
  m_OldValue = Clamp(m_OldValue);
  RequestRedraw();
}

void GxTaskUIHBarIs::SetMin(double min) {
  m_Min = min;
  m_Value = Clamp(m_Value);
  m_OldValue = Clamp(m_OldValue);
  RequestRedraw();
}

double GxTaskUIHBarIs::GetShownValue() const {
  if (m_ChangeTimeTotal > 0 && m_ChangeTimeLeft != 0) {
    // A glide runs in a straight line from m_OldValue to m_Value: from 0 to 100 over 500 ms, with
    // 200 ms left, it shows 60.
    return m_OldValue + (m_Value - m_OldValue) * static_cast<double>(m_ChangeTimeTotal - m_ChangeTimeLeft) /
                            static_cast<double>(m_ChangeTimeTotal);
  }
  return m_Value;
}

void GxTaskUIHBarIs::SetValueAnimated(double value, int32_t timeMs) {
  // a new glide starts from what the bar shows now
  if (IsAnimating()) m_OldValue = GetShownValue();
  m_Value = Clamp(value);
  // A negative time counts as 0, which jumps straight to the value.
  m_ChangeTimeLeft = m_ChangeTimeTotal = std::max(timeMs, 0);
  if (m_ChangeTimeTotal == 0) m_OldValue = m_Value;
  RequestRedraw();
}

void GxTaskUIHBarIs::FinishAnimation() {
  m_OldValue = m_Value;
  m_ChangeTimeLeft = m_ChangeTimeTotal = 0;
  RequestRedraw();
}

void GxTaskUIHBarIs::UpdateWidget(int32_t elapsedMs) {
  m_ImageIndex = ComputeButtonImageIndex();
  if (m_ChangeTimeLeft > 0) {
    m_ChangeTimeLeft -= elapsedMs;
    // Below 1 ms left the glide snaps to its end.
    if (m_ChangeTimeLeft < 1) FinishAnimation();
    RequestRedraw();
  } else {
    // While idle, the glide's start follows the value, so the next glide begins from it.
    m_OldValue = m_Value;
  }
}

int GxTaskUIHBarIs::Render(int, int) {
  if (!PassesVisibilityTest()) return 0;
  const float o = PanelOpacity();
  DrawImage(m_pBack, m_PatternIndex, 0, 0, o);
  if (m_Max > m_Min) {
    // With min 0, max 100, a shown value of 25 and a client width of 200, the bar fills 50 pixels
    // from the client's left; when m_Max is not above m_Min nothing is filled.
    const double p = std::clamp((GetShownValue() - m_Min) / (m_Max - m_Min), 0.0, 1.0);
    const int32_t w = static_cast<int32_t>(static_cast<double>(m_ClientWidth) * p);
    if (w > 0)
      DrawImageClipped(m_pMid, m_PatternIndex,
                       GxRect{m_ClientLeft, m_ClientTop, m_ClientLeft + w, m_ClientTop + m_ClientHeight}, 0, 0, o);
  }
  // The frame is drawn last, over the fill.
  DrawImage(m_pFrame, m_PatternIndex, 0, 0, o);
  return 0;
}

bool GxTaskUIHBarIs::Save(GxContentWriterBase& w) {
  bool ok = GxTaskUIBase::Save(w);
  ok = m_Source.Save(w) && ok;
  ok = w.Write("m_ImageIndex", m_ImageIndex) && ok;
  ok = w.Write("m_PatternIndex", m_PatternIndex) && ok;
  // The glide's start and times are saved, so after Load UpdateWidget can continue a glide from
  // where it was.
  ok = w.Write("m_OldValue", m_OldValue) && ok;
  ok = w.Write("m_ChangeTimeLeft", m_ChangeTimeLeft) && ok;
  return w.Write("m_ChangeTimeTotal", m_ChangeTimeTotal) && ok;
}

bool GxTaskUIHBarIs::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  GxTaskUIBase::Load(r);
  m_Source.Load(r);
  r.Read("m_ImageIndex", m_ImageIndex);
  r.Read("m_PatternIndex", m_PatternIndex);
  r.Read("m_OldValue", m_OldValue);
  r.Read("m_ChangeTimeLeft", m_ChangeTimeLeft);
  r.Read("m_ChangeTimeTotal", m_ChangeTimeTotal);
  // The three image pointers are cleared, and LoadImage must resolve them again from the restored
  // source.
  ReleaseImage();
  ResetUIState();
  return r.GetErrorCount() == before;
}
