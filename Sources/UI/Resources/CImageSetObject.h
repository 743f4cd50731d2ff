#pragma once
// "imageset": one image set of the shared data, loaded from the resource
// (else the file) its attribute "file" names. Views find it by path for
// inline images (findImageSetImage).
//
// Loaded with the shared root, before any editor exists; afterwards only
// read: getImageSet and findImageSetImage are [any thread].

#include <cstdint>

#include "Core/CObject.h"

namespace zel {

class CImage;
class CImageSet;

class CImageSetObject : public CObject {
public:
  CImageSetObject() = default;

  static CObject* create();
  // CObject's entries and "file".
  static void registerHandlers(CClassTable& table);

  // "file": loads the named set into a new one and keeps it in place of the
  // old. An empty text, or a read-only object, changes nothing; a set that
  // cannot be read is an error and the old set stays.
  [[nodiscard]] virtual CError* attrFile(CAttrValue& value);

  // [any thread] The loaded set, null before one loads.
  CImageSet* getImageSet() const { return imageSet; }

protected:
  ~CImageSetObject() override;

private:
  CImageSet* imageSet = nullptr;
};

// [any thread] The first image of the named range in the image set at path
// from the shared root (an empty name is image 0, an unknown name is logged
// and is image 0). Null when the path names no image-set object, the object
// has no set, or that image is missing or past the end; with fallback the
// set's first image then (null for a set without images).
CImage* findImageSetImage(const CString& path, const CString& rangeName, bool fallback);

} // namespace zel
