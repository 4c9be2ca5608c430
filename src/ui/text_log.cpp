/*
 * Keeps the text log's lines and scroll state and draws them. AddLine appends a line, trims the
 * list to m_MaxLine and, with auto scroll on, moves the value so the newest line sits at the
 * bottom of the view. AddLine, ClearLines and Update's timed removal of the oldest line each push
 * the line count and the value to the linked slider when one is set. Save and Load handle the
 * settings, the crossout counter and every line in one fixed order. GxDrawTextLog reads the value
 * as the first visible row and draws up to m_MaxView rows, each an icon followed by text.
 */
#include "ui/text_log.h"

#include <algorithm>
#include <cmath>

#include "content/content.h"
#include "graphics/draw2d.h"
#include "graphics/font.h"
#include "ui/message_render.h"

// A null settings pointer falls back to the shared defaults. The font size then comes from the
// settings' table for the default index 1, which is 15 with the built-in table, replacing the
// member initializer. The edge colour starts as the system edge colour.
GxTextLog::GxTextLog(const GxTextSettings* settings)
    : m_pSettings(settings ? settings : &GxTextSettings::Defaults()) {
  m_TextFontSize = m_pSettings->FontSize(m_TextFontIndex);
  m_EdgeColor = m_pSettings->m_SystemEdgeColor;
}

// Changing the index always reloads its size from the settings, so a size set earlier, for example
// by Load, is replaced.
void GxTextLog::SetTextFont(int32_t index) {
  m_TextFontIndex = index;
  m_TextFontSize = m_pSettings->FontSize(index);
}

void GxTextLog::AddLine(GxStringView text, GxStringView icon, uint32_t color) {
  // The crossout timer restarts when the first line arrives, so time spent while the log was empty
  // is not counted towards removing that line.
  if (m_Lines.empty()) m_CrossoutCount = 0;
  m_Lines.push_back(GxTextLogElement{GxString(icon), GxString(text), GxString(), color});
  // A m_MaxLine of 0 or less leaves the list unbounded.
  TrimLines(m_MaxLine);
  const int32_t count = GetLineCount();
  if (m_pSlider) m_pSlider->SetSliderMax(std::max(count - 1, 0));
  if (m_AutoScroll) {
    // With 20 lines and m_MaxView 16 the value becomes 4, showing rows 4 to 19; with no more lines
    // than the view it stays 0.
    m_Value = count > m_MaxView ? count - m_MaxView : 0;
    if (m_pSlider) m_pSlider->SetSliderValue(m_Value);
  }
}

void GxTextLog::ClearLines() {
  m_Lines.clear();
  m_Value = 0;
  m_CrossoutCount = 0;
  SyncSlider();
}

void GxTextLog::TrimLines(int32_t n) {
  if (n <= 0) return;
  while (GetLineCount() > n) m_Lines.pop_front();
}

void GxTextLog::SyncSlider() {
  if (!m_pSlider) return;
  m_pSlider->SetSliderMax(std::max(GetLineCount() - 1, 0));
  m_pSlider->SetSliderValue(m_Value);
}

void GxTextLog::Update(int64_t deltaUs) {
  if (!m_AutoCrossout || m_Lines.empty()) return;
  // Microseconds become whole milliseconds, and a negative delta counts as 0. The sum is done in
  // 64 bits and capped at INT32_MAX before narrowing.
  const int64_t count = static_cast<int64_t>(m_CrossoutCount) + std::max<int64_t>(deltaUs, 0) / 1000;
  m_CrossoutCount = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
  // Example: with a wait of 3000 and 2990 ms counted, an update of 16000 us brings the count to
  // 3006, removes one line and keeps 6 ms towards the next. A longer delta still removes only one
  // line.
  if (m_CrossoutCount < m_CrossoutWaitTime) return;
  // a wait of 0 or less removes one line an update
  m_CrossoutCount = m_CrossoutWaitTime > 0 ? m_CrossoutCount - m_CrossoutWaitTime : 0;
  m_Lines.pop_front();
  SyncSlider();
}

bool GxTextLog::Save(GxContentWriterBase& w) const {
  // Each write runs before its "&& ok", so every field is still attempted after a failure, and the
  // result is true only if all writes succeeded.
  bool ok = w.Write("m_TextFontIndex", m_TextFontIndex);
  ok = w.Write("m_TextFontSize", m_TextFontSize) && ok;
  ok = w.Write("m_TextColor", m_TextColor) && ok;
  ok = w.Write("m_EdgeColor", m_EdgeColor) && ok;
  ok = w.Write("m_UseEdge", m_UseEdge) && ok;
  ok = w.Write("m_MaxLine", m_MaxLine) && ok;
  ok = w.Write("m_MaxView", m_MaxView) && ok;
  ok = w.Write("m_AutoScroll", m_AutoScroll) && ok;
  ok = w.Write("m_AutoCrossout", m_AutoCrossout) && ok;
  ok = w.Write("m_CrossoutWaitTime", m_CrossoutWaitTime) && ok;
  ok = w.Write("m_CrossoutCount", m_CrossoutCount) && ok;
  ok = w.WriteListBegin("GxTextLogElement", "", static_cast<uint32_t>(m_Lines.size())) && ok;
  for (const GxTextLogElement& e : m_Lines) {
    ok = w.WriteListItemBegin() && ok;
    ok = w.Write("m_Icon", e.m_Icon) && ok;
    ok = w.Write("m_Text", e.m_Text) && ok;
    ok = w.Write("m_Link", e.m_Link) && ok;
    ok = w.Write("m_TextColor", e.m_TextColor) && ok;
    ok = w.WriteListItemEnd() && ok;
  }
  ok = w.WriteListEnd() && ok;
  return ok;
}

bool GxTextLog::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  r.Read("m_TextFontIndex", m_TextFontIndex);
  r.Read("m_TextFontSize", m_TextFontSize);
  r.Read("m_TextColor", m_TextColor);
  r.Read("m_EdgeColor", m_EdgeColor);
  r.Read("m_UseEdge", m_UseEdge);
  r.Read("m_MaxLine", m_MaxLine);
  r.Read("m_MaxView", m_MaxView);
  r.Read("m_AutoScroll", m_AutoScroll);
  r.Read("m_AutoCrossout", m_AutoCrossout);
  r.Read("m_CrossoutWaitTime", m_CrossoutWaitTime);
  r.Read("m_CrossoutCount", m_CrossoutCount);
  m_Lines.clear();
  uint32_t count = 0;
  r.ReadListBegin("GxTextLogElement", count);
  // The line loop stops at the first new reader error, so a damaged list keeps only the lines read
  // before it.
  for (uint32_t i = 0; i < count && r.GetErrorCount() == before; ++i) {
    GxTextLogElement e;
    r.ReadListItemBegin();
    e.m_Icon = r.ReadWString("m_Icon");
    e.m_Text = r.ReadWString("m_Text");
    e.m_Link = r.ReadWString("m_Link");
    r.Read("m_TextColor", e.m_TextColor);
    r.ReadListItemEnd();
    m_Lines.push_back(std::move(e));
  }
  r.ReadListEnd();
  m_TextFontSize = std::clamp<int32_t>(m_TextFontSize, 0, 4096);
  return r.GetErrorCount() == before;
}

void GxDrawTextLog(const GxTextLog& log, const GxTextFonts& fonts, GxFontData* iconFont, const GxGfxRect& client,
                   int32_t alpha, int blendMode) {
  // Nothing is drawn at alpha 0 or below; otherwise both the text colour and the edge colour are
  // scaled by alpha.
  if (alpha <= 0) return;
  const int32_t size = log.GetTextFontSize();
  GxGDIFontMap* map = fonts.Find(log.GetTextFontIndex(), size);
  const GxColor text = GxTextScaleAlpha(log.GetTextColor(), alpha);
  const GxColor edge = GxTextScaleAlpha(log.GetEdgeColor(), alpha);
  const auto& lines = log.GetLines();
  const double v = log.GetValue();
  const int64_t first = std::isfinite(v) ? static_cast<int64_t>(std::clamp(v, 0.0, 1e9)) : 0;
  const GxGfxVec2 one{1, 1};
  for (int64_t row = 0; row < log.GetMaxView() && first + row < static_cast<int64_t>(lines.size()); ++row) {
    const GxTextLogElement& e = lines[static_cast<size_t>(first + row)];
    // Rows are stacked exactly one font size apart from client.top, with no extra line spacing.
    const float y = static_cast<float>(client.top + row * static_cast<int64_t>(size));
    float x = 0;
    if (iconFont && !e.m_Icon.empty()) {
      // The icon is centred in the row by integer division: size 15 and a cell height of 16 give
      // (15 - 16) / 2 = 0.
      const float iconY = y + static_cast<float>((size - static_cast<int32_t>(iconFont->GetCellHeight())) / 2);
      GxDraw2D::DrawFontText(e.m_Icon, iconFont, static_cast<float>(client.left), iconY, one, GxGfxVec3{},
                             GxGfxVec2{}, 0xFFFFFFFFu, 0, blendMode);
      // The text starts after the icon, offset by one space advance of the icon font for each code
      // unit of the icon string.
      x = static_cast<float>(e.m_Icon.size() * iconFont->GetAdvance(u' '));
    }
    for (char16_t c : e.m_Text) {
      // Without a glyph map every glyph is empty and nothing is drawn, but the letters still
      // advance.
      const GxGlyphRecord g = map ? map->GetGlyph(c) : GxGlyphRecord();
      const float gx = static_cast<float>(client.left) + x;
      if (g.m_pTexture) {
        if (log.IsUseEdge()) GxGDIFontMap::DrawGlyphOutline(g, gx, y, one, edge, 2);
        GxGDIFontMap::DrawGlyph(g, gx, y, one, text, blendMode);
      }
      // Each letter advances by GxTextAdvance plus one pixel: at size 15 an "A" moves 7 + 1 = 8
      // and a full-width letter 15 + 1 = 16.
      x += static_cast<float>(GxTextAdvance(size, c) + 1);
    }
  }
}
