/*
 * Lights a pressed button and lets the light spread over its neighbours in two delayed rings.
 * initialize() works out each button's rings and press colour once from the layout. update() turns
 * presses into ripples, drops the expired ones and paints the rest into _colors through
 * apply_ring(), while _intensity holds the strongest envelope each button has met in the current
 * frame. Brightness is applied in a last pass over the buttons, so ripples compete on envelope
 * alone.
 */
#include <algorithm>
#include <set>

#include "engine/default_effects.hpp"
#include "engine/effect_config.hpp"

namespace vx::app {

PressRippleEffect::PressRippleEffect(PressRippleParams p) : _p(std::move(p)) {
    // The ring delays are taken as given.
    _p.peak_brightness = _clamp01(_p.peak_brightness);
    // The floor of 30 ms keeps the division by decay_ms in apply_ring() away from zero.
    _p.decay_ms = std::max(30.0, _p.decay_ms);
}

void PressRippleEffect::initialize(const EffectContext& ctx) {
    FrameEffect::initialize(ctx);
    const auto n = _colors.size();
    std::set<std::string> p1;
    for (const char* g : {"P1_Action", "P1_Shoulder", "P1_System"})
        for (auto& name : config_group(ctx, g)) p1.insert(name);

    auto positions = [&](const std::vector<std::string>& names) {
        std::vector<int> out;
        for (const auto& name : names) {
            const int pos = ctx.position_of(name);
            if (pos >= 0) out.push_back(pos);
        }
        return out;
    };

    _rings.assign(n, {});
    _press_color.assign(n, Rgb{});
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& name = ctx.button_names[i];
        const std::vector<std::string> ring1 = config_neighbours(ctx, name);
        std::set<std::string> ring2;  // sorted by name, each once
        // Ring 2 is the neighbours' neighbours without the button itself and without ring 1, so
        // one ripple reaches a button through a single ring.
        for (const auto& r1 : ring1)
            for (auto& nb : config_neighbours(ctx, r1))
                if (nb != name && std::find(ring1.begin(), ring1.end(), nb) == ring1.end()) ring2.insert(nb);
        _rings[i][0] = {static_cast<int>(i)};
        _rings[i][1] = positions(ring1);
        _rings[i][2] = positions(std::vector<std::string>(ring2.begin(), ring2.end()));
        // A name outside the three P1 groups gets player 2's colour, and so does every button when
        // the layout has no groups.
        if (_p.color_mode == "player")
            _press_color[i] = p1.count(name) ? _p.player_color_p1 : _p.player_color_p2;
        else
            _press_color[i] = _role_color(name);
    }
    _intensity.assign(n, 0.0);
    _ripples.clear();
    _ripples.reserve(MAX_RIPPLES);
}

void PressRippleEffect::apply_ring(const std::vector<int>& ring, double local_ms, const Rgb& color) {
    // At exactly decay_ms the envelope is 0, which cannot beat an _intensity of 0, so that last
    // moment paints nothing.
    if (local_ms < 0.0 || local_ms > _p.decay_ms) return;
    const double envelope = 1.0 - local_ms / _p.decay_ms;
    for (int pos : ring) {
        const auto k = static_cast<std::size_t>(pos);
        // On a tie the colour already there stays.
        if (envelope > _intensity[k]) {
            _intensity[k] = envelope;
            _colors[k] = color;
        }
    }
}

std::optional<FrameContribution> PressRippleEffect::update(double, const InputState& in) {
    if (!initialized()) return std::nullopt;
    const double now = in.now_ms;
    for (const auto& name : in.pressed_buttons) {
        const int pos = context().position_of(name);
        if (pos < 0) continue;
        // Only the newest ripples are kept; dropping the oldest first keeps
        // the list within its reserved size.
        if (_ripples.size() >= MAX_RIPPLES) _ripples.erase(_ripples.begin());
        _ripples.push_back(Ripple{name, now, _press_color[static_cast<std::size_t>(pos)], pos});
    }

    fill_black();
    std::fill(_intensity.begin(), _intensity.end(), 0.0);

    // The lifetime is counted to the end of ring 2's fade: 120 + 210 gives 330 ms with the
    // defaults, and a ripple aged exactly 330 is still kept.
    const double lifetime = _p.ring2_delay_ms + _p.decay_ms;
    std::size_t kept = 0;
    for (std::size_t r = 0; r < _ripples.size(); ++r) {
        const double age = now - _ripples[r].start_ms;
        if (age > lifetime) continue;
        // Survivors slide down in place and stay oldest first, the order the tie rule in
        // apply_ring() relies on.
        if (kept != r) _ripples[kept] = std::move(_ripples[r]);
        const Ripple& ripple = _ripples[kept++];
        const auto& rings = _rings[static_cast<std::size_t>(ripple.origin_pos)];
        apply_ring(rings[0], age, ripple.color);
        apply_ring(rings[1], age - _p.ring1_delay_ms, ripple.color);
        apply_ring(rings[2], age - _p.ring2_delay_ms, ripple.color);
    }
    _ripples.resize(kept);

    for (std::size_t i = 0; i < _colors.size(); ++i) {
        if (_intensity[i] > 0.0 && _colors[i] != Rgb{}) _colors[i] = _scale_color(_colors[i], _intensity[i] * _p.peak_brightness);
    }
    return contribution(LAYER_OVERLAY);
}

}  // namespace vx::app
