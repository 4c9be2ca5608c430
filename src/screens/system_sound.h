// The screens' system sounds: a click sound with the widget's system voice.
// Installed as the task manager's system-sound hook at start-up, so the
// system sequence's dialogs, the widgets and the screens all play through
// the same rule: for sound 0 the system-voice channel first fades out over
// 200 ms; the system voice of the ID plays (one of its files, for a
// character whose system voices are on); unless the sound is -1, the system
// sound file of that slot plays once. See docs/screens.md.
#pragma once

#include <vector>

#include "base/gxstring.h"

class GxCoreServices;
class GxTaskManage;

// The files a system voice may play: the row's VoicePath + VoiceFileName n
// for every element n (1..23) that is named and whose voice-volume ID n has
// its system voices on; empty when the player turned system voices off.
std::vector<GxString> GxSystemVoiceCandidates(GxCoreServices* core, int voiceID);
void GxScreensPlaySystemSound(GxCoreServices* core, int sound, int voiceID);
// Makes GxScreensPlaySystemSound the manager's system-sound hook.
void GxInstallScreensSystemSound(GxTaskManage* manager, GxCoreServices* core);
