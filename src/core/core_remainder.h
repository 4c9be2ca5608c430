// Extension modules of the core: what makes the generic core a game plugs
// in through up to three of these. Every operation's base does nothing and
// reports success.
#pragma once

#include "base/gxstring.h"

class GxCore;
class GxContentReaderBase;
class GxContentWriterBase;
class GxQorFunctionBinder;
class GxTaskFolder;
class GxSaveContext;
class GxConfigScreen;

class GxCoreRemainder {
 public:
  virtual ~GxCoreRemainder() = default;
  virtual GxString GetName() { return GxString(); }
  virtual void Initialize(GxCore* core) {}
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
