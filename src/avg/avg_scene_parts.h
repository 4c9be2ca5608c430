// Two tasks of the playing screen's tree that are more than a plain layer:
// the proxy that runs a task tree belonging elsewhere inside the playing
// screen, and the layer that shows the old scene vanishing through a mask
// picture while a background changes. See docs/avg.md.
#pragma once

#include <cstdint>

#include "task/task_layer.h"

class GxTexture;

// Runs the children of a receiving task (named by a sequence name and a
// task name) as if they were its own: their update, post-update and the
// sequence enter and leave walks. Nothing happens without a receiving task.
class AvgTaskProxyMain : public GxTaskBase {
 public:
  AvgTaskProxyMain(GxTaskManage* manager, GxTaskBase* parent, GxStringView name);

  int Update(int step, int64_t delta) override;
  int PostUpdate(int step, int64_t delta) override;
  void ProxySequenceEnter();
  void ProxySequenceLeave();
  // the GxTaskBase values, m_ReceiveSequenceName, m_ReceiveTaskName
  bool Save(GxContentWriterBase& writer) override;
  // Looks both tasks up again: cleared when both names are empty or either
  // task is missing (logged).
  bool Load(GxContentReaderBase& reader) override;
  // Both names; false (and cleared) when either task is missing.
  bool SetReceiver(const GxString& sequenceName, const GxString& taskName);
  void Clear();

  const GxString& GetReceiveSequenceName() const { return m_ReceiveSequenceName; }
  const GxString& GetReceiveTaskName() const { return m_ReceiveTaskName; }
  GxTaskBase* GetReceiveTask() const { return m_pReceiveTask; }

 private:
  bool LookUp();

  GxString m_ReceiveSequenceName;
  GxString m_ReceiveTaskName;
  GxTaskBase* m_pReceiveSequence = nullptr;
  GxTaskBase* m_pReceiveTask = nullptr;
};

// "$BGTRANSIT": a render target of the logical screen that holds the scene
// captured before a background change. While the change runs it is drawn
// over everything with the mask rule: a pixel with mask red m keeps the
// alpha clamp(m - 510 p + 255, 0, 255) at progress p, so dark mask pixels
// vanish first. Without a mask every pixel counts as black (a plain fade).
class AvgBackgroundTransitLayer : public GxTaskLayer {
 public:
  AvgBackgroundTransitLayer(GxTaskManage* manager, GxTaskBase* parent, GxStringView name);
  ~AvgBackgroundTransitLayer() override;

  // The capture target (made on first use); null without a device.
  GxTexture* GetTarget();
  // The mask picture of the next change ("" for none); false when the file
  // cannot be loaded.
  bool SetMask(const GxString& file);
  void SetProgress(float progress) {
    m_Progress = progress;
    RequestRedraw();
  }
  int Render(int param, int list) override;

 private:
  void ReleaseMaskTexture();

  GxTexture* m_pMaskTexture = nullptr;
  float m_Progress = 0;
};

// "$NAMEIMAGE": the name plate picture, a layer under the name window. Layers
// draw before the widgets, so it goes into the widgets' render list just above
// the name window (one order above it), or the window's panel would cover it.
class AvgNameImageLayer : public GxTaskLayer {
 public:
  AvgNameImageLayer(GxTaskManage* manager, GxTaskBase* parent, GxStringView name);
  int PostUpdate(int step, int64_t delta) override;
};
