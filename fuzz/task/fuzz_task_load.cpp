// Any bytes as a saved scene: a layer, an actor and a transit sequence read
// their records from it, then a few update steps run, the actions are
// finished and the tree is torn down. Nothing is drawn and no file named in
// the data is opened (that is the loader's RestoreContents step).
#include <cstddef>
#include <cstdint>

#include "content/content.h"
#include "task/seq_base.h"
#include "task/task_actor.h"
#include "task/task_layer.h"
#include "task/task_manage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  auto reader = GxCreateContentReader(data, static_cast<uint32_t>(size), false);
  if (!reader) return 0;
  uint32_t version = 0;
  const char form = size > 0 ? static_cast<char>(data[0]) : 'T';
  if (!reader->ReadHeader(GxContentMagicForForm("TSCENE", form == 'B' || form == 'Z' ? form : 'T').c_str(), version))
    return 0;
  GxTaskManage tm;
  auto* root = new GxTaskFolder(&tm, nullptr);
  auto* seq = new GxSeqTransitBase(&tm, root, u"SeqFuzz");
  auto* layer = new GxTaskLayer(&tm, seq, u"$LAYER");
  auto* actor = new GxTaskActor(&tm, layer, u"$ACTOR");
  layer->Load(*reader);
  actor->Load(*reader);
  seq->Load(*reader);
  tm.ChangeSequence(seq, 0, 0, 0);
  for (int i = 0; i < 4; ++i) {
    tm.ApplySequenceChanges();
    tm.ClearRenderLists(0);
    tm.MaintenancePass();
    tm.UpdateTasks(i, i == 0 ? 16666 : 0);
    tm.PostUpdateTasks(i, 0);
  }
  // a loaded action may be very long: finishing runs it in 10-second budgets;
  // a task killed by a loaded action may be gone already
  for (const char16_t* name : {u"$LAYER", u"$ACTOR"}) {
    auto* a = dynamic_cast<GxTaskActor*>(tm.FindTask(name));
    if (!a) continue;
    bool shortEnough = true;
    for (int q = 0; q < 2; ++q)
      for (const GxActionParam& p : a->GetActionQueue(q)) shortEnough = shortEnough && p.m_TimeLeft < 100000000;
    if (shortEnough && a->IsActive()) a->FinishActions();
  }
  return 0;
}
