/*
 * Holds one deck at a time in memory, its selection, picture, layout and design, and carries edits
 * from there to disk. Taking a deck clears the editing state, load_image then fills it from the
 * deck's files, and save_layout refuses to write until that has happened. Marker and prop
 * positions are fractions of the placed picture, so the picture has to be placed before they can
 * be computed. Layout, design, backdrop copy and deck choice are written by jobs that own copies
 * of their data and may finish after the call returns; their callbacks check a lifetime token
 * before touching the model. Blank pictures and deletions are done directly.
 */
#include "designer_model.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <QString>

#include "vx/app_paths.hpp"
#include "vx/file_text.hpp"
#include "vx/json_io.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace {

// Also the fallback size for a picture whose own size cannot be read.
constexpr int BLANK_W = 1511;
constexpr int BLANK_H = 631;

// Goes through u8string so the text is UTF-8 on every platform; path::string() would give the
// system's narrow encoding on Windows. from_utf8 is the way back.
std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return {s.begin(), s.end()};
}

fs::path from_utf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

// An opaque black picture; the error text when it could not be written.
std::optional<std::string> write_blank(const fs::path& path, int w, int h) {
    QImage img(w, h, QImage::Format_RGBA8888);
    // A new QImage has undefined pixels until it is filled.
    img.fill(QColor(0, 0, 0, 255));
    if (!img.save(QString::fromStdString(utf8(path)), "PNG")) return "cannot write " + utf8(path);
    return std::nullopt;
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

// Ignores case and returns null for an unknown kind. The pointer leads into the static table, so
// it stays valid for the whole run.
const PropKind* prop_kind(std::string_view kind) {
    const std::string k = to_upper(kind);
    for (const auto& p : PROP_KINDS())
        if (p.kind == k) return &p;
    return nullptr;
}

const std::vector<FileFilter>& IMAGE_FILTERS() {
    static const std::vector<FileFilter> filters{{"Images", "*.png *.jpg *.jpeg"}, {"All files", "*.*"}};
    return filters;
}

// The order of the ids matters: _create_deck lays the markers out in it. One player with three
// buttons and no extras gives P1_A, P1_B, P1_C, MENU, P1_START.
std::vector<std::string> wizard_button_ids(const WizardValues& v) {
    // Zero means the default, not the minimum: 0 players become 2, while -1 is clamped to 1.
    // Buttons work the same way with 6 and 3, and their upper limit matches the six letters below.
    const int players = v.players == 0 ? 2 : std::clamp(v.players, 1, 2);
    const int buttons = v.buttons == 0 ? 6 : std::clamp(v.buttons, 3, 6);
    const int admin = std::clamp(v.admin, 0, 10);
    static const char* letters[] = {"A", "B", "C", "X", "Y", "Z"};
    std::vector<std::string> ids;
    for (int p = 1; p <= players; ++p)
        for (int b = 0; b < buttons; ++b) ids.push_back("P" + std::to_string(p) + "_" + letters[b]);
    ids.push_back("MENU");
    for (int p = 1; p <= players; ++p) ids.push_back("P" + std::to_string(p) + "_START");
    if (v.trackball) ids.push_back("TRACKBALL");
    if (v.flippers) {
        ids.push_back("L_FLIPPER");
        ids.push_back("R_FLIPPER");
    }
    if (v.nudgers) {
        ids.push_back("L_NUDGE");
        ids.push_back("R_NUDGE");
    }
    for (int a = 1; a <= admin; ++a) ids.push_back("ADMIN" + std::to_string(a));
    return ids;
}

// The stored choice is taken with take_deck, not select_deck, so opening the designer does not
// write the choice file again. The picture and layout are not loaded until load_image is called.
DesignerModel::DesignerModel(const DeckStore& store, Dialogs& dialogs) : store_(store), dialogs_(dialogs) {
    vx::ensure_runtime_dirs();
    take_deck(store_._load_layout_config());
}

void DesignerModel::take_deck(const std::string& name) {
    selection_ = store_._select_deck(name);
    design_ = DeckDesign{};
    design_.deck = selection_.deck;
    design_.button_ids = selection_.button_ids;
    // layout_ and picture_ still hold the previous deck at this point. The flag marks them as not
    // belonging to the new selection until load_image succeeds.
    loaded_for_selection_ = false;
    selected_.reset();
    selected_prop_.reset();
    dragged_.reset();
    dragged_prop_.reset();
}

// The model switches at once; a failed write of the choice brings an error box but does not switch
// it back.
void DesignerModel::select_deck(const std::string& name) {
    take_deck(name);
    SaveJob job;
    job.file = deck_config_file();
    // The store and both names are captured by value because the job may have to wait for a lock
    // and run after this call, when selection_ may be another deck's.
    job.write = [store = store_, deck = selection_.deck, template_name = selection_.template_name]() -> std::string {
        std::string error;
        if (!store._save_layout_config(deck, template_name, &error)) return error;
        return {};
    };
    // Once this token has expired the model is gone, so the callbacks test it before they use
    // `this`.
    const std::weak_ptr<int> life = life_;
    job.waiting = [this, life](const fs::path& held) {
        if (!life.expired()) dialogs_.information("Saving", save_waiting_text(held));
    };
    job.done = [this, life](const SaveOutcome& outcome) {
        // Success is silent here, unlike in save_layout.
        if (life.expired() || outcome.saved) return;
        const std::string failure = "Failed to save the deck choice:\n" + outcome.error;
        dialogs_.error("Error", outcome.waited ? save_failed_text(failure) : failure);
    };
    run_save(saves_, std::move(job));
}

// Both checks come before any member is changed, so a failed load leaves the old picture and
// layout in place and loaded_for_selection_ as it was.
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
    // Must come last: it needs the placed picture for its coordinates and the loaded layout to
    // know which ids have no marker yet.
    _ensure_all_buttons();
    return true;
}

void DesignerModel::place_picture(int canvas_width, int canvas_height) {
    if (picture_.isNull()) return;
    // A canvas side of 100 pixels or less is not used; 1000 by 800 stands in for it, each side on
    // its own.
    const double cw = canvas_width > 100 ? canvas_width : 1000;
    const double ch = canvas_height > 100 ? canvas_height : 800;
    // The smaller ratio keeps the whole picture visible. A 1000x1000 picture on a 1200x500 canvas
    // gets scale 0.5, becomes 500x500 and is centred with x_offset 350; vertically it stays at the
    // top.
    const double scale = std::min(cw / picture_.width(), ch / picture_.height());
    place_.width = static_cast<int>(picture_.width() * scale);
    place_.height = static_cast<int>(picture_.height() * scale);
    place_.x_offset = static_cast<int>((cw - place_.width) / 2);
    place_.y_offset = 0;
    // A very flat picture can truncate to zero height, such as 5000x1 at scale 0.2. The coordinate
    // code divides by these sizes and relies on this flag to stay out.
    shown_valid_ = place_.width > 0 && place_.height > 0;
}

// Gives each design id without a layout entry a default marker. They are ordinary records
// afterwards, so the next save writes them as well.
void DesignerModel::_ensure_all_buttons() {
    if (!shown_valid_) return;
    const double w = place_.width, h = place_.height;
    int i = 0;
    for (const auto& id : design_.button_ids) {
        if (layout_.contains(id)) continue;
        // Rows of six, filled from the bottom up, and i counts just the missing ids. On a 1000x500
        // picture the first lands at (40, 460) and the seventh at (40, 410).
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
    // The record's values go into the controls because update_marker writes the controls back;
    // otherwise moving this marker would give it the previous one's settings. An id without a
    // record keeps the current LED and label choice, but not the name.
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
    // Without a record the value just stays in led_check, and update_marker stores it when the
    // marker is placed.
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
    // An empty name is stored as such, and marker_text then shows the id.
    r->label = trim(name_text);
    layout_.set_record(*selected_, *r);
}

// Returns true when the files were written before the call ended. A save still waiting for a lock
// returns false, and its result is told later in a box.
bool DesignerModel::save_layout() {
    const std::string fail = "Failed to save layout:\n";
    const DeckFolder folder = store_.checked_deck_dir(selection_.deck);
    // The layout must go to layout.json directly inside the checked folder; any other target is
    // refused as an invalid name.
    if (!folder || selection_.layout_write_path != folder.path / "layout.json") {
        dialogs_.error("Error", fail + "Invalid deck name.");
        return false;
    }
    // layout_ may still hold another deck's markers here, and saving would put them over this
    // deck's own.
    if (!loaded_for_selection_) {
        dialogs_.error("Error", fail + "The picture of deck '" + selection_.deck +
                                    "' could not be loaded, so the markers shown are not this deck's.");
        return false;
    }
    // The design keeps the deck viewer's "native_size"; a failed design or
    // choice write is reported, so "Success" means every file is on disk.
    DeckDesign d = design_;
    d.deck = selection_.deck;
    const fs::path layout_path = selection_.layout_write_path;
    SaveJob job;
    job.file = layout_path;
    // Everything is captured by value, so edits made while the job waits are not part of this
    // save. The first failure ends the job, and files written before it stay written.
    job.write = [store = store_, deck = selection_.deck, layout = layout_, design_path = folder.path / "design.json",
                 d = std::move(d), template_name = selection_.template_name]() -> std::string {
        if (const auto err = store.write_layout(deck, layout, LayoutIndent::save)) return *err;
        std::string error;
        if (!store._save_design(design_path, d, &error)) return error;
        if (!store._save_layout_config(deck, template_name, &error)) return error;
        return {};
    };
    const std::weak_ptr<int> life = life_;
    job.waiting = [this, life](const fs::path& held) {
        if (!life.expired()) dialogs_.information("Saving", save_waiting_text(held));
    };
    // True when the files are on disk as this returns.
    auto saved = std::make_shared<bool>(false);
    job.done = [this, life, fail, layout_path, saved](const SaveOutcome& outcome) {
        if (life.expired()) return;
        if (!outcome.saved) {
            dialogs_.error("Error", outcome.waited ? save_failed_text(fail + outcome.error) : fail + outcome.error);
            return;
        }
        *saved = true;
        dialogs_.information("Success", "Layout saved:\n" + utf8(layout_path));
    };
    run_save(saves_, std::move(job));
    return *saved;
}

// Advice alone: the caller goes on whatever the size is, and a picture whose size cannot be read
// gives no message here.
void DesignerModel::size_warning(const fs::path& picture) {
    const QSize s = picture_size(picture);
    if (!s.isValid() || s.width() <= 0 || s.height() <= 0) return;
    if ((s.width() == 1511 && s.height() == 631) || (s.width() == 1320 && s.height() == 550)) return;
    dialogs_.information("Size Warning", "Selected image is " + std::to_string(s.width()) + "x" +
                                             std::to_string(s.height()) +
                                             ".\n\nRecommended sizes:\n- Vyra: 1511x631\n- 4P: 1320x550\n\nIt will be "
                                             "scaled to fit. Matching the aspect ratio works best.");
}

// Returns nothing on success and the error text otherwise. The bytes are stored unchanged under
// background.png, whatever the source's name or format.
std::optional<std::string> DesignerModel::copy_background(const fs::path& from, const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return ec.message();
    // A copy in place would leave the deck viewer a half picture to read,
    // and a power cut an empty one: the picture is replaced whole, as every
    // file of the data folder is.
    const FileBytes picture = read_regular_file(from);
    if (!picture.bytes) return picture.error;
    // Failures of the atomic write arrive as exceptions; they become text here because the save
    // job reports errors as strings.
    try {
        write_file_atomic(folder / "background.png", *picture.bytes);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

bool DesignerModel::_set_background_for_current_deck() {
    if (selection_.deck.empty()) return false;
    const auto file = dialogs_.open_file("Select Backdrop for " + selection_.deck, IMAGE_FILTERS());
    if (!file) return false;
    size_warning(from_utf8(*file));
    const DeckFolder folder = store_.checked_deck_dir(selection_.deck);
    if (!folder) {
        dialogs_.error("Error", folder.error);
        return false;
    }
    // `files` stays false, so the picture is replaced and the deck's layout and design are left
    // alone.
    DeckWrite w;
    w.deck = selection_.deck;
    w.folder = folder.path;
    w.picture = from_utf8(*file);
    return write_deck(std::move(w));
}

bool DesignerModel::_upload_background_as_deck() {
    const auto file = dialogs_.open_file("Select Control Deck Background", IMAGE_FILTERS());
    if (!file) return false;
    size_warning(from_utf8(*file));
    const auto answer = dialogs_.ask_text("Deck Name", "Name this control deck (folder name):");
    if (!answer || trim(*answer).empty()) return false;
    const std::string name = _sanitize_deck_dir_name(*answer);
    // Sanitizing can leave nothing of the typed name; the empty DeckFolder then takes the same
    // error path as a refused one.
    const DeckFolder folder = name.empty() ? DeckFolder{} : store_.checked_deck_dir(name);
    if (!folder) {
        dialogs_.error("Error", "Invalid deck name.");
        return false;
    }
    DeckWrite w;
    w.deck = name;
    w.folder = folder.path;
    w.picture = from_utf8(*file);
    // With `replace` left false, a layout or design already in that folder is kept, and empty ones
    // are written just where they are absent.
    w.files = true;
    w.design.deck = name;
    return write_deck(std::move(w));
}

// The picture goes first, then layout, then design, and the first error ends the job. The result
// is false when the write failed before this returned; a job still waiting counts as true.
bool DesignerModel::write_deck(DeckWrite w) {
    SaveJob job;
    job.file = w.folder / (w.files ? "layout.json" : "background.png");
    job.write = [store = store_, w]() -> std::string {
        if (w.picture)
            if (const auto err = copy_background(*w.picture, w.folder)) return "Failed to copy background:\n" + *err;
        if (!w.files) return {};
        const std::string fail = "Failed to create deck:\n";
        std::error_code ec;
        if (w.replace || !fs::exists(w.folder / "layout.json", ec))
            if (const auto err = store.write_layout(w.deck, w.layout, LayoutIndent::new_deck)) return fail + *err;
        std::string error;
        const fs::path design_path = w.folder / "design.json";
        if (w.replace) {
            if (!DeckStore::_safe_write_json(design_path, w.design.to_json(), 2, &error)) return fail + error;
        } else if (!fs::exists(design_path, ec) && !store._save_design(design_path, w.design, &error)) {
            return fail + error;
        }
        return {};
    };
    const std::weak_ptr<int> life = life_;
    job.waiting = [this, life](const fs::path& held) {
        if (!life.expired()) dialogs_.information("Saving", save_waiting_text(held));
    };
    // Shared, because `done` may run after this function has ended. It starts as false so that a
    // waiting job is not taken for a failed one.
    auto refused = std::make_shared<bool>(false);
    job.done = [this, life, deck = w.deck, undo = w.undo, refused](const SaveOutcome& outcome) {
        *refused = !outcome.saved;
        // Runs before the lifetime test: the undo set by _create_deck holds its own copies and
        // must clean up even when the designer has been closed.
        if (!outcome.saved && undo) undo();
        if (life.expired()) return;
        // The deck is selected after its files exist, so the selection is built from what was just
        // written.
        if (outcome.saved) select_deck(deck);
        else dialogs_.error("Error", outcome.error);
        // After a wait the caller has long had its return value, so the view is told this way.
        // Without a wait the return value is enough.
        if (outcome.waited && deck_made) deck_made();
    };
    run_save(saves_, std::move(job));
    return !*refused;
}

bool DesignerModel::_create_deck(const WizardValues& v) {
    const std::string name = _sanitize_deck_dir_name(v.name);
    if (name.empty()) {
        dialogs_.error("Error", "Please enter a deck name.");
        return false;
    }
    const DeckFolder folder = store_.checked_deck_dir(name);
    if (!folder) {
        dialogs_.error("Error", folder.error);
        return false;
    }
    int bw = 0, bh = 0;
    // Anything that does not start with one of the two blank names is treated as an upload, and
    // then needs an existing file.
    const bool upload = !(v.background.starts_with("Blank Vyra") || v.background.starts_with("Blank 4P"));
    std::error_code ec;
    if (upload) {
        if (trim(v.upload_path).empty() || !fs::is_regular_file(from_utf8(v.upload_path), ec)) {
            dialogs_.error("Error", "Choose an image to upload.");
            return false;
        }
    } else if (v.background.starts_with("Blank Vyra")) {
        bw = BLANK_W;
        bh = BLANK_H;
    } else {
        bw = 1320;
        bh = 550;
    }
    // A built-in deck counts as existing even without a folder of its own, so the operator is
    // asked before it is overridden.
    const bool exists = fs::exists(folder.path, ec) || builtin_deck(name);
    if (exists && !dialogs_.ask_yes_no("Control Deck Wizard",
                                       "Deck '" + name + "' already exists.\n\nReplace its background, layout and design?"))
        return false;

    // Taken before the folder is created. A failure may remove the folder only if this call made
    // it; an existing deck's folder stays.
    const bool made = !fs::exists(folder.path, ec);
    auto fail = [&](const std::string& text) {
        if (made) fs::remove_all(folder.path, ec);
        dialogs_.error("Error", text);
        return false;
    };
    fs::create_directories(folder.path, ec);
    if (ec) return fail("Failed to create deck:\n" + ec.message());
    // An uploaded picture is only measured here, for the marker positions, and is copied later by
    // write_deck. A blank one is written right away.
    if (upload) {
        const QSize s = picture_size(from_utf8(v.upload_path));
        bw = s.width() > 0 ? s.width() : BLANK_W;
        bh = s.height() > 0 ? s.height() : BLANK_H;
    } else if (const auto err = write_blank(folder.path / "background.png", bw, bh)) {
        return fail("Failed to create deck:\n" + *err);
    }

    const std::vector<std::string> ids = wizard_button_ids(v);
    LayoutMap layout;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The same grid as in _ensure_all_buttons, but in the picture's own pixels. At 1511x631
        // the first marker is at (40, 591), stored as about 0.026 and 0.937, and the seventh is
        // one row higher at y = 541.
        const double x = std::clamp(40.0 + 50.0 * (i % 6), 20.0, bw - 20.0);
        const double y = std::clamp((bh - 40.0) - 50.0 * (i / 6), 20.0, bh - 20.0);
        LayoutRecord r;
        r.rel_x = x / bw;
        r.rel_y = y / bh;
        r.rel_r = 18.0 / bw;
        r.label_type = _default_label_type(ids[i]);
        r.led_enabled = true;
        layout.set_record(ids[i], r);
    }
    DeckDesign d;
    d.deck = name;
    d.button_ids = ids;
    auto add = [&](const char* kind, int count) {
        // Not checked for null, as the three kinds passed below are all in the table.
        const PropKind* k = prop_kind(kind);
        for (int i = 1; i <= count; ++i) {
            DeckProp p;
            p.id = k->id_base + std::to_string(i);
            p.kind = k->kind;
            // Props of a kind stand in one row, 0.12 apart: four spinners get 0.1, 0.22, 0.34 and
            // 0.46.
            p.rel_x = 0.1 + 0.12 * (i - 1);
            p.rel_y = k->wizard_row;
            p.rel_w = k->wizard_width;
            d.props.push_back(p);
        }
    };
    add("JOYSTICK", v.players == 0 ? 2 : std::clamp(v.players, 1, 2));
    add("SPINNER", std::clamp(v.spinners, 0, 4));
    add("LED_SCREEN", std::clamp(v.led_screens, 0, 2));
    DeckWrite w;
    w.deck = name;
    w.folder = folder.path;
    if (upload) w.picture = from_utf8(v.upload_path);
    w.files = true;
    w.layout = std::move(layout);
    w.design = std::move(d);
    // The operator has agreed to the replacement by now, or there was nothing to replace.
    w.replace = true;
    // Holds copies because it can run after this function has returned, when the `fail` lambda and
    // its references are gone.
    w.undo = [made, path = folder.path] {
        std::error_code ec;
        if (made) fs::remove_all(path, ec);
    };
    return write_deck(std::move(w));
}

bool DesignerModel::_delete_current_deck() {
    const std::string deck = selection_.deck;
    if (deck.empty()) return false;
    if (builtin_deck(deck)) {
        dialogs_.information("Delete Deck", "Built-in decks cannot be deleted.");
        return false;
    }
    const DeckFolder folder = store_.checked_deck_dir(deck);
    if (!folder) {
        dialogs_.error("Error", folder.error);
        return false;
    }
    std::error_code ec;
    if (!fs::is_directory(folder.path, ec)) {
        dialogs_.information("Delete Deck", "Deck folder not found.");
        return false;
    }
    if (!dialogs_.ask_yes_no("Delete Deck",
                             "Delete deck '" + deck + "'?\n\nThis removes the deck folder and cannot be undone."))
        return false;
    fs::remove_all(folder.path, ec);
    if (ec) {
        dialogs_.error("Delete Deck", "Failed to delete deck:\n" + ec.message());
        return false;
    }
    // The deleted deck cannot stay selected, so the model falls back to the Vyra deck and the
    // choice file follows.
    select_deck(std::string(VYRA_DECK));
    return true;
}

bool DesignerModel::_delete_current_backdrop() {
    const std::string deck = selection_.deck;
    if (deck.empty()) return false;
    const DeckFolder folder = store_.checked_deck_dir(deck);
    if (!folder) {
        dialogs_.error("Error", folder.error);
        return false;
    }
    const fs::path found = store_._deck_background_path(deck);
    if (found.empty()) {
        dialogs_.information("Delete Backdrop", "No backdrop found for this deck.");
        return false;
    }
    std::error_code ec;
    // A built-in deck has a picture to fall back on, so its override is simply removed. Other
    // decks get a blank one instead, as load_image fails without a picture.
    if (builtin_deck(deck)) {
        if (!dialogs_.ask_yes_no("Delete Backdrop", "Remove the custom backdrop override for '" + deck +
                                                        "'?\n\nThis will revert to the built-in backdrop."))
            return false;
        fs::remove(found, ec);
        if (ec) {
            dialogs_.error("Delete Backdrop", "Failed to remove backdrop:\n" + ec.message());
            return false;
        }
    } else {
        if (!dialogs_.ask_yes_no("Delete Backdrop",
                                 "Remove the backdrop for '" + deck + "'?\n\nA blank backdrop will be created in its place."))
            return false;
        // Measured before the file is overwritten. Keeping the size keeps the proportions, so the
        // relative marker positions still fit.
        const QSize s = picture_size(found);
        const int w = s.width() > 0 ? s.width() : BLANK_W;
        const int h = s.height() > 0 ? s.height() : BLANK_H;
        if (const auto err = write_blank(folder.path / "background.png", w, h)) {
            dialogs_.error("Delete Backdrop", "Failed to reset backdrop:\n" + *err);
            return false;
        }
    }
    // Selecting the same deck again resolves its picture path anew. The caller reloads after true,
    // and load_image then reads layout and design from disk, so unsaved edits are dropped.
    select_deck(deck);
    return true;
}

}  // namespace vx::app
