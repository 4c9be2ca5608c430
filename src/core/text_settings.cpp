/*
 * Copies font sizes, message-window and system text colours, ruby and line-break markers and
 * kinsoku tables from the system configuration, and text speed and read-text options from the user
 * configuration, into one settings record.
 */
#include "core/text_settings.h"

#include "core/config.h"

void GxFillTextSettings(GxTextSettings& out, const GxSystemConfig& system, const GxUserConfig& user) {
  for (int i = 0; i < GxTextSettings::kFontCount; ++i) out.m_FontSize[i] = system.GetFontSize(i);
  out.m_MeswinTextColor0 = system.GetMeswinTextColor0();
  out.m_MeswinTextColor1 = system.GetMeswinTextColor1();
  out.m_MeswinShadowColor = system.GetMeswinShadowColor();
  out.m_MeswinEdgeColor = system.GetMeswinEdgeColor();
  out.m_MeswinLetterMarginWidth = system.GetMeswinLetterMarginWidth();
  out.m_SystemTextColor0 = system.GetSystemTextColor0();
  out.m_SystemTextColor1 = system.GetSystemTextColor1();
  out.m_SystemShadowColor = system.GetSystemShadowColor();
  out.m_SystemEdgeColor = system.GetSystemEdgeColor();
  const GxString& markers = system.GetMarkerChars();  // ≪ ≫ ／ |
  // With fewer than four marker characters the four marker fields keep whatever the record held
  // before, so a refill does not clear them.
  if (markers.size() >= 4) {
    out.m_RubyOpen = markers[0];
    out.m_RubyClose = markers[1];
    out.m_RubySeparator = markers[2];
    out.m_LineBreak = markers[3];
  }
  out.m_LineStartProhibited = system.GetLineStartProhibited();
  out.m_LineEndProhibited = system.GetLineEndProhibited();
  out.m_TextWaitTime = user.m_TextWaitTime;
  out.m_TextLongWaitTime = user.m_TextLongWaitTime;
  out.m_FastShowReadedText = user.m_FastShowReadedText;
  out.m_ChangeColorReadedText = user.m_ChangeColorReadedText;
}
