// SeqAvgLog: the message backlog. Shows the play-through's message log
// (GxUserData::m_MessageLog) a page of rows at a time, newest at the
// bottom, pages with the wheel and its buttons, replays the voices of a
// row, and goes back to the screen it came from. It never changes the log.
// See docs/saves.md.
#pragma once

#include <cstdint>

#include "task/seq_base.h"

class GxGameSound;
class GxTaskLayer;
class GxTaskUITextWindowFx;
class GxUIManage;
class GxUserData;

class SeqAvgLog : public GxSeqTransitBase {
 public:
  // rows: rows per page (the backlog page count, 5). The widgets come from
  // the UI layout rows of "$UI:SeqAvgLog"; ui and sound null: the engine's.
  SeqAvgLog(GxTaskManage* manager, GxTaskBase* parent, GxUserData* data, GxUIManage* ui, int rows = 5,
            GxGameSound* sound = nullptr);

  void OnSequenceEnter(int slot) override;
  void OnSequenceLeave(int slot) override;
  // never consume the input
  int OnMouseWheel(float x, float y, int delta, uint32_t keyState) override;
  int OnRButtonDown(float x, float y, uint32_t keyState, int dblClick) override;
  int OnUIEvent1(GxTaskBase* sender, const GxUIEvent& event) override;

  // Fills the rows from the first shown index.
  void RefreshRows();
  int32_t GetFirstIndex() const { return m_First; }
  // The largest first index: max(entries - rows, 0).
  int32_t GetLastFirstIndex() const;
  // The picture folder of the background ("cg/ui/" by default).
  void SetPictureFolder(const GxString& folder) { m_PictureFolder = folder; }

  GxTaskFolder* GetUIFolder() const { return m_pUI; }
  GxTaskLayer* GetBackground() const { return m_pBackground; }

 private:
  // Moves the first index by `by` within 0 .. last; true when it moved.
  bool Page(int32_t by);
  void PlayVoices(int row);
  // A click on "btn_back" when it may operate.
  void ClickBack();
  void Back();
  GxTaskUITextWindowFx* Row(int i) const;
  GxTaskBase* Widget(const char16_t* name, int32_t index) const;

  GxUserData* m_pData;
  GxUIManage* m_pUIManage;
  GxGameSound* m_pSound;
  int m_Rows;
  int32_t m_First = 0;
  GxTaskFolder* m_pRoot = nullptr;
  GxTaskFolder* m_pUI = nullptr;
  GxTaskLayer* m_pBackground = nullptr;
  GxString m_PictureFolder = u"cg/ui/";
};
