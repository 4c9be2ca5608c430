/*
 * Runs the music room. Entering stops the music, counts the tracks and clears the selection. Step
 * walks the table with wrap-around to the next row that has a button. Select, play and stop go
 * through ShowState, which selects the play or stop radio and moves the playing mark. A render
 * step of its own draws each track's name plate over its button.
 */
#include "audio/audio_system.h"
#include "config/config.h"
#include "content/db_table.h"
#include "screens/screen_draw.h"
#include "screens/seq_gallery.h"
#include "task/task_manage.h"
#include "ui/ui_buttons.h"

namespace {

// Limits the search, so a table with no selectable row still ends and returns the start.
constexpr int32_t kSearchSteps = 60;
// Pixels the playing mark sits to the left of the current track's button.
constexpr float kPlayingMarkLeft = 37;

}  // namespace

SeqBGMMode::SeqBGMMode(GxTaskManage* tm, GxTaskBase* parent, GxCoreServices* core)
    : GxSeqScreen(tm, parent, kName, core) {}

void SeqBGMMode::OnEnter() {
  ShowBackground(u"bg_bgmmode.png");
  AddImageSet(u"ui_extra.gis");
  AddImageSet(u"ui_bgmname.gis");
  GxGetAudioSystem().GetChannels().StopBGM(1000);
  const DBBGMMode& table = Tables().bgmMode;
  m_TrackCount = 0;
  // Counting stops at the first empty file name. With files in rows 1 to 3 and row 4 empty, there
  // are 3 tracks even if row 5 has a file.
  for (int32_t id = 1; id <= table.GetHighestID() && !table.GetRow(id)->m_FileName.empty(); ++id) m_TrackCount = id;
  m_Current = 0;
  for (GxTaskBase* t = m_pUI->GetFirstChild(); t; t = t->GetNext()) {
    auto* w = dynamic_cast<GxTaskUIBase*>(t);
    // Clears every group-1 widget and every track button, so no track shows as selected on entry.
    if (w && (w->GetGroup() == 1 || w->GetLocalName() == u"btn_bgmselect")) w->SetValue(false);
  }
  ShowState(false);
}

int32_t SeqBGMMode::Step(int32_t from, int32_t direction) const {
  if (m_TrackCount <= 0) return from;
  const DBBGMMode& table = Tables().bgmMode;
  int32_t n = from;
  for (int32_t i = 0; i < kSearchSteps; ++i) {
    n += direction;
    // Wraps around: with 5 tracks, stepping +1 from 5 gives 1 and stepping -1 from 1 gives 5.
    // Starting from 0 with +1 tries 1 first.
    if (n > m_TrackCount) n = 1;
    if (n < 1) n = m_TrackCount;
    // Rows whose button index is 0 are skipped.
    if (table.GetRow(n)->m_ButtonIndex > 0) return n;
  }
  return from;
}

void SeqBGMMode::SelectTrack(int32_t track) {
  if (track < 1 || track > m_TrackCount) return;
  m_Current = track;
  // A radio track button is selected through its group; any other widget type just has its value
  // set.
  if (auto* b = dynamic_cast<GxTaskUIRadioButtonIs*>(Widget(u"btn_bgmselect", track))) b->SelectInGroup();
  else if (GxTaskUIBase* w = Widget(u"btn_bgmselect", track)) w->SetValue(true);
  PlayTrack();
}

void SeqBGMMode::NextTrack() {
  const int32_t n = Step(m_Current, 1);
  // When the current track is the only selectable one, Step returns it and the track is played
  // again; PlayTrack does not restart a file that is already playing.
  if (n >= 1 && n != m_Current) SelectTrack(n);
  else if (n == m_Current && n >= 1) PlayTrack();
}

void SeqBGMMode::PreviousTrack() {
  const int32_t n = Step(m_Current, -1);
  if (n >= 1 && n != m_Current) SelectTrack(n);
  else if (n == m_Current && n >= 1) PlayTrack();
}

void SeqBGMMode::PlayTrack() {
  if (m_Current < 1 || m_Current > m_TrackCount) return;
  const DBBGMModeRow* row = Tables().bgmMode.GetRow(m_Current);
  GxGameSound& sound = GxGetAudioSystem().GetChannels();
  const GxString path = SystemConfig().GetFolder(kFolderBGM) + row->m_FileName;
  const bool playing = sound.IsPlaying(GxGameSound::kChBgm0) || sound.IsPlaying(GxGameSound::kChBgm1);
  // Restarts only when neither BGM channel already plays this file. The loop position comes from
  // the row.
  if (!(playing && sound.GetBgmRecord().m_FileName == path)) sound.PlayBGM(path, 0, 0, 0, row->m_LoopPosTime);
  ShowState(true);
}

void SeqBGMMode::StopTrack() {
  GxGetAudioSystem().GetChannels().StopBGM(1000);
  ShowState(false);
}

void SeqBGMMode::ShowState(bool playing) {
  const char16_t* on = playing ? u"btn_bgmplay" : u"btn_bgmstop";
  if (auto* b = dynamic_cast<GxTaskUIRadioButtonIs*>(Widget(on))) b->SelectInGroup();
  GxTaskUIBase* tip = Widget(u"tip_playing");
  if (!tip) return;
  GxTaskUIBase* track = Widget(u"btn_bgmselect", m_Current);
  if (playing && track) {
    const GxVector3 p = track->GetPosition();
    // The mark keeps the button's y and sits kPlayingMarkLeft to the left of it.
    tip->SetPosition(GxVector3{p.x - kPlayingMarkLeft, p.y, p.z});
    tip->Show();
  } else {
    tip->Hide();
  }
}

int SeqBGMMode::OnClick(GxTaskUIBase* sender, const GxString& name, const GxUIEvent&) {
  if (name == u"btn_bgmselect") {
    // The button's local index is the track number, so button n selects row n.
    SelectTrack(sender->GetLocalIndex());
  } else if (name == u"btn_bgmplay") {
    if (m_Current < 1 || m_Current > m_TrackCount) {
      // Play with no track selected starts the first selectable track counted from 0. If there is
      // none, it only shows the stopped state.
      const int32_t n = Step(0, 1);
      if (n >= 1) SelectTrack(n);
      else ShowState(false);
    } else {
      PlayTrack();
    }
  } else if (name == u"btn_bgmprev") {
    PreviousTrack();
  } else if (name == u"btn_bgmnext") {
    NextTrack();
  } else if (name == u"btn_bgmstop") {
    StopTrack();
  } else if (name == u"btn_back") {
    ReturnToPrevious(0);
  } else {
    return 0;
  }
  return 1;
}

int SeqBGMMode::PostUpdate(int step, int64_t delta) {
  const int r = GxSeqScreen::PostUpdate(step, delta);
  // Queued with kScreenDrawParam, so Render can tell this call from the base's own drawing.
  if (GetManager()) GetManager()->GetRenderList(kScreenDrawList).Add(0, this, 0.0f, kScreenDrawParam);
  return r;
}

int SeqBGMMode::Render(int param, int list) {
  // Other params go to the base's Render.
  if (param != kScreenDrawParam) return GxSeqScreen::Render(param, list);
  // each track's name plate on its button
  const DBBGMMode& table = Tables().bgmMode;
  for (int32_t n = 1; n <= m_TrackCount; ++n) {
    GxTaskUIBase* b = Widget(u"btn_bgmselect", n);
    if (!b || !b->IsVisibleInChain()) continue;
    const GxVector3 p = b->GetScreenPos();
    // The plate "<m_Name>.png" from ui_bgmname.gis, added on entry, is drawn at the button's
    // client origin, at half opacity when the button is disabled.
    GxScreenDrawImage(GxScreenImage(u"ui_bgmname.gis", table.GetRow(n)->m_Name + u".png"),
                      p.x + static_cast<float>(b->GetClientLeft()), p.y + static_cast<float>(b->GetClientTop()),
                      b->IsEnabled() ? 1.0f : 0.5f);
  }
  return 0;
}
