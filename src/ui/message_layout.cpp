/*
 * Lays out message text letter by letter into placed letters and ruby groups, for the message
 * window (timed, with click waits) and the text window (laid out at once). ProcessOne reads from
 * m_ProcessPos, handles control sequences and ruby markers, and places at most one letter through
 * PlaceLetter. PlaceLetter moves the cursor and calls BreakLine to wrap. ProcessOne returns true
 * when the text ended or a click wait stops it. GxMessageLayout drives ProcessOne from Update as
 * m_WaitTimeLeft runs out and from Advance and ShowAll on a click, and it saves and loads the
 * whole state. GxTextWindowLayout runs it to the end in LayoutAll.
 */
#include "ui/message_layout.h"

#include <algorithm>
#include <limits>

#include "content/content.h"

namespace {

// Layout arithmetic runs in 64 bits and is kept in 32: saved games and
// scenario numbers may hold any value, and a sum must never overflow.
int32_t Clamp32(int64_t v) {
  // Example: INT32_MAX plus 10 computed in 64 bits becomes INT32_MAX, not a wrapped negative
  // value.
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---- shared layout ------------------------------------------------------------------------

GxTextLayout::GxTextLayout(GxTextLayoutKind kind, const GxTextSettings* settings) : m_Kind(kind) {
  // The settings must be set before Settings() is read on the next line.
  SetSettings(settings);
  const GxTextSettings& s = Settings();
  m_TextFontSize = s.FontSize(m_TextFontIndex);
  m_RubyFontSize = s.FontSize(m_RubyFontIndex);
  // computed once from the sizes of font indices 2 and 0: changing the fonts
  // later changes the sizes but not these two
  m_RubyMarginHeight = m_RubyFontSize;
  if (kind == GxTextLayoutKind::MessageWindow) {
    // The message window reserves ruby height on every line. Example: text size 24 and ruby size
    // 12 give 37, against 25 in the text window.
    m_TextTotalHeight = m_TextFontSize + m_RubyFontSize + 1;
    m_TextColor = s.m_MeswinTextColor0;
    m_ShadowColor = s.m_MeswinShadowColor;
    m_EdgeColor = s.m_MeswinEdgeColor;
    // These 4 pixels are added after every letter in PlaceLetter, BreakLine and GetEndOfText.
    m_LetterMarginWidth = 4;
  } else {
    m_TextTotalHeight = m_TextFontSize + 1;
    m_TextColor = s.m_SystemTextColor0;
    m_ShadowColor = s.m_SystemShadowColor;
    m_EdgeColor = s.m_SystemEdgeColor;
    m_LetterMarginWidth = 0;
  }
}

void GxTextLayout::SetTextFont(int32_t index) {
  m_TextFontIndex = index;
  m_TextFontSize = Settings().FontSize(index);
}

void GxTextLayout::SetRubyFont(int32_t index) {
  m_RubyFontIndex = index;
  m_RubyFontSize = Settings().FontSize(index);
}

void GxTextLayout::SetTextRegion(int32_t left, int32_t top, int32_t width, int32_t height) {
  m_TextRegionLeft = left;
  m_TextRegionTop = top;
  m_TextRegionWidth = width;
  m_TextRegionHeight = height;
}

void GxTextLayout::ClearMessage() {
  m_Text.clear();
  // ClearPage resets the cursor and drops the placed letters and rubies.
  ClearPage();
  m_RubyMode = false;
  m_ProcessPos = 0;
  m_ChangeColor = false;
  m_EnableAutoClickWait = false;
  m_ClickWaiting = false;
  // a wait left from the last message would delay the first letter of the next
  m_WaitTimeLeft = 0;
}

void GxTextLayout::NewLine() {
  int64_t step = m_TextTotalHeight;
  // Only the text window adds ruby height, and only for a line with m_RubyLine set. Example: 25 +
  // 12 = 37.
  if (m_Kind == GxTextLayoutKind::TextWindow && m_RubyLine) step += m_RubyFontSize;
  m_CursorY = Clamp32(static_cast<int64_t>(m_CursorY) + step);
  m_CursorX = 0;
}

void GxTextLayout::ClearPage() {
  m_CursorX = m_CursorY = 0;
  m_ShowChars.clear();
  m_Rubies.clear();
}

int32_t GxTextLayout::GetRemaining() const {
  // The difference is taken in 64 bits. Example: length 10 and position 12 give -2, which returns
  // 0.
  const int64_t r = static_cast<int64_t>(m_Text.size()) - m_ProcessPos;
  return r > 0 ? Clamp32(r) : 0;
}

void GxTextLayout::SetProcessPos(int32_t pos) {
  m_ProcessPos = std::clamp<int32_t>(pos, 0, GetTextLength());
}

void GxTextLayout::GetEndOfText(int32_t& x, int32_t& y) const {
  if (m_ShowChars.empty()) {
    x = m_CursorX;
    y = m_CursorY;
    return;
  }
  const GxMessageLetter& l = m_ShowChars.back();
  // x is the right edge of the last letter (its offset, advance and margin), and y is its line.
  x = Clamp32(static_cast<int64_t>(l.m_OffsetPos.x) + GxTextAdvance(m_TextFontSize, l.m_Char) + m_LetterMarginWidth);
  y = static_cast<int32_t>(l.m_OffsetPos.y);
}

void GxTextLayout::StoreText(GxStringView text) {
  const size_t end = text.find(u'\0');
  // The text stops at the first NUL. Example: "ab\0cd" keeps "ab".
  m_Text.assign(text.substr(0, end == GxStringView::npos ? text.size() : end));
}

uint32_t GxTextLayout::DefaultTextColor() const {
  return m_Kind == GxTextLayoutKind::MessageWindow ? Settings().m_MeswinTextColor0 : Settings().m_SystemTextColor0;
}

bool GxTextLayout::EndOfText() {
  m_RubyMode = false;
  // Only the message window with automatic click waits stops at the end. The result is always
  // true, so callers can return it as a stop.
  if (m_Kind == GxTextLayoutKind::MessageWindow && m_EnableAutoClickWait) m_ClickWaiting = true;
  return true;
}

// A sequence that ends the text ("%r", "%w" ... as its last characters) still
// ends it: the automatic click wait must not be lost behind it.
bool GxTextLayout::AfterControl() {
  // Returns false while text remains, so the caller's loop goes on placing letters.
  if (m_ProcessPos >= GetTextLength()) return EndOfText();
  return false;
}

bool GxTextLayout::ProcessOne() {
  const GxTextSettings& st = Settings();
  const int32_t n = GetTextLength();
  // This guards against a negative position before indexing.
  if (m_ProcessPos < 0) m_ProcessPos = 0;
  for (;;) {
    if (m_ProcessPos >= n) {
      m_RubyMode = false;
      return true;
    }
    const char16_t c = m_Text[m_ProcessPos];
    if (m_RubyMode) {
      // inside the base of a ruby group nothing is a control sequence
      if (c != st.m_RubySeparator) return PlaceLetter(c);
      // The separator ends the base. The ruby text, up to and past the closer, is skipped without
      // being shown.
      SkipRubyText();
      if (m_ProcessPos >= n) return EndOfText();
      continue;
    }
    if (c == st.m_RubyOpen) {
      if (!StartRuby()) return AfterControl();  // the "≪" alone is dropped
      // StartRuby succeeded only after finding a separator before the end, so this index is inside
      // the text.
      if (m_Text[m_ProcessPos] == st.m_RubySeparator) {
        // a ruby over no base text: the ruby stands at the cursor, and the
        // ruby text is not shown as letters
        SkipRubyText();
        return AfterControl();
      }
      return PlaceLetter(m_Text[m_ProcessPos]);
    }
    if (c != u'%') return PlaceLetter(c);
    ++m_ProcessPos;
    if (m_ProcessPos >= n) return EndOfText();  // a "%" at the very end is dropped
    const char16_t d = m_Text[m_ProcessPos];
    switch (d) {
      case u'r':
        NewLine();
        ++m_ProcessPos;
        return AfterControl();
      case u'p':
        ClearPage();
        ++m_ProcessPos;
        return AfterControl();
      case u'c':
        ++m_ProcessPos;
        if (m_Kind == GxTextLayoutKind::TextWindow) return AfterControl();  // no click waits here
        m_ClickWaiting = true;
        // A "%c" at the end also runs EndOfText to leave ruby mode. The call returns true either
        // way, and Update also stops on m_ClickWaiting.
        if (m_ProcessPos >= n) EndOfText();
        return true;
      case u'w':
        ++m_ProcessPos;
        // ApplyWait reads an optional "(n)" after the "w".
        ApplyWait();
        return AfterControl();
      case u'a':
        ++m_ProcessPos;
        ApplyColor();
        // a colour change takes no time and places nothing
        if (m_ProcessPos >= n) return EndOfText();
        // Processing continues, so the letter after the colour change is placed in this same call.
        continue;
      default:
        return PlaceLetter(d);  // "%%" shows one "%", "%x" shows "x"
    }
  }
}

bool GxTextLayout::PlaceLetter(char16_t c) {
  // A zero code unit counts as the end of the text.
  if (c == 0) return EndOfText();
  GxMessageLetter l;
  l.m_Char = c;
  l.m_OffsetPos = GxVector3{static_cast<float>(m_CursorX), static_cast<float>(m_CursorY), 0.0f};
  l.m_Color = m_TextColor;
  l.m_ChangeColorFlag = m_Kind == GxTextLayoutKind::MessageWindow && m_ChangeColor;
  m_ShowChars.push_back(l);
  if (m_Kind == GxTextLayoutKind::MessageWindow)
    m_WaitTimeLeft = Clamp32(static_cast<int64_t>(m_WaitTimeLeft) + Settings().m_TextWaitTime);
  ++m_ProcessPos;
  // Example: an advance of 24 with margin 4 moves x from 0 to 28.
  m_CursorX = Clamp32(static_cast<int64_t>(m_CursorX) + GxTextAdvance(m_TextFontSize, c) + m_LetterMarginWidth);
  const char16_t next = m_ProcessPos < GetTextLength() ? m_Text[m_ProcessPos] : char16_t(0);
  BreakLine(next);
  // The next code unit is read before BreakLine, which may move the cursor but not the position. A
  // zero there ends the text.
  if (m_ProcessPos < GetTextLength() && next != 0) return false;
  return EndOfText();
}

// The breaks look only at the next code unit, not at a control sequence or a
// ruby marker standing there.
void GxTextLayout::BreakLine(char16_t next) {
  const GxTextSettings& st = Settings();
  const int64_t s = m_TextFontSize, m = m_LetterMarginWidth, w = m_TextRegionWidth;
  // an opening mark is not left as the last letter of a line
  if (m_CursorX + 2 * (s + m) >= w && st.IsLineEndProhibited(next) && !m_IgnoreKinsoku && !m_DisenableAutoNewline)
    NewLine();
  // Same numbers: an ordinary wrap happens once x + 28 >= 300, that is x >= 272.
  if (m_CursorX + s + m >= w) {
    // a closing mark is placed on this line, hanging into the margin
    if (st.IsLineStartProhibited(next) && !m_IgnoreKinsoku && m_CursorX < w) return;
    // With automatic newlines off, letters continue past the region width.
    if (!m_DisenableAutoNewline) NewLine();
  }
}

bool GxTextLayout::StartRuby() {
  const GxTextSettings& st = Settings();
  const int32_t n = GetTextLength();
  ++m_ProcessPos;  // past the opener
  int32_t p = m_ProcessPos;
  int64_t baseWidth = 0;
  int32_t baseCount = 0;
  // The base is measured with a local index, so m_ProcessPos stays at the first base letter.
  while (p < n && m_Text[p] != st.m_RubySeparator) {
    baseWidth += GxTextAdvance(m_TextFontSize, m_Text[p]);
    ++baseCount;
    ++p;
  }
  if (p >= n) return false;  // no separator: the base shows as plain text
  GxMessageRuby ruby;
  int64_t rubyWidth = 0;
  // The ruby text runs to the closer or, without one, to the end of the text.
  for (++p; p < n && m_Text[p] != st.m_RubyClose; ++p) {
    ruby.m_Text.push_back(m_Text[p]);
    rubyWidth += GxTextAdvance(m_RubyFontSize, m_Text[p]);
  }
  ruby.m_RubyCharWidth = Clamp32(rubyWidth);
  ruby.m_RubyUnderCharWidth = Clamp32(baseWidth);
  // The ruby starts half a font size left of its base, but never below 0. Example: cursor 100 and
  // size 24 give 88; cursor 5 gives 0.
  ruby.m_OffsetPos = GxVector3{static_cast<float>(std::max<int64_t>(m_CursorX - m_TextFontSize / 2, 0)),
                               static_cast<float>(m_CursorY), 0.0f};
  ruby.m_BaseX = m_CursorX;
  ruby.m_BaseLetters = baseCount;
  m_Rubies.push_back(std::move(ruby));
  m_RubyMode = true;
  return true;
}

void GxTextLayout::SkipRubyText() {
  const int32_t n = GetTextLength();
  while (m_ProcessPos < n && m_Text[m_ProcessPos] != Settings().m_RubyClose) ++m_ProcessPos;
  if (m_ProcessPos < n) ++m_ProcessPos;
  m_RubyMode = false;
}

void GxTextLayout::ApplyWait() {
  const int32_t n = GetTextLength();
  const bool message = m_Kind == GxTextLayoutKind::MessageWindow;
  if (m_ProcessPos >= n || m_Text[m_ProcessPos] != u'(') {
    // A bare "%w" adds the long wait. The text window only consumes the sequence.
    if (message) m_WaitTimeLeft = Clamp32(static_cast<int64_t>(m_WaitTimeLeft) + Settings().m_TextLongWaitTime);
    return;
  }
  ++m_ProcessPos;
  uint32_t v = 0;
  const size_t used = GxParseTextNumber(m_Text, static_cast<size_t>(m_ProcessPos), v);
  if (used > 0) {
    // the number is read unsigned and added as the signed 32-bit value
    if (message) m_WaitTimeLeft = Clamp32(static_cast<int64_t>(m_WaitTimeLeft) + static_cast<int32_t>(v));
    // With no digits, the position stays after "(" and only a following ")" is consumed.
    m_ProcessPos += static_cast<int32_t>(used);
  }
  if (m_ProcessPos < n && m_Text[m_ProcessPos] == u')') ++m_ProcessPos;
}

void GxTextLayout::ApplyColor() {
  const int32_t n = GetTextLength();
  if (m_ProcessPos >= n || m_Text[m_ProcessPos] != u'(') {
    // A bare "%a" restores the default colour of the window kind.
    m_TextColor = DefaultTextColor();
    m_ChangeColor = false;
    return;
  }
  ++m_ProcessPos;
  uint32_t v = 0;
  const size_t used = GxParseTextNumber(m_Text, static_cast<size_t>(m_ProcessPos), v);
  if (used > 0) {
    m_TextColor = v | 0xFF000000u;  // always opaque
    m_ChangeColor = true;
    m_ProcessPos += static_cast<int32_t>(used);
  }
  if (m_ProcessPos < n && m_Text[m_ProcessPos] == u')') ++m_ProcessPos;
}

// Rebuilds m_BaseX and m_BaseLetters, which Save does not store, from each ruby's offset and the
// placed letters. The base x inverts StartRuby's offset (offset 88 with size 24 gives 100), and an
// offset of 0 gives base 0. The search starts after the previous ruby's base letters, so rubies
// are matched to letters in order.
void GxTextLayout::RebuildRubyBases() {
  size_t from = 0;
  for (GxMessageRuby& r : m_Rubies) {
    const int32_t x = static_cast<int32_t>(r.m_OffsetPos.x);
    r.m_BaseX = x > 0 ? x + m_TextFontSize / 2 : 0;
    r.m_BaseLetters = 0;
    size_t i = from;
    while (i < m_ShowChars.size() && !(m_ShowChars[i].m_OffsetPos.x == static_cast<float>(r.m_BaseX) &&
                                       m_ShowChars[i].m_OffsetPos.y == r.m_OffsetPos.y))
      ++i;
    // A ruby with no letter at its base keeps 0 letters and does not move the search start.
    if (i >= m_ShowChars.size()) continue;
    int64_t width = 0;
    // Letters are counted until their advances reach the stored base width.
    for (size_t j = i; j < m_ShowChars.size() && width < r.m_RubyUnderCharWidth; ++j) {
      width += GxTextAdvance(m_TextFontSize, m_ShowChars[j].m_Char);
      ++r.m_BaseLetters;
    }
    from = i + static_cast<size_t>(r.m_BaseLetters);
  }
}

// ---- the message window -------------------------------------------------------------------

GxMessageLayout::GxMessageLayout(const GxTextSettings* settings)
    : GxTextLayout(GxTextLayoutKind::MessageWindow, settings) {}

void GxMessageLayout::ClearMessage() {
  GxTextLayout::ClearMessage();
  m_ClickWaitUs = 0;
}

void GxMessageLayout::SetMessage(GxStringView text, bool autoClickWait, bool read, bool ignoreKinsoku,
                                 bool noAutoNewline) {
  ClearMessage();
  StoreText(text);
  m_EnableAutoClickWait = autoClickWait;
  m_ReadedFlag = read;
  m_IgnoreKinsoku = ignoreKinsoku;
  m_DisenableAutoNewline = noAutoNewline;
  m_TextColor = Settings().m_MeswinTextColor0;
  // A message already read is shown at once when the setting allows, passing any click waits.
  if (read && Settings().m_FastShowReadedText) ShowAll(true, true);
}

bool GxMessageLayout::Update(int64_t deltaUs) {
  // Microseconds become whole milliseconds, and negative deltas count as 0. The remainder is
  // dropped each call: 16666 us counts as 16 ms.
  const int64_t ms = std::max<int64_t>(deltaUs, 0) / 1000;
  m_WaitTimeLeft = Clamp32(static_cast<int64_t>(m_WaitTimeLeft) - ms);
  bool stop = false;
  // Example: a wait of -5 plus one letter of 30 gives 25, which ends the loop until later frames
  // use it up.
  while (m_WaitTimeLeft <= 0 && GetRemaining() > 0 && !m_ClickWaiting) {
    if (ProcessOne()) {
      stop = true;
      break;
    }
  }
  // A negative remainder is not carried into the next frame.
  if (m_WaitTimeLeft < 0) m_WaitTimeLeft = 0;
  // This counts the microseconds spent in the current click wait. It drops to 0 once no wait is
  // pending.
  m_ClickWaitUs = m_ClickWaiting ? m_ClickWaitUs + std::max<int64_t>(deltaUs, 0) : 0;
  return stop;
}

bool GxMessageLayout::Advance() {
  m_WaitTimeLeft = 0;
  if (m_ClickWaiting) {
    m_ClickWaiting = false;
    m_ClickWaitUs = 0;
    // True when the wait stood at the end of the text, so the message is finished.
    return GetRemaining() == 0;
  }
  if (GetRemaining() > 0) {
    // A click during display shows the rest up to the next click wait instead of finishing.
    ShowAll(false, false);
    return false;
  }
  // a message shown to its end without an automatic click wait is finished:
  // the click must not be swallowed
  return true;
}

bool GxMessageLayout::ShowAll(bool passClickWaits, bool onlyIfRead) {
  m_WaitTimeLeft = 0;
  if (onlyIfRead && !m_ReadedFlag) return false;
  bool stopped = false;
  if (!passClickWaits) {
    // A pending click wait stops at once. Otherwise letters are placed until a "%c" sets the flag.
    stopped = m_ClickWaiting;
    while (!stopped && GetRemaining() > 0) {
      ProcessOne();
      stopped = m_ClickWaiting;
    }
  } else {
    while (GetRemaining() > 0) ProcessOne();
    // When click waits are passed, the flag set by a "%c" stays set and is reported.
    stopped = m_ClickWaiting;
  }
  // the letters shown at once leave no letter time behind them: it would
  // hold the script after a skipped message
  m_WaitTimeLeft = 0;
  return stopped;
}

bool GxMessageLayout::Save(GxContentWriterBase& w) const {
  // Each write comes before "&& ok", so every field is written even after a failure, and ok
  // records any failure.
  bool ok = w.Write("m_Text", m_Text);
  ok = w.WriteListBegin("m_ShowChars", "", static_cast<uint32_t>(m_ShowChars.size())) && ok;
  for (const GxMessageLetter& l : m_ShowChars) {
    ok = w.WriteListItemBegin() && ok;
    ok = w.Write("m_Char", l.m_Char) && ok;
    ok = w.Write("m_OffsetPos", l.m_OffsetPos) && ok;
    ok = w.Write("m_Color", l.m_Color) && ok;
    ok = w.Write("m_ChangeColorFlag", l.m_ChangeColorFlag) && ok;
    ok = w.WriteListItemEnd() && ok;
  }
  ok = w.WriteListEnd() && ok;
  ok = w.WriteListBegin("m_Rubies", "", static_cast<uint32_t>(m_Rubies.size())) && ok;
  for (const GxMessageRuby& r : m_Rubies) {
    ok = w.WriteListItemBegin() && ok;
    ok = w.Write("m_Text", r.m_Text) && ok;
    ok = w.Write("m_RubyCharWidth", r.m_RubyCharWidth) && ok;
    ok = w.Write("m_RubyUnderCharWidth", r.m_RubyUnderCharWidth) && ok;
    // m_BaseX and m_BaseLetters are not written. Load recomputes them with RebuildRubyBases.
    ok = w.Write("m_OffsetPos", r.m_OffsetPos) && ok;
    ok = w.WriteListItemEnd() && ok;
  }
  ok = w.WriteListEnd() && ok;
  ok = w.Write("m_TextRegionLeft", m_TextRegionLeft) && ok;
  ok = w.Write("m_TextRegionTop", m_TextRegionTop) && ok;
  ok = w.Write("m_TextRegionWidth", m_TextRegionWidth) && ok;
  ok = w.Write("m_TextRegionHeight", m_TextRegionHeight) && ok;
  ok = w.Write("m_TextFontIndex", m_TextFontIndex) && ok;
  ok = w.Write("m_RubyFontIndex", m_RubyFontIndex) && ok;
  ok = w.Write("m_TextFontSize", m_TextFontSize) && ok;
  ok = w.Write("m_RubyFontSize", m_RubyFontSize) && ok;
  ok = w.Write("m_LetterMarginWidth", m_LetterMarginWidth) && ok;
  ok = w.Write("m_RubyMarginHeight", m_RubyMarginHeight) && ok;
  ok = w.Write("m_TextTotalHeight", m_TextTotalHeight) && ok;
  ok = w.Write("m_ProcessPos", m_ProcessPos) && ok;
  ok = w.Write("m_RubyMode", m_RubyMode) && ok;
  ok = w.Write("m_CursorX", m_CursorX) && ok;
  ok = w.Write("m_CursorY", m_CursorY) && ok;
  ok = w.Write("m_TextColor", m_TextColor) && ok;
  ok = w.Write("m_ShadowColor", m_ShadowColor) && ok;
  ok = w.Write("m_ChangeColor", m_ChangeColor) && ok;
  ok = w.Write("m_VisibleText", m_VisibleText) && ok;
  ok = w.Write("m_UseShadow", m_UseShadow) && ok;
  ok = w.Write("m_EnableAutoClickWait", m_EnableAutoClickWait) && ok;
  ok = w.Write("m_ClickWaiting", m_ClickWaiting) && ok;
  ok = w.Write("m_ReadedFlag", m_ReadedFlag) && ok;
  ok = w.Write("m_IgnoreKinsoku", m_IgnoreKinsoku) && ok;
  ok = w.Write("m_DisenableAutoNewline", m_DisenableAutoNewline) && ok;
  ok = w.Write("m_WaitTimeLeft", m_WaitTimeLeft) && ok;
  return ok;
}

bool GxMessageLayout::Load(GxContentReaderBase& r) {
  ClearMessage();
  // The loops stop at the first error the reader records after this count.
  const int before = r.GetErrorCount();
  StoreText(r.ReadWString("m_Text"));
  uint32_t count = 0;
  r.ReadListBegin("m_ShowChars", count);
  m_ShowChars.reserve(count);
  for (uint32_t i = 0; i < count && r.GetErrorCount() == before; ++i) {
    GxMessageLetter l;
    r.ReadListItemBegin();
    r.Read("m_Char", l.m_Char);
    r.Read("m_OffsetPos", l.m_OffsetPos);
    r.Read("m_Color", l.m_Color);
    r.Read("m_ChangeColorFlag", l.m_ChangeColorFlag);
    r.ReadListItemEnd();
    m_ShowChars.push_back(l);
  }
  r.ReadListEnd();
  count = 0;
  r.ReadListBegin("m_Rubies", count);
  for (uint32_t i = 0; i < count && r.GetErrorCount() == before; ++i) {
    GxMessageRuby ruby;
    r.ReadListItemBegin();
    ruby.m_Text = r.ReadWString("m_Text");
    r.Read("m_RubyCharWidth", ruby.m_RubyCharWidth);
    r.Read("m_RubyUnderCharWidth", ruby.m_RubyUnderCharWidth);
    r.Read("m_OffsetPos", ruby.m_OffsetPos);
    r.ReadListItemEnd();
    m_Rubies.push_back(std::move(ruby));
  }
  r.ReadListEnd();
  r.Read("m_TextRegionLeft", m_TextRegionLeft);
  r.Read("m_TextRegionTop", m_TextRegionTop);
  r.Read("m_TextRegionWidth", m_TextRegionWidth);
  r.Read("m_TextRegionHeight", m_TextRegionHeight);
  r.Read("m_TextFontIndex", m_TextFontIndex);
  r.Read("m_RubyFontIndex", m_RubyFontIndex);
  r.Read("m_TextFontSize", m_TextFontSize);
  r.Read("m_RubyFontSize", m_RubyFontSize);
  r.Read("m_LetterMarginWidth", m_LetterMarginWidth);
  r.Read("m_RubyMarginHeight", m_RubyMarginHeight);
  r.Read("m_TextTotalHeight", m_TextTotalHeight);
  r.Read("m_ProcessPos", m_ProcessPos);
  r.Read("m_RubyMode", m_RubyMode);
  r.Read("m_CursorX", m_CursorX);
  r.Read("m_CursorY", m_CursorY);
  r.Read("m_TextColor", m_TextColor);
  r.Read("m_ShadowColor", m_ShadowColor);
  r.Read("m_ChangeColor", m_ChangeColor);
  r.Read("m_VisibleText", m_VisibleText);
  r.Read("m_UseShadow", m_UseShadow);
  r.Read("m_EnableAutoClickWait", m_EnableAutoClickWait);
  r.Read("m_ClickWaiting", m_ClickWaiting);
  r.Read("m_ReadedFlag", m_ReadedFlag);
  r.Read("m_IgnoreKinsoku", m_IgnoreKinsoku);
  r.Read("m_DisenableAutoNewline", m_DisenableAutoNewline);
  r.Read("m_WaitTimeLeft", m_WaitTimeLeft);
  // after loading the message counts as read, whatever was stored
  m_ReadedFlag = true;
  // a broken save must not leave the position outside the text, nor sizes
  // that would make a letter or a line as large as the whole number range
  m_ProcessPos = std::clamp<int32_t>(m_ProcessPos, 0, GetTextLength());
  // Example: a stored size of 1000000 becomes 4096.
  m_TextFontSize = std::clamp<int32_t>(m_TextFontSize, 0, 4096);
  m_RubyFontSize = std::clamp<int32_t>(m_RubyFontSize, 0, 4096);
  // This must follow the clamping, since it measures with m_TextFontSize.
  RebuildRubyBases();
  // The load succeeds only when the reader recorded no new error.
  if (r.GetErrorCount() == before) return true;
  // a broken save leaves an empty message rather than letters that belong
  // to no position of the text
  ClearMessage();
  return false;
}

// ---- the text window ----------------------------------------------------------------------

GxTextWindowLayout::GxTextWindowLayout(const GxTextSettings* settings)
    : GxTextLayout(GxTextLayoutKind::TextWindow, settings) {}

void GxTextWindowLayout::SetMessage(GxStringView text, bool ignoreKinsoku, bool noAutoNewline) {
  ClearMessage();
  StoreText(text);
  m_IgnoreKinsoku = ignoreKinsoku;
  m_DisenableAutoNewline = noAutoNewline;
  m_TextColor = Settings().m_SystemTextColor0;
  // The text window lays out the whole text at once. Letter waits and click waits play no part.
  LayoutAll();
}

// The return value of ProcessOne is ignored; only the end of the text stops the loop.
void GxTextWindowLayout::LayoutAll() {
  while (GetRemaining() > 0) ProcessOne();
}
