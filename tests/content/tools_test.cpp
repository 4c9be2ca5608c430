// Runs the content tools as a user would.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "content/content.h"
#include "content/content_copy.h"
#include "content/file.h"
#include "content/pack.h"
#include "config/config.h"
#include "test_support.h"

namespace fs = std::filesystem;
using tess_test::ReadFile;
using tess_test::ScopedCwd;
using tess_test::TempDir;

namespace {

// Runs cmdline through the shell with stderr merged into stdout, stores all output in out when
// given, and returns the exit status, or -1 when popen fails or the process did not exit normally.
int RunTool(const std::string& cmdline, std::string* out = nullptr) {
  FILE* p = popen((cmdline + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int rc = pclose(p);
  if (out) *out = text;
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Wraps a path in single quotes for the shell command line.
std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

// The tool paths come from the TESS_GXPACK and TESS_GXCONTENT build definitions.
const std::string kPack = TESS_GXPACK;
const std::string kContent = TESS_GXCONTENT;

}  // namespace

TEST(GxPackTool, JapaneseNamesRoundTripInEveryForm) {
  TempDir dir;
  std::mt19937 rng(7);
  std::vector<std::pair<std::string, std::string>> files = {
      {"cg/bg/黒.png", ""}, {"data/db_avgchar.txt", ""}, {"voices/キャラ/ボイス０１.ogg", ""}, {"empty.txt", ""}};
  // The last file, empty.txt, stays empty; the others get 1003, 4003 and 9003 random bytes (1000 ×
  // (i+1)² + 3).
  for (size_t i = 0; i < files.size() - 1; ++i) {
    files[i].second.resize(1000 * (i + 1) * (i + 1) + 3);
    for (char& c : files[i].second) c = static_cast<char>(rng());
  }
  for (auto& [name, data] : files) dir.Write("src/" + name, data);
  int k = 0;
  // Each option set gets its own pack and output folder, numbered by k.
  for (const char* opts : {"", "--scramble", "--sjis", "--scramble --sjis"}) {
    ReleasePackFiles();
    fs::path pack = dir.path() / ("p" + std::to_string(k) + ".gxp");
    fs::path out = dir.path() / ("out" + std::to_string(k++));
    std::string log;
    // verify compares the pack with the source folder, list must show the Japanese name, and
    // extract must give back every file byte for byte.
    ASSERT_EQ(RunTool(kPack + " create " + opts + " " + Q(pack) + " " + Q(dir.path() / "src"), &log), 0) << log;
    ASSERT_EQ(RunTool(kPack + " verify " + Q(pack) + " " + Q(dir.path() / "src"), &log), 0) << log;
    ASSERT_EQ(RunTool(kPack + " list " + Q(pack), &log), 0);
    EXPECT_NE(log.find("voices/キャラ/ボイス０１.ogg"), std::string::npos) << log;
    ASSERT_EQ(RunTool(kPack + " extract " + Q(pack) + " " + Q(out), &log), 0) << log;
    for (auto& [name, data] : files) EXPECT_EQ(ReadFile(out / fs::u8path(name)), data) << name << opts;

    // The engine reads every entry like the loose file, also after seeks.
    ASSERT_TRUE(AddPackFile(GxUtf8ToUtf16(pack.string())));
    // The pack was registered by absolute path just before this change of directory.
    ScopedCwd cwd(dir.path());  // no loose copies here under these names
    for (auto& [name, data] : files) {
      GxString n = GxUtf8ToUtf16(name);
      ASSERT_EQ(FileExists(n), 2) << name;
      GxBinBuffer b;
      ASSERT_TRUE(LoadFile(b, n, false, false));
      EXPECT_EQ(std::string(reinterpret_cast<char*>(b.GetData()), b.GetSize()), data);
      // Files under 10 bytes skip the seek check; from the middle, seven bytes must match the
      // source.
      if (data.size() < 10) continue;
      GxFileHandle h;
      ASSERT_TRUE(OpenFile(h, n));
      char buf[7];
      ASSERT_TRUE(FileSeek(h, static_cast<int64_t>(data.size() / 2), 0));
      ASSERT_EQ(FileRead(buf, 7, h), 7u);
      EXPECT_EQ(std::string(buf, 7), data.substr(data.size() / 2, 7));
      CloseFile(h);
    }
  }
  // The pack list outlives this test, so the last pack is released.
  ReleasePackFiles();
}

TEST(GxPackTool, ExtractRefusesUnsafeNamesAndBadInput) {
  TempDir dir;
  // Each bad name is paired with ok.txt, and extraction must exit 1 without writing even the
  // harmless entry.
  for (const char16_t* bad : {u"../evil.txt", u"/abs.txt", u"a/../../b.txt"}) {
    std::string err;
    fs::path pack = dir.path() / "bad.gxp";
    ASSERT_TRUE(GxWritePack(pack.string(), {{u"ok.txt", "", "x", 0}, {bad, "", "y", 0}}, {}, err));
    std::string log;
    EXPECT_EQ(RunTool(kPack + " extract " + Q(pack) + " " + Q(dir.path() / "out"), &log), 1);
    EXPECT_NE(log.find("unsafe"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "ok.txt"));
    // Nothing may land beside the output folder either.
    EXPECT_FALSE(fs::exists(dir.path() / "evil.txt"));
  }
  dir.Write("junk.gxp", std::string(100, 'j'));
  EXPECT_EQ(RunTool(kPack + " list " + Q(dir.path() / "junk.gxp")), 1);
  EXPECT_EQ(RunTool(kPack + " verify " + Q(dir.path() / "junk.gxp")), 1);
  // An unknown command fails, while --help succeeds.
  EXPECT_EQ(RunTool(kPack + " frobnicate"), 1);
  EXPECT_EQ(RunTool(kPack + " --help"), 0);
  // A damaged entry fails verification.
  std::string err;
  fs::path pack = dir.path() / "crc.gxp";
  ASSERT_TRUE(GxWritePack(pack.string(), {{u"a.txt", "", "hello world", 0}}, {}, err));
  std::string bytes = ReadFile(pack);
  // Flipping the low bit of the pack's last byte must make verify report a checksum mismatch.
  bytes[bytes.size() - 1] ^= 1;
  dir.Write("crc.gxp", bytes);
  std::string log;
  EXPECT_EQ(RunTool(kPack + " verify " + Q(pack), &log), 1);
  EXPECT_NE(log.find("checksum mismatch"), std::string::npos);
}

TEST(GxContentTool, UserConfigKeepsNamesThroughEveryForm) {
  TempDir dir;
  GxUserConfig c;
  c.m_Volume_Voice[7] = 42;
  fs::path text = dir.path() / "userconf.txt";
  FILE* f = std::fopen(text.c_str(), "wb");
  // The text form is written directly, with header "TCD" version 100, the config's own fields and
  // one extra field the config does not know.
  GxContentTextWriter w(f);
  w.WriteHeader("TCD", 100);
  c.WriteFields(w);
  w.Write("m_ModuleExtra", GxS32(9));  // an extension module's value
  std::fclose(f);
  std::string log;
  // The chain goes text to binary, binary to compressed, and compressed back to text.
  ASSERT_EQ(RunTool(kContent + " convert --to binary " + Q(text) + " " + Q(dir.path() / "u.bin"), &log), 0) << log;
  ASSERT_EQ(RunTool(kContent + " convert --to compressed " + Q(dir.path() / "u.bin") + " " + Q(dir.path() / "u.z")), 0);
  ASSERT_EQ(RunTool(kContent + " convert --to text " + Q(dir.path() / "u.z") + " " + Q(dir.path() / "u.txt")), 0);
  std::string back = ReadFile(dir.path() / "u.txt");
  std::string orig = ReadFile(text);
  // Every engine-known field keeps its name; the module's value comes back unnamed.
  EXPECT_EQ(back.substr(0, back.find("05\t\t9")), orig.substr(0, orig.find("05\tm_ModuleExtra")));
  GxUserConfig r;
  // Loading the binary form must succeed with a callback that reads m_ModuleExtra back as 9.
  EXPECT_TRUE(r.LoadFromFile(GxUtf8ToUtf16((dir.path() / "u.bin").string()), [](GxContentReaderBase* rd) {
    return rd->GetS32("m_ModuleExtra") == 9;
  }));
  EXPECT_EQ(r.m_Volume_Voice[7], 42);
  // dump prints each field as its name, a tab and its value.
  ASSERT_EQ(RunTool(kContent + " dump " + Q(dir.path() / "u.bin"), &log), 0);
  EXPECT_NE(log.find("m_Volume_Voice\t42"), std::string::npos);
}

TEST(GxContentTool, ConvertsAnyStreamAndReportsBrokenOnes) {
  TempDir dir;
  dir.Write("a.txt", "TNCPROJ\t3\n06\tm_A\t12\n1b\tm_B\t33\n" + std::string(64, 'f') + "\n0a\n22\tm_T\t\t{\n23\t}\n");
  std::string log;
  ASSERT_EQ(RunTool(kContent + " convert --to binary " + Q(dir.path() / "a.txt") + " " + Q(dir.path() / "a.b"), &log), 0)
      << log;
  std::string bin = ReadFile(dir.path() / "a.b");
  // The binary magic is the text magic with T replaced by B, padded with one zero to 8 bytes.
  EXPECT_EQ(bin.substr(0, 8), std::string("BNCPROJ\0", 8));
  ASSERT_EQ(RunTool(kContent + " convert --to compressed " + Q(dir.path() / "a.b") + " " + Q(dir.path() / "a.z")), 0);
  ASSERT_EQ(RunTool(kContent + " convert --to binary " + Q(dir.path() / "a.z") + " " + Q(dir.path() / "a2.b")), 0);
  // Going through the compressed form and back reproduces the binary byte for byte.
  EXPECT_EQ(ReadFile(dir.path() / "a2.b"), bin);
  EXPECT_EQ(RunTool(kContent + " check " + Q(dir.path() / "a.b") + " " + Q(dir.path() / "a.z")), 0);

  dir.Write("bad.txt", "TNCPROJ\t3\n06\tm_A\t12\n0c\tm_V\t1.0\n");
  EXPECT_EQ(RunTool(kContent + " check " + Q(dir.path() / "bad.txt"), &log), 1);
  EXPECT_NE(log.find("bad.txt:3:1: error: GxContentTextReader/Value Fields Missing"), std::string::npos) << log;
  // Cutting three bytes from the end of the binary form makes the reader run past its data.
  std::string cut = bin.substr(0, bin.size() - 3);
  dir.Write("cut.b", cut);
  EXPECT_EQ(RunTool(kContent + " check " + Q(dir.path() / "cut.b"), &log), 1);
  EXPECT_NE(log.find("ReadPos Overrun"), std::string::npos) << log;
  dir.Write("junk", "xy");
  EXPECT_EQ(RunTool(kContent + " check " + Q(dir.path() / "junk")), 1);
  // A failed conversion leaves no output file behind.
  EXPECT_EQ(RunTool(kContent + " convert --to text " + Q(dir.path() / "cut.b") + " " + Q(dir.path() / "o.txt")), 1);
  EXPECT_FALSE(fs::exists(dir.path() / "o.txt"));
  EXPECT_EQ(RunTool(kContent + " convert --to pdf a b"), 1);
  EXPECT_EQ(RunTool(kContent + " --help"), 0);
}

// check reads the structure of the whole file, at the lines where it breaks.
TEST(GxContentTool, CheckReportsBrokenStructureAtItsLine) {
  struct Case {
    const char* text;
    const char* expect;  // in the output, after "x.txt:"
  };
  // The messages tie type codes 01, 06, 07, 08, 09 and 32 to GxS8, GxU32, GxS64, GxU64, GxF32 and
  // GxPoint2; a blank line is an error between values.
  const Case cases[] = {
      {"TNCPROJ\t3\n20\tm_L\t\t2\t{\n05\tm_A\t1\n05\tm_B\t2\n", "2:1: error: list 'm_L' is not closed"},
      {"TNCPROJ\t3\n05\tm_A\t1\n21\t}\n", "3:1: error: '}' (list end) closes no open list"},
      {"TNCPROJ\t3\n22\tm_T\t\t{\n21\t}\n23\t}\n", "3:1: error: '}' (list end) closes no open list; the innermost open one is the tree of line 2"},
      {"TNCPROJ\t3\n20\tm_L\t\t5\t{\n05\tm_A\t1\n21\t}\n", "2:1: error: list 'm_L' announces 5 elements but holds only 1 values"},
      {"TNCPROJ\t3\n05\tm_A\t1\n99\tm_B\t1\n", "3:1: error: unknown value type code '99'"},
      {"TNCPROJ\t3\n05\tm_A\t1\n\n05\tm_B\t1\n", "3:1: error: blank line"},
      {"TNCPROJ\t3\n06\tm_A\t99999999999999999999999\n", "2:1: error: 99999999999999999999999 does not fit in GxU32"},
      {"TNCPROJ\t3\n01\tm_A\t200\n", "2:1: error: 200 does not fit in GxS8"},
      {"TNCPROJ\t3\n08\tm_A\t-1\n", "2:1: error: -1 does not fit in GxU64"},
      {"TNCPROJ\t3\n07\tm_A\t9223372036854775808\n", "2:1: error: 9223372036854775808 does not fit in GxS64"},
      {"TNCPROJ\t3\n09\tm_A\t1e39\n", "2:1: error: 1e39 does not fit in GxF32"},
      {"TNCPROJ\t3\n32\tm_P\t1\t4294967296\n", "2:1: error: 4294967296 does not fit in GxPoint2"},
      {"TNCPROJ\t3\n05\tm_A\tx1\n", "2:1: error: 'x1' is not a whole number"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    dir.Write("x.txt", c.text);
    std::string log;
    EXPECT_EQ(RunTool(kContent + " check " + Q(dir.path() / "x.txt"), &log), 1) << c.text;
    // Each message is looked for after the file name prefix "x.txt:".
    EXPECT_NE(log.find(std::string("x.txt:") + c.expect), std::string::npos) << c.text << "\n" << log;
  }
  // Blank lines may end a file; the limits of each type fit.
  dir.Write("ok.txt", "TNCPROJ\t3\n01\tm_A\t-128\n07\tm_B\t-9223372036854775808\n08\tm_C\t18446744073709551615\n"
                      "0a\tm_D\tinf\n20\tm_L\t\t1\t{\n05\tm_E\t1\n21\t}\n\n\r\n\n");
  std::string log;
  // ok.txt holds each type's extreme values, -128, the lowest GxS64, the highest GxU64 and inf,
  // followed by blank lines, one of them ending in \r.
  EXPECT_EQ(RunTool(kContent + " check " + Q(dir.path() / "ok.txt"), &log), 0) << log;
  EXPECT_EQ(RunTool(kContent + " convert --to binary " + Q(dir.path() / "ok.txt") + " " + Q(dir.path() / "ok.b"), &log), 0)
      << log;
  // The binary forms: an end that closes nothing, a list that is not closed.
  GxMemoryStream ms;
  {
    // The stream closes a one-element list, ends a tree that was never opened, and opens an empty
    // list it never closes; the block ends the writer before ms.Str() takes the bytes.
    GxContentBinaryWriter w(ms.File());
    w.WriteHeader("BNCPROJ", 1);
    w.WriteListBegin("m_L", "", 1);
    w.Write("m_A", GxS32(1));
    w.WriteListEnd();
    w.WriteTreeEnd();
    w.WriteListBegin("m_M", "", 0);
  }
  dir.Write("x.b", ms.Str());
  EXPECT_EQ(RunTool(kContent + " check " + Q(dir.path() / "x.b"), &log), 1);
  // Errors in the binary form are reported with positions 1:32 and 1:33.
  EXPECT_NE(log.find("x.b:1:32: error: '}' (tree end) closes no open tree"), std::string::npos) << log;
  EXPECT_NE(log.find("x.b:1:33: error: list is not closed"), std::string::npos) << log;
}

TEST(GxContentTool, ConvertWritesOnlyWhatReadsBack) {
  TempDir dir;
  // A binary stream whose magic cannot be told apart as text.
  std::string bytes(16, '\0');
  bytes.replace(0, 3, "XYZ");
  bytes += std::string("\0\0\0\x01", 4) + std::string("\x05\0\0\0\x07", 5);
  dir.Write("x.b", bytes);
  std::string log;
  EXPECT_EQ(RunTool(kContent + " check " + Q(dir.path() / "x.b"), &log), 0) << log;
  // The checker accepts the stream, but conversion to text is refused, and neither the target nor
  // a .tmp file beside it may remain.
  EXPECT_EQ(RunTool(kContent + " convert --to text " + Q(dir.path() / "x.b") + " " + Q(dir.path() / "x.txt"), &log), 1);
  EXPECT_NE(log.find("not converted to the text form: its magic 'XYZ' does not name the text form"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(dir.path() / "x.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "x.txt.tmp"));
  // A target that cannot be replaced is reported.
  dir.Write("ok.txt", "TNCPROJ\t3\n05\tm_A\t1\n");
  // A folder holding a file stands where the output should go, so the conversion cannot replace
  // it, and no busy.tmp may remain.
  dir.Write("busy/inside", "x");
  EXPECT_EQ(RunTool(kContent + " convert --to binary " + Q(dir.path() / "ok.txt") + " " + Q(dir.path() / "busy"), &log), 1);
  EXPECT_NE(log.find("busy: error: cannot replace it with"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(dir.path() / "busy.tmp"));
}

// Packs of other tools fill the entry bytes 8..15 as they like: only a pack
// that carries gxpack's mark has check sums to verify.
TEST(GxPackTool, ChecksumsOnlyInPacksGxpackWrote) {
  TempDir dir;
  std::string err;
  fs::path pack = dir.path() / "other.gxp";
  ASSERT_TRUE(GxWritePack(pack.string(), {{u"a.txt", "", "hello", 0}, {u"b.txt", "", "world", 0}}, {}, err)) << err;
  std::string bytes = ReadFile(pack);
  bytes.replace(0, 12, "OTHERTOOL\x02\0\0", 12);  // another tool's header bytes 0..11
  // Entries start at byte 48, so entry bytes 8..15 are pack bytes 56..63, here overwritten with
  // 0xA5.
  for (size_t i = 56; i < 64; ++i) bytes[i] = static_cast<char>(0xA5);  // entry bytes 8..15
  dir.Write("other.gxp", bytes);
  std::string log;
  // verify still reads both entries but reports that there are no check sums.
  EXPECT_EQ(RunTool(kPack + " verify " + Q(pack), &log), 0) << log;
  EXPECT_NE(log.find("2 entries OK (read; no check sums"), std::string::npos) << log;
  EXPECT_EQ(RunTool(kPack + " list " + Q(pack), &log), 0);
  EXPECT_NE(log.find("written by another tool (no check sums)"), std::string::npos) << log;
  // list shows the size, 5 for "hello", and dashes where a check sum would stand.
  EXPECT_NE(log.find("         5  --------  a.txt"), std::string::npos) << log;
  // gxpack's own packs keep their check sums, and list says so.
  ASSERT_TRUE(GxWritePack(pack.string(), {{u"a.txt", "", "hello", 0}}, {}, err)) << err;
  EXPECT_EQ(RunTool(kPack + " list " + Q(pack), &log), 0);
  EXPECT_NE(log.find("written by gxpack (CRC-32 check sums)"), std::string::npos) << log;
  EXPECT_NE(log.find("3610a686  a.txt"), std::string::npos) << log;
  // list without a pack path fails.
  EXPECT_EQ(RunTool(kPack + " list"), 1);
}

TEST(GxPackTool, CreateRefusesCaseCollisionsSkipsItsOutputAndKeepsTheOldPack) {
  TempDir dir;
  dir.Write("src/cg/Bg.png", "1");
  dir.Write("src/data.txt", "2");
  // The pack is written inside the folder it packs.
  fs::path pack = dir.path() / "src" / "game.gxp";  // inside its own input folder
  std::string log;
  ASSERT_EQ(RunTool(kPack + " create " + Q(pack) + " " + Q(dir.path() / "src"), &log), 0) << log;
  // The second run finds game.gxp in src but leaves it out: the pack still holds 2 files and its
  // listing does not name itself.
  ASSERT_EQ(RunTool(kPack + " create " + Q(pack) + " " + Q(dir.path() / "src"), &log), 0) << log;
  EXPECT_NE(log.find("2 files"), std::string::npos) << log;
  ASSERT_EQ(RunTool(kPack + " list " + Q(pack), &log), 0);
  EXPECT_EQ(log.find("game.gxp"), std::string::npos) << log;
  const std::string good = ReadFile(pack);
  // Names the engine cannot tell apart: refused, the old pack stays.
  dir.Write("src/CG/bg.PNG", "3");
  EXPECT_EQ(RunTool(kPack + " create " + Q(pack) + " " + Q(dir.path() / "src"), &log), 1);
  EXPECT_NE(log.find("differ only in letter case"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(pack), good);
  EXPECT_FALSE(fs::exists(dir.path() / "src" / "game.gxp.tmp"));
}

TEST(GxPackTool, ExtractKeepsTheFirstOfNamesThatDifferInCase) {
  TempDir dir;
  std::string err;
  fs::path pack = dir.path() / "dup.gxp";
  // GxWritePack accepts names that differ only in case; extract keeps the first, skips A.TXT with
  // a message, and counts one file.
  ASSERT_TRUE(GxWritePack(pack.string(), {{u"a.txt", "", "first", 0}, {u"A.TXT", "", "second", 0}}, {}, err)) << err;
  std::string log;
  ASSERT_EQ(RunTool(kPack + " extract " + Q(pack) + " " + Q(dir.path() / "out"), &log), 0) << log;
  EXPECT_EQ(ReadFile(dir.path() / "out/a.txt"), "first");
  EXPECT_FALSE(fs::exists(dir.path() / "out/A.TXT"));
  EXPECT_NE(log.find("'A.TXT' skipped"), std::string::npos) << log;
  EXPECT_NE(log.find("1 files extracted"), std::string::npos) << log;
}
