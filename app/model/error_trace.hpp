#pragma once
// The text of a caught failure: its message, and the trace text the runtime
// error log and the "CRITICAL ERROR" box show (the failure's type and
// message; C++ carries no call stack in an exception).

#include <exception>
#include <string>

namespace vx::app {

struct FailureText {
    std::string message;
    std::string trace;
};

FailureText describe_failure(std::exception_ptr error);
// Of the exception being handled (inside a catch block).
FailureText describe_current_failure();

}  // namespace vx::app
