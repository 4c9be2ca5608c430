// The parts the system sequence shows on top of every screen: the quit and
// user dialogs with their buttons, the two notice panels, the help tip and
// the background-loading icon. These built-in parts draw plain panels and
// text; the UI toolkit can stand in its own widgets by deriving from them
// (SeqSystem::SetPartsMaker). See docs/tasks.md.
#pragma once

#include <cstdint>
#include <vector>

#include "task/task_actor.h"

// One notice: text, icon, how long it shows, its system sound (-1 none).
class GxNoticeParam {
 public:
  virtual ~GxNoticeParam() = default;
  virtual bool Save(GxContentWriterBase& writer) const;
  // a missing value keeps the fresh record's default
  virtual bool Load(GxContentReaderBase& reader);

  GxString m_Text;
  GxString m_IconName;
  int32_t m_IconAlign = 1;
  int32_t m_ShowTime = 1500;  // ms
  int32_t m_UISoundID = -1;
  int32_t m_NoticeID = 0;
  uint32_t m_TextColor = 0xFFFFFFFFu;
};

// A panel: a filled box with a frame and lines of text, drawn in render
// list 9 at its order (m_OrderZ).
class GxSystemPanel : public GxTaskActor {
 public:
  GxSystemPanel(GxTaskManage* manager, GxTaskBase* parent, GxStringView localName, float width, float height,
                float order);

  int PostUpdate(int step, int64_t delta) override;
  int Render(int param, int list) override;
  int32_t GetContentWidth() const override { return static_cast<int32_t>(m_Width); }
  int32_t GetContentHeight() const override { return static_cast<int32_t>(m_Height); }

  virtual void SetText(const GxString& text);
  const GxString& GetText() const { return m_Text; }
  void SetTextColor(uint32_t argb);
  void SetSize(float width, float height);
  // Notice panels: in from the top right, shown for the time, out to the right.
  virtual void ShowNotice(const GxNoticeParam& notice);
  // A modal panel takes every mouse button press while it is visible, so
  // nothing below it reacts.
  void SetModal(bool modal) { m_Modal = modal; }
  bool IsModal() const { return m_Modal; }
  int OnLButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  int OnRButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  int OnMButtonDown(float x, float y, uint32_t keyState, int dbl) override;

 protected:
  float m_Width, m_Height;
  GxString m_Text;
  uint32_t m_TextColor = 0xFFFFFFFFu;
  uint32_t m_FillColor = 0xE8182030u;
  uint32_t m_FrameColor = 0xFFA0B0D0u;
  bool m_Modal = false;
};

// A button of a system dialog: a box with a centred label that reports a
// press (UI event 1) to its listener when the left button goes down on it.
class GxSystemButton : public GxTaskActor {
 public:
  GxSystemButton(GxTaskManage* manager, GxTaskBase* parent, GxStringView localName, const GxString& label,
                 float x, float y, float width, float height, GxUIListenerBase* listener);

  int PostUpdate(int step, int64_t delta) override;
  int Render(int param, int list) override;
  int OnMouseMove(float x, float y, uint32_t keyState) override;
  int OnLButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  bool Hit(float x, float y) const;
  const GxString& GetLabel() const { return m_Label; }

 private:
  GxString m_Label;
  float m_Width, m_Height;
  bool m_Hover = false;
  GxUIListenerBase* m_pListener;
};

// The background-loading icon: a small turning square at the bottom right.
class GxSystemLoadingIcon : public GxTaskActor {
 public:
  GxSystemLoadingIcon(GxTaskManage* manager, GxTaskBase* parent, GxStringView localName);
  int Update(int step, int64_t delta) override;
  int PostUpdate(int step, int64_t delta) override;
  int Render(int param, int list) override;
};
