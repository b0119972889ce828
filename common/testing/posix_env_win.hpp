#pragma once
// Windows build of the tests only (force-included there): the POSIX calls the
// tests use to set their own environment, on the C runtime's.
// An empty value unsets there, which the programs read as unset anyway.

#ifdef _WIN32

#include <cstdlib>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

#endif
