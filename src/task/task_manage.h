// GxTaskManage: owns the task tree and runs it. It keeps the registries of
// task names and IDs, holds the system sequence and the two sequence work
// slots, switches sequences between frames, walks the tree for maintenance,
// update, post-update and every input event, and draws the ten render lists
// that the post-update pass fills. See docs/tasks.md.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "base/gxstring.h"
#include "task/listeners.h"
#include "task/render_list.h"

class GxCore;
class GxTaskBase;
class GxTaskFolder;
class GxSeqBase;
class GxSharedAssetManage;
class GxSurfaceBase;
class GxSurface;
struct GxDBTables;

// One sequence work slot (0 the primary, 1 the secondary).
struct GxSeqWorkSlot {
  GxSeqBase* m_pCurrent = nullptr;
  GxString m_CurrentName;
  int32_t m_CurrentParam1 = 0, m_CurrentParam2 = 0;
  bool m_Pending = false;       // a switch is requested
  bool m_Entered = false;       // the current sequence receives events
  bool m_Running = false;       // the current sequence finished its start
  bool m_Ready = false;         // set with entered; requests are refused while they differ
  bool m_EndRequested = false;  // the slot is emptied at the next pass
  GxSeqBase* m_pPending = nullptr;
  GxString m_PendingName;
  int32_t m_PendingParam1 = 0, m_PendingParam2 = 0;
  GxSeqBase* m_pPrevious = nullptr;
  GxString m_PreviousName;
  int32_t m_PreviousParam1 = 0, m_PreviousParam2 = 0;
};

// What the tasks need from the configuration; the application core fills it
// at start-up (tests fill it themselves).
struct GxTaskSettings {
  int32_t m_ScreenWidth = 1024, m_ScreenHeight = 768;
  uint32_t m_ScreenClearColor = 0xFF000000u;
  int32_t m_TransitionTime = 400;           // the screen cross-fade
  GxString m_ErrorPicture = u"cg/error.png";  // stands in for a missing picture
  std::array<GxString, 16> m_SystemSounds;  // "sounds/sys/push.wav" ...
  bool m_DebugConsole = false;              // the debug overlay is on
  bool m_SkipSlightError = true;
};

// The global UI state the widgets and sequences consult (the UI manager
// builds on it): the modal level and the four input counters.
struct GxTaskUIState {
  int32_t m_ModalLevel = 0;
  std::array<int32_t, 4> m_Counters{};  // 0: blocks all input; 1..3: the permission queries
};

class GxTaskManage : public GxTaskWindowListenerBase,
                     public GxTaskMouseListenerBase,
                     public GxTaskKeyInputListenerBase,
                     public GxTaskKeyActionListenerBase,
                     public GxTaskNetListenerBase {
 public:
  static constexpr int kRenderLists = 10;
  static constexpr int kRenderBanks = 2;
  static constexpr int kWorkSlots = 2;

  explicit GxTaskManage(GxCore* core = nullptr);
  // Deletes every task, children before their parents.
  ~GxTaskManage() override;
  GxTaskManage(const GxTaskManage&) = delete;
  GxTaskManage& operator=(const GxTaskManage&) = delete;

  GxCore* GetCore() const { return m_pCore; }
  GxTaskSettings& Settings() { return m_Settings; }
  const GxTaskSettings& Settings() const { return m_Settings; }
  GxTaskUIState& UIState() { return m_UIState; }
  // The game's table files (the UI module and layout tables); null until loaded.
  const GxDBTables* GetTables() const { return m_pTables; }
  void SetTables(const GxDBTables* tables) { m_pTables = tables; }

  // --- registries -------------------------------------------------------------
  GxTaskBase* FindTask(GxStringView name) const;
  GxTaskBase* FindTaskByID(int64_t id) const;
  bool RegisterTaskName(const GxString& name, GxTaskBase* task);
  void UnregisterTaskName(const GxString& name, GxTaskBase* task);
  bool RegisterTaskID(int64_t id, GxTaskBase* task);
  bool UnregisterTaskID(int64_t id, GxTaskBase* task);
  GxTaskBase* GetRoot() const { return m_pRoot; }
  int32_t GetLiveCount() const { return m_LiveCount; }
  GxSeqBase* GetSystemSequence() const { return m_pSystemSequence; }
  void SetSystemSequence(GxSeqBase* seq) { m_pSystemSequence = seq; }

  // --- sequences --------------------------------------------------------------
  bool ChangeSequence(GxTaskBase* task, int slot, int32_t param1, int32_t param2);
  bool ChangeSequenceByName(const GxString& name, int slot, int32_t param2);
  bool ChangeSequenceByName(const char16_t* name, int slot, int32_t param1, int32_t param2);
  const GxSeqWorkSlot& GetWorkSlot(int slot) const;
  // The sequence finished its start and gets Update and Render from now on.
  void SetWorkSlotRunning(int slot);
  // Empties the slot at the start of the next pass.
  void RequestEndSequence(int slot);
  void ApplySequenceChanges();
  void ReleaseEndedSlots();
  void EndAllSequences();
  bool IsSwitchPendingOrEndRequested() const;

  // --- one update step --------------------------------------------------------
  void MaintenancePass();
  void UpdateTasks(int step, int64_t delta);
  void PostUpdateTasks(int step, int64_t delta);
  int DispatchKeyActions(const GxKeyActionState& state, int step, int64_t delta);
  int DispatchDeviceAction(const GxDeviceActionRecord& record, int device, int slot, int step, int64_t delta);
  void SetStopStepping() { m_StopStepping = true; }
  void ClearStopStepping() {
    m_StopStepping = false;
    m_MoreStepsWanted = false;
  }
  bool IsStopStepping() const { return m_StopStepping; }
  // A task that makes progress with every step (skip mode passing pages)
  // asks for another update step in the same frame; the frame runs them up
  // to its step limit and draws once. Cleared with the stop flag at the
  // start of every step; it outweighs the stop flag.
  void RequestMoreSteps() { m_MoreStepsWanted = true; }
  bool IsMoreStepsWanted() const { return m_MoreStepsWanted; }

  // --- drawing ----------------------------------------------------------------
  GxTaskRenderManage& GetRenderList(int list) { return m_RenderLists[m_RenderBank][Clamp(list)]; }
  GxTaskRenderManage& GetRenderList(int bank, int list) { return m_RenderLists[bank & 1][Clamp(list)]; }
  int GetRenderBank() const { return m_RenderBank; }
  void ClearRenderLists(int bank);
  // Draws lists 0 to 9 of the current bank.
  void DrawRenderLists();
  // Draws the current scene into the target (for example the capture
  // texture): bank 1 is filled by a post-update pass with step 0 and delta
  // 0 and drawn there; no task is updated. False when the target cannot be
  // bound.
  bool CaptureScreen(GxSurfaceBase* target, GxSurface* depth = nullptr);

  // Drawing only what changed: a task whose picture changes calls
  // GxTaskBase::RequestRedraw. After the steps of a frame NeedsDraw tells
  // whether anything asked for it or the render lists differ from those
  // drawn last; DrawRenderLists clears the request.
  void RequestRedraw() { m_RedrawRequested = true; }
  bool IsRedrawRequested() const { return m_RedrawRequested; }
  bool NeedsDraw() const;

  // --- shared assets and system hooks ----------------------------------------
  void SetSharedAssetManage(GxSharedAssetManage* shared) { m_pShared = shared; }
  GxSharedAssetManage* GetSharedAssetManage() const { return m_pShared; }
  // System sounds of the configuration (0 "push.wav" ... 9); -1 none. The
  // default plays the sound file; the game's layer may install one that
  // also plays the system voice.
  using SystemSoundHook = std::function<void(int sound, int systemVoice)>;
  void SetSystemSoundHook(SystemSoundHook hook) { m_SystemSoundHook = std::move(hook); }
  void PlaySystemSound(int sound, int systemVoice = -1);

  // --- listeners (the fan-out of window events) --------------------------------
  int OnActivate() override;
  int OnDeactivate() override;
  int OnClose() override;
  int OnScreenModeChange(int oldMode, int newMode) override;
  int OnMouseMove(float x, float y, uint32_t keyState) override;
  int OnMouseWheel(float x, float y, int delta, uint32_t keyState) override;
  int OnLButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  int OnLButtonUp(float x, float y, uint32_t keyState) override;
  int OnRButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  int OnRButtonUp(float x, float y, uint32_t keyState) override;
  int OnMButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  int OnMButtonUp(float x, float y, uint32_t keyState) override;
  int OnKeyDown(uint32_t vk, uint32_t data) override;
  int OnKeyUp(uint32_t vk, uint32_t data) override;
  int OnKeyInput2(int a, int b) override;
  int OnKeyInput3(int a, int b, int c) override;
  int OnKeyAction(const GxKeyActionState& state, int step, int64_t delta) override;
  int OnDeviceAction(const GxDeviceActionRecord& record, int device, int slot, int step, int64_t delta) override;
  int OnNet0(int a) override;
  int OnNet1(int a) override;
  int OnNet2(int a, int b) override;
  int OnNet3(int a, int b) override;
  int OnNet4(int a, int b) override;

  // --- used by the tasks ---------------------------------------------------------
  void OnTaskCreated(GxTaskBase* task);
  void OnTaskDestroyed(GxTaskBase* task);
  void NoteUIEventQueue(GxTaskFolder* folder) { m_QueueFolders.insert(folder); }
  void ForgetUIEventQueue(GxTaskFolder* folder) { m_QueueFolders.erase(folder); }

 private:
  static int Clamp(int list) { return list < 0 ? 0 : list >= kRenderLists ? kRenderLists - 1 : list; }
  // Calls `call` on the system sequence, then the entered slots 1 and 0,
  // walking each subtree children first; the first non-zero result wins.
  int FanOut(uint32_t skip, uint32_t noDescend, const std::function<int(GxTaskBase*)>& call);
  void LeaveSlot(int slot, int leaveIndex);
  void DrawBank(int bank);

  GxCore* m_pCore;
  std::map<int64_t, GxTaskBase*> m_IDs;
  std::map<GxString, GxTaskBase*, std::less<>> m_Names;
  GxTaskBase* m_pRoot = nullptr;
  std::vector<GxTaskBase*> m_TopLevel;  // tasks without a parent, the root first
  int32_t m_LiveCount = 0;
  GxSeqBase* m_pSystemSequence = nullptr;
  std::array<GxSeqWorkSlot, kWorkSlots> m_Slots;
  bool m_StopStepping = false;
  bool m_MoreStepsWanted = false;
  GxTaskRenderManage m_RenderLists[kRenderBanks][kRenderLists];
  int m_RenderBank = 0;
  std::vector<GxRenderEntry> m_LastDrawn[kRenderLists];
  bool m_RedrawRequested = true;
  bool m_TearingDown = false;
  GxTaskSettings m_Settings;
  GxTaskUIState m_UIState;
  GxSharedAssetManage* m_pShared = nullptr;
  const GxDBTables* m_pTables = nullptr;
  SystemSoundHook m_SystemSoundHook;
  std::set<GxTaskFolder*> m_QueueFolders;
};
