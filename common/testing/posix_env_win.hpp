#pragma once
// Windows build of the tests only (force-included there): the POSIX calls the
// tests use to set their own environment, on the C runtime's wide one, so a
// UTF-8 value reads back as the programs read the environment.
// An empty value unsets there, which the programs read as unset anyway.

#ifdef _WIN32

#include <cstdlib>

namespace vx::testing {
// UTF-8 name and value into the C runtime's wide environment (process_win.cpp).
int put_env_utf8(const char* name, const char* value);
}  // namespace vx::testing

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) return 0;
    return vx::testing::put_env_utf8(name, value);
}

inline int unsetenv(const char* name) { return vx::testing::put_env_utf8(name, ""); }

#endif
