// Platform and environment rules of the serial driver.

#include "lumora/arcade_driver.hpp"

#include "vx/text.hpp"
#include "vx/number_text.hpp"

#include <algorithm>
#include <cmath>

namespace vx::lumora {

// Works out the port name and the connection settings the driver uses, from the platform and from
// environment variables. Unusable input yields the unchanged trimmed name or a default, not an
// error.
std::string _normalize_port(std::string_view port, bool windows, bool wsl) {
    if (port.empty()) {
        return std::string(port);
    }
    std::string text = trim(port);
    if (windows || !wsl || text.size() < 4 || !starts_with_ci(text, "COM")) {
        return text;
    }
    const std::string digits = text.substr(3);
    // Long digit runs would overflow; no such COM port exists anyway.
    if (!all_digits(digits) || digits.size() > 9) {
        return text;
    }
    // At most nine digits get here, so the number fits: COM12 gives /dev/ttyS11, while COM0 stays
    // as it is.
    const long long n = *read_whole(digits);
    if (n < 1) {
        return text;
    }
    return "/dev/ttyS" + std::to_string(n - 1);
}

std::string _normalize_port(std::string_view port) {
    if (port.empty()) {
        return std::string(port);
    }
    const bool windows = is_windows();
    return _normalize_port(port, windows, !windows && is_wsl());
}

bool _driver_disabled() {
    return trim(env_or("ARCADE_DRIVER_DISABLE")) == "1";
}

bool _dtr_wanted() {
    const char* name = env_is_set("ARCADE_DRIVER_DTR") ? "ARCADE_DRIVER_DTR" : "LUMORA_DRIVER_DTR";
    if (!env_is_set(name)) {
        return true;
    }
    const std::string v = to_lower(trim(env_or(name)));
    // Only these four words, in any case, turn DTR off; other text leaves it on, as does having
    // neither variable set.
    return !(v == "0" || v == "false" || v == "off" || v == "no");
}

double _connect_delay_seconds() {
    const std::string text = trim(env_or("ARCADE_DRIVER_CONNECT_DELAY", "0.2"));
    if (text.empty()) {
        return 0.0;
    }
    const auto v = read_decimal(text, DecimalForms::Special);
    // Unreadable, NaN, zero and negative values mean no wait; "0.5" waits 0.5 s and "5" is cut to
    // 2.
    if (!v || std::isnan(*v) || !(*v > 0.0)) {
        return 0.0;
    }
    return std::min(*v, 2.0);
}

}  // namespace vx::lumora
