#include "designer_model.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <QString>

#include "vx/app_paths.hpp"
#include "vx/json_io.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace {

std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return {s.begin(), s.end()};
}

}  // namespace

const std::vector<PropKind>& PROP_KINDS() {
    static const std::vector<PropKind> kinds{
        {"JOYSTICK", "+JOY", "JOY", {"Joystick.png", "joystick.png"}, 0.1, 0.1},
        {"SPINNER", "+SPIN", "SPIN", {"Spinner.png", "spinner.png"}, 0.25, 0.08},
        {"LED_SCREEN", "+LED", "LED", {"LED.png", "Led.png", "led.png"}, 0.38, 0.12},
    };
    return kinds;
}

const PropKind* prop_kind(std::string_view kind) {
    const std::string k = to_upper(kind);
    for (const auto& p : PROP_KINDS())
        if (p.kind == k) return &p;
    return nullptr;
}

DesignerModel::DesignerModel(const DeckStore& store, Dialogs& dialogs) : store_(store), dialogs_(dialogs) {
    vx::ensure_runtime_dirs();
    take_deck(store_._load_layout_config());
}

void DesignerModel::take_deck(const std::string& name) {
    selection_ = store_._select_deck(name);
    design_ = DeckDesign{};
    design_.deck = selection_.deck;
    design_.button_ids = selection_.button_ids;
    loaded_for_selection_ = false;
    selected_.reset();
    selected_prop_.reset();
    dragged_.reset();
    dragged_prop_.reset();
}

bool DesignerModel::load_image(int canvas_width, int canvas_height) {
    std::error_code ec;
    if (selection_.picture.empty() || !fs::exists(selection_.picture, ec)) {
        dialogs_.error("Error", "Could not find image at " + utf8(selection_.picture));
        return false;
    }
    QImage img = open_picture(selection_.picture);
    if (img.isNull() || img.width() <= 0 || img.height() <= 0) {
        dialogs_.error("Error", "Could not read the image at " + utf8(selection_.picture));
        return false;
    }
    picture_ = std::move(img);
    place_picture(canvas_width, canvas_height);
    design_ = store_._load_existing_design(selection_);
    layout_ = store_.load_existing_layout(selection_);
    loaded_for_selection_ = true;
    selected_prop_.reset();
    dragged_prop_.reset();
    dragged_.reset();
    _ensure_all_buttons();
    return true;
}

void DesignerModel::place_picture(int canvas_width, int canvas_height) {
    if (picture_.isNull()) return;
    const double cw = canvas_width > 100 ? canvas_width : 1000;
    const double ch = canvas_height > 100 ? canvas_height : 800;
    const double scale = std::min(cw / picture_.width(), ch / picture_.height());
    place_.width = static_cast<int>(picture_.width() * scale);
    place_.height = static_cast<int>(picture_.height() * scale);
    place_.x_offset = static_cast<int>((cw - place_.width) / 2);
    place_.y_offset = 0;
    shown_valid_ = place_.width > 0 && place_.height > 0;
}

void DesignerModel::_ensure_all_buttons() {
    if (!shown_valid_) return;
    const double w = place_.width, h = place_.height;
    int i = 0;
    for (const auto& id : design_.button_ids) {
        if (layout_.contains(id)) continue;
        const double x = std::clamp(40.0 + 50.0 * (i % 6), 20.0, w - 20.0);
        const double y = std::clamp((h - 40.0) - 50.0 * (i / 6), 20.0, h - 20.0);
        ++i;
        LayoutRecord r;
        r.rel_x = x / w;
        r.rel_y = y / h;
        r.rel_r = 18.0 / w;
        r.label_type = _default_label_type(id);
        r.led_enabled = _default_led_enabled(id);
        layout_.set_record(id, r);
    }
}

void DesignerModel::_set_current_selection(const std::string& id) {
    selected_ = id;
    selected_prop_.reset();
    dragged_prop_.reset();
    if (const auto r = layout_.record(id)) {
        led_check = r->led_enabled;
        label_choice = r->label_type.value_or(_default_label_type(id));
        name_text = r->label;
    } else {
        name_text.clear();
    }
}

void DesignerModel::on_id_select(const std::string& id) {
    _set_current_selection(id);
    label_choice = _default_label_type(id);
}

void DesignerModel::set_label_choice(const std::string& label) {
    label_choice = label;
    _apply_label_change();
}

void DesignerModel::set_led_check(bool on) {
    led_check = on;
    _apply_led_flag();
}

void DesignerModel::_apply_led_flag() {
    if (!selected_) return;
    auto r = layout_.record(*selected_);
    if (!r) return;
    r->led_enabled = led_check;
    layout_.set_record(*selected_, *r);
}

void DesignerModel::_apply_label_change() {
    if (!selected_) return;
    auto r = layout_.record(*selected_);
    if (!r) return;
    r->label_type = label_choice;
    layout_.set_record(*selected_, *r);
}

void DesignerModel::_apply_name_change() {
    if (!selected_) return;
    auto r = layout_.record(*selected_);
    if (!r) return;
    r->label = trim(name_text);
    layout_.set_record(*selected_, *r);
}

}  // namespace vx::app
