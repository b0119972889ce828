#include "led_state.hpp"

#include <gtest/gtest.h>

#include <map>

#include "colour_text.hpp"

namespace vx::app::led {
namespace {

json rec(const json& colors, const json& extra = json::object()) {
    json r = json::object();
    r["primary"] = json::array({0, 0, 0});
    r["secondary"] = json::array({0, 0, 0});
    r["colors"] = colors;
    for (const auto& [k, v] : extra.items()) r[k] = v;
    return r;
}

// ---------------------------------------------------------------- colour texts

TEST(ColourText, SlotCoercion) {
    struct Case {
        json value;
        std::optional<Rgb> expected;
    } cases[] = {
        {"12.9 , -4 , 300", Rgb{12, 0, 255}},
        {"1,2", std::nullopt},
        {"#12345G", std::nullopt},
        {"#ff8800", Rgb{255, 136, 0}},
        {" #FF8800 ", Rgb{255, 136, 0}},
        {"#ff88", std::nullopt},
        {"ff8800", std::nullopt},
        {"1,2,3,4", Rgb{1, 2, 3}},
        {"1,x,3", std::nullopt},
        {"0x10,1,1", std::nullopt},
        {"nan,1,1", std::nullopt},
        {"1e2,-0.5,255.99", Rgb{100, 0, 255}},
        {"+7,1e999,1", std::nullopt},  // beyond a double: unreadable, not an exception
        {"1e-400,1,1", std::nullopt},
        {"red", std::nullopt},
        {json::array({1.9, "2", -7, 9}), Rgb{1, 2, 0}},
        {json::array({1, 2}), std::nullopt},
        {json::array({1, nullptr, 3}), std::nullopt},
        {7, std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(_coerce_rgb_slot(c.value), c.expected) << c.value.dump();
    EXPECT_EQ(_format_rgb_slot(json("bad")), "0,0,0");
    EXPECT_EQ(_format_rgb_slot(json("#0a0B0c")), "10,11,12");
}

TEST(ColourText, LooseReaderAndHexForms) {
    struct Case {
        json value;
        std::optional<std::string> expected;
    } cases[] = {
        {"#FF0000|#00ff00", "#FF0000"},  // only the first slot; passed through as written
        {"#zzzzzz", "#zzzzzz"},          // seven characters are not tested here
        {" 300, -1 ,16 ", "#ff0010"},
        {"1.5,2,3", std::nullopt},       // whole numbers only
        {"1,2", std::nullopt},
        {" Off ", std::nullopt},         {"N/A", std::nullopt}, {"-", std::nullopt},
        {"null", std::nullopt},          {"", std::nullopt},    {"|#ff0000", std::nullopt},
        {"red", std::nullopt},           // no toolkit names installed
        {json::array({255, 0, 0}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(_vyra_parse_color(c.value), c.expected) << c.value.dump();

    set_colour_name_resolver([](std::string_view n) -> std::optional<Rgb> {
        if (n == "red") return Rgb{255, 0, 0};
        return std::nullopt;
    });
    EXPECT_EQ(_vyra_parse_color("red"), "#ff0000");
    EXPECT_EQ(_vyra_parse_color("nocolour"), std::nullopt);
    set_colour_name_resolver(nullptr);

    EXPECT_EQ(_hex_to_rgb("##ff8800"), (Rgb{255, 136, 0}));
    EXPECT_EQ(_hex_to_rgb("FF8800"), (Rgb{255, 136, 0}));
    EXPECT_EQ(_hex_to_rgb("#fff"), BLACK);
    EXPECT_EQ(_hex_to_rgb("#zzzzzz"), BLACK);
    EXPECT_EQ(_hex_to_rgb(5), BLACK);
    EXPECT_EQ(_rgb_to_hex(255, 136, 0), "#ff8800");
}

// ---------------------------------------------------------------- records and slots

TEST(LedRecords, GroupDefaultsAndStartState) {
    EXPECT_EQ(_serialize_button_slots(json{{"P1_A", default_led_record("P1_A")}}, "P1_A"),
              "255,136,0|255,220,0|255,255,255|255,0,180");
    EXPECT_EQ(default_led_record("P2_B")["colors"][3], json::array({0, 120, 255}));
    EXPECT_EQ(default_led_record("P3_A"), default_led_record("TRACKBALL"));
    EXPECT_EQ(default_led_record("MENU")["primary"], json::array({0, 140, 255}));
    // Profiles save records whole, so a reset record keeps the field order.
    const json fresh = default_led_record("MENU"), reset = black_led_record();
    std::vector<std::string> fields, reset_fields;
    for (const auto& [k, v] : fresh.items()) fields.push_back(k);
    for (const auto& [k, v] : reset.items()) reset_fields.push_back(k);
    EXPECT_EQ(fields, (std::vector<std::string>{"primary", "secondary", "colors", "fx", "fx_mode", "pulse", "speed",
                                                "phase"}));
    EXPECT_EQ(reset_fields, fields);

    const json state = initial_led_state({"P1_A", "NEW_LED", "P1_B"});
    ASSERT_EQ(state.size(), 26u);
    auto it = state.begin();
    EXPECT_EQ(it.key(), "P1_A");
    EXPECT_EQ((++it).key(), "NEW_LED");
    EXPECT_EQ((++it).key(), "P1_B");
    EXPECT_EQ((++it).key(), "P1_C");  // then the deck's names not yet present
    EXPECT_EQ(std::prev(state.end()).key(), "REWIND");
}

TEST(LedRecords, SlotListsAndTheirSerialisation) {
    json state = json::object();
    state["MIXED"] = rec(json::array({"#FF0000", "bad", "0,0,255"}));
    state["BLACK"] = rec(json::array({"0,0,0", "0,0,0", "0,0,0", "0,0,0"}));
    state["NOSLOTS"] = rec(nullptr, json{{"primary", "#00ff00"}});
    state["FIVE"] = rec(json::array({"1,1,1", "2,2,2", "3,3,3", "4,4,4", "5,5,5"}));
    state["b"] = rec(json::array({"0,0,0", "9,9,9"}));
    state["NOTAMAP"] = "255,0,0";

    EXPECT_EQ(_serialize_button_slots(state, "MIXED"), "255,0,0|0,0,255|0,0,255|0,0,255");
    EXPECT_EQ(_serialize_button_slots(state, "BLACK"), "0,0,0|0,0,0|0,0,0|0,0,0");
    EXPECT_EQ(_get_button_color_slots(state, "BLACK"), std::vector<Rgb>{BLACK});
    EXPECT_EQ(_serialize_button_slots(state, "NOSLOTS"), "0,255,0|0,255,0|0,255,0|0,255,0");
    EXPECT_EQ(_serialize_button_slots(state, "FIVE"), "1,1,1|2,2,2|3,3,3|4,4,4");
    EXPECT_EQ(_get_button_color_slots(state, "b"), std::vector<Rgb>{(Rgb{9, 9, 9})});
    EXPECT_EQ(_serialize_button_slots(state, "b"), "0,0,0|9,9,9|9,9,9|9,9,9");
    EXPECT_EQ(_serialize_button_slots(state, "MISSING"), "0,0,0|0,0,0|0,0,0|0,0,0");
    EXPECT_EQ(_serialize_button_slots(state, "NOTAMAP"), "0,0,0|0,0,0|0,0,0|0,0,0");

    const json controls = _collect_controls_from_led_state(state);
    std::vector<std::string> keys;
    for (const auto& [k, v] : controls.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"BLACK", "FIVE", "MIXED", "NOSLOTS", "NOTAMAP", "b"}));
}

TEST(LedRecords, EnsureColorSlotsCompletesShortLists) {
    json state = json::object();
    state["A"] = json{{"primary", json::array({1, 2, 3})}, {"colors", json::array({"9,9,9"})}, {"fx", "PULSE"}};
    state["B"] = rec(json::array({1, 2, 3, 4, 5}), json{{"fx", json::array({"X", nullptr, nullptr, nullptr, "Y"})}});
    _ensure_color_slots(state, "A");
    _ensure_color_slots(state, "B");
    _ensure_color_slots(state, "MISSING");
    EXPECT_EQ(state["A"]["colors"], json::array({json::array({1, 2, 3}), json::array({0, 0, 0}),
                                                  json::array({0, 0, 0}), json::array({0, 0, 0})}));
    EXPECT_EQ(state["A"]["fx"], json::array({nullptr, nullptr, nullptr, nullptr}));
    EXPECT_EQ(state["B"]["colors"].size(), 5u);
    EXPECT_EQ(state["B"]["fx"].size(), 5u);
    EXPECT_FALSE(state.contains("MISSING"));
}

TEST(LedRecords, SlotCyclingOverTime) {
    json state = json::object();
    state["P1_A"] = rec(json::array({"255,0,0", "0,255,0", "0,0,255", "0,0,0"}));
    const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    struct Case {
        double elapsed, speed, phase;
        Rgb expected;
    } cases[] = {
        {0.0, 2.0, 0.0, red},  {0.49, 2.0, 0.0, red},  {0.5, 2.0, 0.0, green}, {1.0, 2.0, 0.0, blue},
        {1.5, 2.0, 0.0, red},  {-5.0, 2.0, 0.0, red},  {20.0, 0.001, 0.0, green},  // speed counts as 0.05
        {0.0, 2.0, -1.0, blue},                                                    // wraps to the end
        {0.0, 2.0, 4.0, green},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_slot_cycle_color_rgb(state, "P1_A", c.elapsed, c.speed, c.phase), c.expected)
            << c.elapsed << " " << c.speed << " " << c.phase;
    // With black kept the fourth slot takes its turn.
    EXPECT_EQ(_slot_cycle_color_rgb(state, "P1_A", 1.5, 2.0, 0.0, true), BLACK);
    EXPECT_EQ(_slot_cycle_color_hex(state, "P1_A", 0.5), "#00ff00");
    EXPECT_EQ(_slot_cycle_color_rgb(state, "NONE", 3.0), BLACK);
}

// ---------------------------------------------------------------- modulation

TEST(Modulation, CollectedFromRecords) {
    json state = json::object();
    state["PULSED"] = rec(json::array(), json{{"pulse", true}, {"fx_mode", nullptr}, {"speed", 0}});
    state["PLAIN"] = rec(json::array(), json{{"fx_mode", "bogus"}, {"fx", json::array({nullptr, " ", 5})}});
    state["ROUNDED"] = rec(json::array(), json{{"fx_mode", " strobe "}, {"speed", 1.23456}});
    state["NONE_TEXT"] = rec(json::array(), json{{"fx", json::array({"NONE", nullptr, nullptr, nullptr})}});
    state["EFFECTS"] = rec(json::array(), json{{"fx", json::array({" Fire ", "off", "", "Ice", "Extra"})},
                                                {"fx_mode", "FADE"}, {"speed", "2.5"}});
    state["BADSPEED"] = rec(json::array(), json{{"fx_mode", "BREATH"}, {"speed", "fast"}});
    state["HUGESPEED"] = rec(json::array(), json{{"fx_mode", "BREATH"}, {"speed", "1e999"}});
    // Stored just below the tie: rounds down, as a correctly rounded decimal does.
    state["NEAR_TIE"] = rec(json::array(), json{{"fx_mode", "FADE"}, {"speed", 1.0005}});
    state["NOTAMAP"] = json::array();

    const json expected = json::parse(R"({
        "PULSED": {"mode": "PULSE", "speed": 1.0},
        "ROUNDED": {"mode": "STROBE", "speed": 1.235},
        "NONE_TEXT": {"fx": [null, null, null, null]},
        "EFFECTS": {"mode": "FADE", "speed": 2.5, "fx": ["Fire", null, null, "Ice"]},
        "BADSPEED": {"mode": "BREATH", "speed": 1.0},
        "HUGESPEED": {"mode": "BREATH", "speed": 1.0},
        "NEAR_TIE": {"mode": "FADE", "speed": 1.0}
    })");
    EXPECT_EQ(_collect_modulation_from_led_state(state).dump(), expected.dump());
}

TEST(Modulation, AppliedToRecords) {
    json state = json::object();
    for (const char* n : {"A", "B", "C", "D", "E", "F"})
        state[n] = rec(json::array(), json{{"fx", json::array({"Keep", nullptr, nullptr, nullptr})},
                                           {"fx_mode", "RAINBOW"}, {"pulse", true}, {"speed", 1.5}, {"phase", 3.0}});
    const json modulation = json::parse(R"({
        "A": "strobe",
        "B": {"fx": ["RAINBOW"]},
        "C": {"mode": "pulse", "speed": "x"},
        "D": {"fx_mode": "FADE", "speed": "2", "fx_slots": ["a", "-", null, " disabled "], "fx": ["ignored"]},
        "E": ["PULSE"],
        "F": {"effect": "Breath", "speed": 0.25, "fx_slots": "not a list"},
        "UNKNOWN": "PULSE"
    })");
    ASSERT_TRUE(_apply_modulation_to_led_state(state, modulation));
    const json keep = json::array({"Keep", nullptr, nullptr, nullptr});
    struct Case {
        const char* name;
        json fx_mode;
        bool pulse;
        double speed;
        json fx;
    } cases[] = {
        {"A", "STROBE", false, 1.5, keep},
        {"B", nullptr, false, 1.5, json::array({"RAINBOW", nullptr, nullptr, nullptr})},
        {"C", "PULSE", true, 1.5, keep},
        {"D", "FADE", false, 2.0, json::array({"a", nullptr, nullptr, nullptr})},
        {"E", nullptr, false, 1.5, keep},
        {"F", "BREATH", false, 0.25, keep},
    };
    for (const auto& c : cases) {
        const json& r = state[c.name];
        EXPECT_EQ(r["fx_mode"], c.fx_mode) << c.name;
        EXPECT_EQ(r["pulse"], c.pulse) << c.name;
        EXPECT_DOUBLE_EQ(r["speed"].get<double>(), c.speed) << c.name;
        EXPECT_EQ(r["fx"], c.fx) << c.name;
        EXPECT_EQ(r["phase"], 0.0) << c.name;
    }
    EXPECT_FALSE(state.contains("UNKNOWN"));

    EXPECT_FALSE(_apply_modulation_to_led_state(state, json::object()));
    EXPECT_FALSE(_apply_modulation_to_led_state(state, "PULSE"));
    json empty = json::object();
    EXPECT_FALSE(_apply_modulation_to_led_state(empty, modulation));
}

TEST(Modulation, SurvivesCollectThenApply) {
    json source = json::object();
    source["P1_A"] = rec(json::array(), json{{"fx_mode", "BREATH"}, {"speed", 2.3}});
    source["P1_B"] = rec(json::array(), json{{"pulse", true}, {"fx", json::array({"Sparkle", nullptr})}});
    source["P1_C"] = rec(json::array());
    json target = json::object();
    for (const char* n : {"P1_A", "P1_B", "P1_C"}) target[n] = black_led_record();
    ASSERT_TRUE(_apply_modulation_to_led_state(target, _collect_modulation_from_led_state(source)));
    EXPECT_EQ(_collect_modulation_from_led_state(target), _collect_modulation_from_led_state(source));
    EXPECT_EQ(target["P1_B"]["fx"], json::array({"Sparkle", nullptr, nullptr, nullptr}));
}

// ---------------------------------------------------------------- the shared loader

TEST(ControlsLoader, ReplacesTheWholeStateAndLightsTheAdminButtons) {
    json state = initial_led_state({});
    state["P2_A"]["fx_mode"] = "PULSE";
    state["P2_A"]["speed"] = 2.0;
    load_controls_into_led_state(state, json{{"P1_A", "#FF0000"}});

    EXPECT_EQ(_serialize_button_slots(state, "P1_A"), "255,0,0|0,0,0|0,0,0|0,0,0");
    EXPECT_EQ(state["P1_A"]["primary"], json::array({255, 0, 0}));
    const std::map<std::string, std::string> admin = {
        {"REWIND", "255,0,0"}, {"P1_START", "0,0,255"}, {"MENU", "255,255,255"}, {"P2_START", "0,255,0"}};
    for (const auto& [name, r] : state.items()) {
        if (name == "P1_A") continue;
        const auto it = admin.find(name);
        EXPECT_EQ(_serialize_button_slots(state, name), (it == admin.end() ? "0,0,0" : it->second) + "|0,0,0|0,0,0|0,0,0")
            << name;
        EXPECT_EQ(r["fx_mode"], nullptr) << name;
        EXPECT_EQ(r["speed"], 1.0) << name;
    }
}

TEST(ControlsLoader, ValueFormsAliasesAndModulation) {
    json state = json::object();
    for (const char* n : {"P1_A", "P1_B", "P1_C", "P2_R2", "REWIND", "MENU", "LIST"}) state[n] = default_led_record(n);
    const json controls = json::parse(R"({
        "P1_A": "255,0,0|off|0,0,255",
        "P1_B": "none|-|",
        "P1_R1": "#00ff00",
        "P2_Z": "1,2,3|4,5,6|7,8,9|10,11,12|13,14,15",
        "REWIND": "0,0,9",
        "LIST": [0, 0, 255],
        "NOT_HERE": "#ffffff"
    })");
    load_controls_into_led_state(state, controls, json{{"P1_A", "pulse"}});
    EXPECT_EQ(_serialize_button_slots(state, "P1_A"), "255,0,0|0,0,255|0,0,0|0,0,0");
    EXPECT_EQ(state["P1_A"]["fx_mode"], "PULSE");
    EXPECT_EQ(_serialize_button_slots(state, "P1_B"), "0,0,0|0,0,0|0,0,0|0,0,0");
    EXPECT_EQ(_serialize_button_slots(state, "P1_C"), "0,255,0|0,0,0|0,0,0|0,0,0") << "R1 stands in for C";
    EXPECT_EQ(_serialize_button_slots(state, "P2_R2"), "1,2,3|4,5,6|7,8,9|10,11,12") << "Z stands in for R2";
    EXPECT_EQ(_serialize_button_slots(state, "REWIND"), "0,0,9|0,0,0|0,0,0|0,0,0") << "a given colour is kept";
    EXPECT_EQ(_serialize_button_slots(state, "MENU"), "255,255,255|0,0,0|0,0,0|0,0,0");
    EXPECT_EQ(_serialize_button_slots(state, "LIST"), "0,0,0|0,0,0|0,0,0|0,0,0");
    EXPECT_FALSE(state.contains("NOT_HERE"));
    EXPECT_FALSE(state.contains("P1_R1"));
}

}  // namespace
}  // namespace vx::app::led
