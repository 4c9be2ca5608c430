// The engine's settings: GxSystemConfig (system/sysconf.ini, setting.ini and
// built-in constants; read once at start-up) and GxUserConfig (the player's
// choices, kept in userconf.dat in the save folder).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/gxstring.h"

class GxCore;
class GxContentReaderBase;
class GxContentWriterBase;
class GxINIFile;
class DBKeyMap;
class DBVoiceVolume;
class DBAvgChar;

// Folder roles of the game folder (every path is folder + file name).
enum GxFolderRole {
  kFolderScripts, kFolderCG, kFolderBG, kFolderEV, kFolderName, kFolderStand, kFolderUI, kFolderTransition,
  kFolderExtras, kFolderData, kFolderMotion, kFolderMotionImageSet, kFolderUIImageSet, kFolderFonts, kFolderModels,
  kFolderModelTextures, kFolderModelExtras, kFolderModelShaders, kFolderBGM, kFolderSounds, kFolderSystemSounds,
  kFolderSE, kFolderBGV, kFolderTestSounds, kFolderVoices, kFolderBattleVoices, kFolderSystemVoices, kFolderMovies,
  kFolderCount
};

class GxSystemConfig {
 public:
  static constexpr int kFontCount = 6;
  static constexpr int kPackKeys = 32;
  static constexpr int kSystemSoundSlots = 16;

  GxSystemConfig();
  virtual ~GxSystemConfig() = default;

  // system/sysconf.ini (loose or in a pack, read silently); also registers
  // the packs it names (PACK_FILE_00 .. PACK_FILE_31, gaps skipped). False
  // when the file cannot be read.
  bool LoadSystemIni();
  // setting.ini when it exists (loose or in a pack); false when it does not
  // or cannot be read.
  bool LoadSettingIni();
  // The key reading itself, from an INI already loaded (tests, tools).
  void ApplySystemIni(const GxINIFile& ini, bool registerPacks);
  void ApplySettingIni(const GxINIFile& ini);

  // sysconf.ini
  const GxString& GetAppTitle() const { return m_AppTitle; }
  const GxString& GetAppSaveDir() const { return m_AppSaveDir; }
  int32_t GetFontSize(int i) const { return (i >= 0 && i < kFontCount) ? m_FontSize[i] : 0; }
  uint32_t GetSystemTextColor0() const { return m_SystemTextColor0; }
  uint32_t GetSystemTextColor1() const { return m_SystemTextColor1; }
  uint32_t GetSystemShadowColor() const { return m_SystemShadowColor; }
  uint32_t GetSystemEdgeColor() const { return m_SystemEdgeColor; }
  uint32_t GetMeswinTextColor0() const { return m_MeswinTextColor0; }
  uint32_t GetMeswinTextColor1() const { return m_MeswinTextColor1; }
  uint32_t GetMeswinShadowColor() const { return m_MeswinShadowColor; }
  uint32_t GetMeswinEdgeColor() const { return m_MeswinEdgeColor; }
  int32_t GetMeswinLetterMarginWidth() const { return m_MeswinLetterMarginWidth; }
  const GxString& GetMeswinTextBuiltinFontName() const { return m_MeswinTextBuiltinFontName; }
  uint32_t GetAvglogTextColor0() const { return m_AvglogTextColor0; }
  uint32_t GetAvglogTextColor1() const { return m_AvglogTextColor1; }
  uint32_t GetAvglogEdgeColor() const { return m_AvglogEdgeColor; }
  uint32_t GetSelectTextColor0() const { return m_SelectTextColor0; }
  uint32_t GetSelectTextColor1() const { return m_SelectTextColor1; }
  uint32_t GetSelectEdgeColorNA() const { return m_SelectEdgeColorNA; }
  const GxString& GetBgmNameTitle() const { return m_BgmNameTitle; }
  int32_t GetBgmLoopTitle() const { return m_BgmLoopTitle; }
  const GxString& GetBgmNameCGMode() const { return m_BgmNameCGMode; }
  int32_t GetBgmLoopCGMode() const { return m_BgmLoopCGMode; }
  const GxString& GetBgmNameRPMode() const { return m_BgmNameRPMode; }
  int32_t GetBgmLoopRPMode() const { return m_BgmLoopRPMode; }
  const GxString& GetBgmNameExtra() const { return m_BgmNameExtra; }
  int32_t GetBgmLoopExtra() const { return m_BgmLoopExtra; }
  const GxString& GetMovNameOpening() const { return m_MovNameOpening; }
  const GxString& GetLabelNameExtra() const { return m_LabelNameExtra; }
  const GxString& GetFileCGError() const { return m_FileCGError; }
  const GxString& GetFileCGBGDefault() const { return m_FileCGBGDefault; }
  // Pack file named by PACK_FILE_%02d (empty when absent).
  const GxString& GetPackFile(int i) const;

  // setting.ini
  bool IsSaveToMyDocuments() const { return m_SaveToMyDocuments; }
  bool IsDebugMode() const { return m_DebugModeFlag; }
  void SetDebugMode(bool on) { m_DebugModeFlag = on; }
  bool IsDebugConsole() const { return m_DebugConsoleFlag; }
  bool IsAutoCompile() const { return m_AutoCompile; }
  const GxString& GetTextEditorCommand() const { return m_TextEditorCommand; }
  bool IsSkipSlightError() const { return m_SkipSlightError; }
  void SetSkipSlightError(bool on) { m_SkipSlightError = on; }
  bool IsCleanErrorLog() const { return m_CleanErrorLog; }
  bool IsErrorStopNotFoundBGM() const { return m_ErrorStopNotFound_BGM; }
  bool IsErrorStopNotFoundBGV() const { return m_ErrorStopNotFound_BGV; }
  bool IsErrorStopNotFoundSE() const { return m_ErrorStopNotFound_SE; }
  bool IsErrorStopNotFoundVO() const { return m_ErrorStopNotFound_VO; }
  bool IsErrorStopNotFoundBG() const { return m_ErrorStopNotFound_BG; }
  bool IsErrorStopNotFoundEV() const { return m_ErrorStopNotFound_EV; }

  // Built-in values.
  const GxString& GetFolder(GxFolderRole role) const;
  // Slot 0..15 of the system sounds ("sounds/sys/push.wav" ...; 10..15 empty).
  const GxString& GetSystemSound(int slot) const;
  const GxString& GetQuickSaveFileName() const { return m_QuickSaveFileName; }
  uint32_t GetScreenClearColor() const { return 0xFF000000u; }
  // Default time arguments of scenario commands: 800, 1000, 400.
  int32_t GetDefaultDuration(int i) const;
  // ≪ ≫ ／ |
  const GxString& GetMarkerChars() const { return m_MarkerChars; }
  const GxString& GetSpeechOpeners() const { return m_SpeechOpeners; }
  const GxString& GetLineStartProhibited() const { return m_LineStartProhibited; }
  const GxString& GetLineEndProhibited() const { return m_LineEndProhibited; }
  int GetChoiceCount() const { return 10; }
  int GetBacklogCapacity() const { return 100; }
  int GetBacklogPageCount() const { return 5; }
  bool IsSoundEngineXAudio2() const { return m_SoundEngineXAudio2; }
  void SetSoundEngineXAudio2(bool x) { m_SoundEngineXAudio2 = x; }

 private:
  GxString m_AppTitle = u"Tessaloom";
  GxString m_AppSaveDir = u"Tessaloom_SAVE";
  std::array<int32_t, kFontCount> m_FontSize{11, 15, 23, 24, 22, 38};
  uint32_t m_SystemTextColor0 = 0xFFFFFFFF, m_SystemTextColor1 = 0xFFAAEEFF;
  uint32_t m_SystemShadowColor = 0x80000000, m_SystemEdgeColor = 0x80000000;
  uint32_t m_MeswinTextColor0 = 0xFFFFFFFF, m_MeswinTextColor1 = 0xFFAAEEFF;
  uint32_t m_MeswinShadowColor = 0x80000000, m_MeswinEdgeColor = 0x80000000;
  int32_t m_MeswinLetterMarginWidth = 4;
  GxString m_MeswinTextBuiltinFontName;
  uint32_t m_AvglogTextColor0 = 0xFFFFFFFF, m_AvglogTextColor1 = 0x80000000, m_AvglogEdgeColor = 0x80000000;
  uint32_t m_SelectTextColor0 = 0xFFFFFFFF, m_SelectTextColor1 = 0xFFAAEEFF, m_SelectEdgeColorNA = 0xFF808080;
  GxString m_BgmNameTitle;
  int32_t m_BgmLoopTitle = 0;
  GxString m_BgmNameCGMode;
  int32_t m_BgmLoopCGMode = 0;
  GxString m_BgmNameRPMode;
  int32_t m_BgmLoopRPMode = 0;
  GxString m_BgmNameExtra;
  int32_t m_BgmLoopExtra = 0;
  GxString m_MovNameOpening, m_LabelNameExtra;
  GxString m_FileCGError = u"cg/error.png";
  GxString m_FileCGBGDefault = u"cg/bg/黒.png";
  bool m_SaveToMyDocumentsIni = true;
  std::array<GxString, kPackKeys> m_PackFile;

  bool m_DebugModeFlag = false;
  bool m_DebugConsoleFlag = false;
  bool m_AutoCompile = false;
  bool m_SaveToMyDocuments = true;
  GxString m_TextEditorCommand;
  bool m_SkipSlightError = true;
  bool m_CleanErrorLog = false;
  bool m_ErrorStopNotFound_BGM = false, m_ErrorStopNotFound_BGV = false, m_ErrorStopNotFound_SE = false;
  bool m_ErrorStopNotFound_VO = false, m_ErrorStopNotFound_BG = false, m_ErrorStopNotFound_EV = false;

  std::array<GxString, kFolderCount> m_Folders;
  std::array<GxString, kSystemSoundSlots> m_SystemSounds;
  GxString m_QuickSaveFileName = u"gamedata_quick.gd";
  GxString m_MarkerChars = u"\u226A\u226B\uFF0F|";
  GxString m_SpeechOpeners = u"「（";
  GxString m_LineStartProhibited;
  GxString m_LineEndProhibited;
  bool m_SoundEngineXAudio2 = true;
};

// How the user configuration reaches the input layer (installed by the
// input layer or the core; without hooks key names map to 0 and nothing is
// registered).
struct GxKeyBindingHooks {
  int (*keyNameToCode)(const GxString& name) = nullptr;
  bool (*registerKey)(int action, int position, int code) = nullptr;
  void (*clearKeys)() = nullptr;
  void (*setInputSettings)(int first, int second) = nullptr;
};

class GxUserConfig {
 public:
  static constexpr int kVoiceIDs = 32;
  static constexpr int kKeyActions = 64;
  static constexpr int kKeysPerAction = 6;

  GxUserConfig() = default;
  virtual ~GxUserConfig() = default;

  // Everything except m_GameDataPage, m_LastGameDataFileNum, the key
  // bindings and the input settings back to its default.
  void SetDefaults();

  // userconf.dat in the core's save folder; the extension modules append
  // their own values. Defined as templates so that this header needs no
  // definition of GxCore.
  template <typename Core = GxCore>
  bool Save(Core* core) {
    return SaveToFile(core->GetSaveFolder() + u"userconf.dat",
                      [core](GxContentWriterBase* w) { return core->RemainderWriteUserConfig(w); });
  }
  template <typename Core = GxCore>
  bool Load(Core* core) {
    return LoadFromFile(core->GetSaveFolder() + u"userconf.dat",
                        [core](GxContentReaderBase* r) { return core->RemainderReadUserConfig(r); });
  }

  using WriteHook = std::function<bool(GxContentWriterBase*)>;
  using ReadHook = std::function<bool(GxContentReaderBase*)>;
  // Binary content, magic "BCD", version 100. False when the file cannot be
  // created or a write failed.
  bool SaveToFile(const GxString& path, const WriteHook& modules);
  // The same without waiting for the disk (a save screen's settings write):
  // the bytes go to the player-file writer's thread.
  bool QueueSaveToFile(const GxString& path, const WriteHook& modules);
  // The file's bytes.
  bool Serialize(const WriteHook& modules, std::vector<uint8_t>& bytes);
  // False without change when the file is missing, empty or of another
  // magic; otherwise reads in place and returns false on any read error.
  bool LoadFromFile(const GxString& path, const ReadHook& modules);
  // The fields alone, against any form (the content tool uses these).
  bool WriteFields(GxContentWriterBase& w) const;
  void ReadFields(GxContentReaderBase& r);

  // Key bindings from the key-map table: names converted to codes,
  // registered with the input layer, then the two input settings.
  void BuildKeyBindings(const DBKeyMap& keyMap);
  void ApplyKeyBindings();
  static void SetKeyBindingHooks(const GxKeyBindingHooks& hooks);
  // Entry i on when i is within the voice-volume table and its entry has
  // both SystemVoiceExist and SystemVoiceEnabled.
  void ResetSystemVoiceSwitches(const DBVoiceVolume& voiceVolume);

  // The music volume with the engine context's restraint percentage
  // (GxContext().m_BgmRestraint), or with a given one (0..100). The rules
  // are those of base/volume_rules.h, shared with the audio layer.
  float GetBgmVolume() const;
  int GetBgmAttenuation() const;
  float GetBgmVolume(float restrainPercent) const;
  int GetBgmAttenuation(float restrainPercent) const;
  int GetBgvAttenuation(bool muted) const;
  int GetSoundAttenuation() const;
  int GetMovieAttenuation() const;
  int GetSystemVoiceAttenuation() const;
  int GetVoiceAttenuation(int voiceVolumeID) const;
  int GetVoiceAttenuationByCharacter(const DBAvgChar& chars, int characterIndex) const;
  // Linear voice factor for the queued-buffer engine.
  float GetVoiceVolume(int voiceVolumeID) const;
  // hundredths of a decibel: trunc(100 - 100 x^0.2) * -96.
  static int Attenuation(double x);

  int32_t m_ScreenMode = 0;
  int32_t m_TextWaitTime = 60;
  int32_t m_TextLongWaitTime = 480;
  int32_t m_AutoWaitTime = 3000;
  int32_t m_TextWindowOpacity = 255;
  bool m_AllowSkipUnreadText = false;
  bool m_FastShowReadedText = true;
  bool m_ChangeColorReadedText = true;
  bool m_ChangeColorSelectedMenu = true;
  bool m_KeepAutoModeAfterSelect = false;
  bool m_KeepSkipModeAfterSelect = false;
  bool m_StopScreenSaver = true;
  bool m_VoiceStopTiming = false;
  bool m_WaitVoiceEndOnAutoMode = true;
  bool m_NoVoiceSkipMode = false;
  bool m_UseSystemVoice = true;
  int32_t m_SoundEngineMode = 0;
  int32_t m_EngineModeInUse = 0;  // not stored
  int32_t m_GameDataPage = 0;
  int32_t m_LastGameDataFileNum = -1;
  int32_t m_Volume_Master = 100;
  int32_t m_Volume_BGM = 80;
  int32_t m_Volume_BGV = 100;
  int32_t m_Volume_System = 100;
  int32_t m_Volume_Sound = 100;
  int32_t m_Volume_Movie = 100;
  int32_t m_Volume_RestrainBGM = 100;
  int32_t m_Volume_VoiceMaster = 100;
  int32_t m_Volume_SystemVoice = 100;
  std::array<int32_t, kVoiceIDs> m_Volume_Voice = MakeFilled<int32_t>(100);
  std::array<bool, kVoiceIDs> m_SystemVoice_Activated = MakeFilled<bool>(true);
  // Not stored: up to six key codes per key-map action, and the input
  // settings (the first two go to the input layer).
  std::array<std::array<int32_t, kKeysPerAction>, kKeyActions> m_KeyBindings{};
  std::array<int32_t, 3> m_InputSettings{0, -1, 50};
  int32_t m_AsyncThreadNum = 2;

 private:
  template <typename T>
  static std::array<T, kVoiceIDs> MakeFilled(T v) {
    std::array<T, kVoiceIDs> a;
    a.fill(v);
    return a;
  }
};
