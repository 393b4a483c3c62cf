#include "UI/Window/URLOpener.h"

#include "Core/Memory/RBTree.h"
#include "Core/Memory/SerialCounter.h"
#include "Core/System/Log.h"
#include "Core/Text/StringUtils.h"
#include "Platform/DesktopServices.h"
#include "Core/Text/SystemText.h"
#include "UI/View/View.h"

#include <mutex>

namespace dax {

namespace {

// An address handed to the desktop whose answer has not come yet.
struct PendingOpen {
    CURLOpener* opener = nullptr;
    CString address;
};

struct PendingOpens {
    std::mutex mutex;
    CRBTree<uint32_t, PendingOpen> byId;
    CSerialCounter ids;
};

PendingOpens& pendingOpens()
{
    static PendingOpens pending;
    return pending;
}

uint32_t addPending(CURLOpener* opener, const CString& address)
{
    PendingOpens& p = pendingOpens();
    std::lock_guard<std::mutex> guard(p.mutex);
    const uint32_t id = p.ids.take([&p](uint32_t candidate) { return p.byId.find(candidate) != nullptr; });
    p.byId.findOrInsert(id)->value = PendingOpen{opener, address};
    return id;
}

// The request of id, taken out of the table; false when its opener is gone.
bool takePending(uint32_t id, PendingOpen& out)
{
    PendingOpens& p = pendingOpens();
    std::lock_guard<std::mutex> guard(p.mutex);
    auto* n = p.byId.find(id);
    if (!n)
        return false;
    out = n->value;
    p.byId.remove(n);
    return true;
}

void forgetPending(const CURLOpener* opener)
{
    PendingOpens& p = pendingOpens();
    std::lock_guard<std::mutex> guard(p.mutex);
    for (auto* n = p.byId.first(); n;) {
        auto* next = p.byId.next(n);
        if (n->value.opener == opener)
            p.byId.remove(n);
        n = next;
    }
}

void onAnswer(void*, uint32_t id, const platform::URLOpenResult& result)
{
    PendingOpen pending;
    if (takePending(id, pending))
        pending.opener->onDesktopAnswer(pending.address, result.problem);
}

// The view an object belongs to: itself or its nearest ancestor that is one.
CView* viewOf(CObject* object)
{
    for (CObject* o = object; o; o = o->parent)
        if (auto* view = dynamic_cast<CView*>(o))
            return view;
    return nullptr;
}

ErrorChain* notOpenedError(const CString& problem, const CString& address)
{
    if (address.isEmpty())
        return DAX_NEW_ERROR("@daxstr_CURLOpener_openURL_Refused The web page could not be opened: %1.", problem);
    // No full stop after the address: one copied with it would not open.
    return DAX_NEW_ERROR("@daxstr_CURLOpener_openURL_NotOpened The web page could not be opened: %1. "
                         "You can open it in your web browser yourself: %2",
                         problem, address);
}

// The schemes a browser or mail program is asked to open: others (file:,
// javascript:, a program's own schemes) could reach more than a web page.
bool hasAllowedScheme(const CString& url)
{
    int32_t colon = -1;
    for (int32_t i = 0; i < url.length() && colon < 0; ++i)
        if (url.charAt(i) == ':')
            colon = i;
    if (colon < 0)
        return false;
    const CString scheme = strToLower(strConstructSubstring(url, 0, colon));
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

bool hasControlCharacter(const CString& url)
{
    for (int32_t i = 0; i < url.length(); ++i) {
        const char32_t c = url.charAt(i);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return true;
    }
    return false;
}

} // namespace

CURLOpener::~CURLOpener()
{
    forgetPending(this);
}

void CURLOpener::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetEvent(info, "open-url", DAX_EVENT_THUNK(CURLOpener, openURL));
}

CString CURLOpener::addressToOpen(const CString& url, const char*& reason)
{
    reason = nullptr;
    if (url.isEmpty())
        reason = "the address is empty";
    else if (hasControlCharacter(url))
        reason = "the address holds control characters";
    else if (!hasAllowedScheme(url))
        reason = "only http, https and mailto addresses are opened";
    if (reason)
        return CString();
    return strConstructReplaced(url, " ", "%20");
}

ErrorChain* CURLOpener::openURL()
{
    const CString url = getAttrString("url");
    const char* reason = nullptr;
    const CString address = addressToOpen(url, reason);
    if (reason) {
        showNotOpened(url, CString(reason), CString());
        return nullptr;
    }
    const uint32_t id = addPending(this, address);
    platform::desktop().openURL(id, strToPlatformText(address), onAnswer, nullptr);
    return nullptr;
}

void CURLOpener::onDesktopAnswer(const CString& address, const std::string& problem)
{
    if (!problem.empty()) {
        CString why;
        platformTextToString(why, problem);
        showNotOpened(address, why, address);
        return;
    }
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "url").setText(address);
    logAndFree(notifyListenersWithArgs(CString("url-opened"), args, true));
}

void CURLOpener::showNotOpened(const CString& url, const CString& problem, const CString& address)
{
    writeObjectLogLine(getFullName(), "URL not opened ('%s'): %s.", strConstructNarrowed(url).c_str(),
                       strConstructNarrowed(problem).c_str());
    // A check that shows nothing would look as if it had worked: the
    // product's message window says why, with a button that copies it.
    CView* view = viewOf(parent);
    if (CView* top = view ? view->getTopRootView() : nullptr)
        top->showError(notOpenedError(problem, address), CString(), true);
}

} // namespace dax
