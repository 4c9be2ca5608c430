// A boot sequence for the engine-level test, loaded beside the real engine
// with LD_PRELOAD: before the engine's main runs it installs an extension
// module whose sequence "SeqBoot" shows the picture cg/boot.png on a layer
// at (200, 150) fading in over 500 ms. The engine exports its symbols, so
// this library links nothing of its own.
#include "core/core.h"
#include "core/core_remainder.h"
#include "task/seq_base.h"
#include "task/task_layer.h"

namespace {

class TestBoot : public GxSeqTransitBase {
 public:
  TestBoot(GxTaskManage* tm, GxTaskBase* root) : GxSeqTransitBase(tm, root, u"SeqBoot") {
    m_pLayer = new GxTaskLayer(tm, this, u"$BGLAYER:SeqBoot");
  }
  void OnSequenceEnter(int slot) override {
    GxSeqTransitBase::OnSequenceEnter(slot);
    m_pLayer->SetContentPicture(u"cg/boot.png", 0);
    m_pLayer->SetPosition(GxVector3{200, 150, 0});
    m_pLayer->SetAlpha(0);
    m_pLayer->AddFadeIn(0, 500);
  }

 private:
  GxTaskLayer* m_pLayer;
};

class TestModule : public GxCoreRemainder {
 public:
  GxString GetName() override { return u"TEST"; }
  void CreateSequences(GxTaskFolder* root) override { new TestBoot(root->GetManager(), root); }
};

__attribute__((constructor)) void Install() {
  static TestModule module;
  GxCore::Instance().SetRemainder(2, &module);
}

}  // namespace
