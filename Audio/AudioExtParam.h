#pragma once
// Host parameters: CAudioExtParam exposes one element of one group of a live
// parameter to the host as a normalised value with a name, a unit label and
// a text form; CAudioExtParamList holds them in definition order, and the
// plug-in wrapper numbers them by their position in it.
#include "Audio/AudioParam.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Text/String.h"
#include "Core/Memory/UpdateNotifier.h"

#include <cstdint>

namespace dax {

class CAudioExtParamHostBridge;
class CAudioParamCollector;

class CAudioExtParam : public CObject, public CUpdateListener {
public:
    using CObject::operator new;
    using CObject::operator delete;

    CAudioExtParam() = default;
    ~CAudioExtParam() override;

    ErrorChain* init() override;
    void uninit() override;
    // A host change: clamped into 0..1 and written as an ordinary
    // parameter write (queued for the audio side, announced), its plain
    // value held to the range; a value that is not a number writes the
    // element's default.
    void setNormValue(double x);
    // The normalised default; 0.5 without an info.
    double getNormValue();
    // The normalised value the element holds now (as a saved state gives
    // it back); 0.5 without an info.
    double currentNormValue();
    void getUnitLabel(CString& out);
    // The steps between the values a host may choose: the states of an
    // enumeration less one; 0 for a continuous value (or without an info).
    int32_t getStepCount();
    // The short text of a normalised value; empty without an info.
    void normToText(CString& out, double x);
    // The normalised value of a text; the default for text the converter
    // cannot read; 0.5 without an info. ok (when given) tells whether the
    // text was read.
    double textToNorm(const CString& text, bool* ok = nullptr);
    // A change of the exposed element made elsewhere reaches the host
    // through the collector once the writer's access ends.
    void onUpdate(const UpdateRecord* record) override;

    int32_t group = 0;
    int32_t elementIndex = 0;
    CString extName;
    CAudioParamCollector* collector = nullptr;
    CAudioParam* param = nullptr;
    int32_t hostIndex = 0;
    CAudioExtParamHostBridge* hostBridge = nullptr;
    double lastNormValue = 0.0;

private:
    ErrorChain* attrExtName();
    // Plain value of the element now, and the default of a position.
    double currentElementValue() const;
    double defaultElementValue(int32_t position) const;
    // The normalised value of the element now (current) or of its default;
    // 0.5 without an info.
    double elementNormValue(bool current);
};

class CAudioExtParamList : public CObject {
public:
    ErrorChain* onChildAdded(CObject* child) override;
    void removeChild(CObject* child) override;

    CInlineArray<CAudioExtParam*> params;
};

} // namespace dax
