#pragma once
// Work a view puts off while a notebook hides it. `request` runs the work at
// once when the widget is on the pages its notebooks show, else once, when
// the widget is next shown: any number of requests while hidden give one run.
// A window not shown yet hides nothing here (a tab built before the window
// is shown fills its lists at once).

#include <functional>

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace vx::app {

class WhenShown : public QObject {
public:
    // Watches `widget` and lives as long as `owner` (its parent): the object
    // whose work it runs, so that a widget which outlives its view (a tab's
    // frame after the tab) never runs the work of a view that is gone.
    WhenShown(QWidget* widget, QObject* owner, std::function<void()> work);

    void request();
    bool pending() const { return pending_; }

    // Whether a page between `w` and its window is hidden on purpose (the
    // pages a tab widget does not show).
    static bool hidden_by_a_notebook(const QWidget* w);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run();
    QPointer<QWidget> widget_;
    std::function<void()> work_;
    bool pending_ = false;
};

}  // namespace vx::app
