/*
 * Keeps one date text and shows it through a title template. Initialising reads the template and
 * the stored date; from then on each change of the date is shown by updateTitle, which builds the
 * title afresh from the template. A check only asks for the page and starts listening. The clock
 * is read, and the date saved and shown, when the opener's answer arrives in onURLOpened.
 */
#include "UI/Text/LastCheckDate.h"

#include "Core/App/AppData.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"
#include "UI/Window/URLOpener.h"

#include <cstring>

namespace dax {

namespace {

const CString kLastCheckItem("last-check-date");

std::time_t systemClock()
{
    return std::time(nullptr);
}

} // namespace

std::time_t (*CLastCheckDate::clock)() = &systemClock;

ErrorChain* CLastCheckDate::initChilds()
{
    if (ErrorChain* e = CTextView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    urlOpener.init(this, CString(".url-opener"), emptyString, nullptr, emptyString);
    urlOpener.required = true;
    // Read before updateTitle runs, because that writes its result over the same "title" attribute
    // and the markers would be gone.
    titleTemplate = getAttrString("title");
    loadAppDataString(storedDate, appDataLocal(), kLastCheckItem, CString());
    if (ErrorChain* e = updateTitle())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CLastCheckDate::updateTitle()
{
    CString title;
    if (!storedDate.isEmpty()) {
        title = titleTemplate;
        const CString marker("%date%");
        int32_t at = strFind(title, marker, 0);
        while (at >= 0) {
            strReplaceRange(title, at, marker.length(), storedDate);
            // The search goes on behind the inserted date, so text that came from the date is not
            // itself searched for the marker.
            at = strFind(title, marker, at + storedDate.length());
        }
    }
    if (ErrorChain* e = setAttribute(CString("title"), title, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

bool CLastCheckDate::dateFromCTime(const char* text, CString& out)
{
    CStringList pieces;
    std::string words(text ? text : "");
    // The C library ends its ctime text with a newline, which would otherwise stay attached to the
    // year.
    for (char& c : words)
        if (c == '\n' || c == '\t' || c == '\r')
            c = ' ';
    strSplit(CString(words.c_str()), pieces, U' ', true, true);
    if (pieces.count() != 5)
        return false;
    out = pieces[1] + " " + strConstructFromInt(strToInt(pieces[2], 0)) + ", " + pieces[4];
    return true;
}

ErrorChain* CLastCheckDate::onCheck()
{
    if (CURLOpener* opener = urlOpener.getChecked()) {
        // The page opens later, or not at all: the date waits for the
        // opener's word that it did.
        listenObject(opener->getFullName(), CString("url-opened"), CString("url-opened"));
        // The listener is registered before the request is posted, so an answer cannot come before
        // this view is ready for it.
        CAttrMap args;
        opener->postToEventBridge(getFullName(), CString("open-url"), args);
    }
    return nullptr;
}

ErrorChain* CLastCheckDate::onURLOpened()
{
    const std::time_t now = clock();
    char text[64] = {};
    CString date;
    // When either step fails the stored date stays as it was, and the title below is rebuilt from
    // it.
    if (ctime_r(&now, text) && dateFromCTime(text, date)) {
        storedDate = date;
        saveAppDataString(appDataLocal(), kLastCheckItem, storedDate, this);
    }
    if (ErrorChain* e = updateTitle())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
