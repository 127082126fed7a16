#include "dialog_number.h"

#include <cmath>
#include <cstdlib>

float dialogReal(const std::string& text, size_t maxChars) {
    const std::string field = text.substr(0, maxChars);
    const double v = std::strtod(field.c_str(), nullptr);
    // Doubles from here on round to infinity in float (FLT_MAX plus half its ulp).
    const double overflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    if (std::fabs(v) >= overflow) return v > 0 ? INFINITY : -INFINITY;
    return float(v);
}

int32_t dialogInteger(const std::string& text, size_t maxChars) {
    const std::string field = text.substr(0, maxChars);
    const long long v = std::strtoll(field.c_str(), nullptr, 10);
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
}
