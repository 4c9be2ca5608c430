// The world the save readers are fuzzed in, made once for the run: a small
// scenario with a worker, the adventure screen's scene tree of layers,
// character layers, windows and choice buttons, and the save context that
// reaches them (pictures are not made again from the names read).
#pragma once

#include "avg/save_file.h"
#include "avg/user_data.h"
#include "avg/user_data_perman.h"
#include "content/db_table.h"
#include "script/qor.h"
#include "script/qor_worker.h"
#include "task/seq_base.h"
#include "task/task_folder.h"
#include "task/task_layer.h"
#include "task/task_manage.h"

struct FuzzSaveWorld {
  GxQor qor;
  GxQorWorkerEx worker{&qor};
  GxTaskManage tm;
  GxDBTables tables;
  GxUserData data;
  GxUserDataPerman perman;
  GxSaveContext context;

  FuzzSaveWorld() {
    auto script = std::make_unique<GxQorScript>();
    script->m_ScriptName = u"main";
    for (const char16_t* text : {u"一つ目。", u"二つ目。", u"三つ目。"}) {
      GxQorScriptStep line;
      line.m_Tokens.push_back(GxQorToken::MakeStr(QOR_TK_TEXT, text));
      script->m_Lines.push_back(line);
    }
    qor.AddLabel({u"MAIN", 0, 0, u"main", 0});
    qor.AddScript(std::move(script));
    qor.SetMainWorker(&worker);
    worker.Reset();
    static const char kChars[] = "# ID\tCharName\n0\t*\n1\tshiori\n2\tkaho\n";
    tables.avgChar.LoadFromMemory(reinterpret_cast<const uint8_t*>(kChars), sizeof(kChars) - 1, u"db_avgchar.txt");
    tm.SetTables(&tables);
    auto* root = new GxTaskFolder(&tm, nullptr);
    auto* seq = new GxSeqBase(&tm, root, u"SeqAvgMain");
    auto* visual = new GxTaskLayer(&tm, seq, u"$VISUAL:SeqAvgMain");
    auto* bg = new GxTaskLayer(&tm, visual, u"$BGLAYER:SeqAvgMain");
    new GxTaskLayer(&tm, bg, u"$BGWLAYER:SeqAvgMain");
    for (const char16_t* n : {u"$MOVIELAYER:SeqAvgMain", u"$GLOBALFLASH:SeqAvgMain", u"$GLOBALFADE:SeqAvgMain"})
      new GxTaskLayer(&tm, visual, n);
    auto* stand = new GxTaskFolder(&tm, visual, u"$STAND:SeqAvgMain");
    for (const char16_t* n : {u"shiori", u"kaho"}) new GxTaskLayer(&tm, stand, u"", n, 0);
    auto* ui = new GxTaskFolder(&tm, seq, u"$UI:SeqAvgMain");
    new GxTaskLayer(&tm, ui, u"$MESWIN:SeqAvgMain");
    auto* name = new GxTaskLayer(&tm, ui, u"$NAMEWIN:SeqAvgMain");
    new GxTaskLayer(&tm, name, u"$NAMEIMAGE:SeqAvgMain");
    auto* select = new GxTaskFolder(&tm, ui, u"$SELECT:SeqAvgMain");
    for (int k = 1; k <= 10; ++k) new GxTaskLayer(&tm, select, u"", u"btn_select", k);
    context.m_pTaskManage = &tm;
    context.m_pQor = &qor;
    context.m_pWorker = &worker;
    context.m_RestoreContents = false;
  }
};

inline FuzzSaveWorld& FuzzWorld() {
  static FuzzSaveWorld* world = new FuzzSaveWorld();  // kept for the run
  return *world;
}
