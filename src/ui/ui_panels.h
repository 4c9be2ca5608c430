// The panels: the invisible event widget, texture panels (plain and
// auto-hiding), image-set panels (still and animated) and the progress bar.
// Panels react to the pointer over their full rectangle (enter and press
// events) but never take the keyboard focus. See docs/ui.md.
#pragma once

#include "ui/ui_base.h"
#include "ui/ui_image.h"

// An invisible widget a screen uses as the sender of its own events.
class GxTaskUINull : public GxTaskUIBase {
 public:
  GxTaskUINull(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {}, GxStringView localName = {},
               int32_t localIndex = 0);
};

// A panel that draws a texture file (module: folder = ImageSetName, file =
// ImageName + ".png"). The texture's size is the panel's size.
class GxTaskUIPanelFx : public GxTaskUIBase {
 public:
  GxTaskUIPanelFx(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {}, GxStringView localName = {},
                  int32_t localIndex = 0);
  ~GxTaskUIPanelFx() override;

  void ApplyModule(const DBUIModuleRow& row) override;
  void SetImage(GxStringView path) override;
  bool LoadImage() override;
  void ReleaseImage() override;
  bool HitTest(float x, float y) const override { return HitTestFull(GetScreenPos(), x, y); }
  int Render(int param, int list) override;
  const GxString& GetTexturePath() const { return m_TexturePath; }
  GxTexture* GetTexture() const { return m_pTexture; }

 protected:
  // the panel image; text panels draw their text after it
  void DrawPanel() const;

  GxString m_TexturePath;
  GxTexture* m_pTexture = nullptr;
};

// A texture panel that fades itself by the pointer: mode 1 fades out while
// the pointer is over it and in while it is away, mode 2 the reverse.
class GxTaskUIAutoHidePanelFx : public GxTaskUIPanelFx {
 public:
  GxTaskUIAutoHidePanelFx(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {},
                          GxStringView localName = {}, int32_t localIndex = 0);
  void SetAutoHideMode(int32_t mode) { m_AutoHideMode = mode; }
  int32_t GetAutoHideMode() const { return m_AutoHideMode; }
  bool Save(GxContentWriterBase& w) override;
  bool Load(GxContentReaderBase& r) override;

 protected:
  void UpdateWidget(int32_t elapsedMs) override;
  GxS32 m_AutoHideMode = 1;
};

// A panel that draws one pattern of an image-set picture (ImageName + ".png").
class GxTaskUIPanelIs : public GxTaskUIBase {
 public:
  GxTaskUIPanelIs(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {}, GxStringView localName = {},
                  int32_t localIndex = 0);

  void ApplyModule(const DBUIModuleRow& row) override;
  void SetImage(GxStringView path) override;
  bool LoadImage() override;
  void ReleaseImage() override { m_pImage = nullptr; }
  bool HitTest(float x, float y) const override { return HitTestFull(GetScreenPos(), x, y); }
  int Render(int param, int list) override;
  bool Save(GxContentWriterBase& w) override;
  bool Load(GxContentReaderBase& r) override;

  void SetPatternIndex(int32_t index);
  int32_t GetPatternIndex() const { return m_PatternIndex; }
  int32_t GetPatternCount() const;
  const GxUIImageSource& GetImageSource() const { return m_Source; }
  const GxNcOriginImage* GetImage() const { return m_pImage; }

 protected:
  void DrawPanel() const;
  // the class name its messages carry, and their two formats
  virtual const char16_t* SetMissingFormat() const { return u"GxTaskUIPanelIs/ImageSet wasn't Loaded:%s [%s]\n"; }
  virtual const char16_t* ImageMissingFormat() const { return u"GxTaskUIPanelIs/Image not found:%s [%s]\n"; }
  virtual GxString ImageMissingName() const { return m_Source.m_ImageName + u".png"; }

  GxUIImageSource m_Source;
  GxS32 m_PatternIndex = 0;
  const GxNcOriginImage* m_pImage = nullptr;
};

// An image-set panel that steps through the patterns of its picture, one
// step every m_AnimeSpeed updates (0: still).
class GxTaskUIAnimePanelIs : public GxTaskUIPanelIs {
 public:
  GxTaskUIAnimePanelIs(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {},
                       GxStringView localName = {}, int32_t localIndex = 0);

 protected:
  void UpdateWidget(int32_t elapsedMs) override;
  const char16_t* SetMissingFormat() const override {
    return u"GxTaskUIAnimePanelIs/ImageSet wasn't Loaded:%s[%s]\n";
  }
  const char16_t* ImageMissingFormat() const override { return u"GxTaskUIAnimePanelIs/Image not found:%s.png[%s]\n"; }
  GxString ImageMissingName() const override { return m_Source.m_ImageName; }
  int32_t m_AnimeCounter = 0;
};

// The progress bar: "_back", then "_mid" cut to the client rectangle's left
// part for the shown value, then the frame ("_on", else "_off"). The value
// can glide to a new target over a time.
class GxTaskUIHBarIs : public GxTaskUIBase {
 public:
  GxTaskUIHBarIs(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {}, GxStringView localName = {},
                 int32_t localIndex = 0);

  void ApplyModule(const DBUIModuleRow& row) override;
  void SetImage(GxStringView path) override { m_Source.FromPath(path); }
  bool LoadImage() override;
  void ReleaseImage() override;
  bool HitTest(float x, float y) const override { return HitTestFull(GetScreenPos(), x, y); }
  int Render(int param, int list) override;
  bool Save(GxContentWriterBase& w) override;
  bool Load(GxContentReaderBase& r) override;

  // clamps, jumps there and stops any glide
  void SetValueF(double value) override;
  void SetMax(double max) override;
  void SetMin(double min) override;
  void SetValueAnimated(int32_t value, int32_t timeMs) { SetValueAnimated(static_cast<double>(value), timeMs); }
  void SetValueAnimated(double value, int32_t timeMs);
  void FinishAnimation();
  bool IsAnimating() const { return m_ChangeTimeLeft > 0; }
  // the value the bar shows now
  double GetShownValue() const;
  int32_t GetImageIndex() const { return m_ImageIndex; }
  void SetPatternIndex(int32_t index) { m_PatternIndex = index; }
  int32_t GetPatternIndex() const { return m_PatternIndex; }
  int32_t GetPatternCount() const { return GxUIPatternCount(m_pMid); }

 protected:
  void UpdateWidget(int32_t elapsedMs) override;
  double Clamp(double v) const;

  GxUIImageSource m_Source;
  GxS32 m_ImageIndex = 0;
  GxS32 m_PatternIndex = 0;
  GxF64 m_OldValue = 0;
  GxS32 m_ChangeTimeLeft = 0;
  GxS32 m_ChangeTimeTotal = 0;
  const GxNcOriginImage* m_pFrame = nullptr;
  const GxNcOriginImage* m_pMid = nullptr;
  const GxNcOriginImage* m_pBack = nullptr;
};
