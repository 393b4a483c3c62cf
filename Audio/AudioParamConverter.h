#pragma once
// Value converters: objects of the shared definition tree that turn a
// parameter's plain values into normalised values (0 to 1), display values
// and text, and back. A converter keeps no per-parameter state: the range of
// value index i comes from the parameter info on every call, so one converter
// serves every parameter that names it, on any thread, without locking.
#include "Core/Objects/Object.h"
#include "Core/Text/String.h"

#include <cstdint>

namespace dax {

class CAudioParamData;
class CAudioParamInfo;

// Text modes of valueToText (callers pass 0 for a negative mode).
enum : int32_t {
    kParamTextNormal = 0,
    kParamTextCompact = 1,
    kParamTextShort = 2,
    kParamTextPrecise = 3,
};

class CAudioParamConverter : public CObject {
public:
    ErrorChain* initChilds() override;

    virtual double textToValue(const CAudioParamInfo& info, int32_t i, const CString& text, bool* ok) const = 0;
    virtual double textToValueUnclamped(const CAudioParamInfo& info, int32_t i, const CString& text,
                                        bool* ok) const = 0;
    virtual CString valueToText(const CAudioParamInfo& info, int32_t i, const CAudioParamData* data, int32_t mode,
                                double value) const = 0;
    virtual double normToPlain(const CAudioParamInfo& info, int32_t i, double x) const;
    virtual double plainToNorm(const CAudioParamInfo& info, int32_t i, double v) const;
    virtual double normToDisplay(const CAudioParamInfo& info, int32_t i, double x) const;
    virtual double displayToNorm(const CAudioParamInfo& info, int32_t i, double d) const;

    // Shared helpers of the converters.
    static double minOf(const CAudioParamInfo& info, int32_t i);
    static double maxOf(const CAudioParamInfo& info, int32_t i);
    // Into the range of i; a reversed range clamps into [max, min]; NaN passes.
    static double clampToRange(const CAudioParamInfo& info, int32_t i, double v);
    // round(v * 10^d) written with d decimals (d >= 1), or round(v) as an
    // integer for d = 0.
    static CString fixedText(double v, int32_t decimals);
    // The number of text (8-bit or 32-bit), ok set by success.
    static double parseNumber(const CString& text, bool* ok);

    CString label;
    bool isDiscrete = false;
};

// Logarithmic mapping with an optional power and an optional threshold (the
// normalised position of plain value 1).
class CAudioParamConverterLog : public CAudioParamConverter {
public:
    ErrorChain* init() override;
    double normToPlain(const CAudioParamInfo& info, int32_t i, double x) const override;
    double plainToNorm(const CAudioParamInfo& info, int32_t i, double v) const override;

    bool powerIsOne() const;

    double scalePower = 1.0;
    double scaleThreshold = -1.0;
};

// Linear mapping rounded to whole steps.
class CAudioParamConverterRound : public CAudioParamConverter {
public:
    double normToPlain(const CAudioParamInfo& info, int32_t i, double x) const override;
    double plainToNorm(const CAudioParamInfo& info, int32_t i, double v) const override;
};

// A number attribute: its value, or fallback when it is missing or not a number.
double converterAttrDouble(const CObject& object, const char* name, double fallback);

} // namespace dax
