// The game's screens as the core starts them: before the system sequence
// is made, the screens install the system sound rule and the parts maker of
// the system dialogs; after it, they create their sequences under the root
// (after the modules' own; a module's sequence of a screen's name stands in
// for that screen) in their fixed order (SeqBoot, SeqTitle, SeqOpening, SeqConfig, SeqSave,
// SeqLoad, SeqQuickLoad, SeqCGMode, SeqCGModeView, SeqRPMode, SeqBGMMode,
// SeqDebug), so that the core's switch to "SeqBoot" finds the boot screen.
// See docs/screens.md.
#pragma once

class GxCoreServices;
class GxTaskFolder;
class GxTaskManage;

// Start-up step n, before the system sequence exists.
void GxScreensPrepare(GxTaskManage* manager, GxCoreServices* core);
// Start-up step n, after the system sequence: every screen under the root.
void GxCreateScreens(GxTaskFolder* root, GxCoreServices* core);
