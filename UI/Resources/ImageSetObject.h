#pragma once
// CImageSetObject (tag "imageset"): one image set, loaded from the resource
// that its "file" attribute names. The shared definitions group them under
// "is" (is.button, is.knob2); views name them in "image-set", and the text
// mark-up [IMG=is.button#GlyphClose] finds an image by set path and range
// name (findImageInImageSetObject).
//
// Ownership: the object owns its set. Threads: loaded on the thread that
// loads the definitions, read-only afterwards; drawing threads use the set
// without locks.
#include "Core/Objects/Object.h"
#include "Other/ImageSet.h"

namespace dax {

class CImageSetObject : public CObject {
public:
    CImageSetObject() = default;
    ~CImageSetObject() override;

    // Handler of "file": loads the named set and replaces the current one. A
    // read-only object or an empty name changes nothing; a set that cannot
    // be loaded is an error and the current set stays.
    virtual ErrorChain* attrFile(CAttrValue& value);

    static void initClassInfo(CClassInfo& info);

    CImageSet* imageSet = nullptr;
};

// The image of the range called name in the set of the image-set object at
// path (from the shared tree's root): the range's first image. When that is
// missing, image 0 if allowFirst is set; else null. Never fails.
CImage* findImageInImageSetObject(const CString& path, const CString& name, bool allowFirst);

} // namespace dax
