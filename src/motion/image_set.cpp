// Image set records and their stored form.
#include "motion/image_set.h"

#include "base/log.h"
#include "graphics/texture.h"

GxNcCrammedImageSet::~GxNcCrammedImageSet() { ReleaseAll(); }

// Gives every page texture back and clears its pointer, so that a later LoadAttachedTexture
// requests each page again.
void GxNcCrammedImageSet::ReleaseTextures() {
  for (GxNcCrammedImage& page : m_CrammedImageArray) {
    if (page.m_pTexture) GxTextureFactory::Instance().Release(page.m_pTexture);
    page.m_pTexture = nullptr;
  }
  m_TexturesLoaded = false;
}

void GxNcCrammedImageSet::Release() {
  GxObjectRefCountNotAutoDelete::Release();
  // The base call drops the count; while other references remain, the set keeps all its data.
  if (m_RefCount > 0) return;
  // Textures go first, because clearing m_CrammedImageArray would drop the page records that hold
  // the texture pointers.
  ReleaseTextures();
  m_FileName.clear();
  m_Folder.clear();
  m_OriginImageArray.clear();
  m_CrammedImageArray.clear();
}

const GxNcOriginImage* GxNcCrammedImageSet::FindOriginImage(GxStringView fileName) const {
  for (const GxNcOriginImage& o : m_OriginImageArray)
    if (o.m_FileName == fileName) return &o;
  return nullptr;
}

bool GxNcCrammedImageSet::LoadAttachedTexture(const GxString& folder) {
  bool all = true;
  const uint32_t format = m_EconomyMode ? GXFMT_A4R4G4B4 : GXFMT_A8R8G8B8;
  for (GxNcCrammedImage& page : m_CrammedImageArray) {
    if (page.m_pTexture) continue;  // a second call keeps what it has
    const GxString path = folder + page.m_FileName;
    // A page that fails keeps a null texture and is requested again on the next call, because of
    // the skip above.
    page.m_pTexture = GxTextureFactory::Instance().Create(path, TEXTYPE_FILE, 0, 0, 1, format, 0);
    if (!page.m_pTexture) {
      LogError(u"LoadAttachedTexture:Load Failed:%s\n", path);
      all = false;
    }
  }
  // Set even when some pages failed; only the return value tells whether every page got its
  // texture.
  m_TexturesLoaded = true;
  return all;
}

void GxNcCrammedImageSet::LinkPatterns() {
  const int32_t pages = static_cast<int32_t>(m_CrammedImageArray.size());
  for (GxNcOriginImage& o : m_OriginImageArray) {
    // j is the pattern's index within its origin image and is used only in the warning.
    int32_t j = 0;
    for (GxNcPattern& p : o.m_PatternArray) {
      if (p.m_CrammedImageIndex != -1 && p.m_CrammedImageIndex >= 0 && p.m_CrammedImageIndex < pages) {
        // A pointer into the vector, valid only while m_CrammedImageArray is neither resized nor
        // reallocated.
        p.m_pCrammedImage = &m_CrammedImageArray[static_cast<size_t>(p.m_CrammedImageIndex)];
      } else {
        p.m_pCrammedImage = nullptr;
        LogWarning(u"画像が存在しません Pattern:%d Image:%s CrammedImageIndex:%d\n", j, o.m_FileName,
                   p.m_CrammedImageIndex);
      }
      ++j;
    }
  }
}

// --- stored form ----------------------------------------------------------------------
//
// m_EconomyMode, the pages, then the origin images with their patterns. The
// list counts decide how many records follow (m_PatternCount is only kept
// for older readers). m_CrammedRawUV is optional: older files go straight on
// to m_NoCutoffFlag, so the reader peeks at the next value's type.

bool GxNcReadImageSetBody(GxContentReaderBase& r, GxNcCrammedImageSet& set) {
  GxBool economy = false;
  r.Read("m_EconomyMode", economy);
  // Read as GxBool and stored as 0 or 1.
  set.m_EconomyMode = economy ? 1 : 0;

  uint32_t n = 0;
  if (r.ReadListBegin("m_CrammedImageArray", n)) {
    // The loop stops at the first error that the reader counts, so the array keeps only the items
    // read before it.
    for (uint32_t i = 0; i < n && r.GetErrorCount() == 0; ++i) {
      r.ReadListItemBegin();
      GxNcCrammedImage& page = set.m_CrammedImageArray.emplace_back();
      page.m_FileName = r.ReadWString("m_FileName");
      r.Read("m_ImageWidth", page.m_ImageWidth);
      r.Read("m_ImageHeight", page.m_ImageHeight);
      r.Read("m_Count", page.m_Count);
      r.Read("m_PreserveFlag", page.m_PreserveFlag);
      r.ReadListItemEnd();
    }
    r.ReadListEnd();
  }
  // A page error ends the read before any origin image is added.
  if (r.GetErrorCount() != 0) return false;

  if (r.ReadListBegin("m_OriginImageArray", n)) {
    for (uint32_t i = 0; i < n && r.GetErrorCount() == 0; ++i) {
      r.ReadListItemBegin();
      GxNcOriginImage& o = set.m_OriginImageArray.emplace_back();
      o.m_FileName = r.ReadWString("m_FileName");
      GxS32 discarded = 0;
      // Read only to advance past it; the count of m_PatternArray decides how many patterns
      // follow.
      r.Read("m_PatternCount", discarded);
      r.Read("m_ImageWidth", o.m_ImageWidth);
      r.Read("m_ImageHeight", o.m_ImageHeight);
      r.Read("m_PreserveFlag", o.m_PreserveFlag);
      uint32_t np = 0;
      if (r.ReadListBegin("m_PatternArray", np)) {
        for (uint32_t j = 0; j < np && r.GetErrorCount() == 0; ++j) {
          r.ReadListItemBegin();
          GxNcPattern& p = o.m_PatternArray.emplace_back();
          r.Read("m_Left", p.m_Left);
          r.Read("m_Top", p.m_Top);
          r.Read("m_Width", p.m_Width);
          r.Read("m_Height", p.m_Height);
          r.Read("m_CrammedImageIndex", p.m_CrammedImageIndex);
          r.Read("m_CrammedOffsetLeft", p.m_CrammedOffsetLeft);
          r.Read("m_CrammedOffsetTop", p.m_CrammedOffsetTop);
          r.Read("m_CrammedLeft", p.m_CrammedLeft);
          r.Read("m_CrammedTop", p.m_CrammedTop);
          r.Read("m_CrammedWidth", p.m_CrammedWidth);
          r.Read("m_CrammedHeight", p.m_CrammedHeight);
          r.Read("m_CenterPosX", p.m_CenterPosX);
          r.Read("m_CenterPosY", p.m_CenterPosY);
          // When the next value is not a GxFRect, as in older files whose next value is
          // m_NoCutoffFlag, the UV rectangle keeps its default.
          if (r.PeekValueType() == VALTYPE_GxFRect) r.Read("m_CrammedRawUV", p.m_CrammedRawUV);
          r.Read("m_NoCutoffFlag", p.m_NoCutoffFlag);
          GxU32 selected = 0;
          // Read to advance past it; the value is dropped.
          r.Read("m_Selected", selected);
          r.ReadListItemEnd();
        }
        r.ReadListEnd();
      }
      r.ReadListItemEnd();
    }
    r.ReadListEnd();
  }
  return r.GetErrorCount() == 0;
}

bool GxNcWriteImageSetBody(GxContentWriterBase& w, const GxNcCrammedImageSet& set) {
  // Each write call stands to the left of &&, so every value is still written after a failure, and
  // ok ends false if any write failed.
  bool ok = w.Write("m_EconomyMode", static_cast<GxBool>(set.m_EconomyMode != 0));
  ok = w.WriteListBegin("m_CrammedImageArray", "", static_cast<uint32_t>(set.m_CrammedImageArray.size())) && ok;
  for (const GxNcCrammedImage& page : set.m_CrammedImageArray) {
    w.WriteListItemBegin();
    ok = w.Write("m_FileName", page.m_FileName) && ok;
    ok = w.Write("m_ImageWidth", page.m_ImageWidth) && ok;
    ok = w.Write("m_ImageHeight", page.m_ImageHeight) && ok;
    ok = w.Write("m_Count", page.m_Count) && ok;
    ok = w.Write("m_PreserveFlag", page.m_PreserveFlag) && ok;
    w.WriteListItemEnd();
  }
  ok = w.WriteListEnd() && ok;
  ok = w.WriteListBegin("m_OriginImageArray", "", static_cast<uint32_t>(set.m_OriginImageArray.size())) && ok;
  for (const GxNcOriginImage& o : set.m_OriginImageArray) {
    w.WriteListItemBegin();
    ok = w.Write("m_FileName", o.m_FileName) && ok;
    // Written as the array size, so the kept count always matches the pattern list that follows.
    ok = w.Write("m_PatternCount", static_cast<GxS32>(o.m_PatternArray.size())) && ok;
    ok = w.Write("m_ImageWidth", o.m_ImageWidth) && ok;
    ok = w.Write("m_ImageHeight", o.m_ImageHeight) && ok;
    ok = w.Write("m_PreserveFlag", o.m_PreserveFlag) && ok;
    ok = w.WriteListBegin("m_PatternArray", "", static_cast<uint32_t>(o.m_PatternArray.size())) && ok;
    for (const GxNcPattern& p : o.m_PatternArray) {
      w.WriteListItemBegin();
      ok = w.Write("m_Left", p.m_Left) && ok;
      ok = w.Write("m_Top", p.m_Top) && ok;
      ok = w.Write("m_Width", p.m_Width) && ok;
      ok = w.Write("m_Height", p.m_Height) && ok;
      ok = w.Write("m_CrammedImageIndex", p.m_CrammedImageIndex) && ok;
      ok = w.Write("m_CrammedOffsetLeft", p.m_CrammedOffsetLeft) && ok;
      ok = w.Write("m_CrammedOffsetTop", p.m_CrammedOffsetTop) && ok;
      ok = w.Write("m_CrammedLeft", p.m_CrammedLeft) && ok;
      ok = w.Write("m_CrammedTop", p.m_CrammedTop) && ok;
      ok = w.Write("m_CrammedWidth", p.m_CrammedWidth) && ok;
      ok = w.Write("m_CrammedHeight", p.m_CrammedHeight) && ok;
      ok = w.Write("m_CenterPosX", p.m_CenterPosX) && ok;
      ok = w.Write("m_CenterPosY", p.m_CenterPosY) && ok;
      // Always written; the reader accepts files with or without it.
      ok = w.Write("m_CrammedRawUV", p.m_CrammedRawUV) && ok;
      ok = w.Write("m_NoCutoffFlag", p.m_NoCutoffFlag) && ok;
      // Always written as 0; the reader drops it.
      ok = w.Write("m_Selected", static_cast<GxU32>(0)) && ok;
      w.WriteListItemEnd();
    }
    ok = w.WriteListEnd() && ok;
    w.WriteListItemEnd();
  }
  ok = w.WriteListEnd() && ok;
  return ok;
}

GxNcParseResult GxNcParseImageSet(const uint8_t* data, uint32_t size, GxNcCrammedImageSet& set) {
  // Null data or a zero size gives a first byte of 0, which ends in UnknownForm.
  const uint8_t first = (data && size) ? data[0] : 0;
  std::unique_ptr<GxContentReaderBase> r;
  const char* magic = nullptr;
  if (first == 'T') {
    r = std::make_unique<GxContentTextReader>(data, size, true);
    magic = kGisMagicText;
  } else if (first == 'B') {
    r = std::make_unique<GxContentBinaryReader>(data, size, true);
    magic = kGisMagicBinary;
  } else {
    return GxNcParseResult::UnknownForm;
  }
  uint32_t version = 0;
  if (!r->ReadHeader(magic, version)) return GxNcParseResult::BadHeader;
  // On BrokenBody the set keeps whatever arrays were filled before the error, and in no case are
  // the patterns linked here; LinkPatterns must follow.
  return GxNcReadImageSetBody(*r, set) ? GxNcParseResult::Ok : GxNcParseResult::BrokenBody;
}
