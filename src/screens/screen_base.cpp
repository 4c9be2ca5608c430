/*
 * Gives every game screen the same task tree and the same services. The constructor puts a root
 * folder under the screen, then a UI folder under the root, filled from the layout rows when
 * asked, then a background layer. Entering a sequence clears the dialog key and runs OnEnter.
 * Leaving runs OnLeave, then clears the background and gives back the image sets this screen
 * added. Widget clicks come through OnUIEvent1 into OnClick by local name. The config and data
 * accessors read the core services and fall back to function-local statics, so the reference
 * getters always return something usable.
 */
#include "screens/screen_base.h"

#include "audio/audio_system.h"
#include "avg/seq_avg_main.h"
#include "avg/user_data.h"
#include "base/core_remainder.h"
#include "base/log.h"
#include "config/config.h"
#include "content/db_table.h"
#include "input/input.h"
#include "motion/image_set.h"
#include "script/qor.h"
#include "script/script_context.h"
#include "task/seq_system.h"
#include "task/task_layer.h"
#include "task/task_manage.h"
#include "ui/ui_base.h"
#include "ui/ui_layout.h"
#include "ui/ui_manage.h"

namespace {

// Returned when the core is missing or has no system config; it is static, so the reference
// outlives the call.
const GxSystemConfig& DefaultSystemConfig() {
  static const GxSystemConfig config;
  return config;
}

// Non-const because UserConfig hands out a writable reference, so writes made through it are
// shared by every screen that falls back here.
GxUserConfig& FallbackUserConfig() {
  static GxUserConfig config;
  return config;
}

const GxDBTables& EmptyTables() {
  static const GxDBTables tables;
  return tables;
}

// GetPreviousName returns this reference when there is no slot, so it needs static storage.
const GxString kEmpty;

}  // namespace

GxSeqScreen::GxSeqScreen(GxTaskManage* tm, GxTaskBase* parent, GxStringView name, GxCoreServices* core,
                         bool buildUI)
    : GxSeqTransitBase(tm, parent, name), m_pCore(core) {
  SetAcceptUIEvent(true);
  const GxString n(name);
  // The names carry the screen's name, so each screen's folders differ: "SeqTitle" gets
  // "$ROOT:SeqTitle" and "$UI:SeqTitle", and the builder fills the UI folder from the rows of
  // "$UI:SeqTitle".
  m_pRoot = new GxTaskFolder(tm, this, u"$ROOT:" + n);
  m_pUI = new GxTaskFolder(tm, m_pRoot, u"$UI:" + n);
  if (buildUI) GxUILayoutBuilder::FromUIManage().BuildUIFromLayout(m_pUI, u"$UI:" + n);
  m_pBGLayer = new GxTaskLayer(tm, m_pRoot, u"$BGLAYER:" + n);
  m_pBGLayer->SetOrderZ(-10);
}

void GxSeqScreen::OnSequenceEnter(int slot) {
  GxSeqTransitBase::OnSequenceEnter(slot);
  // The key is cleared before OnEnter, so a subclass never sees a key left over from its previous
  // visit.
  m_DialogKey.clear();
  OnEnter();
}

void GxSeqScreen::OnSequenceLeave(int slot) {
  GxSeqTransitBase::OnSequenceLeave(slot);
  // OnLeave runs before the background is cleared and the image sets are released, so a subclass
  // can still use them while it tears down.
  OnLeave();
  m_DialogKey.clear();
  m_pBGLayer->ClearActions();
  m_pBGLayer->ResetLayer();
  // Only sets that AddImageSet recorded are released. Sets that were already in the pool were
  // never recorded, so they stay.
  for (const GxString& set : m_ImageSets) GxNcImageSetPool::Instance().Release(set);
  m_ImageSets.clear();
}

// Returns 1, meaning handled, only when GxUIPressBack reports that it pressed something.
int GxSeqScreen::OnRButtonDown(float, float, uint32_t, int) { return GxUIPressBack(this) ? 1 : 0; }

int GxSeqScreen::OnUIEvent1(GxTaskBase* sender, const GxUIEvent& event) {
  if (!sender) return 0;
  // The system's dialog buttons belong to the system sequence, which
  // answers them before any screen hears of them.
  auto* widget = dynamic_cast<GxTaskUIBase*>(sender);
  // The sound needs both a UI widget and the click-sound class flag. A sender that is not a widget
  // still reaches OnClick, with a null widget.
  if (widget && (sender->GetClassFlags() & TASKCLASS_CLICK_SOUND)) PlaySystemSound(0, widget->GetSystemSoundID());
  return OnClick(widget, sender->GetLocalName(), event);
}

GxTaskUIBase* GxSeqScreen::Widget(GxStringView name, int32_t index) const {
  // Searches only the UI folder. A task found there that is not a widget yields null.
  return dynamic_cast<GxTaskUIBase*>(m_pUI->FindLocalTask(GxString(name), index));
}

// --- switching --------------------------------------------------------------------------------

bool GxSeqScreen::ChangeSequenceByName(GxStringView name, int32_t param1, int32_t param2) {
  if (!GetManager()) return false;
  // A screen with no work slot (negative index) switches slot 0.
  const int slot = GetWorkIndex() >= 0 ? GetWorkIndex() : 0;
  return GetManager()->ChangeSequenceByName(GxString(name).c_str(), slot, param1, param2);
}

bool GxSeqScreen::ReturnToPrevious(int32_t returnMode) {
  const GxSeqWorkSlot* slot = GetSlot();
  // Only a recorded predecessor other than this screen is used. Otherwise the call goes to
  // "SeqTitle" with param1 0 and returnMode as param2.
  if (slot && slot->m_pPrevious && slot->m_pPrevious != this)
    return GetManager()->ChangeSequence(slot->m_pPrevious, GetWorkIndex(), 0, returnMode);
  // a screen entered first (nothing recorded) still has a way out
  return ChangeSequenceByName(u"SeqTitle", 0, returnMode);
}

const GxString& GxSeqScreen::GetPreviousName() const {
  const GxSeqWorkSlot* slot = GetSlot();
  return slot ? slot->m_PreviousName : kEmpty;
}

int32_t GxSeqScreen::GetEnterParam1() const {
  const GxSeqWorkSlot* slot = GetSlot();
  return slot ? slot->m_CurrentParam1 : 0;
}

int32_t GxSeqScreen::GetEnterParam2() const {
  const GxSeqWorkSlot* slot = GetSlot();
  return slot ? slot->m_CurrentParam2 : 0;
}

// --- what the screens share -------------------------------------------------------------------

void GxSeqScreen::PlaySystemSound(int sound, int voice) {
  // Does nothing when there is no manager.
  if (GetManager()) GetManager()->PlaySystemSound(sound, voice);
}

void GxSeqScreen::AddImageSet(GxStringView name) {
  const GxString path = GxUIManage::Get().GetImageSetFolder() + GxString(name);
  // The check compares full paths, so adding "ui_extra.gis" twice records it once.
  for (const GxString& s : m_ImageSets)
    if (s == path) return;
  // a set that fails to load is logged by the pool; the widgets then
  // report their missing pictures and still react in their rectangles
  if (GxNcImageSetPool::Instance().Find(path)) {
    // held by someone else (the core's common sets): not ours to give back
    return;
  }
  // Only a successful add is recorded, so a set that failed to load is never released.
  if (GxNcImageSetPool::Instance().Add(path)) m_ImageSets.push_back(path);
}

void GxSeqScreen::ShowBackground(GxStringView file) {
  m_pBGLayer->SetContentPicture(SystemConfig().GetFolder(kFolderUI) + GxString(file), 0);
}

void GxSeqScreen::PlayScreenMusic(const GxString& name, int32_t loop) {
  GxGameSound& sound = GxGetAudioSystem().GetChannels();
  // An empty name stops the music with 1000 and also resets the user data's BGM record to an empty
  // record when user data exists.
  if (name.empty()) {
    sound.StopBGM(1000);
    if (GxUserData* d = UserData()) d->m_BGMRecord = GxSoundRecord{};
    return;
  }
  const GxString path = SystemConfig().GetFolder(kFolderBGM) + name;
  const bool playing = sound.IsPlaying(GxGameSound::kChBgm0) || sound.IsPlaying(GxGameSound::kChBgm1);
  // If either BGM channel is already playing this exact path, nothing restarts. A screen reached
  // from the title with the same music keeps it playing without a break.
  if (playing && sound.GetBgmRecord().m_FileName == path) return;
  sound.PlayBGM(path, loop, 0, 1000, 0);
}

bool GxSeqScreen::OpenUserDialog(GxStringView key, GxStringView text, int32_t kind,
                                 std::function<void(int)> callback) {
  SeqSystem* sys = System();
  // Fails when there is no system sequence or a user dialog is already open. The key is not
  // touched in that case.
  if (!sys || sys->IsUserDialogOpen()) return false;
  m_DialogKey = GxString(key);
  // The wrapper captures this and clears the key before the caller's callback runs, so the
  // callback sees no key and may open the next dialog.
  return sys->OpenUserDialog(GetName(), GxString(text), kind, [this, callback](int result) {
    m_DialogKey.clear();
    if (callback) callback(result);
  });
}

bool GxSeqScreen::IsUserDialogOpen() const {
  SeqSystem* sys = System();
  return sys && sys->IsUserDialogOpen();
}

SeqSystem* GxSeqScreen::System() const {
  // Null when there is no manager or its system sequence is not a SeqSystem.
  return GetManager() ? dynamic_cast<SeqSystem*>(GetManager()->GetSystemSequence()) : nullptr;
}

SeqAvgMain* GxSeqScreen::Adventure() const { return SeqAvgMain::Find(GetManager()); }

void GxSeqScreen::ResetAdventureState(bool stopMusic) {
  // Does nothing in a game without an adventure screen.
  if (SeqAvgMain* avg = Adventure()) avg->ResetAdventureState(stopMusic);
}

void GxSeqScreen::StopSkipAndAuto() {
  GxUIManage& ui = GxUIManage::Get();
  ui.SetSkipMode(false);
  ui.SetAutoMode(false);
  // The window toggles are set off as well, so the adventure screen's buttons match the modes just
  // turned off.
  if (SeqAvgMain* avg = Adventure())
    for (const char16_t* name : {u"btn_skip", u"btn_auto"})
      if (GxTaskUIBase* w = avg->FindWindowWidget(name)) w->SetValue(false);
}

void GxSeqScreen::ResetInput() {
  if (GxInput* in = GxInput::Get()) in->ResetState();
}

bool GxSeqScreen::LabelExists(const GxString& label) {
  const GxQorEx* qor = GxScript().m_pQor;
  // An empty label or a missing script gives false without a lookup.
  return qor && !label.empty() && qor->FindGlobalLabel(label) != nullptr;
}

bool GxSeqScreen::StartAdventure(const GxString& label, int32_t fadeMs, int32_t param1, int32_t param2) {
  // The steps run in order: find the adventure screen, check the label, start the scenario in this
  // screen's slot, fade, then switch. Any failure before the switch returns false and leaves this
  // screen current.
  SeqAvgMain* avg = Adventure();
  if (!avg) {
    LogError(u"遷移先のシーケンスが見つかりません(%s)\n", SeqAvgMain::kName);
    return false;
  }
  if (!LabelExists(label)) {
    // a game that cannot start stays where it is rather than showing an
    // empty adventure screen with nothing to run
    LogError(u"スクリプトにラベル %s が存在しないため実行できません\n", label);
    return false;
  }
  // If StartScenario fails there is no fade and no switch.
  if (!avg->StartScenario(label, GetWorkIndex() >= 0 ? GetWorkIndex() : 0)) return false;
  avg->FadeFromBlack(fadeMs);
  // the switch StartScenario asked for, with this screen's parameters
  return ChangeSequenceByName(SeqAvgMain::kName, param1, param2);
}

// --- configuration and data -----------------------------------------------------------------

const GxSystemConfig& GxSeqScreen::SystemConfig() const {
  const GxSystemConfig* c = m_pCore ? m_pCore->GetSystemConfig() : nullptr;
  return c ? *c : DefaultSystemConfig();
}

GxUserConfig& GxSeqScreen::UserConfig() const {
  GxUserConfig* c = m_pCore ? m_pCore->GetUserConfig() : nullptr;
  return c ? *c : FallbackUserConfig();
}

const GxDBTables& GxSeqScreen::Tables() const {
  const GxDBTables* t = m_pCore ? m_pCore->GetTables() : nullptr;
  return t ? *t : EmptyTables();
}

// Unlike the config getters, UserData and Perman have no fallback and return null without a core.
GxUserData* GxSeqScreen::UserData() const { return m_pCore ? m_pCore->GetUserData() : nullptr; }

GxUserDataPerman* GxSeqScreen::Perman() const { return m_pCore ? m_pCore->GetUserDataPerman() : nullptr; }
