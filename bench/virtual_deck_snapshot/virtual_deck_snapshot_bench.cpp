// apply_snapshot on a 25-LED virtual deck in a temporary application root,
// with the snapshot forms the main window pushes: bare colours, pulse blends
// and the four effect modes, the phase growing on every call so every LED is
// really recoloured.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include "EmulatorApp.hpp"
#include "vx/app_paths.hpp"
#include "vx/json_io.hpp"

namespace {

using vx::json;

constexpr int LEDS = 25;

struct Deck {
    QTemporaryDir dir;
    QWidget host;
    std::unique_ptr<vx::app::EmulatorApp> app;

    // The picture and the layout must be on disk before EmulatorApp is created, as it is handed
    // their folder.
    Deck() {
        const std::filesystem::path root = dir.path().toStdString();
        vx::override_app_root_for_tests(root);
        const auto assets = root / "assets";
        std::filesystem::create_directories(assets);
        QImage picture(1511, 631, QImage::Format_RGB32);
        picture.fill(QColor("#202428"));
        picture.save(QString::fromStdString((assets / "Consol.png").string()));
        json layout = json::object();
        // Five columns by five rows: LED 7 is in column 2, row 1, at 0.41 across and 0.32 down.
        // The last one, LED 24, is at 0.77 and 0.83, still inside the picture.
        for (int i = 0; i < LEDS; ++i)
            layout["LED_" + std::to_string(i)] = {{"rel_x", 0.05 + 0.18 * (i % 5)},
                                                  {"rel_y", 0.15 + 0.17 * (i / 5)},
                                                  {"rel_r", 0.02},
                                                  {"label_type", i % 3 == 0 ? "INSIDE" : "BELOW"},
                                                  {"led_enabled", true}};
        vx::write_json_file(assets / "layout.json", layout, 4);
        host.resize(1340, 680);
        app = std::make_unique<vx::app::EmulatorApp>(&host, root / "db.json", assets, 1320, false);
        host.show();
        QApplication::processEvents();
        // With a different number of LEDs the timings would not be comparable, so the run stops
        // here.
        if (app->leds().size() != LEDS) std::abort();
    }
};

// Built on first use, because its widgets need the QApplication that main creates. It is never
// deleted, so no widget is destroyed after that QApplication has gone.
Deck& deck() {
    static Deck* d = new Deck;
    return *d;
}

// Only red changes, by 7 per frame: LED 2 in frame 1 gives "29,40,200".
json bare(int frame) {
    json s = json::object();
    for (int i = 0; i < LEDS; ++i) s["LED_" + std::to_string(i)] = std::to_string((frame * 7 + i * 11) % 256) + ",40,200";
    return s;
}

// Unmixed, every LED pulses. Mixed, pulse is off and four of every five LEDs get an effect mode;
// the null entry leaves the fifth without fx_mode. The phase for LED 2 in frame 3 is 0.15 + 0.2 =
// 0.35.
json records(int frame, bool mixed) {
    static const char* modes[] = {"RAINBOW", "BREATH", "STROBE", "FADE", nullptr};
    json s = json::object();
    for (int i = 0; i < LEDS; ++i) {
        json r = {{"color", "#ff0000"},
                  {"pulse", !mixed},
                  {"speed", 1.0},
                  {"colors", {"#ff0000", "0,0,255", "#00ff00", "-"}},
                  {"phase", frame * 0.05 + i * 0.1}};
        if (mixed && modes[i % 5]) r["fx_mode"] = modes[i % 5];
        s["LED_" + std::to_string(i)] = std::move(r);
    }
    return s;
}

// Snapshots are built once, outside the timed loop, as the main window hands
// over a finished map; 64 phases cycle so that every call changes colours.
void run(benchmark::State& state, json (*make)(int)) {
    Deck& d = deck();
    std::vector<json> frames;
    for (int f = 0; f < 64; ++f) frames.push_back(make(f));
    std::size_t k = 0;
    for (auto _ : state) {
        d.app->apply_snapshot(frames[k++ % frames.size()]);
    }
    state.counters["leds"] = LEDS;
}

// run takes a function with the frame as its only argument, so these two fix the mixed flag.
json pulse_records(int f) { return records(f, false); }
json mode_records(int f) { return records(f, true); }

void BM_bare_colours(benchmark::State& s) { run(s, bare); }
void BM_pulse_records(benchmark::State& s) { run(s, pulse_records); }
void BM_mode_records(benchmark::State& s) { run(s, mode_records); }

BENCHMARK(BM_bare_colours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pulse_records)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_mode_records)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is created, which picks its platform then; the 1 replaces a
    // value already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
