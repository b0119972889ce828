#pragma once
// The EMULATOR tab's view area: the VIEW choice with SWITCH, the CATCHLIGHT
// button and QUIT above the virtual deck or, switched by the operator, the
// layout designer. The deck reaches the lighting service only through the
// hardware callbacks its maker gives it; the still preview of a game is
// shown here.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "TabHost.hpp"
#include "vx/json_io.hpp"

class QCheckBox;
class QComboBox;
class QWidget;

namespace vx::app {

struct AppState;
class EmulatorApp;
class LayoutDesigner;
class ModernButton;

class EmulatorView {
public:
    // Build the deck and the designer on the view host; they throw on failure.
    using DeckMaker = std::function<std::unique_ptr<EmulatorApp>(QWidget* host, const std::filesystem::path& assets)>;
    using DesignerMaker =
        std::function<std::unique_ptr<LayoutDesigner>(QWidget* host, const std::filesystem::path& assets)>;

    // `deck_modules`: whether the virtual deck and the designer are part of this run.
    EmulatorView(TabHost& host, bool deck_modules, DeckMaker make_deck, DesignerMaker make_designer);
    ~EmulatorView();
    EmulatorView(const EmulatorView&) = delete;
    EmulatorView& operator=(const EmulatorView&) = delete;

    void build(QWidget* view);
    // The LOAD GAME card's Catchlight box: it sets the deck's catchlight
    // (the button's caption follows only its own clicks), and follows the
    // button.
    QCheckBox* make_catchlight_check(QWidget* parent);

    void _vyra_switch_view();
    void _toggle_catchlight();
    void _update_catchlight_btn();
    bool vyra_catchlight() const;
    // The picture the deck pulls from the hardware.
    json _vyra_hw_snapshot();

    // The game's still picture on the deck, in the colours that apply to it
    // now or in `controls` (LED name -> colour); the lock keeps the LED loop
    // off it.
    void _vyra_preview_from_rom(const std::string& rom_key);
    void _vyra_preview_from_rom(const std::string& rom_key, const json& controls);
    // The lower-case ROM key last previewed on the deck.
    const std::optional<std::string>& last_preview() const { return vyra_last_rom_; }
    void forget_last_preview() { vyra_last_rom_.reset(); }

    // --- the deck as the tab's services reach it ---
    bool has_virtual_deck() const { return vyra_emulator_ != nullptr; }
    bool virtual_deck_on_screen() const;
    void apply_snapshot(const json& snapshot);
    void trigger_event(const std::string& event, bool deck_only);
    void _stop_pulse_loop();
    std::vector<std::string> vyra_led_ids() const;
    void _vyra_unlight_leds();

    EmulatorApp* vyra_emulator() const { return vyra_emulator_.get(); }
    LayoutDesigner* vyra_designer() const { return vyra_designer_.get(); }
    QWidget* vyra_view_host() const;
    QComboBox* vyra_view_combo() const;
    ModernButton* vyra_catchlight_btn() const;
    QCheckBox* vyra_catchlight_check() const;

private:
    void build_deck_and_designer();
    void show_load_failure(const std::string& what, const std::string& context, const std::string& failure);

    TabHost& host_;
    AppState& state_;
    bool deck_modules_;
    DeckMaker make_deck_;
    DesignerMaker make_designer_;

    std::unique_ptr<EmulatorApp> vyra_emulator_;
    std::unique_ptr<LayoutDesigner> vyra_designer_;
    bool catchlight_fallback_ = true;  // the setting while there is no deck
    std::optional<std::string> vyra_last_rom_;

    QPointer<QWidget> view_host_;
    QPointer<QWidget> designer_container_;
    QPointer<QComboBox> view_combo_;
    QPointer<ModernButton> catchlight_btn_;
    QPointer<QCheckBox> catchlight_check_;
};

}  // namespace vx::app
