/*
 * Drives the layout designer and its model against a temporary root of pictures and JSON files,
 * and checks both the state in memory and what reaches the disk. A test changes files first where
 * it needs to, then calls make(), which builds the designer and loads the picture; m() has no
 * model to return before that. Pointer and wheel steps go straight to the model, while deck
 * choices, buttons and name edits go through the widgets. Answers for the dialogs are queued
 * before the action that asks, and dialogs.shown records the boxes in order. Pixel values rest on
 * the unsized canvas basis of 1000 by 800.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

#include "LayoutDesigner.hpp"
#include "ScriptedDialogs.hpp"
#include "deck_fixture.hpp"
#include "lock_holder.hpp"
#include "save_queue.hpp"

namespace vx::app {
namespace {

using testing::DeckRoot;

// A temporary root with the Vyra picture (1511 x 631) and an empty Vyra
// layout, the 4P picture and layout, and a designer embedded in a plain frame.
class Designer : public ::testing::Test {
protected:
    // The designer is not built here, so that a test can still remove or add files before the
    // first load reads them. Vyra's layout is an empty object, so its markers come from the grid,
    // while 4P starts with one stored marker.
    void SetUp() override {
        root.picture(root.assets() / "Consol.png", 1511, 631);
        root.picture(root.assets() / "4PlayerDeck.jpg", 1320, 550, "JPG");
        root.write(root.assets() / "layout.json", json::object());
        root.write(root.assets() / "layout_4p.json", json{{"P1_A", {{"rel_x", 0.5}, {"rel_y", 0.5}, {"rel_r", 0.02}}}});
        frame = std::make_unique<QWidget>();
        area = new QWidget(frame.get());
    }
    // The frame is not shown, so the canvas counts as unsized and a 1000 pixel wide basis applies.
    // That makes a rel_x of 0.25 equal to 250 pixels, which the tests below rely on.
    void make(bool sidebar = false) {
        designer = std::make_unique<LayoutDesigner>(area, dialogs, root.assets(), 1320, sidebar);
        designer->load_image();
    }
    DesignerModel& m() { return designer->model(); }
    // Writes a marker past the pointer path, so neither the selection nor the shared radius
    // changes. The model hands out its layout as const, hence the cast. The values are fractions
    // of the picture, and r is a fraction of its width: 0.05 gives 50 pixels on a 1000 pixel wide
    // picture.
    void set(const std::string& id, double x, double y, double r) {
        LayoutRecord rec;
        rec.rel_x = x;
        rec.rel_y = y;
        rec.rel_r = r;
        const_cast<LayoutMap&>(m().layout()).set_record(id, rec);
    }
    // The caption must be that of a button which exists in the current mode: control() gives a
    // null pointer for a missing one, and the cast does not check the type either.
    void click(const char* caption) { static_cast<QPushButton*>(designer->control(caption))->click(); }
    fs::path deck(const std::string& name) const { return root.decks() / name; }

    // Declaration order matters, because members are destroyed in reverse: the designer goes
    // first, then the frame with its child area, then the dialogs the designer refers to, and the
    // temporary root last. The area is a plain pointer because the frame owns it as its parent.
    DeckRoot root;
    ScriptedDialogs dialogs;
    std::unique_ptr<QWidget> frame;
    QWidget* area = nullptr;
    std::unique_ptr<LayoutDesigner> designer;
};

TEST_F(Designer, HiddenCanvasLoadsOnTheDefaultBasisAndPlacesMissingIdsOnTheGrid) {
    make();
    ASSERT_TRUE(m().shown());
    EXPECT_EQ(m().picture_place().width, 1000);
    // The picture fills the 1000 pixel width, and its height is cut to a whole number: 631 * 1000
    // / 1511 = 417.6, so 417.
    EXPECT_EQ(m().picture_place().height, 417);
    EXPECT_EQ(m().picture_place().x_offset, 0);
    const auto first = m().marker_circle("P1_A");
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->x, 40);
    // The first row lies 40 pixels above the bottom edge of the picture: 417 - 40 = 377.
    EXPECT_DOUBLE_EQ(first->y, 377);
    EXPECT_DOUBLE_EQ(first->r, 18);
    // The seventh missing id starts the second row, 50 pixels higher.
    const auto seventh = m().marker_circle("P2_A");
    EXPECT_DOUBLE_EQ(seventh->x, 40);
    EXPECT_DOUBLE_EQ(seventh->y, 327);
    // Vyra's layout file is empty, so this count shows that loading gave each default id an entry,
    // not just the two looked at above.
    EXPECT_EQ(m().layout().size(), DEFAULT_BUTTON_IDS.size());
    EXPECT_EQ(designer->id_combo()->currentText(), "P1_A");
}

// With no picture there is no size to turn a press into fractions, so even a selected id must not
// get an entry. The file is removed before make(), since make() does the load.
TEST_F(Designer, MissingPictureShowsTheErrorAndKeepsTheCanvasInert) {
    fs::remove(root.assets() / "Consol.png");
    make();
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().title, "Error");
    // rfind with position 0 can match only at the start, so this compares the prefix and leaves
    // out the path, which differs from run to run.
    EXPECT_EQ(dialogs.shown.back().text.rfind("Could not find image at ", 0), 0u);
    m()._set_current_selection("P1_A");
    m().on_click(100, 100);
    EXPECT_FALSE(m().layout().contains("P1_A"));
}

// A wheel step changes the radius by one pixel and stops at 5 on the way down. Sizing an ordinary
// button sizes the other ordinary buttons with it, while the trackball keeps its own radius in
// both directions.
TEST_F(Designer, WheelStepsFollowTheRadiusAndTrackballRules) {
    make();
    m()._set_current_selection("P1_A");
    set("P1_A", 0.1, 0.5, 5.0 / 1000);
    // P1_A is already at the lower limit of 5 pixels, so this step must leave it there. The two
    // steps up that follow then give 7, not 6.
    m().on_scroll(true);
    EXPECT_NEAR(m().marker_circle("P1_A")->r, 5, 1e-9);
    m().on_scroll(false);
    m().on_scroll(false);
    EXPECT_NEAR(m().marker_circle("P1_A")->r, 7, 1e-9);
    // P2_Z was not selected and still follows P1_A to 7, whereas the trackball stays at its
    // starting 18.
    EXPECT_NEAR(m().marker_circle("P2_Z")->r, 7, 1e-9);
    EXPECT_NEAR(m().marker_circle("TRACKBALL")->r, 18, 1e-9);
    m()._set_current_selection("TRACKBALL");
    m().on_scroll(false);
    EXPECT_NEAR(m().marker_circle("TRACKBALL")->r, 19, 1e-9);
    EXPECT_NEAR(m().marker_circle("P2_Z")->r, 7, 1e-9);
}

TEST_F(Designer, OverlappingMarkersNearerWinsThePressFirstLosesToTheRightPress) {
    make();
    // Drops the grid markers so that only the two overlapping ones can be hit.
    const_cast<LayoutMap&>(m().layout()) = LayoutMap{};
    set("FIRST", 0.30, 0.5, 0.05);   // centre (300, 208.5), radius 50
    set("SECOND", 0.34, 0.5, 0.05);  // centre (340, 208.5)
    // The press is about 35 pixels from FIRST and 5 from SECOND, inside both radii of 50. The
    // nearer one is taken, although FIRST comes earlier.
    m().on_click(335, 208);
    ASSERT_TRUE(m().selected());
    EXPECT_EQ(*m().selected(), "SECOND");
    // The same point, but a right press deletes the first marker that contains it, without
    // comparing distances. SECOND stays selected, which the press outside the picture below
    // depends on.
    m().on_right_click(335, 208);
    EXPECT_FALSE(m().layout().contains("FIRST"));
    EXPECT_TRUE(m().layout().contains("SECOND"));
    // A press outside the picture puts the selected marker on its edge.
    m().on_click(900, 900);
    const auto r = m().layout().record("SECOND");
    // The picture ends at y = 417, so a press at 900 is held to the bottom edge, a fraction of
    // 1.0, instead of being stored as more than 1.
    EXPECT_NEAR(r->rel_y, 1.0, 1e-9);
}

// A deck chosen in the DECK box starts with no marker selected, even one
// whose id the new deck has as well: a press on the picture places nothing
// and a wheel step sizes nothing.
TEST_F(Designer, ADeckChangeLeavesNoMarkerSelected) {
    make();
    ASSERT_NE(designer->deck_combo(), nullptr);
    designer->id_combo()->setCurrentText("P1_B");
    ASSERT_EQ(m().selected(), std::optional<std::string>("P1_B"));
    for (const char* deck : {"4P", "Vyra"}) {
        designer->deck_combo()->setCurrentText(deck);
        ASSERT_EQ(m().deck(), deck);
        ASSERT_TRUE(m().shown());
        EXPECT_FALSE(m().selected()) << deck << ": " << m().selected().value_or("");
        // Comparing the whole layout as JSON catches a moved marker, a new one and a changed
        // radius alike.
        const json before = m().layout().to_json();
        m().on_click(700, 100);  // empty picture
        m().on_scroll(false);
        EXPECT_EQ(m().layout().to_json(), before) << deck;
    }
}

TEST_F(Designer, NameEditsAndLedFlagReachTheEntry) {
    make();
    designer->_set_current_selection("P1_B");
    designer->name_entry()->setText("Jump");
    // setText does not emit textEdited, since Qt keeps that signal for typing, so the test emits
    // it by hand. editingFinished below stands for Return, and it is the step that stores the
    // name.
    designer->name_entry()->textEdited("Jump");
    designer->name_entry()->editingFinished();
    EXPECT_EQ(m().layout().record("P1_B")->label, "Jump");
    EXPECT_EQ(m().marker_text("P1_B"), "Jump");
    // Emptying the name and moving keeps the label; Return removes it.
    designer->name_entry()->setText("");
    designer->name_entry()->textEdited("");
    // Moves the selected marker while the name box is empty but not yet confirmed. The drag must
    // not take the unconfirmed text as a new label.
    m().on_drag(200, 200);
    EXPECT_EQ(m().layout().record("P1_B")->label, "Jump");
    designer->name_entry()->editingFinished();
    // An emptied name removes the key from the JSON altogether; an empty string stored under it
    // would fail here.
    EXPECT_FALSE(m().layout().to_json()["P1_B"].contains("label"));
    designer->led_check()->setChecked(false);
    EXPECT_FALSE(m().layout().record("P1_B")->led_enabled);
    // The grey outline marks the LED as off for P1_B alone. P1_C was not selected when the box was
    // cleared and keeps its cyan.
    EXPECT_EQ(m().marker_outline("P1_B"), "#666666");
    EXPECT_EQ(m().marker_outline("P1_C"), "#00FFFF");
}

TEST_F(Designer, SaveOn4PWritesTheDeckFolderAndLeavesTheAssetsLayout) {
    make();
    const std::string assets_before = root.read(root.assets() / "layout_4p.json");
    designer->deck_combo()->setCurrentText("4P");
    ASSERT_EQ(m().deck(), "4P");
    m().on_click(10, 10);  // P1_A selected by the id list's refill, placed
    designer->save_layout();
    ASSERT_EQ(dialogs.shown.back().title, "Success");
    EXPECT_EQ(dialogs.shown.back().text, "Layout saved:\n" + (deck("4P") / "layout.json").string());
    // The line break and four spaces before the key pin the indented form of the file, which
    // reading it back as JSON would not show.
    const std::string text = root.read(deck("4P") / "layout.json");
    EXPECT_NE(text.find("\n    \"P1_A\""), std::string::npos);
    EXPECT_EQ(root.read_json(deck("4P") / "design.json")["deck"], "4P");
    // One save writes the choice to two files: the deck name in the config folder and the template
    // name in the assets. For 4P the two names are the same.
    EXPECT_EQ(root.read_json(root.config() / "deck_config.json"), json({{"deck", "4P"}}));
    EXPECT_EQ(root.read_json(root.assets() / "layout_config.json"), json({{"template", "4P"}}));
    EXPECT_EQ(root.read(root.assets() / "layout_4p.json"), assets_before);
}

// SAVE while another program writes the layout: the designer says so at
// once and stays in use; the files get what was shown when SAVE was pressed,
// and the success box comes once they are on disk.
TEST_F(Designer, SaveThatMeetsAnotherProgramsLockWaitsOffTheWindowAndThenSaysSo) {
    // Posts the queue's callbacks to the application's thread as queued events. They run only
    // while events are processed, so nothing arrives between two plain statements of the test, and
    // the wait loops below must pump events.
    SaveQueue saves([](std::function<void()> fn) { QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection); });
    make();
    m().set_save_queue(&saves);
    set("P1_A", 0.25, 0.5, 0.02);
    const fs::path layout = deck("Vyra") / "layout.json";
    // The deck folder is made beforehand because the lock is taken for a path inside it, and SetUp
    // creates no folder for Vyra among the decks.
    fs::create_directories(layout.parent_path());
    {
        vx::testing::LockHolder other(layout);
        // False here means that nothing is on disk yet and no reload is due. It is not an error,
        // as the box checked next is titled "Saving".
        EXPECT_FALSE(m().save_layout()) << "not on disk yet";
        ASSERT_EQ(dialogs.shown.back().title, "Saving");
        EXPECT_NE(dialogs.shown.back().text.find(layout.string()), std::string::npos) << dialogs.shown.back().text;
        set("P1_A", 0.75, 0.5, 0.02);  // the designer in use meanwhile
    }
    // The lock ended with the block above, so the write can now go on. Each pass handles events
    // for up to 20 ms, and the loop gives up after 60 seconds so that a lost callback fails the
    // test instead of hanging it.
    QElapsedTimer waited;
    waited.start();
    while (dialogs.count("Success") == 0 && waited.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(dialogs.shown.back().title, "Success");
    // 0.25 was the value when SAVE was pressed and 0.75 was set while it waited. Finding 0.25
    // shows that the save works on a copy taken at the press and not on the live layout.
    EXPECT_DOUBLE_EQ(root.read_json(layout)["P1_A"]["rel_x"].get<double>(), 0.25);
    EXPECT_EQ(root.read_json(deck("Vyra") / "design.json")["deck"], "Vyra");
}

// A new deck, from NEW DECK's picture or the wizard, and a new picture of
// the deck, while another program holds the lock of the file written first:
// the designer says so at once, naming the file, and writes nothing yet;
// once the lock is free the files are there and the deck is chosen, the list
// following.
TEST_F(Designer, DeckFilesThatMeetAnotherProgramsLockAreWrittenOnceItIsFree) {
    SaveQueue saves([](std::function<void()> fn) { QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection); });
    make();
    m().set_save_queue(&saves);
    const fs::path jpeg = root.root() / "photo.jpg";
    root.picture(jpeg, 1200, 500, "JPG");
    const fs::path png = root.root() / "other.png";
    root.picture(png, 1320, 550);
    // Existence is tested first, so a file that is not there yet gives false instead of being
    // read. The deck name inside design.json ties the files to this deck.
    const auto written = [&](const char* name) {
        return fs::exists(deck(name) / "layout.json") && fs::exists(deck(name) / "design.json") &&
               root.read_json(deck(name) / "design.json")["deck"] == name;
    };
    struct Case {
        const char* deck;
        fs::path held;
        std::function<void()> act;
        std::function<bool()> done;
    };
    // The order counts: the third case sets a background on Cab, which the second case created and
    // left selected. Each case holds the lock of the file its action writes first, the layout for
    // a new deck and the picture for a new background.
    const Case cases[] = {
        {"Shot", deck("Shot") / "layout.json",
         [&] {
             dialogs.files = {jpeg.string()};
             dialogs.texts = {std::string("Shot")};
             designer->_upload_background_as_deck();
         },
         [&] { return written("Shot") && root.read(deck("Shot") / "background.png") == root.read(jpeg); }},
        {"Cab", deck("Cab") / "layout.json",
         [&] {
             QDialog* wizard = designer->_open_deck_wizard(false);
             wizard->findChild<QLineEdit*>("Deck Name")->setText("Cab");
             wizard->findChild<QPushButton*>("CREATE")->click();
         },
         [&] { return written("Cab"); }},
        {"Cab", deck("Cab") / "background.png",
         [&] {
             dialogs.files = {png.string()};
             designer->_set_background_for_current_deck();
         },
         [&] { return root.read(deck("Cab") / "background.png") == root.read(png); }},
    };
    const vx::testing::LockWaitFor wait(vx::testing::WAIT_BOUND);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held.string());
        {
            vx::testing::LockHolder other(c.held);
            c.act();
            ASSERT_EQ(dialogs.shown.back(), (ScriptedDialogs::Shown{"information", "Saving", save_waiting_text(c.held)}));
            // Checked while the lock is still held: the action has returned and its box is up, but
            // the files must not be complete.
            EXPECT_FALSE(c.done());
        }
        QElapsedTimer waited;
        waited.start();
        // Both conditions are needed, because the deck is selected only after its files are
        // written. Stopping as soon as the files are there could look at the model before the
        // selection has followed.
        while (!(c.done() && m().deck() == c.deck) && waited.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(c.done());
        EXPECT_EQ(m().deck(), c.deck);
        EXPECT_EQ(designer->deck_combo()->currentText().toStdString(), c.deck);
        EXPECT_EQ(dialogs.count("Error"), 0u);
    }
}

TEST_F(Designer, SaveReportsAFailedDesignWriteInsteadOfSuccess) {
    make();
    // A file cannot be written over a folder of the same name, and the inner folder keeps it from
    // being removed as an empty one. The layout has no such obstacle, so this checks that a
    // failure in the second file alone still prevents the success box.
    fs::create_directories(deck("Vyra") / "design.json" / "blocker");  // a folder where the file goes
    designer->save_layout();
    ASSERT_EQ(dialogs.shown.back().title, "Error");
    EXPECT_EQ(dialogs.shown.back().text.rfind("Failed to save layout:\n", 0), 0u);
    EXPECT_EQ(dialogs.count("Success"), 0u);
}

TEST_F(Designer, PropsTakeTheLowestFreeNumberAndKeepTheirWidthLimits) {
    make();
    click("+JOY");
    click("+JOY");
    ASSERT_EQ(m().props().size(), 2u);
    EXPECT_EQ(m().props()[0].id, "JOY1");
    EXPECT_EQ(m().props()[1].id, "JOY2");
    // Leaves JOY2 as the only joystick. The next one fills the gap as JOY1, not JOY3, yet goes to
    // the end of the list, so list order and number order differ from here on.
    m()._delete_prop("JOY1");
    click("+JOY");
    EXPECT_EQ(m().props().back().id, "JOY1");
    click("+SPIN");
    // Numbers are counted per kind: the two joysticks do not push the first spinner to SPIN3.
    EXPECT_EQ(m().props().back().id, "SPIN1");
    // Selected after adding: the wheel sizes it, within 0.02 and 0.5.
    for (int i = 0; i < 40; ++i) m().on_scroll(true);
    EXPECT_NEAR(m().props().back().rel_w, 0.02, 1e-9);
    // The lower limit in pixels: 0.02 of the 1000 pixel wide picture is 20.
    EXPECT_EQ(m().prop_box(m().props().back())->width, 20);
    for (int i = 0; i < 200; ++i) m().on_scroll(false);
    EXPECT_NEAR(m().props().back().rel_w, 0.5, 1e-9);
    // The last added lies on top: a right press there deletes it.
    const auto box = m().prop_box(m().props().back());
    // The press goes to the middle of the spinner's box. Props are stacked in list order, so the
    // last entry is hit first, and removing it leaves JOY1 at the end.
    m().on_right_click((box->left + box->right) / 2, (box->top + box->bottom) / 2);
    EXPECT_EQ(m().props().back().id, "JOY1");
    EXPECT_FALSE(m().prop_box(m().props().back())->icon);  // no icon files in this root
}

// With an icon file present the box takes the icon's shape. Without one, as in the test above, the
// box is still there but reports icon as false.
TEST_F(Designer, ShippedIconsGiveTheBoxTheirAspect) {
    for (const char* f : {"Joystick.png", "Spinner.png", "LED.png"})
        fs::copy_file(fs::path(VX_DESIGNER_ASSETS) / f, root.assets() / f);
    make();
    for (const auto& k : PROP_KINDS()) {
        m()._add_prop(k.kind);
        const auto box = m().prop_box(m().props().back());
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->icon) << k.kind;
        const QImage icon = open_picture(root.assets() / k.icons.front());
        // A new prop is 100 pixels wide here, and its height follows the icon but is never under
        // 16. An icon of 200 by 100 would give 50; one of 1000 by 100 would give 10, raised to 16.
        EXPECT_EQ(int(box->bottom - box->top), std::max(16, int(100.0 * icon.height() / icon.width())));
    }
}

// The deck's background is named background.png whatever the source format, so it can hold JPEG
// bytes. The picture has to be recognised by its content and not by its extension for the load to
// succeed.
TEST_F(Designer, NewDeckCopiesThePictureByteForByteAndShowsIt) {
    make();
    const fs::path jpeg = root.root() / "photo.jpg";
    root.picture(jpeg, 1920, 1080, "JPG");
    dialogs.files = {jpeg.string()};
    dialogs.texts = {std::string("My Deck!")};
    designer->_upload_background_as_deck();
    EXPECT_EQ(dialogs.shown[0].title, "Select Control Deck Background");
    EXPECT_EQ(dialogs.shown[0].text, "Images (*.png *.jpg *.jpeg);;All files (*.*)");
    EXPECT_EQ(dialogs.shown[1].title, "Size Warning");
    // The exclamation mark is dropped from the typed name, and the cleaned name is used for the
    // folder, the design and the list alike.
    EXPECT_EQ(m().deck(), "My Deck");
    EXPECT_EQ(root.read(deck("My Deck") / "background.png"), root.read(jpeg));
    // The new layout file is an empty object. The markers on the canvas come from the grid at load
    // time and are not written until a save.
    EXPECT_EQ(root.read_json(deck("My Deck") / "layout.json"), json::object());
    EXPECT_EQ(root.read_json(deck("My Deck") / "design.json")["deck"], "My Deck");
    EXPECT_TRUE(m().shown());
    EXPECT_EQ(m().picture().width(), 1920);
    EXPECT_EQ(designer->deck_combo()->currentText(), "My Deck");

    dialogs.files = {jpeg.string()};
    // Nothing usable is left of this name once dots and slashes are gone, so it is refused with a
    // box and cannot lead out of the decks folder.
    dialogs.texts = {std::string("../..")};
    dialogs.shown.clear();
    designer->_upload_background_as_deck();
    EXPECT_EQ(dialogs.shown.back(), (ScriptedDialogs::Shown{"error", "Error", "Invalid deck name."}));
}

// The picture goes into a folder for Vyra among the decks and takes the place of the one in the
// assets. The width changing from 1511 to 1320 shows that it was also reloaded.
TEST_F(Designer, SetBackgroundOfABuiltInDeckMakesItsOverride) {
    make();
    const fs::path pic = root.root() / "deck.png";
    root.picture(pic, 1320, 550);
    dialogs.files = {pic.string()};
    designer->_set_background_for_current_deck();
    EXPECT_EQ(dialogs.shown[0].title, "Select Backdrop for Vyra");
    EXPECT_EQ(dialogs.count("Size Warning"), 0u);
    EXPECT_EQ(root.read(deck("Vyra") / "background.png"), root.read(pic));
    EXPECT_EQ(m().picture().width(), 1320);
}

TEST_F(Designer, DefaultWizardWritesTwentyIdsOnThePictureGrid) {
    make();
    QDialog* wizard = designer->_open_deck_wizard(false);
    // The fields are found by object name, so renaming "Deck Name" or "CREATE" in the wizard makes
    // findChild return null here.
    wizard->findChild<QLineEdit*>("Deck Name")->setText("Cab");
    wizard->findChild<QPushButton*>("CREATE")->click();
    const json layout = root.read_json(deck("Cab") / "layout.json");
    ASSERT_EQ(layout.size(), 20u);
    // Expected places are given in pixels of the full 1511 by 631 picture. The wizard works on
    // that size and not on the 1000 pixel canvas, so the fractions differ from those of the
    // load-time grid.
    auto at = [&](const char* id, double x, double y) {
        EXPECT_NEAR(layout[id]["rel_x"].get<double>(), x / 1511, 1e-12) << id;
        EXPECT_NEAR(layout[id]["rel_y"].get<double>(), y / 631, 1e-12) << id;
    };
    // Six ids go on a row, each row 50 pixels above the last, starting 40 from the bottom: 631 -
    // 40 = 591. P2_A is the seventh id and opens the second row at 541; L_NUDGE is the nineteenth
    // and opens the fourth at 591 - 150 = 441.
    at("P1_A", 40, 591);
    at("P2_A", 40, 541);
    at("TRACKBALL", 190, 491);
    at("L_NUDGE", 40, 441);
    const json design = root.read_json(deck("Cab") / "design.json");
    EXPECT_EQ(design["button_ids"].size(), 20u);
    ASSERT_EQ(design["props"].size(), 2u);
    EXPECT_EQ(design["props"][0]["id"], "JOY1");
    EXPECT_NEAR(design["props"][0]["rel_x"].get<double>(), 0.1, 1e-12);
    EXPECT_NEAR(design["props"][1]["rel_x"].get<double>(), 0.22, 1e-12);
    const QImage bg = open_picture(deck("Cab") / "background.png");
    EXPECT_EQ(bg.size(), QSize(1511, 631));
    EXPECT_EQ(bg.pixelColor(5, 5), QColor(0, 0, 0, 255));
    EXPECT_EQ(m().deck(), "Cab");
    // CREATE closes the dialog but does not destroy it, so its result can still be read. Accepted
    // means that the deck was made; a refusal would have kept the wizard open.
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    delete wizard;
}

TEST_F(Designer, WizardIdsFollowTheCounts) {
    WizardValues v;
    v.players = 1;
    v.buttons = 3;
    v.flippers = v.nudgers = v.trackball = false;
    // Three buttons for one player, then MENU and a single start button. With the three options
    // off nothing else is added, and there is no P2_START for a player who is not there.
    EXPECT_EQ(wizard_button_ids(v), (std::vector<std::string>{"P1_A", "P1_B", "P1_C", "MENU", "P1_START"}));
}

TEST_F(Designer, RefusedCreateLeavesNoFolderAndAnExistingDeckIsAskedFirst) {
    make();
    WizardValues v;
    v.name = "Uploaded";
    v.background = "Upload Image...";
    v.upload_path = (root.root() / "missing.png").string();
    // The upload is checked before anything is created, which is why no folder may be left behind.
    EXPECT_FALSE(m()._create_deck(v));
    EXPECT_EQ(dialogs.shown.back().text, "Choose an image to upload.");
    EXPECT_FALSE(fs::exists(deck("Uploaded")));

    v = WizardValues{};
    // A name of blanks counts as no name, so it gets the request for a name.
    v.name = "  ";
    EXPECT_FALSE(m()._create_deck(v));
    EXPECT_EQ(dialogs.shown.back().text, "Please enter a deck name.");

    // 4P has no folder among the decks in this root, yet it counts as existing because it is built
    // in. Answering no must not create that folder.
    v.name = "4P";
    dialogs.yes_no = {false};
    EXPECT_FALSE(m()._create_deck(v));
    EXPECT_EQ(dialogs.shown.back(), (ScriptedDialogs::Shown{"question", "Control Deck Wizard",
                                                             "Deck '4P' already exists.\n\nReplace its background, "
                                                             "layout and design?"}));
    EXPECT_FALSE(fs::exists(deck("4P")));
}

TEST_F(Designer, DeleteDeckRefusesBuiltInsAndRemovesACustomFolder) {
    make();
    designer->deck_combo()->setCurrentText("4P");
    designer->_delete_current_deck();
    EXPECT_EQ(dialogs.shown.back(), (ScriptedDialogs::Shown{"information", "Delete Deck", "Built-in decks cannot be deleted."}));
    root.picture(deck("Mine") / "background.png", 800, 300);
    // The folder was made behind the designer's back. setCurrentText ignores a text that is not in
    // the list of a fixed combo box, so the list has to be refreshed before Mine can be chosen.
    designer->_refresh_deck_combo();
    designer->deck_combo()->setCurrentText("Mine");
    ASSERT_EQ(m().deck(), "Mine");
    dialogs.yes_no = {true};
    designer->_delete_current_deck();
    EXPECT_EQ(dialogs.shown.back().text, "Delete deck 'Mine'?\n\nThis removes the deck folder and cannot be undone.");
    EXPECT_FALSE(fs::exists(deck("Mine")));
    // With its own deck gone the designer falls back to the built-in Vyra.
    EXPECT_EQ(m().deck(), "Vyra");
}

// Every deck change writes the deck choice at once (the EMULATOR view and
// the next designer open on it) and leaves no marker selected.
TEST_F(Designer, EveryDeckChangeWritesTheChoiceAndClearsTheSelectedMarker) {
    make();
    const fs::path jpeg = root.root() / "photo.jpg";
    root.picture(jpeg, 1200, 500, "JPG");
    root.picture(deck("Mine") / "background.png", 800, 300);
    struct Change {
        const char* what;
        std::function<void()> run;
        const char* deck;
    };
    // The changes run in this order on one designer, each starting from the deck the last one
    // left. DEL DECK comes last because it removes Mine, chosen just before; a built-in deck would
    // be refused.
    const Change changes[] = {
        {"DECK choice", [&] { designer->deck_combo()->setCurrentText("4P"); }, "4P"},
        {"NEW DECK",
         [&] {
             dialogs.files = {jpeg.string()};
             dialogs.texts = {std::string("Shot")};
             designer->_upload_background_as_deck();
         },
         "Shot"},
        {"wizard CREATE",
         [&] {
             QDialog* wizard = designer->_open_deck_wizard(false);
             wizard->findChild<QLineEdit*>("Deck Name")->setText("Cab");
             wizard->findChild<QPushButton*>("CREATE")->click();
         },
         "Cab"},
        {"DECK choice of a custom deck",
         [&] {
             designer->_refresh_deck_combo();
             designer->deck_combo()->setCurrentText("Mine");
         },
         "Mine"},
        {"DEL DECK",
         [&] {
             dialogs.yes_no = {true};
             designer->_delete_current_deck();
         },
         "Vyra"},
    };
    for (const Change& c : changes) {
        // Selects a marker again before each change. The previous change cleared it, so without
        // this the last check of the loop would pass without proving anything.
        m()._set_current_selection("P1_A");
        m().on_click(20, 20);
        ASSERT_TRUE(m().selected()) << c.what;
        c.run();
        EXPECT_EQ(m().deck(), c.deck) << c.what;
        EXPECT_EQ(root.read_json(root.config() / "deck_config.json"), json({{"deck", c.deck}})) << c.what;
        // The older choice file follows: a custom deck is a Vyra template.
        const std::string template_name = std::string(c.deck) == "4P" ? "4P" : "Vyra";
        EXPECT_EQ(root.read_json(root.assets() / "layout_config.json"), json({{"template", template_name}})) << c.what;
        EXPECT_FALSE(m().selected()) << c.what;
    }
}

// A picture that is there but does not decode: the markers on the canvas are
// the previous deck's, so SAVE writes nothing into this deck.
TEST_F(Designer, AnUndecodablePictureMakesSaveRefuseAndLeavesTheDeckAsItWas) {
    root.write(deck("Bad") / "background.png", std::string("not a picture"));
    root.write(deck("Bad") / "layout.json", json{{"P2_B", {{"rel_x", 0.1}, {"rel_y", 0.1}, {"rel_r", 0.02}}}});
    const std::string before = root.read(deck("Bad") / "layout.json");
    make();
    // Puts 4P on the canvas first, so that markers of another deck are in memory when Bad fails to
    // load. Those are what a save must not write into Bad.
    designer->deck_combo()->setCurrentText("4P");
    designer->_refresh_deck_combo();
    designer->deck_combo()->setCurrentText("Bad");
    ASSERT_EQ(m().deck(), "Bad");
    EXPECT_EQ(dialogs.shown.back().title, "Error");
    EXPECT_EQ(dialogs.shown.back().text.rfind("Could not read the image at ", 0), 0u) << dialogs.shown.back().text;
    // Clears the box from the failed load, so that the checks below see only what the save
    // reports.
    dialogs.shown.clear();
    designer->save_layout();
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().title, "Error");
    EXPECT_NE(dialogs.shown.back().text.find("could not be loaded"), std::string::npos) << dialogs.shown.back().text;
    EXPECT_EQ(dialogs.count("Success"), 0u);
    EXPECT_EQ(root.read(deck("Bad") / "layout.json"), before);
}

TEST_F(Designer, DeleteBackdropBlanksACustomDeckAndRevertsABuiltIn) {
    make();
    root.picture(deck("Wide") / "background.png", 1000, 400);
    const json layout{{"P1_A", {{"rel_x", 0.25}, {"rel_y", 0.5}, {"rel_r", 0.02}}}};
    root.write(deck("Wide") / "layout.json", layout);
    designer->_refresh_deck_combo();
    designer->deck_combo()->setCurrentText("Wide");
    dialogs.yes_no = {true};
    designer->_delete_current_backdrop();
    EXPECT_EQ(dialogs.shown.back().text, "Remove the backdrop for 'Wide'?\n\nA blank backdrop will be created in its place.");
    const QImage bg = open_picture(deck("Wide") / "background.png");
    // The blank picture keeps the old size of 1000 by 400. Marker places are fractions of the
    // picture, so the untouched layout still fits it.
    EXPECT_EQ(bg.size(), QSize(1000, 400));
    EXPECT_EQ(bg.pixelColor(500, 200), QColor(0, 0, 0, 255));
    EXPECT_EQ(root.read_json(deck("Wide") / "layout.json"), layout);

    designer->deck_combo()->setCurrentText("Vyra");
    // Vyra shows its assets picture here and has no override of its own, so there is nothing to
    // remove, and a notice appears instead of a question.
    designer->_delete_current_backdrop();
    EXPECT_EQ(dialogs.shown.back(), (ScriptedDialogs::Shown{"information", "Delete Backdrop", "No backdrop found for this deck."}));
    // The override is put on disk while Vyra is already selected. Deleting it must therefore look
    // at the folder as it is now, not at what was found when the deck was chosen.
    root.picture(deck("Vyra") / "background.png", 1320, 550);
    dialogs.yes_no = {true};
    designer->_delete_current_backdrop();
    EXPECT_FALSE(fs::exists(deck("Vyra") / "background.png"));
    EXPECT_EQ(m().picture().width(), 1511);
}

TEST_F(Designer, OwnWindowModeTitlesTheFrameAndTheBadgeFollowsTheCallback) {
    bool up = true;
    // The designer gets the frame itself, not the area inside it, and so sets the window title.
    // The callback holds a reference to `up`, so the later change reaches it without a new
    // designer.
    designer = std::make_unique<LayoutDesigner>(frame.get(), dialogs, root.assets(), 1320, true, [&] { return up; });
    designer->load_image();
    EXPECT_EQ(frame->windowTitle(), "VX V2.0 - LAYOUT DESIGNER");
    EXPECT_NE(designer->control("QUIT"), nullptr);
    EXPECT_NE(designer->control("SAVE LAYOUT JSON"), nullptr);
    EXPECT_EQ(designer->control("WIZARD"), nullptr);
    EXPECT_TRUE(designer->connected_badge());
    up = false;
    // The badge is brought up to date by this call, which asks the callback again.
    designer->_update_connection_status();
    EXPECT_FALSE(designer->connected_badge());
    // The list sets the label choice to the id's default without storing it.
    m()._set_current_selection("P1_A");
    designer->id_list()->setCurrentRow(int(m().button_ids().size()) - 1);  // R_NUDGE
    EXPECT_EQ(*m().selected(), "R_NUDGE");
    EXPECT_EQ(m().label_choice, _default_label_type("R_NUDGE"));
}

}  // namespace
}  // namespace vx::app
