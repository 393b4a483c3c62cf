#pragma once
// CLastCheckDate ("ui:last-check-date"): the one-line text view beside the
// update-check button. "check" has its URL opener (child "url-opener")
// open the update page; once the opener announces the page opened
// ("url-opened"), today's date ("Mar 5, 2024") is recorded as the local
// application-data text "last-check-date". A page that could not be opened
// leaves the date as it was (the opener says why in a message window). The
// view shows the date through its title template, every "%date%" replaced
// (no date: an empty text). The template is the "title" the view had when
// it was initialised.
//
// Ownership and threads: those of CTextView (the user-interface thread).
#include "Core/Objects/Target.h"
#include "UI/Text/TextView.h"

#include <ctime>

namespace dax {

class CURLOpener;

class CLastCheckDate : public CTextView {
public:
    CLastCheckDate() = default;

    ErrorChain* initChilds() override;
    virtual ErrorChain* onCheck();
    // The opener's "url-opened": records today's date.
    ErrorChain* onURLOpened();
    ErrorChain* updateTitle();

    // The stored form of a date from the C library's ctime text ("Tue Mar
    // 5 10:00:00 2024\n" gives "Mar 5, 2024"); false, out untouched, for a
    // text that is not weekday, month, day, time and year.
    static bool dateFromCTime(const char* text, CString& out);
    // The clock of the date recorded (tests set their own).
    static std::time_t (*clock)();

    static void initClassInfo(CClassInfo& info)
    {
        CTextView::initClassInfo(info);
        classInfoSetEvent(info, "check", DAX_EVENT_THUNK(CLastCheckDate, onCheck));
        classInfoSetEvent(info, "url-opened", DAX_EVENT_THUNK(CLastCheckDate, onURLOpened));
    }

    // Fields, in record order.
    CString storedDate;
    CString titleTemplate;
    CTarget<CURLOpener> urlOpener;
};

} // namespace dax
