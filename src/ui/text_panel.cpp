/*
 * Holds a text panel's font index and size, colours, edge flag and alignment, and saves and loads
 * them in a fixed order. GxDrawTextPanel turns the alignment into a 2D text alignment and draws
 * the text inside the client rectangle through GxDraw2D::DrawGlyphTextInRect. When the edge flag
 * is set, an outline is drawn before the text.
 */
#include "ui/text_panel.h"

#include <algorithm>

#include "content/content.h"
#include "graphics/draw2d.h"
#include "graphics/font.h"
#include "ui/message_render.h"

// A null settings pointer uses the shared defaults. The size is taken from the table for the
// default index 2, which is 23 with the built-in table.
GxTextPanelText::GxTextPanelText(const GxTextSettings* settings)
    : m_pSettings(settings ? settings : &GxTextSettings::Defaults()) {
  m_TextFontSize = m_pSettings->FontSize(m_TextFontIndex);
  m_EdgeColor = m_pSettings->m_SystemEdgeColor;
}

void GxTextPanelText::SetTextFont(int32_t index) {
  m_TextFontIndex = index;
  m_TextFontSize = m_pSettings->FontSize(index);
}

bool GxTextPanelText::Save(GxContentWriterBase& w) const {
  // Each write runs before its "&& ok", so a failure does not skip the fields after it.
  bool ok = w.Write("m_TextFontIndex", m_TextFontIndex);
  ok = w.Write("m_TextFontSize", m_TextFontSize) && ok;
  ok = w.Write("m_TextColor", m_TextColor) && ok;
  ok = w.Write("m_EdgeColor", m_EdgeColor) && ok;
  ok = w.Write("m_UseEdge", m_UseEdge) && ok;
  ok = w.Write("m_AutoAlign", m_AutoAlign) && ok;
  return ok;
}

bool GxTextPanelText::Load(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  r.Read("m_TextFontIndex", m_TextFontIndex);
  r.Read("m_TextFontSize", m_TextFontSize);
  r.Read("m_TextColor", m_TextColor);
  r.Read("m_EdgeColor", m_EdgeColor);
  r.Read("m_UseEdge", m_UseEdge);
  r.Read("m_AutoAlign", m_AutoAlign);
  return r.GetErrorCount() == before;
}

GxGfxRect GxDrawTextPanel(const GxTextPanelText& panel, GxStringView text, const GxTextFonts& fonts,
                          const GxGfxRect& client, int32_t alpha, int blendMode) {
  GxGDIFontMap* map = fonts.Find(panel.GetTextFontIndex(), panel.GetTextFontSize());
  // With no glyph map or a non-positive alpha, nothing is drawn and the result is a zero-size
  // rectangle at the client's top-left.
  if (!map || alpha <= 0) return GxGfxRect{client.left, client.top, client.left, client.top};
  // An auto-align value of 1 maps to TEXTALIGN_CENTER and 2 to TEXTALIGN_CENTER_VCENTER; any other
  // value, such as 0 or 3, maps to TEXTALIGN_LEFT.
  const GxTextAlign align = panel.GetAutoAlign() == 1   ? TEXTALIGN_CENTER
                            : panel.GetAutoAlign() == 2 ? TEXTALIGN_CENTER_VCENTER
                                                        : TEXTALIGN_LEFT;
  const char16_t lineBreak = panel.Settings().m_LineBreak;
  // the breaking and alignment rule is the 2D text's: the outline is the
  // same text drawn at the four diagonal offsets
  if (panel.IsUseEdge()) {
    const GxColor edge = GxTextScaleAlpha(panel.GetEdgeColor(), alpha);
    // The outline copies sit one pixel off along each diagonal and always use blend mode 2. They
    // are drawn before the main text, which covers them.
    static const int kOffsets[4][2] = {{-1, -1}, {1, 1}, {1, -1}, {-1, 1}};
    for (const auto& o : kOffsets) {
      const GxGfxRect r{client.left + o[0], client.top + o[1], client.right + o[0], client.bottom + o[1]};
      GxDraw2D::DrawGlyphTextInRect(map, text, r, edge, 0, 2, lineBreak, align);
    }
  }
  // The returned rectangle comes from the main text only, not from the outline copies.
  return GxDraw2D::DrawGlyphTextInRect(map, text, client, GxTextScaleAlpha(panel.GetTextColor(), alpha), 0,
                                       blendMode, lineBreak, align);
}
