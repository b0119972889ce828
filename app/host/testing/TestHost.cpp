/*
 * Builds the bare window, model and events a tab needs, and keeps reported errors for the test to
 * read.
 */
#include "TestHost.hpp"

#include <QVBoxLayout>

namespace vx::app {

TestHost::TestHost() : window_(std::make_unique<QWidget>()) {
    // The model's files follow the application root the test chose.
    model_.paths = AppPaths::of_data_folder();
    // Must follow the assignment of the paths, which it copies from.
    model_.settings.file = model_.paths.settings_file;
    announce_model_changes(model_, events_);
    window_->resize(1280, 720);
    // Installs itself as the window's layout, which new_frame adds to.
    new QVBoxLayout(window_.get());
}

TestHost::~TestHost() = default;

std::string TestHost::_log_runtime_error(const std::string& context, const std::string& trace) {
    errors.push_back({context, trace});
    return {};
}

QWidget* TestHost::new_frame() {
    auto* frame = new QWidget(window_.get());
    window_->layout()->addWidget(frame);
    return frame;
}

}  // namespace vx::app
