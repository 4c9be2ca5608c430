/*
 * A widget's image source names an image set in the shared pool and a base image name. Lookups
 * append a suffix to that name and ask the pool each time, so nothing is cached here.
 */
#include "ui/ui_image.h"

#include "content/content.h"
#include "content/db_table.h"
#include "motion/image_set.h"
#include "motion/nc_base.h"
#include "ui/ui_manage.h"

void GxUIImageSource::FromModule(const DBUIModuleRow& row) {
  m_ImageSetName = GxUIManage::Get().GetImageSetFolder() + row.m_ImageSetName + u".gis";
  m_ImageName = row.m_ImageName;
}

void GxUIImageSource::FromPath(GxStringView path) {
  GxString folder = GxNcFolderOf(path);
  while (!folder.empty() && (folder.back() == u'/' || folder.back() == u'\\')) folder.pop_back();
  m_ImageSetName = folder + u".gis";
  m_ImageName = GxNcFileNameOf(path);
}

bool GxUIImageSource::IsSetLoaded() const { return GxNcImageSetPool::Instance().Find(m_ImageSetName) != nullptr; }

const GxNcOriginImage* GxUIImageSource::Find(GxStringView suffix) const {
  // The suffix is appended to the base name. For example, "btn" with "_on.png" asks the pool for
  // "btn_on.png" in m_ImageSetName.
  return GxNcImageSetPool::Instance().FindOriginImage(m_ImageSetName, m_ImageName + GxString(suffix));
}

bool GxUIImageSource::Save(GxContentWriterBase& w) const {
  bool ok = w.Write("m_ImageName", m_ImageName);
  return w.Write("m_ImageSetName", m_ImageSetName) && ok;
}

void GxUIImageSource::Load(GxContentReaderBase& r) {
  m_ImageName = r.ReadWString("m_ImageName");
  m_ImageSetName = r.ReadWString("m_ImageSetName");
}

int32_t GxUIImageWidth(const GxNcOriginImage* image) {
  // A null image and an image without a first pattern both give a size of 0.
  const GxNcPattern* p = image ? image->GetPattern(0) : nullptr;
  return p ? p->m_Width : 0;
}

int32_t GxUIImageHeight(const GxNcOriginImage* image) {
  const GxNcPattern* p = image ? image->GetPattern(0) : nullptr;
  return p ? p->m_Height : 0;
}

int32_t GxUIPatternCount(const GxNcOriginImage* image) { return image ? image->GetPatternCount() : 0; }
