// Motion projects: the registry and its path rules, the stored form in both
// forms, the layer tree, linking to image sets and sub-motions, and broken
// files.
#include <gtest/gtest.h>

#include "log_capture.h"
#include "motion/image_set.h"
#include "motion/nc_snapshot.h"
#include "motion_fixtures.h"
#include "test_support.h"

using namespace motion_test;

namespace {

// One group "main" with "idle" (two layers, a child below the first) and
// "blink" (a sub-motion user), naming the image set "chara.gis".
std::unique_ptr<GxNcProject> Sample() {
  auto p = std::make_unique<GxNcProject>();
  // A non-ASCII project name, which BodyErrorKeepsWhatWasReadAndStillLoads expects back after a
  // broken body.
  p->m_ProjectName = u"キャラ";
  // Checked after the round trip; m_IssuableMotionID is left at its default, which is expected as
  // 200000000.
  p->m_IssuableLayerID = 100000007;
  GxNcMotion& idle = AddMotion(*p, u"main", u"idle", 30);
  idle.m_LayerList.push_back(VisibleLayer(u"body"));
  idle.m_LayerList[0].m_ImageTrack.push_back(ImageKey(0, u"chara.gis", u"body.png"));
  // The first key has mode 2 and parameter 0.25, so a non-default interpolation must survive both
  // forms.
  idle.m_LayerList[0].m_PositionTrack = {V4(0, 1, 2, 3, 2, 0.25f), V4(15, 4, 5, 6)};
  idle.m_LayerList.push_back(VisibleLayer(u"face"));
  idle.m_LayerList[1].m_ImageTrack.push_back(ImageKey(0, u"chara.gis", u"face.png", 1));
  // gone.png is not in chara.gis, so linking leaves this key without an origin image and logs it.
  idle.m_LayerList[1].m_ImageTrack.push_back(ImageKey(10, u"chara.gis", u"gone.png"));
  idle.m_LayerList[1].m_BlendMode = 0;
  idle.m_LayerList[1].m_TexShiftTrack.push_back(GxNcVector2Key{3, GxVector2{7, 8}});
  GxNcSoundKey s;
  s.m_Time = 4;
  s.m_SoundName = u"se/step.ogg";
  idle.m_SoundTrack.push_back(s);
  GxNcEventKey e;
  e.m_Time = 9;
  e.m_EventID = 3;
  // Quotes and a tab make the text form escape the parameter, and the round trip compares it
  // exactly.
  e.m_Param = u"a \"quoted\"\tparam";
  idle.m_EventTracks[3].push_back(e);
  AddRoot(idle, u"body");
  // face becomes the child of body, the tree's only root at this point.
  AddChild(idle, idle.GetTreeRoot(), u"face");
  GxNcMotion& blink = AddMotion(*p, u"main", u"blink", 8);
  blink.m_LayerList.push_back(VisibleLayer(u"host"));
  // The second key names a motion that does not exist, which the registry test expects to be
  // logged.
  blink.m_LayerList[0].m_ImageTrack = {SubMotionKey(0, u"main", u"idle", 2), SubMotionKey(4, u"main", u"nothing")};
  blink.m_LayerList[0].m_ImageTrack.push_back(ImageKey(6, u"chara.gis", u""));  // set but no file: no link, no warning
  AddRoot(blink, u"host");
  p->m_StageList.resize(3);
  idle.ResolveLayerTree();
  blink.ResolveLayerTree();
  return p;
}

const std::vector<GxString> kSets = {u"chara.gis"};

struct Folder {
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd{dir.path()};
  Folder() {
    // chara.gis: body.png with one pattern, face.png with two
    GxNcCrammedImageSet set;
    set.m_CrammedImageArray.emplace_back().m_FileName = u"chara_0.png";
    GxNcOriginImage& body = set.m_OriginImageArray.emplace_back();
    body.m_FileName = u"body.png";
    body.m_PatternArray = {Pattern(0, 0, 0, 8, 8)};
    GxNcOriginImage& face = set.m_OriginImageArray.emplace_back();
    face.m_FileName = u"face.png";
    // face's two 4 x 4 patterns sit at columns 8 and 12, filling the 16 x 8 page beside body.
    face.m_PatternArray = {Pattern(0, 8, 0, 4, 4), Pattern(0, 12, 0, 4, 4)};
    WriteBytes(dir.path() / "gnc/gis/chara.gis", GisBytes(set));
    WritePage(dir.path() / "gnc/gis/chara_0.png", 16, 8, 0);
  }
  ~Folder() {
    GxNcProjectFactory::Instance().ReleaseAll();
    GxNcCrammedImageSetFactory::Instance().ReleaseAll();
  }
};

GxNcProjectFactory& Projects() { return GxNcProjectFactory::Instance(); }

}  // namespace

TEST(MotionProject, BothFormsRoundTripEveryField) {
  auto p = Sample();
  for (char form : {'T', 'B'}) {
    const std::string bytes = GncBytes(*p, kSets, form);
    GxNcProject q;
    std::vector<GxString> sets;
    // Starts at -1, so the check for 0 proves the parser wrote the count.
    int errors = -1;
    ASSERT_TRUE(GxNcParseProject(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), q,
                                 sets, &errors));
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(sets, kSets);
    EXPECT_EQ(q.m_StageList.size(), 3u);
    EXPECT_EQ(q.m_IssuableLayerID, 100000007u);
    EXPECT_EQ(q.m_IssuableMotionID, 200000000u);  // defaults travel too
    // Writing the parsed project again gives identical bytes, so every field that was written was
    // also read back.
    EXPECT_TRUE(GncBytes(q, sets, form) == bytes) << form;
    const GxNcMotion* idle = FindMotion(&q, u"main", u"idle");
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->m_EventTracks[3][0].m_Param, u"a \"quoted\"\tparam");
    const GxNcLayerNode* root = idle->GetTreeRoot();
    ASSERT_TRUE(root && root->Child());
    EXPECT_EQ(root->m_pLayer, &idle->m_LayerList[0]);
    EXPECT_EQ(root->Child()->m_LayerIndex, 1);
    EXPECT_EQ(root->Child()->Parent(), root);
  }
}

TEST(MotionProject, TreeStrataKeepFileOrderAndLinkToTheFirstLayerOfAName) {
  GxNcProject p;
  GxNcMotion& m = AddMotion(p, u"g", u"m", 10);
  // a appears twice, so the link to the first layer of a name can be seen.
  for (const char16_t* n : {u"a", u"b", u"c", u"d", u"a"}) m.m_LayerList.push_back(VisibleLayer(n));
  AddRoot(m, u"b");
  GxNcLayerNode* c = AddChild(m, m.GetTreeRoot(), u"c");
  AddChild(m, m.GetTreeRoot(), u"d");
  AddChild(m, c, u"a");
  // ghost has no layer; the parse keeps the node but warns.
  AddRoot(m, u"ghost");
  const std::string bytes = GncBytes(p, {}, 'B');
  GxNcProject q;
  std::vector<GxString> sets;
  LogCapture log;
  ASSERT_TRUE(GxNcParseProject(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), q, sets));
  EXPECT_TRUE(log.Has("LayerNotFound:ghost"));
  const GxNcMotion* r = FindMotion(&q, u"g", u"m");
  const GxNcLayerNode* b = r->GetTreeRoot();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->m_LayerName, u"b");
  EXPECT_EQ(b->Child()->m_LayerName, u"c");
  EXPECT_EQ(b->Child()->Next()->m_LayerName, u"d");
  EXPECT_EQ(b->Child()->Child()->m_LayerIndex, 0);  // "a" twice in the list: the first
  EXPECT_EQ(b->Next()->m_LayerName, u"ghost");
  // An unmatched node keeps index -1 instead of being dropped.
  EXPECT_EQ(b->Next()->m_LayerIndex, -1);
}

TEST(MotionProject, RegistrySharesByPathAndLinksImagesAndSubMotions) {
  Folder f;
  WriteBytes(f.dir.path() / "Anim/Title.gnc", GncBytes(*Sample(), kSets));
  LogCapture log;
  // Asked with a .txt name and different case, yet Anim/Title.gnc on disk is loaded.
  GxNcProjectEx* a = Projects().GetProject(u"Anim/Title.txt", u"GNC/gis", true);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->m_Loaded, 1);
  // Both folders come back lower-case, and the set folder GNC/gis gains a trailing slash.
  EXPECT_EQ(a->m_ProjectFolder, u"anim/");
  EXPECT_EQ(a->m_ImageSetFolder, u"gnc/gis/");
  EXPECT_EQ(a->m_ImageSetFileNameList, (std::vector<GxString>{u"gnc/gis/chara.gis"}));
  // Lookup ignores case, the extension's included.
  EXPECT_EQ(Projects().FindProject(u"anim/title.TXT"), a);
  EXPECT_EQ(Projects().GetProject(u"ANIM/TITLE.TXT", u"gnc/gis", true), a);
  // Two GetProject calls, two references.
  EXPECT_EQ(a->GetRefCount(), 2);

  GxNcCrammedImageSet* set = GxNcCrammedImageSetFactory::Instance().FindImageSet(GxStringView(u"gnc/gis/chara.gis"));
  ASSERT_TRUE(set);
  EXPECT_EQ(set->GetRefCount(), 1);  // one per project, not per GetProject
  const GxNcMotion* idle = FindMotion(a, u"main", u"idle");
  const GxNcMotion* blink = FindMotion(a, u"main", u"blink");
  EXPECT_EQ(idle->m_LayerList[1].m_ImageTrack[0].m_pOriginImage, set->FindOriginImage(u"face.png"));
  EXPECT_EQ(idle->m_LayerList[1].m_ImageTrack[1].m_pOriginImage, nullptr);
  EXPECT_TRUE(log.Has("画像が存在しません MotionGroup:main Motion:idle Layer:face Time:10 -> ImageSet:chara.gis File:gone.png"));
  EXPECT_EQ(blink->m_LayerList[0].m_ImageTrack[0].m_pMotion, idle);
  EXPECT_EQ(blink->m_LayerList[0].m_ImageTrack[1].m_pMotion, nullptr);
  EXPECT_TRUE(log.Has("KeyFrameが存在しないモーションを参照しています MotionGroup:main Motion:blink Layer:host Time:4 -> "
                      "MotionGroup:main Motion:nothing"));
  EXPECT_FALSE(log.Has("Layer:host Time:6"));  // a set name without a file name links nothing, silently

  // Release by pointer drops one reference; the project stays registered.
  Projects().Release(a);
  EXPECT_EQ(Projects().GetCount(), 1);
  // Release by name, in yet another case, drops the last reference and unloads the project.
  Projects().Release(u"anim/Title.txt");
  EXPECT_EQ(Projects().GetCount(), 0);
  EXPECT_EQ(GxNcCrammedImageSetFactory::Instance().GetCount(), 0);  // the project's set went with it
  // Nothing is registered under that name any more, so only a warning is logged.
  Projects().Release(u"anim/title.txt");
  EXPECT_TRUE(log.Has("Warning/GxNcProjectFactory You tried to release the object does not exist(anim/title.txt)"));
}

TEST(MotionProject, MissingFileGivesAnEmptyRegisteredProject) {
  Folder f;
  LogCapture log;
  GxNcProjectEx* p = Projects().GetProject(u"gnc/none.gnc", u"gnc/gis/", true);
  ASSERT_TRUE(p);
  // The file is missing, yet GetProject returns a registered, empty project with m_Loaded 0.
  EXPECT_EQ(p->m_Loaded, 0);
  EXPECT_TRUE(p->m_MotionGroupList.empty());
  EXPECT_EQ(p->GetRefCount(), 1);
  EXPECT_TRUE(log.Has("File open error or not exist:gnc/none.gnc"));
  EXPECT_EQ(Projects().GetProject(u"gnc/none.gnc", u"gnc/gis/", true), p);  // never loaded twice
  // Logs each project still held; the Folder destructor then releases it.
  Projects().ReportUnreleased();
  EXPECT_TRUE(log.Has("Warning/GxNcProjectFactory Object Not Released(gnc/none.gnc)"));
}

TEST(MotionProject, BodyErrorKeepsWhatWasReadAndStillLoads) {
  Folder f;
  auto p = Sample();
  AddMotion(*p, u"second", u"x", 5);
  std::string text = GncBytes(*p, kSets, 'T');
  // the first group's ID becomes a string: a field of the wrong type
  const size_t at = text.find("06\tm_MotionGroupID\t");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 2, "05");
  f.dir.Write("gnc/bad.gnc", text);
  LogCapture log;
  GxNcProjectEx* q = Projects().GetProject(u"gnc/bad.gnc", u"gnc/gis", true);
  // The body error is logged, but the project still counts as loaded and keeps the name read
  // before the error.
  EXPECT_EQ(q->m_Loaded, 1);
  EXPECT_TRUE(log.Has("GxContentTextReader/ValueType Isn't VALTYPE_GxU32"));
  ASSERT_EQ(q->m_MotionGroupList.size(), 1u);  // the broken group, nothing after it
  EXPECT_EQ(q->m_MotionGroupList[0]->m_MotionGroupName, u"main");
  EXPECT_TRUE(q->m_MotionGroupList[0]->m_MotionList.empty());
  EXPECT_EQ(q->m_ProjectName, u"キャラ");
  // No image set names are kept after the error, so no set is loaded.
  EXPECT_TRUE(q->m_ImageSetFileNameList.empty());
}

namespace {

// Loads bytes as a project and plays every motion it got at a few times.
void LoadAndPlay(const tess_test::TempDir& dir, const std::string& name, const std::string& bytes) {
  dir.Write("gnc/" + name, bytes);
  GxNcProjectEx* p = Projects().GetProject(GxW("gnc/" + name), u"gnc/gis", false);
  ASSERT_TRUE(p);
  for (const auto& g : p->m_MotionGroupList)
    for (const auto& m : g->m_MotionList) {
      GxNcMotionSnapShotEx snap;
      // Negative and very large times are played too, so the snapshot must cope with times outside
      // the motion.
      for (int32_t t : {0, 1, 7, 29, -3, 1 << 30})
        snap.Create(p, m.get(), t, GxVector4{}, nullptr, GxFColor{}, 4, nullptr);
    }
  // Each load is released again, so the registry is empty when the test checks it.
  Projects().Release(p);
}

}  // namespace

TEST(MotionProject, BrokenFilesNeverCrash) {
  Folder f;
  auto p = Sample();
  GxNcMotion& deep = AddMotion(*p, u"deep", u"chain", 4);
  GxNcLayerNode* node = nullptr;
  for (int i = 0; i < 300; ++i) {  // deeper than the reader follows
    deep.m_LayerList.push_back(VisibleLayer(GxW("l" + std::to_string(i))));
    // The first layer becomes the root and node is then set to it; each later layer becomes the
    // child of the one before, giving a chain 300 deep.
    if (node)
      node = AddChild(deep, node, deep.m_LayerList.back().m_LayerName);
    else
      AddRoot(deep, deep.m_LayerList.back().m_LayerName);
    if (!node) node = deep.GetTreeRoot();
  }
  const std::string good = GncBytes(*p, kSets, 'B');
  const std::string text = GncBytes(*p, kSets, 'T');
  LogCapture log;
  int i = 0;
  // Every prefix of the binary bytes with a step of 1 + n / 8: n runs 0, 1, ..., 8, 10, 12, 14,
  // 16, 19, so short cuts are dense and long ones sparse.
  for (size_t n = 0; n < good.size(); n += 1 + n / 8) LoadAndPlay(f.dir, "cut" + std::to_string(i++) + ".gnc", good.substr(0, n));
  // The text form is cut the same way, with a step of 1 + n / 6.
  for (size_t n = 0; n < text.size(); n += 1 + n / 6) LoadAndPlay(f.dir, "cut" + std::to_string(i++) + ".gnc", text.substr(0, n));
  // counts far too high, and one byte flipped at a time through the header and first records
  std::string big = good;
  // Bytes 20 to 399 are changed one at a time, each in its own file.
  for (size_t at = 20; at < 400 && at < good.size(); ++at) {
    std::string b = good;
    b[at] = static_cast<char>(b[at] ^ 0x5A);
    LoadAndPlay(f.dir, "flip" + std::to_string(at) + ".gnc", b);
  }
  // Among the logs are a read past the end of the data and the 300-deep chain passing the reader's
  // depth limit.
  EXPECT_TRUE(log.Has("GxContentBinaryReader/ReadPos Overrun"));
  EXPECT_TRUE(log.Has("GxNcProject/LayerTree nested deeper than 256 levels"));
  // Each LoadAndPlay released its project, so nothing is left.
  EXPECT_EQ(Projects().GetCount(), 0);
}
