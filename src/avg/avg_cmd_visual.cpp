// Pictures: backgrounds and event pictures, the characters' layers (SP. and
// STAND), and the screen effects (fades, flash, shake).
#include <algorithm>

#include "avg/avg_command.h"
#include "avg/user_data.h"
#include "avg/user_data_perman.h"
#include "config/config.h"
#include "content/db_table.h"
#include "content/file.h"
#include "task/action.h"
#include "task/task_layer.h"

namespace {

bool Is(const GxString& name, const char16_t* command) { return GxEqualsNoCaseAscii(name, command); }

// "a/b.png" -> "a/b" (the extension of the last part only).
GxString WithoutExtension(const GxString& file) {
  // A dot before the last slash is not an extension. "a.b/c" comes back unchanged, and "a/b.png"
  // gives "a/b".
  const size_t slash = file.find_last_of(u"/\\");
  const size_t dot = file.find_last_of(u'.');
  if (dot == GxString::npos || (slash != GxString::npos && dot < slash)) return file;
  return file.substr(0, dot);
}

// The remainder after the stem, dot included. "a/b.png" gives ".png", and "a/b" gives an empty
// string.
GxString ExtensionOf(const GxString& file) { return file.substr(WithoutExtension(file).size()); }

// A variant picture ("_w"): the base as written, else with the original
// picture's extension (scenario names carry one, the rule names none).
GxString FindVariant(const GxString& base, const GxString& extension) {
  // An empty result means that neither name exists.
  if (FileExists(base)) return base;
  if (!extension.empty() && FileExists(base + extension)) return base + extension;
  return GxString();
}

// The "_w" picture of a character's first picture into sub-layer 0 (hidden),
// or sub-layer 0 emptied.
void LoadCharacterVariant(GxTaskLayer* layer, const GxString& standPath, const GxString& file) {
  // A layer without sub-layers is left alone. Otherwise sub-layer 0 is always reloaded (with an
  // empty path if no variant exists) and hidden. For "face/smile.png" it tries
  // "<stand>face/smile_w", then "<stand>face/smile_w.png".
  if (layer->GetSubLayerCount() <= 0) return;
  const GxString w = FindVariant(standPath + WithoutExtension(file) + u"_w", ExtensionOf(file));
  layer->LoadSubLayer(w, 0);
  layer->HideSubLayer(0);
}

void PlaceCharacter(const AvgCall& c, GxTaskLayer* layer, int xArg, int yArg, int orderArg) {
  const GxVector3 cur = layer->GetPosition();
  // HPos and VPos get the current coordinate and the content size. Z is kept, and the order
  // changes only when its argument is given.
  layer->SetPosition(GxVector3{c.HPos(xArg, cur.x, layer->GetContentWidth()),
                               c.VPos(yArg, cur.y, layer->GetContentHeight()), cur.z});
  if (c.Given(orderArg)) layer->SetOrderZ(static_cast<float>(c.Num(orderArg)));
}

}  // namespace

// --- characters ------------------------------------------------------------------------------------------

AVG_COMMAND(SpLcg) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  // Argument 0 both picks the layer and names the character row.
  GxTaskLayer* layer = c.CharacterLayer(0, kMsgLayerMissing);
  if (!layer) return false;
  const DBAvgCharRow* row = c.CharacterRow(c.Str(0));
  if (!row) return c.Fail(u"キャラ名[%s]は未定義です", c.Str(0));
  // Pending actions are finished before the new content so they cannot act on it.
  layer->FinishActions();
  const int32_t time = c.Int32(5, c.System().GetDefaultDuration(0));
  if (c.Given(1)) {
    const GxString path = row->m_StandPath + c.Str(1);
    if (!FileExists(path)) return c.Fail(u"画像ファイルが見つかりません[%s]", path);
    layer->SetContentTextures({path}, time);
    // The variant is loaded after the textures, from the same file name.
    LoadCharacterVariant(layer, row->m_StandPath, c.Str(1));
  } else {
    layer->ClearContent(time);
  }
  PlaceCharacter(c, layer, 2, 3, 4);
  return true;
}

AVG_COMMAND(Stand) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  std::vector<GxString> names;
  GxQorRunPos after;
  // Reads the lines up to ENDSTAND into names and the position after the block into after, failing
  // on a token it cannot take.
  if (!AvgReadTextBlock(c, u"endstand", u"ENDSTANDに到達する前に処理できないトークンがあります[%s]", names, after))
    return false;
  // the block's lines are never run as text, whatever happens below
  AvgMoveWorkerTo(worker, after);
  GxTaskLayer* layer = c.CharacterLayer(0, kMsgLayerMissing);
  if (!layer) return false;
  const DBAvgCharRow* row = c.CharacterRow(c.Str(0));
  if (!row) return c.Fail(u"キャラ名[%s]は未定義です", c.Str(0));
  layer->FinishActions();
  const int32_t time = c.Int32(4, c.System().GetDefaultDuration(0));
  // Empty lines are dropped. {"a.png", "", "b.png"} leaves two pictures, and an all-empty block
  // clears the layer.
  names.erase(std::remove(names.begin(), names.end(), GxString()), names.end());
  if (names.empty()) {
    layer->ClearContent(time);
  } else {
    std::vector<GxString> paths;
    for (const GxString& n : names) {
      paths.push_back(row->m_StandPath + n);
      // Every file is checked before SetContentTextures, so a missing one leaves the textures as
      // they were.
      if (!FileExists(paths.back())) return c.Fail(u"画像ファイルが見つかりません[%s]", paths.back());
    }
    layer->SetContentTextures(paths, time);
    // Only the first picture's variant goes into sub-layer 0.
    LoadCharacterVariant(layer, row->m_StandPath, names.front());
  }
  // The arguments sit one place lower than in SP.LCG because the pictures come from the block.
  PlaceCharacter(c, layer, 1, 2, 3);
  return true;
}

AVG_COMMAND(SpLnc) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  GxTaskLayer* layer = c.CharacterLayer(0, kMsgLayerMissing);
  if (!layer) return false;
  const DBAvgCharRow* row = c.CharacterRow(c.Str(0));
  if (!row) return c.Fail(u"キャラ名[%s]は未定義です", c.Str(0));
  layer->FinishActions();
  const int32_t time = c.Int32(6, c.System().GetDefaultDuration(0));
  if (!c.Given(2)) {
    layer->ClearContent(time);
  } else {
    const GxString project = c.System().GetFolder(kFolderMotion) + row->m_NCProjFileName;
    // An empty project name fails as well, with the folder alone shown in the message.
    if (row->m_NCProjFileName.empty() || !FileExists(project)) return c.Fail(u"NCProjファイルが見つかりません[%s]", project);
    if (!layer->SetContentMotion(project, c.System().GetFolder(kFolderMotionImageSet), c.Str(1), c.Str(2), 0, time))
      return c.Fail(u"モーショングループが存在しないか読み込みミスです");
  }
  const GxVector3 cur = layer->GetPosition();
  // Raw numbers here, not HPos/VPos, so the content size plays no part in placement. An omitted
  // coordinate keeps the current one.
  layer->SetPosition(GxVector3{static_cast<float>(c.Num(3, cur.x)), static_cast<float>(c.Num(4, cur.y)), cur.z});
  if (c.Given(5)) layer->SetOrderZ(static_cast<float>(c.Num(5)));
  return true;
}

AVG_COMMAND(SpSub) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  GxTaskLayer* layer = c.CharacterLayer(0, kMsgLayerMissing);
  if (!layer) return false;
  const DBAvgCharRow* row = c.CharacterRow(c.Str(0));
  if (!row) return c.Fail(u"キャラ名[%s]は未定義です", c.Str(0));
  const int32_t index = c.Int32(1, 0);
  GxString path;
  if (c.Given(2)) {
    path = row->m_StandPath + c.Str(2);
    // When argument 2 is omitted, an empty path goes to LoadSubLayer.
    if (!FileExists(path)) return c.Fail(u"画像ファイルが見つかりません[%s]", path);
  }
  // an index the layer does not have is logged by the layer; the scenario goes on
  layer->LoadSubLayer(path, index);
  return true;
}

AVG_COMMAND(SpColor) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  // Colour, alpha and blend use the short missing-layer message.
  GxTaskLayer* layer = c.CharacterLayer(0, kMsgLayerMissingShort);
  if (!layer) return false;
  layer->SetColor0FromARGB(c.Color(1));
  return true;
}

AVG_COMMAND(SpAlpha) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  GxTaskLayer* layer = c.CharacterLayer(0, kMsgLayerMissingShort);
  if (!layer) return false;
  // Falls back to 255 when argument 1 is omitted.
  layer->SetAlpha(c.Int32(1, 255));
  return true;
}

AVG_COMMAND(SpBlend) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  GxTaskLayer* layer = c.CharacterLayer(0, kMsgLayerMissingShort);
  if (!layer) return false;
  // Falls back to 2 when argument 1 is omitted.
  layer->SetBlendMode(c.Int32(1, 2));
  return true;
}

AVG_COMMAND(SpShake) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  GxTaskLayer* layer = c.CharacterLayer(0, kMsgLayerMissing);
  if (!layer) return false;
  // The duration is argument 1 and the offsets are arguments 2 and 3, with no Z offset.
  layer->StartShake(GxVector3{static_cast<float>(c.Num(2)), static_cast<float>(c.Num(3)), 0},
                    c.Int32(1, c.System().GetDefaultDuration(0)));
  return true;
}

AVG_COMMAND(SpShakeEnd) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  GxTaskLayer* layer = c.CharacterLayer(0, kMsgLayerMissing);
  if (!layer) return false;
  layer->StopShake();
  return true;
}

AVG_COMMAND(SpActMove) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  GxTaskLayer* layer = c.CharacterLayer(0, kMsgLayerMissing);
  if (!layer) return false;
  // Actions are unpaused before the move is queued.
  layer->SetActionPause(false);
  const GxVector3 cur = layer->GetPosition();
  const GxVector3 to{c.HPos(1, cur.x, layer->GetContentWidth()), c.VPos(2, cur.y, layer->GetContentHeight()), cur.z};
  // Argument 3 falls back to 0 and argument 4 to 1.
  layer->AddMove(to, c.Int32(3, 0), static_cast<uint32_t>(c.Int32(4, 1)));
  return true;
}

AVG_COMMAND(SpActFinish) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  GxTaskLayer* layer = c.CharacterLayer(0, kMsgLayerMissing);
  if (!layer) return false;
  layer->FinishActions();
  return true;
}

AVG_COMMAND(SpClearAll) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  // Clears every layer under the stand folder with one duration.
  SeqAvgMain::ClearContentInTree(c.Screen()->GetStandFolder(), c.Int32(0, c.System().GetDefaultDuration(0)), 0);
  return true;
}

AVG_COMMAND(SpWa) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  GxTaskLayer* layer = c.CharacterLayer(0, kMsgLayerMissing);
  if (!layer) return false;
  // The hold is set only while this layer has actions or a transition. The stored name ties the
  // hold to this layer alone.
  if (!layer->HasNoActions() || layer->IsLocalTransiting()) {
    c.HideFlag(1);
    c.Data().m_Hold_EndOfLayerActionSeparate = c.Mask(2);
    c.Data().m_Hold_EndOfLayerActionSeparate_LayerName = layer->GetLocalName();
  }
  return true;
}

// --- backgrounds and event pictures ------------------------------------------------------------------

namespace {

// What BG.SW and EV.SW share once the picture is chosen: the mask, the
// capture of the old scene, the position, the switch and the colour.
bool SwitchBackground(const AvgCall& c, const GxString& path, const char16_t* maskMissing, bool maskWithName) {
  // Callers check the screen with AVG_NEED_SCREEN, since it is dereferenced here.
  SeqAvgMain& s = *c.Screen();
  GxTaskLayer* bg = s.GetBGLayer();
  GxString mask;
  if (c.Given(2)) {
    mask = c.System().GetFolder(kFolderTransition) + c.Str(2);
    // maskWithName picks whether the message gets the mask path as a format argument.
    if (!FileExists(mask)) return maskWithName ? c.Fail(maskMissing, mask) : c.Fail(maskMissing);
  }
  const int32_t time = c.Int32(1, c.System().GetDefaultDuration(1));
  // The old scene is captured only when a timed transition follows.
  if (time > 0) s.CaptureScreen();
  bg->SetPosition(GxVector3{static_cast<float>(c.Num(3)), static_cast<float>(c.Num(4)), bg->GetPosition().z});
  // Characters are cleared unless argument 6 is given and nonzero.
  const bool clear = !(c.Given(6) && c.Int(6) != 0);
  // A time below 1 switches at once, resetting the stand layers first if needed. Otherwise the
  // screen runs the transition with the mask.
  if (time < 1) {
    if (clear) SeqAvgMain::ResetLayersInTree(s.GetStandFolder(), 0);
    bg->SetContentPicture(path, 0);
  } else {
    s.StartBackgroundTransit(path, mask, time, clear);
  }
  // The colour is applied after the switch in both branches.
  bg->SetColor0FromARGB(c.Color(5));
  return true;
}

}  // namespace

AVG_COMMAND(BgSw) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  SeqAvgMain& s = *c.Screen();
  // Only the bare name (any case) sets the hide flag, not BG.SW.
  if (Is(name, u"BG")) c.Data().m_HideWindowByCommandFlag = true;
  // The BGW layer is always reset here, so a variant picture left by EV.SW does not outlive the
  // switch.
  s.GetBGWLayer()->ResetLayer();
  s.GetBGLayer()->FinishActions();
  if (!c.Given(0)) return c.Fail(u"画像ファイルを指定してください");
  const GxString path = c.System().GetFolder(kFolderBG) + c.Str(0);
  // Without the stop setting, a missing file is still passed on to the switch.
  if (!FileExists(path) && c.System().IsErrorStopNotFoundBG()) return c.Fail(u"画像ファイルが見つかりません");
  return SwitchBackground(c, path, u"トランジション画像ファイルが見つかりません", false);
}

AVG_COMMAND(EvSw) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  SeqAvgMain& s = *c.Screen();
  if (Is(name, u"EV")) c.Data().m_HideWindowByCommandFlag = true;
  s.GetBGLayer()->FinishActions();
  if (!c.Given(0)) return c.Fail(u"画像ファイルを指定してください");
  const GxString file = c.Str(0);
  const GxString folder = c.System().GetFolder(kFolderEV);
  const GxString path = folder + file;
  if (!FileExists(path) && c.System().IsErrorStopNotFoundEV()) return c.Fail(u"画像ファイルが見つかりません[%s]", path);
  // an event picture of the gallery is seen from now on
  const GxString seen = GxUserDataPerman::PictureName(file);
  const DBCGMode& cg = c.Tables().cgMode;
  // Every row and every matching file is marked, not just the first.
  for (int id = 0; id <= cg.GetHighestID(); ++id) {
    const DBCGModeRow* row = cg.GetRow(id);
    if (!row) continue;
    for (const GxString& f : row->m_FileName) {
      if (!f.empty() && GxEqualsNoCaseAscii(GxUserDataPerman::PictureName(f), seen)) {
        c.Perman().MarkCGSeen(GxUserDataPerman::PictureName(f));
      }
    }
  }
  // the variant a save thumbnail shows
  const GxString thumbBase =
      c.Given(7) ? folder + WithoutExtension(c.Str(7)) : folder + WithoutExtension(file) + u"_w";
  // Argument 7 names the variant. Otherwise "<ev>ev01_w" is tried for "ev01.png", then
  // "<ev>ev01_w.png".
  const GxString thumb = FindVariant(thumbBase, ExtensionOf(c.Given(7) ? c.Str(7) : file));
  GxTaskLayer* bgw = s.GetBGWLayer();
  if (!thumb.empty()) {
    // Loaded but hidden. With no variant found, the layer is reset instead.
    bgw->SetContentPicture(thumb, 0);
    bgw->Hide();
  } else {
    bgw->ResetLayer();
  }
  return SwitchBackground(c, path, u"トランジション画像ファイルが見つかりません[%s]", true);
}

AVG_COMMAND(BgColor) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  c.Screen()->GetBGLayer()->SetColor0FromARGB(c.Color(0));
  return true;
}

AVG_COMMAND(BgActMove) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  GxTaskLayer* bg = c.Screen()->GetBGLayer();
  bg->SetActionPause(false);
  // Both coordinates come from arguments 0 and 1 without HPos/VPos, and the move is linear.
  bg->AddMove(GxVector3{static_cast<float>(c.Num(0)), static_cast<float>(c.Num(1)), bg->GetPosition().z},
              c.Int32(2, 0), INTER_LINEAR);
  return true;
}

AVG_COMMAND(BgWa) {
  AVG_CALL;
  c.HideFlag(0);
  // Unlike SP.WA, the hold is set even when the background is idle.
  c.Data().m_Hold_EndOfLayerActionSeparate = c.Mask(1);
  c.Data().m_Hold_EndOfLayerActionSeparate_LayerName = u"$BGLAYER:SeqAvgMain";
  return true;
}

// --- screen effects ---------------------------------------------------------------------------------------

AVG_COMMAND(Fin) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  c.Screen()->FadeFromBlack(c.Int32(0, c.System().GetDefaultDuration(1)));
  return true;
}

AVG_COMMAND(Fout) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  c.Screen()->FadeToBlack(c.Int32(0, c.System().GetDefaultDuration(1)));
  return true;
}

AVG_COMMAND(Flash) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  GxTaskLayer* flash = c.Screen()->GetFlashLayer();
  const uint32_t argb = c.Color(2);
  // Bits 16-23, 8-15 and 0-7 become 0-1 channels, and the top byte is unused. 0xFFFF8000 gives
  // 1.0, 0.502 and 0.0.
  flash->AddSetColor0(static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                      static_cast<float>(argb & 0xFF) / 255.0f);
  // The fade-in (argument 0) is queued before the fade-out (argument 1).
  flash->AddFadeIn(0, c.Int32(0, 0));
  flash->AddFadeOut(0, c.Int32(1, 0));
  return true;
}

AVG_COMMAND(FlashWa) {
  AVG_CALL;
  c.HideFlag(0);
  c.Data().m_Hold_EndOfLayerActionSeparate = c.Mask(1);
  c.Data().m_Hold_EndOfLayerActionSeparate_LayerName = u"$GLOBALFLASH:SeqAvgMain";
  return true;
}

AVG_COMMAND(Shake) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  // The duration is argument 0 here, while SP.SHAKE takes it from argument 1.
  c.Screen()->GetVisualLayer()->StartShake(GxVector3{static_cast<float>(c.Num(1)), static_cast<float>(c.Num(2)), 0},
                                            c.Int32(0, c.System().GetDefaultDuration(0)));
  return true;
}

AVG_COMMAND(ShakeEnd) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  c.Screen()->GetVisualLayer()->StopShake();
  return true;
}
