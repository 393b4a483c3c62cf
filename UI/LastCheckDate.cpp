/*
 * Answers the "check" event with success and changes no state.
 */
#include "UI/LastCheckDate.h"

namespace dax {

ErrorChain* CLastCheckDate::onCheck()
{
    return nullptr;
}

} // namespace dax
