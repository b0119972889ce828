#pragma once
// The layout designer's deck files: the deck choice, SAVE (layout, design
// and choice), a new backdrop, a deck uploaded or made by the wizard, and a
// deck or its backdrop deleted. Each write runs in the session's saves when
// they are set; the designer's model holds what is being edited.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DeckStore.hpp"
#include "Dialogs.hpp"
#include "save_queue.hpp"

namespace vx::app {

class DesignerModel;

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

class DesignerDeckFiles {
public:
    DesignerDeckFiles(DesignerModel& model, const DeckStore& store, Dialogs& dialogs);

    std::vector<std::string> decks() const { return store_._list_decks(); }
    // The deck change: the model takes the deck, and the choice goes to the
    // deck choice file (so the EMULATOR view and the next designer show this
    // deck; an error box when it cannot be written).
    void select_deck(const std::string& name);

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

    DesignerModel& model_;
    const DeckStore& store_;
    Dialogs& dialogs_;
    SaveQueue* saves_ = nullptr;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace vx::app
