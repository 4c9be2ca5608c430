/*
 * Shows the pictures of one gallery row one at a time on the background layer, fading each in and,
 * when the placement table gives an end position, panning it from start to end. Input is not acted
 * on directly: clicks, the right button and keys are reported as event codes through the invisible
 * m_pCaller widget, and the handlers that accept only that sender advance, return to the gallery
 * or end a drag. A left drag moves the picture by hand and stops any pan, and a release after a
 * drag does not advance. m_KeyThisFrame keeps one key press from being answered by both the
 * keyboard and the key-map path.
 */
#include <cmath>

#include "base/log.h"
#include "config/config.h"
#include "content/db_table.h"
#include "content/file.h"
#include "input/input_state.h"
#include "screens/seq_gallery.h"
#include "task/task_layer.h"
#include "ui/ui_base.h"
#include "ui/ui_layout.h"
#include "ui/ui_manage.h"

namespace {

// The fixed screen size that placement codes measure against.
constexpr int32_t kScreenW = 1024, kScreenH = 768;
constexpr uint32_t kVkReturn = 0x0D, kVkSpace = 0x20, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27,
                   kVkDown = 0x28;

// One letter pair of a placement code; false when it is none.
bool PlaceOne(GxStringView code, int32_t w, int32_t h, GxVector3& pos) {
  // A code is exactly two letters, horizontal L, R or M then vertical T, B or M; anything else
  // fails without touching pos. Example: a 512x384 picture with "MB" lands at x = 256, y = 384,
  // and a 1280-wide picture with R gets x = -256 so its right edge meets the screen's.
  if (code.size() != 2) return false;
  float x = 0, y = 0;
  switch (code[0]) {
    case u'L': x = 0; break;
    case u'R': x = static_cast<float>(kScreenW - w); break;
    // Integer halving: a 1023-wide picture centres at x = 0.
    case u'M': x = static_cast<float>((kScreenW - w) / 2); break;
    default: return false;
  }
  switch (code[1]) {
    case u'T': y = 0; break;
    case u'B': y = static_cast<float>(kScreenH - h); break;
    case u'M': y = static_cast<float>((kScreenH - h) / 2); break;
    default: return false;
  }
  pos = GxVector3{x, y, 0};
  return true;
}

}  // namespace

SeqCGModeView::SeqCGModeView(GxTaskManage* tm, GxTaskBase* parent, GxCoreServices* core)
    : GxSeqScreen(tm, parent, kName, core) {
  // Every input is reported through this widget; the event handlers act only on events it sends.
  m_pCaller = GxCreateUIByType(UITYPE_NULL, m_pUI, u"null_eventcaller", -1);
  // the viewer answers the keys itself
  GxUIManage::Get().SetNavigationEnabled(this, false);
}

// Without a bar the whole code is the start and hasEnd stays false; with one, the part after it
// must also parse or the call fails. "LT|RB" gives both positions, while "LT|XX" returns false and
// ShowPicture then puts the picture at the origin with no pan.
bool SeqCGModeView::ParsePlacement(GxStringView code, int32_t w, int32_t h, GxVector3& start, GxVector3& end,
                                   bool& hasEnd) {
  hasEnd = false;
  const size_t bar = code.find(u'|');
  if (!PlaceOne(code.substr(0, bar), w, h, start)) return false;
  if (bar == GxStringView::npos) return true;
  hasEnd = PlaceOne(code.substr(bar + 1), w, h, end);
  return hasEnd;
}

void SeqCGModeView::OnEnter() {
  // The row comes from the first enter parameter, and m_Column stays -1 until a picture is shown;
  // with an empty list nothing shows and Advance, finding no current column, returns to the
  // gallery.
  m_Row = GetEnterParam1();
  m_Columns = SeqCGMode::ShownPictures(*this, m_Row);
  m_Column = -1;
  m_Dragging = m_Dragged = false;
  m_KeyThisFrame = false;
  if (!m_Columns.empty()) ShowPicture(m_Columns.front(), m_Row, 0);
}

void SeqCGModeView::OnLeave() {
  // Queued wait and move are run to their end rather than dropped.
  m_pBGLayer->FinishActions();
  m_Dragging = m_Dragged = false;
}

bool SeqCGModeView::ShowPicture(int32_t column, int32_t row, int32_t fadeMs) {
  // A running pan of the previous picture is finished first, so the new actions queue on an idle
  // layer.
  m_pBGLayer->FinishActions();
  const DBCGModeRow* r = row >= 0 && row <= Tables().cgMode.GetHighestID() ? Tables().cgMode.GetRow(row) : nullptr;
  if (!r || column < 0 || column >= 32) return false;
  // The column is recorded before the file check, so a missing picture still counts as current and
  // the next Advance moves past it.
  m_Column = column;
  const GxString& name = r->m_FileName[column];
  // the table names pictures as the scenario records them, usually without
  // their extension
  GxString file = SystemConfig().GetFolder(kFolderEV) + name;
  // The bare name wins when it exists; otherwise a .png twin is tried.
  if (!FileExists(file) && FileExists(file + u".png")) file += u".png";
  if (name.empty() || !FileExists(file)) {
    LogError(u"画像がありません %s\n", file);
    return false;
  }
  m_pBGLayer->SetContentPicture(file, fadeMs);
  GxVector3 start, end;
  bool hasEnd = false;
  // Placement comes from the parallel cgMode2 table at the same row and column; no row or a bad
  // code leaves the picture at the origin with no pan.
  const DBCGModeRow* place = Tables().cgMode2.GetRow(row);
  if (!place || !ParsePlacement(place->m_FileName[column], m_pBGLayer->GetContentWidth(),
                                m_pBGLayer->GetContentHeight(), start, end, hasEnd)) {
    start = GxVector3{};
    hasEnd = false;
  }
  m_pBGLayer->SetPosition(start);
  if (hasEnd && (end.x != start.x || end.y != start.y)) {
    // a pan over a large picture: a moment's look, then the slow move
    const double distance = std::hypot(end.x - start.x, end.y - start.y);
    m_pBGLayer->AddWait(0, 500);
    // The move lasts 30 plus 8 per pixel: a pan 300 across and 400 down is 500 pixels, giving 4030
    // after the wait of 500.
    m_pBGLayer->AddMove(end, 30 + 8 * static_cast<int32_t>(distance), 0);
  }
  return true;
}

void SeqCGModeView::Advance() {
  // A press during a fade or move only cancels that transit; the next press advances.
  if (m_pBGLayer->IsLocalTransiting()) {
    m_pBGLayer->CancelLocalTransit();
    return;
  }
  // The column after the current one in m_Columns is shown with a 500 fade; if the current one is
  // last or not listed, the viewer returns to the gallery.
  for (size_t i = 0; i < m_Columns.size(); ++i) {
    if (m_Columns[i] == m_Column && i + 1 < m_Columns.size()) {
      ShowPicture(m_Columns[i + 1], m_Row, 500);
      return;
    }
  }
  ChangeSequenceByName(SeqCGMode::kName);
}

int SeqCGModeView::Report(int32_t code, int32_t param) {
  // Returns 0 and reports nothing while the caller may not operate, so input is ignored during its
  // lock.
  if (!m_pCaller || !m_pCaller->CanOperate()) return 0;
  m_pCaller->ReportEventCode(code, param);
  return 1;
}

int SeqCGModeView::Update(int step, int64_t delta) {
  const int r = GxSeqScreen::Update(step, delta);
  // Cleared after each update, so the flag covers only key events delivered since then.
  m_KeyThisFrame = false;
  return r;
}

int SeqCGModeView::OnLButtonDown(float x, float y, uint32_t, int) {
  // A press starts a possible drag and records the picture's position; click or drag is decided at
  // release.
  if (!m_pCaller || !m_pCaller->CanOperate()) return 0;
  m_Dragging = true;
  m_Dragged = false;
  m_DragX = x;
  m_DragY = y;
  m_DragStart = m_pBGLayer->GetPosition();
  return 1;
}

int SeqCGModeView::OnMouseMove(float x, float y, uint32_t) {
  if (!m_Dragging) return 0;
  if (x != m_DragX || y != m_DragY) {
    // dragging stops the pan and moves the picture with the pointer
    if (!m_Dragged) m_pBGLayer->ClearActions();
    m_Dragged = true;
    m_pBGLayer->SetPosition(GxVector3{m_DragStart.x + (x - m_DragX), m_DragStart.y + (y - m_DragY), 0});
  }
  return 0;
}

int SeqCGModeView::OnLButtonUp(float, float, uint32_t) {
  if (!m_Dragging) return 0;
  // Code 4 is reported whether or not the pointer moved; m_Dragged tells a click from a drag
  // later.
  Report(4);
  return 0;
}

int SeqCGModeView::OnRButtonDown(float, float, uint32_t, int) { return Report(2); }

int SeqCGModeView::OnKeyDown(uint32_t vk, uint32_t) {
  // Only Return, Space and the four arrows are answered, and the key code goes along as the event
  // parameter.
  if (vk != kVkReturn && vk != kVkSpace && vk != kVkLeft && vk != kVkUp && vk != kVkRight && vk != kVkDown) return 0;
  m_KeyThisFrame = true;
  return Report(13, static_cast<int32_t>(vk));
}

int SeqCGModeView::OnKeyAction(const GxKeyActionState& state, int, int64_t) {
  // the pad (and keys that only reach the key map) go on and back as the
  // keyboard does; a keyboard key already answered above counts once
  const GxUINavActions& n = GxUIManage::Get().GetNavActions();
  // Cancel is answered even when a keyboard key was already reported this frame.
  if (n.m_Cancel >= 0 && state.IsTriggered(n.m_Cancel)) return Report(2);
  if (m_KeyThisFrame) return 0;
  for (int32_t a : {n.m_Decide, n.m_Up, n.m_Down, n.m_Left, n.m_Right})
    if (a >= 0 && state.IsTriggered(a)) return Report(13, 0);
  return 0;
}

int SeqCGModeView::OnUIEvent2(GxTaskBase* sender, const GxUIEvent&) {
  if (sender != m_pCaller) return 0;
  m_Dragging = m_Dragged = false;
  ChangeSequenceByName(SeqCGMode::kName);
  return 1;
}

int SeqCGModeView::OnUIEvent4(GxTaskBase* sender, const GxUIEvent&) {
  if (sender != m_pCaller) return 0;
  // Read before the reset: a release after moving the picture only ends the drag, while a plain
  // click advances.
  const bool dragged = m_Dragged;
  m_Dragging = m_Dragged = false;
  if (!dragged) Advance();
  return 1;
}

int SeqCGModeView::OnUIEvent13(GxTaskBase* sender, const GxUIEvent&) {
  if (sender != m_pCaller) return 0;
  // Key events always advance, whatever drag was in progress.
  m_Dragging = m_Dragged = false;
  Advance();
  return 1;
}
