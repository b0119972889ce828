#pragma once
// What the layout designer edits, without widgets: the chosen deck, its
// layout and props, the picture's place on the canvas, the selection, and the
// deck and background operations. The designer's widgets only show this state
// and forward the pointer and the controls to it; every question and message
// goes through the dialog seam, so tests drive all of it without a window.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "DeckStore.hpp"
#include "Dialogs.hpp"
#include "save_queue.hpp"

namespace vx::app {

// Where the loaded picture sits on the canvas, in canvas pixels.
struct ShownPicture {
    int width = 0;
    int height = 0;
    int x_offset = 0;
    int y_offset = 0;
};

struct PropKind {
    std::string kind;
    std::string button;  // "+JOY"
    std::string id_base;
    std::vector<std::string> icons;  // assets folder, in order
    double wizard_row;
    double wizard_width;
};
const std::vector<PropKind>& PROP_KINDS();
const PropKind* prop_kind(std::string_view kind);  // upper case compared

// A prop's drawn box in canvas pixels, edges included in its hit test.
struct PropBox {
    double left = 0, top = 0, right = 0, bottom = 0;
    int width = 0;
    bool icon = false;
};

// The deck wizard's fields as the operator left them.
struct WizardValues {
    std::string name;
    std::string background = "Blank Vyra (1511x631)";
    std::string upload_path;
    int players = 2;
    int buttons = 6;
    int admin = 0;
    int spinners = 0;
    int led_screens = 0;
    bool flippers = true;
    bool nudgers = true;
    bool trackball = true;
};
inline const std::vector<std::string> WIZARD_BACKGROUNDS{"Blank Vyra (1511x631)", "Blank 4P (1320x550)",
                                                         "Upload Image..."};
// The ids the wizard gives a deck of these counts.
std::vector<std::string> wizard_button_ids(const WizardValues& v);

const std::vector<FileFilter>& IMAGE_FILTERS();

class DesignerModel {
public:
    DesignerModel(const DeckStore& store, Dialogs& dialogs);

    const DeckStore& store() const { return store_; }
    // The deck change: reads the deck's paths and ids, clears the selected
    // marker and writes the choice to the deck choice file (so the EMULATOR
    // view and the next designer show this deck; an error box when it cannot
    // be written). The picture is read by load_image.
    void select_deck(const std::string& name);
    const DeckSelection& selection() const { return selection_; }
    const std::string& deck() const { return selection_.deck; }
    std::vector<std::string> decks() const { return store_._list_decks(); }

    // Reads the picture and places it on a canvas of that size (a side of at
    // most 100 pixels counts as unsized: 1000 by 800). False, with an error
    // box, when the picture is missing or does not decode; the previous
    // state then stays on the canvas, but save_layout refuses to write it
    // into this deck.
    bool load_image(int canvas_width, int canvas_height);
    // Places the picture already read on a canvas of that size, as above;
    // markers and props keep their places relative to the picture.
    void place_picture(int canvas_width, int canvas_height);
    bool shown() const { return shown_valid_; }
    const ShownPicture& picture_place() const { return place_; }
    // The picture as read (not scaled).
    const QImage& picture() const { return picture_; }

    const LayoutMap& layout() const { return layout_; }
    const std::vector<DeckProp>& props() const { return design_.props; }
    const std::vector<std::string>& button_ids() const { return design_.button_ids; }

    // Selection and the controls' values.
    const std::optional<std::string>& selected() const { return selected_; }
    const std::optional<std::string>& selected_prop() const { return selected_prop_; }
    void _set_current_selection(const std::string& id);
    // The side panel's list: as above, then the id's default placement.
    void on_id_select(const std::string& id);
    std::string label_choice = "BELOW";
    bool led_check = true;
    std::string name_text;
    void set_label_choice(const std::string& label);  // runs _apply_label_change
    void set_led_check(bool on);                      // runs _apply_led_flag
    void _apply_led_flag();
    void _apply_label_change();
    void _apply_name_change();

    // Markers.
    void _ensure_all_buttons();
    void update_marker(double x, double y, std::optional<double> radius = std::nullopt);
    std::optional<std::string> _hit_test(double x, double y) const;
    struct Circle {
        double x, y, r;
    };
    std::optional<Circle> marker_circle(const std::string& id) const;
    std::string marker_text(const std::string& id) const;
    std::string marker_outline(const std::string& id) const;

    // Pointer; wheel_down is button 5 or a negative delta.
    void on_click(double x, double y);
    void on_drag(double x, double y);
    void on_scroll(bool wheel_down);
    void on_right_click(double x, double y);
    void end_drag() { dragged_.reset(); dragged_prop_.reset(); }

    // Props.
    std::string _next_prop_id(const std::string& kind) const;
    bool _add_prop(const std::string& kind);
    fs::path _prop_asset_path(const std::string& kind) const;
    std::optional<PropBox> prop_box(const DeckProp& prop) const;
    std::optional<std::string> _hit_test_prop(double x, double y) const;
    void _move_prop_to(const std::string& id, double x, double y);
    void _scale_prop(const std::string& id, bool wheel_down);
    void _delete_prop(const std::string& id);

    // Deck files. Each returns true when the deck's files changed and the
    // picture must be reloaded (the deck may be another one then). SAVE
    // writes the layout, the design and the choice as they are when it is
    // pressed, in `saves` when one is set (the session's): a box says when
    // it waits for another program's lock and what became of it.
    bool save_layout();
    void set_save_queue(SaveQueue* saves) { saves_ = saves; }
    bool _set_background_for_current_deck();
    // A picture and a new deck's layout and design are written in `saves`
    // too; a deck that waits for another program's lock is selected once
    // written, and `deck_made` then tells the view (also when it was not).
    bool _upload_background_as_deck();
    // False keeps the wizard open.
    bool _create_deck(const WizardValues& values);
    std::function<void()> deck_made;
    bool _delete_current_deck();
    bool _delete_current_backdrop();

private:
    void take_deck(const std::string& name);
    // The files of a deck written in the saves, then the deck selected.
    struct DeckWrite {
        std::string deck;
        fs::path folder;
        std::optional<fs::path> picture;  // copied in as its background
        bool files = false;               // a new deck's layout and design
        LayoutMap layout;
        DeckDesign design;
        bool replace = false;          // those written where the deck has them too
        std::function<void()> undo;    // after a failed write, before its "Error" box
    };
    // False when it failed at once.
    bool write_deck(DeckWrite w);
    void size_warning(const fs::path& picture);
    static std::optional<std::string> copy_background(const fs::path& from, const fs::path& folder);
    const DeckProp* find_prop(const std::string& id) const;

    const DeckStore& store_;
    Dialogs& dialogs_;
    SaveQueue* saves_ = nullptr;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    DeckSelection selection_;
    LayoutMap layout_;
    DeckDesign design_;
    QImage picture_;
    ShownPicture place_;
    bool shown_valid_ = false;
    // The layout and design in memory are the selected deck's own.
    bool loaded_for_selection_ = false;
    std::optional<std::string> selected_, dragged_, selected_prop_, dragged_prop_;
    mutable std::map<std::string, QSize> icon_sizes_;
};

}  // namespace vx::app
