#pragma once
// CPopupOpener: the part of the window opener that the window shared data
// hands popup requests to. The opener creates the popup under the parent
// view from the run-time template named by the tag, with the popup name and
// the attributes given; with showError set, a failure is shown on the parent
// view's error popup instead of being returned. Once the popup exists it
// runs the parent's "popup-created" with "window" (the popup's window path),
// "window-tag" (the tag) and "is-local-popup". waitFor names a window of the
// same tag that is closing; the opener may wait for it to be gone.
//
// Ownership: implemented by the window opener object beside CObject.
// Threads: main thread only.
#include "Core/Objects/AttrMap.h"
#include "Core/System/ErrorChain.h"

namespace dax {

class CPopupOpener {
public:
    virtual ~CPopupOpener() = default;
    virtual ErrorChain* requestOpen(const CString& parentPath, const CString& tag, const CString& name,
                                    const CAttrMap& attributes, const CString& waitFor, bool showError) = 0;
};

} // namespace dax
