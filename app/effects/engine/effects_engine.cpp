/*
 * Turns the effects' frames into one colour per button. A tick stamps the input with the frame
 * time, empties the mixer's layers, asks the active effects for a frame in rising priority and
 * blends what they return straight into the layers, then has compose join them. Blending
 * accumulates in floating-point channels that are cut to whole 0..255 values only at the end, so
 * clear, add and compose must run in that order in each frame.
 */
#include "engine/effects_engine.hpp"

#include <algorithm>
#include <chrono>

namespace vx::app {

double monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::unordered_map<std::string, int> index_buttons(const std::vector<std::string>& names) {
    std::unordered_map<std::string, int> index;
    // emplace leaves an existing key alone, so the names A, B, A give A position 0 and B position
    // 1.
    for (int i = 0; i < static_cast<int>(names.size()); ++i) index.emplace(names[static_cast<std::size_t>(i)], i);
    return index;
}

// An empty clock is replaced here, so tick can call it without a check.
EffectContext::EffectContext(std::vector<std::string> names, std::unordered_map<std::string, int> index,
                             std::int64_t seed_value, Clock clock_fn, json config_value)
    : button_names(std::move(names)),
      button_index(std::move(index)),
      seed(seed_value),
      clock(clock_fn ? std::move(clock_fn) : Clock(&monotonic_seconds)),
      config(std::move(config_value)),
      rng(static_cast<std::uint64_t>(seed_value)) {}

int EffectContext::position_of(const std::string& name) const {
    auto it = button_index.find(name);
    return it == button_index.end() ? -1 : it->second;
}

// ---------------------------------------------------------------- Mixer

namespace {

void size_layer(LayerChannels& layer, int n) {
    layer.r.assign(static_cast<std::size_t>(n), 0.0);
    layer.g.assign(static_cast<std::size_t>(n), 0.0);
    layer.b.assign(static_cast<std::size_t>(n), 0.0);
}

void zero_layer(LayerChannels& layer) {
    std::fill(layer.r.begin(), layer.r.end(), 0.0);
    std::fill(layer.g.begin(), layer.g.end(), 0.0);
    std::fill(layer.b.begin(), layer.b.end(), 0.0);
}

}  // namespace

// A negative count becomes 0. The buffers are sized once here and later only refilled, so changing
// button_count afterwards would not resize them.
Mixer::Mixer(int count, BlendMode base_mode, BlendMode overlay_mode, BlendMode attract_mode)
    : button_count(std::max(0, count)),
      base_blend(std::move(base_mode)),
      overlay_blend(std::move(overlay_mode)),
      attract_blend(std::move(attract_mode)) {
    size_layer(base, button_count);
    size_layer(overlay, button_count);
    size_layer(attract, button_count);
    _output.assign(static_cast<std::size_t>(button_count), Rgb{});
}

void Mixer::clear() {
    zero_layer(base);
    zero_layer(overlay);
    zero_layer(attract);
}

// For channels in 0..255 the result is never darker than either input: 0 leaves the other value as
// it is, 255 stays 255, and 128 with 128 gives about 191.7.
double Mixer::_screen(double a, double b) {
    if (a <= 0.0) return std::min(255.0, b);
    if (b <= 0.0) return std::min(255.0, a);
    return 255.0 * (1.0 - (1.0 - a / 255.0) * (1.0 - b / 255.0));
}

void Mixer::_blend_channel(std::vector<double>& target, int index, double value, const BlendMode& mode) {
    double& t = target[static_cast<std::size_t>(index)];
    if (mode == "additive") {
        t = std::min(255.0, t + value);
    } else if (mode == "max") {
        // Unlike additive, this sets no cap of its own; _clamp_u8 bounds the result in compose.
        if (value > t) t = value;
    } else {
        t = _screen(t, value);
    }
}

int Mixer::_clamp_u8(double c) {
    if (c <= 0.0) return 0;
    if (c >= 255.0) return 255;
    return static_cast<int>(c);  // truncation toward zero
}

void Mixer::add(const std::optional<FrameContribution>& contribution) {
    if (contribution) add(*contribution);
}

void Mixer::add(const FrameContribution& contribution) {
    LayerChannels* layer = &attract;
    const BlendMode* mode = &attract_blend;
    if (contribution.layer == LAYER_BASE) {
        layer = &base;
        mode = &base_blend;
    } else if (contribution.layer == LAYER_OVERLAY) {
        layer = &overlay;
        mode = &overlay_blend;
    }
    // A short colour list leaves the buttons past its end as they already were in this layer; a
    // long one is cut at the mixer's button count.
    int n = std::min(button_count, static_cast<int>(contribution.colors.size()));
    if (contribution.brightness) {
        // Buttons past the end of the brightness list get nothing, not even
        // their unscaled colour.
        n = std::min(n, static_cast<int>(contribution.brightness->size()));
    }
    for (int i = 0; i < n; ++i) {
        const Rgb& c = contribution.colors[static_cast<std::size_t>(i)];
        double f = 1.0;
        if (contribution.brightness) f = std::clamp((*contribution.brightness)[static_cast<std::size_t>(i)], 0.0, 1.0);
        _blend_channel(layer->r, i, static_cast<double>(c.r) * f, *mode);
        _blend_channel(layer->g, i, static_cast<double>(c.g) * f, *mode);
        _blend_channel(layer->b, i, static_cast<double>(c.b) * f, *mode);
    }
}

const std::vector<Rgb>& Mixer::compose(bool attract_active) {
    // The layers are always joined by screen; the per-layer modes only decide
    // how contributions within one layer combine.
    auto channel = [&](const std::vector<double>& b, const std::vector<double>& o, const std::vector<double>& a,
                       std::size_t i) {
        double c = _screen(b[i], o[i]);
        // Attract frames are blended in by add even while attract_active is false; they are just
        // left out here, and the next clear drops them.
        if (attract_active) c = _screen(c, a[i]);
        return _clamp_u8(c);
    };
    for (std::size_t i = 0; i < _output.size(); ++i) {
        _output[i] = Rgb{channel(base.r, overlay.r, attract.r, i), channel(base.g, overlay.g, attract.g, i),
                              channel(base.b, overlay.b, attract.b, i)};
    }
    return _output;
}

// ---------------------------------------------------------------- Engine

EffectEngine::EffectEngine(EffectContext ctx, Mixer mix, std::vector<std::unique_ptr<Effect>> initial)
    : context(std::move(ctx)), mixer(std::move(mix)) {
    // The context has already been moved into its member, so initialize receives the address that
    // effects may keep, not that of the caller's object.
    for (auto& e : initial) add_effect(std::move(e));
}

void EffectEngine::add_effect(std::unique_ptr<Effect> effect) {
    if (!effect) return;
    // Initialized before it enters the list, so an effect whose initialize throws is never ticked.
    effect->initialize(context);
    effects.push_back(std::move(effect));
    std::stable_sort(effects.begin(), effects.end(),
                     [](const auto& a, const auto& b) { return a->priority() < b->priority(); });
}

const std::vector<Rgb>& EffectEngine::tick(std::optional<double> now_ms, bool attract_active) {
    // Resetting the kept input stops anything written to it in an earlier frame from reaching this
    // one.
    _fresh_input = InputState{};
    return tick(_fresh_input, now_ms, attract_active);
}

const std::vector<Rgb>& EffectEngine::tick(InputState& input_state, std::optional<double> now_ms,
                                                bool attract_active) {
    const double now = now_ms ? *now_ms : context.clock() * 1000.0;
    input_state.now_ms = now;
    // A clock that steps back gives no negative delta; the first frame has none.
    const double delta = _last_tick_ms ? std::max(0.0, now - *_last_tick_ms) : 0.0;
    // Stored even when the clock stepped back: after frames at 1000 and 990 the delta is 0, and a
    // frame at 1006 then gets 16.
    _last_tick_ms = now;
    mixer.clear();
    for (auto& effect : effects) {
        // A skipped effect gets no update, and the time that passes meanwhile is not made up in
        // its next delta.
        if (!effect->is_active()) continue;
        mixer.add(effect->update(delta, input_state));
    }
    return mixer.compose(attract_active);
}

}  // namespace vx::app
