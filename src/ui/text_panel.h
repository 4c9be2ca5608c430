// The text of the text panels (drawn and image-set panels alike),
// independent of the widgets: font, colours, alignment, saved with the
// task tree, and the drawing of the widget's text inside its client
// rectangle, wrapped at the rectangle's width and at the line-break marker
// "|", with an outline. See docs/text.md.
#pragma once

#include <cstdint>

#include "base/gxstring.h"
#include "content/types.h"
#include "graphics/gfx_defs.h"
#include "ui/text_rules.h"

class GxContentReaderBase;
class GxContentWriterBase;
struct GxTextFonts;

class GxTextPanelText {
 public:
  explicit GxTextPanelText(const GxTextSettings* settings = nullptr);

  void SetTextFont(int32_t index);
  int32_t GetTextFontIndex() const { return m_TextFontIndex; }
  int32_t GetTextFontSize() const { return m_TextFontSize; }
  void SetTextColor(uint32_t color) { m_TextColor = color; }
  uint32_t GetTextColor() const { return m_TextColor; }
  void SetEdgeColor(uint32_t color) { m_EdgeColor = color; }
  uint32_t GetEdgeColor() const { return m_EdgeColor; }
  bool IsUseEdge() const { return m_UseEdge; }
  // 1: lines centred; 2: lines centred and the block centred vertically;
  // any other value: left-aligned from the top.
  void SetAutoAlign(int32_t align) { m_AutoAlign = align; }
  int32_t GetAutoAlign() const { return m_AutoAlign; }
  const GxTextSettings& Settings() const { return *m_pSettings; }

  bool Save(GxContentWriterBase& w) const;
  bool Load(GxContentReaderBase& r);

 private:
  const GxTextSettings* m_pSettings;
  GxS32 m_TextFontIndex = 2;
  GxS32 m_TextFontSize = 23;
  GxU32 m_TextColor = 0xFFFFFFFFu;
  GxU32 m_EdgeColor = 0x80000000u;
  GxBool m_UseEdge = true;
  GxS32 m_AutoAlign = 1;
};

// Draws text inside the client rectangle (screen pixels), outline first;
// alpha scales both colours. Returns the rectangle the lines cover.
GxGfxRect GxDrawTextPanel(const GxTextPanelText& panel, GxStringView text, const GxTextFonts& fonts,
                          const GxGfxRect& client, int32_t alpha, int blendMode = 2);
