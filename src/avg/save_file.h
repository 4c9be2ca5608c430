// Saved games: the layout of "gamedata%03d.gd" / "gamedata_quick.gd" (the
// play-through's fields, the script variables and the worker, the sounds,
// the scene of the adventure screen, the windows, the choice buttons, the
// extensions) with the resume record behind it, the header the save and
// load screens show, and the reset that starts a game or prepares a load.
// GxUserData::SaveGameData and LoadGameData are defined here. See
// docs/saves.md.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/gxstring.h"
#include "script/qor_anchor.h"

class GxContentReaderBase;
class GxContentWriterBase;
class GxGameSound;
class GxQor;
class GxQorWorker;
class GxTaskBase;
class GxTaskManage;
class GxUserData;

inline constexpr const char* kGameDataMagicBinary = "BGD";
inline constexpr const char* kGameDataMagicText = "TGD";
inline constexpr uint32_t kGameDataVersion = 100;
// The value that closes the resume record at the end of a saved game
// ("TESSRESM" as a big-endian number).
inline constexpr uint64_t kResumeRecordMark = 0x544553535245534Dull;

// What the saved-game operations reach besides GxUserData. The adventure
// layer fills it when it sets up its screen; a null engine, worker or
// sound falls back to the engine's own (GxScript(), the audio system).
class GxSaveContext {
 public:
  GxTaskManage* m_pTaskManage = nullptr;
  GxQor* m_pQor = nullptr;
  GxQorWorker* m_pWorker = nullptr;
  GxGameSound* m_pSound = nullptr;
  int m_ChoiceCount = 10;
  // After a layer was read, its pictures are made again from the names it
  // holds (off only where nothing may be opened, as in fuzzing).
  bool m_RestoreContents = true;
  // Each extension's WriteGameData / ReadGameData (the core's broadcast).
  std::function<bool(GxContentWriterBase&)> m_WriteExtensions;
  std::function<bool(GxContentReaderBase&)> m_ReadExtensions;
  // Each extension's WritePermanent / ReadPermanent.
  std::function<bool(GxContentWriterBase&)> m_WritePermanentExtensions;
  std::function<bool(GxContentReaderBase&)> m_ReadPermanentExtensions;
  // After the windows were read: the current letter margin and window
  // opacity are applied again (the configuration wins over the save).
  std::function<void()> m_OnWindowsLoaded;
  // After choice button k (1 .. n) was read: its text colour as when the
  // menu opens.
  std::function<void(int item, GxTaskBase* button)> m_OnSelectButtonLoaded;
  // The adventure screen's ResetScreen and the movie players' stop, for
  // ResetAdventureState.
  std::function<void()> m_ResetScreen;
  std::function<void()> m_StopMovies;
  // Tells the player a load was refused or a write failed (the screens
  // show it); the text is also in the error log.
  std::function<void(const GxString& message)> m_NotifyPlayer;

  GxQor* Qor() const;
  GxQorWorker* Worker() const;
  GxGameSound* Sound() const;
};

// The context of the process (set up by the adventure layer).
GxSaveContext& GxGetSaveContext();

// The texts the save and load screens show for a slot.
struct GxGameDataHeader {
  GxString m_SaveTime;
  GxString m_GameDataTitle;
  GxString m_RestoreSequence;
  GxString m_RestoreSubParam;
  uint32_t m_GameDataOption = 0;
  bool m_Valid = false;
};

// Reads only the header texts. A missing file, a wrong magic or a short
// read leaves the header invalid and gives false.
bool LoadGameDataHeader(const GxString& path, GxGameDataHeader& header);

// What loading a saved game would do, decided before anything changes:
// the file is whole (every value complete, lists and trees closed), and
// each frame of the saved worker can be placed in the current scenario.
struct GxGameDataCheck {
  bool m_Ok = false;
  bool m_HasResumeRecord = false;
  std::vector<GxQorAnchor> m_Anchors;       // per saved frame, bottom first
  std::vector<GxQorAnchorResult> m_Frames;  // where each resumes
  GxString m_SavedText;                      // the message on screen when saved
  GxString m_Message;                        // why it was refused (for the player)
};
bool CheckGameData(const std::vector<uint8_t>& bytes, const GxString& path, GxGameDataCheck& check,
                   const GxSaveContext& context);
// The same for a file (the newest version of a save still on its way to
// disk counts), against the process's scenario.
bool CheckGameData(const GxString& path, GxGameDataCheck& check);

// The save operations as free functions over a user data object (the
// member functions call these with the process's context).
bool SaveGameDataTo(GxUserData& data, const GxString& path, bool binary, GxSaveContext& context);
// The saved game as bytes (what SaveGameDataTo queues for writing).
bool SerializeGameData(GxUserData& data, bool binary, GxSaveContext& context, std::vector<uint8_t>& bytes);
bool LoadGameDataFrom(GxUserData& data, const GxString& path, bool full, GxSaveContext& context);
// The same from the file's bytes (path only names it in messages).
bool LoadGameDataBytes(GxUserData& data, const std::vector<uint8_t>& bytes, const GxString& path, bool full,
                       GxSaveContext& context);

// "permanent.dat" (permanent_file.cpp): the same writer, magic "BPD"/"TPD".
inline constexpr const char* kPermanentMagicBinary = "BPD";
inline constexpr uint32_t kPermanentVersion = 100;
class GxUserDataPerman;
bool SerializePermanent(const GxUserDataPerman& perman, bool binary, GxSaveContext& context, std::vector<uint8_t>& bytes);
// Reads permanent data from bytes into perman; what a broken file still
// holds whole (entries read before the damage) is kept.
bool ReadPermanentBytes(GxUserDataPerman& perman, const std::vector<uint8_t>& bytes, const GxString& path,
                        GxSaveContext& context);

// The reset of a game start and of every load: sounds and movies
// stopped, the user data, the adventure screen, the worker and the
// session variables back to a new game, the screen black.
void ResetAdventureState(GxUserData& data, bool stopMusic, GxSaveContext& context);

// The local time as the header shows it ("%04d/%02d/%02d %02d:%02d:%02d").
GxString GxSaveTimeText();
