// SeqSystem: the one sequence that never sits in a work slot. It is always
// updated and the first to see every event; it owns the quit confirmation
// and the user dialog, the notice pop-ups, the background-loading icon, the
// music restraint while voices play and the hook of the debug overlay.
// See docs/tasks.md.
#pragma once

#include <deque>
#include <functional>

#include "task/seq_base.h"
#include "task/system_ui.h"

// The debug overlay the system sequence draws on top of every screen, and
// the handler of the system sequence's keys (the debug tools supply both).
class GxDebugOverlayBase {
 public:
  virtual ~GxDebugOverlayBase() = default;
  // once per update step 0 while the overlay shows; true when its picture
  // changed
  virtual bool Update() { return false; }
  virtual void Draw(int x, int y) = 0;
  // a key offered to the system sequence; non-zero takes it
  virtual int OnKeyDown(uint32_t virtualKey, uint32_t keyData) { return 0; }
};

// Dialog kinds of OpenUserDialog.
enum : int32_t { USERDIALOG_YESNO = 1, USERDIALOG_OKCANCEL = 2, USERDIALOG_OK = 3 };

class SeqSystem : public GxSeqBase {
 public:
  // the owner name of the scenario's own dialog
  static constexpr const char16_t* kScenarioDialogOwner = u"SeqAvgMain_USERDIALOG";
  // The result of a user dialog: 1 for yes or ok, 0 for no or cancel.
  using DialogCallback = std::function<void(int result)>;
  // Makes the parts (the default makes the built-in ones of system_ui.h).
  using PartsMaker = std::function<void(SeqSystem& system)>;

  SeqSystem(GxTaskManage* manager, GxTaskBase* parent);

  static void SetPartsMaker(PartsMaker maker);
  static void MakeDefaultParts(SeqSystem& system);

  int Update(int step, int64_t delta) override;
  // list 9, parameter -1: the debug overlay
  int PostUpdate(int step, int64_t delta) override;
  int Render(int param, int list) override;
  void OnOtherSequenceLeft(GxSeqBase* seq) override;

  // answered by the sequence of work slot 0 (true when the slot is empty)
  bool CanOperateUI(GxTaskActor* widget, uint32_t overrideBits) override;
  bool IsUIEnabled(GxTaskActor* widget) override;
  bool CanRunScript() override;
  bool IsPermission1() override;
  bool IsPermission2() override;
  bool IsPermission3() override;

  // The quit confirmation: the first close opens "dlg_shutdown" and is
  // refused; a close while it shows goes through.
  int OnClose() override;
  // Escape and the function keys go to the overlay's key handler.
  int OnKeyDown(uint32_t virtualKey, uint32_t keyData) override;
  bool IsShutdownDialogOpen();
  void CloseShutdownDialog(bool sound);

  // "dlg_user" for the owner (a sequence name): kind 2 ok and cancel, 3 ok
  // alone, others yes and no. The dialog is modal one level up.
  bool OpenUserDialog(const GxString& owner, const GxString& text, int32_t kind, DialogCallback callback);
  // closes it without a result
  void CloseUserDialog(bool sound);
  bool IsUserDialogOpen();
  const GxString& GetUserDialogOwner() const { return m_UserDialogOwner; }

  // Notices: the system queue is this sequence's; the user queue lives in
  // the saved game (the adventure layer hands it over).
  void PushSystemNotice(const GxNoticeParam& notice) { m_SystemNotices.push_back(notice); }
  std::deque<GxNoticeParam>& GetSystemNotices() { return m_SystemNotices; }
  void SetUserNoticeQueue(std::deque<GxNoticeParam>* queue) { m_pUserNotices = queue; }
  void SetHoldUserNotices(bool hold) { m_HoldUserNotices = hold; }
  bool GetHoldUserNotices() const { return m_HoldUserNotices; }

  void SetDebugOverlay(GxDebugOverlayBase* overlay) { m_pOverlay = overlay; }
  // whether the overlay is drawn now
  bool IsOverlayShown() const;
  // A window close request (the quit dialog's yes button posts one).
  void SetCloseRequester(std::function<void()> request) { m_CloseRequester = std::move(request); }
  int32_t GetFrameCount() const { return m_FrameCount; }

  // The buttons of both dialogs report here.
  int OnUIEvent1(GxTaskBase* sender, const GxUIEvent& event) override;

  GxSystemPanel* GetPart(const char16_t* localName);

 private:
  GxSeqBase* SlotZero() const;
  void ShowDialog(GxSystemPanel* dialog, bool modal);
  void HideDialog(GxSystemPanel* dialog, bool sound);

  GxString m_UserDialogOwner;
  DialogCallback m_UserDialogCallback;
  std::deque<GxNoticeParam> m_SystemNotices;
  std::deque<GxNoticeParam>* m_pUserNotices = nullptr;
  bool m_HoldUserNotices = false;
  int32_t m_FrameCount = 0;
  GxDebugOverlayBase* m_pOverlay = nullptr;
  bool m_OverlayShown = false;
  std::function<void()> m_CloseRequester;
};
