/*
 * Both event handlers report success without touching any state.
 */
#include "UI/PluginControl.h"

namespace dax {

ErrorChain* CPluginControl::onAB()
{
    return nullptr;
}

ErrorChain* CPluginControl::onCopy()
{
    return nullptr;
}

} // namespace dax
