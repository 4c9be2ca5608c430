// The layout engine of the message and text windows, independent of the
// widget classes: a message with inline control sequences ("%r", "%p",
// "%c", "%w", "%a", ruby groups) becomes positioned letters and ruby
// records, letter by letter as time passes (GxMessageLayout, the message
// window: waits, click waits, saved with the game) or all at once
// (GxTextWindowLayout, the text window). The line-breaking rules (kinsoku,
// automatic newline) live here too. Drawing is message_render.h.
// See docs/text.md.
#pragma once

#include <cstdint>
#include <vector>

#include "base/gxstring.h"
#include "content/types.h"
#include "ui/text_rules.h"

class GxContentReaderBase;
class GxContentWriterBase;

// One placed character.
struct GxMessageLetter {
  GxU16 m_Char = 0;
  // The letter's cell relative to the top-left of the text region, before
  // the ruby margin is added; z is 0.
  GxVector3 m_OffsetPos;
  GxU32 m_Color = 0;
  // The colour was set by a colour sequence; only then is m_Color drawn.
  GxBool m_ChangeColorFlag = false;
  bool operator==(const GxMessageLetter&) const = default;
};

// One ruby group.
struct GxMessageRuby {
  GxString m_Text;
  GxS32 m_RubyCharWidth = 0;       // the ruby's advances at the ruby size
  GxS32 m_RubyUnderCharWidth = 0;  // the base's advances at the text size
  // x = max(cursor x - text size / 2, 0), y = cursor y when the group began.
  GxVector3 m_OffsetPos;
  // Not saved: the cursor x where the base began and its number of
  // characters, so that the ruby is drawn centred over the base letters
  // (letter margins included). Rebuilt from the letters after loading.
  int32_t m_BaseX = 0;
  int32_t m_BaseLetters = 0;
  bool operator==(const GxMessageRuby& o) const {
    return m_Text == o.m_Text && m_RubyCharWidth == o.m_RubyCharWidth &&
           m_RubyUnderCharWidth == o.m_RubyUnderCharWidth && m_OffsetPos == o.m_OffsetPos;
  }
};

enum class GxTextLayoutKind { MessageWindow, TextWindow };

// What the two windows share: the text, the page (letters and rubies), the
// region, fonts, cursor and colour, and the processing of one step.
class GxTextLayout {
 public:
  // settings: the record of the application core (null: the built-in
  // defaults); it must outlive the layout.
  GxTextLayout(GxTextLayoutKind kind, const GxTextSettings* settings);
  virtual ~GxTextLayout() = default;

  void SetSettings(const GxTextSettings* settings) { m_pSettings = settings ? settings : &GxTextSettings::Defaults(); }
  const GxTextSettings& Settings() const { return *m_pSettings; }
  GxTextLayoutKind Kind() const { return m_Kind; }

  // Font index 0-5 of the letters and of the ruby; the size follows.
  void SetTextFont(int32_t index);
  void SetRubyFont(int32_t index);
  void ShowText() { m_VisibleText = true; }
  void HideText() { m_VisibleText = false; }
  void SetUseShadow(bool on) { m_UseShadow = on; }
  void SetTextRegion(int32_t left, int32_t top, int32_t width, int32_t height);

  // Empties the text and the page and resets the processing state.
  virtual void ClearMessage();
  // The text up to and including the next placed letter or stop; true when
  // a stop was reached (click wait or end of the text).
  bool ProcessOne();
  // Pen to the start of the next line.
  void NewLine();
  // Pen to the top-left; letters and rubies emptied (the text position stays).
  void ClearPage();

  int32_t GetTextLength() const { return static_cast<int32_t>(m_Text.size()); }
  int32_t GetShownCount() const { return static_cast<int32_t>(m_ShowChars.size()); }
  // Text length - process position, 0 when not positive.
  int32_t GetRemaining() const;
  int32_t GetProcessPos() const { return m_ProcessPos; }
  void SetProcessPos(int32_t pos);

  const GxString& GetText() const { return m_Text; }
  const std::vector<GxMessageLetter>& GetLetters() const { return m_ShowChars; }
  const std::vector<GxMessageRuby>& GetRubies() const { return m_Rubies; }
  int32_t GetTextRegionLeft() const { return m_TextRegionLeft; }
  int32_t GetTextRegionTop() const { return m_TextRegionTop; }
  int32_t GetTextRegionWidth() const { return m_TextRegionWidth; }
  int32_t GetTextRegionHeight() const { return m_TextRegionHeight; }
  int32_t GetTextFontIndex() const { return m_TextFontIndex; }
  int32_t GetRubyFontIndex() const { return m_RubyFontIndex; }
  int32_t GetTextFontSize() const { return m_TextFontSize; }
  int32_t GetRubyFontSize() const { return m_RubyFontSize; }
  int32_t GetLetterMargin() const { return m_LetterMarginWidth; }
  int32_t GetRubyMarginHeight() const { return m_RubyMarginHeight; }
  int32_t GetTextTotalHeight() const { return m_TextTotalHeight; }
  int32_t GetCursorX() const { return m_CursorX; }
  int32_t GetCursorY() const { return m_CursorY; }
  bool IsRubyMode() const { return m_RubyMode; }
  uint32_t GetTextColor() const { return m_TextColor; }
  uint32_t GetShadowColor() const { return m_ShadowColor; }
  uint32_t GetEdgeColor() const { return m_EdgeColor; }
  bool IsColorChanged() const { return m_ChangeColor; }
  bool IsTextVisible() const { return m_VisibleText; }
  bool IsUseShadow() const { return m_UseShadow; }
  bool IsIgnoreKinsoku() const { return m_IgnoreKinsoku; }
  bool IsNoAutoNewline() const { return m_DisenableAutoNewline; }
  // The extra line the text window keeps for rubies (always on for the
  // message window, whose line advance already holds it).
  bool IsRubyLine() const { return m_RubyLine; }
  // Where a letter placed now would go: right after the last letter (the
  // click-wait mark is drawn there), or the cursor on an empty page.
  void GetEndOfText(int32_t& x, int32_t& y) const;

 protected:
  // Stores the text (cut at a zero code unit, which ends a text).
  void StoreText(GxStringView text);
  // The default colour that "%a" without a number restores.
  uint32_t DefaultTextColor() const;
  // Step 6 onwards: places c, breaks the line, reports the end of the text.
  bool PlaceLetter(char16_t c);
  // The end of the text: ruby mode off, the automatic click wait.
  bool EndOfText();
  // After a control sequence: the end of the text, or false.
  bool AfterControl();
  // "≪": starts a ruby group; false when no separator follows.
  bool StartRuby();
  // Skips the ruby text and its closer after the separator at the position.
  void SkipRubyText();
  // "%w" and "%a" with their optional number.
  void ApplyWait();
  void ApplyColor();
  void BreakLine(char16_t next);
  // The ruby records' base positions, rebuilt from the letters.
  void RebuildRubyBases();

  GxTextLayoutKind m_Kind;
  const GxTextSettings* m_pSettings;

  GxString m_Text;
  std::vector<GxMessageLetter> m_ShowChars;
  std::vector<GxMessageRuby> m_Rubies;
  GxS32 m_TextRegionLeft = 0, m_TextRegionTop = 0, m_TextRegionWidth = 800, m_TextRegionHeight = 600;
  GxS32 m_TextFontIndex = 2;
  GxS32 m_RubyFontIndex = 0;
  GxS32 m_TextFontSize = 23;
  GxS32 m_RubyFontSize = 11;
  GxS32 m_LetterMarginWidth = 0;
  GxS32 m_RubyMarginHeight = 11;
  GxS32 m_TextTotalHeight = 24;
  GxS32 m_ProcessPos = 0;
  GxBool m_RubyMode = false;
  GxS32 m_CursorX = 0, m_CursorY = 0;
  GxU32 m_TextColor = 0xFFFFFFFFu;
  GxU32 m_ShadowColor = 0x80000000u;
  GxU32 m_EdgeColor = 0x80000000u;
  GxBool m_ChangeColor = false;
  GxBool m_VisibleText = true;
  GxBool m_UseShadow = true;
  GxBool m_EnableAutoClickWait = false;
  GxBool m_ClickWaiting = false;
  GxBool m_ReadedFlag = false;
  GxBool m_IgnoreKinsoku = false;
  GxBool m_DisenableAutoNewline = false;
  GxS32 m_WaitTimeLeft = 0;
  GxBool m_RubyLine = true;
};

// The adventure message window's text: revealed letter by letter at the
// player's text speed, paused by waits, stopped at click waits, completed
// by a click and saved with the game.
class GxMessageLayout : public GxTextLayout {
 public:
  explicit GxMessageLayout(const GxTextSettings* settings = nullptr);

  // A new message: autoClickWait makes the end of the text a click wait;
  // read marks it read (drawn in the read colour, shown at once when the
  // player wants read text fast).
  void SetMessage(GxStringView text, bool autoClickWait, bool read, bool ignoreKinsoku, bool noAutoNewline);
  void ClearMessage() override;

  // One frame of delta microseconds: counts the wait down and places the
  // letters whose time has come. True when a stop (click wait or the end)
  // was reached this frame: the caller then runs no further catch-up
  // update steps in this frame.
  bool Update(int64_t deltaUs);
  // The player clicked: at a click wait the wait ends (true when the
  // message is finished); while revealing, everything up to the next click
  // wait is shown at once (false).
  bool Advance();
  // Shows the text at once: up to the next click wait, or (passClickWaits)
  // to the end. onlyIfRead: nothing unless the message was read. True when
  // it stopped at a click wait.
  bool ShowAll(bool passClickWaits, bool onlyIfRead);
  // Enters a click wait now: a message with nothing to show (an empty
  // text) never reaches an end to wait at, yet waits for the player too.
  void WaitForClick() { m_ClickWaiting = true; }

  bool IsRead() const { return m_ReadedFlag; }
  bool IsClickWaiting() const { return m_ClickWaiting; }
  bool IsWaiting() const { return m_WaitTimeLeft > 0; }
  int32_t GetWaitTimeLeft() const { return m_WaitTimeLeft; }
  bool IsAutoClickWait() const { return m_EnableAutoClickWait; }
  void SetLetterMargin(int32_t margin) { m_LetterMarginWidth = margin; }
  // Microseconds since the current click wait began (animates the mark).
  int64_t GetClickWaitTime() const { return m_ClickWaitUs; }

  // The fields in their saved order, through the content writer; Load
  // clears the message first and marks it read. False when the reader
  // counted an error.
  bool Save(GxContentWriterBase& w) const;
  bool Load(GxContentReaderBase& r);

 private:
  int64_t m_ClickWaitUs = 0;
};

// The text window's text: the same rules applied to a whole text at once,
// with no letter margin, no waits and no click waits; not saved.
class GxTextWindowLayout : public GxTextLayout {
 public:
  explicit GxTextWindowLayout(const GxTextSettings* settings = nullptr);

  void SetMessage(GxStringView text, bool ignoreKinsoku, bool noAutoNewline);
  // Processes the rest of the text.
  void LayoutAll();
  // The ruby line: rubies drawn, letters lowered by the ruby margin and
  // each new line taller by the ruby size.
  void ShowRubyLine() { m_RubyLine = true; }
  void HideRubyLine() { m_RubyLine = false; }
};
