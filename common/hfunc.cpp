#include "common/hfunc.h"

#include <cmath>
#include <cstdio>

namespace common {

std::string SecondsToText(std::uint8_t mode, long double seconds) {
    // Out-of-range values (NaN, beyond 64 bits) read as 0 rather than
    // overflowing the conversion.
    const long double whole = std::trunc(seconds);
    const std::int64_t s = (whole >= -9.2e18L && whole <= 9.2e18L) ? static_cast<std::int64_t>(whole) : 0;
    std::int64_t m = s / 60;
    const std::int64_t sec = s - 60 * m;
    char text[80];
    if (mode == 255) {
        std::snprintf(text, sizeof text, "%lldmin %.2lldsec", static_cast<long long>(m), static_cast<long long>(sec));
    } else if (mode == 0) {
        std::snprintf(text, sizeof text, "%lld:%.2lld", static_cast<long long>(m), static_cast<long long>(sec));
    } else {
        const std::int64_t h = m / 60;
        m -= 60 * h;
        if (mode == 254)
            std::snprintf(text, sizeof text, "%lldh %.2lldmin %.2lldsec", static_cast<long long>(h),
                          static_cast<long long>(m), static_cast<long long>(sec));
        else
            std::snprintf(text, sizeof text, "%lld:%.2lld:%.2lld", static_cast<long long>(h), static_cast<long long>(m),
                          static_cast<long long>(sec));
    }
    return text;
}

} // namespace common
