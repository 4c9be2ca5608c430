/*
 * Plays a sound slot's effect together with the system voice of an ID, and installs this as the
 * task manager's hook. GxSystemVoiceCandidates filters the voice row by the user's settings, and
 * GxScreensPlaySystemSound plays what it returns before the slot's configured sound effect.
 */
#include "screens/system_sound.h"

#include "audio/audio_system.h"
#include "base/core_remainder.h"
#include "config/config.h"
#include "content/db_table.h"
#include "task/task_manage.h"

std::vector<GxString> GxSystemVoiceCandidates(GxCoreServices* core, int voiceID) {
  std::vector<GxString> out;
  const GxDBTables* tables = core ? core->GetTables() : nullptr;
  const GxUserConfig* user = core ? core->GetUserConfig() : nullptr;
  if (!tables || !user || !user->m_UseSystemVoice) return out;
  // IDs outside 0 to the table's highest ID give no voices.
  if (voiceID < 0 || voiceID > tables->systemVoice.GetHighestID()) return out;
  const DBSystemVoiceRow* row = tables->systemVoice.GetRow(voiceID);
  if (!row) return out;
  // Elements 1..23 are tried; element 0 is never offered.
  for (int n = 1; n < 24; ++n) {
    if (row->m_VoiceFileName[n].empty()) continue;
    // Elements at or beyond kVoiceIDs skip the activation check and are offered whenever named.
    if (n < GxUserConfig::kVoiceIDs && !user->m_SystemVoice_Activated[static_cast<size_t>(n)]) continue;
    out.push_back(row->m_VoicePath + row->m_VoiceFileName[n]);
  }
  return out;
}

void GxScreensPlaySystemSound(GxCoreServices* core, int sound, int voiceID) {
  GxGameSound& channels = GxGetAudioSystem().GetChannels();
  if (sound == 0) channels.StopChannel(GxGameSound::kChSystemVoice, 200);
  const std::vector<GxString> voices = GxSystemVoiceCandidates(core, voiceID);
  // a row that names no file (most widgets carry voice 0) is silence, not a
  // missing voice
  if (!voices.empty()) {
    const GxSystemConfig* sys = core ? core->GetSystemConfig() : nullptr;
    channels.PlaySystemVoice(voiceID, voices, sys && sys->IsDebugMode());
  }
  // Out-of-range slots such as -1 play no effect, but any voice above has already started.
  if (sound < 0 || sound >= GxSystemConfig::kSystemSoundSlots) return;
  const GxSystemConfig* sys = core ? core->GetSystemConfig() : nullptr;
  if (!sys) return;
  const GxString& file = sys->GetSystemSound(sound);
  if (!file.empty()) channels.PlaySystemSE(file, false);
}

void GxInstallScreensSystemSound(GxTaskManage* manager, GxCoreServices* core) {
  if (!manager) return;
  // The core pointer is captured in the hook and used on every later call.
  manager->SetSystemSoundHook([core](int sound, int voice) { GxScreensPlaySystemSound(core, sound, voice); });
}
