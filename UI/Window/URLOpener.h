#pragma once
// CURLOpener (tag "ui:url-opener") opens a web page in the user's browser:
// a button's view command runs its event "open-url", which hands the
// object's "url" to the desktop. Only http, https and mailto addresses are
// opened; other schemes, an empty address and addresses with control
// characters are refused. Blanks travel as "%20"; the address goes to the
// opening program as one argument, never through a shell, so no character
// of it needs escaping.
//
// The desktop answers later, on the main-thread loop. A page handed to the
// browser is announced to the opener's listeners as "url-opened" (argument
// "url", the address). A page that could not be opened (refused, or the
// desktop had no program for it or the program failed) is written to the log
// and shown in the product's message window, saying why and, unless it was
// refused, giving the address so the user can open it by hand. An opener
// destroyed before its answer forgets its request.
//
// Ownership: an object of the editor tree; the requests waiting for their
// answer are kept in one process-wide table. Threads: main thread.
#include "Core/Objects/Object.h"

#include <string>

namespace dax {

class CURLOpener : public CObject {
public:
    ~CURLOpener() override;

    // Handler of "open-url". Always succeeds: what went wrong is shown.
    virtual ErrorChain* openURL();

    // The address to open for url, or empty with reason set when url must
    // not be opened.
    static CString addressToOpen(const CString& url, const char*& reason);

    // The desktop's answer for address: announced when problem is empty,
    // shown otherwise.
    void onDesktopAnswer(const CString& address, const std::string& problem);

    static void initClassInfo(CClassInfo& info);

private:
    // Logs why url was not opened and shows it in the message window of the
    // opener's view; the address, when given, is offered to open by hand.
    void showNotOpened(const CString& url, const CString& problem, const CString& address);
};

} // namespace dax
