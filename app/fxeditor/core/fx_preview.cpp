/*
 * Computes what the editor's preview shows, without drawing it: where each LED sits for a given
 * width, and which colour it has at a given tick. The layout places the keys in three groups plus
 * a trackball, and the colour code takes a slot colour, reshapes it by mode and audio frame, then
 * applies the effect modulation. Separate helpers flatten a built sequence into a frame list, read
 * its frame time, map an event to a phase and turn a single frame into a colour. Nothing here
 * keeps state between calls, so the caller supplies the time and the frame.
 */
#include "fx_preview.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fx_editor_model.hpp"
#include "led_order.hpp"
#include "vx/hex_rgb.hpp"
#include "vx/text.hpp"

namespace vx::app::fx {

namespace {

// A frame that is not an object, a missing key and a non-numeric value all give the fallback, so
// malformed frames need no check by the callers.
double frame_value(const json& frame, const char* key, double fallback) {
    if (!frame.is_object()) return fallback;
    auto it = frame.find(key);
    if (it == frame.end()) return fallback;
    return number_of(*it).value_or(fallback);
}

// Text that is not "#" plus six readable hex digits comes back unchanged. Products are clamped to
// 0..255 and truncated, so "#ff8000" at 0.5 on each channel gives "#7f4000".
std::string scaled_channels(const std::string& colour, double r, double g, double b) {
    if (colour.size() != 7 || colour[0] != '#') return colour;
    const auto rgb = read_hex_rgb(std::string_view(colour).substr(1));
    if (!rgb) return colour;
    const int ch[3] = {(*rgb)[0], (*rgb)[1], (*rgb)[2]};
    const double f[3] = {r, g, b};
    char buf[8];
    int out[3];
    for (int i = 0; i < 3; ++i) out[i] = static_cast<int>(std::clamp(ch[i] * f[i], 0.0, 255.0));
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", out[0], out[1], out[2]);
    return std::string(buf, 7);
}

// Wraps the position around the slot list: with four slots, 5.7 picks slot 1 and -1 picks slot 3.
// The result refers into `slots`, so the list must outlive it.
const std::string& pick(const std::vector<std::string>& slots, double position) {
    static const std::string none = "#2c2c2c";
    if (slots.empty()) return none;
    const double n = static_cast<double>(slots.size());
    double m = std::fmod(position, n);
    if (m < 0) m += n;
    // Adding n to a tiny negative remainder can round to exactly n, which would index one past the
    // end without this limit.
    const std::size_t i = std::min(slots.size() - 1, static_cast<std::size_t>(m));
    return slots[i];
}

}  // namespace

const std::vector<std::string>& preview_fallback_keys() {
    static const std::vector<std::string> keys = {"P1_A", "P1_B", "P1_C", "P1_X", "P1_Y", "P1_Z", "P1_START",
                                                  "P2_A", "P2_B", "P2_C", "P2_X", "P2_Y", "P2_Z", "P2_START",
                                                  "MENU", "REWIND", "TRACKBALL"};
    return keys;
}

PreviewLayout preview_layout(const std::vector<std::string>& keys_in, int w,
                             const std::function<int(int player)>& buttons_per_player) {
    const std::vector<std::string>& keys = keys_in.empty() ? preview_fallback_keys() : keys_in;
    auto has = [&](const std::string& k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); };
    // A width of 1 or less cannot hold a layout, so 600 stands in for it.
    if (w <= 1) w = 600;
    PreviewLayout out;
    auto player_keys = [&](int p) {
        std::vector<std::string> list;
        const auto& suffixes = led::_action_suffix_order();
        // Without a callback a player counts as having 6 buttons; the clamp keeps the count within
        // the suffix list.
        const int n = std::clamp(buttons_per_player ? buttons_per_player(p) : 6, 0, static_cast<int>(suffixes.size()));
        const std::string prefix = "P" + std::to_string(p) + "_";
        // The first pass takes the suffixes within the player's button count, the second those
        // beyond it, so surplus keys are still shown, but last.
        for (int pass = 0; pass < 2; ++pass)
            for (int s = 0; s < static_cast<int>(suffixes.size()); ++s) {
                if ((pass == 0) != (s < n)) continue;
                const std::string k = prefix + suffixes[static_cast<std::size_t>(s)];
                if (has(k)) list.push_back(k);
            }
        return list;
    };
    PreviewGroup p1{"PLAYER 1", 24, 3, 38, player_keys(1)};
    PreviewGroup admin{"ADMIN", 0, 1, 40, {}};
    for (const char* k : {"P1_START", "P2_START", "REWIND", "MENU", "COIN", "COIN1", "COIN2"})
        if (has(k)) admin.keys.push_back(k);
    PreviewGroup p2{"PLAYER 2", 0, 3, 38, player_keys(2)};
    p1.columns = std::max(3, std::min(5, static_cast<int>(p1.keys.size())));
    p2.columns = std::max(3, std::min(5, static_cast<int>(p2.keys.size())));
    admin.columns = std::max(1, static_cast<int>(admin.keys.size()));
    const int p1w = p1.columns * p1.cell, aw = admin.columns * admin.cell, p2w = p2.columns * p2.cell;
    // Groups are pushed right rather than overlapped. At width 600, with five columns for player 1
    // and four admin keys, centring would give 220, but 24 + 190 + 48 = 262 wins; a five-column
    // player 2 then starts at 470 and ends at 660, past the width.
    admin.left = std::max(24 + p1w + 48, static_cast<int>((w - aw) / 2.0));
    p2.left = std::max(admin.left + aw + 48, w - 24 - p2w);
    out.groups = {p1, admin, p2};
    for (const auto& g : out.groups)
        for (std::size_t k = 0; k < g.keys.size(); ++k) {
            // Keys fill row by row: with five columns, key 6 lands in row 1, column 1, at y = 40 +
            // 40 + 12 = 92.
            const int r = static_cast<int>(k) / g.columns, c = static_cast<int>(k) % g.columns;
            out.leds.push_back({g.keys[k], static_cast<int>(g.left + c * g.cell + 12), static_cast<int>(40 + r * 40 + 12),
                                12, 17});
        }
    if (has("TRACKBALL")) {
        out.trackball = true;
        out.leds.push_back({"TRACKBALL", static_cast<int>(w / 2.0), 122, 26, 32});
    }
    return out;
}

// The layout can be wider than the width it was given, and this tells how far right it reaches.
// Empty groups do not count, and neither does the trackball, which belongs to no group.
int PreviewLayout::extent() const {
    int right = 0;
    for (const PreviewGroup& g : groups)
        if (!g.keys.empty()) right = std::max(right, g.box_right() + 1);
    return right;
}

// Turns the box text into the key that the colour code compares with, so " Assigned Pulse "
// becomes "assigned_pulse"; a null pointer means "audio".
std::string preview_mode_key(const std::string* box_text) {
    if (!box_text) return "audio";
    return replace_all(to_lower(trim(*box_text)), " ", "_");
}

std::string preview_led_colour(const PreviewTick& tick, int index, const std::vector<std::string>& slots_all,
                               const std::vector<std::string>& slots_lit, const std::string& band) {
    const double i = index;
    const ModulationSet& m = tick.effects;
    // Without a frame the modulation runs on `epoch` instead of `elapsed`, and the random mode
    // steps through the slots at the effect's own rate and stagger.
    if (!tick.frame) {
        const double level = modulation_level(tick.epoch, i, m);
        const std::string& colour = tick.mode == "assigned_random"
                                        ? pick(slots_all, tick.elapsed * m.rate + i * m.stagger)
                                        : (tick.mode == "audio" || tick.mode == "primary_only" ? pick(slots_lit, 0)
                                                                                                : pick(slots_all, 0));
        return _fx_editor_apply_modulation(colour, level);
    }
    const json& frame = *tick.frame;
    const double brightness = frame_value(frame, "brightness", 1.0);
    const double bass = frame_value(frame, "bass", 0.0), mid = frame_value(frame, "mid", 0.0),
                 treble = frame_value(frame, "treble", 0.0);
    const bool lit_only = tick.mode == "audio" || tick.mode == "primary_only";
    std::string colour = pick(lit_only ? slots_lit : slots_all, 0);
    double drive = 0.0;
    if (tick.mode == "assigned_random") {
        // The position advances by five slots per unit of elapsed time, offset by the LED index:
        // at 0.4, LED 1 is at 0.4 * 5 + 1 = 3.
        colour = pick(slots_all, tick.elapsed * 5 + i);
    } else if (tick.mode == "assigned_pulse") {
        const double pulse = (std::sin(4 * tick.elapsed + i) + 1) / 2;
        colour = scaled_channels(colour, pulse, pulse, pulse);
    } else if (tick.mode == "audio") {
        const std::string b = to_lower(trim(band));
        if (b == "bass" || b == "mid" || b == "treble" || b == "full range") {
            drive = audio_drive_level(bass, mid, treble, brightness, b);
            colour = _fx_editor_apply_modulation(colour, drive);
        } else if (b == "sine") {
            ModulationSet s = m;
            // The wave runs at full intensity here whatever the effect's setting; the usual
            // modulation still follows at the end.
            s.intensity = 1.0;
            colour = _fx_editor_apply_modulation(colour, modulation_level(tick.elapsed, i, s));
        } else {
            drive = audio_drive_level(bass, mid, treble, brightness, "full range");
            // Treble scales red, mid green and bass blue. The 0.12 floor keeps a silent band from
            // blacking out its channel, and a band at 0.5 gives 0.795.
            colour = scaled_channels(colour, std::min(1.0, 1.35 * treble + 0.12), std::min(1.0, 1.35 * mid + 0.12),
                                     std::min(1.0, 1.35 * bass + 0.12));
            colour = _fx_editor_apply_modulation(colour, drive);
        }
    }
    double level = modulation_level(tick.elapsed, i, m);
    // Keeps the effect wave from dimming an LED below its audio drive. `drive` stays 0 for the
    // sine band, which therefore follows the wave alone.
    if (tick.mode == "audio") level = std::max(level, drive);
    return _fx_editor_apply_modulation(colour, level);
}

// Joins the phases in playing order, skipping those that are missing or malformed. The pointers
// lead into `sequence`, which must stay alive and unchanged while they are used.
std::vector<const json*> sequence_frames(const json& sequence) {
    std::vector<const json*> out;
    if (!sequence.is_object()) return out;
    for (const char* phase : {"entrance", "main", "exit"}) {
        auto p = sequence.find(phase);
        if (p == sequence.end() || !p->is_object()) continue;
        auto f = p->find("frames");
        if (f == p->end() || !f->is_array()) continue;
        for (const auto& frame : *f) out.push_back(&frame);
    }
    return out;
}

// Only a positive number is accepted, since zero or less could not advance playback; anything else
// gives 0.05.
double sequence_frame_time(const json& sequence) {
    if (sequence.is_object())
        if (auto meta = sequence.find("meta"); meta != sequence.end() && meta->is_object())
            if (auto ft = meta->find("frame_time"); ft != meta->end())
                if (auto n = number_of(*ft); n && *n > 0) return *n;
    return 0.05;
}

// Case and surrounding blanks are ignored, and an unknown event falls to "main".
std::string baked_phase_for_event(const std::string& event) {
    const std::string e = to_upper(trim(event));
    if (e == "START" || e == "GAME_START" || e == "FE_START") return "entrance";
    if (e == "END" || e == "GAME_QUIT" || e == "FE_QUIT") return "exit";
    return "main";
}

// Builds the colour from the bands alone, with no slot colour: treble is red, mid green, bass
// blue, each scaled by the common drive. Treble 0.5 at a drive of 0.8 gives red 102. `drive_out`
// may be null.
std::string baked_frame_colour(const json& frame, double* drive_out) {
    const double bass = frame_value(frame, "bass", 0.0), mid = frame_value(frame, "mid", 0.0),
                 treble = frame_value(frame, "treble", 0.0), brightness = frame_value(frame, "brightness", 1.0);
    const double drive = audio_drive_level(bass, mid, treble, brightness, "full range");
    if (drive_out) *drive_out = drive;
    auto channel = [drive](double v) { return static_cast<int>(std::clamp(v * 255 * drive, 0.0, 255.0)); };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channel(treble), channel(mid), channel(bass));
    return std::string(buf, 7);
}

}  // namespace vx::app::fx
