/*
 * Tests the two configuration classes. GxSystemConfig reads sysconf.ini and setting.ini, either
 * from the working folder or from registered packs, keeps defaults for keys that are absent, and
 * registers the packs that sysconf.ini names. GxUserConfig saves userconf.dat with a content
 * writer and loads it with a content reader, hands one section to a module callback, and derives
 * attenuations from its volume fields. Tests that use packs switch into a temporary folder with
 * ScopedCwd and call ReleasePackFiles before and after, so no pack from another test is visible.
 * The key binding hooks are global, so their test clears them again at its end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/context.h"
#include "content/content.h"
#include "content/db_table.h"
#include "content/file.h"
#include "content/ini_file.h"
#include "content/pack.h"
#include "config/config.h"
#include "log_capture.h"
#include "test_support.h"

using tess_test::ScopedCwd;
using tess_test::TempDir;

namespace {

// Stands in for the core: the save folder and one extension module value.
struct FakeCore {
  GxString folder;
  int32_t moduleValue = 77;
  bool moduleOk = true;
  const GxString& GetSaveFolder() const { return folder; }
  // Both remainder methods move one s32 named m_Module and then report moduleOk, so a test can
  // make the module fail after its value has already been written or read.
  bool RemainderWriteUserConfig(GxContentWriterBase* w) { return w->Write("m_Module", moduleValue) && moduleOk; }
  bool RemainderReadUserConfig(GxContentReaderBase* r) { return r->Read("m_Module", moduleValue) && moduleOk; }
};

// Passes the text's bytes and size to the table's LoadFromMemory; the tables here are
// tab-separated rows.
template <typename T>
bool LoadTable(T& table, const std::string& text) {
  return table.LoadFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size(), u"t");
}

}  // namespace

TEST(SystemConfig, DefaultsAndSysconfFromAPack) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  ReleasePackFiles();
  // sysconf.ini lives in syschs.gxp; it names two packs with a gap before.
  std::vector<GxPackInput> sys = {{u"system/sysconf.ini", "", "APP_TITLE = 夜の物語\nPACK_FILE_00=\nPACK_FILE_01=data.gxp\nPACK_FILE_03=missing.gxp\nSYSTEM_TEXT_COLOR1=0xFF102030\nFONTSIZE_2=30\n", 0}};
  // The BOM is put in front, and APP_TITLE still reads back exactly, which shows LoadSystemIni
  // skips it.
  std::string ini = "\xEF\xBB\xBF" + sys[0].data;  // UTF-8 with BOM
  sys[0].data = ini;
  std::string err;
  ASSERT_TRUE(GxWritePack("syschs.gxp", sys, {true, false}, err));
  ASSERT_TRUE(GxWritePack("data.gxp", {{u"data/db_avgchar.txt", "", "0\tname\n", 0}, {u"setting.ini", "", "DebugModeFlag=1\nSaveToMyDocuments=0\n", 0}}, {false, true}, err));
  ASSERT_TRUE(AddPackFile(u"syschs.gxp"));
  GxSystemConfig c;
  // The save folder name already has its default before any ini is read.
  EXPECT_EQ(c.GetAppSaveDir(), u"Tessaloom_SAVE");
  ASSERT_TRUE(c.LoadSystemIni());
  EXPECT_EQ(c.GetAppTitle(), u"夜の物語");
  EXPECT_EQ(c.GetAppSaveDir(), u"Tessaloom_SAVE");
  EXPECT_EQ(c.GetSystemTextColor1(), 0xFF102030u);
  // Keys the ini does not set keep their defaults, such as the message window color and font size
  // 5.
  EXPECT_EQ(c.GetMeswinTextColor1(), 0xFFAAEEFFu);
  EXPECT_EQ(c.GetFontSize(2), 30);
  EXPECT_EQ(c.GetFontSize(5), 38);
  // PACK_FILE_01 reads back as written, and LoadSystemIni succeeds even though missing.gxp under
  // PACK_FILE_03 does not exist.
  EXPECT_EQ(c.GetPackFile(1), u"data.gxp");
  EXPECT_EQ(FileExists(u"data/db_avgchar.txt"), 2);  // the pack after the gap was registered
  // SaveToMyDocuments defaults to true and the 0 in setting.ini, found inside data.gxp rather than
  // on disk, overrides it; the next test checks the reverse direction.
  EXPECT_TRUE(c.IsSaveToMyDocuments());
  ASSERT_TRUE(c.LoadSettingIni());
  EXPECT_TRUE(c.IsDebugMode());
  EXPECT_FALSE(c.IsSaveToMyDocuments());
  EXPECT_TRUE(c.IsSkipSlightError());
  // Folders, system sounds and the prohibited-character sets come from built-in defaults: sound 9
  // is the last one, index 10 gives an empty name, and the two sets hold 47 and 12 entries.
  EXPECT_EQ(c.GetFolder(kFolderSystemVoices), u"voices/sys/");
  EXPECT_EQ(c.GetSystemSound(0), u"sounds/sys/push.wav");
  EXPECT_EQ(c.GetSystemSound(9), u"sounds/sys/direct.wav");
  EXPECT_EQ(c.GetSystemSound(10), u"");
  EXPECT_EQ(c.GetLineStartProhibited().size(), 47u);
  EXPECT_EQ(c.GetLineEndProhibited().size(), 12u);
  EXPECT_EQ(c.GetFileCGBGDefault(), u"cg/bg/黒.png");
  ReleasePackFiles();
}

TEST(SystemConfig, MissingFilesAndSettingOverride) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  GxSystemConfig c;
  LogCapture log;
  // Both loads return false while neither file exists in the empty temporary folder.
  EXPECT_FALSE(c.LoadSystemIni());
  EXPECT_FALSE(c.LoadSettingIni());
  EXPECT_TRUE(log.lines.empty());  // neither absence is logged
  dir.Write("system/sysconf.ini", "SAVE_TO_MYDOCUMENTS=0\n");
  dir.Write("setting.ini", "AutoCompile=1\n");
  ASSERT_TRUE(c.LoadSystemIni());
  ASSERT_TRUE(c.LoadSettingIni());
  EXPECT_FALSE(c.IsSaveToMyDocuments());  // kept from sysconf.ini
  EXPECT_TRUE(c.IsAutoCompile());
}

TEST(UserConfig, SaveLoadRoundTripAndModules) {
  TempDir dir;
  FakeCore core{dir.wstr() + u"/"};
  GxUserConfig a;
  a.m_ScreenMode = 1;
  a.m_Volume_BGM = 33;
  a.m_Volume_Voice[31] = 5;
  a.m_SystemVoice_Activated[3] = false;
  a.m_SoundEngineMode = 2;
  a.m_AsyncThreadNum = 4;
  core.moduleValue = 1234;
  ASSERT_TRUE(a.Save(&core));
  // Save writes userconf.dat into the folder the core reports, which is why the folder string ends
  // in a slash.
  std::string bytes = tess_test::ReadFile(dir.path() / "userconf.dat");
  ASSERT_GT(bytes.size(), 20u);
  // The 20-byte header is the magic BCD with a NUL, and at offset 16 the version 100 stored
  // big-endian.
  EXPECT_EQ(bytes.substr(0, 4), std::string("BCD\0", 4));
  EXPECT_EQ(bytes.substr(16, 4), std::string("\0\0\0\x64", 4));
  // 5 s32, 11 bools, 12 s32, 32 (s32 + bool), 1 s32, the module's s32.
  EXPECT_EQ(bytes.size(), 20u + 5 * 5 + 11 * 2 + 12 * 5 + 32 * 7 + 5 + 5);

  GxUserConfig b;
  core.moduleValue = 0;
  // Load also calls the module reader, which puts 1234 back into core.moduleValue after it was
  // zeroed.
  ASSERT_TRUE(b.Load(&core));
  EXPECT_EQ(core.moduleValue, 1234);
  EXPECT_EQ(b.m_ScreenMode, 1);
  EXPECT_EQ(b.m_Volume_BGM, 33);
  EXPECT_EQ(b.m_Volume_Voice[31], 5);
  EXPECT_FALSE(b.m_SystemVoice_Activated[3]);
  // The stored m_SoundEngineMode comes back in m_EngineModeInUse after a load.
  EXPECT_EQ(b.m_EngineModeInUse, 2);
  EXPECT_EQ(b.m_AsyncThreadNum, 4);
  // A module that reports failure makes both Save and Load return false, even though its value was
  // still written or read.
  core.moduleOk = false;
  EXPECT_FALSE(b.Save(&core));
  EXPECT_FALSE(b.Load(&core));
}

TEST(UserConfig, BrokenOrForeignFiles) {
  TempDir dir;
  FakeCore core{dir.wstr() + u"/"};
  GxUserConfig c;
  EXPECT_FALSE(c.Load(&core));  // missing
  dir.Write("userconf.dat", "");
  EXPECT_FALSE(c.Load(&core));  // empty
  LogCapture log;
  // A 20-byte header with the magic BXX: Load refuses it without logging, while the cut body
  // further down does log.
  dir.Write("userconf.dat", std::string("BXX\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x64", 20));
  EXPECT_FALSE(c.Load(&core));
  EXPECT_TRUE(log.lines.empty());  // another magic: no message
  // Async thread count clamps; a cut file keeps what it read and fails.
  for (auto [stored, want] : {std::pair{9, 6}, std::pair{0, 1}}) {
    GxUserConfig w;
    w.m_AsyncThreadNum = stored;
    ASSERT_TRUE(w.SaveToFile(dir.wstr() + u"/userconf.dat", nullptr));
    GxUserConfig r;
    EXPECT_TRUE(r.LoadFromFile(dir.wstr() + u"/userconf.dat", nullptr));
    EXPECT_EQ(r.m_AsyncThreadNum, want);
  }
  GxUserConfig w;
  w.m_ScreenMode = 1;
  w.m_Volume_Master = 7;
  ASSERT_TRUE(w.SaveToFile(dir.wstr() + u"/userconf.dat", nullptr));
  std::string full = tess_test::ReadFile(dir.path() / "userconf.dat");
  // The cut keeps the header, the 5 s32 and the 11 bools, three more s32 and 2 bytes of the next
  // one, so the read overruns partway through the second s32 group.
  dir.Write("userconf.dat", full.substr(0, 20 + 5 * 5 + 11 * 2 + 3 * 5 + 2));
  GxUserConfig r;
  EXPECT_FALSE(r.LoadFromFile(dir.wstr() + u"/userconf.dat", nullptr));
  EXPECT_EQ(r.m_ScreenMode, 1);
  EXPECT_EQ(r.m_Volume_Master, 100);  // not reached
  EXPECT_TRUE(log.Has("GxContentBinaryReader/ReadPos Overrun\n"));
  // A folder that does not exist makes the save fail.
  EXPECT_FALSE(w.SaveToFile(u"/nonexistent/dir/userconf.dat", nullptr));
}

// userconf.dat is replaced through a temporary file: a write that fails
// half-way keeps the previous settings whole and is logged; a FIFO in its
// place neither hangs the reading nor the writing.
TEST(UserConfig, SavingReplacesTheFileWholeOrNotAtAll) {
  TempDir dir;
  const GxString path = dir.wstr() + u"/userconf.dat";
  GxUserConfig good;
  good.m_Volume_BGM = 33;
  ASSERT_TRUE(good.SaveToFile(path, nullptr));
  const std::string before = tess_test::ReadFile(dir.path() / "userconf.dat");
  LogCapture log;
  GxUserConfig changed;
  changed.m_Volume_BGM = 99;
  // The callback writes one value and then fails, so the temporary file holds only part of a body
  // and must never replace the good file.
  EXPECT_FALSE(changed.SaveToFile(path, [](GxContentWriterBase* w) {
    w->Write("m_ModuleValue", GxS32(1));
    return false;  // a module fails in the middle of the write
  }));
  EXPECT_EQ(tess_test::ReadFile(dir.path() / "userconf.dat"), before);
  EXPECT_TRUE(log.Has("Error/GxFile")) << log.All();
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary file left behind
  GxUserConfig r;
  ASSERT_TRUE(r.LoadFromFile(path, nullptr));
  EXPECT_EQ(r.m_Volume_BGM, 33);

  std::filesystem::remove(dir.path() / "userconf.dat");
  // The regular file is removed first so that mkfifo can create the pipe under the same name.
  ASSERT_EQ(mkfifo((dir.path() / "userconf.dat").c_str(), 0600), 0);
  GxUserConfig fromFifo;
  EXPECT_FALSE(fromFifo.LoadFromFile(path, nullptr));  // not a regular file: nothing read, no hang
  EXPECT_TRUE(changed.SaveToFile(path, nullptr));       // the FIFO is replaced by the settings
  ASSERT_TRUE(r.LoadFromFile(path, nullptr));
  EXPECT_EQ(r.m_Volume_BGM, 99);
}

TEST(UserConfig, TextFormReadsToo) {
  TempDir dir;
  GxUserConfig w;
  w.m_TextWaitTime = 12;
  FILE* f = std::fopen((dir.path() / "userconf.dat").c_str(), "wb");
  // A text-form file with the magic TCD and version 100 is written by hand, so LoadFromFile is
  // shown to accept text as well as binary.
  GxContentTextWriter tw(f);
  tw.WriteHeader("TCD", 100);
  w.WriteFields(tw);
  std::fclose(f);
  GxUserConfig r;
  EXPECT_TRUE(r.LoadFromFile(dir.wstr() + u"/userconf.dat", nullptr));
  EXPECT_EQ(r.m_TextWaitTime, 12);
}

// SetDefaults puts the volumes, thread count, engine mode and voice switches back to 100, 2, 0 and
// on, but keeps the save page, the last save slot and the key bindings.
TEST(UserConfig, SetDefaultsKeepsPageSlotAndBindings) {
  GxUserConfig c;
  c.m_GameDataPage = 3;
  c.m_LastGameDataFileNum = 17;
  c.m_KeyBindings[2][1] = 44;
  c.m_Volume_Master = 5;
  c.m_AsyncThreadNum = 5;
  c.m_EngineModeInUse = 2;
  c.m_SystemVoice_Activated[0] = false;
  c.SetDefaults();
  EXPECT_EQ(c.m_GameDataPage, 3);
  EXPECT_EQ(c.m_LastGameDataFileNum, 17);
  EXPECT_EQ(c.m_KeyBindings[2][1], 44);
  EXPECT_EQ(c.m_Volume_Master, 100);
  EXPECT_EQ(c.m_AsyncThreadNum, 2);
  EXPECT_EQ(c.m_EngineModeInUse, 0);
  EXPECT_TRUE(c.m_SystemVoice_Activated[0]);
}

TEST(UserConfig, Attenuation) {
  GxUserConfig c;
  c.m_Volume_BGM = 100;
  EXPECT_EQ(c.GetSoundAttenuation(), 0);
  EXPECT_EQ(c.GetMovieAttenuation(), 0);
  EXPECT_EQ(c.GetSystemVoiceAttenuation(), 0);
  EXPECT_EQ(c.GetVoiceAttenuation(3), 0);
  EXPECT_EQ(c.GetBgvAttenuation(false), 0);
  // With true, the background voice gets -9600 even at full volumes.
  EXPECT_EQ(c.GetBgvAttenuation(true), -9600);
  EXPECT_EQ(c.GetBgmAttenuation(100), 0);
  c.m_Volume_Sound = 0;
  EXPECT_EQ(c.GetSoundAttenuation(), -9600);
  c.m_Volume_Sound = 50;
  EXPECT_EQ(c.GetSoundAttenuation(), -1152);
  c.m_Volume_Master = 50;
  c.m_Volume_Sound = 100;
  EXPECT_EQ(c.GetSoundAttenuation(), -1152);
  c.m_Volume_Master = 100;
  c.m_Volume_BGM = 80;
  c.m_Volume_RestrainBGM = 50;
  // With BGM at 80 and RestrainBGM at 50, argument 0 gives 0.8×0.5 = 0.4 and argument 100 leaves
  // the full 0.8.
  EXPECT_FLOAT_EQ(c.GetBgmVolume(0), 0.4f);
  EXPECT_FLOAT_EQ(c.GetBgmVolume(100), 0.8f);
  EXPECT_EQ(c.GetBgmAttenuation(0), GxUserConfig::Attenuation(0.4));
  // without an argument the engine context's restraint is used
  GxContext().m_BgmRestraint = 0;
  EXPECT_FLOAT_EQ(c.GetBgmVolume(), 0.4f);
  EXPECT_EQ(c.GetBgmAttenuation(), GxUserConfig::Attenuation(0.4));
  GxContext().m_BgmRestraint = 100;
  EXPECT_FLOAT_EQ(c.GetBgmVolume(), 0.8f);
  c.m_Volume_Voice[4] = 50;
  EXPECT_EQ(c.GetVoiceAttenuation(4), -1152);
  EXPECT_FLOAT_EQ(c.GetVoiceVolume(4), 0.5f);
  DBAvgChar chars;
  // The character row with ID 2 ends in the field 4, and the result matches voice slot 4, which
  // was set to 50 above.
  ASSERT_TRUE(LoadTable(chars, "2\tx\t0\t\t\t\t4\n"));
  EXPECT_EQ(c.GetVoiceAttenuationByCharacter(chars, 2), -1152);
}

namespace {
// Filled by the registerKey hook with one tuple of its three arguments per call.
std::vector<std::tuple<int, int, int>> g_Registered;
// Set by setInputSettings; the 99,99 start value shows whether the hook ran at all.
std::pair<int, int> g_Settings{99, 99};
}  // namespace

TEST(UserConfig, KeyBindingsAndSystemVoiceSwitches) {
  GxKeyBindingHooks hooks;
  // Maps Enter to 28, Space to 57 and every other name to 0.
  hooks.keyNameToCode = [](const GxString& n) { return n == u"Enter" ? 28 : n == u"Space" ? 57 : 0; };
  hooks.registerKey = [](int a, int p, int code) {
    g_Registered.emplace_back(a, p, code);
    return true;
  };
  hooks.setInputSettings = [](int a, int b) { g_Settings = {a, b}; };
  GxUserConfig::SetKeyBindingHooks(hooks);
  DBKeyMap keys;
  // Row 3 lists Enter, an empty field and Space, so slots 0 and 2 get codes, slot 1 stays 0, and
  // only two keys are registered.
  ASSERT_TRUE(LoadTable(keys, "3\tDecide\tx\t0\t0\t0\t0\tEnter\t\tSpace\n"));
  GxUserConfig c;
  c.BuildKeyBindings(keys);
  EXPECT_EQ(c.m_KeyBindings[3][0], 28);
  EXPECT_EQ(c.m_KeyBindings[3][2], 57);
  EXPECT_EQ(c.m_KeyBindings[3][1], 0);
  ASSERT_EQ(g_Registered.size(), 2u);
  EXPECT_EQ(g_Registered[1], std::make_tuple(3, 2, 57));
  EXPECT_EQ(g_Settings, std::make_pair(0, -1));
  g_Registered.clear();
  // ApplyKeyBindings registers the stored bindings again: two calls, since slot 1 is empty.
  c.ApplyKeyBindings();
  EXPECT_EQ(g_Registered.size(), 2u);
  // Clears the hooks so that later code does not call this test's lambdas.
  GxUserConfig::SetKeyBindingHooks({});

  DBVoiceVolume vv;
  // Three voice rows whose last field is 1, 0 and 1; the switches follow that field.
  ASSERT_TRUE(LoadTable(vv, "0\t1\t0\t\t\t1\t1\n1\t1\t0\t\t\t1\t0\n2\t1\t0\t\t\t1\t1\n"));
  c.ResetSystemVoiceSwitches(vv);
  EXPECT_TRUE(c.m_SystemVoice_Activated[0]);
  EXPECT_FALSE(c.m_SystemVoice_Activated[1]);
  EXPECT_TRUE(c.m_SystemVoice_Activated[2]);
  EXPECT_FALSE(c.m_SystemVoice_Activated[3]);  // beyond the highest ID
}

TEST(SystemConfig, BootsFromPacksAlone) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  ReleasePackFiles();
  std::string err;
  ASSERT_TRUE(GxWritePack("syschs.gxp", {{u"system/sysconf.ini", "", "APP_TITLE=Packed\nPACK_FILE_00=game.gxp\n", 0}},
                          {true, false}, err));
  std::vector<GxPackInput> tables;
  // Every table the engine loads goes into game.gxp with the rows 0 and *, and the * row gets ID
  // 1.
  for (const char16_t* f : {kDBKeyMapFile, kDBAvgCharFile, kDBBGMModeFile, kDBCGModeFile, kDBRPModeFile,
                            kDBUIModuleFile, kDBUILayoutFile, kDBVoiceVolumeFile, kDBSystemVoiceFile})
    tables.push_back({f, "", "0\tname0\n*\tname1\n", 0});
  ASSERT_TRUE(GxWritePack("game.gxp", tables, {true, true}, err));
  LogCapture log;
  ASSERT_TRUE(AddPackFile(u"syschs.gxp"));
  GxSystemConfig c;
  ASSERT_TRUE(c.LoadSystemIni());
  EXPECT_EQ(c.GetAppTitle(), u"Packed");
  GxDBTables db;
  // LoadAll returns 0 with every table present only inside game.gxp, which is reached through
  // PACK_FILE_00.
  EXPECT_EQ(db.LoadAll(), 0);
  EXPECT_EQ(db.keyMap.FindID(u"name1", -1), 1);
  EXPECT_EQ(db.avgChar.GetRow(1)->m_CharName, u"name1");
  EXPECT_EQ(db.cgMode2.GetHighestID(), 1);
  EXPECT_EQ(db.systemVoice.GetRow(0)->m_Comment, u"name0");
  EXPECT_TRUE(log.lines.empty()) << log.All();
  ReleasePackFiles();
}
