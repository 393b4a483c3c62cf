#pragma once
// CUIParamConverter ("ui:ui-param-converter"): copies the value of its
// ui-param child, plus the constant "incr", into the attribute "attr" of the
// object named by "target" whenever the value changes (a selected curve
// counted from 1 becomes an element offset, a flag parameter becomes a
// view attribute). "is-integer" rounds and sets an integer; with
// "is-ignore-negative" a negative integer result leaves the attribute as
// it is.
//
// Threads: the user-interface thread only.
#include "Core/Objects/Object.h"
#include "UI/Params/UIParamUpdateHandler.h"

namespace dax {

class CUIParamConverter : public CObject, public CUIParamUpdateHandler {
public:
    CUIParamConverter() = default;
    ~CUIParamConverter() override = default;

    ErrorChain* init() override;
    ErrorChain* onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount) override;

    bool isIgnoreNegative = false;
    bool isInteger = false;
};

} // namespace dax
