// The text widgets: the adventure message window (letters revealed over
// time, click waits, saved with the game), the text window (a whole text at
// once), the text log (scrolling one-line entries), the text panels (the
// widget's text wrapped in its client rectangle over a texture or an
// image-set picture) and the notice panel that slides in and out. They are
// thin: the layout, the log and the panel text are the models of
// message_layout.h, text_log.h and text_panel.h. See docs/ui.md.
#pragma once

#include "graphics/gfx_defs.h"
#include "ui/message_layout.h"
#include "ui/message_render.h"
#include "ui/text_log.h"
#include "ui/text_panel.h"
#include "ui/ui_panels.h"

class GxGDIFontMap;

// --- shared drawing helpers ------------------------------------------------------------------------
// The pixel size of a font index (the application's settings, else defaults).
int32_t GxUIFontSize(int32_t index);
// The glyph map of a font index at a size; null without fonts.
GxGDIFontMap* GxUIFindFont(int32_t index, int32_t size);
// One line of glyph-map text, its outline first (the four diagonal offsets
// of one pixel; none when the edge colour is 0).
void GxUIDrawOutlinedText(GxGDIFontMap* map, GxStringView text, float x, float y, GxColor color, GxColor edge,
                          int blendMode);
// A widget's text inside its client rectangle by the text-panel rules.
void GxUIDrawPanelText(const GxTaskUIBase& widget, const GxTextPanelText& style, GxStringView text, int32_t alpha);

class GxTaskUITextPanelFx : public GxTaskUIPanelFx {
 public:
  GxTaskUITextPanelFx(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {},
                      GxStringView localName = {}, int32_t localIndex = 0);
  void ApplyModule(const DBUIModuleRow& row) override;
  int Render(int param, int list) override;
  bool Save(GxContentWriterBase& w) override;
  bool Load(GxContentReaderBase& r) override;
  void SetTextFont(int32_t index) { m_Style.SetTextFont(index); RequestRedraw(); }
  void SetTextColor(uint32_t color) { m_Style.SetTextColor(color); RequestRedraw(); }
  void SetEdgeColor(uint32_t color) { m_Style.SetEdgeColor(color); RequestRedraw(); }
  void SetAutoAlign(int32_t align) { m_Style.SetAutoAlign(align); RequestRedraw(); }
  int32_t GetAutoAlign() const { return m_Style.GetAutoAlign(); }
  const GxTextPanelText& GetStyle() const { return m_Style; }

 protected:
  GxTextPanelText m_Style;
};

class GxTaskUITextPanelIs : public GxTaskUIPanelIs {
 public:
  GxTaskUITextPanelIs(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {},
                      GxStringView localName = {}, int32_t localIndex = 0);
  void ApplyModule(const DBUIModuleRow& row) override;
  int Render(int param, int list) override;
  bool Save(GxContentWriterBase& w) override;
  bool Load(GxContentReaderBase& r) override;
  void SetTextFont(int32_t index) { m_Style.SetTextFont(index); RequestRedraw(); }
  void SetTextColor(uint32_t color) { m_Style.SetTextColor(color); RequestRedraw(); }
  void SetEdgeColor(uint32_t color) { m_Style.SetEdgeColor(color); RequestRedraw(); }
  void SetAutoAlign(int32_t align) { m_Style.SetAutoAlign(align); RequestRedraw(); }
  int32_t GetAutoAlign() const { return m_Style.GetAutoAlign(); }
  const GxTextPanelText& GetStyle() const { return m_Style; }

 protected:
  GxTextPanelText m_Style;
};

// A text panel that slides in at the top right, stays a while and slides
// out (the system's notices).
class GxTaskUINoticePanelFx : public GxTaskUITextPanelFx {
 public:
  GxTaskUINoticePanelFx(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {},
                        GxStringView localName = {}, int32_t localIndex = 0);
  // The screen sets the text first.
  virtual void ShowNotice(int32_t durationMs);
};

class GxTaskUIMessageWindowFx : public GxTaskUIPanelFx {
 public:
  GxTaskUIMessageWindowFx(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {},
                          GxStringView localName = {}, int32_t localIndex = 0);

  void SetTextFont(int32_t index) { m_Layout.SetTextFont(index); RequestRedraw(); }
  void SetRubyFont(int32_t index) { m_Layout.SetRubyFont(index); RequestRedraw(); }
  void ShowText() { m_Layout.ShowText(); RequestRedraw(); }
  void HideText() { m_Layout.HideText(); RequestRedraw(); }
  void SetMessage(GxStringView text, bool autoClickWait, bool read, bool ignoreKinsoku, bool noAutoNewline);
  void ClearMessage();
  int32_t GetTextLength() const { return m_Layout.GetTextLength(); }
  int32_t GetShownCount() const { return m_Layout.GetShownCount(); }
  bool IsRead() const { return m_Layout.IsRead(); }
  void SetTextRegion(int32_t left, int32_t top, int32_t width, int32_t height);
  void SetProcessPos(int32_t pos) { m_Layout.SetProcessPos(pos); }
  int32_t GetProcessPos() const { return m_Layout.GetProcessPos(); }
  int32_t GetRemaining() const { return m_Layout.GetRemaining(); }
  bool IsClickWaiting() const { return m_Layout.IsClickWaiting(); }
  bool IsWaiting() const { return m_Layout.IsWaiting(); }
  // the player clicked: true when the message is finished
  bool Advance();
  bool ShowAll(bool passClickWaits, bool onlyIfRead);
  void WaitForClick() { m_Layout.WaitForClick(); RequestRedraw(); }
  void SetLetterMargin(int32_t margin) { m_Layout.SetLetterMargin(margin); }
  int32_t GetLetterMargin() const { return m_Layout.GetLetterMargin(); }
  bool ProcessOne();
  void NewLine() { m_Layout.NewLine(); }
  void ClearPage();
  const GxMessageLayout& GetLayout() const { return m_Layout; }
  GxMessageLayout& GetLayout() { return m_Layout; }
  // An image drawn after the last letter while the window waits for a click
  // (null: none; the message flow shows its "icon_wait" child instead).
  void SetWaitIconDrawer(GxWaitIconDrawer* drawer) { m_pWaitIcon = drawer; }

  void SetText(GxStringView text) override;
  const GxString& GetText() const override { return m_Layout.GetText(); }
  void ApplyModule(const DBUIModuleRow& row) override;
  int Render(int param, int list) override;
  bool Save(GxContentWriterBase& w) override;
  bool Load(GxContentReaderBase& r) override;

 protected:
  void UpdateWidget(int32_t elapsedMs) override;
  int64_t m_LastDelta = 0;
  GxMessageLayout m_Layout;
  GxWaitIconDrawer* m_pWaitIcon = nullptr;

 public:
  int Update(int step, int64_t delta) override;
};

class GxTaskUITextWindowFx : public GxTaskUIPanelFx {
 public:
  GxTaskUITextWindowFx(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {},
                       GxStringView localName = {}, int32_t localIndex = 0);

  void SetTextFont(int32_t index);
  void SetRubyFont(int32_t index);
  void ShowText() { m_Layout.ShowText(); RequestRedraw(); }
  void HideText() { m_Layout.HideText(); RequestRedraw(); }
  void ShowRubyLine();
  void HideRubyLine();
  void SetMessage(GxStringView text, bool ignoreKinsoku, bool noAutoNewline);
  void ClearMessage();
  int32_t GetTextLength() const { return m_Layout.GetTextLength(); }
  int32_t GetShownCount() const { return m_Layout.GetShownCount(); }
  void SetTextRegion(int32_t left, int32_t top, int32_t width, int32_t height);
  int32_t GetRemaining() const { return m_Layout.GetRemaining(); }
  void LayoutAll() { m_Layout.LayoutAll(); RequestRedraw(); }
  bool ProcessOne() { RequestRedraw(); return m_Layout.ProcessOne(); }
  void NewLine() { m_Layout.NewLine(); }
  void ClearPage() { m_Layout.ClearPage(); RequestRedraw(); }
  const GxTextWindowLayout& GetLayout() const { return m_Layout; }

  void SetText(GxStringView text) override;
  const GxString& GetText() const override { return m_Layout.GetText(); }
  void ApplyModule(const DBUIModuleRow& row) override;
  int Render(int param, int list) override;
  bool Load(GxContentReaderBase& r) override;

 protected:
  // lays the text out again after a font or region change
  void Relayout();
  GxTextWindowLayout m_Layout;
  bool m_IgnoreKinsoku = false, m_NoAutoNewline = false;
};

class GxTaskUITextLogFx : public GxTaskUIPanelFx {
 public:
  GxTaskUITextLogFx(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {}, GxStringView localName = {},
                    int32_t localIndex = 0);

  void SetTextFont(int32_t index) { m_Log.SetTextFont(index); RequestRedraw(); }
  void SetIconFont(int32_t slot) { m_Log.SetIconFont(slot); RequestRedraw(); }
  void SetTextColor(uint32_t color) { m_Log.SetTextColor(color); RequestRedraw(); }
  void SetEdgeColor(uint32_t color) { m_Log.SetEdgeColor(color); RequestRedraw(); }
  void AddLine(GxStringView text, GxStringView icon, uint32_t color);
  void ClearLines();
  int32_t GetLineCount() const { return m_Log.GetLineCount(); }
  void SetMaxLine(int32_t n) { m_Log.SetMaxLine(n); }
  int32_t GetMaxLine() const { return m_Log.GetMaxLine(); }
  void SetMaxView(int32_t n) { m_Log.SetMaxView(n); RequestRedraw(); }
  int32_t GetMaxView() const { return m_Log.GetMaxView(); }
  void TrimLines(int32_t n);
  void SetAutoScroll(bool on) { m_Log.SetAutoScroll(on); }
  bool GetAutoScroll() const { return m_Log.GetAutoScroll(); }
  void SetAutoCrossout(bool on) { m_Log.SetAutoCrossout(on); }
  bool GetAutoCrossout() const { return m_Log.GetAutoCrossout(); }
  void SetCrossoutWaitTime(int32_t ms) { m_Log.SetCrossoutWaitTime(ms); }
  int32_t GetCrossoutWaitTime() const { return m_Log.GetCrossoutWaitTime(); }
  // A slider widget that scrolls the log (its linked widget should be the log).
  void SetLinkedSlider(GxTaskUIBase* slider);
  void SyncSlider();
  const GxTextLog& GetLog() const { return m_Log; }

  void SetText(GxStringView text) override;
  void SetValueF(double value) override;
  double GetValue() const override { return m_Log.GetValue(); }
  void ApplyModule(const DBUIModuleRow& row) override;
  void OnSequenceEnter(int slot) override;
  int Render(int param, int list) override;
  bool Save(GxContentWriterBase& w) override;
  bool Load(GxContentReaderBase& r) override;

 protected:
  void UpdateWidget(int32_t elapsedMs) override;
  // drops the log's link when the slider widget is gone
  void CheckSlider();
  GxTextLog m_Log;
  GxUIWidgetRef m_Slider;
  int64_t m_LastDelta = 0;

 public:
  int Update(int step, int64_t delta) override;
};
