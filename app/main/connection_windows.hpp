#pragma once
// The windows of the service connection: the port dialog, the about box and
// the read-only text viewer. They only show and forward; the decisions are
// the widget-free model's.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "Dialogs.hpp"
#include "about_info.hpp"
#include "lumora_detect.hpp"
#include "serial_ports.hpp"

namespace vx::app {

// "Select Control Deck Port": not modal, may be opened more than once; each
// closes itself after a port is applied.
class PortDialog : public QWidget {
    Q_OBJECT
public:
    PortDialog(QWidget* parent, const std::vector<SerialPortEntry>& entries, const std::vector<std::string>& names,
               const std::optional<std::string>& current_port, Dialogs& dialogs,
               std::function<void(const std::string&)> set_port);

    QListWidget* list() const { return list_; }
    void connect_selected();
    void manual();

protected:
    void keyPressEvent(QKeyEvent* ev) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    bool handle_key(int key);

    QListWidget* list_ = nullptr;
    Dialogs& dialogs_;
    std::function<void(const std::string&)> set_port_;
};

// "About Vexilon": modal, one at a time.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    AboutBox(QWidget* parent, const AppInfo& info);

    // Merges a detection result into the box's record and shows it.
    void show_detection(const LumoraDetection& d);
    const LumoraDetection& result() const { return result_; }

    QLabel* status_value() const { return status_; }
    QLabel* version_value() const { return version_; }
    QLabel* location_value() const { return location_; }
    QLabel* warning() const { return warning_; }
    QPushButton* setup_button() const { return setup_; }
    QPushButton* button(const QString& text) const;

    std::function<void()> on_license, on_notices, on_copy, on_setup_info;

private:
    LumoraDetection result_;
    QLabel* status_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* location_ = nullptr;
    QLabel* warning_ = nullptr;
    QPushButton* setup_ = nullptr;
};

// A read-only text window (860 x 680, modal).
QDialog* show_text_viewer(QWidget* parent, const std::string& title, const std::string& text);

// The setup information box's text.
std::string lumora_setup_info_text();

}  // namespace vx::app
