#include "deckview/viewer_log.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include "vx/text.hpp"

namespace vx::deckview {

std::string error_type_name(const std::exception& e) {
    const char* raw = typeid(e).name();
#if defined(__GNUG__)
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled) return demangled.get();
#endif
    return raw;
}

void ViewerLog::log(std::string_view message) { write(local_time_text() + " " + std::string(message)); }

void ViewerLog::log(std::string_view message, const std::exception& error) {
    write(local_time_text() + " " + std::string(message) + " | " + error_type_name(error) + ": " + error.what());
}

void ViewerLog::write(const std::string& line) {
    std::scoped_lock guard(lock_);
    try {
        std::fputs(("[TrevloEmu] " + line + "\n").c_str(), stdout);
        std::fflush(stdout);
    } catch (...) {
        // The console is gone (a closed pipe): the file below still gets the line.
    }
    try {
        std::error_code ec;
        if (!path_.parent_path().empty()) fs::create_directories(path_.parent_path(), ec);
        std::ofstream out(path_, std::ios::binary | std::ios::app);
        if (!out) return;
        std::string body = line;
        while (!body.empty() &&
               (body.back() == ' ' || body.back() == '\t' || body.back() == '\n' || body.back() == '\r'))
            body.pop_back();
        out << body << '\n';
    } catch (...) {
        // The log file is this program's only report channel: a line it
        // cannot take is lost, and the viewer carries on.
    }
}

}  // namespace vx::deckview
