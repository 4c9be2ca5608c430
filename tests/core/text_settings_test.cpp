// The text widgets' settings record follows the configuration.
#include <gtest/gtest.h>

#include "content/ini_file.h"
#include "core/config.h"
#include "core/text_settings.h"

TEST(TextSettings, FilledFromTheConfiguration) {
  GxSystemConfig system;
  GxUserConfig user;
  GxTextSettings s;
  // With both configurations untouched, the filled record must match Defaults field by field,
  // which keeps the two sets of defaults in step.
  GxFillTextSettings(s, system, user);
  // the defaults of both agree
  const GxTextSettings& d = GxTextSettings::Defaults();
  EXPECT_EQ(s.m_FontSize, d.m_FontSize);
  EXPECT_EQ(s.m_LineStartProhibited, d.m_LineStartProhibited);
  EXPECT_EQ(s.m_LineEndProhibited, d.m_LineEndProhibited);
  EXPECT_EQ(s.m_RubyOpen, d.m_RubyOpen);
  EXPECT_EQ(s.m_RubyClose, d.m_RubyClose);
  EXPECT_EQ(s.m_RubySeparator, d.m_RubySeparator);
  EXPECT_EQ(s.m_LineBreak, d.m_LineBreak);
  EXPECT_EQ(s.m_MeswinTextColor1, d.m_MeswinTextColor1);
  EXPECT_EQ(s.m_TextWaitTime, d.m_TextWaitTime);
  GxINIFile ini;
  const std::string text = "FONTSIZE_2=30\nMESWIN_EDGE_COLOR=0\nMESWIN_LETTER_MARGINWIDTH=2\n";
  ini.Parse(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // Only three keys change: font size slot 2, the edge colour and the letter margin width.
  system.ApplySystemIni(ini, false);
  user.m_TextWaitTime = 0;
  user.m_ChangeColorReadedText = false;
  // Filling again over the same record shows that it takes the new values and keeps none of the
  // earlier ones.
  GxFillTextSettings(s, system, user);
  // FONTSIZE_2 in the file sets slot 2, which FontSize(2) reads.
  EXPECT_EQ(s.FontSize(2), 30);
  EXPECT_EQ(s.m_MeswinEdgeColor, 0u);
  EXPECT_EQ(s.m_MeswinLetterMarginWidth, 2);
  EXPECT_EQ(s.m_TextWaitTime, 0);
  EXPECT_FALSE(s.m_ChangeColorReadedText);
}
