/*
 * Points the application root at a temporary folder and gives deck tests short ways to put
 * pictures and text below it. A DeckRoot has to exist before the code under test looks up the
 * root.
 */
#include "deck_fixture.hpp"

#include <stdexcept>

#include <QImage>
#include <QString>

#include "vx/app_paths.hpp"

namespace vx::app::testing {

DeckRoot::DeckRoot() {
    vx::override_app_root_for_tests(root());
    fs::create_directories(assets());
    fs::create_directories(decks());
    fs::create_directories(config());
}

void DeckRoot::picture(const fs::path& path, int w, int h, const char* format, QColor colour) const {
    // The format argument decides the bytes, not the suffix, so a JPEG can be stored under a .png
    // name.
    fs::create_directories(path.parent_path());
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    // QImage::save reports failure only through its result; throwing keeps a test from running on
    // without its picture.
    if (!img.save(QString::fromStdString(path.string()), format)) throw std::runtime_error("cannot write picture");
}

void DeckRoot::write(const fs::path& path, const std::string& text) const {
    fs::create_directories(path.parent_path());
    vx::testing::write_text(path, text);
}

std::string DeckRoot::read(const fs::path& path) const { return vx::testing::read_text(path); }

json DeckRoot::read_json(const fs::path& path) const { return json::parse(read(path)); }

void DeckRoot::set_mtime(const fs::path& path, std::chrono::seconds delta) const {
    // A negative delta makes the file look older than now.
    fs::last_write_time(path, fs::file_time_type::clock::now() + delta);
}

}  // namespace vx::app::testing
