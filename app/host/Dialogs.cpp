/*
 * Shows the operator modal boxes and pickers through Qt and turns their results into plain C++
 * values. Text enters as UTF-8 std::string and is converted on the way in and out. The five
 * message and question calls share one routine that widens the box to fit its title, while the
 * pickers use Qt's static functions. Each call blocks in its own event loop until answered, so
 * other GUI events can run before it returns.
 */
#include "Dialogs.hpp"
#include "message_box.hpp"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

namespace vx::app {

// The QPointer turns null when the window is destroyed, so a later dialog opens without a parent
// instead of using a dangling pointer.
struct QtDialogs::Parent {
    QPointer<QWidget> widget;
};

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Builds Qt's filter string: {"WAV files", "*.wav"} becomes "WAV files (*.wav)", and several
// entries are joined with ";;". An empty list gives an empty string, which sets no filter.
QString filter_text(const std::vector<FileFilter>& filters) {
    QStringList parts;
    for (const auto& f : filters) parts << QString("%1 (%2)").arg(q(f.name), q(f.patterns));
    return parts.join(";;");
}

}  // namespace

// Measured in bold, the wider case, so the room suffices where the title bar draws its title bold.
int message_box_title_room(const QMessageBox& box) {
    QFont bold = box.font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + TITLE_BAR_FURNITURE;
}

// The spacer goes into a new last row across all columns, so its width becomes a minimum for the
// whole box while adding no height of its own.
QMessageBox::StandardButton run_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                            const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, parent);
    // The box sizes itself to its text; a short text leaves the window
    // manager's title bar too narrow for the title beside its icon and
    // buttons, and "Saved" shows as "S... d".
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(message_box_title_room(box), 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QtDialogs::QtDialogs(QWidget* parent) : parent_(new Parent{parent}) {}
// Frees only the holder; the window belongs to others.
QtDialogs::~QtDialogs() { delete parent_; }

void QtDialogs::information(const std::string& title, const std::string& text) {
    run_message_box(parent_->widget, QMessageBox::Information, q(title), q(text), QMessageBox::Ok);
}
void QtDialogs::warning(const std::string& title, const std::string& text) {
    run_message_box(parent_->widget, QMessageBox::Warning, q(title), q(text), QMessageBox::Ok);
}
void QtDialogs::error(const std::string& title, const std::string& text) {
    run_message_box(parent_->widget, QMessageBox::Critical, q(title), q(text), QMessageBox::Ok);
}
bool QtDialogs::ask_yes_no(const std::string& title, const std::string& question) {
    return run_message_box(parent_->widget, QMessageBox::Question, q(title), q(question),
                           QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
Dialogs::Answer QtDialogs::ask_yes_no_cancel(const std::string& title, const std::string& question) {
    const auto r = run_message_box(parent_->widget, QMessageBox::Question, q(title), q(question),
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Whatever is neither Yes nor No counts as cancel, including closing the box.
    return r == QMessageBox::Yes ? Answer::yes : r == QMessageBox::No ? Answer::no : Answer::cancel;
}
std::optional<Rgb> QtDialogs::choose_colour() {
    const QColor c = QColorDialog::getColor(QColor(), parent_->widget);
    // Qt reports a cancelled chooser as an invalid colour.
    if (!c.isValid()) return std::nullopt;
    return Rgb{c.red(), c.green(), c.blue()};
}
std::optional<std::string> QtDialogs::ask_text(const std::string& title, const std::string& prompt,
                                               const std::string& initial) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent_->widget, q(title), q(prompt), QLineEdit::Normal, q(initial), &ok);
    // Only the flag tells a cancel from an empty line that was accepted, which is returned as an
    // empty string.
    if (!ok) return std::nullopt;
    return text.toStdString();
}
std::optional<std::string> QtDialogs::open_file(const std::string& title, const std::vector<FileFilter>& filters,
                                                const std::string& start_dir) {
    const QString path = QFileDialog::getOpenFileName(parent_->widget, q(title), q(start_dir), filter_text(filters));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}
std::optional<std::string> QtDialogs::save_file(const std::string& title, const std::vector<FileFilter>& filters,
                                                const std::string& initial_name) {
    // Qt takes the suggested name through its directory argument and preselects it as the file.
    const QString path =
        QFileDialog::getSaveFileName(parent_->widget, q(title), q(initial_name), filter_text(filters));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}
std::optional<std::string> QtDialogs::open_folder(const std::string& title) {
    const QString path = QFileDialog::getExistingDirectory(parent_->widget, q(title));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

}  // namespace vx::app
