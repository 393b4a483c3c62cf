#pragma once
// What the FIR and IIR filter modules share: the generator array named by
// the definition's "gen-array", and the generator parameters, every
// parameter allocation of the definition except the module's own fixed
// ones, bound in allocation order and entered by name into an index that
// generators read their values through.
//
// Threads: bind and findModuleGenArray where the module is initialised; the
// readers on the audio thread.
#include "Audio/Filters/AudioFilterGen.h"
#include "Audio/Processes/AudioProcessTerminal.h"
#include "Core/Text/StringList.h"

namespace dax {

class CAudioParamStorage;

struct ModFilterGenParams {
    ModFilterGenParams() = default;
    ModFilterGenParams(const ModFilterGenParams&) = delete;
    ModFilterGenParams& operator=(const ModFilterGenParams&) = delete;

    // Binds every allocation of the module's definition whose parameter
    // name is not among excluded, all with the one changed byte, and enters
    // the names at positions 0 to N - 1. Allocations named "points",
    // "points2" and "points3" are remembered by position.
    void bind(CAudioModule* module, const char* const* excluded, int32_t excludedCount, uint8_t* changed);
    // Whether parameter j has a value for the group and element.
    bool hasValue(int32_t j, int32_t group, int32_t element) const;
    bool allHaveValues(int32_t group, int32_t element) const;
    // Parameter j for the group and element, 0 without values.
    double read(int32_t j, int32_t group, int32_t element) const;

    CStringIntMap index;
    CInlineArray<const CAudioParamStorage*> storages;
    int32_t points[3] = {-1, -1, -1};
};

// The definition's generator array; null, with the log line "The 'gen-array'
// '...' not found." (and the process's name), when it is missing or not an
// array.
CAudioFilterGenArray* findModuleGenArray(CAudioModule* module);

// v rounded half away from zero, held to the 32-bit range (NaN gives 0).
int32_t roundParamIndex(double v);

} // namespace dax
