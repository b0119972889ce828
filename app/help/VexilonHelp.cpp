/*
 * Builds the help window on a top-level widget supplied by the caller: a search entry, a list of
 * matching topic titles and a read-only viewer. An edit of the entry refills visible_topics_ and
 * the list together, so a row number in the list is also an index into visible_topics_. A choice
 * in the list leads through on_select to display_topic, which renders the topic and remembers it
 * for the copy button. Button, signal and shortcut handlers run through guarded, and each action
 * reports its result in the status line.
 */
#include "VexilonHelp.hpp"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ModernButton.hpp"
#include "fonts.hpp"
#include "guarded.hpp"
#include "help_topics.hpp"

namespace vx::app {

namespace {

const char* BG = "#121212";
const char* SURFACE = "#1E1E1E";
const char* SURFACE_LIGHT = "#2C2C2C";
const char* TEXT = "#FFFFFF";
const char* TEXT_DIM = "#888888";
const char* P1 = "#00E5FF";
const char* SYS = "#FFD700";

QString q(const std::string& s) { return QString::fromStdString(s); }

// Takes spaces, tabs and carriage returns off the end, so "- item \r" becomes "- item" and a text
// with CRLF line ends leaves no stray characters in the viewer.
std::string rstrip(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    return s;
}

// Reads the clipboard back and compares, so true means that the text is really there and not only
// that it was sent.
bool system_clipboard(const QString& text) {
    QClipboard* clip = QGuiApplication::clipboard();
    if (!clip) return false;
    clip->clear();
    clip->setText(text);
    return clip->text() == text;
}

QTextCharFormat char_format(int size, bool bold, const char* colour) {
    QTextCharFormat f;
    f.setFont(make_font(UI_FAMILY, size, bold ? "bold" : ""));
    f.setForeground(QColor(colour));
    return f;
}

}  // namespace

// The widgets must exist before the index is filled, and the index comes before the first topic
// because both write the status line: "Viewing: ..." is what remains. The topic list must not be
// empty, as front() is taken from it. The clipboard writer is a member, so it can be replaced.
VexilonHelp::VexilonHelp(QWidget* top_level) : QObject(top_level), clipboard_writer(system_clipboard) {
    top_level->setWindowTitle("VEXILON HELP");
    top_level->resize(1240, 880);
    top_level->setMinimumSize(980, 700);
    _build_ui(top_level);
    update_index();
    display_topic(help_topics().front().title);
}

void VexilonHelp::_build_ui(QWidget* top) {
    top->setAutoFillBackground(true);
    top->setStyleSheet(QString("background: %1;").arg(BG));
    auto* outer = new QVBoxLayout(top);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(top);
    bar->setStyleSheet(QString("background: %1;").arg(SURFACE));
    auto* bar_row = new QHBoxLayout(bar);
    bar_row->setContentsMargins(10, 10, 10, 10);
    auto* search_label = new QLabel("HELP SEARCH", bar);
    search_label->setFont(make_font(UI_FAMILY, 10, "bold"));
    search_label->setStyleSheet(QString("color: %1;").arg(TEXT_DIM));
    search_ = new QLineEdit(bar);
    search_->setFont(make_font(MONO_FAMILY, 11));
    search_->setStyleSheet(QString("color: %1; background: %2; border: none;").arg(TEXT, SURFACE_LIGHT));
    // Makes a button whose caption is also its object name and part of the label given to guarded.
    // The command keeps the bare pointer to the caption, so only string literals may be passed.
    auto flat = [&](const char* text, std::function<void()> command) {
        ModernButtonOptions o;
        o.text = text;
        o.bg = SURFACE_LIGHT;
        o.fg = TEXT;
        o.font = make_font(UI_FAMILY, 9, "bold");
        o.command = [text, command] { guarded(std::string("help ") + text, command); };
        auto* b = new ModernButton(bar, o);
        b->setObjectName(text);
        return b;
    };
    bar_row->addWidget(search_label);
    bar_row->addWidget(search_, 1);
    bar_row->addWidget(flat("CLEAR", [this] { _clear_search(); }));
    bar_row->addWidget(flat("COPY TOPIC", [this] { copy_current_topic(); }));
    outer->addWidget(bar);

    auto* body = new QWidget(top);
    auto* body_row = new QHBoxLayout(body);
    body_row->setContentsMargins(0, 0, 0, 0);
    auto* side = new QWidget(body);
    side->setFixedWidth(330);
    side->setStyleSheet(QString("background: %1;").arg(SURFACE));
    auto* side_col = new QVBoxLayout(side);
    auto* topics_label = new QLabel("TOPICS", side);
    topics_label->setFont(make_font(UI_FAMILY, 10, "bold"));
    topics_label->setStyleSheet(QString("color: %1;").arg(P1));
    list_ = new QListWidget(side);
    list_->setFont(make_font(UI_FAMILY, 10));
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setStyleSheet(QString("QListWidget { color: %1; background: %2; border: none; }"
                                 "QListWidget::item:selected { background: %3; color: black; }")
                             .arg(TEXT, SURFACE, P1));
    side_col->addWidget(topics_label);
    side_col->addWidget(list_, 1);
    viewer_ = new QTextEdit(body);
    viewer_->setReadOnly(true);
    viewer_->setLineWrapMode(QTextEdit::WidgetWidth);
    viewer_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewer_->setFont(make_font(UI_FAMILY, 11));
    viewer_->setStyleSheet(QString("QTextEdit { color: %1; background: %2; border: none; padding: 16px 20px; }")
                               .arg(TEXT, SURFACE_LIGHT));
    body_row->addWidget(side);
    body_row->addWidget(viewer_, 1);
    outer->addWidget(body, 1);

    auto* foot = new QWidget(top);
    auto* foot_row = new QHBoxLayout(foot);
    status_ = new QLabel("Ready.", foot);
    auto* tip = new QLabel("Tip: Ctrl+F focuses search", foot);
    for (QLabel* l : {status_.data(), tip}) {
        l->setFont(make_font(UI_FAMILY, 9));
        l->setStyleSheet(QString("color: %1;").arg(TEXT_DIM));
    }
    foot_row->addWidget(status_, 1);
    foot_row->addWidget(tip);
    outer->addWidget(foot);

    // Search follows every edit of the entry; a programme's setText counts too.
    connect(search_, &QLineEdit::textChanged, this, [this] { guarded("help search", [this] { update_index(); }); });
    connect(search_, &QLineEdit::returnPressed, this,
            [this] { guarded("help first result", [this] { _open_first_result(); }); });
    // Fires for a change of row by mouse, by key or by code, which is why update_index blocks the
    // list's signals while it refills.
    connect(list_, &QListWidget::currentRowChanged, this, [this] { guarded("help topic", [this] { on_select(); }); });
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), top);
    // Works wherever the focus is in this window.
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] { guarded("help Ctrl+F", [this] { _focus_search(); }); });
}

void VexilonHelp::set_status(const std::string& text) {
    // The text is dropped when there is no label.
    if (status_) status_->setText(q(text));
}

std::string VexilonHelp::status() const { return status_ ? status_->text().toStdString() : std::string(); }

// The titles are replaced first and the list is then filled from them in the same order; on_select
// relies on the two matching.
void VexilonHelp::update_index() {
    visible_topics_ = matching_help_topics(search_ ? search_->text().toStdString() : std::string());
    {
        // Refilling is not a choice of the operator: the shown topic stays.
        const QSignalBlocker block(list_);
        list_->clear();
        for (const auto& t : visible_topics_) list_->addItem(q(t));
        // With no current row, a later choice of row 0 is a change too and fires
        // currentRowChanged.
        list_->setCurrentRow(-1);
        list_->clearSelection();
    }
    if (visible_topics_.empty()) set_status("No matching topics.");
    else set_status(std::to_string(visible_topics_.size()) + " topic(s) found.");
}

void VexilonHelp::on_select() {
    const int row = list_->currentRow();
    // Row -1 means that nothing is chosen.
    if (row < 0 || row >= static_cast<int>(visible_topics_.size())) return;
    display_topic(visible_topics_[static_cast<std::size_t>(row)]);
}

void VexilonHelp::display_topic(const std::string& title) {
    const HelpTopic* topic = find_help_topic(title);
    // An unknown title leaves the viewer, the current topic and the status as they were.
    if (!topic) return;
    // Set only once the lookup has succeeded; copy_current_topic repeats the lookup and uses its
    // result without a check on the strength of that.
    current_topic_ = title;
    viewer_->setReadOnly(false);
    viewer_->clear();
    QTextCursor cur(viewer_->document());
    QTextBlockFormat plain_block;
    QTextBlockFormat bullet_block;
    // A hanging indent: the first line starts at 34 - 16 = 18 and wrapped lines at 34, so they
    // stand clear of the dash.
    bullet_block.setLeftMargin(34);
    bullet_block.setTextIndent(-16);
    const QTextCharFormat header = char_format(17, true, P1);
    const QTextCharFormat sub = char_format(12, true, SYS);
    const QTextCharFormat body = char_format(11, false, TEXT);

    // A cleared document still has one empty block. The title goes into that one, so its format is
    // set and no block is inserted before it.
    cur.setBlockFormat(plain_block);
    cur.insertText(q(title), header);
    // Stays empty, since each body line starts a block of its own; it is the gap under the title.
    cur.insertBlock(plain_block, header);
    std::size_t start = 0;
    const std::string& text = topic->body;
    // The bound includes size() so that an empty last line is drawn as well. For "a\n" the passes
    // start at 0 and 2, giving "a" and an empty line, and the missing newline then ends the loop.
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = rstrip(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (line.rfind("## ", 0) == 0) {
            cur.insertBlock(plain_block, sub);
            // The "## " mark is cut off here, while a "- " line keeps its dash, which serves as
            // the bullet.
            cur.insertText(q(line.substr(3)), sub);
        } else if (line.rfind("- ", 0) == 0) {
            cur.insertBlock(bullet_block, body);
            cur.insertText(q(line), body);
        } else {
            cur.insertBlock(plain_block, body);
            cur.insertText(q(line), body);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    cur.insertBlock(plain_block, body);
    viewer_->setReadOnly(true);
    // The caret and the scroll bar both go back to the top, so a long topic opens at its title.
    viewer_->moveCursor(QTextCursor::Start);
    viewer_->verticalScrollBar()->setValue(0);
    set_status("Viewing: " + title);
}

void VexilonHelp::copy_current_topic() {
    if (!current_topic_) {
        set_status("No topic selected.");
        return;
    }
    const HelpTopic* topic = find_help_topic(*current_topic_);
    // Copies the topic's source text, with its "## " marks, and not the formatted text of the
    // viewer.
    const QString text = q(topic->title + "\n\n" + topic->body);
    bool ok = false;
    try {
        // With no writer set, ok stays false. An exception from the writer is recorded and ends in
        // the same failure status.
        ok = clipboard_writer && clipboard_writer(text);
    } catch (...) {
        record_current_failure("help clipboard");
    }
    set_status(ok ? "Copied: " + topic->title : "Clipboard copy failed.");
}

void VexilonHelp::_focus_search() {
    search_->setFocus(Qt::ShortcutFocusReason);
    // Selected, so that typing replaces the old search.
    search_->selectAll();
}

void VexilonHelp::_clear_search() {
    search_->clear();
    // clear() signals nothing when the entry was already empty, so the list is refilled here in
    // any case. The status comes last because update_index writes its own.
    update_index();
    set_status("Search cleared.");
}

void VexilonHelp::_open_first_result() {
    if (visible_topics_.empty()) return;
    // Shown directly, because setCurrentRow fires nothing when row 0 is already the current one.
    // When it does fire, on_select shows the same topic once more.
    display_topic(visible_topics_.front());
    list_->setCurrentRow(0);
    if (QListWidgetItem* first = list_->item(0)) {
        first->setSelected(true);
        // Selecting a row by code does not send this signal, so it is sent by hand.
        Q_EMIT list_->itemActivated(first);
    }
}

// The pointer is not kept: the object is a child of top_level and is deleted with it. top_level
// must not be null, as the constructor uses it at once.
void open_vexilon_help(QWidget* top_level) { new VexilonHelp(top_level); }

}  // namespace vx::app
