/*
 * Checks loading and saving of the controller config, a flat JSON record of twenty-two known keys.
 * The usual path is to write a file, load it into a record, build the tab's fields from that
 * record, edit a few and hand both to save_controller_config. The difference between fields and
 * record tells the save what the operator changed, so the fields should come from the same record
 * that is passed with them. A good save brings the record in line with the file, and a failed one
 * leaves both as they were. The last test pins the table of controller types.
 */
#include "controller_config.hpp"

#include <gtest/gtest.h>

#include "vx_testing.hpp"

namespace vx::app {
namespace {

using vx::testing::read_text;
using vx::testing::TempDir;
using vx::testing::write_text;

// The tab's fields as it fills them from a record: text entries, check boxes.
json tab_fields_from(const json& record) {
    json fields = json::object();
    // Carried keys get no field at all, so their values can reach a save only through the record
    // or the file.
    for (const auto& [key, kind] : controller_config_keys()) {
        // A key missing from the record becomes null here, which gives an unchecked box for a flag
        // and the text "null" for an entry.
        const json v = record.value(key, json());
        // A flag stored as anything but a boolean, such as "yes", shows as an unchecked box.
        if (kind == ConfigKind::Flag) fields[key] = v.is_boolean() ? v : json(false);
        else if (kind != ConfigKind::Carried) fields[key] = v.is_string() ? v : json(v.dump());
    }
    return fields;
}

// Keeps the order in which the record holds its keys, so a comparison also checks the order in
// which a save wrote them.
std::vector<std::string> keys_of(const json& o) {
    std::vector<std::string> k;
    for (const auto& [key, v] : o.items()) k.push_back(key);
    return k;
}

class ControllerConfigFile : public ::testing::Test {
protected:
    TempDir dir_;
    // Built from dir_, so it must stay declared after it. The "config" folder is not created here,
    // which lets a test start without it.
    fs::path file_ = dir_ / "config" / "controller_config.json";
};

// Loading does not write: a missing file is not created, and a bad one keeps its bytes. The texts
// cover a wrong top-level type, a cut-off object, an empty file and bytes that are not UTF-8.
TEST_F(ControllerConfigFile, BadFilesLoadAsDefaultsAndAreLeftAlone) {
    EXPECT_EQ(load_controller_config(file_), default_controller_config());
    EXPECT_FALSE(fs::exists(file_));
    for (const std::string text : {"[1, 2, 3]", "{\"players\": 4", "", "\"text\"", "\xff\xfe"}) {
        write_text(file_, text);
        EXPECT_EQ(load_controller_config(file_), default_controller_config()) << text;
        EXPECT_EQ(read_text(file_), text);
    }
    const json d = default_controller_config();
    EXPECT_EQ(keys_of(d).size(), 22u);
    EXPECT_EQ(d["controller_type"], "Vyra 2P");
    EXPECT_EQ(d["buttons_per_player"], 6);
    EXPECT_EQ(d["buttons_per_player_p3"], 0);
}

// Loading fills in missing keys but does not check types, so the text "yes" and the array [8] come
// through as stored.
TEST_F(ControllerConfigFile, PartialFileKeepsWhatItHasIncludingOddTypes) {
    write_text(file_, R"({"players": 4, "extra": {"a": 1}, "trackball": "yes", "buttons_per_player": [8]})");
    const json c = load_controller_config(file_);
    EXPECT_EQ(c["players"], 4);
    EXPECT_EQ(c["extra"], json({{"a", 1}}));
    EXPECT_EQ(c["trackball"], "yes");
    EXPECT_EQ(c["buttons_per_player"], json::array({8}));
    EXPECT_EQ(c["controller_style"], "Arcade Panel");
    // The twenty-two known keys plus "extra".
    EXPECT_EQ(c.size(), 23u);
}

// Entries arrive as text and are written as whole numbers, "3" as 3 and " 8 " as 8 with its blanks
// dropped. The unknown "extra" is dropped, while "notes", which is no field, is carried over.
TEST_F(ControllerConfigFile, SaveWritesTheTwentyTwoKeysConvertedAndCarriesNotes) {
    write_text(file_, R"({"players": "3", "extra": true, "notes": "cabinet \u00e9 left", "spinner": true})");
    json current = load_controller_config(file_);
    json fields = tab_fields_from(current);
    fields["buttons_per_player_p2"] = " 8 ";

    const auto r = save_controller_config(&fields, current, file_);
    ASSERT_TRUE(r.ok) << r.status;
    EXPECT_EQ(r.status, "Saved.");

    const json saved = json::parse(read_text(file_));
    std::vector<std::string> expected_keys;
    for (const auto& k : controller_config_keys()) expected_keys.push_back(k.key);
    // Checks the set of keys and their order in one go, which also shows that "extra" is gone.
    EXPECT_EQ(keys_of(saved), expected_keys);
    EXPECT_EQ(saved["players"], 3);
    EXPECT_TRUE(saved["players"].is_number_integer());
    EXPECT_EQ(saved["buttons_per_player_p2"], 8);
    EXPECT_EQ(saved["spinner"], true);
    // The two bytes are the UTF-8 form of the letter that the file holds as an ASCII escape, which
    // the next check looks for.
    EXPECT_EQ(saved["notes"], "cabinet \xc3\xa9 left");
    EXPECT_NE(read_text(file_).find("\\u00e9"), std::string::npos);
    // An indent of four would put this pattern before a key; a flat record indented by two does
    // not contain it.
    EXPECT_EQ(read_text(file_).find("\n    \""), std::string::npos) << "indented by 2";
    // The record takes over the saved forms, so the text "3" it was loaded with is now the number
    // 3.
    EXPECT_EQ(current, saved);
    EXPECT_EQ(load_controller_config(file_), saved);
}

// Another program saved the config since this one read it: the keys the
// operator changed here are written, the others and the notes stay as that
// program left them.
TEST_F(ControllerConfigFile, ASaveKeepsWhatAnotherProgramSavedToKeysLeftAlone) {
    write_text(file_, default_controller_config().dump(2));
    json current = load_controller_config(file_);
    json fields = tab_fields_from(current);
    fields["players"] = "4";
    fields["spinner"] = true;

    // Written after the load, so the record in hand is out of date. Here "players" was changed on
    // both sides and the operator's 4 wins over 3, while "buttons_per_player" still has its loaded
    // 6 in the fields, so the other program's 8 stays.
    json theirs = default_controller_config();
    theirs["controller_type"] = "Theirs 4P";
    theirs["buttons_per_player"] = 8;
    theirs["players"] = 3;
    theirs["notes"] = "left cabinet";
    write_text(file_, theirs.dump(2));

    const auto r = save_controller_config(&fields, current, file_);
    ASSERT_TRUE(r.ok) << r.status;
    json expected = theirs;
    expected["players"] = 4;
    expected["spinner"] = true;
    EXPECT_EQ(json::parse(read_text(file_)), expected);
    EXPECT_EQ(current, expected) << "what the tab shows next";
}

TEST_F(ControllerConfigFile, FirstSaveCreatesTheFile) {
    json current = default_controller_config();
    // The record handed in lacks this key, yet the saved file must load as the full defaults.
    current.erase("notes");
    const json fields = tab_fields_from(default_controller_config());
    // Nothing in this test has made the "config" folder, so the save has to create it.
    ASSERT_TRUE(save_controller_config(&fields, current, file_).ok);
    EXPECT_EQ(load_controller_config(file_), default_controller_config());
}

TEST_F(ControllerConfigFile, FailedSaveReportsAndKeepsFileAndRecord) {
    write_text(file_, R"({"players": 2, "notes": "keep"})");
    const std::string before = read_text(file_);
    json current = load_controller_config(file_);
    const json loaded = current;

    struct Case {
        const char* key;
        // One value for each way a count can be refused: a word, a fraction, empty text and null.
        // One bad field stops the whole save, so the good fields are not written either.
        json value;
    } bad[] = {{"players", "two"}, {"max_players", "7.5"}, {"dpad_per_player", ""}, {"sticks_per_player", nullptr}};
    for (const auto& c : bad) {
        // Rebuilt each round so that only the field under test is bad.
        json fields = tab_fields_from(current);
        fields[c.key] = c.value;
        const auto r = save_controller_config(&fields, current, file_);
        EXPECT_TRUE(r.attempted);
        EXPECT_FALSE(r.ok) << c.key;
        EXPECT_EQ(r.status.rfind("Save failed: ", 0), 0u) << r.status;
        // The message has to name the key, so the operator can find the field to correct.
        EXPECT_NE(r.status.find(c.key), std::string::npos) << r.status;
        EXPECT_EQ(read_text(file_), before);
        EXPECT_EQ(current, loaded);
    }

    // A file that cannot be written: its folder is a plain file.
    const fs::path blocked = dir_ / "blocker" / "controller_config.json";
    write_text(dir_ / "blocker", "not a folder");
    // These fields are all valid, so the failure can come only from the write.
    const json fields = tab_fields_from(current);
    const auto r = save_controller_config(&fields, current, blocked);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status.rfind("Save failed: ", 0), 0u) << r.status;
    EXPECT_EQ(current, loaded);

    // Without fields there is nothing to save, and attempted tells that apart from a save that
    // failed.
    EXPECT_FALSE(save_controller_config(nullptr, current, file_).attempted);
}

TEST_F(ControllerConfigFile, SaveOverAnUnreadableFileKeepsABackup) {
    write_text(file_, "{broken");
    // Gives the defaults and leaves the broken text in place, so it is the save that has to make
    // the copy.
    json current = load_controller_config(file_);
    const json fields = tab_fields_from(current);
    ASSERT_TRUE(save_controller_config(&fields, current, file_).ok);
    int backups = 0;
    for (const auto& e : fs::directory_iterator(file_.parent_path()))
        if (e.path().filename().string().rfind("controller_config.json.bak-", 0) == 0) {
            ++backups;
            EXPECT_EQ(read_text(e.path()), "{broken");
        }
    EXPECT_EQ(backups, 1);
}

// SAVE CONFIG writes the 22 keys in their own forms; what a hand edit put in
// the file that the save drops or rewrites is kept in a ".bak-" copy first.
TEST_F(ControllerConfigFile, SaveOverAHandEditedFileKeepsItFirst) {
    const auto backups = [&] {
        std::vector<std::string> texts;
        for (const auto& e : fs::directory_iterator(file_.parent_path()))
            if (e.path().filename().string().rfind("controller_config.json.bak-", 0) == 0)
                texts.push_back(read_text(e.path()));
        return texts;
    };
    // Each variant differs from the clean record in one point. The count "2" is kept aside because
    // the save writes numbers, so its text form would be lost.
    json clean = default_controller_config();
    json with_key = clean, with_yes = clean, with_text_count = clean;
    with_key["cabinet_id"] = "west";
    with_yes["include_coin"] = "yes";
    with_text_count["players"] = "2";
    const struct {
        const char* what;
        json file;
        bool kept;
    } cases[] = {
        {"a key of its own", with_key, true},
        {"a switch written as yes", with_yes, true},
        {"a count written as text", with_text_count, true},
        {"the save's own form, one count changed by the operator", clean, false},
    };
    for (const auto& c : cases) {
        // All cases share the fixture's folder, so the backups of the case before must go first.
        fs::remove_all(file_.parent_path());
        const std::string text = c.file.dump(2);
        write_text(file_, text);
        json current = load_controller_config(file_);
        json fields = tab_fields_from(current);
        // The operator changes a count in every case, including the clean one, which shows that a
        // changed value alone does not call for a copy.
        fields["players"] = "4";
        ASSERT_TRUE(save_controller_config(&fields, current, file_).ok) << c.what;
        EXPECT_EQ(json::parse(read_text(file_))["players"], 4) << c.what;
        EXPECT_EQ(json::parse(read_text(file_)).size(), 22u) << c.what;
        // The copy must equal the old text byte for byte, not just hold the same JSON.
        EXPECT_EQ(backups(), c.kept ? std::vector<std::string>{text} : std::vector<std::string>{}) << c.what;
        // The next save finds the file in its own form: no further copy.
        ASSERT_TRUE(save_controller_config(&fields, current, file_).ok) << c.what;
        EXPECT_EQ(backups().size(), c.kept ? 1u : 0u) << c.what;
    }
}

TEST(ControllerDefs, TypesInOfferOrder) {
    std::vector<std::string> keys, labels;
    for (const auto& d : CONTROLLER_DEFS()) keys.push_back(d.key), labels.push_back(d.label);
    // The whole list is compared, so a type that is added, removed or moved shows up here. Key and
    // label are separate texts: "IPAC" is shown as "i-PAC".
    EXPECT_EQ(keys, (std::vector<std::string>{"Trevlo", "Quarnel", "IPAC", "iPac2", "iPac4", "Vyra 2P",
                                              "Keyboard Encoder", "Other"}));
    EXPECT_EQ(labels[2], "i-PAC");
    EXPECT_EQ(labels[4], "i-PAC4");
}

}  // namespace
}  // namespace vx::app
