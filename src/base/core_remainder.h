// Extension modules of the core: what makes the generic core a game plugs
// in through up to three of these. Every operation's base does nothing and
// reports success. The core hands each module what it may use of the core
// (GxCoreServices), so the modules, which sit below the core, never include
// it. See docs/architecture.md.
#pragma once

#include "base/gxstring.h"

class GxCoreServices;
class GxSystemConfig;
class GxUserConfig;
struct GxDBTables;
class GxTaskManage;
class GxUIManage;
class GxUserData;
class GxUserDataPerman;
class GxContentReaderBase;
class GxContentWriterBase;
class GxQorFunctionBinder;
class GxTaskFolder;
class GxSaveContext;
class GxConfigScreen;

// What the core offers its extension modules (GxCore implements it).
class GxCoreServices {
 public:
  virtual ~GxCoreServices() = default;
  virtual const GxString& GetSaveFolder() const = 0;
  virtual GxSystemConfig* GetSystemConfig() const = 0;
  virtual GxUserConfig* GetUserConfig() const = 0;
  virtual GxDBTables* GetTables() const = 0;
  virtual GxTaskManage* GetTaskManage() const = 0;
  virtual GxUIManage* GetUIManage() const = 0;
  virtual GxUserData* GetUserData() const = 0;
  virtual GxUserDataPerman* GetUserDataPerman() const = 0;
  // the main window has the focus / is minimised
  virtual bool IsActive() const = 0;
  virtual bool IsMinimized() const { return false; }
  // The modules' parts of the saved-game, permanent and settings files, in
  // slot order (results combined with AND).
  virtual bool RemainderWriteGameData(GxContentWriterBase* writer, GxSaveContext* context) = 0;
  virtual bool RemainderReadGameData(GxContentReaderBase* reader, GxSaveContext* context) = 0;
  virtual bool RemainderWritePermanent(GxContentWriterBase* writer) = 0;
  virtual bool RemainderReadPermanent(GxContentReaderBase* reader) = 0;

  // --- what the game's screens ask of the core (the bases do nothing) -----
  // The broadcasts around a new game, a load and the configuration screen
  // (a load's broadcast also switches work slot 0 back to the saved screen).
  virtual void RemainderOnNewGame() {}
  virtual void RemainderOnBeforeLoadGame() {}
  virtual int RemainderOnAfterLoadGame() { return 0; }
  virtual void RemainderOnConfigToScreen(GxConfigScreen* screen) {}
  virtual void RemainderOnConfigFromScreen(GxConfigScreen* screen) {}
  virtual void RemainderOnConfigDefault() {}
  // The frame timer: the next frame neither waits on stale time nor
  // catches up (after long blocking work); catch-up steps on or off.
  virtual void ResetFrameTimer() {}
  virtual void SetFrameCatchUp(bool on) {}
  // The text widgets' settings filled again from the configuration.
  virtual void RefreshTextSettings() {}
  // Display mode 0 (window) or 2 (full screen); false when it failed.
  virtual bool ChangeScreenMode(int mode) { return false; }
  // userconf.dat and permanent.dat written now (after a save to a slot).
  virtual bool SaveUserConfig() { return false; }
  virtual bool SavePermanent() { return false; }
};

class GxCoreRemainder {
 public:
  virtual ~GxCoreRemainder() = default;
  virtual GxString GetName() { return GxString(); }
  virtual void Initialize(GxCoreServices* core) {}
  virtual void Terminate() {}
  virtual void OnSystemReady() {}
  virtual void OnBeforeTerminate() {}
  virtual void BindBuiltins(GxQorFunctionBinder* binder) {}
  virtual void CreateSequences(GxTaskFolder* root) {}
  virtual void OnNewGame() {}
  virtual void OnBeforeLoadGame() {}
  virtual int OnAfterLoadGame() { return 0; }
  virtual void OnConfigToScreen(GxConfigScreen* screen) {}
  virtual void OnConfigFromScreen(GxConfigScreen* screen) {}
  virtual void OnConfigDefault() {}
  virtual bool WriteGameData(GxContentWriterBase* writer, GxSaveContext* context) { return true; }
  virtual bool ReadGameData(GxContentReaderBase* reader, GxSaveContext* context) { return true; }
  virtual bool WritePermanent(GxContentWriterBase* writer) { return true; }
  virtual bool ReadPermanent(GxContentReaderBase* reader) { return true; }
  virtual bool WriteUserConfig(GxContentWriterBase* writer) { return true; }
  virtual bool ReadUserConfig(GxContentReaderBase* reader) { return true; }
};

// The base of the game's modules (the adventure layer's AvgCore).
class GxModuleCoreBase : public GxCoreRemainder {};
