/*
 * Puts an icon in the system tray whose menu and clicks run the callbacks in actions_. start()
 * builds the menu and icon, stop() deletes the icon, and a non-null icon_ marks the tray as
 * started for the other methods. Callbacks run later from the event loop, not inside the menu or
 * click signal.
 */
#include "tray_icon.hpp"

#include <stdexcept>

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>

#include "fonts.hpp"

namespace vx::app {

QImage create_default_icon() {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor("#D50000"));
    QPainter p(&image);
    QFont font("Arial");
    font.setBold(true);
    font.setPixelSize(32);
    p.setFont(font);
    p.setPen(Qt::white);
    const QFontMetrics fm(font);
    const QRect box = fm.tightBoundingRect("VX");
    // With a 40 by 24 box, left is 12 and top is 16, which is 4 pixels above true centre.
    const int left = (64 - box.width()) / 2;
    const int top = (64 - box.height()) / 2 - 4;
    // The text's box is placed at (left, top); the pen starts at its baseline.
    p.drawText(QPoint(left - box.left(), top - box.top()), "VX");
    return image;
}

TrayIcon::TrayIcon(Actions actions, QObject* parent) : QObject(parent), actions_(std::move(actions)) {}

TrayIcon::~TrayIcon() { stop(); }

void TrayIcon::start() {
    if (icon_) return;
    // Throws before anything is created, so a failed start leaves the object stopped and can be
    // retried.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) throw std::runtime_error("no system tray available");
    menu_ = std::make_unique<QMenu>();
    // Work is handed to the event loop through zero-delay timers, as the menu
    // may be shown from within another event.
    auto later = [this](const std::function<void()>& fn) {
        // fn is captured by copy, and an empty callback makes the entry do nothing. With this as
        // context, a pending call is dropped if the TrayIcon is destroyed first.
        return [this, fn] {
            if (fn) QTimer::singleShot(0, this, fn);
        };
    };
    QAction* open = menu_->addAction("Open Vexilon", this, later(actions_.open));
    menu_->setDefaultAction(open);
    QAction* connection = menu_->addAction("Connect", this, later(actions_.toggle_connection));
    menu_->addAction("Stop All LEDs", this, later(actions_.stop_all_leds));
    menu_->addAction("Quit", this, later(actions_.quit));
    // The label is refreshed each time the menu opens; a missing is_connected counts as not
    // connected.
    QObject::connect(menu_.get(), &QMenu::aboutToShow, this, [this, connection] {
        const bool connected = actions_.is_connected && actions_.is_connected();
        connection->setText(connection_entry_text(connected));
    });

    icon_ = new QSystemTrayIcon(QIcon(QPixmap::fromImage(create_default_icon())), this);
    icon_->setToolTip("Vexilon");
    // The icon does not take ownership of the menu, so menu_ must outlive its use here.
    icon_->setContextMenu(menu_.get());
    QObject::connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            if (actions_.open) QTimer::singleShot(0, this, actions_.open);
    });
    icon_->show();
}

// Safe to repeat; menu_ stays until the next start() replaces it.
void TrayIcon::stop() {
    if (!icon_) return;
    icon_->hide();
    delete icon_;
    icon_ = nullptr;
}

bool TrayIcon::running() const { return icon_ != nullptr && icon_->isVisible(); }

void TrayIcon::notify(const std::string& title, const std::string& message) {
    if (icon_) icon_->showMessage(QString::fromStdString(title), QString::fromStdString(message));
}

}  // namespace vx::app
