// Motion projects (".gnc"): named motion groups of named motions; a motion
// is a flat list of layers (drawing order) with a layer tree over it
// (transform hierarchy), eleven key tracks per layer, and a sound track and
// four event tracks. Projects are shared by path through GxNcProjectFactory
// and hold references to the image sets they name. See docs/motion.md; the
// gncbuild tool makes the files (docs/gncbuild.md).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "base/gxstring.h"
#include "base/mutex.h"
#include "content/content.h"
#include "motion/nc_base.h"

struct GxNcOriginImage;
struct GxNcMotion;

// --- keys ----------------------------------------------------------------------------
// Every track is sorted by m_Time (integer frames).

// Track 1: which image or sub-motion a layer shows. Never interpolated.
struct GxNcImageKey {
  GxS32 m_Time = 0;
  GxString m_ImageSetName;     // relative to the project's image set folder
  GxString m_ImageFileName;    // origin image inside that set
  GxString m_MotionGroupName;  // not empty: the key shows a sub-motion
  GxString m_MotionName;
  GxS32 m_PatternIndex = 0;
  GxS32 m_Width = 0, m_Height = 0;  // quad size when no image set is named
  GxS32 m_OffsetFrame = 0;          // start offset of the sub-motion's time
  GxU32 m_LoopMode = 1;             // non-zero: the sub-motion loops
  GxU32 m_InterMode = 0;
  GxF32 m_InterParam0 = 0.0f, m_InterParam1 = 0.0f;
  GxU32 m_Selected = 0;
  // Links set by GxNcProjectEx::LinkKeys (not stored).
  const GxNcOriginImage* m_pOriginImage = nullptr;
  const GxNcMotion* m_pMotion = nullptr;
};

// Tracks 2-8 and 11: one value per key. m_InterMode 0 holds, 1 linear,
// 2 power curve, 3 and 4 sine swings (docs/motion.md).
template <class T>
struct GxNcValueKey {
  GxS32 m_Time = 0;
  T m_Value{};
  GxU32 m_InterMode = 1;
  GxF32 m_InterParam0 = 0.0f, m_InterParam1 = 0.0f;
  GxU32 m_Selected = 0;
};
using GxNcVector4Key = GxNcValueKey<GxVector4>;
using GxNcVector2Key = GxNcValueKey<GxVector2>;
using GxNcFloatKey = GxNcValueKey<GxF32>;
using GxNcUIntKey = GxNcValueKey<GxU32>;

// Tracks 9 and 10: five vectors, the corners (top-left, bottom-left,
// bottom-right, top-right) and the centre.
struct GxNcVertexKey {
  GxS32 m_Time = 0;
  GxVector4 m_Value[5];
  GxU32 m_InterMode = 1;
  GxF32 m_InterParam0 = 0.0f, m_InterParam1 = 0.0f;
  GxU32 m_Selected = 0;
  GxU32 m_SelectedLocalFlags = 0;
};

struct GxNcSoundKey {
  GxS32 m_Time = 0;
  GxString m_SoundName;
  GxU32 m_InterMode = 0;
  GxU32 m_Selected = 0;
};

struct GxNcEventKey {
  GxS32 m_Time = 0;
  GxS32 m_EventID = 0;
  GxU32 m_AfterCallFlag = 0;
  GxString m_Param;
  GxU32 m_InterMode = 0;
  GxF32 m_InterParam0 = 0.0f, m_InterParam1 = 0.0f;
  GxU32 m_Selected = 0;
};

// --- layers ----------------------------------------------------------------------------

struct GxNcLayer {
  GxString m_LayerName;  // matched by the layer tree's nodes
  GxString m_EnumName;
  GxU32 m_LayerID = 0;
  GxS32 m_LastTime = 0;  // loop length of loop mode 2
  GxU32 m_LoopMode = 0;  // 0 none, 2 over m_LastTime, other values over the motion's m_EndTime
  GxU32 m_LayerType = 0;  // 1 and 2 are not drawn
  GxS32 m_AttachIndex = -1;
  GxU32 m_VertexCount = 5;
  GxU32 m_EditLock = 0;
  GxU32 m_EditVisible = 1;  // 0 hides the layer
  GxU32 m_LightEnable = 1;
  GxU32 m_AlphaTestEnable = 0;
  GxU32 m_ZWriteEnable = 0;
  GxU32 m_ZTestEnable = 0;
  GxU32 m_ViewMode = 0;
  GxU32 m_BlendMode = 1;   // renderer blend mode; 0 inherits the parent's
  GxU32 m_FilterMode = 1;  // 1 point, 2 linear
  GxU32 m_StencilMode = 0;
  GxU32 m_StencilTestEnable = 0;
  GxU32 m_Selected = 0;
  GxU32 m_Expanded = 0;

  std::vector<GxNcImageKey> m_ImageTrack;         // 1
  std::vector<GxNcVector4Key> m_PositionTrack;    // 2
  std::vector<GxNcVector4Key> m_ScaleTrack;       // 3
  std::vector<GxNcVector4Key> m_RotationTrack;    // 4 (degrees)
  std::vector<GxNcVector4Key> m_PivotTrack;       // 5
  std::vector<GxNcVector2Key> m_ScaleMulTrack;    // 6
  std::vector<GxNcFloatKey> m_OpacityTrack;       // 7
  std::vector<GxNcUIntKey> m_VisibilityTrack;     // 8
  std::vector<GxNcVertexKey> m_VertexOffsetTrack; // 9
  std::vector<GxNcVertexKey> m_VertexColorTrack;  // 10
  // 11: a second two-component track, stored and kept but not evaluated
  // (the texture-coordinate shift it would feed stays zero).
  std::vector<GxNcVector2Key> m_TexShiftTrack;
};

// --- layer tree ----------------------------------------------------------------------------

class GxSimpleNode {
 public:
  virtual ~GxSimpleNode() = default;
  GxSimpleNode* m_pParent = nullptr;
  GxSimpleNode* m_pPrev = nullptr;
  GxSimpleNode* m_pNext = nullptr;
  GxSimpleNode* m_pChild = nullptr;
};

// An ordered tree that owns its nodes.
class GxSimpleTree {
 public:
  GxSimpleTree() = default;
  GxSimpleTree(const GxSimpleTree&) = delete;
  GxSimpleTree& operator=(const GxSimpleTree&) = delete;

  GxSimpleNode* GetRoot() const { return m_pRoot; }
  // Takes ownership. The node becomes the first root (existing roots follow it).
  void AddFirstRoot(std::unique_ptr<GxSimpleNode> node);
  // The node becomes the parent's first child (existing children follow it).
  void AddFirstChild(GxSimpleNode* parent, std::unique_ptr<GxSimpleNode> node);
  // The node follows the sibling, with the same parent.
  void InsertAfter(GxSimpleNode* sibling, std::unique_ptr<GxSimpleNode> node);
  size_t GetNodeCount() const { return m_Nodes.size(); }
  void Clear();

 private:
  GxSimpleNode* Own(std::unique_ptr<GxSimpleNode> node);
  GxSimpleNode* m_pRoot = nullptr;
  std::vector<std::unique_ptr<GxSimpleNode>> m_Nodes;
};

struct GxNcLayer;
class GxNcLayerNode : public GxSimpleNode {
 public:
  GxString m_LayerName;
  int32_t m_LayerIndex = -1;
  GxNcLayer* m_pLayer = nullptr;
  // Playback reports an unprepared node once, not every frame.
  mutable bool m_Reported = false;

  GxNcLayerNode* Parent() const { return static_cast<GxNcLayerNode*>(m_pParent); }
  GxNcLayerNode* Next() const { return static_cast<GxNcLayerNode*>(m_pNext); }
  GxNcLayerNode* Child() const { return static_cast<GxNcLayerNode*>(m_pChild); }
};

// --- motions and projects -------------------------------------------------------------------

struct GxNcMotion {
  GxString m_MotionName;
  GxString m_EnumName;
  GxU32 m_MotionID = 0;
  GxS32 m_TotalDuration = 0;
  GxS32 m_StartTime = 0;
  GxS32 m_PlayTime = 0;
  GxS32 m_EndTime = 0;  // loop length (values below 1 count as 1)
  std::vector<GxNcLayer> m_LayerList;  // list position = layer index = drawing order (first on top)
  GxSimpleTree m_LayerTree;            // of GxNcLayerNode
  std::vector<GxNcSoundKey> m_SoundTrack;
  std::vector<GxNcEventKey> m_EventTracks[4];
  // Playback reports a motion whose sub-motions make too much work once.
  mutable bool m_TooMuchReported = false;

  int32_t GetLoopLength() const { return m_EndTime < 1 ? 1 : m_EndTime; }
  GxNcLayerNode* GetTreeRoot() const { return static_cast<GxNcLayerNode*>(m_LayerTree.GetRoot()); }
  // Links every tree node to the first layer of its name (errors reported
  // for names without a layer and for layers named by two nodes).
  void ResolveLayerTree();
};

struct GxNcMotionGroup {
  GxString m_MotionGroupName;
  GxString m_EnumName;
  GxU32 m_MotionGroupID = 0;
  std::vector<std::unique_ptr<GxNcMotion>> m_MotionList;
};

// Stored for its count only; nothing uses stages.
struct GxNcStage {
  GxString m_Name, m_EnumName;
};

class GxNcProject {
 public:
  GxNcProject() = default;
  virtual ~GxNcProject() = default;
  GxNcProject(const GxNcProject&) = delete;
  GxNcProject& operator=(const GxNcProject&) = delete;

  // Groups with their motions and layers, stages and the name.
  void ClearData();

  GxString m_ProjectName;
  uint8_t m_Loaded = 0;
  std::vector<std::unique_ptr<GxNcMotionGroup>> m_MotionGroupList;
  std::vector<GxNcStage> m_StageList;
  GxU32 m_IssuableMotionID = 200000000;
  GxU32 m_IssuableLayerID = 100000000;
  GxU32 m_IssuableMotionGroupID = 400000000;
  GxU32 m_IssuableActorID = 500000000;
  GxU32 m_IssuableStageID = 600000000;
  GxU32 m_IssuableReserveID0 = 700000000;
  GxU32 m_IssuableReserveID1 = 800000000;
  GxU32 m_IssuableReserveID2 = 900000000;
  GxU32 m_IssuableReserveID3 = 1000000000;
};

// Exact, case-sensitive lookups; the first match wins.
GxNcMotionGroup* FindMotionGroup(const GxNcProject* project, GxStringView groupName);
GxNcMotion* FindMotion(const GxNcProject* project, GxStringView groupName, GxStringView motionName);

// A project as the engine loads it: shared, reference-counted, linked to its
// image sets.
class GxNcProjectEx : public GxNcProject, public GxObjectRefCountNotAutoDelete {
 public:
  GxNcProjectEx() = default;
  ~GxNcProjectEx() override;

  // Resolves every image key's origin image and sub-motion (run by Load).
  virtual void LinkKeys();
  virtual const GxNcOriginImage* ResolveKeyImage(const GxNcMotionGroup& group, const GxNcMotion& motion,
                                                 const GxNcLayer& layer, const GxNcImageKey& key);
  // Reads path with its extension replaced by ".gnc", takes its image sets
  // from imageSetFolder and links the keys. False when the file cannot be
  // read or its header is wrong (the project is then empty with count 1).
  virtual bool Load(GxStringView path, GxStringView imageSetFolder, bool loadTexturesNow);
  // At zero: gives the image sets back and clears everything (the object
  // stays alive; the factory deletes it).
  void Release() override;

  std::vector<GxString> m_ImageSetFileNameList;
  GxString m_ProjectFolder;   // lower-cased, ending in '/'
  GxString m_ImageSetFolder;  // lower-cased, ending in '/'
};

// --- stored form ------------------------------------------------------------------------
inline constexpr char kGncMagicText[] = "TNCPROJ";
inline constexpr char kGncMagicBinary[] = "BNCPROJ";
inline constexpr uint32_t kGncVersion = 100;

// Reads the values after the header into the project (keys unlinked, tree
// resolved) and the listed image set names. Records stop at the reader's
// first error; what was read stays. Returns the reader's error count == 0.
bool GxNcReadProjectBody(GxContentReaderBase& r, GxNcProject& project, std::vector<GxString>& imageSets);
bool GxNcWriteProjectBody(GxContentWriterBase& w, const GxNcProject& project, const std::vector<GxString>& imageSets);
// A whole file in memory: 'T' text, anything else binary. False only when
// the header does not match; body errors are reported and counted.
bool GxNcParseProject(const uint8_t* data, uint32_t size, GxNcProject& project, std::vector<GxString>& imageSets,
                      int* errorCount = nullptr);

// --- registry ---------------------------------------------------------------------------
// One process-wide instance. Every operation holds the factory's lock; lock
// order: this factory first, the image set factory second.
class GxNcProjectFactory {
 public:
  static GxNcProjectFactory& Instance();
  GxNcProjectFactory();
  virtual ~GxNcProjectFactory();
  GxNcProjectFactory(const GxNcProjectFactory&) = delete;
  GxNcProjectFactory& operator=(const GxNcProjectFactory&) = delete;

  // The project registered under the lower-cased path (+1 reference), else
  // a new one loaded from the file and registered whether or not that
  // worked (an unreadable file gives an empty project).
  virtual GxNcProjectEx* GetProject(GxStringView path, GxStringView imageSetFolder, bool loadTexturesNow);
  virtual GxNcProjectEx* FindProject(GxStringView path);
  virtual void Release(GxNcProjectEx* project);
  virtual void Release(GxStringView path);
  virtual void ReleaseAll();
  virtual void ReportUnreleased();
  int32_t GetCount();

 private:
  GxMutex m_Mutex;
  std::map<GxString, std::unique_ptr<GxNcProjectEx>> m_Map;
};
