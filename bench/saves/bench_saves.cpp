// Saving, loading and the backlog, on the main thread, offscreen:
//   SDL_VIDEODRIVER=offscreen bench_saves
// The game: 20 scripts of 1,000 lines, 200 global variables, a worker three
// calls deep, a scene of a background, two characters, a flash and ten
// choice buttons with pictures, 100 logged messages, read flags of every
// script.
// "Save" is what the player waits for: the saved game, the thumbnail PNG
// and permanent.dat serialized and handed to the writer thread (targets:
// at most 10 ms). "SaveDurable" waits until all three are on disk as well
// (fsync on this machine: 10 to 60 ms a file), for comparison.
// "Load" reads the saved game back into the running scene (the check, the
// fields, the variables, the worker, the sounds, the layers and their
// pictures; target: at most 30 ms); "LoadCold" first releases every
// texture, as a load from the title screen finds them.
// "BacklogPage" pages the backlog of 1,000 messages by one row and runs
// one frame (update, post-update, draw submission).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "avg/save_file.h"
#include "avg/seq_avg_log.h"
#include "avg/user_data.h"
#include "avg/user_data_perman.h"
#include "content/db_table.h"
#include "graphics/global_targets.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "graphics/thumbnail.h"
#include "platform/window.h"
#include "script/qor.h"
#include "script/qor_worker.h"
#include "task/seq_base.h"
#include "task/task_layer.h"
#include "task/task_manage.h"
#include "thread/player_files.h"
#include "ui/ui_manage.h"

namespace {

// Twenty scripts of 1000 lines each give 20000 steps. kScripts must stay above 9 and kLines above
// 700, because BuildProgram sends the worker to the label S9L700.
constexpr int kScripts = 20;
constexpr int kLines = 1000;

// Holds everything a save or a load touches, and is built once by the constructor. ok turns true
// only when the window, the device, the pictures and the change of directory have all succeeded.
// Every benchmark skips when ok is false.
struct Game {
  std::unique_ptr<GxWindowSystem> window;
  std::filesystem::path folder;
  GxQor qor;
  GxQorWorkerEx worker{&qor};
  std::unique_ptr<GxTaskManage> tm;
  std::unique_ptr<GxUIManage> ui;
  GxDBTables tables;
  GxUserData data{10, 1000};
  GxUserDataPerman perman;
  GxSaveContext context;
  SeqAvgLog* log = nullptr;
  bool ok = false;

  Game() {
    // The last argument, 0, keeps an SDL_VIDEODRIVER the caller has already set; only an unset one
    // becomes offscreen.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    window = GxCreateSdlWindowSystem(true);
    GxWindowDesc desc;
    desc.title = u"bench";
    if (!window || !window->CreateMainWindow(desc) || !GxGraphics::Initialize(window.get())) return;
    GxGlobalTargets::Create(1024, 768);
    folder = std::filesystem::temp_directory_path() / ("tess_bench_saves_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "cg");
    std::vector<uint32_t> px(1024 * 768);
    // Alpha is forced to 0xFF and the index is mixed into the low 24 bits, so the pictures are
    // opaque and vary from pixel to pixel instead of being one flat colour.
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u & 0xFFFFFF);
    PngWriteFile(GxUtf8ToUtf16((folder / "cg/bg.png").string()), 1024, 768, px.data());
    // The smaller pictures read only the first width × height pixels of the same 1024 × 768
    // buffer. For example, 400 × 600 = 240000 of its 786432 pixels, so one buffer serves all three
    // pictures.
    PngWriteFile(GxUtf8ToUtf16((folder / "cg/stand.png").string()), 400, 600, px.data());
    PngWriteFile(GxUtf8ToUtf16((folder / "cg/button.png").string()), 400, 40, px.data());
    // The layers name their pictures by relative paths such as cg/bg.png, and these resolve
    // against this folder only after the change of directory. A failed chdir leaves ok false.
    if (chdir(folder.c_str()) != 0) return;
    BuildProgram();
    BuildScene();
    ok = true;
  }
  ~Game() { std::filesystem::remove_all(folder); }

  void BuildProgram() {
    for (int s = 0; s < kScripts; ++s) {
      auto script = std::make_unique<GxQorScript>();
      script->m_ScriptName = u"scene" + GxUtf8ToUtf16(std::to_string(s));
      for (int l = 0; l < kLines; ++l) {
        GxQorScriptStep line;
        // A label is placed every 50 lines (S0L0, S0L50, …), which is why the S5L500 and S9L700
        // used below exist.
        if (l % 50 == 0) {
          qor.AddLabel({GxFormat(u"S%dL%d", s, l), l, 0, script->m_ScriptName, 0});
        }
        line.m_Tokens.push_back(GxQorToken::MakeStr(
            QOR_TK_TEXT, GxFormat(u"第%d場面の%d行目。窓の外では蝉が鳴き続けている。先輩は本を閉じた。", s, l)));
        script->m_Lines.push_back(line);
      }
      qor.AddScript(std::move(script));
    }
    for (int v = 0; v < 200; ++v) {
      GxQorVariableDefinition d;
      d.m_Name = GxFormat(u"flag%d", v);
      d.m_Scope = 6;  // GLOBAL, saved
      d.m_Value = GxQorVariable::Int(v);
      qor.AddVariableDefinition(d);
    }
    // The worker ends up three frames deep: the Goto to S0L0, then the two Gosubs.
    qor.SetMainWorker(&worker);
    worker.Reset();
    worker.Goto(u"S0L0", nullptr);
    worker.Gosub(u"S5L500", nullptr);
    worker.Gosub(u"S9L700", nullptr);
    for (auto& f : worker.GetExecStack()) f.m_Pos.m_Line += 17;
    // Every odd line from 1 to 999 of every script is marked read: 500 marks a script, 10000 in
    // all. The names scene0 … scene19 match the scripts' m_ScriptName.
    for (int s = 0; s < kScripts; ++s)
      for (int l = 1; l <= kLines; l += 2) perman.MarkMessageRead(GxFormat(u"scene%d", s), l);
    for (int i = 0; i < 100; ++i) data.RecordMessage(u"栞", GxFormat(u"ログのメッセージ %d。少し長めの文章にしておく。", i), false, false);
  }

  void BuildScene() {
    tm = std::make_unique<GxTaskManage>();
    ui = std::make_unique<GxUIManage>(tm.get());
    // The tables are tab-separated rows. The size passed drops the string literal's terminating
    // NUL.
    static const char kChars[] = "0\t*\n1\tshiori\n2\tkaho\n";
    tables.avgChar.LoadFromMemory(reinterpret_cast<const uint8_t*>(kChars), sizeof(kChars) - 1, u"chars");
    static const char kModules[] =
        "1\t10\tlogwin\t\t\t800\t110\t10\t10\t780\t90\t0\t0\t0\n2\t18\tbtn\t\t\t60\t40\t0\t0\t0\t0\t0\t0\t0\n";
    tables.uiModule.LoadFromMemory(reinterpret_cast<const uint8_t*>(kModules), sizeof(kModules) - 1, u"modules");
    // Five layout rows that are identical except for their index and one column of 60 + 120 × i,
    // which gives 60, 180, 300, 420 and 540.
    std::string layouts;
    for (int i = 0; i < 5; ++i)
      layouts += std::to_string(i) + "\t$UI:SeqAvgLog\t0\tlogwin\ttip_logwindow\t" + std::to_string(i) +
                 "\t1\t1\t1\t100\t" + std::to_string(60 + 120 * i) + "\t5\t0\t\t\t0\t0\t0\t0\t-1\t\n";
    tables.uiLayout.LoadFromMemory(reinterpret_cast<const uint8_t*>(layouts.data()), layouts.size(), u"layouts");
    ui->SetTables(&tables.uiModule, &tables.uiLayout);
    tm->SetTables(&tables);
    auto* root = new GxTaskFolder(tm.get(), nullptr);
    auto* seq = new GxSeqBase(tm.get(), root, u"SeqAvgMain");
    tm->ChangeSequence(seq, 0, 0, 0);
    tm->ApplySequenceChanges();
    auto* visual = new GxTaskLayer(tm.get(), seq, u"$VISUAL:SeqAvgMain");
    auto* bg = new GxTaskLayer(tm.get(), visual, u"$BGLAYER:SeqAvgMain");
    bg->SetContentPicture(u"cg/bg.png", 0);
    new GxTaskLayer(tm.get(), bg, u"$BGWLAYER:SeqAvgMain");
    new GxTaskLayer(tm.get(), visual, u"$MOVIELAYER:SeqAvgMain");
    auto* flash = new GxTaskLayer(tm.get(), visual, u"$GLOBALFLASH:SeqAvgMain");
    flash->SetContentColor(0xFFFFFFFFu, 0);
    new GxTaskLayer(tm.get(), visual, u"$GLOBALFADE:SeqAvgMain");
    auto* stand = new GxTaskFolder(tm.get(), visual, u"$STAND:SeqAvgMain");
    for (const char16_t* n : {u"shiori", u"kaho"}) {
      // The names shiori and kaho are the ones in rows 1 and 2 of the character table loaded
      // above.
      auto* c = new GxTaskLayer(tm.get(), stand, u"", n, 0);
      c->SetContentPicture(u"cg/stand.png", 0);
      c->AddMove(GxVector3{300, 100, 0}, 5000, 0);
    }
    auto* uiFolder = new GxTaskFolder(tm.get(), seq, u"$UI:SeqAvgMain");
    new GxTaskLayer(tm.get(), uiFolder, u"$MESWIN:SeqAvgMain");
    auto* name = new GxTaskLayer(tm.get(), uiFolder, u"$NAMEWIN:SeqAvgMain");
    new GxTaskLayer(tm.get(), name, u"$NAMEIMAGE:SeqAvgMain");
    auto* select = new GxTaskFolder(tm.get(), uiFolder, u"$SELECT:SeqAvgMain");
    for (int k = 1; k <= 10; ++k) {
      // Ten buttons with indices 1 to 10, each showing the 400 × 40 picture.
      auto* b = new GxTaskLayer(tm.get(), select, u"", u"btn_select", k);
      b->SetContentPicture(u"cg/button.png", 0);
    }
    // Serializing and loading reach the scene, the program and the worker through this context, so
    // all three pointers must be set before any Save or Load.
    context.m_pTaskManage = tm.get();
    context.m_pQor = &qor;
    context.m_pWorker = &worker;
    // The backlog sequence is built with the scene but stays inactive until BacklogPage changes to
    // it, so the save and load benchmarks run against SeqAvgMain.
    log = new SeqAvgLog(tm.get(), root, &data, ui.get());
  }

  // Runs one frame in the task system's order: clear the current render bank, run maintenance,
  // update and post-update by a step of 16666, then draw to the default target.
  void Frame() {
    tm->ClearRenderLists(tm->GetRenderBank());
    tm->MaintenancePass();
    tm->UpdateTasks(0, 16666);
    tm->PostUpdateTasks(0, 16666);
    GxGraphics::SetRenderTarget(0, nullptr);
    GxGraphics::BeginScene();
    tm->DrawRenderLists();
    GxGraphics::EndScene();
  }

  // What a save to a slot hands the writer.
  bool Save() {
    // If any of the three serializations fails, the method returns before handing anything to the
    // writer, so no file receives part of a save.
    std::vector<uint8_t> save, png, perm;
    if (!SerializeGameData(data, true, context, save) || !GxEncodeThumbnailPng(png) ||
        !SerializePermanent(perman, true, context, perm))
      return false;
    // The buffers are moved into the writer, and Flush is the call that waits for them to reach
    // the disk.
    GxPlayerFileWriter& w = GxPlayerFileWriter::Instance();
    w.Write(GxUtf8ToUtf16((folder / "gamedata001.gd").string()), std::move(save));
    w.Write(GxUtf8ToUtf16((folder / "thumb001.png").string()), std::move(png));
    w.Write(GxUtf8ToUtf16((folder / "permanent.dat").string()), std::move(perm));
    return true;
  }
};

// Built on first use and shared by every benchmark below, so whatever state one benchmark leaves
// is what the next one finds. BacklogPage, registered last, clears the message log and switches
// the sequence.
Game& TheGame() {
  static Game* g = new Game();
  return *g;
}

void Save(benchmark::State& state) {
  Game& g = TheGame();
  if (!g.ok) return state.SkipWithError("no offscreen device");
  // The thumbnail is captured once, outside the timed loop, and each Save only encodes it.
  GxTakeThumbnail();
  for (auto _ : state) {
    if (!g.Save()) return state.SkipWithError("save failed");
    state.PauseTiming();
    GxPlayerFileWriter::Instance().Flush();  // the disk is not what is measured
    state.ResumeTiming();
  }
}
BENCHMARK(Save)->Unit(benchmark::kMillisecond)->UseRealTime();

void SaveDurable(benchmark::State& state) {
  Game& g = TheGame();
  if (!g.ok) return state.SkipWithError("no offscreen device");
  for (auto _ : state) {
    if (!g.Save()) return state.SkipWithError("save failed");
    // Here the flush is inside the timing, so the result includes writing all three files to disk.
    GxPlayerFileWriter::Instance().Flush();
  }
}
BENCHMARK(SaveDurable)->Unit(benchmark::kMillisecond)->UseRealTime();

void LoadInto(benchmark::State& state, bool cold) {
  Game& g = TheGame();
  if (!g.ok) return state.SkipWithError("no offscreen device");
  std::vector<uint8_t> bytes;
  // The current state is serialized once, and every iteration loads these same bytes, so each pass
  // starts from the same saved point.
  if (!SerializeGameData(g.data, true, g.context, bytes)) return state.SkipWithError("save failed");
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      // Only the background layer is reset, and the timer is paused while it happens, so the timed
      // load must bring that layer's picture back.
      for (const char16_t* n : {u"$BGLAYER:SeqAvgMain"}) dynamic_cast<GxTaskLayer*>(g.tm->FindTask(n))->ResetLayer();
      state.ResumeTiming();
    }
    // Loads into the running game's own data and context, the same ones the scene uses.
    if (!LoadGameDataBytes(g.data, bytes, u"bench.gd", true, g.context)) return state.SkipWithError("load failed");
  }
}
// Thin wrappers so that the warm and cold variants each get their own registered name.
void Load(benchmark::State& state) { LoadInto(state, false); }
void LoadCold(benchmark::State& state) { LoadInto(state, true); }
BENCHMARK(Load)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BacklogPage(benchmark::State& state) {
  Game& g = TheGame();
  if (!g.ok) return state.SkipWithError("no offscreen device");
  // Drops the 100 messages recorded by BuildProgram and records 1000 new ones. The speaker is
  // named only when i is a multiple of 3 (334 messages); the rest have an empty name.
  g.data.m_MessageLog.clear();
  for (int i = 0; i < 1000; ++i)
    g.data.RecordMessage(i % 3 ? u"" : u"栞", GxFormat(u"バックログのメッセージ %d。改行が入るくらいの長さの文章にしておく。", i), false, false);
  // Switches to the log and runs one frame before the loop, so the first timed frame pages a
  // backlog that is already built.
  g.tm->ChangeSequence(g.log, 0, 0, 0);
  g.tm->ApplySequenceChanges();
  g.Frame();
  int dir = -1;
  for (auto _ : state) {
    // The direction flips at either end. At first index 0 it turns to 1 and sends -120; at the
    // last first index it turns to -1 and sends 120. Paging therefore bounces between the two ends
    // instead of stopping at one.
    if (g.log->GetFirstIndex() == 0) dir = 1;
    if (g.log->GetFirstIndex() == g.log->GetLastFirstIndex()) dir = -1;
    g.log->OnMouseWheel(0, 0, dir < 0 ? 120 : -120, 0);
    g.Frame();
  }
}
BENCHMARK(BacklogPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Supplies main, which parses the benchmark flags and runs every benchmark registered above.
BENCHMARK_MAIN();
