// The tray on screen: a QSystemTrayIcon whose menu is rebuilt from
// TrayApp::_menu_items each time it opens, a one-second timer on the icon's
// loop that follows the service's status, and the port dialog. The Qt
// application exists only here, so a headless service never starts the toolkit.

#include "lumora/logging.hpp"
#include "lumora/platform.hpp"
#include "lumora/tray_app.hpp"
#include "lumora/tray_icon.hpp"
#include "lumora/tray_menu_view.hpp"
#include "process_exit.hpp"
#include "vx/text.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QInputDialog>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vx::lumora {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

class TrayHost {
public:
    explicit TrayHost(StateManager& mgr)
        : app_(mgr, TrayPlatform{
                        nullptr,
                        [this](const std::string& title, const std::string& prompt, const std::string& initial) {
                            return ask_text(title, prompt, initial);
                        },
                        [this] { icon_.hide(); },
                        nullptr}) {}

    TrayApp& app() { return app_; }

    void show() {
        QCoreApplication::setApplicationName("Lumora");
        icon_.setIcon(QIcon(QPixmap::fromImage(create_image(QColor(STATUS_RED)))));
        shown_colour_ = STATUS_RED;
        icon_.setToolTip("Init...");
        QObject::connect(&menu_, &QMenu::aboutToShow, [this] { rebuild_menu(); });
        // A menu exported to a desktop's tray host is read before it opens.
        rebuild_menu();
        icon_.setContextMenu(&menu_);
        icon_.show();
        QObject::connect(&updater_, &QTimer::timeout, [this] { update_icon(); });
        updater_.start(1000);
        QTimer::singleShot(0, [this] { update_icon(); });
    }

private:
    void update_icon() {
        try {
            if (!app_.mgr.running()) {
                updater_.stop();
                return;
            }
            const TrayView v = app_.status_view();
            if (v.colour != shown_colour_) {
                icon_.setIcon(QIcon(QPixmap::fromImage(create_image(QColor(qs(v.colour))))));
                shown_colour_ = v.colour;
            }
            icon_.setToolTip(qs(v.tooltip));
        } catch (const std::exception& e) {
            say(std::string("[Lumora] Tray: status refresh failed: ") + e.what());
        } catch (...) {
            say("[Lumora] Tray: status refresh failed: unknown error");
        }
    }

    void rebuild_menu() {
        tray_guarded("menu rebuild", [this] { lumora::rebuild_menu(menu_, app_._menu_items()); });
    }

    std::optional<std::string> ask_text(const std::string& title, const std::string& prompt,
                                        const std::string& initial) {
        QInputDialog dialog;
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setWindowTitle(qs(title));
        dialog.setLabelText(qs(prompt));
        dialog.setTextValue(qs(initial));
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.textValue().toStdString();
    }

    TrayApp app_;
    QSystemTrayIcon icon_;
    QMenu menu_;
    QTimer updater_;
    std::string shown_colour_;
};

// Without an explicit QT_QPA_PLATFORM the toolkit would abort the process when
// the display cannot be reached; offering "offscreen" last lets us see that and
// fall back to the headless wait instead. True when that fall-back was offered.
bool platform_arguments(std::vector<std::string>& args) {
#if defined(_WIN32) || defined(__APPLE__)
    (void)args;
    return false;
#else
    if (!trim(env_or("QT_QPA_PLATFORM")).empty()) return false;
    std::string list;
    if (!env_or("WAYLAND_DISPLAY").empty()) list += "wayland;";
    if (!env_or("DISPLAY").empty()) list += "xcb;";
    list += "offscreen";
    args.push_back("-platform");
    args.push_back(list);
    return true;
#endif
}

// Ctrl+C and termination requests are blocked in every thread of the service;
// while the icon loop runs, one of them ends the service as Exit does. The
// watcher ends with the loop it serves (within one wait), so a loop that stops
// some other way leaves the signals to the headless wait below.
class StopSignalWatcher {
public:
    explicit StopSignalWatcher(TrayHost& host)
        : thread_([this, &host] {
              while (!done_.load()) {
                  if (!wait_for_stop_signal(std::chrono::milliseconds(500))) continue;
                  QMetaObject::invokeMethod(qApp, [&host] { host.app().on_exit(); }, Qt::QueuedConnection);
                  return;
              }
          }) {}
    ~StopSignalWatcher() {
        done_.store(true);
        thread_.join();
    }
    StopSignalWatcher(const StopSignalWatcher&) = delete;
    StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace

int run_tray(StateManager& mgr) {
    std::string failure;
    try {
        std::vector<std::string> args = {"Lumora"};
        const bool offscreen_offered = platform_arguments(args);
        // QApplication keeps argc and argv for its whole life.
        static std::vector<std::string> arg_store;
        static std::vector<char*> argv;
        static int argc = 0;
        arg_store = args;
        argv.clear();
        for (auto& a : arg_store) argv.push_back(a.data());
        argv.push_back(nullptr);
        argc = static_cast<int>(arg_store.size());

        QApplication qapp(argc, argv.data());
        // The port dialog is the only window; closing it must not end the loop.
        QApplication::setQuitOnLastWindowClosed(false);
        if (offscreen_offered && QGuiApplication::platformName() == "offscreen")
            throw std::runtime_error("cannot connect to the display");
        if (!QSystemTrayIcon::isSystemTrayAvailable()) throw std::runtime_error("no system tray is available");

        TrayHost host(mgr);
        host.show();
        const StopSignalWatcher watcher(host);
        qapp.exec();
        // The loop ends only through Exit, which does not return; anything
        // else that stops it ends the service the same way.
        host.app().on_exit();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown error";
    }

    say("[Lumora] Tray failed: " + failure + ". Running headless (no tray).");
    while (mgr.running())
        if (wait_for_stop_signal(std::chrono::milliseconds(500))) break;
    mgr.clear_running();
    end_tray_process(0);
}

}  // namespace vx::lumora
