// The settings record of the text widgets (fonts, colours, kinsoku tables,
// text speed), filled from the system and user configuration. The core
// fills it again whenever the player's settings may have changed; the
// widgets keep a pointer to it. See docs/text.md.
#pragma once

#include "ui/text_rules.h"

class GxSystemConfig;
class GxUserConfig;

void GxFillTextSettings(GxTextSettings& out, const GxSystemConfig& system, const GxUserConfig& user);
