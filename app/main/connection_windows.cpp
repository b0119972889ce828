/*
 * Builds the serial port chooser, the about box and a read-only text viewer, plus the setup text
 * shown for Lumora. The windows do no work of their own beyond their widgets: the chooser hands a
 * port name to the set_port_ callback, and the about box runs whichever of its on_ callbacks is
 * set when a button is pressed. Each window deletes itself when closed, so a holder needs a
 * pointer that notices this. The about box starts with placeholder values, which show_detection
 * replaces once a result is there.
 */
#include "connection_windows.hpp"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "canvas_paint.hpp"
#include "fonts.hpp"
#include "guarded.hpp"
#include "serial_port_text.hpp"
#include "vx/text.hpp"
#include "vx_theme.hpp"

namespace vx::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Without autofill a child widget would let its parent's background show through and ignore the
// palette colour set here. The key names a theme colour.
void paint_bg(QWidget* w, const std::string& key) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, qcolor(color(key)));
    w->setPalette(pal);
}

// The caption doubles as the object name, which AboutBox::button searches for, so rewording a
// button also changes the name it is found by. The background is a theme key, while fg goes into
// the style sheet as it stands, e.g. "black".
QPushButton* flat_button(QWidget* parent, const QString& text, const std::string& bg_key, const std::string& fg) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(text);
    b->setFont(make_font(UI_FAMILY, 9, "bold"));
    b->setStyleSheet(q("QPushButton { background: " + color(bg_key) + "; color: " + fg +
                       "; border: none; padding: 6px 12px; }"));
    return b;
}

// Unlike flat_button's fg, the colour here is a theme key that goes through color().
QLabel* label(QWidget* parent, const QString& text, const QFont& font, const std::string& colour_key) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setStyleSheet(q("color: " + color(colour_key) + ";"));
    return l;
}

}  // namespace

// ---------------------------------------------------------------- port dialog

PortDialog::PortDialog(QWidget* parent, const std::vector<SerialPortEntry>& entries,
                       const std::vector<std::string>& names, const std::optional<std::string>& current_port,
                       Dialogs& dialogs, std::function<void(const std::string&)> set_port)
    // A dialog of its parent: the window manager keeps it above the main
    // window, also when a message box over it closes.
    : QWidget(parent, Qt::Dialog), dialogs_(dialogs), set_port_(std::move(set_port)) {
    // Closing schedules the deletion for the event loop instead of doing it on the spot.
    // connect_selected and manual rely on this, as they still use set_port_ after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Select Control Deck Port");
    resize(420, 260);
    paint_bg(this, "BG");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 12);
    auto* heading = new QLabel("Select Control Deck COM Port", this);
    heading->setFont(make_font(UI_FAMILY, 12, "bold"));
    heading->setStyleSheet("color: white;");
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    layout->addSpacing(8);

    list_ = new QListWidget(this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setStyleSheet(q("QListWidget { background: " + color("SURFACE") + "; color: white; }"));
    list_->setFont(make_font(MONO_FAMILY, 10));
    std::vector<std::string> devices;
    for (const auto& e : entries) devices.push_back(e.device);
    // The plain names are used only when entries has nothing. Rows built from them carry no
    // description, since that is looked up in entries.
    if (devices.empty()) devices = names;
    if (devices.empty()) {
        // The leading parenthesis marks this row as not a device: connect_selected tests for it
        // and closes without setting a port.
        list_->addItem("(No serial ports detected)");
    } else {
        for (const auto& dev : devices) {
            std::string desc;
            // No break, so if a device is listed twice in entries the last description is the one
            // shown.
            for (const auto& e : entries)
                if (e.device == dev) desc = e.description;
            // connect_selected reads the device back out of this text, up to the first space. The
            // device therefore has to stay first, followed by a space, as in "COM4 - USB Serial".
            list_->addItem(q(desc.empty() ? dev : dev + " - " + desc));
            // Preselects the port in use, so Return or CONNECT picks it again without a click. If
            // it is not in the list, no row is selected here.
            if (current_port && *current_port == dev) {
                list_->setCurrentRow(list_->count() - 1);
                list_->scrollToItem(list_->currentItem());
            }
        }
    }
    layout->addWidget(list_, 1);
    // Return and Escape act on the window even while the list has the focus.
    list_->installEventFilter(this);
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem*) { guarded("port dialog connect", [this] { connect_selected(); }); });

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* connect_btn = flat_button(this, "CONNECT", "SUCCESS", "black");
    auto* manual_btn = flat_button(this, "MANUAL...", "SURFACE_LIGHT", "white");
    auto* cancel_btn = flat_button(this, "CANCEL", "SURFACE_LIGHT", "white");
    row->addStretch(1);
    row->addWidget(connect_btn);
    row->addWidget(manual_btn);
    row->addWidget(cancel_btn);
    row->addStretch(1);
    layout->addLayout(row);
    connect(connect_btn, &QPushButton::clicked, this,
            [this] { guarded("port dialog connect", [this] { connect_selected(); }); });
    connect(manual_btn, &QPushButton::clicked, this, [this] { guarded("port dialog manual", [this] { manual(); }); });
    connect(cancel_btn, &QPushButton::clicked, this, [this] { close(); });
}

// Shared by keyPressEvent and eventFilter, so the keys act the same wherever the focus is. True
// means the key was used up and must not be passed on; by then the dialog may already be closing.
bool PortDialog::handle_key(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        guarded("port dialog connect", [this] { connect_selected(); });
        return true;
    }
    if (key == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

void PortDialog::keyPressEvent(QKeyEvent* ev) {
    if (!handle_key(ev->key())) QWidget::keyPressEvent(ev);
}

// Filters key presses of the list alone. Keys that handle_key turns down go on to the list, so the
// arrow keys still move through the rows.
bool PortDialog::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == list_ && ev->type() == QEvent::KeyPress && handle_key(static_cast<QKeyEvent*>(ev)->key())) return true;
    return QWidget::eventFilter(obj, ev);
}

void PortDialog::connect_selected() {
    QListWidgetItem* item = list_->currentItem();
    // A list can have a current item that is not selected, so both are checked. Otherwise a row
    // that isn't highlighted could be taken as the choice.
    const std::string row = item && item->isSelected() ? item->text().toStdString() : std::string();
    // Having nothing selected, or only the placeholder row, counts as a cancel: the dialog closes
    // and the port stays as it was.
    if (row.empty() || row[0] == '(') {
        close();
        return;
    }
    // "COM4 - USB Serial" gives "COM4". A row without a description has no space, so find returns
    // npos and substr keeps the whole row.
    const std::string device = row.substr(0, row.find(' '));
    // A listed device that the normalizer turns down is still used as listed, because it came from
    // the port list and not from typing. manual() is stricter and refuses such a name.
    const auto normal = _normalize_serial_port(json(device));
    const std::string port = normal ? *normal : device;
    // The dialog is closed before the callback runs, so anything set_port_ shows does not appear
    // behind or beside it.
    close();
    set_port_(port);
}

// The dialog closes only once a valid port was entered. Cancelling the question, a blank answer or
// an invalid name all leave it open, with the list still available.
void PortDialog::manual() {
    const auto answer = dialogs_.ask_text("Control Deck Port", "Enter serial port (e.g. COM4):");
    if (!answer || trim(*answer).empty()) return;
    // trim above serves only the test for a blank answer; the normalizer gets the text exactly as
    // typed.
    const auto port = _normalize_serial_port(json(*answer));
    if (!port) {
        dialogs_.error("Control Deck Port", "Invalid serial port. Example: COM4");
        // The box's parent is the main window, which takes the focus back
        // when the box closes; the dialog stays open, so it comes back on top.
        raise();
        activateWindow();
        return;
    }
    close();
    set_port_(*port);
}

// ---------------------------------------------------------------- about box

AboutBox::AboutBox(QWidget* parent, const AppInfo& info) : QDialog(parent) {
    // The box frees itself on closing, so its creator must not delete it or keep a plain pointer
    // past that point.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(q("About " + info.name));
    setFixedSize(820, 700);
    setModal(true);
    paint_bg(this, "BG");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* header = new QWidget(this);
    paint_bg(header, "CHARCOAL");
    auto* hl = new QVBoxLayout(header);
    hl->setContentsMargins(14, 10, 14, 10);
    auto* line = new QFrame(header);
    line->setFixedHeight(2);
    line->setStyleSheet(q("background: " + color("P1") + ";"));
    hl->addWidget(line);
    hl->addWidget(label(header, q(info.name), make_font(UI_FAMILY, 16, "bold"), "TEXT"));
    hl->addWidget(label(header, q(info.subtitle), make_font(UI_FAMILY, 10), "TEXT_DIM"));
    hl->addSpacing(8);
    const std::string facts = "Version: " + info.semver + "   |   Channel: " + info.channel + "   |   Build: " +
                              info.build_date + " | Arch: " + info.arch + " | OS: " + info.os;
    auto* facts_lbl = label(header, q(facts), make_font(MONO_FAMILY, 9, "bold"), "SYS");
    facts_lbl->setObjectName("about_facts");
    hl->addWidget(facts_lbl);
    layout->addWidget(header);

    auto* body = new QWidget(this);
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(14, 12, 14, 12);
    auto* desc = label(body,
                       "Network-enabled arcade lighting and control platform for per-game profiles, controller "
                       "mapping, and synchronized GRB LED effects.",
                       make_font(UI_FAMILY, 10), "TEXT");
    desc->setWordWrap(true);
    desc->setMaximumWidth(770);
    bl->addWidget(desc);

    // Adds an empty titled group to the body, in call order, and returns it. The caller gives it a
    // layout of its own; title_key colours the caption only.
    const auto titled = [&](const QString& title, const std::string& title_key) {
        auto* box = new QGroupBox(title, body);
        box->setFont(make_font(UI_FAMILY, 9, "bold"));
        box->setStyleSheet(q("QGroupBox { background: " + color("CHARCOAL") + "; color: " + color(title_key) +
                             "; } QGroupBox::title { color: " + color(title_key) + "; }"));
        bl->addWidget(box);
        return box;
    };
    auto* caps = titled(" KEY CAPABILITIES ", "P1");
    auto* cl = new QVBoxLayout(caps);
    // The escapes are the UTF-8 bytes of a bullet, hence fromUtf8 below. The space after them also
    // ends the last hex escape, which would otherwise swallow a following letter such as the E of
    // "Emulator".
    for (const char* c : {"\xE2\x80\xA2 Per-Game Profiles", "\xE2\x80\xA2 Player 1 / System / Player 2 Zones",
                          "\xE2\x80\xA2 GRB LED Effects Engine", "\xE2\x80\xA2 Network Sync & Remote Nodes",
                          "\xE2\x80\xA2 Emulator / Game Mapping", "\xE2\x80\xA2 FX Editor",
                          "\xE2\x80\xA2 Controller Config"})
        cl->addWidget(label(caps, QString::fromUtf8(c), make_font(UI_FAMILY, 9), "TEXT"));

    auto* req = titled(" REQUIRED COMPONENTS ", "SYS");
    auto* rl = new QVBoxLayout(req);
    rl->addWidget(label(req, QString::fromUtf8("Lumora \xE2\x80\x94 REQUIRED"), make_font(UI_FAMILY, 10, "bold"), "TEXT"));
    // The values start in one column, whatever their names' widths.
    auto* values = new QGridLayout();
    values->setColumnStretch(1, 1);
    rl->addLayout(values);
    // Next free grid row, shared by the value_row calls: the three below take rows 0, 1 and 2.
    int rows = 0;
    // Makes a name and value pair and returns the value label, which reads "Checking..." until
    // show_detection fills it. The name, colon included, becomes the value label's object name.
    const auto value_row = [&](const QString& name, const QFont& font) {
        const int row = rows++;
        values->addWidget(label(req, name, make_font(UI_FAMILY, 8, "bold"), "TEXT_DIM"), row, 0);
        auto* v = label(req, "Checking...", font, "TEXT");
        v->setObjectName(name);
        values->addWidget(v, row, 1);
        return v;
    };
    status_ = value_row("Status:", make_font(UI_FAMILY, 9));
    version_ = value_row("Version:", make_font(UI_FAMILY, 9));
    location_ = value_row("Location:", make_font(MONO_FAMILY, 8));
    location_->setWordWrap(true);
    warning_ = label(req, "", make_font(UI_FAMILY, 9), "SYS");
    rl->addWidget(warning_);
    setup_ = flat_button(req, "Lumora Setup Info", "SURFACE_LIGHT", "white");
    // Hidden while detection is still running; show_detection brings it up only for a result
    // without Lumora.
    setup_->hide();
    rl->addWidget(setup_);
    layout->addWidget(body, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(14, 0, 14, 12);
    auto* lic = flat_button(this, "View License", "P1", "black");
    auto* notices = flat_button(this, "Third-Party Notices", "P1", "black");
    auto* copy = flat_button(this, "Copy System Info", "P1", "black");
    auto* close_btn = flat_button(this, "Close", "DANGER", "white");
    buttons->addWidget(lic);
    buttons->addWidget(notices);
    buttons->addWidget(copy);
    buttons->addStretch(1);
    buttons->addWidget(close_btn);
    layout->addLayout(buttons);
    // Takes the address of the callback member and not a copy, so a callback assigned after
    // construction is the one that runs, and one left unset makes the button do nothing. The
    // pointers lead into this box, which is also the connection's context, so they are not used
    // after it is gone.
    const auto call = [this](const char* what, std::function<void()>* fn) {
        return [this, what, fn] { guarded(what, [fn] { if (*fn) (*fn)(); }); };
    };
    connect(lic, &QPushButton::clicked, this, call("about: licence", &on_license));
    connect(notices, &QPushButton::clicked, this, call("about: notices", &on_notices));
    connect(copy, &QPushButton::clicked, this, call("about: copy system info", &on_copy));
    connect(setup_, &QPushButton::clicked, this, call("about: setup info", &on_setup_info));
    connect(close_btn, &QPushButton::clicked, this, &QDialog::close);
}

// Looks a button up by its caption, e.g. "Close", and gives null when none matches. The value
// labels have object names too, but the type in the search leaves them out.
QPushButton* AboutBox::button(const QString& text) const { return findChild<QPushButton*>(text); }

// Merges the new result into the stored one and redraws from that. The detected flag is always
// replaced, but version, path and note only when the new result has them: after a result with
// version 2.0, one without a version still shows 2.0.
void AboutBox::show_detection(const LumoraDetection& d) {
    result_.detected = d.detected;
    if (d.version) result_.version = d.version;
    if (d.path) result_.path = d.path;
    if (d.note) result_.note = d.note;
    status_->setText(result_.detected ? "Detected" : "Not Detected");
    version_->setText(q(result_.version.value_or("Unknown")));
    // An unknown location is shown as a dash, written as UTF-8 bytes, so the text goes through
    // fromUtf8.
    location_->setText(QString::fromUtf8(result_.path.value_or("\xE2\x80\x94").c_str()));
    // Both branches set the colour, the warning and the setup button, so a later call can turn the
    // display either way with nothing left over from the earlier one.
    if (result_.detected) {
        status_->setStyleSheet(q("color: " + color("SUCCESS") + ";"));
        warning_->setText("");
        setup_->hide();
    } else {
        status_->setStyleSheet(q("color: " + color("SYS") + ";"));
        warning_->setText("Lumora not detected. Lighting features will be unavailable.");
        setup_->show();
    }
}

// ---------------------------------------------------------------- text viewer

QDialog* show_text_viewer(QWidget* parent, const std::string& title, const std::string& text) {
    // Belongs to its parent and deletes itself on closing. The pointer returned is for finding or
    // tracking the window, not for deleting it.
    auto* w = new QDialog(parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(q(title));
    w->resize(860, 680);
    w->setModal(true);
    paint_bg(w, "BG");
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QWidget(w);
    paint_bg(header, "CHARCOAL");
    auto* hl = new QVBoxLayout(header);
    hl->setContentsMargins(10, 8, 10, 8);
    hl->addWidget(label(header, q(title), make_font(UI_FAMILY, 11, "bold"), "P1"));
    layout->addWidget(header);
    auto* area = new QPlainTextEdit(w);
    area->setObjectName("viewer_text");
    area->setReadOnly(true);
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    area->setFont(make_font(MONO_FAMILY, 10));
    area->setStyleSheet(q("QPlainTextEdit { background: " + color("SURFACE_LIGHT") + "; color: " + color("TEXT") +
                          "; padding: 10px 12px; }"));
    // Set as plain text, so angle brackets in a licence or notice show as written and are not read
    // as markup.
    area->setPlainText(QString::fromStdString(text));
    auto* inner = new QVBoxLayout();
    inner->setContentsMargins(10, 10, 10, 10);
    inner->addWidget(area, 1);
    auto* close_row = new QHBoxLayout();
    close_row->addStretch(1);
    auto* close_btn = flat_button(w, "Close", "SURFACE_LIGHT", "white");
    // At least ten digits wide in the button's own font, so the width follows the font size.
    close_btn->setMinimumWidth(close_btn->fontMetrics().horizontalAdvance('0') * 10);
    close_row->addWidget(close_btn);
    inner->addLayout(close_row);
    layout->addLayout(inner, 1);
    QObject::connect(close_btn, &QPushButton::clicked, w, &QDialog::close);
    // open() shows the dialog and returns at once, where exec() would wait for it to close. The
    // caller thus gets a pointer to a window that is still there.
    w->open();
    return w;
}

// A fixed text: the names and search order in it are not taken from the detection code, so a
// change there has to be repeated here by hand. The backslashes are doubled for the compiler and
// show up single.
std::string lumora_setup_info_text() {
    return "Lumora Setup Information\n"
           "\n"
           "Required artifact names (any one):\n"
           "- Lumora.exe\n"
           "- Lumora.dll\n"
           "- Lumora (without extension, outside Windows)\n"
           "\n"
           "Detection order:\n"
           "1) Configured Lumora path in app settings (if present)\n"
           "2) Same folder as Vexilon executable\n"
           "3) .\\tools\\Lumora\\\n"
           "4) %ProgramFiles%\\Lumora\\\n"
           "5) %LOCALAPPDATA%\\Lumora\\\n"
           "\n"
           "Recommended:\n"
           "- Place Lumora.exe beside Vexilon.exe\n"
           "- Or set an explicit Lumora path in app settings.";
}

}  // namespace vx::app
