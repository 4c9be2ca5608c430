// Packed image sets (".gis"): source pictures (origin images), each cut into
// rectangular patterns, packed onto a few atlas pages. The factory loads and
// shares sets by lower-cased name with their page textures; the pool holds
// the sets that screens load for their widgets; DrawPattern and
// DrawPatternClipped put one pattern on screen. See docs/motion.md; the
// gisbuild tool makes the files (docs/gisbuild.md).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "base/gxstring.h"
#include "base/mutex.h"
#include "content/content.h"
#include "motion/nc_base.h"

class GxTexture;

// One atlas page: a texture file inside the set's folder.
struct GxNcCrammedImage {
  GxString m_FileName;
  GxS32 m_ImageWidth = 0;
  GxS32 m_ImageHeight = 0;
  GxS32 m_Count = 0;
  GxU32 m_PreserveFlag = 0;
  GxTexture* m_pTexture = nullptr;  // none until the set's textures are loaded
};

// One pattern of an origin image, in pixels.
struct GxNcPattern {
  GxS32 m_Left = 0, m_Top = 0, m_Width = 0, m_Height = 0;  // rectangle in the origin image
  GxS32 m_CrammedImageIndex = -1;                          // atlas page
  // Where the packed (trimmed) part starts, relative to the pattern's own
  // top-left corner: the quad is drawn from here.
  GxS32 m_CrammedOffsetLeft = 0, m_CrammedOffsetTop = 0;
  GxS32 m_CrammedLeft = 0, m_CrammedTop = 0;          // position on the page
  GxS32 m_CrammedWidth = 0, m_CrammedHeight = 0;      // size on the page and on screen
  GxF32 m_CenterPosX = 0.0f, m_CenterPosY = 0.0f;     // anchor, in pattern coordinates
  GxFRect m_CrammedRawUV;                             // page texture coordinates (optional in files)
  GxU32 m_NoCutoffFlag = 0;
  GxNcCrammedImage* m_pCrammedImage = nullptr;        // page link, set after loading
};

struct GxNcOriginImage {
  GxString m_FileName;
  GxS32 m_ImageWidth = 0, m_ImageHeight = 0;
  GxU32 m_PreserveFlag = 0;
  std::vector<GxNcPattern> m_PatternArray;

  int32_t GetPatternCount() const { return static_cast<int32_t>(m_PatternArray.size()); }
  // Null when the index is outside the array.
  const GxNcPattern* GetPattern(int32_t index) const {
    return index >= 0 && index < GetPatternCount() ? &m_PatternArray[static_cast<size_t>(index)] : nullptr;
  }
};

class GxNcCrammedImageSet : public GxObjectRefCountNotAutoDelete {
 public:
  GxNcCrammedImageSet() = default;
  ~GxNcCrammedImageSet() override;

  // At zero the set empties itself: names, arrays and page textures (given
  // back to the texture factory). The object stays alive.
  void Release() override;
  // The first origin image of that exact (case-sensitive) file name.
  virtual const GxNcOriginImage* FindOriginImage(GxStringView fileName) const;
  // Requests every page's texture from the texture factory (32-bit ARGB,
  // 4-4-4-4 in economy mode). True only when every page got its texture.
  virtual bool LoadAttachedTexture(const GxString& folder);
  // Links every pattern to its page; a bad page index is reported and the
  // pattern stays unlinked. Run once after the arrays are complete.
  void LinkPatterns();
  bool HasTextures() const { return m_TexturesLoaded; }

  GxString m_FileName;  // the ".gis" path
  GxString m_Folder;    // folder of the lower-cased name: texture files are looked up here
  std::vector<GxNcOriginImage> m_OriginImageArray;
  std::vector<GxNcCrammedImage> m_CrammedImageArray;  // patterns point into it: never resized after linking
  uint8_t m_EconomyMode = 0;

 private:
  void ReleaseTextures();
  bool m_TexturesLoaded = false;
};

// --- the stored form ----------------------------------------------------------------
inline constexpr char kGisMagicText[] = "TGIMGSET";
inline constexpr char kGisMagicBinary[] = "BGIMGSET";
inline constexpr uint32_t kGisVersion = 100;

// Reads the values after the header. The arrays are filled (patterns
// unlinked); false when the reader counted an error.
bool GxNcReadImageSetBody(GxContentReaderBase& r, GxNcCrammedImageSet& set);
bool GxNcWriteImageSetBody(GxContentWriterBase& w, const GxNcCrammedImageSet& set);
// A whole file in memory: 'T' text or 'B' binary, header magic checked, body
// read. Other first bytes fail without a message (silent is set), a wrong
// magic or a broken body with the reader's messages.
enum class GxNcParseResult { Ok, UnknownForm, BadHeader, BrokenBody };
GxNcParseResult GxNcParseImageSet(const uint8_t* data, uint32_t size, GxNcCrammedImageSet& set);

// --- registry ----------------------------------------------------------------------------
// One process-wide instance. Every operation holds the factory's (re-entrant)
// lock, texture loading included.
class GxNcCrammedImageSetFactory {
 public:
  static GxNcCrammedImageSetFactory& Instance();
  GxNcCrammedImageSetFactory() = default;
  virtual ~GxNcCrammedImageSetFactory();
  GxNcCrammedImageSetFactory(const GxNcCrammedImageSetFactory&) = delete;
  GxNcCrammedImageSetFactory& operator=(const GxNcCrammedImageSetFactory&) = delete;

  // The set of that name (key: the lower-cased name; file: the name with
  // ".gis" as its extension), loaded on first use; one reference for the
  // caller. Without loadNow the textures wait for LoadOnePending or
  // LoadAllPending. Null when the file is missing or broken or a page
  // texture fails (logged).
  virtual GxNcCrammedImageSet* GetCrammedImageSet(GxStringView name, bool loadNow);
  // Lower-cases the name in place and looks it up; adds no reference.
  virtual GxNcCrammedImageSet* FindImageSet(GxString& name);
  GxNcCrammedImageSet* FindImageSet(GxStringView name) {
    GxString n(name);
    return FindImageSet(n);
  }
  // Drop one reference; at zero the set is destroyed and unregistered.
  virtual void Release(GxNcCrammedImageSet* set);
  virtual void Release(GxStringView name);
  virtual void ReleaseAll();
  virtual int32_t PendingCount();
  // Loads the textures of the oldest waiting set; returns how many still wait.
  virtual int32_t LoadOnePending();
  virtual int32_t LoadAllPending();
  virtual const GxNcOriginImage* FindOriginImage(GxStringView setName, GxStringView originName);
  // Reports every set still registered (shutdown).
  virtual void ReportUnreleased();
  int32_t GetCount();

 private:
  void Destroy(std::map<GxString, std::unique_ptr<GxNcCrammedImageSet>>::iterator it);

  GxMutex m_Mutex;
  std::map<GxString, std::unique_ptr<GxNcCrammedImageSet>> m_Map;
  std::list<GxNcCrammedImageSet*> m_Pending;
};

// The sets that screens load for their widgets, by name as given (not
// lower-cased). Main thread only; no lock.
class GxNcImageSetPool {
 public:
  static GxNcImageSetPool& Instance();

  // The entry of that name as it is, else the set loaded with textures (one
  // reference held by the pool); null and a logged error when it fails.
  GxNcCrammedImageSet* Add(const GxString& name);
  // Gives the pool's reference back; false (logged) when absent.
  bool Release(const GxString& name);
  GxNcCrammedImageSet* Find(const GxString& name) const;
  // The origin image of a pooled set; null when either is missing.
  const GxNcOriginImage* FindOriginImage(const GxString& setName, GxStringView originName) const;
  void Clear();
  size_t GetCount() const { return m_Map.size(); }

 private:
  std::map<GxString, GxNcCrammedImageSet*> m_Map;
};

// --- drawing ------------------------------------------------------------------------------
// Draws pattern patternIndex of the origin image 1:1 from its packed offset,
// transformed by the matrix (row vectors). The vertex colour is colour with
// its alpha times opacity; colour2 is the second (added) colour. Nothing is
// drawn for a missing image, pattern, page or texture.
void DrawPattern(int32_t patternIndex, const GxNcOriginImage* origin, const GxMatrix& transform, float opacity,
                 const GxFColor& colour, const GxFColor& colour2, int32_t blendMode);
// As DrawPattern, but cut to the clip rectangle (left, top, right, bottom in
// the pattern's coordinates): the quad stays anchored at the pattern's
// offset and only its size and texture rectangle shrink.
void DrawPatternClipped(int32_t patternIndex, const GxNcOriginImage* origin, const GxRect& clip,
                        const GxMatrix& transform, float opacity, const GxFColor& colour, const GxFColor& colour2,
                        int32_t blendMode);
// Convenience for widgets: DrawPattern at (x, y) with no further transform.
void DrawPatternAt(int32_t patternIndex, const GxNcOriginImage* origin, float x, float y, float opacity,
                   const GxFColor& colour, int32_t blendMode);
