#pragma once
// The notebook's tab help: a short text in a small tooltip window while the
// pointer rests on a tab caption (motion events plus a 160 ms poll while the
// pointer is over the notebook), and the long text in an information box on
// a right click of a caption ("{caption} Summary").

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QLabel>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>

#include "startup_tables.hpp"

class QMouseEvent;

namespace vx::app {

class TabHelpTips : public QObject {
public:
    // `info_box(title, text)` shows the summary; the filter goes on the tab bar.
    TabHelpTips(QTabWidget* notebook, std::vector<std::pair<std::string, TabHelp>> help,
                std::function<void(const std::string&, const std::string&)> info_box);
    ~TabHelpTips() override;

    static constexpr int TIP_DX = 12;
    static constexpr int TIP_DY = 14;
    static constexpr int FIRST_POLL_MS = 40;
    static constexpr int POLL_MS = 160;

    // x, y in notebook coordinates; the caption under them or "".
    std::string _notebook_tab_text_at_xy(int x, int y) const;
    void _show_tab_help_tooltip_at(int screen_x, int screen_y, const std::string& caption);
    void _show_tab_help_tooltip(const QMouseEvent* event, const std::string& caption);
    void _hide_tab_help_tooltip();
    void _cancel_tab_help_hover_poll();
    void _poll_notebook_tab_hover();
    void _on_notebook_tab_enter();
    void _on_notebook_tab_hover(const QMouseEvent* event);
    void _on_notebook_tab_leave();
    // Whether the click was taken (a caption with a long text).
    bool _on_notebook_tab_right_click(const QMouseEvent* event);

    QWidget* _tab_help_tip() const { return tip_; }
    QLabel* _tab_help_tip_label() const { return tip_label_; }
    const std::string& _tab_help_tip_tab() const { return tip_tab_; }
    bool hover_poll_pending() const { return poll_.isActive(); }
    // Where the pointer is, in screen coordinates (tests set it).
    std::function<QPoint()> cursor_pos;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    const TabHelp* help_of(const std::string& caption) const;

    QPointer<QTabWidget> notebook_;
    QObject* tab_bar_ = nullptr;  // the notebook's tab bar, for the event filter's address test
    std::vector<std::pair<std::string, TabHelp>> help_;
    std::function<void(const std::string&, const std::string&)> info_box_;
    QPointer<QWidget> tip_;
    QPointer<QLabel> tip_label_;
    std::string tip_tab_;
    QTimer poll_;
};

}  // namespace vx::app
