#include "vx/file_text.hpp"

#include <fstream>
#include <sstream>

namespace vx {

std::optional<std::string> read_file_text(const std::filesystem::path& path) {
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream ss;
        ss << in.rdbuf();
        if (in.bad()) return std::nullopt;
        return std::move(ss).str();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace vx
