#pragma once
// CLevelMeterListenerOwner: the mix-in of objects that own level-meter
// listeners (level meters, the filter response). A listener calls these
// hooks when it resets its levels, when its channel count changes and when
// its channel routing changes; an owner overrides only what it shows. The
// defaults ignore the notifications; the show-all-channels answer is the
// owner's flag, false until the owner's definition sets it.
//
// Ownership: a base of its owner. Threads: main thread only.
#include "Core/CheckedObject.h"

#include <cstdint>

namespace dax {

class CLevelMeterListenerOwner : public CCheckedObject {
public:
    virtual ~CLevelMeterListenerOwner() = default;

    // A level of one channel (-1: all channels); 0 on a reset.
    virtual void onMeterLevel(int32_t listener, int32_t channel, double level);
    // The three raw values of one channel (-1: all); all 0 on a reset.
    virtual void onMeterLevels(int32_t listener, int32_t channel, double a, double b, double c);
    // True ends the listener's check after its routing changed.
    virtual bool isAlwaysShowAllChannels();
    virtual void onChannelCountChanged(int32_t listener);

    bool alwaysShowAllChannels = false;
};

} // namespace dax
