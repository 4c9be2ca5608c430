// The rules every text widget measures and breaks lines with: the width
// class of a character (half-width or full-width), the advance at a font
// size, the kinsoku tables (characters that may not begin or end a line),
// the numbers of the inline control sequences, and the settings record the
// application core hands to the text widgets (fonts, colours, text speed).
// See docs/text.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/gxstring.h"

// 1 for half-width characters (codes below 128 and the half-width forms),
// 2 for every other character.
int32_t GxTextWidthClass(char16_t c);
// The advance of c at a font size: size x width class / 2, truncated.
inline int32_t GxTextAdvance(int32_t size, char16_t c) { return size * GxTextWidthClass(c) / 2; }

// The default kinsoku tables: characters that may not begin a line (closing
// marks, 47 of them) and characters that may not end one (opening marks, 12).
// Defined here, in the header, because the system configuration starts from
// them in programs that link nothing of the text widgets (the tools).
inline const GxString& GxDefaultLineStartProhibited() {
  static const GxString s =
      u"!),.:;?]}°’”‰′″℃、。々〉》」』】〕゛゜ゝゞ・ヽヾ！），．：；？］｝｡｣､･ﾞﾟ";
  return s;
}
inline const GxString& GxDefaultLineEndProhibited() {
  static const GxString s = u"‘“〈《「『【〔（［｛｢";
  return s;
}

// A number of a control sequence ("%w(500)", "%a(0xFF0000)"): optional
// white space and sign, then decimal digits, "0x"/"0X" and hexadecimal
// digits, or a leading 0 and octal digits, read as a 32-bit unsigned value
// (a negative number wraps, an overflow saturates at 0xFFFFFFFF). Returns
// the number of code units read, 0 when no number stands at pos.
size_t GxParseTextNumber(GxStringView text, size_t pos, uint32_t& value);

struct GxTextSettings;
// A message as plain text, the way a reader would write it down: a ruby
// group "≪base／ruby≫" becomes "base《ruby》" (a ruby over no base is left
// out), "%r" and "%p" become line feeds, the waits "%w", "%w(n)", the click
// wait "%c" and the colours "%a", "%a(n)" go, "%%" is one "%" and "%x"
// shows "x" — the rules of the message window, without the layout.
GxString GxMessagePlainText(GxStringView text, const GxTextSettings& settings);

// Everything the text widgets take from the configuration. The application
// core fills one record from its system and user configuration and keeps it
// current (the player's text speed changes while a message is shown); the
// widgets only read it.
struct GxTextSettings {
  static constexpr int kFontCount = 6;

  // Pixel sizes of the font indices 0-5.
  std::array<int32_t, kFontCount> m_FontSize{11, 15, 23, 24, 22, 38};
  // Message window colours; the second text colour marks read text.
  uint32_t m_MeswinTextColor0 = 0xFFFFFFFFu;
  uint32_t m_MeswinTextColor1 = 0xFFAAEEFFu;
  uint32_t m_MeswinShadowColor = 0x80000000u;
  uint32_t m_MeswinEdgeColor = 0x80000000u;
  int32_t m_MeswinLetterMarginWidth = 4;
  // Colours of the other text widgets (text windows, logs, panels).
  uint32_t m_SystemTextColor0 = 0xFFFFFFFFu;
  uint32_t m_SystemTextColor1 = 0xFFAAEEFFu;
  uint32_t m_SystemShadowColor = 0x80000000u;
  uint32_t m_SystemEdgeColor = 0x80000000u;
  // Marker characters: ruby open, ruby close, ruby separator, line break of
  // the text panels.
  char16_t m_RubyOpen = u'≪';
  char16_t m_RubyClose = u'≫';
  char16_t m_RubySeparator = u'／';
  char16_t m_LineBreak = u'|';
  GxString m_LineStartProhibited = GxDefaultLineStartProhibited();
  GxString m_LineEndProhibited = GxDefaultLineEndProhibited();
  // The player's choices: milliseconds per letter (0 = instant text), the
  // long wait of "%w", whether read text appears at once and in the second
  // colour.
  int32_t m_TextWaitTime = 60;
  int32_t m_TextLongWaitTime = 480;
  bool m_FastShowReadedText = true;
  bool m_ChangeColorReadedText = true;

  // The size of a font index; indices outside 0-5 read as index 0.
  int32_t FontSize(int32_t index) const {
    return m_FontSize[(index >= 0 && index < kFontCount) ? index : 0];
  }
  bool IsLineStartProhibited(char16_t c) const;
  bool IsLineEndProhibited(char16_t c) const;

  // The built-in defaults, shared by every widget that was given no record.
  static const GxTextSettings& Defaults();
};
