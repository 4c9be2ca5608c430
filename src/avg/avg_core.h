// AvgCore: the extension module that makes the core an adventure game. It
// owns the scenario commands (AvgBuiltin) and registers them with the script
// engine, registers the motion and image-set layer contents, and creates the
// playing screen (SeqAvgMain), which also becomes the script worker's text
// handler. The core installs it in extension slot 1. See docs/avg.md.
#pragma once

#include <memory>

#include "base/core_remainder.h"

class AvgBuiltin;
class SeqAvgMain;

class AvgCore : public GxModuleCoreBase {
 public:
  AvgCore();
  ~AvgCore() override;

  GxString GetName() override { return u"AVG"; }
  void Initialize(GxCoreServices* core) override;
  void Terminate() override;
  void BindBuiltins(GxQorFunctionBinder* binder) override;
  // Shared scope 3 for the adventure screens, then SeqAvgMain (the backlog,
  // SeqAvgLog, joins with the save system).
  void CreateSequences(GxTaskFolder* root) override;

  AvgBuiltin* GetBuiltin() const { return m_pBuiltin.get(); }
  SeqAvgMain* GetScreen() const { return m_pScreen; }

  // What the module makes besides SeqAvgMain in CreateSequences (the save
  // system adds the backlog's sequence here); called with the folder.
  using SequenceMaker = void (*)(GxTaskFolder* root, GxCoreServices* core);
  static void AddSequenceMaker(SequenceMaker maker);

 private:
  GxCoreServices* m_pCore = nullptr;
  std::unique_ptr<AvgBuiltin> m_pBuiltin;
  SeqAvgMain* m_pScreen = nullptr;
};
