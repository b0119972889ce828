#pragma once
// libsndfile's sf_open takes a narrow name, which Windows reads in the
// system's code page: a name with letters outside it would not open there, so
// Windows opens by the wide name.

#include <filesystem>

#include <sndfile.h>

namespace vx::app {

inline SNDFILE* open_sound_file(const std::filesystem::path& p, int mode, SF_INFO* info) {
#ifdef _WIN32
    return sf_wchar_open(p.c_str(), mode, info);
#else
    return sf_open(p.c_str(), mode, info);
#endif
}

}  // namespace vx::app
