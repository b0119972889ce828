#include "EmulatorTab.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "EmulatorApp.hpp"
#include "LayoutDesigner.hpp"
#include "ModernButton.hpp"
#include "Theme.hpp"
#include "asset_path.hpp"
#include "fonts.hpp"
#include "guarded.hpp"
#include "service_connection.hpp"
#include "vx_theme.hpp"

namespace vx::app {

namespace {

constexpr const char* VIEW_BG = "#050d15";
constexpr int VIEW_MIN_HEIGHT = 280;

QString q(const std::string& s) { return QString::fromStdString(s); }

QLabel* caption(QWidget* parent, const std::string& text, const std::string& colour, int points, bool bold = true) {
    auto* l = new QLabel(q(text), parent);
    l->setFont(make_font(UI_FAMILY, points, bold ? "bold" : ""));
    l->setStyleSheet(QString("color: %1; background: transparent;").arg(q(colour)));
    return l;
}

}  // namespace

EmulatorTab::EmulatorTab(TabHost& host, bool deck_modules) : AppTab(host), deck_modules_(deck_modules) {}

EmulatorTab::~EmulatorTab() {
    // The deck removes its own container; the designer's widgets call back
    // into it, so they go first.
    if (designer_container_) delete designer_container_.data();
    vyra_designer_.reset();
    vyra_emulator_.reset();
}

void EmulatorTab::handler(const char* what, const std::function<void()>& work) {
    guarded(std::string("EMULATOR tab: ") + what, work);
}

ModernButton* EmulatorTab::button(QWidget* parent, const std::string& text, int width, std::function<void()> action,
                                  const std::string& bg_key, const std::string& fg) {
    ModernButtonOptions o;
    o.text = text;
    o.bg = bg_key.empty() || bg_key[0] == '#' ? bg_key : color(bg_key);
    o.fg = fg;
    o.width = width;
    o.font = make_font(UI_FAMILY, 8, "bold");
    const std::string name = text;
    o.command = [this, name, action = std::move(action)] { handler(name.c_str(), action); };
    return new ModernButton(parent, o);
}

void EmulatorTab::build(QWidget* frame) {
    AppTab::build(frame);
    auto* outer = frame->layout() ? frame->layout() : new QVBoxLayout(frame);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* wrap = new QWidget(frame);
    wrap->setObjectName("vyra_wrap");
    wrap->setStyleSheet(QString("QWidget#vyra_wrap { background: %1; }").arg(q(color("BG"))));
    outer->addWidget(wrap);
    auto* body = new QGridLayout(wrap);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    auto* view = new QFrame(wrap);
    view->setObjectName("vyra_view");
    view->setStyleSheet(QString("QFrame#vyra_view { background: %1; }").arg(VIEW_BG));
    // The deck picture is what gives way at the 720-pixel minimum: the cards
    // and the tools row below it keep their heights.
    view->setMinimumHeight(VIEW_MIN_HEIGHT);
    view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    body->addWidget(view, 0, 0);
    body->setRowStretch(0, 1);
    body->setRowMinimumHeight(0, VIEW_MIN_HEIGHT);
    build_view_area(view);
    // A profile applied elsewhere shows on this deck as a still preview.
    QObject::connect(&host_.events(), &AppEvents::deck_preview_requested, view, [this](const std::string& rom) {
        if (has_virtual_deck()) handler("still preview", [&] { _vyra_preview_from_rom(rom); });
    });

    auto* loader = new QWidget(wrap);
    auto* cards = new QHBoxLayout(loader);
    cards->setContentsMargins(0, 4, 0, 0);
    cards->setSpacing(10);
    cards->addWidget(build_load_game_card(loader), 1);
    cards->addWidget(build_assets_card(loader), 1);
    body->addWidget(loader, 1, 0);

    auto* strip = new QFrame(wrap);
    strip->setObjectName("vyra_tools");
    strip->setStyleSheet("QFrame#vyra_tools { background: black; }");
    strip->setFixedHeight(48);
    new QHBoxLayout(strip);
    host_._build_tools_buttons(strip, false, true);
    body->addWidget(strip, 2, 0);

    vyra_last_rom_.reset();
    state_.modes.vyra_static_preview_lock = false;
    _vyra_refresh_emulator_assets_panel();

    // The window's reference refresh announces changed libraries; the lists
    // of the assets card follow them.
    QObject::connect(&host_.events(), &AppEvents::libraries_changed, wrap, [this](const std::string&) {
        handler("reference lists", [this] {
            _vyra_refresh_button_map_list();
            _vyra_refresh_effect_list();
            _vyra_refresh_animation_list();
        });
        handler("event assignments", [this] { _vyra_refresh_event_assignment_list(); });
    });
}

// --- view area ---

void EmulatorTab::build_view_area(QWidget* view) {
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* top = new QWidget(view);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(caption(top, "VIEW:", color("TEXT_DIM"), 8));
    view_combo_ = new QComboBox(top);
    view_combo_->addItems({"EMULATOR", "DESIGNER"});
    view_combo_->setEditable(false);
    view_combo_->setFont(make_font(MONO_FAMILY, 9));
    view_combo_->setMinimumContentsLength(10);
    row->addWidget(view_combo_);
    row->addWidget(button(top, "SWITCH", 7, [this] { _vyra_switch_view(); }));
    row->addSpacing(8);
    catchlight_btn_ = button(top, "CATCHLIGHT ON", 13, [this] { _toggle_catchlight(); }, "SUCCESS");
    row->addWidget(catchlight_btn_);
    row->addSpacing(8);
    row->addStretch(1);
    row->addWidget(button(top, "QUIT", 7, [this] { host_.quit_now(); }, "DANGER"));
    col->addWidget(top);

    view_host_ = new QWidget(view);
    view_host_->setObjectName("vyra_view_host");
    view_host_->setStyleSheet(QString("QWidget#vyra_view_host { background: %1; }").arg(VIEW_BG));
    auto* host_layout = new QVBoxLayout(view_host_);
    host_layout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(view_host_, 1);
    col->addSpacing(4);

    if (deck_modules_) {
        build_deck_and_designer();
    } else {
        auto* l = caption(view_host_, "Vyra Emulator unavailable", "#ffffff", 10);
        l->setObjectName("vyra_unavailable");
        host_layout->addWidget(l, 0, Qt::AlignCenter);
    }
    _update_catchlight_btn();
}

std::unique_ptr<EmulatorApp> EmulatorTab::make_virtual_deck(QWidget* host, const std::filesystem::path& assets) {
    HwSet hw_set = [this](const std::string& id, const Rgb& rgb) {
        if (auto* c = state_.service.cab.get()) c->set(id, json::array({rgb[0], rgb[1], rgb[2]}));
    };
    HwSetAll hw_set_all = [this](const Rgb& rgb) {
        if (auto* c = state_.service.cab.get()) c->set_all(json::array({rgb[0], rgb[1], rgb[2]}));
    };
    HwShow hw_show = [this] {
        if (auto* c = state_.service.cab.get()) c->show();
    };
    auto deck = std::make_unique<EmulatorApp>(host, state_.paths.game_db_path, assets, 1320, false, std::move(hw_set),
                                              std::move(hw_set_all), std::move(hw_show),
                                              [this] { return host_.is_connected(); },
                                              [this] { return _vyra_hw_snapshot(); }, false);
    deck->set_game_record_source([this](const std::string& rom) { return state_.games.db().value(rom, json()); });
    return deck;
}

std::unique_ptr<LayoutDesigner> EmulatorTab::make_designer(QWidget* host, const std::filesystem::path& assets) {
    auto designer = std::make_unique<LayoutDesigner>(host, host_.dialogs(), assets, 1320, false,
                                                     [this] { return host_.is_connected(); });
    designer->model().set_save_queue(state_.saves.get());
    return designer;
}

void EmulatorTab::show_load_failure(const std::string& what, const std::string& context, const std::string& failure) {
    const std::string log_path = host_._log_runtime_error(context, failure);
    std::string text = what + " failed to load:\n" + failure;
    if (!log_path.empty()) text += "\n\nSee: " + log_path;
    auto* l = new QLabel(q(text), view_host_);
    l->setObjectName(context == "EmulatorApp init" ? "vyra_deck_failure" : "vyra_designer_failure");
    l->setFont(make_font(UI_FAMILY, 10, "bold"));
    l->setStyleSheet(QString("color: white; background: %1;").arg(VIEW_BG));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    view_host_->layout()->addWidget(l);
}

void EmulatorTab::build_deck_and_designer() {
    const std::filesystem::path assets = asset_path("Consol.png").parent_path();
    try {
        vyra_emulator_ = make_virtual_deck(view_host_, assets);
        vyra_emulator_->set_catchlight_var(catchlight_fallback_);
    } catch (const std::exception& e) {
        vyra_emulator_.reset();
        show_load_failure("Emulator", "EmulatorApp init", e.what());
    } catch (...) {
        vyra_emulator_.reset();
        show_load_failure("Emulator", "EmulatorApp init", "unknown failure");
    }
    try {
        vyra_designer_ = make_designer(view_host_, assets);
        designer_container_ = vyra_designer_->container();
        if (designer_container_) designer_container_->hide();
    } catch (const std::exception& e) {
        vyra_designer_.reset();
        show_load_failure("Designer", "LayoutDesigner init", e.what());
    } catch (...) {
        vyra_designer_.reset();
        show_load_failure("Designer", "LayoutDesigner init", "unknown failure");
    }
}

bool EmulatorTab::vyra_catchlight() const {
    return vyra_emulator_ ? vyra_emulator_->catchlight_var() : catchlight_fallback_;
}

void EmulatorTab::_update_catchlight_btn() {
    if (!catchlight_btn_) return;
    const bool on = vyra_catchlight();
    ModernButtonOptions o;
    o.text = on ? "CATCHLIGHT ON" : "CATCHLIGHT OFF";
    catchlight_btn_->configure(o);
    catchlight_btn_->set_base_bg(color(on ? "SUCCESS" : "SURFACE_LIGHT"));
}

void EmulatorTab::_toggle_catchlight() {
    const bool on = !vyra_catchlight();
    if (vyra_emulator_) {
        vyra_emulator_->set_catchlight_var(on);
        guarded("catchlight toggle", [this] { vyra_emulator_->toggle_catchlight(); });
    } else {
        catchlight_fallback_ = on;
    }
    if (catchlight_check_ && vyra_emulator_) {
        const QSignalBlocker block(catchlight_check_);
        catchlight_check_->setChecked(on);
    }
    _update_catchlight_btn();
}

void EmulatorTab::_vyra_switch_view() {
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
    if (vyra_emulator_) guarded("deck reload on SWITCH", [this] { vyra_emulator_->load_environment(); });
}

json EmulatorTab::_vyra_hw_snapshot() {
    HwSnapshotInputs in;
    auto* cab = state_.service.cab.get();
    in.has_client = cab != nullptr;
    if (!in.has_client) return vyra_hw_snapshot(in);
    in.live = _lumora_live_led_snapshot(state_, vyra_led_ids(), false, 0.12, 0.12);
    in.static_preview_lock = state_.modes.vyra_static_preview_lock;
    in.animating = state_.modes.animating;
    in.attract_active = state_.modes.attract_active;
    in.effects_live = state_.effects.enabled && state_.effects.effects_engine != nullptr;
    in.led_state = &state_.deck.led_state;
    in.pixels = cab->pixels();
    return vyra_hw_snapshot(in);
}

// --- the deck as other tabs reach it ---

bool EmulatorTab::has_virtual_deck() const { return vyra_emulator_ != nullptr; }
bool EmulatorTab::virtual_deck_on_screen() const {
    return vyra_emulator_ && vyra_emulator_->canvas() && vyra_emulator_->canvas()->isVisible();
}

void EmulatorTab::apply_snapshot(const json& snapshot) {
    if (!vyra_emulator_) return;
    if (snapshot.is_object() && snapshot.empty()) vyra_emulator_->_sync_from_hw_state();
    else vyra_emulator_->apply_snapshot(snapshot);
}

void EmulatorTab::trigger_event(const std::string& event, bool deck_only) {
    if (vyra_emulator_) vyra_emulator_->trigger_event(event, deck_only);
}

void EmulatorTab::_stop_pulse_loop() {
    if (vyra_emulator_) vyra_emulator_->_stop_pulse_loop();
}

std::vector<std::string> EmulatorTab::vyra_led_ids() const {
    std::vector<std::string> ids;
    if (vyra_emulator_)
        for (const auto& [id, led] : vyra_emulator_->leds()) ids.push_back(id);
    return ids;
}

void EmulatorTab::_vyra_unlight_leds() {
    // An empty snapshot leaves every LED without a colour, on screen only.
    if (vyra_emulator_) vyra_emulator_->apply_snapshot(json::object());
}

}  // namespace vx::app
