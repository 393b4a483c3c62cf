#pragma once
// CLastCheckDate (tag "ui:last-check-date"): the text view that shows when
// the updates were last checked, with the event "check" that checks again.
// What a check does (opening the update page, storing the date shown in
// place of "%date%" in the title) belongs to the preset interface; until
// it is built the view is a text view and "check" changes nothing.
//
// Ownership and threads: those of CTextView.
#include "UI/TextView.h"

namespace dax {

class CLastCheckDate : public CTextView {
public:
    CLastCheckDate() = default;

    virtual ErrorChain* onCheck();

    static void initClassInfo(CClassInfo& info)
    {
        CTextView::initClassInfo(info);
        classInfoSetEvent(info, "check", DAX_EVENT_THUNK(CLastCheckDate, onCheck));
    }
};

} // namespace dax
