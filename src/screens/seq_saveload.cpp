/*
 * Implements the save and load slot screens, the quick load and the routine that loads a saved
 * game. GxSeqSlotScreen keeps eight plates for the current page. RefreshPage fills m_Plates from
 * each slot's thumbnail and header, Render draws from m_Plates, and OnClick turns a plate click
 * into a yes/no dialog whose callback calls the subclass's OnConfirmed. SeqSave captures its
 * thumbnail PNG on entry, before the shared OnEnter runs, and on confirmation writes the game file
 * and then the thumbnail. SeqLoad and SeqQuickLoad both go through GxScreensLoadGame, which checks
 * the file before anything of the running game is reset.
 */
#include "screens/seq_saveload.h"

#include "audio/audio_system.h"
#include "avg/save_file.h"
#include "avg/seq_avg_main.h"
#include "avg/user_data.h"
#include "avg/user_data_perman.h"
#include "base/core_remainder.h"
#include "base/log.h"
#include "config/config.h"
#include "graphics/draw2d.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "graphics/thumbnail.h"
#include "screens/screen_draw.h"
#include "task/seq_system.h"
#include "task/task_manage.h"
#include "thread/player_files.h"
#include "ui/ui_base.h"

namespace {

// Widget names of the ten page buttons, indexed by page. OnClick matches a clicked name against
// them, and RefreshPage sets the value of the current page's button on and the rest off.
constexpr const char16_t* kPageButtons[GxSeqSlotScreen::kPages] = {u"b01", u"b02", u"b03", u"b04", u"b05",
                                                                   u"b06", u"b07", u"b08", u"b09", u"b10"};
// Dialog IDs handed to OpenUserDialog, one per screen kind.
constexpr const char16_t* kLoadConfirm = u"SeqLoad_LOADCONFIRM";
constexpr const char16_t* kSaveConfirm = u"SeqSave_SAVECONFIRM";

}  // namespace

// --- what both screens share ----------------------------------------------------------------

GxSeqSlotScreen::GxSeqSlotScreen(GxTaskManage* tm, GxTaskBase* parent, GxStringView name, GxCoreServices* core,
                                 bool save)
    : GxSeqScreen(tm, parent, name, core), m_Save(save) {}

GxSeqSlotScreen::~GxSeqSlotScreen() = default;

// The slot is zero-padded to three digits, so slot 7 gives gamedata007.gd and thumb007.png.
GxString GxSeqSlotScreen::GameFileName(int32_t slot) { return GxFormat(u"gamedata%03d.gd", slot); }
GxString GxSeqSlotScreen::ThumbFileName(int32_t slot) { return GxFormat(u"thumb%03d.png", slot); }

// Plates fill columns of four. i / 4 picks the column, 484 px apart, and i % 4 picks the row, 131
// px apart. Plate 5 lands at x = 1*484+52 = 536, y = 1*131+150 = 281.
void GxSeqSlotScreen::PlatePosition(int32_t i, float& x, float& y) {
  x = static_cast<float>((i / 4) * 484 + 52);
  y = static_cast<float>((i % 4) * 131 + 150);
}

// The same grid as PlatePosition, shifted 394 px right and 1 px down, so plate 5's marker sits at
// (930, 282).
void GxSeqSlotScreen::NewMarkPosition(int32_t i, float& x, float& y) {
  x = static_cast<float>((i / 4) * 484 + 446);
  y = static_cast<float>((i % 4) * 131 + 151);
}

// The page is kept in the user config, so it survives leaving the screen. A stored value outside
// 0..9 falls back to page 0 instead of indexing past kPageButtons.
int32_t GxSeqSlotScreen::GetPage() const {
  const int32_t page = UserConfig().m_GameDataPage;
  return page >= 0 && page < kPages ? page : 0;
}

void GxSeqSlotScreen::OnEnter() {
  ShowBackground(m_Save ? u"bg_save.png" : u"bg_load.png");
  AddImageSet(u"ui_saveload.gis");
  GxGameSound& sound = GxGetAudioSystem().GetChannels();
  // Fades out the four channels from kChChar0 on.
  for (int ch = GxGameSound::kChChar0; ch < GxGameSound::kChChar0 + 4; ++ch) sound.StopChannel(ch, 500);
  // No slot is chosen on entry, and slots start at 1. A confirmation callback still pending from
  // an earlier visit compares its slot with m_Chosen and does nothing.
  m_Chosen = -1;
  RefreshPage();
  StopSkipAndAuto();
  // User notices are held while the screen is open and released again in OnLeave. The two calls
  // must stay paired.
  if (SeqSystem* sys = System()) sys->SetHoldUserNotices(true);
}

void GxSeqSlotScreen::OnLeave() {
  if (SeqSystem* sys = System()) sys->SetHoldUserNotices(false);
  // Thumbnail textures are freed on leave; the RefreshPage of the next OnEnter loads them again.
  for (Plate& p : m_Plates) p.m_Thumbnail.reset();
}

void GxSeqSlotScreen::RefreshPage() {
  const int32_t page = GetPage();
  for (int p = 0; p < kPages; ++p)
    if (GxTaskUIBase* b = Widget(kPageButtons[p])) b->SetValue(p == page);
  GxUserConfig& user = UserConfig();
  const GxString& folder = m_pCore ? m_pCore->GetSaveFolder() : GxString();
  for (int i = 0; i < kPlates; ++i) {
    Plate& plate = m_Plates[static_cast<size_t>(i)];
    const int32_t slot = SlotOf(page, i);
    // Each plate is emptied first, so a slot that turns out empty shows no picture or text left
    // from the previous page.
    plate.m_Thumbnail.reset();
    plate.m_Line1.clear();
    plate.m_Line2.clear();
    std::vector<uint8_t> png;
    // the thumbnail read as the player file it is (a save still on its way
    // to disk counts); a missing one leaves the plate without picture
    if (GxReadPlayerFile(folder + ThumbFileName(slot), png, 4u << 20) && !png.empty()) {
      // The read is capped at 4 MiB (4u << 20). If the texture cannot be created from the bytes,
      // the unique_ptr drops it and the plate stays without a picture.
      auto tex = std::make_unique<GxTexture>();
      if (tex->CreateFromResource(ThumbFileName(slot), png.data(), static_cast<uint32_t>(png.size())))
        plate.m_Thumbnail = std::move(tex);
    }
    GxGameDataHeader header;
    // A slot counts as existing only when its header loads and reports itself valid. Both text
    // lines come from that header.
    plate.m_Exists = LoadGameDataHeader(folder + GameFileName(slot), header) && header.m_Valid;
    if (plate.m_Exists) {
      plate.m_Line1 = header.m_SaveTime;
      plate.m_Line2 = header.m_GameDataTitle;
    } else if (slot == user.m_LastGameDataFileNum) {
      user.m_LastGameDataFileNum = -1;
    }
    // All plate widgets share one name and are told apart by index i, the same index OnClick reads
    // back through GetLocalIndex.
    if (GxTaskUIBase* w = Widget(u"btn_fileplate", i)) {
      // the load screen offers only slots with a game in them
      if (!m_Save) w->SetEnabled(plate.m_Exists);
      else w->SetEnabled(true);
    }
  }
  if (GxTaskUIBase* tip = Widget(u"tip_new")) {
    const int32_t last = user.m_LastGameDataFileNum;
    // The last-saved mark is a 1-based slot, so plate = slot - 1 - page*8. Slot 13 on page 1 gives
    // plate 4. On page 0 it gives 12, which is out of range, so the marker hides.
    const int32_t plate = last - 1 - page * kPlates;
    // last > 0 also rules out the -1 that stands for no known save.
    if (last > 0 && plate >= 0 && plate < kPlates && m_Plates[static_cast<size_t>(plate)].m_Exists) {
      float x = 0, y = 0;
      NewMarkPosition(plate, x, y);
      // Only x and y move; the widget keeps its own z.
      tip->SetPosition(GxVector3{x, y, tip->GetPosition().z});
      tip->Show();
    } else {
      tip->Hide();
    }
  }
  RequestRedraw();
}

GxString GxSeqSlotScreen::PlateLine1(int32_t i) const {
  const Plate& p = m_Plates[static_cast<size_t>(i)];
  const int32_t slot = SlotOf(GetPage(), i);
  // An existing slot shows its save time followed by the three-digit slot number. An empty slot
  // shows fixed text with the same number.
  return p.m_Exists ? GxFormat(u"%s    No.%03d", p.m_Line1, slot) : GxFormat(u"データがありません    No.%03d", slot);
}

// Returns 1 when the click was a page button, a plate or the back button, and 0 for any other
// name.
int GxSeqSlotScreen::OnClick(GxTaskUIBase* sender, const GxString& name, const GxUIEvent&) {
  for (int p = 0; p < kPages; ++p) {
    if (name != kPageButtons[p]) continue;
    // The config is written before RefreshPage, so that GetPage inside it already returns the new
    // page.
    UserConfig().m_GameDataPage = p;
    RefreshPage();
    return 1;
  }
  if (name == u"btn_fileplate") {
    // one confirmation at a time
    if (IsUserDialogOpen() || !sender) return 1;
    // The slot comes from the current page and the widget's local index. Index 2 on page 3 is slot
    // 3*8+2+1 = 27.
    const int32_t slot = SlotOf(GetPage(), sender->GetLocalIndex());
    if (!m_Save && !m_Plates[static_cast<size_t>(sender->GetLocalIndex() & 7)].m_Exists) return 1;
    // The slot is both stored and captured by the callback. The callback acts only while the two
    // still agree, so an answer given after the choice changed or after re-entry does nothing.
    m_Chosen = slot;
    OpenUserDialog(m_Save ? kSaveConfirm : kLoadConfirm, m_Save ? u"セーブしますか？" : u"ロードしますか？",
                   USERDIALOG_YESNO, [this, slot](int yes) {
                     if (yes && m_Chosen == slot) OnConfirmed(slot);
                   });
    return 1;
  }
  if (name == u"btn_back") {
    // Tells the previous screen whether it is being returned to from the save screen or from the
    // load screen.
    ReturnToPrevious(m_Save ? SCREEN_ENTER_FROM_SAVE : SCREEN_ENTER_FROM_LOAD);
    return 1;
  }
  return 0;
}

int GxSeqSlotScreen::PostUpdate(int step, int64_t delta) {
  const int r = GxSeqScreen::PostUpdate(step, delta);
  // Each update queues this screen on the screen draw list with kScreenDrawParam. Render then
  // receives that param and draws the plates; any other param goes to the base Render.
  if (GetManager()) GetManager()->GetRenderList(kScreenDrawList).Add(0, this, 0.0f, kScreenDrawParam);
  return r;
}

int GxSeqSlotScreen::Render(int param, int list) {
  if (param != kScreenDrawParam) return GxSeqScreen::Render(param, list);
  GxGDIFontMap* font = GxScreenFont(0);
  const uint32_t shadow = SystemConfig().GetSystemShadowColor();
  for (int i = 0; i < kPlates; ++i) {
    const Plate& p = m_Plates[static_cast<size_t>(i)];
    float x = 0, y = 0;
    PlatePosition(i, x, y);
    if (p.m_Thumbnail) {
      GxTexture* t = p.m_Thumbnail.get();
      // The whole texture is the source rectangle, drawn at scale 1 at the plate's corner.
      const GxGfxFRect src{0, 0, static_cast<float>(t->GetImageWidth()), static_cast<float>(t->GetImageHeight())};
      GxDraw2D::DrawSprite(t, x, y, src, GxGfxVec2{1, 1}, GxGfxVec3{}, GxGfxVec2{}, GxGfxVec2{}, 0xFFFFFFFFu, 0, 2);
    }
    // Both texts start 152 px right of the plate's corner, and the second line sits 30 px below
    // the first.
    GxScreenDrawText(font, PlateLine1(i), x + 152, y + 4, 0xFFFFFFFFu, shadow);
    GxScreenDrawText(font, p.m_Line2, x + 152, y + 34, 0xFFFFFFFFu, shadow);
  }
  return 0;
}

// --- SeqSave ------------------------------------------------------------------------------------

SeqSave::SeqSave(GxTaskManage* tm, GxTaskBase* parent, GxCoreServices* core)
    : GxSeqSlotScreen(tm, parent, kName, core, true) {}

void SeqSave::OnEnter() {
  // the scene the adventure screen captured when its menu was opened,
  // reduced to the 128 x 96 thumbnail now, while it is still there
  m_ThumbPng.clear();
  if (SeqAvgMain* avg = Adventure()) {
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    // The capture is used only if it is at least 8x8 and the pixel buffer covers w*h. Otherwise
    // m_ThumbPng stays empty and no thumbnail is saved.
    if (avg->ReadCapture(px, w, h) && w >= 8 && h >= 8 && px.size() >= static_cast<size_t>(w) * h) {
      // Each side is divided by 8 with integer division, so a 1024x768 capture gives 128x96.
      std::vector<uint32_t> small(static_cast<size_t>(w / 8) * (h / 8));
      GxReduceThumbnail(px.data(), w, h, small.data());
      // A failed encode empties the buffer, so SaveSlot writes no thumbnail at all instead of a
      // partial one.
      if (!PngEncodeMemory(w / 8, h / 8, small.data(), m_ThumbPng)) m_ThumbPng.clear();
    }
  }
  GxSeqSlotScreen::OnEnter();
}

void SeqSave::OnConfirmed(int32_t slot) { SaveSlot(slot); }

bool SeqSave::SaveSlot(int32_t slot) {
  GxUserData* data = UserData();
  if (!data || !m_pCore) return false;
  const GxString& folder = m_pCore->GetSaveFolder();
  // The game file is written first. If that fails, nothing else changes: no thumbnail, no
  // last-saved mark and no config save.
  if (!data->SaveGameData(folder + GameFileName(slot), true)) return false;
  // The thumbnail is written through the player-file writer; RefreshPage reads it back with
  // GxReadPlayerFile.
  if (!m_ThumbPng.empty()) GxPlayerFileWriter::Instance().Write(folder + ThumbFileName(slot), m_ThumbPng);
  // The mark is set before RefreshPage, so the new marker moves to this slot at once. The settings
  // and the permanent data are saved after that.
  UserConfig().m_LastGameDataFileNum = slot;
  RefreshPage();
  m_pCore->SaveUserConfig();
  m_pCore->SavePermanent();
  return true;
}

// --- SeqLoad ------------------------------------------------------------------------------------

SeqLoad::SeqLoad(GxTaskManage* tm, GxTaskBase* parent, GxCoreServices* core)
    : GxSeqSlotScreen(tm, parent, kName, core, false) {}

void SeqLoad::OnConfirmed(int32_t slot) {
  if (!m_pCore) return;
  // When the load fails, nothing else happens here: no timer reset and no sound.
  if (!GxScreensLoadGame(*this, m_pCore->GetSaveFolder() + GameFileName(slot))) return;
  m_pCore->ResetFrameTimer();
  PlaySystemSound(3, 0);
}

// --- loading --------------------------------------------------------------------------------------

bool GxScreensLoadGame(GxSeqScreen& screen, const GxString& path) {
  GxCoreServices* core = screen.GetCore();
  GxUserData* data = screen.UserData();
  if (!core || !data) return false;
  // a broken or foreign file is refused before anything of the running
  // game changes
  GxGameDataCheck check;
  if (!CheckGameData(path, check)) {
    if (!check.m_Message.empty() && GxGetSaveContext().m_NotifyPlayer) GxGetSaveContext().m_NotifyPlayer(check.m_Message);
    return false;
  }
  // From here on the running game changes. The adventure state is reset, input is dropped and the
  // core is told, all before the file is read.
  screen.ResetAdventureState(true);
  GxSeqScreen::ResetInput();
  core->RemainderOnBeforeLoadGame();
  // If this read fails, false comes back after the reset above has already happened.
  if (!data->LoadGameData(path, true)) return false;
  // back into the screen the game was saved in
  core->RemainderOnAfterLoadGame();
  // The system voice is stopped with no fade once the loaded game has been entered.
  GxGetAudioSystem().GetChannels().StopChannel(GxGameSound::kChSystemVoice, 0);
  return true;
}

// --- SeqQuickLoad ---------------------------------------------------------------------------------

SeqQuickLoad::SeqQuickLoad(GxTaskManage* tm, GxTaskBase* parent, GxCoreServices* core)
    : GxSeqScreen(tm, parent, kName, core, false) {}

void SeqQuickLoad::OnEnter() {
  // Each entry restarts the wait. Frame catch-up stays off until OnLeave turns it back on.
  m_Updates = 0;
  m_Done = false;
  if (m_pCore) m_pCore->SetFrameCatchUp(false);
}

void SeqQuickLoad::OnLeave() {
  if (m_pCore) {
    m_pCore->ResetFrameTimer();
    m_pCore->SetFrameCatchUp(true);
  }
}

int SeqQuickLoad::Update(int step, int64_t delta) {
  const int r = GxSeqScreen::Update(step, delta);
  // The load runs on the 31st update after entry, when ++m_Updates first passes 30. m_Done keeps
  // it from running a second time.
  if (m_Done || !m_pCore || ++m_Updates <= 30) return r;
  m_Done = true;
  const GxString path = m_pCore->GetSaveFolder() + SystemConfig().GetQuickSaveFileName();
  // A missing quick-save file skips GxScreensLoadGame. A failed load ends in the same return to
  // the previous screen.
  if (!GxPlayerFileExists(path) || !GxScreensLoadGame(*this, path)) {
    // nothing to load: back where the player came from
    ReturnToPrevious(SCREEN_ENTER_FROM_LOAD);
  }
  // The frame timer is reset whether or not the load succeeded.
  m_pCore->ResetFrameTimer();
  return r;
}
