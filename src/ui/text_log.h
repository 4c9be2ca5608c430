// The text log's model, independent of its widget: a list of one-line
// entries (an icon string and a text), the line limit, automatic scrolling,
// the timed removal of the oldest line and the link to a slider that
// scrolls it; saved with the task tree. GxDrawTextLog draws it.
// See docs/text.md.
#pragma once

#include <cstdint>
#include <deque>

#include "base/gxstring.h"
#include "content/types.h"
#include "graphics/gfx_defs.h"
#include "ui/text_rules.h"

class GxContentReaderBase;
class GxContentWriterBase;
class GxFontData;
struct GxTextFonts;

struct GxTextLogElement {
  GxString m_Icon;   // drawn before the text with the icon bitmap font
  GxString m_Text;
  GxString m_Link;   // always empty when added
  GxU32 m_TextColor = 0xFFFFFFFFu;  // kept and saved; the log draws in its own colour
};

// The slider a log can be linked to (the widget of the slider implements it).
class GxTextLogSlider {
 public:
  virtual ~GxTextLogSlider() = default;
  virtual void SetSliderMax(double max) = 0;
  virtual void SetSliderValue(double value) = 0;
};

class GxTextLog {
 public:
  explicit GxTextLog(const GxTextSettings* settings = nullptr);

  void SetTextFont(int32_t index);
  int32_t GetTextFontIndex() const { return m_TextFontIndex; }
  int32_t GetTextFontSize() const { return m_TextFontSize; }
  // The bitmap-font slot of the icons (0: "FONT16SYS"); not saved.
  void SetIconFont(int32_t slot) { m_IconFont = slot; }
  int32_t GetIconFont() const { return m_IconFont; }
  void SetTextColor(uint32_t color) { m_TextColor = color; }
  uint32_t GetTextColor() const { return m_TextColor; }
  void SetEdgeColor(uint32_t color) { m_EdgeColor = color; }
  uint32_t GetEdgeColor() const { return m_EdgeColor; }
  bool IsUseEdge() const { return m_UseEdge; }

  void AddLine(GxStringView text, GxStringView icon, uint32_t color);
  void ClearLines();
  int32_t GetLineCount() const { return static_cast<int32_t>(m_Lines.size()); }
  const std::deque<GxTextLogElement>& GetLines() const { return m_Lines; }
  void SetMaxLine(int32_t n) { m_MaxLine = n; }
  int32_t GetMaxLine() const { return m_MaxLine; }
  void SetMaxView(int32_t n) { m_MaxView = n; }
  int32_t GetMaxView() const { return m_MaxView; }
  // Removes the oldest lines until n remain (nothing for n <= 0).
  void TrimLines(int32_t n);
  void SetAutoScroll(bool on) { m_AutoScroll = on; }
  bool GetAutoScroll() const { return m_AutoScroll; }
  void SetAutoCrossout(bool on) { m_AutoCrossout = on; }
  bool GetAutoCrossout() const { return m_AutoCrossout; }
  void SetCrossoutWaitTime(int32_t ms) { m_CrossoutWaitTime = ms; }
  int32_t GetCrossoutWaitTime() const { return m_CrossoutWaitTime; }
  int32_t GetCrossoutCount() const { return m_CrossoutCount; }
  void ResetCrossoutCount() { m_CrossoutCount = 0; }

  void SetLinkedSlider(GxTextLogSlider* slider) { m_pSlider = slider; }
  // The slider's maximum (line count - 1) and value (the log's value).
  void SyncSlider();

  // The index of the first visible line (the widget's value).
  double GetValue() const { return m_Value; }
  void SetValue(double v) { m_Value = v; }

  // The timed removal of the oldest line: at most one line an update.
  void Update(int64_t deltaUs);

  bool Save(GxContentWriterBase& w) const;
  bool Load(GxContentReaderBase& r);

 private:
  const GxTextSettings* m_pSettings;
  GxS32 m_TextFontIndex = 1;
  GxS32 m_TextFontSize = 15;
  GxU32 m_TextColor = 0xFFFFFFFFu;
  GxU32 m_EdgeColor = 0x80000000u;
  GxBool m_UseEdge = true;
  GxS32 m_MaxLine = 100;
  GxS32 m_MaxView = 16;
  GxBool m_AutoScroll = true;
  GxBool m_AutoCrossout = false;
  GxS32 m_CrossoutWaitTime = 3000;
  GxS32 m_CrossoutCount = 0;
  std::deque<GxTextLogElement> m_Lines;
  int32_t m_IconFont = 0;
  GxTextLogSlider* m_pSlider = nullptr;
  double m_Value = 0;
};

// Draws the visible lines inside the client rectangle (screen pixels): the
// icon with the icon font, then the text with the glyph map of the log's
// font index, outline first. alpha scales the text and its outline.
void GxDrawTextLog(const GxTextLog& log, const GxTextFonts& fonts, GxFontData* iconFont, const GxGfxRect& client,
                   int32_t alpha, int blendMode = 2);
