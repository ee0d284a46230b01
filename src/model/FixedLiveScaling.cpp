#include "model/FixedLiveScaling.h"

FixedLiveScaling Pt100LiveScaling()
{
    return {500.0, 65536.0, -50.0};
}

FixedLiveScaling ThermoLiveScaling(uint8_t rangeCode, uint8_t inputMode)
{
    double s = 1, n = 1;
    switch (rangeCode) {
    case 1:
    case 2:
        s = 1200, n = 50;
        break;
    case 17:
        s = 5, n = 5;
        break;
    case 18:
        s = 10, n = 10;
        break;
    case 19:
        s = 20, n = 20;
        break;
    case 20:
        s = 60, n = 60;
        break;
    default:
        break;
    }
    switch (inputMode) {
    case 1:
    case 2:
        s = 1200, n = 50;
        break;
    case 3:
    case 4:
        s = 1750, n = 50;
        break;
    default:
        break;
    }
    return {n + s, 65535.0, -n};
}

FixedLiveScaling FlowWordLiveScaling(double scale, std::string_view unit)
{
    if (unit == "l/s")
        return {scale / 60.0, 65535.0, 0.0};
    if (unit == "l/h")
        return {scale * 60.0, 65535.0, 0.0};
    return {scale, 65535.0, 0.0};
}

FixedLiveScaling FlowFloatLiveScaling(double scale)
{
    return {scale, 1.0, 0.0};
}
