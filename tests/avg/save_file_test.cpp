// Saved games: a scene, the play-through and the scenario position written
// and read back (the scene draws the same, the worker continues with the
// same message), broken files refused without touching the game, saves
// that survive scenario edits, and the sound records.
#include <gtest/gtest.h>

#include <fstream>

#include "avg/save_file.h"
#include "base/log.h"
#include "content/content.h"
#include "graphics/graphics.h"
#include "picture_env.h"
#include "avg/user_data_perman.h"
#include "save_test_util.h"
#include "thread/player_files.h"

using pic_test::Picture;
using save_test::AdventureScene;
using save_test::Files;
using save_test::Scenario;
using tess_test::TempDir;

namespace {

const char* kScenario =
    "#GLOBAL $route = 0\n"
    "*MAIN\n"
    "#$route = 2\n"
    "一つ目の台詞です。図書館の扉が開きます。\n"
    "*SCENE2\n"
    "二つ目の台詞です。先輩が本を取り出しました。\n"
    "三つ目の台詞です。ここでセーブします。\n"
    "四つ目の台詞です。ロードの後はここから。\n"
    "五つ目の台詞です。\n";

const std::u16string kSavedLine = u"三つ目の台詞です。ここでセーブします。";
const std::string kNextLine = "四つ目の台詞です。ロードの後はここから。";

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A play-through with something in every field.
void FillUserData(GxUserData& d) {
  d.m_GameDataTitle = u"一日目　旧図書館";
  d.m_RestoreSequence = u"SeqAvgMain";
  d.m_RestoreSubParam = u"sub";
  d.m_GameDataOption = 0x81;
  d.m_LastSelectNum = 2;
  d.m_SelectHash = u"main:12";
  d.GetSelectItem(1)->m_Text = u"残る";
  d.GetSelectItem(1)->m_Label = u"@stay";
  d.GetSelectItem(2)->m_UseGosub = true;
  d.m_Hold_WaitClick = 15;
  d.m_Hold_EndOfLayerActionSeparate_LayerName = u"shiori";
  d.m_NameIdentifyMode = 1;
  d.m_IgnoreKinsoku = true;
  d.m_LastDialogResult = 1;
  d.m_VoiceRecords[0].m_FileName = u"sh_001";
  d.m_VoiceRecords[0].m_CharID = 1;
  d.RecordMessage(u"栞", u"……あ。瀬川くん、おはよう", false, true);
  d.ClearVoiceRecords();
  d.RecordMessage(u"", u"地の文です。", true, false);
  GxNoticeParam n;
  n.m_Text = u"実績を解除しました";
  n.m_NoticeID = 3;
  d.m_UserNoticeQueue.push_back(n);
  d.m_HideWindowByCommandFlag = true;
  d.m_SERecords[0].m_FileName = u"rain.ogg";  // endless: kept
  d.m_SERecords[0].m_Loop = 0;
  d.m_SERecords[1].m_FileName = u"door.ogg";  // plays once: dropped
  d.m_SERecords[1].m_Loop = 1;
  d.m_BGMRecord.m_FileName = u"daily.ogg";    // no longer plays: dropped
}

// Builds a scene with pictures, positions and running actions.
void FillScene(AdventureScene& s) {
  s.Layer(u"$BGLAYER:SeqAvgMain")->SetContentPicture(u"cg/a.png", 0);
  s.Layer(u"$BGLAYER:SeqAvgMain")->SetScaleValue(GxVector3{16, 12, 1});
  GxTaskLayer* shiori = s.Character(u"shiori");
  shiori->SetContentTextures({u"stand/base.png", u"stand/face.png"}, 0);
  shiori->SetPosition(GxVector3{300, 200, 0});
  shiori->AddMove(GxVector3{500, 200, 0}, 800, INTER_EASE_INOUT);
  s.Layer(u"$GLOBALFLASH:SeqAvgMain")->SetContentColor(0xFFFFFFFFu, 0);
  s.Layer(u"$GLOBALFLASH:SeqAvgMain")->SetAlpha(0);
  s.Button(3)->SetContentPicture(u"cg/b.png", 0);
  s.Button(3)->SetPosition(GxVector3{480, 300, 0});
  for (int i = 0; i < 5; ++i) s.Step();
}

Picture Draw(AdventureScene& s) {
  s.Step();
  GxGraphics::SetRenderTarget(0, nullptr);
  GxGraphics::BeginScene();
  s.Manager().DrawRenderLists();
  GxGraphics::EndScene();
  return pic_test::ReadScreen();
}

struct Saved {
  std::vector<uint8_t> bytes;
  Picture picture;
};

Saved SaveAt(const std::string& script, const std::u16string& line) {
  Scenario sc(Files{{"main.qor", script}});
  EXPECT_TRUE(sc.Built());
  EXPECT_TRUE(sc.PlayTo("MAIN", line));
  AdventureScene scene;
  FillScene(scene);
  GxUserData d;
  FillUserData(d);
  GxSaveContext c = scene.Context(&sc.Qor(), &sc.Worker());
  Saved out;
  EXPECT_TRUE(SerializeGameData(d, true, c, out.bytes));
  out.picture = Draw(scene);
  return out;
}

}  // namespace

TEST(SaveFile, ASavedGameComesBackWholeAndPlaysOn) {
  const Saved saved = SaveAt(kScenario, kSavedLine);
  TempDir dir;
  const std::string path = dir.str() + "/gamedata001.gd";
  WriteBytes(path, saved.bytes);

  // a fresh start: new scene, new worker, reset user data
  Scenario sc(Files{{"main.qor", kScenario}});
  ASSERT_TRUE(sc.Built());
  AdventureScene scene;
  GxUserData d;
  GxSaveContext c = scene.Context(&sc.Qor(), &sc.Worker());
  ASSERT_TRUE(LoadGameDataFrom(d, GxUtf8ToUtf16(path), true, c));

  GxUserData expected;
  FillUserData(expected);
  EXPECT_EQ(d.m_GameDataTitle, expected.m_GameDataTitle);
  EXPECT_EQ(d.m_RestoreSequence, u"SeqAvgMain");
  EXPECT_EQ(d.m_GameDataOption, 0x81u);
  EXPECT_EQ(d.m_SelectMenuItemList, expected.m_SelectMenuItemList);
  EXPECT_EQ(d.m_Hold_WaitClick, 15);
  EXPECT_EQ(d.m_Hold_EndOfLayerActionSeparate_LayerName, u"shiori");
  EXPECT_EQ(d.m_NameIdentifyMode, 1);
  EXPECT_EQ(d.m_MessageLog, expected.m_MessageLog);
  ASSERT_EQ(d.m_UserNoticeQueue.size(), 1u);
  EXPECT_EQ(d.m_UserNoticeQueue[0].m_Text, u"実績を解除しました");
  EXPECT_TRUE(d.m_HideWindowByCommandFlag);
  // only the endless effect comes back; music that had ended does not
  EXPECT_EQ(d.m_SERecords[0].m_FileName, u"rain.ogg");
  EXPECT_EQ(d.m_SERecords[1].m_FileName, u"");
  EXPECT_EQ(d.m_BGMRecord.m_FileName, u"");
  // the script variables and the position
  const GxQorVariableSet* route = sc.Worker().FindGlobalVariable(u"route");
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->m_Value.GetIntRaw(), 2);
  EXPECT_EQ(GxUtf16ToUtf8(sc.NextText()), kNextLine);
  // the scene draws as it did
  EXPECT_TRUE(Draw(scene) == saved.picture);
}

TEST(SaveFile, HeaderAndFieldsOnlyLeaveTheGameAlone) {
  const Saved saved = SaveAt(kScenario, kSavedLine);
  TempDir dir;
  const std::string path = dir.str() + "/gamedata002.gd";
  WriteBytes(path, saved.bytes);
  GxGameDataHeader h;
  ASSERT_TRUE(LoadGameDataHeader(GxUtf8ToUtf16(path), h));
  EXPECT_TRUE(h.m_Valid);
  EXPECT_EQ(h.m_GameDataTitle, u"一日目　旧図書館");
  EXPECT_EQ(h.m_SaveTime.size(), 19u);
  EXPECT_EQ(h.m_GameDataOption, 0x81u);
  EXPECT_FALSE(LoadGameDataHeader(GxUtf8ToUtf16(dir.str() + "/gamedata003.gd"), h));
  EXPECT_FALSE(h.m_Valid);

  Scenario sc(Files{{"main.qor", kScenario}});
  AdventureScene scene;
  GxUserData d;
  GxSaveContext c = scene.Context(&sc.Qor(), &sc.Worker());
  ASSERT_TRUE(LoadGameDataFrom(d, GxUtf8ToUtf16(path), false, c));
  EXPECT_EQ(d.m_GameDataTitle, u"一日目　旧図書館");
  EXPECT_FALSE(sc.Worker().IsRunning());
}

// Broken files of every kind are refused before anything changes, with a
// message for the player.
TEST(SaveFile, BrokenFilesAreRefusedAndChangeNothing) {
  const Saved saved = SaveAt(kScenario, kSavedLine);
  const std::vector<uint8_t>& good = saved.bytes;
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)); };
  std::vector<uint8_t> hugeCount = good;
  std::vector<uint8_t> wrongMagic = good;
  wrongMagic[1] = 'P';  // "BPD": permanent data
  std::vector<uint8_t> garbage(4096, 0x5A);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  std::vector<uint8_t> flipped = good;
  flipped[good.size() / 2] ^= 0xFF;
  std::vector<uint8_t> textForm = {'T', 'G', 'D', '\t', '1', '0', '0', '\n', '1', 'a', '\t', 'x', '\n'};
  {
    // the first list (the choice items): its count becomes 0x7FFF0000
    GxContentBinaryReader walk(good.data(), static_cast<uint32_t>(good.size()), false);
    uint32_t v = 0;
    ASSERT_TRUE(walk.ReadHeader("BGD", v));
    while (walk.PeekValueType() != VALTYPE_ListBegin) ASSERT_TRUE(walk.SkipValue());
    const uint32_t at = walk.GetOffset();
    ASSERT_EQ(hugeCount[at], VALTYPE_ListBegin);
    hugeCount[at + 1] = 0x7F;
    hugeCount[at + 2] = 0xFF;
  }
  std::vector<uint8_t> hugeBinary = good;
  {
    // the resume record's length: far beyond the file
    GxContentBinaryReader walk(good.data(), static_cast<uint32_t>(good.size()), false);
    uint32_t v = 0, at = 0;
    ASSERT_TRUE(walk.ReadHeader("BGD", v));
    while (!walk.IsEnd()) {
      if (walk.PeekValueType() == VALTYPE_GxBinary) at = walk.GetOffset();
      ASSERT_TRUE(walk.SkipValue());
    }
    ASSERT_EQ(hugeBinary[at], VALTYPE_GxBinary);
    hugeBinary[at + 1] = 0x7F;
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"huge binary length", hugeBinary},
      {"empty", {}},
      {"header only", cut(20)},
      {"cut in the fields", cut(good.size() / 8)},
      {"cut in the scene", cut(good.size() * 3 / 4)},
      {"cut in the resume record", cut(good.size() - 12)},
      {"last byte missing", cut(good.size() - 1)},
      {"wrong magic", wrongMagic},
      {"a picture", png},
      {"garbage", garbage},
      {"huge list count", hugeCount},
      {"a byte flipped", flipped},
      {"broken text form", textForm},
  };
  TempDir dir;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string path = dir.str() + "/gamedata009.gd";
    WriteBytes(path, k.bytes);
    Scenario sc(Files{{"main.qor", kScenario}});
    AdventureScene scene;
    GxUserData d;
    d.m_GameDataTitle = u"before";
    GxSaveContext c = scene.Context(&sc.Qor(), &sc.Worker());
    GxString told;
    c.m_NotifyPlayer = [&](const GxString& m) { told = m; };
    // a flipped byte inside a string's text is still a whole file: it may load
    const bool loaded = LoadGameDataFrom(d, GxUtf8ToUtf16(path), true, c);
    if (std::string(k.what) == "a byte flipped" && loaded) continue;
    EXPECT_FALSE(loaded);
    EXPECT_EQ(d.m_GameDataTitle, u"before");
    EXPECT_FALSE(sc.Worker().IsRunning());
    if (!k.bytes.empty()) {
      EXPECT_EQ(GxUtf16ToUtf8(told), "セーブデータが壊れているため、ロードできません。");
    }
  }
}

// The same save after the scenario was edited: the player continues at the
// message after the saved one, or is told the place is gone.
TEST(SaveFile, SavesSurviveScenarioEdits) {
  const Saved saved = SaveAt(kScenario, kSavedLine);
  TempDir dir;
  const std::string path = dir.str() + "/gamedata010.gd";
  WriteBytes(path, saved.bytes);
  const std::string scenario(kScenario);
  const std::string scene2 = scenario.substr(scenario.find("*SCENE2"));
  struct Case {
    const char* what;
    std::string script;
    bool loads;
    std::string next;
  };
  const Case cases[] = {
      {"lines inserted above", Replace(kScenario, "*MAIN\n", "*MAIN\n新しく足した台詞。\n#$x = 1\n\n"), true, kNextLine},
      {"the saved line corrected", Replace(kScenario, "ここでセーブします。", "ここでセーブしました。"), true, kNextLine},
      {"the block moved", Replace(kScenario, scene2, "") + "*EARLIER\n#EXIT()\n" + scene2, true, kNextLine},
      {"the saved line deleted", Replace(kScenario, "三つ目の台詞です。ここでセーブします。\n", ""), true,
       "二つ目の台詞です。先輩が本を取り出しました。"},
      {"the saved line and its label deleted",
       Replace(Replace(kScenario, "三つ目の台詞です。ここでセーブします。\n", ""), "*SCENE2\n", ""), false, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Scenario sc(Files{{"main.qor", k.script}});
    ASSERT_TRUE(sc.Built());
    AdventureScene scene;
    GxUserData d;
    d.m_GameDataTitle = u"before";
    GxSaveContext c = scene.Context(&sc.Qor(), &sc.Worker());
    GxString told;
    c.m_NotifyPlayer = [&](const GxString& m) { told = m; };
    EXPECT_EQ(LoadGameDataFrom(d, GxUtf8ToUtf16(path), true, c), k.loads);
    if (k.loads) {
      EXPECT_EQ(GxUtf16ToUtf8(sc.NextText()), k.next);
    } else {
      EXPECT_EQ(d.m_GameDataTitle, u"before");
      EXPECT_FALSE(sc.Worker().IsRunning());
      EXPECT_NE(GxUtf16ToUtf8(told).find("シナリオが更新され"), std::string::npos);
    }
  }
}

// A save without the resume record (an older engine's, or cut behind step
// 7 by a tool) loads at its stored position; a text-form save loads too.
TEST(SaveFile, OlderAndTextFormSavesLoadAsBefore) {
  const Saved saved = SaveAt(kScenario, kSavedLine);
  // strip the binary record and its mark: the last two values
  std::vector<uint8_t> old = saved.bytes;
  old.resize(old.size() - 9);  // the mark: code byte + 8 bytes
  GxContentBinaryReader probe(old.data(), static_cast<uint32_t>(old.size()), false);
  // find where the record's binary value starts by walking to the end
  uint32_t version = 0;
  ASSERT_TRUE(probe.ReadHeader("BGD", version));
  uint32_t lastStart = 0;
  while (!probe.IsEnd()) {
    lastStart = probe.GetOffset();
    ASSERT_TRUE(probe.SkipValue());
  }
  old.resize(lastStart);  // offsets count from the file's first byte
  TempDir dir;
  const std::string path = dir.str() + "/gamedata011.gd";
  WriteBytes(path, old);
  {
    Scenario sc(Files{{"main.qor", kScenario}});
    AdventureScene scene;
    GxUserData d;
    GxSaveContext c = scene.Context(&sc.Qor(), &sc.Worker());
    ASSERT_TRUE(LoadGameDataFrom(d, GxUtf8ToUtf16(path), true, c));
    EXPECT_EQ(GxUtf16ToUtf8(sc.NextText()), kNextLine);
  }
  // the text form, as a writer would convert it to look inside
  Scenario sc(Files{{"main.qor", kScenario}});
  AdventureScene scene;
  FillScene(scene);
  ASSERT_TRUE(sc.PlayTo("MAIN", kSavedLine));
  GxUserData d;
  FillUserData(d);
  GxSaveContext c = scene.Context(&sc.Qor(), &sc.Worker());
  std::vector<uint8_t> text;
  ASSERT_TRUE(SerializeGameData(d, false, c, text));
  ASSERT_EQ(text[0], 'T');
  WriteBytes(path, text);
  Scenario sc2(Files{{"main.qor", kScenario}});
  AdventureScene scene2;
  GxUserData d2;
  GxSaveContext c2 = scene2.Context(&sc2.Qor(), &sc2.Worker());
  ASSERT_TRUE(LoadGameDataFrom(d2, GxUtf8ToUtf16(path), true, c2));
  EXPECT_EQ(d2.m_MessageLog, d.m_MessageLog);
  EXPECT_EQ(GxUtf16ToUtf8(sc2.NextText()), kNextLine);
}

// Saving goes through the writer: a load right after the save reads the new
// version even before it is on disk, and the file on disk is whole.
TEST(SaveFile, SaveGoesThroughThePlayerFileWriter) {
  Scenario sc(Files{{"main.qor", kScenario}});
  ASSERT_TRUE(sc.PlayTo("MAIN", kSavedLine));
  AdventureScene scene;
  GxUserData d;
  FillUserData(d);
  GxSaveContext c = scene.Context(&sc.Qor(), &sc.Worker());
  TempDir dir;
  const GxString path = GxUtf8ToUtf16(dir.str() + "/gamedata_quick.gd");
  ASSERT_TRUE(SaveGameDataTo(d, path, true, c));
  GxGameDataHeader h;
  EXPECT_TRUE(LoadGameDataHeader(path, h));
  GxPlayerFileWriter::Instance().Flush();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "gamedata_quick.gd"));
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
  EXPECT_TRUE(GxPlayerFileWriter::Instance().TakeFailures().empty());
}

#ifdef TESS_GXCONTENT
// gxcontent shows a save's header and the permanent flags by name, and a
// save converted to text and back is the same file.
TEST(SaveFile, GxcontentDumpsSavesAndPermanentData) {
  const Saved saved = SaveAt(kScenario, kSavedLine);
  TempDir dir;
  WriteBytes(dir.str() + "/gamedata001.gd", saved.bytes);
  GxUserDataPerman p;
  p.MarkMessageRead(u"main", 40);
  p.MarkCGSeen(u"ev01");
  GxSaveContext none;
  std::vector<uint8_t> perm;
  ASSERT_TRUE(SerializePermanent(p, true, none, perm));
  WriteBytes(dir.str() + "/permanent.dat", perm);
  auto run = [&](const std::string& args) {
    std::string out;
    FILE* f = popen((std::string(TESS_GXCONTENT) + " " + args + " 2>&1").c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const int rc = pclose(f);
    return std::make_pair(rc, out);
  };
  auto [rc, out] = run("dump " + dir.str() + "/gamedata001.gd");
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("\tm_GameDataTitle\t"), std::string::npos) << out.substr(0, 400);
  EXPECT_NE(out.find("一日目　旧図書館"), std::string::npos);
  std::tie(rc, out) = run("dump " + dir.str() + "/permanent.dat");
  EXPECT_EQ(rc, 0) << out;
  for (const char* name : {"\tm_ReadedMessageFlags\t", "\tKey\t", "\tFlags\t", "\tm_ShowedCGFlags\t", "\tm_ExtraOption\t"})
    EXPECT_NE(out.find(name), std::string::npos) << name;
  std::tie(rc, out) = run("convert --to text " + dir.str() + "/gamedata001.gd " + dir.str() + "/t.gd");
  ASSERT_EQ(rc, 0) << out;
  std::tie(rc, out) = run("convert --to binary " + dir.str() + "/t.gd " + dir.str() + "/b.gd");
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(tess_test::ReadFile(dir.path() / "b.gd"), std::string(saved.bytes.begin(), saved.bytes.end()));
}
#endif

// The reset before a new game or a load: the play-through, the worker and
// the session variables back to a new game, the screen black, the window
// hidden until the scenario shows it.
TEST(SaveFile, ResetAdventureStateStartsOver) {
  Scenario sc(Files{{"main.qor", kScenario}});
  ASSERT_TRUE(sc.PlayTo("MAIN", kSavedLine));
  AdventureScene scene;
  GxUserData d;
  FillUserData(d);
  d.m_ReplayFlag = true;
  GxSaveContext c = scene.Context(&sc.Qor(), &sc.Worker());
  int screens = 0, movies = 0;
  c.m_ResetScreen = [&] { ++screens; };
  c.m_StopMovies = [&] { ++movies; };
  ResetAdventureState(d, true, c);
  EXPECT_EQ(screens, 1);
  EXPECT_EQ(movies, 1);
  EXPECT_TRUE(d.m_GameDataTitle.empty());
  EXPECT_TRUE(d.m_MessageLog.empty());
  EXPECT_FALSE(d.m_ReplayFlag);
  EXPECT_TRUE(d.m_HideWindowByCommandFlag);
  EXPECT_EQ(d.m_SelectMenuItemList.size(), 11u);
  EXPECT_FALSE(sc.Worker().IsRunning());
  EXPECT_EQ(scene.Layer(u"$GLOBALFADE:SeqAvgMain")->GetAlpha(), 255);
}
