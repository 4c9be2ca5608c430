// The save and load screens and the quick load. SeqSave and SeqLoad show
// ten pages of eight slots, each plate with the slot's thumbnail and two
// lines from its file's header; a plate asks for confirmation, then writes
// or reads the slot. SeqQuickLoad loads the quick-save file without any UI.
// The files themselves are the saves layer's (avg/save_file.h); the screens
// only decide which slot and draw what the headers say. See docs/screens.md.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "screens/screen_base.h"

class GxTexture;

class GxSeqSlotScreen : public GxSeqScreen {
 public:
  static constexpr int kPlates = 8;
  static constexpr int kPages = 10;

  struct Plate {
    std::unique_ptr<GxTexture> m_Thumbnail;
    bool m_Exists = false;
    GxString m_Line1;  // the header's date
    GxString m_Line2;  // the header's scene title
  };

  ~GxSeqSlotScreen() override;

  int PostUpdate(int step, int64_t delta) override;
  int Render(int param, int list) override;

  // slot = page x 8 + plate + 1 (page 0..9, plate 0..7)
  static int32_t SlotOf(int32_t page, int32_t plate) { return page * kPlates + plate + 1; }
  static GxString GameFileName(int32_t slot);   // "gamedata%03d.gd"
  static GxString ThumbFileName(int32_t slot);  // "thumb%03d.png"
  // Where plate i's thumbnail, texts and the "new" marker go.
  static void PlatePosition(int32_t plate, float& x, float& y);
  static void NewMarkPosition(int32_t plate, float& x, float& y);

  // Page buttons, plates, thumbnails, texts and tip_new for the current page.
  void RefreshPage();
  int32_t GetPage() const;
  const Plate& GetPlate(int32_t i) const { return m_Plates[static_cast<size_t>(i)]; }
  // The first text line of plate i as drawn.
  GxString PlateLine1(int32_t i) const;
  int32_t GetChosenSlot() const { return m_Chosen; }

 protected:
  GxSeqSlotScreen(GxTaskManage* manager, GxTaskBase* parent, GxStringView name, GxCoreServices* core, bool save);

  void OnEnter() override;
  void OnLeave() override;
  int OnClick(GxTaskUIBase* sender, const GxString& name, const GxUIEvent& event) override;
  // A plate was confirmed.
  virtual void OnConfirmed(int32_t slot) = 0;

  bool m_Save;
  int32_t m_Chosen = -1;
  std::array<Plate, kPlates> m_Plates;
};

class SeqSave : public GxSeqSlotScreen {
 public:
  static constexpr const char16_t* kName = u"SeqSave";
  SeqSave(GxTaskManage* manager, GxTaskBase* parent, GxCoreServices* core);

  // The game to the slot: the saved game, the thumbnail taken when the
  // menu was opened, the last-saved mark, then the settings and the
  // permanent data. False when the game could not be written.
  bool SaveSlot(int32_t slot);

 protected:
  void OnEnter() override;
  void OnConfirmed(int32_t slot) override;

 private:
  // the 128 x 96 thumbnail of the scene the adventure screen captured
  std::vector<uint8_t> m_ThumbPng;
};

class SeqLoad : public GxSeqSlotScreen {
 public:
  static constexpr const char16_t* kName = u"SeqLoad";
  SeqLoad(GxTaskManage* manager, GxTaskBase* parent, GxCoreServices* core);

 protected:
  void OnConfirmed(int32_t slot) override;
};

class SeqQuickLoad : public GxSeqScreen {
 public:
  static constexpr const char16_t* kName = u"SeqQuickLoad";
  SeqQuickLoad(GxTaskManage* manager, GxTaskBase* parent, GxCoreServices* core);
  int Update(int step, int64_t delta) override;

 protected:
  void OnEnter() override;
  void OnLeave() override;

 private:
  int32_t m_Updates = 0;
  bool m_Done = false;
};

// Loads a saved game file of the save folder and continues it in the
// screen it was saved in: the file is checked first (a broken one changes
// nothing and is reported), then the adventure state is reset including the
// music, the input forgotten, the file read and the saved screen entered.
bool GxScreensLoadGame(GxSeqScreen& screen, const GxString& path);
