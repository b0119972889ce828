/*
 * Turns a held exception into a message and a trace text by throwing it again and seeing which
 * handler catches it.
 */
#include "error_trace.hpp"

#include <cstdlib>
#include <memory>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace vx::app {

namespace {

std::string demangle(const char* name) {
#if !defined(__GNUG__)
    return name;
#else
    int status = 0;
    // The demangler allocates its result with malloc, so the buffer must go to free, even when
    // copying it throws.
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
#endif
}

}  // namespace

FailureText describe_failure(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        const std::string type = demangle(typeid(e).name());
        return {e.what(), "Traceback (C++ exception):\n  " + type + ": " + e.what()};
    } catch (...) {
        return {"unknown error", "Traceback (C++ exception):\n  unknown exception"};
    }
    // Reached only with a null pointer, as when no exception is being handled.
    return {"unknown error", "unknown error"};
}

FailureText describe_current_failure() { return describe_failure(std::current_exception()); }

}  // namespace vx::app
