// Sequences: a sequence is a screen of the game (boot, title, the adventure
// screen ...), a folder task that the task manager places into one of its two
// work slots. GxSeqBase clears the screen and starts itself; GxSeqTransitBase
// adds the cross-fade every screen uses when it comes in (the outgoing screen
// is captured and faded out over the incoming one, whose input waits until
// the fade ends). See docs/tasks.md.
#pragma once

#include <cstdint>

#include "task/task_folder.h"

class GxTaskActor;
struct DBUIModuleRow;
struct DBUILayoutRow;

// Sequence and transition constants.
enum : int32_t {
  SEQ_NO_SLOT = -1,
  SEQ_RENDER_CLEAR = 0,     // render parameter of the clear (list 0)
  SEQ_RENDER_TRANSIT = 1,   // render parameter of the cross-fade (list 9)
};

// Override bits of GxSeqBase::CanOperateUI.
enum : uint32_t {
  UIGATE_IGNORE_BUSY = 0x1,
  UIGATE_IGNORE_ENABLED = 0x2,
  UIGATE_IGNORE_ACTIONS = 0x4,
  UIGATE_IGNORE_MODAL = 0x8,
  UIGATE_IGNORE_NOT_RUNNING = 0x10,
  UIGATE_IGNORE_PENDING = 0x20,
};

class GxSeqBase : public GxTaskFolder {
 public:
  GxSeqBase(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {}, GxStringView localName = {},
            int32_t localIndex = 0);

  void OnSequenceLeave(int slot) override;
  void OnLinked(int reason) override;
  int Update(int step, int64_t delta) override;
  // the start step: sets the slot running (see docs/tasks.md)
  int UpdateInactive(int step, int64_t delta) override;
  // list 0, z 0, parameter 0: the clear at the start of every frame
  int PostUpdate(int step, int64_t delta) override;
  int Render(int param, int list) override;

  virtual int32_t GetWorkIndex() const { return m_WorkIndex; }
  virtual void SetWorkIndex(int32_t index) { m_WorkIndex = index; }
  // Whether a widget of this sequence may take input now; the bits relax
  // single conditions (UIGATE_*).
  virtual bool CanOperateUI(GxTaskActor* widget, uint32_t overrideBits);
  // the widget is enabled and not busy
  virtual bool IsUIEnabled(GxTaskActor* widget);
  // The four permission queries: the script may run; the UI state's
  // counters 1, 2 and 3 are 0.
  virtual bool CanRunScript();
  virtual bool IsPermission1();
  virtual bool IsPermission2();
  virtual bool IsPermission3();
  // The widget factory: a widget of the module's UI type under `parent`.
  // Widgets belong to the UI toolkit, which installs its factory with
  // SetWidgetFactory; without one nothing is made (null).
  virtual GxTaskActor* CreateUIByType(GxTaskFolder* parent, const DBUIModuleRow& module, const GxString& name,
                                      int32_t index);
  // The layout row's module from the UI module table (the manager's tables),
  // then CreateUIByType; a missing module logs
  // "UIモジュールデータ[%s]が見つかりません:%s" (module, sequence).
  virtual GxTaskActor* CreateUIByModule(GxTaskFolder* parent, const DBUILayoutRow& layout, const GxString& name,
                                        int32_t index);
  using WidgetFactory = GxTaskActor* (*)(GxSeqBase& seq, GxTaskFolder* parent, const DBUIModuleRow& module,
                                         const GxString& name, int32_t index);
  static void SetWidgetFactory(WidgetFactory factory);

  // Called on the system sequence when another sequence leaves its slot (the
  // dialogs that sequence owns close with it).
  virtual void OnOtherSequenceLeft(GxSeqBase* seq) {}

  // The work slot this sequence is in, or null.
  const struct GxSeqWorkSlot* GetSlot() const;
  bool IsSlotRunning() const;

 private:
  int32_t m_WorkIndex = SEQ_NO_SLOT;
};

// The state of one cross-fade (also the local transition of a layer).
class GxTransitParam {
 public:
  virtual ~GxTransitParam() = default;
  // m_Transit (GxBool), m_TransitTimeLeft, m_TransitTimeTotal (GxS32)
  virtual bool Save(GxContentWriterBase& writer) const;
  virtual bool Load(GxContentReaderBase& reader);
  // 1 when not running or the total is 0 or less, else (total - left) /
  // total clamped to 0 .. 1
  float GetProgress() const;

  bool m_Transit = false;
  int32_t m_TransitTimeLeft = 0;
  int32_t m_TransitTimeTotal = 0;
};

class GxSeqTransitBase : public GxSeqBase {
 public:
  GxSeqTransitBase(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {},
                   GxStringView localName = {}, int32_t localIndex = 0);

  // captures the screen for the pending transit sequence of the slot
  void OnSequenceLeave(int slot) override;
  int UpdateInactive(int step, int64_t delta) override;
  int PostUpdate(int step, int64_t delta) override;
  int Render(int param, int list) override;

  // Starts the fade-in: input (mouse, key input, key actions) waits until it ends.
  virtual bool StartTransit(int32_t lengthMs);
  virtual bool CancelTransit();
  virtual bool IsTransiting() const { return m_TransitParam.m_Transit; }
  // Draws the captured screen with alpha 1 - progress over the whole screen.
  virtual void DrawTransit();

  const GxTransitParam& GetTransitParam() const { return m_TransitParam; }
  GxTransitParam& GetTransitParam() { return m_TransitParam; }
  bool Save(GxContentWriterBase& writer) override;
  bool Load(GxContentReaderBase& reader) override;

 protected:
  GxTransitParam m_TransitParam;
};
