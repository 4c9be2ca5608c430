// The playing screen's built-in widgets, for games whose UI tables lack the
// adventure screen's rows: a message window, a name window and plain text
// choice buttons, so that a scenario still shows its text and holds on
// every message and choice. A game's own rows always win. See docs/avg.md.
#pragma once

#include <cstdint>

#include "base/gxstring.h"

class GxTaskManage;
class GxTaskBase;
class GxTaskUIBase;
class GxTaskUIMessageWindowFx;
class GxTaskUITextPanelFx;

GxTaskUIMessageWindowFx* AvgMakeDefaultMessageWindow(GxTaskManage* manager, GxTaskBase* parent, GxStringView name);
GxTaskUITextPanelFx* AvgMakeDefaultNameWindow(GxTaskManage* manager, GxTaskBase* parent, GxStringView name);
// Choice button k ("btn_select", local index k).
GxTaskUIBase* AvgMakeDefaultSelectButton(GxTaskManage* manager, GxTaskBase* parent, int32_t k);
