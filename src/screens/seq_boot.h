// The first three screens of a run. SeqBoot decides whether the opening
// movie plays (it does unless none is configured or Control is held at
// start-up); SeqOpening plays it and lets a click, a right click or the
// decide and cancel keys skip it; SeqTitle shows the title menu from which
// the game, the load screen, the galleries, the configuration screen, the
// extra scenario and the quit confirmation are reached. See docs/screens.md.
#pragma once

#include "screens/screen_base.h"

class GxTaskUIBase;

class SeqBoot : public GxSeqScreen {
 public:
  static constexpr const char16_t* kName = u"SeqBoot";
  SeqBoot(GxTaskManage* manager, GxTaskBase* parent, GxCoreServices* core);
  int Update(int step, int64_t delta) override;

 protected:
  void OnEnter() override;

 private:
  bool m_Decided = false;
};

class SeqOpening : public GxSeqScreen {
 public:
  static constexpr const char16_t* kName = u"SeqOpening";
  SeqOpening(GxTaskManage* manager, GxTaskBase* parent, GxCoreServices* core);
  int Update(int step, int64_t delta) override;
  int OnLButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  int OnRButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  int OnKeyAction(const GxKeyActionState& state, int step, int64_t delta) override;
  int OnUIEvent2(GxTaskBase* sender, const GxUIEvent& event) override;
  GxTaskUIBase* GetEventCaller() const { return m_pCaller; }

 protected:
  void OnEnter() override;
  void OnLeave() override;
  int OnClick(GxTaskUIBase* sender, const GxString& name, const GxUIEvent& event) override;

 private:
  // event `code` on null_eventcaller when no dialog is open and the gate allows it
  int Skip(int32_t code);
  GxTaskUIBase* m_pCaller = nullptr;
  int32_t m_Updates = 0;
};

class SeqTitle : public GxSeqScreen {
 public:
  static constexpr const char16_t* kName = u"SeqTitle";
  SeqTitle(GxTaskManage* manager, GxTaskBase* parent, GxCoreServices* core);

 protected:
  void OnEnter() override;
  int OnClick(GxTaskUIBase* sender, const GxString& name, const GxUIEvent& event) override;
};
