// Cost of one effects-engine frame, as the deck's 30 ms LED loop runs it, and
// the heap allocations a warm frame makes (expected: none).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/effects_engine.hpp"
#include "engine/layout.hpp"
#include "engine/presets.hpp"

namespace {

// Replaces the global allocation functions with counting ones and runs whole presets through the
// effects engine under Google Benchmark. Each benchmark goes through run_preset, which builds an
// engine, warms it up and then compares the counter before and after the timed loop. The counter
// is shared by the whole process, so whatever allocates during that loop shows up in the result.
std::atomic<long long> g_allocations{0};

}  // namespace

// A request for zero bytes asks for one, because malloc(0) may return null and null must mean
// failure here. Relaxed order is enough for a plain count.
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the counted form, so arrays are counted once.
void* operator new[](std::size_t n) { return operator new(n); }
// Memory comes from malloc, so this and every other replaced delete must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace vx;
using namespace vx::app;

std::vector<std::string> deck25() {
    return {"P1_A",  "P1_B",  "P1_C",  "P1_X",  "P1_Y",  "P1_Z",     "P1_L1",    "P1_R1", "P1_L2",
            "P1_R2", "P2_A",  "P2_B",  "P2_C",  "P2_X",  "P2_Y",     "P2_Z",     "P2_L1", "P2_R1",
            "P2_L2", "P2_R2", "P1_START", "P2_START", "MENU", "REWIND", "TRACKBALL"};
}

enum class Load { Idle, Presses, Attract };

// The preset id has to be in the preset map, as the lookup result is used directly.
void run_preset(benchmark::State& state, const char* preset_id, Load load) {
    const auto names = deck25();
    EffectContext ctx(names, index_buttons(names), 1337, {},
                      build_button_layout(names, "/nonexistent/layout_config.json").to_context_config());
    EffectEngine engine(ctx, Mixer(static_cast<int>(names.size())));
    for (auto& e : get_preset_map().find(preset_id)->build_effects()) engine.add_effect(std::move(e));

    // Six presses a frame keep the ripple list at its cap and the combo firing.
    std::vector<InputState> inputs(names.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Steps of 4 through 25 names give six different buttons: input 0 presses indices 0, 4, 8,
        // 12, 16 and 20, input 1 presses 1, 5, 9, 13, 17 and 21. Neighbouring inputs share no
        // button, so every press is a new one.
        if (load == Load::Presses)
            for (std::size_t k = 0; k < 6; ++k) inputs[i].pressed_buttons.insert(names[(i + k * 4) % names.size()]);
        inputs[i].idle_ms = load == Load::Attract ? 60000 : 0;
    }
    const bool attract = load == Load::Attract;

    // Simulated milliseconds, advanced by 30 a frame, so the engine sees a steady pace however
    // fast the loop runs.
    double now = 1.0e6;
    std::size_t frame = 0;
    auto one = [&] {
        // The inputs are prepared beforehand and reused in turn, which keeps building them out of
        // the timing and the allocation count.
        InputState& in = inputs[frame++ % inputs.size()];
        now += 30.0;
        benchmark::DoNotOptimize(engine.tick(in, now, attract).data());
    };
    // Covers 400 times 30 ms, or 12 s of simulated time.
    for (int i = 0; i < 400; ++i) one();  // warm: every buffer at its working size

    const long long before = g_allocations.load();
    long long ticks = 0;
    for (auto _ : state) {
        one();
        ++ticks;
    }
    const long long allocations = g_allocations.load() - before;
    // Proof that the counting hook is live: building the engine allocates.
    state.counters["setup_allocs"] = static_cast<double>(before);
    // The guard avoids dividing by zero when no iteration ran.
    state.counters["allocs_per_tick"] = ticks ? static_cast<double>(allocations) / static_cast<double>(ticks) : 0.0;
}

void BM_ShowroomIdle(benchmark::State& s) { run_preset(s, "showroom_default", Load::Idle); }
void BM_ShowroomPresses(benchmark::State& s) { run_preset(s, "showroom_default", Load::Presses); }
void BM_ShowroomAttract(benchmark::State& s) { run_preset(s, "showroom_default", Load::Attract); }
void BM_PartyPresses(benchmark::State& s) { run_preset(s, "party_mode", Load::Presses); }
void BM_TeaseIndependent(benchmark::State& s) { run_preset(s, "tease_independent", Load::Idle); }

}  // namespace

BENCHMARK(BM_ShowroomIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowroomPresses)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowroomAttract)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartyPresses)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TeaseIndependent)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
