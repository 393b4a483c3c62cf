#include "UI/Window/URLOpener.h"

#include "Core/System/Log.h"
#include "Core/Text/StringUtils.h"
#include "Platform/DesktopServices.h"
#include "Core/Text/SystemText.h"

namespace dax {

namespace {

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
        writeObjectLogLine(getFullName(), "URL not opened ('%s'): %s.", strConstructNarrowed(url).c_str(), reason);
        return nullptr;
    }
    if (!platform::desktop().openURL(strToPlatformText(address)))
        writeObjectLogLine(getFullName(), "URL not opened ('%s'): xdg-open could not be started.",
                           strConstructNarrowed(address).c_str());
    return nullptr;
}

} // namespace dax
