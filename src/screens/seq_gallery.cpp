/*
 * Implements the thumbnail galleries. GxSeqGallery holds the shared flow, and each subclass
 * supplies its entries, its music, what choosing an entry does and whether counts are drawn. On
 * entry, CollectEntries fills m_Entries, the highest group becomes the page count, the open page
 * is read from the page buttons, and RefreshGalleryPage puts that page's rows on the 25 buttons as
 * their values. Clicks, drawing and the hover pulse all read a button's value back as a row and
 * look it up with FindEntry. SeqRPMode keeps the user data's replay flag on only while a replay is
 * being started from it.
 */
#include "screens/seq_gallery.h"

#include <algorithm>
#include <cmath>

#include "avg/seq_avg_main.h"
#include "avg/user_data.h"
#include "avg/user_data_perman.h"
#include "base/log.h"
#include "config/config.h"
#include "graphics/font.h"
#include "content/db_table.h"
#include "motion/image_set.h"
#include "screens/screen_draw.h"
#include "task/task_manage.h"
#include "ui/ui_buttons.h"

namespace {

// The completion figure's place and the thumbnail's offset in its button.
constexpr float kCompletionX = 868, kCompletionY = 56;

}  // namespace

// The strings are kept as pointers, not copied; the subclasses pass literals.
GxSeqGallery::GxSeqGallery(GxTaskManage* tm, GxTaskBase* parent, GxStringView name, GxCoreServices* core,
                           const char16_t* buttonName, const char16_t* background, const char16_t* thumbSet,
                           const char16_t* lockedPlate, const char16_t* missingThumb)
    : GxSeqScreen(tm, parent, name, core),
      m_ButtonName(buttonName),
      m_Background(background),
      m_ThumbSet(thumbSet),
      m_LockedPlate(lockedPlate),
      m_MissingThumb(missingThumb) {}

void GxSeqGallery::OnEnter() {
  ShowBackground(m_Background);
  AddImageSet(u"ui_extra.gis");
  AddImageSet(m_ThumbSet);
  CollectEntries();
  m_PageCount = 0;
  for (const Entry& e : m_Entries) {
    // Groups at or below 0 are never collected, so the page count is 0 only when there are no
    // entries.
    m_PageCount = std::max(m_PageCount, e.m_Group);
    // m_MissingThumb is the log format, taking the thumbnail name and the row.
    if (!GxScreenImage(m_ThumbSet, e.m_Thumbnail)) LogError(m_MissingThumb, e.m_Thumbnail, e.m_Row);
  }
  // the page whose button is on; the first page when none is (a gallery
  // shown on "page 0" would be empty)
  m_Page = 0;
  // When several page buttons are on, the highest one wins.
  for (int32_t p = 0; p <= std::max(m_PageCount, 1); ++p)
    if (GxTaskUIBase* b = Widget(u"btn_pageselect", p); b && b->GetValueFlag()) m_Page = p;
  // With no page button on, page 1 is shown and its button is selected in its group.
  if (m_Page <= 0) {
    m_Page = 1;
    if (auto* b = dynamic_cast<GxTaskUIRadioButtonIs*>(Widget(u"btn_pageselect", 1))) b->SelectInGroup();
  }
  RefreshGalleryPage(m_Page);
  PlayMusic();
}

const GxSeqGallery::Entry* GxSeqGallery::FindEntry(int32_t row) const {
  for (const Entry& e : m_Entries)
    if (e.m_Row == row) return &e;
  return nullptr;
}

void GxSeqGallery::RefreshGalleryPage(int32_t page) {
  m_Page = page;
  std::vector<const Entry*> shown;
  for (const Entry& e : m_Entries)
    if (e.m_Group == page && shown.size() < kButtons) shown.push_back(&e);
  for (int i = 0; i < kButtons; ++i) {
    GxTaskUIBase* b = Widget(m_ButtonName, i);
    if (!b) continue;
    if (i < static_cast<int>(shown.size())) {
      b->Show();
      // The row becomes the button's value, read back by OnClick and Render.
      b->SetValue(shown[static_cast<size_t>(i)]->m_Row);
      b->SetEnabled(shown[static_cast<size_t>(i)]->m_Unlocked);
    } else {
      b->Hide();
      b->SetValue(false);
    }
  }
  RequestRedraw();
}

int32_t GxSeqGallery::GetCompletion() const {
  int64_t all = 0, seen = 0;
  for (const Entry& e : m_Entries) {
    all += e.m_Pictures;
    seen += e.m_Shown;
  }
  // Computed in 64 bits and truncated: 7 of 9 pictures gives 700 / 9 = 77. Replay entries count no
  // pictures, so they give 0.
  return all > 0 ? static_cast<int32_t>(seen * 100 / all) : 0;
}

int GxSeqGallery::OnClick(GxTaskUIBase* sender, const GxString& name, const GxUIEvent&) {
  if (name == u"btn_back") {
    OnBack();
    return 1;
  }
  int32_t page = m_Page;
  if (name == u"btn_pageselect") {
    page = sender->GetLocalIndex();
  } else if (name == u"btn_prev" || name == u"btn_next") {
    const int32_t count = std::max(m_PageCount, 1);
    // Wraps around: with 3 pages, prev on page 1 goes to 3 and next on page 3 goes to 1.
    page = name == u"btn_prev" ? (m_Page <= 1 ? count : m_Page - 1) : (m_Page >= count ? 1 : m_Page + 1);
    // Keeps the radio group in step with the page that the arrows chose.
    if (auto* b = dynamic_cast<GxTaskUIRadioButtonIs*>(Widget(u"btn_pageselect", page))) b->SelectInGroup();
  } else if (name == m_ButtonName) {
    // Choosing an entry does not refresh the page.
    if (const Entry* e = FindEntry(sender->GetValueInt())) OnEntryChosen(*e);
    return 1;
  } else {
    return 0;
  }
  RefreshGalleryPage(page);
  return 1;
}

int GxSeqGallery::Update(int step, int64_t delta) {
  const int r = GxSeqScreen::Update(step, delta);
  if (step == 0) {
    ++m_Frame;
    // the hovered thumbnail pulses
    for (int i = 0; i < kButtons; ++i)
      if (GxTaskUIBase* b = Widget(m_ButtonName, i); b && b->IsVisible() && b->IsHoverLook()) RequestRedraw();
  }
  return r;
}

int GxSeqGallery::PostUpdate(int step, int64_t delta) {
  const int r = GxSeqScreen::PostUpdate(step, delta);
  // Queued on every PostUpdate; Render recognises this pass by kScreenDrawParam.
  if (GetManager()) GetManager()->GetRenderList(kScreenDrawList).Add(0, this, 0.0f, kScreenDrawParam);
  return r;
}

int GxSeqGallery::Render(int param, int list) {
  if (param != kScreenDrawParam) return GxSeqScreen::Render(param, list);
  if (ShowsCount()) {
    if (GxFontData* digits = GxScreenBitmapFont(2))
      GxScreenDrawBitmapText(digits, GxFormat(u"%3d", GetCompletion()), kCompletionX, kCompletionY, 0xFFFFFFFFu);
  }
  GxGDIFontMap* font = GxScreenFont(0);
  const uint32_t shadow = SystemConfig().GetSystemShadowColor();
  for (int i = 0; i < kButtons; ++i) {
    GxTaskUIBase* b = Widget(m_ButtonName, i);
    if (!b || !b->IsVisibleInChain()) continue;
    const Entry* e = FindEntry(b->GetValueInt());
    if (!e) continue;
    const GxVector3 p = b->GetScreenPos();
    // Drawing starts at the button's client-area origin.
    const float x = p.x + static_cast<float>(b->GetClientLeft()), y = p.y + static_cast<float>(b->GetClientTop());
    if (!e->m_Unlocked) {
      // A locked entry shows only the plate, with no thumbnail and no count.
      GxScreenDrawImage(GxScreenImage(u"ui_extra.gis", m_LockedPlate), x, y);
      continue;
    }
    const GxNcOriginImage* thumb = GxScreenImage(m_ThumbSet, e->m_Thumbnail);
    // Glow is 0.25 × |sin(frame / 30)|; at frame 47 that is about 0.25 × |sin(1.57)| ≈ 0.25, and
    // it falls back to 0 near frame 94.
    const float glow = b->IsHoverLook() ? 0.25f * std::fabs(std::sin(static_cast<float>(m_Frame) / 30.0f)) : 0.0f;
    GxScreenDrawImage(thumb, x, y, 1.0f, glow);
    if (ShowsCount() && thumb) {
      const GxString text = GxFormat(u"%d/%d", e->m_Shown, e->m_Pictures);
      const float w = static_cast<float>(GxScreenTextWidth(font, text));
      const float h = font ? static_cast<float>(font->GetSize()) : 0.0f;
      // The count sits inside the thumbnail's bottom-right corner, 6 px from the right and 4 px
      // from the bottom.
      GxScreenDrawText(font, text, x + static_cast<float>(thumb->m_ImageWidth) - w - 6,
                       y + static_cast<float>(thumb->m_ImageHeight) - h - 4, 0xFFFFFFFFu, shadow);
    }
  }
  return 0;
}

// --- SeqCGMode ----------------------------------------------------------------------------------

SeqCGMode::SeqCGMode(GxTaskManage* tm, GxTaskBase* parent, GxCoreServices* core)
    : GxSeqGallery(tm, parent, kName, core, u"btn_cgselect", u"bg_cgmode.png", u"th_cgmode.gis",
                   u"tip_cgplate.png", u"CGモードサムネイル %s (ID=%d)が見つかりません\n") {}

// Rows outside the table give an empty result. At most 32 columns are read, so each index fits in
// the 32-bit m_ShownBits.
std::vector<int32_t> SeqCGMode::ShownPictures(const GxSeqScreen& screen, int32_t row) {
  std::vector<int32_t> out;
  const DBCGMode& table = screen.Tables().cgMode;
  const GxUserDataPerman* perman = screen.Perman();
  const DBCGModeRow* r = row >= 0 && row <= table.GetHighestID() ? table.GetRow(row) : nullptr;
  if (!r) return out;
  const int32_t columns = r->m_Count > 0 ? std::min(r->m_Count, 32) : 32;
  for (int32_t c = 0; c < columns; ++c) {
    const GxString& file = r->m_FileName[c];
    // A column counts only when it has a file name and its picture is recorded as seen.
    if (!file.empty() && perman && perman->IsCGSeen(GxUserDataPerman::PictureName(file))) out.push_back(c);
  }
  return out;
}

void SeqCGMode::CollectEntries() {
  m_Entries.clear();
  const DBCGMode& table = Tables().cgMode;
  for (int32_t id = 0; id <= table.GetHighestID(); ++id) {
    const DBCGModeRow* r = table.GetRow(id);
    if (!r || r->m_Group <= 0) continue;
    Entry e;
    e.m_Row = id;
    e.m_Group = r->m_Group;
    e.m_Thumbnail = r->m_Thumbnail;
    // A count of 0 or less means all 32 columns; a count of 40 is capped to 32.
    const int32_t columns = r->m_Count > 0 ? std::min(r->m_Count, 32) : 32;
    for (int32_t c = 0; c < columns; ++c)
      if (!r->m_FileName[c].empty()) ++e.m_Pictures;
    for (int32_t c : ShownPictures(*this, id)) {
      ++e.m_Shown;
      e.m_ShownBits |= 1u << c;
    }
    // An entry opens once any one of its pictures was shown.
    e.m_Unlocked = e.m_Shown > 0;
    m_Entries.push_back(e);
  }
}

void SeqCGMode::PlayMusic() { PlayScreenMusic(SystemConfig().GetBgmNameCGMode(), SystemConfig().GetBgmLoopCGMode()); }

void SeqCGMode::OnEntryChosen(const Entry& entry) {
  // The row is handed to the viewer as the second argument of the sequence change.
  if (entry.m_Unlocked) ChangeSequenceByName(SeqCGModeView::kName, entry.m_Row, 0);
}

// --- SeqRPMode ----------------------------------------------------------------------------------

SeqRPMode::SeqRPMode(GxTaskManage* tm, GxTaskBase* parent, GxCoreServices* core)
    : GxSeqGallery(tm, parent, kName, core, u"btn_rpselect", u"bg_rpmode.png", u"th_rpmode.gis",
                   u"tip_rpplate.png", u"リプレイモードサムネイル %s (ID=%d)が見つかりません\n") {}

void SeqRPMode::OnEnter() {
  // A replayed scene comes back here when it ends (or with btn_rend): from
  // now on nothing is being replayed, so the playing screen must not act
  // as in a replay any more (its save buttons, GetReplayMode).
  if (GxUserData* d = UserData()) d->m_ReplayFlag = false;
  GxSeqGallery::OnEnter();
}

void SeqRPMode::CollectEntries() {
  m_Entries.clear();
  const DBRPMode& table = Tables().rpMode;
  const GxUserDataPerman* perman = Perman();
  for (int32_t id = 0; id <= table.GetHighestID(); ++id) {
    const DBRPModeRow* r = table.GetRow(id);
    if (!r || r->m_Group <= 0) continue;
    Entry e;
    e.m_Row = id;
    e.m_Group = r->m_Group;
    e.m_Thumbnail = r->m_Thumbnail;
    // An entry without a label never unlocks.
    e.m_Unlocked = perman && !r->m_Label.empty() && perman->IsReplayLabelPassed(r->m_Label);
    m_Entries.push_back(e);
  }
}

void SeqRPMode::PlayMusic() { PlayScreenMusic(SystemConfig().GetBgmNameRPMode(), SystemConfig().GetBgmLoopRPMode()); }

void SeqRPMode::OnBack() {
  if (GxUserData* d = UserData()) d->m_ReplayFlag = false;
  GxSeqGallery::OnBack();
}

void SeqRPMode::OnEntryChosen(const Entry& entry) {
  const DBRPModeRow* r = Tables().rpMode.GetRow(entry.m_Row);
  if (!r || !entry.m_Unlocked) return;
  // The adventure state is reset before the label check, so a missing label still leaves it reset.
  ResetAdventureState(true);
  if (!LabelExists(r->m_Label)) {
    LogError(u"スクリプトにラベル %s が存在しないため実行できません\n", r->m_Label);
    return;
  }
  // The flag is set before starting so it is already on when the scene starts; a failed start
  // clears it again.
  if (GxUserData* d = UserData()) d->m_ReplayFlag = true;
  if (!StartAdventure(r->m_Label, 200, 1, 0)) {
    if (GxUserData* d = UserData()) d->m_ReplayFlag = false;
  }
}
