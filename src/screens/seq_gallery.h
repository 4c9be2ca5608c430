// The extra screens reached from the title: the picture gallery SeqCGMode
// with its viewer SeqCGModeView, the scene replay gallery SeqRPMode and the
// music room SeqBGMMode. The galleries show the entries of their tables
// page by page as thumbnail buttons; an entry opens once the permanent data
// records it (a picture of it was shown; its replay label was passed).
// See docs/screens.md.
#pragma once

#include <vector>

#include "screens/screen_base.h"
#include "task/seq_base.h"

struct GxNcOriginImage;

// What the two thumbnail galleries share: the 25 thumbnail buttons, the
// page buttons and their arrows, the unlock state and the drawing.
class GxSeqGallery : public GxSeqScreen {
 public:
  static constexpr int kButtons = 25;

  struct Entry {
    int32_t m_Row = 0;         // the table row (its ID)
    int32_t m_Group = 0;       // the page
    GxString m_Thumbnail;
    int32_t m_Pictures = 0;    // pictures of the entry (picture gallery)
    int32_t m_Shown = 0;       // of which shown
    uint32_t m_ShownBits = 0;  // a bit per picture column
    bool m_Unlocked = false;
  };

  int PostUpdate(int step, int64_t delta) override;
  int Render(int param, int list) override;
  int Update(int step, int64_t delta) override;

  // The entries of the page in table order (at most 25) on the buttons:
  // shown, valued with the row, enabled when unlocked; the rest hidden.
  void RefreshGalleryPage(int32_t page);
  int32_t GetPage() const { return m_Page; }
  int32_t GetPageCount() const { return m_PageCount; }
  const std::vector<Entry>& GetEntries() const { return m_Entries; }
  const Entry* FindEntry(int32_t row) const;
  // shown pictures x 100 / all pictures (0 without pictures)
  int32_t GetCompletion() const;

 protected:
  GxSeqGallery(GxTaskManage* manager, GxTaskBase* parent, GxStringView name, GxCoreServices* core,
               const char16_t* buttonName, const char16_t* background, const char16_t* thumbSet,
               const char16_t* lockedPlate, const char16_t* missingThumb);

  void OnEnter() override;
  int OnClick(GxTaskUIBase* sender, const GxString& name, const GxUIEvent& event) override;
  // Fills m_Entries from the table with the unlock state.
  virtual void CollectEntries() = 0;
  virtual void PlayMusic() = 0;
  virtual void OnBack() { ChangeSequenceByName(u"SeqTitle"); }
  virtual void OnEntryChosen(const Entry& entry) = 0;
  // the "%d/%d" of a picture entry; nothing for replays
  virtual bool ShowsCount() const { return false; }

  const char16_t* m_ButtonName;
  const char16_t* m_Background;
  const char16_t* m_ThumbSet;
  const char16_t* m_LockedPlate;
  const char16_t* m_MissingThumb;
  std::vector<Entry> m_Entries;
  int32_t m_Page = 1;
  int32_t m_PageCount = 0;
  int32_t m_Frame = 0;
};

class SeqCGMode : public GxSeqGallery {
 public:
  static constexpr const char16_t* kName = u"SeqCGMode";
  SeqCGMode(GxTaskManage* manager, GxTaskBase* parent, GxCoreServices* core);

  // The pictures of a table row that were shown, as column indices.
  static std::vector<int32_t> ShownPictures(const GxSeqScreen& screen, int32_t row);

 protected:
  void CollectEntries() override;
  void PlayMusic() override;
  void OnEntryChosen(const Entry& entry) override;
  bool ShowsCount() const override { return true; }
};

class SeqRPMode : public GxSeqGallery {
 public:
  static constexpr const char16_t* kName = u"SeqRPMode";
  SeqRPMode(GxTaskManage* manager, GxTaskBase* parent, GxCoreServices* core);

 protected:
  void OnEnter() override;
  void CollectEntries() override;
  void PlayMusic() override;
  void OnBack() override;
  void OnEntryChosen(const Entry& entry) override;
};

// The viewer of one picture gallery entry: its shown pictures one after
// another; a click, the decide key or a cursor key goes on, a right click
// or the cancel key goes back; a large picture can be dragged.
class SeqCGModeView : public GxSeqScreen {
 public:
  static constexpr const char16_t* kName = u"SeqCGModeView";
  SeqCGModeView(GxTaskManage* manager, GxTaskBase* parent, GxCoreServices* core);

  int Update(int step, int64_t delta) override;
  int OnLButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  int OnLButtonUp(float x, float y, uint32_t keyState) override;
  int OnRButtonDown(float x, float y, uint32_t keyState, int dbl) override;
  int OnMouseMove(float x, float y, uint32_t keyState) override;
  int OnKeyDown(uint32_t virtualKey, uint32_t keyData) override;
  int OnKeyAction(const GxKeyActionState& state, int step, int64_t delta) override;
  int OnUIEvent2(GxTaskBase* sender, const GxUIEvent& event) override;
  int OnUIEvent4(GxTaskBase* sender, const GxUIEvent& event) override;
  int OnUIEvent13(GxTaskBase* sender, const GxUIEvent& event) override;

  // Picture column `column` of the entry, fading in over fadeMs; placed and
  // panned by its placement code.
  bool ShowPicture(int32_t column, int32_t row, int32_t fadeMs);
  int32_t GetCurrentColumn() const { return m_Column; }
  GxTaskUIBase* GetEventCaller() const { return m_pCaller; }

  // A placement code ("LT", "RB|LT", ...) for a picture of the size: the
  // start and, when given, the end position. False when the text is no code.
  static bool ParsePlacement(GxStringView code, int32_t width, int32_t height, GxVector3& start, GxVector3& end,
                             bool& hasEnd);

 protected:
  void OnEnter() override;
  void OnLeave() override;

 private:
  // the next shown picture, or back to the gallery after the last
  void Advance();
  int Report(int32_t code, int32_t param = 0);
  GxTaskUIBase* m_pCaller = nullptr;
  int32_t m_Row = -1;
  int32_t m_Column = -1;
  std::vector<int32_t> m_Columns;
  bool m_Dragging = false;
  bool m_Dragged = false;
  float m_DragX = 0, m_DragY = 0;
  GxVector3 m_DragStart;
  bool m_KeyThisFrame = false;
};

class SeqBGMMode : public GxSeqScreen {
 public:
  static constexpr const char16_t* kName = u"SeqBGMMode";
  SeqBGMMode(GxTaskManage* manager, GxTaskBase* parent, GxCoreServices* core);

  int PostUpdate(int step, int64_t delta) override;
  int Render(int param, int list) override;

  int32_t GetTrackCount() const { return m_TrackCount; }
  int32_t GetCurrentTrack() const { return m_Current; }
  void SelectTrack(int32_t track);
  void NextTrack();
  void PreviousTrack();
  void PlayTrack();
  void StopTrack();

 protected:
  void OnEnter() override;
  int OnClick(GxTaskUIBase* sender, const GxString& name, const GxUIEvent& event) override;

 private:
  // the next (+1) or previous (-1) track with a ButtonIndex above 0
  int32_t Step(int32_t from, int32_t direction) const;
  void ShowState(bool playing);
  int32_t m_TrackCount = 0;
  int32_t m_Current = 0;
};
