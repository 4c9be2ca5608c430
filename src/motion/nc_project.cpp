// Motion project records: the layer tree, lookups, loading and linking, and
// the project registry.
#include "motion/nc_project.h"

#include <algorithm>

#include "base/log.h"
#include "content/file.h"
#include "motion/image_set.h"

// --- layer tree ----------------------------------------------------------------------------

GxSimpleNode* GxSimpleTree::Own(std::unique_ptr<GxSimpleNode> node) {
  // Appends the node to m_Nodes and hands back a raw pointer to it; the pointer stays valid as the
  // vector grows, because only the unique_ptr moves, not the node. Every link in the tree is a raw
  // pointer into nodes owned here, so a node lives until Clear or the tree's destruction.
  m_Nodes.push_back(std::move(node));
  return m_Nodes.back().get();
}

void GxSimpleTree::AddFirstRoot(std::unique_ptr<GxSimpleNode> owned) {
  GxSimpleNode* node = Own(std::move(owned));
  // The new node is linked in front of the current first root; with roots A and C, adding B gives
  // B, A, C, and A's back link is set to B.
  node->m_pNext = m_pRoot;
  if (m_pRoot) m_pRoot->m_pPrev = node;
  m_pRoot = node;
}

// The parent is dereferenced, so it must be a non-null node of this tree; the new node is
// prepended, so children added one by one this way come out in reverse order.
void GxSimpleTree::AddFirstChild(GxSimpleNode* parent, std::unique_ptr<GxSimpleNode> owned) {
  GxSimpleNode* node = Own(std::move(owned));
  node->m_pParent = parent;
  node->m_pNext = parent->m_pChild;
  // The old first child's back link is fixed before m_pChild is overwritten; otherwise the old
  // first child would be lost.
  if (parent->m_pChild) parent->m_pChild->m_pPrev = node;
  parent->m_pChild = node;
}

// The sibling must be non-null; the parent's m_pChild is left alone because a node inserted after
// another one can never be first. With A, C and InsertAfter(A, B) the run becomes A, B, C, and C's
// back link becomes B.
void GxSimpleTree::InsertAfter(GxSimpleNode* sibling, std::unique_ptr<GxSimpleNode> owned) {
  GxSimpleNode* node = Own(std::move(owned));
  node->m_pParent = sibling->m_pParent;
  node->m_pPrev = sibling;
  node->m_pNext = sibling->m_pNext;
  // This must run before sibling->m_pNext is overwritten on the next line, since it reads the old
  // successor.
  if (sibling->m_pNext) sibling->m_pNext->m_pPrev = node;
  sibling->m_pNext = node;
}

// The root is dropped first so that no pointer into the nodes freed by the clear remains reachable
// from the tree.
void GxSimpleTree::Clear() {
  m_pRoot = nullptr;
  m_Nodes.clear();
}

void GxNcMotion::ResolveLayerTree() {
  // Marks which layer indices a node has already claimed, so the first node met in depth-first
  // order keeps a layer and any later node of that name is refused.
  std::vector<bool> named(m_LayerList.size(), false);
  // depth first, without recursion: child, else next sibling, else up
  for (GxNcLayerNode* n = GetTreeRoot(); n;) {
    // Links are reset on every run, so resolving again leaves no stale pointers, and m_Reported is
    // cleared so playback may report an unprepared node again.
    n->m_pLayer = nullptr;
    n->m_LayerIndex = -1;
    n->m_Reported = false;
    // Exact name comparison over the whole list; when two layers share a name, only the first can
    // be linked.
    auto it = std::find_if(m_LayerList.begin(), m_LayerList.end(),
                           [&](const GxNcLayer& l) { return l.m_LayerName == n->m_LayerName; });
    if (it == m_LayerList.end()) {
      LogError(u"LayerNotFound:%s\n", n->m_LayerName);
    } else if (const size_t i = static_cast<size_t>(it - m_LayerList.begin()); named[i]) {
      // A second node of one layer would give it two transforms, and a loop
      // when one node lies below the other: the later node stays unlinked,
      // so playback skips it.
      LogError(u"LayerNodeDuplicated:%s\n", n->m_LayerName);
    } else {
      named[i] = true;
      // This points into m_LayerList, so it stays valid only while that vector is not reallocated;
      // the list must be complete before resolving.
      n->m_pLayer = &*it;
      n->m_LayerIndex = static_cast<int32_t>(i);
    }
    // Example: root A with child B and next sibling C: A is visited, then B; B has no child and no
    // next, so the walk climbs to A and moves on to C.
    if (n->Child()) {
      n = n->Child();
      continue;
    }
    while (n && !n->Next()) n = n->Parent();
    if (n) n = n->Next();
  }
}

// --- projects ------------------------------------------------------------------------------

void GxNcProject::ClearData() {
  // Issuable IDs, m_Loaded and the folders are not touched here; Release resets m_Loaded and the
  // folders itself.
  m_ProjectName.clear();
  m_MotionGroupList.clear();
  m_StageList.clear();
}

// A null project gives null; only the first group with the name is returned.
GxNcMotionGroup* FindMotionGroup(const GxNcProject* project, GxStringView groupName) {
  if (!project) return nullptr;
  for (const auto& g : project->m_MotionGroupList)
    if (g->m_MotionGroupName == groupName) return g.get();
  return nullptr;
}

GxNcMotion* FindMotion(const GxNcProject* project, GxStringView groupName, GxStringView motionName) {
  // Only the first group of that name is searched, so a motion under a later group with the same
  // name is not found.
  GxNcMotionGroup* g = FindMotionGroup(project, groupName);
  if (!g) return nullptr;
  for (const auto& m : g->m_MotionList)
    if (m->m_MotionName == motionName) return m.get();
  return nullptr;
}

GxNcProjectEx::~GxNcProjectEx() { ReleaseAll(); }

// The base class drops one reference; data and image set references are freed only once the count
// is no longer positive, and the object itself stays allocated for the factory to delete.
void GxNcProjectEx::Release() {
  GxObjectRefCountNotAutoDelete::Release();
  if (m_RefCount > 0) return;
  // Each stored full name is given back once, matching the one GetCrammedImageSet call per entry
  // in Load.
  for (const GxString& name : m_ImageSetFileNameList) GxNcCrammedImageSetFactory::Instance().Release(name);
  m_ImageSetFileNameList.clear();
  ClearData();
  m_Loaded = 0;
  m_ProjectFolder.clear();
  m_ImageSetFolder.clear();
}

bool GxNcProjectEx::Load(GxStringView path, GxStringView imageSetFolder, bool loadNow) {
  // Release runs first so that, if it brings the count to zero, an earlier load's data and image
  // set references are dropped before new ones are read.
  Release();
  m_Loaded = 0;
  m_ProjectFolder = GxNcWithSlash(GxNcLowerPath(GxNcFolderOf(path)));
  // m_ImageSetFolder is the prefix for every image set name built below and in ResolveKeyImage.
  m_ImageSetFolder = GxNcWithSlash(GxNcLowerPath(imageSetFolder));
  // Whatever the extension given, the ".gnc" file is read: "anim/hero.bin" reads "anim/hero.gnc".
  const GxString file = GxNcReplaceExtension(path, u".gnc");
  GxBinBuffer buffer;
  bool parsed = false;
  std::vector<GxString> listed;
  if (LoadFile(buffer, file, false, false)) parsed = GxNcParseProject(buffer.GetData(), buffer.GetSize(), *this, listed);
  // The reference is taken whether or not parsing worked, so a failed load still hands the caller
  // a count of 1 to give back.
  AddRef();
  if (!parsed) {
    // Partial data from a header-valid but broken body would not reach here; only a missing file
    // or a wrong header clears, and no image sets or links are taken then.
    ClearData();
    return false;
  }
  m_Loaded = 1;
  for (const GxString& name : listed) {
    // Only the file name part of each listed name is kept and joined to m_ImageSetFolder.
    GxString full = m_ImageSetFolder + GxNcFileNameOf(name);
    // Only sets that were really obtained are listed, so that Release
    // gives back exactly the references taken here.
    if (GxNcCrammedImageSetFactory::Instance().GetCrammedImageSet(full, loadNow))
      m_ImageSetFileNameList.push_back(std::move(full));
  }
  // Keys are linked after the image sets are requested, since ResolveKeyImage finds origin images
  // through the same factory; a body with read errors still gets this far and its partial data is
  // linked.
  LinkKeys();
  return true;
}

const GxNcOriginImage* GxNcProjectEx::ResolveKeyImage(const GxNcMotionGroup& group, const GxNcMotion& motion,
                                                      const GxNcLayer& layer, const GxNcImageKey& key) {
  // Keys without a set or file name (sub-motion keys or plain quads) give null without a warning.
  if (key.m_ImageSetName.empty() || key.m_ImageFileName.empty()) return nullptr;
  const GxNcOriginImage* o =
      GxNcCrammedImageSetFactory::Instance().FindOriginImage(m_ImageSetFolder + key.m_ImageSetName, key.m_ImageFileName);
  if (!o)
    LogWarning(u"画像が存在しません MotionGroup:%s Motion:%s Layer:%s Time:%d -> ImageSet:%s File:%s\n",
               group.m_MotionGroupName, motion.m_MotionName, layer.m_LayerName, key.m_Time, key.m_ImageSetName,
               key.m_ImageFileName);
  return o;
}

void GxNcProjectEx::LinkKeys() {
  for (auto& g : m_MotionGroupList)
    for (auto& m : g->m_MotionList)
      for (GxNcLayer& layer : m->m_LayerList)
        for (GxNcImageKey& key : layer.m_ImageTrack) {
          key.m_pOriginImage = ResolveKeyImage(*g, *m, layer, key);
          // Both links are overwritten on each run, and m_pMotion is cleared first so a key
          // without a group name ends up with null.
          key.m_pMotion = nullptr;
          if (key.m_MotionGroupName.empty()) continue;
          // The lookup spans the whole project, so a key may name a motion from any group.
          key.m_pMotion = FindMotion(this, key.m_MotionGroupName, key.m_MotionName);
          if (!key.m_pMotion)
            LogWarning(
                u"KeyFrameが存在しないモーションを参照しています MotionGroup:%s Motion:%s Layer:%s Time:%d -> "
                u"MotionGroup:%s Motion:%s\n",
                g->m_MotionGroupName, m->m_MotionName, layer.m_LayerName, key.m_Time, key.m_MotionGroupName,
                key.m_MotionName);
        }
}

// --- registry ------------------------------------------------------------------------------

GxNcProjectFactory& GxNcProjectFactory::Instance() {
  // A function-local static is built on the first call, with thread-safe initialisation, and
  // destroyed at program exit in reverse order of construction.
  static GxNcProjectFactory factory;
  return factory;
}

// Projects give their image sets back when destroyed, so the image set
// factory must outlive this one: constructing it first makes it so.
GxNcProjectFactory::GxNcProjectFactory() { GxNcCrammedImageSetFactory::Instance(); }

// Any project still registered is torn down here regardless of its count.
GxNcProjectFactory::~GxNcProjectFactory() { ReleaseAll(); }

GxNcProjectEx* GxNcProjectFactory::GetProject(GxStringView path, GxStringView imageSetFolder, bool loadNow) {
  GxMutexScopedLock lock(m_Mutex);
  // FindProject takes m_Mutex again while it is held here, so this path relies on GxMutex letting
  // one thread lock it twice.
  if (GxNcProjectEx* found = FindProject(path)) {
    found->AddRef();
    return found;
  }
  auto project = std::make_unique<GxNcProjectEx>();
  // Load's result is ignored; its AddRef gives the new project the count of 1 that belongs to this
  // caller.
  project->Load(path, imageSetFolder, loadNow);
  GxNcProjectEx* raw = project.get();
  // The key is the lower-cased path, so "Data/A.gnc" and "data/a.gnc" share one entry.
  m_Map[GxNcLowerPath(path)] = std::move(project);
  return raw;
}

GxNcProjectEx* GxNcProjectFactory::FindProject(GxStringView path) {
  GxMutexScopedLock lock(m_Mutex);
  auto it = m_Map.find(GxNcLowerPath(path));
  return it == m_Map.end() ? nullptr : it->second.get();
}

void GxNcProjectFactory::Release(GxNcProjectEx* project) {
  GxMutexScopedLock lock(m_Mutex);
  // A linear search by pointer; a null or unregistered pointer only logs a warning.
  auto it = std::find_if(m_Map.begin(), m_Map.end(), [&](const auto& e) { return e.second.get() == project; });
  if (it == m_Map.end()) {
    LogWarning(u"Warning/GxNcProjectFactory You tried to release the object does not exist(%s)\n",
               project ? project->m_ProjectName : GxString());
    return;
  }
  project->Release();
  // Erasing destroys the project through its unique_ptr; a count still above zero keeps it
  // registered.
  if (project->GetRefCount() == 0) m_Map.erase(it);
}

void GxNcProjectFactory::Release(GxStringView path) {
  GxMutexScopedLock lock(m_Mutex);
  // The same lower-casing as GetProject, so any spelling of the path that differs only in case
  // finds the entry.
  auto it = m_Map.find(GxNcLowerPath(path));
  if (it == m_Map.end()) {
    LogWarning(u"Warning/GxNcProjectFactory You tried to release the object does not exist(%s)\n", path);
    return;
  }
  it->second->Release();
  if (it->second->GetRefCount() == 0) m_Map.erase(it);
}

void GxNcProjectFactory::ReleaseAll() {
  GxMutexScopedLock lock(m_Mutex);
  // Every project is released whatever its count, and the clear deletes them all; pointers handed
  // out earlier no longer point at live objects.
  for (auto& [key, project] : m_Map) project->ReleaseAll();
  m_Map.clear();
}

void GxNcProjectFactory::ReportUnreleased() {
  GxMutexScopedLock lock(m_Mutex);
  // The keys logged are the lower-cased paths, not the names as first given.
  for (const auto& [key, project] : m_Map) LogError(u"Warning/GxNcProjectFactory Object Not Released(%s)\n", key);
}

int32_t GxNcProjectFactory::GetCount() {
  GxMutexScopedLock lock(m_Mutex);
  // Entries from failed loads are counted too, since GetProject registers them.
  return static_cast<int32_t>(m_Map.size());
}
