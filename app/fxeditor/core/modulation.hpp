#pragma once
// The FX editor's modulation maths: a level between 0 and 1 from a time and
// an LED position by wave type, curve, rate, intensity, stagger, width and
// bias; colours scaled by such levels; the drive level of an audio frame's
// bands for one button; the wave table with each wave's default width and
// bias; and the pieces of the WAVE TYPES panel that need no widget (the
// thumbnail's points, one step of the description marquee).
//
// The level and the colour scaling run for every LED of every preview tick:
// they keep no state and allocate nothing beyond the returned colour text.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app::fx {

struct WaveType {
    const char* name;
    const char* character;
    const char* use;
    double width;
    double bias;
};

// "Sine", "Square", "Sawtooth", "Triangle", "Noise", in the order of the wave boxes.
const std::vector<WaveType>& wave_types();
// The entry of an exact name, or nullptr.
const WaveType* find_wave_type(std::string_view name);

// "Linear", "Ease-In", "Bounce".
const std::vector<std::string>& curve_names();

// One side's parameter set, in the order rate, intensity, stagger, curve,
// wave type, width, bias.
struct ModulationSet {
    double rate = 1.0;
    double intensity = 1.0;
    double stagger = 0.0;
    std::string curve = "Linear";
    std::string wave_type = "Sine";
    double width = 0.5;
    double bias = 0.0;
};

// The "Noise" wave draws from one random source per thread; seeding it makes
// a run repeatable.
void seed_noise(unsigned seed);

double _fx_editor_modulation_value(double t, double index = 0.0, double rate = 1.0, double intensity = 1.0,
                                   double stagger = 0.0, std::string_view curve = "Linear",
                                   std::string_view wave_type = "Sine", double width = 0.5, double bias = 0.0);
double modulation_level(double t, double index, const ModulationSet& m);

// "#rrggbb" with every channel times `level`, cut to 0..255; a colour that is
// not "#" and six hex digits comes back unchanged.
std::string _fx_editor_apply_modulation(std::string_view colour, double level);

// 0 when any input is not a number.
double _fx_editor_audio_drive_level(const json& bass, const json& mid, const json& treble,
                                    const json& brightness = 1.0, std::string_view band = "full range");
double audio_drive_level(double bass, double mid, double treble, double brightness = 1.0,
                         std::string_view band = "full range");

// Default width and bias of a wave name (trimmed, title-cased); "Sine"'s for
// a name not in the table.
std::pair<double, double> _fx_editor_wave_defaults(std::string_view name);

// The thumbnail's polyline on a canvas w by h (not laid out: 260 by 110).
std::vector<std::pair<int, int>> wave_thumbnail_points(const std::string& wave_type, double width, double bias,
                                                       int w, int h);

// One step of the description marquee for a label `label_px` pixels wide
// (0: not laid out): the text shown and the next offset.
struct MarqueeStep {
    std::string shown;
    int offset = 0;
};
MarqueeStep marquee_step(const std::string& full, int label_px, int offset);

// A wave's description: "character - use".
std::string wave_description(const WaveType& wave);

}  // namespace vx::app::fx
