#pragma once
// Product-number groups of the second family and the boxes, shared by the
// designation, channel-type and capability code of the module record.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace products {

// Analog products (the combined boxes count for their analog half only).
inline constexpr int32_t kAnalog[] = {730418, 730426, 730815, 730930, 730945, 730948, 731344,
                                      731352, 731356, 731614, 736102, 736309, 737051};
// Combined boxes: a thermocouple half (serial ending in 1) and an analog half (ending in 2).
inline constexpr int32_t kCombinedBoxes[] = {730658, 730662, 730669, 736327};
inline constexpr int32_t kMultiDeviceBoxes[] = {730812, 737051, 730815};

template <size_t N> bool In(const int32_t (&list)[N], int32_t v)
{
    return std::find(std::begin(list), std::end(list), v) != std::end(list);
}

inline bool Has(std::string_view text, std::string_view word)
{
    return text.find(word) != std::string_view::npos;
}

} // namespace products
