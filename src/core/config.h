// The engine's settings: GxSystemConfig (system/sysconf.ini, setting.ini and
// built-in constants; read once at start-up) and GxUserConfig (the player's
// choices, kept in userconf.dat in the save folder).
#pragma once

#include <cstdint>

#include "core/gxstring.h"

class GxCore;

class GxSystemConfig {
 public:
  GxSystemConfig() = default;
  virtual ~GxSystemConfig() = default;

  // system/sysconf.ini (loose or in a pack); also registers the packs it
  // names. False when the file cannot be read (not logged).
  bool LoadSystemIni();
  // setting.ini when it exists; false when it does not or cannot be read.
  bool LoadSettingIni();

  const GxString& GetAppTitle() const { return m_AppTitle; }
  const GxString& GetAppSaveDir() const { return m_AppSaveDir; }
  bool IsSaveToMyDocuments() const { return m_SaveToMyDocuments; }
  bool IsDebugMode() const { return m_DebugModeFlag; }
  bool IsDebugConsole() const { return m_DebugConsoleFlag; }
  bool IsAutoCompile() const { return m_AutoCompile; }
  bool IsSkipSlightError() const { return m_SkipSlightError; }
  bool IsCleanErrorLog() const { return m_CleanErrorLog; }
  bool IsSoundEngineXAudio2() const { return m_SoundEngineXAudio2; }
  void SetSoundEngineXAudio2(bool x) { m_SoundEngineXAudio2 = x; }

 private:
  GxString m_AppTitle = u"Tessaloom";
  GxString m_AppSaveDir = u"Tessaloom_SAVE";
  bool m_SaveToMyDocumentsIni = true;
  bool m_SaveToMyDocuments = true;
  bool m_DebugModeFlag = false;
  bool m_DebugConsoleFlag = false;
  bool m_AutoCompile = false;
  bool m_SkipSlightError = true;
  bool m_CleanErrorLog = false;
  bool m_SoundEngineXAudio2 = true;
};

class GxUserConfig {
 public:
  GxUserConfig() = default;
  virtual ~GxUserConfig() = default;

  bool Save(GxCore* core);
  bool Load(GxCore* core);

  int32_t m_ScreenMode = 0;
  int32_t m_SoundEngineMode = 0;
  int32_t m_EngineModeInUse = 0;
};
