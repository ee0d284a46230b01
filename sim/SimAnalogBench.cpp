#include "SimAnalogBench.h"

#include "SimCalibHardware.h"

namespace sim {

double AnalogBenchFullScale(const SimCalibHardware& calib)
{
    auto on = [&calib](int n) { return calib.IsOn(n); };
    if (on(17) && (on(19) || on(21) || on(23)))
        return on(23) ? 10.0 : on(21) ? 20.0 : 60.0;
    if (on(17) || on(19) || on(21) || on(23)) {
        const double millivolt[4] = {0.025, 0.1, 0.5, 1.0};
        const double volt[4] = {5.0, 10.0, 20.0, 60.0};
        const int pos = on(19) ? 0 : on(21) ? 1 : on(23) ? 2 : 3;
        return on(16) ? volt[pos] : millivolt[pos];
    }
    return 5.0;
}

bool AnalogBenchRouted(const SimCalibHardware& calib)
{
    return calib.IsOn(18);
}

double AnalogBenchVolts(const SimCalibHardware& calib)
{
    if (calib.IsOn(20) || !calib.IsOn(18))
        return 0.0;
    return 0.8 * AnalogBenchFullScale(calib);
}

} // namespace sim
