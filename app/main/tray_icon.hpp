#pragma once
// The application's optional tray icon: a red "VX" square with the menu
// Open Vexilon (the default entry), Connect/Disconnect, Stop All LEDs, Quit.

#include <functional>
#include <memory>
#include <string>

#include <QImage>
#include <QObject>

class QMenu;
class QSystemTrayIcon;

namespace vx::app {

// 64 by 64 pixels filled with #D50000, "VX" in bold white centred on it.
QImage create_default_icon();

// The text of the connection entry for the client's state.
inline const char* connection_entry_text(bool connected) { return connected ? "Disconnect" : "Connect"; }

class TrayIcon : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> open;
        std::function<bool()> is_connected;
        std::function<void()> toggle_connection;
        std::function<void()> stop_all_leds;
        std::function<void()> quit;
    };

    explicit TrayIcon(Actions actions, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Shows the icon; throws on failure.
    void start();
    void stop();
    bool running() const;
    void notify(const std::string& title, const std::string& message);

    QMenu* menu() const { return menu_.get(); }

private:
    Actions actions_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr;
};

}  // namespace vx::app
