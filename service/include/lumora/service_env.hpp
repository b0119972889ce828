#pragma once
// The service's settings from its environment, read once on first use (the
// program touches them during start-up, before any thread starts), and the
// environment reading rules they share.

#include <string>

namespace vx::lumora {

inline constexpr int DEFAULT_LED_COUNT = 17;
inline constexpr int DEFAULT_CONFIG_PORT = 6006;
inline constexpr const char* EMULATOR_PORT_TOKEN = "__TREVLO_EMULATOR__";
inline constexpr const char* DEFAULT_EMULATOR_HOST = "127.0.0.1";
inline constexpr int DEFAULT_EMULATOR_PORT = 7789;

int CONFIG_PORT();                        // LUMORA_PORT, else 6006
const std::string& EMULATOR_UDP_HOST();   // LUMORA_EMULATOR_HOST trimmed, else 127.0.0.1
int EMULATOR_UDP_PORT();                  // LUMORA_EMULATOR_PORT, else 7789
// "Trevlo Emulator (127.0.0.1:7789)", the port label of the emulator driver.
std::string emulator_port_label();

// An environment variable read as an integer; `fallback` when absent or not one.
int _int_env(const char* name, int fallback);
// A network port variable: as _int_env, and a value outside 1..65535 also
// gives the fallback.
int port_env(const char* name, int fallback);

}  // namespace vx::lumora
