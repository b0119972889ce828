// The VEXILON tab's game library panel: the searchable title list, the
// details of the selected game, and NEW GAME, ASSIGN MAP, IMPORT, EXPORT and
// SAVE MAP. What a selection shows is game_library's; this file shows it.

#include <algorithm>

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "DeckTab.hpp"
#include "Dialogs.hpp"
#include "ModernButton.hpp"
#include "Theme.hpp"
#include "fonts.hpp"
#include "game_db_save.hpp"
#include "game_library.hpp"
#include "game_transfer.hpp"
#include "guarded.hpp"
#include "keymap_save.hpp"
#include "game_list_model.hpp"
#include "led_state.hpp"
#include "vx/game_db.hpp"
#include "vx/text.hpp"
#include "wrap_row.hpp"

namespace vx::app {

namespace {

// Runs `fn` on every key released in the watched widget.
class KeyReleaseFilter : public QObject {
public:
    KeyReleaseFilter(QObject* parent, std::function<void()> fn) : QObject(parent), fn_(std::move(fn)) {}
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::KeyRelease) guarded("game search key", fn_);
        return QObject::eventFilter(obj, ev);
    }

private:
    std::function<void()> fn_;
};

QLabel* text_label(QWidget* parent, const std::string& text, const std::string& fg, const QFont& font) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setFont(font);
    label->setStyleSheet(QString("color: %1; background: transparent;").arg(QString::fromStdString(fg)));
    return label;
}

// A detail value wraps at this width.
constexpr int VALUE_WRAP_WIDTH = 220;

struct DetailRow {
    const char* caption;
    const char* key;
};
constexpr DetailRow CATALOG_ROWS[] = {{"Title", "catalog_title"},          {"Vendor/Dev", "catalog_developer"},
                                      {"Year", "catalog_year"},            {"Genre", "catalog_genre"},
                                      {"Platform/Rec", "catalog_platform"}, {"Rank", "catalog_rank"}};
constexpr DetailRow PROFILE_ROWS[] = {{"ROM Key", "profile_rom"},          {"Controller", "profile_controller"},
                                      {"Policy", "profile_policy"},        {"Colors", "profile_colors"},
                                      {"Default FX", "profile_default_fx"}, {"Events", "profile_events"},
                                      {"Status", "profile_status"}};

const json& map_of(const json& obj, const char* key) {
    static const json empty = json::object();
    if (!obj.is_object()) return empty;
    auto it = obj.find(key);
    return it != obj.end() && it->is_object() ? *it : empty;
}

}  // namespace

void DeckTab::build_game_db_panel(int column) {
    auto* border = new QWidget(container_);
    border->setObjectName("game_library_panel");
    border->setAutoFillBackground(true);
    QPalette pal = border->palette();
    pal.setColor(QPalette::Window, QColor("#FFFFFF"));
    border->setPalette(pal);
    auto* border_layout = new QVBoxLayout(border);
    border_layout->setContentsMargins(2, 2, 2, 2);
    auto* panel = new QWidget(border);
    panel->setAutoFillBackground(true);
    pal.setColor(QPalette::Window, QColor(QString::fromStdString(color("CHARCOAL"))));
    panel->setPalette(pal);
    border_layout->addWidget(panel);
    auto* columns = new QGridLayout(panel);
    columns->setContentsMargins(10, 10, 10, 10);
    columns->setHorizontalSpacing(8);
    columns->setColumnStretch(0, 3);
    columns->setColumnStretch(1, 2);
    // 5 pixels of horizontal and 10 of vertical spacing around the panel.
    auto* place = new QWidget(container_);
    auto* place_layout = new QVBoxLayout(place);
    place_layout->setContentsMargins(5, 10, 5, 10);
    place_layout->addWidget(border);
    grid_->addWidget(place, 0, column);

    // Library column.
    auto* library = new QWidget(panel);
    auto* lib_layout = new QVBoxLayout(library);
    lib_layout->setContentsMargins(0, 0, 0, 0);
    lib_layout->setSpacing(6);
    lib_layout->addWidget(text_label(library, "GAME LIBRARY", color("SUCCESS"), make_font(UI_FAMILY, 9, "bold")));

    game_search = new QLineEdit(library);
    game_search->setObjectName("game_search");
    game_search->setFont(make_font(MONO_FAMILY, 9));
    host_.theme()._style_search_entry(game_search, "main");
    game_search->installEventFilter(new KeyReleaseFilter(game_search, [this] { _refresh_game_list(true); }));
    lib_layout->addWidget(game_search);

    // The catalogue rows this list shows are the model's: built when the
    // database was read, after the external game files.
    game_list = new GameListView(GameListModel::of(state_, host_.events()), GameListFilter::Shows::titles, library);
    game_list->setObjectName("game_list");
    game_list->setFont(make_font(UI_FAMILY, 9));
    game_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    host_.theme()._apply_listbox_theme(game_list, "main");
    host_.theme()._style_scrollbar(game_list->verticalScrollBar());
    QObject::connect(game_list, &GameListView::picked, game_list,
                     [this] { guarded("game list selection", [this] { _on_game_select(); }); });
    // A game picked in any list, this one included, is highlighted here and
    // its details shown; a selected game that is gone leaves no details behind.
    QObject::connect(&host_.events(), &AppEvents::game_selected, game_list,
                     [this](const std::string& rom, const std::string&, const json& record, const json& controls) {
                         if (rom.empty()) guarded("VEXILON list: the selected game is gone", [&] { show_no_game(); });
                         else guarded("VEXILON list: the selected game", [&] { show_selected_game(rom, record, controls); });
                     });
    lib_layout->addWidget(game_list, 1);

    // One row where the column has the room; a narrow column (the details
    // beside it taking the width their texts need) continues it below.
    auto* buttons_row = new QWidget(library);
    auto* row_layout = new WrapRow(buttons_row, 6);
    const QFont button_font = make_font(UI_FAMILY, 8, "bold");
    const auto add_button = [&](const char* name, const char* text, int width, const std::string& bg,
                                const std::string& fg, std::function<void()> fn) {
        ModernButtonOptions o;
        o.text = text;
        o.width = width;
        o.bg = bg;
        o.fg = fg;
        o.font = button_font;
        o.command = [text, fn = std::move(fn)] { guarded(text, fn); };
        auto* b = new ModernButton(buttons_row, o);
        b->setObjectName(name);
        row_layout->addWidget(b);
    };
    add_button("game_new", "NEW GAME", 12, color("SURFACE_LIGHT"), "#FFFFFF", [this] { new_game_entry(); });
    add_button("game_assign", "ASSIGN MAP", 12, color("SYS"), "#000000", [this] { save_game_entry(); });
    add_button("game_import", "IMPORT", 8, color("SURFACE_LIGHT"), "#FFFFFF", [this] { game_import(host_, alive()); });
    add_button("game_export", "EXPORT", 8, color("SURFACE_LIGHT"), "#FFFFFF", [this] {
        std::optional<std::string> selected;
        if (game_list && game_list->selected_row() >= 0) selected = game_list->selected_rom();
        game_export(host_, game_list != nullptr, selected);
    });
    add_button("game_save_map", "SAVE MAP", 9, color("SURFACE_LIGHT"), "#FFFFFF",
               [this] { save_keymap_from_vexilon(host_); });
    lib_layout->addWidget(buttons_row);
    columns->addWidget(library, 0, 0);

    // Details column.
    auto* details = new QWidget(panel);
    auto* det_layout = new QVBoxLayout(details);
    det_layout->setContentsMargins(0, 0, 0, 0);
    det_layout->setSpacing(2);
    det_layout->addWidget(text_label(details, "DETAILS", color("SUCCESS"), make_font(UI_FAMILY, 9, "bold")));
    game_detail_vars = initial_game_detail_vars();
    const QFont caption_font = make_font(UI_FAMILY, 8, "bold");
    const QFont value_font = make_font(UI_FAMILY, 8);
    const int caption_width = QFontMetrics(caption_font).horizontalAdvance(QString(12, QChar('0')));
    value_least_width_ = caption_width;
    const auto add_rows = [&](const char* heading, const auto& rows) {
        det_layout->addWidget(text_label(details, heading, color("P1"), caption_font));
        for (const DetailRow& r : rows) {
            auto* line = new QWidget(details);
            auto* line_layout = new QHBoxLayout(line);
            line_layout->setContentsMargins(0, 0, 0, 0);
            line_layout->setSpacing(0);
            QLabel* caption = text_label(line, std::string(r.caption) + ":", color("TEXT_DIM"), caption_font);
            caption->setFixedWidth(caption_width);
            caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            line_layout->addWidget(caption);
            QLabel* value = text_label(line, game_detail_vars[r.key].get<std::string>(), color("TEXT"), value_font);
            value->setObjectName(QString("detail_") + r.key);
            value->setWordWrap(true);
            value->setMaximumWidth(VALUE_WRAP_WIDTH);
            value->setMinimumWidth(caption_width);
            value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            line_layout->addWidget(value, 1);
            game_detail_labels[r.key] = value;
            det_layout->addWidget(line);
        }
    };
    add_rows("CATALOG", CATALOG_ROWS);
    det_layout->addSpacing(6);
    auto* rule = new QWidget(details);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QString("background: %1;").arg(QString::fromStdString(color("SURFACE_LIGHT"))));
    det_layout->addWidget(rule);
    det_layout->addSpacing(6);
    add_rows("PROFILE", PROFILE_ROWS);
    det_layout->addStretch(1);
    columns->addWidget(details, 0, 1);

    // Start-up ends with the first title selected and loaded.
    _refresh_game_list(true);
}

void DeckTab::_refresh_game_list(bool autoselect) {
    if (!game_list) return;
    game_list->set_search(game_search ? game_search->text().toStdString() : std::string());
    if (!autoselect || game_list->filter().count() == 0) return;
    game_list->select_row(0);
    _on_game_select();
}

// The pick: the selection loads the game's colours into the LED state, once,
// and every list (this one too) shows it.
void DeckTab::_on_game_select() {
    if (!game_list) return;
    if (const CatalogRow* row = game_list->selected_game()) host_.select_game(_row_rom_key(*row), "main");
}

void DeckTab::show_selected_game(const std::string& rom, const json& record, const json& controls) {
    if (!game_list || !select_game_in(*game_list, rom, [this] { clear_game_search(); })) return;
    const CatalogRow* row = game_list->selected_game();
    if (!row) return;
    const GameSelection s = describe_game_selection(state_, *row, rom, record, controls);
    show_game_details(s.detail_vars);
    _set_controller_mode(s.controller_mode);
}

void DeckTab::show_game_details(const json& vars) {
    game_detail_vars = vars;
    for (const auto& [key, label] : game_detail_labels) {
        if (!label) continue;
        const QString text = QString::fromStdString(game_detail_vars.value(key, std::string()));
        label->setText(text);
        // A value wraps at its spaces only (an event list after each item),
        // so the column is as wide as its widest word, up to the wrap width;
        // a longer word without a space is cut there rather than widen the
        // card row past the window's 1280-pixel minimum.
        int widest = 0;
        for (const QString& word : text.split(' ', Qt::SkipEmptyParts))
            widest = std::max(widest, label->fontMetrics().horizontalAdvance(word) + 2);
        label->setMinimumWidth(std::clamp(widest, value_least_width_, VALUE_WRAP_WIDTH));
    }
}

void DeckTab::show_no_game() {
    if (!game_list) return;
    forget_game_in(*game_list, [this] { clear_game_search(); });
    show_game_details(initial_game_detail_vars());
    _set_controller_mode("UNKNOWN");
}

void DeckTab::_set_controller_mode(const std::string& mode) {
    current_controller_mode = mode.empty() ? "UNKNOWN" : mode;
    for (const char* card : {"P1", "P2"}) {
        auto it = player_mode_labels.find(card);
        if (it != player_mode_labels.end() && it->second)
            it->second->setText(QString::fromStdString("MODE: " + current_controller_mode));
    }
}

void DeckTab::new_game_entry() {
    host_.select_tab("gm");
    Q_EMIT host_.events().new_game_requested();
}

void DeckTab::save_game_entry() {
    Dialogs& dialogs = host_.dialogs();
    if (!game_list) {
        dialogs.information("Save Game", "Game list is not available.");
        return;
    }
    const CatalogRow* row = game_list->selected_game();
    if (!row && game_list->selected_row() < 0) row = state_.games.rows.find_by_rom(to_lower(trim(state_.games.selected_rom())));
    if (!row) {
        dialogs.information("Save Game", "Select a game to save overrides.");
        return;
    }
    const std::string rom = _row_rom_key(*row);
    const Dialogs::Answer answer = dialogs.ask_yes_no_cancel(
        "Save Override", "Enable override for this game?\nYes = override on, No = override off, Cancel = abort.");
    if (answer == Dialogs::Answer::cancel) return;

    // The deck's map and the switch, and nothing else of the record: the
    // override texts, the profile and the metadata stay as they are. The
    // GAME MANAGER editor follows the written record like every view.
    const json::json_pointer root;
    RecordChange change{rom, {}};
    for (auto [path, value] : {std::pair{root / "controls", led::_collect_controls_from_led_state(state_.deck.led_state)},
                               std::pair{root / "modulation", led::_collect_modulation_from_led_state(state_.deck.led_state)},
                               std::pair{root / "override_enabled", json(answer == Dialogs::Answer::yes)}}) {
        FieldChange f;
        f.path = std::move(path);
        f.value = std::move(value);
        change.fields.push_back(std::move(f));
    }
    write_game_change(host_, alive(), std::move(change), false, [this](GameCatalogue::ChangeResult& saved) {
        host_.dialogs().information("Saved", "Game '" + saved.key + "' saved.");
    });
}

}  // namespace vx::app
