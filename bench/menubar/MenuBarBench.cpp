// What the animated menu-bar icon costs: one frame, and a minute of animation at ten frames a second.
// Both report CPU time per frame ("per_frame", in seconds).
#include "limits/MenuBarMotion.h"
#include "menubar/MenuBarRenderer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <numbers>

namespace brimlow {
namespace {

const QColor menuBarInk(0, 0, 0, 217);

MenuBarRenderer makeRenderer() {
    const std::optional<MenuBarRocket>& rocket = MenuBarRocket::shared();
    if (!rocket) {
        std::abort();
    }
    return MenuBarRenderer(*rocket);
}

void perFrame(benchmark::State& state, double framesPerIteration) {
    state.counters["per_frame"] = benchmark::Counter(
        framesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void iconFrameAtScale2(benchmark::State& state) {
    MenuBarRenderer renderer = makeRenderer();
    double angle = 0;
    for (auto _ : state) {
        angle = angle > 6 ? 0 : angle + 0.05;
        benchmark::DoNotOptimize(renderer.render(menuBarInk, {0.66, angle, {}}, 2));
    }
    perFrame(state, 1);
}
BENCHMARK(iconFrameAtScale2);

// The weekly fraction is the argument in percent: 100 turns fast, 20 crawls with judder.
void animatedMinute(benchmark::State& state) {
    MenuBarRenderer renderer = makeRenderer();
    MenuBarMotion motion;
    const double weekly = static_cast<double>(state.range(0)) / 100;
    constexpr int frames = 60 * 10;
    for (auto _ : state) {
        for (int frame = 0; frame < frames; ++frame) {
            motion.advance(0.1, weekly);
            benchmark::DoNotOptimize(renderer.render(menuBarInk, {weekly, motion.angle, {}}, 2));
        }
    }
    perFrame(state, frames);
}
BENCHMARK(animatedMinute)->Arg(100)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace brimlow

BENCHMARK_MAIN();
