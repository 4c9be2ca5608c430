/*
 * Keeps the one current UI manager and the UI state that widgets share, and runs keyboard and pad
 * focus navigation. Managers form a chain through m_pPrevious: each new one becomes current and
 * registers the sequences' widget factory, and Get falls back to a built-in manager when none
 * exists. The modal level and the input counters live in the task manager's UI state when one is
 * given, else in the manager's own. Each widget hands its key actions to OnWidgetKeyAction every
 * update step. That runs Navigate at most once per sequence and step while nothing happens;
 * Navigate collects the focus ring and moves the focus through SetFocus.
 */
#include "ui/ui_manage.h"

#include <algorithm>

#include "content/db_table.h"
#include "graphics/font_table.h"
#include "input/input_state.h"
#include "task/seq_base.h"
#include "ui/ui_base.h"
#include "ui/message_render.h"
#include "ui/ui_layout.h"
#include "ui/ui_lists.h"

GxUIManage* GxUIManage::s_pCurrent = nullptr;

namespace {
// The sequences' widget factory (GxSeqBase::CreateUIByType): the class of
// the module's type, named by the layout rule, with the module applied.
GxTaskActor* MakeWidget(GxSeqBase&, GxTaskFolder* parent, const DBUIModuleRow& module, const GxString& name,
                        int32_t index) {
  GxTaskUIBase* w = GxCreateUIByType(module.m_UIType, parent, name, index);
  // A type with no widget class yields null, which is returned without applying the module.
  if (w) w->ApplyModule(module);
  return w;
}
}  // namespace

GxUIManage::GxUIManage(GxTaskManage* tm) : m_pPrevious(s_pCurrent), m_pTaskManage(tm) {
  // Without a task manager m_pState keeps pointing at m_OwnState, so the modal level and counters
  // still have storage.
  if (tm) m_pState = &tm->UIState();
  s_pCurrent = this;
  GxSeqBase::SetWidgetFactory(&MakeWidget);
}

GxUIManage::~GxUIManage() {
  // Only the current manager hands the role back to the one saved at construction; deleting a
  // manager that is no longer current leaves s_pCurrent as it is.
  if (s_pCurrent == this) s_pCurrent = m_pPrevious;
}

GxUIManage& GxUIManage::Get() {
  if (s_pCurrent) return *s_pCurrent;
  // widgets made without an application (tools, tests) get the defaults
  static GxUIManage fallback(nullptr);
  // Constructing the fallback made it current through its constructor; resetting here keeps Exists
  // false, and a manager made later records null as its previous one, not the fallback.
  if (s_pCurrent == &fallback) s_pCurrent = nullptr;
  return fallback;
}

int32_t GxUIManage::LowerModalLevel() {
  // At level 0 the level stays 0, so an unmatched lower call changes nothing.
  if (m_pState->m_ModalLevel > 0) --m_pState->m_ModalLevel;
  return m_pState->m_ModalLevel;
}

// --- the adventure screen's switches ----------------------------------------------------------

namespace {
void ClearToggle(GxTaskManage* tm, const GxString& root, const char16_t* name) {
  if (!tm) return;
  GxTaskBase* r = tm->FindTask(root);
  if (GxTaskUIBase* w = GxFindWidget(r, name)) w->SetValue(false);
}
}  // namespace

void GxUIManage::SetAutoMode(bool on) {
  m_AutoMode = on ? 1 : 0;
  // Only switching off touches the toggle; switching on leaves the button's state alone.
  if (!on) ClearToggle(m_pTaskManage, m_ToggleRoot, u"btn_auto");
}

void GxUIManage::SetSkipMode(bool on) {
  m_SkipMode = on ? 1 : 0;
  if (!on) ClearToggle(m_pTaskManage, m_ToggleRoot, u"btn_skip");
}

int32_t GxUIManage::CountDown(int32_t ms) {
  // A negative ms counts as 0, and the result never goes below 0: a countdown of 100 less 150 ms
  // gives 0.
  m_Countdown = std::max(m_Countdown - std::max(ms, 0), 0);
  return m_Countdown;
}

// --- environment ------------------------------------------------------------------------------

void GxUIManage::SetBitmapFont(int slot, GxFontData* font) {
  // Slots outside the array are ignored rather than stored.
  if (slot >= 0 && slot < static_cast<int>(m_BitmapFonts.size())) m_BitmapFonts[static_cast<size_t>(slot)] = font;
}

GxFontData* GxUIManage::GetBitmapFont(int slot) const {
  GxFontData* f = (slot >= 0 && slot < static_cast<int>(m_BitmapFonts.size())) ? m_BitmapFonts[static_cast<size_t>(slot)]
                                                                              : nullptr;
  // An unset slot, or one outside the array, falls back to the engine's font table for the same
  // slot number.
  return f ? f : GxFontTable::GetFontData(slot);
}

const GxTextFonts* GxUIManage::GetTextFonts() const {
  if (m_pTextFonts) return m_pTextFonts;
  // the engine's font table, as the core filled it at start-up
  if (!m_pTableFonts) m_pTableFonts = std::make_unique<GxTextFonts>();
  bool any = false;
  // The cached set is refilled on every call, so maps the font table gains later are picked up.
  for (int i = 0; i < static_cast<int>(m_pTableFonts->m_Maps.size()); ++i) {
    m_pTableFonts->m_Maps[static_cast<size_t>(i)] = GxFontTable::GetFontMap(i);
    any = any || m_pTableFonts->m_Maps[static_cast<size_t>(i)];
  }
  m_pTableFonts->m_pMessageFont = GxFontTable::GetMessageFont();
  // With no glyph map at all null is returned, and the text widgets draw no text.
  return any ? m_pTableFonts.get() : nullptr;
}

void GxUIManage::SetTables(const DBUIModule* modules, const DBUILayout* layouts) {
  m_pModules = modules;
  m_pLayouts = layouts;
}

void GxUIManage::NotePointer(float x, float y) {
  m_PointerX = x;
  m_PointerY = y;
  m_HasPointer = true;
}

// --- tool tips ----------------------------------------------------------------------------------

GxTaskUIBase* GxUIManage::FindToolTipWidget() const {
  // An explicitly set tool-tip widget takes priority over the lookup by name.
  if (m_pToolTip) return m_pToolTip;
  if (!m_pTaskManage) return nullptr;
  GxTaskBase* t = m_pTaskManage->FindTask(u"tip_help");
  // The task found by name is used only if it is a UI task; otherwise the system sequence is
  // searched for a widget of that name.
  if (t && (t->GetClassFlags() & TASKCLASS_UI)) return static_cast<GxTaskUIBase*>(t);
  return GxFindWidget(m_pTaskManage->GetSystemSequence(), u"tip_help");
}

void GxUIManage::ShowToolTip(GxTaskUIBase* source, GxStringView text, float x, float y) {
  GxTaskUIBase* w = FindToolTipWidget();
  // Only a widget of the tip-help type can show text; any other widget found under that name is
  // left untouched.
  if (!w || w->GetTypeCode() != UITYPE_TIP_HELP_IS) return;
  static_cast<GxTaskUITipHelpIs*>(w)->ShowTip(source, text, x, y);
}

void GxUIManage::HideToolTip() {
  if (GxTaskUIBase* w = FindToolTipWidget()) w->Hide();
}

// --- navigation -----------------------------------------------------------------------------------

int GxUIManage::SetNavActionsFromKeyMap(const DBKeyMap& keyMap) {
  int found = 0;
  auto take = [&](const char* name, int32_t& out) {
    // A name missing from the key map keeps the action already set and is not counted.
    const int32_t id = keyMap.FindID(name, -1);
    if (id >= 0) {
      out = id;
      ++found;
    }
  };
  take("UP", m_Nav.m_Up);
  take("DOWN", m_Nav.m_Down);
  take("LEFT", m_Nav.m_Left);
  take("RIGHT", m_Nav.m_Right);
  take("DECIDE", m_Nav.m_Decide);
  take("CANCEL", m_Nav.m_Cancel);
  return found;
}

void GxUIManage::SetNavigationEnabled(const GxSeqBase* seq, bool enabled) {
  if (enabled) m_NavDisabled.erase(seq);
  else m_NavDisabled.insert(seq);
  // Forgetting the remembered idle step makes the next key action run the navigation again under
  // the new setting.
  m_pNavSeq = nullptr;
}

bool GxUIManage::IsNavigationEnabled(const GxSeqBase* seq) const { return !m_NavDisabled.contains(seq); }

void GxUIManage::SetFocus(GxTaskUIBase* widget) {
  // Every call, even with the widget already focused, forgets the remembered idle step, because
  // the ring's answer may now differ.
  m_pNavSeq = nullptr;
  if (widget == m_pFocus) return;
  GxTaskUIBase* old = m_pFocus;
  m_pFocus = widget;
  if (old) old->SetFocused(false);
  if (widget) widget->SetFocused(true);
}

namespace {
void CollectRing(const GxTaskBase* t, std::vector<GxTaskUIBase*>& out) {
  for (GxTaskBase* c = t->GetFirstChild(); c; c = c->GetNext()) {
    if (!c->IsActive()) continue;  // paused and killed subtrees take no input
    if (c->GetClassFlags() & TASKCLASS_UI) {
      auto* w = static_cast<GxTaskUIBase*>(c);
      // A hidden widget's children are skipped too, since the continue comes before the recursion;
      // non-UI tasks and non-navigable widgets are still searched below.
      if (!w->IsVisible()) continue;
      if (w->IsNavigable() && w->CanOperate(0)) out.push_back(w);
    }
    CollectRing(c, out);
  }
}
}  // namespace

void GxUIManage::CollectFocusRing(const GxTaskBase* root, std::vector<GxTaskUIBase*>& out) const {
  out.clear();
  if (root) CollectRing(root, out);
}

bool GxUIManage::Fired(const GxKeyActionState& state, int32_t action) {
  // An action of -1 never fires; repeats count, so a held direction keeps moving the focus.
  return action >= 0 && (state.IsTriggered(action) || state.IsRepeat(action));
}

uint64_t GxUIManage::NavFingerprint(const GxKeyActionState& state) const {
  const int32_t actions[] = {m_Nav.m_Up, m_Nav.m_Down, m_Nav.m_Left, m_Nav.m_Right, m_Nav.m_Decide, m_Nav.m_Cancel};
  uint64_t key = 0;
  for (int32_t a : actions) {
    const bool valid = a >= 0 && a < GxInputDeviceState::kBits;
    // Each action gives three bits (triggered 1, repeat 2, released 4), shifted up three bits per
    // later action: with only Up triggered and every counter 0 the key ends as 8^5 = 32768.
    key = key * 8 + (valid ? (state.IsTriggered(a) ? 1 : 0) + (state.IsRepeat(a) ? 2 : 0) + (state.IsReleased(a) ? 4 : 0)
                           : 0);
    // The hold and release counters are added from bit 20 up, so a poll with the same bits but
    // later counters gives a different key.
    if (valid) key += (state.HeldFrames(a) + state.releasedFor[a]) << 20;
  }
  return key;
}

void GxUIManage::OnWidgetDestroyed(GxTaskUIBase* widget) {
  // Clearing these pointers keeps focus and tool-tip calls from reaching a destroyed widget.
  if (m_pFocus == widget) m_pFocus = nullptr;
  if (m_pToolTip == widget) m_pToolTip = nullptr;
  m_pNavSeq = nullptr;
}

int GxUIManage::OnWidgetKeyAction(GxTaskUIBase* widget, const GxKeyActionState& state, int step) {
  GxSeqBase* seq = widget->GetOwningSequence();
  if (!seq) return 0;
  const GxUINavActions& n = m_Nav;
  // Directions fire on trigger or repeat, decide on trigger or release so that a hold can end, and
  // cancel on trigger only.
  const bool any = Fired(state, n.m_Up) || Fired(state, n.m_Down) || Fired(state, n.m_Left) ||
                   Fired(state, n.m_Right) || (n.m_Decide >= 0 && (state.IsTriggered(n.m_Decide) ||
                                                                   state.IsReleased(n.m_Decide))) ||
                   (n.m_Cancel >= 0 && state.IsTriggered(n.m_Cancel));
  if (!any || !IsNavigationEnabled(seq)) return 0;
  // every widget of the sequence is offered the same key actions: the
  // navigation of the sequence runs for the first one, and when it found
  // nothing to do the others are told so at once
  const uint64_t key = NavFingerprint(state);
  // When the navigation already found nothing to do, another widget of the same sequence gets 0 at
  // once if the step, update counter and input are all the same.
  if (seq == m_pNavSeq && seq->GetUpdateCounter() == m_NavCounter && step == m_NavStep && key == m_NavKey) return 0;
  const int r = Navigate(seq, widget, state);
  // Only a result of 0 is remembered; when an action is consumed, SetFocus clears the record
  // anyway.
  if (r == 0) {
    m_pNavSeq = seq;
    m_NavCounter = seq->GetUpdateCounter();
    m_NavStep = step;
    m_NavKey = key;
  }
  return r;
}

int GxUIManage::Navigate(GxSeqBase* seq, GxTaskUIBase*, const GxKeyActionState& state) {
  const GxUINavActions& n = m_Nav;
  // A focus in another sequence counts as no focus here.
  GxTaskUIBase* focus = (m_pFocus && m_pFocus->GetOwningSequence() == seq) ? m_pFocus : nullptr;
  // the decide key let go: the focused widget ends its hold
  if (focus && n.m_Decide >= 0 && state.IsReleased(n.m_Decide) && focus->IsHolding()) {
    focus->OnNavigate(GxUINavCommand::DecideUp);
    return 1;
  }
  std::vector<GxTaskUIBase*> ring;
  CollectFocusRing(seq, ring);
  if (ring.empty()) return 0;
  // A focus that has left the ring (inactive, hidden or not operable) is treated as no focus.
  if (focus && std::find(ring.begin(), ring.end(), focus) == ring.end()) focus = nullptr;

  if (n.m_Decide >= 0 && state.IsTriggered(n.m_Decide)) {
    // Decide with nothing focused is not consumed.
    if (!focus) return 0;
    return focus->OnNavigate(GxUINavCommand::DecideDown) ? 1 : 0;
  }
  if (n.m_Cancel >= 0 && state.IsTriggered(n.m_Cancel)) {
    // The focused widget gets the cancel first; the screen's back action runs only when it
    // declines.
    if (focus && focus->OnNavigate(GxUINavCommand::Cancel)) return 1;
    // the same as a right click on a screen with a back button
    return GxUIPressBack(seq) ? 1 : 0;
  }
  struct Dir {
    int32_t action;
    GxUINavCommand command;
    int step;
  };
  const Dir dirs[] = {{n.m_Up, GxUINavCommand::Up, -1},
                      {n.m_Down, GxUINavCommand::Down, 1},
                      {n.m_Left, GxUINavCommand::Left, -1},
                      {n.m_Right, GxUINavCommand::Right, 1}};
  for (const Dir& d : dirs) {
    if (!Fired(state, d.action)) continue;
    // The focused widget may consume a direction itself; the focus moves only otherwise.
    if (focus && focus->OnNavigate(d.command)) return 1;
    GxTaskUIBase* next = nullptr;
    if (!focus) {
      // start from the widget under the pointer, else from an end
      for (GxTaskUIBase* w : ring)
        if (w->GetHoverCount()) next = w;
      // With several hovered widgets the last in ring order wins; with none, Down and Right start
      // at the first entry, Up and Left at the last.
      if (!next) next = d.step > 0 ? ring.front() : ring.back();
    } else {
      const auto at = std::find(ring.begin(), ring.end(), focus) - ring.begin();
      const auto count = static_cast<std::ptrdiff_t>(ring.size());
      // Adding count keeps the index non-negative before the modulo: with 3 widgets and focus at
      // 0, Up gives (0 - 1 + 3) % 3 = 2, the last, and Down from 2 gives 0.
      next = ring[static_cast<size_t>((at + d.step + count) % count)];
    }
    SetFocus(next);
    return 1;
  }
  return 0;
}
