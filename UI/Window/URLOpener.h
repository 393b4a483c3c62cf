#pragma once
// CURLOpener (tag "ui:url-opener") opens a web page in the user's browser:
// a button's view command runs its event "open-url", which hands the
// object's "url" to the desktop. Only http, https and mailto addresses are
// opened; other schemes, an empty address and addresses with control
// characters are refused with a log line. Blanks travel as "%20"; the
// address goes to the opening program as one argument, never through a
// shell, so no character of it needs escaping.
//
// Ownership: an object of the editor tree. Threads: main thread.
#include "Core/Objects/Object.h"

namespace dax {

class CURLOpener : public CObject {
public:
    // Handler of "open-url". Always succeeds; what went wrong is logged.
    virtual ErrorChain* openURL();

    // The address to open for url, or empty with reason set when url must
    // not be opened.
    static CString addressToOpen(const CString& url, const char*& reason);

    static void initClassInfo(CClassInfo& info);
};

} // namespace dax
