// The layout designer's canvas work: markers placed, moved and sized by the
// pointer, and the props added, moved, scaled and deleted on the picture.

#include "designer_model.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "vx/text.hpp"

namespace vx::app {

namespace {

// The match ignores case and accepts the word anywhere in the id, so "Left_Trackball" counts as
// well as "TRACKBALL". on_scroll uses it to keep trackball markers out of the shared button
// radius.
bool contains_trackball(const std::string& id) { return to_upper(id).find("TRACKBALL") != std::string::npos; }

}  // namespace

// Writes the selected marker's record from a canvas point plus the control values, creating the
// record if the id has none. Does nothing without a selection or a placed picture, which also
// keeps the divisions by width and height away from zero.
void DesignerModel::update_marker(double x, double y, std::optional<double> radius) {
    if (!selected_ || !shown_valid_) return;
    const std::string id = *selected_;
    const double w = place_.width, h = place_.height;
    // The offset is removed first, then the centre is held inside the picture, so rel_x and rel_y
    // stay within 0 to 1. With a picture 500 wide at offset 350, x = 600 gives px = 250 and rel_x
    // = 0.5.
    const double px = std::clamp(x - place_.x_offset, 0.0, w);
    const double py = std::clamp(y - place_.y_offset, 0.0, h);
    const auto existing = layout_.record(id);
    // An explicit radius wins, then the marker's own; a new marker starts at 20 canvas pixels. The
    // radius is stored relative to the width, not the height.
    const double r = radius ? *radius : existing ? existing->rel_r * w : 20.0;
    const std::string typed = trim(name_text);
    LayoutRecord rec = existing.value_or(LayoutRecord{});
    rec.rel_x = px / w;
    rec.rel_y = py / h;
    rec.rel_r = r / w;
    rec.label_type = label_choice;
    rec.led_enabled = led_check;
    // A blank name field keeps the stored label here; _apply_name_change is what clears one.
    rec.label = typed.empty() ? (existing ? existing->label : std::string()) : typed;
    // An entry that is not an object cannot keep keys; it becomes a record.
    if (layout_.contains(id) && !existing) layout_.erase(id);
    layout_.set_record(id, rec);
}

std::optional<DesignerModel::Circle> DesignerModel::marker_circle(const std::string& id) const {
    const auto r = layout_.record(id);
    if (!r || !shown_valid_) return std::nullopt;
    return Circle{r->rel_x * place_.width + place_.x_offset, r->rel_y * place_.height + place_.y_offset,
                  r->rel_r * place_.width};
}

std::string DesignerModel::marker_text(const std::string& id) const {
    const auto r = layout_.record(id);
    return r && !r->label.empty() ? r->label : id;
}

std::string DesignerModel::marker_outline(const std::string& id) const {
    const auto r = layout_.record(id);
    const bool led = !r || r->led_enabled;
    const bool sel = selected_ && *selected_ == id;
    if (led) return sel ? "#00FF00" : "#00FFFF";
    return sel ? "#666666" : "#888888";
}

// Where markers overlap, the one whose centre is nearest wins, and on equal distance the first in
// ids() order stays. The edge itself counts as a hit.
std::optional<std::string> DesignerModel::_hit_test(double x, double y) const {
    std::optional<std::string> best;
    double best_d = 0;
    for (const auto& id : layout_.ids()) {
        const auto c = marker_circle(id);
        if (!c || c->r <= 0) continue;
        const double d = std::hypot(x - c->x, y - c->y);
        if (d > c->r) continue;
        if (!best || d < best_d) {
            best = id;
            best_d = d;
        }
    }
    return best;
}

// Markers are tried before props. A click that hits neither moves the selected marker there, or
// places it if it has no record; after a prop was picked selected_ is empty, so such a click
// changes nothing.
void DesignerModel::on_click(double x, double y) {
    if (!shown_valid_) return;
    if (const auto hit = _hit_test(x, y)) {
        _set_current_selection(*hit);
        dragged_ = *hit;
        return;
    }
    if (const auto prop = _hit_test_prop(x, y)) {
        selected_prop_ = *prop;
        dragged_prop_ = *prop;
        selected_.reset();
        dragged_.reset();
        return;
    }
    end_drag();
    update_marker(x, y);
}

void DesignerModel::on_drag(double x, double y) {
    if (!shown_valid_) return;
    if (dragged_prop_) {
        _move_prop_to(*dragged_prop_, x, y);
        return;
    }
    // The drag stays with the marker that was pressed, even if the selection changed in between.
    // Without a pressed marker, the selected one follows the pointer.
    if (dragged_) selected_ = dragged_;
    update_marker(x, y);
}

// A selected prop takes the wheel first. Otherwise the selected marker changes by one canvas
// pixel, down to a minimum of 5, and its new size is shared with the other button markers.
void DesignerModel::on_scroll(bool wheel_down) {
    if (!shown_valid_) return;
    if (selected_prop_) {
        _scale_prop(*selected_prop_, wheel_down);
        return;
    }
    if (!selected_) return;
    const auto c = marker_circle(*selected_);
    if (!c) return;
    const double r = wheel_down ? std::max(5.0, c->r - 1.0) : c->r + 1.0;
    update_marker(c->x, c->y, r);
    // Resizing a trackball leaves the buttons alone. For a button, the loop below gives the others
    // the same relative radius: at a picture width of 1000, growing from 18 to 19 sets them all to
    // 0.019, whatever they had before.
    if (contains_trackball(*selected_)) return;
    const double rel_r = r / place_.width;
    for (const auto& id : layout_.ids()) {
        if (id == *selected_ || contains_trackball(id)) continue;
        auto rec = layout_.record(id);
        if (!rec) continue;
        rec->rel_r = rel_r;
        layout_.set_record(id, *rec);
    }
}

void DesignerModel::on_right_click(double x, double y) {
    if (!shown_valid_) return;
    if (const auto prop = _hit_test_prop(x, y)) {
        _delete_prop(*prop);
        return;
    }
    // Unlike _hit_test, this takes the first marker in ids() order that covers the point, not the
    // nearest. The id stays selected if it was, so a later click on an empty spot can place it
    // again.
    for (const auto& id : layout_.ids()) {
        const auto c = marker_circle(id);
        if (!c) continue;
        if (std::hypot(x - c->x, y - c->y) < c->r) {
            layout_.erase(id);
            return;
        }
    }
}

std::string DesignerModel::_next_prop_id(const std::string& kind) const {
    const PropKind* k = prop_kind(kind);
    if (!k) return {};
    // The lowest free number is used, so with JOY1 and JOY3 present the next id is JOY2, and a
    // deleted prop's id can come back.
    for (int n = 1;; ++n) {
        const std::string id = k->id_base + std::to_string(n);
        if (!find_prop(id)) return id;
    }
}

const DeckProp* DesignerModel::find_prop(const std::string& id) const {
    for (const auto& p : design_.props)
        if (p.id == id) return &p;
    return nullptr;
}

bool DesignerModel::_add_prop(const std::string& kind) {
    const PropKind* k = prop_kind(kind);
    if (!k) return false;
    DeckProp p;
    p.id = _next_prop_id(k->kind);
    p.kind = k->kind;
    p.rel_x = 0.5;
    p.rel_y = 0.5;
    p.rel_w = 0.1;
    design_.props.push_back(p);
    // The new prop is selected and also marked as dragged, so the wheel and the next drag act on
    // it without a click first. The marker selection is dropped so that both are not active
    // together.
    selected_prop_ = p.id;
    dragged_prop_ = p.id;
    selected_.reset();
    dragged_.reset();
    return true;
}

fs::path DesignerModel::_prop_asset_path(const std::string& kind) const {
    const PropKind* k = prop_kind(kind);
    if (!k) return {};
    const fs::path p = _resolve_asset_image(store_.assets_dir(), k->icons);
    std::error_code ec;
    return fs::is_regular_file(p, ec) ? p : fs::path{};
}

std::optional<PropBox> DesignerModel::prop_box(const DeckProp& prop) const {
    if (prop.id.empty() || prop.kind.empty() || !shown_valid_) return std::nullopt;
    const double cx = prop.rel_x * place_.width + place_.x_offset;
    const double cy = prop.rel_y * place_.height + place_.y_offset;
    PropBox box;
    box.width = std::max(16, static_cast<int>(prop.rel_w * place_.width));
    int height = box.width;
    const std::string kind = to_upper(prop.kind);
    // The icon size is looked up once per kind and cached. A missing icon is cached too, as an
    // invalid QSize, and such a prop keeps a square box.
    auto it = icon_sizes_.find(kind);
    if (it == icon_sizes_.end()) {
        const fs::path icon = _prop_asset_path(kind);
        it = icon_sizes_.emplace(kind, icon.empty() ? QSize() : picture_size(icon)).first;
    }
    if (it->second.width() > 0 && it->second.height() > 0) {
        box.icon = true;
        // The height follows the icon's proportions: a box 100 wide with a 40x20 icon becomes 50
        // high. Neither side goes below 16 pixels, so a small prop can still be hit.
        height = std::max(16, static_cast<int>(box.width * double(it->second.height()) / it->second.width()));
    }
    box.left = cx - box.width / 2.0;
    box.right = box.left + box.width;
    box.top = cy - height / 2.0;
    box.bottom = box.top + height;
    return box;
}

std::optional<std::string> DesignerModel::_hit_test_prop(double x, double y) const {
    // Searched from the back, so where boxes overlap the prop added last is hit.
    for (auto it = design_.props.rbegin(); it != design_.props.rend(); ++it) {
        const auto b = prop_box(*it);
        if (b && x >= b->left && x <= b->right && y >= b->top && y <= b->bottom) return it->id;
    }
    return std::nullopt;
}

void DesignerModel::_move_prop_to(const std::string& id, double x, double y) {
    for (auto& p : design_.props) {
        if (p.id != id) continue;
        p.rel_x = std::clamp(x - place_.x_offset, 0.0, double(place_.width)) / place_.width;
        p.rel_y = std::clamp(y - place_.y_offset, 0.0, double(place_.height)) / place_.height;
    }
}

void DesignerModel::_scale_prop(const std::string& id, bool wheel_down) {
    for (auto& p : design_.props) {
        if (p.id != id) continue;
        // Each step is 0.005 of the picture width, held between 0.02 and 0.5; from 0.1, one step
        // up gives 0.105.
        p.rel_w = wheel_down ? std::max(0.02, p.rel_w - 0.005) : std::min(0.5, p.rel_w + 0.005);
    }
}

void DesignerModel::_delete_prop(const std::string& id) {
    std::erase_if(design_.props, [&](const DeckProp& p) { return p.id == id; });
    // The selection and the drag must not keep the id of a prop that is gone, as on_scroll and
    // on_drag look there before they turn to markers.
    if (selected_prop_ == id) selected_prop_.reset();
    if (dragged_prop_ == id) dragged_prop_.reset();
}

}  // namespace vx::app
