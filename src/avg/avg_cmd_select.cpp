// Choices (SEL and its item commands), waits (WA.), and the gallery flags of
// the replay scenes and event pictures (RP., CG.).
#include "avg/avg_command.h"
#include "avg/user_data.h"
#include "avg/user_data_perman.h"
#include "task/task_layer.h"
#include "config/config.h"
#include "content/db_table.h"
#include "script/qor.h"
#include "script/script_context.h"

namespace {

bool Is(const GxString& name, const char16_t* command) { return GxEqualsNoCaseAscii(name, command); }

}  // namespace

// --- choices --------------------------------------------------------------------------------------------

AVG_COMMAND(SelGo) {
  // Arguments are numbered from 0 and choices from 1, so argument k-1 belongs to choice k. With
  // GetChoiceCount() 4 and three arguments, choice 4 loses its label and gosub flag.
  AVG_CALL;
  GxUserData& d = c.Data();
  // Only the SEL.GOSUB name sets m_UseGosub on the given choices. Any other name bound to this
  // method clears it.
  const bool gosub = Is(name, u"SEL.GOSUB");
  GxQorEx* qor = GxScript().m_pQor;
  for (int k = 1; k <= d.GetChoiceCount(); ++k) {
    GxSelectMenuItem* item = d.GetSelectItem(k);
    if (!c.Given(k - 1)) {
      item->m_Label.clear();
      item->m_UseGosub = false;
      continue;
    }
    item->m_Label = c.Str(k - 1);
    item->m_UseGosub = gosub;
    // reported now, and again (stopping the script) when the choice is taken
    if (qor && !qor->FindLabel(item->m_Label, entity))
      c.Warn(u"選択肢[%d]のラベル[%s]は存在しません", k, item->m_Label);
  }
  return true;
}

// Sets either the visible or the enabled flag of each choice from one list of integers, where
// nonzero means true.
AVG_COMMAND(SelFlags) {
  AVG_CALL;
  GxUserData& d = c.Data();
  // SEL.VISIBLE writes m_Visible. Any other name writes m_Enable.
  const bool visible = Is(name, u"SEL.VISIBLE");
  for (int k = 1; k <= d.GetChoiceCount(); ++k) {
    // Unlike SelGo and Sel, an omitted argument leaves that choice's earlier flag as it was.
    if (!c.Given(k - 1)) continue;
    GxSelectMenuItem* item = d.GetSelectItem(k);
    (visible ? item->m_Visible : item->m_Enable) = c.Int(k - 1) != 0;
  }
  return true;
}

AVG_COMMAND(SelCancel) {
  AVG_CALL;
  // Stored as given, with 0 as the Int32 fallback when the argument is absent.
  c.Data().m_CancelSelectNum = c.Int32(0, 0);
  return true;
}

AVG_COMMAND(SelHash) {
  AVG_CALL;
  c.Data().m_SelectHash = c.Str(0);
  return true;
}

// Only choices that get a text keep the label, gosub, enable and visible settings made beforehand.
// So SelGo, SelFlags and SelCancel must run before this command to shape the menu it opens.
AVG_COMMAND(Sel) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  GxUserData& d = c.Data();
  // A choice without text is emptied, disabled and hidden, so nothing from an earlier menu can
  // show or be picked.
  for (int k = 1; k <= d.GetChoiceCount(); ++k) {
    GxSelectMenuItem* item = d.GetSelectItem(k);
    if (c.Given(k - 1)) {
      item->m_Text = c.Str(k - 1);
    } else {
      item->m_Text.clear();
      item->m_Enable = false;
      item->m_Visible = false;
      item->m_UseGosub = false;
    }
  }
  // A hash set by SelHash wins, because this fills only an empty one. Otherwise it is the script
  // name and the 1-based line, e.g. line index 41 of "ch1" gives "ch1:42".
  if (d.m_SelectHash.empty()) d.m_SelectHash = GxFormat(u"%s:%d", worker->GetScriptName(), worker->GetLineIndex() + 1);
  d.m_HideWindowByCommandFlag = false;
  // Opened last, after every item and the hash are in place.
  c.Screen()->OpenSelectMenu();
  return true;
}

// --- waits ---------------------------------------------------------------------------------------------------

AVG_COMMAND(WaClick) {
  AVG_CALL;
  c.HideFlag(0);
  c.Data().m_Hold_WaitClick = c.Mask(1) | 0x2;
  return true;
}

// The wait time is argument 0, the hide flag argument 1 and the mask argument 2, unlike WaClick.
AVG_COMMAND(WaTime) {
  AVG_CALL;
  c.HideFlag(1);
  c.Data().m_Hold_WaitTime = c.Mask(2);
  c.Data().m_Hold_WaitTime_TimeLeft = c.Int32(0, 0);
  return true;
}

AVG_COMMAND(WaLayer) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  const GxTaskBase* visual = c.Screen()->GetVisualLayer();
  // The hold is set only while some layer under the visual layer still has actions or a local
  // transition. Otherwise the scenario goes on at once with no hold.
  if (SeqAvgMain::HasActionsInTree(visual) || SeqAvgMain::IsLocalTransitingInTree(visual)) {
    c.HideFlag(0);
    c.Data().m_Hold_EndOfLayerActionAll = c.Mask(1);
  }
  return true;
}

// --- gallery flags -------------------------------------------------------------------------------------------

AVG_COMMAND(RpSet) {
  AVG_CALL;
  if (!c.Given(0)) return c.Fail(u"ラベル名を指定してください");
  const GxString label = c.Str(0);
  const DBRPMode& rp = c.Tables().rpMode;
  // Every ID from 0 to GetHighestID() inclusive is tried, and gaps, where GetRow gives null, are
  // skipped. The label must match exactly, including case. The first match marks the label and
  // returns.
  for (int id = 0; id <= rp.GetHighestID(); ++id) {
    if (const DBRPModeRow* row = rp.GetRow(id); row && row->m_Label == label) {
      c.Perman().MarkReplayLabel(label);
      return true;
    }
  }
  return c.Fail(u"ラベル名[%s]はリプレイモード定義と一致しません", label);
}

AVG_COMMAND(RpUnset) {
  AVG_CALL;
  if (!c.Given(0)) return c.Fail(u"ラベル名を指定してください");
  // No check against the replay table here, so any label can be unmarked.
  c.Perman().UnmarkReplayLabel(c.Str(0));
  return true;
}

AVG_COMMAND(RpSetAll) {
  AVG_CALL;
  c.Perman().MarkAllReplayLabels(c.Tables().rpMode);
  return true;
}

AVG_COMMAND(RpUnsetAll) {
  AVG_CALL;
  c.Perman().UnmarkAllReplayLabels();
  return true;
}

AVG_COMMAND(RpEnd) {
  // Outside replay mode, or without a worker, this does nothing.
  AVG_CALL;
  // a replayed scene ends here; the playing screen then returns to the gallery
  if (c.Data().m_ReplayFlag && worker) worker->ClearStacks();
  return true;
}

AVG_COMMAND(CgSet) {
  AVG_CALL;
  if (!c.Given(0)) return c.Fail(u"イベント画像名を指定してください");
  // The name is reduced by PictureName and marked without checking the gallery table.
  c.Perman().MarkCGSeen(GxUserDataPerman::PictureName(c.Str(0)));
  return true;
}

AVG_COMMAND(CgSetGroup) {
  AVG_CALL;
  if (!c.Given(0)) return c.Fail(u"イベント画像名を指定してください");
  // a gallery entry is named by its thumbnail or by any of its pictures
  const GxString wanted = GxUserDataPerman::PictureName(c.Str(0));
  const DBCGMode& cg = c.Tables().cgMode;
  for (int id = 0; id <= cg.GetHighestID(); ++id) {
    const DBCGModeRow* row = cg.GetRow(id);
    if (!row) continue;
    // The thumbnail and each non-empty file name are compared case-insensitively after
    // PictureName. The first matching row has its whole group marked.
    bool match = !row->m_Thumbnail.empty() && GxEqualsNoCaseAscii(GxUserDataPerman::PictureName(row->m_Thumbnail), wanted);
    for (const GxString& f : row->m_FileName)
      if (!f.empty() && GxEqualsNoCaseAscii(GxUserDataPerman::PictureName(f), wanted)) match = true;
    if (match) {
      c.Perman().MarkCGGroupSeen(cg, id);
      return true;
    }
  }
  return c.Fail(u"定義されていない画像名です");
}

AVG_COMMAND(CgSetAll) {
  AVG_CALL;
  c.Perman().MarkAllCGSeen(c.Tables().cgMode);
  return true;
}

AVG_COMMAND(CgUnsetAll) {
  AVG_CALL;
  c.Perman().UnmarkAllCGSeen();
  return true;
}
