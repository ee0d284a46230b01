#include "model/CellValue.h"

#include <cmath>

#include "platform/Numbers.h"

int32_t CheckBoxValue(std::string_view text)
{
    // The common spellings without a number parse: the box's own "0" and "1".
    if (text.size() == 1 && (text[0] == '0' || text[0] == '1'))
        return text[0] - '0';
    const double value = std::trunc(platform::ParseLeadingDouble(text));
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool IsCheckBoxOn(std::string_view text)
{
    return CheckBoxValue(text) == 1;
}
