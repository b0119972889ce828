#pragma once
// The help window: the topic list with its search, the formatted viewer and
// COPY TOPIC, built on a top-level window the caller owns (it lives as long
// as that window). Its palette is its own; the theme file plays no part.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextEdit>

namespace vx::app {

class ModernButton;

class VexilonHelp : public QObject {
    Q_OBJECT
public:
    explicit VexilonHelp(QWidget* top_level);

    void update_index();
    void on_select();
    void display_topic(const std::string& title);
    void copy_current_topic();
    void _focus_search();
    void _clear_search();
    void _open_first_result();

    // Writes the clipboard; false when it did not take the text. Tests put in
    // a refusing one.
    std::function<bool(const QString&)> clipboard_writer;

    const std::optional<std::string>& current_topic() const { return current_topic_; }
    const std::vector<std::string>& visible_topics() const { return visible_topics_; }
    std::string status() const;
    QLineEdit* search_entry() const { return search_; }
    QListWidget* topic_list() const { return list_; }
    QTextEdit* viewer() const { return viewer_; }

private:
    void _build_ui(QWidget* top);
    void set_status(const std::string& text);

    std::optional<std::string> current_topic_;
    std::vector<std::string> visible_topics_;
    QPointer<QLineEdit> search_;
    QPointer<QListWidget> list_;
    QPointer<QTextEdit> viewer_;
    QPointer<QLabel> status_;
};

// What the main window's HELP opens.
void open_vexilon_help(QWidget* top_level);

}  // namespace vx::app
