/*
 * Turns temperatures into thermocouple voltages and PT100 resistances back into temperatures. The
 * voltages come straight from polynomials chosen by range and need no preparation. The PT100 side
 * keeps one shared state: Pt100BuildTable fills its table from R0 and alpha, and
 * Pt100ResistanceToTemperature finds the segment around a resistance and interpolates in it. The
 * table starts as zeros, so it must be built first; until then each lookup ends in a segment of
 * zero width and gives 0.
 */
#include "calibration/SensorTables.h"

#include <cmath>
#include <initializer_list>
#include <iterator>

namespace {

// Horner evaluation of c0 + c1 t + ... with coefficients in millivolts.
double Polynomial(std::initializer_list<double> mv, double t)
{
    double sum = 0.0;
    // Runs from the last coefficient to the first: {c0, c1, c2} becomes (c2 * t + c1) * t + c0, so
    // the lists must stay in ascending order of power, with 0.0 for a missing constant.
    for (auto it = std::rbegin(mv); it != std::rend(mv); ++it)
        sum = sum * t + *it;
    // The coefficients give millivolts, the callers work in microvolts.
    return sum * 1000.0;
}

double TypeJ(double t)
{
    if (t <= 760.0)
        return Polynomial({0.0, 0.503811878150E-01, 0.304758369300E-04, -0.856810657200E-07, 0.132281952950E-09,
                           -0.170529583370E-12, 0.209480906970E-15, -0.125383953360E-18, 0.156317256970E-22},
                          t);
    return Polynomial({0.296456256810E+03, -0.149761277860E+01, 0.317871039240E-02, -0.318476867010E-05,
                       0.157208190040E-08, -0.306913690560E-12},
                      t);
}

// Below 0 degrees the modules were adjusted against c0..c9 only: the
// standard's tenth-power term stays out.
double TypeKNegative(double t)
{
    return Polynomial({0.0, 0.394501280250E-01, 0.236223735980E-04, -0.328589067840E-06, -0.499048287770E-08,
                       -0.675090591730E-10, -0.574103274280E-12, -0.310888728940E-14, -0.104516093650E-16,
                       -0.198892668780E-19},
                      t);
}

double TypeKPositive(double t)
{
    return Polynomial({-0.176004136860E-01, 0.389212049750E-01, 0.185587700320E-04, -0.994575928740E-07,
                       0.318409457190E-09, -0.560728448890E-12, 0.560750590590E-15, -0.320207200030E-18,
                       0.971511471520E-22, -0.121047212750E-25},
                      t);
}

double TypeR(double t)
{
    // A limit belongs to the range above it here: exactly 1064.18 takes the second polynomial,
    // unlike type J, where 760.0 still takes the first.
    if (t < 1064.18)
        return Polynomial({0.0, 0.528961729765E-02, 0.139166589782E-04, -0.238855693017E-07, 0.356916001063E-10,
                           -0.462347666298E-13, 0.500777441034E-16, -0.373105886191E-19, 0.157716482367E-22,
                           -0.281038625251E-26},
                          t);
    if (t < 1664.5)
        return Polynomial({0.295157925316E+01, -0.252061251332E-02, 0.159564501865E-04, -0.764085947576E-08,
                           0.205305291024E-11, -0.293359668173E-15},
                          t);
    return Polynomial(
        {0.152232118209E+03, -0.268819888545E+00, 0.171280280471E-03, -0.345895706453E-07, -0.934633971046E-14}, t);
}

double TypeS(double t)
{
    if (t < 1064.18)
        return Polynomial({0.0, 0.540313308631E-02, 0.125934289740E-04, -0.232477968689E-07, 0.322028823036E-10,
                           -0.331465196389E-13, 0.255744251786E-16, -0.125068871393E-19, 0.271443176145E-23},
                          t);
    if (t < 1664.5)
        return Polynomial(
            {0.132900444085E+01, 0.334509311344E-02, 0.654805192818E-05, -0.164856259209E-08, 0.129989605174E-13}, t);
    return Polynomial(
        {0.146628232636E+03, -0.258430516752E+00, 0.163693574641E-03, -0.330439046987E-07, -0.943223690612E-14}, t);
}

struct Pt100State {
    int32_t r0 = kPt100DefaultR0;
    int32_t alpha = kPt100DefaultAlpha;
    int32_t table[kPt100TableSize] = {};
};

Pt100State& Pt100()
{
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static Pt100State state;
    return state;
}

} // namespace

int ThermocoupleVoltage(int type, double celsius, double* microvolts)
{
    const double t = celsius;
    double uv = 0.0;
    switch (type & 0xFF) {
    case 1:
        uv = TypeJ(t);
        break;
    case 2:
        // The exponential term peaks at 118.6 microvolts at 126.9686 degrees. At 0 degrees it is
        // worth about 17.6, which cancels the polynomial's constant of -17.6, so both branches
        // meet at 0.
        uv = t <= 0.0 ? TypeKNegative(t)
                      : TypeKPositive(t) + 118.5976 * std::exp(-0.0001183432 * (t - 126.9686) * (t - 126.9686));
        break;
    case 3:
        uv = TypeR(t);
        break;
    case 4:
        uv = TypeS(t);
        break;
    default:
        uv = t <= 0.0 ? TypeKNegative(t) : TypeKPositive(t);
        break;
    }
    if (microvolts != nullptr)
        *microvolts = uv;
    return 0;
}

void Pt100SetDefaults()
{
    Pt100().r0 = kPt100DefaultR0;
    Pt100().alpha = kPt100DefaultAlpha;
}

int Pt100BuildTable(int32_t r0, int32_t alpha)
{
    Pt100State& s = Pt100();
    s.r0 = r0;
    s.alpha = alpha;
    const double a = alpha * 1e-6;
    const double r0Ohm = r0 * 0.01;
    // For alpha 3850, a is 0.00385, which gives A = 0.00390802, B = -5.80195e-7 and C =
    // -4.2735e-12. C enters only below 0 degrees.
    const double A = a * 1.01507;
    const double B = -a * 1.507e-4;
    const double C = -a * 1.11e-9;
    for (int k = 0; k < kPt100TableSize; ++k) {
        // Entry 0 is -100 degrees, entry 20 is 0 and entry 41 is +105.
        const double t = -100.0 + 5.0 * k;
        // Horner form: the stored tables of the modules were made this way
        // (it gives 138.49 ohm at +100 degrees, not 138.50).
        const double r =
            t < 0.0 ? r0Ohm * (1.0 + t * (A + t * (B + C * (t - 100.0) * t))) : r0Ohm * (1.0 + t * (A + B * t));
        s.table[k] = static_cast<int32_t>(std::trunc(r * 100.0));
    }
    return 0;
}

int32_t Pt100ResistanceToTemperature(int32_t resistance, int32_t* temperature)
{
    const Pt100State& s = Pt100();
    const int k = FindTableSegment(kPt100TableSize, s.table, resistance);
    // The inverse of the table's spacing, in 0.01 degree. With the defaults, 10100 lies between
    // table[20] = 10000 and table[21] = 10195, so t0 is 0 and the result is 100 / 195 * 500 = 256,
    // or 2.56 degrees.
    const int32_t t0 = 500 * k - 10000;
    const int32_t result = InterpolateLinear(resistance, s.table[k], s.table[k + 1], t0, t0 + 500);
    if (temperature != nullptr)
        *temperature = result;
    return result;
}

int32_t Pt100R0()
{
    return Pt100().r0;
}

int32_t Pt100Alpha()
{
    return Pt100().alpha;
}

const int32_t* Pt100Table()
{
    return Pt100().table;
}

int16_t FindTableSegment(int16_t count, const int32_t* table, int32_t value)
{
    const int n = count;
    if (n < 2 || table == nullptr)
        return 0;
    // With 42 entries and the value 10100 in the default PT100 table, p goes 21, 11, 16, 18, 19,
    // 20 and stops there, as the value lies below table[21].
    int step = n / 2;
    int p = step;
    // The halving ends within a few rounds for an ascending table; the bound
    // keeps a table that is not ascending from looping.
    for (int round = 0; round < 4 * n + 64; ++round) {
        if (p < 1)
            return 0;
        if (p > n - 2)
            return static_cast<int16_t>(n - 2);
        // The step never falls below 1, so p moves in each round. Halving rounds down, and the
        // last entries are therefore walked one at a time.
        if (step >= 2)
            step /= 2;
        if (value < table[p])
            p -= step;
        else if (step == 1 && value < table[p + 1])
            return static_cast<int16_t>(p);
        else
            p += step;
    }
    return static_cast<int16_t>(p < 1 ? 0 : (p > n - 2 ? n - 2 : p));
}

int32_t InterpolateLinear(int32_t x, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    if (x1 == x0)
        return 0;
    // In double, so that far-apart inputs cannot overflow 32 bits.
    const double y = y0 + (double(y1) - y0) / (double(x1) - x0) * (double(x) - x0);
    return static_cast<int32_t>(std::trunc(y));
}
