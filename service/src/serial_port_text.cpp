/*
 * Brings a serial port written in text or JSON to one form: any accepted spelling of the emulator
 * becomes EMULATOR_PORT_TOKEN, the rest goes to serial_port_name under the platform's rules.
 */
#include "lumora/serial_port_text.hpp"

#include "lumora/service_env.hpp"
#include "lumora/trace_text.hpp"
#include "vx/platform_info.hpp"
#include "vx/serial_port_text.hpp"
#include "vx/text.hpp"

namespace vx::lumora {

std::string _normalize_serial_port(std::string_view text, bool windows) {
    const std::string s = serial_port_cleaned(text);
    if (s == EMULATOR_PORT_TOKEN || equals_ci(s, "emulator") || equals_ci(s, "trevlo-emulator") ||
        equals_ci(s, "trevlo_emulator") || equals_ci(s, "trevlo emulator"))
        return EMULATOR_PORT_TOKEN;
    return serial_port_name(text, windows);
}

std::string _normalize_serial_port(std::string_view text) { return _normalize_serial_port(text, is_windows()); }

std::string _normalize_serial_port(const std::string& text) { return _normalize_serial_port(std::string_view(text)); }

std::string _normalize_serial_port(const json& value) {
    // Null becomes an empty name, which resolve_driver_port and StateManager take as no port.
    if (value.is_null()) return "";
    return _normalize_serial_port(text_form(value));
}

}  // namespace vx::lumora
