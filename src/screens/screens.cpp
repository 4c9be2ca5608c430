/*
 * Connects the screens to start-up. Prepare installs the system sound rule, the system parts maker
 * and a quick-save writer bound to the core. Creation then makes each screen under the root in a
 * fixed order, skipping any name that a task already uses.
 */
#include "screens/screens.h"

#include "avg/seq_avg_main.h"
#include "avg/user_data.h"
#include "base/core_remainder.h"
#include "screens/screen_dialogs.h"
#include "screens/seq_boot.h"
#include "screens/seq_config.h"
#include "screens/seq_debug.h"
#include "screens/seq_gallery.h"
#include "screens/seq_saveload.h"
#include "screens/system_sound.h"
#include "task/seq_system.h"
#include "task/task_folder.h"
#include "task/task_manage.h"

void GxScreensPrepare(GxTaskManage* manager, GxCoreServices* core) {
  GxInstallScreensSystemSound(manager, core);
  SeqSystem::SetPartsMaker(GxMakeScreenSystemParts);
  // the adventure screen's quick save writes through the saves layer
  SeqAvgMain::SetQuickSaveWriter([core](const GxString& path) {
    // The writer fails when there is no core or no user data. Otherwise it returns the result of
    // SaveGameData.
    GxUserData* data = core ? core->GetUserData() : nullptr;
    return data && data->SaveGameData(path, true);
  });
}

namespace {

template <typename Screen>
void Make(GxTaskFolder* root, GxCoreServices* core) {
  GxTaskManage* tm = root->GetManager();
  // a module's sequence of the same name stands in for the screen
  if (tm->FindTask(Screen::kName)) return;
  // The pointer is not kept here; the screen is given the root as its parent.
  new Screen(tm, root, core);
}

}  // namespace

void GxCreateScreens(GxTaskFolder* root, GxCoreServices* core) {
  // A null root creates nothing.
  if (!root) return;
  Make<SeqBoot>(root, core);
  Make<SeqTitle>(root, core);
  Make<SeqOpening>(root, core);
  Make<SeqConfig>(root, core);
  Make<SeqSave>(root, core);
  Make<SeqLoad>(root, core);
  Make<SeqQuickLoad>(root, core);
  Make<SeqCGMode>(root, core);
  Make<SeqCGModeView>(root, core);
  Make<SeqRPMode>(root, core);
  Make<SeqBGMMode>(root, core);
  Make<SeqDebug>(root, core);
}
