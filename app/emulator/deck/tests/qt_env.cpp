// One offscreen toolkit application for every test of the virtual deck.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The platform plugin is chosen when the application object is built, so the environment
        // has to be settled before that.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so both
        // must outlast SetUp().
        static int argc = 1;
        static char name[] = "vx_virtual_deck_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
