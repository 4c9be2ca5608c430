// AvgSound: the adventure layer's sounds. Music, the background voice, the
// four sound-effect channels and the four voice channels are started and
// stopped through here, so that every change also lands in the sound records
// of the user data (what a saved game restarts) and, in debug mode, as one
// line in debug.log. It also finds a voice file in the characters' voice
// folders. See docs/avg.md.
#pragma once

#include <cstdint>

#include "base/gxstring.h"

class GxGameSound;
class GxUserData;
class DBAvgChar;

class AvgSound {
 public:
  // Channel numbers of the game's channel table.
  static constexpr int kBgmChannels[2] = {0, 1};
  static constexpr int kBgvChannel = 2;
  static constexpr int kFirstSEChannel = 4;
  static constexpr int kFirstVoiceChannel = 10;
  static constexpr int kSlots = 4;

  // The channel table in use (null: nothing plays, every query says silent).
  static GxGameSound* Channels();

  // Writes a line to debug.log for every sound started or stopped (the
  // developer switch of the configuration).
  static void SetTrace(bool on);
  static bool IsTrace();

  // --- music ---
  // Records {path, count, 0, loop, fade} and starts it with crossfade;
  // with noRestart a record that already names the path changes nothing.
  static void PlayBGM(GxUserData& data, const GxString& path, int32_t playCount, uint32_t loopMs, int32_t fadeMs,
                      bool noRestart);
  static void StopBGM(GxUserData& data, int32_t fadeMs);
  static bool IsBGMPlaying();

  // --- background voice (channel 2) ---
  static void PlayBGV(GxUserData& data, const GxString& path, int32_t playCount, uint32_t loopMs, int32_t fadeMs);
  static void StopBGV(GxUserData& data, int32_t fadeMs);
  static bool IsBGVPlaying();

  // --- sound effects 0 to 3 (channels 4 to 7) ---
  static void PlaySE(GxUserData& data, int slot, const GxString& path, int32_t playCount, uint32_t loopMs,
                     int32_t fadeMs);
  static void StopSE(GxUserData& data, int slot, int32_t fadeMs);
  static void StopAllSE(GxUserData& data);
  static bool IsSEPlaying();

  // --- voices 0 to 3 (channels 10 to 13) ---
  // Plays once with the volume group of the character row.
  static void PlayVoice(GxUserData& data, int slot, const GxString& path, int32_t charRow, int32_t volumeGroup);
  static void StopVoice(GxUserData& data, int slot);
  // Stops voice channels 0 to 3 and empties their records.
  static void StopVoices(GxUserData& data);
  static bool IsVoicePlaying();
  // Stops the voice channels and plays each recorded voice again (the
  // message window's voice button).
  static void ReplayVoices(GxUserData& data, const DBAvgChar& chars);

  // The reset before a new game, a load or a replayed scene: the music when
  // asked, the background voice, all effects, all voices, channels 17 to 24,
  // every one-shot sound; the music restraint back to 100 %; every movie.
  static void StopAll(GxUserData& data, bool stopMusic);

  // A voice by name: for each character row from 1 on whose VoicePath is
  // neither empty nor "*", VoicePath + name, then with ".ogg", then with
  // ".wav"; the first file that exists (loose or in a pack) wins. False when
  // none does.
  static bool FindVoiceFile(const DBAvgChar& chars, const GxString& name, GxString& path, int32_t& charRow);
};
