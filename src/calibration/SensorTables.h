#pragma once
// Thermocouple reference voltages (ITS-90 reference functions, microvolts) and
// the PT100 resistance table with its inverse, for the thermocouple
// adjustment. The PT100 state is program-wide and used from the UI thread only.
#include <cstdint>

// Type 1 J, 2 K, 3 R, 4 S (low 8 bits count); any other type takes the type K
// polynomials without the exponential term. No range check: beyond a range
// the nearest range's polynomial is used. Always 0.
int ThermocoupleVoltage(int type, double celsius, double* microvolts);

// R0 in 0.01 ohm, alpha in 10^-6 per degree.
inline constexpr int32_t kPt100DefaultR0 = 10000;
inline constexpr int32_t kPt100DefaultAlpha = 3850;
inline constexpr int kPt100TableSize = 42; // -100 .. +105 degrees in steps of 5

// R0 and alpha back to the defaults (the table is not rebuilt).
void Pt100SetDefaults();
// Stores R0 and alpha and rebuilds the table (0.01 ohm per entry). Always 0.
int Pt100BuildTable(int32_t r0, int32_t alpha);
// Resistance (0.01 ohm) -> temperature (0.01 degree), interpolated in the
// table; beyond it extrapolated on the first or last segment.
int32_t Pt100ResistanceToTemperature(int32_t resistance, int32_t* temperature);
int32_t Pt100R0();
int32_t Pt100Alpha();
const int32_t* Pt100Table();

// Halving search in an ascending table of `count` entries: the k with
// table[k] <= value < table[k + 1]; 0 below table[1], count - 2 at or above the last.
int16_t FindTableSegment(int16_t count, const int32_t* table, int32_t value);
// y0 + (y1 - y0) / (x1 - x0) * (x - x0), truncated toward zero; 0 when x1 == x0.
int32_t InterpolateLinear(int32_t x, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
