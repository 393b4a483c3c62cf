/*
 * Lets level and channel-count notifications end in empty bodies; the one hook with an answer
 * reads the owner's flag.
 */
#include "UI/LevelMeterListenerOwner.h"

namespace dax {

void CLevelMeterListenerOwner::onMeterLevel(int32_t, int32_t, double) {}

void CLevelMeterListenerOwner::onMeterLevels(int32_t, int32_t, double, double, double) {}

bool CLevelMeterListenerOwner::isAlwaysShowAllChannels()
{
    return alwaysShowAllChannels;
}

void CLevelMeterListenerOwner::onChannelCountChanged(int32_t) {}

} // namespace dax
