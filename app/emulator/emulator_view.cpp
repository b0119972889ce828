/*
 * Builds the area that holds the virtual deck and the layout designer, and passes the tab's
 * requests on to the deck. Until build has run, or when the deck could not be made, there is no
 * deck object and requests to it do nothing. The catchlight setting lives in the deck, with a
 * local fallback while there is none; the button and the check box only display it and ask for
 * changes. A still preview goes out to the deck and sets a lock in the shared modes, while the
 * hardware snapshot goes the other way, gathered from the service and shared state.
 */
#include "emulator_view.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "AppState.hpp"
#include "EmulatorApp.hpp"
#include "LayoutDesigner.hpp"
#include "ModernButton.hpp"
#include "Theme.hpp"
#include "asset_path.hpp"
#include "emulator_widgets.hpp"
#include "external_game_files.hpp"
#include "fonts.hpp"
#include "guarded.hpp"
#include "service_connection.hpp"
#include "vyra_logic.hpp"
#include "vx/text.hpp"
#include "vx_theme.hpp"

namespace vx::app {

namespace {

constexpr const char* VIEW_BG = "#050d15";

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Only stores the makers; the deck and the designer are created in build.
EmulatorView::EmulatorView(TabHost& host, bool deck_modules, DeckMaker make_deck, DesignerMaker make_designer)
    : host_(host),
      state_(host.model()),
      deck_modules_(deck_modules),
      make_deck_(std::move(make_deck)),
      make_designer_(std::move(make_designer)) {}

// The container is held by a QPointer, which reads null if its Qt parent has already deleted it,
// so it is not deleted twice.
EmulatorView::~EmulatorView() {
    // The deck removes its own container; the designer's widgets call back
    // into it, so they go first.
    if (designer_container_) delete designer_container_.data();
    vyra_designer_.reset();
    vyra_emulator_.reset();
}

QWidget* EmulatorView::vyra_view_host() const { return view_host_; }
QComboBox* EmulatorView::vyra_view_combo() const { return view_combo_; }
ModernButton* EmulatorView::vyra_catchlight_btn() const { return catchlight_btn_; }
QCheckBox* EmulatorView::vyra_catchlight_check() const { return catchlight_check_; }

void EmulatorView::build(QWidget* view) {
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* top = new QWidget(view);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(emulator_caption(top, "VIEW:", color("TEXT_DIM"), 8));
    view_combo_ = new QComboBox(top);
    view_combo_->addItems({"EMULATOR", "DESIGNER"});
    view_combo_->setEditable(false);
    view_combo_->setFont(make_font(MONO_FAMILY, 9));
    view_combo_->setMinimumContentsLength(10);
    row->addWidget(view_combo_);
    row->addWidget(emulator_button(top, "SWITCH", 7, [this] { _vyra_switch_view(); }));
    row->addSpacing(8);
    catchlight_btn_ = emulator_button(top, "CATCHLIGHT ON", 13, [this] { _toggle_catchlight(); }, "SUCCESS");
    row->addWidget(catchlight_btn_);
    row->addSpacing(8);
    row->addStretch(1);
    row->addWidget(emulator_button(top, "QUIT", 7, [this] { host_.quit_now(); }, "DANGER"));
    col->addWidget(top);

    view_host_ = new QWidget(view);
    view_host_->setObjectName("vyra_view_host");
    // The object name in the selector limits the background to this widget, so child widgets do
    // not inherit it.
    view_host_->setStyleSheet(QString("QWidget#vyra_view_host { background: %1; }").arg(VIEW_BG));
    // The layout must exist before the deck and designer are built, because show_load_failure adds
    // its label to it.
    auto* host_layout = new QVBoxLayout(view_host_);
    host_layout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(view_host_, 1);
    col->addSpacing(4);

    if (deck_modules_) {
        build_deck_and_designer();
    } else {
        auto* l = emulator_caption(view_host_, "Vyra Emulator unavailable", "#ffffff", 10);
        l->setObjectName("vyra_unavailable");
        host_layout->addWidget(l, 0, Qt::AlignCenter);
    }
    // Runs last because the button was made before the deck, and its caption should show the
    // setting in force now.
    _update_catchlight_btn();
}

QCheckBox* EmulatorView::make_catchlight_check(QWidget* parent) {
    catchlight_check_ = new QCheckBox("Catchlight", parent);
    catchlight_check_->setFont(make_font(UI_FAMILY, 8));
    catchlight_check_->setStyleSheet(QString("color: %1;").arg(q(color("TEXT_DIM"))));
    // Set before the signal is connected, so the starting value does not toggle the deck.
    catchlight_check_->setChecked(vyra_emulator_ ? vyra_emulator_->catchlight_var() : true);
    QObject::connect(catchlight_check_, &QCheckBox::toggled, parent, [this](bool on) {
        // The button's caption follows only its own clicks.
        emulator_handler("Catchlight", [&] {
            if (!vyra_emulator_) return;
            vyra_emulator_->set_catchlight_var(on);
            vyra_emulator_->toggle_catchlight();
        });
    });
    return catchlight_check_;
}

// The failure is logged first so that the label can name the log file; with an empty path that
// part is left out.
void EmulatorView::show_load_failure(const std::string& what, const std::string& context, const std::string& failure) {
    const std::string log_path = host_._log_runtime_error(context, failure);
    std::string text = what + " failed to load:\n" + failure;
    if (!log_path.empty()) text += "\n\nSee: " + log_path;
    auto* l = new QLabel(q(text), view_host_);
    // The context text also chooses the object name. Anything other than exactly "EmulatorApp
    // init" is named as a designer failure, so the strings here and in build_deck_and_designer
    // must change together.
    l->setObjectName(context == "EmulatorApp init" ? "vyra_deck_failure" : "vyra_designer_failure");
    l->setFont(make_font(UI_FAMILY, 10, "bold"));
    l->setStyleSheet(QString("color: white; background: %1;").arg(VIEW_BG));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    view_host_->layout()->addWidget(l);
}

// Deck and designer have separate try blocks, so one can fail and the other still be used. If both
// fail, the host's layout holds two labels.
void EmulatorView::build_deck_and_designer() {
    // The asset folder is found as the parent of one file's path.
    const std::filesystem::path assets = asset_path("Consol.png").parent_path();
    try {
        vyra_emulator_ = make_deck_(view_host_, assets);
        // Carries over the setting kept while there was no deck.
        vyra_emulator_->set_catchlight_var(catchlight_fallback_);
    } catch (const std::exception& e) {
        // The deck may already be assigned when a later step throws. Resetting it keeps the rule
        // that a null pointer means no usable deck.
        vyra_emulator_.reset();
        show_load_failure("Emulator", "EmulatorApp init", e.what());
    } catch (...) {
        vyra_emulator_.reset();
        show_load_failure("Emulator", "EmulatorApp init", "unknown failure");
    }
    try {
        vyra_designer_ = make_designer_(view_host_, assets);
        designer_container_ = vyra_designer_->container();
        // The designer starts hidden and appears when the operator chooses DESIGNER and presses
        // SWITCH.
        if (designer_container_) designer_container_->hide();
    } catch (const std::exception& e) {
        vyra_designer_.reset();
        show_load_failure("Designer", "LayoutDesigner init", e.what());
    } catch (...) {
        vyra_designer_.reset();
        show_load_failure("Designer", "LayoutDesigner init", "unknown failure");
    }
}

bool EmulatorView::vyra_catchlight() const {
    return vyra_emulator_ ? vyra_emulator_->catchlight_var() : catchlight_fallback_;
}

void EmulatorView::_update_catchlight_btn() {
    if (!catchlight_btn_) return;
    const bool on = vyra_catchlight();
    ModernButtonOptions o;
    o.text = on ? "CATCHLIGHT ON" : "CATCHLIGHT OFF";
    catchlight_btn_->configure(o);
    catchlight_btn_->set_base_bg(color(on ? "SUCCESS" : "SURFACE_LIGHT"));
}

// With a deck and the setting on, a click computes false, hands it to the deck, unticks the box
// and turns the caption to CATCHLIGHT OFF. Without a deck only the fallback and the button change.
void EmulatorView::_toggle_catchlight() {
    const bool on = !vyra_catchlight();
    if (vyra_emulator_) {
        vyra_emulator_->set_catchlight_var(on);
        guarded("catchlight toggle", [this] { vyra_emulator_->toggle_catchlight(); });
    } else {
        catchlight_fallback_ = on;
    }
    if (catchlight_check_ && vyra_emulator_) {
        // Without the blocker, setChecked would emit toggled and the box's handler would call the
        // deck's toggle_catchlight a second time.
        const QSignalBlocker block(catchlight_check_);
        catchlight_check_->setChecked(on);
    }
    _update_catchlight_btn();
}

// Changing the combo box does nothing by itself; its text is read when SWITCH is pressed.
void EmulatorView::_vyra_switch_view() {
    if (!vyra_emulator_ && !vyra_designer_) return;
    QWidget* deck = vyra_emulator_ ? vyra_emulator_->container() : nullptr;
    QWidget* designer = vyra_designer_ ? vyra_designer_->container() : nullptr;
    if (view_combo_ && view_combo_->currentText() == "DESIGNER") {
        if (deck) deck->hide();
        if (designer) designer->show();
        return;
    }
    if (designer) designer->hide();
    if (deck) deck->show();
    // The environment is loaded again on every SWITCH to the deck, even if the deck was already
    // showing.
    if (vyra_emulator_) guarded("deck reload on SWITCH", [this] { vyra_emulator_->load_environment(); });
}

json EmulatorView::_vyra_hw_snapshot() {
    HwSnapshotInputs in;
    auto* cab = state_.service.cab.get();
    in.has_client = cab != nullptr;
    // Without a client the other inputs keep their defaults, and cab must not be used below this
    // point.
    if (!in.has_client) return vyra_hw_snapshot(in);
    in.live = _lumora_live_led_snapshot(state_, vyra_led_ids(), false, 0.12, 0.12);
    in.static_preview_lock = state_.modes.vyra_static_preview_lock;
    in.animating = state_.modes.animating;
    in.attract_active = state_.modes.attract_active;
    // Effects count as live only when they are enabled and an engine exists.
    in.effects_live = state_.effects.enabled && state_.effects.effects_engine != nullptr;
    in.led_state = &state_.deck.led_state;
    in.pixels = cab->pixels();
    return vyra_hw_snapshot(in);
}

// Looks up the colours under the trimmed, lower-case key, so " PacMan " and "pacman" find the same
// ones.
void EmulatorView::_vyra_preview_from_rom(const std::string& rom_key) {
    _vyra_preview_from_rom(rom_key, _effective_controls_for_rom(state_, to_lower(trim(rom_key))).first);
}

void EmulatorView::_vyra_preview_from_rom(const std::string& rom_key, const json& controls) {
    const std::string rom = to_lower(trim(rom_key));
    // The lock and the last ROM are set before the deck is tested, so the game card can still
    // learn which game was previewed when there is no deck. The lock also goes into
    // _vyra_hw_snapshot, and nothing in this class releases it.
    state_.modes.vyra_static_preview_lock = true;
    vyra_last_rom_ = rom;
    if (!vyra_emulator_) return;
    guarded("EMULATOR tab: still preview",
            [&] { vyra_emulator_->show_still_preview(rom, vyra_static_snapshot(controls)); });
}

// --- the deck as other tabs reach it ---

bool EmulatorView::virtual_deck_on_screen() const {
    // Qt reports a widget as not visible when one of its parents is hidden, too.
    return vyra_emulator_ && vyra_emulator_->canvas() && vyra_emulator_->canvas()->isVisible();
}

void EmulatorView::apply_snapshot(const json& snapshot) {
    if (!vyra_emulator_) return;
    // An empty object is a request to pull the state from the hardware, not a picture without
    // lights. A null value is not an object and goes to the deck as it is.
    if (snapshot.is_object() && snapshot.empty()) vyra_emulator_->_sync_from_hw_state();
    else vyra_emulator_->apply_snapshot(snapshot);
}

void EmulatorView::trigger_event(const std::string& event, bool deck_only) {
    if (vyra_emulator_) vyra_emulator_->trigger_event(event, deck_only);
}

void EmulatorView::_stop_pulse_loop() {
    if (vyra_emulator_) vyra_emulator_->_stop_pulse_loop();
}

// Gives an empty list without a deck. _vyra_hw_snapshot uses these ids to ask for the live
// colours.
std::vector<std::string> EmulatorView::vyra_led_ids() const {
    std::vector<std::string> ids;
    if (vyra_emulator_)
        for (const auto& [id, led] : vyra_emulator_->leds()) ids.push_back(id);
    return ids;
}

// Calls the deck directly because this class's own apply_snapshot would take the empty object as a
// request to sync from the hardware.
void EmulatorView::_vyra_unlight_leds() {
    // An empty snapshot leaves every LED without a colour, on screen only.
    if (vyra_emulator_) vyra_emulator_->apply_snapshot(json::object());
}

}  // namespace vx::app
