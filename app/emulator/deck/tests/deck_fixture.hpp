#pragma once
// A temporary application root for the deck tests: assets/, data/decks/ and
// data/config/, with helpers for pictures and JSON files.

#include <chrono>
#include <filesystem>
#include <string>

#include <QColor>

#include "vx/json_io.hpp"
#include "vx_testing.hpp"

namespace vx::app::testing {

namespace fs = std::filesystem;

class DeckRoot {
public:
    DeckRoot();
    const fs::path& root() const { return tmp_.path(); }
    fs::path assets() const { return root() / "assets"; }
    fs::path decks() const { return root() / "data" / "decks"; }
    fs::path config() const { return root() / "data" / "config"; }

    // A picture of one colour; format "PNG" or "JPG".
    void picture(const fs::path& path, int w, int h, const char* format = "PNG", QColor colour = QColor("#336699")) const;
    void write(const fs::path& path, const std::string& text) const;
    void write(const fs::path& path, const json& value) const { write(path, value.dump(2)); }
    std::string read(const fs::path& path) const;
    json read_json(const fs::path& path) const;
    // Moves the file's modification time by `delta` from now.
    void set_mtime(const fs::path& path, std::chrono::seconds delta) const;

private:
    vx::testing::TempDir tmp_;
};

}  // namespace vx::app::testing
