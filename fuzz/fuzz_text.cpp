// Texts that become numbers or messages: what a user types into a value
// field (integers, numbers, truth values), ruler titles read as the values
// they name and placed on a ruler's scale, and message templates with their
// arguments, as error chains and the interface fill them in, plus UUID texts
// and name patterns. The text is read as UTF-8; lines split a template from
// its arguments.
#include "Core/Text/NumberText.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"
#include "Core/Text/StringUtils.h"
#include "Core/Text/TextUtils.h"
#include "UI/Controls/Meters/RulerScale.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const daxfuzz::Split in = daxfuzz::splitSelector(data, size);
    dax::CString text;
    dax::strAssignUtf8Len(text, in.data, int32_t(in.size));
    bool ok = false;
    (void)dax::strToInt(text, int32_t(in.selector), &ok);
    (void)dax::strToDouble(text, &ok);
    (void)dax::strToBool(text, false, &ok);
    double value = 0.0;
    if (dax::rulerTitleValue(text, value) && !std::isfinite(value))
        __builtin_trap();
    // A title placed on a wide logarithmic range or a linear one stands
    // between the axis' ends (up to the billionth of the range a title
    // printed from an end's value may lie beyond it).
    for (const bool isLog : {true, false}) {
        dax::CRulerScale scale;
        scale.pos0 = 299.0;
        scale.isLog = isLog;
        scale.minValue = isLog ? 1.0 : -1e12;
        scale.maxValue = 1e12;
        double position = 0.0;
        if (dax::rulerTitlePlace(scale, text, position) && !(position >= -1e-6 && position <= 299.0 + 1e-6))
            __builtin_trap();
    }
    // The 8-bit and 32-bit forms of the number reader.
    if (!text.isWide())
        (void)dax::strToDouble(text.c_str(), &ok);

    dax::CStringList parts;
    dax::strSplit(text, parts, U'\n', false, false);
    if (parts.count() > 0) {
        dax::CStringList args;
        for (int32_t i = 1; i < parts.count(); ++i)
            dax::strListAdd(args, parts[i]);
        dax::CString out;
        dax::strSubstituteArgs(out, parts[0], args);
        dax::ByteBuffer utf8;
        dax::strToUTF8(utf8, out);
    }
    uint8_t uuid[16];
    (void)dax::strParseUUID(text, uuid);
    // The first line as a name pattern over the second.
    if (parts.count() > 1 && !parts[0].isWide())
        (void)dax::strMatchWildcard(parts[1], parts[0].c_str(), 0);
    return 0;
}
