#pragma once
// The layered effects engine: effects render whole frames into one of three
// layers (base, overlay, attract); the mixer blends each layer by its own mode
// and joins the layers by screen into one colour per deck button.
//
// Everything here runs on the GUI thread and allocates only at construction,
// `add_effect` and `initialize`; a warm `tick` rewrites buffers in place.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "vx/json_io.hpp"
#include "vx/rgb.hpp"

namespace vx::app {

// Layer and blend mode are texts, not enums: any layer text other than exactly
// "base" or "overlay" lands in the attract layer, any unknown mode blends by
// screen, and callers (presets, settings) hand them over as text.
using LayerName = std::string;
using BlendMode = std::string;

inline const LayerName LAYER_BASE = "base";
inline const LayerName LAYER_OVERLAY = "overlay";
inline const LayerName LAYER_ATTRACT = "attract";

struct InputState {
    std::set<std::string> pressed_buttons;   // newly pressed since the previous frame
    std::set<std::string> released_buttons;  // released since the previous frame
    std::set<std::string> held_buttons;
    double now_ms = 0.0;                     // overwritten by `tick`
    double idle_ms = 0.0;                    // time since the operator's last activity
    bool in_game = false;
    bool in_menu = true;
    bool has_credits = false;
};

// One effect's frame. The lists are views of the effect's own buffers (no copy
// per frame); they stay valid until that effect's next `update`.
struct FrameContribution {
    std::span<const Rgb> colors;
    std::optional<std::span<const double>> brightness;  // absent: nothing is scaled
    LayerName layer = LAYER_BASE;
};

struct EffectContext {
    using Clock = std::function<double()>;  // seconds

    EffectContext(std::vector<std::string> button_names,
                  std::unordered_map<std::string, int> button_index,
                  std::int64_t seed = 1337,
                  Clock clock = {},
                  json config = json::object());

    std::vector<std::string> button_names;
    std::unordered_map<std::string, int> button_index;
    std::int64_t seed;
    Clock clock;    // defaults to the monotonic clock
    json config;    // "layout_groups", "layout_adjacency"; a non-object reads as empty
    std::mt19937_64 rng;  // seeded from `seed`; the built-in effects draw nothing from it

    int button_count() const { return static_cast<int>(button_names.size()); }

    // Position of a name, or -1 when it is not a deck button.
    int position_of(const std::string& name) const;
};

// Builds the name-to-position map for a list of names (first position wins).
std::unordered_map<std::string, int> index_buttons(const std::vector<std::string>& names);

// Monotonic time in seconds.
double monotonic_seconds();

class Effect {
public:
    virtual ~Effect() = default;
    // Called once when the effect joins an engine; the context must outlive it.
    virtual void initialize(const EffectContext& context) = 0;
    virtual std::optional<FrameContribution> update(double delta_time_ms, const InputState& input_state) = 0;
    virtual bool is_active() const { return true; }
    virtual int priority() const { return 0; }
};

// The three channel arrays of one layer.
struct LayerChannels {
    std::vector<double> r;
    std::vector<double> g;
    std::vector<double> b;
};

class Mixer {
public:
    explicit Mixer(int button_count, BlendMode base_blend = "max", BlendMode overlay_blend = "screen",
                   BlendMode attract_blend = "screen");

    int button_count;
    BlendMode base_blend;
    BlendMode overlay_blend;
    BlendMode attract_blend;
    LayerChannels base;
    LayerChannels overlay;
    LayerChannels attract;

    void clear();
    void add(const FrameContribution& contribution);
    void add(const std::optional<FrameContribution>& contribution);
    // The list belongs to the mixer and is overwritten by the next call.
    const std::vector<Rgb>& compose(bool attract_active = false);
    const std::vector<Rgb>& output() const { return _output; }

    static void _blend_channel(std::vector<double>& target, int index, double value, const BlendMode& mode);
    static double _screen(double a, double b);
    static int _clamp_u8(double c);

private:
    std::vector<Rgb> _output;
};

class EffectEngine {
public:
    // Effects keep a reference to `context`, so the engine stays where it was made.
    EffectEngine(EffectContext context, Mixer mixer, std::vector<std::unique_ptr<Effect>> effects = {});
    EffectEngine(const EffectEngine&) = delete;
    EffectEngine& operator=(const EffectEngine&) = delete;

    EffectContext context;
    Mixer mixer;
    std::vector<std::unique_ptr<Effect>> effects;  // ascending priority, stable

    void add_effect(std::unique_ptr<Effect> effect);

    // One frame. The input's `now_ms` is set to the frame time. Without a time the
    // context's clock gives it; without an input a fresh InputState is used.
    const std::vector<Rgb>& tick(InputState& input_state, std::optional<double> now_ms = std::nullopt,
                                      bool attract_active = false);
    const std::vector<Rgb>& tick(std::optional<double> now_ms = std::nullopt, bool attract_active = false);

    std::optional<double> last_tick_ms() const { return _last_tick_ms; }

private:
    std::optional<double> _last_tick_ms;
    InputState _fresh_input;
};

}  // namespace vx::app
