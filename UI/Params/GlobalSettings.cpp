#include "UI/Params/GlobalSettings.h"

#include "Core/App/AppData.h"
#include "Core/Text/NumberText.h"

#include <cmath>

namespace dax {

namespace {
// The constants as the stored settings were made with; the factors must come
// out the same on every build.
constexpr double kLn002 = -3.912023005428146;
constexpr double kLn005 = -2.995732273553991;
constexpr double kLn0025 = -3.6888794541139363;
constexpr double kLn02 = -1.6094379124341003;
constexpr double kLn20Over3 = 1.8971199848858813;
constexpr double kLn15 = 0.4054651081081644;
} // namespace

double CGlobalSettings::dragPrecisionFactor(double x)
{
    return std::exp(x * kLn002 + kLn005);
}

double CGlobalSettings::mouseWheelPrecisionFactor(double x)
{
    return std::exp(x * kLn0025 + kLn02);
}

double CGlobalSettings::shiftKeyPrecisionFactor(double x)
{
    return 1.0 / std::exp(x * kLn20Over3 + kLn15);
}

double getGlobalUiScale()
{
    // A stored item that is not a usable scale must not break the layout,
    // whose cells multiply by it.
    return loadStoredUiScale();
}

} // namespace dax
