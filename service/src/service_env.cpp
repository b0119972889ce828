/*
 * Reads the service's ports and emulator host from the environment, with a default for what is
 * missing or unusable. CONFIG_PORT, EMULATOR_UDP_HOST and EMULATOR_UDP_PORT keep the value of
 * their first call, so a later change of the environment has no effect on them.
 */
#include "lumora/service_env.hpp"

#include "lumora/request_numbers.hpp"
#include "vx/text.hpp"

namespace vx::lumora {

int CONFIG_PORT() {
    static const int v = port_env("LUMORA_PORT", DEFAULT_CONFIG_PORT);
    return v;
}

const std::string& EMULATOR_UDP_HOST() {
    static const std::string v = [] {
        const std::string h = trim(env_or("LUMORA_EMULATOR_HOST"));
        return h.empty() ? std::string(DEFAULT_EMULATOR_HOST) : h;
    }();
    return v;
}

int EMULATOR_UDP_PORT() {
    static const int v = port_env("LUMORA_EMULATOR_PORT", DEFAULT_EMULATOR_PORT);
    return v;
}

std::string emulator_port_label() {
    return "Trevlo Emulator (" + EMULATOR_UDP_HOST() + ":" + std::to_string(EMULATOR_UDP_PORT()) + ")";
}

int _int_env(const char* name, int fallback) {
    if (!env_is_set(name)) return fallback;
    return _maybe_int(env_or(name)).value_or(fallback);
}

int port_env(const char* name, int fallback) {
    const int v = _int_env(name, fallback);
    // Port 0 and 70000 both give the fallback.
    return (v >= 1 && v <= 65535) ? v : fallback;
}

}  // namespace vx::lumora
