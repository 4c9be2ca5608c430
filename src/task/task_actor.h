// GxTaskActor: a folder task with a visual state (position, scale, rotation,
// centre, colours, alpha, draw order, blend mode, visibility) and two queues
// of timed actions that animate it. Every visible thing of the engine is an
// actor: the layers and the UI widgets derive from it. See docs/tasks.md.
#pragma once

#include <cstdint>
#include <deque>

#include "task/action.h"
#include "task/task_folder.h"

// The visual state of an actor.
class GxActorVisualParam {
 public:
  virtual ~GxActorVisualParam() = default;
  virtual bool Save(GxContentWriterBase& writer) const;
  virtual bool Load(GxContentReaderBase& reader);
  bool operator==(const GxActorVisualParam& o) const;

  bool m_Visible = true;
  float m_OrderZ = 1000.0f;  // higher values are drawn later, on top
  int32_t m_Alpha = 255;
  GxFColor m_Color0{1, 1, 1, 1};  // the tint
  GxFColor m_Color1{0, 0, 0, 0};  // added to the colour
  GxVector3 m_Pos;                // relative to the parent, in the 1024 x 768 screen
  GxVector3 m_Scale{1, 1, 1};
  GxVector3 m_Rot;                // degrees about x, y, z
  GxVector3 m_CenterPos;          // centre of scaling and rotation, relative to the actor
  GxVector2 m_UVOffset;
  GxVector3 m_ShakeOffsetPos;     // the current shake displacement
  int32_t m_BlendMode = 2;
};

class GxTaskActor : public GxTaskFolder {
 public:
  static constexpr int kActionQueues = 2;

  GxTaskActor(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {}, GxStringView localName = {},
              int32_t localIndex = 0);

  // runs the actions with the step's time (delta / 1000 ms)
  int Update(int step, int64_t delta) override;
  GxVector3 GetPosition() const override { return m_Visual.m_Pos; }
  // m_Pos + the shake displacement + the parent's world position
  GxVector3 GetWorldPosition() const override;
  GxVector3 GetScale() const override { return m_Visual.m_Scale; }
  GxVector3 GetRotation() const override { return m_Visual.m_Rot; }
  GxVector3 GetCenter() const override { return m_Visual.m_CenterPos; }
  // the folder's values, the visual record, both queues ("m_ActionList"),
  // m_ActionPause
  bool Save(GxContentWriterBase& writer) override;
  bool Load(GxContentReaderBase& reader) override;

  virtual void Hide();
  virtual void Show();
  virtual bool IsVisible() const { return m_Visual.m_Visible; }
  virtual void SetOrderZ(float z);
  virtual float GetOrderZ() const { return m_Visual.m_OrderZ; }
  virtual void SetBlendMode(int32_t mode);
  virtual int32_t GetBlendMode() const { return m_Visual.m_BlendMode; }
  virtual void SetAlpha(int32_t alpha);
  virtual int32_t GetAlpha() const { return m_Visual.m_Alpha; }
  virtual void SetPosition(const GxVector3& pos);
  virtual void SetScaleValue(const GxVector3& scale);
  virtual void SetRotationValue(const GxVector3& rot);
  virtual void SetCenter(const GxVector3& center);
  virtual void SetUVOffset(float u, float v);
  virtual void SetColor0(float r, float g, float b, float a);
  // a = bits 24..31, r 16..23, g 8..15, b 0..7, each / 255
  virtual void SetColor0FromARGB(uint32_t argb);
  virtual GxFColor GetColor0() const { return m_Visual.m_Color0; }
  virtual void SetColor1(float r, float g, float b, float a);
  virtual GxFColor GetColor1() const { return m_Visual.m_Color1; }
  virtual int32_t GetContentWidth() const { return 0; }
  virtual int32_t GetContentHeight() const { return 0; }

  // What the input gate of a sequence asks of a widget; plain actors are
  // never busy, always enabled and of modal priority 0. The UI widgets
  // answer from their own state.
  virtual bool IsUIBusy() const { return false; }
  virtual bool IsUIEnabledInChain() const { return true; }
  virtual int32_t GetUIModalPriority() const { return 0; }
  // visible, and so are the actors above it
  virtual bool IsVisibleInChain() const;

  // --- actions ----------------------------------------------------------------
  // appends a copy with m_InitCompleted cleared (queue 0 or 1)
  void AddAction(int queue, const GxActionParam& action);
  // advances both queues by the budget; true while any action remains
  bool RunActions(int32_t budgetMs);
  // runs everything to its end at once (end events happen)
  void FinishActions();
  // empties both queues; nothing is applied
  void ClearActions();
  bool HasNoActions() const { return m_ActionQueue[0].empty() && m_ActionQueue[1].empty(); }
  const std::deque<GxActionParam>& GetActionQueue(int queue) const { return m_ActionQueue[queue & 1]; }

  // builders used across the engine (each appends one action)
  void AddWait(int queue, int32_t timeMs);
  void AddFadeIn(int queue, int32_t timeMs);
  void AddFadeOut(int queue, int32_t timeMs);
  void AddMove(const GxVector3& to, int32_t timeMs, uint32_t curve);
  void AddNudge(const GxVector3& offset);
  void AddHide();
  void AddSetColor0(float r, float g, float b);
  void AddDelayedPause();
  void AddDelayedPauseChildren();

  bool GetActionPause() const { return m_ActionPause; }
  void SetActionPause(bool pause) { m_ActionPause = pause; }
  const GxActorVisualParam& GetVisual() const { return m_Visual; }
  void SetShakeOffset(const GxVector3& offset);

 protected:
  // Applies one begun action with the eased progress v; `ends` is set in
  // the update in which its time runs out.
  void ApplyAction(GxActionParam& a, float v, bool ends);
  void BeginAction(GxActionParam& a);

  bool m_ActionPause = false;
  GxActorVisualParam m_Visual;
  std::deque<GxActionParam> m_ActionQueue[kActionQueues];
};
