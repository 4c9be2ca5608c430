/*
 * Wraps text models in UI widgets and draws their text over the panel art, with shared helpers
 * that look up font sizes and glyph maps in the UI manager's settings and fonts. Every widget owns
 * one model: panel-text style, message layout, text-window layout or text log. Setters forward to
 * that model and then request a redraw. Where a widget overrides Update, it stores the frame's
 * delta so that UpdateWidget can advance the model by it. Render tests visibility, draws the panel
 * and then the model's text only when fonts are loaded. Save and Load run the base class first and
 * then the model.
 */
#include "ui/ui_text_widgets.h"

#include <algorithm>
#include <cmath>

#include "content/content.h"
#include "content/db_table.h"
#include "graphics/draw2d.h"
#include "graphics/font.h"
#include "task/action.h"
#include "ui/message_render.h"
#include "ui/ui_sliders.h"

// --- helpers ---------------------------------------------------------------------------------------------

int32_t GxUIFontSize(int32_t index) {
  // Without application text settings the built-in defaults give the size, so a font index always
  // resolves to some pixel size.
  const GxTextSettings* st = GxUIManage::Get().GetTextSettings();
  return (st ? *st : GxTextSettings::Defaults()).FontSize(index);
}

GxGDIFontMap* GxUIFindFont(int32_t index, int32_t size) {
  const GxTextFonts* fonts = GxUIManage::Get().GetTextFonts();
  // Null when no fonts are loaded, and otherwise whatever Find returns for that index and size.
  return fonts ? fonts->Find(index, size) : nullptr;
}

void GxUIDrawOutlinedText(GxGDIFontMap* map, GxStringView text, float x, float y, GxColor color, GxColor edge,
                          int blend) {
  // A null glyph map or empty text draws nothing, not even the outline.
  if (!map || text.empty()) return;
  const GxGfxVec2 one{1, 1};
  // Only the edge colour's top byte is tested, so any colour whose top byte is zero draws no
  // outline, not just 0 itself.
  if ((edge >> 24) != 0) {
    static const float kOffsets[4][2] = {{-1, -1}, {1, 1}, {1, -1}, {-1, 1}};
    // The four diagonal copies use blend mode 2 whatever blend the caller asked for, and they are
    // drawn first so the main text covers their inner parts.
    for (const auto& o : kOffsets) GxDraw2D::DrawGlyphText(map, text, x + o[0], y + o[1], one, edge, 0, 2);
  }
  // The main text is drawn last, unshifted, with the caller's blend mode.
  GxDraw2D::DrawGlyphText(map, text, x, y, one, color, 0, blend);
}

void GxUIDrawPanelText(const GxTaskUIBase& w, const GxTextPanelText& style, GxStringView text, int32_t alpha) {
  const GxTextFonts* fonts = GxUIManage::Get().GetTextFonts();
  if (!fonts || text.empty()) return;
  const GxVector3 p = w.GetScreenPos();
  // Floored, not truncated, so a widget at x = -0.5 starts at -1 + client left rather than 0 +
  // client left.
  const int32_t l = static_cast<int32_t>(std::floor(p.x)) + w.GetClientLeft();
  const int32_t t = static_cast<int32_t>(std::floor(p.y)) + w.GetClientTop();
  // Right and bottom are exclusive-style ends: left + client width and top + client height.
  const GxGfxRect rect{l, t, l + w.GetClientWidth(), t + w.GetClientHeight()};
  GxDrawTextPanel(style, text, *fonts, rect, alpha, w.GetBlendMode());
}

namespace {
// the widget's actor alpha in chain as the text windows use it
int32_t TextAlpha(const GxTaskUIBase& w) { return std::clamp(w.GetAlpha(), 0, 255); }

// Position and scale are passed unrounded here, unlike the floored client rectangle of the
// panel-text path. The alpha is clamped to 0..255.
GxTextDrawParams ParamsOf(const GxTaskUIBase& w) {
  GxTextDrawParams p;
  const GxVector3 pos = w.GetScreenPos();
  p.x = pos.x;
  p.y = pos.y;
  p.scale = GxGfxVec2{w.GetScale().x, w.GetScale().y};
  p.alpha = TextAlpha(w);
  p.blendMode = w.GetBlendMode();
  return p;
}
}  // namespace

// --- text panels ------------------------------------------------------------------------------------------

GxTaskUITextPanelFx::GxTaskUITextPanelFx(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln, int32_t li)
    : GxTaskUIPanelFx(m, p, n, ln, li), m_Style(GxUIManage::Get().GetTextSettings()) {
  // The type code is set after the base constructor, so it replaces whatever code the panel base
  // set.
  SetTypeCode(UITYPE_TEXT_PANEL_FX);
}

void GxTaskUITextPanelFx::ApplyModule(const DBUIModuleRow& row) {
  GxTaskUIPanelFx::ApplyModule(row);
  // The base applies the module row first, and then the row's font index goes to the style with a
  // redraw.
  SetTextFont(row.m_FontIndex);
}

int GxTaskUITextPanelFx::Render(int, int) {
  // An invisible widget returns before anything is drawn, panel included.
  if (!PassesVisibilityTest()) return 0;
  DrawPanel();
  // The text is drawn after the panel, so it lies on top of the panel texture.
  GxUIDrawPanelText(*this, m_Style, GetText(), TextAlpha(*this));
  return 0;
}

bool GxTaskUITextPanelFx::Save(GxContentWriterBase& w) {
  bool ok = GxTaskUIPanelFx::Save(w);
  // The style is saved even when the base save failed, and the result is true only when both
  // succeeded.
  return m_Style.Save(w) && ok;
}

bool GxTaskUITextPanelFx::Load(GxContentReaderBase& r) {
  // Success is judged by the reader's error count, not by return values. Any error either load
  // records makes the result false.
  const int before = r.GetErrorCount();
  GxTaskUIPanelFx::Load(r);
  m_Style.Load(r);
  return r.GetErrorCount() == before;
}

GxTaskUITextPanelIs::GxTaskUITextPanelIs(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln, int32_t li)
    : GxTaskUIPanelIs(m, p, n, ln, li), m_Style(GxUIManage::Get().GetTextSettings()) {
  // The same scheme as the texture panel, over the image-set panel base.
  SetTypeCode(UITYPE_TEXT_PANEL_IS);
}

void GxTaskUITextPanelIs::ApplyModule(const DBUIModuleRow& row) {
  GxTaskUIPanelIs::ApplyModule(row);
  // Module font applied after the image-set panel's own module settings.
  SetTextFont(row.m_FontIndex);
}

int GxTaskUITextPanelIs::Render(int, int) {
  if (!PassesVisibilityTest()) return 0;
  DrawPanel();
  // Text drawn over the image-set picture with the same panel-text rules.
  GxUIDrawPanelText(*this, m_Style, GetText(), TextAlpha(*this));
  return 0;
}

bool GxTaskUITextPanelIs::Save(GxContentWriterBase& w) {
  // Base then style, both always attempted.
  bool ok = GxTaskUIPanelIs::Save(w);
  return m_Style.Save(w) && ok;
}

bool GxTaskUITextPanelIs::Load(GxContentReaderBase& r) {
  // An unchanged error count across both loads means success.
  const int before = r.GetErrorCount();
  GxTaskUIPanelIs::Load(r);
  m_Style.Load(r);
  return r.GetErrorCount() == before;
}

// --- notice panel -----------------------------------------------------------------------------------------

GxTaskUINoticePanelFx::GxTaskUINoticePanelFx(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln,
                                             int32_t li)
    : GxTaskUITextPanelFx(m, p, n, ln, li) {
  // Replaces the text panel's type code set in the base constructor.
  SetTypeCode(UITYPE_NOTICE_PANEL_FX);
}

void GxTaskUINoticePanelFx::ShowNotice(int32_t durationMs) {
  // Pending actions are dropped, so calling it again during a notice restarts the whole slide from
  // the top.
  ClearActions();
  Show();
  // The panel's right edge ends 8 pixels left of 1024. For example, a width of 300 gives x = 716
  // and a right edge at 1016.
  const float x = static_cast<float>(1024 - (m_Width + 8));
  // y = -height puts the panel's bottom edge at 0, entirely above the top. The current z is kept.
  SetPosition(GxVector3{x, static_cast<float>(-m_Height), GetPosition().z});
  SetAlpha(0);
  // A negative duration becomes 0: slide in, then straight out.
  const int32_t d = std::max(durationMs, 0);
  // queue 0 moves, queue 1 fades, side by side
  AddAction(0, GxMakeAction(ACTION_MOVE, 250, GxVector3{x, 8, 0}));
  // Both queues take 250 + d + 250 ms. The fade-out therefore runs alongside the slide to x =
  // 1024, and the hide comes at the very end.
  AddAction(0, GxMakeAction(ACTION_WAIT, d));
  AddAction(0, GxMakeAction(ACTION_MOVE, 250, GxVector3{1024, 8, 0}));
  AddAction(0, GxMakeAction(ACTION_HIDE, 0));
  // Fade in to full alpha over the same 250 ms as the slide down to y = 8.
  AddAction(1, GxMakeAction(ACTION_FADE, 250, GxVector3{255, 0, 0}));
  AddAction(1, GxMakeAction(ACTION_WAIT, d));
  AddAction(1, GxMakeAction(ACTION_FADE, 250, GxVector3{0, 0, 0}));
}

// --- message window -----------------------------------------------------------------------------------------

GxTaskUIMessageWindowFx::GxTaskUIMessageWindowFx(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln,
                                                 int32_t li)
    : GxTaskUIPanelFx(m, p, n, ln, li), m_Layout(GxUIManage::Get().GetTextSettings()) {
  // Set before the event-block flag below; the base constructor has already run.
  SetTypeCode(UITYPE_MESSAGE_WINDOW_FX);
  // a click on the window's own area belongs to the screen (it advances the
  // message); the window's buttons still take theirs
  m_EventBlockFlag = false;
}

void GxTaskUIMessageWindowFx::SetMessage(GxStringView text, bool autoClickWait, bool read, bool ignoreKinsoku,
                                         bool noAutoNewline) {
  // All flags go straight to the layout; the widget itself keeps none of them.
  m_Layout.SetMessage(text, autoClickWait, read, ignoreKinsoku, noAutoNewline);
  RequestRedraw();
}

void GxTaskUIMessageWindowFx::ClearMessage() {
  m_Layout.ClearMessage();
  RequestRedraw();
}

void GxTaskUIMessageWindowFx::SetTextRegion(int32_t left, int32_t top, int32_t width, int32_t height) {
  m_Layout.SetTextRegion(left, top, width, height);
  RequestRedraw();
}

// The redraw is requested before the layout moves on, because a click can change what is shown or
// end a click wait.
bool GxTaskUIMessageWindowFx::Advance() {
  RequestRedraw();
  return m_Layout.Advance();
}

// With onlyIfRead set, the layout decides whether anything is revealed; the redraw is requested
// either way.
bool GxTaskUIMessageWindowFx::ShowAll(bool passClickWaits, bool onlyIfRead) {
  RequestRedraw();
  return m_Layout.ShowAll(passClickWaits, onlyIfRead);
}

bool GxTaskUIMessageWindowFx::ProcessOne() {
  RequestRedraw();
  return m_Layout.ProcessOne();
}

void GxTaskUIMessageWindowFx::ClearPage() {
  m_Layout.ClearPage();
  RequestRedraw();
}

// Plain SetText means a message with automatic click waits, not yet read, and both layout options
// off.
void GxTaskUIMessageWindowFx::SetText(GxStringView text) { SetMessage(text, true, false, false, false); }

void GxTaskUIMessageWindowFx::ApplyModule(const DBUIModuleRow& row) {
  GxTaskUIPanelFx::ApplyModule(row);
  SetTextFont(row.m_FontIndex);
  // The text region is the module's client rectangle, in window coordinates.
  SetTextRegion(m_ClientLeft, m_ClientTop, m_ClientWidth, m_ClientHeight);
}

int GxTaskUIMessageWindowFx::Update(int step, int64_t delta) {
  // Stored for UpdateWidget, which ignores its own millisecond argument and advances the layout by
  // this delta instead.
  m_LastDelta = delta;
  return GxTaskUIPanelFx::Update(step, delta);
}

void GxTaskUIMessageWindowFx::UpdateWidget(int32_t) {
  // The shown count and click-wait state are taken before the layout update, so that changes made
  // during it can be detected.
  const int32_t shown = m_Layout.GetShownCount();
  const bool waiting = m_Layout.IsClickWaiting();
  // a stop (click wait or the end) ends the frame's catch-up steps
  if (m_Layout.Update(m_LastDelta) && GetManager()) GetManager()->SetStopStepping();
  // A redraw is also requested on every frame the window was already waiting while a wait-icon
  // drawer is set, even if nothing else changed.
  if (shown != m_Layout.GetShownCount() || waiting != m_Layout.IsClickWaiting() || (m_pWaitIcon && waiting))
    RequestRedraw();
}

int GxTaskUIMessageWindowFx::Render(int, int) {
  if (!PassesVisibilityTest()) return 0;
  DrawPanel();
  // Without loaded fonts only the panel is drawn.
  if (const GxTextFonts* fonts = GxUIManage::Get().GetTextFonts())
    GxDrawMessageLayout(m_Layout, *fonts, ParamsOf(*this), m_pWaitIcon);
  return 0;
}

bool GxTaskUIMessageWindowFx::Save(GxContentWriterBase& w) {
  bool ok = GxTaskUIPanelFx::Save(w);
  // Panel state first, then the layout; both are always attempted.
  return m_Layout.Save(w) && ok;
}

bool GxTaskUIMessageWindowFx::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  GxTaskUIPanelFx::Load(r);
  m_Layout.Load(r);
  // The restored layout must be drawn even if nothing else changes this frame.
  RequestRedraw();
  return r.GetErrorCount() == before;
}

// --- text window ------------------------------------------------------------------------------------------------

GxTaskUITextWindowFx::GxTaskUITextWindowFx(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln, int32_t li)
    : GxTaskUIPanelFx(m, p, n, ln, li), m_Layout(GxUIManage::Get().GetTextSettings()) {
  SetTypeCode(UITYPE_TEXT_WINDOW_FX);
}

void GxTaskUITextWindowFx::Relayout() {
  // The text is copied first because SetMessage replaces the layout's own text, which GetText
  // refers to. An empty text is not laid out again. The stored options are reused.
  if (m_Layout.GetTextLength() > 0) m_Layout.SetMessage(GxString(m_Layout.GetText()), m_IgnoreKinsoku, m_NoAutoNewline);
  RequestRedraw();
}

void GxTaskUITextWindowFx::SetTextFont(int32_t index) {
  // Every font change lays the existing text out again in the new font.
  m_Layout.SetTextFont(index);
  Relayout();
}

void GxTaskUITextWindowFx::SetRubyFont(int32_t index) {
  // The ruby font affects the layout, so it triggers a relayout too.
  m_Layout.SetRubyFont(index);
  Relayout();
}

void GxTaskUITextWindowFx::ShowRubyLine() {
  // Showing or hiding the ruby line changes line heights, so the text is laid out again.
  m_Layout.ShowRubyLine();
  Relayout();
}

void GxTaskUITextWindowFx::HideRubyLine() {
  m_Layout.HideRubyLine();
  Relayout();
}

void GxTaskUITextWindowFx::SetMessage(GxStringView text, bool ignoreKinsoku, bool noAutoNewline) {
  // Kept for Relayout, which must lay the text out with the same options.
  m_IgnoreKinsoku = ignoreKinsoku;
  m_NoAutoNewline = noAutoNewline;
  m_Layout.SetMessage(text, ignoreKinsoku, noAutoNewline);
  // kept in the widget's text too, so that a loaded scene shows it again
  GxTaskUIPanelFx::SetText(m_Layout.GetText());
  RequestRedraw();
}

void GxTaskUITextWindowFx::ClearMessage() {
  m_Layout.ClearMessage();
  // The widget's own text is cleared too, so a later load does not bring the old text back.
  GxTaskUIPanelFx::SetText(u"");
  RequestRedraw();
}

void GxTaskUITextWindowFx::SetTextRegion(int32_t left, int32_t top, int32_t width, int32_t height) {
  m_Layout.SetTextRegion(left, top, width, height);
  Relayout();
}

// Both layout options are off for plain SetText.
void GxTaskUITextWindowFx::SetText(GxStringView text) { SetMessage(text, false, false); }

void GxTaskUITextWindowFx::ApplyModule(const DBUIModuleRow& row) {
  GxTaskUIPanelFx::ApplyModule(row);
  // the layout row's text came first: it is laid out again in the module's
  // font and region
  m_Layout.SetTextFont(row.m_FontIndex);
  // Font and region are set directly on the layout and not through the widget's setters, so the
  // text is laid out once rather than twice.
  m_Layout.SetTextRegion(m_ClientLeft, m_ClientTop, m_ClientWidth, m_ClientHeight);
  Relayout();
}

int GxTaskUITextWindowFx::Render(int, int) {
  if (!PassesVisibilityTest()) return 0;
  DrawPanel();
  if (const GxTextFonts* fonts = GxUIManage::Get().GetTextFonts())
    GxDrawTextWindowLayout(m_Layout, *fonts, ParamsOf(*this));
  return 0;
}

bool GxTaskUITextWindowFx::Load(GxContentReaderBase& r) {
  // Only the base state is read. The layout is rebuilt from the restored widget text with both
  // options off, because the stored option flags are not read back.
  const bool ok = GxTaskUIPanelFx::Load(r);
  m_Layout.SetMessage(m_Text, false, false);
  return ok;
}

// --- text log ----------------------------------------------------------------------------------------------------

GxTaskUITextLogFx::GxTaskUITextLogFx(GxTaskManage* m, GxTaskBase* p, GxStringView n, GxStringView ln, int32_t li)
    : GxTaskUIPanelFx(m, p, n, ln, li), m_Log(GxUIManage::Get().GetTextSettings()) {
  SetTypeCode(UITYPE_TEXT_LOG_FX);
}

void GxTaskUITextLogFx::CheckSlider() {
  // Called before every operation that may move the slider, so the log never reaches a widget that
  // no longer exists.
  if (!m_Slider) m_Log.SetLinkedSlider(nullptr);
}

void GxTaskUITextLogFx::AddLine(GxStringView text, GxStringView icon, uint32_t color) {
  CheckSlider();
  m_Log.AddLine(text, icon, color);
  // Adding a line can move the log's value (for example by scrolling), so the widget value is
  // copied back from the log.
  m_Value = m_Log.GetValue();
  RequestRedraw();
}

void GxTaskUITextLogFx::ClearLines() {
  CheckSlider();
  m_Log.ClearLines();
  // The widget value matches the empty log's scroll position.
  m_Value = 0;
  RequestRedraw();
}

void GxTaskUITextLogFx::TrimLines(int32_t n) {
  m_Log.TrimLines(n);
  RequestRedraw();
}

void GxTaskUITextLogFx::SetLinkedSlider(GxTaskUIBase* slider) {
  m_Slider.Set(slider);
  // A widget that is not a GxTextLogSlider is still held in m_Slider, but the log gets null and so
  // no slider.
  m_Log.SetLinkedSlider(dynamic_cast<GxTextLogSlider*>(slider));
}

void GxTaskUITextLogFx::SyncSlider() {
  CheckSlider();
  m_Log.SyncSlider();
}

void GxTaskUITextLogFx::SetText(GxStringView text) {
  // Non-empty text is appended as a new line with no icon in the current text colour. It does not
  // replace earlier lines, and empty text adds nothing.
  if (!text.empty()) AddLine(text, u"", m_Log.GetTextColor());
}

void GxTaskUITextLogFx::SetValueF(double value) {
  if (std::isnan(value)) value = 0;
  const double v = std::clamp(value, 0.0, static_cast<double>(std::max(m_Log.GetLineCount() - 1, 0)));
  // An unchanged value causes no redraw.
  if (v == m_Log.GetValue()) return;
  m_Log.SetValue(v);
  m_Value = v;
  RequestRedraw();
}

void GxTaskUITextLogFx::ApplyModule(const DBUIModuleRow& row) {
  GxTaskUIPanelFx::ApplyModule(row);
  SetTextFont(row.m_FontIndex);
}

void GxTaskUITextLogFx::OnSequenceEnter(int slot) {
  GxTaskUIPanelFx::OnSequenceEnter(slot);
  // Entering a sequence resets the log's crossout count and brings the linked slider in line with
  // the log.
  m_Log.ResetCrossoutCount();
  SyncSlider();
}

int GxTaskUITextLogFx::Update(int step, int64_t delta) {
  // Kept for UpdateWidget, which advances the log by this delta.
  m_LastDelta = delta;
  return GxTaskUIPanelFx::Update(step, delta);
}

void GxTaskUITextLogFx::UpdateWidget(int32_t) {
  CheckSlider();
  const int32_t lines = m_Log.GetLineCount();
  // The redraw happens only when Update changed the number of lines.
  m_Log.Update(m_LastDelta);
  if (lines != m_Log.GetLineCount()) RequestRedraw();
}

int GxTaskUITextLogFx::Render(int, int) {
  if (!PassesVisibilityTest()) return 0;
  DrawPanel();
  const GxTextFonts* fonts = GxUIManage::Get().GetTextFonts();
  if (!fonts) return 0;
  const GxVector3 p = GetScreenPos();
  // Floored like the panel text, so fractional screen positions round toward negative infinity.
  const int32_t l = static_cast<int32_t>(std::floor(p.x)) + m_ClientLeft;
  const int32_t t = static_cast<int32_t>(std::floor(p.y)) + m_ClientTop;
  // The icon font is a slot in the UI manager's bitmap fonts, fetched afresh on each draw.
  GxDrawTextLog(m_Log, *fonts, GxUIManage::Get().GetBitmapFont(m_Log.GetIconFont()),
                GxGfxRect{l, t, l + m_ClientWidth, t + m_ClientHeight}, TextAlpha(*this), GetBlendMode());
  return 0;
}

bool GxTaskUITextLogFx::Save(GxContentWriterBase& w) {
  bool ok = GxTaskUIPanelFx::Save(w);
  // Base then log, both always attempted.
  return m_Log.Save(w) && ok;
}

bool GxTaskUITextLogFx::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  GxTaskUIPanelFx::Load(r);
  m_Log.Load(r);
  // The restored widget value is clamped to the loaded line count. For example, a saved 30 over a
  // 5-line log scrolls to 4.
  m_Log.SetValue(std::clamp(m_Value, 0.0, static_cast<double>(std::max(m_Log.GetLineCount() - 1, 0))));
  RequestRedraw();
  return r.GetErrorCount() == before;
}
