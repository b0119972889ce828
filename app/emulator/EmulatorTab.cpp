/*
 * Assembles the emulator tab from a view and two cards, and passes calls from outside on to them.
 * The constructor creates the parts and ties them together with callbacks; build() then makes
 * their widgets in a three-row grid with the view on top, the cards below it and the tools strip
 * last. A pick on the game card comes back through the tab as a preview request to the view, while
 * animation steps from the assets card leave as an AppEvents signal. The callbacks capture the
 * tab's raw this, so the parts must not outlive it.
 */
#include "EmulatorTab.hpp"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "EmulatorApp.hpp"
#include "LayoutDesigner.hpp"
#include "Theme.hpp"
#include "emulator_widgets.hpp"
#include "guarded.hpp"
#include "service_connection.hpp"
#include "vx_theme.hpp"

namespace vx::app {

namespace {

// The deck view's background.
constexpr const char* VIEW_BG = "#050d15";
constexpr int VIEW_MIN_HEIGHT = 280;

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

EmulatorTab::EmulatorTab(TabHost& host, bool deck_modules) : AppTab(host) {
    // The two factories are virtual and are reached through this, so a derived class's override is
    // used when the view calls them after construction. Called while this constructor runs, they
    // would still resolve to the versions defined here.
    view_ = std::make_unique<EmulatorView>(
        host, deck_modules,
        [this](QWidget* view_host, const std::filesystem::path& assets) { return make_virtual_deck(view_host, assets); },
        [this](QWidget* view_host, const std::filesystem::path& assets) { return make_designer(view_host, assets); });
    // The assets card asks for the shown game, but the game card does not exist yet. The callback
    // therefore reads game_card_ at the time of the call, and must not be called before the
    // constructor has finished.
    assets_card_ = std::make_unique<EmulatorAssetsCard>(
        host, [this] { return game_card_->shown_rom(); },
        [this](const json& steps, const std::string& event) {
            Q_EMIT host_.events().animation_sequence_requested(steps, event);
        });
    // Created last because it takes references to the other two parts. A pick without controls
    // arrives as a null pointer and goes to the one-argument preview.
    game_card_ = std::make_unique<EmulatorGameCard>(host, *view_, *assets_card_,
                                                    [this](const std::string& rom, const json* controls) {
                                                        if (controls) _vyra_preview_from_rom(rom, *controls);
                                                        else _vyra_preview_from_rom(rom);
                                                    });
}

EmulatorTab::~EmulatorTab() {
    // The deck and the designer go while the cards that reach them still stand.
    view_.reset();
}

void EmulatorTab::build(QWidget* frame) {
    AppTab::build(frame);
    // A widget can hold one layout, so a layout already on the frame is reused instead of adding a
    // second one, which Qt would refuse.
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
    // With Ignored in both directions the size hint of the deck picture has no say, so a large
    // picture cannot push the window wider or taller; the minimum height still holds.
    view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    body->addWidget(view, 0, 0);
    body->setRowStretch(0, 1);
    body->setRowMinimumHeight(0, VIEW_MIN_HEIGHT);
    view_->build(view);
    // A profile applied elsewhere shows on this deck as a still preview.
    QObject::connect(&host_.events(), &AppEvents::deck_preview_requested, view, [this](const std::string& rom) {
        if (has_virtual_deck()) guarded("EMULATOR tab: still preview", [&] { _vyra_preview_from_rom(rom); });
    });

    auto* loader = new QWidget(wrap);
    auto* cards = new QHBoxLayout(loader);
    cards->setContentsMargins(0, 4, 0, 0);
    cards->setSpacing(10);
    cards->addWidget(game_card_->build(loader), 1);
    cards->addWidget(assets_card_->build(loader), 1);
    body->addWidget(loader, 1, 0);

    auto* strip = new QFrame(wrap);
    strip->setObjectName("vyra_tools");
    strip->setStyleSheet("QFrame#vyra_tools { background: black; }");
    strip->setFixedHeight(48);
    new QHBoxLayout(strip);
    host_._build_tools_buttons(strip, false, true);
    body->addWidget(strip, 2, 0);

    view_->forget_last_preview();
    // The lock sits in the shared state rather than in a member of the tab, so a new build has to
    // clear it explicitly.
    state_.modes.vyra_static_preview_lock = false;
    assets_card_->_vyra_refresh_emulator_assets_panel();

    // The window's reference refresh announces changed libraries; the lists
    // of the assets card follow them.
    QObject::connect(&host_.events(), &AppEvents::libraries_changed, wrap, [this](const std::string&) {
        emulator_handler("reference lists", [this] {
            assets_card_->_vyra_refresh_button_map_list();
            assets_card_->_vyra_refresh_effect_list();
            assets_card_->_vyra_refresh_animation_list();
        });
        emulator_handler("event assignments", [this] { assets_card_->_vyra_refresh_event_assignment_list(); });
    });
}

// The three hardware callbacks fetch the cab pointer anew at each call instead of keeping it. A
// connection opened or replaced later is thus picked up by the same deck, and without one the
// calls do nothing.
std::unique_ptr<EmulatorApp> EmulatorTab::make_virtual_deck(QWidget* host, const std::filesystem::path& assets) {
    HwSet hw_set = [this](const std::string& id, const Rgb& rgb) {
        if (auto* c = state_.service.cab.get()) c->set(id, rgb);
    };
    HwSetAll hw_set_all = [this](const Rgb& rgb) {
        if (auto* c = state_.service.cab.get()) c->set_all(rgb);
    };
    HwShow hw_show = [this] {
        if (auto* c = state_.service.cab.get()) c->show();
    };
    auto deck = std::make_unique<EmulatorApp>(host, state_.paths.game_db_path, assets, 1320, false, std::move(hw_set),
                                              std::move(hw_set_all), std::move(hw_show),
                                              [this] { return host_.is_connected(); },
                                              [view = view_.get()] { return view->_vyra_hw_snapshot(); }, false);
    // The record is looked up when the deck asks, so later changes to the game table are seen. A
    // ROM that is not in the table gives a null json.
    deck->set_game_record_source([this](const std::string& rom) { return state_.games.db().value(rom, json()); });
    return deck;
}

std::unique_ptr<LayoutDesigner> EmulatorTab::make_designer(QWidget* host, const std::filesystem::path& assets) {
    auto designer = std::make_unique<LayoutDesigner>(host, host_.dialogs(), assets, 1320, false,
                                                     [this] { return host_.is_connected(); });
    // The model gets a bare pointer; ownership of the queue stays with state_, which has to keep
    // it alive as long as the designer may save.
    designer->model().set_save_queue(state_.saves.get());
    return designer;
}

// --- the deck as other tabs reach it ---

void EmulatorTab::_vyra_preview_from_rom(const std::string& rom_key) { view_->_vyra_preview_from_rom(rom_key); }
void EmulatorTab::_vyra_preview_from_rom(const std::string& rom_key, const json& controls) {
    view_->_vyra_preview_from_rom(rom_key, controls);
}
bool EmulatorTab::has_virtual_deck() const { return view_->has_virtual_deck(); }
bool EmulatorTab::virtual_deck_on_screen() const { return view_->virtual_deck_on_screen(); }
void EmulatorTab::apply_snapshot(const json& snapshot) { view_->apply_snapshot(snapshot); }
void EmulatorTab::trigger_event(const std::string& event, bool deck_only) { view_->trigger_event(event, deck_only); }
void EmulatorTab::_stop_pulse_loop() { view_->_stop_pulse_loop(); }
std::vector<std::string> EmulatorTab::vyra_led_ids() const { return view_->vyra_led_ids(); }
void EmulatorTab::_vyra_unlight_leds() { view_->_vyra_unlight_leds(); }

}  // namespace vx::app
