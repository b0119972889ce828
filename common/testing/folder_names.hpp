#pragma once
// Folder names as operators' machines have them: the tests of every path that
// a program builds from text (logs, the data folder, the launcher's places)
// go through each of them.

#include <string>
#include <vector>

namespace vx::testing {

inline const std::vector<std::string>& folder_names() {
    static const std::vector<std::string> names = {
        "Vexilon",
        "Vexil\xC3\xB6n",                          // Latin-1 letter
        "Caf\xC3\xA9 Arcade",                      // Latin-1 letter and a blank
        "\xE3\x82\xA2\xE3\x83\xBC\xE3\x82\xB1\xE3\x83\xBC\xE3\x83\x89",  // CJK (katakana)
        "two  blanks and (x86)",
    };
    return names;
}

// The separator a program prints between folders on this platform.
#ifdef _WIN32
inline constexpr char SEP = '\\';
inline constexpr const char* HOME_VAR = "USERPROFILE";
#else
inline constexpr char SEP = '/';
inline constexpr const char* HOME_VAR = "HOME";
#endif

}  // namespace vx::testing
