/*
 * Keeps one image set loaded from the "file" attribute and looks up images in it by object path
 * and range name. attrFile swaps the set when the attribute is handled, and
 * findImageInImageSetObject reads it through the shared tree.
 */
#include "UI/Resources/ImageSetObject.h"

namespace dax {

CImageSetObject::~CImageSetObject()
{
    delete imageSet;
    imageSet = nullptr;
}

void CImageSetObject::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetAttr(info, "file", DAX_ATTR_THUNK(CImageSetObject, attrFile));
}

ErrorChain* CImageSetObject::attrFile(CAttrValue& value)
{
    if (readOnly)
        return nullptr;
    const CString name = value.getText();
    if (name.isEmpty())
        return nullptr;
    CImageSet* set = new CImageSet;
    if (ErrorChain* e = set->loadResource(name)) {
        delete set;
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    // The old set goes only after the new one has loaded. Pointers to the old set must not be used
    // afterwards.
    delete imageSet;
    imageSet = set;
    return nullptr;
}

CImage* findImageInImageSetObject(const CString& path, const CString& name, bool allowFirst)
{
    CObject* shared = sharedTreeRoot();
    // A missing root, an unknown path and an object of another type all end as null here.
    auto* object = shared ? dynamic_cast<CImageSetObject*>(shared->findObject(path)) : nullptr;
    if (!object || !object->imageSet)
        return nullptr;
    const CImageSet& set = *object->imageSet;
    const int32_t number = set.findRangeIndex(name);
    if (CImage* image = set.imageAt(number))
        return image;
    return allowFirst && set.imageCount() > 0 ? set.imageAt(0) : nullptr;
}

} // namespace dax
