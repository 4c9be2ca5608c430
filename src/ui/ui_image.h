// Where the image-set widgets ("Is" classes) find their pictures: the set's
// path in the image-set pool and the base name of the images, to which each
// class appends its suffixes ("_off.png", "_on.png" ...). See docs/ui.md.
#pragma once

#include <cstdint>

#include "base/gxstring.h"

struct DBUIModuleRow;
struct GxNcOriginImage;
class GxContentReaderBase;
class GxContentWriterBase;

struct GxUIImageSource {
  GxString m_ImageName;
  GxString m_ImageSetName;

  // From a module row: the set is the UI image-set folder + the row's set
  // name + ".gis", the image name the row's.
  void FromModule(const DBUIModuleRow& row);
  // From a path "folder/set/image": the set "folder/set.gis", the image
  // "image".
  void FromPath(GxStringView path);
  bool IsSetLoaded() const;
  // The image m_ImageName + suffix of the pooled set; null when either is
  // missing.
  const GxNcOriginImage* Find(GxStringView suffix) const;

  // m_ImageName, m_ImageSetName
  bool Save(GxContentWriterBase& w) const;
  void Load(GxContentReaderBase& r);
};

// The size of an image's first pattern (0 when there is none).
int32_t GxUIImageWidth(const GxNcOriginImage* image);
int32_t GxUIImageHeight(const GxNcOriginImage* image);
int32_t GxUIPatternCount(const GxNcOriginImage* image);
